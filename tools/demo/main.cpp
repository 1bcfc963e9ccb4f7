// quorvel_demo: the client's main job, run for real on this machine. It
// starts the local fake of the web service, then the client itself (its
// whole start-up, the Windows shell's loop on this main thread, the daemon's
// scanning, pushing and pulling threads with short intervals, its shutdown)
// against a scripted stand-in desktop and user: a text editor, a
// spreadsheet, a browser whose pages change, a coffee break, then the user
// opens the tray menu, pauses for an hour, opens the assistant, and quits
// from the menu. With headless Chromium installed the assistant is the real
// page in a real browser, and a screenshot of it as the user sees it is
// saved next to this program. It prints what the service received and the
// client's exit code. Everything else lives under a temporary folder it
// removes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/run_client.h"
#include "core/builtin_browser_support.h"
#include "core/config.h"
#include "core/debug_log.h"
#include "core/gzip_member.h"
#include "core/paths.h"
#include "core/time_point.h"
#include "fake_service/fake_service.h"
#include "harness/point_at_service.h"
#include "harness/temporary_folder.h"
#include "platform/driver.h"
#include "platform/windows.h"
#include "tracking/current_foreground.h"
#include "tracking/focus_manager.h"
#include "ui/bundled_assistant_files.h"
#include "ui/windows/windows_system_tray.h"

