#include "Rules/AppRules.h"

#include "Model/Lexicon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace zarn;

namespace {

constexpr std::uint32_t tag(std::uint32_t kind, std::uint32_t code) { return kind << 8 | code; }

struct PolicyCase {
  std::string bundleID;
  std::string path;
  AppPolicy withBuiltIns;
  AppPolicy withoutBuiltIns;
};

// Every row is decided twice: with the built-in manual rules on and off.
void expectPolicies(AppRules rules, const std::vector<PolicyCase>& cases) {
  for (const PolicyCase& c : cases) {
    AppIdentity identity(c.bundleID, c.path);
    rules.useBuiltInManual = true;
    EXPECT_EQ(rules.policy(identity), c.withBuiltIns) << c.bundleID << " " << c.path;
    rules.useBuiltInManual = false;
    EXPECT_EQ(rules.policy(identity), c.withoutBuiltIns) << c.bundleID << " " << c.path << " (no built-ins)";
  }
}

} // namespace

TEST(AppRules, PolicyOverIdentityAndBuiltInRulesFlag) {
  const StringMap<AppPolicy> exceptions{
      {"com.1password.1password", AppPolicy::normal}, {"com.example", AppPolicy::off},
      {"Com.Example.Upper", AppPolicy::manual},       {"com.example.upper", AppPolicy::off},
      {"com.googlecode.iterm2", AppPolicy::manual},   {"com.apple.safari", AppPolicy::manual},
  };
  const std::vector<PolicyCase> cases = {
      // Exceptions: exact bundle identifiers only, and they win over everything.
      {"com.1password.1password", "", AppPolicy::normal, AppPolicy::normal},
      {"com.example", "", AppPolicy::off, AppPolicy::off},
      {"com.example.app", "", AppPolicy::normal, AppPolicy::normal},
      {"com.example.upper", "", AppPolicy::off, AppPolicy::off},
      {"com.googlecode.iterm2", "", AppPolicy::manual, AppPolicy::manual},
      {"com.apple.safari", "/applications/safari.app", AppPolicy::manual, AppPolicy::manual},
      // Terminals: by bundle identifier or by application name.
      {"com.apple.terminal", "/system/applications/utilities/terminal.app", AppPolicy::manual,
       AppPolicy::normal},
      {"net.kovidgoyal.kitty", "", AppPolicy::manual, AppPolicy::normal},
      {"com.github.wez.wezterm", "", AppPolicy::manual, AppPolicy::normal},
      {"com.mitchellh.ghostty", "", AppPolicy::manual, AppPolicy::normal},
      {"", "/applications/terminus.app", AppPolicy::manual, AppPolicy::normal},
      // Manual patterns.
      {"com.jetbrains.pycharm", "", AppPolicy::manual, AppPolicy::normal},
      {"com.colliderli.iina", "", AppPolicy::manual, AppPolicy::normal},
      {"com.adobe.photoshop", "", AppPolicy::manual, AppPolicy::normal},
      {"com.electron.dockerdesktop", "/applications/docker.app", AppPolicy::manual, AppPolicy::normal},
      // Off patterns stay on whatever the flag.
      {"com.1password.1password7", "", AppPolicy::off, AppPolicy::off},
      {"com.valvesoftware.steam", "", AppPolicy::off, AppPolicy::off},
      {"com.apple.logic10", "", AppPolicy::off, AppPolicy::off},
      {"", "/applications/steam.app/contents/macos/steam_osx", AppPolicy::off, AppPolicy::off},
      {"", "/applications/minecraft launcher.app", AppPolicy::off, AppPolicy::off},
      // Off beats manual: a manual bundle identifier in an application named after an off pattern,
      // and a terminal that is also a game.
      {"com.jetbrains.toolbox", "/applications/steam.app", AppPolicy::off, AppPolicy::off},
      {"com.mojang.terminus", "", AppPolicy::off, AppPolicy::off},
      // The innermost bundle names the application: "steam" is only in the outer one, and a name
      // pattern without "/" is not searched in the path.
      {"", "/applications/steam.app/contents/frameworks/helper.app/contents/macos/helper", AppPolicy::normal,
       AppPolicy::normal},
      {"", "/users/me/steam/bin/tool", AppPolicy::normal, AppPolicy::normal},
      // Ordinary applications.
      {"com.apple.safari.helper", "/applications/safari.app", AppPolicy::normal, AppPolicy::normal},
      {"", "", AppPolicy::normal, AppPolicy::normal},
  };
  expectPolicies(AppRules::standard(exceptions), cases);
}

