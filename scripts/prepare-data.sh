#!/usr/bin/env bash
# Puts the word lists that build-open and add-words read into the corpus folder beside the
# database: the frequency lists of Data/corpus with their licence note, the Russian words of the
# frequency list without their counts, and the word forms of Debian's ru_RU and en_US Hunspell
# dictionaries expanded with unmunch. Run it as the user whose data it is; it needs no root.
# Running it again only redoes what is missing or older than its source.
#
# The data folder is found as the store finds it: the folder of $VELLOQUIN_DB when that is set,
# otherwise $XDG_DATA_HOME (when absolute) or ~/.local/share, followed by /Velloquin.
set -euo pipefail
export LC_ALL=C

fail() {
  echo "prepare-data: $*" >&2
  exit 1
}

started=$EPOCHREALTIME
elapsed() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }'; }

# Resolved before anything changes the working folder: a relative VELLOQUIN_DB is taken from it.
# shellcheck source=SCRIPTDIR/data-folder.sh
source "$(dirname -- "$0")/data-folder.sh"
folder=$data_folder

source_dir=$(cd -- "$(dirname -- "$0")/../Data/corpus" && pwd)
corpus=$folder/corpus
hunspell_dir=/usr/share/hunspell

mkdir -p -- "$corpus"
# Files made here by another user (root, say) could not be replaced later by the owner.
[ "$(stat -c %u -- "$corpus")" = "$(id -u)" ] ||
  fail "$corpus belongs to $(stat -c %U -- "$corpus"); run this as that user"
mkdir -p -- "$corpus/hunspell"

temporaries=()
trap 'rm -f -- "${temporaries[@]}"' EXIT
# Every file is written beside its final name and moved over it, so an interrupted run never
# leaves a half-written list that a later run would take for done.
new_temporary() {
  temporary="$1.tmp.$$"
  temporaries+=("$temporary")
}

echo "prepare-data: corpus folder $corpus"

copied=()
for name in ru_50k.txt en_50k.txt en_doc_forms.txt README.md; do
  [ -f "$source_dir/$name" ] || fail "missing $source_dir/$name"
  if ! cmp -s -- "$source_dir/$name" "$corpus/$name"; then
    new_temporary "$corpus/$name"
    cp -- "$source_dir/$name" "$temporary"
    chmod 644 -- "$temporary"
    mv -f -- "$temporary" "$corpus/$name"
    copied+=("$name")
  fi
done
if ((${#copied[@]})); then
  echo "  copied ${copied[*]}"
else
  echo "  frequency lists up to date"
fi

# add-words reads one word per line: "я 5081568" becomes "я".
words=$corpus/ru_words.txt
if [ ! -s "$words" ] || [ "$corpus/ru_50k.txt" -nt "$words" ] || [ "${BASH_SOURCE[0]}" -nt "$words" ]; then
  new_temporary "$words"
  # Only words made of Cyrillic letters: the list also holds Latin words and Latin/Cyrillic
  # look-alike mixtures ("moжeт") from subtitles, which must not become known Russian words.
  tr -d '\r' <"$corpus/ru_50k.txt" | awk 'NF { print $1 }' |
    LC_ALL=C grep -aE $'^(\xd0[\x80-\xbf]|\xd1[\x80-\xbf]|\xd2[\x80-\xbf]|\xd3[\x80-\xbf])+$' >"$temporary" || true
  mv -f -- "$temporary" "$words"
  echo "  ru_words.txt: $(wc -l <"$words") words"
else
  echo "  ru_words.txt up to date"
fi

# The encoding named by the affix file's SET line (Hunspell's default is ISO 8859-1).
encoding_of() {
  local set
  set=$(sed -n 's/^SET[[:space:]]\{1,\}\([^[:space:]]*\).*/\1/p' "$1" | head -n 1 | tr -d '\r')
  case "$set" in
  "") echo ISO-8859-1 ;;
  microsoft-cp1251) echo CP1251 ;;
  *) echo "$set" ;;
  esac
}

# One word per line in UTF-8: no flags left behind, no morphological fields, no carriage
# returns, no empty lines, each word once (in the order unmunch gives them).
expand_dictionary() {
  local dictionary=$1 output=$2
  local dic=$hunspell_dir/$dictionary.dic aff=$hunspell_dir/$dictionary.aff
  if [ ! -f "$dic" ] || [ ! -f "$aff" ]; then
    fail "missing $dic or $aff (install hunspell-ru and hunspell-en-us)"
  fi
  if [ -s "$output" ] && [ ! "$dic" -nt "$output" ] && [ ! "$aff" -nt "$output" ]; then
    echo "  hunspell/$(basename -- "$output") up to date ($(wc -l <"$output") words)"
    return
  fi
  command -v unmunch >/dev/null || fail "unmunch not found (install hunspell-tools)"
  local encoding began=$EPOCHREALTIME
  encoding=$(encoding_of "$aff")
  new_temporary "$output"
  # unmunch reports its progress on standard error; only its failure matters.
  unmunch "$dic" "$aff" 2>/dev/null |
    iconv -f "$encoding" -t UTF-8 |
    tr -d '\r' |
    sed 's|/.*||; s|[[:space:]].*||' |
    awk 'length($0) && !seen[$0]++' >"$temporary" ||
    fail "cannot expand $dic (unmunch or the $encoding conversion failed)"
  [ -s "$temporary" ] || fail "unmunch gave no words for $dic"
  mv -f -- "$temporary" "$output"
  echo "  hunspell/$(basename -- "$output"): $(wc -l <"$output") words from $dictionary ($encoding), $(elapsed "$began") s"
}

expand_dictionary ru_RU "$corpus/hunspell/ru_raw.txt"
expand_dictionary en_US "$corpus/hunspell/en_raw.txt"

