// The browser-support table: the built-in text, the local file, the refresh
// and the replacement while the scanning thread reads.
#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "QVCore/qv_dynamic_structure.h"
#include "core/browser_support.h"
#include "core/builtin_browser_support.h"
#include "core/config.h"
#include "core/paths.h"
#include "support/sandbox.h"
#include "tracking/extended_info_grabber_factory.h"

namespace {

DynamicStructure table(const std::string& json) { return DynamicStructure::FromJson(nlohmann::json::parse(json)); }

// Each path of an entry as "id" or "id depth collapsed inject [unfocused]".
std::string summary(const nlohmann::ordered_json& path) {
  std::string out = path.at("id").get<std::string>();
  if (path.contains("tree_depth"))
    out += " " + std::to_string(path.at("tree_depth").get<int>()) + " " +
           (path.at("use_system_collapsed").get<bool>() ? "t" : "f") + " " +
           (path.at("inject_input").get<bool>() ? "t" : "f");
  if (path.contains("allow_unfocused_url_text")) out += path.at("allow_unfocused_url_text").get<bool>() ? " t" : " f";
  return out;
}

std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
  std::vector<std::string> out;
  for (const auto& item : object.items()) out.push_back(item.key());
  return out;
}

TEST(BuiltInBrowserSupport, IsTheTableOfTheClientInItsOrder) {
  const std::string_view text = builtin_browser_support_text();
  EXPECT_EQ(text.size(), 1938u);
  const auto document = nlohmann::ordered_json::parse(text);
  EXPECT_EQ(document.dump(), text);  // compact

  struct row {
    const char* member;
    std::vector<std::string> paths;
  };
  const std::vector<row> expected = {
      {"firefox", {"websocket", "accessibility 1 f f", "accessibility 5 f f t"}},
      {"palemoon", {"websocket", "accessibility 1 f f"}},
      {"chrome", {"websocket", "accessibility 5 f f"}},
      {"vivaldi", {"websocket"}},
      {"browser", {"websocket", "accessibility 5 f f"}},
      {"microsoftedge", {"accessibility 5 t t"}},
      {"msedge", {"websocket", "accessibility 5 f f"}},
      {"iexplore", {"iexplore"}},
      {"safari", {"accessibility 5 f f"}},
      {"opera", {"websocket", "dde"}},
      {"brave", {"websocket", "accessibility 5 f f"}},
      {"arc", {"websocket", "accessibility 5 f f"}},
  };
  ASSERT_EQ(document.size(), expected.size());
  std::size_t i = 0;
  for (const auto& [member, entry] : document.items()) {
    SCOPED_TRACE(member);
    EXPECT_EQ(member, expected[i].member);
    EXPECT_EQ(entry.at("process_name"), member);
    std::vector<std::string> paths;
    for (const auto& path : entry.at("paths")) {
      paths.push_back(summary(path));
      const std::vector<std::string> order = keys_of(path);
      std::vector<std::string> wanted;
      for (const char* key :
           {"id", "_note", "tree_depth", "use_system_collapsed", "inject_input", "allow_unfocused_url_text"})
        if (path.contains(key)) wanted.push_back(key);
      EXPECT_EQ(order, wanted);
    }
    EXPECT_EQ(paths, expected[i].paths);
    const std::vector<std::string> entry_keys = keys_of(entry);
    EXPECT_EQ(entry_keys.back(), "paths");
    EXPECT_EQ(entry.contains("_note"), entry_keys.front() == "_note");
    ++i;
  }
  EXPECT_EQ(document["firefox"]["_note"],
            "First two paths preserve legacy Firefox behavior; third path is Firefox 150+ fallback.");
  EXPECT_EQ(document["firefox"]["paths"][1]["_note"], "Legacy Firefox accessibility fallback.");
  EXPECT_EQ(document["firefox"]["paths"][2]["_note"],
            "Firefox 150+ fallback; address bar URL is exposed through the text node name.");
  EXPECT_EQ(document["msedge"]["_note"], "Chromium based MS Edge");
  for (const auto& [member, entry] : document.items())
    EXPECT_EQ(entry.contains("_note"), member == "firefox" || member == "msedge") << member;
}

class BrowserSupportSources : public qv_test::sandboxed_test {
 protected:
  void SetUp() override { config::instance().load_default_browser_support(); }
  void write_local(const std::string& text) { qv_test::write_file(qv::local_browser_support_path(), text); }
  std::string served = R"({"arc": {"paths": [{"id": "websocket"}]}})";
  int fetches = 0;
  DynamicStructure fetch() {
    ++fetches;
    return table(served);
  }
};

