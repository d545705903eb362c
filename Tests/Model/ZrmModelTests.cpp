#include "Bytes/ByteWriter.h"
#include "Model/ZrmModel.h"
#include "Support/FakeClock.h"
#include "Support/TestPaths.h"
#include "Support/ZrmExpectations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <system_error>

using namespace zarn;
using Bytes = std::vector<std::uint8_t>;
using testing_support::expectZrmError;
using testing_support::readFile;
using testing_support::TempDir;

namespace {

constexpr double kCreated = 1738315800.75; // 2025-01-31T09:30:00.75Z

Lexicon richLexicon() {
  Lexicon lex;
  lex.version = "2024.11";
  lex.languages = {{2, "uk-en"}, {1, "ru-en"}};
  lex.ngrams = {{"\x02"
                 "ghb",
                 7},
                {"\x02", 1},
                {"b\x03", 7},
                {std::string("\x00\xFF", 2), 3}};
  lex.maxNgramLength = 4;
  lex.featureSets = {{7, {{1, -42, true, false, true}, {2, 2147483647, false, true, false}}},
                     {3, {{1, std::numeric_limits<std::int32_t>::min(), false, false, false}}},
                     {1, {}}};
  lex.autocorrect = {{"\x02"
                      "teh\x03",
                      {"the", true, false}},
                     {"\x02"
                      "adn",
                      {"and", false, true}}};
  lex.words = {{"привет", "ru"}, {"hello", "en"}, {"ёж", "ru"}};
  lex.userRules = {{"ghbdtn", "switch"}, {"lol", "keep"}};
  lex.appPatterns = {{"com.apple.terminal", {1, 4}}, {"iterm", {}}};
  lex.browsers = {"safari", "firefox"};
  lex.terminals = {"terminal", "iterm2"};
  lex.timings = {175, 100, 2, 25, 100, false};
  return lex;
}

Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// A file from a header text and payload bytes as stored.
Bytes fileOf(std::string_view json, const Bytes& payload, std::string_view magic = "ZRM1") {
  ByteWriter w;
  w.raw(bytesOf(magic));
  w.u32(static_cast<std::uint32_t>(json.size()));
  w.raw(bytesOf(json));
  w.raw(payload);
  return w.take();
}

std::string headerFor(const Bytes& compressed, std::int64_t version = 1) {
  ZrmModel::Header header;
  header.formatVersion = version;
  header.modelVersion = "v1";
  header.created = kCreated;
  header.mode = "full";
  header.sha256 = ZrmModel::sha256(compressed);
  header.counts = {{"ngram", 0}};
  return ZrmModel::encodeHeader(header);
}

// A well-formed file around any decompressed payload.
Bytes fileAround(const Bytes& payload) {
  Bytes compressed = platform::lzfse().compress(payload);
  return fileOf(headerFor(compressed), compressed);
}

void writeBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class FailingCompression final : public platform::Compression {
public:
  Bytes compress(std::span<const std::uint8_t>) const override { throw platform::CompressionError("no"); }
  Bytes decompress(std::span<const std::uint8_t>, std::size_t) const override {
    throw platform::CompressionError("no");
  }
};

} // namespace

TEST(ZrmModel, WriteThenReadGivesTheSameLexiconAndHeader) {
  TempDir dir;
  auto path = dir.path() / "deep" / "er" / "model.zrm"; // missing folders are created
  testing_support::FakeClock clock(kCreated);
  Lexicon lex = richLexicon();
  ZrmModel::Header written = ZrmModel::write(lex, "full", {"base 2024/11", "corpus"}, "1.2.3", path, clock);

  EXPECT_EQ(written.formatVersion, 1);
  EXPECT_EQ(written.created, kCreated); // full precision in memory
  EXPECT_EQ(written.counts, (std::map<std::string, std::int64_t>{{"app_pattern", 2},
                                                                 {"autocorrect", 2},
                                                                 {"feature_set", 3},
                                                                 {"ngram", 4},
                                                                 {"user_rule", 2},
                                                                 {"word", 3}}));
  Bytes file = readFile(path);
  EXPECT_EQ(written.sha256, ZrmModel::sha256(ZrmModel::split(file).payload));

  ZrmModel::Contents back = ZrmModel::read(path);
  EXPECT_EQ(back.lexicon, lex);
  ZrmModel::Header expected = written;
  expected.created = 1738315800; // the file holds whole seconds
  EXPECT_EQ(back.header, expected);
  EXPECT_EQ(ZrmModel::readHeader(path), expected);
}

