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
// For the swallowing tap, in a nested desktop (the program on Xnest, the keys posted on the Xvfb
// around it, where they are a physical keyboard's): --keyboard names the outer display.
// --overlap MS types with rollover at the boundary: the next word's first key goes down while
// the space is still held, MS ms before its release (each word's result is then read with that
// key's letter after it). --from press measures from the space's press instead of its release.
// --plain N measures N plain keys instead (letters of words that stay as typed), each from its
// press to the field's receipt of its character. --burst N types N wrong-layout words without
// waiting for any correction, at --key-ms between keys (keys typed during a correction), and
// counts the words that did not end up exactly right.
//
//   latency-x11-driver --log FILE [--words 200] [--key-ms 40] [--timeout-ms 3000] [--list FILE]
//                      [--keyboard DISPLAY] [--overlap MS] [--from press|release] [--plain N] [--burst N]
#include "Platform/Desktop/X11/Connection.h"
#include "Platform/Desktop/X11/KeyPoster.h"
#include "Platform/Desktop/X11/KeyboardGroups.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
  // Waits for a line whose text is `expected` (or, with `prefix`, begins with it and has at most
  // one character more), seen after `from` lines; its time.
  std::optional<long long> waitFor(const std::string& expected, std::size_t from,
                                   std::chrono::milliseconds timeout, bool prefix = false) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      read();
      for (std::size_t i = from; i < lines_.size(); ++i) {
        const std::string& text = lines_[i].second;
        if (text == expected) return lines_[i].first;
        if (prefix && text.size() > expected.size() && text.size() <= expected.size() + 4 &&
            text.compare(0, expected.size(), expected) == 0)
          return lines_[i].first;
      }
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

// Plain keys, each from its press to the field's receipt.
int plainKeys(platform::x11::KeyPoster& poster, FieldLog& field, int count, int keyMs, int timeoutMs) {
  const char* text = "hello world people friend house water table green ";
  std::vector<double> latencies;
  int lost = 0;
  for (int n = 0; n < count; ++n) {
    const char c = text[n % std::strlen(text)];
    const std::string expected = field.text() + c;
    const std::size_t seen = field.lines();
    poster.key(evdevCode(c) + 8, true);
    poster.sync();
    const long long pressed = monotonicMicros();
    std::optional<long long> shown = field.waitFor(expected, seen, std::chrono::milliseconds(timeoutMs));
    poster.key(evdevCode(c) + 8, false);
    poster.sync();
    if (shown)
      latencies.push_back(static_cast<double>(*shown - pressed) / 1000.0);
    else
      ++lost;
    std::this_thread::sleep_for(std::chrono::milliseconds(keyMs));
  }
  std::printf("plain keys %d, arrived %zu, lost %d\n", count, latencies.size(), lost);
  if (!latencies.empty())
    std::printf("latency from a plain key's press to the field: p50 %.3f ms, p99 %.3f ms, max %.3f ms\n",
                percentile(latencies, 0.5), percentile(latencies, 0.99), percentile(latencies, 1.0));
  return lost ? 1 : 0;
}

// Words typed back to back, each the other language's for the group the last correction left.
int burst(platform::x11::KeyPoster& poster, FieldLog& field, bool inEnglish, int count, int keyMs) {
  const std::string before = field.text();
  std::string expected;
  std::vector<std::string> words;
  std::size_t russian = 0, english = 0;
  const auto gap = std::chrono::milliseconds(keyMs);
  for (int n = 0; n < count; ++n) {
    const Word& word =
        inEnglish ? kRussian[russian++ % std::size(kRussian)] : kEnglish[english++ % std::size(kEnglish)];
    inEnglish = !inEnglish;
    words.emplace_back(word.expected);
    expected += std::string(word.expected) + " ";
    for (const char* c = word.keys;; ++c) {
      const unsigned code = evdevCode(*c ? *c : ' ') + 8;
      poster.key(code, true);
      std::this_thread::sleep_for(gap);
      poster.key(code, false);
      std::this_thread::sleep_for(gap);
      if (!*c) break;
    }
  }
  poster.sync();
  // Every held key and correction has run once the field stops changing (or shows it all).
  std::size_t lines = field.lines();
  for (auto still = std::chrono::steady_clock::now();
       std::chrono::steady_clock::now() - still < std::chrono::seconds(3);) {
    if (field.text() == before + expected) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (field.lines() != lines) {
      lines = field.lines();
      still = std::chrono::steady_clock::now();
    }
  }
  const std::string text = field.text().substr(std::min(before.size(), field.text().size()));
  std::vector<std::string> got;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t space = text.find(' ', start);
    got.push_back(text.substr(start, space == std::string::npos ? std::string::npos : space - start));
    if (space == std::string::npos) break;
    start = space + 1;
  }
  int wrong = 0;
  for (std::size_t i = 0; i < words.size(); ++i)
    if (i >= got.size() || got[i] != words[i]) {
      if (++wrong <= 5)
        std::printf("  word %zu: [%s], not [%s]\n", i + 1, i < got.size() ? got[i].c_str() : "",
                    words[i].c_str());
    }
  if (got.size() > words.size()) ++wrong; // something after the last word
  std::printf("burst of %d words at %d ms between keys: %d wrong, text %s\n", count, keyMs, wrong,
              text == expected ? "exact" : "differs");
  return wrong ? 1 : 0;
}

