/*
 * Checks and unpacks the JSON messages a page posts to the host, and builds the envelopes that
 * answer them. parse_bridge_message compares the message's key with the launch key through
 * keys_equal before it looks at the kind or name, so a caller without the key learns nothing about
 * those fields.
 */
#include "shell/bridge_message.hpp"

#include <glib.h>
#include <sys/random.h>

#include <cerrno>

namespace vorlin::shell {

bool is_app_page_uri(std::string_view uri, std::string_view scheme) {
  const std::string origin = std::string(scheme) + "://localhost";
  // The "/" keeps out hosts that merely begin the same, such as "localhost.example".
  return uri == origin || uri.starts_with(origin + "/");
}

bool keys_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differences are gathered over the whole length with no early exit; only a length mismatch
  // returns sooner.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

Result<BridgeMessage> parse_bridge_message(std::string_view text, std::string_view launch_key) {
  // With exceptions off, bad JSON comes back as a discarded value.
  nlohmann::json m = nlohmann::json::parse(text, nullptr, false);
  if (m.is_discarded() || !m.is_object()) return Error{"malformed message: not a JSON object"};
  auto key = m.find("key");
  if (key == m.end() || !key->is_string() ||
      !keys_equal(key->get_ref<const std::string&>(), launch_key))
    return Error{std::string(kForeignCallerText)};
  auto kind = m.find("kind");
  auto name = m.find("name");
  if (kind == m.end() || !kind->is_string()) return Error{"malformed message: no kind"};
  if (name == m.end() || !name->is_string()) return Error{"malformed message: no name"};
  BridgeMessage msg;
  const auto& k = kind->get_ref<const std::string&>();
  if (k == "command")
    msg.kind = MessageKind::Command;
  else if (k == "operation")
    msg.kind = MessageKind::Operation;
  else
    return Error{"malformed message: unknown kind " + k};
  msg.name = name->get<std::string>();
  auto args = m.find("args");
  msg.args = args == m.end() || args->is_null() ? nlohmann::json::object() : *args;
  return msg;
}

std::string reply_ok(const nlohmann::json& value) {
  // The replace handler turns invalid UTF-8 in a string into U+FFFD, where the default would
  // throw.
  return nlohmann::json{{"ok", true}, {"value", value}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string reply_error(std::string_view text) {
  return nlohmann::json{{"ok", false}, {"error", std::string(text)}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string make_launch_key() {
  static const char* hex = "0123456789abcdef";
  unsigned char bytes[32];
  std::size_t got = 0;
  // getrandom may be interrupted or give fewer bytes than asked, so it repeats until all 32 are
  // there. g_error ends the process, so no key is made from a partly filled buffer.
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      g_error("cannot draw random bytes for the launch key");
    }
    got += static_cast<std::size_t>(n);
  }
  std::string key;
  for (unsigned char b : bytes) {
    key.push_back(hex[b >> 4]);
    key.push_back(hex[b & 15]);
  }
  return key;
}

}  // namespace vorlin::shell
