// The QVCore::Network::Exception family and the log line each makes.
#include "network/exception.h"

#include "core/debug_log.h"

namespace QVCore::Network {

void Exception::log_made(const char* type_name) const {
  debug_log::write(std::string("QVCore::Network::") + type_name + "(\"" + message + "\" )", LOG_ERRORS | LOG_NETWORK);
}

Exception::Exception(std::string text) : message(std::move(text)) { log_made("Exception"); }

ParseError::ParseError(std::string text) : Exception(std::move(text), quiet{}) { log_made("ParseError"); }

UnexpectedHTTPCode::UnexpectedHTTPCode(int code, std::string text)
    : Exception(std::move(text), quiet{}), http_code(code) {
  log_made("UnexpectedHTTPCode");
}

InvalidKey::InvalidKey(std::string text) : Exception(std::move(text), quiet{}) { log_made("InvalidKey"); }

TwoFactorRequired::TwoFactorRequired(std::string text) : Exception(std::move(text), quiet{}) {
  log_made("TwoFactorRequired");
}

CurlError::CurlError(std::string text) : Exception(std::move(text), quiet{}) { log_made("CurlError"); }

}  // namespace QVCore::Network
