// The second engine behind the stand-in's web view: headless Chromium over
// the DevTools protocol. One browser per environment, one page target per
// view. The host calls the engine synchronously under its own lock, so the
// engine answers from the browser's replies; what the page does by itself
// (posting, navigating, opening windows) goes through a thread of its own to
// the host, which posts it to the view's thread like any other event.
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/detail/chromium_browser.h"
#include "platform/detail/web_view_engine.h"
#include "platform/detail/web_view_host.h"
#include "platform/detail/web_view_report_thread.h"
#include "platform/detail/wide.h"
#include "platform/driver.h"
#include "platform/file_paths.h"

namespace {

using nlohmann::json;
using platform::detail::chromium_browser;
using platform::detail::engine_answer;
using platform::detail::engine_creation;
using platform::detail::engine_load;
using platform::detail::engine_loaded;
using platform::detail::units_to_utf8;
using platform::detail::utf8_to_units;
using platform::detail::web_view_report_thread;

constexpr auto load_limit = std::chrono::seconds(20);

// The page's only way to the host: the binding, behind WebView2's
// chrome.webview.postMessage. The binding's name is taken off the window so
// the page cannot post anything that is not JSON text.
constexpr const char* binding = "__quorvelHostPost";
const std::string web_message_shim =
    std::string("(function(){var post=window.") + binding + ";if(typeof post!=='function')return;try{delete window." +
    binding +
    ";}catch(e){}var c=window.chrome||(window.chrome={});if(c.webview)return;"
    "c.webview={postMessage:function(m){var t=JSON.stringify(m);post(t===undefined?'null':t);},"
    "addEventListener:function(){},removeEventListener:function(){}};})();";

std::string text(std::wstring_view units) { return units_to_utf8(units); }

std::string string_member(const json& object, const char* name) {
  if (!object.is_object()) return {};
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

COREWEBVIEW2_WEB_ERROR_STATUS status_of(const std::string& error) {
  static const std::map<std::string, COREWEBVIEW2_WEB_ERROR_STATUS> known{
      {"net::ERR_NAME_NOT_RESOLVED", COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED},
      {"net::ERR_CONNECTION_REFUSED", COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT},
      {"net::ERR_ADDRESS_UNREACHABLE", COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE},
      {"net::ERR_CONNECTION_TIMED_OUT", COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT},
      {"net::ERR_TIMED_OUT", COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT},
      {"net::ERR_CONNECTION_RESET", COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET},
      {"net::ERR_CONNECTION_ABORTED", COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED},
      {"net::ERR_INTERNET_DISCONNECTED", COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED},
      {"net::ERR_ABORTED", COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED},
      {"net::ERR_CERT_COMMON_NAME_INVALID", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT},
      {"net::ERR_CERT_DATE_INVALID", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED},
      {"net::ERR_CERT_REVOKED", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED},
      {"net::ERR_CERT_AUTHORITY_INVALID", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID},
      {"net::ERR_INVALID_RESPONSE", COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {"net::ERR_TOO_MANY_REDIRECTS", COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED},
  };
  auto it = known.find(error);
  return it != known.end() ? it->second : COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
}

struct frame_info {
  std::string url;
  std::string parent;
};

struct waiting_script {
  json params;
  std::function<void(engine_answer)> answered;
};

struct page_target {
  std::uint64_t environment = 0;
  std::string target;
  std::string session;
  std::string top_frame;
  bool web_messages = true;
  bool host_loading = false;                 // a navigation of the host's is under way
  std::vector<std::wstring> scripts;         // registered in the browser, in order
  std::vector<std::string> script_ids;       // their identifiers there
  std::map<std::string, frame_info> frames;  // by frame id
  std::map<int, std::string> contexts;       // execution context id to frame id
  std::string top_loader;                    // the top frame's latest document
  std::set<std::string> loaded;              // loader ids whose load event fired
  std::string paused_request;                // a navigation the page started, held for the host
  std::string paused_url;
  std::uint64_t next_document = 0;
  // Scripts go one at a time, and none while the top frame navigates: the
  // browser would hold it and run it in the new document as soon as that
  // commits, before the document's own scripts.
  bool navigating = false;
  std::string awaited_loader;  // the committed document whose load ends the navigation
  bool script_out = false;
  std::deque<waiting_script> scripts_waiting;
  // A navigation of the page's that no request of Fetch's holds (about:,
  // blob:): reported as it starts, and the document it was leaving.
  std::string unheld_url;
  std::string unheld_from;
  std::uint64_t unheld_stops = 0;
  std::uint64_t stops = 0;  // the top frame's frameStoppedLoading events
};

struct browser_environment {
  std::shared_ptr<chromium_browser> browser;
  std::filesystem::path folder;
  bool released = false;
  int views = 0;
};

std::filesystem::path fresh_folder(const std::filesystem::path& under, std::uint64_t environment) {
  return under / ("chromium-" + std::to_string(getpid()) + "-" + std::to_string(environment));
}

class chromium_engine;
std::mutex live_engine_mutex;
chromium_engine* live_engine = nullptr;  // the one the driver's calls reach

class chromium_engine final : public platform::detail::web_view_engine {
 public:
  explicit chromium_engine(std::optional<std::filesystem::path> binary) : binary_(std::move(binary)) {
    std::lock_guard lock(live_engine_mutex);
    live_engine = this;
  }
  ~chromium_engine() override {
    {
      std::lock_guard lock(live_engine_mutex);
      if (live_engine == this) live_engine = nullptr;
    }
    end_all();
  }
  chromium_engine(const chromium_engine&) = delete;
  chromium_engine& operator=(const chromium_engine&) = delete;

  std::optional<std::wstring> installed_version() override {
    if (!binary_) return std::nullopt;
    std::lock_guard lock(version_mutex_);
    if (!version_) version_ = probe_version();
    if (version_->empty()) return std::nullopt;
    return version_;
  }

  HRESULT create_environment(std::uint64_t environment, const std::optional<std::wstring>& user_data) override {
    if (!binary_) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    const std::filesystem::path under =
        user_data ? platform::native_path(*user_data) : std::filesystem::temp_directory_path();
    const auto folder = fresh_folder(under, environment);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::shared_ptr<chromium_browser> browser = chromium_browser::launch(
        *binary_, folder, [this, environment](const json& event) { on_event(environment, event); });
    if (!browser) {
      std::filesystem::remove_all(folder, ec);
      return E_FAIL;
    }
    browser->call("Target.setDiscoverTargets", {{"discover", true}});
    std::lock_guard lock(mutex_);
    environments_[environment] = {std::move(browser), folder, false, 0};
    return S_OK;
  }

  void release_environment(std::uint64_t environment) override {
    std::unique_lock lock(mutex_);
    auto it = environments_.find(environment);
    if (it == environments_.end()) return;
    it->second.released = true;
    end_if_unused(lock, environment);
  }

  engine_creation create_controller(std::uint64_t environment) override {
    std::lock_guard lock(mutex_);
    auto it = environments_.find(environment);
    if (it == environments_.end() || !it->second.browser->alive()) return {E_FAIL, 3};
    return {S_OK, 3};
  }

  HRESULT register_script(std::uint64_t /*view*/, std::wstring_view /*script*/) override {
    // The host hands each load the scripts registered by then; they are put
    // in the browser just before it loads.
    return S_OK;
  }

  std::uint64_t open_view(std::uint64_t environment, std::uint64_t view, bool web_messages) override {
    auto browser = browser_of_environment(environment);
    if (!browser) return 0;
    const auto created = browser->call("Target.createTarget", {{"url", "about:blank"}});
    const std::string target = created ? string_member(*created, "targetId") : "";
    const auto attached = target.empty()
                              ? std::nullopt
                              : browser->call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}});
    const std::string session = attached ? string_member(*attached, "sessionId") : "";
    {
      std::lock_guard lock(mutex_);
      page_target& p = views_[view];
      p.environment = environment;
      p.target = target;
      p.session = session;
      p.web_messages = web_messages;
      p.top_frame = target;
      if (!session.empty()) sessions_[session] = view;
      if (auto e = environments_.find(environment); e != environments_.end()) ++e->second.views;
    }
    if (session.empty()) return 0;
    browser->call("Page.enable", json::object(), session);
    browser->call("Page.setLifecycleEventsEnabled", {{"enabled", true}}, session);
    browser->call("Runtime.enable", json::object(), session);
    browser->call("Runtime.addBinding", {{"name", binding}}, session);
    browser->call("Page.addScriptToEvaluateOnNewDocument", {{"source", web_message_shim}}, session);
    // Only documents: what the page navigates to itself is held for the host.
    browser->call(
        "Fetch.enable",
        {{"patterns", json::array({{{"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Request"}}})}},
        session);
    if (const auto tree = browser->call("Page.getFrameTree", json::object(), session)) {
      const std::string top =
          string_member(tree->value("frameTree", json::object()).value("frame", json::object()), "id");
      std::lock_guard lock(mutex_);
      if (!top.empty()) views_[view].top_frame = top;
    }
    std::lock_guard lock(mutex_);
    return ++views_[view].next_document;
  }

