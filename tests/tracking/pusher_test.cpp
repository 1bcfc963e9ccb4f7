#include "tracking/pusher.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "core/filesystem.h"
#include "core/paths.h"
#include "core/text_catalogue.h"
#include "core/time_point.h"
#include "core/utf.h"
#include "network/api_fixture.h"
#include "network/client_events.h"
#include "network/sign_in_service.h"
#include "platform/driver.h"
#include "platform/file_paths.h"
#include "platform/registry.h"
#include "support/gzip.h"

namespace {

using qv_fake::operation;
using qv_fake::reply;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

constexpr const char* zone_key = "SYSTEM\\CurrentControlSet\\Control\\TimeZoneInformation";

class Pusher : public qv_test::api_test {
 protected:
  Pusher() {
    config& settings = config::instance();
    settings.activated_this_run.set(true);
    settings.backup_log.set(false);
    settings.debug_log_send_enabled.set(false);
    settings.mirrored_accounts.set({});
    settings.last_successful_send.set(0);
    settings.status_error.set(0);
    // The first look at the identity starts afresh; make it a quiet one.
    settings.has_identity_changed();
    client_events::send_pending();
    fake.clear_records();
  }

  static std::string activity(const std::string& name, const std::string& text = "app,1.0,,title,,a,b,,,,,\r\n") {
    const std::string path = activities_directory() + "/" + name;
    qv_test::write_file(path, text);
    return path;
  }
  static bool present(const std::string& path) { return qv::filesystem::exists(path); }
  static std::string backup_of(const std::string& name) { return activities_backup_directory() + "/" + name; }

  // The names of the uploaded files, in upload order.
  std::vector<std::string> uploaded() const {
    std::vector<std::string> names;
    for (const auto& r : fake.requests(operation::upload_activity_log))
      if (const auto* file = r.field("file"); file && file->file_name) names.push_back(*file->file_name);
    return names;
  }

  // Index of the first debug-log line holding `text`, or -1.
  static long log_index(const std::string& text) {
    const auto lines = qv_test::log_lines();
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find(text) != std::string::npos) return static_cast<long>(i);
    return -1;
  }

  std::shared_ptr<qv::activities_manager> buffer = std::make_shared<qv::activities_manager>();
  qv::pusher pusher{buffer, config::instance()};
};

TEST_F(Pusher, PassRunsTimeZoneEventsWriteOutUploadsBackupsAndPruningInOrder) {
  for (bool backups : {false, true}) {
    SCOPED_TRACE(backups);
    config::instance().backup_log.set(backups);
    fake.clear_records();
    debug_log::truncate();
    platform::driver::set_registry_string(HKEY_LOCAL_MACHINE, zone_key, "TimeZoneKeyName",
                                          backups ? "Tokyo Standard Time" : "W. Europe Standard Time");
    client_events::record("menu_selected", {{"item", "open_assistant"}});
    buffer->append("line from the scanner\r\n");
    // A week-old backup, pruned at the end of the pass (first prune of the run
    // for a fresh buffer each row).
    buffer->set_last_prune(0);
    const std::string old_backup = backup_of("old.qvg");
    qv_test::write_file(old_backup, "x");
    std::filesystem::last_write_time(platform::native_path(util::utf8_to_wide(old_backup)),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 8));

    pusher.shove();

    std::vector<operation> order;
    for (const auto& r : fake.requests()) order.push_back(*r.op);
    EXPECT_THAT(
        order, ElementsAre(operation::upload_tz_event, operation::upload_client_event, operation::upload_activity_log));
    // The buffer became a file and that file went in the same pass.
    const auto names = uploaded();
    ASSERT_EQ(names.size(), 1u);
    const auto sent = fake.requests(operation::upload_activity_log);
    EXPECT_EQ(qv_test::gunzip(sent[0].field("file")->value), "line from the scanner\r\n");
    EXPECT_FALSE(present(activities_directory() + "/" + names[0]));
    EXPECT_EQ(present(backup_of(names[0])), backups);
    EXPECT_FALSE(present(old_backup));
    EXPECT_LT(log_index("[pusher::send_log]"), log_index("[logger::prune_backups]"));
    EXPECT_EQ(buffer->size(), 0u);
    EXPECT_EQ(config::instance().status_message.get().rfind("Successfully sent data at", 0), 0u)
        << config::instance().status_message.get();
    EXPECT_NE(config::instance().last_successful_send.get(), 0);
  }
}

