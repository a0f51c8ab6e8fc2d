// Named access to the message catalogue (messages.def).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "vorlin/error.hpp"

namespace vorlin {

enum class Msg {
#define VORLIN_MESSAGE(name, code, text) name,
#include "evaluation/messages.def"
#undef VORLIN_MESSAGE
};

struct MessageEntry {
  Msg id;
  std::string_view name;
  ErrorCode code;
  std::string_view text;  // with "{0}"-style holes
};

const MessageEntry& messageEntry(Msg id);

// The sentence with its holes filled: "{0}" takes the first argument, and so on.
std::string messageText(Msg id, std::initializer_list<std::string_view> args = {});

// The error for a catalogue row.
EngineError message(Msg id, std::initializer_list<std::string_view> args = {});
inline CalcError calcError(Msg id, std::initializer_list<std::string_view> args = {}) {
  return CalcError{message(id, args)};
}
inline ParseError parseError(Msg id, std::initializer_list<std::string_view> args = {}) {
  return ParseError{message(id, args)};
}

}  // namespace vorlin
