// Writes a base dictionary file (uncompressed) from an ImportedBase, for the tests and for the
// build-time tool that makes the default base dictionary. The ignored fields of the format are
// written as 1 for the byte before each trie and 0 elsewhere. N-grams and application patterns
// go into as many tries as needed: a new trie begins when a key repeats or a trie is full. The
// reader gives the keys of one trie in ascending byte order, so a list read back equals the one
// written when each trie's keys were written sorted. Features and tags are grouped by runs of
// equal set ids, which the reader gives back in the same order. Autocorrect patterns get the index
// of their first occurrence. Throws what TrieBuilder throws for keys it cannot hold.
#pragma once

#include "Import/ImportedBase.h"
#include "Import/TrieBuilder.h"

#include <cstddef>

namespace zarn {

class BaseWriter {
public:
  struct Options {
    TrieBuilder::Sharing sharing = TrieBuilder::Sharing::equalSubtrees;
    std::size_t maxKeysPerTrie = 100000;
  };

  static Bytes write(const ImportedBase& base);
  static Bytes write(const ImportedBase& base, const Options& options);
};

} // namespace zarn