  engine_loaded load(const engine_load& load) override {
    std::unique_lock lock(mutex_);
    page_target* p = find(load.view);
    if (!p) return {COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR, 0};
    const std::uint64_t document = ++p->next_document;
    // A frame's document is loaded by the page itself and reported after.
    if (!load.top) return {std::nullopt, document};
    auto browser = browser_of(*p);
    if (!browser) return {COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR, document};
    const std::string session = p->session;
    p->web_messages = load.web_messages;
    p->host_loading = true;
    std::string paused = p->paused_url == text(load.uri) ? std::exchange(p->paused_request, "") : std::string();
    if (!paused.empty()) p->paused_url.clear();
    // Under way already: its document is the next one after the one it left.
    const bool unheld = paused.empty() && !p->unheld_url.empty() && p->unheld_url == text(load.uri);
    const std::string previous_loader = unheld ? p->unheld_from : p->top_loader;
    const std::uint64_t stops_before = p->unheld_stops;
    if (unheld) p->unheld_url.clear();
    lock.unlock();

    sync_scripts(*browser, load.view, session, load.scripts);
    const bool from_string = load.source != load.uri;  // NavigateToString: about:blank, then the text
    std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> failure;
    bool shown = true;
    std::string loader;
    if (!paused.empty()) {
      browser->call("Fetch.continueRequest", {{"requestId", paused}}, session);
    } else if (!unheld) {
      const auto navigated =
          browser->call("Page.navigate", {{"url", from_string ? "about:blank" : text(load.uri)}}, session);
      if (!navigated) {
        failure = COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR;
      } else if (const std::string error = string_member(*navigated, "errorText"); !error.empty()) {
        failure = status_of(error);
      } else {
        loader = string_member(*navigated, "loaderId");
      }
    }

    lock.lock();
    if (!failure) {
      // The runtime's error page counts only once it is the new document.
      const auto error_page = [&](page_target& q) {
        if (q.top_loader == previous_loader) return false;
        auto top = q.frames.find(q.top_frame);
        return top != q.frames.end() && top->second.url.rfind("chrome-error:", 0) == 0;
      };
      const bool loaded = changed_.wait_for(lock, load_limit, [&] {
        page_target* q = find(load.view);
        if (!q) return true;
        // A navigation without a new document (a fragment) has no loader.
        if (loader.empty() && paused.empty() && !unheld) return true;
        if (error_page(*q)) return true;
        // One of the page's that stopped with no document (an external
        // scheme's, a stopped one).
        if (unheld && q->stops != stops_before && q->top_loader == previous_loader) return true;
        if (!loader.empty()) return q->loaded.count(loader) > 0;
        // A navigation of the page's: its document is the next one.
        return q->top_loader != previous_loader && q->loaded.count(q->top_loader) > 0;
      });
      page_target* q = find(load.view);
      if (!loaded || !q) {
        failure = COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT;
      } else if (error_page(*q)) {
        failure = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
      } else if (unheld && q->top_loader == previous_loader) {
        failure = COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
        shown = false;
      }
    }
    if (page_target* q = find(load.view)) q->host_loading = false;
    const std::string top = find(load.view) ? find(load.view)->top_frame : "";
    lock.unlock();
    if (!failure && from_string)
      browser->call("Page.setDocumentContent", {{"frameId", top}, {"html", text(load.html)}}, session);
    return {failure, document, shown};
  }

