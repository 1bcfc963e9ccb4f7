// The client's start-up and shutdown, on top of every other layer: it wires
// the layers together (the shell into the interface, the interface into what
// tracking asks of it, the links into the message loop), decides whether
// this process is the single instance, runs the message loop and stops
// everything in order. main() only calls it.
#pragma once

namespace qv {

// Runs the client on the calling (main) thread with the command line as the
// runtime gives it (the program's path first); returns the exit code: the
// message loop's result, or 0 when another instance runs or took the link.
int run_client(int count, const char* const* arguments);

}  // namespace qv
