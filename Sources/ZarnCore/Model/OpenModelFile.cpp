// The payload of "open.zro": the sources; for cyrillic, then latin, the character
// model (alphabet u32, total as float bits, the grams with their weights as float bits) and the
// word counts; in version 2 a one-byte count of form sets, each a script byte (1 cyrillic, else
// latin) and a word set block.
#include "Model/OpenModelFile.h"

#include "Bytes/ByteReader.h"
#include "Bytes/ByteWriter.h"
#include "Bytes/ImportError.h"
#include "Model/ModelManager.h"
#include "Model/ZrmError.h"
#include "Platform/AtomicFile.h"
#include "Platform/FileSystem.h"
#include "Text/Unicode.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace zarn {

namespace {

using Script = LayoutMap::Script;
constexpr Script kScripts[] = {Script::cyrillic, Script::latin};
constexpr std::uint8_t kCyrillicByte = 1, kLatinByte = 2;

std::uint32_t clampToU32(std::int64_t value, std::int64_t lowest) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, lowest, 0xFFFFFFFF));
}

std::string nfcKey(std::string text) {
  return unicode::isTriviallyNFC(text) ? std::move(text) : unicode::nfc(text);
}

const CharLanguageModel& emptyModel() {
  static const CharLanguageModel model; // alphabet 1, total 0
  return model;
}

void writeScript(ByteWriter& w, const CharLanguageModel& model, const StringMap<std::int64_t>* frequency) {
  // An alphabet below 1 would divide by zero in every score once read back.
  w.u32(clampToU32(model.alphabet, 1));
  w.u32(std::bit_cast<std::uint32_t>(model.total));
  w.count(model.counts.size());
  for (const auto& [gram, weight] : model.counts) {
    w.string(gram);
    w.u32(std::bit_cast<std::uint32_t>(weight));
  }
  w.count(frequency ? frequency->size() : 0);
  if (frequency)
    for (const auto& [word, count] : *frequency) {
      w.string(word);
      w.u32(clampToU32(count, 0));
    }
}

void readScript(ByteReader& r, OpenModel& model, Script script) {
  std::int64_t alphabet = r.u32();
  float total = std::bit_cast<float>(r.u32());
  // Either would poison every score of the script: a damaged file.
  if (alphabet < 1 || !std::isfinite(total) || total < 0) throw ZrmError::badHeader();
  std::uint64_t k = r.count();
  StringMap<float> counts;
  counts.reserve(r.safeReserve(k, 12));
  for (std::uint64_t i = 0; i < k; ++i) {
    std::string gram = nfcKey(r.string());
    counts.insert_or_assign(std::move(gram), std::bit_cast<float>(r.u32()));
  }
  model.models.insert_or_assign(script, CharLanguageModel(std::move(counts), total, alphabet));

  k = r.count();
  StringMap<std::int64_t> words;
  words.reserve(r.safeReserve(k, 12));
  for (std::uint64_t i = 0; i < k; ++i) {
    std::string word = nfcKey(r.string());
    words.insert_or_assign(std::move(word), static_cast<std::int64_t>(r.u32()));
  }
  model.frequency.insert_or_assign(script, std::move(words));
}

} // namespace

std::filesystem::path OpenModelFile::defaultURL() { return ModelManager::supportDirectory() / "open.zro"; }

std::vector<std::uint8_t> OpenModelFile::serialize(const OpenModel& open) {
  ByteWriter w;
  w.strings(open.sources);
  for (Script script : kScripts) {
    auto model = open.models.find(script);
    auto table = open.frequency.find(script);
    writeScript(w, model == open.models.end() ? emptyModel() : model->second,
                table == open.frequency.end() ? nullptr : &table->second);
  }
  std::vector<std::pair<std::uint8_t, const WordSet*>> sets;
  for (Script script : kScripts)
    if (auto set = open.forms.find(script); set != open.forms.end())
      sets.emplace_back(script == Script::cyrillic ? kCyrillicByte : kLatinByte, &set->second);
  w.u8(static_cast<std::uint8_t>(sets.size()));
  for (const auto& [code, set] : sets) {
    w.u8(code);
    set->write(w);
  }
  return w.take();
}

std::vector<std::uint8_t> OpenModelFile::encode(const OpenModel& model,
                                                const platform::Compression& compression) {
  std::vector<std::uint8_t> payload = serialize(model);
  std::vector<std::uint8_t> compressed;
  try {
    compressed = compression.compress(payload);
  } catch (const platform::CompressionError&) {
    throw ZrmError::compression();
  }
  ByteWriter file;
  file.raw({reinterpret_cast<const std::uint8_t*>(magic.data()), magic.size()});
  file.raw(compressed);
  return file.take();
}

void OpenModelFile::write(const OpenModel& model, const std::filesystem::path& to) {
  platform::writeFileAtomically(to, encode(model), platform::MissingFolders::fail, 0600);
}

OpenModel OpenModelFile::parse(std::span<const std::uint8_t> payload, bool withForms) {
  try {
    ByteReader r(payload);
    OpenModel model;
    model.sources = r.strings();
    for (Script script : kScripts) readScript(r, model, script);
    if (withForms) {
      std::uint8_t k = r.u8();
      for (std::uint8_t i = 0; i < k; ++i) {
        Script script = r.u8() == kCyrillicByte ? Script::cyrillic : Script::latin;
        model.forms.insert_or_assign(script, WordSet::read(r));
      }
    }
    return model;
  } catch (const ImportError&) {
    throw ZrmError::badHeader();
  }
}

OpenModel OpenModelFile::decode(std::span<const std::uint8_t> file,
                                const platform::Compression& compression) {
  auto starts = [&](std::string_view m) {
    return file.size() >= 4 && std::equal(m.begin(), m.end(), file.begin());
  };
  bool v2 = starts(magic);
  if (!v2 && !starts(magicV1)) throw ZrmError::badMagic();
  std::vector<std::uint8_t> payload;
  try {
    payload = compression.decompress(file.subspan(4));
  } catch (const platform::CompressionError&) {
    throw ZrmError::compression();
  }
  return parse(payload, v2);
}

OpenModel OpenModelFile::read(const std::filesystem::path& path) {
  return decode(platform::SystemFileSystem::shared().readFile(path));
}

} // namespace zarn
