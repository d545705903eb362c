// The failures of the packaged model file and of the open model file. `what()` is the text shown
// to the user, fixed per kind; `unsupportedVersion` carries the version found.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace zarn {

class ZrmError : public std::runtime_error {
public:
  enum class Kind { unsupportedVersion, badMagic, badHeader, checksumMismatch, compression };

  static ZrmError unsupportedVersion(std::int64_t version) {
    return {Kind::unsupportedVersion, ".zrm format version " + std::to_string(version) + " not supported",
            version};
  }
  static ZrmError badMagic() { return {Kind::badMagic, "not a .zrm file"}; }
  static ZrmError badHeader() { return {Kind::badHeader, ".zrm header unreadable"}; }
  static ZrmError checksumMismatch() {
    return {Kind::checksumMismatch, ".zrm checksum mismatch (file damaged)"};
  }
  static ZrmError compression() { return {Kind::compression, ".zrm (de)compression failed"}; }

  Kind kind() const { return kind_; }
  // The version found, for `unsupportedVersion`; 0 otherwise.
  std::int64_t version() const { return version_; }

private:
  ZrmError(Kind kind, const std::string& text, std::int64_t version = 0)
      : std::runtime_error(text), kind_(kind), version_(version) {}

  Kind kind_;
  std::int64_t version_;
};

} // namespace zarn
