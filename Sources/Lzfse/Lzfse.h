// LZFSE stream codec, written from the published stream format. A plain codec library: it knows
// nothing of the platform layer, which wraps it as its compression service.
// encode() always succeeds and produces a stream our own decoder reads: raw, LZVN or LZFSE v2
// blocks chosen by input size, ended by the end-of-stream block.
// decode() accepts every block kind (raw, LZVN, LZFSE v1/v2), checks every field, and throws
// lzfse::Error on damage or when the output would exceed maxOutput; it never trusts a length
// before the input proves it plausible, so a hostile stream cannot make it allocate past the cap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace lzfse {

// Largest output a decode may produce unless the caller asks for another cap.
inline constexpr std::size_t kDefaultMaxOutput = std::size_t{1} << 30;

class Error : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

std::vector<std::uint8_t> encode(std::span<const std::uint8_t> input);

std::vector<std::uint8_t> decode(std::span<const std::uint8_t> input,
                                 std::size_t maxOutput = kDefaultMaxOutput);
// The same, and `consumed` is set to the stream's length: its bytes up to and including the end
// marker (what follows is not read).
std::vector<std::uint8_t> decode(std::span<const std::uint8_t> input, std::size_t maxOutput,
                                 std::size_t& consumed);

} // namespace lzfse
