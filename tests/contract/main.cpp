// The contract tests' program: the cases, or a child role when started so
// by one of them.
#include <gtest/gtest.h>

#include <cstring>

#include "child_roles.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "child") == 0) return contract::run_child_role(argc - 2, argv + 2);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
