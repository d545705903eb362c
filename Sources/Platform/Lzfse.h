// LZFSE stream codec, written from the published stream format.
// (Free functions rather than a `lzfse` namespace: that name is the codec accessor of
// Compression.h.)
// lzfseEncode() always succeeds and produces a stream the platform's own decoder reads: raw, LZVN or
// LZFSE v2 blocks chosen by input size, ended by the end-of-stream block.
// lzfseDecode() accepts every block kind (raw, LZVN, LZFSE v1/v2), checks every field, and throws
// CompressionError on damage or when the output would exceed maxOutput; it never trusts a length
// before the input proves it plausible, so a hostile stream cannot make it allocate past the cap.
#pragma once

#include "Platform/Compression.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform {

std::vector<std::uint8_t> lzfseEncode(std::span<const std::uint8_t> input);

std::vector<std::uint8_t> lzfseDecode(std::span<const std::uint8_t> input,
                                      std::size_t maxOutput = kDefaultMaxOutput);

} // namespace platform
