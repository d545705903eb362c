// The typing engine's scripts: every file in Tests/Engine/Scripts is a person at the keyboard of
// the simulated desktop, in virtual time, with the expectations that must hold. Each script runs
// with a swallowing tap and with an observe-only one (unless its "modes" line says otherwise),
// on the real classifier stack: hunspell's dictionaries and the open model of the corpus, over an
// empty lexicon. The format is described in Scripts/README.md.
#include "VelloquinApp/Engine.h"

#include "Database/ZarnDatabase.h"
#include "Model/ClassifierRecipe.h"
#include "Platform/Desktop/Simulated/SimulatedDesktop.h"
#include "Platform/Desktop/Simulated/SimulatedSoundPlayer.h"
#include "Platform/HunspellSpellChecker.h"
#include "Text/Unicode.h"

#include "Support/Corpus.h"
#include "Support/ScriptWords.h"
#include "Support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace desktop = platform::desktop;
using desktop::SimulatedDesktop;
using testing_support::showText;
using velloquin::Engine;
using velloquin::Settings;

std::filesystem::path scriptFolder() { return testing_support::sourceDir() / "Tests" / "Engine" / "Scripts"; }

// The classifier every script runs on, built once per process.
const zarn::VelloquinClassifier& baseClassifier() {
  static const zarn::VelloquinClassifier classifier = zarn::ClassifierRecipe::classifier(
      std::make_shared<const zarn::Lexicon>(zarn::Lexicon::empty()), testing_support::corpusOpenModel(),
      platform::systemSpellChecker(), nullptr);
  return classifier;
}

// --- Reading a script ---

struct Line {
  int number = 0;
  std::string text;                // as written, for messages
  std::vector<std::string> words;  // split at spaces; a quoted text is one word, unescaped
  std::vector<std::string> block;  // the indented lines under it
  std::optional<std::string> only; // "swallow" or "observe": run in that mode alone
};

struct Script {
  std::string name;
  std::filesystem::path path;
  std::vector<std::string> modes{"swallow", "observe"};
  std::vector<Line> lines;
};

Script readScript(const std::filesystem::path& path) {
  Script script;
  script.path = path;
  script.name = path.stem().string();
  std::ifstream in(path);
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    if (text.empty() || text.find_first_not_of(' ') == std::string::npos) continue;
    if (text[text.find_first_not_of(' ')] == '#') continue;
    if (text[0] == ' ') {
      if (script.lines.empty())
        throw std::invalid_argument(path.string() + ": an indented line opens the script");
      script.lines.back().block.push_back(text.substr(text.find_first_not_of(' ')));
      continue;
    }
    Line line;
    line.number = number;
    line.text = text;
    std::string_view rest = text;
    for (const char* mode : {"swallow", "observe"}) {
      const std::string prefix = std::string("[") + mode + "] ";
      if (rest.substr(0, prefix.size()) == prefix) {
        line.only = mode;
        rest.remove_prefix(prefix.size());
      }
    }
    line.words = testing_support::scriptWords(rest);
    if (!line.words.empty() && line.words[0] == "modes") {
      script.modes.assign(line.words.begin() + 1, line.words.end());
      continue;
    }
    script.lines.push_back(std::move(line));
  }
  return script;
}

// --- Keys by name ---

