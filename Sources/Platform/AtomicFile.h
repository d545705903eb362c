// Replacing a file in one step: the bytes go to a temporary file in the target's own folder, which
// is flushed to disk and then renamed over the target. A reader sees the old file or the new one,
// never a part; on any failure the temporary file is removed and an existing target stays as it
// was. Failures throw std::system_error (or std::filesystem::filesystem_error when creating the
// folder fails) with a one-line text naming the path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace platform {

enum class MissingFolders { fail, create };

// The new file is readable by everyone and writable by its owner (mode 0644).
void writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                         MissingFolders folders = MissingFolders::fail);

} // namespace platform
