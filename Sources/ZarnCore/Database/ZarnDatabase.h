// The SQLite store: one object owns one connection to the database file, which holds the imported
// base dictionary and everything the user made (words, word rules, application exceptions, the
// correction journal, metadata such as the learned weights). The connection is opened in
// write-ahead-log mode with foreign keys on, the schema is created when missing, and the
// connection closes when the object goes away. Outside text only ever reaches SQL as a bound
// parameter. Every failure throws DatabaseError (see DatabaseError.h); an object is used from one
// thread at a time. Shared by reference count (std::shared_ptr) by its users.
//
// Two processes (the application and the tool) write the same file: a statement that meets the
// other's lock waits up to the connection's busy timeout before it fails.
//
// Our databases carry `applicationId` in their header (PRAGMA application_id). A new database gets
// it; an unmarked one that holds every table of ours is one of ours from before the mark and gets
// it on its first writable open. Any other SQLite file is refused (DatabaseError::foreign) and
// left as it was: no table is ever added to it.
#pragma once

#include "Database/DatabaseError.h"
#include "Feedback/FeedbackEvent.h"
#include "Import/ImportedBase.h"
#include "Model/LearnedWeights.h"
#include "Model/Lexicon.h"
#include "Rules/AppPolicy.h"
#include "Text/StringMap.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace zarn {

class ZarnDatabase {
public:
  static constexpr std::int64_t schemaVersion = 1;
  // The tool waits for the application's short writes; the application writes from the key path
  // and must never stall typing for long.
  static constexpr std::chrono::milliseconds toolBusyTimeout{5000};
  static constexpr std::chrono::milliseconds applicationBusyTimeout{50};
  // "VLQN" as a big-endian 32-bit number.
  static constexpr std::int32_t applicationId = 0x564C514E;

  // A read-only connection never writes the file (no schema, no mark, no journal mode), so it
  // works where the file or its folder cannot be written.
  enum class Access { readWrite, readOnly };

  // A statement parameter: an integer, a real, UTF-8 text (bound up to its first NUL) or a blob
  // (an empty one stays an empty blob, never NULL).
  class Value {
  public:
    static Value integer(std::int64_t value) { return Value(value); }
    static Value real(double value) { return Value(value); }
    static Value text(std::string value) { return Value(std::move(value)); }
    static Value blob(Bytes value) { return Value(std::move(value)); }
    const std::variant<std::int64_t, double, std::string, Bytes>& get() const { return value_; }

  private:
    template <class T> explicit Value(T value) : value_(std::move(value)) {}
    std::variant<std::int64_t, double, std::string, Bytes> value_;
  };
  using Row = std::vector<Value>;

  // A compiled statement; finalized when it goes away.
  class Statement {
  public:
    Statement(Statement&& other) noexcept : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    ~Statement();

    void bind(std::span<const Value> values);
    void bindInteger(int index, std::int64_t value);
    void bindText(int index, std::string_view text);
    void bindBlob(int index, std::span<const std::uint8_t> bytes);
    // Steps once: true on a row, false when done; anything else throws the engine's message.
    bool step();
    void reset();

    // Columns of the current row (0-based).
    std::string text(int column) const;
    std::int64_t integer(int column) const;
    double real(int column) const;
    Bytes blob(int column) const;
    // The blob's bytes without a copy, valid until the next step.
    std::span<const std::uint8_t> blobView(int column) const;

  private:
    friend class ZarnDatabase;
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    sqlite3* db_;
    sqlite3_stmt* stmt_;
  };

  // The default location of the database file (see Platform/DataLocation.h), computed afresh on
  // every call. Its folder also holds model.zrm and open.zro.
  static std::filesystem::path defaultURL();

  // Opens the database at `url` (made absolute). With `create` false a missing or empty file
  // throws DatabaseError::notFound and nothing is created. Creates the parent folders (their
  // failure throws std::filesystem::filesystem_error), the file when allowed, and any missing
  // table. `Access::readOnly` creates nothing (`create` is ignored); in a folder where the
  // write-ahead log's index cannot be made it reads the file as it stands, when no log is pending.
  ZarnDatabase(const std::filesystem::path& url, bool create, std::chrono::milliseconds busyTimeout,
               Access access = Access::readWrite);
  ~ZarnDatabase();
  ZarnDatabase(const ZarnDatabase&) = delete;
  ZarnDatabase& operator=(const ZarnDatabase&) = delete;

  // --- Statements ---
  void exec(const std::string& sql);
  Statement prepare(const std::string& sql);
  void bind(Statement& statement, std::span<const Value> values) { statement.bind(values); }
  // Runs one statement once per row, compiled once. Rows before a failing row stay written unless
  // the caller's transaction rolls back.
  void batch(const std::string& sql, const std::vector<Row>& rows);

  // --- Words, rules, exceptions, journal, metadata ---
  void addWords(const std::vector<std::string>& words, std::string_view lang, std::int64_t freq);
  void setUserRule(std::string_view word, std::string_view action);
  void removeUserRule(std::string_view word);
  StringMap<std::string> userRules();
  void setAppException(std::string_view bundleID, std::optional<AppPolicy> policy);
  StringMap<AppPolicy> appExceptions();
  void addFeedback(const FeedbackEvent& event);
  // The journal, or the journal of one word, oldest first.
  std::vector<FeedbackEvent> feedback(std::optional<std::string_view> word = std::nullopt);
  // How many events feedback() gives, counted in the store without reading them.
  std::int64_t feedbackCount();
  // The newest `limit` events of the journal (as feedback() reads them), newest first.
  std::vector<FeedbackEvent> recentFeedback(std::int64_t limit);
  void clearFeedback();
  std::optional<std::string> meta(std::string_view key);
  void setMeta(std::string_view key, std::string_view value);
  void deleteMeta(std::string_view key);
  std::optional<LearnedWeights> learnedWeights();
  // Also throws LearnedWeightsEncodingError, and then writes nothing.
  void setLearnedWeights(const std::optional<LearnedWeights>& weights);
  std::vector<std::pair<std::string, std::int64_t>> counts();

  // --- Base dictionary ---
  // Replaces every row of an earlier base import, in one transaction; the user's data stays.
  void importBase(const ImportedBase& base);
  Lexicon loadLexicon(bool includeBase);

private:
  // Runs `sql` with `params` and hands every row to `onRow`.
  template <class OnRow> void query(const std::string& sql, std::span<const Value> params, OnRow&& onRow);
  // Runs `sql` once for each of `count` rows, after `bindRow(statement, i)` bound row i.
  template <class BindRow> void batchRows(const std::string& sql, std::size_t count, BindRow&& bindRow);
  template <class Work> void transaction(Work&& work);
  void open(const std::filesystem::path& path, bool create, bool readOnly, bool immutable);
  static void keepPrivate(const std::filesystem::path& path);
  // Refuses a database that is not ours; gives ours its missing tables and its mark.
  void adopt(const std::filesystem::path& path, bool create, bool readOnly);
  std::int64_t pragmaInteger(const char* sql);
  // The extended result code of a first read of the file.
  int firstReadResult();
  void close() noexcept;

  sqlite3* db_ = nullptr;
};

} // namespace zarn
