#include "Import/BaseWriter.h"

#include "Bytes/ByteWriter.h"

#include <map>
#include <set>

namespace zarn {

namespace {

void writeTrie(ByteWriter& out, const TrieBuilder& builder, TrieBuilder::Sharing sharing) {
  out.bytes(TrieBuilder::block(builder.build(sharing)));
}

// Writes count + tries, splitting the list where a key repeats or a trie is full.
void writeTries(ByteWriter& out, const std::vector<ImportedBase::KeyedSet>& entries,
                const BaseWriter::Options& options) {
  std::vector<TrieBuilder> tries;
  std::set<Bytes> keysOfCurrent;
  std::size_t inCurrent = 0;
  for (const auto& entry : entries) {
    if (tries.empty() || keysOfCurrent.count(entry.key) != 0 || inCurrent >= options.maxKeysPerTrie) {
      tries.emplace_back();
      keysOfCurrent.clear();
      inCurrent = 0;
    }
    tries.back().add(entry.key, entry.setID);
    keysOfCurrent.insert(entry.key);
    ++inCurrent;
  }
  out.count(tries.size());
  for (const TrieBuilder& trie : tries) {
    out.u8(1);
    writeTrie(out, trie, options.sharing);
  }
}

// Groups consecutive elements with the same set id: count of groups, then each group.
template <class T, class SetOf, class WriteOne>
void writeRuns(ByteWriter& out, const std::vector<T>& items, SetOf setOf, WriteOne writeOne) {
  std::vector<std::pair<std::size_t, std::size_t>> runs; // [begin, end)
  for (std::size_t i = 0; i < items.size(); ++i)
    if (runs.empty() || setOf(items[i]) != setOf(items[runs.back().first]))
      runs.emplace_back(i, i + 1);
    else
      runs.back().second = i + 1;
  out.count(runs.size());
  for (auto [begin, end] : runs) {
    out.u32(setOf(items[begin]));
    out.count(end - begin);
    for (std::size_t i = begin; i < end; ++i) writeOne(items[i]);
  }
}

} // namespace

Bytes BaseWriter::write(const ImportedBase& base) { return write(base, Options{}); }

Bytes BaseWriter::write(const ImportedBase& base, const Options& options) {
  ByteWriter out;
  out.string(base.version);
  writeTries(out, base.ngrams, options);
  writeRuns(
      out, base.features, [](const ImportedBase::SetFeature& f) { return f.setID; },
      [&](const ImportedBase::SetFeature& f) {
        out.u32(f.feature.langID);
        out.u32(static_cast<std::uint32_t>(f.feature.weight));
        out.flag(f.feature.isKnownWord);
        out.flag(f.feature.isCaseSensitive);
        out.flag(f.feature.isDoubleCapsPreventative);
      });
  out.count(base.languages.size());
  for (const auto& language : base.languages) {
    out.u32(language.id);
    out.string(language.pair);
  }
  writeTries(out, base.appPatterns, options);
  writeRuns(
      out, base.appTags, [](const ImportedBase::AppTag& t) { return t.setID; },
      [&](const ImportedBase::AppTag& t) { out.u32(t.tag); });
  out.u8(0);
  out.count(base.browsers.size());
  for (const std::string& name : base.browsers) {
    out.string(name);
    out.u32(0);
  }
  out.strings(base.terminals);
  const Timings& t = base.timings;
  for (std::int64_t value : {t.delayAfterLayoutSwitchMs, t.delayBeforeRetypeMs, t.layoutSwitchRetries,
                             t.layoutSwitchRetryDelayMs, t.splitShiftDelayMs})
    out.u32(static_cast<std::uint32_t>(value));
  out.flag(t.switchToEnglishOnFocus);

  std::map<Bytes, std::uint32_t> patternIndex;
  TrieBuilder patterns;
  for (const auto& entry : base.autocorrect) {
    auto [it, inserted] =
        patternIndex.try_emplace(entry.pattern, static_cast<std::uint32_t>(patternIndex.size()));
    if (inserted) patterns.add(entry.pattern, it->second);
  }
  writeTrie(out, patterns, options.sharing);
  out.count(base.autocorrect.size());
  for (const auto& entry : base.autocorrect) {
    out.u32(patternIndex.at(entry.pattern));
    out.string(entry.rule.replacement);
    out.flag(entry.rule.caseSensitive);
    out.flag(entry.rule.flag);
  }
  return out.take();
}

} // namespace zarn