TEST(AppRules, StandardBuiltInLists) {
  AppRules rules = AppRules::standard({});
  EXPECT_TRUE(rules.useBuiltInManual);
  EXPECT_TRUE(rules.exceptions.empty());
  // The other desktop's eleven terminals first, then the Linux ones.
  ASSERT_EQ(rules.terminals.size(), 38u);
  EXPECT_EQ(rules.terminals.front(), "com.apple.terminal");
  EXPECT_EQ(rules.terminals[10], "terminus");
  EXPECT_EQ(rules.terminals[11], "org.gnome.terminal");
  ASSERT_EQ(rules.patterns.size(), 102u);

  auto count = [&](bool byBundleID, AppPolicy policy) {
    return std::count_if(rules.patterns.begin(), rules.patterns.end(), [&](const AppRules::Pattern& p) {
      return p.byBundleID == byBundleID && p.policy == policy;
    });
  };
  EXPECT_EQ(count(true, AppPolicy::off), 21 + 18);
  EXPECT_EQ(count(false, AppPolicy::off), 2 + 3);
  EXPECT_EQ(count(true, AppPolicy::manual), 32 + 23);
  EXPECT_EQ(count(false, AppPolicy::manual), 1 + 2);
  // Off list first, then the manual list, each in its order with the Linux entries after the
  // others, kind prefix dropped.
  EXPECT_EQ(rules.patterns[0], (AppRules::Pattern{"com.1password", true, AppPolicy::off}));
  EXPECT_EQ(rules.patterns[21], (AppRules::Pattern{"minecraft", false, AppPolicy::off}));
  EXPECT_EQ(rules.patterns[22], (AppRules::Pattern{"steam", false, AppPolicy::off}));
  EXPECT_EQ(rules.patterns[23], (AppRules::Pattern{"keepass", true, AppPolicy::off}));
  EXPECT_EQ(rules.patterns[44], (AppRules::Pattern{"com.apple.dt.xcode", true, AppPolicy::manual}));
  EXPECT_EQ(rules.patterns[76], (AppRules::Pattern{"docker", false, AppPolicy::manual}));
  EXPECT_EQ(rules.patterns[77], (AppRules::Pattern{"code", true, AppPolicy::manual}));
  for (const AppRules::Pattern& pattern : rules.patterns) EXPECT_FALSE(pattern.text.empty());
}