std::uint16_t keyNamed(const std::string& name) {
  static const std::map<std::string, std::uint16_t> keys = [] {
    std::map<std::string, std::uint16_t> table = {
        {"Space", desktop::vk::space},
        {"Tab", desktop::vk::tab},
        {"Return", desktop::vk::returnKey},
        {"Backspace", desktop::vk::backspace},
        {"Delete", desktop::vk::forwardDelete},
        {"Escape", desktop::vk::escape},
        {"Left", desktop::vk::left},
        {"Right", desktop::vk::right},
        {"Up", desktop::vk::up},
        {"Down", desktop::vk::down},
        {"Home", desktop::vk::home},
        {"End", desktop::vk::end},
        {"F5", 96},
        // The Linux names of the modifiers: Control is the shortcut key, Alt is Option, Super is
        // the other desktop's Control.
        {"Shift", desktop::vk::shift},
        {"RightShift", desktop::vk::rightShift},
        {"Control", desktop::vk::command},
        {"RightControl", desktop::vk::rightCommand},
        {"Alt", desktop::vk::option},
        {"RightAlt", desktop::vk::rightOption},
        {"Super", desktop::vk::control},
        {"CapsLock", desktop::vk::capsLock},
    };
    const char* letters = "ASDFHGZXCV_BQWERYT";
    for (std::uint16_t code = 0; letters[code]; ++code)
      if (letters[code] != '_') table[std::string(1, letters[code])] = code;
    for (auto [letter, code] : std::initializer_list<std::pair<char, std::uint16_t>>{{'O', 31},
                                                                                     {'U', 32},
                                                                                     {'I', 34},
                                                                                     {'P', 35},
                                                                                     {'L', 37},
                                                                                     {'J', 38},
                                                                                     {'K', 40},
                                                                                     {'N', 45},
                                                                                     {'M', 46}})
      table[std::string(1, letter)] = code;
    for (auto [digit, code] : std::initializer_list<std::pair<char, std::uint16_t>>{{'1', 18},
                                                                                    {'2', 19},
                                                                                    {'3', 20},
                                                                                    {'4', 21},
                                                                                    {'5', 23},
                                                                                    {'6', 22},
                                                                                    {'7', 26},
                                                                                    {'8', 28},
                                                                                    {'9', 25},
                                                                                    {'0', 29}})
      table[std::string(1, digit)] = code;
    return table;
  }();
  auto it = keys.find(name);
  if (it == keys.end()) throw std::invalid_argument("no key named " + name);
  return it->second;
}

bool onOff(const std::string& word) {
  if (word == "on") return true;
  if (word == "off") return false;
  throw std::invalid_argument("on or off, not " + word);
}

desktop::Point point(const std::string& word) {
  const std::size_t comma = word.find(',');
  if (comma == std::string::npos) throw std::invalid_argument("a point is x,y, not " + word);
  return {std::stod(word.substr(0, comma)), std::stod(word.substr(comma + 1))};
}

// --- Running a script ---

class ScriptRun {
public:
  ScriptRun(const Script& script, const std::string& mode) : script_(script), mode_(mode) {}

  void run() {
    for (const Line& line : script_.lines) {
      if (line.only && *line.only != mode_) continue;
      current_ = &line;
      try {
        step(line);
      } catch (const std::exception& error) {
        fail(std::string("cannot run: ") + error.what());
        return;
      }
      if (::testing::Test::HasFatalFailure()) return;
    }
  }

private:
  void fail(const std::string& message) {
    std::string context;
    if (engine_) {
      context += "\n--- debug lines ---";
      for (const std::string& line : debugLines_) context += "\n" + line;
      context += "\n--- desktop log ---";
      for (const std::string& line : desktop_->log()) context += "\n" + line;
    }
    ADD_FAILURE_AT(script_.path.c_str(), current_->number) << "[" << mode_ << "] " << current_->text << "\n"
                                                           << message << context;
  }

  void need(const Line& line, std::size_t words) {
    if (line.words.size() < words) throw std::invalid_argument("too few words");
  }

  // The desktop, the store, the settings and the engine, made at the first line that needs them
  // (after the script's set-up lines).
  void ensureDesktop() {
    if (desktop_) return;
    SimulatedDesktop::Options options;
    options.canSwallow = mode_ == "swallow";
    if (!sources_.empty()) options.sources = sources_;
    desktop_ = std::make_unique<SimulatedDesktop>(options);
    desktop_->setGroup(0);
  }
  void ensureStore() {
    if (storeMade_) return;
    storeMade_ = true;
    if (noDatabase_) return;
    db_ = std::make_shared<zarn::ZarnDatabase>(dir_ / "velloquin.sqlite", true,
                                               zarn::ZarnDatabase::applicationBusyTimeout);
  }
  void ensureSettings() {
    if (settings_) return;
    ensureDesktop();
    auto store = std::make_unique<Settings::MemoryStore>();
    settingsStore_ = store.get();
    settings_ = std::make_unique<Settings>(std::move(store), desktop_->mainLoop());
  }
  Engine& engine() {
    if (engine_) return *engine_;
    ensureDesktop();
    ensureStore();
    ensureSettings();
    zarn::VelloquinClassifier classifier = baseClassifier();
    classifier.rules = zarn::ClassifierRecipe::userRules(db_.get());
    zarn::Lexicon lexicon = zarn::Lexicon::empty();
    lexicon.timings = timings_;
    velloquin::EngineOptions options;
    options.debug = true;
    options.debugLog = [this](std::string_view line) { debugLines_.emplace_back(line); };
    engine_ = std::make_unique<Engine>(*desktop_, &sounds_, std::move(classifier), lexicon, *settings_, db_,
                                       options);
    if (!engine_->start()) throw std::runtime_error("the engine did not start");
    return *engine_;
  }