TEST_F(BrowserSupportSources, ALocalFileWithTextReplacesTheTableWithoutAskingTheService) {
  write_local(R"({"1": {"chrome": {"paths": [{"id": "dde"}]}}, "2": {"mac": {}}})");
  config& settings = config::instance();
  settings.browser_support_changed.set(false);
  qv::update_browser_support(settings, [&] { return fetch(); });
  EXPECT_EQ(fetches, 0);
  EXPECT_TRUE(settings.browser_support_changed.get());
  const DynamicStructure now = settings.browser_support.get();
  ASSERT_EQ(now.GetType(), DynamicStructure::StructureType);
  EXPECT_EQ(now.Size(), 1u);
  EXPECT_EQ(now.GetMemberOrNil("chrome").GetMemberOrNil("paths").GetElement(0).GetMemberOrNil("id").AsString(), "dde");
}

TEST_F(BrowserSupportSources, WithoutALocalTableTheServicesCopyIsTheTable) {
  for (const char* local : std::initializer_list<const char*>{"", nullptr}) {
    SCOPED_TRACE(local ? "an empty file" : "no file");
    if (local) write_local(local);
    fetches = 0;
    config::instance().browser_support_changed.set(false);
    qv::update_browser_support(config::instance(), [&] { return fetch(); });
    EXPECT_EQ(fetches, 1);
    EXPECT_TRUE(config::instance().browser_support_changed.get());
    EXPECT_EQ(config::instance().browser_support.get().GetMemberOrNil("arc").GetType(),
              DynamicStructure::StructureType);
  }
}

TEST_F(BrowserSupportSources, AFailedFetchReplacesNothing) {
  config& settings = config::instance();
  settings.load_default_browser_support();
  settings.browser_support_changed.set(false);
  EXPECT_THROW(qv::update_browser_support(settings, []() -> DynamicStructure { throw std::runtime_error("down"); }),
               std::runtime_error);
  EXPECT_FALSE(settings.browser_support_changed.get());
  EXPECT_EQ(settings.browser_support.get().Size(), 12u);
}

TEST_F(BrowserSupportSources, ADamagedOrWronglyShapedFileIsSkippedForTheServicesCopy) {
  // Never fatal: not even a top-level array reaches a member lookup.
  const std::string too_deep = std::string(600, '[') + std::string(600, ']');
  for (const std::string& local :
       std::initializer_list<std::string>{"{not json", R"({"2": {"chrome": {}}})", R"(["chrome"])", "17",
                                          R"({"1": ["chrome"]})", R"({"1": {}})", too_deep, "\xff\xfe"}) {
    SCOPED_TRACE(local.substr(0, 40));
    write_local(local);
    fetches = 0;
    config::instance().browser_support_changed.set(false);
    qv::update_browser_support(config::instance(), [&] { return fetch(); });
    EXPECT_EQ(fetches, 1);
    EXPECT_TRUE(config::instance().browser_support_changed.get());
    EXPECT_EQ(config::instance().browser_support.get().GetMemberOrNil("arc").GetType(),
              DynamicStructure::StructureType);
  }
  EXPECT_TRUE(qv_test::log_contains("[browser_support] client_browser_support.json is not JSON (error 101); skipped"));
  EXPECT_TRUE(
      qv_test::log_contains("[browser_support] client_browser_support.json holds no table under \"1\"; skipped"));
}

class counting_factory final : public qv::extended_info_grabber_factory {
  class tagged final : public qv::extended_info_grabber {
   public:
    using extended_info_grabber::extended_info_grabber;
    std::string grab() override { return {}; }
  };

 public:
  std::unique_ptr<qv::extended_info_grabber> extended_info_grabber_for_path_dynstr(const std::string& application,
                                                                                   const std::string& key,
                                                                                   const std::string& id,
                                                                                   const DynamicStructure&) override {
    return std::make_unique<tagged>(application, key, id);
  }
};

TEST_F(BrowserSupportSources, TheScanningThreadSeesTheLastTableThePullingThreadInstalled) {
  counting_factory factory;
  std::atomic<bool> writing{true};
  std::thread puller([&] {
    for (int i = 0; i < 300; ++i)
      qv::replace_browser_support(config::instance(), table(std::string(R"({"arc": {"paths": [{"id": ")") +
                                                            (i % 2 ? "dde" : "websocket") + R"("}]}})"));
    qv::replace_browser_support(config::instance(), table(R"({"arc": {"paths": [{"id": "iexplore"}]}})"));
    writing = false;
  });
  int lookups = 0;
  while (writing || lookups < 10) {
    const std::string id = factory.get_extended_info_grabber(std::to_string(lookups % 12), "arc").path_id();
    EXPECT_TRUE(id == "dde" || id == "websocket" || id == "iexplore") << id;
    ++lookups;
  }
  puller.join();
  for (int pid = 0; pid < 12; ++pid)
    EXPECT_EQ(factory.get_extended_info_grabber(std::to_string(pid), "arc").path_id(), "iexplore");
}

}  // namespace
