// What a command reaches outside itself besides the store and the model files: where it prints
// (results on `out`, warnings that do not stop it on `err`), the environment variables it reads
// (SEED, ALL), the wall clock, the system word list and the keyboard of the typing commands. The binary
// passes the real ones; tests pass their own. The store is always found at ZarnDatabase::defaultURL()
// (VELLOQUIN_DB of the process).
#pragma once

#include "Platform/Clock.h"
#include "Platform/Environment.h"
#include "velloquin-cli/TestKeyboard.h"

#include <filesystem>
#include <functional>
#include <iostream>
#include <ostream>

namespace cli {

inline constexpr const char* kSystemWordList = "/usr/share/dict/words";

struct Context {
  std::ostream& out;
  const platform::Environment& environment;
  const platform::Clock& clock;
  std::filesystem::path wordList = kSystemWordList;
  std::ostream& err = std::cerr;
  // The keyboard that layout and type drive, opened when one of them runs.
  std::function<std::unique_ptr<TestKeyboard>()> keyboard = openKeyboard;
};

} // namespace cli
