// The application's item in the desktop's status area (the tray): a short title such as "EN" or
// "RU·", a tooltip, a small icon drawn with a text, and a menu of rows. The owner publishes the
// whole menu with setMenu() whenever its state changes, and again when the item says the menu is
// about to be shown; a row the user chooses comes back as its id.
//
// A status item needs a host (a panel or a dock that shows items). Without one the item still
// takes every call and shows nothing; the owner says so once (noHostReason()) and runs on. A host
// that appears later shows the item then.
//
// Main loop's thread only; the observers are called there. Nothing throws.
#pragma once

#include "Platform/Desktop/Subscription.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::desktop {

// One row of the menu: an action, a toggle (checked is set), a disabled line of information, a
// separator, or a submenu (children not empty). Ids are the owner's names for the rows it acts
// on, unique in the whole tree; rows nobody can choose may leave theirs empty.
struct MenuRow {
  std::string id;
  std::string title;
  bool enabled = true;
  std::optional<bool> checked; // none: no check mark at all
  bool separator = false;
  std::string keyHint; // a key shown beside the title, such as "Ctrl+Q"; display only
  std::vector<MenuRow> children;

  static MenuRow separatorRow() {
    MenuRow row;
    row.separator = true;
    return row;
  }
  bool isSubmenu() const { return !children.empty(); }
  // A row that activation can report: not a separator, not a submenu, enabled, with an id.
  bool isChoosable() const { return !separator && children.empty() && enabled && !id.empty(); }

  friend bool operator==(const MenuRow&, const MenuRow&) = default;
};

// The menu as text, one row a line, for tests and debug output: two spaces of indent per submenu
// level, "---" for a separator, "[x] " or "[ ] " before a toggle's title, " >" after a submenu's,
// " (disabled)" after a disabled row, and "  <hint>" after a key hint. Lines end with "\n".
std::string describeMenu(const std::vector<MenuRow>& rows);

class StatusItem {
public:
  virtual ~StatusItem() = default;

  // Whether a host shows the item now; why not, for one line to the user ("" when it does).
  virtual bool hasHost() const = 0;
  virtual std::string noHostReason() const = 0;

  virtual void setTitle(const std::string& title) = 0;
  virtual void setToolTip(const std::string& text) = 0;
  // The text drawn into the icon (hosts that show no title show only the icon); "" for none.
  virtual void setIconText(const std::string& text) = 0;
  // Replaces the whole menu; hosts are told when it differs from the one they have.
  virtual void setMenu(std::vector<MenuRow> rows) = 0;

  // Called just before a host shows the menu (or one of its submenus), so the owner can publish
  // fresh rows with setMenu() from inside the call; the host shows what it published.
  virtual Subscription observeAboutToShow(std::function<void()> aboutToShow) = 0;
  // Called with the id of the row the user chose (only rows that are isChoosable()).
  virtual Subscription observeActivation(std::function<void(const std::string& rowID)> activated) = 0;
};

} // namespace platform::desktop
