// The parts this test program plays as a child of a contract case: started
// by CreateProcessW with "child" as its first argument, it acts one role and
// reports through its exit code.
#pragma once

namespace contract {

// Roles, the argument after "child":
//   exit <code>           ends with the code
//   arguments <a>...      0 when the arguments are exactly quoted_arguments
//   mutex <name>          CreateMutexW's last error for the name (0 or 183)
//   hold_mutex <name>     creates the mutex and ends without closing it
//   mapping <name>        reads mapping_request at the mapping's start,
//                         writes mapping_reply at mapping_reply_offset; 0
//                         when the request was there
inline constexpr const char* quoted_arguments[] = {"two words", "a \"quoted\" one", "back\\slash"};
inline constexpr const char mapping_request[] = "from the parent";
inline constexpr const char mapping_reply[] = "from the child";
inline constexpr unsigned mapping_reply_offset = 1024;
inline constexpr unsigned mapping_size = 2048;

// argv after "child"; the exit code.
int run_child_role(int argc, char** argv);

}  // namespace contract
