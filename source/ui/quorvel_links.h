// The quorvel:// links the service's pages hand to the client: sign-in with
// a one-time token, the assistant's focus-session window, the assistant.
// They are carried out on the interface thread; whatever line they log
// shows a link without its query, which carries the token.
#pragma once

#include <string>

namespace qv {

// What a link asks for, read without carrying anything out.
struct quorvel_link {
  enum class form { none, sign_in, focus_session, assistant };
  form what = form::none;
  // sign_in: the link's token; empty when none could be taken.
  std::string token;
};

// The link's form (tested in the order sign-in, focus session, assistant,
// each as a beginning of the text after the scheme) and a sign-in link's
// token. A text without the scheme is logged and of no form.
quorvel_link read_quorvel_link(const std::string& link);

// handle_quorvel_uri under a catch: a link that fails is logged, never
// thrown to the caller (start-up, the message loop).
void carry_out_link(const std::string& link);

}  // namespace qv

// Carries the link out through the process-wide interface object (created
// when this is its first use): a sign-in link with a token signs in, the
// other two queue the event that opens the assistant. True for any of the
// three forms (a sign-in link also without a token), false otherwise.
// Interface thread only.
bool handle_quorvel_uri(const std::string& link);

// The token of a well-formed sign-in link, "quorvel://activate[/]?<query>"
// with the first "token=<value>" parameter; "" otherwise.
std::string parse_activation_token(const std::string& link);
