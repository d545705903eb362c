#include "Model/ZrmModel.h"

#include "Bytes/ByteReader.h"
#include "Bytes/ByteWriter.h"
#include "Bytes/ImportError.h"
#include "Platform/AtomicFile.h"
#include "Platform/Digest.h"
#include "Platform/FileSystem.h"
#include "Platform/Iso8601.h"
#include "Text/Unicode.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace zarn {

namespace {

using Json = nlohmann::json;

constexpr std::size_t kPrefix = 8; // magic and header length

std::uint32_t clampToU32(std::int64_t value) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, 0xFFFFFFFF));
}

std::string nfcKey(std::string text) {
  return unicode::isTriviallyNFC(text) ? std::move(text) : unicode::nfc(text);
}

// The dump leaves "/" alone; the file's JSON escapes it. Walks the text so that only characters
// inside strings are touched and escape sequences are copied whole.
std::string escapeSlashes(const std::string& json) {
  std::string out;
  out.reserve(json.size() + json.size() / 8);
  bool inString = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    char c = json[i];
    if (inString && c == '\\' && i + 1 < json.size()) {
      out += c;
      out += json[++i];
      continue;
    }
    if (c == '"') inString = !inString;
    if (inString && c == '/') out += '\\';
    out += c;
  }
  return out;
}

// A JSON integer, or a number with no fraction, within 64 bits.
std::optional<std::int64_t> integerValue(const Json& value) {
  if (value.is_number_unsigned()) {
    std::uint64_t v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    double v = value.get<double>();
    if (!std::isfinite(v) || v != std::floor(v) || v < -9223372036854775808.0 || v >= 9223372036854775808.0)
      return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  return std::nullopt;
}

const Json& member(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) throw ZrmError::badHeader();
  return *it;
}

std::string stringMember(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_string()) throw ZrmError::badHeader();
  return value.get<std::string>();
}

// A map of words read as written; canonically equal keys become one, the one read last winning.
StringMap<std::string> readWordMap(ByteReader& reader) {
  std::uint64_t k = reader.count();
  StringMap<std::string> map;
  map.reserve(reader.safeReserve(k, 16));
  for (std::uint64_t i = 0; i < k; ++i) {
    std::string key = nfcKey(reader.string());
    map.insert_or_assign(std::move(key), reader.string());
  }
  return map;
}

