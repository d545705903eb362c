#include "VelloquinApp/Engine.h"

#include "Feedback/FeedbackLearner.h"
#include "Model/ClassifierRecipe.h"
#include "Text/Unicode.h"
#include "Text/WordFixes.h"
#include "VelloquinApp/SelectionSwitcher.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace velloquin {

namespace desktop = platform::desktop;
using desktop::DesktopEvent;
using desktop::TapVerdict;
using zarn::FeedbackEvent;
using zarn::Keystroke;
using zarn::LayoutMap;
using Script = zarn::LayoutMap::Script;
using Key = Settings::Key;

namespace {

constexpr std::uint64_t kCommandOrControl = desktop::flag::command | desktop::flag::control;
constexpr std::uint64_t kCommandAndShift = desktop::flag::command | desktop::flag::shift;
constexpr std::uint64_t kFn = 0x800000;
constexpr std::uint64_t kInterrupting = kFn | desktop::flag::command | desktop::flag::control;

bool isArrow(std::uint16_t code) {
  return code == desktop::vk::left || code == desktop::vk::right || code == desktop::vk::down ||
         code == desktop::vk::up;
}

// Any Unicode numeric character.
bool isNumeric(std::string_view character) {
  std::size_t pos = 0;
  while (pos < character.size())
    if (zarn::unicode::isNumber(zarn::unicode::decodeScalar(character, pos))) return true;
  return false;
}

// A character that runs the word into an address, a path, an identifier or a number.
bool dropsTheWord(std::string_view c) {
  return isNumeric(c) || c == "@" || c == "_" || c == "-" || c == "/" || c == "\\";
}

std::string joined(const std::vector<Keystroke>& keys) {
  std::string out;
  for (const Keystroke& key : keys) out += key.character;
  return out;
}

const char* scriptName(Script script) {
  switch (script) {
  case Script::latin: return "latin";
  case Script::cyrillic: return "cyrillic";
  case Script::neutral: return "neutral";
  }
  return "neutral";
}

const char* modifierName(zarn::ModifierKey key) {
  switch (key) {
  case zarn::ModifierKey::leftShift: return "leftShift";
  case zarn::ModifierKey::rightShift: return "rightShift";
  case zarn::ModifierKey::option: return "option";
  }
  return "?";
}

std::string gestureName(const zarn::GestureAction& action) {
  using Kind = zarn::GestureAction::Kind;
  switch (action.kind) {
  case Kind::singleShift: return action.left ? "singleShift(left: true)" : "singleShift(left: false)";
  case Kind::doubleShift: return "doubleShift";
  case Kind::bothShifts: return "bothShifts";
  case Kind::optionTap: return "optionTap";
  }
  return "?";
}

std::optional<std::string> languageOf(Script script) {
  if (script == Script::latin) return std::string("en");
  if (script == Script::cyrillic) return std::string("ru");
  return std::nullopt;
}

} // namespace

Engine::Engine(desktop::Desktop& desktop, desktop::SoundPlayer* sounds, zarn::VelloquinClassifier classifier,
               const zarn::Lexicon& lexicon, Settings& settings, std::shared_ptr<zarn::ZarnDatabase> db,
               Options options)
    : desktop_(desktop), sounds_(sounds), settings_(settings), classifier_(std::move(classifier)),
      timings_(lexicon.timings), layouts_(desktop.inputSources()),
      retyper_(desktop.makeWorker("velloquin.retype"), desktop.poster(), desktop.mainLoop()),
      rules_(zarn::AppRules::standard({})), db_(std::move(db)), apps_(desktop.applications()),
      debugLog_(std::move(options.debugLog)), self_(std::make_shared<Engine*>(this)) {
  {
    std::error_code error;
    const std::filesystem::path self = options.ownExecutable
                                           ? std::filesystem::path(*options.ownExecutable)
                                           : std::filesystem::read_symlink("/proc/self/exe", error);
    ownExecutable_ = zarn::AppIdentity(std::nullopt, self.string()).path;
  }
  const platform::Environment& environment =
      options.environment ? *options.environment : platform::ProcessEnvironment::shared();
  debug_ = options.debug.value_or(environment.get("VELLOQUIN_DEBUG").has_value());

  // The classifier's rules are the one live source of word rules: a copy in the lexicon would
  // keep a rule the user deleted acting through the n-gram layer until the next start.
  if (!classifier_.base.ngram.lexicon().userRules.empty()) {
    log("word rules dropped from the lexicon: the classifier's are the live ones");
    classifier_.base.ngram = zarn::NGramClassifier(
        zarn::ClassifierRecipe::withoutUserRules(classifier_.base.ngram.sharedLexicon()),
        zarn::ClassifierRecipe::pair, classifier_.base.ngram.margin);
  }

  if (const auto& open = classifier_.base.open) {
    auto cyrillic = open->frequency.find(Script::cyrillic);
    if (cyrillic != open->frequency.end()) yofikator_ = zarn::Yofikator(cyrillic->second, 0.1);
  }
  if (db_) {
    try {
      rules_ = zarn::AppRules::standard(db_->appExceptions());
    } catch (const std::exception& error) {
      log(std::string("app exceptions not read: ") + error.what());
    }
  }
  rules_.useBuiltInManual = settings_.isOn(Key::builtInAppRules);
  policy_ = policyOf(apps_.current());
  apps_.onChange = [weak = std::weak_ptr<Engine*>(self_)](const zarn::AppIdentity& identity) {
    if (auto self = weak.lock()) (*self)->appChanged(identity);
  };
}