TEST(ZrmModel, HeaderIsCompactSortedJsonWithEscapedSlashes) {
  ZrmModel::Header header;
  header.modelVersion = "a/b";
  header.created = kCreated;
  header.mode = "m";
  header.sources = {"x/y/z", "q\"/\\"};
  header.sha256 = "00";
  header.counts = {{"word", 3}, {"ngram", 1}};
  std::string json = ZrmModel::encodeHeader(header);
  EXPECT_EQ(json, R"({"counts":{"ngram":1,"word":3},"created":"2025-01-31T09:30:00Z","formatVersion":1,)"
                  R"("mode":"m","modelVersion":"a\/b","sha256":"00","sources":["x\/y\/z","q\"\/\\"]})");
  ZrmModel::Header back = ZrmModel::decodeHeader(json);
  header.created = 1738315800;
  EXPECT_EQ(back, header);

  // Readers take a plain "/" too, and ignore keys they do not know.
  std::string plain = R"({"counts":{},"created":"2025-01-31T09:30:00Z","extra":[1],"formatVersion":1,)"
                      R"("mode":"m","modelVersion":"a/b","sha256":"00","sources":[]})";
  EXPECT_EQ(ZrmModel::decodeHeader(plain).modelVersion, "a/b");
}

TEST(ZrmModel, HeadersThatDoNotDecodeAreBadHeaders) {
  const std::string good = R"({"counts":{"ngram":1},"created":"2025-01-31T09:30:00Z","formatVersion":1,)"
                           R"("mode":"m","modelVersion":"v","sha256":"00","sources":["s"]})";
  ASSERT_NO_THROW(ZrmModel::decodeHeader(good));
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::vector<std::string> cases = {
      "",
      "[]",
      good + "x",
      replaced(R"("counts":{"ngram":1},)", ""),
      replaced(R"({"ngram":1})", R"({"ngram":"1"})"),
      replaced(R"({"ngram":1})", R"({"ngram":1.5})"),
      replaced(R"({"ngram":1})", "[]"),
      replaced("2025-01-31T09:30:00Z", "2025-01-31T09:30:00.5Z"),
      replaced("2025-01-31T09:30:00Z", "2025-01-31"),
      replaced(R"("created":"2025-01-31T09:30:00Z")", R"("created":1738315800)"),
      replaced(R"("formatVersion":1)", R"("formatVersion":"1")"),
      replaced(R"("formatVersion":1)", R"("formatVersion":18446744073709551615)"),
      replaced(R"("mode":"m",)", ""),
      replaced(R"("modelVersion":"v")", R"("modelVersion":null)"),
      replaced(R"("sha256":"00")", R"("sha256":0)"),
      replaced(R"(["s"])", "[1]"),
      replaced(R"(["s"])", R"("s")"),
      replaced(R"("mode":"m")", "\"mode\":\"\xFF\""),
  };
  for (const std::string& text : cases)
    expectZrmError([&] { ZrmModel::decodeHeader(text); }, ZrmError::Kind::badHeader,
                   ".zrm header unreadable");
}

TEST(ZrmModel, DamagedFilesFailWithTheirOwnError) {
  using Kind = ZrmError::Kind;
  const Bytes payload = ZrmModel::serialize(richLexicon());
  const Bytes compressed = platform::lzfse().compress(payload);
  const std::string json = headerFor(compressed);
  const Bytes good = fileOf(json, compressed);
  ASSERT_EQ(ZrmModel::decode(good).lexicon, richLexicon());

  std::string upper = ZrmModel::sha256(compressed);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string upperJson = json;
  upperJson.replace(upperJson.find(ZrmModel::sha256(compressed)), 64, upper);

  Bytes flipped = good;
  flipped.at(flipped.size() - 1) ^= 0x01;
  Bytes longHeader = good;
  longHeader[4] = static_cast<std::uint8_t>(good.size()); // L > what follows
  longHeader[5] = longHeader[6] = 0;
  longHeader[7] = 0;
  Bytes extra = payload;
  extra.push_back(0);
  std::string noCounts = json;
  noCounts.replace(noCounts.find(R"("counts":{"ngram":0},)"), 21, "");
  const Bytes notLzfse = bytesOf("definitely not a stream");

  testing_support::expectEachRejected(
      {
          {"empty file", {}, Kind::badMagic, "not a .zrm file"},
          {"magic and zero length only", bytesOf(std::string("ZRM1\0\0\0\0", 8)), Kind::badMagic,
           "not a .zrm file"},
          {"last magic byte differs", fileOf(json, compressed, "ZRM2"), Kind::badMagic, "not a .zrm file"},
          {"header length past the end", longHeader, Kind::badHeader, ".zrm header unreadable"},
          {"header without counts", fileOf(noCounts, compressed), Kind::badHeader, ".zrm header unreadable"},
          {"version 2 with a wrong digest", fileOf(headerFor(notLzfse, 2), compressed),
           Kind::unsupportedVersion, ".zrm format version 2 not supported"},
          {"version 0", fileOf(headerFor(compressed, 0), compressed), Kind::unsupportedVersion,
           ".zrm format version 0 not supported"},
          {"digest in upper case", fileOf(upperJson, compressed), Kind::checksumMismatch,
           ".zrm checksum mismatch (file damaged)"},
          {"one flipped payload byte", flipped, Kind::checksumMismatch,
           ".zrm checksum mismatch (file damaged)"},
          {"payload that is no stream", fileOf(headerFor(notLzfse), notLzfse), Kind::compression,
           ".zrm (de)compression failed"},
          {"empty payload", fileOf(headerFor({}), {}), Kind::compression, ".zrm (de)compression failed"},
          {"an extra decompressed byte", fileAround(extra), Kind::badHeader, ".zrm header unreadable"},
          {"payload one byte short", fileAround(Bytes(payload.begin(), payload.end() - 1)), Kind::badHeader,
           ".zrm header unreadable"},
      },
      [](std::span<const std::uint8_t> file) { ZrmModel::decode(file); });
}

