// The file "open.zro" that holds one OpenModel: a magic ("ZRO2", or "ZRO1" for older files without
// form sets), then the LZFSE-compressed payload. Every failure of the file itself is a ZrmError
// (badMagic, compression, badHeader; the byte reader's error is dropped) and no partial model is
// ever returned; the disk's failures are std::system_error. Stateless.
#pragma once

#include "Model/OpenModel.h"
#include "Platform/Compression.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace zarn {

class OpenModelFile {
public:
  OpenModelFile() = delete;

  static constexpr std::string_view magic = "ZRO2";   // with form sets
  static constexpr std::string_view magicV1 = "ZRO1"; // older files, without form sets

  // "open.zro" beside the database file.
  static std::filesystem::path defaultURL();
  // Replaces the file atomically. A missing character model is written as an empty one
  // (alphabet 1, total 0); counts and alphabets outside the unsigned 32-bit fields are held at the
  // nearer end (an alphabet at 1 or more). Throws ZrmError::compression or std::system_error.
  static void write(const OpenModel& model, const std::filesystem::path& to);
  static std::vector<std::uint8_t> encode(const OpenModel& model,
                                          const platform::Compression& compression = platform::lzfse());
  // The uncompressed payload, version 2.
  static std::vector<std::uint8_t> serialize(const OpenModel& model);
  // Throws ZrmError (badMagic, compression, badHeader) or the file system's std::system_error.
  static OpenModel read(const std::filesystem::path& path);
  static OpenModel decode(std::span<const std::uint8_t> file,
                          const platform::Compression& compression = platform::lzfse());
  // The decompressed payload of a file of either version; bytes after the last field are ignored.
  static OpenModel parse(std::span<const std::uint8_t> payload, bool withForms);
};

} // namespace zarn
