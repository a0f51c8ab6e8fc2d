/*
 * Pins the word tables of the sheet language, the look-ups over them and the finder of multi-word
 * names. Each table is flattened to a list of short texts and compared as a whole, so a missing,
 * extra or moved entry fails. The look-ups are then asked for the members of four tables and for
 * near misses. The test of multi-word names fills an object of its own, and the tests share no
 * changing state, so their order doesn't matter.
 */
#include "text/words.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "text/spaced_names.hpp"
#include "vorlin/unicode.hpp"

namespace vorlin {
namespace {

// Cuts at blanks and drops empty pieces: "a  b " gives "a" and "b". A list may run over several
// adjacent string literals, but each except the last must end with a blank, or two words fuse at
// the seam.
std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t blank = s.find(' ', i);
    // The last piece ends with the text; `i` then becomes size + 1, which ends the loop.
    if (blank == std::string::npos) blank = s.size();
    if (blank > i) out.push_back(s.substr(i, blank - i));
    i = blank + 1;
  }
  return out;
}

// `word` turns an entry into anything a std::string can be built from. emplace_back is needed here
// because a string_view converts to std::string only explicitly.
template <class Table, class Word>
std::vector<std::string> wordsOf(const Table& table, Word word) {
  std::vector<std::string> out;
  for (const auto& e : table) out.emplace_back(word(e));
  return out;
}
auto plain = [](std::string_view w) { return w; };
auto entryWord = [](const auto& e) { return e.word; };

// Members in the order the language defines them.
TEST(Words, TablesHoldExactlyTheirMembers) {
  EXPECT_EQ(
      wordsOf(functionNames, plain),
      split("round floor ceil trunc abs sqrt cbrt pow mod ln log log2 log10 exp fact sin cos "
            "tan asin acos atan sinh cosh tanh arcsin arccos arctan root fromunix sum avg "
            "average mean min max median compound pmt loan pv fv monthly annual tax tip pretax"));
  // A word added to both the table and the list above still fails here until the count is raised.
  EXPECT_EQ(std::size(functionNames), 46u);

  EXPECT_EQ(
      wordsOf(reservedWords, plain),
      split("sum total avg average mean min max median mod x in into to as of off on per from "
            "after before ago prev today now time tomorrow yesterday people settle for noon "
            "midnight"));
  EXPECT_EQ(std::size(reservedWords), 33u);

  // The forbidden names must start with the reserved words in their own order, followed by 13
  // more: 33 + 13 = 46. A newly reserved word therefore has to enter both tables.
  std::vector<std::string> forbidden = wordsOf(reservedWords, plain);
  for (const std::string& w : split("times mul multiplied divide divided plus minus subtract and "
                                    "with without by xor"))
    forbidden.push_back(w);
  EXPECT_EQ(wordsOf(nameForbiddenWords, plain), forbidden);
  EXPECT_EQ(std::size(nameForbiddenWords), 46u);

  // Functions left out here, such as pow and root, still count as function names; the "pow" row
  // further down checks that the two look-ups differ.
  EXPECT_EQ(wordsOf(bareArgFunctions, plain),
            split("sqrt cbrt abs ln log log2 log10 exp fact sin cos tan asin acos atan arcsin "
                  "arccos arctan sinh cosh tanh round floor ceil trunc"));
  EXPECT_EQ(std::size(bareArgFunctions), 25u);

  EXPECT_EQ(wordsOf(softOperatorWords, plain), split("and with without"));
}

