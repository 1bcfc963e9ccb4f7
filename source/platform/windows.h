// Everything of the stand-in that production code may call, in one include,
// as the client's Windows code includes the system's header.
#pragma once

#include "platform/clock.h"
#include "platform/crt_time.h"
#include "platform/file_paths.h"
#include "platform/known_folders.h"
#include "platform/last_error.h"
#include "platform/windows_types.h"
