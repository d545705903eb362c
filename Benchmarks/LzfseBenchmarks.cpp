#include "Lzfse/Lzfse.h"

#include "Support/BenchPaths.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace {

std::vector<std::uint8_t> readFixture(const char* name) {
  std::ifstream in(bench_support::fixturePath(std::string("lzfse/") + name), std::ios::binary);
  if (!in) throw std::runtime_error(std::string("missing fixture ") + name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bytes processed count the uncompressed side for both directions.
void decodeFixture(benchmark::State& state, const char* name) {
  const std::vector<std::uint8_t> stream = readFixture(name);
  const std::size_t rawSize = lzfse::decode(stream).size();
  for (auto _ : state) {
    std::vector<std::uint8_t> out = lzfse::decode(stream);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rawSize));
}

void encodeFixture(benchmark::State& state, const char* name) {
  const std::vector<std::uint8_t> raw = readFixture(name);
  for (auto _ : state) {
    std::vector<std::uint8_t> out = lzfse::encode(raw);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * raw.size()));
}

void BM_LzfseDecodeDict300k(benchmark::State& state) { decodeFixture(state, "dict300k.lzfse"); }
void BM_LzfseEncodeDict300k(benchmark::State& state) { encodeFixture(state, "dict300k.raw"); }
// Our own output, which is what the core reads back.
void BM_LzfseDecodeDict300kOurs(benchmark::State& state) {
  const std::vector<std::uint8_t> stream = lzfse::encode(readFixture("dict300k.raw"));
  for (auto _ : state) {
    std::vector<std::uint8_t> out = lzfse::decode(stream);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 307200));
}
void BM_LzfseDecodeText1536k(benchmark::State& state) { decodeFixture(state, "text1536k.lzfse"); }
void BM_LzfseEncodeText1536k(benchmark::State& state) { encodeFixture(state, "text1536k.raw"); }
void BM_LzvnDecodeRuns64k(benchmark::State& state) { decodeFixture(state, "runs64k-lzvn.lzfse"); }

} // namespace

BENCHMARK(BM_LzfseDecodeDict300k);
BENCHMARK(BM_LzfseEncodeDict300k);
BENCHMARK(BM_LzfseDecodeDict300kOurs);
BENCHMARK(BM_LzfseDecodeText1536k);
BENCHMARK(BM_LzfseEncodeText1536k);
BENCHMARK(BM_LzvnDecodeRuns64k);
