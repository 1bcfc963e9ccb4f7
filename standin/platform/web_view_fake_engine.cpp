// The first engine behind the stand-in's web view: an in-process fake whose
// page is a list of documents per view, answering scripts and loads as the
// driver scripts them, and doing (posting, navigating, opening windows)
// only what the driver makes it do.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "platform/detail/created_processes.h"
#include "platform/detail/resets.h"
#include "platform/detail/web_view_delivery.h"
#include "platform/detail/web_view_engine.h"
#include "platform/detail/web_view_host.h"
#include "platform/driver.h"

namespace {

using platform::detail::engine_answer;
using platform::detail::engine_creation;
using platform::detail::engine_load;
using platform::detail::engine_loaded;
using platform::driver::web_view_document;

const std::wstring default_version = L"131.0.2903.112";

// A creation step's scripted outcome: `times` more (negative: until
// cleared), then success again.
struct step_outcome {
  HRESULT result = S_OK;
  int times = 0;

  // Uses up one scripted failure per call: with times at 2, two calls return result and the third
  // returns S_OK. A negative count is never decremented, so it lasts until the outcome is
  // replaced.
  HRESULT take() {
    if (times == 0) return S_OK;
    if (times > 0) --times;
    return result;
  }
};

// Keeps the web message setting that was in force when the document was made, so sender can answer
// for that document and not for the view's latest setting.
struct page_document {
  web_view_document shown;
  bool web_messages;
};

struct page {
  std::vector<page_document> documents;
  std::uint64_t top = 0;
  bool open = true;

  // The pointer goes into the vector, so it is good only until the next document is added and only
  // under the engine's lock.
  page_document* find(std::uint64_t id) {
    for (auto& d : documents)
      if (d.shown.id == id) return &d;
    return nullptr;
  }
};

// The host's calls and the driver's calls meet in this state, so every public method locks mutex_.
// The mutex is not recursive: a method must not call another public one while holding it. Results
// go out as copies.
class fake_engine final : public platform::detail::web_view_engine {
 public:
  std::optional<std::wstring> installed_version() override {
    std::lock_guard lock(mutex_);
    return version_;
  }
  HRESULT create_environment(std::uint64_t /*environment*/, const std::optional<std::wstring>& /*folder*/) override {
    std::lock_guard lock(mutex_);
    return environment_.take();
  }
  engine_creation create_controller(std::uint64_t /*environment*/) override {
    std::lock_guard lock(mutex_);
    return {controller_.take(), controller_version_};
  }
  HRESULT register_script(std::uint64_t /*view*/, std::wstring_view /*script*/) override {
    std::lock_guard lock(mutex_);
    return registration_.take();
  }
  std::uint64_t open_view(std::uint64_t /*environment*/, std::uint64_t view, bool web_messages) override {
    std::lock_guard lock(mutex_);
    page& p = pages_[view];
    // One counter serves all views, so a document id is unique across them. Ids start at 1, which
    // leaves a page's initial top of 0 matching no document.
    const std::uint64_t id = ++next_document_;
    p.documents.push_back({{id, L"about:blank", true, 0, L"", false, true, {}, {}}, web_messages});
    p.top = id;
    return id;
  }
  engine_loaded load(const engine_load& load) override {
    std::lock_guard lock(mutex_);
    page& p = pages_[load.view];
    std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> failure;
    // The match is on the exact requested address, and the entry is not used up: each later load
    // of that address fails too, until reset. A failed document is recorded under the requested
    // uri, a successful one under load.source.
    if (auto it = failing_.find(load.uri); it != failing_.end()) failure = it->second;
    const std::uint64_t id = ++next_document_;
    page_document made{{id,
                        failure ? load.uri : load.source,
                        load.top,
                        load.top ? 0 : p.top,
                        load.html,
                        failure.has_value(),
                        true,
                        {},
                        {}},
                       load.web_messages};
    // The runtime's error page runs none of the program's scripts.
    if (!failure)
      for (const auto& script : load.scripts) made.shown.scripts_at_creation.push_back(script.text);
    // A top-level load retires the earlier documents, frames included, but keeps them in the list.
    // With top 1 and frame 2, a top load makes 3 the only current document; a frame loaded next
    // gets id 4 and refers to 3. This has to precede the push_back, or the new document would be
    // retired as well.
    if (load.top) {
      for (auto& d : p.documents) d.shown.current = false;
      p.top = id;
    }
    p.documents.push_back(std::move(made));
    return {failure, id};
  }
  engine_answer run_script(std::uint64_t view, std::wstring_view script) override {
    std::lock_guard lock(mutex_);
    page& p = pages_[view];
    // The script is recorded on the top document whether its scripted answer is a success or a
    // failure. Answers are matched on the whole script text and can be given any number of times.
    if (page_document* top = p.find(p.top)) top->shown.scripts_executed.emplace_back(script);
    if (auto it = answers_.find(std::wstring(script)); it != answers_.end()) return it->second;
    return {S_OK, default_answer_};
  }
  void close_view(std::uint64_t view) override {
    std::lock_guard lock(mutex_);
    // Only the flag changes: documents still lists the closed view's history, while sender refuses
    // it.
    pages_[view].open = false;
  }
  // Restores the scripted defaults and forgets the pages, but next_document_ keeps counting, so an
  // id kept from before the reset never names a new document.
  void reset() override {
    std::lock_guard lock(mutex_);
    version_ = default_version;
    environment_ = controller_ = registration_ = step_outcome{};
    controller_version_ = 3;
    answers_.clear();
    default_answer_ = L"null";
    failing_.clear();
    pages_.clear();
  }

