// The failures of service calls. Each writes one debug-log line when it is
// made; callers read `message` (what() is a fixed text).
#pragma once

#include <exception>
#include <string>

namespace QVCore::Network {

struct Exception : std::exception {
  explicit Exception(std::string text);
  Exception(const Exception&) = default;
  Exception& operator=(const Exception&) = default;
  ~Exception() override = default;
  const char* what() const noexcept override { return "Unknown exception"; }

  std::string message;

 protected:
  struct quiet {};
  Exception(std::string text, quiet) : message(std::move(text)) {}
  void log_made(const char* type_name) const;
};

struct ParseError : Exception {
  explicit ParseError(std::string text);
};

struct UnexpectedHTTPCode : Exception {
  UnexpectedHTTPCode(int code, std::string text);
  int http_code;
};

struct InvalidKey : Exception {
  explicit InvalidKey(std::string text);
};

struct TwoFactorRequired : Exception {
  explicit TwoFactorRequired(std::string text);
};

struct CurlError : Exception {
  explicit CurlError(std::string text);
};

}  // namespace QVCore::Network
