#include "Import/BaseImporter.h"
#include "Import/BaseWriter.h"
#include "Bytes/ByteWriter.h"
#include "Bytes/ImportError.h"
#include "Import/TrieBuilder.h"
#include "Support/FakeProcessRunner.h"
#include "Support/TestPaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

using namespace zarn;
using testing::HasSubstr;

namespace {

// The smallest valid file: empty version, zero counts, the ignored byte, timings 1, 2, 3, 4, 5
// and false, an empty autocorrect trie (a 4-byte block holding N = 0), no rules.
const Bytes kSmallest = {
    0, 0, 0, 0, 0, 0, 0, 0,                                        // version: count 0
    0, 0, 0, 0, 0, 0, 0, 0,                                        // n-gram tries: count 0
    0, 0, 0, 0, 0, 0, 0, 0,                                        // feature sets: count 0
    0, 0, 0, 0, 0, 0, 0, 0,                                        // languages: count 0
    0, 0, 0, 0, 0, 0, 0, 0,                                        // application pattern tries: count 0
    0, 0, 0, 0, 0, 0, 0, 0,                                        // tag sets: count 0
    0,                                                             // the ignored byte
    0, 0, 0, 0, 0, 0, 0, 0,                                        // browsers: count 0
    0, 0, 0, 0, 0, 0, 0, 0,                                        // terminals: count 0
    1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 0, // timings
    4, 0, 0, 0, 0, 0, 0, 0,                                        // autocorrect trie: a block of 4 bytes
    0, 0, 0, 0,                                                    //   holding N = 0
    0, 0, 0, 0, 0, 0, 0, 0,                                        // autocorrect rules: count 0
};
constexpr std::size_t kTrieLengthOffset = 86;

ImportedBase smallestBase() {
  ImportedBase base;
  base.timings = Timings{1, 2, 3, 4, 5, false};
  return base;
}

ImportedBase richBase() {
  ImportedBase base;
  base.version = "2024.06 ёжик";
  base.languages = {{1, "ru-en"}, {7, "en-ru"}};
  auto bytes = [](std::string_view text) { return Bytes(text.begin(), text.end()); };
  // Sorted within each trie, so the list reads back in the same order; "ab" twice makes two tries.
  base.ngrams = {{bytes(""), 9},
                 {bytes("\x02"
                        "ab"),
                  1},
                 {bytes("\x02"
                        "ab\x03"),
                  2},
                 {bytes("\x02"
                        "\xd0\xb6"),
                  3},
                 {bytes("\x02"
                        "ab"),
                  4}};
  base.features = {{1, {1, -5, true, false, true}},
                   {1, {7, 2147483647, false, true, false}},
                   {2, {1, -2147483647 - 1, false, false, false}},
                   {1, {1, 3, true, true, true}}};
  base.appPatterns = {{bytes("com.apple.terminal"), 1},
                      {bytes("jetbrains"), 2},
                      {bytes("\xff"
                             "bad"),
                       2}};
  base.appTags = {{1, 10}, {1, 11}, {2, 20}};
  base.browsers = {"safari", "firefox"};
  base.terminals = {"iterm", "safari"};
  base.timings = Timings{175, 100, 2, 25, 100, true};
  base.autocorrect = {{bytes("\x02"
                             "teh\x03"),
                       {"the", false, true}},
                      {bytes("\x02"
                             "adn"),
                       {"and", true, false}},
                      {bytes("\x02"
                             "teh\x03"),
                       {"thé", true, true}}};
  return base;
}

std::string corruptedMessage(std::span<const std::uint8_t> data) {
  try {
    BaseImporter::parse(data);
  } catch (const ImportError& error) {
    EXPECT_EQ(error.kind(), ImportError::Kind::corrupted);
    EXPECT_EQ(std::string(error.what()), "base file corrupted: " + error.message());
    return error.message();
  }
  return "no error";
}

// A file up to the autocorrect trie, then the given trie units and rules.
Bytes fileWithAutocorrect(const std::vector<std::uint32_t>& patternUnits,
                          const std::vector<std::pair<std::uint32_t, std::string>>& rules) {
  Bytes file(kSmallest.begin(), kSmallest.begin() + kTrieLengthOffset);
  ByteWriter out;
  out.bytes(TrieBuilder::block(patternUnits));
  out.count(rules.size());
  for (const auto& [index, replacement] : rules) {
    out.u32(index);
    out.string(replacement);
    out.u8(0);
    out.u8(1);
  }
  file.insert(file.end(), out.data().begin(), out.data().end());
  return file;
}

} // namespace

