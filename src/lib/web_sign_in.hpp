// The web sign-in window of `auth_session`: a provider's sign-in page in a window of its own,
// until the page redirects into the callback scheme or the user closes the window.
//
// Each sign-in gets a fresh ephemeral web context: nothing of the provider (cookies, storage)
// outlives it, and the page shares nothing with the app's windows: no bridge script, no
// message handler, no "vorlin" scheme. The window's title shows the page's host, so the user
// sees where a password goes. WebKit's TLS checks stay on. The page may only go to https
// addresses (plain http to a loopback host, for tests) and about:blank; a navigation or a
// new-window request into the callback scheme is stopped there, its whole address becomes
// the answer, and the window closes: the code in it never reaches the desktop's URL handler.
// Only one sign-in runs at a time: a new one ends the one before as closed.
#pragma once

#include "common/result.hpp"
#include "shell/one_shot.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vorlin::shell {
class Shell;
}

namespace vorlin::host {

inline constexpr std::string_view kNotAUrl = "not a URL";
inline constexpr std::string_view kSheetDidNotOpen = "the sign-in sheet didn't open";
inline constexpr std::string_view kSignInPageCrashed = "the sign-in page stopped unexpectedly";

// The callback address, none when the user closed the window, or a failure.
using SignInOutcome = Result<std::optional<std::string>>;

// An absolute http or https address with a host.
bool is_sign_in_address(std::string_view url);

// A scheme of RFC 3986's letters (a letter, then letters, digits, "+", "-", "."), other than
// http and https in any case.
bool is_callback_scheme(std::string_view scheme);

// Whether the page may go to `uri`: https, http to a loopback host, or about:blank/srcdoc.
bool is_allowed_navigation(std::string_view uri);

// Whether `uri` goes into `scheme` (compared without regard to case).
bool goes_into_scheme(std::string_view uri, std::string_view scheme);

// The window's title for a page at `uri`: its host, with the port when one is given.
std::string sign_in_title(std::string_view uri);

// On the main thread: opens the sign-in window at `url`, transient for the app's focused
// window, else "main", else the first; `done` gets the outcome. A sign-in still open is
// ended first: its window closes and it answers closed. `url` and `scheme` must pass the
// tests above.
void start_web_sign_in(shell::Shell* shell, const std::string& url, const std::string& scheme,
                       shell::OneShot<SignInOutcome>::Sender done);

}  // namespace vorlin::host