Engine::~Engine() {
  // Callbacks still queued (completions, ticks, the tap's) find the engine gone.
  self_.reset();
  apps_.onChange = nullptr;
}

bool Engine::start() {
  desktop::EventTap& tap = desktop_.eventTap();
  const bool started = tap.start([weak = std::weak_ptr<Engine*>(self_)](const DesktopEvent& event) {
    if (auto self = weak.lock()) return (*self)->handle(event);
    return TapVerdict::pass;
  });
  if (!started) return false;
  if (!tapStarted_) apps_.start();
  tapStarted_ = true;
  return true;
}

bool Engine::tapRunning() const { return tapStarted_ && desktop_.eventTap().isEnabled(); }

bool Engine::canSwallow() const { return desktop_.eventTap().canSwallow(); }

std::string Engine::tapName() const { return desktop_.eventTap().name(); }

bool Engine::secureInputOn() const { return desktop_.secureInput().isSecureInputOn(); }

zarn::AppPolicy Engine::policyOf(const zarn::AppIdentity& identity) const {
  // The program's own windows (the rules window's word field) take words as typed.
  if (!ownExecutable_.empty() && identity.path == ownExecutable_) return zarn::AppPolicy::off;
  return rules_.policy(identity);
}

zarn::AppPolicy Engine::basePolicy(const zarn::AppIdentity& identity) const {
  zarn::AppRules base = rules_;
  base.exceptions.clear();
  return base.policy(identity);
}

double Engine::uptime() const { return desktop_.clock().uptime(); }

void Engine::log(const std::string& message) const {
  if (!debug_) return;
  if (debugLog_)
    debugLog_(message);
  else
    std::fprintf(stderr, "velloquin: %s\n", message.c_str());
}

void Engine::changed() {
  if (onChange) onChange();
}

// --- Events ---

TapVerdict Engine::handle(const DesktopEvent& event) {
  switch (event.type) {
  case DesktopEvent::Type::tapDisabled:
    if (tapStarted_) desktop_.eventTap().enable();
    return TapVerdict::swallow;
  case DesktopEvent::Type::leftMouseDown:
    mouseDownAt_ = event.location;
    mouseReset();
    return TapVerdict::pass;
  case DesktopEvent::Type::otherMouseDown:
    // A middle-button paste or a context menu changes the text as much as a click does.
    mouseReset();
    return TapVerdict::pass;
  case DesktopEvent::Type::otherMouseUp: return TapVerdict::pass;
  case DesktopEvent::Type::leftMouseUp:
    if (mouseDownAt_)
      selectionLikely_ = std::hypot(event.location.x - mouseDownAt_->x, event.location.y - mouseDownAt_->y) >
                             kDragDistance ||
                         event.clickState > 1;
    else
      selectionLikely_ = event.clickState > 1;
    mouseReset();
    return TapVerdict::pass;
  case DesktopEvent::Type::keyDown:
    if (event.provenance != desktop::Provenance::ours && event.keyCode != desktop::kNoVirtualKey) {
      keysDown_.insert(event.keyCode);
      capsLocked_ = event.flags & desktop::flag::capsLock;
    }
    // A keyboard grab is only seen by looking: at the start of a word (and at its end).
    if (event.provenance != desktop::Provenance::ours && buffer_.current.empty())
      desktop_.secureInput().lookAtBoundary();
    if (secureInputOn()) {
      forgetTyped();
      return TapVerdict::pass;
    }
    if (policy_ == zarn::AppPolicy::off) return TapVerdict::pass;
    return handleKey(event);
  case DesktopEvent::Type::keyUp:
    if (event.provenance != desktop::Provenance::ours) {
      keysDown_.erase(event.keyCode);
      if (!canSwallow()) observeKeyUp(event);
    }
    return TapVerdict::pass;
  case DesktopEvent::Type::flagsChanged:
    if (event.provenance == desktop::Provenance::ours || policy_ == zarn::AppPolicy::off)
      return TapVerdict::pass;
    handleModifiers(event);
    return TapVerdict::pass;
  }
  return TapVerdict::pass;
}

void Engine::forgetTyped() {
  // Nothing typed in a password field may be kept, fixed, typed again, journalled or shown; what
  // was typed just before it may be the start of the password.
  if (deferred_) {
    log("fix dropped: secure input");
    deferred_.reset();
  }
  if (!buffer_.current.empty() || !buffer_.lastWord.empty() || !buffer_.trailing.empty()) {
    log("reset: secure input");
    buffer_.reset();
  }
  lastAutoswitch_.reset();
  pendingManualSwitch_.reset();
  context_.reset();
  wordToggled_ = false;
  if (lastDecision_) {
    lastDecision_.reset();
    changed();
  }
}

void Engine::mouseReset() {
  // Shift+click extends a selection: the Shift held through it is no tap.
  gestures_.otherKey(uptime());
  if (!buffer_.current.empty() || !buffer_.lastWord.empty()) log("reset: mouse");
  if (deferred_) cancelDeferred("mouse");
  buffer_.reset();
  lastAutoswitch_.reset();
  context_.reset();
  recordPendingManualSwitch();
}

