// Lines under random input, parsed and then evaluated reading by reading: every reading of
// any line (random UTF-16 with lone surrogates and quotes, very deep brackets, very long
// lines, long chains of functions, operators and units) must give a value or a CalcError
// with a one-sentence message, never a crash, a trap or undefined behaviour. The context
// holds variables, an answer above and running sums (one of them failed) so that names,
// prev and the aggregates take their paths too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "evaluation/eval.hpp"
#include "evaluation/functions.hpp"
#include "evaluation/messages.hpp"
#include "format/format.hpp"
#include "syntax/parser.hpp"

namespace {

using namespace vorlin;

void check(bool ok) {
  if (!ok) std::abort();
}

void checkError(const EngineError& e) {
  check(!e.message.empty());
  const char last = e.message.back();
  check(last == '.' || last == '?' || last == '!');
}

// Pieces that long generated lines are made of.
const char16_t* const kPieces[] = {
    u"(",     u")",      u"sqrt ",  u"round(", u"log 2 (",    u"root 3 (", u", ",     u" + ",
    u" * ",   u"^",      u"-",      u"!",      u"%",          u" of ",     u" km",    u"/s",
    u" in ",  u" hex",   u" << ",   u" >> ",   u" & ",        u" xor ",    u" | ",    u"9",
    u"1e308", u"0xFF",   u"$",      u"€5",     u" EUR",       u" °C",      u"today",  u"now",
    u"prev",  u"sum",    u" #food", u"x",      u"rate",       u"pi",       u"\"",     u"5:30",
    u"3pm",   u" Tokyo", u" ago",   u" from ", u"2025-01-05", u"fact(",    u"\xD800", u" mod ",
};

// The longest generated line: 100,000 code units, or VORLIN_FUZZ_MAX_LINE when set (a
// shorter bound keeps a run on the evaluator rather than on parsing very long lines).
std::size_t maxLine() {
  static const std::size_t n = [] {
    const char* env = std::getenv("VORLIN_FUZZ_MAX_LINE");
    const long v = env ? std::strtol(env, nullptr, 10) : 0;
    return v > 0 ? static_cast<std::size_t>(v) : std::size_t{100'000};
  }();
  return n;
}

std::u16string generated(const std::uint8_t* data, std::size_t size) {
  std::u16string line;
  const std::size_t limit = maxLine();
  // A few bytes repeat a piece many times: deep brackets, long chains.
  for (std::size_t i = 1; i + 1 < size && line.size() < limit; i += 2) {
    const char16_t* piece = kPieces[data[i] % std::size(kPieces)];
    const std::size_t times = data[i + 1] < 248 ? 1 : std::size_t{1} << (data[i + 1] - 234);
    for (std::size_t k = 0; k < times && line.size() < limit; ++k) line += piece;
  }
  return line;
}

std::u16string rawUnits(const std::uint8_t* data, std::size_t size) {
  std::u16string line;
  for (std::size_t i = 1; i + 1 < size; i += 2)
    line.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  return line;
}

std::u16string latin(const std::uint8_t* data, std::size_t size) {
  std::u16string line;
  for (std::size_t i = 1; i < size; ++i) line.push_back(static_cast<char16_t>(data[i]));
  return line;
}

EvalContext makeContext() {
  EngineOptions opts;
  opts.now = 1'749'988'800'000;
  auto rates = std::make_shared<Rates>();
  rates->base = "USD";
  rates->rates = {{"EUR", 0.9}, {"GBP", 0.8}, {"JPY", 150}};
  opts.rates = rates;
  EvalContext ctx = EvalContext::forOptions(opts);
  ctx.vars["x"] = plainNumber(3);
  ctx.vars["rate"] = [] {
    Quantity q = plainNumber(0.05);
    q.pct = true;
    return q;
  }();
  ctx.vars["boxes"] = moneyOf(4, "EUR");
  ctx.prev = plainNumber(12);
  ctx.block = {plainNumber(1), moneyOf(2, "EUR"), plainNumber(3)};
  ctx.blockSum = addToSum(std::nullopt, plainNumber(6), ctx);
  ctx.allSum = RunningSum{std::nullopt, std::make_shared<const CalcError>(
                                            calcError(Msg::CantCombine, {"add", "km", "kg"}))};
  ctx.tagged["food"] = TaggedValues{addToSum(std::nullopt, plainNumber(5), ctx), {plainNumber(5)}};
  return ctx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::u16string line;
  switch (data[0] % 3) {
    case 0: line = generated(data, size); break;
    case 1: line = rawUnits(data, size); break;
    default: line = latin(data, size); break;
  }
  static EvalContext ctx = makeContext();
  const ParsedLine parsed = parseLine(line);
  if (parsed.error) checkError(*parsed.error);
  // The run evaluates one reading per line; evaluating every reading of a long line would
  // cost its length squared, so take the first few and the last.
  const std::size_t count = parsed.readings.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (i >= 3 && i + 1 != count) continue;
    const Reading& reading = parsed.readings[i];
    check(reading.node != nullptr);
    ctx.values.lineUnits.clear();
    ctx.values.lineSys.clear();
    auto value = evaluateNode(*reading.node, ctx);
    if (!value) {
      checkError(value.error());
      continue;
    }
    AnswerOptions options;
    options.today = ctx.today;
    const Answer answer =
        formatAnswer(withDisplayUnit(*value, ctx.valueContext()), ctx.valueContext(), options);
    check(!answer.text.empty());
  }
  return 0;
}
