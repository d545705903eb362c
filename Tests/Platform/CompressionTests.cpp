#include "Platform/Compression.h"
#include "Lzfse/Lzfse.h"

#include "Support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes fixture(const std::string& name) {
  return testing_support::readFile(testing_support::fixturePath("lzfse/" + name));
}

TEST(Compression, CompressionInterfaceWrapsTheCodec) {
  const platform::Compression& codec = platform::lzfse();
  EXPECT_EQ(&codec, &platform::lzfse());
  EXPECT_EQ(platform::kDefaultMaxOutput, std::size_t{1} << 30);
  const Bytes raw = fixture("text8k.raw");
  const Bytes packed = codec.compress(raw);
  EXPECT_EQ(packed, lzfse::encode(raw));
  EXPECT_EQ(codec.decompress(packed), raw);
  EXPECT_THROW(codec.decompress(packed, 100), platform::CompressionError);
  EXPECT_THROW(codec.decompress(text("not lzfse at all")), platform::CompressionError);
}

TEST(Compression, TheInputIsOneWholeStream) {
  const Bytes packed = lzfse::encode(fixture("text8k.raw"));
  std::size_t consumed = 0;
  EXPECT_EQ(lzfse::decode(packed, lzfse::kDefaultMaxOutput, consumed), fixture("text8k.raw"));
  EXPECT_EQ(consumed, packed.size());
  for (const Bytes& tail : {Bytes{0}, text("bvx$"), packed}) {
    Bytes padded = packed;
    padded.insert(padded.end(), tail.begin(), tail.end());
    // The codec stops at the end marker; the service refuses what follows it.
    EXPECT_EQ(lzfse::decode(padded, lzfse::kDefaultMaxOutput, consumed).size(), 8192u);
    EXPECT_EQ(consumed, packed.size());
    EXPECT_THROW(platform::lzfse().decompress(padded), platform::CompressionError) << tail.size();
  }
}

} // namespace