// Each entry is joined as word>meaning without a blank, since split would cut it in two. Several
// words may share a meaning: avg, average and mean all give avg.
TEST(Words, TablesWithMeanings) {
  std::vector<std::string> aggregates;
  for (const WordMeaning& e : aggregateWords)
    aggregates.push_back(std::string(e.word) + ">" + std::string(e.meaning));
  EXPECT_EQ(aggregates, split("sum>sum total>total avg>avg average>avg mean>avg min>min max>max "
                              "median>median"));

  std::vector<std::string> formats;
  for (const WordMeaning& e : formatWords)
    formats.push_back(std::string(e.word) + ">" + std::string(e.meaning));
  EXPECT_EQ(formats, split("hex>hex hexadecimal>hex binary>bin bin>bin octal>oct oct>oct sci>sci "
                           "scientific>sci percent>pct"));

  std::vector<std::string> scales;
  // The cast gives plain digits; std::to_string would write a double as 1000.000000.
  for (const ScaleWord& e : scaleWords)
    scales.push_back(std::string(e.word) + ">" + std::to_string(static_cast<long long>(e.factor)));
  EXPECT_EQ(scales, split("thousand>1000 million>1000000 mn>1000000 billion>1000000000 "
                          "bn>1000000000 trillion>1000000000000"));

  // Writes the sign and the rule about a following "by": nothing for None, "+by" for Required and
  // "+by?" for what remains. So "divided" gives "divided>/+by" and "divide" gives "divide>/+by?".
  auto describe = [](const OperatorWord& e) {
    const char* by = e.by == ByRule::None ? "" : e.by == ByRule::Required ? "+by" : "+by?";
    return std::string(e.word) + ">" + e.op + by;
  };
  EXPECT_EQ(wordsOf(multiplicativeWords, describe),
            split("times>* mul>* multiplied>*+by divide>/+by? divided>/+by"));
  EXPECT_EQ(wordsOf(additiveWords, describe),
            split("plus>+ minus>- subtract>- and>+ with>+ without>-"));
}

TEST(Words, SignTables) {
  std::string signs;
  // Signs are written as code numbers because some look alike in print: 45, 8722 and 8211 are
  // three different dashes that all mean "-".
  for (const OperatorSign& s : operatorSigns) {
    signs += std::to_string(s.sign) + ">" + std::string(s.text) + " ";
  }
  // + - − – * × · / ÷ ^ ( ) % , ; ! = & |
  EXPECT_EQ(signs,
            "43>+ 45>- 8722>- 8211>- 42>* 215>* 183>* 47>/ 247>/ 94>^ 40>( 41>) 37>% 44>, 59>; "
            "33>! 61>= 38>& 124>| ");
  // This has to stop the test on failure, as the lines below index three pairs.
  ASSERT_EQ(std::size(quotePairs), 3u);
  EXPECT_EQ(quotePairs[0].open, u'"');
  EXPECT_EQ(quotePairs[0].close, u'"');
  EXPECT_EQ(quotePairs[1].open, u'\u201C');
  EXPECT_EQ(quotePairs[1].close, u'\u201D');
  // U+201C closes this pair but opens the one before, so a quote sign alone doesn't tell which end
  // it marks.
  EXPECT_EQ(quotePairs[2].open, u'\u201E');
  EXPECT_EQ(quotePairs[2].close, u'\u201C');
  EXPECT_EQ(operatorSignText(u'\u00F7'), "/");
  EXPECT_EQ(operatorSignText(u'<'), std::nullopt);
}

