// The page-data script run by Node against a stand-in window: a plain object
// with `location` and `top`, handed to the script as `window`.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/paths.h"
#include "core/service_urls.h"
#include "support/recording_ui.h"
#include "support/sandbox.h"
#include "ui/assistant_page_address.h"
#include "ui/page_data_script.h"
#include "ui/ui.h"

namespace {

using nlohmann::json;

// Mode "script": for each case, runs the script on a fresh window (twice when
// asked), then plays the page: stores an object, a text and null, runs the
// script again and stores another object. Mode "urls": each URL as the
// WHATWG parser writes it back, and for a rooted one the path it names.
const char* const runner = R"js(
const fs = require('fs');
const url = require('url');
const [mode, inputPath, scriptPath] = process.argv.slice(2);
const input = JSON.parse(fs.readFileSync(inputPath, 'utf8'));
const out = [];
if (mode === 'urls') {
  for (const u of input) {
    const href = new URL(u).href;
    let path = null;
    try { path = url.fileURLToPath(u); } catch (e) {}
    out.push({ href, path });
  }
} else {
  const script = fs.readFileSync(scriptPath, 'utf8');
  let run;
  try { run = new Function('window', script); } catch (e) { run = null; out.push({ error: String(e) }); }
  for (const c of run ? input : []) {
    const win = { location: { href: c.href } };
    win.top = c.frame ? { location: { href: 'file:///C:/other.html' } } : win;
    for (let i = 0; i < (c.runs || 1); i++) run(win);
    const r = { empty_at_start: win.QVDATA === undefined };
    const page = { theme: 'dark' };
    win.QVDATA = page;
    r.key = 'analytic_api_key' in page ? page.analytic_api_key : '<missing>';
    r.sounds = page.ui_sounds_on;
    r.dashboard = 'dashboard_url' in page ? page.dashboard_url : '<missing>';
    r.dark = page.dark_mode;
    r.same_object = win.QVDATA === page && page.theme === 'dark';
    r.enumerable = Object.keys(win).includes('QVDATA');
    win.QVDATA = 'text';
    r.text_kept = win.QVDATA === 'text';
    win.QVDATA = null;
    r.null_kept = win.QVDATA === null;
    run(win);
    r.empty_after_rerun = win.QVDATA === undefined;
    const again = {};
    win.QVDATA = again;
    r.key_after_rerun = 'analytic_api_key' in again ? again.analytic_api_key : '<missing>';
    out.push(r);
  }
}
process.stdout.write(JSON.stringify(out));
)js";

bool node_available() { return std::system("node --version > /dev/null 2>&1") == 0; }

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class PageDataScript : public qv_test::sandboxed_test {
 protected:
  PageDataScript() : shell(qv_test::recording_ui::install()) {}
  ~PageDataScript() override { qv::ui::set_instance_for_tests(nullptr); }

  void SetUp() override {
    if (!node_available()) GTEST_SKIP() << "node is not on PATH";
  }

  json node(const std::string& mode, const json& input, const std::string& script = "") {
    const std::string folder = box.root();
    qv_test::write_file(folder + "/runner.js", runner);
    qv_test::write_file(folder + "/input.json", input.dump());
    qv_test::write_file(folder + "/script.js", script);
    const std::string command = "node " + quoted(folder + "/runner.js") + " " + mode + " " +
                                quoted(folder + "/input.json") + " " + quoted(folder + "/script.js");
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string text;
    char buffer[4096];
    while (pipe && !std::feof(pipe.get())) {
      const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe.get());
      if (got == 0) break;
      text.append(buffer, got);
    }
    const json result = json::parse(text, nullptr, false);
    EXPECT_TRUE(result.is_array()) << "node wrote: " << text;
    return result.is_array() ? result : json::array();
  }

  // One result per case: the key the page's object got (null for none).
  std::vector<json> keys_given(const std::string& script, const json& cases) {
    const json results = node("script", cases, script);
    EXPECT_EQ(results.size(), cases.size()) << results.dump();
    std::vector<json> keys;
    for (const json& r : results) {
      if (r.contains("error")) {
        ADD_FAILURE() << "the script does not parse: " << r["error"];
        continue;
      }
      // What holds for every document, with or without the key.
      EXPECT_TRUE(r["empty_at_start"].get<bool>()) << r.dump();
      EXPECT_TRUE(r["same_object"].get<bool>()) << r.dump();
      EXPECT_TRUE(r["enumerable"].get<bool>()) << r.dump();
      EXPECT_TRUE(r["text_kept"].get<bool>()) << r.dump();
      EXPECT_TRUE(r["null_kept"].get<bool>()) << r.dump();
      EXPECT_TRUE(r["empty_after_rerun"].get<bool>()) << r.dump();
      EXPECT_EQ(r["key_after_rerun"], r["key"]) << r.dump();
      keys.push_back(r["key"]);
      sounds.push_back(r["sounds"]);
      dashboards.push_back(r["dashboard"]);
      darks.push_back(r["dark"]);
    }
    return keys;
  }

  qv_test::recording_ui& shell;
  std::vector<json> sounds;
  std::vector<json> dashboards;
  std::vector<json> darks;
};

json top_at(const std::string& href, int runs = 1) { return {{"href", href}, {"frame", false}, {"runs", runs}}; }
json frame_at(const std::string& href) { return {{"href", href}, {"frame", true}}; }

