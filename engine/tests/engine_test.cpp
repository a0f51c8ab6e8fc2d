#include "vorlin/engine.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testing.hpp"
#include "vorlin/unicode.hpp"

namespace vorlin {
namespace {

using Lines = std::vector<std::u16string>;

EngineOptions baseOptions() {
  EngineOptions o;
  o.currency = "EUR";
  o.now = 1718000000000;  // 2024-06-10
  o.me = "Ana";
  auto rates = std::make_shared<Rates>();
  rates->base = "USD";
  rates->rates = {{"EUR", 0.5}, {"GBP", 0.25}};
  o.rates = rates;
  return o;
}

std::u16string u(const std::string& s) { return utf8ToUtf16(s); }

// A sheet of `n` lines that uses every piece of run state: variables (one of several
// words), prev, blocks and their sums, totals, tags, payers, people and settle lines.
Lines sampleSheet(std::size_t n) {
  Lines lines;
  for (std::size_t i = 0; lines.size() < n; ++i) {
    const std::string k = std::to_string(i);
    switch (i % 16) {
      case 0: lines.push_back(u("base" + k + " = " + std::to_string(i % 7 + 1) + " USD")); break;
      case 1: lines.push_back(u("monthly rent = " + std::to_string(100 + i))); break;
      case 2: lines.push_back(u("monthly rent × 2 #home")); break;
      case 3: lines.push_back(u("prev + 1")); break;
      case 4: lines.push_back(u("lunch 12 EUR @Ana #food")); break;
      case 5: lines.push_back(u("taxi 9 USD @Ben for Ana, Ben")); break;
      case 6: lines.push_back(u("2 h @Cy #work")); break;
      case 7: lines.push_back(u("sum")); break;
      case 8: lines.push_back(u""); break;
      case 9: lines.push_back(u("people @Ana @Ben @me")); break;
      case 10: lines.push_back(u("sum #food")); break;
      case 11: lines.push_back(u("total")); break;
      case 12: lines.push_back(u(i % 32 == 12 ? "settle in USD" : "settle")); break;
      case 13: lines.push_back(u("3 km + 400 m #work")); break;
      case 14: lines.push_back(u("avg")); break;
      case 15: lines.push_back(u("// note " + k)); break;
    }
  }
  return lines;
}

TEST(Engine, LineBreaks) {
  struct Row {
    std::u16string text;
    std::size_t lines;
    LineKind last;
  };
  const Row rows[] = {
      {u"", 1, LineKind::Empty},      {u"5\n", 2, LineKind::Empty}, {u"5\r\n6", 2, LineKind::Value},
      {u"5\r\n", 2, LineKind::Empty}, {u"a\rb", 1, LineKind::Text}, {u"1\n\n2", 3, LineKind::Value},
  };
  for (const Row& row : rows) {
    const SheetResult r = evaluateSheet(row.text, EngineOptions{});
    ASSERT_EQ(r.lines.size(), row.lines) << utf16ToUtf8(row.text);
    EXPECT_EQ(r.lines.back()->kind, row.last) << utf16ToUtf8(row.text);
  }
  const SheetResult empty = evaluateSheet(std::u16string(), EngineOptions{});
  EXPECT_TRUE(empty.tags.empty());
  EXPECT_TRUE(empty.people.empty());
  EXPECT_FALSE(empty.split);
  // A carriage return left in a line counts as white space there.
  EXPECT_EQ(evaluateSheet(std::u16string(u"5\r"), EngineOptions{}).lines[0]->answer->text, "5");
}

TEST(Engine, ListOfLinesIsTakenAsItIs) {
  const SheetResult r = evaluateSheet(Lines{u"5\n6", u"sum"}, EngineOptions{});
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0]->kind, LineKind::Error);
}

TEST(Engine, ParseCachesHoldTheCurrentLines) {
  Engine engine;
  const EngineOptions o = baseOptions();
  engine.evaluate(Lines{u"4 km", u"4 km", u"4 km", u"sum"}, o);
  EXPECT_EQ(engine.lastLinesParsed(), 2u);  // identical texts share one parse
  engine.evaluate(Lines{u"4 km", u"5 km", u"4 km", u"sum"}, o);
  EXPECT_EQ(engine.lastLinesParsed(), 1u);
  // "5 km" left the sheet and the cache with it; "4 km" stayed throughout.
  engine.evaluate(Lines{u"sum", u"4 km"}, o);
  EXPECT_EQ(engine.lastLinesParsed(), 0u);
  engine.evaluate(Lines{u"5 km"}, o);
  EXPECT_EQ(engine.lastLinesParsed(), 1u);
  engine.evaluate(Lines{u"4 km"}, o);
  EXPECT_EQ(engine.lastLinesParsed(), 1u);
}

