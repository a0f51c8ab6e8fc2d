// The page-to-host message of the script-message bridge and its reply envelope. Pages post
// one JSON text per call: {"key": launch key, "kind": "command" | "operation",
// "name": text, "args": object}. Every message gets exactly one reply envelope:
// {"ok": true, "value": …} or {"ok": false, "error": "…"}, because WebKit's own error
// reply would reach the page as an Error object instead of the plain text callers expect.
#pragma once

#include "common/result.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace vorlin::shell {

enum class MessageKind { Command, Operation };

struct BridgeMessage {
  MessageKind kind;
  std::string name;
  nlohmann::json args;  // whatever the page sent under "args" (checked by the receiver)
};

inline constexpr std::string_view kForeignCallerText =
    "refused: the call did not come from the app's own page";

// The app's own page: the top-level document on the scheme's origin.
bool is_app_page_uri(std::string_view uri, std::string_view scheme);

// Parses and authenticates one message. A wrong or missing key gives the foreign-caller
// refusal; malformed JSON or fields give a refusal naming the problem.
Result<BridgeMessage> parse_bridge_message(std::string_view text, std::string_view launch_key);

std::string reply_ok(const nlohmann::json& value);
std::string reply_error(std::string_view text);

// A fresh random key for this launch (256 bits, hexadecimal).
std::string make_launch_key();

// Compares two keys in time independent of where they differ.
bool keys_equal(std::string_view a, std::string_view b);

}  // namespace vorlin::shell
