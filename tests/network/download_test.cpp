// Downloads into files, against replies that would fill the disk: a small
// compressed body that inflates, a body larger than the bound (announced or
// in chunks), and replies that fail half-way. A failed download leaves no file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/debug_log.h"
#include "core/file_contents.h"
#include "core/text_catalogue.h"
#include "network/api.h"
#include "network/api_block_list.h"
#include "network/download.h"
#include "network/exception.h"
#include "network/request.h"
#include "network/transfer_settings.h"
#include "support/sandbox.h"
#include "support/service_fixture.h"

namespace {

using qv_fake::operation;
using qv_fake::reply;

constexpr std::size_t bound = std::size_t{1} << 20;

std::string gzip_of(const std::string& text) {
  std::vector<unsigned char> buffer(text.size() / 100 + 64 * 1024);
  std::size_t size = buffer.size();
  EXPECT_TRUE(util::compress_string_gzip(text, buffer.data(), size));
  return std::string(reinterpret_cast<const char*>(buffer.data()), size);
}

class Download : public qv_test::service_test {
 protected:
  Download() {
    limits().max_installer_bytes.set(bound);
    limits().max_page_bytes.set(bound);
  }
  ~Download() override {
    limits().max_installer_bytes.set(saved_installer_);
    limits().max_page_bytes.set(saved_page_);
  }
  static network::transfer_settings& limits() { return network::transfer_settings::instance(); }

  enum class kind { installer, page };
  static operation operation_of(kind k) {
    return k == kind::installer ? operation::download_file : operation::cache_qvx_assistant_html;
  }
  void download(kind k) {
    if (k == kind::installer)
      QVCore::Network::API::download_file("/installers/QuorvelInstaller_X.exe", target);
    else
      QVCore::Network::API::cache_qvx_assistant_html("data-77", target);
  }
  // The failure's text; "" when the download went through.
  std::string outcome(kind k) {
    try {
      download(k);
      return "";
    } catch (const QVCore::Network::Exception& e) {
      return e.message;
    }
  }

  const std::string target = box.root() + "/download.bin";

 private:
  std::size_t saved_installer_ = limits().max_installer_bytes.get();
  std::size_t saved_page_ = limits().max_page_bytes.get();
};

TEST_F(Download, EachDownloadIsBoundAfterDecodingAndAnOversizedOneLeavesNoFile) {
  const std::string bomb = gzip_of(std::string(16 * bound, '\0'));
  ASSERT_LT(bomb.size(), bound / 16);  // small on the wire
  const reply compressed_bomb =
      reply::text(200, bomb, "application/octet-stream").with_header("Content-Encoding", "gzip");
  const std::string too_large = get_text_for_key("status_error_invalid_response");
  // An announced size over the bound is refused before any byte (code 63);
  // the rest end when the bytes written reach it (code 23).
  struct {
    const char* name;
    kind what;
    reply answer;
    int code;
  } cases[] = {
      {"page: a compressed bomb", kind::page, compressed_bomb, 23},
      {"page: announced too large", kind::page, reply::generated(200, bound + 1, "text/html"), 63},
      {"page: too large in chunks", kind::page, reply::generated(200, 2 * bound, "text/html", true), 23},
      {"installer: announced too large", kind::installer, reply::generated(200, bound + 1, "application/octet-stream"),
       63},
      {"installer: too large in chunks", kind::installer,
       reply::generated(200, 2 * bound, "application/octet-stream", true), 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    debug_log::truncate();
    qv_test::write_file(target, "an earlier download");
    fake.queue(operation_of(c.what), c.answer);
    EXPECT_EQ(outcome(c.what), too_large);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_TRUE(qv_test::log_contains("perform_download_request() CURLcode = " + std::to_string(c.code)));
    EXPECT_EQ(qv_test::log_contains("[network::request] reply larger than 1048576 bytes, transfer ended: https://" +
                                    fake.host()),
              c.code == 23);
  }

  // Up to the bound goes through.
  fake.queue(operation::download_file, reply::generated(200, bound, "application/octet-stream"));
  EXPECT_EQ(outcome(kind::installer), "");
  EXPECT_EQ(std::filesystem::file_size(target), bound);
}

TEST_F(Download, TheInstallerIsAskedForAndKeptAsSentAndThePageMayComeCompressed) {
  // The installer asks for no encoding; one sent anyway is not inflated.
  const std::string bomb = gzip_of(std::string(16 * bound, '\0'));
  fake.queue(operation::download_file,
             reply::text(200, bomb, "application/octet-stream").with_header("Content-Encoding", "gzip"));
  EXPECT_EQ(outcome(kind::installer), "");
  EXPECT_EQ(qv_test::read_file(target), bomb);
  EXPECT_FALSE(fake.requests(operation::download_file).back().header("Accept-Encoding"));

  // The page accepts compression and is stored decoded.
  const std::string page = "<!doctype html>" + std::string(bound / 2, 'p') + "</html>\n";
  fake.queue(operation::cache_qvx_assistant_html,
             reply::text(200, gzip_of(page), "application/octet-stream").with_header("Content-Encoding", "gzip"));
  EXPECT_EQ(outcome(kind::page), "");
  EXPECT_EQ(qv_test::read_file(target), page);
  EXPECT_TRUE(fake.requests(operation::cache_qvx_assistant_html).back().header("Accept-Encoding"));
}

TEST_F(Download, ADownloadThatFailsHalfWayOrWithAnErrorStatusLeavesNoFile) {
  for (kind k : {kind::installer, kind::page}) {
    SCOPED_TRACE(k == kind::installer ? "installer" : "page");
    const std::function<void()> faults[] = {
        [&] { fake.queue(operation_of(k), reply::cut_off(200, std::string(64 * 1024, 'x'), 1000)); },
        [&] { fake.queue(operation_of(k), reply::text(404, "<html>missing</html>", "text/html")); },
        // The reply never comes, so a short bound is met however loaded the machine is.
        [&] {
          network::transfer_settings::instance().total_timeout_ms.set(300);
          fake.queue(operation_of(k), reply::silent());
        },
    };
    const long total = network::transfer_settings::instance().total_timeout_ms.get();
    for (const auto& queue_fault : faults) {
      qv_test::write_file(target, "an earlier download");
      queue_fault();
      EXPECT_NE(outcome(k), "");
      EXPECT_FALSE(std::filesystem::exists(target));
      network::transfer_settings::instance().total_timeout_ms.set(total);
    }
  }
}

}  // namespace