  void navigation_cancelled(std::uint64_t view, std::wstring_view uri) override {
    std::unique_lock lock(mutex_);
    page_target* p = find(view);
    if (p && !p->unheld_url.empty() && p->unheld_url == text(uri)) {
      // Stopped if it has not committed yet; if it has, the source says so.
      p->unheld_url.clear();
      if (auto browser = browser_of(*p)) browser->send("Page.stopLoading", json::object(), p->session);
      return;
    }
    if (!p || p->paused_request.empty() || p->paused_url != text(uri)) return;
    const std::string request = std::exchange(p->paused_request, "");
    p->paused_url.clear();
    auto browser = browser_of(*p);
    const std::string session = p->session;
    lock.unlock();
    if (browser) browser->send("Fetch.failRequest", {{"requestId", request}, {"errorReason", "Aborted"}}, session);
  }

  engine_answer run_script(std::uint64_t view, std::wstring_view script) override {
    auto [browser, session] = session_of(view);
    if (!browser) return {E_FAIL, L""};
    return answer_of(browser->call("Runtime.evaluate", evaluation(script), session));
  }

  // The browser holds a script sent while the top frame navigates until the
  // navigation ends, and that navigation may be waiting for the host's
  // NavigationStarting: so nothing waits here, the answer comes on the
  // report thread, in order with what the page did.
  void send_script(std::uint64_t view, std::wstring_view script, std::function<void(engine_answer)> answered) override {
    std::lock_guard lock(mutex_);
    page_target* p = find(view);
    if (!p || p->session.empty() || !browser_of(*p)) return answered({E_FAIL, L""});
    p->scripts_waiting.push_back({evaluation(script), std::move(answered)});
    send_next_script(view, *p);
  }

