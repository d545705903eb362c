#include "Bytes/ByteWriter.h"
#include "Model/OpenModelFile.h"
#include "Model/ZrmError.h"
#include "Support/TestPaths.h"
#include "Support/ZrmExpectations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <system_error>

using namespace zarn;
using Script = LayoutMap::Script;
using Bytes = std::vector<std::uint8_t>;
using testing_support::expectZrmError;
using testing_support::TempDir;

namespace {

OpenModel sampleModel() {
  OpenModel model = OpenModel::fromLists({{"привет", 40}, {"мир", 25}, {"ёж", 30}, {"дом", 3}},
                                         {{"hello", 50}, {"world", 21}, {"the", 900}},
                                         {"FrequencyWords 2018 ru_50k (CC BY-SA 4.0)", "en/x"}, 20);
  model.models[Script::latin].counts["q"] = -0.0f; // weights survive bit for bit
  model.forms[Script::cyrillic] = WordSet::fromWords(std::vector<std::string>{"кошка", "кошки", "ёлка"});
  model.forms[Script::latin] = WordSet::fromWords(std::vector<std::string>{"дом"});
  return model;
}

Bytes compressed(std::string_view magic, const Bytes& payload) {
  ByteWriter w;
  w.raw({reinterpret_cast<const std::uint8_t*>(magic.data()), magic.size()});
  w.raw(platform::lzfse().compress(payload));
  return w.take();
}

// One script's section: alphabet, total bits, grams and words.
void section(ByteWriter& w, std::uint32_t alphabet, float total,
             const std::vector<std::pair<std::string, float>>& grams = {},
             const std::vector<std::pair<std::string, std::uint32_t>>& words = {}) {
  w.u32(alphabet);
  w.u32(std::bit_cast<std::uint32_t>(total));
  w.count(grams.size());
  for (const auto& [gram, weight] : grams) {
    w.string(gram);
    w.u32(std::bit_cast<std::uint32_t>(weight));
  }
  w.count(words.size());
  for (const auto& [word, count] : words) {
    w.string(word);
    w.u32(count);
  }
}

Bytes twoSections(std::uint32_t alphabet = 3, float total = 2.5f) {
  ByteWriter w;
  w.strings({"src"});
  section(w, alphabet, total, {{"а", 1.5f}}, {{"да", 7}});
  section(w, 2, 1.0f, {{"a", 1.0f}}, {{"a", 1}});
  return w.take();
}

} // namespace

TEST(OpenModelFile, WriteThenReadGivesTheSameModel) {
  TempDir dir;
  OpenModel model = sampleModel();
  OpenModelFile::write(model, dir / "open.zro");
  OpenModel back = OpenModelFile::read(dir / "open.zro");
  EXPECT_EQ(back, model);
  for (Script script : {Script::cyrillic, Script::latin})
    EXPECT_TRUE(back.models.at(script).sameBits(model.models.at(script)));
  EXPECT_EQ(back.forms.at(Script::cyrillic).count(), 3u);
  EXPECT_TRUE(back.forms.at(Script::latin).contains("дом")); // a set stored under latin stays there

  Bytes file = testing_support::readFile(dir / "open.zro");
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "ZRO2");
}

TEST(OpenModelFile, VersionOneHasNoFormSetsAndVersionTwoNeedsTheCount) {
  OpenModel plain = sampleModel();
  plain.forms.clear();
  Bytes payload = OpenModelFile::serialize(plain);
  ASSERT_EQ(payload.back(), 0); // k = 0
  EXPECT_EQ(OpenModelFile::decode(compressed("ZRO2", payload)), plain);

  Bytes v1(payload.begin(), payload.end() - 1);
  OpenModel old = OpenModelFile::decode(compressed("ZRO1", v1));
  EXPECT_EQ(old, plain);
  EXPECT_TRUE(old.forms.empty());
  expectZrmError([&] { OpenModelFile::decode(compressed("ZRO2", v1)); }, ZrmError::Kind::badHeader,
                 ".zrm header unreadable");
  // Bytes after the last field are ignored, in both versions.
  payload.insert(payload.end(), {9, 9, 9});
  EXPECT_EQ(OpenModelFile::decode(compressed("ZRO2", payload)), plain);
  EXPECT_EQ(OpenModelFile::decode(compressed("ZRO1", payload)), plain);
}

