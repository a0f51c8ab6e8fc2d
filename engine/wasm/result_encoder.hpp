// The binary form in which a `SheetResult` crosses from the WebAssembly module into
// JavaScript: fixed records per line, a few packed sections and one pool of UTF-16 text.
// JSON or one call per field would cost more than the evaluation itself on a 10,000-line
// sheet; this layout lets the decoder (web/engine/decode.ts) read typed arrays directly and
// skip every line whose result did not change since the previous run.
//
// Layout (little-endian 32-bit words; the buffer starts 8-byte aligned):
//   header       kHeaderWords words, see `Header` below
//   lines        lineCount records of kLineWords words
//   spans        spanCount triples (from, to, type)
//   refs         u32 string ids and line indices, referenced by (start, count) pairs
//   stream       totals and settle-up, read in order (see encodeTotals)
//   numbers      float64 values (8-byte aligned), referenced by index from the stream
//   strings      stringCount pairs (offset, length) into the pool, in UTF-16 code units
//   pool         UTF-16 code units
//
// A line record whose kFlagSame bit is set carries only `sameAs`: the index of the line
// of the previous run whose result is equal, so the decoder hands out that line's object.
// Likewise a list of the totals (tag totals, person totals, the split's people, its
// payments) that is the very list the previous run handed out is written as kSameList in
// place of its length, and the decoder takes the previous result's list.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vorlin/records.hpp"

namespace vorlin::wasm {

inline constexpr std::uint32_t kResultMagic = 0x564f524cu;  // "VORL"
inline constexpr std::uint32_t kResultVersion = 2;
inline constexpr std::uint32_t kNone = 0xffffffffu;
inline constexpr std::uint32_t kSameList = 0xfffffffeu;

// Header word positions.
enum HeaderWord : std::uint32_t {
  kHMagic,
  kHVersion,
  kHLineCount,
  kHLinesAt,
  kHSpansAt,
  kHSpanCount,
  kHRefsAt,
  kHRefCount,
  kHStreamAt,
  kHStreamLength,
  kHNumbersAt,
  kHNumberCount,
  kHStringsAt,
  kHStringCount,
  kHPoolAt,
  kHPoolLength,
  kHeaderWords,
};

// Line record word positions.
enum LineWord : std::uint32_t {
  kLFlags,  // kind in the low 4 bits, flags above
  kLSameAs,
  kLAnswerText,
  kLAnswerValue,
  kLAnswerUnit,
  kLAnswerType,
  kLErrorCode,
  kLErrorMessage,
  kLName,
  kLPaidBy,
  kLSpansStart,
  kLSpansCount,
  kLTagsStart,
  kLTagsCount,
  kLForStart,
  kLForCount,  // kNone: the line has no "for" list
  kLineWords,
};

inline constexpr std::uint32_t kFlagSame = 1u << 4;
inline constexpr std::uint32_t kFlagAnswer = 1u << 5;
inline constexpr std::uint32_t kFlagError = 1u << 6;
// Parts equal to those of previous line `sameAs` (the decoder takes that line's arrays).
inline constexpr std::uint32_t kFlagSameSpans = 1u << 7;
inline constexpr std::uint32_t kFlagSameLists = 1u << 8;  // tags and the "for" list

// Deep equality of two line results (spans compared by content when not shared).
bool sameLineResult(const LineResult& a, const LineResult& b);
bool sameSpans(const SpanList& a, const SpanList& b);

class ResultEncoder {
 public:
  // Encodes `result`. `previous[j]` is the previous run's line j; `change` says which
  // previous line each line stands in for: the kept ones, and in the replaced stretch the
  // line that stood at the same place (none for lines past the removed ones). A line equal
  // to that previous line is written as a back-reference.
  const std::vector<std::uint32_t>& encode(const SheetResult& result,
                                           const std::vector<LineResultPtr>& previous,
                                           const LineChange& change) {
    begin(result.lines.size());
    for (std::size_t i = 0; i < result.lines.size(); ++i) {
      const LineResultPtr& line = result.lines[i];
      const std::ptrdiff_t kept = change.previousOf(i);
      const std::uint32_t j = kept >= 0                          ? static_cast<std::uint32_t>(kept)
                              : i - change.head < change.removed ? static_cast<std::uint32_t>(i)
                                                                 : kNone;
      const LineResult* before =
          j != kNone && j < previous.size() && previous[j] ? previous[j].get() : nullptr;
      if (before && (before == line.get() || sameLineResult(*before, *line)))
        writeSame(i, j);
      else
        writeLine(i, *line, before ? j : kNone, before);
    }
    return finish(result);
  }

 private:
  void begin(std::size_t lineCount);
  void writeSame(std::size_t i, std::uint32_t previousLine);
  void writeLine(std::size_t i, const LineResult& line, std::uint32_t previousLine,
                 const LineResult* before);
  const std::vector<std::uint32_t>& finish(const SheetResult& result);

  std::uint32_t str(std::string_view utf8);
  std::uint32_t optStr(const std::optional<std::string>& s) { return s ? str(*s) : kNone; }
  void answer(const std::optional<Answer>& a);
  void error(const std::optional<LineError>& e);
  void amount(const SplitAmount& a);
  void indices(const std::vector<std::int32_t>& list);
  // Writes kSameList when `list` is the one written the last time (which it then keeps),
  // else its length and `each` of its items.
  template <class T, class F>
  void list(const SharedList<T>& list, SharedList<T>& last, F each) {
    if (!list.empty() && list.sameAs(last)) {
      stream_.push_back(kSameList);
      return;
    }
    stream_.push_back(static_cast<std::uint32_t>(list.size()));
    for (const T& item : list) each(item);
    last = list;
  }

  std::vector<std::int32_t> spans_;
  std::vector<std::uint32_t> refs_;
  std::vector<std::uint32_t> stream_;
  std::vector<double> numbers_;
  std::vector<std::uint32_t> strings_;  // (offset, length) pairs
  std::u16string pool_;
  // The texts written in this run, by id: views of the result being encoded, which outlives
  // the encoding. Looked up through an open-addressed table of ids whose slots count as
  // empty unless stamped with this run's generation, so a run clears nothing.
  std::vector<std::string_view> texts_;
  std::vector<std::uint32_t> hashes_;
  std::vector<std::uint64_t> slots_;  // generation << 32 | id
  std::uint32_t generation_ = 0;
  void growSlots();
  // Span lists already written in this run (identical lines share one list): address →
  // first span index, so the decoder builds one array for all of them.
  std::unordered_map<const void*, std::uint32_t> spanLists_;
  std::vector<std::uint32_t> out_;  // header and line records from the start of a run
  // The lists of the totals written the last time (held, so that none of them is written
  // again in place while it may be the same).
  SharedList<TagTotal> tags_;
  SharedList<PersonTotal> people_;
  SharedList<PersonBalance> balances_;
  SharedList<Payment> payments_;
};

}  // namespace vorlin::wasm
