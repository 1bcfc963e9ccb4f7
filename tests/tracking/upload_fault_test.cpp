// The pusher against a failing service, one pass at a time. Through each fault
// a pass keeps every activity file it could not send and says why in the
// status text; once the fault ends, the next pass sends every file, and the
// service accepts each exactly once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/filesystem.h"
#include "core/paths.h"
#include "core/text_catalogue.h"
#include "network/api_fixture.h"
#include "network/client_events.h"
#include "network/transfer_settings.h"
#include "tracking/logger.h"
#include "tracking/pusher.h"

namespace {

using qv_fake::operation;
using qv_fake::reply;
using qv_fake::tls_mode;
using testing::ElementsAre;

std::string name_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The finished activity files waiting to be sent: name -> bytes.
std::map<std::string, std::string> waiting_files() {
  std::map<std::string, std::string> files;
  for (const std::string& path : qv::filesystem::list_directory(activities_directory()))
    if (path.ends_with(".qvg") || path.ends_with(".qvc")) files[name_of(path)] = qv_test::read_file(path);
  return files;
}

struct uploaded_file {
  std::string name;
  std::string bytes;
};

std::vector<uploaded_file> uploads(const qv_fake::service& fake) {
  std::vector<uploaded_file> files;
  for (const auto& r : fake.requests(operation::upload_activity_log))
    if (const auto* file = r.field("file"); file && file->file_name) files.push_back({*file->file_name, file->value});
  return files;
}

class UploadFaults : public qv_test::api_test {
 protected:
  UploadFaults() : saved_reply_limit_(limits().max_reply_bytes.get()) {
    config& settings = config::instance();
    settings.activated_this_run.set(true);
    settings.backup_log.set(false);
    settings.debug_log_send_enabled.set(false);
    settings.mirrored_accounts.set({});
    // The first look at the identity starts afresh; make it a quiet one.
    settings.has_identity_changed();
    client_events::send_pending();
    normal_bounds();
  }
  ~UploadFaults() override { restore_reply_limit(); }

