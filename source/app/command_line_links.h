// The quorvel:// links of the command line: the first decides whether this
// process is the single instance; a second instance hands it to the running
// one and stops, the single instance carries out every link itself.
#pragma once

// Examines every argument in order (the program's path included); a link
// begins with "quorvel://" at its first character. True when the first link
// went to the running instance's hand-off block (or was lost trying): the
// process must stop. False otherwise, every link then carried out here.
bool handle_command_line_uris(int count, const char* const* arguments);
