// The test driver of the platform stand-in: sets the desktop's state, the
// user's input and the system's answers, injects failures and shows what the
// client did. Only tests and tools include this; production code never.
// Each area has a header of its own under platform/driver/; a new area of the
// stand-in (the client's own windows, the shell, the web view) adds one and
// includes it here, so tests keep including this one header.
#pragma once

#include "platform/driver/basics.h"
#include "platform/driver/clipboard.h"
#include "platform/driver/desktop.h"
#include "platform/driver/display.h"
#include "platform/driver/input.h"
#include "platform/driver/program_windows.h"
#include "platform/driver/shell.h"
#include "platform/driver/system.h"
#include "platform/driver/web_view.h"
