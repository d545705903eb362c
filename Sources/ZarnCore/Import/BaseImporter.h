// Reads a base dictionary file into an ImportedBase: the whole file, decompressed first by the
// `zstd` tool when it is a Zstandard frame, then parsed section by section. Every failure ends
// the read and nothing partial is returned: ImportError::corrupted for damaged data (the byte
// reader's and the trie's messages, "unparsed tail: N bytes"), ImportError::decompressionFailed
// for the child ("zstd CLI not found (brew install zstd)", "exit N" with 128 + the signal for a
// child ended by a signal, "output exceeds 1 GiB"), std::system_error for files and starting the
// child. The compressed bytes go to a private temporary file (mode 0600, created exclusively) that
// is removed on every path.
#pragma once

#include "Import/ImportedBase.h"
#include "Import/Dawg.h"
#include "Platform/FileSystem.h"
#include "Platform/ProcessRunner.h"

#include <array>
#include <filesystem>
#include <span>
#include <string_view>

namespace zarn {

class BaseImporter {
public:
  static constexpr std::size_t kMaxDecompressedBytes = std::size_t(1) << 30;
  static constexpr std::array<std::string_view, 3> kZstdPaths{"/opt/homebrew/bin/zstd", "/usr/local/bin/zstd",
                                                              "/usr/bin/zstd"};

  static ImportedBase read(const std::filesystem::path& url);
  static ImportedBase read(const std::filesystem::path& url, const platform::FileSystem& files,
                           const platform::ProcessRunner& runner);
  static Bytes decompressIfNeeded(Bytes data);
  static Bytes decompressIfNeeded(Bytes data, const platform::FileSystem& files,
                                  const platform::ProcessRunner& runner);
  static ImportedBase parse(std::span<const std::uint8_t> data);
  // `budget` bounds the key bytes all tries of the file may produce together.
  static ImportedBase parse(std::span<const std::uint8_t> data, WalkBudget budget);
};

} // namespace zarn
