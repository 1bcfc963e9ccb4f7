// The shell's other services as the client meets them: message boxes the
// driver answers, ShellExecuteW's scripted results, sounds, the taskbar
// button's progress, icon handles that leak, power-setting notifications.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/detail/recording_window.h"
#include "platform/driver.h"
#include "platform/resource_registry.h"
#include "platform/windows.h"
#include "support/sandbox.h"

namespace {

using ShellServices = qv_test::sandboxed_test;

int show_box(UINT type) {
  return MessageBoxW(nullptr, L"Update available.", L"Quorvel Update Check", type | MB_TOPMOST);
}

TEST_F(ShellServices, MessageBoxesTakeTheQueuedAnswerElseTheHandlersElseTheDefaultButton) {
  platform::driver::answer_message_box(IDCANCEL);
  EXPECT_EQ(show_box(MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(show_box(MB_OKCANCEL), IDOK) << "nothing queued: the default button";
  EXPECT_EQ(show_box(MB_YESNO | MB_DEFBUTTON2), IDNO);
  platform::driver::answer_message_box(IDCANCEL);
  EXPECT_EQ(show_box(MB_OK), IDOK) << "an OK box has no Cancel button";
  std::wstring seen;
  platform::driver::set_message_box_handler([&](const platform::driver::message_box& open) {
    seen = open.text;
    return IDYES;
  });
  EXPECT_EQ(show_box(MB_YESNO), IDYES);
  EXPECT_EQ(seen, L"Update available.");

  const auto boxes = platform::driver::message_boxes();
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_EQ(boxes[0].caption, L"Quorvel Update Check");
  EXPECT_EQ(boxes[0].type, MB_OKCANCEL | MB_TOPMOST);
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_FALSE(boxes[0].answer_refused);
  EXPECT_TRUE(boxes[3].answer_refused);
  EXPECT_EQ(boxes[3].answer, IDOK);
  HWND gone = qv_test::make_recording_window();
  DestroyWindow(gone);
  EXPECT_EQ(MessageBoxW(gone, L"x", L"y", MB_OK), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(ShellServices, ShellExecuteRecordsEachCallAndAnswersTheScript) {
  platform::driver::queue_shell_execute_results({SE_ERR_NOASSOC, SE_ERR_FNF});
  const auto result = [](LPCWSTR operation, LPCWSTR parameters) {
    return reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, operation, L"https://quorvel.example/", parameters, nullptr, SW_SHOW));
  };
  EXPECT_EQ(result(L"open", L""), SE_ERR_NOASSOC);
  EXPECT_EQ(GetLastError(), ERROR_NO_ASSOCIATION);
  EXPECT_EQ(result(L"open", nullptr), SE_ERR_FNF);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_GT(result(nullptr, nullptr), 32) << "then success";
  platform::driver::set_shell_execute_result(SE_ERR_ACCESSDENIED);
  EXPECT_EQ(result(L"open", L""), SE_ERR_ACCESSDENIED);

  const auto calls = platform::driver::shell_executions();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].operation, L"open");
  EXPECT_EQ(calls[0].parameters, L"");
  EXPECT_EQ(calls[1].parameters, std::nullopt) << "a null pointer is told from an empty text";
  EXPECT_EQ(calls[2].operation, std::nullopt);
  EXPECT_EQ(calls[2].file, L"https://quorvel.example/");
  EXPECT_EQ(calls[2].show, SW_SHOW);
}

TEST_F(ShellServices, SoundsPlayFromFilesThatExistAndTheDefaultOnlyWhenAllowed) {
  const std::string folder = platform::driver::root() + "/Program Files/Quorvel/qvx/assets";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/Focus_Zone.wav") << "RIFF";
  const std::wstring present = L"\\Program Files\\Quorvel\\qvx\\assets\\Focus_Zone.wav";
  const std::wstring missing = L"\\Program Files\\Quorvel\\qvx\\assets\\Missing.wav";
  const std::string root_bytes = platform::driver::root();
  const std::wstring root(root_bytes.begin(), root_bytes.end());  // the sandbox's path is ASCII
  const DWORD flags = SND_FILENAME | SND_NODEFAULT | SND_ASYNC;
  EXPECT_TRUE(PlaySoundW((root + present).c_str(), nullptr, flags));
  EXPECT_FALSE(PlaySoundW((root + missing).c_str(), nullptr, flags));
  EXPECT_TRUE(PlaySoundW((root + missing).c_str(), nullptr, SND_FILENAME | SND_ASYNC)) << "the default sound";
  EXPECT_TRUE(PlaySoundW(nullptr, nullptr, 0));
  const auto played = platform::driver::played_sounds();
  ASSERT_EQ(played.size(), 4u);
  EXPECT_TRUE(played[0].played);
  EXPECT_EQ(played[0].flags, flags);
  EXPECT_FALSE(played[1].played);
  EXPECT_TRUE(played[3].sound.empty());
}

TEST_F(ShellServices, TheTaskbarButtonShowsProgressThroughTheTaskbarList) {
  HWND window = qv_test::make_recording_window(L"Assistant", WS_POPUP);
  const UINT button_created = RegisterWindowMessageW(L"TaskbarButtonCreated");
  ShowWindow(window, SW_SHOW);
  ShowWindow(window, SW_HIDE);
  ShowWindow(window, SW_SHOW);
  platform::driver::pump_messages();
  EXPECT_EQ(qv_test::window_log().of(window, button_created).size(), 1u) << "once per button";

  ITaskbarList3* list = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                             reinterpret_cast<void**>(&list)),
            CO_E_NOTINITIALIZED);
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                             reinterpret_cast<void**>(&list)),
            S_OK);
  EXPECT_EQ(list->SetProgressValue(window, 1, 100), E_UNEXPECTED) << "before HrInit";
  ASSERT_EQ(list->HrInit(), S_OK);
  EXPECT_EQ(list->SetProgressValue(window, 2, 100), S_OK);
  auto progress = platform::driver::taskbar_progress_of(window);
  ASSERT_TRUE(progress);
  EXPECT_EQ(progress->state, TBPF_NORMAL) << "a value switches a button without progress to normal";
  EXPECT_EQ(progress->completed, 2u);
  EXPECT_EQ(progress->total, 100u);
  EXPECT_EQ(list->SetProgressState(window, TBPF_NOPROGRESS), S_OK);
  EXPECT_FALSE(platform::driver::taskbar_progress_of(window));
  list->SetProgressValue(window, 50, 100);
  platform::driver::restart_taskbar();
  EXPECT_FALSE(platform::driver::taskbar_progress_of(window)) << "the new taskbar shows none";
  platform::driver::pump_messages();
  EXPECT_EQ(qv_test::window_log().of(window, button_created).size(), 2u) << "the new taskbar's button";
  EXPECT_EQ(platform::driver::taskbar_calls().size(), 3u);
  list->Release();
  EXPECT_EQ(platform::driver::live_com_objects(), 0);
  CoUninitialize();
}

