// The link hand-off block in one process: the running instance's side
// (create, read) and the handing-over side (open, write) on the stand-in's
// real named mapping, with a second view standing for the other process.
#include "core/windows/uri_shared_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/debug_log.h"
#include "platform/driver.h"
#include "platform/windows.h"
#include "support/link_block_view.h"
#include "support/sandbox.h"

namespace {

namespace driver = platform::driver;

using other_view = qv_test::block_view;

class UriSharedMemory : public qv_test::sandboxed_test {
 protected:
  UriSharedMemory() { config::instance().debug_log_level.set(LOG_ERRORS); }
  ~UriSharedMemory() override { close_uri_shared_memory(); }

  // How often the log holds the whole line of `message` at LOG_ERRORS (a
  // system text brings its own CR LF, so this reads the file, not lines).
  static std::size_t logged_lines(const std::string& message) {
    const std::string log = debug_log::read_all();
    const std::string line = ":2:" + message + "\n";
    std::size_t count = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    return count;
  }

  static const std::string& zeros() {
    static const std::string all_zero(qv::uri_block_size, '\0');
    return all_zero;
  }
};

TEST_F(UriSharedMemory, ALinkHandedOverIsReadOnceAndLeavesTheWholeBlockZero) {
  ASSERT_TRUE(create_uri_shared_memory());
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "Created Quorvel Memory Mapped File."));
  other_view sender;
  ASSERT_TRUE(sender.ok());
  EXPECT_EQ(sender.bytes(), zeros());  // a new block is all zero
  EXPECT_EQ(read_uri_shared_memory(), "");

  // A longer link first, replaced before it was taken: the shorter one's
  // zero hides the tail.
  sender.fill("quorvel://assistant/open-and-some-more" + std::string(1, '\0'));
  sender.fill("quorvel://assistant/focus" + std::string(1, '\0'));
  const std::size_t before = qv_test::log_lines().size();
  EXPECT_EQ(read_uri_shared_memory(), "quorvel://assistant/focus");
  EXPECT_EQ(sender.bytes(), zeros());
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "Clearing the Memory Mapped file.", before));
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "Quorvel received URI message: quorvel://assistant/focus", before));
  EXPECT_EQ(read_uri_shared_memory(), "");
  EXPECT_EQ(qv_test::log_lines().size(), before + 2);  // an empty block logs nothing
}

TEST_F(UriSharedMemory, AFullBlockWithoutAZeroIsReadToItsSizeAndNoFurther) {
  ASSERT_TRUE(create_uri_shared_memory());
  other_view sender;
  const std::string full = "quorvel://" + std::string(qv::uri_block_size - 10, 'x');
  sender.fill(full);
  EXPECT_EQ(read_uri_shared_memory(), full);
  EXPECT_EQ(sender.bytes(), zeros());
}

TEST_F(UriSharedMemory, TheWriterHandsOverLinksUpToTheBlocksRoomAndRefusesLongerOnes) {
  ASSERT_TRUE(create_uri_shared_memory());
  other_view receiver;
  const std::string longest = "quorvel://assistant/open?" + std::string(qv::longest_handed_over_link - 25, 'a');
  ASSERT_EQ(longest.size(), 2047u);
  EXPECT_TRUE(write_uri_shared_memory(longest));
  EXPECT_EQ(receiver.bytes(), longest + std::string(1, '\0'));
  EXPECT_TRUE(
      qv_test::logged(LOG_ERRORS, "Copying the following message to Memory Mapped file: quorvel://assistant/open"));
  EXPECT_EQ(read_uri_shared_memory(), longest);

  // One byte more does not fit with its zero: nothing is written.
  EXPECT_FALSE(write_uri_shared_memory(longest + "a"));
  EXPECT_EQ(receiver.bytes(), zeros());
  EXPECT_TRUE(qv_test::logged(
      LOG_ERRORS,
      "ERROR: The link is too long for the Memory Mapped file (2048 bytes, at most 2047); not handed over."));

  // Two links, each taken before the next: read in order.
  EXPECT_TRUE(write_uri_shared_memory("quorvel://assistant/open"));
  EXPECT_EQ(read_uri_shared_memory(), "quorvel://assistant/open");
  EXPECT_TRUE(write_uri_shared_memory("quorvel://assistant/focus"));
  EXPECT_EQ(read_uri_shared_memory(), "quorvel://assistant/focus");

  // No block open: nothing to write into.
  close_uri_shared_memory();
  EXPECT_FALSE(write_uri_shared_memory("quorvel://assistant/open"));
  EXPECT_EQ(read_uri_shared_memory(), "");
}

TEST_F(UriSharedMemory, NoLineShowsALinksQuery) {
  const std::string token = "tok-9c2e71d4";
  qv_test::note_secret(token);
  config::instance().debug_log_level.set(static_cast<log_level>(~0u));
  ASSERT_TRUE(create_uri_shared_memory());
  EXPECT_TRUE(write_uri_shared_memory("quorvel://activate?token=" + token));
  EXPECT_EQ(read_uri_shared_memory(), "quorvel://activate?token=" + token);
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "Copying the following message to Memory Mapped file: quorvel://activate"));
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "Quorvel received URI message: quorvel://activate"));
}

TEST_F(UriSharedMemory, FailuresAreLoggedWithTheSystemsCodeAndTextAndLeaveNothingOpen) {
  const std::size_t handles = driver::open_handles();
  // No running instance's block.
  EXPECT_FALSE(open_uri_shared_memory());
  EXPECT_EQ(logged_lines("ERROR: Failed to open the Memory Mapped File. Error: 2   - The system cannot find the "
                         "file specified.\r\n"),
            1u);

  driver::fail("CreateFileMappingW", ERROR_ACCESS_DENIED, 1);
  EXPECT_FALSE(create_uri_shared_memory());
  EXPECT_EQ(logged_lines("ERROR: Failed to create Memory Mapped File. Error: 5   - Access is denied.\r\n"), 1u);

  driver::fail("MapViewOfFile", ERROR_ACCESS_DENIED, 1);
  EXPECT_FALSE(create_uri_shared_memory());
  ASSERT_TRUE(create_uri_shared_memory());
  {
    other_view running_instance;  // keeps the block while this process lets go of it
    close_uri_shared_memory();
    driver::fail("MapViewOfFile", ERROR_ACCESS_DENIED, 1);
    EXPECT_FALSE(open_uri_shared_memory());
    ASSERT_TRUE(open_uri_shared_memory());
    EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "Opened Quorvel Memory Mapped File."));
    close_uri_shared_memory();
  }
  EXPECT_EQ(
      logged_lines("ERROR: Failed to open memory buffer for Memory Mapped file. Error: 5   - Access is denied.\r\n"),
      2u);
  EXPECT_EQ(driver::open_handles(), handles);
}

TEST(LinkInBlock, TheTextUpToTheFirstZeroNeverPastTheBlock) {
  // The block is the first four bytes; what follows them is not its own.
  struct row {
    std::string bytes;
    std::string text;
  };
  const std::vector<row> rows = {
      {std::string(6, '\0'), ""},
      {std::string("ab\0dxy", 6), "ab"},
      {"abcdxy", "abcd"},  // no zero: the whole block, and nothing behind it
      {std::string("\0bcdxy", 6), ""},
  };
  for (const row& r : rows) EXPECT_EQ(qv::link_in_block(std::span<const char>(r.bytes.data(), 4)), r.text) << r.text;
}

}  // namespace
