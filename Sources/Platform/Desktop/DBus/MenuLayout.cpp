#include "Platform/Desktop/DBus/MenuLayout.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace platform::desktop::dbus {

namespace {

MenuNode rootNode() {
  MenuNode root;
  root.properties.submenu = true;
  return root;
}

std::string keyName(const std::string& key) {
  if (key.size() == 1) {
    const unsigned char c = static_cast<unsigned char>(key[0]);
    if (std::isalpha(c)) return std::string(1, static_cast<char>(std::tolower(c)));
    static const std::map<char, std::string> punctuation{{',', "comma"},     {'.', "period"}, {'/', "slash"},
                                                         {';', "semicolon"}, {'-', "minus"},  {'=', "equal"},
                                                         {'+', "plus"},      {' ', "space"}};
    if (auto found = punctuation.find(key[0]); found != punctuation.end()) return found->second;
  }
  return key;
}

} // namespace

std::vector<std::string> MenuItemProperties::names() const {
  std::vector<std::string> names;
  if (separator)
    names.emplace_back("type");
  else if (!label.empty())
    names.emplace_back("label");
  names.emplace_back("enabled");
  names.emplace_back("visible");
  if (toggleState) {
    names.emplace_back("toggle-type");
    names.emplace_back("toggle-state");
  }
  if (submenu) names.emplace_back("children-display");
  if (!shortcut.empty()) names.emplace_back("shortcut");
  return names;
}

std::vector<std::string> shortcutOf(const std::string& keyHint) {
  if (keyHint.empty()) return {};
  // The key is what follows the last "+", which may itself be the key ("Ctrl++").
  std::string key;
  std::string modifierText;
  if (keyHint == "+" || keyHint.ends_with("++")) {
    key = "+";
    modifierText = keyHint.substr(0, keyHint.size() - std::min<std::size_t>(keyHint.size(), 2));
  } else if (const std::size_t plus = keyHint.rfind('+'); plus == std::string::npos) {
    key = keyHint;
  } else {
    key = keyHint.substr(plus + 1);
    modifierText = keyHint.substr(0, plus);
  }
  static const std::map<std::string, std::string> modifiers{{"Ctrl", "Control"}, {"Control", "Control"},
                                                            {"Alt", "Alt"},      {"Shift", "Shift"},
                                                            {"Super", "Super"},  {"Win", "Super"}};
  std::vector<std::string> shortcut;
  std::size_t start = 0;
  while (start < modifierText.size()) {
    std::size_t plus = modifierText.find('+', start);
    if (plus == std::string::npos) plus = modifierText.size();
    const std::string name = modifierText.substr(start, plus - start);
    if (!name.empty()) {
      auto modifier = modifiers.find(name);
      shortcut.push_back(modifier == modifiers.end() ? name : modifier->second);
    }
    start = plus + 1;
  }
  shortcut.push_back(keyName(key));
  return shortcut;
}

std::string labelOf(const std::string& title) {
  std::string label;
  label.reserve(title.size());
  for (char c : title) {
    label += c;
    if (c == '_') label += '_';
  }
  return label;
}

MenuLayout::MenuLayout() { nodes_.emplace(0, rootNode()); }

void MenuLayout::add(const std::vector<MenuRow>& rows, MenuNode& parent, const std::string& parentKey,
                     std::map<int, MenuNode>& nodes, std::map<std::string, int>& numbers) {
  for (std::size_t index = 0; index < rows.size(); ++index) {
    const MenuRow& row = rows[index];
    // An id names a row wherever it stands (the first row that carries it); other rows are
    // known by their kind and place.
    std::string key = !row.id.empty() && !row.separator ? "id:" + row.id : std::string();
    if (key.empty() || numbers.count(key))
      key = parentKey + (row.separator ? "/sep" : "/row") + std::to_string(index);
    int number;
    if (auto known = numbers_.find(key); known != numbers_.end())
      number = known->second;
    else
      number = next_++;
    numbers.emplace(key, number);

    MenuNode node;
    node.number = number;
    node.rowID = row.separator ? std::string() : row.id;
    node.choosable = row.isChoosable();
    node.properties.separator = row.separator;
    if (!row.separator) {
      node.properties.label = labelOf(row.title);
      node.properties.enabled = row.enabled;
      node.properties.toggleState = row.checked;
      node.properties.submenu = row.isSubmenu();
      node.properties.shortcut = shortcutOf(row.keyHint);
    } else {
      node.properties.enabled = row.enabled;
    }
    parent.children.push_back(number);
    MenuNode& added = nodes.emplace(number, std::move(node)).first->second;
    if (!row.separator) add(row.children, added, key, nodes, numbers);
  }
}

MenuLayout::Update MenuLayout::update(const std::vector<MenuRow>& rows) {
  std::map<int, MenuNode> nodes;
  std::map<std::string, int> numbers;
  MenuNode& root = nodes.emplace(0, rootNode()).first->second;
  add(rows, root, "", nodes, numbers);

  Update update;
  bool sameItems = nodes.size() == nodes_.size();
  for (auto it = nodes.begin(), old = nodes_.begin(); sameItems && it != nodes.end(); ++it, ++old)
    sameItems = it->first == old->first && it->second.children == old->second.children;
  if (sameItems) {
    for (const auto& [number, node] : nodes) {
      const MenuNode& before = nodes_.at(number);
      if (node.properties == before.properties && node.rowID == before.rowID) continue;
      update.changed = true;
      if (node.properties == before.properties) continue; // only the owner's id moved
      PropertyChange change{number, {}};
      const std::vector<std::string> now = node.properties.names();
      const std::set<std::string> present(now.begin(), now.end());
      for (const std::string& name : before.properties.names())
        if (!present.count(name)) change.removed.push_back(name);
      update.properties.push_back(std::move(change));
    }
    update.propertiesOnly = update.changed;
  } else {
    update.changed = true;
  }
  nodes_ = std::move(nodes);
  numbers_ = std::move(numbers);
  return update;
}

const MenuNode* MenuLayout::find(int number) const {
  auto found = nodes_.find(number);
  return found == nodes_.end() ? nullptr : &found->second;
}

} // namespace platform::desktop::dbus
