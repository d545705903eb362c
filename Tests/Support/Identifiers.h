// The identifiers of Tests/Fixtures/identifiers (see its README), in the file's order.
#pragma once

#include "Support/TestPaths.h"

#include <fstream>
#include <string>
#include <vector>

namespace testing_support {

inline std::vector<std::string> identifiers() {
  std::vector<std::string> out;
  std::ifstream in(sourceDir() / "Tests" / "Fixtures" / "identifiers" / "identifiers.txt");
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

} // namespace testing_support