TEST(BaseFileFormat, TheSmallestFileIsPinnedByteForByte) {
  ASSERT_EQ(kSmallest.size(), 106u);
  EXPECT_EQ(BaseImporter::parse(kSmallest), smallestBase());
  EXPECT_EQ(BaseWriter::write(smallestBase()), kSmallest);

  Bytes zeroLengthTrie = kSmallest;
  zeroLengthTrie[kTrieLengthOffset] = 0;
  zeroLengthTrie.erase(zeroLengthTrie.begin() + kTrieLengthOffset + 8,
                       zeroLengthTrie.begin() + kTrieLengthOffset + 12);
  EXPECT_EQ(corruptedMessage(zeroLengthTrie), "dawg too small");
}

TEST(BaseFileFormat, WrittenBasesReadBackEqualInEitherTrieArrangement) {
  for (auto sharing : {TrieBuilder::Sharing::none, TrieBuilder::Sharing::equalSubtrees}) {
    BaseWriter::Options options;
    options.sharing = sharing;
    options.maxKeysPerTrie = 2;
    EXPECT_EQ(BaseImporter::parse(BaseWriter::write(richBase(), options)), richBase());
  }
}

TEST(BaseFileFormat, DamagedFilesGiveTheReadersMessages) {
  Bytes withTail = kSmallest;
  withTail.insert(withTail.end(), 5, 0xEE);
  Bytes badCount = kSmallest;
  std::fill(badCount.begin(), badCount.begin() + 8, 0xFF);
  Bytes badUtf8 = kSmallest;
  badUtf8[0] = 1;
  badUtf8.insert(badUtf8.begin() + 8, 0xFF);
  Bytes oddTrie = kSmallest;
  oddTrie[kTrieLengthOffset] = 5;
  oddTrie.insert(oddTrie.begin() + kTrieLengthOffset + 12, 0);

  struct Case {
    Bytes data;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{}, "unexpected end at 0"},
      {Bytes(kSmallest.begin(), kSmallest.begin() + 50), "unexpected end at 49"},
      {Bytes(kSmallest.begin(), kSmallest.begin() + 60), "unexpected end at 57"},
      {withTail, "unparsed tail: 5 bytes"},
      {badCount, "bad length 18446744073709551615 at 0"},
      {badUtf8, "bad utf8 at 9"},
      {oddTrie, "dawg size mismatch"},
  };
  for (const auto& c : cases) EXPECT_EQ(corruptedMessage(c.data), c.message) << c.message;

  // Every truncation of a full file fails cleanly, with the position inside the file.
  Bytes full = BaseWriter::write(richBase());
  for (std::size_t size = 0; size < full.size(); ++size) {
    std::string message = corruptedMessage(std::span(full).first(size));
    ASSERT_TRUE(message.starts_with("unexpected end at ") || message.starts_with("bad length ") ||
                message.starts_with("dawg "))
        << size << ": " << message;
  }
}

TEST(BaseFileFormat, AutocorrectRulesFollowTheirPatternIndex) {
  TrieBuilder patterns;
  patterns.add("\x02"
               "x",
               0);
  patterns.add("\x02"
               "y",
               0); // the later key under one index wins
  patterns.add("\x02"
               "z",
               1);
  ImportedBase base =
      BaseImporter::parse(fileWithAutocorrect(patterns.build(), {{0, "first"}, {9, "lost"}, {1, "last"}}));
  ASSERT_EQ(base.autocorrect.size(), 2u) << "a rule whose index no pattern carries is dropped";
  EXPECT_EQ(base.autocorrect[0].pattern, Bytes({0x02, 'y'}));
  EXPECT_EQ(base.autocorrect[0].rule, (AutocorrectRule{"first", false, true}));
  EXPECT_EQ(base.autocorrect[1].pattern, Bytes({0x02, 'z'}));
}

