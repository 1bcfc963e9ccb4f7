// Credentials at rest: a text sealed by the platform's per-user data
// protection, in a form that fits a JSON string ("protected:" and base64).
// Only the same user on the same machine opens it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv {

inline constexpr std::string_view protected_text_prefix = "protected:";

// Nothing when the platform cannot protect; the caller must then not store
// the plain text instead.
std::optional<std::string> protect_text(std::string_view plain);

// Whether a stored text is in the protected form (else it is a plain value,
// as older files and the base file hold them).
bool is_protected_text(std::string_view stored);

// The plain text, or nothing for a damaged form or another user's blob.
std::optional<std::string> unprotect_text(std::string_view stored);

}  // namespace qv
