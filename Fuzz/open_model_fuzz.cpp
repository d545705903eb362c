// The open model file's reader on arbitrary bytes. The first byte picks the way in:
//   0  the bytes are a whole file (magic, then a compressed payload);
//   1  the bytes are a version 2 payload, parsed directly; 2  the same as version 1;
//   3  the bytes are a payload, compressed behind "ZRO2", so that the whole chain reaches the
//      payload parser.
// Every failure must be a ZrmError; whatever reads must write and read back the same, weights bit
// for bit.
#include "Model/OpenModelFile.h"
#include "Model/ZrmError.h"
#include "ModelFileFuzzing.h"

#include <cstdint>
#include <cstdlib>
#include <span>

using namespace zarn;
using fuzzing::check;

namespace {

void checkRoundTrip(const OpenModel& model) {
  OpenModel again = OpenModelFile::parse(OpenModelFile::serialize(model), true);
  check(again.sources == model.sources && again.frequency == model.frequency && again.forms == model.forms);
  check(again.models.size() == 2 && model.models.size() == 2);
  for (const auto& [script, charModel] : model.models) check(again.models.at(script).sameBits(charModel));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const fuzzing::CappedLzfse codec;
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  try {
    switch (data[0] % 4) {
    case 0: checkRoundTrip(OpenModelFile::decode(input, codec)); break;
    case 1: checkRoundTrip(OpenModelFile::parse(input, true)); break;
    case 2: checkRoundTrip(OpenModelFile::parse(input, false)); break;
    case 3: {
      std::vector<std::uint8_t> file{'Z', 'R', 'O', '2'};
      std::vector<std::uint8_t> compressed = codec.compress(input);
      file.insert(file.end(), compressed.begin(), compressed.end());
      checkRoundTrip(OpenModelFile::decode(file, codec));
      break;
    }
    }
  } catch (const ZrmError&) {
  }
  return 0;
}