TEST_F(PageDataScript, OnlyTheTopDocumentAtTheCachedPageGetsTheKey) {
  const std::string key = R"(dk-"quoted"\back-7f3a91c2)";  // both are visible ASCII, so a kept key may hold them
  config::instance().data_key.set(key);
  ASSERT_EQ(config::instance().data_key.get(), key);
  config::instance().ui_sounds_on.set(true);
  const std::string page = qv::assistant_page_url();

  const json cases = json::array({
      top_at(page),
      top_at(page, 2),  // the script registered twice
      top_at(page + "#/focus"),
      top_at(page + "?view=compact"),
      frame_at(page),
      top_at(page + "x"),
      top_at(page.substr(0, page.size() - 1)),
      top_at("file:///C:/Users/someone/Downloads/qvx.html"),
      top_at("https://pages.example/qvx.html"),
      top_at("about:blank"),
  });
  EXPECT_THAT(keys_given(qv::ui::key_injection_script(), cases),
              testing::ElementsAre(json(key), json(key), json(key), json(key), nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr));
  EXPECT_THAT(sounds, testing::Each(json(true)));
}

TEST_F(PageDataScript, WithoutAKeyThePageGetsNull) {
  config::instance().data_key.set("");
  config::instance().ui_sounds_on.set(false);
  const json cases = json::array({top_at(qv::assistant_page_url()), frame_at(qv::assistant_page_url())});
  EXPECT_THAT(keys_given(qv::ui::key_injection_script(), cases), testing::ElementsAre(nullptr, nullptr));
  EXPECT_THAT(sounds, testing::ElementsAre(json(false), json(false)));
}

TEST_F(PageDataScript, TheCachedPageGetsTheDashboardsAddressAndEveryDocumentTheWindowsScheme) {
  config::instance().data_key.set("dk-1");
  const std::string page = qv::assistant_page_url();
  keys_given(qv::ui::key_injection_script(true),
             json::array({top_at(page), frame_at(page), top_at("https://pages.example/qvx.html")}));
  EXPECT_THAT(dashboards, testing::ElementsAre(json(dashboard_url()), nullptr, nullptr));
  EXPECT_THAT(darks, testing::ElementsAre(json(true), json(true), json(true)));
  keys_given(qv::ui::key_injection_script(false), json::array({top_at(page)}));
  EXPECT_EQ(darks.back(), json(false));
}

TEST_F(PageDataScript, AnAwkwardKeyStaysOneScriptAndComesBackAsStored) {
  // A key and an address no kept setting could hold, straight to the builder.
  const std::string key =
      "a\"b\\c\nd\r\xFF"
      "e</script>\xE2\x80\xA8"
      "f'g";
  const std::string page = "file:///C:/it's%20\"odd\"\\/qvx.html";
  const std::string script = qv::page_data_script(key, true, page);
  EXPECT_EQ(script.find('\n'), std::string::npos) << "one line";
  EXPECT_THAT(keys_given(script, json::array({top_at(page), top_at("file:///C:/it's%20/qvx.html")})),
              testing::ElementsAre(json("a\"b\\c\nd\r\xEF\xBF\xBD"
                                        "e</script>\xE2\x80\xA8"
                                        "f'g"),
                                   nullptr));
}

struct address_case {
  const char* path;
  const char* url;
};

const address_case address_cases[] = {
    {"C:/Users/ana/AppData/Local/QuorvelData/qvx/qvx.html",
     "file:///C:/Users/ana/AppData/Local/QuorvelData/qvx/qvx.html"},
    {"c:\\Users\\Jo Ann\\AppData\\Local\\QuorvelData\\qvx\\qvx.html",
     "file:///C:/Users/Jo%20Ann/AppData/Local/QuorvelData/qvx/qvx.html"},
    {"C:/Users/J\xC3\xBCrgen #1 (50%)?/qvx.html", "file:///C:/Users/J%C3%BCrgen%20%231%20%2850%25%29%3F/qvx.html"},
    {"//files.example/home/ana/qvx.html", "file://files.example/home/ana/qvx.html"},
    {"/tmp/sand box/QuorvelData/qvx/qvx.html", "file:///tmp/sand%20box/QuorvelData/qvx/qvx.html"},
    {"/tmp/a;b'c\"d`{e}/qvx.html", "file:///tmp/a%3Bb%27c%22d%60%7Be%7D/qvx.html"},
};

TEST_F(PageDataScript, ThePageAddressIsTheCanonicalFileUrlOfItsPath) {
  json urls = json::array();
  for (const address_case& c : address_cases) {
    EXPECT_EQ(qv::file_url_for_path(c.path), c.url) << c.path;
    urls.push_back(c.url);
  }
  const std::string own = qv::assistant_page_url();
  urls.push_back(own);
  // The browser's parser writes each back unchanged, so location.href of the
  // navigated document is this text; a rooted path comes back as itself.
  const json parsed = node("urls", urls);
  ASSERT_EQ(parsed.size(), urls.size());
  for (std::size_t i = 0; i < urls.size(); ++i) EXPECT_EQ(parsed[i]["href"], urls[i]);
  EXPECT_EQ(parsed[4]["path"], "/tmp/sand box/QuorvelData/qvx/qvx.html");
  EXPECT_EQ(parsed[5]["path"], "/tmp/a;b'c\"d`{e}/qvx.html");
  EXPECT_EQ(parsed.back()["path"], qvx_html_path());
}

}  // namespace
