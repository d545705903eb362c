#include "Platform/Desktop/Simulated/SimulatedDesktop.h"

#include "Platform/Desktop/KeyTable.h"
#include "Platform/Desktop/ObserverList.h"
#include "Platform/Desktop/Simulated/VirtualWorker.h"
#include "Platform/Desktop/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>

namespace platform::desktop {

namespace {

std::uint32_t modifierBit(std::uint16_t keyCode) { return std::uint32_t{1} << (keyCode - vk::rightCommand); }

constexpr std::uint16_t kModifierKeys[] = {vk::rightCommand, vk::command,     vk::shift,
                                           vk::option,       vk::control,     vk::rightShift,
                                           vk::rightOption,  vk::rightControl};

std::string flagNames(std::uint64_t flags) {
  std::string names;
  auto add = [&](std::uint64_t bit, const char* name) {
    if (flags & bit) names += std::string(" ") + name;
  };
  add(flag::command, "command");
  add(flag::control, "control");
  add(flag::option, "option");
  add(flag::shift, "shift");
  add(flag::capsLock, "capslock");
  return names;
}

const char* provenanceName(Provenance provenance) {
  switch (provenance) {
  case Provenance::user: return "user";
  case Provenance::ours: return "ours";
  case Provenance::tool: return "tool";
  }
  return "?";
}

std::string joined(const std::vector<SimulatedDesktop::Source>& sources,
                   std::string SimulatedDesktop::Source::*part) {
  std::string out;
  for (std::size_t i = 0; i < sources.size(); ++i) out += (i ? "," : "") + sources[i].*part;
  return out;
}

std::vector<std::string> defaultLanguages(const std::string& layout) {
  if (layout == "us" || layout == "gb") return {"en"};
  if (layout == "ru") return {"ru"};
  return {};
}

std::string utf8Of(char32_t c) {
  std::string out;
  utf8::append(out, c);
  return out;
}

} // namespace

struct SimulatedDesktop::Observers {
  ObserverList<void(const std::optional<RunningApplication>&)> activations;
  ObserverList<void()> sourceChanges;
};

class SimulatedDesktop::Tap final : public EventTap {
public:
  explicit Tap(SimulatedDesktop& desktop) : desktop_(desktop) {}
  bool canSwallow() const override { return desktop_.canSwallow_; }
  bool start(Callback callback) override {
    if (!desktop_.trusted_) return false;
    callback_ = std::move(callback);
    enabled_ = true;
    return true;
  }
  bool isEnabled() const override { return callback_ && enabled_; }
  void enable() override {
    if (callback_) enabled_ = true;
  }

  Callback callback_;
  bool enabled_ = false;

private:
  SimulatedDesktop& desktop_;
};

class SimulatedDesktop::Poster final : public EventPoster {
public:
  Poster(SimulatedDesktop& desktop, Provenance provenance) : desktop_(desktop), provenance_(provenance) {}

  void postKey(std::uint16_t keyCode, bool down, std::uint64_t flags) override {
    const std::string what = std::string(provenanceName(provenance_)) + " key " + std::to_string(keyCode) +
                             (down ? " down" : " up");
    const std::optional<std::uint16_t> physical = KeyTable::physicalKey(keyCode);
    if (!physical) {
      desktop_.record(what + " (no such key)");
      return;
    }
    DesktopEvent event;
    event.keyCode = keyCode;
    event.physicalKey = *physical;
    event.provenance = provenance_;
    if (modifierFlags(keyCode)) {
      // A posted modifier is down for everyone until it is posted up.
      if (down)
        desktop_.syntheticModifiers_ |= modifierBit(keyCode);
      else
        desktop_.syntheticModifiers_ &= ~modifierBit(keyCode);
      event.type = DesktopEvent::Type::flagsChanged;
      event.flags = desktop_.logicalFlags();
      desktop_.record(what);
      desktop_.inject(event, event.flags);
      return;
    }
    event.type = down ? DesktopEvent::Type::keyDown : DesktopEvent::Type::keyUp;
    event.flags = flags | desktop_.logicalFlags();
    desktop_.record(what + flagNames(flags));
    desktop_.inject(event, event.flags);
  }

