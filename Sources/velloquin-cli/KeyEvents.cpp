#include "velloquin-cli/KeyEvents.h"

#include <array>
#include <cassert>
#include <string_view>

namespace cli {

namespace {

struct Row {
  std::string_view unshifted;
  std::string_view shifted;
  std::initializer_list<std::uint16_t> codes;
};

zarn::StringMap<UsKey> makeUsKeys() {
  const std::array<Row, 4> rows{{
      {"`1234567890-=", "~!@#$%^&*()_+", {50, 18, 19, 20, 21, 23, 22, 26, 28, 25, 29, 27, 24}},
      {"qwertyuiop[]\\", "QWERTYUIOP{}|", {12, 13, 14, 15, 17, 16, 32, 34, 31, 35, 33, 30, 42}},
      {"asdfghjkl;'", "ASDFGHJKL:\"", {0, 1, 2, 3, 5, 4, 38, 40, 37, 41, 39}},
      {"zxcvbnm,./", "ZXCVBNM<>?", {6, 7, 8, 9, 11, 45, 46, 43, 47, 44}},
  }};
  zarn::StringMap<UsKey> keys;
  auto enter = [&keys](std::string_view characters, const std::initializer_list<std::uint16_t>& codes,
                       bool shift) {
    assert(characters.size() == codes.size());
    const std::uint16_t* code = codes.begin();
    for (char c : characters) keys.insert_or_assign(std::string(1, c), UsKey{*code++, shift});
  };
  for (const Row& row : rows) {
    enter(row.unshifted, row.codes, false);
    enter(row.shifted, row.codes, true);
  }
  keys.insert_or_assign(" ", UsKey{49, false});
  keys.insert_or_assign("\n", UsKey{36, false});
  keys.insert_or_assign("\t", UsKey{48, false});
  assert(keys.size() == 97);
  return keys;
}

} // namespace

const zarn::StringMap<UsKey>& usKeys() {
  static const zarn::StringMap<UsKey> keys = makeUsKeys();
  return keys;
}

} // namespace cli
