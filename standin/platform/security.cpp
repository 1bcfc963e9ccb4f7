#include "platform/security.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/detail/handles.h"
#include "platform/detail/resets.h"
#include "platform/detail/state.h"
#include "platform/detail/token.h"
#include "platform/driver.h"
#include "platform/last_error.h"

namespace {

struct sid_block {
  BYTE revision;
  BYTE count;
  SID_IDENTIFIER_AUTHORITY authority;
  DWORD sub[8];
};

struct token_state {
  std::mutex mutex;
  platform::driver::token_elevation elevation = platform::driver::token_elevation::default_token;
  bool administrator = false;
};

token_state& state() {
  static token_state s;
  return s;
}

class token_object final : public platform::detail::kernel_object {};

using platform::detail::injected;

bool is_builtin(const sid_block* sid, DWORD rid) {
  const SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
  return sid->count == 2 && std::memcmp(sid->authority.Value, nt_authority.Value, 6) == 0 &&
         sid->sub[0] == SECURITY_BUILTIN_DOMAIN_RID && sid->sub[1] == rid;
}

}  // namespace

BOOL OpenProcessToken(HANDLE process, DWORD /*desired_access*/, HANDLE* token) {
  if (injected("OpenProcessToken")) return FALSE;
  if (!token) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  if (process != INVALID_HANDLE_VALUE && !platform::detail::find_handle(process)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *token = platform::detail::add_handle(std::make_shared<token_object>());
  return TRUE;
}

BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS info_class, LPVOID information, DWORD length,
                         DWORD* return_length) {
  if (injected("GetTokenInformation")) return FALSE;
  if (!platform::detail::object_of<token_object>(token)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!return_length) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  platform::driver::token_elevation elevation;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    elevation = s.elevation;
  }
  if (info_class == TokenElevationType) {
    *return_length = sizeof(TOKEN_ELEVATION_TYPE);
    if (!information || length < sizeof(TOKEN_ELEVATION_TYPE)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    const TOKEN_ELEVATION_TYPE type = elevation == platform::driver::token_elevation::full ? TokenElevationTypeFull
                                      : elevation == platform::driver::token_elevation::limited
                                          ? TokenElevationTypeLimited
                                          : TokenElevationTypeDefault;
    std::memcpy(information, &type, sizeof type);
    return TRUE;
  }
  if (info_class == TokenElevation) {
    *return_length = sizeof(TOKEN_ELEVATION);
    if (!information || length < sizeof(TOKEN_ELEVATION)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    const TOKEN_ELEVATION value{platform::detail::token_elevated() ? 1u : 0u};
    std::memcpy(information, &value, sizeof value);
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL AllocateAndInitializeSid(SID_IDENTIFIER_AUTHORITY* authority, BYTE count, DWORD sub0, DWORD sub1, DWORD sub2,
                              DWORD sub3, DWORD sub4, DWORD sub5, DWORD sub6, DWORD sub7, PSID* sid) {
  if (injected("AllocateAndInitializeSid")) return FALSE;
  if (!authority || !sid || count == 0 || count > 8) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* block = static_cast<sid_block*>(std::calloc(1, sizeof(sid_block)));
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  block->revision = 1;
  block->count = count;
  block->authority = *authority;
  const DWORD subs[8] = {sub0, sub1, sub2, sub3, sub4, sub5, sub6, sub7};
  for (int i = 0; i < count; ++i) block->sub[i] = subs[i];
  *sid = block;
  return TRUE;
}

void* FreeSid(PSID sid) {
  std::free(sid);
  return nullptr;
}

BOOL CheckTokenMembership(HANDLE token, PSID sid, BOOL* is_member) {
  if (injected("CheckTokenMembership")) return FALSE;
  if (!sid || !is_member) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (token) {
    SetLastError(platform::detail::object_of<token_object>(token) ? ERROR_NO_IMPERSONATION_TOKEN
                                                                  : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const auto* block = static_cast<const sid_block*>(sid);
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (is_builtin(block, DOMAIN_ALIAS_RID_USERS))
    *is_member = TRUE;
  else if (is_builtin(block, DOMAIN_ALIAS_RID_ADMINS))
    *is_member = s.administrator && s.elevation != platform::driver::token_elevation::limited ? TRUE : FALSE;
  else
    *is_member = FALSE;
  return TRUE;
}

namespace platform::detail {

void reset_token() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.elevation = driver::token_elevation::default_token;
  s.administrator = false;
}

}  // namespace platform::detail

namespace platform::driver {

void set_token(token_elevation elevation, bool administrator) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.elevation = elevation;
  s.administrator = administrator;
}

}  // namespace platform::driver

namespace platform::detail {

bool token_elevated() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.elevation == platform::driver::token_elevation::full ||
         (s.elevation == platform::driver::token_elevation::default_token && s.administrator);
}

}  // namespace platform::detail
