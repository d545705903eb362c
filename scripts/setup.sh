#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine for Velloquin, builds it and puts the default data in place
# for the user running it: the word lists, the Russian words of the frequency list as known words,
# the open model, and the base dictionary learned from the lists and fitted to that stack; then it
# shows a few decisions and a sampled evaluation. Run as root from the project folder; running it
# again changes nothing that is already in place (words already added stay as they are, the open
# model is built afresh from the same lists into the same bytes, the base is learned again only when
# one of its inputs or the learner changed, and its rows are replaced).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  libicu-dev libsqlite3-dev libssl-dev nlohmann-json3-dev
  libhunspell-dev hunspell-ru hunspell-en-us hunspell-tools
  linux-libc-dev
  zstd wamerican
  libgtest-dev libgmock-dev libbenchmark-dev
  libx11-dev libx11-xcb-dev libxi-dev libxtst-dev libxfixes-dev libxcb-xinput-dev libxcb-xtest0-dev
  libxkbcommon-dev libxkbcommon-x11-dev libxkbregistry-dev xkb-data
  libglib2.0-dev libatspi2.0-dev libgtk-3-dev
  xvfb xnest x11-xkb-utils openbox dbus at-spi2-core xclip zenity python3-pyqt5 ssh-askpass pinentry-gtk2
  libpango1.0-dev libcairo2-dev libcanberra-dev fonts-dejavu-core
  pulseaudio pulseaudio-utils libcanberra-pulse sound-theme-freedesktop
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
corpus=$data_folder/corpus
# A new database starts from the default base, so that the words and the open model have a store
# to be measured against before the learned base is in place.
if [ ! -s "$database_file" ]; then
  "$cli" import-base build/share/velloquin/default-base.vbase || fail "cannot create the database"
fi
"$cli" add-words ru "$corpus/ru_words.txt"
"$cli" build-open --size 50k --hunspell both
# The learned base: made from the lists above and fitted to the stack the open model completes,
# so here rather than at build time. It is learned again only when one of its inputs changed.
learned=$data_folder/learned-base.vbase
inputs=(build/bin/learn-base "$corpus/ru_50k.txt" "$corpus/en_50k.txt" "$corpus/en_doc_forms.txt" "$corpus/ru_words.txt"
  "$corpus/hunspell/ru_raw.txt" "$corpus/hunspell/en_raw.txt" "$corpus/code/vocabulary.txt" "$data_folder/open.zro")
digest=$(sha256sum -- "${inputs[@]}" | awk '{ print $1 }' | sha256sum | awk '{ print $1 }')
if [ ! -s "$learned" ] || [ "$(cat -- "$learned.inputs" 2>/dev/null)" != "$digest" ]; then
  build/bin/learn-base "$corpus" "$learned" --open "$data_folder/open.zro" || fail "cannot learn the base dictionary"
  printf '%s\n' "$digest" >"$learned.inputs"
else
  echo "setup: $learned up to date"
fi
"$cli" import-base "$learned"

# The demonstration: two words typed in the wrong layout and two typed right, then recall and
# false switches on a fixed sample of dictionary words.
"$cli" classify ghbdtn руддщ hello привет
SEED=42 "$cli" eval

# And the application at work: the same two words typed into a window of a virtual display.
./scripts/demo-x11.sh
