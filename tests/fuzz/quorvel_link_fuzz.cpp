// One quorvel:// link as a browser or a second start hands it over, read
// for its form and its sign-in token: it never throws, the form follows the
// link's beginning, a token is one whole parameter value of the link's
// query, and the text that logs the link holds no query (a long link, only
// its scheme and length). A link of a form
// that only queues an event is carried out through a headless interface.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/link_text.h"
#include "fuzz/fuzz_support.h"
#include "harness/recording_ui.h"
#include "ui/quorvel_links.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv_fuzz::setup();
  static qv_test::recording_ui& shell = qv_test::recording_ui::install();
  using form = qv::quorvel_link::form;
  const std::string link = qv_fuzz::text_of(data, size);

  const std::string logged = qv::link_for_log(link);
  if (link.size() > qv::longest_logged_link) {
    // Only its scheme and its length.
    if (!logged.ends_with(" (" + std::to_string(link.size()) + " bytes)") || logged.find('?') != std::string::npos)
      qv_fuzz::fail("a long link is logged as more than its scheme and length");
  } else if (logged.find('?') != std::string::npos || link.compare(0, logged.size(), logged) != 0) {
    qv_fuzz::fail("the logged link is not the link up to its query");
  }

  const qv::quorvel_link read = qv::read_quorvel_link(link);
  const std::string token = parse_activation_token(link);
  const bool sign_in = link.starts_with("quorvel://activate");
  if ((read.what == form::sign_in) != sign_in) qv_fuzz::fail("the sign-in form does not follow the link's beginning");
  if (read.what != form::none && !qv::is_quorvel_link(link)) qv_fuzz::fail("a form without the scheme");
  if (read.what == form::sign_in ? read.token != token : !read.token.empty())
    qv_fuzz::fail("a token that parse_activation_token did not give");
  if (!token.empty()) {
    const std::size_t query = link.find('?');
    if (!sign_in || query == std::string::npos) qv_fuzz::fail("a token from a link that is no sign-in link");
    if (token.find_first_of("&=") != std::string::npos) qv_fuzz::fail("a token that is not one parameter value");
    if (("&" + link.substr(query + 1) + "&").find("&token=" + token + "&") == std::string::npos)
      qv_fuzz::fail("a token that is no token parameter of the query");
  }

  // Carrying out: only a sign-in with a token would call the service.
  if (read.what == form::sign_in && !read.token.empty()) return 0;
  const bool recognised = handle_quorvel_uri(link);
  const ui_event event = shell.pop_event();
  if (recognised != (read.what != form::none)) qv_fuzz::fail("handle_quorvel_uri disagrees with the link's form");
  const int expected = read.what == form::assistant       ? UI_EVENT_OPEN_ASSISTANT
                       : read.what == form::focus_session ? UI_EVENT_OPEN_FOCUS_SESSION
                                                          : UI_EVENT_NONE;
  if (event.type != expected || shell.pop_event().type != UI_EVENT_NONE)
    qv_fuzz::fail("the link queued another event than its form's");
  return 0;
}
