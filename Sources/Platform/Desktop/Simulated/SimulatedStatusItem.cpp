#include "Platform/Desktop/Simulated/SimulatedStatusItem.h"

#include <stdexcept>

namespace platform::desktop {

namespace {

const MenuRow* findIn(const std::vector<MenuRow>& rows, std::string_view text, bool byID) {
  for (const MenuRow& row : rows) {
    if (!row.separator && (byID ? !row.id.empty() && row.id == text : row.title == text)) return &row;
    if (const MenuRow* found = findIn(row.children, text, byID)) return found;
  }
  return nullptr;
}

} // namespace

std::string SimulatedStatusItem::noHostReason() const {
  return host_ ? std::string() : "no status area in the simulated desktop";
}

void SimulatedStatusItem::setMenu(std::vector<MenuRow> rows) {
  if (rows == rows_) return;
  rows_ = std::move(rows);
  ++menuChanges_;
}

Subscription SimulatedStatusItem::observeAboutToShow(std::function<void()> aboutToShow) {
  return aboutToShow_.add(std::move(aboutToShow));
}

Subscription SimulatedStatusItem::observeActivation(std::function<void(const std::string&)> activated) {
  return activation_.add(std::move(activated));
}

const std::vector<MenuRow>& SimulatedStatusItem::open() {
  aboutToShow_.notify();
  return rows_;
}

const MenuRow* SimulatedStatusItem::find(std::string_view idOrTitle) const {
  if (const MenuRow* row = findIn(rows_, idOrTitle, true)) return row;
  return findIn(rows_, idOrTitle, false);
}

void SimulatedStatusItem::click(std::string_view idOrTitle) {
  const MenuRow* row = find(idOrTitle);
  if (!row) throw std::invalid_argument("no menu row \"" + std::string(idOrTitle) + "\"");
  if (!row->isChoosable())
    throw std::invalid_argument("the menu row \"" + std::string(idOrTitle) + "\" cannot be chosen");
  // A copy: the observers may publish a new menu.
  const std::string id = row->id;
  activation_.notify(id);
}

} // namespace platform::desktop