TEST(Engine, MultiWordNamesUseTheSecondCache) {
  Engine engine;
  const EngineOptions o = baseOptions();
  const Lines sheet{u"car cost = 5", u"car cost * 2", u"car cost * 2"};
  SheetResult r = engine.evaluate(sheet, o);
  EXPECT_EQ(r.lines[1]->answer->text, "10");
  EXPECT_EQ(r.lines[2]->answer->text, "10");
  EXPECT_EQ(engine.lastLinesParsed(), 3u);  // two texts, and one re-parse shared by both
  EngineOptions later = o;
  later.now += 1;
  r = engine.evaluate(sheet, later);
  EXPECT_EQ(engine.lastLinesParsed(), 0u);
}

// A line taken over from the previous run counts into each of its tags once, however often
// a tag is written, as in a fresh evaluation; and a checkpoint holds every tag counted into.
TEST(Engine, TagsTakenOverCountAsInAFreshRun) {
  Engine engine;
  EngineOptions o = baseOptions();
  Lines sheet(600, u"1 EUR #x");
  sheet[0] = u"5 EUR #a #b #a #A";
  sheet[300] = u"2 EUR #a #c #c";
  sheet.back() = u"sum #a";
  engine.evaluate(sheet, o);
  const auto totals = [](const SheetResult& r) {
    std::string out;
    for (const TagTotal& t : r.tags) out += t.tag + "=" + (t.total ? t.total->text : "-") + " ";
    return out + r.lines.back()->answer->text;
  };
  // The same tags on the edited line keep the lists and write only their totals again.
  for (const char16_t* edit : {u"3 EUR #b", u"9 m #b", u"9 EUR #b", u"4 EUR #c #b #c"}) {
    sheet[450] = edit;
    o.now += 1000;
    EXPECT_EQ(totals(engine.evaluate(sheet, o)), totals(evaluateSheet(sheet, o)))
        << utf16ToUtf8(edit);
  }
  EXPECT_EQ(totals(engine.evaluate(sheet, o)),
            "a=7.00 EUR b=9.00 EUR x=596.00 EUR c=6.00 EUR 7.00 EUR");
}

// A tag written twice on a line counts the line's value once, on a short line of tags and
// on a long one alike.
TEST(Engine, ATagWrittenTwiceCountsOnce) {
  for (const char16_t* line :
       {u"2 EUR #a #b #A", u"2 EUR #b #c #d #e #f #g #h #i #j #k #a #l #A #m"}) {
    const SheetResult r = evaluateSheet(Lines{line, u"1 EUR #a", u"sum #a"}, baseOptions());
    EXPECT_EQ(r.lines.back()->answer->text, "3.00 EUR") << utf16ToUtf8(line);
    const auto a =
        std::find_if(r.tags.begin(), r.tags.end(), [](const TagTotal& t) { return t.tag == "a"; });
    ASSERT_NE(a, r.tags.end());
    EXPECT_EQ(a->total->text, "3.00 EUR") << utf16ToUtf8(line);
  }
}

// Tags whose totals have the same number but not the same kind of amount each show their
// own answer, however they follow one another.
TEST(Engine, TagTotalsOfEqualNumbersKeepTheirOwnKind) {
  const SheetResult r =
      evaluateSheet(Lines{u"5 EUR #a #b", u"5 USD #c", u"5 #d", u"5% #e", u"5 km #f", u"5 EUR #g",
                          u"5 m #h", u"5000 m #i", u"-0 EUR #j", u"0 EUR #k", u"0x5 #l"},
                    baseOptions());
  std::string out;
  for (const TagTotal& t : r.tags) out += t.tag + "=" + (t.total ? t.total->text : "-") + " ";
  EXPECT_EQ(out,
            "a=5.00 EUR b=5.00 EUR c=5.00 USD d=5 e=- f=5 km g=5.00 EUR h=5 m i=5,000 m "
            "j=0.00 EUR k=0.00 EUR l=5 ");
}

