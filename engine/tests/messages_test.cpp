/*
 * Checks the table of user messages: holes are filled from the given arguments, and the rows stay
 * well formed.
 */
#include "evaluation/messages.hpp"
#include "testing.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vorlin {
namespace {

TEST(Messages, HolesAreFilledInOrder) {
  EXPECT_EQ(messageText(Msg::NoRate, {"EUR"}), "There's no exchange rate for EUR.");
  EngineError e = message(Msg::NoRates);
  EXPECT_EQ(e.code, ErrorCode::NoRates);
  EXPECT_EQ(e.message, "Exchange rates haven't loaded yet.");
}

TEST(Messages, EveryRowIsOneSentenceWithAUniqueName) {
  std::size_t n = 0;
  const MessageEntry* rows = messageTable(&n);
  std::set<std::string> names;
  for (std::size_t i = 0; i < n; ++i) {
    // A row's id must equal its index, so the table has to follow the order of Msg.
    EXPECT_EQ(static_cast<std::size_t>(rows[i].id), i);
    EXPECT_TRUE(names.insert(std::string(rows[i].name)).second) << rows[i].name;
    // back() on an empty text is undefined, so the test stops here first.
    ASSERT_FALSE(rows[i].text.empty());
    char last = rows[i].text.back();
    EXPECT_TRUE(last == '.' || last == '?' || last == '!') << rows[i].name;
  }
}

}  // namespace
}  // namespace vorlin
