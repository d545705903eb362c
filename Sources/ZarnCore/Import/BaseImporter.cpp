#include "Import/BaseImporter.h"

#include "Bytes/ByteReader.h"
#include "Bytes/ImportError.h"

#include <unordered_map>

namespace zarn {

namespace {

constexpr std::array<std::uint8_t, 4> kZstdMagic{0x28, 0xB5, 0x2F, 0xFD};

std::int32_t readI32(ByteReader& reader) { return static_cast<std::int32_t>(reader.u32()); }

Dawg readTrie(ByteReader& reader) { return Dawg::fromBlob(reader.byteView()); }

// Sections 2 and 5: a count of tries, each behind an ignored byte.
void readKeyedTries(ByteReader& reader, std::vector<ImportedBase::KeyedSet>& out, WalkBudget& budget) {
  std::uint64_t tries = reader.count();
  for (std::uint64_t i = 0; i < tries; ++i) {
    reader.u8();
    readTrie(reader).forEachKey(
        [&](std::span<const std::uint8_t> key, std::uint32_t value) {
          out.push_back({Bytes(key.begin(), key.end()), value});
        },
        budget);
  }
}

} // namespace

ImportedBase BaseImporter::read(const std::filesystem::path& url) {
  return read(url, platform::SystemFileSystem::shared(), platform::SystemProcessRunner::shared());
}

ImportedBase BaseImporter::read(const std::filesystem::path& url, const platform::FileSystem& files,
                                const platform::ProcessRunner& runner) {
  // The file the user names may be a stream, such as a shell's process substitution.
  Bytes data = decompressIfNeeded(files.readFile(url, {.allowPipe = true}), files, runner);
  return parse(data);
}

Bytes BaseImporter::decompressIfNeeded(Bytes data) {
  return decompressIfNeeded(std::move(data), platform::SystemFileSystem::shared(),
                            platform::SystemProcessRunner::shared());
}

Bytes BaseImporter::decompressIfNeeded(Bytes data, const platform::FileSystem& files,
                                       const platform::ProcessRunner& runner) {
  if (data.size() < kZstdMagic.size() || !std::equal(kZstdMagic.begin(), kZstdMagic.end(), data.begin()))
    return data;
  std::filesystem::path tool;
  for (std::string_view candidate : kZstdPaths)
    if (files.isExecutable(candidate)) {
      tool = candidate;
      break;
    }
  if (tool.empty()) throw ImportError::decompressionFailed("zstd CLI not found (brew install zstd)");

  std::filesystem::path copy = files.writeTemporaryFile(data);
  platform::ScopedFileRemoval removeCopy(files, copy);
  data = {}; // the compressed bytes are no longer needed
  platform::ProcessResult result = runner.run(tool, {"-dc", copy.string()}, kMaxDecompressedBytes);
  if (result.outputLimitExceeded) throw ImportError::decompressionFailed("output exceeds 1 GiB");
  if (result.status != 0) throw ImportError::decompressionFailed("exit " + std::to_string(result.status));
  return std::move(result.output);
}

ImportedBase BaseImporter::parse(std::span<const std::uint8_t> data) { return parse(data, WalkBudget{}); }

ImportedBase BaseImporter::parse(std::span<const std::uint8_t> data, WalkBudget budget) {
  ByteReader reader(data);
  ImportedBase base;

  base.version = reader.string();

  readKeyedTries(reader, base.ngrams, budget);

  std::uint64_t sets = reader.count();
  for (std::uint64_t i = 0; i < sets; ++i) {
    std::uint32_t setID = reader.u32();
    std::uint64_t features = reader.count();
    for (std::uint64_t j = 0; j < features; ++j) {
      Feature feature;
      feature.langID = reader.u32();
      feature.weight = readI32(reader);
      feature.isKnownWord = reader.u8() != 0;
      feature.isCaseSensitive = reader.u8() != 0;
      feature.isDoubleCapsPreventative = reader.u8() != 0;
      base.features.push_back({setID, feature});
    }
  }

  std::uint64_t languages = reader.count();
  for (std::uint64_t i = 0; i < languages; ++i) {
    std::uint32_t id = reader.u32();
    base.languages.push_back({id, reader.string()});
  }

  readKeyedTries(reader, base.appPatterns, budget);

  std::uint64_t tagSets = reader.count();
  for (std::uint64_t i = 0; i < tagSets; ++i) {
    std::uint32_t setID = reader.u32();
    std::uint64_t tags = reader.count();
    for (std::uint64_t j = 0; j < tags; ++j) base.appTags.push_back({setID, reader.u32()});
  }

  reader.u8();

  std::uint64_t browsers = reader.count();
  for (std::uint64_t i = 0; i < browsers; ++i) {
    base.browsers.push_back(reader.string());
    reader.u32();
  }

  std::uint64_t terminals = reader.count();
  for (std::uint64_t i = 0; i < terminals; ++i) base.terminals.push_back(reader.string());

  base.timings.delayAfterLayoutSwitchMs = reader.u32();
  base.timings.delayBeforeRetypeMs = reader.u32();
  base.timings.layoutSwitchRetries = reader.u32();
  base.timings.layoutSwitchRetryDelayMs = reader.u32();
  base.timings.splitShiftDelayMs = reader.u32();
  base.timings.switchToEnglishOnFocus = reader.u8() != 0;

  std::unordered_map<std::uint32_t, Bytes> patterns;
  readTrie(reader).forEachKey([&](std::span<const std::uint8_t> key,
                                  std::uint32_t value) { patterns[value].assign(key.begin(), key.end()); },
                              budget);

  std::uint64_t rules = reader.count();
  for (std::uint64_t i = 0; i < rules; ++i) {
    std::uint32_t index = reader.u32();
    AutocorrectRule rule;
    rule.replacement = reader.string();
    rule.caseSensitive = reader.u8() != 0;
    rule.flag = reader.u8() != 0;
    if (auto it = patterns.find(index); it != patterns.end())
      base.autocorrect.push_back({it->second, std::move(rule)});
  }

  if (!reader.atEnd())
    throw ImportError::corrupted("unparsed tail: " + std::to_string(reader.remaining()) + " bytes");
  return base;
}

} // namespace zarn
