#include "vorlin/engine.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "sheet/engine_core.hpp"
#include "vorlin/unicode.hpp"

namespace vorlin {

std::vector<std::u16string_view> splitLines(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  std::size_t from = 0;
  for (;;) {
    std::size_t lf = text.find(u'\n', from);
    if (lf == std::u16string_view::npos) {
      lines.push_back(text.substr(from));
      return lines;
    }
    std::size_t end = lf > from && text[lf - 1] == u'\r' ? lf - 1 : lf;
    lines.push_back(text.substr(from, end - from));
    from = lf + 1;
  }
}

namespace {

// Every option but `now` the same (`rates` by identity): what a line memo depends on.
bool sameOptionsButNow(const EngineOptions& a, const EngineOptions& b) {
  return sameValueOptions(a, b) && a.numberFormat == b.numberFormat;
}

// How many code units two texts share at their start.
std::size_t sharedStart(std::u16string_view a, std::u16string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t k = 0;
  // In blocks first: a keystroke leaves almost all of a long text as it was.
  constexpr std::size_t kBlock = 256;
  while (k + kBlock <= n && std::memcmp(a.data() + k, b.data() + k, kBlock * sizeof(char16_t)) == 0)
    k += kBlock;
  while (k < n && a[k] == b[k]) ++k;
  return k;
}

// How many code units two texts share at their end, at most `limit`.
std::size_t sharedEnd(std::u16string_view a, std::u16string_view b, std::size_t limit) {
  std::size_t k = 0;
  constexpr std::size_t kBlock = 256;
  while (k + kBlock <= limit &&
         std::memcmp(a.data() + a.size() - k - kBlock, b.data() + b.size() - k - kBlock,
                     kBlock * sizeof(char16_t)) == 0)
    k += kBlock;
  while (k < limit && a[a.size() - 1 - k] == b[b.size() - 1 - k]) ++k;
  return k;
}

}  // namespace

SheetResult EngineCore::evaluate(std::u16string_view text, const EngineOptions& options) {
  if (previousWhole_ && sameText(text, previousText_))
    return run(previousLines_, options, LineChange::none(previousLines_.size()));
  std::vector<std::u16string_view> lines;
  LineChange change;
  if (previousWhole_ && !previousLines_.empty()) {
    // Only the stretch between what the two texts share at either end is split again; the
    // lines wholly inside the shared start and end (line breaks included) are the previous
    // lines, the later ones moved by the change in length.
    const std::u16string_view before = previousText_;
    const std::size_t start = sharedStart(before, text);
    const std::size_t end = sharedEnd(before, text, std::min(before.size(), text.size()) - start);
    const auto offset = [&](std::size_t i) {
      return static_cast<std::size_t>(previousLines_[i].data() - before.data());
    };
    const std::size_t m = previousLines_.size();
    std::size_t head = 0;  // previous lines whose line feed lies in the shared start
    while (head + 1 < m && offset(head + 1) <= start) ++head;
    std::size_t tail = 0;  // previous lines whose preceding line feed lies in the shared end
    while (tail < m && m - tail - 1 >= std::max<std::size_t>(head, 1) &&
           offset(m - tail - 1) - 1 >= before.size() - end)
      ++tail;
    const std::ptrdiff_t shift =
        static_cast<std::ptrdiff_t>(text.size()) - static_cast<std::ptrdiff_t>(before.size());
    const std::size_t from = head > 0 ? offset(head) : 0;
    std::vector<std::u16string_view> middle;
    if (tail > 0) {
      // Up to and with the line feed before the first line of the shared end, so that a
      // carriage return before it is dropped as everywhere; the empty piece after it goes.
      const auto feed =
          static_cast<std::size_t>(static_cast<std::ptrdiff_t>(offset(m - tail)) + shift) - 1;
      middle = splitLines(text.substr(from, feed + 1 - from));
      middle.pop_back();
    } else {
      middle = splitLines(text.substr(from));
    }
    lines.reserve(head + middle.size() + tail);
    for (std::size_t i = 0; i < head; ++i)
      lines.emplace_back(text.data() + offset(i), previousLines_[i].size());
    lines.insert(lines.end(), middle.begin(), middle.end());
    for (std::size_t i = m - tail; i < m; ++i)
      lines.emplace_back(text.data() + static_cast<std::ptrdiff_t>(offset(i)) + shift,
                         previousLines_[i].size());
    change = LineChange{head, m - head - tail, middle.size(), tail};
  } else {
    lines = splitLines(text);
    change = LineChange::all(previousItems_.size(), lines.size());
  }
  SheetResult result = run(lines, options, change);
  remember(lines, true, text);
  return result;
}

SheetResult EngineCore::evaluate(const std::vector<std::u16string>& lines,
                                 const EngineOptions& options) {
  std::vector<std::u16string_view> views(lines.begin(), lines.end());
  // The previous lines' texts are kept unless the previous caller said what it changed:
  // the lines equal at either end are the kept ones.
  const std::size_t n = views.size(), m = previousItems_.size();
  LineChange change = LineChange::all(m, n);
  if (previousLines_.size() == m) {
    std::size_t head = 0, tail = 0;
    while (head < std::min(n, m) && sameText(views[head], previousLines_[head])) ++head;
    while (tail < std::min(n, m) - head &&
           sameText(views[n - 1 - tail], previousLines_[m - 1 - tail]))
      ++tail;
    change = LineChange{head, m - head - tail, n - head - tail, tail};
  }
  SheetResult result = run(views, options, change);
  remember(views, false, {});
  return result;
}

SheetResult EngineCore::evaluate(const std::vector<std::u16string>& lines,
                                 const EngineOptions& options, const LineChange& change) {
  std::vector<std::u16string_view> views(lines.begin(), lines.end());
  const bool fits = change.before() == previousItems_.size() && change.after() == views.size();
  SheetResult result =
      run(views, options, fits ? change : LineChange::all(previousItems_.size(), views.size()));
  // The caller says what changed, so the texts need not be kept to compare with: lines
  // between the kept ones are looked up by their text in the cache from now on.
  previousWhole_ = false;
  previousLines_.clear();
  previousText_.clear();
  return result;
}

void EngineCore::remember(const std::vector<std::u16string_view>& lines, bool whole,
                          std::u16string_view text) {
  previousWhole_ = whole;
  if (whole) {
    previousText_.assign(text);
    for (std::size_t i = 0; i < lines.size(); ++i)
      previousLines_[i] = std::u16string_view(
          previousText_.data() + (lines[i].data() - text.data()), lines[i].size());
    return;
  }
  // Each line's text is the key of its cache entry, which stays where it is as long as a
  // line of the sheet has that text: no copy is needed.
  previousText_.clear();
  for (std::size_t i = 0; i < lines.size(); ++i) previousLines_[i] = previousItems_[i]->first.text;
}

ParsedLinePtr EngineCore::reparse(std::u16string_view text, const std::vector<std::string>& names) {
  // The key holds the names' UTF-8 bytes widened one to a unit: still one key per list of
  // names (no byte of a multi-byte character is a line feed), without converting each name
  // on every keystroke.
  std::size_t size = text.size() + 1;
  for (const std::string& name : names) size += name.size() + 1;
  std::u16string key;
  key.reserve(size);
  for (const std::string& name : names) {
    for (char c : name) key += static_cast<char16_t>(static_cast<unsigned char>(c));
    key += u'\n';
  }
  key += u'\n';
  key += text;
  auto it = byNames_.find(key);
  if (it == byNames_.end()) {
    ++parsedCount_;
    NamedEntry entry{std::make_shared<const ParsedLine>(parseLine(text, names))};
    it = byNames_.emplace(std::move(key), std::move(entry)).first;
  }
  it->second.mark = call_;
  return it->second.parsed;
}

SheetResult EngineCore::run(const std::vector<std::u16string_view>& lines,
                            const EngineOptions& options, const LineChange& change) {
  ++call_;
  parsedCount_ = 0;
  if (!memoOptions_ || !sameOptionsButNow(*memoOptions_, options)) {
    memoOptions_ = options;
    ++memoGeneration_;
  }
  const std::size_t n = lines.size();
  const std::size_t before = previousItems_.size();
  const std::size_t head = change.head, tail = change.tail;
  std::vector<const ParsedLine*> parsed(n);
  std::vector<CacheItem*> items(n);
  std::vector<char> kept(before, 0);  // the previous line j is a line of this call
  LineMemos memos;
  memos.generation = memoGeneration_;
  memos.lines.resize(n);
  // At most one entry per line: growing the table as a long sheet is first read would
  // rehash it again and again. (Asking for room it already has could shrink it instead.)
  if (static_cast<double>(byText_.bucket_count()) * byText_.max_load_factor() <
      static_cast<double>(n))
    byText_.reserve(n);
  // The lines known to be the previous ones: the first `head` where they stood, the last
  // `tail` moved by the change in the number of lines.
  for (std::size_t i = 0; i < head; ++i) {
    kept[i] = 1;
    items[i] = previousItems_[i];
    parsed[i] = previousParsed_[i];
  }
  for (std::size_t i = n - tail, j = before - tail; i < n; ++i, ++j) {
    kept[j] = 1;
    items[i] = previousItems_[j];
    parsed[i] = previousParsed_[j];
  }
  for (std::size_t i = head; i < n - tail; ++i) {
    const std::u16string_view text = lines[i];
    // Elsewhere in the sheet, or new: identical texts share one entry and one parse.
    // A new text is parsed when the run comes near its line (with the stretch of lines
    // before it is evaluated), so that its tree is still at hand in the processor's caches.
    const TextProbe probe(text);
    auto it = byText_.find(probe);
    if (it == byText_.end())
      it = byText_.emplace(TextKey{std::u16string(text), probe.hash}, Entry{}).first;
    ++it->second.lines;
    items[i] = &*it;
    parsed[i] = it->second.parsed ? &*it->second.parsed : nullptr;
  }
  for (std::size_t i = 0; i < n; ++i) memos.lines[i] = &items[i]->second.memo;
  // The previous lines that are not lines of this call leave the sheet; a text no line
  // has any more leaves the cache once the run is over (the previous run's memory points
  // into it until then), so it holds exactly the current sheet's lines.
  std::vector<CacheItem*> leaving;
  for (std::size_t i = 0; i < before; ++i) {
    if (kept[i]) continue;
    CacheItem* item = previousItems_[i];
    if (--item->second.lines == 0) leaving.push_back(item);
  }
  previousItems_ = std::move(items);
  previousLines_.resize(n);
  const auto parse = [this, &lines](std::size_t i) -> const ParsedLine* {
    Entry& entry = previousItems_[i]->second;
    if (!entry.parsed) {
      ++parsedCount_;
      entry.parsed.emplace(parseLine(lines[i]));
    }
    return &*entry.parsed;
  };

  SheetRun sheetRun(
      std::move(parsed), lines,
      [this](std::u16string_view text, const std::vector<std::string>& names) {
        return reparse(text, names);
      },
      options, std::move(memory_), std::move(memos), parse, change);
  memory_.reset();
  sweepNamed();
  resumedAt_ = sheetRun.resumedAt();
  evaluated_ = lines.size() - sheetRun.startedAt() - sheetRun.reused() + sheetRun.inPlace();
  SheetResult result = sheetRun.result();
  memory_ = sheetRun.last();
  // The run parsed every line it walked; the lines above it were the previous ones.
  previousParsed_ = memory_->parsed;
  for (CacheItem* item : leaving) byText_.erase(byText_.find(TextProbe(item->first)));
  return result;
}

Engine::Engine() : core_(std::make_unique<EngineCore>()) {}
Engine::~Engine() = default;

SheetResult Engine::evaluate(std::u16string_view text, const EngineOptions& options) {
  return core_->evaluate(text, options);
}
SheetResult Engine::evaluate(const std::vector<std::u16string>& lines,
                             const EngineOptions& options) {
  return core_->evaluate(lines, options);
}
SheetResult Engine::evaluate(const std::vector<std::u16string>& lines, const EngineOptions& options,
                             const LineChange& change) {
  return core_->evaluate(lines, options, change);
}
SheetResult Engine::evaluate(const std::vector<std::u16string>& lines, const EngineOptions& options,
                             std::size_t head, std::size_t tail) {
  const std::size_t before = core_->previousCount();
  head = std::min({head, before, lines.size()});
  tail = std::min({tail, before - head, lines.size() - head});
  return core_->evaluate(lines, options,
                         LineChange{head, before - head - tail, lines.size() - head - tail, tail});
}
std::size_t Engine::lastResumePoint() const { return core_->lastResumePoint(); }
std::size_t Engine::lastLinesEvaluated() const { return core_->lastLinesEvaluated(); }
std::size_t Engine::lastLinesParsed() const { return core_->lastLinesParsed(); }

std::unique_ptr<Engine> createEngine() { return std::make_unique<Engine>(); }

SheetResult evaluateSheet(std::u16string_view text, const EngineOptions& options) {
  return Engine().evaluate(text, options);
}

SheetResult evaluateSheet(const std::vector<std::u16string>& lines, const EngineOptions& options) {
  return Engine().evaluate(lines, options);
}

}  // namespace vorlin
