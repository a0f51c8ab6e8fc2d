// Multi-word variable names ("monthly rent") as the sheet run finds them in later lines.
//
// A registered name matches where its words stand in a line exactly as written (case
// counts), separated by one or more white-space characters, with no letter, number
// character or "_" directly before the first word or after the last. Lines that mention a
// registered name are parsed again with it, so that the parser reads the name as one word.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorlin {

class SpacedNames {
 public:
  // Registers a name of several words; does nothing for a single word or a name already
  // registered.
  void add(const std::string& name);

  bool empty() const { return names_.empty(); }
  std::size_t size() const { return names_.size(); }

  // The registered names that occur in `text`, sorted by their code units, each once.
  std::vector<std::string> namesIn(std::u16string_view text) const;

 private:
  struct Name {
    std::string name;                   // as assigned, words joined by single blanks
    std::vector<std::u16string> words;  // the words, UTF-16 for matching
  };
  bool matchesAt(const Name& n, std::u16string_view text, std::size_t at) const;

  std::vector<Name> names_;
  // The ASCII code units that begin a registered name, and whether any name begins with
  // another code unit: most places of a line are passed over on this test alone.
  bool asciiFirst_[128] = {};
  bool otherFirst_ = false;
  std::unordered_map<std::string, std::size_t> index_;  // name → position in names_
  // Names by their first word; a line is only tested for the names whose first word it holds.
  struct WordHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view s) const {
      return std::hash<std::u16string_view>{}(s);
    }
  };
  struct WordEq {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const { return a == b; }
  };
  std::unordered_map<std::u16string, std::vector<std::size_t>, WordHash, WordEq> byFirstWord_;
};

}  // namespace vorlin
