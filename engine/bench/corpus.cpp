/*
 * Writes seeded benchmark sheets as lists of UTF-16 lines, and supplies the options they are
 * evaluated under. makeCorpus seeds two Random streams, then appends one line per pass, handing a
 * stream to the writer that suits the profile and converting the UTF-8 text it returns. Apart from
 * the streams, the count of price variables is carried along, so that later lines can name earlier
 * assignments. Adding, dropping or reordering a draw changes the rest of the sheet for the same
 * seed.
 */
#include "corpus.hpp"

#include <array>
#include <memory>

#include "vorlin/unicode.hpp"

namespace vorlin::bench {

namespace {

// splitmix64: small, fast and the same everywhere (the standard distributions are not).
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    // The state only steps by an odd constant, wrapping modulo 2^64, so it passes through all 2^64
    // values before repeating. The lines below scramble a copy and never feed back into it.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // n is the divisor and must not be zero; results run from 0 to n - 1.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  // Shifted by one so that no amount is zero: num(80) gives "1" to "80".
  std::string num(std::size_t n) { return std::to_string(below(n) + 1); }
  template <class T, std::size_t N>
  const T& pick(const std::array<T, N>& items) {
    return items[below(N)];
  }

 private:
  std::uint64_t state_;
};

// benchOptions sets `me` to Ana, so "@me" and "@Ana" are two spellings of one payer.
const std::array<const char*, 6> kPeople = {"Ana", "Ben", "Cy", "Dee", "Eve", "me"};
const std::array<const char*, 6> kTags = {"food", "home", "trip", "work", "fun", "car"};
const std::array<const char*, 8> kZones = {"Tokyo", "London", "New York", "Berlin",
                                           "Paris", "Sydney", "UTC",      "Los Angeles"};
// benchOptions lists a rate for each of these except USD, its base; a code added here needs a rate
// there too.
const std::array<const char*, 6> kCodes = {"EUR", "GBP", "JPY", "CHF", "USD", "CAD"};
const std::array<const char*, 12> kMonths = {"Jan",  "Feb", "March", "April", "May", "June",
                                             "July", "Aug", "Sep",   "Oct",   "Nov", "Dec"};
const std::array<const char*, 8> kWords = {"remember", "the",  "plumber", "about",
                                           "kitchen",  "sink", "and",     "call"};

std::string realisticLine(Random& r, std::size_t i, std::size_t& vars) {
  // Tag and payer are drawn for every line, used or not, before the draw that picks the line's
  // form.
  const std::string tag = std::string(" #") + r.pick(kTags);
  const std::string who = std::string(" @") + r.pick(kPeople);
  switch (r.below(24)) {
    case 0: return "Groceries: $" + r.num(80) + "." + r.num(89) + tag;
    case 1: return r.num(500) + " " + r.pick(kCodes) + " in USD";
    case 2: return "coffee " + r.num(6) + ".50 €" + who + tag;
    case 3: return r.num(40) + " km in miles";
    case 4: return r.num(4) + " tbsp in ml";
    case 5: return r.num(3) + " cups flour + " + r.num(100) + " ml";
    // Days stop at 28, which exists in every month, February included.
    case 6: return std::string(r.pick(kMonths)) + " " + r.num(28) + " + " + r.num(6) + " weeks";
    // 10 + below(50) gives 10 to 59, so the minutes have two digits without padding.
    case 7: return r.num(12) + ":" + std::to_string(10 + r.below(50)) + " am in " + r.pick(kZones);
    case 8: return "sqrt(" + r.num(400) + ") + round(" + r.num(9) + ".7)";
    case 9: {
      ++vars;
      return "price" + std::to_string(vars) + " = $" + r.num(300);
    }
    case 10:
      // Refers only to a price already assigned: with vars at 3, below(3) + 1 gives 1 to 3. The
      // test also keeps below(0) from dividing by zero before the first assignment.
      if (vars) return "price" + std::to_string(r.below(vars) + 1) + " × (1 + 8%)";
      return "100 × 1.08";
    case 11: return "monthly rent = " + r.num(2000) + " EUR";
    case 12: return "monthly rent × 12";
    case 13: return "taxi " + r.num(60) + " EUR" + who + " for Ana, Ben";
    case 14: return "dinner " + r.num(90) + " USD" + who + tag;
    case 15: return r.num(8) + " h" + who + " #work";
    case 16:
      return "// " + std::string(r.pick(kWords)) + " " + r.pick(kWords) + " " + std::to_string(i);
    case 17: return "sum";
    case 18: return "total";
    case 19: return "sum" + tag;
    case 20: return "prev × 2";
    case 21: return "Day " + r.num(30) + ": " + r.num(40) + " km";
    case 22: return "20% of " + r.num(900) + " GBP";
    default: return "10 kg in lb";
  }
}

// What people write about the moment they write it.
std::string clockLine(Random& r) {
  switch (r.below(6)) {
    case 0: return std::string("now in ") + r.pick(kZones);
    case 1: return std::string("time in ") + r.pick(kZones);
    case 2: return "now + " + r.num(8) + " hours";
    case 3: return r.num(6) + " weeks ago";
    case 4: return r.num(20) + " days ago";
    default: return "call back at now + " + r.num(50) + " minutes";
  }
}

std::string proseLine(Random& r) {
  std::string s;
  // Gives 4 to 13 words.
  const std::size_t words = 4 + r.below(10);
  for (std::size_t w = 0; w < words; ++w) s += std::string(w ? " " : "") + r.pick(kWords);
  if (r.below(5) == 0) s += " " + r.num(90) + " EUR";
  return s;
}

std::string zoneLine(Random& r) {
  switch (r.below(4)) {
    case 0: return std::string("now in ") + r.pick(kZones);
    case 1: return r.num(12) + ":30 pm in " + r.pick(kZones);
    case 2: return r.num(11) + "am " + r.pick(kZones) + " in " + r.pick(kZones);
    default: return std::string("today in ") + r.pick(kZones);
  }
}

std::string adversarialLine(Random& r, std::size_t i) {
  switch (i % 4) {
    case 0: {  // about 2,000 characters of one long sum
      // num(9) is one digit, so each term adds four characters: the loop ends at 1 + 4 × 500 =
      // 2,001.
      std::string s = "1";
      while (s.size() < 2000) s += " + " + r.num(9);
      return s;
    }
    case 1: {  // nesting at the limit
      std::string s(255, '(');
      s += "1";
      s += std::string(255, ')');
      return s;
    }
    // Here i leaves 2 when divided by 4, and 300 is a multiple of 4, so at most 75 names are
    // assigned and they come round again: i = 2 and i = 302 both set cost item 2.
    case 2: return "cost item " + std::to_string(i % 300) + " = " + r.num(50);
    default: return "cost item " + std::to_string(r.below(300)) + " × 2";
  }
}

}  // namespace

