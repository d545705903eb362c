// The store's failures. `what()` is the text shown to the user: "sqlite: <message>" for anything
// the engine refused (the message is the engine's own, or "cannot open <path>"), or
// "database not found: <path> (run `velloquin-cli import-base <file>`)".
#pragma once

#include <stdexcept>
#include <string>

namespace zarn {

class DatabaseError : public std::runtime_error {
public:
  enum class Kind { sqlite, notFound };

  static DatabaseError sqlite(std::string message) { return {Kind::sqlite, std::move(message)}; }
  static DatabaseError notFound(std::string path) { return {Kind::notFound, std::move(path)}; }

  Kind kind() const { return kind_; }
  // The engine's message, or the missing file's path.
  const std::string& message() const { return message_; }

private:
  DatabaseError(Kind kind, std::string message)
      : std::runtime_error(kind == Kind::sqlite ? "sqlite: " + message
                                                : "database not found: " + message +
                                                      " (run `velloquin-cli import-base <file>`)"),
        kind_(kind), message_(std::move(message)) {}

  Kind kind_;
  std::string message_;
};

} // namespace zarn
