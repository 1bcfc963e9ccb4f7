// The tests' headless user interface lives with the programs' shared
// harness (tools/harness), which the demo and the benchmarks use too.
#pragma once

#include "harness/recording_ui.h"
