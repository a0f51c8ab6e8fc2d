// Multi-word variable names ("monthly rent") as the sheet run finds them in later lines.
//
// A registered name matches where its words stand in a line exactly as written (case
// counts), separated by one or more white-space characters, with no letter, number
// character or "_" directly before the first word or after the last. Lines that mention a
// registered name are parsed again with it, so that the parser reads the name as one word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/name_hash.hpp"

namespace vorlin {

// The engine keeps one from run to run: a run starts it again, which forgets every name
// (they are found no more) but keeps the tree, so that the names the run registers again
// cost a look-up each instead of being built anew.
class SpacedNames {
 public:
  // Registers a name of several words; does nothing for a single word or a name already
  // registered.
  void add(const std::string& name);
  // Forgets every registered name. The tree keeps the forgotten ones for the next
  // registration of the same name, but no more than it has room for: past four times the
  // names the last run knew (and a few hundred), it is dropped.
  void startAgain();
  // The number of variables the run knew by its end, registered or not: a run registers
  // names only once a line asks for them, so a run over a few lines registers none of the
  // names it knows, and the next one still wants the tree.
  void knewNames(std::size_t count) { known_ = count; }

  bool empty() const { return registered_ == 0; }
  // Changes whenever the names registered change, and never takes a value it had before
  // (in this or any other instance): `namesIn` gives what it gave under the same generation.
  std::uint64_t generation() const { return generation_; }
  std::size_t size() const { return registered_; }

  // The registered names that occur in `text`, sorted by their code units, each once.
  std::vector<std::string> namesIn(std::u16string_view text) const;

 private:
  struct Name {
    std::string name;                   // as assigned, words joined by single blanks
    std::vector<std::u16string> words;  // the words, UTF-16 for matching
    bool registered = true;             // since the last start; else only kept in the tree
  };
  bool matchesAt(const Name& n, std::u16string_view text, std::size_t at) const;

  static std::uint64_t nextGeneration();

  std::vector<Name> names_;
  std::uint64_t generation_ = nextGeneration();
  std::size_t registered_ = 0;  // the names of names_ registered since the last start
  std::size_t known_ = 0;       // as the run said by its end (`knewNames`)
  // The ASCII code units that begin a registered name, and whether any name begins with
  // another code unit: most places of a line are passed over on this test alone.
  bool asciiFirst_[128] = {};
  bool otherFirst_ = false;
  std::unordered_map<std::string, std::size_t> index_;  // name → position in names_
  // The names as a tree of their words: a node stands for the words read so far (the
  // root for none), its children for the words that continue a name (a word that another
  // word follows ends at white space, so the stretch of a line up to the next white space
  // is looked up as it is), and the names that end with the next word: by that word when it
  // is made of letters, numbers and "_" alone (the run of such characters in the line is
  // looked up), else tested in full. A line is only tested for the names whose words it
  // holds, however many names share their first words.
  struct WordEq {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const { return a == b; }
  };
  template <class T>
  using WordMap = std::unordered_map<std::u16string, T, ShortWordHash, WordEq>;
  struct Node {
    WordMap<std::size_t> next;               // word → child node
    WordMap<std::vector<std::size_t>> last;  // last word → names
    std::vector<std::size_t> others;         // names whose last word is not looked up
  };
  std::vector<Node> nodes_;  // nodes_[0] is the root
  // Walks the tree from `node` at the white space before `at`; records what matches.
  void walk(std::size_t node, std::u16string_view text, std::size_t start, std::size_t at,
            std::vector<char>& seen, std::vector<std::string>& found) const;
};

}  // namespace vorlin