// Every member is found in any case, and nothing else is.
TEST(Words, LookUpsIgnoreCase) {
  for (std::string_view w : functionNames) {
    EXPECT_TRUE(isFunctionName(w)) << w;
    std::string upper(w);
    // std::toupper is undefined for negative values, hence the step through unsigned char.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(isFunctionName(upper)) << upper;
  }
  // These three tables are asked only in their stored spelling; rows such as "X", "By" and "Sqrt"
  // below cover the other cases.
  for (std::string_view w : reservedWords) EXPECT_TRUE(isReservedWord(w)) << w;
  for (std::string_view w : nameForbiddenWords) EXPECT_TRUE(isNameForbiddenWord(w)) << w;
  for (std::string_view w : bareArgFunctions) EXPECT_TRUE(isBareArgFunction(w)) << w;

  struct Row {
    std::string word;
    // The flags are independent look-ups, except that a reserved word must also be forbidden as a
    // name. "SUM" is function, reserved and forbidden at once, while "By" is only forbidden.
    bool function, reserved, forbidden, bareArg, soft;
  };
  const std::vector<Row> rows = {
      {"Sqrt", true, false, false, true, false},
      {"SUM", true, true, true, false, false},
      {"Total", false, true, true, false, false},
      {"pow", true, false, false, false, false},
      {"X", false, true, true, false, false},
      {"By", false, false, true, false, false},
      {"AND", false, false, true, false, true},
      {"With", false, false, true, false, true},
      {"sqrts", false, false, false, false, false},
      {"", false, false, false, false, false},
      {"hexadecimal", false, false, false, false, false},
      // U+0130 lower-cases to "i" (simple mapping): the word "in".
      {"\xC4\xB0N", false, true, true, false, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(isFunctionName(r.word), r.function) << r.word;
    EXPECT_EQ(isReservedWord(r.word), r.reserved) << r.word;
    EXPECT_EQ(isNameForbiddenWord(r.word), r.forbidden) << r.word;
    EXPECT_EQ(isBareArgFunction(r.word), r.bareArg) << r.word;
    EXPECT_EQ(isSoftOperatorWord(r.word), r.soft) << r.word;
  }

  EXPECT_EQ(aggregateOf("Average"), "avg");
  EXPECT_EQ(aggregateOf("MEAN"), "avg");
  // Whole words count: "total" is a member, "totals" is not.
  EXPECT_EQ(aggregateOf("totals"), std::nullopt);
  EXPECT_EQ(formatOf("HexaDecimal"), "hex");
  EXPECT_EQ(formatOf("Percent"), "pct");
  EXPECT_EQ(formatOf("%"), std::nullopt);
  EXPECT_EQ(scaleWordValue("BN"), 1e9);
  EXPECT_EQ(scaleWordValue("M"), std::nullopt);  // the capital M is the token service's

  EXPECT_EQ(multiplicativeWord("Divided")->by, ByRule::Required);
  // "plus" is an operator word, but of the additive table; neither look-up answers for the other.
  EXPECT_EQ(multiplicativeWord("plus"), std::nullopt);
  EXPECT_EQ(additiveWord("WITHOUT")->op, '-');
  // A word far longer than any member must simply miss.
  EXPECT_EQ(additiveWord(std::string(200, 'a')), std::nullopt);
}

// ---------------------------------------------------------------- multi-word names

TEST(SpacedNames, NamesFoundInALine) {
  // The names overlap on purpose: "cost item 1" is the start of "cost item 12", and "big cost" of
  // "big cost item". A match must not stop inside a longer number or word.
  SpacedNames names;
  for (const char* n : {"monthly rent", "big cost", "big cost item", "cost item 1", "cost item 12",
                        "cost item 2", "my rate%", "größe alt", "single"})
    names.add(n);
  EXPECT_EQ(names.size(), 8u);  // a single word is no multi-word name
  struct Row {
    const char16_t* text;
    // Names come back as they were added, with single blanks, whatever the spacing of the line.
    // They don't follow the line's order: "cost item 12 - cost item 1" gives "cost item 1" first.
    // A name is listed once.
    std::vector<std::string> found;
  };
  const Row rows[] = {
      {u"monthly rent × 12", {"monthly rent"}},
      {u"monthly   rent", {"monthly rent"}},
      {u"monthly\trent+1", {"monthly rent"}},
      {u"Monthly rent", {}},     // case counts
      {u"monthly rentals", {}},  // no letter right after the last word
      {u"xmonthly rent", {}},    // nor right before the first
      {u"monthlyrent", {}},      // white space between the words
      {u"big cost item + big cost", {"big cost", "big cost item"}},
      {u"cost item 12 - cost item 1", {"cost item 1", "cost item 12"}},
      {u"cost item 123", {}},
      {u"cost item 2=5", {"cost item 2"}},
      {u"my rate% of 40", {"my rate%"}},  // a last word with a sign in it
      {u"größe  alt", {"größe alt"}},
      {u"big cost_x", {}},
      {u"// monthly rent in a comment", {"monthly rent"}},
  };
  for (const Row& r : rows) EXPECT_EQ(names.namesIn(r.text), r.found) << utf16ToUtf8(r.text);
}

}  // namespace
}  // namespace vorlin
