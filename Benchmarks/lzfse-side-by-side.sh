#!/usr/bin/env bash
# Times our LZFSE codec beside the reference codec's command-line program, both as whole
# processes with the same file handling (build/Benchmarks/lzfse-driver reads the input whole and
# writes the output whole, as the reference program does), on three inputs it makes itself:
#   records  32 MiB of seeded dictionary-like records (u64 length, a 2-12 letter Latin or
#            Cyrillic word, u32)
#   words    Data/corpus/ru_50k.txt and en_50k.txt joined
#   include  about 30 MiB of a tar of /usr/include
# Every time is the best of 5 runs, taken in turn with the other program's. Both round trips are
# checked, and each side decodes the other's stream. Ratios are ours ÷ reference: size (≤ 1.0 is
# at least as small) and speed (≥ 1.0 is at least as fast); "decode" has each side decode its own
# stream, "decode same" both decode the reference's stream.
#
# Usage: Benchmarks/lzfse-side-by-side.sh   (after a build; not part of the tests: it takes a while)
# Environment: BUILD_DIR (default build), LZFSE_REFERENCE (the reference program; by default
# shared/tools/lzfse-reference/lzfse beside the checkout or one level further up), SEED (records,
# default 1), RUNS (default 5), LZFSE_BENCH_DIR (where its ~150 MB of files go; by default
# /dev/shm, else TMPDIR or /tmp).
# Skips with one line and status 0 when the reference program is not there; fails when a round
# trip does not give back the input.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
driver=$build/Benchmarks/lzfse-driver
runs=${RUNS:-5}
seed=${SEED:-1}

reference=${LZFSE_REFERENCE:-}
if [ -z "$reference" ]; then
  for dir in "$root/.." "$root/../.."; do
    if [ -x "$dir/shared/tools/lzfse-reference/lzfse" ]; then
      reference=$dir/shared/tools/lzfse-reference/lzfse
      break
    fi
  done
fi
if [ -z "$reference" ] || [ ! -x "$reference" ]; then
  echo "lzfse-side-by-side: skipped, the reference codec's program is not there"
  exit 0
fi
if [ ! -x "$driver" ]; then
  echo "lzfse-side-by-side: $driver is missing; build first (cmake --build build)" >&2
  exit 1
fi

# The files live in memory where there is a tmpfs, so that writing them back to a disk does not
# slow down whichever program happens to run then.
scratch=${LZFSE_BENCH_DIR:-}
if [ -z "$scratch" ]; then
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch=/dev/shm; else scratch=${TMPDIR:-/tmp}; fi
fi
work=$(mktemp -d "$scratch/lzfse-side-by-side.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$driver" -records $((32 << 20)) "$seed" -o "$work/records"
cat "$root/Data/corpus/ru_50k.txt" "$root/Data/corpus/en_50k.txt" >"$work/words"
{ tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 -cf - -C /usr include 2>/dev/null || true; } |
  head -c $((30 << 20)) >"$work/include"

# elapsed CMD...: runs the command once and prints its wall time in microseconds.
elapsed() {
  local start end
  start=$EPOCHREALTIME
  if ! "$@" >/dev/null; then
    echo "lzfse-side-by-side: FAILED: $*" >&2
    exit 1
  fi
  end=$EPOCHREALTIME
  echo $((${end/./} - ${start/./}))
}

fastest() { if [ -z "$1" ] || (($2 < $1)); then echo "$2"; else echo "$1"; fi; }

same() {
  if ! cmp -s "$1" "$2"; then
    echo "lzfse-side-by-side: FAILED: $3" >&2
    exit 1
  fi
}

printf '%-8s %10s %10s %10s  %6s %7s %7s %12s\n' input bytes ours ref size encode decode "decode same"
met=yes
summary=()
for name in records words include; do
  raw=$work/$name
  ours=$work/$name.ours.lzfse
  ref=$work/$name.ref.lzfse
  # The runs alternate between the two programs, so that a busy moment of the machine falls on
  # both alike; each figure is the fastest of its runs.
  encodeOurs='' encodeRef='' decodeOurs='' decodeRef='' decodeOursOnRef=''
  for ((run = 0; run < runs; run++)); do
    t=$(elapsed "$driver" -encode -i "$raw" -o "$ours")
    encodeOurs=$(fastest "$encodeOurs" "$t")
    t=$(elapsed "$reference" -encode -i "$raw" -o "$ref")
    encodeRef=$(fastest "$encodeRef" "$t")
    t=$(elapsed "$driver" -decode -i "$ours" -o "$work/out")
    decodeOurs=$(fastest "$decodeOurs" "$t")
    same "$raw" "$work/out" "$name: our decoder on our stream"
    t=$(elapsed "$reference" -decode -i "$ref" -o "$work/out")
    decodeRef=$(fastest "$decodeRef" "$t")
    same "$raw" "$work/out" "$name: the reference decoder on its stream"
    t=$(elapsed "$driver" -decode -i "$ref" -o "$work/out")
    decodeOursOnRef=$(fastest "$decodeOursOnRef" "$t")
    same "$raw" "$work/out" "$name: our decoder on the reference's stream"
  done
  "$reference" -decode -i "$ours" -o "$work/out"
  same "$raw" "$work/out" "$name: the reference decoder on our stream"

  rawBytes=$(stat -c %s "$raw")
  oursBytes=$(stat -c %s "$ours")
  refBytes=$(stat -c %s "$ref")
  line=$(awk -v n="$name" -v r="$rawBytes" -v o="$oursBytes" -v f="$refBytes" \
    -v eo="$encodeOurs" -v er="$encodeRef" -v do_="$decodeOurs" -v dr="$decodeRef" -v ds="$decodeOursOnRef" \
    'BEGIN { printf "%-8s %10d %10d %10d  %6.3f %7.2f %7.2f %12.2f", n, r, o, f, o / f, er / eo, dr / do_, dr / ds }')
  echo "$line"
  summary+=("$(awk -v n="$name" -v eo="$encodeOurs" -v er="$encodeRef" -v do_="$decodeOurs" -v dr="$decodeRef" \
    -v ds="$decodeOursOnRef" 'BEGIN { printf "%-8s ms: encode %.1f / %.1f, decode %.1f / %.1f, decode same %.1f / %.1f",
      n, eo / 1000, er / 1000, do_ / 1000, dr / 1000, ds / 1000, dr / 1000 }')")
  if ! awk -v o="$oursBytes" -v f="$refBytes" -v eo="$encodeOurs" -v er="$encodeRef" -v do_="$decodeOurs" \
    -v dr="$decodeRef" 'BEGIN { exit !(o <= f && er >= eo && dr >= do_) }'; then
    met=no
  fi
done
echo "times, ours / reference (best of $runs):"
printf '  %s\n' "${summary[@]}"
if [ "$met" = yes ]; then
  echo "goal met: size ≤ 1.0, encode and decode ≥ 1.0 on every input"
else
  echo "goal missed: some ratio is on the wrong side of 1.0"
fi
