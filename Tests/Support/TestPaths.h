// Where tests find the project's fixtures and make scratch files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

std::filesystem::path sourceDir();
std::filesystem::path fixturePath(const std::string& relative);
std::vector<unsigned char> readFile(const std::filesystem::path& path);

// A fresh directory removed with the object.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
  std::filesystem::path path_;
};

} // namespace testing_support