TEST(ZrmModel, EveryTruncationFailsWithTheErrorOfItsStep) {
  const Bytes good = ZrmModel::pack(richLexicon(), "m", {}, "v", kCreated).file;
  std::size_t headerEnd = 8 + (good[4] | good[5] << 8 | good[6] << 16 | std::size_t(good[7]) << 24);
  for (std::size_t n = 0; n < good.size(); ++n) {
    Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    ZrmError::Kind expected = n < 9           ? ZrmError::Kind::badMagic
                              : n < headerEnd ? ZrmError::Kind::badHeader
                                              : ZrmError::Kind::checksumMismatch;
    try {
      ZrmModel::decode(cut);
      ADD_FAILURE() << "length " << n << " read";
    } catch (const ZrmError& error) {
      EXPECT_EQ(error.kind(), expected) << "length " << n;
    }
  }
  // Past the digest, every cut of the decompressed payload is a bad header too.
  const Bytes payload = ZrmModel::serialize(richLexicon());
  for (std::size_t n = 0; n < payload.size(); ++n)
    EXPECT_THROW(ZrmModel::parse(std::span(payload).first(n)), ZrmError) << n;
}

TEST(ZrmModel, ReadHeaderIgnoresTheDigestAndTheVersion) {
  TempDir dir;
  writeBytes(dir / "model.zrm", fileOf(headerFor(bytesOf("x"), 7), bytesOf("not even compressed")));
  ZrmModel::Header header = ZrmModel::readHeader(dir / "model.zrm");
  EXPECT_EQ(header.formatVersion, 7);
  EXPECT_EQ(header.mode, "full");
  expectZrmError([&] { ZrmModel::read(dir / "model.zrm"); }, ZrmError::Kind::unsupportedVersion,
                 ".zrm format version 7 not supported");
}

TEST(ZrmModel, EmptyLexiconRoundTripsWithZeroCounts) {
  TempDir dir;
  Lexicon empty;
  empty.timings = Timings::defaults();
  ZrmModel::Header header = ZrmModel::write(empty, "", {}, "", dir / "model.zrm");
  for (const auto& [key, value] : header.counts) EXPECT_EQ(value, 0) << key;
  EXPECT_EQ(header.counts.size(), 6u);
  EXPECT_EQ(ZrmModel::read(dir / "model.zrm").lexicon, empty);
}

TEST(ZrmModel, ReaderRecomputesTheLongestNgram) {
  Lexicon lex;
  lex.ngrams = {{"a", 1}, {"abc", 2}, {"ab", 3}};
  lex.maxNgramLength = 99;
  Lexicon back = ZrmModel::parse(ZrmModel::serialize(lex));
  EXPECT_EQ(back.maxNgramLength, 3);
  EXPECT_EQ(back.ngrams, lex.ngrams);
  lex.ngrams.clear();
  EXPECT_EQ(ZrmModel::parse(ZrmModel::serialize(lex)).maxNgramLength, 0);
}

TEST(ZrmModel, TimingsOutsideTheUnsignedFieldsAreClamped) {
  Lexicon lex;
  lex.timings = {-5, 4294967296LL, 4294967295LL, std::numeric_limits<std::int64_t>::min(), 7, true};
  Timings back = ZrmModel::parse(ZrmModel::serialize(lex)).timings;
  EXPECT_EQ(back, (Timings{0, 4294967295LL, 4294967295LL, 0, 7, true}));
}

