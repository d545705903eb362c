#include "Text/Keystroke.h"

#include "Text/Unicode.h"

namespace zarn {

bool operator==(const Keystroke& a, const Keystroke& b) {
  return a.keyCode == b.keyCode && a.shift == b.shift && unicode::canonicallyEqual(a.character, b.character);
}

} // namespace zarn
