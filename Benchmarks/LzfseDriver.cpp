// lzfse-driver: our codec as a whole process, for timing beside the reference codec's program
// with the same file handling: the input file is read whole, coded in one call, and the output
// written in one go.
//   lzfse-driver -encode|-decode -i IN -o OUT
//   lzfse-driver -records BYTES SEED -o OUT   (the seeded records file of the side-by-side run)
// Exits 1 with a one-line "error: ..." on bad arguments, unreadable files or a damaged stream.
#include "Lzfse/Lzfse.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "error: %s\n", what.c_str());
  std::exit(1);
}

// Not zero-filled first: the bytes are read straight into fresh memory.
struct FileBytes {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size = 0;
  std::span<const std::uint8_t> span() const { return {data.get(), size}; }
};

FileBytes readWhole(const char* path) {
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) die(std::string(path) + ": " + std::strerror(errno));
  struct stat st{};
  if (::fstat(fd, &st) != 0) die(std::string(path) + ": " + std::strerror(errno));
  FileBytes file;
  file.size = static_cast<std::size_t>(st.st_size);
  file.data.reset(new std::uint8_t[file.size + 1]);
  std::size_t done = 0;
  while (done < file.size) {
    const ssize_t n = ::read(fd, file.data.get() + done, file.size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) die(std::string(path) + ": short read");
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return file;
}

void writeWhole(const char* path, const std::vector<std::uint8_t>& data) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) die(std::string(path) + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) die(std::string(path) + ": " + std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) die(std::string(path) + ": " + std::strerror(errno));
}

// splitmix64: a fixed, portable sequence for a given seed.
class Random {
public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }

private:
  std::uint64_t state_;
};

// Dictionary-like records cut to exactly `size` bytes: a little-endian u64 byte length, a word of
// 2-12 letters drawn from the first 20 letters of the Latin or the Cyrillic alphabet (UTF-8), and
// a little-endian u32.
std::vector<std::uint8_t> makeRecords(std::size_t size, std::uint64_t seed) {
  Random rng(seed);
  std::vector<std::uint8_t> out;
  out.reserve(size + 64);
  std::uint8_t word[24];
  while (out.size() < size) {
    const std::uint32_t letters = 2 + rng.below(11);
    const bool cyrillic = rng.below(2) == 1;
    std::size_t n = 0;
    for (std::uint32_t i = 0; i < letters; ++i) {
      const std::uint32_t letter = rng.below(20);
      if (!cyrillic) {
        word[n++] = static_cast<std::uint8_t>('a' + letter);
      } else { // U+0430 + letter
        const std::uint32_t cp = 0x430 + letter;
        word[n++] = static_cast<std::uint8_t>(0xC0 | cp >> 6);
        word[n++] = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
      }
    }
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(std::uint64_t{n} >> (8 * i)));
    out.insert(out.end(), word, word + n);
    const auto value = static_cast<std::uint32_t>(rng.next());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  out.resize(size);
  return out;
}

[[noreturn]] void usage() {
  die("usage: lzfse-driver -encode|-decode -i IN -o OUT | -records BYTES SEED -o OUT");
}

std::uint64_t number(const char* text) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0') die(std::string("not a number: ") + text);
  return v;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) usage();
  const std::string_view mode = argv[1];
  const char *in = nullptr, *out = nullptr;
  std::vector<const char*> positional;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if ((arg == "-i" || arg == "-o") && i + 1 < argc)
      (arg == "-i" ? in : out) = argv[++i];
    else
      positional.push_back(argv[i]);
  }
  if (out == nullptr) usage();
  if (mode == "-records") {
    if (positional.size() != 2 || in != nullptr) usage();
    writeWhole(out, makeRecords(number(positional[0]), number(positional[1])));
    return 0;
  }
  if ((mode != "-encode" && mode != "-decode") || in == nullptr || !positional.empty()) usage();
  const FileBytes input = readWhole(in);
  try {
    writeWhole(out, mode == "-encode" ? lzfse::encode(input.span()) : lzfse::decode(input.span()));
  } catch (const lzfse::Error& e) {
    die(std::string(in) + ": " + e.what());
  }
  return 0;
}
