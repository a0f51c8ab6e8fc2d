/*
 * Finds which registered names of two or more space-separated words occur in a UTF-16 text. add()
 * files each name in a trie keyed by its words except the last, and the node reached there holds
 * the name's id. namesIn() scans the text for possible starts and hands each one whose first word
 * is known to walk(), which descends word by word and collects matches. startAgain() usually only
 * clears the registered flags, so adding the same names again reuses the trie, and lookups must
 * skip ids whose flag is off.
 */
#include "text/spaced_names.hpp"

#include <algorithm>
#include <atomic>

#include "vorlin/unicode.hpp"

namespace vorlin {

namespace {

// The character that ends just before `at` (a surrogate pair read as one).
char32_t charBefore(std::u16string_view text, std::size_t at) {
  if (at == 0) return 0;
  char32_t u = text[at - 1];
  // An unpaired low surrogate falls through and is returned as it stands.
  if (isLowSurrogate(u) && at >= 2 && isHighSurrogate(text[at - 2]))
    return codePointAt(text, at - 2).value;
  return u;
}

bool isWordChar(char32_t c) {
  if (c < 128)
    return c == U'_' || (c >= U'0' && c <= U'9') || ((c | 0x20) >= U'a' && (c | 0x20) <= U'z');
  return isLetter(c) || isNumberChar(c);
}

bool isBlank(char32_t c) {
  if (c < 128) return c == U' ' || (c >= U'\t' && c <= U'\r');
  return isWhiteSpace(c);
}

// Made of letters, numbers and "_" alone.
bool wholeWord(std::u16string_view word) {
  for (std::size_t i = 0; i < word.size();) {
    CodePoint cp = codePointAt(word, i);
    if (!isWordChar(cp.value)) return false;
    i += cp.units;
  }
  return !word.empty();
}

}  // namespace

std::uint64_t SpacedNames::nextGeneration() {
  // One counter serves all instances, so a value is never handed out twice, even across threads.
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

void SpacedNames::add(const std::string& name) {
  if (name.find(' ') == std::string::npos) return;
  // A name kept from before startAgain() is only switched back on; adding one already registered
  // leaves the generation alone.
  if (auto known = index_.find(name); known != index_.end()) {
    Name& n = names_[known->second];
    if (!n.registered) {
      n.registered = true;
      ++registered_;
      generation_ = nextGeneration();
    }
    return;
  }
  Name n;
  n.name = name;
  std::size_t from = 0;
  while (from <= name.size()) {
    std::size_t to = name.find(' ', from);
    if (to == std::string::npos) to = name.size();
    if (to > from) n.words.push_back(utf8ToUtf16(std::string_view(name).substr(from, to - from)));
    from = to + 1;
  }
  // Counted after splitting, since "Foo " contains a space but yields one word.
  if (n.words.size() < 2) return;
  const std::size_t id = names_.size();
  index_.emplace(name, id);
  if (nodes_.empty()) nodes_.emplace_back();
  std::size_t node = 0;
  // The last word gets no node: "New York City" makes nodes for "New" and "York", and the id is
  // stored at "York".
  for (std::size_t w = 0; w + 1 < n.words.size(); ++w) {
    auto it = nodes_[node].next.find(n.words[w]);
    if (it == nodes_[node].next.end()) {
      nodes_.emplace_back();
      it = nodes_[node].next.emplace(n.words[w], nodes_.size() - 1).first;
    }
    node = it->second;
  }
  // A last word of word characters can be looked up by key; one such as "C++" has to be compared
  // with the text by matchesAt().
  if (wholeWord(n.words.back()))
    nodes_[node].last[n.words.back()].push_back(id);
  else
    nodes_[node].others.push_back(id);
  const char16_t first = n.words.front().front();
  if (first < 128)
    asciiFirst_[first] = true;
  else
    otherFirst_ = true;
  names_.push_back(std::move(n));
  ++registered_;
  generation_ = nextGeneration();
}

void SpacedNames::startAgain() {
  // Stale names are dropped only once they dominate: with 10 registered and known_ no larger, the
  // rebuild comes above 296 stored names.
  if (names_.size() > 4 * std::max(registered_, known_) + 256) {
    *this = SpacedNames();
    return;
  }
  for (Name& n : names_) n.registered = false;
  registered_ = 0;
  generation_ = nextGeneration();
}

bool SpacedNames::matchesAt(const Name& n, std::u16string_view text, std::size_t at) const {
  std::size_t i = at;
  for (std::size_t w = 0; w < n.words.size(); ++w) {
    if (w > 0) {
      // One or more white-space characters between the words.
      std::size_t blanks = 0;
      while (i < text.size()) {
        CodePoint cp = codePointAt(text, i);
        if (!isBlank(cp.value)) break;
        i += cp.units;
        ++blanks;
      }
      if (blanks == 0) return false;
    }
    const std::u16string& word = n.words[w];
    if (text.substr(i, word.size()) != word) return false;
    i += word.size();
  }
  // The name must not run on into a longer word: "Visual C++" is refused in "Visual C++x" but
  // accepted at the end of the text.
  CodePoint after = codePointAt(text, i);
  return after.units == 0 || !isWordChar(after.value);
}

void SpacedNames::walk(std::size_t index, std::u16string_view text, std::size_t start,
                       std::size_t at, std::vector<char>& seen,
                       std::vector<std::string>& found) const {
  const Node& node = nodes_[index];
  const auto take = [&](std::size_t id) {
    if (!names_[id].registered) return;
    // Allocated on the first match, so a text without matches costs nothing here.
    if (seen.empty()) seen.assign(names_.size(), 0);
    if (seen[id]) return;
    seen[id] = 1;
    found.push_back(names_[id].name);
  };
  for (std::size_t id : node.others)
    if ((seen.empty() || !seen[id]) && matchesAt(names_[id], text, start)) take(id);
  // One or more white-space characters, then the next word.
  std::size_t from = at;
  while (from < text.size()) {
    CodePoint c = codePointAt(text, from);
    if (!isBlank(c.value)) break;
    from += c.units;
  }
  if (from == at || from == text.size()) return;
  if (!node.last.empty()) {
    // The last word ends at the first non-word character, so "York" is found in "New York, today".
    std::size_t to = from;
    while (to < text.size()) {
      CodePoint c = codePointAt(text, to);
      if (!isWordChar(c.value)) break;
      to += c.units;
    }
    if (to > from)
      if (auto last = node.last.find(text.substr(from, to - from)); last != node.last.end())
        for (std::size_t id : last->second) take(id);
  }
  if (!node.next.empty()) {
    // A middle word runs up to white space instead, punctuation included, because add() split the
    // name only at spaces.
    std::size_t to = from;
    while (to < text.size()) {
      CodePoint c = codePointAt(text, to);
      if (isBlank(c.value)) break;
      to += c.units;
    }
    if (auto next = node.next.find(text.substr(from, to - from)); next != node.next.end())
      walk(next->second, text, start, to, seen, found);
  }
}

std::vector<std::string> SpacedNames::namesIn(std::u16string_view text) const {
  std::vector<std::string> found;
  // This also guarantees that the root node used below exists.
  if (registered_ == 0) return found;
  std::vector<char> seen;
  std::size_t i = 0;
  while (i < text.size()) {
    const char16_t unit = text[i];
    // Cheap rejection by first code unit; flags left by unregistered names only cost extra
    // lookups.
    if (unit < 128 ? !asciiFirst_[unit] : !otherFirst_) {
      ++i;
      continue;
    }
    CodePoint cp = codePointAt(text, i);
    if (isBlank(cp.value) || isWordChar(charBefore(text, i))) {
      i += cp.units;
      continue;
    }
    // A name's first word holds no white space and is followed by some, so the candidate
    // is the stretch up to the next white space.
    std::size_t end = i + cp.units;
    while (end < text.size()) {
      CodePoint c = codePointAt(text, end);
      if (isBlank(c.value)) break;
      end += c.units;
    }
    // The first word ends at white space, as every word another word follows.
    auto it = nodes_[0].next.find(text.substr(i, end - i));
    if (it != nodes_[0].next.end()) walk(it->second, text, i, end, seen, found);
    // Moves on one character, not past the match, so "York City" is also found inside "New York
    // City".
    i += cp.units;
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace vorlin
