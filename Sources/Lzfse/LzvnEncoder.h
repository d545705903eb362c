// LZVN block encoder (internal): used for the small inputs where an LZFSE block's tables would
// cost more than they save.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace lzfse::detail {

// Appends one complete "bvxn" block holding `input` (at most 65535 bytes back per match, so
// inputs of any size work, though the block is meant for a few kilobytes).
void appendLzvnBlock(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out);

} // namespace lzfse::detail
