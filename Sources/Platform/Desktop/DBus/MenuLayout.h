// The status menu as the dbusmenu protocol sees it: numbered items under the root item 0, each
// with the protocol's properties. A row keeps its number from one layout to the next while it
// keeps its id (rows without an id: their kind and place), so a host that clicks an item it
// fetched before a rebuild still reaches the same row; numbers are never given twice. Plain
// values, no D-Bus types; nothing throws.
#pragma once

#include "Platform/Desktop/StatusItem.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::desktop::dbus {

// The properties of one item, under the protocol's names: "type" ("separator"), "label" (with
// "_" doubled, since hosts read a single one as a mnemonic), "enabled", "visible",
// "toggle-type" ("checkmark") with "toggle-state" (0 or 1), "children-display" ("submenu") and
// "shortcut" (modifier names and a key, such as {"Control", "q"}). Defaults and an empty label
// are left out, except "enabled" and "visible", which are always given.
struct MenuItemProperties {
  bool separator = false;
  std::string label;
  bool enabled = true;
  std::optional<bool> toggleState;
  bool submenu = false;
  std::vector<std::string> shortcut;

  // The names of the properties the item has, in a fixed order.
  std::vector<std::string> names() const;
  friend bool operator==(const MenuItemProperties&, const MenuItemProperties&) = default;
};

struct MenuNode {
  int number = 0;
  std::string rowID;      // the owner's id; empty for the root and rows without one
  bool choosable = false; // MenuRow::isChoosable()
  MenuItemProperties properties;
  std::vector<int> children;
};

// "Ctrl+Q" → {"Control", "q"}; "Ctrl+," → {"Control", "comma"}; empty for an empty hint.
std::vector<std::string> shortcutOf(const std::string& keyHint);
// The label of a title: "_" doubled.
std::string labelOf(const std::string& title);

class MenuLayout {
public:
  struct PropertyChange {
    int number = 0;
    std::vector<std::string> removed; // names the item had and has no more
  };
  struct Update {
    bool changed = false;
    // Same items in the same places: only these items' properties differ.
    bool propertiesOnly = false;
    std::vector<PropertyChange> properties;
  };

  MenuLayout();
  Update update(const std::vector<MenuRow>& rows);

  const MenuNode* find(int number) const;
  const std::map<int, MenuNode>& nodes() const { return nodes_; }

private:
  void add(const std::vector<MenuRow>& rows, MenuNode& parent, const std::string& parentKey,
           std::map<int, MenuNode>& nodes, std::map<std::string, int>& numbers);

  std::map<std::string, int> numbers_; // key of a row → its number
  int next_ = 1;
  std::map<int, MenuNode> nodes_;
};

} // namespace platform::desktop::dbus
