// The grabber factory's chains and cache, over a factory whose grabbers are
// named by their path id: a path whose id is "refused" makes no grabber.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QVCore/qv_dynamic_structure.h"
#include "core/browser_support.h"
#include "core/config.h"
#include "core/debug_log.h"
#include "support/sandbox.h"
#include "tracking/detail/scripted_grabbers.h"
#include "tracking/extended_info_grabber_factory.h"

namespace {

std::vector<std::string>* deletions = nullptr;

class named_grabber final : public qv::extended_info_grabber {
 public:
  named_grabber(const std::string& application, const std::string& key, const std::string& id, std::string tag)
      : extended_info_grabber(application, key, id), tag_(std::move(tag)) {}
  ~named_grabber() override {
    if (deletions) deletions->push_back(tag_);
  }
  std::string grab() override { return tag_; }

 private:
  std::string tag_;
};

class scripted_factory final : public qv::extended_info_grabber_factory {
 public:
  std::unique_ptr<qv::extended_info_grabber> extended_info_grabber_for_path_dynstr(
      const std::string& application, const std::string& browser_key, const std::string& path_id,
      const DynamicStructure& path) override {
    ++made;
    if (path_id == "refused") return nullptr;
    const std::string tag = path.GetMemberOrNil("tag").GetType() == DynamicStructure::StringType
                                ? path.GetMemberOrNil("tag").AsString()
                                : path_id;
    return std::make_unique<named_grabber>(application, browser_key, path_id, tag);
  }
  int made = 0;
};

DynamicStructure table(const char* json) { return DynamicStructure::FromJson(nlohmann::json::parse(json)); }

using qv_test::answers_of;

using qv_test::logged;

int times_logged(const std::string& message) {
  int n = 0;
  for (const auto& line : qv_test::log_lines()) n += line.find(message) != std::string::npos;
  return n;
}

class GrabberFactory : public qv_test::sandboxed_test {
 protected:
  void SetUp() override {
    config::instance().debug_log_level.set(LOG_ERRORS | LOG_URL_CAPTURING);
    qv::replace_browser_support(config::instance(), table(R"({
      "firefox": {"paths": [{"id": "websocket"}, {"id": "accessibility", "tag": "acc1"}, {"id": "accessibility", "tag": "acc5"}]},
      "arc": {"paths": [{"id": "websocket"}]},
      "mixed": {"paths": [{"id": "refused"}, 7, {"id": 3}, {"tag": "no id"}, {"id": "one"}, {"id": "refused"}, {"id": "two"}]},
      "hopeless": {"paths": [{"id": "refused"}, {"id": 1}]},
      "bare": {"process_name": "bare"},
      "flat": {"paths": {"id": "websocket"}},
      "scalar": 5
    })"));
    deletions = &deleted;
  }
  void TearDown() override { deletions = nullptr; }

