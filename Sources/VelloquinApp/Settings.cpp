#include "VelloquinApp/Settings.h"

#include "Platform/ApplicationInfo.h"

#include <cstdio>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace velloquin {

namespace {

constexpr std::array<std::string_view, Settings::allKeys.size()> kRawValues{
    "autoswitch", "singleShift", "splitShift", "optionFix",          "doubleCaps",     "yofikator",
    "pastePlain", "sound",       "learn",      "englishInTerminals", "builtInAppRules"};

constexpr std::array<bool, Settings::allKeys.size()> kInitial{true,  false, false, false, true, false,
                                                              false, false, true,  true,  true};

void standardError(std::string_view line) {
  std::fprintf(stderr, "velloquin: %.*s\n", static_cast<int>(line.size()), line.data());
}

// "<file>.damaged", else the first free "<file>.<n>.damaged": an older damaged file is kept too.
std::filesystem::path asideName(const std::filesystem::path& file) {
  std::filesystem::path aside = file;
  aside += ".damaged";
  for (int n = 2; n < 1000; ++n) {
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(aside, error))) return aside;
    aside = file;
    aside += "." + std::to_string(n) + ".damaged";
  }
  return aside;
}

} // namespace

std::optional<platform::DefaultsValue> Settings::MemoryStore::value(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void Settings::MemoryStore::write(const Values& values) {
  if (failures_ > 0) {
    --failures_;
    throw std::system_error(std::make_error_code(std::errc::no_space_on_device), "settings");
  }
  ++writes_;
  for (const auto& [key, value] : values) values_.insert_or_assign(key, value);
}

std::optional<platform::DefaultsValue> Settings::DefaultsStore::value(std::string_view key) const {
  return defaults_.object(key);
}

void Settings::DefaultsStore::write(const Values& values) { defaults_.set(values); }

std::string_view Settings::rawValue(Key key) { return kRawValues[static_cast<std::size_t>(key)]; }

std::optional<Settings::Key> Settings::key(std::string_view rawValue) {
  for (Key key : allKeys)
    if (kRawValues[static_cast<std::size_t>(key)] == rawValue) return key;
  return std::nullopt;
}

bool Settings::initial(Key key) { return kInitial[static_cast<std::size_t>(key)]; }

std::unique_ptr<Settings> Settings::open(platform::desktop::MainLoop& mainLoop,
                                         const platform::Environment& environment, Log log) {
  if (!log) log = standardError;
  std::optional<std::filesystem::path> file =
      platform::UserDefaults::suiteFile(platform::kApplicationBundleIdentifier, environment);
  if (!file) {
    log("settings kept in memory only: no configuration folder");
    return std::make_unique<Settings>(std::make_unique<MemoryStore>(), mainLoop, log);
  }
  platform::UserDefaults defaults(*file);
  if (defaults.fileState() == platform::UserDefaults::FileState::unreadable) {
    const std::filesystem::path aside = asideName(*file);
    std::error_code error;
    std::filesystem::rename(*file, aside, error);
    if (error) {
      log("settings file " + file->string() + " cannot be read or moved aside (" + error.message() +
          "): settings kept in memory only");
      return std::make_unique<Settings>(std::make_unique<MemoryStore>(), mainLoop, log);
    }
    log("settings file " + file->string() + " could not be read: kept as " + aside.string() +
        ", defaults in use");
    defaults = platform::UserDefaults(*file);
  }
  auto settings =
      std::make_unique<Settings>(std::make_unique<DefaultsStore>(std::move(defaults)), mainLoop, log);
  settings->file_ = std::move(file);
  return settings;
}

Settings::Settings(std::unique_ptr<Store> store, platform::desktop::MainLoop& mainLoop, Log log)
    : store_(std::move(store)), mainLoop_(mainLoop), log_(std::move(log)) {
  for (Key key : allKeys) {
    std::optional<platform::DefaultsValue> stored = store_->value(rawValue(key));
    const bool* on = stored ? std::get_if<bool>(&*stored) : nullptr;
    values_[static_cast<std::size_t>(key)] = on ? *on : initial(key);
  }
  for (std::string_view counter : counterKeys) {
    std::optional<platform::DefaultsValue> stored = store_->value(counter);
    const std::int64_t* n = stored ? std::get_if<std::int64_t>(&*stored) : nullptr;
    if (n) counters_.emplace(std::string(counter), *n);
  }
}

Settings::~Settings() {
  if (counterTimer_) mainLoop_.cancel(counterTimer_);
  flush();
}

void Settings::set(Key key, bool on) {
  values_[static_cast<std::size_t>(key)] = on;
  unsaved_.emplace(rawValue(key));
  write();
}

std::int64_t Settings::count(std::string_view counterKey) const {
  auto it = counters_.find(counterKey);
  return it == counters_.end() ? 0 : it->second;
}

void Settings::increment(std::string_view counterKey, std::int64_t by) {
  auto it = counters_.find(counterKey);
  if (it == counters_.end()) it = counters_.emplace(std::string(counterKey), 0).first;
  // Saturates: a counter read back from an edited file may sit near the limit.
  if (by > 0 && it->second > std::numeric_limits<std::int64_t>::max() - by)
    it->second = std::numeric_limits<std::int64_t>::max();
  else if (by < 0 && it->second < std::numeric_limits<std::int64_t>::min() - by)
    it->second = std::numeric_limits<std::int64_t>::min();
  else
    it->second += by;
  if (unsaved_.find(counterKey) == unsaved_.end()) unsaved_.emplace(counterKey);
  scheduleCounterWrite();
}

std::string Settings::dump() const {
  std::string out;
  for (Key key : allKeys) {
    if (!out.empty()) out += ' ';
    out += rawValue(key);
    out += isOn(key) ? "=true" : "=false";
  }
  return out;
}

void Settings::flush() { write(); }

void Settings::scheduleCounterWrite() {
  if (counterTimer_) return;
  counterTimer_ = mainLoop_.postAfter(kCounterWriteInterval, [this] {
    counterTimer_ = 0;
    write();
  });
}

void Settings::write() {
  if (unsaved_.empty()) return;
  Store::Values values;
  values.reserve(unsaved_.size());
  for (const std::string& name : unsaved_) {
    if (std::optional<Key> k = key(name))
      values.emplace_back(name, isOn(*k));
    else
      values.emplace_back(name, count(name));
  }
  try {
    store_->write(values);
    unsaved_.clear();
    // What the timer would have written is written.
    if (counterTimer_) {
      mainLoop_.cancel(counterTimer_);
      counterTimer_ = 0;
    }
  } catch (const std::exception& error) {
    report(std::string("settings not saved: ") + error.what());
  }
}

void Settings::report(std::string_view line) const {
  if (log_)
    log_(line);
  else
    standardError(line);
}

} // namespace velloquin
