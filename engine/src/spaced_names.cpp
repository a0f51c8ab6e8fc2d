/*
 * Finds which of a set of known names of several words occur in a text. `add` splits a name at its
 * spaces and files it under its first word; `namesIn` walks the text, looks up the stretch at each
 * word start and lets `matchesAt` compare the whole name. Names are added in UTF-8 but compared in
 * UTF-16, case included.
 */
#include "vorlin/spaced_names.hpp"

#include <algorithm>

#include "vorlin/unicode.hpp"

namespace vorlin {

namespace {

// The character that ends just before `at` (a surrogate pair read as one).
char32_t charBefore(std::u16string_view text, std::size_t at) {
  // 0 is no word character, so the start of the text counts as a word boundary.
  if (at == 0) return 0;
  char32_t u = text[at - 1];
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

}  // namespace

void SpacedNames::add(const std::string& name) {
  if (name.find(' ') == std::string::npos || index_.count(name)) return;
  Name n;
  n.name = name;
  std::size_t from = 0;
  // A trailing space leaves `from` equal to the size for one last, empty round; empty stretches
  // are skipped, so doubled spaces add no words.
  while (from <= name.size()) {
    std::size_t to = name.find(' ', from);
    if (to == std::string::npos) to = name.size();
    if (to > from) n.words.push_back(utf8ToUtf16(std::string_view(name).substr(from, to - from)));
    from = to + 1;
  }
  if (n.words.size() < 2) return;
  // The id is the index the name will have in `names_`, so it is taken before the push at the end.
  const std::size_t id = names_.size();
  index_.emplace(name, id);
  byFirstWord_[n.words.front()].push_back(id);
  const char16_t first = n.words.front().front();
  if (first < 128)
    asciiFirst_[first] = true;
  else
    otherFirst_ = true;
  names_.push_back(std::move(n));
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
  // A name must end at a word boundary: "car rent" is not found in "car rentals".
  CodePoint after = codePointAt(text, i);
  return after.units == 0 || !isWordChar(after.value);
}

std::vector<std::string> SpacedNames::namesIn(std::u16string_view text) const {
  std::vector<std::string> found;
  if (names_.empty()) return found;
  std::vector<char> seen;
  std::size_t i = 0;
  while (i < text.size()) {
    const char16_t unit = text[i];
    // A unit that can't begin a name's first word is passed over without decoding it.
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
    auto it = byFirstWord_.find(text.substr(i, end - i));
    if (it != byFirstWord_.end()) {
      for (std::size_t id : it->second) {
        if (!seen.empty() && seen[id]) continue;
        if (matchesAt(names_[id], text, i)) {
          if (seen.empty()) seen.assign(names_.size(), 0);
          seen[id] = 1;
          found.push_back(names_[id].name);
        }
      }
    }
    // Steps one character, not past the match, so overlapping names are both found: "net car" and
    // "car rent" in "net car rent".
    i += cp.units;
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace vorlin
