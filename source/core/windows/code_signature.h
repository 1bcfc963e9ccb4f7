// Whom the system says signed a file: WinVerifyTrust's generic verification
// of the file's embedded signature, and the signer's name from its
// certificate.
#pragma once

#include <optional>
#include <string>

#include "platform/windows.h"

namespace qv {

struct code_signature {
  // WinVerifyTrust's answer: 0 for a signature the system trusts.
  LONG status = 0;
  // The signer's name (its certificate's simple display name: the common
  // name); only with a trusted signature.
  std::optional<std::wstring> signer;
};

// Checks the file through `file`, an open handle with read access, so the
// bytes checked are those of the file the handle holds; `path` names it.
// The chain's revocation is checked too.
code_signature verify_code_signature(HANDLE file, const std::wstring& path);

}  // namespace qv
