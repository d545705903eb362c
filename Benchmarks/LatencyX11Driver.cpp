// The latency benchmark's user: types words in the wrong layout into the test field through
// XTest (another program's keys, so `velloquin` takes them for the user's), and reads from the
// field's log when the corrected word stood in the window. Each word is the other language's
// for the active group (a Russian word's keys in the English group, then an English word's in the
// Russian one, as a correction switches the group), followed by a space. The latency of a word is
// from the moment the server has handled the space's release (and, beside it, from its press) to
// the field's receipt of the last key of the correction, both on CLOCK_MONOTONIC.
//
// --overlap-ms N types with rollover: each key goes down --key-ms after the one before and that
// one comes up N ms after it; so the first key of the next word goes down before the space comes
// up, and must land after the corrected word, in its new layout. Without it (0) each key is
// released 8 ms after its press, before the next one. A word that does not end up exactly as
// expected within the timeout is a failure (lost or garbled text); the run goes on from what the
// field shows. --list writes a line per word: its keys, then "failed" and what the field got, or
// the latency in ms, the release and the field's receipt in µs.
//
// For the swallowing tap, in a nested desktop (the program on Xnest, the keys posted on the Xvfb
// around it, where they are a physical keyboard's): --keyboard names the outer display. --plain N
// measures N plain keys instead (letters of words that stay as typed), each from its press to the
// field's receipt of its character. --burst N types N wrong-layout words without waiting for any
// correction, at --key-ms between keys (keys typed during a correction), and counts the words
// that did not end up exactly right.
//
//   latency-x11-driver --log FILE [--words 200] [--key-ms 40] [--overlap-ms 0] [--timeout-ms 3000]
//                      [--list FILE] [--keyboard DISPLAY] [--plain N] [--burst N]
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

