#include "Lzfse/LzvnEncoder.h"

#include "Lzfse/LzMatchFinder.h"
#include "Lzfse/LzfseFormat.h"

#include <algorithm>
#include <cstdint>

namespace lzfse::detail {
namespace {

using namespace format;

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Literal runs and previous-distance match runs share one opcode shape: a short form for 1-15
// bytes and a two-byte form for 16-271; longer runs take several opcodes.
constexpr std::size_t kLongRun = 271;

std::size_t runOpcodeCost(std::size_t n) {
  return n / kLongRun * 2 + (n % kLongRun == 0 ? 0 : n % kLongRun >= 16 ? 2 : 1);
}
std::size_t literalRunCost(std::size_t n) { return n + runOpcodeCost(n); }
std::size_t matchTailCost(std::size_t m) { return runOpcodeCost(m); }

enum class Form { smlD, medD, lrgD, preD };

// Largest match length the head opcode of a form can carry with r folded literals.
std::size_t headCapacity(Form f, std::size_t r) { return f == Form::medD ? 34 : 10 - 2 * r; }
std::size_t headCost(Form f) { return f == Form::preD ? 1 : f == Form::smlD ? 2 : 3; }

class LzvnWriter {
public:
  explicit LzvnWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void literals(const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
      const std::size_t chunk = runOpcode(0xE0, n);
      out_.insert(out_.end(), p, p + chunk);
      p += chunk;
      n -= chunk;
    }
  }

  // A literal run followed by a match of m >= 3 bytes at distance d (d <= 65535).
  void sequence(const std::uint8_t* lit, std::size_t l, std::size_t m, std::uint32_t d) {
    if (m == 0) {
      literals(lit, l);
      return;
    }
    // Try folding 0-3 of the literals into the match opcode, with every form that can code d.
    std::size_t bestCost = SIZE_MAX, bestR = 0;
    Form bestForm = Form::lrgD;
    bool bestTailOnly = false;
    // Matches under 3 bytes only continue the previous distance.
    const std::size_t maxFold = m < 3 ? 0 : std::min<std::size_t>(3, l);
    for (std::size_t r = 0; r <= maxFold; ++r) {
      const std::size_t litCost = literalRunCost(l - r) + r;
      if (d == prevD_ && r == 0) {
        const std::size_t c = litCost + matchTailCost(m);
        if (c < bestCost) bestCost = c, bestR = r, bestTailOnly = true;
        if (m < 3) break;
      }
      for (Form f : {Form::smlD, Form::medD, Form::lrgD, Form::preD}) {
        if (f == Form::smlD && d >= 1536) continue;
        if (f == Form::medD && d >= 16384) continue;
        if (f == Form::preD && (d != prevD_ || r == 0)) continue;
        const std::size_t head = std::min(m, headCapacity(f, r));
        const std::size_t c = litCost + headCost(f) + matchTailCost(m - head);
        if (c < bestCost) bestCost = c, bestR = r, bestForm = f, bestTailOnly = false;
      }
    }
    if (bestCost == SIZE_MAX) { // no form fits: the match bytes follow the literals in the input
      literals(lit, l + m);
      return;
    }
    literals(lit, l - bestR);
    if (bestTailOnly) {
      matchTail(m);
      return;
    }
    const std::size_t r = bestR;
    const std::size_t head = std::min(m, headCapacity(bestForm, r));
    const auto byte = [](std::size_t v) { return static_cast<std::uint8_t>(v); };
    switch (bestForm) {
    case Form::smlD:
      out_.push_back(byte(r << 6 | (head - 3) << 3 | d >> 8));
      out_.push_back(byte(d & 0xFF));
      break;
    case Form::medD: {
      const std::size_t w = std::size_t{d} << 2 | ((head - 3) & 3);
      out_.push_back(byte(0xA0 | r << 3 | (head - 3) >> 2));
      out_.push_back(byte(w & 0xFF));
      out_.push_back(byte(w >> 8));
      break;
    }
    case Form::lrgD:
      out_.push_back(byte(r << 6 | (head - 3) << 3 | 7));
      out_.push_back(byte(d & 0xFF));
      out_.push_back(byte(d >> 8));
      break;
    case Form::preD: out_.push_back(byte(r << 6 | (head - 3) << 3 | 6)); break;
    }
    const std::uint8_t* folded = lit + (l - r);
    out_.insert(out_.end(), folded, folded + r);
    prevD_ = d;
    matchTail(m - head);
  }

  void end() { out_.insert(out_.end(), {0x06, 0, 0, 0, 0, 0, 0, 0}); }

private:
  // Continues at the previous distance with sml_m / lrg_m opcodes.
  void matchTail(std::size_t m) {
    while (m > 0) m -= runOpcode(0xF0, m);
  }

  // Writes one run opcode (0xE0 literals, 0xF0 match) for up to kLongRun of n; returns its length.
  std::size_t runOpcode(std::uint8_t kind, std::size_t n) {
    const std::size_t chunk = std::min(n, kLongRun);
    if (chunk >= 16) {
      out_.push_back(kind);
      out_.push_back(static_cast<std::uint8_t>(chunk - 16));
    } else {
      out_.push_back(static_cast<std::uint8_t>(kind | chunk));
    }
    return chunk;
  }

  std::vector<std::uint8_t>& out_;
  std::uint32_t prevD_ = 0;
};

// Gains are in bytes: a match saves its length minus the opcode bytes it needs.
struct LzvnCost {
  int gain(Match m, bool repeat) const {
    const int len = static_cast<int>(m.length);
    int opcode;
    if (repeat)
      opcode = len > 15 ? 2 : 1;
    else if (len < 3)
      return 0;
    else if (m.distance < 1536)
      opcode = len > 10 ? 3 : 2;
    else if (m.distance < 16384)
      opcode = len > 34 ? 4 : 3;
    else
      opcode = len > 10 ? 4 : 3;
    return len - opcode;
  }
  int literalPenalty() const { return 1; }
  std::uint32_t lazyLimit() const { return 271; }
};

} // namespace

void appendLzvnBlock(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out) {
  const std::size_t headerAt = out.size();
  out.resize(headerAt + kLzvnHeaderSize);
  put32(out, headerAt, kMagicLzvn);
  put32(out, headerAt + 4, static_cast<std::uint32_t>(input.size()));

  MatchFinder<3> finder(input, 12, kMaxLzvnD, 1 << 12, 271);
  LzvnWriter writer(out);
  lazyParse(finder, LzvnCost{}, [&](std::uint32_t start, std::uint32_t l, Match m) {
    writer.sequence(input.data() + start, l, m.length, m.distance);
  });
  writer.end();
  put32(out, headerAt + 8, static_cast<std::uint32_t>(out.size() - headerAt - kLzvnHeaderSize));
}

} // namespace lzfse::detail