  void postText(std::string_view character, bool down) override {
    DesktopEvent event;
    event.type = down ? DesktopEvent::Type::keyDown : DesktopEvent::Type::keyUp;
    event.provenance = provenance_;
    event.text = std::string(character);
    event.flags = desktop_.logicalFlags();
    desktop_.record(std::string(provenanceName(provenance_)) + " text " + event.text +
                    (down ? " down" : " up"));
    desktop_.inject(event, event.flags);
  }

  void repost(const DesktopEvent& event) override {
    std::string what = std::string(provenanceName(event.provenance)) + " repost ";
    if (event.isKey())
      what += (event.text.empty() ? "key " + std::to_string(event.keyCode) : "text " + event.text) +
              (event.type == DesktopEvent::Type::keyDown ? " down" : " up");
    else
      what += "event";
    desktop_.record(what);
    desktop_.inject(event, event.flags | desktop_.logicalFlags());
  }

  std::vector<std::uint16_t> releaseHeldModifiers() override {
    std::vector<std::uint16_t> released;
    for (std::uint16_t key : kModifierKeys) {
      const std::uint32_t bit = modifierBit(key);
      if (!(desktop_.physicalModifiers_ & bit) || (desktop_.releasedModifiers_ & bit)) continue;
      desktop_.releasedModifiers_ |= bit;
      released.push_back(key);
      modifierEvent(key, " release ");
    }
    return released;
  }

  void restoreModifiers(const std::vector<std::uint16_t>& released) override {
    for (std::uint16_t key : released) {
      if (!modifierFlags(key)) continue;
      const std::uint32_t bit = modifierBit(key);
      if (!(desktop_.releasedModifiers_ & bit)) continue; // let go meanwhile: stays up
      desktop_.releasedModifiers_ &= ~bit;
      modifierEvent(key, " restore ");
    }
  }

private:
  void modifierEvent(std::uint16_t key, const char* verb) {
    DesktopEvent event;
    event.type = DesktopEvent::Type::flagsChanged;
    event.keyCode = key;
    event.physicalKey = KeyTable::physicalKey(key).value_or(0);
    event.provenance = provenance_;
    event.flags = desktop_.logicalFlags();
    desktop_.record(provenanceName(provenance_) + std::string(verb) + std::to_string(key));
    desktop_.inject(event, event.flags);
  }

  SimulatedDesktop& desktop_;
  Provenance provenance_;
};

class SimulatedDesktop::Sources final : public InputSources {
public:
  explicit Sources(SimulatedDesktop& desktop) : desktop_(desktop) {}

  std::vector<InputSource> keyboardSources() const override { return desktop_.sources_; }
  std::optional<InputSource> currentSource() const override {
    if (desktop_.group_ >= desktop_.sources_.size()) return std::nullopt;
    return desktop_.sources_[desktop_.group_];
  }
  void select(const InputSource& source) override {
    auto it = std::find(desktop_.sources_.begin(), desktop_.sources_.end(), source);
    if (it == desktop_.sources_.end()) {
      desktop_.record("select " + source.id + " (unknown)");
      return;
    }
    if (desktop_.ignoredSelections_ > 0) {
      --desktop_.ignoredSelections_;
      desktop_.record("select " + source.id + " (ignored)");
      return;
    }
    desktop_.record("select " + source.id);
    desktop_.group_ = static_cast<std::uint32_t>(it - desktop_.sources_.begin());
    desktop_.announceSourceChange();
  }
  std::optional<KeyboardLayout> currentKeyboardLayout() const override {
    return KeyboardLayout{desktop_.keymap_.get(), desktop_.group_};
  }
  Subscription observeChanges(std::function<void()> changed) override {
    return desktop_.observers_->sourceChanges.add(std::move(changed));
  }

private:
  SimulatedDesktop& desktop_;
};

class SimulatedDesktop::Watcher final : public ApplicationWatcher {
public:
  explicit Watcher(SimulatedDesktop& desktop) : desktop_(desktop) {}

