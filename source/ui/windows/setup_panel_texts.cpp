// The web-view set-up panel's texts by state.
#include "ui/windows/setup_panel_texts.h"

namespace qv {

// Builds one state's texts in a fresh struct and returns it by value, so nothing carries over from
// the state shown before. A text that a state leaves unset stays empty and its flags stay false.
// `signed_in` picks the wording about tracking and whether a sign-in link is offered, while
// `detail` reaches the result in states 4 and 6 only.
setup_panel_texts setup_panel_texts_for(int state, bool signed_in, const std::string& detail) {
  const std::string tracking =
      signed_in ? "Quorvel is still tracking your time as usual; only the Assistant window is waiting on it."
                : "Quorvel isn't tracking until you sign in; you can do that from your browser now, and the "
                  "Assistant window will work once WebView2 is installed.";
  // Empty for a signed-in user, which hides the link. States 3 and 5 don't copy it, so they show
  // no link even to a user who is signed out.
  const std::string sign_in = signed_in ? "" : "Sign in to Quorvel";
  setup_panel_texts t;
  switch (state) {
    case 1:
    case 2:
      t.title = "Finish setting up the Quorvel Assistant";
      t.body =
          "The Assistant window runs on Microsoft Edge WebView2, a free Windows component that isn't on this PC "
          "yet. " +
          tracking;
      t.sign_in_link = sign_in;
      t.second_button = "Not now";
      // State 1 can install from here and gets the button without a link; state 2 gets the link,
      // and its first button stays empty and hidden.
      if (state == 1) {
        t.detail =
            "Installing takes a few minutes and downloads about 150 MB from Microsoft. No administrator password is "
            "needed.";
        t.first_button = "Install now";
      } else {
        t.detail =
            "The WebView2 installer isn't included with this copy of Quorvel. Install it from Microsoft, then open "
            "the Assistant again.";
        t.download_link = "Download and install it manually";
      }
      break;
    case 3:
      t.title = "Installing Microsoft Edge WebView2...";
      t.body =
          "Downloading from Microsoft. You can close this window; the Assistant will open on its own when the "
          "install finishes.";
      t.second_button = "Close";
      t.progress = true;
      break;
    case 4:
      t.title = "The WebView2 download didn't finish";
      t.body =
          "Check your internet connection and try again. On a work computer, your IT team may need to allow this "
          "download; a blocked download is usually a company policy, not a fault on your PC.";
      // Passed on as it is: an empty `detail` hides the line.
      t.detail = detail;
      t.download_link = "Download and install it manually";
      t.sign_in_link = sign_in;
      t.first_button = "Try again";
      t.second_button = "Not now";
      t.error_icon = true;
      break;
    case 5:
      t.title = "Starting the Quorvel Assistant...";
      t.body = "One moment.";
      t.second_button = "Close";
      t.progress = true;
      break;
    // Has its own sentence on tracking, because the shared one says the window waits for WebView2
    // to be installed, and here it already is. For the same reason there is no download link.
    case 6:
      t.title = "The Assistant couldn't start";
      t.body =
          "Microsoft Edge WebView2 is installed, but Quorvel couldn't start it. This is usually temporary: try "
          "again, or quit and reopen Quorvel. " +
          std::string(signed_in ? "Tracking is unaffected."
                                : "Sign in from your browser meanwhile so tracking can start.");
      t.detail = detail;
      t.sign_in_link = sign_in;
      t.first_button = "Try again";
      t.second_button = "Not now";
      t.error_icon = true;
      break;
    // A state outside 1 to 6 gives empty texts and both flags false.
    default:
      break;
  }
  return t;
}

}  // namespace qv