  // ---- The driver's side
  void set_version(std::optional<std::wstring> version) {
    std::lock_guard lock(mutex_);
    version_ = std::move(version);
  }
  void fail_step(platform::driver::web_view_step step, HRESULT result, int times) {
    std::lock_guard lock(mutex_);
    // A success code forces the count to 0, so passing S_OK clears an earlier scripted failure
    // whatever times says.
    step_outcome outcome{result, SUCCEEDED(result) ? 0 : times};
    switch (step) {
      case platform::driver::web_view_step::environment:
        environment_ = outcome;
        break;
      case platform::driver::web_view_step::controller:
        controller_ = outcome;
        break;
      case platform::driver::web_view_step::script_registration:
        registration_ = outcome;
        break;
    }
  }
  void offer_controller(int version) {
    std::lock_guard lock(mutex_);
    // Values outside 1 to 3 are pulled to the nearer end: 0 becomes 1 and 7 becomes 3.
    controller_version_ = std::clamp(version, 1, 3);
  }
  void answer(std::wstring script, engine_answer answer) {
    std::lock_guard lock(mutex_);
    answers_[std::move(script)] = std::move(answer);
  }
  void set_default_answer(std::wstring json) {
    std::lock_guard lock(mutex_);
    default_answer_ = std::move(json);
  }
  void fail_load(std::wstring uri, COREWEBVIEW2_WEB_ERROR_STATUS status) {
    std::lock_guard lock(mutex_);
    failing_[std::move(uri)] = status;
  }
  std::vector<web_view_document> documents(std::uint64_t view) {
    std::lock_guard lock(mutex_);
    std::vector<web_view_document> out;
    if (auto it = pages_.find(view); it != pages_.end())
      for (const auto& d : it->second.documents) out.push_back(d.shown);
    return out;
  }
  // The document a message comes from: (source, top, web messages on).
  std::optional<std::tuple<std::wstring, bool, bool>> sender(std::uint64_t view, std::optional<std::uint64_t> id) {
    std::lock_guard lock(mutex_);
    auto it = pages_.find(view);
    if (it == pages_.end() || !it->second.open) return std::nullopt;
    // Without an id, the view's top document is the sender. A document retired by a later
    // top-level load yields nothing, even though it is still in the list.
    page_document* d = it->second.find(id.value_or(it->second.top));
    if (!d || !d->shown.current) return std::nullopt;
    return std::tuple{d->shown.uri, d->shown.top, d->web_messages};
  }

 private:
  std::mutex mutex_;
  std::optional<std::wstring> version_ = default_version;
  step_outcome environment_, controller_, registration_;
  int controller_version_ = 3;
  std::map<std::wstring, engine_answer> answers_;
  std::wstring default_answer_ = L"null";
  std::map<std::wstring, COREWEBVIEW2_WEB_ERROR_STATUS> failing_;
  std::map<std::uint64_t, page> pages_;
  std::uint64_t next_document_ = 0;
};

// The static pointer keeps the fake alive when another engine is in use, so driver calls always
// have an object to script, though they do not affect that other engine.
std::shared_ptr<fake_engine>& the_fake() {
  static auto fake = std::make_shared<fake_engine>();
  return fake;
}

struct engine_holder {
  std::mutex mutex;
  std::shared_ptr<platform::detail::web_view_engine> engine;
};

engine_holder& holder() {
  static engine_holder h;
  return h;
}

}  // namespace