// A line of more tags than a checkpoint takes is followed by one of its own: an edit below
// it starts there, with the tags as that line left them, instead of counting the line's
// value into each of its tags again.
TEST(Engine, AnEditBelowALineOfManyTagsStartsAfterIt) {
  std::string many = "5 EUR";
  for (int k = 0; k < 1500; ++k) many += " #m" + std::to_string(k);
  Lines sheet{u(many), u"sum #m3", u"2 EUR #m3 #n", u"sum #m3", u"avg #m3", u"total #n"};
  for (int k = 0; k < 20; ++k) sheet.push_back(u"1 EUR #n #m1499");
  sheet.push_back(u"sum #m1499");
  const auto same = [](const Lines& lines, const EngineOptions& o, Engine& engine) {
    EXPECT_EQ(sheetResultText(engine.evaluate(lines, o)), sheetResultText(evaluateSheet(lines, o)));
  };
  Engine engine;
  EngineOptions o = baseOptions();
  engine.evaluate(sheet, o);
  sheet[2] = u"7 EUR #m3 #n";
  same(sheet, o, engine);
  EXPECT_EQ(engine.lastResumePoint(), 1u);
  // With a new `now` on every edit, as the editor evaluates.
  for (const char16_t* edit : {u"7 EUR #m9", u"#m3 #m1499 3 EUR", u"", u"sum #m9"}) {
    sheet[2] = edit;
    o.now += 1000;
    same(sheet, o, engine);
  }
  sheet.erase(sheet.begin() + 2);
  o.now += 1000;
  same(sheet, o, engine);
  sheet.insert(sheet.begin() + 1, u"4 EUR #m0 #m7");
  o.now += 1000;
  same(sheet, o, engine);
  sheet[0] = u"3 EUR #m3";
  o.now += 1000;
  same(sheet, o, engine);
}

TEST(Engine, NewNowEvaluatesEverythingAgain) {
  Engine engine;
  EngineOptions o = baseOptions();
  const Lines sheet{u"today", u"now"};
  SheetResult first = engine.evaluate(sheet, o);
  o.now += 86'400'000 + 3'600'000;
  SheetResult second = engine.evaluate(sheet, o);
  EXPECT_EQ(engine.lastResumePoint(), 0u);
  EXPECT_EQ(second.lines[0]->answer->text, evaluateSheet(sheet, o).lines[0]->answer->text);
  EXPECT_NE(first.lines[0]->answer->text, second.lines[0]->answer->text);
  EXPECT_NE(first.lines[1]->answer->text, second.lines[1]->answer->text);
}

TEST(Engine, ResumePoints) {
  const Lines sheet = sampleSheet(600);
  const EngineOptions o = baseOptions();
  struct Row {
    const char* what;
    std::function<void(Lines&, EngineOptions&)> change;
    std::size_t resumesAt;
  };
  const Row rows[] = {
      {"unchanged", [](Lines&, EngineOptions&) {}, 512},
      {"line 300 changed", [](Lines& l, EngineOptions&) { l[300] = u"77"; }, 256},
      {"line 511 changed", [](Lines& l, EngineOptions&) { l[511] = u"77"; }, 256},
      {"line 512 changed", [](Lines& l, EngineOptions&) { l[512] = u"77"; }, 512},
      {"line 100 changed", [](Lines& l, EngineOptions&) { l[100] = u"77"; }, 0},
      {"only now", [](Lines&, EngineOptions& x) { x.now += 1; }, 0},
      {"equal rates in a new object",
       [](Lines&, EngineOptions& x) { x.rates = std::make_shared<Rates>(*x.rates); }, 0},
      {"me", [](Lines&, EngineOptions& x) { x.me = "Ben"; }, 0},
      {"units spelled per kind but equal",
       [](Lines&, EngineOptions& x) { x.units = UnitsPreference(UnitsPreference::PerKind{}); },
       512},
  };
  for (const Row& row : rows) {
    Engine engine;
    engine.evaluate(sheet, o);
    Lines edited = sheet;
    EngineOptions options = o;
    row.change(edited, options);
    const SheetResult r = engine.evaluate(edited, options);
    EXPECT_EQ(engine.lastResumePoint(), row.resumesAt) << row.what;
    EXPECT_EQ(sheetResultText(r), sheetResultText(evaluateSheet(edited, options))) << row.what;
  }
  // A sheet of at most 256 lines is always evaluated whole.
  Engine small;
  const Lines short_ = sampleSheet(256);
  small.evaluate(short_, o);
  small.evaluate(short_, o);
  EXPECT_EQ(small.lastResumePoint(), 0u);
}

