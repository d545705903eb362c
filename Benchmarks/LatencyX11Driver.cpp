// The latency benchmark's user: types words in the wrong layout into the test field through
// XTest (another program's keys, so `velloquin` takes them for the user's), and reads from the
// field's log when the corrected word stood in the window. Each word is the other language's
// for the active group (a Russian word's keys in the English group, then an English word's in the
// Russian one, as a correction switches the group), followed by a space. The latency of a word is
// from the moment the server has handled the space's release to the field's receipt of the last
// key of the correction, both on CLOCK_MONOTONIC. A word that does not end up exactly as
// expected within the timeout is a failure (lost or garbled text); the run goes on from what the
// field shows. --list writes a line per word: its keys, then "failed" and what the field got, or
// the latency in ms, the release and the field's receipt in µs.
//
//   latency-x11-driver --log FILE [--words 200] [--key-ms 40] [--timeout-ms 3000] [--list FILE]
#include "Platform/Desktop/X11/Connection.h"
#include "Platform/Desktop/X11/KeyPoster.h"
#include "Platform/Desktop/X11/KeyboardGroups.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Word {
  const char* keys;     // at US positions
  const char* expected; // what the correction leaves
};

// Each is switched by the default base (velloquin-cli classify).
const Word kRussian[] = {
    {"ghbdtn", "привет"}, {"vbh", "мир"},           {"ntcn", "тест"},   {"cnjk", "стол"},
    {"ljv", "дом"},       {"dhtvz", "время"},       {"rybuf", "книга"}, {"ujhjl", "город"},
    {"ltym", "день"},     {"ljhjuf", "дорога"},     {"djlf", "вода"},   {"pyfxbn", "значит"},
    {"ghjcnj", "просто"}, {"crfpfnm", "сказать"},   {"ltkj", "дело"},   {"dtxth", "вечер"},
    {"pfdnhf", "завтра"}, {"hfpujdjh", "разговор"},
};
const Word kEnglish[] = {
    {"hello", "hello"},   {"world", "world"},     {"house", "house"},   {"water", "water"},
    {"table", "table"},   {"green", "green"},     {"people", "people"}, {"friend", "friend"},
    {"letter", "letter"}, {"morning", "morning"}, {"window", "window"}, {"simple", "simple"},
    {"system", "system"}, {"number", "number"},   {"little", "little"}, {"garden", "garden"},
    {"yellow", "yellow"}, {"school", "school"},   {"market", "market"}, {"summer", "summer"},
};

// US letters to evdev KEY_* codes (the X key code is 8 more).
unsigned evdevCode(char c) {
  static const std::map<char, unsigned> codes = [] {
    std::map<char, unsigned> m;
    const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const unsigned starts[] = {16, 30, 44};
    for (int r = 0; r < 3; ++r)
      for (int i = 0; rows[r][i]; ++i) m[rows[r][i]] = starts[r] + static_cast<unsigned>(i);
    m[' '] = 57;
    return m;
  }();
  return codes.at(c);
}

long long monotonicMicros() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000LL + now.tv_nsec / 1000;
}

// Reads the lines the field appends: time, tab, text.
class FieldLog {
public:
  explicit FieldLog(std::string path) : path_(std::move(path)) {}

  // The field's text now (its last line), or "" before any change.
  std::string text() {
    read();
    return last_;
  }
  // Waits for a line whose text is `expected`, seen after `from` lines; its time.
  std::optional<long long> waitFor(const std::string& expected, std::size_t from,
                                   std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      read();
      for (std::size_t i = from; i < lines_.size(); ++i)
        if (lines_[i].second == expected) return lines_[i].first;
      if (std::chrono::steady_clock::now() > end) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  std::size_t lines() {
    read();
    return lines_.size();
  }

private:
  void read() {
    std::ifstream in(path_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset_));
    std::string line;
    while (std::getline(in, line)) {
      if (in.eof()) break; // a line still being written
      offset_ += line.size() + 1;
      const std::size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      lines_.emplace_back(std::atoll(line.c_str()), line.substr(tab + 1));
      last_ = lines_.back().second;
    }
  }

