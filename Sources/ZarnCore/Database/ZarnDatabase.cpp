#include "Database/ZarnDatabase.h"

#include "Platform/DataLocation.h"
#include "Text/Unicode.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <string_view>
#include <system_error>
#include <unordered_map>

namespace zarn {

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS language(id INTEGER PRIMARY KEY, pair TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS ngram(key BLOB PRIMARY KEY, set_id INTEGER NOT NULL, source TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS feature(set_id INTEGER NOT NULL, lang_id INTEGER NOT NULL, weight INTEGER NOT NULL,
  known INTEGER NOT NULL, case_sensitive INTEGER NOT NULL, double_caps INTEGER NOT NULL, source TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS feature_set ON feature(set_id);
CREATE TABLE IF NOT EXISTS autocorrect(pattern BLOB PRIMARY KEY, replacement TEXT NOT NULL,
  case_sensitive INTEGER NOT NULL, flag INTEGER NOT NULL, source TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS app_pattern(pattern TEXT NOT NULL, set_id INTEGER NOT NULL, source TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS app_tag(set_id INTEGER NOT NULL, tag INTEGER NOT NULL, source TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS app_profile(name TEXT PRIMARY KEY, kind TEXT NOT NULL, source TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS timing(key TEXT PRIMARY KEY, value INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS word(word TEXT NOT NULL, lang TEXT NOT NULL, freq INTEGER NOT NULL DEFAULT 0,
  source TEXT NOT NULL, PRIMARY KEY(word, lang));
CREATE TABLE IF NOT EXISTS user_rule(word TEXT PRIMARY KEY, action TEXT NOT NULL CHECK(action IN ('keep', 'switch')));
CREATE TABLE IF NOT EXISTS app_exception(bundle_id TEXT PRIMARY KEY,
  policy TEXT NOT NULL CHECK(policy IN ('normal', 'manual', 'off')));
CREATE TABLE IF NOT EXISTS feedback(id INTEGER PRIMARY KEY, ts REAL NOT NULL, word TEXT NOT NULL,
  converted TEXT NOT NULL, app TEXT NOT NULL, kind TEXT NOT NULL, expected TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS feedback_word ON feedback(word);
)sql";

// Every table of the schema; a database without the mark that holds them all is one of ours.
constexpr std::string_view kTables[] = {
    "meta",        "language", "ngram", "feature",   "autocorrect",   "app_pattern", "app_tag",
    "app_profile", "timing",   "word",  "user_rule", "app_exception", "feedback"};

// The tables a base import owns rows of, in the order they are cleared.
constexpr const char* kBaseTables[] = {"ngram",       "feature", "autocorrect",
                                       "app_pattern", "app_tag", "app_profile"};
constexpr const char* kCountedTables[] = {"ngram", "feature",   "autocorrect",   "app_pattern",
                                          "word",  "user_rule", "app_exception", "feedback"};

DatabaseError engineError(sqlite3* db) { return DatabaseError::sqlite(sqlite3_errmsg(db)); }

template <class Narrow> bool fits(std::int64_t value) {
  return value >= std::numeric_limits<Narrow>::min() && value <= std::numeric_limits<Narrow>::max();
}

std::int64_t bit(bool flag) { return flag ? 1 : 0; }

std::string nfcKey(std::string text) {
  return unicode::isTriviallyNFC(text) ? std::move(text) : unicode::nfc(text);
}

} // namespace

// --- Statement ---

ZarnDatabase::Statement::~Statement() {
  if (stmt_ != nullptr) sqlite3_finalize(stmt_);
}

void ZarnDatabase::Statement::bind(std::span<const Value> values) {
  int index = 1;
  for (const Value& value : values) {
    std::visit(
        [&](const auto& payload) {
          using T = std::decay_t<decltype(payload)>;
          if constexpr (std::is_same_v<T, std::int64_t>)
            bindInteger(index, payload);
          else if constexpr (std::is_same_v<T, double>) {
            if (int rc = sqlite3_bind_double(stmt_, index, payload); rc != SQLITE_OK && rc != SQLITE_RANGE)
              throw engineError(db_);
          } else if constexpr (std::is_same_v<T, std::string>)
            bindText(index, payload);
          else
            bindBlob(index, payload);
        },
        value.get());
    ++index;
  }
}

// A parameter beyond the statement's last is dropped, as the engine does; a value the engine
// refuses (too big, out of memory) fails rather than silently binding NULL.
void ZarnDatabase::Statement::bindInteger(int index, std::int64_t value) {
  if (int rc = sqlite3_bind_int64(stmt_, index, value); rc != SQLITE_OK && rc != SQLITE_RANGE)
    throw engineError(db_);
}

void ZarnDatabase::Statement::bindText(int index, std::string_view text) {
  text = text.substr(0, text.find('\0'));
  const char* data = text.data() != nullptr ? text.data() : "";
  if (int rc = sqlite3_bind_text64(stmt_, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      rc != SQLITE_OK && rc != SQLITE_RANGE)
    throw engineError(db_);
}

void ZarnDatabase::Statement::bindBlob(int index, std::span<const std::uint8_t> bytes) {
  // sqlite3_bind_blob with no bytes could bind NULL; an empty blob is bound explicitly.
  int rc = bytes.empty() ? sqlite3_bind_zeroblob(stmt_, index, 0)
                         : sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK && rc != SQLITE_RANGE) throw engineError(db_);
}

bool ZarnDatabase::Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw engineError(db_);
}

void ZarnDatabase::Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

std::string ZarnDatabase::Statement::text(int column) const {
  const unsigned char* raw = sqlite3_column_text(stmt_, column);
  if (raw == nullptr) return {};
  std::string_view view(reinterpret_cast<const char*>(raw)); // ends at the first NUL
  return unicode::isValidUtf8(view) ? std::string(view) : unicode::repairUtf8(view);
}

std::int64_t ZarnDatabase::Statement::integer(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

double ZarnDatabase::Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }

std::span<const std::uint8_t> ZarnDatabase::Statement::blobView(int column) const {
  const void* raw = sqlite3_column_blob(stmt_, column);
  int size = sqlite3_column_bytes(stmt_, column);
  if (raw == nullptr || size < 1) return {};
  return {static_cast<const std::uint8_t*>(raw), static_cast<std::size_t>(size)};
}

Bytes ZarnDatabase::Statement::blob(int column) const {
  auto view = blobView(column);
  return {view.begin(), view.end()};
}

// --- Connection ---

std::filesystem::path ZarnDatabase::defaultURL() { return platform::databasePath(); }

ZarnDatabase::ZarnDatabase(const std::filesystem::path& url, bool create,
                           std::chrono::milliseconds busyTimeout, Access access) {
  // Only an absolute file path reaches the engine: an empty or special name would otherwise open
  // a temporary or in-memory database that vanishes with the connection.
  if (url.empty()) throw DatabaseError::sqlite("cannot open an empty path");
  const bool readOnly = access == Access::readOnly;
  if (readOnly) create = false;
  std::filesystem::path path = std::filesystem::absolute(url);
  std::error_code error;
  // An empty file is an empty SQLite database: without `create` it is no database of ours yet.
  if (!create && (!std::filesystem::exists(path, error) || (std::filesystem::is_regular_file(path, error) &&
                                                            std::filesystem::file_size(path, error) == 0)))
    throw DatabaseError::notFound(path.string());
  if (!readOnly) platform::createPrivateFolders(path.parent_path());

  const auto milliseconds = std::clamp<std::int64_t>(busyTimeout.count(), 0, std::numeric_limits<int>::max());
  open(path, create, readOnly, false);
  // A read-only folder cannot hold the write-ahead log's index. With no log pending the file alone
  // is the whole database, and nobody can write it through that folder: read it as it stands.
  if (readOnly) {
    const int first = firstReadResult();
    // Without the index the engine cannot even open a file in log mode (it says CANTOPEN then); an
    // empty log holds nothing pending.
    const std::filesystem::path log = path.string() + "-wal";
    const bool nothingPending =
        !std::filesystem::exists(log, error) || std::filesystem::file_size(log, error) == 0;
    if ((first == SQLITE_READONLY_CANTINIT || first == SQLITE_READONLY_DIRECTORY ||
         (first & 0xff) == SQLITE_CANTOPEN) &&
        nothingPending) {
      close();
      open(path, create, readOnly, true);
    }
  }
  sqlite3_busy_timeout(db_, static_cast<int>(milliseconds));
  try {
    // Ownership first: even the journal mode is written into the file's header.
    adopt(path, create, readOnly);
    if (!readOnly) exec("PRAGMA journal_mode=WAL;");
    exec("PRAGMA foreign_keys=ON;");
    if (!readOnly) keepPrivate(path);
  } catch (...) {
    close();
    throw;
  }
}

// The store holds what the user typed: readable by this user alone. The engine gives the log and
// its index the mode of the file, so a store made before stays open to others until it is
// opened once.
void ZarnDatabase::keepPrivate(const std::filesystem::path& path) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::string name = path.string() + suffix;
    struct stat info {};
    if (::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() &&
        (info.st_mode & 077) != 0)
      ::chmod(name.c_str(), info.st_mode & 0700);
  }
}

int ZarnDatabase::firstReadResult() {
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db_, "PRAGMA application_id", -1, &statement, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(statement);
  sqlite3_finalize(statement);
  return rc;
}

void ZarnDatabase::open(const std::filesystem::path& path, bool create, bool readOnly, bool immutable) {
  int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
  std::string name = path.string();
  if (immutable) {
    // A URI, so that the engine takes the parameter: every byte that could end the path is escaped.
    std::string uri = "file:";
    for (unsigned char c : name) {
      static constexpr char hex[] = "0123456789ABCDEF";
      if (c == '%' || c == '?' || c == '#' || c < 0x20 || c >= 0x7F) {
        uri += '%';
        uri += hex[c >> 4];
        uri += hex[c & 0xF];
      } else {
        uri += static_cast<char>(c);
      }
    }
    name = uri + "?immutable=1";
    flags |= SQLITE_OPEN_URI;
  }
  sqlite3* handle = nullptr;
  int rc = sqlite3_open_v2(name.c_str(), &handle, flags, nullptr);
  if (rc != SQLITE_OK || handle == nullptr) {
    // The operating system's reason when there is one ("Permission denied"), else the engine's.
    int system = handle != nullptr ? sqlite3_system_errno(handle) : 0;
    std::string reason = system != 0
                             ? std::generic_category().message(system)
                             : std::string(handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
    sqlite3_close(handle);
    throw DatabaseError::sqlite("cannot open " + path.string() + ": " + reason);
  }
  db_ = handle;
  sqlite3_extended_result_codes(db_, 1);
}

std::int64_t ZarnDatabase::pragmaInteger(const char* sql) {
  Statement statement = prepare(sql);
  return statement.step() ? statement.integer(0) : 0;
}

void ZarnDatabase::adopt(const std::filesystem::path& path, bool create, bool readOnly) {
  const std::string mark = "PRAGMA application_id=" + std::to_string(applicationId) + ";";
  const std::int64_t id = pragmaInteger("PRAGMA application_id");
  if (id == applicationId) {
    if (!readOnly) exec(kSchema);
    return;
  }
  if (id != 0) throw DatabaseError::foreign(path.string());
  std::size_t tables = 0, ours = 0;
  {
    Statement statement =
        prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    while (statement.step()) {
      ++tables;
      if (std::find(std::begin(kTables), std::end(kTables), statement.text(0)) != std::end(kTables)) ++ours;
    }
  }
  // A new database, or one of ours from before the mark: every table of ours, created whole.
  const bool fresh = tables == 0 && create;
  if (!fresh && ours != std::size(kTables)) throw DatabaseError::foreign(path.string());
  if (!readOnly) exec(std::string(kSchema) + mark);
}

ZarnDatabase::~ZarnDatabase() { close(); }

void ZarnDatabase::close() noexcept {
  if (db_ != nullptr) sqlite3_close(db_);
  db_ = nullptr;
}

void ZarnDatabase::exec(const std::string& sql) {
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) throw engineError(db_);
}

ZarnDatabase::Statement ZarnDatabase::prepare(const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
  if (rc != SQLITE_OK || stmt == nullptr) {
    DatabaseError error = engineError(db_);
    sqlite3_finalize(stmt);
    throw error;
  }
  return Statement(db_, stmt);
}

template <class BindRow>
void ZarnDatabase::batchRows(const std::string& sql, std::size_t count, BindRow&& bindRow) {
  Statement statement = prepare(sql);
  for (std::size_t i = 0; i < count; ++i) {
    bindRow(statement, i);
    if (statement.step()) throw engineError(db_); // a statement that yields rows is no write
    statement.reset();
  }
}

void ZarnDatabase::batch(const std::string& sql, const std::vector<Row>& rows) {
  batchRows(sql, rows.size(), [&](Statement& statement, std::size_t i) { statement.bind(rows[i]); });
}

template <class OnRow>
void ZarnDatabase::query(const std::string& sql, std::span<const Value> params, OnRow&& onRow) {
  Statement statement = prepare(sql);
  statement.bind(params);
  while (statement.step()) onRow(static_cast<const Statement&>(statement));
}

template <class Work> void ZarnDatabase::transaction(Work&& work) {
  // IMMEDIATE takes the write lock up front, so a writer of the other process is waited for
  // (within the busy timeout) here instead of failing half-way through the work.
  exec("BEGIN IMMEDIATE");
  try {
    work();
    exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// --- Words, rules, exceptions, journal, metadata ---

void ZarnDatabase::addWords(const std::vector<std::string>& words, std::string_view lang, std::int64_t freq) {
  transaction([&] {
    batchRows("INSERT OR IGNORE INTO word VALUES(?, ?, ?, 'own')", words.size(),
              [&](Statement& statement, std::size_t i) {
                statement.bindText(1, unicode::lower(words[i]));
                statement.bindText(2, lang);
                statement.bindInteger(3, freq);
              });
  });
}

void ZarnDatabase::setUserRule(std::string_view word, std::string_view action) {
  batch("INSERT OR REPLACE INTO user_rule VALUES(?, ?)",
        {{Value::text(unicode::lower(word)), Value::text(std::string(action))}});
}

void ZarnDatabase::removeUserRule(std::string_view word) {
  batch("DELETE FROM user_rule WHERE word=?", {{Value::text(unicode::lower(word))}});
}

StringMap<std::string> ZarnDatabase::userRules() {
  StringMap<std::string> rules;
  query("SELECT word, action FROM user_rule ORDER BY rowid", {},
        [&](const Statement& row) { rules[row.text(0)] = row.text(1); });
  return rules;
}

void ZarnDatabase::setAppException(std::string_view bundleID, std::optional<AppPolicy> policy) {
  Value id = Value::text(unicode::lower(bundleID));
  if (!policy)
    batch("DELETE FROM app_exception WHERE bundle_id=?", {{id}});
  else
    batch("INSERT OR REPLACE INTO app_exception VALUES(?, ?)",
          {{id, Value::text(std::string(rawValue(*policy)))}});
}

StringMap<AppPolicy> ZarnDatabase::appExceptions() {
  StringMap<AppPolicy> exceptions;
  query("SELECT bundle_id, policy FROM app_exception ORDER BY rowid", {}, [&](const Statement& row) {
    if (auto policy = appPolicyFromRawValue(row.text(1))) exceptions[row.text(0)] = *policy;
  });
  return exceptions;
}

void ZarnDatabase::addFeedback(const FeedbackEvent& event) {
  batch("INSERT INTO feedback(ts, word, converted, app, kind, expected) VALUES(?, ?, ?, ?, ?, ?)",
        {{Value::real(event.date), Value::text(unicode::lower(event.word)),
          Value::text(unicode::lower(event.converted)), Value::text(event.app),
          Value::text(std::string(FeedbackEvent::rawValue(event.kind))),
          Value::text(std::string(FeedbackEvent::rawValue(event.expected)))}});
}

namespace {

// Rows of another version's kinds or outcomes are not events of ours: readers skip them.
constexpr const char* kKnownFeedback =
    "kind IN ('undo_auto', 'backspace_after_auto', 'manual_switch') AND expected IN ('keep', 'switch')";

} // namespace

std::vector<FeedbackEvent> ZarnDatabase::feedback(std::optional<std::string_view> word) {
  std::string sql = "SELECT ts, word, converted, app, kind, expected FROM feedback";
  std::vector<Value> params;
  if (word) {
    sql += " WHERE word=?";
    params.push_back(Value::text(unicode::lower(*word)));
  }
  sql += " ORDER BY id";
  std::vector<FeedbackEvent> events;
  query(sql, params, [&](const Statement& row) {
    auto kind = FeedbackEvent::kindFromRawValue(row.text(4));
    auto expected = FeedbackEvent::expectedFromRawValue(row.text(5));
    if (!kind || !expected) return;
    events.emplace_back(row.real(0), row.text(1), row.text(2), row.text(3), *kind, *expected);
  });
  return events;
}

std::int64_t ZarnDatabase::feedbackCount() {
  std::int64_t count = 0;
  query(std::string("SELECT COUNT(*) FROM feedback WHERE ") + kKnownFeedback, {},
        [&](const Statement& row) { count = row.integer(0); });
  return count;
}

std::vector<FeedbackEvent> ZarnDatabase::recentFeedback(std::int64_t limit) {
  std::vector<FeedbackEvent> events;
  if (limit <= 0) return events;
  query(std::string("SELECT ts, word, converted, app, kind, expected FROM feedback WHERE ") + kKnownFeedback +
            " ORDER BY id DESC LIMIT ?",
        std::vector{Value::integer(limit)}, [&](const Statement& row) {
          auto kind = FeedbackEvent::kindFromRawValue(row.text(4));
          auto expected = FeedbackEvent::expectedFromRawValue(row.text(5));
          if (!kind || !expected) return;
          events.emplace_back(row.real(0), row.text(1), row.text(2), row.text(3), *kind, *expected);
        });
  return events;
}

void ZarnDatabase::clearFeedback() { exec("DELETE FROM feedback"); }

std::optional<std::string> ZarnDatabase::meta(std::string_view key) {
  std::optional<std::string> value;
  query("SELECT value FROM meta WHERE key=?", std::vector{Value::text(std::string(key))},
        [&](const Statement& row) { value = row.text(0); });
  return value;
}

void ZarnDatabase::setMeta(std::string_view key, std::string_view value) {
  batch("INSERT OR REPLACE INTO meta VALUES(?, ?)",
        {{Value::text(std::string(key)), Value::text(std::string(value))}});
}

void ZarnDatabase::deleteMeta(std::string_view key) {
  batch("DELETE FROM meta WHERE key=?", {{Value::text(std::string(key))}});
}

std::optional<LearnedWeights> ZarnDatabase::learnedWeights() {
  auto text = meta("learned_weights");
  if (!text) return std::nullopt;
  return LearnedWeights::fromJson(*text);
}

void ZarnDatabase::setLearnedWeights(const std::optional<LearnedWeights>& weights) {
  if (!weights) {
    deleteMeta("learned_weights");
    return;
  }
  std::string text = weights->json(); // may throw before anything is written
  setMeta("learned_weights", text);
}

std::vector<std::pair<std::string, std::int64_t>> ZarnDatabase::counts() {
  std::vector<std::pair<std::string, std::int64_t>> result;
  for (const char* table : kCountedTables) {
    std::int64_t count = 0;
    query(std::string("SELECT COUNT(*) FROM ") + table, {},
          [&](const Statement& row) { count = row.integer(0); });
    result.emplace_back(table, count);
  }
  return result;
}

// --- Base dictionary ---

void ZarnDatabase::importBase(const ImportedBase& base) {
  // A million-row import touches far more index pages than the default page cache holds; a larger
  // cache for the import alone keeps them from spilling to the log half-way (about twice as fast).
  std::int64_t previousCacheSize = 0;
  query("PRAGMA cache_size", {}, [&](const Statement& row) { previousCacheSize = row.integer(0); });
  exec("PRAGMA cache_size=-131072");
  struct RestoreCache {
    sqlite3* db;
    std::string pragma;
    ~RestoreCache() { sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr); }
  } restore{db_, "PRAGMA cache_size=" + std::to_string(previousCacheSize)};

  transaction([&] {
    for (const char* table : kBaseTables) exec(std::string("DELETE FROM ") + table + " WHERE source='base'");
    exec("DELETE FROM language");
    batch("INSERT OR REPLACE INTO meta VALUES('base_version', ?)", {{Value::text(base.version)}});
    batch("INSERT OR REPLACE INTO meta VALUES('schema_version', ?)", {{Value::integer(schemaVersion)}});
    for (const auto& language : base.languages)
      batch("INSERT INTO language VALUES(?, ?)", {{Value::integer(language.id), Value::text(language.pair)}});

    batchRows("INSERT OR REPLACE INTO ngram VALUES(?, ?, 'base')", base.ngrams.size(),
              [&](Statement& statement, std::size_t i) {
                statement.bindBlob(1, base.ngrams[i].key);
                statement.bindInteger(2, base.ngrams[i].setID);
              });
    batchRows("INSERT INTO feature VALUES(?, ?, ?, ?, ?, ?, 'base')", base.features.size(),
              [&](Statement& statement, std::size_t i) {
                const auto& [setID, feature] = base.features[i];
                statement.bindInteger(1, setID);
                statement.bindInteger(2, feature.langID);
                statement.bindInteger(3, feature.weight);
                statement.bindInteger(4, bit(feature.isKnownWord));
                statement.bindInteger(5, bit(feature.isCaseSensitive));
                statement.bindInteger(6, bit(feature.isDoubleCapsPreventative));
              });
    batchRows("INSERT OR REPLACE INTO autocorrect VALUES(?, ?, ?, ?, 'base')", base.autocorrect.size(),
              [&](Statement& statement, std::size_t i) {
                const auto& [pattern, rule] = base.autocorrect[i];
                statement.bindBlob(1, pattern);
                statement.bindText(2, rule.replacement);
                statement.bindInteger(3, bit(rule.caseSensitive));
                statement.bindInteger(4, bit(rule.flag));
              });
    batchRows(
        "INSERT INTO app_pattern VALUES(?, ?, 'base')", base.appPatterns.size(),
        [&](Statement& statement, std::size_t i) {
          const auto& key = base.appPatterns[i].key;
          statement.bindText(1, unicode::repairUtf8({reinterpret_cast<const char*>(key.data()), key.size()}));
          statement.bindInteger(2, base.appPatterns[i].setID);
        });
    batchRows("INSERT INTO app_tag VALUES(?, ?, 'base')", base.appTags.size(),
              [&](Statement& statement, std::size_t i) {
                statement.bindInteger(1, base.appTags[i].setID);
                statement.bindInteger(2, base.appTags[i].tag);
              });
    batchRows("INSERT OR REPLACE INTO app_profile VALUES(?, 'browser', 'base')", base.browsers.size(),
              [&](Statement& statement, std::size_t i) { statement.bindText(1, base.browsers[i]); });
    batchRows("INSERT OR REPLACE INTO app_profile VALUES(?, 'terminal', 'base')", base.terminals.size(),
              [&](Statement& statement, std::size_t i) { statement.bindText(1, base.terminals[i]); });
    const Timings& t = base.timings;
    batch("INSERT OR REPLACE INTO timing VALUES(?, ?)",
          {{Value::text("delay_after_layout_switch_ms"), Value::integer(t.delayAfterLayoutSwitchMs)},
           {Value::text("delay_before_retype_ms"), Value::integer(t.delayBeforeRetypeMs)},
           {Value::text("layout_switch_retries"), Value::integer(t.layoutSwitchRetries)},
           {Value::text("layout_switch_retry_delay_ms"), Value::integer(t.layoutSwitchRetryDelayMs)},
           {Value::text("split_shift_delay_ms"), Value::integer(t.splitShiftDelayMs)},
           {Value::text("switch_to_english_on_focus"), Value::integer(bit(t.switchToEnglishOnFocus))}});
  });
}

Lexicon ZarnDatabase::loadLexicon(bool includeBase) {
  // Every query reads in rowid order, so a result that depends on which row comes last is the
  // same on every run. Rows whose numbers do not fit the record (written by other means) are
  // skipped.
  const std::string suffix = includeBase ? " ORDER BY rowid" : " WHERE source<>'base' ORDER BY rowid";
  const std::string ordered = " ORDER BY rowid";
  Lexicon lexicon;

  query("SELECT id, pair FROM language" + ordered, {}, [&](const Statement& row) {
    std::int64_t id = row.integer(0);
    if (fits<std::uint32_t>(id)) lexicon.languages[static_cast<std::uint32_t>(id)] = row.text(1);
  });

  // The n-gram map is by far the largest: sized once instead of rehashed a dozen times.
  query(std::string("SELECT COUNT(*) FROM ngram") + (includeBase ? "" : " WHERE source<>'base'"), {},
        [&](const Statement& row) {
          lexicon.ngrams.reserve(static_cast<std::size_t>(std::max<std::int64_t>(row.integer(0), 0)));
        });
  query("SELECT key, set_id FROM ngram" + suffix, {}, [&](const Statement& row) {
    std::int64_t setID = row.integer(1);
    if (!fits<std::uint32_t>(setID)) return;
    auto key = row.blobView(0);
    lexicon.ngrams.insert_or_assign(std::string(reinterpret_cast<const char*>(key.data()), key.size()),
                                    static_cast<std::uint32_t>(setID));
    lexicon.maxNgramLength =
        std::max<std::int64_t>(lexicon.maxNgramLength, static_cast<std::int64_t>(key.size()));
  });

  std::int64_t lastSet = -1;
  std::vector<Feature>* lastList = nullptr; // rows of one set usually come together
  query("SELECT set_id, lang_id, weight, known, case_sensitive, double_caps FROM feature" + suffix, {},
        [&](const Statement& row) {
          std::int64_t setID = row.integer(0), langID = row.integer(1), weight = row.integer(2);
          if (!fits<std::uint32_t>(setID) || !fits<std::uint32_t>(langID) || !fits<std::int32_t>(weight))
            return;
          if (setID != lastSet) {
            lastList = &lexicon.featureSets[static_cast<std::uint32_t>(setID)];
            lastSet = setID;
          }
          lastList->push_back(Feature{static_cast<std::uint32_t>(langID), static_cast<std::int32_t>(weight),
                                      row.integer(3) != 0, row.integer(4) != 0, row.integer(5) != 0});
        });

  query("SELECT pattern, replacement, case_sensitive, flag FROM autocorrect" + suffix, {},
        [&](const Statement& row) {
          auto pattern = row.blobView(0);
          lexicon.autocorrect.insert_or_assign(
              std::string(reinterpret_cast<const char*>(pattern.data()), pattern.size()),
              AutocorrectRule{row.text(1), row.integer(2) != 0, row.integer(3) != 0});
        });

  query("SELECT word, lang FROM word" + ordered, {},
        [&](const Statement& row) { lexicon.words.insert_or_assign(nfcKey(row.text(0)), row.text(1)); });

  query("SELECT word, action FROM user_rule" + ordered, {},
        [&](const Statement& row) { lexicon.userRules.insert_or_assign(nfcKey(row.text(0)), row.text(1)); });

  std::unordered_map<std::int64_t, std::vector<std::uint32_t>> tagSets;
  query("SELECT set_id, tag FROM app_tag" + suffix, {}, [&](const Statement& row) {
    std::int64_t tag = row.integer(1);
    if (fits<std::uint32_t>(tag)) tagSets[row.integer(0)].push_back(static_cast<std::uint32_t>(tag));
  });

  query("SELECT pattern, set_id FROM app_pattern" + suffix, {}, [&](const Statement& row) {
    auto& tags = lexicon.appPatterns[row.text(0)];
    if (auto it = tagSets.find(row.integer(1)); it != tagSets.end())
      tags.insert(tags.end(), it->second.begin(), it->second.end());
  });

  query("SELECT name, kind FROM app_profile" + suffix, {}, [&](const Statement& row) {
    (row.text(1) == "terminal" ? lexicon.terminals : lexicon.browsers).push_back(row.text(0));
  });

  StringMap<std::int64_t> timingValues;
  query("SELECT key, value FROM timing" + ordered, {},
        [&](const Statement& row) { timingValues[row.text(0)] = row.integer(1); });
  // A negative delay or retry count would turn into an enormous wait that freezes typing.
  auto timing = [&](std::string_view key, std::int64_t fallback) {
    auto it = timingValues.find(key);
    return it == timingValues.end() ? fallback : std::max<std::int64_t>(it->second, 0);
  };
  const Timings& defaults = Timings::defaults();
  lexicon.timings.delayAfterLayoutSwitchMs =
      timing("delay_after_layout_switch_ms", defaults.delayAfterLayoutSwitchMs);
  lexicon.timings.delayBeforeRetypeMs = timing("delay_before_retype_ms", defaults.delayBeforeRetypeMs);
  lexicon.timings.layoutSwitchRetries = timing("layout_switch_retries", defaults.layoutSwitchRetries);
  lexicon.timings.layoutSwitchRetryDelayMs =
      timing("layout_switch_retry_delay_ms", defaults.layoutSwitchRetryDelayMs);
  lexicon.timings.splitShiftDelayMs = timing("split_shift_delay_ms", defaults.splitShiftDelayMs);
  auto focus = timingValues.find("switch_to_english_on_focus");
  lexicon.timings.switchToEnglishOnFocus =
      focus == timingValues.end() ? defaults.switchToEnglishOnFocus : focus->second != 0;

  if (includeBase)
    query("SELECT value FROM meta WHERE key='base_version'", {},
          [&](const Statement& row) { lexicon.version = row.text(0); });
  return lexicon;
}

} // namespace zarn
