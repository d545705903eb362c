// The packaged model file's reader on arbitrary bytes. The first byte picks the way in:
//   0  the bytes are a whole file (magic, header, digest, decompression, payload);
//   1  the bytes are a decompressed payload, parsed directly;
//   2  the bytes are a decompressed payload wrapped in a well-formed file (compressed, with the
//      right digest), so that the whole chain reaches the payload parser;
//   3  the bytes are a header's JSON text.
// Every failure must be a ZrmError; whatever reads must write and read back equal.
#include "Model/ZrmModel.h"
#include "ModelFileFuzzing.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

using namespace zarn;
using fuzzing::check;

namespace {

void checkRoundTrip(const Lexicon& lexicon) {
  check(ZrmModel::parse(ZrmModel::serialize(lexicon)) == lexicon);
}

void checkHeaderRoundTrip(const ZrmModel::Header& header) {
  // The text form holds four-digit years only.
  if (header.created < -62167219200.0 || header.created >= 253402300800.0) return;
  check(ZrmModel::decodeHeader(ZrmModel::encodeHeader(header)) == header);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const fuzzing::CappedLzfse codec;
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  try {
    switch (data[0] % 4) {
    case 0: {
      ZrmModel::Contents contents = ZrmModel::decode(input, codec);
      checkRoundTrip(contents.lexicon);
      checkHeaderRoundTrip(contents.header);
      break;
    }
    case 1: checkRoundTrip(ZrmModel::parse(input)); break;
    case 2: {
      ZrmModel::Packed packed = ZrmModel::pack(Lexicon{}, "m", {"s/t"}, "v", 0, codec);
      // Swap the payload for the input, with its digest.
      std::vector<std::uint8_t> compressed = codec.compress(input);
      packed.header.sha256 = ZrmModel::sha256(compressed);
      std::string json = ZrmModel::encodeHeader(packed.header);
      std::vector<std::uint8_t> file{'Z', 'R', 'M', '1'};
      for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(json.size() >> (8 * i)));
      file.insert(file.end(), json.begin(), json.end());
      file.insert(file.end(), compressed.begin(), compressed.end());
      ZrmModel::Contents contents = ZrmModel::decode(file, codec);
      check(contents.header == packed.header);
      checkRoundTrip(contents.lexicon);
      break;
    }
    case 3: {
      std::string_view json(reinterpret_cast<const char*>(input.data()), input.size());
      checkHeaderRoundTrip(ZrmModel::decodeHeader(json));
      break;
    }
    }
  } catch (const ZrmError&) {
  }
  return 0;
}
