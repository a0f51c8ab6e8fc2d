#include "text/text_index.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace vorlin {
namespace {

// Every text is found at the position it was first stored at, across the index growing
// from nothing, and only texts stored before are found.
TEST(TextIndex, FindsEachTextAtItsFirstPosition) {
  std::vector<std::string> texts;
  for (int k = 0; k < 5000; ++k) texts.push_back("t" + std::to_string(k % 1700));
  texts.push_back("");
  texts.push_back("");
  TextIndex index;  // no room asked for: it grows as it fills
  const auto textAt = [&texts](std::size_t at) -> std::string_view { return texts[at]; };
  for (std::size_t k = 0; k < texts.size(); ++k) {
    const auto [at, fresh] = index.insert(texts[k], k, textAt);
    const std::size_t first = k < 1700 ? k : k < 5000 ? k % 1700 : 5000;
    EXPECT_EQ(at, first) << texts[k];
    EXPECT_EQ(fresh, at == k) << texts[k];
  }
  EXPECT_EQ(index.size(), 1701u);
}

}  // namespace
}  // namespace vorlin
