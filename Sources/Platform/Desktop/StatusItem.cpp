#include "Platform/Desktop/StatusItem.h"

namespace platform::desktop {

namespace {

void describe(const std::vector<MenuRow>& rows, int depth, std::string& out) {
  for (const MenuRow& row : rows) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    if (row.separator) {
      out += "---\n";
      continue;
    }
    if (row.checked) out += *row.checked ? "[x] " : "[ ] ";
    out += row.title;
    if (row.isSubmenu()) out += " >";
    if (!row.enabled) out += " (disabled)";
    if (!row.keyHint.empty()) out += "  " + row.keyHint;
    out += '\n';
    describe(row.children, depth + 1, out);
  }
}

} // namespace

std::string describeMenu(const std::vector<MenuRow>& rows) {
  std::string out;
  describe(rows, 0, out);
  return out;
}

} // namespace platform::desktop