std::string_view corpusProfileName(CorpusProfile profile) {
  switch (profile) {
    case CorpusProfile::Realistic: return "realistic";
    case CorpusProfile::ProseHeavy: return "prose";
    case CorpusProfile::ZoneHeavy: return "zones";
    case CorpusProfile::Adversarial: return "adversarial";
    case CorpusProfile::Clockless: return "clockless";
  }
  // Reached only by a value outside the enum, which a cast from a number can produce.
  return "realistic";
}

std::vector<std::u16string> makeCorpus(CorpusProfile profile, std::size_t count,
                                       std::uint64_t seed) {
  Random r(seed);
  std::vector<std::u16string> lines;
  lines.reserve(count);
  std::size_t vars = 0;
  const bool realistic = profile == CorpusProfile::Realistic || profile == CorpusProfile::Clockless;
  // The clock lines are drawn from a stream of their own.
  Random clock(seed ^ 0xC10C4ull);
  if (realistic) lines.push_back(u"people @Ana @Ben @Cy");
  while (lines.size() < count) {
    const std::size_t i = lines.size();
    // Only the realistic profile draws from `clock`, and a clock line takes nothing from `r`. For
    // one seed, Realistic and Clockless therefore get the same lines from `r` in the same order,
    // except for the index that ends a comment line; clock lines just push the others down.
    if (profile == CorpusProfile::Realistic && clock.below(50) == 0) {
      lines.push_back(utf8ToUtf16(clockLine(clock)));
      continue;
    }
    // The profile is tested first, so an adversarial sheet gets no blank lines and spends no draw
    // on them.
    if (profile != CorpusProfile::Adversarial && r.below(8) == 0) {
      lines.emplace_back();
      continue;
    }
    std::string line;
    switch (profile) {
      case CorpusProfile::Realistic:
      case CorpusProfile::Clockless: line = realisticLine(r, i, vars); break;
      case CorpusProfile::ProseHeavy: line = proseLine(r); break;
      case CorpusProfile::ZoneHeavy: line = zoneLine(r); break;
      // With 10,000 lines the repeated line starts at index 7,500 and draws nothing from `r`.
      case CorpusProfile::Adversarial:
        // A quarter of the sheet is one line repeated.
        line = i >= count * 3 / 4 ? "12 EUR + 3 USD" : adversarialLine(r, i);
        break;
    }
    lines.push_back(utf8ToUtf16(line));
  }
  // Replaces the last line instead of adding one, so the length stays at count; a sheet of one
  // line keeps its people line.
  if (realistic && count > 1) lines.back() = u"settle up";
  return lines;
}

EngineOptions benchOptions() {
  EngineOptions o;
  o.currency = "USD";
  o.now = 1718000000000;
  o.timeZone = "Europe/Berlin";
  o.me = "Ana";
  auto rates = std::make_shared<Rates>();
  rates->base = "USD";
  rates->rates = {{"EUR", 0.92}, {"GBP", 0.79}, {"JPY", 157.0}, {"CHF", 0.89}, {"CAD", 1.37}};
  o.rates = rates;
  return o;
}

// Line feeds go between lines only, with none at the end: "a", "" and "b" give "a\n\nb", so blank
// lines survive.
std::u16string joinCorpus(const std::vector<std::u16string>& lines) {
  std::u16string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) text += u'\n';
    text += lines[i];
  }
  return text;
}

}  // namespace vorlin::bench