  void step(const Line& line) {
    need(line, 1);
    const std::vector<std::string>& w = line.words;
    const std::string& verb = w[0];
    // --- Set-up ---
    if (verb == "layouts") {
      if (desktop_) throw std::invalid_argument("layouts come before the first key");
      for (std::size_t i = 1; i < w.size(); ++i) {
        const std::size_t open = w[i].find('(');
        SimulatedDesktop::Source source;
        source.layout = w[i].substr(0, open);
        if (open != std::string::npos) source.variant = w[i].substr(open + 1, w[i].size() - open - 2);
        if (source.layout == "us") source.languages = {"en"};
        if (source.layout == "ru") source.languages = {"ru"};
        sources_.push_back(std::move(source));
      }
    } else if (verb == "no" && w.size() == 2 && w[1] == "database") {
      if (storeMade_) throw std::invalid_argument("the store is open already");
      noDatabase_ = true;
    } else if (verb == "timings") {
      if (engine_) throw std::invalid_argument("timings come before the first key");
      for (std::size_t i = 1; i < w.size(); ++i) {
        const std::size_t eq = w[i].find('=');
        const std::string name = w[i].substr(0, eq);
        const std::int64_t value = std::stoll(w[i].substr(eq + 1));
        if (name == "afterSwitch")
          timings_.delayAfterLayoutSwitchMs = value;
        else if (name == "beforeRetype")
          timings_.delayBeforeRetypeMs = value;
        else if (name == "retries")
          timings_.layoutSwitchRetries = value;
        else if (name == "retryDelay")
          timings_.layoutSwitchRetryDelayMs = value;
        else
          throw std::invalid_argument("no timing " + name);
      }
    } else if (verb == "setting") {
      need(line, 3);
      const std::optional<Settings::Key> key = Settings::key(w[1]);
      if (!key) throw std::invalid_argument("no setting " + w[1]);
      ensureSettings();
      settings_->set(*key, onOff(w[2]));
      if (engine_ && *key == Settings::Key::builtInAppRules) engine_->applyBuiltInRulesSetting();
    } else if (verb == "rule") {
      // A rule stored before the application starts.
      need(line, 3);
      if (engine_) throw std::invalid_argument("stored rules come before the first key; use set-rule");
      ensureStore();
      if (!db_) throw std::invalid_argument("no database");
      db_->setUserRule(w[1], w[2]);
    } else if (verb == "exception") {
      need(line, 3);
      if (engine_) throw std::invalid_argument("stored exceptions come before the first key; use set-policy");
      ensureStore();
      if (!db_) throw std::invalid_argument("no database");
      db_->setAppException(w[1], zarn::appPolicyFromRawValue(w[2]));
    } else if (verb == "app") {
      need(line, 2);
      ensureDesktop();
      desktop::SimulatedApplication app;
      app.identity.applicationID = w[1];
      app.identity.path = "/usr/bin/" + zarn::unicode::lower(w[1]);
      for (std::size_t i = 2; i < w.size(); ++i) {
        if (w[i] == "password")
          app.passwordField = true;
        else if (w[i] == "ignores-copy")
          app.ignoresCopy = true;
        else if (w[i] == "no-accessibility")
          app.exportsText = false;
        else if (w[i] == "path" && i + 1 < w.size())
          app.identity.path = w[++i];
        else if (w[i] == "name" && i + 1 < w.size())
          app.identity.name = w[++i];
        else
          throw std::invalid_argument("no application property " + w[i]);
      }
      desktop_->addApplication(std::move(app));
    } else if (verb == "layout") {
      need(line, 2);
      ensureDesktop();
      desktop_->setGroup(w[1] == "en"   ? 0
                         : w[1] == "ru" ? 1
                                        : throw std::invalid_argument("layout en or ru"));
    } else if (verb == "field") {
      need(line, 2);
      ensureDesktop();
      desktop_->field().setText(w[1]);
    } else if (verb == "select") {
      need(line, 2);
      ensureDesktop();
      if (w[1] == "all")
        desktop_->field().selectAll();
      else
        desktop_->field().select(std::stoul(w[1]), std::stoul(w.at(2)));
    } else if (verb == "field-repeat") {
      need(line, 3);
      ensureDesktop();
      std::string text;
      for (int i = std::stoi(w[2]); i > 0; --i) text += w[1];
      desktop_->field().setText(text);
    } else if (verb == "lock-database" || verb == "unlock-database") {
      // Another program (the tool) holds the store's write lock.
      ensureStore();
      if (!db_) throw std::invalid_argument("no database");
      if (verb == "lock-database") {
        locker_ = std::make_unique<zarn::ZarnDatabase>(dir_ / "velloquin.sqlite", false,
                                                       zarn::ZarnDatabase::toolBusyTimeout);
        locker_->exec("BEGIN EXCLUSIVE");
      } else if (locker_) {
        locker_->exec("COMMIT");
        locker_.reset();
      }
    } else if (verb == "clipboard") {
      need(line, 2);
      ensureDesktop();
      desktop_->clipboard().writeText(w[1], {});
    } else if (verb == "ignore-selections") {
      need(line, 2);
      ensureDesktop();
      desktop_->ignoreSelections(std::stoi(w[1]));
    } else if (verb == "secure") {
      need(line, 2);
      ensureDesktop();
      desktop_->setSecureInput(onOff(w[1]));
    } else if (verb == "grab") {
      need(line, 2);
      ensureDesktop();
      if (onOff(w[1]))
        desktop_->grabKeyboard("Prompt");
      else
        desktop_->releaseKeyboard();
    }
    // --- The user ---
    else if (verb == "type") {
      need(line, 2);
      engine();
      // "on en": the keys that type the text on that layout, whatever layout is current.
      std::optional<std::uint32_t> keysOf;
      if (w.size() == 4 && w[2] == "on") keysOf = w[3] == "en" ? 0 : 1;
      desktop_->type(w[1], keysOf);
    } else if (verb == "press") {
      need(line, 2);
      engine();
      for (std::size_t i = 1; i < w.size(); ++i) desktop_->press(keyNamed(w[i]));
    } else if (verb == "hold" || verb == "release" || verb == "tap") {
      need(line, 2);
      engine();
      for (std::size_t i = 1; i < w.size(); ++i) {
        const std::uint16_t key = keyNamed(w[i]);
        if (verb != "release") desktop_->keyDown(key);
        if (verb != "hold") desktop_->keyUp(key);
      }
    } else if (verb == "down" || verb == "up") {
      need(line, 2);
      engine();
      if (verb == "down")
        desktop_->keyDown(keyNamed(w[1]));
      else
        desktop_->keyUp(keyNamed(w[1]));
    } else if (verb == "chord") {
      need(line, 2);
      engine();
      std::vector<std::uint16_t> keys;
      std::stringstream parts(w[1]);
      for (std::string part; std::getline(parts, part, '+');) keys.push_back(keyNamed(part));
      const std::uint16_t key = keys.back();
      keys.pop_back();
      for (std::uint16_t modifier : keys) desktop_->keyDown(modifier);
      desktop_->press(key);
      for (auto it = keys.rbegin(); it != keys.rend(); ++it) desktop_->keyUp(*it);
    } else if (verb == "click") {
      engine();
      desktop_->click(w.size() > 1 ? point(w[1]) : desktop::Point{100, 100});
    } else if (verb == "double-click") {
      engine();
      desktop_->click(w.size() > 1 ? point(w[1]) : desktop::Point{100, 100}, 2);
    } else if (verb == "middle-click") {
      need(line, 2);
      engine();
      desktop_->middleClick(w.size() > 2 ? point(w[1]) : desktop::Point{100, 100}, w.back());
    } else if (verb == "drag") {
      need(line, 3);
      engine();
      desktop_->drag(point(w[1]), point(w[2]));
    } else if (verb == "focus") {
      need(line, 2);
      engine();
      desktop_->focus(w[1]);
    } else if (verb == "wait") {
      engine();
      if (w.size() > 1)
        desktop_->advance(std::stod(w[1]));
      else
        desktop_->scheduler().runUntilIdle(60);
    } else if (verb == "disable-tap") {
      engine();
      desktop_->disableTap();
    }
    // --- The menu ---
    else if (verb == "set-rule") {
      need(line, 3);
      engine().setRule(w[1], w[2] == "none" ? std::nullopt : std::optional(w[2]));
    } else if (verb == "set-policy") {
      need(line, 3);
      engine();
      const desktop::RunningApplication& app = desktop_->application(w[1]).identity;
      engine_->setPolicy(zarn::appPolicyFromRawValue(w[2]), zarn::AppIdentity(app.applicationID, app.path));
    }
    // --- Expectations ---
    else if (verb == "expect") {
      need(line, 2);
      engine();
      expect(line);
    } else {
      throw std::invalid_argument("no command " + verb);
    }
  }

