#include "Platform/Desktop/AutostartLoginItem.h"

#include "Platform/AtomicFile.h"
#include "Platform/Bundle.h"
#include "Platform/DataLocation.h"
#include "Platform/Desktop/ApplicationIdentity.h"
#include "Platform/Desktop/Utf8.h"

#include <exception>
#include <fstream>
#include <string_view>
#include <system_error>

namespace platform::desktop {

namespace {

constexpr std::size_t kMaxEntryBytes = 64 * 1024;

// One argument of an Exec line: quoted when it holds a reserved character, with the quote, the
// backquote, the dollar and the backslash escaped inside the quotes; a literal % is doubled.
std::string execArgument(std::string_view argument) {
  constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
  const bool quote = argument.find_first_of(reserved) != std::string_view::npos;
  std::string out = quote ? "\"" : "";
  for (char c : argument) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
    if (c == '%') out += '%';
  }
  if (quote) out += '"';
  return out;
}

// The escapes of a string value, applied on top of the Exec quoting.
std::string escapeValue(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

} // namespace

AutostartLoginItem::AutostartLoginItem(std::filesystem::path entryFile,
                                       std::optional<std::filesystem::path> program)
    : entryFile_(std::move(entryFile)), program_(std::move(program)) {}

AutostartLoginItem AutostartLoginItem::forThisProgram(const Environment& environment) {
  return AutostartLoginItem(entryPath(environment), platform::executablePath());
}

std::filesystem::path AutostartLoginItem::entryPath(const Environment& environment) {
  std::filesystem::path config = configFolder(environment);
  return config.empty() ? config : config / "autostart" / entryName;
}

std::optional<std::string> AutostartLoginItem::entryText(const std::filesystem::path& program) {
  const std::string path = program.string();
  if (!program.is_absolute() || !utf8::isValid(path)) return std::nullopt;
  for (char c : path)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Velloquin\n"
         "Comment=Corrects words typed in the wrong keyboard layout\n"
         "Comment[ru]=Исправляет слова, набранные не в той раскладке\n"
         "Exec=" +
         escapeValue(execArgument(path)) +
         "\n"
         "Icon=org.velloquin.Velloquin\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool AutostartLoginItem::isEnabled() const {
  std::error_code error;
  if (entryFile_.empty() || !std::filesystem::is_regular_file(entryFile_, error)) return false;
  std::ifstream file(entryFile_, std::ios::binary);
  if (!file) return false;
  std::string text(kMaxEntryBytes, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (file.bad()) return false;
  text.resize(static_cast<std::size_t>(file.gcount()));
  return DesktopEntries::parseValue(text, "Hidden") != "true" &&
         DesktopEntries::parseValue(text, "X-GNOME-Autostart-enabled") != "false";
}

std::optional<std::string> AutostartLoginItem::enable() {
  if (entryFile_.empty()) return "no configuration folder (HOME is not an absolute path)";
  if (!program_) return "the program's own path is unknown";
  const std::optional<std::string> text = entryText(*program_);
  if (!text) return "the program's path cannot stand in an autostart entry: " + program_->string();
  try {
    writeFileAtomically(entryFile_,
                        std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()),
                        MissingFolders::create);
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
  return std::nullopt;
}

std::optional<std::string> AutostartLoginItem::disable() {
  if (entryFile_.empty()) return std::nullopt;
  std::error_code error;
  std::filesystem::remove(entryFile_, error);
  if (error) return "cannot remove " + entryFile_.string() + ": " + error.message();
  return std::nullopt;
}

} // namespace platform::desktop