TapVerdict Engine::handleKey(const DesktopEvent& event) {
  if (event.provenance == desktop::Provenance::ours) return TapVerdict::pass;
  const std::uint16_t code = event.keyCode;
  const std::uint64_t flags = event.flags;
  if (debug_) log("keyDown code=" + std::to_string(code) + " flags=" + std::to_string(flags));
  gestures_.otherKey(uptime());
  // A key pressed before the correction started has landed after the boundary: the job erases
  // it too and types it again, unless it cannot be typed again.
  if (deferred_) {
    if (std::optional<RolledKey> rolled = rolledKey(event, deferred_->rolled.size())) {
      selectionLikely_ = false;
      deferred_->rolled.push_back(std::move(*rolled));
      return TapVerdict::pass;
    }
    cancelDeferred("key before the boundary was released");
  }

  if (retypeInFlight_) {
    if (canSwallow()) {
      pending_.push_back(event);
      return TapVerdict::swallow;
    }
    // Before the job erases, it stops and starts again with this key among the rolled-over ones.
    if (running_ && abandonJob_ && !abandonJob_->load()) {
      if (std::optional<RolledKey> rolled = rolledKey(event, running_->rolled.size())) {
        running_->rolled.push_back(std::move(*rolled));
        running_->keyDuringJob = true;
        *abandonJob_ = true;
        return TapVerdict::pass;
      }
    }
    // It has reached the application among the job's keys: the buffer no longer describes the
    // screen, and a job that has not erased yet would now erase this key instead of the word.
    if (!buffer_.current.empty() || !buffer_.lastWord.empty()) log("reset: key during a re-type");
    buffer_.reset();
    lastAutoswitch_.reset();
    running_.reset();
    if (abandonJob_) *abandonJob_ = true;
    return TapVerdict::pass;
  }

  const bool shift = flags & desktop::flag::shift;
  selectionLikely_ = (isArrow(code) && shift) || (code == desktop::vk::a && (flags & desktop::flag::command));

  if (code == desktop::vk::v && (flags & desktop::flag::modifiers) == kCommandAndShift &&
      settings_.isOn(Key::pastePlain) && plainPasteAvailable()) {
    selection().pastePlain();
    return TapVerdict::swallow;
  }
  if (flags & kCommandOrControl) {
    buffer_.reset();
    lastAutoswitch_.reset();
    context_.reset();
    return TapVerdict::pass;
  }
  if (flags & desktop::flag::option) {
    // Alt+key is a menu or a shortcut (Alt+Backspace deletes a word): it types nothing that the
    // buffer could hold.
    log(code == desktop::vk::backspace ? "reset: word delete" : "reset: Alt chord");
    buffer_.reset();
    lastAutoswitch_.reset();
    context_.reset();
    return TapVerdict::pass;
  }
  if (code == desktop::vk::backspace) {
    if (lastAutoswitch_ && buffer_.current.empty() &&
        uptime() - lastAutoswitch_->at < kBackspaceCorrectionWindow) {
      const std::string word = lastAutoswitch_->word;
      lastAutoswitch_.reset();
      record(FeedbackEvent::Kind::backspaceAfterAutoswitch, word);
    }
    buffer_.backspace();
    return TapVerdict::pass;
  }
  if (code == desktop::vk::escape) {
    buffer_.reset();
    lastAutoswitch_.reset();
    context_.reset();
    return TapVerdict::pass;
  }
  if (code == desktop::vk::tab) return handleBoundary(event, Keystroke(code, shift, "\t"));
  if (code == desktop::vk::space) return handleBoundary(event, Keystroke(code, shift, " "));
  if (code == desktop::vk::returnKey) return handleBoundary(event, Keystroke(code, shift, "\n"));

  std::optional<std::string> character;
  if (code != desktop::kNoVirtualKey && event.text.empty())
    character = layouts_.character(code, shift, flags & desktop::flag::capsLock);
  if (!character) {
    if (debug_) log("reset: no char for code " + std::to_string(code));
    buffer_.reset();
    return TapVerdict::pass;
  }
  if (zarn::WordBuffer::isWordCharacter(*character)) {
    if (buffer_.current.empty()) {
      lastAutoswitch_.reset();
      recordPendingManualSwitch();
    }
    buffer_.append(Keystroke(code, shift, std::move(*character)));
    return TapVerdict::pass;
  }
  const std::string_view c = *character;
  if (dropsTheWord(c)) {
    // An address, a path, an identifier or a number: the token goes on, undecided.
    if (debug_) log("reset: non-word char '" + *character + "'");
    buffer_.drop();
    return TapVerdict::pass;
  }
  if (buffer_.current.empty()) {
    if (debug_) log("reset: non-word char '" + *character + "'");
    buffer_.reset();
    return TapVerdict::pass;
  }
  return handleBoundary(event, Keystroke(code, shift, std::move(*character)));
}

