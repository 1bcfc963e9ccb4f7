#include "platform/resource_registry.h"

#include <map>
#include <mutex>

#include "platform/detail/executable.h"
#include "platform/detail/resources.h"

namespace {

struct registry {
  std::mutex mutex;
  std::map<WORD, platform::resources::dialog_template> dialogs;
  std::map<WORD, platform::resources::icon_resource> icons;
};

registry& the_registry() {
  static registry r;
  return r;
}

// Resources are found by number; the program names none by text.
std::optional<WORD> number_of(HINSTANCE module, LPCWSTR name) {
  if (module && module != platform::detail::executable_module()) return std::nullopt;
  if (!IS_INTRESOURCE(name)) return std::nullopt;
  return static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
}

}  // namespace

namespace platform::resources {

void add_dialog(WORD id, dialog_template dialog) {
  auto& r = the_registry();
  std::lock_guard lock(r.mutex);
  r.dialogs[id] = std::move(dialog);
}

void add_icon(WORD id, icon_resource icon) {
  auto& r = the_registry();
  std::lock_guard lock(r.mutex);
  r.icons[id] = std::move(icon);
}

}  // namespace platform::resources

namespace platform::detail {

std::optional<resources::dialog_template> dialog_resource(HINSTANCE module, LPCWSTR name) {
  const auto id = number_of(module, name);
  if (!id) return std::nullopt;
  auto& r = the_registry();
  std::lock_guard lock(r.mutex);
  auto it = r.dialogs.find(*id);
  if (it == r.dialogs.end()) return std::nullopt;
  return it->second;
}

std::optional<resources::icon_resource> icon_resource_of(HINSTANCE module, LPCWSTR name) {
  const auto id = number_of(module, name);
  if (!id) return std::nullopt;
  auto& r = the_registry();
  std::lock_guard lock(r.mutex);
  auto it = r.icons.find(*id);
  if (it == r.icons.end()) return std::nullopt;
  return it->second;
}

}  // namespace platform::detail
