// The crash reporter's set-up, second at start-up (after the debug log).
// Start-up itself starts its session once this process is the single
// instance, ends it after the daemon stopped and closes it last.
#pragma once

// Sets the reporter's options (the deployment's address, the release
// "Quorvel@<version>", its database folder in the data folder, its handler
// beside the executable, session tracking, its own log and the system's
// crash reporting) and starts it. The reporter's result: 0 when it runs.
// A failure changes nothing else; the client runs without crash reports.
int init_crash_reporter();
