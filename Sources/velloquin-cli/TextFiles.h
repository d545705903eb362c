// The tool's file helpers: reading and writing its text files (case files, word lists, frequency
// lists) and a file's size. Text is UTF-8 throughout; a file that is not is refused rather than
// guessed at.
#pragma once

#include "Platform/FileSystem.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace cli {

// The file whole, read within the file system's bounds (a regular file, or a named pipe when
// `options` allow one, of at most 1 GiB). Throws std::system_error: the file system's error
// ("cannot read <path>: …"), or EILSEQ ("cannot read <path> as UTF-8 text: …") for bytes that
// are not UTF-8.
std::string readTextFile(const std::filesystem::path& file, platform::ReadOptions options = {});

// True when the error thrown by readTextFile says that the file is not there.
bool isMissingFile(const std::exception& error);

// The file's size in bytes as the file system reports it; 0 when it cannot be read.
std::uintmax_t fileSize(const std::filesystem::path& file);

// Replaces the file in one step (a temporary file beside it is renamed over it); the folder must
// exist. Throws std::system_error; on failure an existing file stays as it was.
void writeTextFileAtomically(const std::filesystem::path& file, std::string_view text);

} // namespace cli
