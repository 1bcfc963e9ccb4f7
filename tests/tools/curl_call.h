// One HTTP(S) transfer made with libcurl directly, as the client makes them
// (its User-Agent, every content encoding, verification on), for testing the
// fake service without the client's request layer.
#pragma once

#include <curl/curl.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/version.h"

namespace qv_fake_test {

struct file_part {
  std::string field;
  std::string file_name;
  std::string bytes;
  std::string content_type = "application/octet-stream";  // empty: none
};

struct call {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;                         // "Name: value", in order
  std::vector<std::pair<std::string, std::string>> fields;  // a multipart form, in order
  std::optional<file_part> file;                            // appended after `fields`
  std::vector<std::pair<std::string, std::string>> fields_after_file;
  std::optional<std::string> body;  // posted as it stands
  std::string ca_file;              // empty: the system's store
  std::string user_agent = std::string("Quorvel Client v") + qv::version;
  // Bounds a loaded machine never reaches; a test that wants a time-out sets its own.
  long timeout_ms = 60000;
  long connect_timeout_ms = 30000;
};

struct outcome {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  std::vector<std::string> header_lines;  // as received, without line ends
};

// With `kept`, the transfer runs on that handle of the caller's (its options
// reset first), which keeps its connection open for the next call.
outcome perform(const call& c, CURL* kept = nullptr);

// Whether `condition` comes to hold (polled; gives up after a minute), for
// what the fake does after the client has already returned.
bool eventually(const std::function<bool()>& condition);

// The six fields every form of the client starts with.
std::vector<std::pair<std::string, std::string>> standard_fields(const std::string& account_key = "account-123");

}  // namespace qv_fake_test
