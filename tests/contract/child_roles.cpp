#include "child_roles.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/windows.h"

namespace contract {

namespace {

std::wstring wide(const char* text) {
  std::wstring out;
  for (; *text; ++text) out += static_cast<wchar_t>(static_cast<unsigned char>(*text));
  return out;
}

int mapping_role(const char* name) {
  HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, wide(name).c_str());
  if (!mapping) return 2;
  auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, mapping_size));
  if (!view) return 3;
  const bool asked = std::strcmp(view, mapping_request) == 0;
  std::memcpy(view + mapping_reply_offset, mapping_reply, sizeof mapping_reply);
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  return asked ? 0 : 4;
}

}  // namespace

int run_child_role(int argc, char** argv) {
  if (argc < 1) return 100;
  const std::string role = argv[0];
  if (role == "exit" && argc == 2) return std::atoi(argv[1]);
  if (role == "arguments") {
    constexpr int expected = sizeof quoted_arguments / sizeof quoted_arguments[0];
    if (argc - 1 != expected) return 1;
    for (int i = 0; i < expected; ++i)
      if (std::strcmp(argv[i + 1], quoted_arguments[i]) != 0) return 2 + i;
    return 0;
  }
  if (role == "mutex" && argc == 2) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, wide(argv[1]).c_str());
    const DWORD error = GetLastError();
    if (!mutex) return 101;
    CloseHandle(mutex);
    return static_cast<int>(error);
  }
  if (role == "hold_mutex" && argc == 2) return CreateMutexW(nullptr, TRUE, wide(argv[1]).c_str()) ? 0 : 101;
  if (role == "mapping" && argc == 2) return mapping_role(argv[1]);
  return 100;
}

}  // namespace contract