TEST_F(Pusher, OnlyFinishedActivityFilesAreSent) {
  const std::string qvc = activity("a.qvc");
  const std::string qvg = activity("b.qvg");
  const std::string upper = activity("c.QVC");
  const std::string unfinished = activity("d.qvc.tmp");
  const std::string other = activity("e.txt");
  qv::filesystem::create_directories(activities_directory() + "/f.qvg");

  pusher.shove();

  EXPECT_THAT(uploaded(), UnorderedElementsAre("a.qvc", "b.qvg"));
  EXPECT_FALSE(present(qvc));
  EXPECT_FALSE(present(qvg));
  for (const auto& kept : {upper, unfinished, other, activities_directory() + "/f.qvg"}) EXPECT_TRUE(present(kept));
}

TEST_F(Pusher, FirstFileFailingDoesNotStopTheSecond) {
  activity("one.qvc");
  activity("two.qvc");
  fake.queue(operation::upload_activity_log, reply::json(500, "{}"));

  pusher.shove();

  const auto names = uploaded();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(present(activities_directory() + "/" + names[0]));  // failed: stays
  EXPECT_FALSE(present(activities_directory() + "/" + names[1]));
  EXPECT_EQ(config::instance().status_message.get().rfind("Successfully sent data at", 0), 0u);
  EXPECT_EQ(config::instance().status_error.get(), 0);
  EXPECT_TRUE(qv_test::log_contains("[pusher:shove] Error Response: "));

  fake.clear_records();
  pusher.shove();  // the failed file goes at the next pass
  EXPECT_THAT(uploaded(), ElementsAre(names[0]));
}

TEST_F(Pusher, FailedUploadRaisesTheFlagOnlyAfterADayWithoutASend) {
  struct row {
    const char* what;
    qv::duration since_last_send;  // 0: never sent
    std::int32_t flag_before;
    std::int32_t flag_after;
  };
  const row rows[] = {
      {"23 hours", qv::hours(23), 0, 0},         {"25 hours", qv::hours(25), 0, 1},
      {"exactly 24 hours", qv::hours(24), 0, 0}, {"never sent", 0, 0, 1},
      {"already raised", qv::hours(1), 1, 1},
  };
  const qv::time_point now = qv::now();
  platform::driver::freeze_clock(platform::driver::file_time(platform::driver::ticks(now)));
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    config& settings = config::instance();
    settings.last_successful_send.set(r.since_last_send ? now - r.since_last_send : 0);
    settings.status_error.set(r.flag_before);
    activity("only.qvc");
    fake.queue(operation::upload_activity_log, reply::json(500, "{}"));
    pusher.shove();
    EXPECT_EQ(settings.status_error.get(), r.flag_after);
    EXPECT_NE(settings.status_message.get().rfind("Successfully sent data at", 0), 0u);
    EXPECT_TRUE(qv_test::log_contains("[pusher:shove] Error Response: " + settings.status_message.get()));
    EXPECT_TRUE(present(activities_directory() + "/only.qvc"));
  }
}

TEST_F(Pusher, MirrorsGetCopiesAndAFailingMirrorNeverKeepsTheFile) {
  config::instance().mirrored_accounts.set(
      {{fake.localhost_host(), "mirror-key-1"}, {fake.localhost_host(), "mirror-key-2"}});
  extra_secrets = {"mirror-key-1", "mirror-key-2"};
  activity("m.qvg");
  fake.queue(operation::upload_activity_log, reply::json(200, R"({"c":[0,""]})"));
  fake.queue(operation::upload_activity_log, reply::json(500, "{}"));  // the first mirror

  pusher.shove();

  const auto sent = fake.requests(operation::upload_activity_log);
  ASSERT_EQ(sent.size(), 3u);
  std::vector<std::string> keys;
  for (const auto& r : sent) keys.push_back(r.field("account_key") ? r.field("account_key")->value : "");
  EXPECT_THAT(keys, ElementsAre("acct-3f9a1c", "mirror-key-1", "mirror-key-2"));
  EXPECT_EQ(sent[0].header("Host"), fake.host());
  EXPECT_EQ(sent[1].header("Host"), fake.localhost_host());
  EXPECT_FALSE(present(activities_directory() + "/m.qvg"));
  EXPECT_TRUE(qv_test::log_contains("[pusher:send_log] Failed to send to mirror"));
  EXPECT_TRUE(qv_test::log_contains("[pusher]send_log_to_mirrors: mirroring to url: " + fake.localhost_host()));
  EXPECT_EQ(config::instance().status_error.get(), 0);

  fake.clear_records();
  pusher.shove();
  EXPECT_EQ(fake.request_count(operation::upload_activity_log), 0u);
}