  void expect(const Line& line) {
    const std::vector<std::string>& w = line.words;
    const std::string& what = w[1];
    if (what == "text") {
      need(line, 3);
      const std::string text = desktop_->field().text();
      if (text != w[2]) fail("the field holds " + showText(text));
    } else if (what == "layout") {
      need(line, 3);
      const std::optional<std::string> language = engine_->layouts().currentLanguage();
      if (language != w[2]) fail("the layout is " + language.value_or("none"));
    } else if (what == "counters") {
      std::string wrong;
      for (std::size_t i = 2; i < w.size(); ++i) {
        const std::size_t eq = w[i].find('=');
        const std::string key = "stats." + w[i].substr(0, eq);
        const std::int64_t expected = std::stoll(w[i].substr(eq + 1));
        if (settings_->count(key) != expected)
          wrong += " " + key + "=" + std::to_string(settings_->count(key));
      }
      if (!wrong.empty()) fail("counters:" + wrong);
    } else if (what == "journal") {
      std::vector<std::string> rows;
      if (db_)
        for (const zarn::FeedbackEvent& e : db_->feedback())
          rows.push_back(std::string(zarn::FeedbackEvent::rawValue(e.kind)) + " " + e.word + " " +
                         std::string(zarn::FeedbackEvent::rawValue(e.expected)) + " " + e.app);
      if (rows != line.block) {
        std::string got;
        for (const std::string& row : rows) got += "\n  " + row;
        fail("the journal holds:" + (got.empty() ? std::string(" nothing") : got));
      }
    } else if (what == "rule") {
      need(line, 4);
      const std::string key = zarn::unicode::lowerNFC(w[2]);
      auto live = engine_->classifier().rules.find(key);
      const std::string inClassifier = live == engine_->classifier().rules.end() ? "none" : live->second;
      std::string stored = "none";
      if (db_) {
        zarn::StringMap<std::string> rules = db_->userRules();
        if (auto it = rules.find(key); it != rules.end()) stored = it->second;
      }
      if (inClassifier != w[3] || (db_ && stored != w[3]))
        fail("the classifier's rule is " + inClassifier + ", the stored one " + stored);
    } else if (what == "setting") {
      need(line, 4);
      const std::optional<Settings::Key> key = Settings::key(w[2]);
      if (!key) throw std::invalid_argument("no setting " + w[2]);
      if (settings_->isOn(*key) != onOff(w[3])) fail(w[2] + " is " + (settings_->isOn(*key) ? "on" : "off"));
    } else if (what == "sounds") {
      std::vector<std::string> expected(w.begin() + 2, w.end());
      if (expected == std::vector<std::string>{"none"}) expected.clear();
      if (sounds_.played() != expected) {
        std::string got;
        for (const std::string& s : sounds_.played()) got += " " + s;
        fail("played:" + (got.empty() ? std::string(" none") : got));
      }
    } else if (what == "policy") {
      need(line, 3);
      const std::string_view policy = zarn::rawValue(engine_->policy());
      if (policy != w[2]) fail("the policy is " + std::string(policy));
    } else if (what == "decision") {
      need(line, 3);
      const auto& d = engine_->lastDecision();
      std::string got = "none";
      if (d) got = d->typed + " " + d->converted + " " + (d->switched ? "switched" : "kept");
      std::string expected = w[2];
      for (std::size_t i = 3; i < w.size(); ++i) expected += " " + w[i];
      if (got != expected) fail("the last decision is " + got);
    } else if (what == "clipboard") {
      need(line, 3);
      const std::optional<std::string> text = desktop_->clipboard().plainString();
      if (text != w[2]) fail("the clipboard holds " + (text ? showText(*text) : std::string("no text")));
    } else if (what == "debug") {
      need(line, 3);
      const bool found = std::any_of(debugLines_.begin(), debugLines_.end(),
                                     [&](const std::string& l) { return l.find(w[2]) != std::string::npos; });
      if (!found) fail("no debug line holds " + showText(w[2]));
    } else if (what == "no-debug") {
      need(line, 3);
      for (const std::string& l : debugLines_)
        if (l.find(w[2]) != std::string::npos) fail("a debug line holds " + showText(w[2]) + ": " + l);
    } else if (what == "settings-writes") {
      need(line, 3);
      if (settingsStore_->writes() != std::stoi(w[2]))
        fail("the settings were written " + std::to_string(settingsStore_->writes()) + " times");
    } else if (what == "posted") {
      // Count of the lines of the desktop log that hold the text (such as "ours key 51 down").
      need(line, 4);
      const std::string needle = w[3];
      const auto n = std::count_if(desktop_->log().begin(), desktop_->log().end(),
                                   [&](const std::string& l) { return l.find(needle) != std::string::npos; });
      if (n != std::stol(w[2])) fail(showText(needle) + " was posted " + std::to_string(n) + " times");
    } else if (what == "in-flight") {
      need(line, 3);
      if (engine_->retypeInFlight() != (w[2] == "yes"))
        fail(std::string("a re-type is ") + (engine_->retypeInFlight() ? "" : "not ") + "in flight");
    } else if (what == "last-word") {
      need(line, 3);
      if (engine_->buffer().lastText() != w[2])
        fail("the last word is " + showText(engine_->buffer().lastText()));
    } else {
      throw std::invalid_argument("nothing to expect named " + what);
    }
  }

