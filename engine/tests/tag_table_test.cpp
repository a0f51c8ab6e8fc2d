#include "evaluation/tag_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlin {
namespace {

std::vector<std::string> tagsOf(const TagTable& table) {
  std::vector<std::string> out;
  table.forEach([&out](const TagTable::Entry& e) { out.push_back(e.first); });
  return out;
}

// The run keeps the entries' addresses (and the aggregates key their orders by a list's
// address): an entry stays where it is however far the table grows.
TEST(TagTable, EntriesStayPutAsTheTableGrows) {
  TagTable table;
  std::vector<const TagTable::Entry*> at;
  for (int k = 0; k < 5000; ++k) {
    const auto [entry, fresh] = table.tryEmplace("t" + std::to_string(k));
    EXPECT_TRUE(fresh);
    entry->second.values.push_back(plainNumber(k));
    at.push_back(entry);
  }
  for (int k = 0; k < 5000; ++k) {
    const std::string tag = "t" + std::to_string(k);
    EXPECT_EQ(table.tryEmplace(tag).first, at[k]) << tag;
    ASSERT_EQ(table.find(tag), static_cast<std::size_t>(k)) << tag;
    EXPECT_EQ(&table.at(static_cast<std::size_t>(k)), at[k]) << tag;
  }
  EXPECT_EQ(table.size(), 5000u);
  EXPECT_EQ(table.find("t5000"), TagTable::npos);
  EXPECT_EQ(table.values("t5000"), nullptr);

  std::vector<std::size_t> last;
  for (std::size_t k = 3000; k < 5000; ++k) last.push_back(k);
  table.erase(last);
  EXPECT_EQ(table.size(), 3000u);
  EXPECT_EQ(table.find("t2999"), 2999u);
  EXPECT_EQ(table.find("t3000"), TagTable::npos);
  EXPECT_TRUE(table.tryEmplace("t4999").second);
  EXPECT_EQ(table.find("t4999"), 3000u);
  EXPECT_EQ(&table.at(17), at[17]);
}

// Erasing keeps the order of the others and finds them again; erased tags can come back,
// at the end.
TEST(TagTable, ErasingKeepsTheRestInOrder) {
  TagTable table;
  for (const char* tag : {"a", "b", "c", "d", "e"}) table[tag].values.push_back(plainNumber(1));
  table.erase({3, 4});  // the last ones
  EXPECT_EQ(tagsOf(table), (std::vector<std::string>{"a", "b", "c"}));
  table.erase({0, 2});  // others
  EXPECT_EQ(tagsOf(table), (std::vector<std::string>{"b"}));
  EXPECT_EQ(table.find("b"), 0u);
  EXPECT_EQ(table.find("a"), TagTable::npos);
  ASSERT_NE(table.values("b"), nullptr);
  EXPECT_EQ(table.values("b")->values.size(), 1u);
  table["a"];
  table["d"];
  EXPECT_EQ(tagsOf(table), (std::vector<std::string>{"b", "a", "d"}));
  EXPECT_EQ(table.find("d"), 2u);

  TagTable copy = table;
  copy["z"];
  EXPECT_EQ(tagsOf(table), (std::vector<std::string>{"b", "a", "d"}));
  EXPECT_EQ(tagsOf(copy), (std::vector<std::string>{"b", "a", "d", "z"}));
  TagTable moved = std::move(copy);
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): left empty on purpose
  EXPECT_EQ(copy.find("z"), TagTable::npos);
  EXPECT_EQ(moved.find("z"), 3u);
}

}  // namespace
}  // namespace vorlin