TEST_F(Pusher, WithAnApiHostOnlyTheActivityUploadGoesThere) {
  config& settings = config::instance();
  settings.api_url.set(fake.api_host());
  settings.debug_log_send_enabled.set(true);
  settings.computer_name.set("DESK-07");  // the pass signs in again
  platform::driver::set_registry_string(HKEY_LOCAL_MACHINE, zone_key, "TimeZoneKeyName", "Tokyo Standard Time");
  client_events::record("menu_selected", {{"item", "open_assistant"}});
  activity("h.qvc");
  pusher.shove();
  std::vector<std::string> seen;
  for (const auto& r : fake.requests()) seen.push_back(std::string(qv_fake::name_of(*r.op)) + " " + *r.header("Host"));
  const std::string web = fake.host(), api = fake.api_host();
  EXPECT_THAT(seen, ElementsAre("perform_activate " + web, "upload_tz_event " + web, "upload_client_event " + web,
                                "upload_activity_log " + api, "upload_debug_log " + web));
}

TEST_F(Pusher, ASentFileThatCannotBeMovedIsNeverSentAgain) {
  config::instance().backup_log.set(true);
  const std::string stuck = activity("stuck.qvc");
  const std::string fine = activity("fine.qvc");
  // A folder in the way of the backup: the rename fails.
  qv::filesystem::create_directories(backup_of("stuck.qvc") + "/inside");

  EXPECT_NO_THROW(pusher.shove());
  EXPECT_THAT(uploaded(), UnorderedElementsAre("stuck.qvc", "fine.qvc"));
  EXPECT_TRUE(present(stuck));
  EXPECT_TRUE(present(backup_of("fine.qvc")));
  EXPECT_TRUE(qv_test::log_contains("[pusher:shove] A sent file could not be moved or deleted"));
  EXPECT_EQ(config::instance().status_error.get(), 0);
  EXPECT_TRUE(qv_test::log_contains("[logger::prune_backups]"));

  fake.clear_records();
  EXPECT_NO_THROW(pusher.shove());
  EXPECT_EQ(fake.request_count(operation::upload_activity_log), 0u);
  EXPECT_TRUE(present(stuck));

  // Once the way is clear it is put away, still without a second upload.
  qv::filesystem::remove(backup_of("stuck.qvc") + "/inside");
  qv::filesystem::remove(backup_of("stuck.qvc"));
  pusher.shove();
  EXPECT_EQ(fake.request_count(operation::upload_activity_log), 0u);
  EXPECT_FALSE(present(stuck));
  EXPECT_TRUE(qv::filesystem::is_regular_file(backup_of("stuck.qvc")));
}

TEST_F(Pusher, TwoPassesAtOnceNeverSendAFileTwice) {
  activity("once.qvc");
  fake.queue(operation::upload_activity_log, reply::json(200, R"({"c":[0,""]})").after(std::chrono::milliseconds(300)));
  std::thread other([this] { pusher.shove(); });
  pusher.shove();
  other.join();
  EXPECT_EQ(fake.request_count(operation::upload_activity_log), 1u);
}

TEST_F(Pusher, NotSignedInWritesTheBufferButUploadsAndPrunesNothing) {
  config::instance().activated_this_run.set(false);
  config::instance().activation_pending.set(false);
  buffer->append("kept\r\n");
  pusher.shove();
  EXPECT_EQ(fake.request_count(operation::upload_activity_log), 0u);
  const auto files = qv::filesystem::list_directory(activities_directory());
  EXPECT_EQ(files.size(), 1u);
  EXPECT_TRUE(qv_test::log_contains("[pusher:shove] Not activated"));
  EXPECT_FALSE(qv_test::log_contains("[logger::prune_backups]"));
}

