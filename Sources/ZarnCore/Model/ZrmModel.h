// The packaged model file "model.zrm": one whole Lexicon behind a small JSON header. Layout: the
// magic "ZRM1", the header's length as a little-endian u32, the header (compact JSON, sorted keys,
// every "/" in a string escaped), then the LZFSE-compressed payload up to the end of the file.
// The header's "sha256" is the digest of the payload as stored.
//
// Readers check the magic, the header, the format version and the digest, in that order, before
// they decompress (capped at 1 GiB) and parse the payload; every failure of the file itself is a
// ZrmError and no partial lexicon is ever returned. A damaged count never reserves more than the
// remaining bytes could hold. Reading or writing the disk fails with std::system_error (or
// std::filesystem::filesystem_error), the header encoder with HeaderEncodingError. Stateless.
#pragma once

#include "Model/Lexicon.h"
#include "Model/ZrmError.h"
#include "Platform/Clock.h"
#include "Platform/Compression.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zarn {

// The header could not be written as JSON: text that is not UTF-8, or a header over 4 GiB.
class HeaderEncodingError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class ZrmModel {
public:
  ZrmModel() = delete;

  static constexpr std::string_view magic = "ZRM1";
  static constexpr std::int64_t formatVersion = 1;

  struct Header {
    std::int64_t formatVersion = ZrmModel::formatVersion;
    std::string modelVersion;
    double created = 0; // seconds since 1970; the file holds whole seconds
    std::string mode;
    std::vector<std::string> sources;
    std::string sha256;
    std::map<std::string, std::int64_t> counts;

    friend bool operator==(const Header&, const Header&) = default;
  };

  struct Contents {
    Header header;
    Lexicon lexicon;
  };

  // A file's header and its payload, which views the bytes given to `split`.
  struct Parts {
    Header header;
    std::span<const std::uint8_t> payload;
  };

  struct Packed {
    Header header;
    std::vector<std::uint8_t> file;
  };

  // Packs the lexicon (`created` from the clock) and replaces `to` atomically, creating its folder
  // and any missing parents. Throws ZrmError::compression, HeaderEncodingError or the file
  // system's error; on failure an existing file stays as it was.
  static Header write(const Lexicon& lexicon, std::string_view mode, const std::vector<std::string>& sources,
                      std::string_view modelVersion, const std::filesystem::path& to,
                      const platform::Clock& clock = platform::SystemClock::shared(),
                      const platform::Compression& compression = platform::lzfse());
  // The bytes of the file `write` would write.
  static Packed pack(const Lexicon& lexicon, std::string_view mode, const std::vector<std::string>& sources,
                     std::string_view modelVersion, double created,
                     const platform::Compression& compression = platform::lzfse());

  static Contents read(const std::filesystem::path& path);
  // `read` over the bytes of a whole file.
  static Contents decode(std::span<const std::uint8_t> file,
                         const platform::Compression& compression = platform::lzfse());
  // Only the magic and the header: no version check, no digest, no decompression.
  static Header readHeader(const std::filesystem::path& path);
  // Throws badMagic or badHeader.
  static Parts split(std::span<const std::uint8_t> file);
  static Parts split(std::vector<std::uint8_t>&&) = delete; // the payload would dangle

  // The uncompressed payload: the lexicon's eleven sections. Timing values outside 0…4294967295
  // are held at the nearer end.
  static std::vector<std::uint8_t> serialize(const Lexicon& lexicon);
  // Sections 1 to 11 and nothing after them, else badHeader. Word and rule keys come out NFC.
  static Lexicon parse(std::span<const std::uint8_t> payload);

  static std::string encodeHeader(const Header& header);
  // Throws badHeader.
  static Header decodeHeader(std::string_view json);

  // 64 lower-case hexadecimal digits.
  static std::string sha256(std::span<const std::uint8_t> bytes);
};

} // namespace zarn
