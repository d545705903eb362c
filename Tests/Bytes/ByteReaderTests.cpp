#include "Bytes/ByteReader.h"

#include "Bytes/ByteWriter.h"
#include "Bytes/ImportError.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace zarn;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The message of the ImportError::corrupted that `read` throws, or "" when it throws nothing.
std::string failure(const Bytes& bytes, const std::function<void(ByteReader&)>& read, std::size_t start = 0) {
  ByteReader reader(bytes);
  reader.seek(start);
  try {
    read(reader);
  } catch (const ImportError& error) {
    EXPECT_EQ(error.kind(), ImportError::Kind::corrupted);
    EXPECT_EQ(std::string(error.what()), "base file corrupted: " + error.message());
    return error.message();
  }
  return "";
}

Bytes countOf(std::uint64_t value) {
  ByteWriter writer;
  writer.count(value);
  return writer.take();
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

} // namespace

TEST(ByteReader, FixedSizeReadsNeedTheirBytes) {
  const Bytes empty;
  EXPECT_EQ(failure(empty, [](ByteReader& r) { r.u8(); }), "unexpected end at 0");
  EXPECT_EQ(failure(empty, [](ByteReader& r) { r.u32(); }), "unexpected end at 0");
  EXPECT_EQ(failure(empty, [](ByteReader& r) { r.count(); }), "unexpected end at 0");
  EXPECT_EQ(failure(empty, [](ByteReader& r) { r.need(-1); }), "unexpected end at 0");

  const Bytes twelve = {1, 2, 3, 4, 5, 6, 7, 8, 0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(failure(
                twelve, [](ByteReader& r) { r.u32(); }, 10),
            "unexpected end at 10");
  ByteReader reader(twelve);
  reader.seek(8);
  EXPECT_EQ(reader.u32(), 0x12345678u);
  EXPECT_EQ(reader.position(), 12);
  EXPECT_TRUE(reader.atEnd());
  reader.need(0);
  EXPECT_EQ(failure(
                twelve, [](ByteReader& r) { r.seek(13); }, 4),
            "unexpected end at 4");
}

TEST(ByteReader, CountsAreCheckedAgainstTheWholeBuffer) {
  const Bytes ones(8, 0xFF);
  EXPECT_EQ(failure(ones, [](ByteReader& r) { r.count(); }), "bad length 18446744073709551615 at 0");
  // Equal to the buffer's size passes; the bytes it announces are then missing.
  const Bytes sixteen = concat({countOf(16), Bytes(8, 0)});
  ByteReader reader(sixteen);
  EXPECT_EQ(reader.count(), 16u);
  EXPECT_EQ(failure(sixteen, [](ByteReader& r) { r.bytes(); }), "unexpected end at 8");
  EXPECT_EQ(failure(
                concat({Bytes(3, 0), countOf(12)}), [](ByteReader& r) { r.count(); }, 3),
            "bad length 12 at 3");
}

TEST(ByteReader, StringsAreStrictUtf8) {
  const Bytes emptyString = countOf(0);
  ByteReader reader(emptyString);
  EXPECT_EQ(reader.string(), "");
  EXPECT_EQ(reader.position(), 8);

  EXPECT_EQ(failure(concat({countOf(1), {0xFF}}), [](ByteReader& r) { r.string(); }), "bad utf8 at 9");
  EXPECT_EQ(failure(concat({countOf(3), {0xED, 0xA0, 0x80}}), [](ByteReader& r) { r.string(); }),
            "bad utf8 at 11"); // a surrogate
  EXPECT_EQ(failure(concat({countOf(2), {0xC0, 0x80}}), [](ByteReader& r) { r.string(); }), "bad utf8 at 10");
  EXPECT_EQ(failure(concat({countOf(2), countOf(0), countOf(1), {0x80}}), [](ByteReader& r) { r.strings(); }),
            "bad utf8 at 25");
}

TEST(ByteReader, StringMapKeepsTheLastValueOfARepeatedKey) {
  ByteWriter writer;
  writer.count(2);
  for (const char* value : {"1", "2"}) {
    writer.string("a");
    writer.string(value);
  }
  ByteReader reader(writer.data());
  StringMap<std::string> map = reader.stringMap();
  EXPECT_EQ(map, (StringMap<std::string>{{"a", "2"}}));
  EXPECT_TRUE(reader.atEnd());
}

TEST(ByteReader, BytesAreAnIndependentCopy) {
  Bytes data = concat({countOf(2), {7, 8}});
  ByteReader reader(data);
  Bytes block = reader.bytes();
  data[8] = 0;
  EXPECT_EQ(block, (Bytes{7, 8}));
}

TEST(ByteReader, SafeReserveNeverExceedsWhatTheRemainingBytesHold) {
  const Bytes data(100, 0);
  ByteReader reader(data);
  reader.seek(40);
  EXPECT_EQ(reader.safeReserve(10), 10u);
  EXPECT_EQ(reader.safeReserve(1000), 60u);
  EXPECT_EQ(reader.safeReserve(1000, 8), 7u);
  EXPECT_EQ(reader.safeReserve(std::numeric_limits<std::uint64_t>::max(), 16), 3u);
  EXPECT_EQ(reader.safeReserve(5, 0), 5u); // a zero element size counts as one byte
  reader.seek(100);
  EXPECT_EQ(reader.safeReserve(1000), 0u);

  // A damaged element count that passes count() never reserves past the input.
  const Bytes lying = concat({countOf(40), Bytes(32, 0)});
  EXPECT_EQ(failure(lying, [](ByteReader& r) { r.strings(); }), "unexpected end at 40");
  EXPECT_EQ(failure(lying, [](ByteReader& r) { r.stringMap(); }), "unexpected end at 40");
}

TEST(ByteReaderWriter, EveryPrimitiveRoundTrips) {
  ByteWriter writer;
  writer.u8(0);
  writer.u8(255);
  writer.flag(true);
  writer.u32(0xDEADBEEF);
  writer.count(0);
  writer.count(3);
  writer.bytes(Bytes{1, 2, 3});
  writer.string("привет");
  writer.strings({"", "a", "ёж"});
  writer.stringMap(StringMap<std::string>{{"b", "2"}, {"a", "1"}});
  const Bytes& data = writer.data();
  // Little-endian whatever the host: the u32 starts with its low byte.
  EXPECT_EQ(data[3], 0xEF);
  EXPECT_EQ(data[6], 0xDE);

  ByteReader reader(data);
  EXPECT_EQ(reader.u8(), 0);
  EXPECT_EQ(reader.u8(), 255);
  EXPECT_NE(reader.u8(), 0);
  EXPECT_EQ(reader.u32(), 0xDEADBEEFu);
  EXPECT_EQ(reader.count(), 0u);
  EXPECT_EQ(reader.count(), 3u);
  EXPECT_EQ(reader.bytes(), (Bytes{1, 2, 3}));
  EXPECT_EQ(reader.string(), "привет");
  EXPECT_EQ(reader.strings(), (std::vector<std::string>{"", "a", "ёж"}));
  EXPECT_EQ(reader.stringMap(), (StringMap<std::string>{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(reader.position(), static_cast<std::int64_t>(data.size()));
}