// Resuming gives exactly what a fresh evaluation of the new text gives.
TEST(Engine, IncrementalEqualsFull) {
  const Lines sheet = sampleSheet(900);
  struct Row {
    const char* what;
    std::function<void(Lines&)> edit;
  };
  const Row rows[] = {
      {"a variable used far below", [](Lines& l) { l[528] = u"base528 = 100 USD"; }},
      {"a multi-word variable", [](Lines& l) { l[529] = u"monthly rent = 1"; }},
      {"a multi-word variable that fails", [](Lines& l) { l[529] = u"monthly rent = 1 / 0"; }},
      {"a new multi-word name",
       [](Lines& l) {
         l[520] = u"car cost = 40";
         l[700] = u"car cost * 3";
       }},
      {"a multi-word name removed", [](Lines& l) { l[513] = u"monthly rents = 7"; }},
      {"prev", [](Lines& l) { l[530] = u"1000"; }},
      {"a blank line splits a block", [](Lines& l) { l[532] = u""; }},
      {"a blank line removed", [](Lines& l) { l[536] = u"5"; }},
      {"a tag", [](Lines& l) { l[532] = u"lunch 1000 EUR @Ana #work"; }},
      {"a payer", [](Lines& l) { l[533] = u"taxi 90 USD @Dee"; }},
      {"people", [](Lines& l) { l[521] = u"people @Ana @Eve"; }},
      {"the settle code", [](Lines& l) { l[524] = u"settle in GBP"; }},
      {"the last settle line", [](Lines& l) { l[892] = u"settle in USD"; }},
      {"three lines deleted at the top", [](Lines& l) { l.erase(l.begin(), l.begin() + 3); }},
      {"a line inserted at the top", [](Lines& l) { l.insert(l.begin(), u"5"); }},
      {"shrunk to 600 lines", [](Lines& l) { l.resize(600); }},
      {"shrunk to 512 lines", [](Lines& l) { l.resize(512); }},
      {"shrunk to 257 lines", [](Lines& l) { l.resize(257); }},
      {"shrunk to 10 lines", [](Lines& l) { l.resize(10); }},
      {"grown",
       [](Lines& l) {
         Lines more = sampleSheet(300);
         l.insert(l.end(), more.begin(), more.end());
       }},
      {"emptied", [](Lines& l) { l.clear(); }},
  };
  const EngineOptions o = baseOptions();
  for (const Row& row : rows) {
    Engine engine;
    engine.evaluate(sheet, o);
    Lines edited = sheet;
    row.edit(edited);
    const std::string resumed = sheetResultText(engine.evaluate(edited, o));
    EXPECT_EQ(resumed, sheetResultText(evaluateSheet(edited, o))) << row.what;
    // And once more after the edit, unchanged.
    EXPECT_EQ(sheetResultText(engine.evaluate(edited, o)), resumed) << row.what;
  }
  // The editor's way: a new `now` with every edit, so nothing resumes and only the parse
  // caches and the answers of lines that read nothing but the options carry over.
  EngineOptions keystroke = o;
  Engine editor;
  editor.evaluate(sheet, keystroke);
  for (const Row& row : rows) {
    Lines edited = sheet;
    row.edit(edited);
    keystroke.now += 61'000;
    EXPECT_EQ(sheetResultText(editor.evaluate(edited, keystroke)),
              sheetResultText(evaluateSheet(edited, keystroke)))
        << row.what << " (new now)";
    EXPECT_EQ(editor.lastResumePoint(), 0u);
  }
}

// One resume after another: the first starts at a checkpoint and walks on from it; the
// second starts at the checkpoint below and must set back a tag counted into only between
// the two (here counted twice, 41 EUR for 21, when the first had made the checkpoint it
// started at again without the tags of the stretch before it).
TEST(Engine, ASecondResumeBelowTheFirstSetsItsTagsBack) {
  Lines sheet(700, u"1");
  for (std::size_t i = 300; i < 400; i += 10) sheet[i] = u"2 EUR #rent";
  const EngineOptions o = baseOptions();
  struct Row {
    const char* what;
    std::function<void(Lines&)> first, second;
  };
  const Row rows[] = {
      {"edited below 512, then below 256", [](Lines& l) { l[600] = u"5"; },
       [](Lines& l) { l[300] = u"3 EUR #rent"; }},
      {"shrunk to 552, then to 282", [](Lines& l) { l.resize(552); },
       [](Lines& l) { l.resize(282); }},
      {"edited at 512, then a line above removed", [](Lines& l) { l[512] = u"7"; },
       [](Lines& l) { l.erase(l.begin() + 270); }},
  };
  for (const Row& row : rows) {
    Engine engine;
    Lines edited = sheet;
    engine.evaluate(edited, o);
    row.first(edited);
    engine.evaluate(edited, o);
    EXPECT_EQ(engine.lastResumePoint(), 512u) << row.what;
    row.second(edited);
    const SheetResult r = engine.evaluate(edited, o);
    EXPECT_EQ(engine.lastResumePoint(), 256u) << row.what;
    EXPECT_EQ(sheetResultText(r), sheetResultText(evaluateSheet(edited, o))) << row.what;
  }
}

