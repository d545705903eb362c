#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine for Velloquin, builds it and puts the default data in place
# for the user running it: the word lists, the base dictionary learned from them, the Russian words
# of the frequency list as known words, and the open model; then it shows a few decisions and a
# sampled evaluation. Run as root from the project folder; running it again changes nothing that is
# already in place (the base is learned again only when a list it learns from or the learner is
# newer than it, the base rows are replaced, words already added stay as they are, and the open
# model is built afresh from the same lists).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  libicu-dev libsqlite3-dev libssl-dev nlohmann-json3-dev
  libhunspell-dev hunspell-ru hunspell-en-us hunspell-tools
  zstd wamerican
  libgtest-dev libgmock-dev libbenchmark-dev
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: installing ${missing[*]} needs root" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build

fail() {
  echo "setup: $*" >&2
  exit 1
}

cli=build/bin/velloquin-cli
./scripts/prepare-data.sh
# shellcheck source=SCRIPTDIR/data-folder.sh
source scripts/data-folder.sh
# The learned base: made from the lists above, so here rather than at build time.
learned=$data_folder/learned-base.vbase
corpus=$data_folder/corpus
stale=0
[ -s "$learned" ] || stale=1
for input in build/bin/learn-base "$corpus/ru_50k.txt" "$corpus/en_50k.txt" "$corpus/hunspell/ru_raw.txt" \
  "$corpus/hunspell/en_raw.txt" "$corpus/code/vocabulary.txt"; do
  [ "$input" -nt "$learned" ] && stale=1
done
if ((stale)); then
  build/bin/learn-base "$corpus" "$learned" || fail "cannot learn the base dictionary"
else
  echo "setup: $learned up to date"
fi
"$cli" import-base "$learned"
"$cli" add-words ru "$data_folder/corpus/ru_words.txt"
"$cli" build-open --size 50k --hunspell both

# The demonstration: two words typed in the wrong layout and two typed right, then recall and
# false switches on a fixed sample of dictionary words.
"$cli" classify ghbdtn руддщ hello привет
SEED=42 "$cli" eval
