// The rules window: its store and its view. The view is made on the first show() and kept;
// every show() reloads the store and pushes the lists, every intent the view reports goes to
// the store and the fresh lists go back to the view. Closing the window only hides it. Without
// a view (a desktop that has none) show() does nothing. Main loop's thread only.
#pragma once

#include "Platform/Desktop/RulesWindowView.h"
#include "VelloquinApp/RulesStore.h"

#include <functional>
#include <memory>

namespace velloquin {

class Engine;

class RulesWindowController {
public:
  using ViewFactory = std::function<std::unique_ptr<platform::desktop::RulesWindowView>()>;

  // Names from the desktop files of this user's XDG data folders.
  RulesWindowController(Engine& engine, ViewFactory makeView);
  RulesWindowController(Engine& engine, ViewFactory makeView, RulesStore::NameLookup names);

  void show();
  void handle(const platform::desktop::RulesWindowIntent& intent);

  // Made with the view, on the first show().
  RulesStore* store() { return store_.get(); }
  platform::desktop::RulesWindowView* view() { return view_.get(); }

private:
  Engine& engine_;
  ViewFactory makeView_;
  RulesStore::NameLookup names_;
  std::unique_ptr<RulesStore> store_;
  std::unique_ptr<platform::desktop::RulesWindowView> view_;
  platform::desktop::Subscription intents_;
};

} // namespace velloquin