  static network::transfer_settings& limits() { return network::transfer_settings::instance(); }
  // Room for a loaded sanitizer build: only a fault may make a pass fail.
  static void normal_bounds() {
    limits().total_timeout_ms.set(10'000);
    limits().connect_timeout_ms.set(5'000);
  }
  // For the faults that are time-outs.
  static void short_bounds() {
    limits().total_timeout_ms.set(400);
    limits().connect_timeout_ms.set(200);
  }

  void restore_reply_limit() { limits().max_reply_bytes.set(saved_reply_limit_); }

  std::shared_ptr<qv::activities_manager> buffer = std::make_shared<qv::activities_manager>();
  qv::pusher pusher{buffer, config::instance()};

 private:
  std::size_t saved_reply_limit_;
};

struct fault {
  const char* name;
  std::function<void(qv_fake::service&)> begin;
  std::string status;  // what the failing pass shows
  // The peer is refused before anything is sent.
  bool at_connection = false;
  // A time-out: the failing pass runs with short bounds.
  bool waits = false;
  // Uploads the service accepts before it starts failing.
  std::size_t accepted_first = 0;
};

TEST_F(UploadFaults, EachFaultKeepsTheFilesAndTheNextPassSendsEachOnce) {
  const std::string refused_certificate =
      get_text_for_key("status_error_unhandled_error") + " (60): SSL peer certificate or SSH remote key was not OK";
  const std::string firewall = get_text_for_key("status_error_firewall_blocking");
  const std::string timeout = get_text_for_key("status_error_connection_timeout");
  const std::string invalid = get_text_for_key("status_error_invalid_response");
  // A connection cut during the exchange while the probe site answers.
  const std::string cut = get_text_for_key("status_error_unable_to_resolve");
  const std::string accepted = R"({"c":[0,""]})";

  const fault faults[] = {
      {"untrusted certificate", [](qv_fake::service& f) { f.set_tls_mode(tls_mode::untrusted_certificate); },
       refused_certificate, true},
      {"certificate for another host", [](qv_fake::service& f) { f.set_tls_mode(tls_mode::wrong_host_certificate); },
       refused_certificate, true},
      {"handshake reset", [](qv_fake::service& f) { f.set_tls_mode(tls_mode::reset); }, firewall, true},
      {"handshake never answered", [](qv_fake::service& f) { f.set_tls_mode(tls_mode::silent); }, timeout, true, true},
      {"500", [](qv_fake::service& f) { f.set_standing(operation::upload_activity_log, reply::json(500, "{}")); },
       invalid},
      {"reset after the request",
       [](qv_fake::service& f) { f.set_standing(operation::upload_activity_log, reply::reset()); }, cut},
      // What arrives before the reset is an accepting reply.
      {"reset in the middle of the reply",
       [&](qv_fake::service& f) {
         f.set_standing(operation::upload_activity_log,
                        reply::cut_off(200, accepted + std::string(20, ' '), accepted.size()));
       },
       cut},
      {"reply never comes",
       [](qv_fake::service& f) { f.set_standing(operation::upload_activity_log, reply::silent()); }, timeout, false,
       true},
      {"malformed reply",
       [](qv_fake::service& f) { f.set_standing(operation::upload_activity_log, reply::malformed_json()); }, invalid},
      {"error code of its own",
       [](qv_fake::service& f) {
         f.set_standing(operation::upload_activity_log, reply::error_array(7, "busy", "Try again later"));
       },
       "Server reporting: 7 : Try again later"},
      {"error code with the service's text",
       [](qv_fake::service& f) {
         f.set_standing(operation::upload_activity_log, reply::error_array(2, "refused", "Upload refused"));
       },
       "Upload refused"},
      {"reply over the limit",
       [](qv_fake::service& f) {
         limits().max_reply_bytes.set(4'096);
         f.set_standing(operation::upload_activity_log, reply::oversized_json(64 * 1'024));
       },
       invalid},
      {"accepts one file, then fails",
       [&](qv_fake::service& f) {
         f.queue(operation::upload_activity_log, reply::json(200, accepted));
         f.set_standing(operation::upload_activity_log, reply::json(500, "{}"));
       },
       invalid, false, false, 1},
  };

  config& settings = config::instance();
  for (const fault& f : faults) {
    SCOPED_TRACE(f.name);
    for (int i = 0; i < 3; ++i)
      ASSERT_TRUE(logger::write_csv_string_to_qv_activities_file("notepad.exe,1.0,," + std::string(f.name) + " " +
                                                                 std::to_string(i) + ",,a,b,,,,,\r\n"));
    const auto before = waiting_files();
    ASSERT_EQ(before.size(), 3u);
    settings.last_successful_send.set(0);
    settings.status_error.set(0);
    fake.clear_records();

    f.begin(fake);
    if (f.waits) short_bounds();
    EXPECT_NO_THROW(pusher.shove());
    const auto tried = uploads(fake);
    fake.clear_scripts();
    normal_bounds();
    restore_reply_limit();

    EXPECT_EQ(settings.status_message.get(), f.status);
    // Never sent before: a failure raises the flag, unless a file went in this pass.
    EXPECT_EQ(settings.status_error.get(), f.accepted_first > 0 ? 0 : 1);
    // Every file was tried (a refused peer saw none of them; under a short
    // bound a loaded machine may not get a request out in time); what was not
    // accepted is still there, unchanged.
    if (f.at_connection) {
      EXPECT_TRUE(tried.empty());
    } else if (!f.waits) {
      EXPECT_EQ(tried.size(), before.size());
    }
    auto left = before;
    for (std::size_t i = 0; i < f.accepted_first && i < tried.size(); ++i) left.erase(tried[i].name);
    EXPECT_EQ(waiting_files(), left);

    fake.clear_records();
    EXPECT_NO_THROW(pusher.shove());
    EXPECT_TRUE(waiting_files().empty());
    EXPECT_EQ(settings.status_message.get().rfind("Successfully sent data at ", 0), 0u)
        << settings.status_message.get();
    EXPECT_EQ(settings.status_error.get(), 0);

    // A file is sent again until it is accepted: count only accepted copies.
    std::map<std::string, std::vector<std::string>> accepted_copies;
    for (std::size_t i = 0; i < f.accepted_first && i < tried.size(); ++i)
      accepted_copies[tried[i].name].push_back(tried[i].bytes);
    for (const auto& file : uploads(fake)) accepted_copies[file.name].push_back(file.bytes);
    EXPECT_EQ(accepted_copies.size(), before.size());
    for (const auto& [name, bytes] : before) EXPECT_THAT(accepted_copies[name], ElementsAre(bytes)) << name;
  }
  // Connections were kept from one request to the next, and still each
  // fault that began between passes met the requests after it.
  EXPECT_TRUE(qv_test::log_contains("Connected to 127.0.0.1"));
  EXPECT_TRUE(qv_test::log_contains("Re-using existing connection"));
}

}  // namespace