  std::optional<RunningApplication> frontmost() const override {
    if (!desktop_.focused_) return std::nullopt;
    return desktop_.focused_->identity;
  }
  Subscription
  observeActivations(std::function<void(const std::optional<RunningApplication>&)> activated) override {
    return desktop_.observers_->activations.add(std::move(activated));
  }

private:
  SimulatedDesktop& desktop_;
};

class SimulatedDesktop::AccessibilityService final : public Accessibility {
public:
  explicit AccessibilityService(SimulatedDesktop& desktop) : desktop_(desktop) {}

  bool isTrusted() const override { return desktop_.trusted_; }
  void requestTrust() override { ++desktop_.trustRequests_; }
  std::optional<std::string> selectedText(double timeoutSeconds) override {
    const SimulatedApplication* app = desktop_.focused_;
    if (!app || !app->exportsText || app->passwordField || app->accessibilityDelay > timeoutSeconds)
      return std::nullopt;
    std::string text = app->field.selectedText();
    if (text.empty()) return std::nullopt;
    return text;
  }

private:
  SimulatedDesktop& desktop_;
};

class SimulatedDesktop::SecureInputService final : public SecureInput {
public:
  explicit SecureInputService(SimulatedDesktop& desktop) : desktop_(desktop) {}

  bool isSecureInputOn() const override {
    if (desktop_.forcedSecureInput_) return *desktop_.forcedSecureInput_;
    if (grabSeen_) return true;
    return desktop_.focused_ && desktop_.focused_->passwordField;
  }
  std::optional<std::string> secureInputOwner() const override {
    if (!isSecureInputOn()) return std::nullopt;
    if (desktop_.forcedSecureInput_) return desktop_.secureInputOwner_;
    if (grabSeen_) return desktop_.grab_;
    const RunningApplication& identity = desktop_.focused_->identity;
    return identity.name ? identity.name : identity.applicationID;
  }

