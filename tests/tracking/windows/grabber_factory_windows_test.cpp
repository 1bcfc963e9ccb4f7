// The Windows grabber factory: which grabber each path id of the table makes,
// and how an accessibility path entry is checked. The makers record what the
// factory asked for.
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
#include "tracking/windows/windows_extended_info_grabber_factory.h"
#include "tracking/windows/windows_grabber.h"

namespace {

using qv::accessibility_path_settings;
using qv::address_grabber_names;

class described_grabber final : public qv::extended_info_grabber {
 public:
  described_grabber(const address_grabber_names& names, std::string description)
      : extended_info_grabber(names.application, names.browser_key, names.path_id),
        description_(std::move(description)) {}
  std::string grab() override { return description_; }

 private:
  std::string description_;
};

std::string flag(bool value) { return value ? "t" : "f"; }

// Makers that describe what they were asked for: "websocket", "edit",
// "dde", "accessibility <depth> <collapsed> <inject> <unfocused>".
qv::address_grabber_makers describing_makers() {
  qv::address_grabber_makers makers;
  auto simple = [](const char* what) {
    return [what](const address_grabber_names& names) { return std::make_unique<described_grabber>(names, what); };
  };
  makers.websocket = simple("websocket");
  makers.edit_control = simple("edit");
  makers.dde = simple("dde");
  makers.accessibility = [](const address_grabber_names& names, const accessibility_path_settings& s) {
    return std::make_unique<described_grabber>(names, "accessibility " + std::to_string(s.tree_depth) + " " +
                                                          flag(s.use_system_collapsed) + " " + flag(s.inject_input) +
                                                          " " + flag(s.allow_unfocused_url_text));
  };
  return makers;
}

using qv_test::answers_of;

using qv_test::logged;

class WindowsGrabberFactory : public qv_test::sandboxed_test {
 protected:
  void SetUp() override {
    config::instance().debug_log_level.set(LOG_ERRORS | LOG_USER_3 | LOG_CDTOR);
    config::instance().load_default_browser_support();
  }
  // A table whose member "b" has the one path entry.
  void use_path(const std::string& path_json) {
    qv::replace_browser_support(
        config::instance(),
        DynamicStructure::FromJson(nlohmann::json::parse(R"({"b": {"paths": [)" + path_json + "]}}")));
  }
};

TEST_F(WindowsGrabberFactory, TheBuiltInTableGivesEachBrowserItsChain) {
  struct row {
    const char* application;
    std::vector<std::string> chain;
  };
  const row rows[] = {
      {"firefox", {"websocket", "accessibility 1 f f f", "accessibility 5 f f t"}},
      {"palemoon", {"websocket", "accessibility 1 f f f"}},
      {"chrome", {"websocket", "accessibility 5 f f f"}},
      {"vivaldi", {"websocket"}},
      {"browser", {"websocket", "accessibility 5 f f f"}},
      {"microsoftedge", {"accessibility 5 t t f"}},
      {"msedge", {"websocket", "accessibility 5 f f f"}},
      {"iexplore", {"edit"}},
      {"safari", {"accessibility 5 f f f"}},
      {"opera", {"websocket", "dde"}},
      {"brave", {"websocket", "accessibility 5 f f f"}},
      {"arc", {"websocket", "accessibility 5 f f f"}},
      {"Arc", {""}},  // the null grabber: the lookup is case-sensitive
      {"notepad", {""}},
  };
  qv::windows_extended_info_grabber_factory factory(describing_makers());
  for (const auto& r : rows) {
    SCOPED_TRACE(r.application);
    qv::extended_info_grabber& head = factory.get_extended_info_grabber("100", r.application);
    EXPECT_EQ(answers_of(head), r.chain);
    if (!r.chain.front().empty()) {
      EXPECT_EQ(head.browser_key(), r.application);
    }
  }
  EXPECT_TRUE(logged(LOG_USER_3, "[windows_extended_info_grabber_factory]found iexplore"));
  EXPECT_TRUE(logged(LOG_USER_3, "[windows_extended_info_grabber_factory]found dde"));
}

TEST_F(WindowsGrabberFactory, AnAccessibilityEntryIsCheckedKeyByKey) {
  const std::string depth_line =
      "windows_extended_info_grabber_factory::get_extended_info_grabber() - expected `paths.tree_depth` to be an "
      "integer";
  const std::string collapsed_line =
      "windows_extended_info_grabber_factory::get_extended_info_grabber() - expected "
      "`paths.should_use_system_collapsed_dynstr` to be a boolean";
  const std::string inject_line =
      "window_extended_info_grabber_factory::get_extended_info_grabber() - expected `paths.inject_input` to be a "
      "boolean";
  struct row {
    const char* keys;    // after "id"
    const char* result;  // the grabber made, or the line logged
  };
  const std::vector<row> rows = {
      {R"("tree_depth": 5, "use_system_collapsed": true, "inject_input": false)", "accessibility 5 t f f"},
      {R"("tree_depth": 0, "use_system_collapsed": false, "inject_input": true)", "accessibility 0 f t f"},
      {R"("tree_depth": 64, "use_system_collapsed": false, "inject_input": false)", "accessibility 64 f f f"},
      {R"("tree_depth": 5.0, "use_system_collapsed": false, "inject_input": false)", "depth"},
      {R"("tree_depth": "5", "use_system_collapsed": false, "inject_input": false)", "depth"},
      {R"("use_system_collapsed": false, "inject_input": false)", "depth"},
      {R"("tree_depth": -1, "use_system_collapsed": false, "inject_input": false)", "depth"},
      {R"("tree_depth": 65, "use_system_collapsed": false, "inject_input": false)", "depth"},
      {R"("tree_depth": 4294967297, "use_system_collapsed": false, "inject_input": false)", "depth"},
      {R"("tree_depth": 5, "use_system_collapsed": "true", "inject_input": false)", "collapsed"},
      {R"("tree_depth": 5, "inject_input": false)", "collapsed"},
      {R"("tree_depth": 5, "use_system_collapsed": 1, "inject_input": false)", "collapsed"},
      {R"("tree_depth": 5, "use_system_collapsed": false)", "inject"},
      {R"("tree_depth": 5, "use_system_collapsed": false, "inject_input": 0)", "inject"},
      {R"("tree_depth": 5, "use_system_collapsed": false, "inject_input": false, "allow_unfocused_url_text": true)",
       "accessibility 5 f f t"},
      {R"("tree_depth": 5, "use_system_collapsed": false, "inject_input": false, "allow_unfocused_url_text": "true")",
       "accessibility 5 f f f"},
      {R"("tree_depth": 5, "use_system_collapsed": false, "inject_input": false, "allow_unfocused_url_text": 1)",
       "accessibility 5 f f f"},
      {R"("tree_depth": 5, "use_system_collapsed": false, "inject_input": false, "_note": "x", "other": [1])",
       "accessibility 5 f f f"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.keys);
    debug_log::truncate();
    use_path(std::string(R"({"id": "accessibility", )") + r.keys + "}");
    qv::windows_extended_info_grabber_factory factory(describing_makers());
    const std::vector<std::string> chain = answers_of(factory.get_extended_info_grabber("1", "b"));
    const std::string result = r.result;
    if (result.rfind("accessibility", 0) == 0) {
      EXPECT_EQ(chain, std::vector<std::string>{result});
      continue;
    }
    EXPECT_EQ(chain, std::vector<std::string>{""});  // refused: the null grabber
    const std::string& line = result == "depth" ? depth_line : result == "collapsed" ? collapsed_line : inject_line;
    EXPECT_TRUE(logged(LOG_USER_3, line));
    EXPECT_EQ(logged(LOG_USER_3, depth_line) + logged(LOG_USER_3, collapsed_line) + logged(LOG_USER_3, inject_line), 1);
  }
}

TEST_F(WindowsGrabberFactory, AnIdItCannotHandleMakesNothing) {
  for (const char* id : {"Websocket", "uia", ""}) {
    SCOPED_TRACE(id);
    use_path(std::string(R"({"id": ")") + id + R"("}, {"id": "dde"})");
    qv::windows_extended_info_grabber_factory factory(describing_makers());
    EXPECT_EQ(answers_of(factory.get_extended_info_grabber("1", "b")), std::vector<std::string>{"dde"});
    EXPECT_TRUE(
        logged(LOG_USER_3, std::string("windows_extended_info_factory::extended_info_grabber_for_path_dynstr() - this "
                                       "version of QV cannot handle type: ") +
                               id));
  }
}

TEST_F(WindowsGrabberFactory, TheClientsOwnMakersChainGrabbersNamedByTheirPathIds) {
  qv::windows_extended_info_grabber_factory factory;
  std::vector<std::string> names;
  for (qv::extended_info_grabber* g = &factory.get_extended_info_grabber("1", "firefox"); g; g = g->next()) {
    names.push_back(g->path_id());
    EXPECT_EQ(g->application(), "firefox");
    EXPECT_EQ(g->grab(), "");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"websocket", "accessibility", "accessibility"}));
  EXPECT_EQ(factory.get_extended_info_grabber("1", "opera").next()->path_id(), "dde");
  EXPECT_EQ(factory.get_extended_info_grabber("1", "iexplore").path_id(), "iexplore");
}

TEST_F(WindowsGrabberFactory, TheForegroundGrabberOwnsTheFactory) {
  {
    qv::windows_grabber grabber;
    EXPECT_EQ(grabber.factory().get_extended_info_grabber("1", "vivaldi").path_id(), "websocket");
  }
  std::vector<std::string> order;
  for (const auto& line : qv_test::log_lines())
    if (line.find(":" + std::to_string(LOG_CDTOR) + ":") != std::string::npos)
      order.push_back(line.substr(line.rfind(':') + 1));
  EXPECT_EQ(order, (std::vector<std::string>{"[windows_extended_info_grabber_factory]ctor", "[grabber]ctor",
                                             "[windows_grabber]ctor", "[windows_grabber]dtor", "[grabber]dtor",
                                             "[windows_extended_info_grabber_factory]dtor"}));
}

}  // namespace
