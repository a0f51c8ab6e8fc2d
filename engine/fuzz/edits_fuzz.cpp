// Random edit sequences on one engine: after every edit the engine's result (which may
// resume from its checkpoints and reuse its caches and line memos) must equal a fresh
// evaluation of the same lines, and a result still held must stay as it was. Besides
// crashes and sanitizer reports this finds any run state a checkpoint forgets and any cache
// that outlives what it depends on.
//
// Input bytes: the first two give the sheet's length (up to about 1,000 lines, so several
// checkpoints exist), the third how many edits (up to six) the input ends with, three bytes
// each: what to do, where, and which fragment. The bytes between pick the lines' fragments.
// Besides edits, `now` moves on its own, by a minute or by hours (sometimes to another day).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "testing.hpp"
#include "vorlin/engine.hpp"
#include "vorlin/unicode.hpp"

namespace {

using namespace vorlin;

// Lines that reach every part of the run state: variables (of one and of several words),
// prev, blocks, sums and totals, tags, payers and "for" lists, people, settle lines, and
// units, currencies, dates and errors to add up; and lines that read the clock, alone or
// feeding others.
// `head` followed by the tags #m<from> to #m<to − 1>.
std::u16string tagsLine(const char16_t* head, int from, int to) {
  std::u16string s = head;
  for (int k = from; k < to; ++k) s += u" #m" + utf8ToUtf16(std::to_string(k));
  return s;
}

// A line of more tags than a checkpoint takes (the run takes one after it), and another of
// many of the same tags and more.
const std::u16string kManyTags = tagsLine(u"3 EUR", 0, 1100);
const std::u16string kMoreTags = tagsLine(u"2 #t", 600, 1800);

const char16_t* const kFragments[] = {
    u"a = 5",
    u"a * 2",
    u"a = 3 USD",
    u"big cost = 7",
    u"big cost * 2",
    u"big  cost + 1",
    u"Big cost",
    u"",
    u"",
    u"sum",
    u"total",
    u"prev",
    u"prev + 1",
    u"avg",
    u"median",
    u"max",
    u"4 #t",
    u"sum #t",
    u"total #t",
    u"3 m #t #u",
    u"5 EUR @Ana",
    u"9 USD @Ben for Ana, Ben",
    u"2 h @ana",
    u"@me 4",
    u"people @Ana @Ben @me",
    u"settle",
    u"settle in EUR",
    u"settle up in GBP #t",
    u"10 USD in EUR",
    u"5 / 0",
    u"apples + 2",
    u"apples and pears",
    u"// note",
    u"today + 1 day",
    u"now",
    u"x = 1",
    u"rent =",
    u"20% of 50",
    u"2 km + 300 m",
    u"min #u",
    u"+ 5",
    u"ppi = 200",
    u"3 in in px",
    u"12 EUR + 3 USD @Ben",
    u"9:30 am in Tokyo",
    u"11 pm Tokyo",
    u"Jan 5 + 3 weeks",
    u"d = today",
    u"d + 2 days",
    u"2 hours ago",
    u"fromunix(0)",
    u"1234.5 #t",
    u"now in Tokyo",
    u"time in London",
    u"now + 2 hours",
    u"3 weeks ago",
    u"5 days ago",
    u"call back at now + 50 minutes",
    u"now #t",
    u"now @Ana",
    u"n = now",
    u"n + 1 hour",
    u"now - Jan 1",
    u"now - prev",
    u"in 5 days",
    u"today",
    u"prev + 1 hour",
    // Lines of many tags and long "for" lists, and lines around them that read or change
    // what they counted: the tag sums and the settle-up taken over across an edit.
    u"6 EUR #t #u #v #w #x #y #z #t",
    u"2 EUR #v #w #x #y #z",
    u"sum #v",
    u"avg #w",
    u"total #z",
    u"40 EUR @Ana for Ben, Cleo, Dan, Eve, Fay, Gus, ben, Hal",
    u"30 EUR @Cleo for Ana, Ben, Cleo, Dan, Eve, Fay, Gus, Hal",
    u"7 EUR @Dan for Eve",
    u"-3 EUR @Eve",
    u"people @Fay @Gus",
    u"1e300 EUR @Ben",
    u"sum #m7",
    u"avg #m700",
    u"total #m1500",
    u"4 EUR #m7 #m1500 #t",
    // Only edits bring these in, so that a sheet holds few of them.
    kManyTags.c_str(),
    kMoreTags.c_str(),
};
constexpr std::size_t kFragmentCount = sizeof(kFragments) / sizeof(kFragments[0]);
constexpr std::size_t kSheetFragments = kFragmentCount - 2;  // what a sheet starts with

[[noreturn]] void fail() { __builtin_trap(); }

// Variants: another currency, `now` an hour or most of a day later (another day in some
// zones, not in others), another number format.
EngineOptions options(int variant, const RatesPtr& rates) {
  EngineOptions o;
  o.currency = variant & 1 ? "EUR" : "USD";
  o.now = 1718000000000 + (variant & 2 ? 3'600'000 : 0) + (variant & 4 ? 72'000'000 : 0);
  o.numberFormat = variant & 8 ? NumberFormat::DotComma : NumberFormat::CommaDot;
  o.timeZone = "Europe/Berlin";
  o.me = "Ana";
  o.rates = rates;
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t count = ((std::size_t{data[0]} << 8) | data[1]) % 1100;
  // The edits come from the end of the input, so that a short input still edits a long
  // sheet; the bytes between pick the lines (a pattern continues where they run out).
  const std::size_t edits = std::min<std::size_t>(data[2] % 7, (size - 3) / 3);
  std::size_t at = size - 3 * edits;
  const std::size_t linesEnd = at;
  std::size_t pick = 3;
  std::vector<std::u16string> lines;
  lines.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    lines.emplace_back(
        kFragments[(pick < linesEnd ? data[pick++] : i * 7 + i / 13) % kSheetFragments]);

  auto rates = std::make_shared<Rates>();
  rates->base = "USD";
  rates->rates = {{"EUR", 0.5}, {"GBP", 0.25}};
  RatesPtr current = rates;
  int variant = 0;
  double later = 0;  // how far `now` moved on its own

  Engine engine;
  // A result the caller still holds (as the module's result encoder holds the lists it
  // wrote) is never written again by later runs. Every other result is held through the
  // two edits after it and the others are let go at once, so that the run both writes its
  // lists again in place and copies them first.
  SheetResult held = engine.evaluate(lines, options(variant, current));
  std::string heldText = sheetResultText(held);
  for (std::size_t edit = 0; edit < edits; ++edit, at += 3) {
    const std::uint8_t op = data[at], where = data[at + 1], what = data[at + 2];
    const std::size_t index =
        lines.empty() ? 0 : (std::size_t{where} * 5 + op) % (lines.size() + 1);
    const std::u16string fragment = kFragments[what % kFragmentCount];
    const std::size_t before = lines.size();
    // What a caller that knows its edit would say: the lines kept at the start and end.
    std::size_t head = before, tail = 0;
    switch (op % 9) {
      case 0:
      case 1:
      case 2:
        if (index < lines.size()) {
          lines[index] = fragment;
          head = index;
          tail = before - index - 1;
        }
        break;
      case 3:
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index), fragment);
        head = index;
        tail = before - index;
        break;
      case 4:
        if (index < lines.size()) {
          lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));
          head = index;
          tail = before - index - 1;
        }
        break;
      case 5:
        lines.resize(lines.size() / 2 + what % 7);
        head = std::min(before, lines.size());
        break;
      case 6: variant = what & 15; break;                        // other options, or another `now`
      case 7: current = std::make_shared<Rates>(*rates); break;  // equal rates, new object
      case 8: later += what & 1 ? 60'000.0 : 3'600'000.0 * (what % 24); break;  // time passes
    }
    EngineOptions o = options(variant, current);
    o.now += later;
    // The editor's way: a new `now` with the edit (and then nothing resumes).
    if (op & 8) o.now += 1000.0 * static_cast<double>(edit + 1);
    // The three ways in: a list of lines, a whole text, a list with the kept lines named.
    SheetResult result;
    switch ((op >> 4) % 3) {
      case 0: result = engine.evaluate(lines, o); break;
      case 1: {
        std::u16string text;
        for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? u"\n" : u"") + lines[i];
        result = engine.evaluate(text, o);
        // A text of no lines is one empty line.
        if (lines.empty()) lines.emplace_back();
        break;
      }
      default: result = engine.evaluate(lines, o, head, tail); break;
    }
    const std::string text = sheetResultText(result);
    if (text != sheetResultText(evaluateSheet(lines, o))) fail();
    if (sheetResultText(held) != heldText) fail();
    if (edit % 2 == 1) {
      held = std::move(result);
      heldText = text;
    }
  }
  return 0;
}
