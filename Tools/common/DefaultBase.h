// What every base dictionary the project makes holds besides its n-gram features: the language
// pair "ru-en" as id 1, the re-typer timings measured on X11 and the names under which Linux desktops report common
// terminals and browsers; and the one way the build-time tools write a file (beside its final name,
// then renamed over it, so a failed run never leaves a half-written file). writeReplacing throws
// std::runtime_error when the file cannot be written.
#pragma once

#include "Import/ImportedBase.h"

#include <filesystem>
#include <string>

namespace tools {

zarn::ImportedBase defaultBase(const std::string& version);
void writeReplacing(const std::filesystem::path& target, const zarn::Bytes& bytes);

} // namespace tools
