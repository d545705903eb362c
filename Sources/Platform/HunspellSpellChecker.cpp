#include "Platform/HunspellSpellChecker.h"

#include <hunspell/hunspell.hxx>
#include <unicode/ubrk.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

#include <mutex>
#include <optional>
#include <system_error>

namespace platform {

namespace {

bool readable(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

struct ConverterDeleter {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterDeleter>;

bool isUtf8Name(std::string_view name) {
  std::string folded;
  for (char c : name)
    if (c != '-' && c != '_') folded.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
  return folded == "UTF8";
}

// Hunspell spells a few encodings its own way; ICU knows them under their usual names.
std::string icuEncodingName(std::string name) {
  constexpr std::string_view microsoft = "microsoft-";
  if (name.rfind(microsoft, 0) == 0) name.erase(0, microsoft.size());
  return name;
}

std::optional<std::u16string> toUtf16(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::u16string out(static_cast<std::size_t>(length), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8(out.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

// Hunspell keeps process-wide tables that the construction and destruction of every handle
// touch (its UTF-8 case table is shared by reference count), so two handles made at once on two
// threads would race on them. Every load and every release of a handle, in any checker, holds
// this lock. It is only ever taken inside a dictionary's own lock, never the other way round.
std::mutex& handleLifetimeLock() {
  static std::mutex lock;
  return lock;
}

struct BreakIteratorDeleter {
  void operator()(UBreakIterator* it) const { ubrk_close(it); }
};

} // namespace

struct HunspellSpellChecker::Dictionary {
  std::string name;
  std::filesystem::path aff;
  std::filesystem::path dic;

  std::mutex lock; // guards everything below
  bool loaded = false;
  std::unique_ptr<Hunspell> handle;
  bool utf8 = true;
  Converter converter; // to the dictionary's encoding when it is not UTF-8

  ~Dictionary() {
    std::lock_guard lifetime(handleLifetimeLock());
    handle.reset();
  }

  // Under `lock`.
  void load() {
    loaded = true;
    {
      std::lock_guard lifetime(handleLifetimeLock());
      handle = std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
    }
    const char* encoding = handle->get_dic_encoding();
    std::string name = encoding ? encoding : "ISO8859-1";
    utf8 = isUtf8Name(name);
    if (utf8) return;
    UErrorCode status = U_ZERO_ERROR;
    converter.reset(ucnv_open(icuEncodingName(name).c_str(), &status));
    if (U_FAILURE(status)) {
      converter.reset();
      return;
    }
    // A character the encoding lacks must fail the conversion, not become a substitute byte.
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  }

  // The word in the dictionary's encoding; none when that encoding cannot hold it.
  std::optional<std::string> encode(const std::string& word) {
    if (utf8) return word;
    if (!converter) return std::nullopt;
    std::optional<std::u16string> wide = toUtf16(word);
    if (!wide) return std::nullopt;
    std::string out(wide->size() * 4 + 4, '\0');
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetFromUnicode(converter.get());
    int32_t length = ucnv_fromUChars(converter.get(), out.data(), static_cast<int32_t>(out.size()),
                                     wide->data(), static_cast<int32_t>(wide->size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }

  void preload() {
    std::lock_guard guard(lock);
    if (!loaded) load();
  }

  bool spell(const std::vector<std::string>& words) {
    std::lock_guard guard(lock);
    if (!loaded) load();
    for (const std::string& word : words) {
      std::optional<std::string> encoded = encode(word);
      if (!encoded || !handle->spell(*encoded)) return false;
    }
    return true;
  }
};

HunspellSpellChecker::HunspellSpellChecker(std::filesystem::path directory,
                                           std::vector<std::string> dictionaries) {
  for (std::string& name : dictionaries) {
    auto dictionary = std::make_unique<Dictionary>();
    dictionary->aff = directory / (name + ".aff");
    dictionary->dic = directory / (name + ".dic");
    if (!readable(dictionary->aff) || !readable(dictionary->dic)) continue;
    dictionary->name = std::move(name);
    dictionaries_.push_back(std::move(dictionary));
  }
}

HunspellSpellChecker::~HunspellSpellChecker() = default;

std::vector<std::string> HunspellSpellChecker::availableLanguages() const {
  std::vector<std::string> names;
  for (const auto& dictionary : dictionaries_) names.push_back(dictionary->name);
  return names;
}

HunspellSpellChecker::Dictionary* HunspellSpellChecker::dictionaryFor(std::string_view language) const {
  for (const auto& dictionary : dictionaries_) {
    std::string_view name = dictionary->name;
    if (name == language || (language.size() == 2 && name.substr(0, 2) == language)) return dictionary.get();
  }
  return nullptr;
}

bool HunspellSpellChecker::isFreeOfMisspellings(std::string_view text, std::string_view language) const {
  Dictionary* match = dictionaryFor(language);
  return match != nullptr && match->spell(spellingWords(text));
}

bool HunspellSpellChecker::isCorrectWord(std::string_view word, std::string_view language) const {
  Dictionary* match = dictionaryFor(language);
  return match != nullptr && !word.empty() && match->spell({std::string(word)});
}

void HunspellSpellChecker::preload(std::string_view language) const {
  if (Dictionary* match = dictionaryFor(language)) match->preload();
}

std::shared_ptr<const SpellChecker> systemSpellChecker() {
  static const std::shared_ptr<const SpellChecker> instance = std::make_shared<HunspellSpellChecker>();
  return instance;
}

std::vector<std::string> spellingWords(std::string_view text) {
  std::vector<std::string> words;
  if (text.empty()) return words;
  // One iterator per thread: opening one is the expensive part, and they are not thread-safe.
  thread_local std::unique_ptr<UBreakIterator, BreakIteratorDeleter> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* it = ubrk_open(UBRK_WORD, "", nullptr, 0, &status);
    return std::unique_ptr<UBreakIterator, BreakIteratorDeleter>(U_FAILURE(status) ? nullptr : it);
  }();
  UErrorCode status = U_ZERO_ERROR;
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_FAILURE(status) || !iterator) {
    utext_close(utext);
    words.emplace_back(text); // no segmentation to be had: check the text whole
    return words;
  }
  UBreakIterator* it = iterator.get();
  ubrk_setUText(it, utext, &status);
  if (U_SUCCESS(status)) {
    int32_t start = ubrk_first(it);
    for (int32_t end = ubrk_next(it); end != UBRK_DONE; start = end, end = ubrk_next(it)) {
      // Letters, kana and ideographs; spaces, punctuation and numbers are no words to spell.
      if (ubrk_getRuleStatus(it) >= UBRK_WORD_LETTER)
        words.emplace_back(
            text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    }
  } else {
    words.emplace_back(text);
  }
  UErrorCode ignored = U_ZERO_ERROR;
  UText* empty = utext_openUTF8(nullptr, "", 0, &ignored);
  ubrk_setUText(it, empty, &ignored);
  utext_close(empty);
  utext_close(utext);
  return words;
}

} // namespace platform