// The settle-up after one amount changes, again and again: payments move, come and go while
// the others stay where they were, and each time they are a fresh evaluation's; a result
// the caller still holds keeps its own payments.
TEST(Engine, PaymentsAfterAnEditAreAFreshRunsAndLeaveHeldResultsAlone) {
  Lines sheet = {u"dinner 90 EUR @Ana for Ana, Ben, Cleo, Dan, Eve", u"taxi 20 EUR @Ben",
                 u"hotel 40 EUR @Cleo", u"bus 5 EUR @Dan", u"settle up"};
  const EngineOptions o = baseOptions();
  Engine engine;
  SheetResult held = engine.evaluate(sheet, o);
  const std::vector<std::u16string> taxis = {
      u"taxi 60 EUR @Ben", u"taxi 0 EUR @Ben",   u"taxi 21 EUR @Ben", u"taxi 18 EUR @Ben",
      u"taxi 18 EUR @Eve", u"taxi 250 EUR @Ben", u"taxi 20 EUR @Ben", u"taxi 20 EUR @Ben #t"};
  for (std::size_t k = 0; k < taxis.size(); ++k) {
    const std::string heldText = sheetResultText(held);
    sheet[1] = taxis[k];
    SheetResult r = engine.evaluate(sheet, o);
    EXPECT_EQ(sheetResultText(r), sheetResultText(evaluateSheet(sheet, o))) << k;
    EXPECT_EQ(sheetResultText(held), heldText) << k;
    // Every other result is held through the next edit; the others are dropped before it,
    // and then the run writes its lists again in place.
    if (k % 2 == 0) held = std::move(r);
  }
}

// A multi-word name is known below the line that assigns it only while that line gives a
// value: whether its value changes, goes or comes back, the lines that mention the name
// read as a fresh evaluation reads them.
TEST(Engine, MultiWordNameFollowsItsAssignment) {
  Lines sheet = {u"car cost = 40", u"car = 3", u"cost = 4"};
  for (int i = 0; i < 300; ++i) sheet.push_back(u"5");
  sheet.push_back(u"car cost × 2");
  sheet.push_back(u"car cost");
  sheet.push_back(u"cost");
  EngineOptions o = baseOptions();
  Engine engine;
  engine.evaluate(sheet, o);
  for (const char16_t* assignment :
       {u"car cost = 41", u"car cost = 1 / 0", u"car cost = 1 / 0 + 1", u"car cost = 42"}) {
    sheet[0] = assignment;
    o.now += 61'000;
    EXPECT_EQ(sheetResultText(engine.evaluate(sheet, o)), sheetResultText(evaluateSheet(sheet, o)))
        << utf16ToUtf8(assignment);
  }
}

// The engine keeps its tree of multi-word names from run to run: a name whose assignment
// went away (renamed, removed, above or below the resume point) is no longer read as one,
// and a name typed again after the tree was dropped is found again.
TEST(Engine, MultiWordNamesGoneFromTheSheetAreNotFound) {
  Lines sheet = {u"monthly rent = 900", u"monthly rent × 12"};
  for (int i = 0; i < 300; ++i) sheet.push_back(u"item " + u(std::to_string(i)) + u" = 2");
  for (int i = 0; i < 300; i += 37) sheet.push_back(u"item " + u(std::to_string(i)) + u" + 1");
  sheet.push_back(u"monthly rent + 1");
  EngineOptions o = baseOptions();
  Engine engine;
  engine.evaluate(sheet, o);
  const auto same = [&](const char* what) {
    o.now += 1000;
    EXPECT_EQ(sheetResultText(engine.evaluate(sheet, o)), sheetResultText(evaluateSheet(sheet, o)))
        << what;
  };
  sheet[0] = u"monthly costs = 900";
  same("renamed at the top");
  sheet[0] = u"monthly rent = 900";
  same("renamed back");
  sheet[150] = u"item 1490 = 2";
  same("renamed in the middle");
  // Every "item" name removed: the tree holds far more names than the run registers.
  sheet.erase(sheet.begin() + 2, sheet.begin() + 302);
  same("most names removed");
  sheet.insert(sheet.begin() + 1, u"item 0 = 7");
  same("a name typed again");
}

