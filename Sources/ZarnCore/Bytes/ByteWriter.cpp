#include "Bytes/ByteWriter.h"

#include "Text/Unicode.h"

#include <algorithm>

namespace zarn {

void ByteWriter::u32(std::uint32_t value) {
  for (int i = 0; i < 4; ++i) data_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void ByteWriter::count(std::uint64_t value) {
  for (int i = 0; i < 8; ++i) data_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void ByteWriter::bytes(std::span<const std::uint8_t> bytes) {
  count(bytes.size());
  raw(bytes);
}

void ByteWriter::string(std::string_view text) {
  count(text.size());
  data_.insert(data_.end(), text.begin(), text.end());
}

void ByteWriter::strings(const std::vector<std::string>& list) {
  count(list.size());
  for (const std::string& s : list) string(s);
}

namespace {

// Code-point order of the composed keys; for valid UTF-8 that is plain byte order.
template <class Map> void writeSorted(ByteWriter& writer, const Map& map) {
  struct Entry {
    std::string order; // the key composed; std::string compares bytes unsigned
    const std::string* key;
    const std::string* value;
  };
  std::vector<Entry> entries;
  entries.reserve(map.size());
  for (const auto& [key, value] : map) entries.push_back({unicode::nfc(key), &key, &value});
  // Canonically equal keys (not NFC as stored) still get one fixed order: by their stored bytes.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.order != b.order ? a.order < b.order : *a.key < *b.key;
  });
  writer.count(entries.size());
  for (const Entry& entry : entries) {
    writer.string(*entry.key);
    writer.string(*entry.value);
  }
}

} // namespace

void ByteWriter::stringMap(const StringMap<std::string>& map) { writeSorted(*this, map); }
void ByteWriter::stringMap(const std::map<std::string, std::string>& map) { writeSorted(*this, map); }

} // namespace zarn
