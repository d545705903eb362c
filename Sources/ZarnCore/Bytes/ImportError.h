// The error of every byte-level reader (byte reader, trie, base dictionary file, word set).
// `what()` is the text shown to the user: "base file corrupted: <message>" or
// "zstd decompression failed: <message>".
#pragma once

#include <stdexcept>
#include <string>

namespace zarn {

class ImportError : public std::runtime_error {
public:
  enum class Kind { corrupted, decompressionFailed };

  static ImportError corrupted(std::string message) { return {Kind::corrupted, std::move(message)}; }
  static ImportError decompressionFailed(std::string message) {
    return {Kind::decompressionFailed, std::move(message)};
  }

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }

private:
  ImportError(Kind kind, std::string message)
      : std::runtime_error(
            (kind == Kind::corrupted ? "base file corrupted: " : "zstd decompression failed: ") + message),
        kind_(kind), message_(std::move(message)) {}

  Kind kind_;
  std::string message_;
};

} // namespace zarn