// Edits of a whole text, one after the other on one engine, the way the editor sends them:
// the engine splits again only what changed between the texts, and takes over the lines
// whose inputs did not change. Each result equals a fresh evaluation of the same text.
TEST(Engine, TextEditsAndNewNowEqualFull) {
  auto join = [](const Lines& lines, const std::u16string& breakText) {
    std::u16string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? breakText : u"") + lines[i];
    return text;
  };
  const std::u16string sheet = join(sampleSheet(700), u"\n");
  struct Row {
    const char* what;
    std::function<std::u16string(const std::u16string&)> edit;
  };
  auto at = [](const std::u16string& t, const std::u16string& find) { return t.find(find); };
  const Row rows[] = {
      {"a digit typed",
       [&](const std::u16string& t) {
         std::u16string x = t;
         x.insert(at(x, u"lunch 12") + 7, u"9");
         return x;
       }},
      {"a line break typed",
       [&](const std::u16string& t) {
         std::u16string x = t;
         x.insert(at(x, u"taxi"), u"\n");
         return x;
       }},
      {"a line joined to the next",
       [&](const std::u16string& t) {
         std::u16string x = t;
         x.erase(at(x, u"sum #food") - 1, 1);
         return x;
       }},
      {"the first line",
       [&](const std::u16string& t) { return u"base0 = 9 USD" + t.substr(t.find(u'\n')); }},
      {"the last line",
       [&](const std::u16string& t) { return t.substr(0, t.rfind(u'\n') + 1) + u"prev × 3"; }},
      {"a line break at the end", [&](const std::u16string& t) { return t + u"\n"; }},
      {"text removed across lines",
       [&](const std::u16string& t) {
         std::u16string x = t;
         x.erase(4000, 900);
         return x;
       }},
      {"a pasted block",
       [&](const std::u16string& t) {
         std::u16string x = t;
         x.insert(2000, u"\nrent = 5\n\nrent × 2 #food\n");
         return x;
       }},
      {"carriage returns",
       [&](const std::u16string& t) {
         std::u16string x;
         for (char16_t c : t) {
           if (c == u'\n') x += u'\r';
           x += c;
         }
         return x;
       }},
      {"one carriage return removed",
       [&](const std::u16string& t) {
         std::u16string x = t;
         x.erase(x.find(u'\r', 3000), 1);
         return x;
       }},
      {"a carriage return left alone at the end of a line",
       [&](const std::u16string& t) {
         std::u16string x = t;
         x.insert(x.find(u'\n', 5000), u"\r");
         return x;
       }},
      {"emptied", [&](const std::u16string&) { return std::u16string(); }},
      {"back again", [&](const std::u16string&) { return sheet; }},
  };
  EngineOptions o = baseOptions();
  Engine engine;
  std::u16string text = sheet;
  engine.evaluate(text, o);
  for (const Row& row : rows) {
    text = row.edit(text);
    o.now += 1000;
    EXPECT_EQ(sheetResultText(engine.evaluate(text, o)), sheetResultText(evaluateSheet(text, o)))
        << row.what;
  }
}

// A new `now` takes over every line whose answer cannot move with it, and evaluates again
// every line that reads the time or, once the day changed, the day.
TEST(Engine, NewNowEvaluatesOnlyWhatReadsTheTime) {
  const Lines sheet = {u"a = 5",         u"a × 2 #t",  u"now",         u"today + 1 day",
                       u"9:30 am Tokyo", u"d = today", u"d + 2 days",  u"12 EUR + 3 USD",
                       u"sum",           u"",          u"2 hours ago", u"Jan 5 + 3 weeks",
                       u"fromunix(0)",   u"sum #t",    u"total"};
  struct Row {
    const char* what;
    double step;            // added to `now`
    std::size_t evaluated;  // lines evaluated again
  };
  const Row rows[] = {
      {"a second later", 1000, 2},  // now, 2 hours ago
      {"an hour later", 3'600'000, 2},
      {"the next day", 86'400'000, 8},  // every line that reads or shows a day
  };
  for (const Row& row : rows) {
    EngineOptions o = baseOptions();
    o.timeZone = "Europe/Berlin";
    o.now = 1718000000000;  // 08:13 in Berlin, 15:13 in Tokyo
    Engine engine;
    engine.evaluate(sheet, o);
    o.now += row.step;
    const SheetResult r = engine.evaluate(sheet, o);
    EXPECT_EQ(sheetResultText(r), sheetResultText(evaluateSheet(sheet, o))) << row.what;
    EXPECT_EQ(engine.lastResumePoint(), 0u) << row.what;
    EXPECT_EQ(engine.lastLinesEvaluated(), row.evaluated) << row.what;
  }
  // A later hour that is the next day in Tokyo, not in Berlin: the Tokyo time only.
  EngineOptions o = baseOptions();
  o.timeZone = "Europe/Berlin";
  o.now = 1718000000000;
  Engine engine;
  engine.evaluate(sheet, o);
  o.now += 9 * 3'600'000.0;  // 17:13 in Berlin, 00:13 the next day in Tokyo
  EXPECT_EQ(sheetResultText(engine.evaluate(sheet, o)), sheetResultText(evaluateSheet(sheet, o)));
  EXPECT_EQ(engine.lastLinesEvaluated(), 3u);
}