TapVerdict Engine::handleBoundary(const DesktopEvent& event, const Keystroke& boundary) {
  const bool observeOnly = !canSwallow();
  // After Tab or Return the caret is in another field, or the line went (a message, a command):
  // a fix by hand would erase and type there.
  const bool leavesLine = boundary.keyCode == desktop::vk::tab || boundary.keyCode == desktop::vk::returnKey;
  if (buffer_.current.empty()) {
    if (leavesLine)
      forgetLine();
    else
      buffer_.commit(boundary); // a trailing key, so that a later fix erases it too
    return TapVerdict::pass;
  }
  desktop_.secureInput().lookAtBoundary();
  if (secureInputOn()) {
    forgetTyped();
    return TapVerdict::pass;
  }
  const std::string word = buffer_.text();
  std::vector<Keystroke> keys = buffer_.current;
  // The last piece of a dropped token: converted alone, it would leave the token half converted.
  const bool restOfToken = buffer_.inDroppedToken();
  buffer_.commit(boundary);
  wordToggled_ = false;
  if (restOfToken && debug_) log("boundary '" + word + "' ends a dropped token: kept as typed");

  // On an observe-only tap, Tab and Return have acted already (focus moved, a message went).
  if (policy_ != zarn::AppPolicy::normal || restOfToken || (observeOnly && leavesLine)) {
    remember(word);
    if (leavesLine) forgetLine();
    return TapVerdict::pass;
  }

  const zarn::TypingContext context = currentContext();
  const zarn::Decision d = classifier_.decide(word, context);
  if (debug_)
    log("boundary '" + word + "' ctx=" + (context.previous ? scriptName(*context.previous) : "-") + " → " +
        (d.shouldSwitch() ? "switchLayout" : "keep") + " src=" + d.source +
        " typed=" + std::to_string(d.typedScore) + (d.typedKnown ? "+known" : "") +
        " conv=" + std::to_string(d.convertedScore) + (d.convertedKnown ? "+known" : ""));

  std::optional<std::string> target;
  if (settings_.isOn(Key::autoswitch) && d.shouldSwitch())
    target = languageOf(LayoutMap::script(d.converted));
  const bool switching = target.has_value();
  lastDecision_ = LastDecision{word, d.converted, switching};
  remember(switching ? std::string_view(d.converted) : std::string_view(word));

  std::optional<std::vector<Keystroke>> fixed;
  if (settings_.isOn(Key::doubleCaps)) fixed = zarn::WordFixes::fixDoubleCaps(keys);
  std::vector<Keystroke> newKeys = fixed ? *fixed : keys;
  std::string text = joined(newKeys);
  if (switching) text = LayoutMap::convert(text);
  std::optional<std::string> yo;
  if (settings_.isOn(Key::yofikator)) yo = yofikator_.apply(text);
  if (!switching && !fixed && !yo) {
    if (leavesLine) forgetLine();
    return TapVerdict::pass;
  }

  Correction correction;
  correction.switching = switching;
  correction.language = target;
  Completion& completion = correction.completion;
  completion.kind = Completion::Kind::automatic;
  completion.typed = word;
  completion.leavesLine = leavesLine;
  if (switching) completion.counts.emplace_back(Settings::autoswitchCount, 1);
  if (fixed) completion.counts.emplace_back(Settings::doubleCapsCount, 1);
  if (yo) completion.counts.emplace_back(Settings::yoCount, 1);
  completion.counts.emplace_back(Settings::charsCount, static_cast<std::int64_t>(keys.size()));
  if (debug_)
    log("fix '" + word + "' → '" + (yo ? *yo : text) + "' layout=" + (switching ? *target : "same"));

  Retyper::Job& job = correction.job;
  // The boundary has reached the application too on an observe-only tap: it goes and comes back.
  job.erase = static_cast<std::int64_t>(keys.size()) + (observeOnly ? 1 : 0);
  // A target group that types other letters at these keys (a phonetic layout, Dvorak) gets the
  // word as text.
  job.text = yo;
  if (switching && !yo && !layouts_.typesConversion(*target)) job.text = text;
  if (job.text) {
    job.keys = {boundary};
  } else {
    job.keys = newKeys;
    job.keys.push_back(boundary);
  }
  job.targetLanguage = target;
  correction.newKeys = std::move(newKeys);

  if (observeOnly) {
    // A repost while the user still holds the key would be lost: wait for its release, and for
    // the word's keys still held.
    correction.awaited.insert(boundary.keyCode);
    for (const Keystroke& key : keys)
      if (keysDown_.count(key.keyCode)) correction.awaited.insert(key.keyCode);
    deferred_ = std::move(correction);
    return TapVerdict::pass;
  }
  completion.swallowedBoundary = event;
  carryOut(std::move(correction));
  return TapVerdict::swallow;
}

void Engine::carryOut(Correction correction) {
  const bool observeOnly = !canSwallow();
  if (observeOnly) {
    correction.bufferBefore = buffer_;
    correction.toggledBefore = wordToggled_;
    correction.autoswitchBefore = lastAutoswitch_;
  }
  buffer_.replaceLast(correction.newKeys);
  if (correction.switching) {
    wordToggled_ = true;
    lastAutoswitch_ = Autoswitch{correction.completion.typed, uptime()};
    if (settings_.isOn(Key::sound) && !correction.announced) playSound(desktop::Sound::pop);
    correction.announced = true;
  }
  Retyper::Job job = correction.job;
  Completion completion = correction.completion;
  if (observeOnly) {
    planRolled(job, correction);
    applyRolled(correction);
    running_ = std::move(correction);
  }
  startRetype(std::move(job), std::move(completion));
  changed();
}

// --- Observe-only tap: rollover and held keys ---

