// The status item of tests: it keeps what the owner set (title, tooltip, icon text, the menu as
// last published) and lets a test act as the user: open() the menu (the about-to-show observers
// run first, as a host asks before it shows it) and click() a row. A host shows it unless the
// test says there is none.
#pragma once

#include "Platform/Desktop/ObserverList.h"
#include "Platform/Desktop/StatusItem.h"

#include <string_view>

namespace platform::desktop {

class SimulatedStatusItem final : public StatusItem {
public:
  bool hasHost() const override { return host_; }
  std::string noHostReason() const override;
  void setTitle(const std::string& title) override { title_ = title; }
  void setToolTip(const std::string& text) override { toolTip_ = text; }
  void setIconText(const std::string& text) override { iconText_ = text; }
  void setMenu(std::vector<MenuRow> rows) override;
  Subscription observeAboutToShow(std::function<void()> aboutToShow) override;
  Subscription observeActivation(std::function<void(const std::string& rowID)> activated) override;

  // --- The test's side ---
  void setHost(bool host) { host_ = host; }
  const std::string& title() const { return title_; }
  const std::string& toolTip() const { return toolTip_; }
  const std::string& iconText() const { return iconText_; }
  // The menu as last published, and how many times a different one was published.
  const std::vector<MenuRow>& rows() const { return rows_; }
  int menuChanges() const { return menuChanges_; }

  // The user opens the menu: the about-to-show observers run, then the rows as published.
  const std::vector<MenuRow>& open();
  // The row with this id, else the first with this title (depth first, submenus included);
  // nullptr when there is none.
  const MenuRow* find(std::string_view idOrTitle) const;
  // The user chooses a row of the menu as published (open() it first, as a user would): the
  // activation observers get its id. Throws std::invalid_argument when no row matches or the
  // row cannot be chosen (a separator, a submenu, a disabled row or one without an id).
  void click(std::string_view idOrTitle);

private:
  bool host_ = true;
  std::string title_;
  std::string toolTip_;
  std::string iconText_;
  std::vector<MenuRow> rows_;
  int menuChanges_ = 0;
  ObserverList<void()> aboutToShow_;
  ObserverList<void(const std::string&)> activation_;
};

} // namespace platform::desktop
