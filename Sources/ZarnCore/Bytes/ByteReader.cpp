#include "Bytes/ByteReader.h"

#include "Bytes/ImportError.h"
#include "Text/Unicode.h"

#include <algorithm>

namespace zarn {

void ByteReader::need(std::int64_t count) const {
  if (count < 0 || static_cast<std::uint64_t>(count) > remaining())
    throw ImportError::corrupted("unexpected end at " + std::to_string(position_));
}

void ByteReader::seek(std::size_t position) {
  if (position > data_.size()) throw ImportError::corrupted("unexpected end at " + std::to_string(position_));
  position_ = position;
}

std::uint8_t ByteReader::u8() {
  need(1);
  return data_[position_++];
}

std::uint32_t ByteReader::u32() {
  need(4);
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | data_[position_ + i];
  position_ += 4;
  return value;
}

std::uint64_t ByteReader::u64() {
  need(8);
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | data_[position_ + i];
  position_ += 8;
  return value;
}

std::uint64_t ByteReader::count() {
  std::size_t start = position_;
  std::uint64_t value = u64();
  if (value > data_.size())
    throw ImportError::corrupted("bad length " + std::to_string(value) + " at " + std::to_string(start));
  return value;
}

std::span<const std::uint8_t> ByteReader::byteView() {
  std::uint64_t n = count();
  need(static_cast<std::int64_t>(n));
  auto view = data_.subspan(position_, n);
  position_ += n;
  return view;
}

std::vector<std::uint8_t> ByteReader::bytes() {
  auto view = byteView();
  return {view.begin(), view.end()};
}

std::string ByteReader::string() {
  auto view = byteView();
  std::string_view text(reinterpret_cast<const char*>(view.data()), view.size());
  if (!unicode::isValidUtf8(text)) throw ImportError::corrupted("bad utf8 at " + std::to_string(position_));
  return std::string(text);
}

std::vector<std::string> ByteReader::strings() {
  std::uint64_t k = count();
  std::vector<std::string> out;
  out.reserve(safeReserve(k, 8));
  for (std::uint64_t i = 0; i < k; ++i) out.push_back(string());
  return out;
}

StringMap<std::string> ByteReader::stringMap() {
  std::uint64_t k = count();
  StringMap<std::string> out;
  out.reserve(safeReserve(k, 16));
  for (std::uint64_t i = 0; i < k; ++i) {
    std::string key = string();
    out[std::move(key)] = string();
  }
  return out;
}

std::size_t ByteReader::safeReserve(std::uint64_t announced, std::size_t minimumBytes) const {
  std::uint64_t limit = remaining() / std::max<std::size_t>(minimumBytes, 1);
  return static_cast<std::size_t>(std::min<std::uint64_t>(announced, limit));
}

} // namespace zarn