  void lookAtBoundary() override {
    grabSeen_ = desktop_.grab_.has_value();
    ++desktop_.secureInputLooks_;
  }
  void poll() override { lookAtBoundary(); }
  Gap gap() const override { return desktop_.gap_; }

private:
  SimulatedDesktop& desktop_;
  bool grabSeen_ = false;
};

SimulatedDesktop::SimulatedDesktop() : SimulatedDesktop(Options{}) {}

SimulatedDesktop::SimulatedDesktop(Options options)
    : canSwallow_(options.canSwallow), trusted_(options.trusted), observers_(std::make_unique<Observers>()) {
  if (options.sources.empty() || options.sources.size() > 4)
    throw std::invalid_argument("simulated desktop: one to four keyboard layouts (xkb groups)");
  XkbKeymap::Names names;
  names.layout = joined(options.sources, &Source::layout);
  names.variant = joined(options.sources, &Source::variant);
  keymap_ = XkbKeymap::create(names);
  for (std::uint32_t group = 0; group < options.sources.size(); ++group) {
    const Source& source = options.sources[group];
    InputSource input;
    input.id = source.variant.empty() ? source.layout : source.layout + "(" + source.variant + ")";
    input.name = source.name.empty() ? keymap_->groupName(group) : source.name;
    input.languages = source.languages.empty() ? defaultLanguages(source.layout) : source.languages;
    input.asciiCapable = source.asciiCapable.value_or(keymap_->isAsciiCapable(group));
    sources_.push_back(std::move(input));
  }
  tap_ = std::make_unique<Tap>(*this);
  poster_ = std::make_unique<Poster>(*this, Provenance::ours);
  toolPoster_ = std::make_unique<Poster>(*this, Provenance::tool);
  sourcesService_ = std::make_unique<Sources>(*this);
  watcher_ = std::make_unique<Watcher>(*this);
  accessibility_ = std::make_unique<AccessibilityService>(*this);
  secureInput_ = std::make_unique<SecureInputService>(*this);
  SimulatedApplication editor;
  editor.identity = {"org.example.Editor", "/usr/bin/example-editor", "Editor"};
  focused_ = &addApplication(std::move(editor));
}

SimulatedDesktop::~SimulatedDesktop() = default;

EventTap& SimulatedDesktop::eventTap() { return *tap_; }
EventPoster& SimulatedDesktop::poster() { return *poster_; }
EventPoster& SimulatedDesktop::toolPoster() { return *toolPoster_; }
InputSources& SimulatedDesktop::inputSources() { return *sourcesService_; }
ApplicationWatcher& SimulatedDesktop::applications() { return *watcher_; }
Accessibility& SimulatedDesktop::accessibility() { return *accessibility_; }
SecureInput& SimulatedDesktop::secureInput() { return *secureInput_; }

std::unique_ptr<SerialWorker> SimulatedDesktop::makeWorker(const std::string&) {
  return std::make_unique<VirtualWorker>(scheduler_);
}

std::uint64_t SimulatedDesktop::flagsOf(std::uint32_t mask) {
  std::uint64_t flags = 0;
  for (std::uint16_t key : kModifierKeys)
    if (mask & modifierBit(key)) flags |= modifierFlags(key)->flag | modifierFlags(key)->device;
  return flags;
}

std::uint64_t SimulatedDesktop::physicalFlags() const {
  return flagsOf(physicalModifiers_) | (capsLocked_ ? flag::capsLock : 0);
}

std::uint64_t SimulatedDesktop::logicalFlags() const {
  return flagsOf((physicalModifiers_ & ~releasedModifiers_) | syntheticModifiers_) |
         (capsLocked_ ? flag::capsLock : 0);
}

void SimulatedDesktop::clearLog() {
  log_.clear();
  logOrigin_ = scheduler_.nowMicroseconds();
}

void SimulatedDesktop::record(const std::string& line) {
  const std::int64_t micros = scheduler_.nowMicroseconds() - logOrigin_;
  char stamp[32];
  if (micros % 1000 == 0)
    std::snprintf(stamp, sizeof stamp, "%lldms ", static_cast<long long>(micros / 1000));
  else
    std::snprintf(stamp, sizeof stamp, "%.3fms ", static_cast<double>(micros) / 1000);
  log_.push_back(stamp + line);
}

void SimulatedDesktop::inject(DesktopEvent event, std::uint64_t appFlags) {
  scheduler_.post([this, event = std::move(event), appFlags] { dispatch(event, appFlags); });
  scheduler_.runDue();
}

void SimulatedDesktop::dispatch(const DesktopEvent& event, std::uint64_t appFlags) {
  const bool tapSees = tap_->isEnabled();
  if (tapSees && canSwallow_) {
    if (tap_->callback_(event) == TapVerdict::pass) deliverToApplication(event, appFlags);
    return;
  }
  deliverToApplication(event, appFlags);
  if (tapSees) tap_->callback_(event);
}

void SimulatedDesktop::deliverToApplication(const DesktopEvent& event, std::uint64_t flags) {
  if (!focused_ || event.type != DesktopEvent::Type::keyDown) return;
  SimulatedApplication& app = *focused_;
  SimulatedTextField& field = app.field;
  if (!event.text.empty()) {
    field.insert(event.text);
    return;
  }
  const bool shift = flags & flag::shift;
  if (flags & flag::command) {
    switch (event.keyCode) {
    case vk::a: field.selectAll(); break;
    case vk::c:
      if (!app.ignoresCopy && field.hasSelection()) clipboard_.writeText(field.selectedText(), {});
      break;
    case vk::x:
      if (field.hasSelection()) {
        clipboard_.writeText(field.selectedText(), {});
        field.backspace();
      }
      break;
    case vk::v:
      if (auto text = clipboard_.plainString()) field.insert(*text);
      break;
    case vk::left: field.moveToStart(shift); break;
    case vk::right: field.moveToEnd(shift); break;
    default: break;
    }
    return;
  }
  switch (event.keyCode) {
  case vk::backspace: return field.backspace();
  case vk::forwardDelete: return field.deleteForward();
  case vk::left: return field.moveLeft(shift);
  case vk::right: return field.moveRight(shift);
  case vk::home: return field.moveToStart(shift);
  case vk::end: return field.moveToEnd(shift);
  case vk::returnKey: return field.insert("\n");
  case vk::tab: return field.insert("\t");
  default: break;
  }
  if (flags & (flag::control | flag::option)) return;
  const char32_t c = keymap_->character(event.physicalKey, group_, shift, flags & flag::capsLock);
  if (c >= 0x20 && c != 0x7F) field.insert(utf8Of(c));
}

void SimulatedDesktop::keyDown(std::uint16_t keyCode) {
  DesktopEvent event;
  event.keyCode = keyCode;
  event.physicalKey = KeyTable::physicalKey(keyCode).value_or(0);
  if (keyCode == vk::capsLock) {
    capsLocked_ = !capsLocked_;
    event.type = DesktopEvent::Type::flagsChanged;
  } else if (modifierFlags(keyCode)) {
    physicalModifiers_ |= modifierBit(keyCode);
    event.type = DesktopEvent::Type::flagsChanged;
  } else {
    event.type = DesktopEvent::Type::keyDown;
    ++repeatGeneration_;
    held_.emplace_back(keyCode, 0);
    if (autorepeat_.on) scheduleRepeat(keyCode, repeatGeneration_, autorepeat_.delay);
  }
  event.flags = physicalFlags();
  inject(event, logicalFlags());
}

void SimulatedDesktop::scheduleRepeat(std::uint16_t keyCode, std::uint64_t generation, double after) {
  scheduler_.postAfter(after, [this, keyCode, generation] {
    auto held = std::find_if(held_.begin(), held_.end(), [&](const auto& h) { return h.first == keyCode; });
    if (generation != repeatGeneration_ || held == held_.end()) return;
    ++held->second;
    DesktopEvent event;
    event.type = DesktopEvent::Type::keyDown;
    event.keyCode = keyCode;
    event.physicalKey = KeyTable::physicalKey(keyCode).value_or(0);
    event.flags = physicalFlags();
    // Only a tap that swallows sees the repeats.
    if (canSwallow_ && tap_->isEnabled()) {
      if (tap_->callback_(event) == TapVerdict::pass) deliverToApplication(event, logicalFlags());
    } else {
      deliverToApplication(event, logicalFlags());
    }
    scheduleRepeat(keyCode, generation, autorepeat_.interval);
  });
}

void SimulatedDesktop::keyUp(std::uint16_t keyCode) {
  if (keyCode == vk::capsLock) return; // the lock changes on the press alone
  DesktopEvent event;
  event.keyCode = keyCode;
  event.physicalKey = KeyTable::physicalKey(keyCode).value_or(0);
  if (modifierFlags(keyCode)) {
    physicalModifiers_ &= ~modifierBit(keyCode);
    releasedModifiers_ &= ~modifierBit(keyCode);
    event.type = DesktopEvent::Type::flagsChanged;
  } else {
    event.type = DesktopEvent::Type::keyUp;
    auto held = std::find_if(held_.begin(), held_.end(), [&](const auto& h) { return h.first == keyCode; });
    if (held != held_.end()) {
      event.repeated = held->second > 0;
      held_.erase(held);
    }
  }
  event.flags = physicalFlags();
  inject(event, logicalFlags());
}

void SimulatedDesktop::press(std::uint16_t keyCode) {
  keyDown(keyCode);
  keyUp(keyCode);
}

void SimulatedDesktop::type(std::string_view text, std::optional<std::uint32_t> keysOf) {
  const std::uint32_t group = keysOf.value_or(group_);
  if (group >= sources_.size())
    throw std::invalid_argument("simulated desktop: no layout group " + std::to_string(group));
  for (char32_t c : utf8::decode(text)) {
    std::optional<std::uint16_t> keyCode;
    bool needsShift = false;
    if (c == U' ') keyCode = vk::space;
    if (c == U'\n') keyCode = vk::returnKey;
    if (c == U'\t') keyCode = vk::tab;
    for (const KeyTable::Row& row : KeyTable::rows()) {
      if (keyCode) break;
      if (isModifierKey(row.keyCode)) continue;
      for (bool shift : {false, true}) {
        if (keymap_->character(row.physicalKey, group, shift, capsLocked_) == c) {
          keyCode = row.keyCode;
          needsShift = shift;
          break;
        }
      }
    }
    if (!keyCode)
      throw std::invalid_argument("simulated desktop: no key types '" + utf8Of(c) + "' in layout " +
                                  sources_[group].id);
    const bool shiftHeld = physicalModifiers_ & (modifierBit(vk::shift) | modifierBit(vk::rightShift));
    if (needsShift && !shiftHeld) keyDown(vk::shift);
    press(*keyCode);
    if (needsShift && !shiftHeld) keyUp(vk::shift);
  }
}

void SimulatedDesktop::chord(std::initializer_list<std::uint16_t> modifiers, std::uint16_t keyCode) {
  for (std::uint16_t modifier : modifiers) keyDown(modifier);
  press(keyCode);
  for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it) keyUp(*it);
}

