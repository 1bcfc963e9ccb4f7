// Masking credentials in what the troubleshooting window shows.
#include "ui/troubleshooting_secrets.h"

#include <algorithm>

#include "core/config.h"

namespace qv {

std::vector<std::string> kept_credentials(const config& cfg) {
  std::vector<std::string> found{cfg.account_key.get(), cfg.data_key.get(), cfg.enterprise_team_key.get(),
                                 cfg.proxy_password_hash.get()};
  for (const mirrored_account& mirror : cfg.mirrored_accounts.get()) found.push_back(mirror.account_key);
  return found;
}

std::string without_credentials(std::string text, const std::vector<std::string>& credentials) {
  static const std::string hidden = "[redacted]";
  // Longest first, so a key that holds another is hidden whole.
  std::vector<std::string> ordered;
  for (const std::string& credential : credentials)
    if (credential.size() >= shortest_hidden_credential) ordered.push_back(credential);
  std::sort(ordered.begin(), ordered.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& credential : ordered) {
    for (std::size_t at = text.find(credential); at != std::string::npos;
         at = text.find(credential, at + hidden.size()))
      text.replace(at, credential.size(), hidden);
  }
  return text;
}

}  // namespace qv