TEST_F(ShellServices, UnsharedIconsAreLiveUntilDestroyedSharedOnesAlwaysAre) {
  platform::resources::add_icon(108, {{16, 32, 48}});
  HINSTANCE module = GetModuleHandleW(nullptr);
  HICON shared = LoadIconW(module, MAKEINTRESOURCEW(108));
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(LoadIconW(module, MAKEINTRESOURCEW(108)), shared);
  EXPECT_TRUE(DestroyIcon(shared));
  EXPECT_TRUE(DestroyIcon(shared)) << "a shared icon stays valid";
  EXPECT_EQ(platform::driver::live_icons(), 0u);

  const auto small = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(108), IMAGE_ICON, 16, 16, 0));
  const auto first = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(108), IMAGE_ICON, 0, 0, 0));
  EXPECT_NE(small, first);
  EXPECT_EQ(platform::driver::live_icons(), 2u) << "a leak shows";
  EXPECT_TRUE(DestroyIcon(small));
  EXPECT_FALSE(DestroyIcon(small));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_CURSOR_HANDLE);
  EXPECT_EQ(platform::driver::live_icons(), 1u);
  // WM_SETICON keeps the handle; the driver names the resource and the size chosen.
  HWND window = qv_test::make_recording_window();
  SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(first));
  EXPECT_EQ(platform::driver::program_window_of(window)->big_icon, 108);
  DestroyIcon(first);
  EXPECT_EQ(platform::driver::live_icons(), 0u);

  EXPECT_EQ(LoadIconW(module, MAKEINTRESOURCEW(999)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_NE(LoadIconW(nullptr, IDI_APPLICATION), nullptr);
}

// The setting's data is read while the message is handled; it must last
// until then, though the system sends it from a thread of its own.
std::vector<int>& display_states() {
  static std::vector<int> states;
  return states;
}

LRESULT power_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_POWERBROADCAST && wparam == PBT_POWERSETTINGCHANGE) {
    const auto* setting = reinterpret_cast<const POWERBROADCAST_SETTING*>(lparam);
    if (setting->PowerSetting == GUID_CONSOLE_DISPLAY_STATE && setting->DataLength == 1)
      display_states().push_back(setting->Data[0]);
    return TRUE;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

TEST_F(ShellServices, ARegisteredWindowHearsTheDisplayStateNowAndOnEveryChange) {
  display_states().clear();
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &power_procedure;
  window_class.lpszClassName = L"QvPower";
  ASSERT_NE(RegisterClassExW(&window_class), 0);
  HWND window = CreateWindowExW(0, L"QvPower", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  HPOWERNOTIFY registration =
      RegisterPowerSettingNotification(window, &GUID_CONSOLE_DISPLAY_STATE, DEVICE_NOTIFY_WINDOW_HANDLE);
  ASSERT_NE(registration, nullptr);
  EXPECT_TRUE(display_states().empty()) << "it comes through the queue";
  platform::driver::pump_messages();
  EXPECT_EQ(display_states(), (std::vector<int>{1})) << "the current state, at once";
  platform::driver::set_display_state(platform::driver::display_state::off);
  platform::driver::set_display_state(platform::driver::display_state::dimmed);
  platform::driver::set_display_state(platform::driver::display_state::on);
  platform::driver::pump_messages();
  EXPECT_EQ(display_states(), (std::vector<int>{1, 0, 2, 1}));

  EXPECT_EQ(platform::driver::power_registrations(), 1u);
  EXPECT_TRUE(UnregisterPowerSettingNotification(registration));
  EXPECT_EQ(platform::driver::power_registrations(), 0u);
  platform::driver::set_display_state(platform::driver::display_state::off);
  platform::driver::pump_messages();
  EXPECT_EQ(display_states().size(), 4u);
  EXPECT_EQ(RegisterPowerSettingNotification(window, &GUID_CONSOLE_DISPLAY_STATE, DEVICE_NOTIFY_SERVICE_HANDLE),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
