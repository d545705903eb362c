#include "Rules/AppRules.h"

#include "Model/Lexicon.h"
#include "Text/PathComponents.h"
#include "Text/Unicode.h"

#include <array>

namespace zarn {

namespace {

// Each list holds the other desktop's identifiers first, then the Linux application ids, WM_CLASS
// classes and executable names of the same kinds of program (all lower-case, as identities are).
constexpr auto kTerminals = std::to_array<std::string_view>({
    "com.apple.terminal",
    "com.googlecode.iterm2",
    "io.alacritty",
    "net.kovidgoyal.kitty",
    "com.github.wez.wezterm",
    "dev.warp.warp",
    "co.zeit.hyper",
    "com.mitchellh.ghostty",
    "com.termius",
    "org.tabby",
    "terminus",
    "org.gnome.terminal",
    "gnome-terminal",
    "org.gnome.console",
    "kgx",
    "konsole",
    "xfce4-terminal",
    "org.xfce.terminal",
    "xterm",
    "rxvt",
    "kitty",
    "alacritty",
    "foot",
    "tilix",
    "terminator",
    "wezterm",
    "ghostty",
    "terminology",
    "lxterminal",
    "mate-terminal",
    "qterminal",
    "sakura",
    "guake",
    "yakuake",
    "tilda",
    "cool-retro-term",
    "io.elementary.terminal",
    "com.raggesilver.blackbox",
});

// Each entry: a three-character kind ("id:" bundle identifier, anything else a name) and the text.
constexpr auto kOffList = std::to_array<std::string_view>({
    "id:com.1password",
    "id:com.agilebits",
    "id:com.bitwarden",
    "id:com.8bit.bitwarden",
    "id:org.keepassxc",
    "id:com.lastpass",
    "id:com.dashlane",
    "id:com.apple.keychainaccess",
    "id:com.apple.screensharing",
    "id:com.microsoft.rdc",
    "id:com.teamviewer",
    "id:com.vmware.horizon",
    "id:com.citrix",
    "id:com.nomachine",
    "id:com.valvesoftware.steam",
    "id:com.blizzard",
    "id:com.epicgames",
    "id:net.wargaming",
    "id:com.riotgames",
    "id:com.mojang",
    "id:com.apple.logic",
    "nm:minecraft",
    "nm:steam",
    "id:keepass",
    "id:1password",
    "id:bitwarden",
    "id:org.gnome.seahorse",
    "id:org.gnome.world.secrets",
    "id:keeweb",
    "id:remmina",
    "id:vncviewer",
    "id:tigervnc",
    "id:freerdp",
    "id:org.kde.krdc",
    "id:org.gnome.connections",
    "id:vinagre",
    "id:teamviewer",
    "id:x2goclient",
    "id:rustdesk",
    "id:steam",
    "id:minecraft",
    "nm:xfreerdp",
    "nm:wlfreerdp",
    "nm:keepassxc",
});

constexpr auto kManualList = std::to_array<std::string_view>({
    "id:com.apple.dt.xcode",
    "id:com.microsoft.vscode",
    "id:com.visualstudio.code",
    "id:com.todesktop.230313mzl4w4u92",
    "id:com.jetbrains",
    "id:com.google.android.studio",
    "id:com.sublimetext",
    "id:com.panic.nova",
    "id:dev.zed",
    "id:org.vim",
    "id:org.gnu.emacs",
    "id:com.apple.scripteditor",
    "id:com.raycast",
    "id:com.runningwithcrayons.alfred",
    "id:com.postmanlabs",
    "id:com.sequelpro",
    "id:com.tinyapp.tableplus",
    "id:com.apple.automator",
    "id:com.apple.diskutility",
    "id:com.philandro.anydesk",
    "id:org.virtualbox",
    "id:com.parallels",
    "id:com.utmapp",
    "id:com.pixelmatorteam",
    "id:com.apple.finalcut",
    "id:com.apple.garageband",
    "id:com.figma",
    "id:org.blenderfoundation",
    "id:com.colliderli",
    "id:org.videolan.vlc",
    "id:com.apple.quicktimeplayerx",
    "id:com.adobe",
    "nm:docker",
    "id:code",
    "id:codium",
    "id:jetbrains",
    "id:emacs",
    "id:gvim",
    "id:nvim",
    "id:neovide",
    "id:sublime",
    "id:org.gnome.builder",
    "id:org.kde.kdevelop",
    "id:qtcreator",
    "id:eclipse",
    "id:ulauncher",
    "id:albert",
    "id:org.kde.krunner",
    "id:anydesk",
    "id:virtualbox",
    "id:org.gnome.boxes",
    "id:virt-manager",
    "id:vmware",
    "id:vlc",
    "id:blender",
    "id:gimp",
    "nm:emacs",
    "nm:gvim",
});

constexpr std::uint32_t kNameKind = 33;
constexpr std::uint32_t kBundleIDKind = 34;
constexpr std::uint32_t kOffCode = 1;
constexpr std::uint32_t kManualCode = 2;

StringMap<AppPolicy> foldExceptions(const StringMap<AppPolicy>& exceptions) {
  StringMap<AppPolicy> folded;
  folded.reserve(exceptions.size());
  for (const auto& [bundleID, policy] : exceptions) {
    auto [it, inserted] = folded.try_emplace(unicode::lower(bundleID), policy);
    if (!inserted && policy > it->second) it->second = policy;
  }
  return folded;
}

template <std::size_t N>
void appendList(std::vector<AppRules::Pattern>& patterns, const std::array<std::string_view, N>& list,
                AppPolicy policy) {
  for (std::string_view entry : list)
    patterns.push_back({unicode::lower(entry.substr(3)), entry.starts_with("id:"), policy});
}

bool contains(std::string_view text, std::string_view piece) {
  return text.find(piece) != std::string_view::npos;
}

} // namespace

AppRules::AppRules(const StringMap<std::vector<std::uint32_t>>& appPatterns,
                   const std::vector<std::string>& terminals, const StringMap<AppPolicy>& exceptions)
    : exceptions(foldExceptions(exceptions)) {
  this->terminals.reserve(terminals.size());
  for (const std::string& terminal : terminals) this->terminals.push_back(unicode::lower(terminal));
  for (const auto& [text, tags] : appPatterns) {
    for (std::uint32_t tag : tags) {
      std::uint32_t kind = tag >> 8, code = tag & 0xFF;
      if (kind != kNameKind && kind != kBundleIDKind) continue;
      if (code != kOffCode && code != kManualCode) continue;
      patterns.push_back({unicode::lower(text), kind == kBundleIDKind,
                          code == kOffCode ? AppPolicy::off : AppPolicy::manual});
    }
  }
}

AppRules::AppRules(const Lexicon& lexicon, const StringMap<AppPolicy>& exceptions)
    : AppRules(lexicon.appPatterns, lexicon.terminals, exceptions) {}

AppRules AppRules::standard(const StringMap<AppPolicy>& exceptions) {
  AppRules rules({}, std::vector<std::string>(kTerminals.begin(), kTerminals.end()), exceptions);
  appendList(rules.patterns, kOffList, AppPolicy::off);
  appendList(rules.patterns, kManualList, AppPolicy::manual);
  return rules;
}

std::string_view AppRules::appName(std::string_view path) noexcept {
  // Innermost bundle first: a helper inside another application's bundle is named by its own.
  std::size_t end = path.size();
  while (end > 0) {
    std::size_t slash = path.rfind('/', end - 1);
    std::size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
    std::string_view piece = path.substr(begin, end - begin);
    if (piece.ends_with(".app")) return piece;
    if (slash == std::string_view::npos) break;
    end = slash;
  }
  return path::lastPathComponent(path);
}

bool AppRules::isTerminal(const AppIdentity& identity) const {
  std::string_view name = appName(identity.path);
  for (const std::string& entry : terminals)
    if (contains(identity.bundleID, entry) || contains(name, entry)) return true;
  return false;
}

AppPolicy AppRules::policy(const AppIdentity& identity) const {
  if (auto it = exceptions.find(identity.bundleID); it != exceptions.end()) return it->second;
  AppPolicy result = useBuiltInManual && isTerminal(identity) ? AppPolicy::manual : AppPolicy::normal;
  std::string_view name = appName(identity.path);
  for (const Pattern& pattern : patterns) {
    if (pattern.policy <= result) continue;
    if (!useBuiltInManual && pattern.policy != AppPolicy::off) continue;
    bool matches = pattern.byBundleID
                       ? contains(identity.bundleID, pattern.text)
                       : contains(name, pattern.text) ||
                             (contains(pattern.text, "/") && contains(identity.path, pattern.text));
    if (matches) result = pattern.policy;
  }
  return result;
}

} // namespace zarn
