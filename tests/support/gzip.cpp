#include "support/gzip.h"

#include <gtest/gtest.h>

#include "core/gzip_member.h"

namespace qv_test {

std::string gunzip(std::string_view bytes) {
  std::string out;
  EXPECT_TRUE(util::read_gzip_member(bytes, [&](std::string_view piece) { out.append(piece); }))
      << "not exactly one whole gzip member";
  return out;
}

}  // namespace qv_test