  void set_view_metrics(std::uint64_t view, RECT bounds, double scale) override {
    const long width = bounds.right - bounds.left;
    const long height = bounds.bottom - bounds.top;
    // Zero would turn the override off, and the page would take the
    // browser's own window size.
    if (width <= 0 || height <= 0 || scale <= 0) return;
    auto [browser, session] = session_of(view);
    if (!browser) return;
    browser->send("Emulation.setDeviceMetricsOverride",
                  {{"width", std::max(1L, std::lround(static_cast<double>(width) / scale))},
                   {"height", std::max(1L, std::lround(static_cast<double>(height) / scale))},
                   {"deviceScaleFactor", scale},
                   {"mobile", false}},
                  session);
  }

  void set_view_background(std::uint64_t view, COREWEBVIEW2_COLOR color) override {
    auto [browser, session] = session_of(view);
    if (!browser) return;
    browser->send("Emulation.setDefaultBackgroundColorOverride",
                  {{"color", {{"r", color.R}, {"g", color.G}, {"b", color.B}, {"a", color.A / 255.0}}}}, session);
  }

  void close_view(std::uint64_t view) override {
    std::unique_lock lock(mutex_);
    auto it = views_.find(view);
    if (it == views_.end()) return;
    drop_scripts(it->second);
    const page_target p = it->second;
    views_.erase(it);
    sessions_.erase(p.session);
    auto browser = browser_of(p);
    auto e = environments_.find(p.environment);
    if (e != environments_.end()) --e->second.views;
    lock.unlock();
    if (browser && !p.target.empty()) browser->send("Target.closeTarget", {{"targetId", p.target}});
    // Never the last reference under the lock: ending the browser joins its
    // reader, which takes the lock for its events.
    browser.reset();
    lock.lock();
    end_if_unused(lock, p.environment);
  }

  void reset() override { end_all(); }

  // ---- The driver's side
  bool screenshot(std::uint64_t view, const std::filesystem::path& file) {
    auto [browser, session] = session_of(view);
    if (!browser) return false;
    const auto shot = browser->call("Page.captureScreenshot", {{"format", "png"}}, session);
    const std::string data = shot ? string_member(*shot, "data") : "";
    if (data.empty()) return false;
    std::string png(data.size() / 4 * 3 + 3, '\0');
    const int length =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(png.data()),
                        reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    if (length < 0) return false;
    std::size_t size = static_cast<std::size_t>(length);
    // The decoder counts the padding's zero bytes as data.
    if (data.size() >= 1 && data[data.size() - 1] == '=') --size;
    if (data.size() >= 2 && data[data.size() - 2] == '=') --size;
    png.resize(size);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(out);
  }