int main(int argc, char** argv) {
  std::string logPath, listPath, keyboard, from = "release";
  int words = 200, keyMs = 40, timeoutMs = 3000, overlapMs = 0, plain = 0, burstWords = 0;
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
    else if (arg == "--keyboard")
      keyboard = argv[i + 1];
    else if (arg == "--overlap")
      overlapMs = std::atoi(argv[i + 1]);
    else if (arg == "--from")
      from = argv[i + 1];
    else if (arg == "--plain")
      plain = std::atoi(argv[i + 1]);
    else if (arg == "--burst")
      burstWords = std::atoi(argv[i + 1]);
  }
  if (logPath.empty() || words <= 0) {
    std::fprintf(
        stderr,
        "usage: latency-x11-driver --log FILE [--words N] [--key-ms N] [--timeout-ms N] [--list FILE]\n");
    return 2;
  }
  try {
    platform::x11::Connection connection;
    platform::x11::Connection keys(keyboard);
    if (!keyboard.empty()) {
      // The outer display's keys go to the nested server's window, under the pointer; the
      // outer repeat would arrive inside as plain presses.
      XWarpPointer(keys.display(), None, keys.root(), 0, 0, 0, 0, 512, 384);
      XSetInputFocus(keys.display(), PointerRoot, RevertToPointerRoot, CurrentTime);
      XAutoRepeatOff(keys.display());
      keys.sync();
    }
    platform::x11::KeyPoster poster(keys);
    platform::x11::KeyboardGroups groups(connection);
    FieldLog field(logPath);
    if (plain > 0) return plainKeys(poster, field, plain, keyMs, timeoutMs);
    if (burstWords > 0) return burst(poster, field, groups.current() == 0, burstWords, keyMs);
    std::vector<double> latencies;
    std::vector<std::string> failures;
    std::ofstream list;
    if (!listPath.empty()) list.open(listPath);
    std::size_t russian = 0, english = 0;
    const auto hold = std::chrono::milliseconds(8);
    const auto between = std::chrono::milliseconds(keyMs);

    // The group each word is typed in: read before a word unless a key of it is down already.
    bool inEnglish = groups.current() == 0;
    unsigned heldFirst = 0; // the next word's first key (0: none), pressed during the last boundary
    std::string committed = field.text();
    for (int n = 0; n < words; ++n) {
      connection.dispatchPending();
      if (heldFirst == 0) inEnglish = groups.current() == 0;
      const Word& word =
          inEnglish ? kRussian[russian++ % std::size(kRussian)] : kEnglish[english++ % std::size(kEnglish)];
      const std::size_t seen = field.lines();
      for (const char* c = word.keys; *c; ++c) {
        if (c == word.keys && heldFirst != 0) {
          poster.key(heldFirst, false);
          heldFirst = 0;
          std::this_thread::sleep_for(between);
          continue;
        }
        poster.key(evdevCode(*c) + 8, true);
        std::this_thread::sleep_for(hold);
        poster.key(evdevCode(*c) + 8, false);
        std::this_thread::sleep_for(between);
      }
      poster.key(evdevCode(' ') + 8, true);
      poster.sync();
      const long long pressed = monotonicMicros();
      std::this_thread::sleep_for(hold);
      // The correction switches the group: the next word is the other language's.
      const bool nextInEnglish = !inEnglish;
      if (overlapMs > 0 && n + 1 < words) {
        const Word& next =
            nextInEnglish ? kRussian[russian % std::size(kRussian)] : kEnglish[english % std::size(kEnglish)];
        heldFirst = evdevCode(next.keys[0]) + 8;
        poster.key(heldFirst, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(overlapMs));
      }
      poster.key(evdevCode(' ') + 8, false);
      poster.sync();
      const long long released = monotonicMicros();
      const long long start = from == "press" ? pressed : released;
      const std::string expected = committed + word.expected + " ";
      std::optional<long long> shown =
          field.waitFor(expected, seen, std::chrono::milliseconds(timeoutMs), heldFirst != 0);
      if (!shown) {
        failures.push_back(std::string(word.keys) + " → [" +
                           field.text().substr(std::min(committed.size(), field.text().size())) + "]");
        if (list) list << word.keys << "\tfailed\t" << field.text() << '\n';
        if (heldFirst != 0) {
          poster.key(heldFirst, false);
          heldFirst = 0;
        }
        // Go on from what the window shows.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        committed = field.text();
      } else {
        const double ms = static_cast<double>(*shown - start) / 1000.0;
        latencies.push_back(ms);
        if (list) list << word.keys << '\t' << ms << '\t' << start << '\t' << *shown << '\n';
        committed = expected;
        inEnglish = nextInEnglish;
      }
      // The user goes on typing a moment later.
      if (heldFirst == 0) std::this_thread::sleep_for(between);
    }
    std::printf("words %d, corrected %zu, failed %zu\n", words, latencies.size(), failures.size());
    for (const std::string& failure : failures) std::printf("  failed: %s\n", failure.c_str());
    if (!latencies.empty())
      std::printf("latency from the space's %s to the corrected word: p50 %.1f ms, p90 %.1f ms, p99 %.1f ms, "
                  "max %.1f ms\n",
                  from == "press" ? "press" : "release", percentile(latencies, 0.5),
                  percentile(latencies, 0.9), percentile(latencies, 0.99), percentile(latencies, 1.0));
    return failures.empty() ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "latency-x11-driver: %s\n", error.what());
    return 1;
  }
}
