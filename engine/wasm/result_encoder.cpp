/*
 * Packs a sheet's results into one array of 32-bit words: a header, a fixed-size record per line,
 * then spans, refs, stream, numbers, string table and UTF-16 pool. In each round begin comes
 * first, the line records follow and fill the side arrays as they go, and finish adds tags, people
 * and split and joins the parts. Texts are stored once and named by id, and a line can refer to a
 * previous one instead of repeating its content.
 */
#include "result_encoder.hpp"

#include <algorithm>
#include <cstring>

#include "vorlin/unicode.hpp"

namespace vorlin::wasm {

// A missing list and an empty one count as the same.
bool sameSpans(const SpanList& a, const SpanList& b) {
  if (a == b) return true;
  if (!a || !b) return (!a || a->empty()) && (!b || b->empty());
  return *a == *b;
}

// A field of LineResult that is not compared here cannot make two results differ, so a new field
// has to be added.
bool sameLineResult(const LineResult& a, const LineResult& b) {
  return a.kind == b.kind && a.answer == b.answer && a.error == b.error && a.name == b.name &&
         a.tags == b.tags && a.paidBy == b.paidBy && a.forNames == b.forNames &&
         sameSpans(a.spans, b.spans);
}

void ResultEncoder::begin(std::size_t lineCount) {
  // The line records are written in place after the header. Every record is written before
  // it is read, and the decoder reads only the words its flags name: no need to clear the
  // others.
  out_.resize(kHeaderWords + lineCount * kLineWords);
  spans_.clear();
  refs_.clear();
  stream_.clear();
  numbers_.clear();
  strings_.clear();
  pool_.clear();
  texts_.clear();
  hashes_.clear();
  spanLists_.clear();
  // A used slot holds the generation in its upper 32 bits and a text id in its lower 32, so
  // raising the generation empties the table without touching it. When the counter wraps to 0 the
  // slots are cleared, since old stamps would match again, and it restarts at 1 because 0 marks an
  // unused slot.
  if (++generation_ == 0) {
    std::fill(slots_.begin(), slots_.end(), 0);
    generation_ = 1;
  }
  // The size must be a power of two, since positions are taken as hash & (size - 1).
  if (slots_.empty()) slots_.assign(1024, 0);
}

// Places each id of this round anew, because the wider mask changes positions; the kept hashes
// spare hashing the texts again. Doubling keeps the size a power of two.
void ResultEncoder::growSlots() {
  std::vector<std::uint64_t> wider(slots_.size() * 2, 0);
  const std::size_t mask = wider.size() - 1;
  const std::uint64_t stamp = static_cast<std::uint64_t>(generation_) << 32;
  for (std::uint32_t id = 0; id < texts_.size(); ++id) {
    std::size_t k = hashes_[id] & mask;
    while ((wider[k] >> 32) == generation_) k = (k + 1) & mask;
    wider[k] = stamp | id;
  }
  slots_ = std::move(wider);
}

// Gives the id of a text, adding it on first sight. The search steps on until it meets the text or
// a slot without this round's stamp; nothing is removed during a round, so such a slot proves the
// text new and takes its id. Growing at half full guarantees a free slot: with 1024 slots and 512
// texts, 513 * 2 exceeds 1024 and the table doubles first.
std::uint32_t ResultEncoder::str(std::string_view utf8) {
  // Most texts of a result repeat (units, codes, tags, names): each is written once.
  if ((texts_.size() + 1) * 2 > slots_.size()) growSlots();
  const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>{}(utf8));
  const std::size_t mask = slots_.size() - 1;
  std::size_t k = hash & mask;
  for (;; k = (k + 1) & mask) {
    const std::uint64_t slot = slots_[k];
    if ((slot >> 32) != generation_) break;
    const auto id = static_cast<std::uint32_t>(slot);
    if (hashes_[id] == hash && texts_[id] == utf8) return id;
  }
  const auto id = static_cast<std::uint32_t>(texts_.size());
  slots_[k] = (static_cast<std::uint64_t>(generation_) << 32) | id;
  texts_.push_back(utf8);
  hashes_.push_back(hash);
  // Widened in place while it is ASCII, as most texts are.
  const std::size_t at = pool_.size();
  pool_.resize(at + utf8.size());
  char16_t* to = pool_.data() + at;
  for (std::size_t k = 0; k < utf8.size(); ++k) {
    const auto c = static_cast<unsigned char>(utf8[k]);
    // The first byte outside ASCII drops the half-written text and converts the whole of it. The
    // loop must end here, as the pool may have moved away from `to`. "é" is two bytes but one
    // unit, so the length below is taken from the pool.
    if (c >= 0x80) {
      pool_.resize(at);
      pool_ += utf8ToUtf16(utf8);
      break;
    }
    to[k] = c;
  }
  strings_.push_back(static_cast<std::uint32_t>(at));
  strings_.push_back(static_cast<std::uint32_t>(pool_.size() - at));
  return id;
}

