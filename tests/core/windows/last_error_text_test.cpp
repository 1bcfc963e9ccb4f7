#include "core/windows/last_error_text.h"

#include <gtest/gtest.h>

#include "platform/windows.h"

namespace {

TEST(LastErrorText, SystemTextOfTheThreadsLastError) {
  SetLastError(0);
  EXPECT_EQ(GetLastErrorAsString(), "");
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetLastErrorAsString(), "The system cannot find the file specified.\r\n");
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetLastErrorAsString(), "Access is denied.\r\n");
  SetLastError(0xDEAD);  // no text for it: nothing, not a number
  EXPECT_EQ(GetLastErrorAsString(), "");
}

}  // namespace
