#!/usr/bin/env bash
# Runs one fuzz target of build-fuzz on a scratch copy of its seeds, so that the inputs it finds
# never land in the tree, with the input size that fits its format:
#   Fuzz/run.sh <target> [seconds, default 300] [more libFuzzer options]
# A crash or a broken expectation leaves its input in build-fuzz/artifacts/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:?usage: Fuzz/run.sh <target> [seconds] [libFuzzer options]}
seconds=${2:-300}
shift $(($# < 2 ? $# : 2))

# The largest input worth trying: a little over the largest real file of the format.
case $target in
open_model | lzfse_decode) max_len=1048576 ;; # a cut-down open.zro is ~140 KB, its payload ~370 KB
zrm_model | byte_reader | word_set | lzfse_roundtrip) max_len=262144 ;;
base_reader | trie | frequency_list | word_list | tool_list_formats) max_len=262144 ;;
eval_cases | user_defaults | desktop_entry | os_release) max_len=65536 ;;
learned_weights) max_len=8192 ;;
classify | numbers | iso8601) max_len=256 ;;
*)
  echo "run: no fuzz target $target" >&2
  exit 2
  ;;
esac

binary=build-fuzz/Fuzz/${target}_fuzz
[ -x "$binary" ] || {
  echo "run: no $binary: build the fuzz targets first (see the README)" >&2
  exit 1
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/corpus" "build-fuzz/artifacts/$target"
cp -r "Fuzz/corpus/$target/." "$scratch/corpus/" 2>/dev/null || true
"$binary" "$scratch/corpus" -max_len="$max_len" -max_total_time="$seconds" -rss_limit_mb=4096 \
  -artifact_prefix="build-fuzz/artifacts/$target/" -print_final_stats=1 "$@"