// Linux identities as the desktop reports them: the application id (desktop-file id or WM_CLASS
// class) and the executable.
TEST(AppRules, LinuxApplicationIDs) {
  const std::vector<PolicyCase> cases = {
      // Terminals.
      {"org.gnome.Terminal", "/usr/libexec/gnome-terminal-server", AppPolicy::manual, AppPolicy::normal},
      {"org.gnome.Console", "/usr/bin/kgx", AppPolicy::manual, AppPolicy::normal},
      {"org.kde.konsole", "/usr/bin/konsole", AppPolicy::manual, AppPolicy::normal},
      {"xfce4-terminal", "/usr/bin/xfce4-terminal", AppPolicy::manual, AppPolicy::normal},
      {"XTerm", "/usr/bin/xterm", AppPolicy::manual, AppPolicy::normal},
      {"URxvt", "/usr/bin/urxvt", AppPolicy::manual, AppPolicy::normal},
      {"kitty", "/usr/bin/kitty", AppPolicy::manual, AppPolicy::normal},
      {"Alacritty", "/usr/bin/alacritty", AppPolicy::manual, AppPolicy::normal},
      {"foot", "/usr/bin/foot", AppPolicy::manual, AppPolicy::normal},
      {"com.gexperts.Tilix", "/usr/bin/tilix", AppPolicy::manual, AppPolicy::normal},
      {"Terminator", "/usr/bin/python3.11", AppPolicy::manual, AppPolicy::normal},
      {"org.wezfurlong.wezterm", "/usr/bin/wezterm-gui", AppPolicy::manual, AppPolicy::normal},
      {"", "/usr/bin/mate-terminal", AppPolicy::manual, AppPolicy::normal},
      // Password managers, remote desktops and games are off either way.
      {"org.keepassxc.KeePassXC", "/usr/bin/keepassxc", AppPolicy::off, AppPolicy::off},
      {"KeePass2", "/usr/lib/keepass2/KeePass.exe", AppPolicy::off, AppPolicy::off},
      {"1Password", "/opt/1Password/1password", AppPolicy::off, AppPolicy::off},
      {"Bitwarden", "/opt/Bitwarden/bitwarden", AppPolicy::off, AppPolicy::off},
      {"org.gnome.seahorse.Application", "/usr/bin/seahorse", AppPolicy::off, AppPolicy::off},
      {"org.remmina.Remmina", "/usr/bin/remmina", AppPolicy::off, AppPolicy::off},
      {"Vncviewer", "/usr/bin/xtigervncviewer", AppPolicy::off, AppPolicy::off},
      {"xfreerdp", "/usr/bin/xfreerdp", AppPolicy::off, AppPolicy::off},
      {"", "/usr/bin/xfreerdp", AppPolicy::off, AppPolicy::off},
      {"", "/usr/bin/keepassxc", AppPolicy::off, AppPolicy::off},
      {"steam", "/usr/lib/steam/steam", AppPolicy::off, AppPolicy::off},
      {"steam_app_570", "/home/me/.steam/dota2", AppPolicy::off, AppPolicy::off},
      // Editors and development tools.
      {"code", "/usr/share/code/code", AppPolicy::manual, AppPolicy::normal},
      {"VSCodium", "/usr/share/codium/codium", AppPolicy::manual, AppPolicy::normal},
      {"jetbrains-idea", "/opt/idea/bin/idea", AppPolicy::manual, AppPolicy::normal},
      {"Emacs", "/usr/bin/emacs-gtk", AppPolicy::manual, AppPolicy::normal},
      {"", "/usr/bin/emacs", AppPolicy::manual, AppPolicy::normal},
      {"Gvim", "/usr/bin/vim.gtk3", AppPolicy::manual, AppPolicy::normal},
      {"org.qt-project.qtcreator", "/usr/bin/qtcreator", AppPolicy::manual, AppPolicy::normal},
      {"VirtualBox Manager", "/usr/lib/virtualbox/VirtualBox", AppPolicy::manual, AppPolicy::normal},
      {"vlc", "/usr/bin/vlc", AppPolicy::manual, AppPolicy::normal},
      // Ordinary applications.
      {"org.gnome.TextEditor", "/usr/bin/gnome-text-editor", AppPolicy::normal, AppPolicy::normal},
      {"firefox-esr", "/usr/lib/firefox-esr/firefox-esr", AppPolicy::normal, AppPolicy::normal},
      {"org.telegram.desktop", "/usr/bin/telegram-desktop", AppPolicy::normal, AppPolicy::normal},
      {"libreoffice-writer", "/usr/lib/libreoffice/program/soffice.bin", AppPolicy::normal, AppPolicy::normal},
  };
  expectPolicies(AppRules::standard({}), cases);
}

TEST(AppRules, ExceptionKeysAreLowerCasedAndTheHigherPolicyWins) {
  for (AppPolicy mixed : kAllAppPolicies) {
    for (AppPolicy lower : kAllAppPolicies) {
      AppRules rules = AppRules::standard({{"Com.Example.App", mixed}, {"com.example.app", lower}});
      ASSERT_EQ(rules.exceptions.size(), 1u);
      EXPECT_EQ(rules.exceptions.at("com.example.app"), std::max(mixed, lower));
    }
  }
  AppRules coded({}, {}, {{"ORG.X", AppPolicy::manual}});
  EXPECT_EQ(coded.exceptions.count("org.x"), 1u);
}

