// How rows become dbusmenu items: numbers that survive rebuilds, and what a change tells hosts.
#include "Platform/Desktop/DBus/MenuLayout.h"

#include "Support/MenuRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::desktop::MenuRow;
using namespace platform::desktop::dbus;
using testing_support::row;

// "number:rowID" of every item but the root, in number order.
std::string numbers(const MenuLayout& layout) {
  std::string out;
  for (const auto& [number, node] : layout.nodes())
    if (number) out += (out.empty() ? "" : " ") + std::to_string(number) + ":" + node.rowID;
  return out;
}

TEST(MenuLayout, RowsKeepTheirNumbersAcrossRebuilds) {
  MenuLayout layout;
  MenuRow app = row("app", "В «Editor»: всё включено");
  app.children = {row("policy.normal", "всё включено", true), row("", "org.example.editor")};
  const std::vector<MenuRow> first{row("", "Velloquin — database"), MenuRow::separatorRow(),
                                   row("autoswitch", "Автопереключение", true), app, row("quit", "Выйти")};
  EXPECT_TRUE(layout.update(first).changed);
  EXPECT_EQ(numbers(layout), "1: 2: 3:autoswitch 4:app 5:policy.normal 6: 7:quit");
  EXPECT_EQ(layout.find(0)->children, (std::vector<int>{1, 2, 3, 4, 7}));
  EXPECT_TRUE(layout.find(3)->choosable);
  EXPECT_FALSE(layout.find(4)->choosable); // a submenu

  // An optional row appears at the top: the rows with ids keep their numbers, the rows without
  // one are known by place, and a number is never given twice.
  std::vector<MenuRow> second = first;
  second.insert(second.begin() + 1, row("", "⚠︎ Secure input"));
  const MenuLayout::Update update = layout.update(second);
  EXPECT_TRUE(update.changed);
  EXPECT_FALSE(update.propertiesOnly);
  EXPECT_EQ(numbers(layout), "1: 3:autoswitch 4:app 5:policy.normal 6: 7:quit 8: 9:");
  EXPECT_EQ(layout.find(0)->children, (std::vector<int>{1, 8, 9, 3, 4, 7}));

  // The same rows again change nothing.
  EXPECT_FALSE(layout.update(second).changed);
  // Two rows with one id: the second is known by its place.
  std::vector<MenuRow> twice{row("a", "one"), row("a", "two")};
  layout.update(twice);
  EXPECT_EQ(layout.find(0)->children.size(), 2u);
}

TEST(MenuLayout, PropertyChangesNameWhatWentAway) {
  MenuLayout layout;
  std::vector<MenuRow> rows{row("autoswitch", "Автопереключение", true), row("stats", "Исправлено: 0 авто")};
  layout.update(rows);
  rows[0].checked = false;
  rows[1].title = "Исправлено: 1 авто";
  MenuLayout::Update update = layout.update(rows);
  ASSERT_TRUE(update.propertiesOnly);
  ASSERT_EQ(update.properties.size(), 2u);
  EXPECT_EQ(update.properties[0].number, 1);
  EXPECT_TRUE(update.properties[0].removed.empty());
  EXPECT_EQ(layout.find(2)->properties.label, "Исправлено: 1 авто");

  rows[0].checked.reset();
  rows[0].enabled = false;
  update = layout.update(rows);
  ASSERT_EQ(update.properties.size(), 1u);
  EXPECT_EQ(update.properties[0].removed, (std::vector<std::string>{"toggle-type", "toggle-state"}));
  EXPECT_EQ(layout.find(1)->properties.names(), (std::vector<std::string>{"label", "enabled", "visible"}));
}

TEST(MenuLayout, LabelsAndShortcuts) {
  EXPECT_EQ(labelOf("«snake_case» → «ыфлу_сфыу»"), "«snake__case» → «ыфлу__сфыу»");
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
      {"", {}},
      {"Ctrl+Q", {"Control", "q"}},
      {"Ctrl+,", {"Control", "comma"}},
      {"Ctrl+Shift+V", {"Control", "Shift", "v"}},
      {"Ctrl++", {"Control", "plus"}},
      {"+", {"plus"}},
      {"Alt+F4", {"Alt", "F4"}},
      {"Super+space", {"Super", "space"}},
  };
  for (const auto& [hint, shortcut] : cases) EXPECT_EQ(shortcutOf(hint), shortcut) << hint;
}

} // namespace