std::optional<Engine::RolledKey> Engine::rolledKey(const DesktopEvent& event, std::size_t already) const {
  if (event.provenance == desktop::Provenance::ours || event.keyCode == desktop::kNoVirtualKey ||
      !event.text.empty() || already >= kMaxRolledKeys)
    return std::nullopt;
  const std::uint16_t code = event.keyCode;
  if (event.flags & (kCommandOrControl | desktop::flag::option)) return std::nullopt;
  const bool shift = event.flags & desktop::flag::shift;
  const bool capsLock = event.flags & desktop::flag::capsLock;
  if (code == desktop::vk::backspace) return RolledKey{Keystroke(code, shift, ""), capsLock};
  if (code == desktop::vk::space) return RolledKey{Keystroke(code, shift, " "), capsLock};
  std::optional<std::string> character = layouts_.character(code, shift, capsLock);
  if (!character) return std::nullopt;
  return RolledKey{Keystroke(code, shift, std::move(*character)), capsLock};
}

void Engine::observeKeyUp(const DesktopEvent& event) {
  if (event.repeated) {
    heldKeyRepeated();
    return;
  }
  if (deferred_ && deferred_->awaited.erase(event.keyCode) && deferred_->awaited.empty()) startDeferred();
}

void Engine::heldKeyRepeated() {
  // The application got an unknown number of presses: what the buffer says is no longer on screen.
  if (!buffer_.current.empty() || !buffer_.lastWord.empty() || !buffer_.trailing.empty())
    log("reset: a held key repeated");
  if (deferred_) cancelDeferred("a held key repeated");
  if (running_ && abandonJob_) *abandonJob_ = true;
  running_.reset();
  buffer_.reset();
  lastAutoswitch_.reset();
  context_.reset();
}

void Engine::startDeferred() {
  Correction correction = std::move(*deferred_);
  deferred_.reset();
  Retyper::Job job = correction.job;
  if (!planRolled(job, correction)) {
    // Backspace took more than the boundary and the word: what stands before them is unknown.
    deferred_ = std::move(correction);
    cancelDeferred("Backspace went past the word");
    buffer_.reset();
    return;
  }
  carryOut(std::move(correction));
}

// The job erases what stands on screen from the word on (the word, its boundary and the keys
// rolled over it) and types the corrected word, the boundary and those keys in the new layout.
// A Backspace among them deletes on both sides. False when it deleted past the word's start.
bool Engine::planRolled(Retyper::Job& job, const Correction& correction) const {
  if (correction.rolled.empty()) return true;
  std::vector<Keystroke> typed;
  if (job.text)
    zarn::unicode::forEachCharacter(*job.text, [&](std::string_view character) {
      typed.emplace_back(desktop::kNoVirtualKey, false, std::string(character));
    });
  typed.insert(typed.end(), job.keys.begin(), job.keys.end());
  std::int64_t onScreen = job.erase;
  for (const RolledKey& rolled : correction.rolled) {
    const Keystroke& key = rolled.key;
    if (key.keyCode == desktop::vk::backspace) {
      if (onScreen == 0 || typed.empty()) return false;
      --onScreen;
      typed.pop_back();
      continue;
    }
    ++onScreen;
    typed.push_back(key);
  }
  // A key the user still holds would be lost if posted: it goes as its character in the new layout.
  for (Keystroke& key : typed) {
    if (key.keyCode == desktop::kNoVirtualKey || !keysDown_.count(key.keyCode)) continue;
    std::string character = key.keyCode == desktop::vk::space ? std::string(" ") : key.character;
    if (correction.language && key.keyCode != desktop::vk::space)
      character =
          layouts_.character(key.keyCode, key.shift, capsLocked_, *correction.language).value_or(character);
    key = Keystroke(desktop::kNoVirtualKey, false, std::move(character));
  }
  job.erase = onScreen;
  job.text.reset();
  job.keys = std::move(typed);
  return true;
}

// The buffer as the rolled-over keys leave it once they stand after the corrected word: as if
// typed there, without a decision at a boundary among them.
void Engine::applyRolled(const Correction& correction) {
  for (const RolledKey& rolled : correction.rolled) {
    const Keystroke& key = rolled.key;
    if (key.keyCode == desktop::vk::backspace) {
      buffer_.backspace();
      continue;
    }
    std::string character = key.character;
    if (correction.language && key.keyCode != desktop::vk::space)
      character = layouts_.character(key.keyCode, key.shift, rolled.capsLock, *correction.language)
                      .value_or(character);
    if (key.keyCode == desktop::vk::space) {
      if (!buffer_.current.empty()) remember(buffer_.text());
      buffer_.commit(key);
    } else if (zarn::WordBuffer::isWordCharacter(character)) {
      if (buffer_.current.empty()) {
        lastAutoswitch_.reset();
        recordPendingManualSwitch();
      }
      buffer_.append(Keystroke(key.keyCode, key.shift, std::move(character)));
    } else if (dropsTheWord(character)) {
      buffer_.drop();
    } else if (buffer_.current.empty()) {
      buffer_.reset();
    } else {
      remember(buffer_.text());
      buffer_.commit(Keystroke(key.keyCode, key.shift, std::move(character)));
    }
  }
}

void Engine::cancelDeferred(const char* why) {
  log(std::string("fix dropped: ") + why);
  // The word stays as typed, and so does what the buffer and the menu say about it.
  if (lastDecision_ && lastDecision_->typed == deferred_->completion.typed) lastDecision_->switched = false;
  remember(deferred_->completion.typed);
  deferred_.reset();
}

void Engine::forgetLine() {
  if (!buffer_.lastWord.empty() || !buffer_.trailing.empty()) log("reset: the line is left");
  buffer_.reset();
}

