// make-default-base <output file>
//
// Writes the default base dictionary that a fresh installation imports: the language pair, the
// default timings and the names under which Linux desktops report common terminals and browsers.
// It carries no n-gram features and no autocorrect rules, so decisions come from the open model
// and the spell checker. The file is written beside its final name and renamed over it, so a
// failed run never leaves a half-written file behind.
#include "Import/ImportedBase.h"
#include "Import/BaseWriter.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr const char* kVersion = "velloquin-default-1";

// Matched as substrings of the lower-cased application id (Wayland app id, X11 window class or
// desktop file name), so a short entry also covers longer ids that contain it.
const std::vector<std::string> kTerminals = {
    "org.gnome.terminal",
    "gnome-terminal",
    "org.gnome.console",
    "kgx",
    "org.gnome.ptyxis",
    "org.kde.konsole",
    "konsole",
    "yakuake",
    "xterm",
    "alacritty",
    "kitty",
    "com.mitchellh.ghostty",
    "org.wezfurlong.wezterm",
    "tilix",
    "xfce4-terminal",
    "org.xfce.terminal",
    "terminator",
    "foot",
    "mate-terminal",
    "lxterminal",
    "qterminal",
    "guake",
    "sakura",
    "rxvt",
    "terminology",
    "io.elementary.terminal",
    "com.raggesilver.blackbox",
    "deepin-terminal",
    "cool-retro-term",
    "dev.warp.warp",
    "tabby",
};

const std::vector<std::string> kBrowsers = {
    "firefox",
    "org.mozilla.firefox",
    "firefox-esr",
    "librewolf",
    "io.gitlab.librewolf-community",
    "waterfox",
    "one.ablaze.floorp",
    "chromium",
    "org.chromium.chromium",
    "chromium-browser",
    "google-chrome",
    "com.google.chrome",
    "brave",
    "com.brave.browser",
    "microsoft-edge",
    "com.microsoft.edge",
    "opera",
    "vivaldi",
    "com.vivaldi.vivaldi",
    "org.gnome.epiphany",
    "epiphany",
    "org.kde.falkon",
    "falkon",
    "org.qutebrowser.qutebrowser",
    "qutebrowser",
    "yandex-browser",
    "ru.yandex.browser",
    "tor-browser",
    "app.zen_browser.zen",
};

zarn::ImportedBase defaultBase() {
  zarn::ImportedBase base;
  base.version = kVersion;
  base.languages = {{1, "ru-en"}};
  base.browsers = kBrowsers;
  base.terminals = kTerminals;
  base.timings = zarn::Timings::defaults();
  return base;
}

void writeReplacing(const std::filesystem::path& target, const zarn::Bytes& bytes) {
  std::filesystem::path temporary = target;
  temporary += ".tmp-" + std::to_string(getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      throw std::runtime_error("cannot write " + temporary.string());
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw std::runtime_error("cannot write " + target.string() + ": " + error.message());
  }
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0') {
    std::fprintf(stderr, "usage: make-default-base <output file>\n");
    return 2;
  }
  try {
    writeReplacing(argv[1], zarn::BaseWriter::write(defaultBase()));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make-default-base: %s\n", error.what());
    return 1;
  }
  return 0;
}
