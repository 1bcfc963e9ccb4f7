#include "ui/webview_cache_manager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "core/filesystem.h"
#include "core/paths.h"
#include "network/api_fixture.h"
#include "network/transfer_settings.h"
#include "support/eventually.h"
#include "support/recording_ui.h"
#include "ui/bundled_assistant_files.h"

namespace {

using qv_fake::operation;
using qv_fake::reply;
using testing::UnorderedElementsAre;

std::string text_of(std::span<const unsigned char> bytes) { return {bytes.begin(), bytes.end()}; }

// The process's peak resident memory in KiB (VmHWM); -1 when unknown.
long peak_resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Where the resident memory is not the client's alone, the reason; null
// where it is. The address sanitizer keeps freed blocks resident for a while
// (its quarantine), so there the peak grows with everything allocated and
// freed; the thread sanitizer keeps a shadow of every byte touched and the
// history of each thread's accesses.
#if defined(__SANITIZE_ADDRESS__)
constexpr const char* resident_memory_not_the_clients = "freed memory stays resident under the address sanitizer";
#elif defined(__SANITIZE_THREAD__)
constexpr const char* resident_memory_not_the_clients =
    "the thread sanitizer's shadow memory grows with every byte touched";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr const char* resident_memory_not_the_clients = "freed memory stays resident under the address sanitizer";
#elif __has_feature(thread_sanitizer)
constexpr const char* resident_memory_not_the_clients =
    "the thread sanitizer's shadow memory grows with every byte touched";
#else
constexpr const char* resident_memory_not_the_clients = nullptr;
#endif
#else
constexpr const char* resident_memory_not_the_clients = nullptr;
#endif

// Starts the peak over from the memory resident now.
bool reset_peak_resident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  return static_cast<bool>(clear);
}

class AssistantCache : public qv_test::api_test {
 protected:
  AssistantCache() : shell(qv_test::recording_ui::install()) {}
  ~AssistantCache() override { qv::ui::set_instance_for_tests(nullptr); }

  static std::string page_path() { return qvx_directory() + "/qvx.html"; }
  static std::string font_path() { return qvx_directory() + "/assets/fa-solid-900.woff2"; }
  static std::string page() { return qv_test::read_file(page_path()); }

  int reloads_queued() {
    int count = 0;
    for (ui_event e = shell.pop_event(); e.type != UI_EVENT_NONE; e = shell.pop_event())
      if (e.type == UI_EVENT_RELOAD_ASSISTANT) ++count;
    return count;
  }
  // The names in the qvx folder: a download left behind shows here.
  static std::vector<std::string> cache_entries() {
    std::vector<std::string> names;
    for (const auto& path : qv::filesystem::list_directory(qvx_directory()))
      names.push_back(path.substr(path.rfind('/') + 1));
    return names;
  }

  qv_test::recording_ui& shell;
};

TEST_F(AssistantCache, BuiltInFilesAreWrittenWhereMissingAndNeverOverwritten) {
  const std::string bundled_page = text_of(qv::resources::bundled_assistant_page());
  const std::string bundled_font = text_of(qv::resources::bundled_assistant_font());
  ASSERT_EQ(bundled_page.rfind("<!doctype html>", 0), 0u);
  ASSERT_TRUE(bundled_page.ends_with("</html>\n"));
  ASSERT_NE(bundled_page.find("assistant_ready"), std::string::npos);
  ASSERT_NE(bundled_page.find("assets/fa-solid-900.woff2"), std::string::npos);
  // Font Awesome 5 Free's solid face (5.13.1), the face the page's glyphs
  // come from; the older 4.7 font differs in size.
  ASSERT_EQ(bundled_font.rfind("wOF2", 0), 0u);
  ASSERT_EQ(bundled_font.size(), 80'328u);

  WebviewCacheManager::writeBundledAssistantFiles();
  EXPECT_EQ(page(), bundled_page);
  EXPECT_EQ(qv_test::read_file(font_path()), bundled_font);
  EXPECT_THAT(cache_entries(), UnorderedElementsAre("qvx.html", "assets"));

  qv_test::write_file(page_path(), "downloaded page");
  qv_test::write_file(font_path(), "older font");
  WebviewCacheManager::writeBundledAssistantFiles();
  EXPECT_EQ(page(), "downloaded page");
  EXPECT_EQ(qv_test::read_file(font_path()), "older font");

  // A reset puts the built-in page back and leaves the font alone.
  WebviewCacheManager::resetAssistantCacheToBundled();
  EXPECT_EQ(page(), bundled_page);
  EXPECT_EQ(qv_test::read_file(font_path()), "older font");
  EXPECT_TRUE(
      qv_test::log_contains("[WebviewCacheManager::resetAssistantCacheToBundled] replacing the cached "
                            "assistant page with the bundled one"));
  EXPECT_EQ(reloads_queued(), 0);  // the caller reloads
}

TEST_F(AssistantCache, RefreshReplacesThePageAndAsksForOneReload) {
  WebviewCacheManager::writeBundledAssistantFiles();
  EXPECT_TRUE(WebviewCacheManager::refreshLocalAssistantCache());
  EXPECT_EQ(page(), qv_fake::default_page);
  EXPECT_EQ(reloads_queued(), 1);
  const auto sent = fake.requests(operation::cache_qvx_assistant_html);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Authorization"), std::string("Bearer: ") + qv_test::test_data_key);
  EXPECT_TRUE(
      qv_test::log_contains("[WebviewCacheManager::refreshLocalAssistantCache] successfully cached qvx webview"));
  EXPECT_THAT(cache_entries(), UnorderedElementsAre("qvx.html", "assets"));
}

TEST_F(AssistantCache, FailedOrEmptyDownloadKeepsThePreviousPage) {
  struct row {
    const char* what;
    reply answer;
    const char* log_line;
  };
  const row rows[] = {
      {"server error", reply::text(500, "<html>error</html>", "text/html"),
       "[WebviewCacheManager::refreshLocalAssistantCache] Caught QVCore::Network::Exception"},
      {"empty page", reply::text(200, "", "text/html"),
       "[WebviewCacheManager::refreshLocalAssistantCache] the service sent an empty page"},
      {"reset", reply::reset(), "[WebviewCacheManager::refreshLocalAssistantCache] Caught QVCore::Network::Exception"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    debug_log::truncate();
    qv_test::write_file(page_path(), "last good page");
    fake.queue(operation::cache_qvx_assistant_html, r.answer);
    EXPECT_FALSE(WebviewCacheManager::refreshLocalAssistantCache());
    EXPECT_EQ(page(), "last good page");
    EXPECT_EQ(reloads_queued(), 0);
    const auto lines = qv_test::log_lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.find(r.log_line) != std::string::npos; }),
              1);
    EXPECT_THAT(cache_entries(), UnorderedElementsAre("qvx.html"));
  }
}

