#include <gmock/gmock.h>

#include "platform/driver.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  // No test depends on the machine's own zone.
  platform::driver::set_time_zone("UTC0");
  return RUN_ALL_TESTS();
}