TEST(OpenModelFile, ScriptBytesOtherThanOneAreLatinAndALaterSetReplaces) {
  WordSet a = WordSet::fromWords(std::vector<std::string>{"а"});
  WordSet b = WordSet::fromWords(std::vector<std::string>{"б"});
  WordSet c = WordSet::fromWords(std::vector<std::string>{"в"});
  ByteWriter w;
  w.raw(twoSections());
  w.u8(3);
  w.u8(7);
  a.write(w);
  w.u8(1);
  b.write(w);
  w.u8(2);
  c.write(w);
  OpenModel model = OpenModelFile::decode(compressed("ZRO2", w.data()));
  EXPECT_EQ(model.forms.size(), 2u);
  EXPECT_EQ(model.forms.at(Script::cyrillic), b);
  EXPECT_EQ(model.forms.at(Script::latin), c);
  EXPECT_EQ(model.frequency.at(Script::cyrillic).at("да"), 7);
  EXPECT_EQ(model.models.at(Script::cyrillic).alphabet, 3);
  EXPECT_EQ(model.models.at(Script::cyrillic).total, 2.5f);
}

TEST(OpenModelFile, ValuesOutsideTheFieldsAreHeldAtTheNearerEnd) {
  OpenModel model;
  model.frequency[Script::cyrillic] = {{"много", 4294967296LL}, {"мало", -3}, {"ровно", 4294967295LL}};
  model.models[Script::latin] = CharLanguageModel({{"a", 1.0f}}, 1.0f, std::int64_t{1} << 40);
  model.models[Script::cyrillic] = CharLanguageModel({}, 0.0f, 0);
  OpenModel back = OpenModelFile::parse(OpenModelFile::serialize(model), true);
  EXPECT_EQ(back.frequency.at(Script::cyrillic),
            (StringMap<std::int64_t>{{"много", 4294967295LL}, {"мало", 0}, {"ровно", 4294967295LL}}));
  EXPECT_EQ(back.models.at(Script::latin).alphabet, 4294967295LL);
  EXPECT_EQ(back.models.at(Script::cyrillic).alphabet, 1);
}

TEST(OpenModelFile, MissingTablesAndModelsAreWrittenEmptyAndReadBackEmpty) {
  OpenModel model;
  model.models[Script::cyrillic] = CharLanguageModel({{"я", 2.0f}}, 2.0f, 2);
  model.frequency[Script::latin] = {{"yes", 5}};
  OpenModel back = OpenModelFile::parse(OpenModelFile::serialize(model), true);
  EXPECT_TRUE(back.frequency.at(Script::cyrillic).empty());
  EXPECT_EQ(back.frequency.at(Script::latin), model.frequency.at(Script::latin));
  EXPECT_EQ(back.models.at(Script::latin), CharLanguageModel());
  EXPECT_EQ(back.models.at(Script::latin).alphabet, 1);
  EXPECT_EQ(back.models.at(Script::cyrillic), model.models.at(Script::cyrillic));
  EXPECT_TRUE(back.forms.empty());
}

