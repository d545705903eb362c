#include "DefaultBase.h"

#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace tools {

namespace {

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

// The re-typer's pauses on X11. The group lock is read back before any key is posted, the server
// handles the keys after it in order and every key event carries its group, so neither the pause
// after the switch nor the one before re-typing buys anything: with both at 0, 200 words typed in
// the wrong layout into the Xlib test field and into a GTK entry, also with every core busy, all
// came out right (Benchmarks/latency-x11.sh), while the pauses of the other desktop (175 and
// 100 ms) cost 275 ms a word. The retries stay, for a selection that fails.
zarn::Timings linuxTimings() {
  zarn::Timings timings = zarn::Timings::defaults();
  timings.delayAfterLayoutSwitchMs = 0;
  timings.delayBeforeRetypeMs = 0;
  return timings;
}

} // namespace

zarn::ImportedBase defaultBase(const std::string& version) {
  zarn::ImportedBase base;
  base.version = version;
  base.languages = {{1, "ru-en"}};
  base.browsers = kBrowsers;
  base.terminals = kTerminals;
  base.timings = linuxTimings();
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

} // namespace tools