TEST_F(Pusher, AFailedSignInIsLeftToTheRetryingCaller) {
  config& settings = config::instance();
  QVCore::Network::API::install_sign_in_service(settings);
  settings.activated_this_run.set(false);
  settings.activation_pending.set(true);
  activity("waits.qvc");
  fake.set_standing(operation::perform_activate, reply::reset());
  pusher.shove();  // asks first, and the sign-in fails
  pusher.shove();
  pusher.shove();
  EXPECT_EQ(fake.request_count(operation::perform_activate), 1u);
  EXPECT_EQ(fake.request_count(operation::upload_activity_log), 0u);

  // The pulling thread's retry signs in; the next pass uploads.
  fake.clear_standing(operation::perform_activate);
  EXPECT_TRUE(settings.is_activated(config::sign_in_retry::yes));
  pusher.shove();
  EXPECT_EQ(fake.request_count(operation::perform_activate), 2u);
  EXPECT_EQ(fake.request_count(operation::upload_activity_log), 1u);
}

TEST_F(Pusher, AnActivitiesPathThatIsNotAFolderEndsThePass) {
  qv::filesystem::remove(activities_directory());
  qv_test::write_file(data_directory() + "/activities", "not a folder");
  buffer->append("kept\r\n");
  EXPECT_NO_THROW(pusher.shove());
  EXPECT_TRUE(qv_test::log_contains("[pusher:shove] Unexpected Error: activities_directory is not a directory"));
  EXPECT_FALSE(qv_test::log_contains("[logger::prune_backups]"));
  // The lines stay in memory, and the user is told.
  EXPECT_EQ(buffer->size(), 1u);
  EXPECT_EQ(config::instance().status_message.get(), get_text_for_key("status_error_activity_file_not_written"));
  EXPECT_EQ(config::instance().status_error.get(), 1);

  qv::filesystem::remove(data_directory() + "/activities");
  pusher.shove();
  EXPECT_EQ(buffer->size(), 0u);
  EXPECT_EQ(fake.request_count(operation::upload_activity_log), 1u);
  EXPECT_EQ(config::instance().status_error.get(), 0);
}

TEST_F(Pusher, ChangedIdentitySignsInAgainAndThePassGoesOn) {
  for (bool service_accepts : {true, false}) {
    SCOPED_TRACE(service_accepts);
    fake.clear_records();
    config::instance().computer_name.set(service_accepts ? "DESK-02" : "DESK-03");
    if (!service_accepts) fake.queue(operation::perform_activate, reply::json(500, "{}"));
    activity("after-sign-in.qvc");
    pusher.shove();
    EXPECT_EQ(fake.request_count(operation::perform_activate), 1u);
    EXPECT_EQ(fake.request_count(operation::upload_activity_log), 1u);
    EXPECT_TRUE(qv_test::log_contains("[pusher::shove] identity has changed"));
    if (service_accepts) {
      EXPECT_EQ(config::instance().status_message.get().rfind("Successfully sent data at", 0), 0u);
    } else {
      EXPECT_TRUE(qv_test::log_contains("[pusher::shove] Caught QVCore::Network::Exception"));
    }
  }
  // The sign-in failure's status stands until a file is sent; without files
  // it is what the user sees.
  config::instance().computer_name.set("DESK-04");
  fake.queue(operation::perform_activate, reply::json(500, "{}"));
  pusher.shove();
  EXPECT_EQ(config::instance().status_message.get(), get_text_for_key("status_error_invalid_response"));
  EXPECT_EQ(config::instance().status_error.get(), 1);
}