  std::string path_;
  std::size_t offset_ = 0;
  std::vector<std::pair<long long, std::string>> lines_;
  std::string last_;
};

double percentile(std::vector<double> sorted, double p) {
  if (sorted.empty()) return 0;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t index =
      std::min(sorted.size() - 1, static_cast<std::size_t>(p * static_cast<double>(sorted.size())));
  return sorted[index];
}

} // namespace

int main(int argc, char** argv) {
  std::string logPath, listPath;
  int words = 200, keyMs = 40, timeoutMs = 3000;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--log")
      logPath = argv[i + 1];
    else if (arg == "--list")
      listPath = argv[i + 1];
    else if (arg == "--words")
      words = std::atoi(argv[i + 1]);
    else if (arg == "--key-ms")
      keyMs = std::atoi(argv[i + 1]);
    else if (arg == "--timeout-ms")
      timeoutMs = std::atoi(argv[i + 1]);
  }
  if (logPath.empty() || words <= 0) {
    std::fprintf(
        stderr,
        "usage: latency-x11-driver --log FILE [--words N] [--key-ms N] [--timeout-ms N] [--list FILE]\n");
    return 2;
  }
  try {
    platform::x11::Connection connection;
    platform::x11::KeyPoster poster(connection);
    platform::x11::KeyboardGroups groups(connection);
    FieldLog field(logPath);
    std::vector<double> latencies;
    std::vector<std::string> failures;
    std::ofstream list;
    if (!listPath.empty()) list.open(listPath);
    std::size_t russian = 0, english = 0;
    const auto hold = std::chrono::milliseconds(8);
    const auto between = std::chrono::milliseconds(keyMs);

    for (int n = 0; n < words; ++n) {
      connection.dispatchPending();
      const bool inEnglish = groups.current() == 0;
      const Word& word =
          inEnglish ? kRussian[russian++ % std::size(kRussian)] : kEnglish[english++ % std::size(kEnglish)];
      const std::string before = field.text();
      const std::size_t seen = field.lines();
      for (const char* c = word.keys; *c; ++c) {
        poster.key(evdevCode(*c) + 8, true);
        std::this_thread::sleep_for(hold);
        poster.key(evdevCode(*c) + 8, false);
        std::this_thread::sleep_for(between);
      }
      poster.key(evdevCode(' ') + 8, true);
      std::this_thread::sleep_for(hold);
      poster.key(evdevCode(' ') + 8, false);
      poster.sync();
      const long long released = monotonicMicros();
      const std::string expected = before + word.expected + " ";
      std::optional<long long> shown = field.waitFor(expected, seen, std::chrono::milliseconds(timeoutMs));
      if (!shown) {
        failures.push_back(std::string(word.keys) + " → [" + field.text().substr(before.size()) + "]");
        if (list) list << word.keys << "\tfailed\t" << field.text().substr(before.size()) << '\n';
      } else {
        const double ms = static_cast<double>(*shown - released) / 1000.0;
        latencies.push_back(ms);
        if (list) list << word.keys << '\t' << ms << '\t' << released << '\t' << *shown << '\n';
      }
      // The user goes on typing a moment later.
      std::this_thread::sleep_for(between);
    }
    std::printf("words %d, corrected %zu, failed %zu\n", words, latencies.size(), failures.size());
    for (const std::string& failure : failures) std::printf("  failed: %s\n", failure.c_str());
    if (!latencies.empty())
      std::printf(
          "latency from the space's release to the corrected word: p50 %.1f ms, p90 %.1f ms, p99 %.1f ms, "
          "max %.1f ms\n",
          percentile(latencies, 0.5), percentile(latencies, 0.9), percentile(latencies, 0.99),
          percentile(latencies, 1.0));
    return failures.empty() ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "latency-x11-driver: %s\n", error.what());
    return 1;
  }
}