TEST(AppRules, CodedPatternsKeepOnlyKnownKindsAndCodes) {
  AppRules rules({{"Com.Two", {tag(34, 1), tag(33, 2)}}, {"skipped", {tag(34, 3), tag(35, 1), tag(0, 1)}}},
                 {"Com.Example.Term"}, {});
  EXPECT_TRUE(rules.useBuiltInManual);
  ASSERT_EQ(rules.patterns.size(), 2u);
  EXPECT_EQ(rules.patterns[0], (AppRules::Pattern{"com.two", true, AppPolicy::off}));
  EXPECT_EQ(rules.patterns[1], (AppRules::Pattern{"com.two", false, AppPolicy::manual}));
  EXPECT_EQ(rules.terminals, std::vector<std::string>{"com.example.term"});
  EXPECT_TRUE(rules.isTerminal(AppIdentity("com.example.terminal", std::nullopt)));

  Lexicon lexicon = Lexicon::empty();
  lexicon.appPatterns = {{"pass", {tag(34, 1)}}};
  lexicon.terminals = {"shell"};
  AppRules fromLexicon(lexicon, {});
  EXPECT_EQ(fromLexicon.patterns, (std::vector<AppRules::Pattern>{{"pass", true, AppPolicy::off}}));
  EXPECT_EQ(fromLexicon.terminals, std::vector<std::string>{"shell"});
}

TEST(AppRules, NamePatternWithSlashIsSearchedInTheWholePath) {
  AppRules rules({{"/opt/tools/", {tag(33, 1)}}, {"editor", {tag(33, 2)}}}, {}, {});
  EXPECT_EQ(rules.policy(AppIdentity("", "/opt/tools/bin/run")), AppPolicy::off);
  EXPECT_EQ(rules.policy(AppIdentity("", "/usr/tools/bin/run")), AppPolicy::normal);
  // Without "/" the name alone is searched.
  EXPECT_EQ(rules.policy(AppIdentity("", "/applications/editor.app")), AppPolicy::manual);
  EXPECT_EQ(rules.policy(AppIdentity("", "/editor/bin/run")), AppPolicy::normal);
}

TEST(AppRules, PatternOrderDoesNotMatter) {
  // The manual pattern comes first; the off pattern later still raises the result.
  AppRules rules({}, {}, {});
  rules.patterns = {{"com.vendor", true, AppPolicy::manual}, {"com.vendor.vault", true, AppPolicy::off}};
  EXPECT_EQ(rules.policy(AppIdentity("com.vendor.vault", "")), AppPolicy::off);
  std::reverse(rules.patterns.begin(), rules.patterns.end());
  EXPECT_EQ(rules.policy(AppIdentity("com.vendor.vault", "")), AppPolicy::off);
}

TEST(AppRules, TerminalsByBundleIDOrApplicationName) {
  AppRules rules = AppRules::standard({});
  EXPECT_TRUE(rules.isTerminal(AppIdentity("io.alacritty", std::nullopt)));
  EXPECT_TRUE(rules.isTerminal(AppIdentity(std::nullopt, "/Applications/Terminus.app")));
  EXPECT_FALSE(rules.isTerminal(AppIdentity("com.apple.finder", "/system/library/coreservices/finder.app")));
  EXPECT_FALSE(rules.isTerminal(AppIdentity()));
}

TEST(AppRules, AppName) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/applications/outer.app/contents/library/inner.app/contents/macos/inner", "inner.app"},
      {"/applications/safari.app", "safari.app"},
      {"/applications/safari.app/", "safari.app"},
      {"safari.app", "safari.app"},
      {"/usr/local/bin/tool", "tool"},
      {"/usr/local/bin/", "bin"},
      {"//usr//bin//", "bin"},
      {"/", "/"},
      {"///", "/"},
      {"", ""},
      {"/a/x.APP/contents", "contents"}, // compared case-sensitively
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(AppRules::appName(path), name) << path;
}

TEST(AppPolicy, RawValuesAndOrder) {
  EXPECT_EQ(appPolicyFromRawValue("off"), AppPolicy::off);
  EXPECT_EQ(appPolicyFromRawValue("Off"), std::nullopt);
  EXPECT_EQ(appPolicyFromRawValue(""), std::nullopt);
  for (AppPolicy policy : kAllAppPolicies) EXPECT_EQ(appPolicyFromRawValue(rawValue(policy)), policy);
  EXPECT_LT(AppPolicy::normal, AppPolicy::manual);
  EXPECT_LT(AppPolicy::manual, AppPolicy::off);
}

TEST(AppIdentity, LowerCasesAndDefaultsToEmpty) {
  AppIdentity identity("Com.Apple.Terminal", "/System/Applications/Utilities/Terminal.app");
  EXPECT_EQ(identity.bundleID, "com.apple.terminal");
  EXPECT_EQ(identity.path, "/system/applications/utilities/terminal.app");
  EXPECT_EQ(AppIdentity(std::nullopt, std::nullopt), AppIdentity("", ""));
}