namespace platform::detail {

// Chooses an engine on first use and keeps it until use_web_view_engine replaces it; setting null
// there makes the next call read the environment variable again. The reference does not keep the
// engine alive, so don't hold it across a replacement.
web_view_engine& current_web_view_engine() {
  auto& h = holder();
  std::lock_guard lock(h.mutex);
  if (!h.engine) {
    // The fake unless the environment asks for the real browser.
    const char* chosen = std::getenv("QUORVEL_WEB_VIEW_ENGINE");
    if (chosen && std::string_view(chosen) == "chromium")
      h.engine = make_chromium_web_view_engine();
    else
      h.engine = the_fake();
  }
  return *h.engine;
}

void use_web_view_engine(std::shared_ptr<web_view_engine> engine) {
  auto& h = holder();
  std::lock_guard lock(h.mutex);
  h.engine = std::move(engine);
}

std::shared_ptr<web_view_engine> fake_web_view_engine() { return the_fake(); }

void reset_web_view() {
  reset_web_view_host();
  reset_web_view_deliveries();
  reset_web_view_environments();
  use_web_view_engine(nullptr);
  // Dropping the engine from the holder does not destroy the fake, which the_fake still owns, so
  // its scripted state has to be cleared separately.
  the_fake()->reset();
}

}  // namespace platform::detail

namespace platform::driver {

void install_web_view_runtime(std::wstring version) { the_fake()->set_version(std::move(version)); }
void remove_web_view_runtime() { the_fake()->set_version(std::nullopt); }

// The exit code and the installation are independent, so a test can script a setup that exits with
// 0 yet leaves no runtime. The flag is captured by value, so the callback does not depend on this
// call's parameters.
bool bootstrapper_installs_runtime(DWORD exit_code, bool installs) {
  return detail::end_created_process(L"MicrosoftEdgeWebview2Setup.exe", exit_code, [installs] {
    if (installs) the_fake()->set_version(default_version);
  });
}

void fail_web_view_step(web_view_step step, HRESULT result, int times) { the_fake()->fail_step(step, result, times); }
void offer_web_view_controller(int version) { the_fake()->offer_controller(version); }

void answer_web_view_script(std::wstring script, std::wstring json) {
  the_fake()->answer(std::move(script), {S_OK, std::move(json)});
}
void fail_web_view_script(std::wstring script, HRESULT result) { the_fake()->answer(std::move(script), {result, L""}); }
void set_default_web_view_script_answer(std::wstring json) { the_fake()->set_default_answer(std::move(json)); }
void fail_web_view_navigation(std::wstring uri, COREWEBVIEW2_WEB_ERROR_STATUS status) {
  the_fake()->fail_load(std::move(uri), status);
}

// False means there is no such view or no current document to send from; true for a page without
// web messages means only that the page was there. The sender's details are copied out and the
// fake's lock released before the host is called.
bool page_posts_web_message(std::wstring json, std::optional<std::uint64_t> document, std::optional<std::size_t> view) {
  const auto id = detail::web_view_id(view);
  if (!id) return false;
  const auto from = the_fake()->sender(*id, document);
  if (!from) return false;
  const auto& [source, top, web_messages] = *from;
  // Without web messages the page has no way to post.
  if (!web_messages) return true;
  return detail::page_posts_message(*id, source, top, std::move(json));
}

bool page_navigates(std::wstring uri, bool user_initiated, std::optional<std::size_t> view) {
  const auto id = detail::web_view_id(view);
  return id && detail::page_navigates(*id, std::move(uri), true, user_initiated);
}

// Shares the host's navigation path with page_navigates, but passes false for top-level and never
// counts as started by the user.
bool page_loads_frame(std::wstring uri, std::optional<std::size_t> view) {
  const auto id = detail::web_view_id(view);
  return id && detail::page_navigates(*id, std::move(uri), false, false);
}

bool page_opens_window(std::wstring uri, bool user_initiated, std::optional<std::size_t> view) {
  const auto id = detail::web_view_id(view);
  return id && detail::page_opens_window(*id, std::move(uri), user_initiated);
}

// Returns copies of current and retired documents in the order they were made, or an empty list
// when the view can't be resolved.
std::vector<web_view_document> web_view_documents(std::optional<std::size_t> view) {
  const auto id = detail::web_view_id(view);
  if (!id) return {};
  return the_fake()->documents(*id);
}

}  // namespace platform::driver
