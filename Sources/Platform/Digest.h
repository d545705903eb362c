// SHA-256 of a byte buffer, through OpenSSL's EVP interface (this file's source is the only place
// that includes OpenSSL). Throws DigestError only when the library itself fails.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace platform {

class DigestError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::span<const std::uint8_t> bytes);
// Two lower-case hexadecimal digits per byte, 64 characters.
std::string sha256Hex(std::span<const std::uint8_t> bytes);

} // namespace platform
