// The one builder of argument errors, for native commands and shell operations alike:
//   invalid args `token` for command `token_set`: a string value is required under the key token
//   invalid args `url` for operation `http:fetch`
//   invalid args for operation `dialog:save`: the arguments must be a JSON object
#pragma once

#include "common/result.hpp"

#include <string>
#include <string_view>

namespace vorlin {

inline constexpr std::string_view kArgumentsNotObject = "the arguments must be a JSON object";

// `callee` is "command" or "operation"; an empty `key` means the arguments as a whole; an
// empty `why` adds no explanation.
inline Error argument_error(std::string_view callee, std::string_view name, std::string_view key,
                            std::string_view why = {}) {
  std::string text = "invalid args";
  if (!key.empty()) text += " `" + std::string(key) + "`";
  text += " for " + std::string(callee) + " `" + std::string(name) + "`";
  if (!why.empty()) text += ": " + std::string(why);
  return Error{std::move(text)};
}

}  // namespace vorlin