void Engine::remember(std::string_view onScreen) {
  const Script script = LayoutMap::script(onScreen);
  if (script == Script::neutral)
    context_.reset();
  else
    context_ = Context{script, uptime()};
}

zarn::TypingContext Engine::currentContext() const {
  if (context_ && uptime() - context_->at < kContextLifetime) return zarn::TypingContext(context_->script);
  return zarn::TypingContext();
}

void Engine::startRetype(Retyper::Job job, Completion completion) {
  retypeInFlight_ = true;
  pending_.clear();
  zarn::Timings timings = timings_;
  abandonJob_.reset();
  if (!canSwallow()) {
    // Keys typed meanwhile cannot be held: type in one burst.
    timings.delayAfterLayoutSwitchMs = 0;
    timings.delayBeforeRetypeMs = 0;
    abandonJob_ = std::make_shared<std::atomic<bool>>(false);
  }
  retyper_.run(
      std::move(job), timings, layouts_,
      [weak = std::weak_ptr<Engine*>(self_), completion = std::move(completion)](bool done) {
        if (auto self = weak.lock()) (*self)->finishRetype(done, completion);
      },
      abandonJob_);
}

void Engine::finishRetype(bool done, const Completion& completion) {
  std::vector<DesktopEvent> held = std::move(pending_);
  pending_.clear();
  retypeInFlight_ = false;
  const bool abandoned = abandonJob_ && abandonJob_->load();
  abandonJob_.reset();
  std::optional<Correction> running = std::move(running_);
  running_.reset();
  if (done) {
    for (const auto& [counter, n] : completion.counts) settings_.increment(counter, n);
    if (completion.leavesLine) forgetLine();
    if (running && running->keyDuringJob) {
      // It landed among the job's keys, too late to stop it.
      log("reset: key during a re-type");
      buffer_.reset();
      lastAutoswitch_.reset();
    }
  } else if (abandoned && running && running->keyDuringJob) {
    // Stopped before it erased, for keys typed meanwhile: again, with them among the rolled-over.
    log("fix starts again: keys came before the job erased");
    buffer_ = running->bufferBefore;
    wordToggled_ = running->toggledBefore;
    lastAutoswitch_ = running->autoswitchBefore;
    running->keyDuringJob = false;
    deferred_ = std::move(running);
    if (deferred_->awaited.empty()) startDeferred();
  } else if (abandoned) {
    log("fix dropped: a key came before the job erased");
    wordToggled_ = completion.kind == Completion::Kind::manual && completion.toggledBefore;
    if (completion.kind == Completion::Kind::automatic && lastDecision_ &&
        lastDecision_->typed == completion.typed)
      lastDecision_->switched = false;
  } else if (completion.kind == Completion::Kind::automatic) {
    log("layout not selected: '" + completion.typed + "' left as typed");
    buffer_.reset();
    lastAutoswitch_.reset();
    wordToggled_ = false;
    if (lastDecision_ && lastDecision_->typed == completion.typed) lastDecision_->switched = false;
    remember(completion.typed);
    // The swallowed boundary key goes to the application after all, before the keys typed after it.
    if (completion.swallowedBoundary) held.insert(held.begin(), *completion.swallowedBoundary);
  } else {
    log("layout not selected: the fix was not made");
    wordToggled_ = completion.toggledBefore;
  }
  replayHeld(std::move(held));
  changed();
}

void Engine::replayHeld(std::vector<DesktopEvent> held) {
  if (held.empty()) return;
  // A tap that can show them again keeps them ahead of any key typed after the job.
  if (desktop_.eventTap().redeliver(held)) return;
  retyper_.replay(std::move(held));
}

// --- Modifier gestures ---

void Engine::handleModifiers(const DesktopEvent& event) {
  const std::uint64_t flags = event.flags;
  std::set<zarn::ModifierKey> now;
  if (flags & desktop::flag::shift) {
    const bool right = flags & desktop::flag::rightShift;
    const bool left = flags & desktop::flag::leftShift;
    if (right) now.insert(zarn::ModifierKey::rightShift);
    if (!(right && !left)) now.insert(zarn::ModifierKey::leftShift);
  }
  if (flags & desktop::flag::option) now.insert(zarn::ModifierKey::option);
  const double t = uptime();
  // In a password field no gesture may act: every press there counts as interrupted.
  const bool secure = secureInputOn();
  if ((flags & kInterrupting) || secure) gestures_.otherKey(t);

  std::vector<zarn::GestureAction> actions;
  for (zarn::ModifierKey key : modifiersDown_)
    if (!now.count(key))
      for (const zarn::GestureAction& a : gestures_.modifier(key, false, t)) actions.push_back(a);
  for (zarn::ModifierKey key : now)
    if (!modifiersDown_.count(key))
      for (const zarn::GestureAction& a : gestures_.modifier(key, true, t)) actions.push_back(a);

  if (debug_) {
    std::vector<std::string> names;
    for (zarn::ModifierKey key : now) names.emplace_back(modifierName(key));
    std::sort(names.begin(), names.end());
    std::string list = "[";
    for (std::size_t i = 0; i < names.size(); ++i) list += (i ? ", \"" : "\"") + names[i] + "\"";
    log("flagsChanged code=" + std::to_string(event.keyCode) + " down=" + list + "]");
  }
  modifiersDown_ = std::move(now);
  for (const zarn::GestureAction& action : actions) perform(action);
  scheduleGestureTick();
}

