#include "Platform/FileSystem.h"
#include "Support/TestPaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

using platform::SystemFileSystem;

namespace {

const SystemFileSystem& files() { return SystemFileSystem::shared(); }

void writeText(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

// Points the temporary folder at a fresh directory for one test.
class ScopedTmpDir {
public:
  explicit ScopedTmpDir(const std::filesystem::path& path) {
    if (const char* old = std::getenv("TMPDIR")) previous_ = old;
    setenv("TMPDIR", path.c_str(), 1);
  }
  ~ScopedTmpDir() {
    if (previous_)
      setenv("TMPDIR", previous_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

private:
  std::optional<std::string> previous_;
};

// The standard text form of a version-4 UUID, upper case.
bool isUUID(const std::string& text) {
  if (text.size() != 36 || text[14] != '4' ||
      std::string_view("89AB").find(text[19]) == std::string_view::npos)
    return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash != (text[i] == '-')) return false;
    if (!dash && std::string_view("0123456789ABCDEF").find(text[i]) == std::string_view::npos) return false;
  }
  return true;
}

} // namespace

TEST(FileSystem, ReadsWholeFilesAndNamesThePathOnFailure) {
  testing_support::TempDir dir;
  std::string big(200000, 'x');
  big += "end";
  writeText(dir / "f", big);
  auto data = files().readFile(dir / "f");
  EXPECT_EQ(std::string(data.begin(), data.end()), big);
  writeText(dir / "empty", "");
  EXPECT_TRUE(files().readFile(dir / "empty").empty());
  try {
    files().readFile(dir / "missing");
    FAIL();
  } catch (const std::system_error& error) {
    EXPECT_THAT(error.what(), testing::HasSubstr((dir / "missing").string()));
  }
  EXPECT_THROW(files().readFile(dir.path()), std::system_error);
}

// What a read names in its error when it refuses a file before reading it.
std::string refusal(const std::filesystem::path& path, platform::ReadOptions options = {}) {
  try {
    files().readFile(path, options);
  } catch (const std::system_error& error) {
    return error.what();
  }
  return "read";
}

TEST(FileSystem, ReadsRefuseWhatIsNotARegularFileOfBoundedSize) {
  testing_support::TempDir dir;
  const std::filesystem::path big = dir / "big", fifo = dir / "fifo";
  // Sparse: over the bound without taking the disk space.
  std::ofstream(big).close();
  std::filesystem::resize_file(big, platform::kMaxReadBytes + 1);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  const std::string notRegular = ": not a regular file", tooLarge = ": larger than 1 GiB";
  EXPECT_EQ(refusal("/dev/zero"), "cannot read /dev/zero" + notRegular);
  EXPECT_EQ(refusal("/dev/zero", {.allowPipe = true}), "cannot read /dev/zero" + notRegular);
  EXPECT_EQ(refusal(dir.path()), "cannot read " + dir.path().string() + notRegular);
  EXPECT_EQ(refusal(big), "cannot read " + big.string() + tooLarge);
  // A pipe where none is welcome is refused at once, without waiting for a writer.
  EXPECT_EQ(refusal(fifo), "cannot read " + fifo.string() + notRegular);
  writeText(dir / "small", "abc");
  EXPECT_EQ(refusal(dir / "small", {.maxBytes = 2}),
            "cannot read " + (dir / "small").string() + ": larger than 2 bytes");
  EXPECT_EQ(files().readFile(dir / "small", {.maxBytes = 3}).size(), 3u);
}

TEST(FileSystem, APipeIsReadToItsEndWithinTheBound) {
  testing_support::TempDir dir;
  const std::filesystem::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto feed = [&](std::size_t bytes) {
    return std::thread([&fifo, bytes] {
      int fd = ::open(fifo.c_str(), O_WRONLY);
      const std::string chunk(bytes, 'w');
      // The reader may stop early and close its end: a failed write ends the feed.
      for (std::size_t done = 0; fd >= 0 && done < chunk.size();) {
        ssize_t put = ::write(fd, chunk.data() + done, chunk.size() - done);
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
      }
      if (fd >= 0) ::close(fd);
    });
  };
  // The writer of the refused read finds the pipe closed: an error, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  std::thread writer = feed(300000);
  EXPECT_EQ(files().readFile(fifo, {.allowPipe = true}).size(), 300000u);
  writer.join();
  writer = feed(300000);
  EXPECT_EQ(refusal(fifo, {.allowPipe = true, .maxBytes = 100000}),
            "cannot read " + fifo.string() + ": larger than 100000 bytes");
  writer.join();
}

TEST(FileSystem, ExecutableMeansARegularFileWeMayRun) {
  testing_support::TempDir dir;
  writeText(dir / "tool", "#!/bin/sh\n");
  writeText(dir / "plain", "");
  std::filesystem::permissions(dir / "tool", std::filesystem::perms::owner_all);
  std::filesystem::permissions(dir / "plain",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_TRUE(files().isExecutable(dir / "tool"));
  EXPECT_FALSE(files().isExecutable(dir / "plain"));
  EXPECT_FALSE(files().isExecutable(dir.path()));
  EXPECT_FALSE(files().isExecutable(dir / "missing"));
}

TEST(FileSystem, TemporaryFilesArePrivateUniqueAndRemovable) {
  testing_support::TempDir dir;
  ScopedTmpDir tmp(dir.path());
  mode_t previousMask = umask(0);
  const std::vector<std::uint8_t> bytes = {1, 2, 3};
  auto first = files().writeTemporaryFile(bytes);
  auto second = files().writeTemporaryFile({});
  umask(previousMask);

  EXPECT_EQ(first.parent_path(), dir.path());
  EXPECT_TRUE(isUUID(first.filename().string())) << first;
  EXPECT_NE(first, second);
  struct stat info {};
  ASSERT_EQ(lstat(first.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(files().readFile(first), bytes);
  files().removeFile(first);
  files().removeFile(second);
  files().removeFile(second); // a second removal is harmless
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(FileSystem, AnUnwritableTemporaryFolderFailsAndLeavesNothing) {
  testing_support::TempDir dir;
  ScopedTmpDir tmp(dir / "missing-folder");
  EXPECT_THROW(files().writeTemporaryFile(std::vector<std::uint8_t>{1}), std::system_error);
}
