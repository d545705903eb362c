// Little-endian writer of the primitives every binary format is built from; the counterpart of
// ByteReader. `stringMap` writes its entries in ascending NFC code-point order, so one map always
// gives the same bytes. Nothing here fails.
#pragma once

#include "Text/StringMap.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarn {

class ByteWriter {
public:
  const std::vector<std::uint8_t>& data() const { return data_; }
  std::vector<std::uint8_t> take() { return std::move(data_); }

  void u8(std::uint8_t value) { data_.push_back(value); }
  void flag(bool value) { u8(value ? 1 : 0); }
  void u32(std::uint32_t value);
  void count(std::uint64_t value);
  void bytes(std::span<const std::uint8_t> bytes);
  void raw(std::span<const std::uint8_t> bytes) { data_.insert(data_.end(), bytes.begin(), bytes.end()); }
  void string(std::string_view text);
  void strings(const std::vector<std::string>& list);
  void stringMap(const StringMap<std::string>& map);
  void stringMap(const std::map<std::string, std::string>& map);

private:
  std::vector<std::uint8_t> data_;
};

} // namespace zarn