void SimulatedDesktop::button(bool left, Point from, Point to, std::int64_t clickCount) {
  DesktopEvent event;
  event.type = left ? DesktopEvent::Type::leftMouseDown : DesktopEvent::Type::otherMouseDown;
  event.location = from;
  event.clickState = clickCount;
  event.flags = physicalFlags();
  inject(event, logicalFlags());
  event.type = left ? DesktopEvent::Type::leftMouseUp : DesktopEvent::Type::otherMouseUp;
  event.location = to;
  inject(event, logicalFlags());
}

void SimulatedDesktop::click(Point at, std::int64_t clickCount) { button(true, at, at, clickCount); }

void SimulatedDesktop::drag(Point from, Point to) { button(true, from, to, 1); }

void SimulatedDesktop::middleClick(Point at, std::string_view primary) {
  button(false, at, at, 1);
  if (focused_) focused_->field.insert(primary);
}

SimulatedApplication& SimulatedDesktop::addApplication(SimulatedApplication application) {
  applications_.push_back(std::make_unique<SimulatedApplication>(std::move(application)));
  return *applications_.back();
}

SimulatedApplication& SimulatedDesktop::application(std::string_view applicationID) {
  for (auto& app : applications_)
    if (app->identity.applicationID == applicationID) return *app;
  throw std::invalid_argument("simulated desktop: no application " + std::string(applicationID));
}