// What a US key types in the Russian layout.
std::string inRussian(char c) {
  static const std::string us = "qwertyuiopasdfghjklzxcvbnm";
  static const char* const ru[] = {"й", "ц", "у", "к", "е", "н", "г", "ш", "щ", "з", "ф", "ы", "в",
                                   "а", "п", "р", "о", "л", "д", "я", "ч", "с", "м", "и", "т", "ь"};
  return ru[us.find(c)];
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
  // Waits for a line whose text is `expected` (or, with `prefix`, begins with it), seen after
  // `from` lines; its time.
  std::optional<long long> waitFor(const std::string& expected, std::size_t from,
                                   std::chrono::milliseconds timeout, bool prefix = false) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      read();
      for (std::size_t i = from; i < lines_.size(); ++i)
        if (prefix ? lines_[i].second.starts_with(expected) : lines_[i].second == expected)
          return lines_[i].first;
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
  std::string logPath, listPath, keyboard;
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
    else if (arg == "--overlap-ms")
      overlapMs = std::atoi(argv[i + 1]);
    else if (arg == "--timeout-ms")
      timeoutMs = std::atoi(argv[i + 1]);
    else if (arg == "--keyboard")
      keyboard = argv[i + 1];
    else if (arg == "--plain")
      plain = std::atoi(argv[i + 1]);
    else if (arg == "--burst")
      burstWords = std::atoi(argv[i + 1]);
  }
  if (logPath.empty() || words <= 0) {
    std::fprintf(
        stderr,
        "usage: latency-x11-driver --log FILE [--words N] [--key-ms N] [--overlap-ms N] [--timeout-ms N] "
        "[--list FILE] [--keyboard DISPLAY] [--plain N] [--burst N]\n");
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
    std::vector<double> latencies, fromPress;
    std::vector<std::string> failures;
    std::ofstream list;
    if (!listPath.empty()) list.open(listPath);
    std::size_t russian = 0, english = 0;
    const auto step = std::chrono::milliseconds(keyMs);
    const int holdMs = overlapMs > 0 ? keyMs + overlapMs : 8;

    // The next word, in the other language than the last one (each correction switches).
    connection.dispatchPending();
    bool nextRussian = groups.current() == 0;
    auto pick = [&] {
      const Word& w =
          nextRussian ? kRussian[russian++ % std::size(kRussian)] : kEnglish[english++ % std::size(kEnglish)];
      nextRussian = !nextRussian;
      return w;
    };
    Word word = pick();
    bool firstDown = false;            // the word's first key went down with the last word's rollover
    std::string before = field.text(); // the field before the word
    for (int n = 0; n < words; ++n) {
      const bool russianWord = !nextRussian;
      const Word next = pick();
      const std::size_t seen = field.lines();
      // Key i goes down at i steps and comes up holdMs later; the space is last but one, the next
      // word's first key last.
      struct Press {
        unsigned code;
        long long down, up; // ms from the start
      };
      std::vector<Press> presses;
      const std::string keys = std::string(word.keys + (firstDown ? 1 : 0)) + " " + next.keys[0];
      for (std::size_t i = 0; i < keys.size(); ++i) {
        presses.push_back({evdevCode(keys[i]) + 8, static_cast<long long>(i) * keyMs,
                           static_cast<long long>(i) * keyMs + holdMs});
        // A key still down from before (a doubled letter, "jhj"): it comes up before it goes down again.
        for (std::size_t k = 0; k < i; ++k)
          if (presses[k].code == presses[i].code)
            presses[k].up = std::min(presses[k].up, presses[i].down - 1);
      }
      struct Event {
        long long at;
        unsigned code;
        bool down;
        bool space;
      };
      std::vector<Event> events;
      for (std::size_t i = 0; i < presses.size(); ++i) {
        const bool space = i + 2 == presses.size();
        events.push_back({presses[i].down, presses[i].code, true, space});
        events.push_back({presses[i].up, presses[i].code, false, space});
      }
      std::stable_sort(events.begin(), events.end(),
                       [](const Event& a, const Event& b) { return a.at < b.at; });
      const auto start = std::chrono::steady_clock::now();
      long long pressed = 0, released = 0;
      for (const Event& event : events) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(event.at));
        poster.key(event.code, event.down);
        if (event.space) {
          poster.sync();
          (event.down ? pressed : released) = monotonicMicros();
        }
      }
      poster.sync();
      firstDown = true;
      // The corrected word, its space, and the next word's first key in the new layout.
      const std::string rolled = russianWord ? inRussian(next.keys[0]) : std::string(1, next.keys[0]);
      const std::string expected = before + word.expected + " " + rolled;
      // The corrected word stands once a line begins with it and its space; the run checks that
      // the whole line comes right.
      std::optional<long long> shown = field.waitFor(expected, seen, std::chrono::milliseconds(timeoutMs));
      if (shown)
        shown = field.waitFor(before + word.expected + " ", seen, std::chrono::milliseconds(0), true);
      if (!shown) {
        const std::string got = field.text();
        failures.push_back(std::string(word.keys) + " → [" + got.substr(std::min(before.size(), got.size())) +
                           "]");
        if (list) list << word.keys << "\tfailed\t" << got << '\n';
        // Go on from what the field shows, less the next word's first key.
        before = got.substr(0, got.size() - std::min(got.size(), rolled.size()));
      } else {
        before = expected.substr(0, expected.size() - rolled.size());
        const double ms = static_cast<double>(*shown - released) / 1000.0;
        latencies.push_back(ms);
        fromPress.push_back(static_cast<double>(*shown - pressed) / 1000.0);
        if (list) list << word.keys << '\t' << ms << '\t' << released << '\t' << *shown << '\n';
      }
      word = next;
      std::this_thread::sleep_for(step);
    }
    std::printf("words %d, corrected %zu, failed %zu\n", words, latencies.size(), failures.size());
    for (const std::string& failure : failures) std::printf("  failed: %s\n", failure.c_str());
    if (!latencies.empty())
      std::printf(
          "latency from the space's release to the corrected word: p50 %.1f ms, p90 %.1f ms, p99 %.1f ms, "
          "max %.1f ms\n",
          percentile(latencies, 0.5), percentile(latencies, 0.9), percentile(latencies, 0.99),
          percentile(latencies, 1.0));
    if (!fromPress.empty())
      std::printf(
          "latency from the space's press: p50 %.1f ms, p90 %.1f ms, p99 %.1f ms (the space held %d ms)\n",
          percentile(fromPress, 0.5), percentile(fromPress, 0.9), percentile(fromPress, 0.99), holdMs);
    return failures.empty() ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "latency-x11-driver: %s\n", error.what());
    return 1;
  }
}
