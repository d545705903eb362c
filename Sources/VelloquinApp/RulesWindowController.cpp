#include "VelloquinApp/RulesWindowController.h"

#include "Platform/Environment.h"

namespace velloquin {

namespace desktop = platform::desktop;

RulesWindowController::RulesWindowController(Engine& engine, ViewFactory makeView)
    : RulesWindowController(engine, std::move(makeView),
                            RulesStore::desktopFileNames(desktop::DesktopEntries::fromEnvironment(
                                platform::ProcessEnvironment::shared()))) {}

RulesWindowController::RulesWindowController(Engine& engine, ViewFactory makeView,
                                             RulesStore::NameLookup names)
    : engine_(engine), makeView_(std::move(makeView)), names_(std::move(names)) {}

void RulesWindowController::show() {
  if (view_ && store_) {
    store_->reload();
    view_->show(store_->contents());
    return;
  }
  if (!makeView_) return;
  std::unique_ptr<desktop::RulesWindowView> view = makeView_();
  if (!view) return;
  store_ = std::make_unique<RulesStore>(engine_, names_);
  view_ = std::move(view);
  intents_ = view_->observeIntents([this](const desktop::RulesWindowIntent& intent) { handle(intent); });
  view_->show(store_->contents());
}

void RulesWindowController::handle(const desktop::RulesWindowIntent& intent) {
  if (!store_) return;
  using Kind = desktop::RulesWindowIntent::Kind;
  switch (intent.kind) {
  case Kind::addWord:
  case Kind::setWordRule:
    if (intent.value != "keep" && intent.value != "switch") return;
    store_->setRule(intent.word, intent.value);
    break;
  case Kind::removeWord: store_->setRule(intent.word, std::nullopt); break;
  case Kind::setAppPolicy: {
    const std::optional<zarn::AppPolicy> policy = zarn::appPolicyFromRawValue(intent.value);
    if (!policy) return;
    store_->setPolicy(intent.bundleID, policy);
    break;
  }
  case Kind::restoreApp: store_->setPolicy(intent.bundleID, std::nullopt); break;
  case Kind::clearJournal: store_->clearJournal(); break;
  }
  if (view_) view_->update(store_->contents());
}

} // namespace velloquin