std::string asString(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::span<const std::uint8_t> asBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

std::string ZrmModel::sha256(std::span<const std::uint8_t> bytes) { return platform::sha256Hex(bytes); }

std::vector<std::uint8_t> ZrmModel::serialize(const Lexicon& lexicon) {
  ByteWriter w;
  w.string(lexicon.version);
  w.count(lexicon.languages.size()); // std::map: ascending id
  for (const auto& [id, pair] : lexicon.languages) {
    w.u32(id);
    w.string(pair);
  }
  w.count(lexicon.ngrams.size());
  for (const auto& [key, set] : lexicon.ngrams) {
    w.bytes(asBytes(key));
    w.u32(set);
  }
  w.count(lexicon.featureSets.size());
  for (const auto& [id, features] : lexicon.featureSets) {
    w.u32(id);
    w.count(features.size());
    for (const Feature& f : features) {
      w.u32(f.langID);
      w.u32(static_cast<std::uint32_t>(f.weight));
      w.flag(f.isKnownWord);
      w.flag(f.isCaseSensitive);
      w.flag(f.isDoubleCapsPreventative);
    }
  }
  w.count(lexicon.autocorrect.size());
  for (const auto& [pattern, rule] : lexicon.autocorrect) {
    w.bytes(asBytes(pattern));
    w.string(rule.replacement);
    w.flag(rule.caseSensitive);
    w.flag(rule.flag);
  }
  w.stringMap(lexicon.words);
  w.stringMap(lexicon.userRules);
  w.count(lexicon.appPatterns.size());
  for (const auto& [pattern, tags] : lexicon.appPatterns) {
    w.string(pattern);
    w.count(tags.size());
    for (std::uint32_t tag : tags) w.u32(tag);
  }
  w.strings(lexicon.browsers);
  w.strings(lexicon.terminals);
  const Timings& t = lexicon.timings;
  for (std::int64_t value : {t.delayAfterLayoutSwitchMs, t.delayBeforeRetypeMs, t.layoutSwitchRetries,
                             t.layoutSwitchRetryDelayMs, t.splitShiftDelayMs})
    w.u32(clampToU32(value));
  w.flag(t.switchToEnglishOnFocus);
  return w.take();
}

Lexicon ZrmModel::parse(std::span<const std::uint8_t> payload) {
  try {
    ByteReader r(payload);
    Lexicon lex;
    lex.version = r.string();

    std::uint64_t k = r.count();
    for (std::uint64_t i = 0; i < k; ++i) {
      std::uint32_t id = r.u32();
      lex.languages.insert_or_assign(id, r.string());
    }

    k = r.count();
    lex.ngrams.reserve(r.safeReserve(k, 12));
    for (std::uint64_t i = 0; i < k; ++i) {
      std::string key = asString(r.byteView());
      lex.maxNgramLength = std::max<std::int64_t>(lex.maxNgramLength, static_cast<std::int64_t>(key.size()));
      lex.ngrams.insert_or_assign(std::move(key), r.u32());
    }

    k = r.count();
    lex.featureSets.reserve(r.safeReserve(k, 12));
    for (std::uint64_t i = 0; i < k; ++i) {
      std::uint32_t id = r.u32();
      std::uint64_t m = r.count();
      std::vector<Feature> features;
      features.reserve(r.safeReserve(m, 11));
      for (std::uint64_t j = 0; j < m; ++j) {
        Feature f;
        f.langID = r.u32();
        f.weight = static_cast<std::int32_t>(r.u32());
        f.isKnownWord = r.u8() != 0;
        f.isCaseSensitive = r.u8() != 0;
        f.isDoubleCapsPreventative = r.u8() != 0;
        features.push_back(f);
      }
      lex.featureSets.insert_or_assign(id, std::move(features));
    }

    k = r.count();
    lex.autocorrect.reserve(r.safeReserve(k, 18));
    for (std::uint64_t i = 0; i < k; ++i) {
      std::string pattern = asString(r.byteView());
      AutocorrectRule rule;
      rule.replacement = r.string();
      rule.caseSensitive = r.u8() != 0;
      rule.flag = r.u8() != 0;
      lex.autocorrect.insert_or_assign(std::move(pattern), std::move(rule));
    }

    lex.words = readWordMap(r);
    lex.userRules = readWordMap(r);

    k = r.count();
    lex.appPatterns.reserve(r.safeReserve(k, 16));
    for (std::uint64_t i = 0; i < k; ++i) {
      std::string pattern = r.string();
      std::uint64_t m = r.count();
      std::vector<std::uint32_t> tags;
      tags.reserve(r.safeReserve(m, 4));
      for (std::uint64_t j = 0; j < m; ++j) tags.push_back(r.u32());
      lex.appPatterns.insert_or_assign(std::move(pattern), std::move(tags));
    }

    lex.browsers = r.strings();
    lex.terminals = r.strings();
    Timings& t = lex.timings;
    t.delayAfterLayoutSwitchMs = r.u32();
    t.delayBeforeRetypeMs = r.u32();
    t.layoutSwitchRetries = r.u32();
    t.layoutSwitchRetryDelayMs = r.u32();
    t.splitShiftDelayMs = r.u32();
    t.switchToEnglishOnFocus = r.u8() != 0;
    if (!r.atEnd()) throw ZrmError::badHeader();
    return lex;
  } catch (const ImportError&) {
    throw ZrmError::badHeader();
  }
}

std::string ZrmModel::encodeHeader(const Header& header) {
  Json counts = Json::object();
  for (const auto& [key, value] : header.counts) counts[key] = value;
  Json object = Json::object(); // std::map-backed: keys come out sorted
  object["counts"] = std::move(counts);
  object["created"] = platform::formatISO8601(header.created);
  object["formatVersion"] = header.formatVersion;
  object["mode"] = header.mode;
  object["modelVersion"] = header.modelVersion;
  object["sha256"] = header.sha256;
  object["sources"] = header.sources;
  std::string text;
  try {
    text = object.dump();
  } catch (const Json::exception& error) {
    throw HeaderEncodingError(std::string(".zrm header not encodable: ") + error.what());
  }
  return escapeSlashes(text);
}

ZrmModel::Header ZrmModel::decodeHeader(std::string_view json) {
  Json object = Json::parse(json.begin(), json.end(), nullptr, /*allow_exceptions=*/false);
  if (object.is_discarded() || !object.is_object()) throw ZrmError::badHeader();
  Header header;

  const Json& counts = member(object, "counts");
  if (!counts.is_object()) throw ZrmError::badHeader();
  for (const auto& [key, value] : counts.items()) {
    std::optional<std::int64_t> n = integerValue(value);
    if (!n) throw ZrmError::badHeader();
    header.counts[key] = *n;
  }
  std::optional<double> created = platform::parseISO8601(stringMember(object, "created"));
  if (!created) throw ZrmError::badHeader();
  header.created = *created;
  std::optional<std::int64_t> version = integerValue(member(object, "formatVersion"));
  if (!version) throw ZrmError::badHeader();
  header.formatVersion = *version;
  header.mode = stringMember(object, "mode");
  header.modelVersion = stringMember(object, "modelVersion");
  header.sha256 = stringMember(object, "sha256");
  const Json& sources = member(object, "sources");
  if (!sources.is_array()) throw ZrmError::badHeader();
  for (const Json& source : sources) {
    if (!source.is_string()) throw ZrmError::badHeader();
    header.sources.push_back(source.get<std::string>());
  }
  return header;
}

ZrmModel::Packed ZrmModel::pack(const Lexicon& lexicon, std::string_view mode,
                                const std::vector<std::string>& sources, std::string_view modelVersion,
                                double created, const platform::Compression& compression) {
  std::vector<std::uint8_t> payload = serialize(lexicon);
  std::vector<std::uint8_t> compressed;
  try {
    compressed = compression.compress(payload);
  } catch (const platform::CompressionError&) {
    throw ZrmError::compression();
  }
  payload = {};

  Header header;
  header.formatVersion = formatVersion;
  header.modelVersion = std::string(modelVersion);
  header.created = created;
  header.mode = std::string(mode);
  header.sources = sources;
  header.sha256 = sha256(compressed);
  header.counts = {{"ngram", static_cast<std::int64_t>(lexicon.ngrams.size())},
                   {"feature_set", static_cast<std::int64_t>(lexicon.featureSets.size())},
                   {"autocorrect", static_cast<std::int64_t>(lexicon.autocorrect.size())},
                   {"word", static_cast<std::int64_t>(lexicon.words.size())},
                   {"user_rule", static_cast<std::int64_t>(lexicon.userRules.size())},
                   {"app_pattern", static_cast<std::int64_t>(lexicon.appPatterns.size())}};
  std::string json = encodeHeader(header);
  if (json.size() > 0xFFFFFFFF) throw HeaderEncodingError(".zrm header not encodable: longer than 4 GiB");

  ByteWriter file;
  file.raw(asBytes(magic));
  file.u32(static_cast<std::uint32_t>(json.size()));
  file.raw(asBytes(json));
  file.raw(compressed);
  return {std::move(header), file.take()};
}

ZrmModel::Header ZrmModel::write(const Lexicon& lexicon, std::string_view mode,
                                 const std::vector<std::string>& sources, std::string_view modelVersion,
                                 const std::filesystem::path& to, const platform::Clock& clock,
                                 const platform::Compression& compression) {
  Packed packed = pack(lexicon, mode, sources, modelVersion, clock.now(), compression);
  platform::writeFileAtomically(to, packed.file, platform::MissingFolders::create, 0600);
  return std::move(packed.header);
}

ZrmModel::Parts ZrmModel::split(std::span<const std::uint8_t> file) {
  if (file.size() < kPrefix + 1 || !std::equal(magic.begin(), magic.end(), file.begin()))
    throw ZrmError::badMagic();
  std::uint64_t length = 0;
  for (int i = 3; i >= 0; --i) length = length << 8 | file[4 + i];
  if (file.size() - kPrefix < length) throw ZrmError::badHeader();
  std::string_view json(reinterpret_cast<const char*>(file.data() + kPrefix), length);
  return {decodeHeader(json), file.subspan(kPrefix + length)};
}

ZrmModel::Contents ZrmModel::decode(std::span<const std::uint8_t> file,
                                    const platform::Compression& compression) {
  Parts parts = split(file);
  if (parts.header.formatVersion != formatVersion)
    throw ZrmError::unsupportedVersion(parts.header.formatVersion);
  if (sha256(parts.payload) != parts.header.sha256) throw ZrmError::checksumMismatch();
  std::vector<std::uint8_t> payload;
  try {
    payload = compression.decompress(parts.payload);
  } catch (const platform::CompressionError&) {
    throw ZrmError::compression();
  }
  return {std::move(parts.header), parse(payload)};
}

ZrmModel::Contents ZrmModel::read(const std::filesystem::path& path) {
  return decode(platform::SystemFileSystem::shared().readFile(path));
}

ZrmModel::Header ZrmModel::readHeader(const std::filesystem::path& path) {
  std::vector<std::uint8_t> file = platform::SystemFileSystem::shared().readFile(path);
  return split(file).header;
}

} // namespace zarn