void ResultEncoder::writeSame(std::size_t i, std::uint32_t previousLine) {
  std::uint32_t* rec = &out_[kHeaderWords + i * kLineWords];
  rec[kLFlags] = kFlagSame;
  rec[kLSameAs] = previousLine;
}

void ResultEncoder::writeLine(std::size_t i, const LineResult& line, std::uint32_t previousLine,
                              const LineResult* before) {
  // Nothing in this method may resize out_, since rec points into it.
  std::uint32_t* rec = &out_[kHeaderWords + i * kLineWords];
  std::uint32_t flags = static_cast<std::uint32_t>(line.kind);
  rec[kLSameAs] = previousLine;
  if (line.answer) {
    flags |= kFlagAnswer;
    rec[kLAnswerText] = str(line.answer->text);
    rec[kLAnswerValue] =
        line.answer->value == line.answer->text ? rec[kLAnswerText] : str(line.answer->value);
    rec[kLAnswerUnit] = optStr(line.answer->unit);
    rec[kLAnswerType] = static_cast<std::uint32_t>(line.answer->type);
  } else {
    rec[kLAnswerText] = rec[kLAnswerValue] = rec[kLAnswerUnit] = rec[kLAnswerType] = kNone;
  }
  if (line.error) {
    flags |= kFlagError;
    rec[kLErrorCode] = static_cast<std::uint32_t>(line.error->code);
    rec[kLErrorMessage] = str(line.error->message);
  } else {
    rec[kLErrorCode] = rec[kLErrorMessage] = kNone;
  }
  rec[kLName] = optStr(line.name);
  rec[kLPaidBy] = optStr(line.paidBy);
  if (before && sameSpans(before->spans, line.spans)) {
    flags |= kFlagSameSpans;
  } else if (!line.spans || line.spans->empty()) {
    rec[kLSpansStart] = 0;
    rec[kLSpansCount] = 0;
  } else {
    // Lines that share one span list object share one stretch of spans_. The start counts spans,
    // not words: with 12 words stored, the next list starts at 4.
    auto [it, fresh] =
        spanLists_.try_emplace(line.spans.get(), static_cast<std::uint32_t>(spans_.size() / 3));
    if (fresh)
      for (const Span& s : *line.spans) {
        spans_.push_back(s.from);
        spans_.push_back(s.to);
        spans_.push_back(static_cast<std::int32_t>(s.type));
      }
    rec[kLSpansStart] = it->second;
    rec[kLSpansCount] = static_cast<std::uint32_t>(line.spans->size());
  }
  if (before && before->tags == line.tags && before->forNames == line.forNames) {
    flags |= kFlagSameLists;
  } else {
    rec[kLTagsStart] = static_cast<std::uint32_t>(refs_.size());
    rec[kLTagsCount] = static_cast<std::uint32_t>(line.tags.size());
    for (const std::string& t : line.tags) refs_.push_back(str(t));
    rec[kLForStart] = static_cast<std::uint32_t>(refs_.size());
    if (line.forNames) {
      rec[kLForCount] = static_cast<std::uint32_t>(line.forNames->size());
      for (const std::string& n : *line.forNames) refs_.push_back(str(n));
    } else {
      // Tells absent names from an empty list, whose count is 0.
      rec[kLForCount] = kNone;
    }
  }
  rec[kLFlags] = flags;
}

void ResultEncoder::answer(const std::optional<Answer>& a) {
  if (!a) {
    stream_.insert(stream_.end(), {kNone, kNone, kNone, kNone});
    return;
  }
  stream_.push_back(str(a->text));
  stream_.push_back(str(a->value));
  stream_.push_back(optStr(a->unit));
  stream_.push_back(static_cast<std::uint32_t>(a->type));
}

void ResultEncoder::error(const std::optional<LineError>& e) {
  if (!e) {
    stream_.insert(stream_.end(), {kNone, kNone});
    return;
  }
  stream_.push_back(static_cast<std::uint32_t>(e->code));
  stream_.push_back(str(e->message));
}

