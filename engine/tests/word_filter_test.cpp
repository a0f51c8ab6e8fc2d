#include "text/word_filter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vorlin {
namespace {

TEST(WordMap, FindsOnlyTheWordsEntered) {
  WordMap<int, std::string> map;
  map.tryEmplace("per", 1);
  map.tryEmplace("per", 2);  // already in: the first value stays
  map.assign("from", 3);
  map.assign("from", 4);  // replaced
  map.tryEmplace("", 5);
  map.tryEmplace(std::string(63, 'a'), 6);
  struct Row {
    std::string word;
    int value;  // 0: not in
  };
  const Row rows[] = {
      {"per", 1},
      {"from", 4},
      {"", 5},
      {std::string(63, 'a'), 6},
      {"pet", 0},                 // first byte and length of "per"
      {"Per", 0},                 // case counts
      {"fro", 0},                 // a prefix
      {std::string(64, 'a'), 0},  // lengths past 62 share one mark of the filter
      {std::string(62, 'a'), 0},
      {"x", 0},
  };
  for (const Row& r : rows) {
    const int* found = map.find(r.word);
    if (r.value == 0) {
      EXPECT_EQ(found, nullptr) << r.word;
      continue;
    }
    ASSERT_NE(found, nullptr) << r.word;
    EXPECT_EQ(*found, r.value) << r.word;
  }
}

}  // namespace
}  // namespace vorlin