TEST(ZrmModel, RepeatedEntriesKeepTheLastAndWordKeysComeOutComposed) {
  ByteWriter w;
  w.string("v");
  w.count(2); // languages: id 1 twice
  w.u32(1);
  w.string("ru-en");
  w.u32(1);
  w.string("uk-en");
  w.count(2); // ngrams: "ab" twice
  for (std::uint32_t set : {5u, 6u}) {
    w.bytes(bytesOf("ab"));
    w.u32(set);
  }
  w.count(2); // feature sets: 9 twice
  w.u32(9);
  w.count(0);
  w.u32(9);
  w.count(1);
  w.u32(1);
  w.u32(0xFFFFFFFF); // weight -1
  w.u8(2);           // any non-zero byte is true
  w.u8(0);
  w.u8(0);
  w.count(0); // autocorrect
  w.count(2); // words: "ёж" decomposed, then composed
  w.string("е\xCC\x88ж");
  w.string("first");
  w.string("ёж");
  w.string("second");
  w.count(1); // user rules: decomposed only
  w.string("е\xCC\x88");
  w.string("keep");
  w.count(0); // app patterns
  w.strings({});
  w.strings({"t"});
  for (int i = 0; i < 5; ++i) w.u32(i);
  w.u8(0);

  Lexicon lex = ZrmModel::parse(w.data());
  EXPECT_EQ(lex.languages, (std::map<std::uint32_t, std::string>{{1, "uk-en"}}));
  EXPECT_EQ(lex.ngrams.at("ab"), 6u);
  EXPECT_EQ(lex.maxNgramLength, 2);
  ASSERT_EQ(lex.featureSets.at(9).size(), 1u);
  EXPECT_EQ(lex.featureSets.at(9)[0], (Feature{1, -1, true, false, false}));
  EXPECT_EQ(lex.words, (StringMap<std::string>{{"ёж", "second"}}));
  EXPECT_EQ(lex.userRules, (StringMap<std::string>{{"ё", "keep"}}));
  EXPECT_EQ(lex.terminals, std::vector<std::string>{"t"});
  EXPECT_EQ(lex.timings, (Timings{0, 1, 2, 3, 4, false}));
}

TEST(ZrmModel, CountsBeyondTheDataAreBadHeaders) {
  for (std::size_t padding : {std::size_t{64}, std::size_t{1} << 21}) {
    ByteWriter w;
    w.string("");
    w.count(0);
    w.count(1u << 20); // a million n-grams announced; the zero bytes after hold empty keys at most
    Bytes payload = w.take();
    payload.resize(payload.size() + padding, 0);
    expectZrmError([&] { ZrmModel::parse(payload); }, ZrmError::Kind::badHeader, ".zrm header unreadable");
  }
}

TEST(ZrmModel, TheSameLexiconAlwaysWritesTheSameOrderedSections) {
  Lexicon lex = richLexicon();
  Lexicon copy;
  // Built in another insertion order.
  copy = lex;
  copy.words.clear();
  copy.words.rehash(64);
  for (const char* w : {"ёж", "hello", "привет"}) copy.words.emplace(w, lex.words.at(w));
  copy.featureSets.clear();
  copy.ngrams.clear();
  copy.autocorrect.clear();
  copy.appPatterns.clear();
  lex.featureSets.clear();
  lex.ngrams.clear();
  lex.autocorrect.clear();
  lex.appPatterns.clear();
  EXPECT_EQ(ZrmModel::serialize(copy), ZrmModel::serialize(lex));
}

TEST(ZrmModel, FailedWritesLeaveTheOldFile) {
  TempDir dir;
  auto path = dir / "model.zrm";
  ZrmModel::write(richLexicon(), "old", {}, "1", path);
  const Bytes before = readFile(path);
  FailingCompression failing;
  expectZrmError(
      [&] { ZrmModel::write(Lexicon{}, "new", {}, "2", path, platform::SystemClock::shared(), failing); },
      ZrmError::Kind::compression, ".zrm (de)compression failed");
  EXPECT_THROW(ZrmModel::write(Lexicon{}, "new", {"\xFF"}, "2", path), HeaderEncodingError);
  EXPECT_EQ(readFile(path), before);
  expectZrmError([&] { ZrmModel::decode(before, failing); }, ZrmError::Kind::compression,
                 ".zrm (de)compression failed");
}

TEST(ZrmModel, AMissingFileIsTheFileSystemsError) {
  TempDir dir;
  EXPECT_THROW(ZrmModel::read(dir / "absent.zrm"), std::system_error);
  EXPECT_THROW(ZrmModel::readHeader(dir / "absent.zrm"), std::system_error);
}
