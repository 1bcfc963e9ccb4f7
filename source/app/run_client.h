// The client's start-up, on top of every other layer: it wires the layers
// together (the shell into the interface, the interface into what tracking
// asks of it) and runs the client. main() only calls it.
#pragma once

namespace qv {

// Runs the client on the calling (main) thread; returns the exit code.
int run_client();

}  // namespace qv
