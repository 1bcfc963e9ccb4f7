// The browser-support table built into the client.
#include "core/builtin_browser_support.h"

std::string_view builtin_browser_support_text() {
  // One compact JSON text; the pieces are one browser each.
  static constexpr std::string_view text =
      R"json({"firefox":{"_note":"First two paths preserve legacy Firefox behavior; third path is Firefox 150+ fallback.","process_name":"firefox","paths":[{"id":"websocket"},{"id":"accessibility","_note":"Legacy Firefox accessibility fallback.","tree_depth":1,"use_system_collapsed":false,"inject_input":false},{"id":"accessibility","_note":"Firefox 150+ fallback; address bar URL is exposed through the text node name.","tree_depth":5,"use_system_collapsed":false,"inject_input":false,"allow_unfocused_url_text":true}]})json"
      R"json(,"palemoon":{"process_name":"palemoon","paths":[{"id":"websocket"},{"id":"accessibility","tree_depth":1,"use_system_collapsed":false,"inject_input":false}]})json"
      R"json(,"chrome":{"process_name":"chrome","paths":[{"id":"websocket"},{"id":"accessibility","tree_depth":5,"use_system_collapsed":false,"inject_input":false}]})json"
      R"json(,"vivaldi":{"process_name":"vivaldi","paths":[{"id":"websocket"}]})json"
      R"json(,"browser":{"process_name":"browser","paths":[{"id":"websocket"},{"id":"accessibility","tree_depth":5,"use_system_collapsed":false,"inject_input":false}]})json"
      R"json(,"microsoftedge":{"process_name":"microsoftedge","paths":[{"id":"accessibility","tree_depth":5,"use_system_collapsed":true,"inject_input":true}]})json"
      R"json(,"msedge":{"_note":"Chromium based MS Edge","process_name":"msedge","paths":[{"id":"websocket"},{"id":"accessibility","tree_depth":5,"use_system_collapsed":false,"inject_input":false}]})json"
      R"json(,"iexplore":{"process_name":"iexplore","paths":[{"id":"iexplore"}]})json"
      R"json(,"safari":{"process_name":"safari","paths":[{"id":"accessibility","tree_depth":5,"use_system_collapsed":false,"inject_input":false}]})json"
      R"json(,"opera":{"process_name":"opera","paths":[{"id":"websocket"},{"id":"dde"}]})json"
      R"json(,"brave":{"process_name":"brave","paths":[{"id":"websocket"},{"id":"accessibility","tree_depth":5,"use_system_collapsed":false,"inject_input":false}]})json"
      R"json(,"arc":{"process_name":"arc","paths":[{"id":"websocket"},{"id":"accessibility","tree_depth":5,"use_system_collapsed":false,"inject_input":false}]}})json";
  return text;
}
