#include "Bytes/ByteWriter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace zarn;
using Bytes = std::vector<std::uint8_t>;

namespace {
Bytes stringBytes(const std::string& text) {
  Bytes out(8, 0);
  for (std::size_t i = 0, n = text.size(); i < 8; ++i, n >>= 8) out[i] = static_cast<std::uint8_t>(n & 0xFF);
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

// The bytes of a stringMap whose entries are already in the order given.
Bytes mapBytes(const std::vector<std::pair<std::string, std::string>>& entries) {
  Bytes out(8, 0);
  out[0] = static_cast<std::uint8_t>(entries.size());
  for (const auto& [key, value] : entries)
    for (const std::string& s : {key, value}) {
      Bytes part = stringBytes(s);
      out.insert(out.end(), part.begin(), part.end());
    }
  return out;
}
} // namespace

TEST(ByteWriter, PrimitivesAreLittleEndian) {
  ByteWriter writer;
  writer.u8(0xAB);
  writer.u32(0x01020304);
  writer.count(0x0102030405060708);
  EXPECT_EQ(writer.data(), (Bytes{0xAB, 4, 3, 2, 1, 8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST(ByteWriter, StringCountsUtf8Bytes) {
  ByteWriter writer;
  writer.string("ёж");
  EXPECT_EQ(writer.data(), stringBytes("ёж"));
  EXPECT_EQ(writer.data()[0], 4); // bytes, not characters
}

TEST(ByteWriter, StringMapWritesKeysInCodePointOrder) {
  ByteWriter writer;
  writer.stringMap(StringMap<std::string>{{"b", "2"}, {"a", "1"}, {"я", "3"}, {"z", "4"}});
  EXPECT_EQ(writer.data(), mapBytes({{"a", "1"}, {"b", "2"}, {"z", "4"}, {"я", "3"}}));

  // The same map gives the same bytes, however it was built or held.
  StringMap<std::string> grown;
  for (int i = 0; i < 200; ++i) grown[std::to_string(i)] = "v";
  StringMap<std::string> other(grown.begin(), grown.end());
  other.rehash(1024);
  std::map<std::string, std::string> ordered(grown.begin(), grown.end());
  ByteWriter a, b, c;
  a.stringMap(grown);
  b.stringMap(other);
  c.stringMap(ordered);
  EXPECT_EQ(a.data(), b.data());
  EXPECT_EQ(a.data(), c.data());

  // Keys order by their composed form: a decomposed "é" sorts as U+00E9, after "z".
  ByteWriter d;
  d.stringMap(StringMap<std::string>{{"e\u0301", ""}, {"z", ""}, {"f", ""}});
  EXPECT_EQ(d.data(), mapBytes({{"f", ""}, {"z", ""}, {"e\u0301", ""}}));
}
