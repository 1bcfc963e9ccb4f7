// The link hand-off block's bytes as another process may leave them (or
// write them): the reader takes the text up to the first zero, never a byte
// past the block, and leaves the block all zero when it took a link; the
// writer hands over exactly the links the block has room for.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/windows/uri_shared_memory.h"
#include "fuzz/fuzz_support.h"
#include "platform/windows.h"

namespace {

// The running instance's block, and a view of it as the other process has.
char* other_view() {
  static char* view = [] {
    if (!create_uri_shared_memory()) qv_fuzz::fail("no block");
    HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, L"QuorvelFile");
    void* mapped = mapping ? MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, qv::uri_block_size) : nullptr;
    if (!mapped) qv_fuzz::fail("no second view of the block");
    return static_cast<char*>(mapped);
  }();
  return view;
}

bool all_zero(const char* block) {
  for (std::size_t i = 0; i < qv::uri_block_size; ++i)
    if (block[i] != '\0') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv_fuzz::setup();
  char* block = other_view();

  // A block of exactly the input's size on the heap, so that a read past
  // its end is the sanitizer's to see.
  const std::vector<char> exact(data, data + size);
  const std::string_view text = qv::link_in_block(exact);
  if (text.size() > size || text.find('\0') != std::string_view::npos ||
      (text.size() < size && exact[text.size()] != '\0'))
    qv_fuzz::fail("link_in_block is not the text up to the first zero");

  // What the other process left: the input's first 2048 bytes.
  std::vector<char> left(qv::uri_block_size, '\0');
  std::memcpy(left.data(), data, std::min(size, qv::uri_block_size));
  std::memcpy(block, left.data(), qv::uri_block_size);
  const std::string taken = read_uri_shared_memory();
  if (taken != qv::link_in_block(left)) qv_fuzz::fail("the reader took another text than the block held");
  if (taken.empty() ? std::memcmp(block, left.data(), qv::uri_block_size) != 0 : !all_zero(block))
    qv_fuzz::fail("the block is not cleared after its link was taken, or changed when it held none");
  std::memset(block, 0, qv::uri_block_size);

  // The input as a link handed over.
  const std::string link = qv_fuzz::text_of(data, size);
  const bool written = write_uri_shared_memory(link);
  if (written != (size <= qv::longest_handed_over_link)) qv_fuzz::fail("the writer's refusal is not the block's room");
  if (!written && !all_zero(block)) qv_fuzz::fail("a refused link left bytes in the block");
  if (!written) return 0;
  const std::string back = read_uri_shared_memory();
  if (back != qv::link_in_block(std::span<const char>(link.data(), size + 1)))
    qv_fuzz::fail("a link handed over is not read back as written");
  if (!back.empty() && !all_zero(block)) qv_fuzz::fail("the block is not empty after the hand-over was taken");
  std::memset(block, 0, qv::uri_block_size);
  return 0;
}
