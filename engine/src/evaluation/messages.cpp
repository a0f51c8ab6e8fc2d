/*
 * Expands the message catalogue into a table in the same order as the `Msg` enum, so an id is its
 * row's index; errors pair that row's code with its filled-in text.
 */
#include "evaluation/messages.hpp"

#include "testing.hpp"

#include <iterator>

namespace vorlin {
namespace {

constexpr MessageEntry kMessages[] = {
#define VORLIN_MESSAGE(name, code, text) {Msg::name, #name, ErrorCode::code, text},
#include "evaluation/messages.def"
#undef VORLIN_MESSAGE
};

}  // namespace

const MessageEntry* messageTable(std::size_t* count) {
  *count = std::size(kMessages);
  return kMessages;
}

const MessageEntry& messageEntry(Msg id) { return kMessages[static_cast<std::size_t>(id)]; }

std::string messageText(Msg id, std::initializer_list<std::string_view> args) {
  std::string_view text = messageEntry(id).text;
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A hole is one digit in braces; anything else, such as "{10}", is copied as it stands.
    if (text[i] == '{' && i + 2 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9' &&
        text[i + 2] == '}') {
      std::size_t k = static_cast<std::size_t>(text[i + 1] - '0');
      // A hole without an argument vanishes: "{0}{1}" given only "x" becomes "x".
      if (k < args.size()) out.append(*(args.begin() + k));
      // Stops on the closing brace, which the loop's own step then passes.
      i += 2;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

EngineError message(Msg id, std::initializer_list<std::string_view> args) {
  return EngineError{messageEntry(id).code, messageText(id, args)};
}

}  // namespace vorlin
