#!/usr/bin/env bash
# Remakes the real seed inputs of the fuzz targets, Fuzz/corpus/<target>/real-*, from the default
# data cut down to a few thousand lines a list: an open.zro, a model.zrm and learned weights made
# by the tool in a scratch folder, the default base file, the word lists and the case file. Run it
# after ./scripts/setup.sh (the lists) and the fuzz build (the seed maker), from anywhere.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "make-seeds: $*" >&2
  exit 1
}
# shellcheck source=SCRIPTDIR/../scripts/data-folder.sh
source scripts/data-folder.sh
lists=$data_folder/corpus
[ -f "$lists/ru_50k.txt" ] || fail "no word lists in $lists: run ./scripts/setup.sh first"
[ -x build-fuzz/Fuzz/make-fuzz-seeds ] || fail "no build-fuzz/Fuzz/make-fuzz-seeds: build the fuzz targets first"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export VELLOQUIN_DB=$scratch/data/velloquin.sqlite XDG_CONFIG_HOME=$scratch/config
mkdir -p "$scratch/data/corpus/hunspell"
head -n 3000 "$lists/ru_50k.txt" >"$scratch/data/corpus/ru_50k.txt"
head -n 3000 "$lists/en_50k.txt" >"$scratch/data/corpus/en_50k.txt"
head -n 3000 "$lists/ru_words.txt" >"$scratch/data/corpus/ru_words.txt"
head -n 20000 "$lists/hunspell/ru_raw.txt" >"$scratch/data/corpus/hunspell/ru_raw.txt"
head -n 5000 "$lists/hunspell/en_raw.txt" >"$scratch/data/corpus/hunspell/en_raw.txt"
cp build/share/velloquin/default-base.vbase "$scratch/data/"

cli=build/bin/velloquin-cli
{
  "$cli" import-base "$scratch/data/default-base.vbase"
  "$cli" add-words ru "$scratch/data/corpus/ru_words.txt"
  "$cli" build-open --size 50k --hunspell both
  "$cli" build-model --force
  "$cli" train --force
} >/dev/null
build-fuzz/Fuzz/make-fuzz-seeds "$scratch/data" . Fuzz/corpus
du -sh Fuzz/corpus