// The stream holds 32-bit words, so the double goes to numbers_ and only its index is written
// here.
void ResultEncoder::amount(const SplitAmount& a) {
  stream_.push_back(static_cast<std::uint32_t>(numbers_.size()));
  numbers_.push_back(a.amount);
  stream_.push_back(str(a.text));
}

// Line indices share refs_ with the text ids of tags and names; the start and count in the stream
// pick out the stretch.
void ResultEncoder::indices(const std::vector<std::int32_t>& list) {
  stream_.push_back(static_cast<std::uint32_t>(refs_.size()));
  stream_.push_back(static_cast<std::uint32_t>(list.size()));
  for (std::int32_t i : list) refs_.push_back(static_cast<std::uint32_t>(i));
}

// Must run after the last line record, because the offsets depend on the final sizes of the side
// arrays. The stream is read in the order written here: tags, people, then 0 for no split or 1 and
// its parts. The returned buffer is reused by the next begin.
const std::vector<std::uint32_t>& ResultEncoder::finish(const SheetResult& result) {
  list(result.tags, tags_, [this](const TagTotal& t) {
    stream_.push_back(str(t.tag));
    indices(t.lines);
    answer(t.total);
    error(t.error);
  });
  list(result.people, people_, [this](const PersonTotal& p) {
    stream_.push_back(str(p.name));
    indices(p.lines);
    answer(p.total);
    error(p.error);
  });
  if (!result.split) {
    stream_.push_back(0);
  } else {
    const SplitSummary& s = *result.split;
    stream_.push_back(1);
    stream_.push_back(str(s.currency));
    amount(s.total);
    list(s.people, balances_, [this](const PersonBalance& p) {
      stream_.push_back(str(p.name));
      amount(p.paid);
      amount(p.share);
      amount(p.balance);
    });
    list(s.payments, payments_, [this](const Payment& p) {
      stream_.push_back(str(p.from));
      stream_.push_back(str(p.to));
      amount(p.amount);
    });
    indices(s.lines);
    error(s.error);
  }

  // Sections in order; the numbers start on an even word so that a Float64Array can view
  // them in place.
  std::uint32_t at = kHeaderWords;
  std::uint32_t header[kHeaderWords] = {};
  header[kHMagic] = kResultMagic;
  header[kHVersion] = kResultVersion;
  header[kHLineCount] = static_cast<std::uint32_t>(result.lines.size());
  header[kHLinesAt] = at;
  at += static_cast<std::uint32_t>(result.lines.size() * kLineWords);
  header[kHSpansAt] = at;
  header[kHSpanCount] = static_cast<std::uint32_t>(spans_.size() / 3);
  at += static_cast<std::uint32_t>(spans_.size());
  header[kHRefsAt] = at;
  header[kHRefCount] = static_cast<std::uint32_t>(refs_.size());
  at += static_cast<std::uint32_t>(refs_.size());
  header[kHStreamAt] = at;
  header[kHStreamLength] = static_cast<std::uint32_t>(stream_.size());
  at += static_cast<std::uint32_t>(stream_.size());
  if (at % 2) ++at;
  header[kHNumbersAt] = at;
  header[kHNumberCount] = static_cast<std::uint32_t>(numbers_.size());
  at += static_cast<std::uint32_t>(numbers_.size() * 2);
  header[kHStringsAt] = at;
  header[kHStringCount] = static_cast<std::uint32_t>(strings_.size() / 2);
  at += static_cast<std::uint32_t>(strings_.size());
  header[kHPoolAt] = at;
  header[kHPoolLength] = static_cast<std::uint32_t>(pool_.size());
  // Two UTF-16 units fit in a word, rounded up: 5 units take 3 words. The header keeps the 5, so
  // the spare half word is not part of the text.
  at += static_cast<std::uint32_t>((pool_.size() + 1) / 2);

  // Resizing keeps the line records, which already stand in their final place; the header and the
  // other sections are copied in around them.
  out_.resize(at);
  std::memcpy(out_.data(), header, sizeof header);
  std::memcpy(out_.data() + header[kHSpansAt], spans_.data(), spans_.size() * 4);
  std::memcpy(out_.data() + header[kHRefsAt], refs_.data(), refs_.size() * 4);
  std::memcpy(out_.data() + header[kHStreamAt], stream_.data(), stream_.size() * 4);
  std::memcpy(out_.data() + header[kHNumbersAt], numbers_.data(), numbers_.size() * 8);
  std::memcpy(out_.data() + header[kHStringsAt], strings_.data(), strings_.size() * 4);
  std::memcpy(out_.data() + header[kHPoolAt], pool_.data(), pool_.size() * 2);
  return out_;
}

}  // namespace vorlin::wasm
