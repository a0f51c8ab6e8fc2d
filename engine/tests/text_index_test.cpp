#include "text/text_index.hpp"

#include <gtest/gtest.h>

#include <random>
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

// Erasing moves later entries of a run of slots back into the hole: every text left is
// still found, every text erased is not, and an erased text can be stored again.
TEST(TextIndex, ErasedTextsGoAndTheOthersStay) {
  std::vector<std::string> texts;
  for (int k = 0; k < 3000; ++k) texts.push_back("tag" + std::to_string(k));
  const auto textAt = [&texts](std::size_t at) -> std::string_view { return texts[at]; };
  TextIndex index;
  for (std::size_t k = 0; k < texts.size(); ++k) index.insert(texts[k], k, textAt);
  std::mt19937 random(17);
  std::vector<bool> erased(texts.size());
  for (int n = 0; n < 1200; ++n) {
    const std::size_t k = random() % texts.size();
    if (!erased[k]) index.erase(texts[k], k);
    erased[k] = true;
  }
  std::size_t left = 0;
  for (std::size_t k = 0; k < texts.size(); ++k) {
    if (erased[k]) {
      EXPECT_FALSE(index.find(texts[k], textAt)) << texts[k];
    } else {
      EXPECT_EQ(index.find(texts[k], textAt), k) << texts[k];
      ++left;
    }
  }
  EXPECT_EQ(index.size(), left);
  for (std::size_t k = 0; k < texts.size(); ++k)
    EXPECT_EQ(index.insert(texts[k], k, textAt).first, k) << texts[k];
  EXPECT_EQ(index.size(), texts.size());
}

// A set keeps each text once, in the order they first came.
TEST(TextSet, KeepsEachTextOnceInOrder) {
  TextSet set;
  EXPECT_TRUE(set.empty());
  std::vector<std::string> first;
  for (int k = 0; k < 3000; ++k) {
    const std::string text = "t" + std::to_string((k * 7) % 1000);
    const auto [place, fresh] = set.insert(text);
    if (fresh) first.push_back(text);
    EXPECT_EQ(set.texts()[place], text);
  }
  EXPECT_EQ(set.size(), 1000u);
  EXPECT_EQ(std::vector<std::string>(set.begin(), set.end()), first);
  EXPECT_TRUE(set.contains("t999"));
  EXPECT_FALSE(set.contains("t1000"));
  EXPECT_FALSE(set.insert("t0").second);
}

}  // namespace
}  // namespace vorlin