TEST(BaseFileFormat, TheKeyBudgetCoversAllTriesOfAFile) {
  Bytes file = BaseWriter::write(richBase());
  EXPECT_NO_THROW(BaseImporter::parse(file, WalkBudget{64, 0}));
  try {
    BaseImporter::parse(file, WalkBudget{20, 0});
    FAIL() << "expected the budget to run out";
  } catch (const ImportError& error) {
    EXPECT_EQ(error.message(), "dawg keys exceed 1 GiB");
  }
}

// --- Decompression ---

namespace {

// The real file system, with the temporary copies it made recorded and zstd's paths overridable.
class RecordingFileSystem : public platform::FileSystem {
public:
  std::vector<std::uint8_t> readFile(const std::filesystem::path& path,
                                     platform::ReadOptions options = {}) const override {
    return real().readFile(path, options);
  }
  bool isExecutable(const std::filesystem::path& path) const override {
    if (executables) return std::find(executables->begin(), executables->end(), path) != executables->end();
    return real().isExecutable(path);
  }
  std::filesystem::path writeTemporaryFile(std::span<const std::uint8_t> bytes) const override {
    temporaries.push_back(real().writeTemporaryFile(bytes));
    return temporaries.back();
  }
  void removeFile(const std::filesystem::path& path) const noexcept override { real().removeFile(path); }

  std::optional<std::vector<std::filesystem::path>> executables;
  mutable std::vector<std::filesystem::path> temporaries;

private:
  static const platform::SystemFileSystem& real() { return platform::SystemFileSystem::shared(); }
};

const Bytes kFramed = {0x28, 0xB5, 0x2F, 0xFD, 1, 2, 3};

ImportError decompressionError(const Bytes& data, const platform::FileSystem& files,
                               const platform::ProcessRunner& runner) {
  try {
    BaseImporter::decompressIfNeeded(data, files, runner);
  } catch (const ImportError& error) {
    EXPECT_EQ(error.kind(), ImportError::Kind::decompressionFailed);
    EXPECT_EQ(std::string(error.what()), "zstd decompression failed: " + error.message());
    return error;
  }
  ADD_FAILURE() << "no error";
  return ImportError::corrupted("none");
}

void expectRemoved(const RecordingFileSystem& files) {
  ASSERT_EQ(files.temporaries.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(files.temporaries[0])) << files.temporaries[0];
}

} // namespace

TEST(BaseDecompression, DataWithoutTheFrameMagicPassesUnchanged) {
  testing_support::FakeProcessRunner runner(
      [](const auto&) -> platform::ProcessResult { throw std::logic_error("ran"); });
  RecordingFileSystem files;
  for (const Bytes& data : {Bytes{}, Bytes{0x28, 0xB5, 0x2F}, Bytes{0x28, 0xB5, 0x2F, 0xFE, 9}, kSmallest})
    EXPECT_EQ(BaseImporter::decompressIfNeeded(data, files, runner), data);
  EXPECT_TRUE(files.temporaries.empty());
}