namespace {

namespace driver = platform::driver;
using namespace std::chrono_literals;
using qv_fake::operation;

std::string gunzip(const std::string& bytes) {
  std::string text;
  if (!util::read_gzip_member(bytes, [&](std::string_view piece) { text.append(piece); }))
    return "(not a whole gzip file)";
  return text;
}

// The scripted desktop: the wall clock and tick count are frozen and moved
// on by the script, so a few real seconds stand for about half an hour of
// work; the daemon's threads scan and push on their own in the meantime.
class desktop {
 public:
  // Today, 09:00 UTC.
  desktop() : seconds_(std::time(nullptr) / 86'400 * 86'400 + 9 * 3'600) { move(0, true); }

  // Time passes; the user typed or clicked at its end unless `input` is false.
  void wait(std::int64_t seconds, bool input = true) {
    for (std::int64_t left = seconds; left > 0; left -= step) {
      move(left < step ? left : step, input);
      // Long enough for several scans (the scanner notices each step).
      std::this_thread::sleep_for(40ms);
    }
  }
  HWND show(DWORD pid, const std::string& image, const std::string& title) {
    driver::add_process({pid, image, "\\Program Files\\Apps\\" + image});
    HWND window = driver::add_window({.pid = pid, .title = title});
    driver::set_foreground_window(window);
    settle(title);
    return window;
  }
  void retitle(HWND window, const std::string& title) {
    driver::set_window_title(window, title);
    settle(title);
  }

 private:
  // Less than the scanner's clock-jump limit (30 s).
  static constexpr std::int64_t step = 20;

  void move(std::int64_t seconds, bool input) {
    seconds_ += seconds;
    tick_ += static_cast<ULONGLONG>(seconds) * 1000;
    driver::freeze_clock(driver::file_time(std::chrono::seconds(seconds_)));
    driver::freeze_tick_count(tick_);
    if (input) driver::set_last_input_tick(static_cast<DWORD>(tick_));
  }
  // Until the scanner has started the new entry (or a few seconds passed).
  static void settle(const std::string& title) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (qv::current_foreground::title() != title && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(5ms);
  }

  std::int64_t seconds_;
  ULONGLONG tick_ = 90'000'000;
};

void configure(const qv_fake::service& fake) {
  qv_test::point_client_at_service(fake.host(), fake.probe_url());
  config& c = config::instance();
  c.account_key.set("demo-account-4e1f27");
  c.data_key.set("demo-data-8b03c5");
  c.first_time_running.set(false);
  c.debug_log_level.set(LOG_ERRORS);
  c.backup_log.set(true);
  c.full_urls_enabled.set(true);
  c.idle_activities.set({});
  // The script's clock starts earlier than the real one.
  c.paused_until.set(invalid_time());
  c.logging_schedule_override_until.set(invalid_time());
  c.scan_interval.set(qv::duration{100'000});  // 10 ms
  c.push_initial_interval.set(qv::seconds(1));
  c.push_interval.set(qv::seconds(2));
  c.pull_initial_interval.set(qv::seconds(1));
  c.pull_interval.set(qv::seconds(3));
  c.load_default_browser_support();
}

void run_the_desktop(qv_fake::service& fake, desktop& desk) {
  std::cout << "  09:00  notepad: Report.txt\n" << std::flush;
  desk.show(4100, "notepad.exe", "Report.txt - Notepad");
  desk.wait(240);
  std::cout << "  09:04  Excel: Budget.xlsx\n" << std::flush;
  desk.show(4200, "EXCEL.EXE", "Budget 2027.xlsx - Excel");
  desk.wait(300);
  std::cout << "  09:09  browser: three pages\n" << std::flush;
  HWND browser = desk.show(4300, "chrome.exe", "New Tab - Google Chrome");
  driver::give_address_bar(browser, "https://news.example/today");
  desk.retitle(browser, "Today's news - Google Chrome");
  desk.wait(120);
  driver::set_address_bar(browser, "https://docs.example/spec/intro");
  desk.retitle(browser, "Intro - Docs - Google Chrome");
  desk.wait(200);
  driver::set_address_bar(browser, "https://mail.example/inbox");
  desk.retitle(browser, "Inbox (3) - Mail - Google Chrome");
  desk.wait(90);
  std::cout << "  09:16  coffee break: no input for about seven minutes\n" << std::flush;
  desk.wait(420, false);
  std::cout << "  09:23  back in notepad\n" << std::flush;
  desk.wait(1);
  desk.show(4100, "notepad.exe", "Report.txt - Notepad");
  desk.wait(180);
  desk.show(4200, "EXCEL.EXE", "Budget 2027.xlsx - Excel");
  desk.wait(60);
  // Until a push pass has sent the last finished entry, the second stay in
  // notepad (or 20 s passed).
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::size_t stays = 0;
    for (const auto& r : fake.requests(operation::upload_activity_log))
      if (const auto* file = r.field("file")) {
        const std::string lines = gunzip(file->value);
        for (auto at = lines.find("Report.txt - Notepad"); at != std::string::npos;
             at = lines.find("Report.txt - Notepad", at + 1))
          ++stays;
      }
    if (stays >= 2) break;
    std::this_thread::sleep_for(50ms);
  }
}

// Until `condition` holds, or `limit` passed (then false).
template <typename Condition>
bool within(std::chrono::seconds limit, Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The client's window, once its shell has put the tray icon up.
HWND client_window() {
  for (const auto& icon : driver::tray_icons())
    if (icon.id == qv::windows_system_tray::tray_icon_id && icon.window_alive) return icon.window;
  return nullptr;
}

// The user picks an item of the tray icon's menu (a right click opens it).
void pick_from_tray_menu(const std::vector<std::string>& path) {
  driver::choose_menu_item(driver::menu_choice{.path = path});
  driver::click_tray_icon(client_window(), qv::windows_system_tray::tray_icon_id, driver::mouse_button::right);
}

bool client_event_sent(const qv_fake::service& fake, const std::string& text) {
  for (const auto& r : fake.requests(operation::upload_client_event))
    if (r.body.find(text) != std::string::npos) return true;
  return false;
}

// The user at the end of the morning: pauses for an hour from the tray menu,
// leaves the editor open a while (nothing is recorded), and quits.
// A text the page shows, read in the real browser ("" when there is none).
std::string page_text(const std::string& id) {
  const auto answer =
      driver::evaluate_in_web_view("(function(){var e=document.getElementById('" + id + "');" +
                                   "return e && e.offsetParent !== null ? e.textContent.trim() : '';})()");
  if (!answer) return {};
  const auto text = nlohmann::json::parse(*answer, nullptr, false);
  return text.is_string() ? text.get<std::string>() : std::string();
}

// The user opens the assistant; once it shows the day's state (its status,
// the pause and the version), it is saved as the user sees it.
void look_at_the_assistant(qv_fake::service& fake, desktop& desk, const std::filesystem::path& screenshot) {
  std::cout << "  09:31  the user opens the tray menu: Open Assistant\n" << std::flush;
  const std::size_t refreshes = fake.request_count(operation::cache_qvx_assistant_html);
  pick_from_tray_menu({"Open Assistant"});
  if (screenshot.empty()) return;
  // The first showing reloads the page and refreshes it from the service,
  // which reloads it again: the page the user reads is the one after that.
  const bool shown = within(20s, [&] {
    desk.wait(1);  // the client's timers run on the desktop's clock
    const auto window = driver::program_window_of(client_window());
    const auto view = driver::web_view();
    if (!window || !window->visible || !view || view->navigations.empty()) return false;
    if (fake.request_count(operation::cache_qvx_assistant_html) <= refreshes) return false;
    for (const auto& n : view->navigations)
      if (!n.completed && !n.cancelled) return false;
    const std::string status = page_text("status");
    return !page_text("paused-until").empty() && !page_text("version").empty() && !status.empty() &&
           status.rfind("Starting", 0) != 0;
  });
  if (!shown) {
    std::cout << "         the assistant did not show the day's state in time; no screenshot\n";
    return;
  }
  std::cout << "         it shows: \"" << page_text("status") << "\", \"" << page_text("paused-until") << "\", \""
            << page_text("version") << "\"\n";
  if (driver::save_web_view_screenshot(screenshot))
    std::cout << "         screenshot of the assistant: " << screenshot.string() << "\n" << std::flush;
  else
    std::cout << "         the screenshot could not be saved\n";
}

void run_the_user(qv_fake::service& fake, desktop& desk, const std::filesystem::path& screenshot) {
  std::cout << "  09:26  the user opens the tray menu: Pause > For 1 hour\n" << std::flush;
  pick_from_tray_menu({"Pause", "For 1 hour"});
  desk.show(4100, "notepad.exe", "Report.txt - Notepad");
  // The menu choice reaches the service as a client event at the next push.
  within(20s, [&] { return client_event_sent(fake, "menu_selected"); });
  desk.wait(300);
  look_at_the_assistant(fake, desk, screenshot);
  std::cout << "  09:31  the user opens the tray menu: Quit\n" << std::flush;
  pick_from_tray_menu({"Quit"});
}

void print_received(const qv_fake::service& fake) {
  std::cout << "\nWhat the service received:\n";
  const auto uploads = fake.requests(operation::upload_activity_log);
  std::cout << "  activity uploads: " << uploads.size() << " file(s)\n";
  for (const auto& r : uploads) {
    const auto* file = r.field("file");
    if (!file) continue;
    std::cout << "    " << file->file_name.value_or("(no name)") << "\n";
    std::istringstream lines(gunzip(file->value));
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::cout << "      " << line << "\n";
    }
  }
  std::cout << "  pulls:";
  for (operation op : {operation::perform_activate, operation::get_config, operation::get_messages,
                       operation::get_browser_support_list, operation::get_user_global_state, operation::get_alerts,
                       operation::get_unread_web_notifications, operation::cache_qvx_assistant_html})
    std::cout << " " << qv_fake::name_of(op) << " " << fake.request_count(op) << ";";
  std::cout << "\n  events:";
  const auto zone_events = fake.requests(operation::upload_tz_event);
  const auto client_events = fake.requests(operation::upload_client_event);
  std::cout << " time-zone " << zone_events.size() << ", client events " << client_events.size() << "\n";
  for (const auto* list : {&zone_events, &client_events})
    for (const auto& r : *list)
      std::cout << "    " << r.method << " " << r.path << " " << r.body.substr(0, 200) << "\n";
  const auto violations = fake.violations();
  std::cout << "  requests of the wrong shape: " << violations.size() << "\n";
  for (const auto& v : violations) std::cout << "    " << v << "\n";
}

std::size_t waiting_files() {
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(activities_directory()))
    if (entry.path().extension() == ".qvg" || entry.path().extension() == ".qvc") ++files;
  return files;
}

}  // namespace

int main() {
  try {
    qv_test::temporary_folder root("quorvel-demo-");
    driver::set_root(root.path());
    driver::reset_desktop();
    driver::set_time_zone("UTC0");
    // The assistant in a real browser when there is one; the screenshot
    // goes next to this program, out of the sandbox that is removed.
    std::filesystem::path screenshot;
    if (driver::use_chromium_web_view_engine()) {
      screenshot = std::filesystem::canonical("/proc/self/exe").parent_path() / "quorvel-assistant.png";
      std::filesystem::remove(screenshot);
    }
    std::cout << "Quorvel demo: the client against a scripted desktop and user and the local fake service\n"
              << "  sandbox: " << root.path() << " (removed at the end)\n"
              << (screenshot.empty() ? "  assistant: headless Chromium (chromium-headless-shell) is not installed; "
                                       "the web view is the stand-in's fake and no screenshot is taken\n"
                                     : "  assistant: the built-in page in headless Chromium\n");
    int code = -1;
    {
      qv_fake::service fake(root.path() + "/fake-service");
      qv_test::trust_service_authority(fake.ca_file());
      // The service hands out the same browser-support table as the built-in one.
      fake.set_standing(operation::get_browser_support_list,
                        qv_fake::reply::json(200, std::string(builtin_browser_support_text())));
      // The assistant page it serves is the built-in one.
      const auto page = qv::resources::bundled_assistant_page();
      fake.set_standing(operation::cache_qvx_assistant_html,
                        qv_fake::reply::text(200, std::string(page.begin(), page.end()), "text/html"));
      configure(fake);
      std::cout << "  fake service: https://" << fake.host()
                << "\n\nThe desktop and the user (about 30 minutes in a few seconds):\n";
      {
        desktop desk;  // its clock before the client's first look at it
        // The desktop and the user on a thread of their own; the client's
        // main thread is this one, as on Windows.
        std::thread script([&] {
          if (!within(30s, [] { return client_window() != nullptr; })) {
            std::cerr << "quorvel_demo: the client showed no tray icon\n";
            return;
          }
          run_the_desktop(fake, desk);
          run_the_user(fake, desk, screenshot);
        });
        const std::vector<const char*> arguments{"C:\\Program Files\\Quorvel\\quorvel.exe"};
        code = qv::run_client(static_cast<int>(arguments.size()), arguments.data());
        script.join();
      }
      FocusManager::instance().waitForTasks();
      print_received(fake);
      std::cout << "  activity files left for the next run (written at shutdown): " << waiting_files() << "\n";
    }
    std::cout << "\nThe client exited with code " << code << "\n";
    debug_log::shutdown();
    driver::reset_desktop();
    return code == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "quorvel_demo: " << e.what() << "\n";
    return 1;
  }
}