# Where the expanded lists come from and under which licences.
notice=$corpus/hunspell/README.md
new_temporary "$notice"
{
  echo "# Hunspell word lists"
  echo
  echo "Made by scripts/prepare-data.sh with unmunch from Debian's Hunspell dictionaries:"
  echo
  echo "- ru_raw.txt: ru_RU, Copyright 1997-2008 Alexander I. Lebedev, BSD-style licence (below)."
  echo "- en_raw.txt: en_US from SCOWL by Kevin Atkinson, BSD-style licence; see"
  echo "  /usr/share/doc/hunspell-en-us/copyright."
  echo
  awk '/^Files: dictionaries\/ru_RU\/\*/ { on = 1 } on && /^$/ { exit } on' \
    /usr/share/doc/hunspell-ru/copyright 2>/dev/null || true
} >"$temporary"
if cmp -s -- "$temporary" "$notice"; then rm -f -- "$temporary"; else mv -f -- "$temporary" "$notice"; fi

# The programmer vocabulary: the identifiers of the headers, sources and CMake modules that these
# of the setup's packages install (not the X11 ones, whose headers the held-out set reads), with
# the number of files each occurs in. It teaches the base
# learner which short Latin tokens (ctx-like abbreviations, API names) are typed on purpose.
vocabulary_packages=(libc6-dev linux-libc-dev libstdc++-12-dev libicu-dev libsqlite3-dev libssl-dev
  nlohmann-json3-dev googletest libbenchmark-dev libhunspell-dev cmake-data)
vocabulary=$corpus/code/vocabulary.txt
mkdir -p -- "$corpus/code"
package_lists=()
for package in "${vocabulary_packages[@]}"; do
  for list in /var/lib/dpkg/info/"$package".list /var/lib/dpkg/info/"$package":*.list; do
    [ -f "$list" ] && package_lists+=("$list")
  done
done
vocabulary_stale=0
[ -s "$vocabulary" ] && [ ! "${BASH_SOURCE[0]}" -nt "$vocabulary" ] || vocabulary_stale=1
for list in "${package_lists[@]}"; do [ "$list" -nt "$vocabulary" ] && vocabulary_stale=1; done
if ((vocabulary_stale)); then
  began=$EPOCHREALTIME
  ((${#package_lists[@]})) || fail "none of ${vocabulary_packages[*]} is installed (run scripts/setup.sh)"
  new_temporary "$vocabulary"
  # Source files only (sorted, each once): C and C++ headers, including the extensionless ones of
  # the C++ library, C and C++ sources, CMake modules.
  sort -u -- "${package_lists[@]}" |
    grep -E '^/usr/(include|src|share/cmake-[0-9.]+/Modules)/' |
    while IFS= read -r file; do
      [ -f "$file" ] || continue
      case "$file" in
      *.h | *.hh | *.hpp | *.c | *.cc | *.cpp | *.cxx | *.inc | *.tcc | *.cmake) echo "$file" ;;
      /usr/include/c++/*/*) case "${file##*/}" in *.*) ;; *) echo "$file" ;; esac ;;
      esac
    done |
    tr '\n' '\0' | xargs -0 -r awk '
      FNR == 1 { split("", seen) }
      {
        line = $0
        while (match(line, /[A-Za-z][A-Za-z]+/)) {
          token = tolower(substr(line, RSTART, RLENGTH))
          line = substr(line, RSTART + RLENGTH)
          if (!(token in seen)) { seen[token] = 1; files[token]++ }
        }
      }
      END { for (token in files) if (length(token) <= 40) print token, files[token] }' |
    awk '{ files[$1] += $2 } END { for (token in files) if (files[token] >= 2) print token, files[token] }' |
    sort >"$temporary"
  [ -s "$temporary" ] || fail "no programmer vocabulary from ${vocabulary_packages[*]}"
  mv -f -- "$temporary" "$vocabulary"
  echo "  code/vocabulary.txt: $(wc -l <"$vocabulary") tokens, $(elapsed "$began") s"
else
  echo "  code/vocabulary.txt up to date ($(wc -l <"$vocabulary") tokens)"
fi

notice=$corpus/code/README.md
new_temporary "$notice"
{
  echo "# Programmer vocabulary"
  echo
  echo "Made by scripts/prepare-data.sh: vocabulary.txt lists, one \"token files\" pair per line in byte"
  echo "order, every run of two or more ASCII letters (lower-cased) found in at least two of the C and"
  echo "C++ headers and sources and CMake modules that these Debian packages install, with the number"
  echo "of those files it occurs in. It holds names only, no text of the files."
  echo
  for package in "${vocabulary_packages[@]}"; do
    version=$(dpkg-query -W -f='${Version}' "$package" 2>/dev/null || true)
    echo "- $package ${version:-(not installed)}: licence in /usr/share/doc/$package/copyright"
  done
  echo
  echo "Their licences: the GNU C Library (LGPL-2.1+), the Linux kernel headers (GPL-2.0 with the"
  echo "syscall note), the GNU C++ library (GPL-3.0+ with the GCC runtime library exception), ICU (the"
  echo "Unicode licence), SQLite (public domain), OpenSSL (Apache-2.0), JSON for Modern C++ (MIT),"
  echo "GoogleTest (BSD-3-Clause), Google Benchmark (Apache-2.0), Hunspell (MPL-1.1/GPL-2.0+/LGPL-2.1+),"
  echo "CMake (BSD-3-Clause)."
} >"$temporary"
if cmp -s -- "$temporary" "$notice"; then rm -f -- "$temporary"; else mv -f -- "$temporary" "$notice"; fi

echo "prepare-data: done in $(elapsed "$started") s"