TEST(OpenModelFile, DamagedFilesFailWithTheirOwnError) {
  using Kind = ZrmError::Kind;
  ByteWriter badUtf8;
  badUtf8.strings({});
  section(badUtf8, 2, 1.0f, {{"\xFF", 1.0f}});
  section(badUtf8, 2, 1.0f);
  badUtf8.u8(0);
  ByteWriter badSet;
  badSet.raw(twoSections());
  badSet.u8(1);
  badSet.u8(1);
  badSet.count(5); // five words announced, no blocks
  badSet.count(0);
  ByteWriter longGram;
  longGram.strings({});
  longGram.u32(2);
  longGram.u32(0);
  longGram.count(1);
  longGram.count(1000); // a gram longer than the data
  auto withByte = [](Bytes payload) {
    payload.push_back(0);
    return payload;
  };
  Bytes padded = OpenModelFile::encode(sampleModel());
  padded.push_back(0);
  testing_support::expectEachRejected(
      {
          {"empty file", {}, Kind::badMagic, "not a .zrm file"},
          {"three bytes", {'Z', 'R', 'O'}, Kind::badMagic, "not a .zrm file"},
          {"another magic", compressed("ZRO3", withByte(twoSections())), Kind::badMagic, "not a .zrm file"},
          {"a packaged model's magic", compressed("ZRM1", withByte(twoSections())), Kind::badMagic,
           "not a .zrm file"},
          {"magic alone", {'Z', 'R', 'O', '2'}, Kind::compression, ".zrm (de)compression failed"},
          {"not a stream",
           {'Z', 'R', 'O', '2', 1, 2, 3, 4, 5},
           Kind::compression,
           ".zrm (de)compression failed"},
          {"a byte after the stream", padded, Kind::compression, ".zrm (de)compression failed"},
          {"alphabet 0", compressed("ZRO2", withByte(twoSections(0))), Kind::badHeader,
           ".zrm header unreadable"},
          {"negative total", compressed("ZRO2", withByte(twoSections(3, -1.0f))), Kind::badHeader,
           ".zrm header unreadable"},
          {"infinite total", compressed("ZRO2", withByte(twoSections(3, INFINITY))), Kind::badHeader,
           ".zrm header unreadable"},
          {"total not a number", compressed("ZRO2", withByte(twoSections(3, NAN))), Kind::badHeader,
           ".zrm header unreadable"},
          {"gram not UTF-8", compressed("ZRO2", badUtf8.data()), Kind::badHeader, ".zrm header unreadable"},
          {"bad word set", compressed("ZRO2", badSet.data()), Kind::badHeader, ".zrm header unreadable"},
          {"gram past the end", compressed("ZRO2", longGram.data()), Kind::badHeader,
           ".zrm header unreadable"},
      },
      [](std::span<const std::uint8_t> file) { OpenModelFile::decode(file); });
}

TEST(OpenModelFile, EveryTruncationFailsAndNeverYieldsAPartialModel) {
  const Bytes file = OpenModelFile::encode(sampleModel());
  for (std::size_t n = 0; n < file.size(); ++n) {
    Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
    try {
      OpenModelFile::decode(cut);
      ADD_FAILURE() << "length " << n << " read";
    } catch (const ZrmError& error) {
      if (n < 4)
        EXPECT_EQ(error.kind(), ZrmError::Kind::badMagic) << n;
      else
        EXPECT_THAT(error.kind(), testing::AnyOf(ZrmError::Kind::compression, ZrmError::Kind::badHeader))
            << n;
    }
  }
  // Cuts of the payload itself, each properly compressed, reach the parser.
  const Bytes payload = OpenModelFile::serialize(sampleModel());
  for (std::size_t n = 0; n < payload.size(); ++n)
    EXPECT_THROW(OpenModelFile::parse(std::span(payload).first(n), true), ZrmError) << n;
}

TEST(OpenModelFile, DiskFailuresAreTheFileSystemsErrors) {
  TempDir dir;
  EXPECT_THROW(OpenModelFile::read(dir / "absent.zro"), std::system_error);
  // The folder is not created for the open model file.
  EXPECT_THROW(OpenModelFile::write(sampleModel(), dir.path() / "none" / "open.zro"), std::system_error);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "none"));
}

TEST(OpenModelFile, DefaultLocationIsBesideTheDatabase) {
  const char* old = std::getenv("VELLOQUIN_DB");
  std::string saved = old ? old : "";
  setenv("VELLOQUIN_DB", "/srv/data/v.sqlite", 1);
  EXPECT_EQ(OpenModelFile::defaultURL(), "/srv/data/open.zro");
  if (old)
    setenv("VELLOQUIN_DB", saved.c_str(), 1);
  else
    unsetenv("VELLOQUIN_DB");
}