TEST(BaseDecompression, RunsTheFirstZstdFoundOnAPrivateCopyAndRemovesIt) {
  RecordingFileSystem files;
  files.executables = {{"/usr/local/bin/zstd", "/usr/bin/zstd"}};
  testing_support::FakeProcessRunner runner([&](const testing_support::FakeProcessRunner::Call& call) {
    struct stat info {};
    EXPECT_EQ(::lstat(call.arguments.at(1).c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(testing_support::readFile(call.arguments.at(1)), kFramed);
    return platform::ProcessResult{{7, 8, 9}, 0, false};
  });
  EXPECT_EQ(BaseImporter::decompressIfNeeded(kFramed, files, runner), Bytes({7, 8, 9}));
  ASSERT_EQ(runner.calls().size(), 1u);
  EXPECT_EQ(runner.calls()[0].executable, "/usr/local/bin/zstd");
  EXPECT_EQ(runner.calls()[0].arguments, (std::vector<std::string>{"-dc", files.temporaries.at(0).string()}));
  EXPECT_EQ(runner.calls()[0].outputLimit, std::size_t(1) << 30);
  EXPECT_EQ(files.temporaries[0].parent_path(), std::filesystem::temp_directory_path());
  expectRemoved(files);
}

TEST(BaseDecompression, FailuresOfTheChildAreReportedAndTheCopyIsRemoved) {
  struct Case {
    platform::ProcessResult result;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{{}, 1, false}, "exit 1"},
      {{{}, 128 + 9, false}, "exit 137"},
      {{Bytes(10, 0), 128 + 9, true}, "output exceeds 1 GiB"},
  };
  for (const auto& c : cases) {
    RecordingFileSystem files;
    files.executables = {{"/usr/bin/zstd"}};
    testing_support::FakeProcessRunner runner([&](const auto&) { return c.result; });
    EXPECT_EQ(decompressionError(kFramed, files, runner).message(), c.message);
    expectRemoved(files);
  }

  RecordingFileSystem files;
  files.executables = {{"/usr/bin/zstd"}};
  testing_support::FakeProcessRunner cannotStart([](const auto&) -> platform::ProcessResult {
    throw std::system_error(ENOENT, std::generic_category(), "cannot start");
  });
  EXPECT_THROW(BaseImporter::decompressIfNeeded(kFramed, files, cannotStart), std::system_error);
  expectRemoved(files);
}

TEST(BaseDecompression, WithoutZstdNothingRunsAndNoCopyIsMade) {
  RecordingFileSystem files;
  files.executables = std::vector<std::filesystem::path>{};
  testing_support::FakeProcessRunner runner(
      [](const auto&) -> platform::ProcessResult { throw std::logic_error("ran"); });
  EXPECT_EQ(decompressionError(kFramed, files, runner).message(), "zstd CLI not found (brew install zstd)");
  EXPECT_TRUE(files.temporaries.empty());
  EXPECT_TRUE(runner.calls().empty());
}

TEST(BaseDecompression, ReadsAFileCompressedByTheRealTool) {
  if (!platform::SystemFileSystem::shared().isExecutable("/usr/bin/zstd")) GTEST_SKIP() << "no /usr/bin/zstd";
  testing_support::TempDir dir;
  Bytes plain = BaseWriter::write(richBase());
  {
    std::ofstream out(dir / "base.bin", std::ios::binary);
    out.write(reinterpret_cast<const char*>(plain.data()), static_cast<std::streamsize>(plain.size()));
  }
  auto compressed = platform::SystemProcessRunner::shared().run(
      "/usr/bin/zstd", {"-q", "-c", (dir / "base.bin").string()}, std::size_t(1) << 20);
  ASSERT_EQ(compressed.status, 0);
  {
    std::ofstream out(dir / "base.zst", std::ios::binary);
    out.write(reinterpret_cast<const char*>(compressed.output.data()),
              static_cast<std::streamsize>(compressed.output.size()));
  }
  RecordingFileSystem files;
  EXPECT_EQ(BaseImporter::read(dir / "base.zst", files, platform::SystemProcessRunner::shared()), richBase());
  expectRemoved(files);

  // A frame the tool rejects: its exit status 1 comes back.
  Bytes damaged = compressed.output;
  damaged.resize(damaged.size() / 2);
  RecordingFileSystem again;
  EXPECT_EQ(decompressionError(damaged, again, platform::SystemProcessRunner::shared()).message(), "exit 1");
  expectRemoved(again);

  EXPECT_THROW(BaseImporter::read(dir / "missing.bin"), std::system_error);
}