TEST_F(AssistantCache, ALargePageIsNeverReadIntoMemory) {
  // The fake makes the page as it sends it, so only the client's own memory
  // can grow here.
  constexpr std::size_t page_bytes = std::size_t{32} << 20;
  auto& limits = network::transfer_settings::instance();
  const long saved_timeout = limits.total_timeout_ms.get();
  limits.total_timeout_ms.set(120'000);  // a bound for a loaded machine, not a wait
  fake.queue(operation::cache_qvx_assistant_html, reply::generated(200, page_bytes, "text/html"));
  if (!reset_peak_resident()) GTEST_SKIP() << "the peak resident memory cannot be reset here";
  const long before = peak_resident_kib();
  EXPECT_TRUE(WebviewCacheManager::refreshLocalAssistantCache());
  const long grown = peak_resident_kib() - before;
  limits.total_timeout_ms.set(saved_timeout);
  EXPECT_EQ(qv::filesystem::file_size(page_path()), page_bytes);
  if (resident_memory_not_the_clients) GTEST_SKIP() << resident_memory_not_the_clients;
  EXPECT_LT(grown, 8 * 1024) << "KiB more at the peak for a page of " << (page_bytes >> 10) << " KiB";
}

TEST_F(AssistantCache, RefreshThatCannotPutThePageInPlaceFails) {
  // A folder where the page belongs: the download cannot be renamed there.
  qv::filesystem::create_directories(page_path() + "/in-the-way");
  EXPECT_FALSE(WebviewCacheManager::refreshLocalAssistantCache());
  EXPECT_TRUE(qv_test::log_contains("[WebviewCacheManager::refreshLocalAssistantCache] Caught std::exception: "));
  EXPECT_EQ(reloads_queued(), 0);
  EXPECT_THAT(cache_entries(), UnorderedElementsAre("qvx.html", "assets"));
}

TEST_F(AssistantCache, TwoRefreshesAtOnceBothSucceed) {
  for (int i = 0; i < 2; ++i)
    fake.queue(operation::cache_qvx_assistant_html,
               reply::text(200, qv_fake::default_page, "text/html").after(std::chrono::milliseconds(200)));
  bool other_result = false;
  std::thread other([&] { other_result = WebviewCacheManager::refreshLocalAssistantCache(); });
  const bool result = WebviewCacheManager::refreshLocalAssistantCache();
  other.join();
  EXPECT_TRUE(result);
  EXPECT_TRUE(other_result);
  EXPECT_EQ(page(), qv_fake::default_page);
  EXPECT_EQ(reloads_queued(), 2);
  EXPECT_THAT(cache_entries(), UnorderedElementsAre("qvx.html"));
}

TEST_F(AssistantCache, ARefreshUnderWayAtAResetLeavesTheBuiltInPage) {
  qv_test::write_file(page_path(), "the account's page");
  std::atomic<bool> reset_done{false};
  fake.queue(operation::cache_qvx_assistant_html,
             reply::text(200, qv_fake::default_page, "text/html").when([&] { return reset_done.load(); }));
  bool refreshed = true;
  std::thread refresh([&] { refreshed = WebviewCacheManager::refreshLocalAssistantCache(); });
  ASSERT_TRUE(qv_test::eventually([&] { return fake.request_count(operation::cache_qvx_assistant_html) == 1; }));
  WebviewCacheManager::resetAssistantCacheToBundled();  // sign-out's reset
  reset_done = true;
  refresh.join();
  EXPECT_FALSE(refreshed);
  EXPECT_EQ(page(), text_of(qv::resources::bundled_assistant_page()));
  EXPECT_EQ(reloads_queued(), 0);
  EXPECT_TRUE(qv_test::log_contains("the cached page was reset meanwhile; the download is dropped"));
  EXPECT_THAT(cache_entries(), UnorderedElementsAre("qvx.html", "assets"));

  // A refresh that begins after the reset counts again.
  EXPECT_TRUE(WebviewCacheManager::refreshLocalAssistantCache());
  EXPECT_EQ(page(), qv_fake::default_page);
}

}  // namespace
