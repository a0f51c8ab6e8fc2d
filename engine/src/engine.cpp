/*
 * Turns a sheet into parsed lines, hands them to a `SheetRun` and keeps what the next call can
 * reuse. Parses are cached by line text, and by names plus text for lines parsed again; a call
 * marks the entries it uses with its number in `call_`, and the sweeps drop the rest. The run
 * borrows the memos inside the text cache and takes over `memory_`, which is refilled once the run
 * is done. Calls on one engine thus build on each other and must not overlap.
 */
#include "vorlin/engine.hpp"

#include <utility>

#include "vorlin/unicode.hpp"

namespace vorlin {

// The views point into `text`, which must outlive them. "a\r\nb\n" gives "a", "b" and an empty
// last line; empty text gives one empty line.
std::vector<std::u16string_view> splitLines(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  std::size_t from = 0;
  for (;;) {
    std::size_t lf = text.find(u'\n', from);
    if (lf == std::u16string_view::npos) {
      lines.push_back(text.substr(from));
      return lines;
    }
    // With `lf == from` the line is empty, and `lf - 1` would lie before it, or before the whole
    // text.
    std::size_t end = lf > from && text[lf - 1] == u'\r' ? lf - 1 : lf;
    lines.push_back(text.substr(from, end - from));
    from = lf + 1;
  }
}

namespace {

// Every option but `now` the same (`rates` by identity): what a line memo depends on.
bool sameOptionsButNow(const EngineOptions& a, const EngineOptions& b) {
  return a.currency == b.currency && a.units == b.units && a.numberFormat == b.numberFormat &&
         a.timeZone == b.timeZone && a.rates == b.rates && a.me == b.me;
}

}  // namespace

SheetResult Engine::evaluate(std::u16string_view text, const EngineOptions& options) {
  return run(splitLines(text), options);
}

SheetResult Engine::evaluate(const std::vector<std::u16string>& lines,
                             const EngineOptions& options) {
  std::vector<std::u16string_view> views(lines.begin(), lines.end());
  return run(views, options);
}

void Engine::sweep(Cache& cache) {
  for (auto it = cache.begin(); it != cache.end();)
    it = it->second.mark == call_ ? std::next(it) : cache.erase(it);
}

ParsedLinePtr Engine::reparse(std::u16string_view text, const std::vector<std::string>& names) {
  // Each name ends in a line feed and an empty line closes the list, so names "a b" and "c d" with
  // text "x" give "a b\nc d\n\nx".
  std::u16string key;
  for (const std::string& name : names) {
    key += utf8ToUtf16(name);
    key += u'\n';
  }
  key += u'\n';
  key += text;
  auto it = byNames_.find(key);
  if (it == byNames_.end()) {
    ++parsedCount_;
    it = byNames_.emplace(std::move(key), Entry{std::make_shared<const ParsedLine>(parseLine(text, names)), 0, {}})
             .first;
  }
  it->second.mark = call_;
  return it->second.parsed;
}

SheetResult Engine::run(const std::vector<std::u16string_view>& lines,
                        const EngineOptions& options) {
  ++call_;
  parsedCount_ = 0;
  if (!memoOptions_ || !sameOptionsButNow(*memoOptions_, options)) {
    memoOptions_ = options;
    ++memoGeneration_;
  }
  LineMemos memos;
  memos.generation = memoGeneration_;
  memos.lines.reserve(lines.size());
  std::vector<ParsedLinePtr> parsed;
  parsed.reserve(lines.size());
  std::vector<CacheItem*> current;
  current.reserve(lines.size());
  std::size_t fresh = 0;  // distinct entries marked by this call
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::u16string_view text = lines[i];
    CacheItem* item = nullptr;
    // An unchanged line mostly stands where it stood; look there before hashing.
    if (i < previous_.size() && previous_[i]->first == text) {
      item = previous_[i];
    } else {
      auto it = byText_.find(text);
      if (it == byText_.end()) {
        ++parsedCount_;
        it = byText_
                 .emplace(std::u16string(text),
                          Entry{std::make_shared<const ParsedLine>(parseLine(text)), 0, {}})
                 .first;
      }
      item = &*it;
    }
    // Equal lines share one entry and one memo, so a repeat must not raise `fresh`, which is
    // compared with the cache size to skip a needless sweep.
    if (item->second.mark != call_) {
      item->second.mark = call_;
      ++fresh;
    }
    parsed.push_back(item->second.parsed);
    memos.lines.push_back(&item->second.memo);
    current.push_back(item);
  }
  // Only the lines of this call stay cached.
  if (fresh != byText_.size()) sweep(byText_);
  // These pointers stay good until the next call because the sweep kept every entry marked here.
  previous_ = std::move(current);

  SheetRun sheetRun(std::move(parsed), lines,
                    [this](std::u16string_view text, const std::vector<std::string>& names) {
                      return reparse(text, names);
                    },
                    options, std::move(memory_), std::move(memos));
  // A moved-from optional still holds a value, so it is emptied explicitly.
  memory_.reset();
  sweep(byNames_);
  resumedAt_ = sheetRun.resumedAt();
  // Counts lines from the resume point on, memo hits included: 1000 lines resumed at 768 give 232.
  evaluated_ = lines.size() - resumedAt_;
  SheetResult result = sheetRun.result();
  memory_ = sheetRun.last();
  return result;
}

std::unique_ptr<Engine> createEngine() { return std::make_unique<Engine>(); }

SheetResult evaluateSheet(std::u16string_view text, const EngineOptions& options) {
  return Engine().evaluate(text, options);
}

SheetResult evaluateSheet(const std::vector<std::u16string>& lines, const EngineOptions& options) {
  return Engine().evaluate(lines, options);
}

}  // namespace vorlin