void SimulatedDesktop::focus(std::string_view applicationID) { focus(application(applicationID)); }

void SimulatedDesktop::focus(SimulatedApplication& application) {
  focused_ = &application;
  announceActivation(focused_->identity);
}

void SimulatedDesktop::announceUnknownActivation() { announceActivation(std::nullopt); }

SimulatedTextField& SimulatedDesktop::field() {
  if (!focused_) throw std::invalid_argument("simulated desktop: no application in front");
  return focused_->field;
}

void SimulatedDesktop::announceActivation(std::optional<RunningApplication> application) {
  scheduler_.post(
      [this, application = std::move(application)] { observers_->activations.notify(application); });
  scheduler_.runDue();
}

void SimulatedDesktop::announceSourceChange() {
  scheduler_.post([this] { observers_->sourceChanges.notify(); });
  scheduler_.runDue();
}

void SimulatedDesktop::setGroup(std::uint32_t group) {
  if (group >= sources_.size())
    throw std::invalid_argument("simulated desktop: no layout group " + std::to_string(group));
  group_ = group;
  announceSourceChange();
}

void SimulatedDesktop::grabKeyboard(std::optional<std::string> owner) { grab_ = owner.value_or("?"); }

void SimulatedDesktop::releaseKeyboard() { grab_.reset(); }

void SimulatedDesktop::setSecureInput(bool on, std::optional<std::string> owner) {
  if (on) {
    forcedSecureInput_ = true;
    secureInputOwner_ = std::move(owner);
  } else {
    forcedSecureInput_.reset();
    secureInputOwner_.reset();
  }
}

void SimulatedDesktop::disableTap() {
  if (!tap_->isEnabled()) return;
  tap_->enabled_ = false;
  scheduler_.post([this] {
    DesktopEvent event;
    event.type = DesktopEvent::Type::tapDisabled;
    if (tap_->callback_) tap_->callback_(event);
  });
  scheduler_.runDue();
}

} // namespace platform::desktop