  bool click(std::uint64_t view, double x, double y) {
    // Named copies: clang 14 captures no structured binding.
    const auto found = session_of(view);
    const auto& browser = found.first;
    const auto& session = found.second;
    if (!browser) return false;
    const auto mouse = [&](const char* type, int buttons, int clicks) {
      json params{{"type", type}, {"x", x}, {"y", y}, {"buttons", buttons}};
      if (clicks) {
        params["button"] = "left";
        params["clickCount"] = clicks;
      }
      return browser->call("Input.dispatchMouseEvent", params, session).has_value();
    };
    return mouse("mouseMoved", 0, 0) && mouse("mousePressed", 1, 1) && mouse("mouseReleased", 0, 1);
  }

  std::vector<int> browser_processes() {
    std::lock_guard lock(mutex_);
    std::vector<int> out;
    for (const auto& [id, e] : environments_)
      if (e.browser && e.browser->alive()) out.push_back(e.browser->process());
    return out;
  }

 private:
  // The version the browser reports, from a browser started for the
  // question; "" when none starts.
  std::wstring probe_version() {
    const auto folder = fresh_folder(std::filesystem::temp_directory_path(), 0);
    std::wstring version;
    {
      auto browser = chromium_browser::launch(*binary_, folder, nullptr);
      const auto answer = browser ? browser->call("Browser.getVersion") : std::nullopt;
      const std::string product = answer ? string_member(*answer, "product") : "";
      if (!product.empty()) version = utf8_to_units(product.substr(product.find('/') + 1));
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return version;
  }

  // The script runs as the page's own global code; its value comes back as
  // JSON text, null for what JSON cannot hold, as the web view answers.
  static json evaluation(std::wstring_view script) {
    const std::string expression = "(function(){var r=(0,eval)(" +
                                   json(text(script)).dump(-1, ' ', false, json::error_handler_t::replace) +
                                   ");var t;try{t=JSON.stringify(r);}catch(e){}return t===undefined?'null':t;})()";
    return {{"expression", expression}, {"returnByValue", true}};
  }
  static engine_answer answer_of(const std::optional<json>& result) {
    if (!result) return {E_FAIL, L""};
    if (result->contains("exceptionDetails")) return {S_OK, L"null"};
    const json value = result->value("result", json::object()).value("value", json());
    return {S_OK, utf8_to_units(value.is_string() ? value.get<std::string>() : "null")};
  }

  // Under the lock: the next waiting script, when none is out and the top
  // frame is not navigating. Its answer comes on the report thread, in order
  // with what the page did.
  void send_next_script(std::uint64_t view, page_target& p) {
    auto browser = browser_of(p);
    while (!p.script_out && !p.navigating && !p.scripts_waiting.empty()) {
      waiting_script next = std::move(p.scripts_waiting.front());
      p.scripts_waiting.pop_front();
      auto answered = std::make_shared<std::function<void(engine_answer)>>(std::move(next.answered));
      p.script_out = browser && browser->call_later("Runtime.evaluate", std::move(next.params), p.session,
                                                    [this, view, answered](std::optional<json> result) {
                                                      answer_later(std::move(*answered), answer_of(result));
                                                      std::lock_guard lock(mutex_);
                                                      if (page_target* q = find(view)) {
                                                        q->script_out = false;
                                                        send_next_script(view, *q);
                                                      }
                                                    });
      if (!p.script_out) answer_later(std::move(*answered), {E_FAIL, L""});
    }
  }
  void answer_later(std::function<void(engine_answer)> answered, engine_answer answer) {
    reports_.post([answered = std::move(answered), answer = std::move(answer)] { answered(answer); });
  }
  // Under the lock: a closed view's scripts are answered as failed, on the
  // report thread, so that the host's handlers are let go there.
  void drop_scripts(page_target& p) {
    for (auto& waiting : p.scripts_waiting) answer_later(std::move(waiting.answered), {E_FAIL, L""});
    p.scripts_waiting.clear();
  }
  // The top document's address, as the web view's source follows it; the
  // runtime's error page keeps the address that failed.
  void report_source(std::uint64_t view, const std::string& url) {
    if (url.rfind("chrome-error:", 0) == 0) return;
    reports_.post([view, url] { platform::detail::page_shows_source(view, utf8_to_units(url)); });
  }
  // Documents that come through the network stack, where Fetch holds them.
  static bool fetched(const std::string& url) {
    for (const char* scheme : {"http:", "https:", "file:"})
      if (url.rfind(scheme, 0) == 0) return true;
    return false;
  }
  // Under the lock.
  void navigation_ended(std::uint64_t view, page_target& p) {
    p.navigating = false;
    p.awaited_loader.clear();
    send_next_script(view, p);
  }

  // Under the lock.
  page_target* find(std::uint64_t view) {
    auto it = views_.find(view);
    return it == views_.end() ? nullptr : &it->second;
  }
  std::shared_ptr<chromium_browser> browser_of(const page_target& p) {
    auto e = environments_.find(p.environment);
    return e == environments_.end() ? nullptr : e->second.browser;
  }
  std::shared_ptr<chromium_browser> browser_of_environment(std::uint64_t environment) {
    std::lock_guard lock(mutex_);
    auto e = environments_.find(environment);
    return e == environments_.end() ? nullptr : e->second.browser;
  }
  std::pair<std::shared_ptr<chromium_browser>, std::string> session_of(std::uint64_t view) {
    std::lock_guard lock(mutex_);
    page_target* p = find(view);
    if (!p || p->session.empty()) return {nullptr, ""};
    return {browser_of(*p), p->session};
  }

  // The browser's scripts become the host's list, in its order: kept while
  // they are a prefix of it, else all put again.
  void sync_scripts(chromium_browser& browser, std::uint64_t view, const std::string& session,
                    const std::vector<platform::detail::engine_script>& wanted) {
    std::vector<std::wstring> texts;
    for (const auto& s : wanted) texts.push_back(s.text);
    std::vector<std::wstring> have;
    std::vector<std::string> ids;
    {
      std::lock_guard lock(mutex_);
      page_target* p = find(view);
      if (!p) return;
      have = p->scripts;
      ids = p->script_ids;
    }
    std::size_t kept = 0;
    while (kept < have.size() && kept < texts.size() && have[kept] == texts[kept]) ++kept;
    if (kept < have.size()) {
      for (const auto& id : ids)
        browser.call("Page.removeScriptToEvaluateOnNewDocument", {{"identifier", id}}, session);
      kept = 0;
      ids.clear();
    }
    for (std::size_t i = kept; i < texts.size(); ++i) {
      const auto added = browser.call("Page.addScriptToEvaluateOnNewDocument", {{"source", text(texts[i])}}, session);
      ids.push_back(added ? string_member(*added, "identifier") : "");
    }
    std::lock_guard lock(mutex_);
    if (page_target* p = find(view)) {
      p->scripts = std::move(texts);
      p->script_ids = std::move(ids);
    }
  }

  // Under the lock, which it may let go while the browser ends.
  void end_if_unused(std::unique_lock<std::mutex>& lock, std::uint64_t environment) {
    auto it = environments_.find(environment);
    if (it == environments_.end() || !it->second.released || it->second.views > 0) return;
    browser_environment ended = std::move(it->second);
    environments_.erase(it);
    lock.unlock();
    ended.browser.reset();
    std::error_code ec;
    std::filesystem::remove_all(ended.folder, ec);
    lock.lock();
  }

  void end_all() {
    std::map<std::uint64_t, browser_environment> ended;
    {
      std::lock_guard lock(mutex_);
      ended.swap(environments_);
      for (auto& [id, p] : views_) drop_scripts(p);
      views_.clear();
      sessions_.clear();
    }
    for (auto& [id, e] : ended) {
      e.browser.reset();
      std::error_code ec;
      std::filesystem::remove_all(e.folder, ec);
    }
  }

  // ---- Events, on a browser's reader thread: decide at once, report later.
  void on_event(std::uint64_t environment, const json& event) {
    const std::string method = string_member(event, "method");
    const json params = event.value("params", json::object());
    std::unique_lock lock(mutex_);
    if (method == "Target.targetCreated") {
      // A window the page opened: the stand-in shows no second view, so
      // the browser's target goes; the request was reported by windowOpen.
      const json info = params.value("targetInfo", json::object());
      const std::string opener = string_member(info, "openerId");
      if (opener.empty()) return;
      for (const auto& [id, p] : views_)
        if (p.target == opener) {
          auto browser = browser_of(p);
          const std::string target = string_member(info, "targetId");
          lock.unlock();
          if (browser) browser->send("Target.closeTarget", {{"targetId", target}});
          return;
        }
      return;
    }
    auto s = sessions_.find(string_member(event, "sessionId"));
    if (s == sessions_.end()) return;
    const std::uint64_t view = s->second;
    page_target* p = find(view);
    if (!p || p->environment != environment) return;

    if (method == "Runtime.executionContextCreated") {
      const json context = params.value("context", json::object());
      const json aux = context.value("auxData", json::object());
      if (aux.value("isDefault", false) && context.contains("id") && context["id"].is_number_integer())
        p->contexts[context["id"].get<int>()] = string_member(aux, "frameId");
    } else if (method == "Runtime.executionContextDestroyed") {
      if (params.contains("executionContextId") && params["executionContextId"].is_number_integer())
        p->contexts.erase(params["executionContextId"].get<int>());
    } else if (method == "Runtime.executionContextsCleared") {
      p->contexts.clear();
    } else if (method == "Page.frameRequestedNavigation") {
      // Sent while the page's script runs, so before that script's answer.
      if (string_member(params, "frameId") == p->top_frame && string_member(params, "disposition") == "currentTab")
        p->navigating = true;
    } else if (method == "Page.frameStartedNavigating") {
      const std::string type = string_member(params, "navigationType");
      if (string_member(params, "frameId") != p->top_frame || type == "sameDocument" || type == "historySameDocument")
        return;
      p->navigating = true;
      const std::string url = string_member(params, "url");
      if (p->host_loading || fetched(url)) return;
      // Nothing will hold it: the host hears of it now, as it starts.
      p->unheld_url = url;
      p->unheld_from = p->top_loader;
      p->unheld_stops = p->stops;
      reports_.post([view, url] { platform::detail::page_navigates(view, utf8_to_units(url), true, false); });
    } else if (method == "Page.frameNavigated") {
      const json frame = params.value("frame", json::object());
      const std::string id = string_member(frame, "id");
      const std::string parent = string_member(frame, "parentId");
      const std::string url = string_member(frame, "url") + string_member(frame, "urlFragment");
      p->frames[id] = {url, parent};
      if (parent.empty()) {
        p->top_frame = id;
        p->top_loader = string_member(frame, "loaderId");
        p->navigating = true;
        p->awaited_loader = p->top_loader;
        report_source(view, url);
        changed_.notify_all();
      } else {
        reports_.post([view, url] { platform::detail::page_navigates(view, utf8_to_units(url), false, false); });
      }
    } else if (method == "Page.navigatedWithinDocument") {
      const std::string frame = string_member(params, "frameId");
      if (auto f = p->frames.find(frame); f != p->frames.end()) f->second.url = string_member(params, "url");
      if (frame == p->top_frame) {
        report_source(view, string_member(params, "url"));
        navigation_ended(view, *p);
      }
    } else if (method == "Page.frameStoppedLoading") {
      if (string_member(params, "frameId") != p->top_frame) return;
      ++p->stops;
      changed_.notify_all();
      navigation_ended(view, *p);
    } else if (method == "Page.lifecycleEvent") {
      const std::string name = string_member(params, "name");
      const std::string loader = string_member(params, "loaderId");
      if (name == "load") {
        p->loaded.insert(loader);
        changed_.notify_all();
      }
      // The new document's own scripts have run.
      if ((name == "DOMContentLoaded" || name == "load") && !p->awaited_loader.empty() && loader == p->awaited_loader)
        navigation_ended(view, *p);
    } else if (method == "Runtime.bindingCalled") {
      if (string_member(params, "name") != binding || !p->web_messages) return;
      if (!params.contains("executionContextId") || !params["executionContextId"].is_number_integer()) return;
      auto c = p->contexts.find(params["executionContextId"].get<int>());
      if (c == p->contexts.end()) return;
      auto f = p->frames.find(c->second);
      const std::string source = f != p->frames.end() ? f->second.url : "";
      const bool top = c->second == p->top_frame;
      const std::string payload = string_member(params, "payload");
      reports_.post([view, source, top, payload] {
        platform::detail::page_posts_message(view, utf8_to_units(source), top, utf8_to_units(payload));
      });
    } else if (method == "Fetch.requestPaused") {
      const std::string request = string_member(params, "requestId");
      const std::string frame = string_member(params, "frameId");
      const std::string url = string_member(params.value("request", json::object()), "url");
      auto browser = browser_of(*p);
      if (!browser) return;
      if (frame != p->top_frame || p->host_loading) {
        const std::string session = p->session;
        lock.unlock();
        browser->send("Fetch.continueRequest", {{"requestId", request}}, session);
        return;
      }
      // The page navigates itself: held until the host's handlers decide.
      if (!p->paused_request.empty())
        browser->send("Fetch.failRequest", {{"requestId", p->paused_request}, {"errorReason", "Aborted"}}, p->session);
      p->paused_request = request;
      p->paused_url = url;
      reports_.post([view, url] { platform::detail::page_navigates(view, utf8_to_units(url), true, false); });
    } else if (method == "Page.javascriptDialogOpening") {
      // Nobody is there to answer a dialog, and an open one stops the page.
      if (auto browser = browser_of(*p)) browser->send("Page.handleJavaScriptDialog", {{"accept", false}}, p->session);
    } else if (method == "Page.windowOpen") {
      const std::string url = string_member(params, "url");
      const bool gesture = params.value("userGesture", false);
      reports_.post([view, url, gesture] { platform::detail::page_opens_window(view, utf8_to_units(url), gesture); });
    }
  }

  std::optional<std::filesystem::path> binary_;
  std::mutex version_mutex_;
  std::optional<std::wstring> version_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::uint64_t, browser_environment> environments_;
  std::map<std::uint64_t, page_target> views_;
  std::map<std::string, std::uint64_t> sessions_;
  web_view_report_thread reports_;
};

bool executable(const std::filesystem::path& file) {
  return !file.empty() && access(file.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(file);
}

}  // namespace

namespace platform::detail {

std::shared_ptr<web_view_engine> make_chromium_web_view_engine() {
  return std::make_shared<chromium_engine>(platform::driver::chromium_binary());
}

}  // namespace platform::detail

namespace platform::driver {

std::optional<std::filesystem::path> chromium_binary() {
  if (const char* chosen = std::getenv("QUORVEL_CHROMIUM"); chosen && *chosen)
    return executable(chosen) ? std::optional<std::filesystem::path>(chosen) : std::nullopt;
  // The browser itself, not Debian's wrapper script, which would stand
  // between the program and the process it has to end.
  for (const char* known : {"/usr/lib/chromium/chromium-headless-shell", "/usr/bin/chromium-headless-shell"})
    if (executable(known)) return std::filesystem::path(known);
  return std::nullopt;
}

bool use_chromium_web_view_engine() {
  auto engine = detail::make_chromium_web_view_engine();
  if (!engine->installed_version()) return false;
  detail::use_web_view_engine(std::move(engine));
  return true;
}

namespace {
template <typename F>
auto with_live_engine(std::optional<std::size_t> view, F&& f) -> decltype(f(std::declval<chromium_engine&>(), 0ull)) {
  const auto id = detail::web_view_id(view);
  std::lock_guard lock(live_engine_mutex);
  if (!id || !live_engine) return {};
  return f(*live_engine, *id);
}
}  // namespace

bool save_web_view_screenshot(const std::filesystem::path& png, std::optional<std::size_t> view) {
  return with_live_engine(view, [&](chromium_engine& e, std::uint64_t id) { return e.screenshot(id, png); });
}

bool click_web_view(double x, double y, std::optional<std::size_t> view) {
  return with_live_engine(view, [&](chromium_engine& e, std::uint64_t id) { return e.click(id, x, y); });
}

std::optional<std::string> evaluate_in_web_view(const std::string& script, std::optional<std::size_t> view) {
  return with_live_engine(view, [&](chromium_engine& e, std::uint64_t id) -> std::optional<std::string> {
    const engine_answer answer = e.run_script(id, utf8_to_units(script));
    if (FAILED(answer.result)) return std::nullopt;
    return units_to_utf8(answer.json);
  });
}

std::vector<int> chromium_browser_processes() {
  std::lock_guard lock(live_engine_mutex);
  return live_engine ? live_engine->browser_processes() : std::vector<int>{};
}

}  // namespace platform::driver