void Engine::scheduleGestureTick() {
  std::optional<double> deadline = gestures_.pendingDeadline();
  if (!deadline) return;
  const double delay = std::max(*deadline - uptime(), 0.0) + kTickDelay;
  desktop_.mainLoop().postAfter(delay, [weak = std::weak_ptr<Engine*>(self_)] {
    auto self = weak.lock();
    if (!self) return;
    Engine& engine = **self;
    for (const zarn::GestureAction& action : engine.gestures_.tick(engine.uptime())) engine.perform(action);
    engine.scheduleGestureTick();
  });
}

void Engine::perform(const zarn::GestureAction& action) {
  if (debug_) log("gesture " + gestureName(action));
  desktop_.secureInput().lookAtBoundary();
  if (secureInputOn()) return;
  using Kind = zarn::GestureAction::Kind;
  switch (action.kind) {
  case Kind::singleShift:
    if (retypeInFlight_) return;
    if (settings_.isOn(Key::splitShift))
      selectLanguage(action.left ? "en" : "ru");
    else if (settings_.isOn(Key::singleShift))
      selectLanguage(layouts_.currentLanguage() == "ru" ? "en" : "ru");
    return;
  case Kind::doubleShift: fixSelectionOrWord(); return;
  case Kind::bothShifts: {
    const bool on = !settings_.isOn(Key::autoswitch);
    settings_.set(Key::autoswitch, on);
    log(std::string("autoswitch ") + (on ? "on" : "off"));
    playSound(on ? desktop::Sound::tink : desktop::Sound::bottle);
    changed();
    return;
  }
  case Kind::optionTap:
    if (settings_.isOn(Key::optionFix)) fixSelectionOrWord();
    return;
  }
}

void Engine::selectLanguage(const std::string& language) {
  if (std::optional<desktop::InputSource> source = layouts_.source(language)) layouts_.select(*source);
}

void Engine::playSound(desktop::Sound sound) {
  if (sounds_) sounds_->play(sound);
}

// --- Manual fixes ---

SelectionSwitcher& Engine::selection() {
  if (!selection_) {
    selection_ = std::make_unique<SelectionSwitcher>(retyper_, layouts_, desktop_.clipboard(),
                                                     [this] { return rules_.isTerminal(apps_.current()); });
  }
  return *selection_;
}

void Engine::fixSelectionOrWord() {
  desktop_.mainLoop().post([weak = std::weak_ptr<Engine*>(self_)] {
    if (auto self = weak.lock()) (*self)->fixSelectionOrWordNow();
  });
}

void Engine::fixSelectionOrWordNow() {
  // Secure input may have begun since the gesture: nothing is converted or typed into a prompt.
  desktop_.secureInput().lookAtBoundary();
  if (retypeInFlight_ || secureInputOn()) return;
  // A terminal's selection is output, not text to replace, and its copy chord may stop the
  // running program: only the last word typed is fixed there.
  if (rules_.isTerminal(apps_.current())) {
    if (selectionLikely_) log("terminal: the selection is left alone");
    selectionLikely_ = false;
    fixLastWord();
    return;
  }
  std::optional<std::string> ax = SelectionSwitcher::selectedTextViaAccessibility(desktop_.accessibility());
  if (!ax && !selectionLikely_) {
    fixLastWord();
    return;
  }
  log(std::string("fix selection (") + (ax ? "via Accessibility" : "via Ctrl+C") + ")");
  if (deferred_) cancelDeferred("selection fix");
  retypeInFlight_ = true;
  selectionLikely_ = false;
  pending_.clear();
  auto weak = std::weak_ptr<Engine*>(self_);
  selection().run(
      std::move(ax),
      [weak] {
        auto self = weak.lock();
        if (!self) return;
        Engine& engine = **self;
        engine.retypeInFlight_ = false;
        std::vector<DesktopEvent> held = std::move(engine.pending_);
        engine.pending_.clear();
        engine.fixLastWord();
        // Keys held during the conversion follow the fix of the last word, or go now.
        if (engine.retypeInFlight_)
          engine.pending_.insert(engine.pending_.begin(), held.begin(), held.end());
        else
          engine.replayHeld(std::move(held));
      },
      [weak](std::optional<std::string> converted) {
        auto self = weak.lock();
        if (!self || !converted) return;
        Engine& engine = **self;
        engine.retypeInFlight_ = false;
        engine.buffer_.reset();
        engine.lastAutoswitch_.reset();
        engine.context_.reset();
        engine.settings_.increment(Settings::manualCount, 1);
        std::vector<DesktopEvent> held = std::move(engine.pending_);
        engine.pending_.clear();
        engine.replayHeld(std::move(held));
        engine.changed();
      });
}

