// Drives every ByteReader primitive from the input: the first byte gives the length of an
// operation script, the rest is the buffer read. Every failure must be an ImportError, the cursor
// must stay inside the buffer, and whatever reads back must survive a write and a second read.
#include "Bytes/ByteReader.h"
#include "Bytes/ByteWriter.h"
#include "Bytes/ImportError.h"
#include "Text/Unicode.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

using namespace zarn;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

template <class Value, class Write, class Read> void roundTrip(const Value& value, Write write, Read read) {
  ByteWriter writer;
  write(writer, value);
  ByteReader again(writer.data());
  check(read(again) == value);
  check(again.atEnd());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t scriptLength = std::min<std::size_t>(data[0], size - 1);
  const std::span<const std::uint8_t> script(data + 1, scriptLength);
  const std::span<const std::uint8_t> payload(data + 1 + scriptLength, size - 1 - scriptLength);
  ByteReader reader(payload);

  for (std::uint8_t op : script) {
    const std::size_t before = static_cast<std::size_t>(reader.position());
    try {
      switch (op % 12) {
      case 0: reader.u8(); break;
      case 1: reader.u32(); break;
      case 2: reader.u64(); break;
      case 3: check(reader.count() <= payload.size()); break;
      case 4: {
        std::vector<std::uint8_t> block = reader.bytes();
        roundTrip(
            block, [](ByteWriter& w, const auto& v) { w.bytes(v); }, [](ByteReader& r) { return r.bytes(); });
        break;
      }
      case 5: {
        auto view = reader.byteView();
        check(view.empty() || (view.data() >= payload.data() &&
                               view.data() + view.size() <= payload.data() + payload.size()));
        break;
      }
      case 6: {
        std::string text = reader.string();
        check(unicode::isValidUtf8(text));
        roundTrip(
            text, [](ByteWriter& w, const auto& v) { w.string(v); },
            [](ByteReader& r) { return r.string(); });
        break;
      }
      case 7: {
        std::vector<std::string> list = reader.strings();
        roundTrip(
            list, [](ByteWriter& w, const auto& v) { w.strings(v); },
            [](ByteReader& r) { return r.strings(); });
        break;
      }
      case 8: {
        StringMap<std::string> map = reader.stringMap();
        roundTrip(
            map, [](ByteWriter& w, const auto& v) { w.stringMap(v); },
            [](ByteReader& r) { return r.stringMap(); });
        break;
      }
      case 9: reader.need(static_cast<std::int8_t>(op) * 3); break;
      case 10: reader.seek(static_cast<std::size_t>(op) * 7 % (payload.size() + 3)); break;
      case 11: {
        const std::uint64_t announced = static_cast<std::uint64_t>(op) << (op % 57);
        const std::size_t element = op % 17;
        check(reader.safeReserve(announced, element) * std::max<std::size_t>(element, 1) <=
              reader.remaining());
        break;
      }
      }
    } catch (const ImportError& error) {
      check(error.kind() == ImportError::Kind::corrupted);
      // A failed read is abandoned by its caller; go on from where it started.
      reader.seek(before);
    }
    check(static_cast<std::size_t>(reader.position()) <= payload.size());
  }
  return 0;
}