  std::vector<std::string> deleted;
};

TEST_F(GrabberFactory, BuildsTheChainInTableOrderOnceAndThenServesItFromTheCache) {
  scripted_factory factory;
  qv::extended_info_grabber& head = factory.get_extended_info_grabber("4242", "firefox");
  EXPECT_EQ(answers_of(head), (std::vector<std::string>{"websocket", "acc1", "acc5"}));
  EXPECT_EQ(head.application(), "firefox");
  EXPECT_EQ(head.browser_key(), "firefox");
  EXPECT_EQ(head.path_id(), "websocket");
  EXPECT_EQ(factory.made, 3);
  EXPECT_FALSE(config::instance().browser_support_changed.get());  // the lookup took the change in

  EXPECT_EQ(&factory.get_extended_info_grabber("4242", "firefox"), &head);
  EXPECT_EQ(factory.made, 3);
  EXPECT_TRUE(logged(LOG_URL_CAPTURING, "[extended_info_grabber_factory]fetch = 4242:firefox"));
  EXPECT_TRUE(logged(LOG_URL_CAPTURING, "[extended_info_grabber_factory]key found with path websocket"));
  EXPECT_TRUE(logged(LOG_URL_CAPTURING,
                     "extended_info_grabber_factory::get_extended_info_grabber() - Finding grabber for: firefox"));
  EXPECT_TRUE(logged(LOG_URL_CAPTURING,
                     "extended_info_grabber_factory::extended_info_grabber_for_path_dynstr() Attempting to create "
                     "grabber for: accessibility"));

  // Another process of the same browser gets a chain of its own.
  qv::extended_info_grabber& other = factory.get_extended_info_grabber("4243", "firefox");
  EXPECT_NE(&other, &head);
  EXPECT_EQ(factory.cache_keys(), (std::deque<std::string>{"4242:firefox", "4243:firefox"}));
}

TEST_F(GrabberFactory, AnApplicationWithoutAChainGetsTheNullGrabberAndNothingIsCached) {
  struct row {
    const char* application;
    const char* line;
  };
  const row rows[] = {
      {"notepad", "expected `browser` to be a non-nill structure"},
      {"Arc", "expected `browser` to be a non-nill structure"},  // the lookup is case-sensitive
      {"scalar", "expected `browser` to be a non-nill structure"},
      {"bare", "expected `paths` to be an array"},
      {"flat", "expected `paths` to be an array"},
      {"hopeless", "expected `paths.id` to be a string"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.application);
    scripted_factory factory;
    for (int i = 0; i < 2; ++i) {
      qv::extended_info_grabber& head = factory.get_extended_info_grabber("7", r.application);
      EXPECT_EQ(head.path_id(), "null-grabber");
      EXPECT_EQ(head.application(), "null-grabber");
      EXPECT_EQ(head.browser_key(), "null-grabber");
      EXPECT_EQ(head.next(), nullptr);
      EXPECT_EQ(head.grab(), "");
    }
    EXPECT_TRUE(factory.cache_keys().empty());
    EXPECT_TRUE(logged(LOG_URL_CAPTURING,
                       std::string("extended_info_grabber_factory::get_extended_info_grabber() - ") + r.line));
  }
  // Every lookup of a miss logs again.
  EXPECT_EQ(times_logged("[extended_info_grabber_factory]key not found"), 12);
}

TEST_F(GrabberFactory, BadPathEntriesAreSkippedAndTheGoodOnesKeepTheirOrder) {
  scripted_factory factory;
  EXPECT_EQ(answers_of(factory.get_extended_info_grabber("1", "mixed")), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(times_logged("expected `paths.id` to be a string"), 3);
  EXPECT_EQ(factory.made, 4);  // ids that are strings reach the maker, refused ones too
}

TEST_F(GrabberFactory, ATableThatIsNoStructureGivesTheNullGrabber) {
  qv::replace_browser_support(config::instance(), table(R"(["firefox"])"));
  scripted_factory factory;
  EXPECT_EQ(factory.get_extended_info_grabber("1", "firefox").path_id(), "null-grabber");
  EXPECT_TRUE(logged(LOG_URL_CAPTURING,
                     "extended_info_grabber_factory::get_extended_info_grabber() - expected "
                     "browser_support to be a structure "));
}

TEST_F(GrabberFactory, TheEleventhKeyEvictsTheOldestInsertedEvenRightAfterItWasUsed) {
  scripted_factory factory;
  for (int pid = 1; pid <= 10; ++pid) factory.get_extended_info_grabber(std::to_string(pid), "arc");
  ASSERT_EQ(factory.cache_keys().size(), 10u);
  qv::extended_info_grabber& first = factory.get_extended_info_grabber("1", "arc");  // a hit
  EXPECT_EQ(factory.made, 10);
  EXPECT_TRUE(deleted.empty());

  factory.get_extended_info_grabber("11", "arc");
  EXPECT_EQ(deleted, (std::vector<std::string>{"websocket"}));
  EXPECT_EQ(factory.cache_keys().size(), 10u);
  EXPECT_EQ(factory.cache_keys().front(), "2:arc");
  EXPECT_EQ(factory.cache_keys().back(), "11:arc");
  EXPECT_EQ(&factory.fetch("1:arc"), &factory.fetch("no such key"));  // both the null grabber
  (void)first;

  factory.get_extended_info_grabber("1", "arc");  // built anew, evicting 2
  EXPECT_EQ(factory.made, 12);
  EXPECT_EQ(factory.cache_keys().front(), "3:arc");
}

TEST_F(GrabberFactory, AReplacedTableEmptiesTheCacheAtTheNextLookup) {
  scripted_factory factory;
  factory.get_extended_info_grabber("1", "firefox");
  factory.get_extended_info_grabber("1", "arc");

  qv::replace_browser_support(config::instance(), table(R"({"arc": {"paths": [{"id": "dde"}]}})"));
  EXPECT_EQ(answers_of(factory.get_extended_info_grabber("1", "arc")), (std::vector<std::string>{"dde"}));
  EXPECT_EQ(deleted, (std::vector<std::string>{"websocket", "acc1", "acc5", "websocket"}));  // oldest first
  EXPECT_EQ(factory.cache_keys(), (std::deque<std::string>{"1:arc"}));
  EXPECT_FALSE(config::instance().browser_support_changed.get());
  EXPECT_EQ(factory.get_extended_info_grabber("1", "firefox").path_id(), "null-grabber");
}

TEST_F(GrabberFactory, InsertKeepsAChainAlreadyCachedUnderTheKey) {
  scripted_factory factory;
  qv::extended_info_grabber& kept = factory.insert("k", std::make_unique<named_grabber>("a", "a", "websocket", "kept"));
  qv::extended_info_grabber& again = factory.insert("k", std::make_unique<named_grabber>("a", "a", "dde", "new"));
  EXPECT_EQ(&again, &kept);
  EXPECT_EQ(deleted, (std::vector<std::string>{"new"}));
  EXPECT_EQ(factory.cache_keys(), (std::deque<std::string>{"k"}));

  factory.clear_cache();
  EXPECT_EQ(deleted, (std::vector<std::string>{"new", "kept"}));
  EXPECT_TRUE(factory.cache_keys().empty());
}

TEST_F(GrabberFactory, DeletingTheFactoryDeletesEveryChainHeadFirst) {
  {
    scripted_factory factory;
    factory.get_extended_info_grabber("1", "firefox");
  }
  EXPECT_EQ(deleted, (std::vector<std::string>{"websocket", "acc1", "acc5"}));
}

}  // namespace
