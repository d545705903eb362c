// WordSet from hostile bytes. Three ways in: `read` over the input (a set it accepts must write
// back to the same bytes and answer look-ups of words taken from the input), raw unchecked parts
// cut from the input (contains must stay inside them), and a set built from the input's lines
// (it must contain every line it could code, also after a write and a read).
#include "Bytes/ByteReader.h"
#include "Bytes/ByteWriter.h"
#include "Bytes/ImportError.h"
#include "Text/WordSet.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace zarn;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// The input's lines as they are, and again with every byte read as a letter of the alphabet.
std::vector<std::string> wordsFrom(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words;
  const std::string_view alphabet = WordSet::alphabet(); // two bytes a letter
  std::string raw, lettered;
  for (std::size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == '\n') {
      words.push_back(raw);
      words.push_back(lettered);
      raw.clear();
      lettered.clear();
      continue;
    }
    raw.push_back(static_cast<char>(data[i]));
    lettered.append(alphabet.substr(2 * (data[i] % 33), 2));
  }
  return words;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> words = wordsFrom(data, size);
  const std::span<const std::uint8_t> input(data, size);

  try {
    ByteReader reader(input);
    WordSet set = WordSet::read(reader);
    ByteWriter writer;
    set.write(writer);
    check(std::equal(writer.data().begin(), writer.data().end(), data, data + reader.position()));
    for (const std::string& word : words) set.contains(word);
  } catch (const ImportError& error) {
    check(error.kind() == ImportError::Kind::corrupted);
  }

  if (size >= 4) {
    // count, offset count, offsets (two bytes each, from the input), then the rest as the blob.
    std::size_t offsetCount = std::min<std::size_t>(data[1] % 8, (size - 2) / 2);
    std::vector<std::uint32_t> offsets;
    for (std::size_t i = 0; i < offsetCount; ++i)
      offsets.push_back(data[2 + 2 * i] | (data[3 + 2 * i] << 8 & 0x100));
    std::vector<std::uint8_t> blob(data + 2 + 2 * offsetCount, data + size);
    WordSet raw(data[0], std::move(offsets), std::move(blob));
    for (const std::string& word : words) raw.contains(word);
  }

  WordSet built = WordSet::fromWords(words);
  ByteWriter writer;
  built.write(writer);
  ByteReader reader(writer.data());
  WordSet back = WordSet::read(reader);
  check(back == built);
  for (const std::string& word : words) {
    bool coded = WordSet::encode(word).has_value();
    check(built.contains(word) == coded);
    check(back.contains(word) == coded);
  }
  return 0;
}