void Engine::fixLastWord() {
  if (retypeInFlight_ || secureInputOn()) return;
  if (deferred_) cancelDeferred("manual fix");
  if (!buffer_.current.empty()) {
    buffer_.commit(std::nullopt);
    wordToggled_ = false;
  }
  if (buffer_.lastWord.empty()) {
    const std::string language = layouts_.currentLanguage() == "ru" ? "en" : "ru";
    log("double-shift: no word to fix, layout → " + language);
    selectLanguage(language);
    return;
  }
  const std::string lastText = buffer_.lastText();
  const std::string target = wordToggled_ ? lastText : LayoutMap::convert(lastText);
  const Script script = LayoutMap::script(target);
  const std::optional<std::string> language = languageOf(script);
  if (!language) return;

  if (lastAutoswitch_ && lastAutoswitch_->word == lastText && wordToggled_) {
    record(FeedbackEvent::Kind::undoAutoswitch, lastText);
  } else if (wordToggled_) {
    // The user takes back a fix of their own: no manual switch to journal for this word.
    if (pendingManualSwitch_ == lastText) pendingManualSwitch_.reset();
  } else {
    recordPendingManualSwitch();
    pendingManualSwitch_ = lastText;
    pendingManualApp_ = apps_.current().bundleID;
  }
  lastAutoswitch_.reset();
  Completion completion;
  completion.kind = Completion::Kind::manual;
  completion.toggledBefore = wordToggled_;
  completion.counts = {{Settings::manualCount, 1},
                       {Settings::charsCount, static_cast<std::int64_t>(buffer_.lastWord.size())}};
  wordToggled_ = !wordToggled_;
  context_ = Context{script, uptime()};
  log("fix last '" + lastText + "' → layout " + *language);

  Retyper::Job job;
  job.erase = static_cast<std::int64_t>(buffer_.lastWord.size() + buffer_.trailing.size());
  if (layouts_.typesConversion(*language))
    job.keys = buffer_.lastWord;
  else
    job.text = target;
  job.keys.insert(job.keys.end(), buffer_.trailing.begin(), buffer_.trailing.end());
  job.targetLanguage = language;
  startRetype(std::move(job), std::move(completion));
  changed();
}

// --- Journal and learning ---

void Engine::record(FeedbackEvent::Kind kind, const std::string& word) {
  record(kind, word, apps_.current().bundleID);
}

void Engine::recordPendingManualSwitch() {
  if (!pendingManualSwitch_) return;
  const std::string word = std::move(*pendingManualSwitch_);
  pendingManualSwitch_.reset();
  record(FeedbackEvent::Kind::manualSwitch, word, pendingManualApp_);
}

void Engine::record(FeedbackEvent::Kind kind, const std::string& word, const std::string& app) {
  const FeedbackEvent event = FeedbackEvent::make(kind, word, app, desktop_.clock().now());
  log("feedback " + std::string(FeedbackEvent::rawValue(kind)) + " '" + word + "'");
  if (!db_) return;
  try {
    db_->addFeedback(event);
  } catch (const std::exception& error) {
    log(std::string("journal write dropped: ") + error.what());
  }
  if (!settings_.isOn(Key::learn)) return;
  std::vector<FeedbackEvent> events;
  try {
    events = db_->feedback(std::string_view(word));
  } catch (const std::exception& error) {
    log(std::string("journal read failed: ") + error.what());
    return;
  }
  const std::optional<FeedbackEvent::Expected> rule = zarn::FeedbackLearner::rule(events);
  if (!rule) return;
  const std::string action = *rule == FeedbackEvent::Expected::switch_ ? "switch" : "keep";
  const std::string key = zarn::unicode::lowerNFC(word);
  auto existing = classifier_.rules.find(key);
  if (existing != classifier_.rules.end() && existing->second == action) return;
  try {
    db_->setUserRule(key, action);
  } catch (const std::exception& error) {
    log(std::string("rule write dropped: ") + error.what());
  }
  classifier_.rules[key] = action;
  changed();
  log("learned '" + word + "' → " + action);
}

// --- Applications, policies and rules ---

void Engine::appChanged(const zarn::AppIdentity& identity) {
  recordPendingManualSwitch();
  if (deferred_) cancelDeferred("application changed");
  buffer_.reset();
  lastAutoswitch_.reset();
  context_.reset();
  policy_ = policyOf(identity);
  log("app " + identity.bundleID + " policy=" + std::string(zarn::rawValue(policy_)));
  if (settings_.isOn(Key::englishInTerminals) && policy_ != zarn::AppPolicy::off &&
      rules_.isTerminal(identity) && layouts_.currentLanguage() != "en")
    selectLanguage("en");
  changed();
}

void Engine::setPolicy(std::optional<zarn::AppPolicy> policy, const zarn::AppIdentity& identity) {
  if (db_) {
    try {
      db_->setAppException(identity.bundleID, policy);
    } catch (const std::exception& error) {
      log(std::string("exception write dropped: ") + error.what());
    }
  }
  if (policy)
    rules_.exceptions[identity.bundleID] = *policy;
  else
    rules_.exceptions.erase(identity.bundleID);
  if (identity == apps_.current()) policy_ = policyOf(identity);
  changed();
}

void Engine::setRule(std::string_view word, std::optional<std::string> action) {
  const std::string key = zarn::unicode::lowerNFC(word);
  try {
    if (action) {
      if (db_) db_->setUserRule(key, *action);
    } else if (db_) {
      db_->removeUserRule(key);
    }
  } catch (const std::exception& error) {
    log(std::string("rule write dropped: ") + error.what());
  }
  if (action)
    classifier_.rules[key] = *action;
  else
    classifier_.rules.erase(key);
  changed();
}

void Engine::applyBuiltInRulesSetting() {
  rules_.useBuiltInManual = settings_.isOn(Key::builtInAppRules);
  policy_ = policyOf(apps_.current());
  changed();
}

} // namespace velloquin
