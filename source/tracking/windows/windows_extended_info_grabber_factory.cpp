// The Windows grabber factory.
#include "tracking/windows/windows_extended_info_grabber_factory.h"

#include "QVCore/qv_dynamic_structure.h"
#include "core/debug_log.h"

namespace qv {
namespace {

void log_path(const std::string& message) { debug_log::write(message, LOG_USER_3); }

std::unique_ptr<extended_info_grabber> make_with(const address_grabber_makers::simple_maker& maker,
                                                 const address_grabber_names& names) {
  return maker ? maker(names) : nullptr;
}

}  // namespace

windows_extended_info_grabber_factory::windows_extended_info_grabber_factory(address_grabber_makers makers)
    : makers_(std::move(makers)) {
  debug_log::write("[windows_extended_info_grabber_factory]ctor", LOG_CDTOR);
}

windows_extended_info_grabber_factory::~windows_extended_info_grabber_factory() {
  debug_log::write("[windows_extended_info_grabber_factory]dtor", LOG_CDTOR);
}

std::unique_ptr<extended_info_grabber> windows_extended_info_grabber_factory::extended_info_grabber_for_path_dynstr(
    const std::string& application, const std::string& browser_key, const std::string& path_id,
    const DynamicStructure& path) {
  const address_grabber_names names{application, browser_key, path_id};
  if (path_id == "websocket") return make_with(makers_.websocket, names);

  if (path_id == "accessibility") {
    const DynamicStructure& depth = path.GetMemberOrNil("tree_depth");
    if (depth.GetType() != DynamicStructure::IntegerType || depth.AsInteger() < min_tree_depth ||
        depth.AsInteger() > max_tree_depth) {
      log_path(
          "windows_extended_info_grabber_factory::get_extended_info_grabber() - expected `paths.tree_depth` to "
          "be an integer");
      return nullptr;
    }
    const DynamicStructure& collapsed = path.GetMemberOrNil("use_system_collapsed");
    if (collapsed.GetType() != DynamicStructure::BooleanType) {
      log_path(
          "windows_extended_info_grabber_factory::get_extended_info_grabber() - expected "
          "`paths.should_use_system_collapsed_dynstr` to be a boolean");
      return nullptr;
    }
    const DynamicStructure& inject = path.GetMemberOrNil("inject_input");
    if (inject.GetType() != DynamicStructure::BooleanType) {
      log_path(
          "window_extended_info_grabber_factory::get_extended_info_grabber() - expected `paths.inject_input` "
          "to be a boolean");
      return nullptr;
    }
    const DynamicStructure& unfocused = path.GetMemberOrNil("allow_unfocused_url_text");
    accessibility_path_settings settings;
    settings.tree_depth = static_cast<int>(depth.AsInteger());
    settings.use_system_collapsed = collapsed.AsBoolean();
    settings.inject_input = inject.AsBoolean();
    settings.allow_unfocused_url_text = unfocused.GetType() == DynamicStructure::BooleanType && unfocused.AsBoolean();
    return makers_.accessibility ? makers_.accessibility(names, settings) : nullptr;
  }

  if (path_id == "iexplore") {
    log_path("[windows_extended_info_grabber_factory]found iexplore");
    return make_with(makers_.edit_control, names);
  }
  if (path_id == "dde") {
    log_path("[windows_extended_info_grabber_factory]found dde");
    return make_with(makers_.dde, names);
  }
  log_path(
      "windows_extended_info_factory::extended_info_grabber_for_path_dynstr() - this version of QV cannot handle "
      "type: " +
      path_id);
  return nullptr;
}

}  // namespace qv
