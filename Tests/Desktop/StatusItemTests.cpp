// The simulated status item, which the menu's tests act through, and the text form of a menu.
#include "Platform/Desktop/Simulated/SimulatedStatusItem.h"

#include "Support/MenuRows.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace platform::desktop;
using testing_support::row;

// An owner as the menu will be: it rebuilds the rows from its state when the menu opens and
// acts on the rows chosen.
struct Owner {
  bool sound = false;
  int rebuilds = 0;
  std::vector<std::string> chosen;
  SimulatedStatusItem& item;
  Subscription aboutToShow;
  Subscription activation;

  explicit Owner(SimulatedStatusItem& statusItem)
      : item(statusItem), aboutToShow(item.observeAboutToShow([this] { rebuild(); })),
        activation(item.observeActivation([this](const std::string& id) {
          chosen.push_back(id);
          if (id == "sound") sound = !sound;
        })) {}

  void rebuild() {
    ++rebuilds;
    MenuRow app = row("app", "В «Editor»: всё включено");
    app.children = {row("policy.normal", "всё включено", true),
                    row("", "org.example.editor", std::nullopt, false)};
    MenuRow quit = row("quit", "Выйти из Velloquin");
    quit.keyHint = "Ctrl+Q";
    item.setMenu({row("", "Velloquin — database", std::nullopt, false), MenuRow::separatorRow(),
                  row("sound", "Звук при переключении", sound), app, quit});
  }
};

TEST(SimulatedStatusItem, OpeningRebuildsAndClicksReachTheOwner) {
  SimulatedStatusItem item;
  Owner owner(item);
  EXPECT_TRUE(item.rows().empty());

  EXPECT_EQ(describeMenu(item.open()), "Velloquin — database (disabled)\n"
                                       "---\n"
                                       "[ ] Звук при переключении\n"
                                       "В «Editor»: всё включено >\n"
                                       "  [x] всё включено\n"
                                       "  org.example.editor (disabled)\n"
                                       "Выйти из Velloquin  Ctrl+Q\n");
  item.click("Звук при переключении");
  item.click("policy.normal"); // by id, inside the submenu
  EXPECT_EQ(owner.chosen, (std::vector<std::string>{"sound", "policy.normal"}));
  // The rows stay as published until the menu opens again.
  EXPECT_EQ(item.find("sound")->checked, false);
  item.open();
  EXPECT_EQ(item.find("sound")->checked, true);
  EXPECT_EQ(owner.rebuilds, 2);
  // Only a menu that differs counts as a change.
  item.open();
  EXPECT_EQ(item.menuChanges(), 2);
}

TEST(SimulatedStatusItem, RowsThatCannotBeChosen) {
  SimulatedStatusItem item;
  Owner owner(item);
  item.open();
  for (const char* text :
       {"Velloquin — database", "org.example.editor", "В «Editor»: всё включено", "no such row"})
    EXPECT_THROW(item.click(text), std::invalid_argument) << text;
  EXPECT_TRUE(owner.chosen.empty());

  // An owner that went away hears nothing.
  owner.activation.cancel();
  item.click("quit");
  EXPECT_TRUE(owner.chosen.empty());
}

} // namespace
