// Writes the seed inputs of the fuzz targets from real files: a data folder made by the tool from
// the project's default data, cut down (see make-seeds.sh), and the project's own files. Each
// seed is "real-<name>" in Fuzz/corpus/<target>/; seeds made by hand stay as they are. A target
// whose first byte picks a way in gets one seed per way.
//
// Usage: make-fuzz-seeds <data folder> <project folder> <corpus folder>
#include "Bytes/ByteWriter.h"
#include "Import/TrieBuilder.h"
#include "Model/EvalCases.h"
#include "Model/OpenModelFile.h"
#include "Model/ZrmModel.h"
#include "Platform/FileSystem.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

fs::path corpus;

Bytes read(const fs::path& path) { return platform::SystemFileSystem::shared().readFile(path); }

std::string text(const fs::path& path) {
  Bytes bytes = read(path);
  return {bytes.begin(), bytes.end()};
}

// The first `lines` lines of a text file.
std::string head(const fs::path& path, std::size_t lines) {
  const std::string all = text(path);
  std::size_t end = 0;
  for (std::size_t i = 0; i < lines && end != std::string::npos; ++i) end = all.find('\n', end + (i ? 1 : 0));
  return all.substr(0, end == std::string::npos ? all.size() : end + 1);
}

void seed(const std::string& target, const std::string& name, const void* data, std::size_t size) {
  fs::create_directories(corpus / target);
  std::ofstream(corpus / target / ("real-" + name), std::ios::binary)
      .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}
void seed(const std::string& target, const std::string& name, std::string_view bytes) {
  seed(target, name, bytes.data(), bytes.size());
}
void seed(const std::string& target, const std::string& name, const Bytes& bytes) {
  seed(target, name, bytes.data(), bytes.size());
}
// A seed for a target whose first byte picks the way in.
void seed(const std::string& target, const std::string& name, std::uint8_t way, const Bytes& bytes) {
  Bytes input{way};
  input.insert(input.end(), bytes.begin(), bytes.end());
  seed(target, name, input);
}

std::string learnedWeightsJson(const fs::path& database) {
  sqlite3* db = nullptr;
  std::string json;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT value FROM meta WHERE key = 'learned_weights'", -1, &statement, nullptr);
    if (statement && sqlite3_step(statement) == SQLITE_ROW)
      json = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return json;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: make-fuzz-seeds <data folder> <project folder> <corpus folder>\n";
    return 2;
  }
  const fs::path data = argv[1], project = argv[2];
  corpus = argv[3];
  const fs::path lists = data / "corpus";
  try {
    // The open model: the whole file, its payload parsed directly, and the payload compressed by
    // the target; its compressed stream and its Russian form set for the codec and the word set.
    const Bytes openFile = read(data / "open.zro");
    const zarn::OpenModel open = zarn::OpenModelFile::decode(openFile);
    const Bytes openPayload = zarn::OpenModelFile::serialize(open);
    seed("open_model", "file", 0, openFile);
    seed("open_model", "payload", 1, openPayload);
    seed("open_model", "compressed", 3, openPayload);
    seed("lzfse_decode", "open-stream", Bytes(openFile.begin() + 4, openFile.end()));
    if (auto forms = open.forms.find(zarn::LayoutMap::Script::cyrillic); forms != open.forms.end()) {
      zarn::ByteWriter set;
      forms->second.write(set);
      seed("word_set", "forms", set.data());
    }

    // The packaged model: whole, its payload (parsed, and wrapped by the target), its header.
    const Bytes zrmFile = read(data / "model.zrm");
    const zarn::ZrmModel::Parts parts = zarn::ZrmModel::split(zrmFile);
    const Bytes zrmPayload = zarn::ZrmModel::serialize(zarn::ZrmModel::decode(zrmFile).lexicon);
    const std::string header = zarn::ZrmModel::encodeHeader(parts.header);
    seed("zrm_model", "file", 0, zrmFile);
    seed("zrm_model", "payload", 1, zrmPayload);
    seed("zrm_model", "wrapped", 2, zrmPayload);
    seed("zrm_model", "header", 3, Bytes(header.begin(), header.end()));
    seed("lzfse_decode", "zrm-stream", Bytes(parts.payload.begin(), parts.payload.end()));

    // Byte-level readers: a script length byte, then real binary data.
    seed("byte_reader", "open-payload", 64, Bytes(openPayload.begin(), openPayload.begin() + std::min<std::size_t>(openPayload.size(), 65536)));
    seed("byte_reader", "zrm-payload", 64, zrmPayload);
    seed("lzfse_roundtrip", "open-payload", Bytes(openPayload.begin(), openPayload.begin() + std::min<std::size_t>(openPayload.size(), 131072)));
    seed("lzfse_roundtrip", "ru-list", head(lists / "ru_50k.txt", 3000));

    // The base dictionary file the build makes, and a trie of real words as the file holds one.
    seed("base_reader", "default-base", read(data / "default-base.vbase"));
    zarn::TrieBuilder trie;
    std::uint32_t value = 0;
    const std::string words = head(lists / "ru_words.txt", 2000) + head(lists / "hunspell" / "en_raw.txt", 2000);
    for (std::size_t start = 0, end; start < words.size(); start = end + 1) {
      end = words.find('\n', start);
      if (end == std::string::npos) end = words.size();
      if (end > start) trie.add(std::string_view(words).substr(start, end - start), value++);
    }
    seed("trie", "words", zarn::TrieBuilder::block(trie.build()));

    // Text files: frequency lists, word lists, form lists and case files.
    seed("frequency_list", "ru", head(lists / "ru_50k.txt", 3000));
    seed("frequency_list", "en", head(lists / "en_50k.txt", 3000));
    seed("word_list", "ru-words", head(lists / "ru_words.txt", 3000));
    seed("word_list", "en-words", head(lists / "hunspell" / "en_raw.txt", 3000));
    seed("tool_list_formats", "ru-forms", head(lists / "hunspell" / "ru_raw.txt", 5000));
    seed("tool_list_formats", "cases", text(project / "eval" / "cases.tsv"));
    seed("eval_cases", "cases", text(project / "eval" / "cases.tsv"));

    // The learned weights `train` stored, and the dates of the files' headers.
    const std::string weights = learnedWeightsJson(data / "velloquin.sqlite");
    if (!weights.empty()) seed("learned_weights", "trained", weights);
    seed("iso8601", "model-version", parts.header.modelVersion);
    seed("iso8601", "offset", std::string_view("2025-01-31T12:30:00+03:00"));

    // Words of the case file, each typed as it stands, after a word of each script and none.
    const std::vector<zarn::EvalCase> cases = zarn::EvalCases::parse(text(project / "eval" / "cases.tsv"));
    for (std::size_t i = 0; i < cases.size() && i < 48; i += 3) {
      const std::string& word = cases[i].typed;
      seed("classify", "case-" + std::to_string(i), static_cast<std::uint8_t>(i % 8), Bytes(word.begin(), word.end()));
    }
  } catch (const std::exception& error) {
    std::cerr << "make-fuzz-seeds: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
