#include "Platform/UserDefaults.h"

#include "Platform/AtomicFile.h"
#include "Platform/DataLocation.h"
#include "Platform/FileSystem.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace platform {

struct UserDefaults::Values {
  nlohmann::json object = nlohmann::json::object();
};

namespace {

bool isFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

nlohmann::json readObject(const std::filesystem::path& file, UserDefaults::FileState& state) {
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
    state = UserDefaults::FileState::absent;
    return nlohmann::json::object();
  }
  try {
    std::vector<std::uint8_t> bytes = SystemFileSystem::shared().readFile(file);
    nlohmann::json parsed = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (parsed.is_object()) {
      state = UserDefaults::FileState::read;
      return parsed;
    }
  } catch (const std::exception&) {
    // Unreadable: no values.
  }
  state = UserDefaults::FileState::unreadable;
  return nlohmann::json::object();
}

} // namespace

std::optional<std::filesystem::path> UserDefaults::suiteFile(std::string_view suite,
                                                             const Environment& environment) {
  if (!isFileName(suite)) return std::nullopt;
  const std::filesystem::path config = configFolder(environment);
  if (config.empty()) return std::nullopt;
  return config / (std::string(suite) + ".json");
}

std::optional<UserDefaults> UserDefaults::suite(std::string_view suite, const Environment& environment) {
  auto file = suiteFile(suite, environment);
  if (!file) return std::nullopt;
  return UserDefaults(*file);
}

UserDefaults::UserDefaults(std::filesystem::path file)
    : file_(std::move(file)), values_(std::make_unique<Values>()) {
  values_->object = readObject(file_, fileState_);
}

UserDefaults::~UserDefaults() = default;
UserDefaults::UserDefaults(UserDefaults&&) noexcept = default;
UserDefaults& UserDefaults::operator=(UserDefaults&&) noexcept = default;

std::optional<DefaultsValue> UserDefaults::object(std::string_view key) const {
  auto it = values_->object.find(key);
  if (it == values_->object.end()) return std::nullopt;
  const nlohmann::json& value = *it;
  switch (value.type()) {
  case nlohmann::json::value_t::boolean: return DefaultsValue(value.get<bool>());
  case nlohmann::json::value_t::number_integer: return DefaultsValue(value.get<std::int64_t>());
  case nlohmann::json::value_t::number_unsigned: {
    auto number = value.get<std::uint64_t>();
    if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return DefaultsValue(static_cast<std::int64_t>(number));
    return DefaultsValue(static_cast<double>(number));
  }
  case nlohmann::json::value_t::number_float: return DefaultsValue(value.get<double>());
  case nlohmann::json::value_t::string: return DefaultsValue(value.get<std::string>());
  default: return std::nullopt;
  }
}

std::optional<bool> UserDefaults::boolean(std::string_view key) const {
  auto value = object(key);
  if (!value || !std::holds_alternative<bool>(*value)) return std::nullopt;
  return std::get<bool>(*value);
}

std::optional<std::int64_t> UserDefaults::integer(std::string_view key) const {
  auto value = object(key);
  if (!value || !std::holds_alternative<std::int64_t>(*value)) return std::nullopt;
  return std::get<std::int64_t>(*value);
}

void UserDefaults::set(std::string_view key, const DefaultsValue& value) {
  Values changed = *values_;
  std::visit([&](const auto& v) { changed.object[std::string(key)] = v; }, value);
  write(changed);
  *values_ = std::move(changed);
}

void UserDefaults::set(std::span<const std::pair<std::string, DefaultsValue>> values) {
  if (values.empty()) return;
  Values changed = *values_;
  // Not a structured binding: clang 14 cannot capture one in the lambda.
  for (const auto& entry : values)
    std::visit([&](const auto& v) { changed.object[entry.first] = v; }, entry.second);
  write(changed);
  *values_ = std::move(changed);
}

void UserDefaults::remove(std::string_view key) {
  if (values_->object.find(key) == values_->object.end()) return;
  Values changed = *values_;
  changed.object.erase(std::string(key));
  write(changed);
  *values_ = std::move(changed);
}

void UserDefaults::write(const Values& values) const {
  // Text that is not UTF-8 is stored with replacement characters rather than refused.
  std::string text = values.object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  writeFileAtomically(file_, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                      MissingFolders::create, 0600);
}

} // namespace platform
