// The application's eleven on/off settings and its five usage counters ("stats." keys), kept in
// the user-defaults suite named by the application's bundle identifier, which the command-line
// tool reads too. Every value lives in memory; readers never touch the file.
//
// Writing: a user's change of a setting is written at once. Counters are written coalesced, at
// most once a second (a timer on the main loop) and at exit (flush(), also run by the
// destructor): an atomic replace of the file costs milliseconds with its flushes, and must never
// sit between a keystroke and its correction, so increment() only marks the counter unsaved. A
// write that fails is reported with one line on standard error; its values stay in memory and
// unsaved, and go with the next write.
//
// A settings file that exists but cannot be read is renamed aside with a ".damaged" suffix
// before anything is written, so nothing the user set is silently replaced by the defaults. When
// it cannot be moved, or there is no configuration folder, the values live in memory only.
//
// Main loop's thread only. Nothing throws after construction.
#pragma once

#include "Platform/Desktop/MainLoop.h"
#include "Platform/Environment.h"
#include "Platform/UserDefaults.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velloquin {

class Settings {
public:
  // In the order of registration and of dump().
  enum class Key {
    autoswitch,
    singleShift,
    splitShift,
    optionFix,
    doubleCaps,
    yofikator,
    pastePlain,
    sound,
    learn,
    englishInTerminals,
    builtInAppRules,
  };
  static constexpr std::array<Key, 11> allKeys{Key::autoswitch,         Key::singleShift,    Key::splitShift,
                                               Key::optionFix,          Key::doubleCaps,     Key::yofikator,
                                               Key::pastePlain,         Key::sound,          Key::learn,
                                               Key::englishInTerminals, Key::builtInAppRules};

  // The counters' full keys.
  static constexpr std::string_view autoswitchCount = "stats.autoswitch";
  static constexpr std::string_view manualCount = "stats.manual";
  static constexpr std::string_view yoCount = "stats.yo";
  static constexpr std::string_view doubleCapsCount = "stats.doubleCaps";
  static constexpr std::string_view charsCount = "stats.chars";
  static constexpr std::array<std::string_view, 5> counterKeys{autoswitchCount, manualCount, yoCount,
                                                               doubleCapsCount, charsCount};

  // Shortest time between two writes of counters alone, in seconds.
  static constexpr double kCounterWriteInterval = 1.0;

  // Where the values persist. write() stores the given values in one go and throws on failure.
  class Store {
  public:
    using Values = std::vector<std::pair<std::string, platform::DefaultsValue>>;
    virtual ~Store() = default;
    virtual std::optional<platform::DefaultsValue> value(std::string_view key) const = 0;
    virtual void write(const Values& values) = 0;
  };
  // A store in memory: for tests, and where no file can be used. Counts its writes.
  class MemoryStore final : public Store {
  public:
    std::optional<platform::DefaultsValue> value(std::string_view key) const override;
    void write(const Values& values) override;
    int writes() const { return writes_; }
    // The next `count` writes throw, as a full disk would make them.
    void failWrites(int count) { failures_ = count; }

  private:
    std::map<std::string, platform::DefaultsValue, std::less<>> values_;
    int writes_ = 0;
    int failures_ = 0;
  };
  // The user-defaults suite.
  class DefaultsStore final : public Store {
  public:
    explicit DefaultsStore(platform::UserDefaults defaults) : defaults_(std::move(defaults)) {}
    std::optional<platform::DefaultsValue> value(std::string_view key) const override;
    void write(const Values& values) override;

  private:
    platform::UserDefaults defaults_;
  };

  using Log = std::function<void(std::string_view line)>;

  // The key's name, which is also its user-defaults key ("autoswitch").
  static std::string_view rawValue(Key key);
  // Exact match of a raw value; none for any other text (counter keys included).
  static std::optional<Key> key(std::string_view rawValue);
  // The default of each key.
  static bool initial(Key key);

  // The application's suite: <config>/<bundle identifier>.json (see UserDefaults.h). A file that
  // cannot be read is renamed aside first. `log` gets the lines about that (default: standard
  // error with the "velloquin: " prefix).
  static std::unique_ptr<Settings>
  open(platform::desktop::MainLoop& mainLoop,
       const platform::Environment& environment = platform::ProcessEnvironment::shared(), Log log = {});

  // The values are read from `store` once, now.
  Settings(std::unique_ptr<Store> store, platform::desktop::MainLoop& mainLoop, Log log = {});
  ~Settings();
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  // The stored value, or the key's default when nothing (or no Boolean) is stored.
  bool isOn(Key key) const { return values_[static_cast<std::size_t>(key)]; }
  // Stores the value and writes it at once.
  void set(Key key, bool on);
  // The counter under its full key; 0 when absent.
  std::int64_t count(std::string_view counterKey) const;
  // Adds n to the counter in memory, saturating at the limits of the type; the file follows
  // within kCounterWriteInterval.
  void increment(std::string_view counterKey, std::int64_t by = 1);
  // Every setting as "key=true|false", in key order, joined by single spaces.
  std::string dump() const;

  // Writes every unsaved value now (the exit path).
  void flush();
  bool hasUnsavedValues() const { return !unsaved_.empty(); }
  // Where the values persist (the suite file); none when they live in memory only.
  const std::optional<std::filesystem::path>& file() const { return file_; }

private:
  void write();
  void scheduleCounterWrite();
  void report(std::string_view line) const;

  std::unique_ptr<Store> store_;
  platform::desktop::MainLoop& mainLoop_;
  Log log_;
  std::array<bool, allKeys.size()> values_{};
  std::map<std::string, std::int64_t, std::less<>> counters_;
  std::set<std::string, std::less<>> unsaved_;
  platform::desktop::MainLoop::TimerID counterTimer_ = 0;
  std::optional<std::filesystem::path> file_;
};

} // namespace velloquin
