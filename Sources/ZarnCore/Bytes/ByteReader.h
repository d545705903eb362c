// Little-endian reader of the primitives every binary format is built from. It checks each length
// before touching a byte and throws ImportError::corrupted with the offset where the data went
// wrong ("unexpected end at N", "bad length N at P", "bad utf8 at N"). A count can never exceed the
// whole buffer, and `remaining()` bounds what a caller may reserve for counted elements, so
// damaged counts never allocate more than the input could hold. After a throw the read is over.
#pragma once

#include "Text/StringMap.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace zarn {

class ByteReader {
public:
  // The reader views `data`; the caller keeps it alive for the reader's life.
  explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}
  // A temporary buffer would be gone before the first read.
  explicit ByteReader(std::vector<std::uint8_t>&&) = delete;

  std::span<const std::uint8_t> data() const { return data_; }
  std::int64_t position() const { return static_cast<std::int64_t>(position_); }
  // Moves the cursor; a position past the end fails with "unexpected end at <position>".
  void seek(std::size_t position);
  std::size_t remaining() const { return data_.size() - position_; }
  bool atEnd() const { return position_ == data_.size(); }

  void need(std::int64_t count) const;
  std::uint8_t u8();
  std::uint32_t u32();
  std::uint64_t u64(); // raw 8 bytes, no length check against the buffer
  std::uint64_t count();
  std::vector<std::uint8_t> bytes();
  // The block of `bytes()` without copying it.
  std::span<const std::uint8_t> byteView();
  std::string string();
  std::vector<std::string> strings();
  StringMap<std::string> stringMap();

  // Reserve room for `announced` elements of at least `minimumBytes` each, never more than the
  // remaining bytes could hold.
  std::size_t safeReserve(std::uint64_t announced, std::size_t minimumBytes = 1) const;

private:
  std::span<const std::uint8_t> data_;
  std::size_t position_ = 0;
};

} // namespace zarn
