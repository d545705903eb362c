// Reading and writing the tool's text files: case files, word lists, frequency lists. Text is
// UTF-8 throughout; a file that is not is refused rather than guessed at.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace cli {

// The file whole. Throws std::system_error: the file system's error ("cannot read <path>: …"),
// or EILSEQ ("cannot read <path> as UTF-8 text: …") for bytes that are not UTF-8.
std::string readTextFile(const std::filesystem::path& file);

// True when the error thrown by readTextFile says that the file is not there.
bool isMissingFile(const std::exception& error);

// Replaces the file in one step (a temporary file beside it is renamed over it); the folder must
// exist. Throws std::system_error; on failure an existing file stays as it was.
void writeTextFileAtomically(const std::filesystem::path& file, std::string_view text);

} // namespace cli