  const Script& script_;
  std::string mode_;
  const Line* current_ = nullptr;
  testing_support::TempDir dir_;
  bool noDatabase_ = false;
  std::vector<SimulatedDesktop::Source> sources_;
  bool storeMade_ = false;
  zarn::Timings timings_ = zarn::Timings::defaults();
  std::unique_ptr<SimulatedDesktop> desktop_;
  desktop::SimulatedSoundPlayer sounds_;
  std::shared_ptr<zarn::ZarnDatabase> db_;
  std::unique_ptr<zarn::ZarnDatabase> locker_;
  Settings::MemoryStore* settingsStore_ = nullptr;
  std::unique_ptr<Settings> settings_;
  std::vector<std::string> debugLines_;
  std::unique_ptr<Engine> engine_; // last: it refers to everything above
};

struct ScriptCase {
  std::filesystem::path path;
  std::string mode;
};

std::vector<ScriptCase> allCases() {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(scriptFolder()))
    if (entry.path().extension() == ".script") paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  std::vector<ScriptCase> cases;
  for (const auto& path : paths)
    for (const std::string& mode : readScript(path).modes) cases.push_back({path, mode});
  return cases;
}

void PrintTo(const ScriptCase& c, std::ostream* out) { *out << c.path.filename().string() << " " << c.mode; }

class EngineScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(EngineScript, Runs) {
  if (platform::systemSpellChecker()->availableLanguages().size() < 2)
    GTEST_SKIP() << "hunspell-ru and hunspell-en-us are not installed";
  const Script script = readScript(GetParam().path);
  ScriptRun(script, GetParam().mode).run();
}

INSTANTIATE_TEST_SUITE_P(Scripts, EngineScript, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<ScriptCase>& info) {
                           std::string name = info.param.path.stem().string() + "_" + info.param.mode;
                           std::replace_if(
                               name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                           return name;
                         });

TEST(EngineScriptFolder, HoldsScriptsForBothModes) {
  std::size_t swallow = 0, observe = 0;
  for (const ScriptCase& c : allCases()) (c.mode == "swallow" ? swallow : observe)++;
  EXPECT_GT(swallow, 30u);
  EXPECT_GT(observe, 30u);
}

} // namespace
