// The link hand-off block as another process sees it, through a view of its
// own; while it lives it also keeps the block in existence.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "core/windows/uri_shared_memory.h"
#include "platform/windows.h"

namespace qv_test {

class block_view {
 public:
  block_view() {
    mapping_ = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, L"QuorvelFile");
    if (mapping_) view_ = static_cast<char*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, qv::uri_block_size));
  }
  ~block_view() {
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
  }
  block_view(const block_view&) = delete;
  block_view& operator=(const block_view&) = delete;

  bool ok() const { return view_ != nullptr; }
  std::string bytes() const { return std::string(view_, qv::uri_block_size); }
  bool all_zero() const { return bytes() == std::string(qv::uri_block_size, '\0'); }
  void fill(const std::string& bytes) { std::memcpy(view_, bytes.data(), std::min(bytes.size(), qv::uri_block_size)); }

 private:
  HANDLE mapping_ = nullptr;
  char* view_ = nullptr;
};

}  // namespace qv_test