TEST_F(Pusher, TimeZoneIsSentWhenItChangesOrItsUploadFailed) {
  const auto set_zone = [](const std::string& name) {
    platform::driver::set_registry_string(HKEY_LOCAL_MACHINE, zone_key, "TimeZoneKeyName", name);
  };
  const auto zones_sent = [this] {
    std::vector<std::pair<std::string, double>> sent;
    for (const auto& r : fake.requests(operation::upload_tz_event)) {
      const auto body = nlohmann::json::parse(r.body)["user_client_event"];
      sent.emplace_back(body["details"]["timezone"].get<std::string>(), body["start_time"].get<double>());
    }
    return sent;
  };
  platform::driver::freeze_clock(platform::driver::file_time(platform::driver::ticks(17'172'432'001'234'567)));
  set_zone("Pacific Standard Time");
  fake.queue(operation::upload_tz_event, reply::json(500, "{}"));
  pusher.post_system_timezone();
  EXPECT_TRUE(qv_test::log_contains("[pusher:post_system_timezone] System TimeZone sync FAILED."));

  platform::driver::advance_clock(std::chrono::minutes(3));
  pusher.post_system_timezone();  // retried with the start time of the change
  EXPECT_TRUE(qv_test::log_contains("System TimeZone same, but not synced. Attempting POST to server."));
  pusher.post_system_timezone();  // synced: nothing to send
  EXPECT_TRUE(qv_test::log_contains("[pusher:post_system_timezone] System TimeZone same."));

  // A name that cannot be read is no change: nothing is sent, the last one stays.
  platform::driver::delete_registry_key(HKEY_LOCAL_MACHINE, zone_key);
  pusher.post_system_timezone();
  set_zone("Pacific Standard Time");
  pusher.post_system_timezone();

  set_zone("Tokyo Standard Time");
  pusher.post_system_timezone();

  const auto sent = zones_sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], std::make_pair(std::string("Pacific Standard Time"), 1717243200.123456));
  EXPECT_EQ(sent[1], sent[0]);
  EXPECT_EQ(sent[2], std::make_pair(std::string("Tokyo Standard Time"), 1717243380.123456));
  EXPECT_TRUE(qv_test::log_contains("[pusher:post_system_timezone] System TimeZone could not be read"));

  config::instance().data_key.set("");
  fake.clear_records();
  set_zone("UTC");
  pusher.post_system_timezone();
  EXPECT_EQ(fake.request_count(operation::upload_tz_event), 0u);
  EXPECT_TRUE(
      qv_test::log_contains("[pusher:post_system_timezone] data_key not set. Will not attempt TimeZone server sync."));
  config::instance().data_key.set(qv_test::test_data_key);
}

TEST_F(Pusher, DebugLogUploadRemovesOnlyWhatItSent) {
  debug_log::write("early line", LOG_ALWAYS);
  fake.queue(operation::upload_debug_log, reply::json(200, "{}").after(std::chrono::milliseconds(300)));
  std::thread writer([this] {
    for (int i = 0; i < 400 && fake.request_count(operation::upload_debug_log) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    debug_log::write("late line", LOG_ALWAYS);
  });
  EXPECT_TRUE(pusher.send_debug_log());
  writer.join();
  const auto sent = fake.requests(operation::upload_debug_log);
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_NE(sent[0].field("debug_log"), nullptr);
  EXPECT_NE(sent[0].field("debug_log")->value.find("early line"), std::string::npos);
  EXPECT_EQ(sent[0].field("debug_log")->value.find("late line"), std::string::npos);
  EXPECT_FALSE(qv_test::log_contains("early line"));
  EXPECT_TRUE(qv_test::log_contains("late line"));
}

TEST_F(Pusher, DebugLogThatIsEmptyOrRefusedStays) {
  config::instance().debug_log_level.set(LOG_ERRORS);
  debug_log::truncate();
  EXPECT_FALSE(pusher.send_debug_log());
  EXPECT_EQ(fake.request_count(operation::upload_debug_log), 0u);

  config::instance().debug_log_level.set(0xFFFF);
  debug_log::write("keep me", LOG_ALWAYS);
  fake.queue(operation::upload_debug_log, reply::json(500, "{}"));
  EXPECT_FALSE(pusher.send_debug_log());
  EXPECT_TRUE(qv_test::log_contains("keep me"));
  EXPECT_TRUE(qv_test::log_contains("[pusher:send_debug_log] Caught QVCore::Network::Exception: "));
}

TEST_F(Pusher, DebugLogGoesAfterEverySentFileWhenAsked) {
  config::instance().debug_log_send_enabled.set(true);
  for (const char* name : {"1.qvc", "2.qvc", "3.qvc"}) activity(name);
  pusher.shove();
  EXPECT_EQ(fake.request_count(operation::upload_debug_log), 3u);
  std::vector<operation> order;
  for (const auto& r : fake.requests())
    if (r.op == operation::upload_activity_log || r.op == operation::upload_debug_log) order.push_back(*r.op);
  EXPECT_THAT(order,
              ElementsAre(operation::upload_activity_log, operation::upload_debug_log, operation::upload_activity_log,
                          operation::upload_debug_log, operation::upload_activity_log, operation::upload_debug_log));
}

}  // namespace
