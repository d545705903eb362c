// Checks shared by the tests of the two model files, which report their failures as ZrmError.
#pragma once

#include "Model/ZrmError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace testing_support {

// `run` throws a ZrmError of `kind` whose text is `text`.
inline void expectZrmError(const std::function<void()>& run, zarn::ZrmError::Kind kind,
                           const std::string& text) {
  try {
    run();
    ADD_FAILURE() << "no error, expected " << text;
  } catch (const zarn::ZrmError& error) {
    EXPECT_EQ(error.kind(), kind) << error.what();
    EXPECT_STREQ(error.what(), text.c_str());
  }
}

struct DamagedFile {
  const char* name;
  std::vector<std::uint8_t> file;
  zarn::ZrmError::Kind kind;
  std::string text;
};

inline void expectEachRejected(const std::vector<DamagedFile>& cases,
                               const std::function<void(std::span<const std::uint8_t>)>& decode) {
  for (const DamagedFile& c : cases) {
    SCOPED_TRACE(c.name);
    expectZrmError([&] { decode(c.file); }, c.kind, c.text);
  }
}

} // namespace testing_support
