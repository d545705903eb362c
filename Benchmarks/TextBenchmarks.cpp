// The per-word text paths: layout conversion and script of a six-letter word.
#include "Text/LayoutMap.h"
#include "Text/WordBuffer.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_LayoutMapConvertLatin(benchmark::State& state) {
  const std::string word = "ghbdtn";
  benchmark::DoNotOptimize(zarn::LayoutMap::convert(word));
  for (auto _ : state) benchmark::DoNotOptimize(zarn::LayoutMap::convert(word));
}
BENCHMARK(BM_LayoutMapConvertLatin);

void BM_LayoutMapConvertCyrillic(benchmark::State& state) {
  const std::string word = "привет";
  for (auto _ : state) benchmark::DoNotOptimize(zarn::LayoutMap::convert(word));
}
BENCHMARK(BM_LayoutMapConvertCyrillic);

// A character outside both fast tables sends the word through grapheme clusters and NFC.
void BM_LayoutMapConvertGeneralPath(benchmark::State& state) {
  const std::string word = "ghbdt\u00e9";
  for (auto _ : state) benchmark::DoNotOptimize(zarn::LayoutMap::convert(word));
}
BENCHMARK(BM_LayoutMapConvertGeneralPath);

void BM_LayoutMapScriptLatin(benchmark::State& state) {
  const std::string word = "ghbdtn";
  for (auto _ : state) benchmark::DoNotOptimize(zarn::LayoutMap::script(word));
}
BENCHMARK(BM_LayoutMapScriptLatin);

void BM_LayoutMapScriptCyrillic(benchmark::State& state) {
  const std::string word = "привет";
  for (auto _ : state) benchmark::DoNotOptimize(zarn::LayoutMap::script(word));
}
BENCHMARK(BM_LayoutMapScriptCyrillic);

void BM_WordBufferIsWordCharacter(benchmark::State& state) {
  const std::string characters[] = {"g", "ж", ";", "1"};
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(zarn::WordBuffer::isWordCharacter(characters[i++ & 3]));
}
BENCHMARK(BM_WordBufferIsWordCharacter);

} // namespace
