#include "velloquin-cli/TextFiles.h"

#include "Platform/AtomicFile.h"
#include "Platform/FileSystem.h"
#include "Text/Unicode.h"

#include <cerrno>
#include <cstdint>
#include <span>
#include <system_error>
#include <vector>

namespace cli {

std::string readTextFile(const std::filesystem::path& file, platform::ReadOptions options) {
  std::vector<std::uint8_t> bytes = platform::SystemFileSystem::shared().readFile(file, options);
  std::string text(bytes.begin(), bytes.end());
  if (!zarn::unicode::isValidUtf8(text))
    throw std::system_error(EILSEQ, std::generic_category(),
                            "cannot read " + file.string() + " as UTF-8 text");
  return text;
}

bool isMissingFile(const std::exception& error) {
  const auto* system = dynamic_cast<const std::system_error*>(&error);
  return system && system->code() == std::errc::no_such_file_or_directory;
}

std::uintmax_t fileSize(const std::filesystem::path& file) {
  std::error_code error;
  std::uintmax_t size = std::filesystem::file_size(file, error);
  return error ? 0 : size;
}

void writeTextFileAtomically(const std::filesystem::path& file, std::string_view text) {
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  platform::writeFileAtomically(file, bytes);
}

} // namespace cli
