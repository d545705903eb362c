// The store's failures. `what()` is the text shown to the user: "sqlite: <message>" for anything
// the engine refused (the message is the engine's own, or "cannot open <path>: <reason>"),
// "database not found: <path> (run `velloquin-cli import-base <file>`)", or "not a Velloquin
// database: <path>" for an SQLite file of some other program.
#pragma once

#include <stdexcept>
#include <string>

namespace zarn {

class DatabaseError : public std::runtime_error {
public:
  enum class Kind { sqlite, notFound, foreign };

  static DatabaseError sqlite(std::string message) { return {Kind::sqlite, std::move(message)}; }
  static DatabaseError notFound(std::string path) { return {Kind::notFound, std::move(path)}; }
  static DatabaseError foreign(std::string path) { return {Kind::foreign, std::move(path)}; }

  Kind kind() const { return kind_; }
  // The engine's message, or the file's path.
  const std::string& message() const { return message_; }

private:
  DatabaseError(Kind kind, std::string message)
      : std::runtime_error(describe(kind, message)), kind_(kind), message_(std::move(message)) {}

  static std::string describe(Kind kind, const std::string& message) {
    switch (kind) {
    case Kind::sqlite: return "sqlite: " + message;
    case Kind::notFound:
      return "database not found: " + message + " (run `velloquin-cli import-base <file>`)";
    case Kind::foreign: return "not a Velloquin database: " + message;
    }
    return message;
  }

  Kind kind_;
  std::string message_;
};

} // namespace zarn
