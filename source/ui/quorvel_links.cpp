// Carrying out the quorvel:// links: sign-in by token, the focus window, the assistant.
#include "ui/quorvel_links.h"

#include <exception>
#include <string_view>
#include <vector>

#include "core/debug_log.h"
#include "core/link_text.h"
#include "core/text_util.h"
#include "core/ui_event.h"
#include "ui/ui.h"

namespace {

void log(const std::string& message) { debug_log::write(message, LOG_ERRORS); }

void queue(int type) {
  ui_event event;
  event.type = type;
  qv::ui::instance()->queue_event(event);
}

}  // namespace

namespace qv {

quorvel_link read_quorvel_link(const std::string& link) {
  if (!is_quorvel_link(link)) {
    log("handle_quorvel_uri error: could not find `quorvel://`. uri: " + link_for_log(link));
    return {};
  }
  const std::string_view rest = std::string_view(link).substr(link.find("://") + 3);
  if (rest.starts_with("activate")) return {quorvel_link::form::sign_in, parse_activation_token(link)};
  if (rest.starts_with("assistant/focus")) return {quorvel_link::form::focus_session, {}};
  if (rest.starts_with("assistant/open")) return {quorvel_link::form::assistant, {}};
  return {};
}

void carry_out_link(const std::string& link) {
  try {
    handle_quorvel_uri(link);
  } catch (const std::exception& e) {
    log(std::string("[handle_quorvel_uri] The link could not be carried out: ") + e.what());
  } catch (...) {
    log("[handle_quorvel_uri] The link could not be carried out.");
  }
}

}  // namespace qv

bool handle_quorvel_uri(const std::string& link) {
  using form = qv::quorvel_link::form;
  const qv::quorvel_link read = qv::read_quorvel_link(link);
  switch (read.what) {
    case form::sign_in:
      if (!read.token.empty()) qv::ui::instance()->on_activate(read.token);
      return true;
    case form::focus_session:
      queue(UI_EVENT_OPEN_FOCUS_SESSION);
      return true;
    case form::assistant:
      queue(UI_EVENT_OPEN_ASSISTANT);
      return true;
    case form::none:
      break;
  }
  return false;
}

std::string parse_activation_token(const std::string& link) {
  log("activation: about to parse url. url: " + qv::link_for_log(link));
  if (!qv::is_quorvel_link(link)) {
    log("activation error: could not find `quorvel://`. url: " + qv::link_for_log(link));
    return {};
  }
  const std::string_view rest = std::string_view(link).substr(link.find("://") + 3);
  const std::size_t question = rest.find('?');
  if (question == std::string_view::npos) {
    log("activation error: could not find `?`. url: " + qv::link_for_log(rest));
    return {};
  }
  std::string_view path = rest.substr(0, question);
  if (path.ends_with('/')) path.remove_suffix(1);
  if (path != "activate") {
    log("activation error: path is not equal to `activate`. url: " + qv::link_for_log(rest));
    return {};
  }
  for (const std::string& parameter : util::split(rest.substr(question + 1), "&")) {
    const std::vector<std::string> pair = util::split(parameter, "=");
    if (pair.size() == 2) {
      if (pair[0] != "token") continue;
      log("activation: successfully parsed activation token.");
      return pair[1];
    }
    log("activation error: param_pair does not include a key and value. url: " + qv::link_for_log(rest));
  }
  return {};
}
