/*
 * Creates folders with rights taken from a small subset of SDDL, and makes paths full by working
 * on their text. Converting a descriptor text boils it down to one flag in a marked, LocalAlloc'd
 * block; creating a folder checks the mark and turns the flag into a mode for mkdir. The block is
 * the only link between the two calls, and its caller owns it. Path resolution stands apart: it
 * reads the current folder for relative paths and otherwise never asks the disk.
 */
#include "platform/folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/detail/state.h"
#include "platform/file_paths.h"
#include "platform/last_error.h"

namespace {

// Marks a block as made by the conversion below. Creation compares these four bytes before it
// believes the flag behind them.
constexpr char descriptor_magic[4] = {'Q', 'V', 'S', 'D'};

// What the stand-in keeps of a descriptor.
struct descriptor_block {
  char magic[4];
  bool owner_only;
};

// Reads the access list ("D:") of an SDDL text. False for text that is not
// SDDL; `owner_only` tells a protected list whose every entry allows the
// owner ("OW") and nobody else.
bool read_sddl(std::wstring_view text, bool& owner_only) {
  // Cleared first, so each early return leaves the narrower meaning off.
  owner_only = false;
  const std::size_t dacl = text.find(L"D:");
  // A text with no access list is accepted if it has no entries at all, and then gives the usual
  // rights; a parenthesis without "D:" is refused.
  if (dacl == std::wstring_view::npos) return text.find(L'(') == std::wstring_view::npos;
  std::size_t at = dacl + 2;
  bool is_protected = false;
  // Walks the flags between "D:" and the first entry. In "D:P(A;;FA;;;OW)" it sees P, which marks
  // the list as protected, and stops at the parenthesis.
  while (at < text.size() && text[at] != L'(') {
    if (text[at] == L'P') is_protected = true;
    if (text[at] == L':') return false;  // another part with no entries between
    ++at;
  }
  int entries = 0;
  bool only_owner = true;
  while (at < text.size() && text[at] == L'(') {
    const std::size_t end = text.find(L')', at);
    if (end == std::wstring_view::npos) return false;
    const std::wstring_view entry = text.substr(at + 1, end - at - 1);
    std::vector<std::wstring_view> fields;
    std::size_t start = 0;
    // Cuts at each semicolon and keeps empty fields, because a field's place gives its meaning.
    // "A;;FA;;;OW" has five semicolons and so six fields, with "A" in field 0 and "OW" in field 5.
    for (std::size_t semicolon; (semicolon = entry.find(L';', start)) != std::wstring_view::npos; start = semicolon + 1)
      fields.push_back(entry.substr(start, semicolon - start));
    fields.push_back(entry.substr(start));
    if (fields.size() != 6 || fields[0].empty()) return false;
    if (fields[0] == L"A" && fields[5] != L"OW") only_owner = false;
    ++entries;
    at = end + 1;
  }
  // After the last entry the text must end or go on with "S:"; what follows that is accepted
  // without being read.
  if (at < text.size() && text.substr(at, 2) != L"S:") return false;
  // All three conditions are needed: "D:P(A;;FA;;;OW)" sets the flag, while the same text without
  // P, or "D:P" with no entries, is valid but leaves it false.
  owner_only = is_protected && entries > 0 && only_owner;
  return true;
}

// Serves mkdir, where an existing name is ERROR_ALREADY_EXISTS and ENOENT can only be about the
// way to the new folder, hence ERROR_PATH_NOT_FOUND.
DWORD code_of_errno(int error) {
  switch (error) {
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOENT:
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

}  // namespace

// Writes to the caller's pointers only on success. The checks stop at the first that fails, so a
// null text is never handed to read_sddl.
BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR text, DWORD revision,
                                                          PSECURITY_DESCRIPTOR* descriptor, PULONG size) {
  if (auto failure = platform::detail::take_failure("ConvertStringSecurityDescriptorToSecurityDescriptorW"))
    return fail(static_cast<DWORD>(*failure));
  bool owner_only = false;
  if (!text || !descriptor || revision != SDDL_REVISION_1 || !read_sddl(text, owner_only))
    return fail(ERROR_INVALID_PARAMETER);
  auto* block = static_cast<descriptor_block*>(LocalAlloc(0, sizeof(descriptor_block)));
  if (!block) return fail(ERROR_NOT_ENOUGH_MEMORY);
  std::memcpy(block->magic, descriptor_magic, sizeof descriptor_magic);
  block->owner_only = owner_only;
  *descriptor = block;
  if (size) *size = sizeof(descriptor_block);
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security) {
  if (auto failure = platform::detail::take_failure("CreateDirectoryW")) return fail(static_cast<DWORD>(*failure));
  if (!path) return fail(ERROR_PATH_NOT_FOUND);
  bool owner_only = false;
  // Missing attributes or a null descriptor inside them mean the usual rights, not an error.
  if (security && security->lpSecurityDescriptor) {
    const auto* block = static_cast<const descriptor_block*>(security->lpSecurityDescriptor);
    if (std::memcmp(block->magic, descriptor_magic, sizeof descriptor_magic) != 0) return fail(ERROR_INVALID_PARAMETER);
    owner_only = block->owner_only;
  }
  const std::filesystem::path folder = platform::native_path(path);
  // The mode goes in with the creation itself, so an owner-only folder never exists with wider
  // rights, not even briefly. The process's umask can still take bits away from either mode.
  if (::mkdir(folder.c_str(), owner_only ? 0700 : 0777) != 0) return fail(code_of_errno(errno));
  return TRUE;
}

// Resolves by text alone, so the path need not exist and links are not followed. For
// "C:\a\.\b\..\c.txt" the parts end as "a" and "c.txt", which gives "C:\a\c.txt" and the length
// 10.
DWORD GetFullPathNameW(LPCWSTR file_name, DWORD buffer_units, LPWSTR buffer, LPWSTR* file_part) {
  if (auto failure = platform::detail::take_failure("GetFullPathNameW")) {
    SetLastError(static_cast<DWORD>(*failure));
    return 0;
  }
  if (!file_name || !*file_name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Works on a copy, so the caller's input stays unchanged until the result is written.
  std::wstring path(file_name);
  for (auto& c : path)
    if (c == L'/') c = L'\\';
  const bool has_drive = path.size() >= 2 && path[1] == L':';
  if (path[0] != L'\\' && !has_drive) {
    std::error_code ec;
    const std::string here = std::filesystem::current_path(ec).string();
    path = platform::detail::to_system_path(here) + L"\\" + path;
  }
  const bool trailing = path.back() == L'\\';
  // The root ("\" or "X:\") stays; the rest is resolved part by part.
  const std::size_t root_length = has_drive ? (path.size() > 2 && path[2] == L'\\' ? 3 : 2) : 1;
  std::vector<std::wstring> parts;
  std::size_t start = root_length;
  // The last part ends at the string's end; start then becomes size + 1 and the loop stops. Empty
  // parts from doubled or trailing separators are skipped.
  while (start <= path.size()) {
    std::size_t end = path.find(L'\\', start);
    if (end == std::wstring::npos) end = path.size();
    const std::wstring part = path.substr(start, end - start);
    if (part == L"..") {
      // With nothing left to drop, ".." stays at the root: "\..\a" becomes "\a".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != L".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::wstring full = path.substr(0, root_length);
  // A bare "X:" gets its separator here and becomes "X:\".
  if (full.back() != L'\\') full += L'\\';
  for (std::size_t i = 0; i < parts.size(); ++i) full += (i ? L"\\" : L"") + parts[i];
  // A trailing separator is kept, except after the root, which already ends in one.
  if (trailing && !parts.empty()) full += L'\\';

  // The size asked for includes the zero: the 10-unit path above needs a buffer of 11. A return
  // value of at least buffer_units therefore means that nothing was written, `file_part` included.
  if (!buffer || buffer_units < full.size() + 1) return static_cast<DWORD>(full.size() + 1);
  std::wmemcpy(buffer, full.c_str(), full.size() + 1);
  if (file_part) {
    // In "C:\a\c.txt" the last separator is at index 4, so the pointer is buffer + 5. A path
    // ending in a separator has no last component and gives null.
    const std::size_t last = full.find_last_of(L'\\');
    *file_part = last + 1 < full.size() ? buffer + last + 1 : nullptr;
  }
  return static_cast<DWORD>(full.size());
}