// The editor's keystroke on a long sheet that reads the clock here and there: the lines
// that read it are evaluated again where they stand, and only those that feed a later line
// (as its answer above, a variable or a sum) make the walk start at them.
TEST(Engine, ClockLinesAboveAnEditAreEvaluatedInPlace) {
  const char* const clocks[] = {"now in Tokyo", "time in London", "now + 2 hours", "3 weeks ago",
                                "5 days ago"};
  struct Row {
    const char* what;
    const char* feeding;  // a line put below the clock line at 300, or none
    std::size_t most;     // lines evaluated again at most
  };
  const Row rows[] = {
      {"clock lines alone", nullptr, 60},
      {"one read as the answer above", "prev + 1 hour", 1000},
      {"one read as the answer above past a checkpoint", "// the checkpoint", 1000},
      {"one assigned and read", "n = now", 1000},
      {"one whose answer is replaced before it is read", "5 km", 60},
      {"one that reads the answer above past a note", "now + prev", 60},
  };
  for (const Row& row : rows) {
    Lines sheet = sampleSheet(1000);
    for (std::size_t i = 20; i < sheet.size(); i += 40) sheet[i] = u(clocks[(i / 40) % 5]);
    if (row.feeding) {
      sheet[300] = u"now";
      sheet[301] = u(row.feeding);
      if (std::string(row.feeding) == "// the checkpoint") {
        sheet[255] = u"now";
        sheet[256] = u"// comment";
        sheet[257] = u"prev + 1 hour";
      }
      if (std::string(row.feeding) == "5 km") sheet[302] = u"prev × 2";
      if (std::string(row.feeding) == "n = now") sheet[302] = u"n + 1 hour";
      if (std::string(row.feeding) == "now + prev") {
        // Its answer above is the line past the note, not an earlier one.
        sheet[298] = u"90 min";
        sheet[299] = u"2 hours";
        sheet[300] = u"// a note";
      }
    }
    EngineOptions o = baseOptions();
    o.timeZone = "Europe/Berlin";
    Engine engine;
    engine.evaluate(sheet, o);
    for (int key = 0; key < 3; ++key) {
      sheet[700] = u(std::to_string(key) + " EUR #food");
      o.now += key == 2 ? 86'400'000 : 60'000;  // the third keystroke falls on the next day
      const SheetResult r = engine.evaluate(sheet, o);
      EXPECT_EQ(sheetResultText(r), sheetResultText(evaluateSheet(sheet, o)))
          << row.what << ", keystroke " << key;
      if (key < 2) EXPECT_LE(engine.lastLinesEvaluated(), row.most) << row.what;
    }
  }
}

// A clock line evaluated in place whose answer is still the answer above where the walk
// starts: the checkpoint there holds the new answer, and the line below the edit that
// reads it is evaluated again.
TEST(Engine, AClockAnswerCarriedPastACheckpointReachesItsReader) {
  Lines sheet(600, u"// note");
  sheet[300] = u"now";
  sheet[521] = u"prev + 1 hour";
  EngineOptions o = baseOptions();
  Engine engine;
  engine.evaluate(sheet, o);
  for (int key = 0; key < 2; ++key) {
    sheet[520] = key ? u"// one" : u"// two";
    o.now += 60'000;
    EXPECT_EQ(sheetResultText(engine.evaluate(sheet, o)), sheetResultText(evaluateSheet(sheet, o)))
        << "keystroke " << key;
    // Line 300 where it stands, the edited line and its reader.
    EXPECT_EQ(engine.lastLinesEvaluated(), 3u);
  }
}

// Clock lines evaluated in place until one whose value moved counts in sums: the walk then
// starts at the top, where no line has an answer above yet, whatever the clock lines were
// handed.
TEST(Engine, AWalkFromTheTopAfterClockLinesStartsWithoutAnAnswerAbove) {
  const Lines sheet = {u"now + prev", u"3 weeks ago", u"now - prev"};
  EngineOptions o = baseOptions();
  o.now = 1722426144000;
  Engine engine;
  engine.evaluate(sheet, o);
  o.now += 3'600'000;
  const SheetResult r = engine.evaluate(sheet, o);
  EXPECT_EQ(sheetResultText(r), sheetResultText(evaluateSheet(sheet, o)));
  ASSERT_TRUE(r.lines[0]->error.has_value());
  EXPECT_EQ(r.lines[0]->error->code, ErrorCode::NoValue);
}

// One changed value makes dirty what it feeds: the lines that read the variable, the
// answer above, the block, the total and the tag are evaluated again; the rest is taken over.
TEST(Engine, ChangedValueEvaluatesWhatReadsIt) {
  const Lines sheet = {u"a = 5",  u"b = 7", u"a × 2", u"b × 2",     u"prev + 1",
                       u"3 #t",   u"sum",   u"",      u"4",         u"sum",
                       u"sum #t", u"total", u"a + 1", u"10 km in m"};
  EngineOptions o = baseOptions();
  Engine engine;
  engine.evaluate(sheet, o);
  Lines edited = sheet;
  edited[0] = u"a = 6";
  o.now += 1000;
  EXPECT_EQ(sheetResultText(engine.evaluate(edited, o)), sheetResultText(evaluateSheet(edited, o)));
  // a = 6; a × 2, which reads it; the first block's "sum", since a × 2 counts in it; and
  // below the block's end, "total" and a + 1. Not "prev + 1": the line above it is the same.
  EXPECT_EQ(engine.lastLinesEvaluated(), 5u);
}

// Another number format writes every answer again from the values the lines gave, with the
// units each line met (a line mixing metric and imperial units is shown in the preferred
// system); no line is evaluated again (no message writes a number).
TEST(Engine, AnotherNumberFormatWritesAnswersAgain) {
  const Lines sheet = {u"1234.5 EUR @Ana #t",
                       u"",
                       u"3 ft + 1 m",
                       u"3 ft/s × 2 min",
                       u"2 cups + 100 ml + 1 km/km",
                       u"20 °C + 5",
                       u"5 km in 25 min",
                       u"12.5%",
                       u"255 in hex",
                       u"1e21 in sci",
                       u"rate = 1234.567",
                       u"rate × 1000",
                       u"apples",
                       u"5 / 0",
                       u"",
                       u"Jan 5",
                       u"10 kg in lb",
                       u"2 kg",
                       u"sum",
                       u"sum #t",
                       u"settle"};
  EngineOptions o = baseOptions();
  Engine engine;
  engine.evaluate(sheet, o);
  for (NumberFormat f :
       {NumberFormat::DotComma, NumberFormat::SpaceComma, NumberFormat::CommaDot}) {
    o.numberFormat = f;
    o.now += 1000;
    EXPECT_EQ(sheetResultText(engine.evaluate(sheet, o)), sheetResultText(evaluateSheet(sheet, o)))
        << numberFormatName(f);
    EXPECT_EQ(engine.lastLinesEvaluated(), 0u) << numberFormatName(f);
  }
}

// A caller that knows which lines it replaced says so, and the engine compares no text.
TEST(Engine, CallerSaysWhichLinesItKept) {
  Lines lines = sampleSheet(600);
  EngineOptions o = baseOptions();
  Engine engine;
  engine.evaluate(lines, o, 0, 0);
  lines[300] = u"base300 = 50 USD";
  lines.insert(lines.begin() + 301, u"prev × 2");
  o.now += 1000;
  EXPECT_EQ(sheetResultText(engine.evaluate(lines, o, 300, 299)),
            sheetResultText(evaluateSheet(lines, o)));
  EXPECT_EQ(engine.lastLinesParsed(), 2u);
  // Claims beyond the sheets' lengths are cut to what both calls had.
  lines.resize(10);
  EXPECT_EQ(sheetResultText(engine.evaluate(lines, o, 700, 700)),
            sheetResultText(evaluateSheet(lines, o)));
}

TEST(Engine, RatesDecideConversions) {
  EngineOptions o;
  const SheetResult r = evaluateSheet(Lines{u"10 USD in EUR", u"10 USD + 5 USD"}, o);
  EXPECT_EQ(r.lines[0]->kind, LineKind::Error);
  EXPECT_EQ(r.lines[0]->error->code, ErrorCode::NoRates);
  EXPECT_EQ(r.lines[1]->kind, LineKind::Value);
}

}  // namespace
}  // namespace vorlin
