#!/usr/bin/env bash
# The held-out measurement that CI keeps: runs `velloquin-cli eval-cases` on eval/heldout (real
# prose and programmer tokens the base learner never read; see eval/heldout/README.md), prints the
# recall and the false switches of the ensemble per group and overall, and fails when one of them
# is worse than the figure recorded below, so that a change cannot lower them unseen. Raise a
# figure when a change improves it. Run after the setup, with the same data folder.
#
# Groups: ru, en and code are the bare words (all: the three together); ru-text and en-text the
# running text, every word with its signs as the word buffer cuts it; ru-sign and en-sign those of
# its words typed right that end in a sign key.
set -euo pipefail
cd "$(dirname "$0")/.."
cli=${VELLOQUIN_CLI:-build/bin/velloquin-cli}

# group, measure, bound: recall at least, false switches at most.
bounds='
ru recall 0.9888
ru false 0.0030
en recall 0.9930
en false 0.0027
code false 0.0030
all recall 0.9909
all false 0.0029
ru-text recall 0.9899
ru-text false 0.0020
ru-sign false 0.0000
en-text recall 0.9825
en-text false 0.0046
en-sign false 0.0263
'

"$cli" eval-cases --dir eval/heldout --quiet | awk -v bounds="$bounds" '
  NR == 2 { for (i = 1; i <= NF; i++) if ($i == "ensemble") column = i; next }
  NR > 2 && column && $column ~ /^[0-9]+\/[0-9]+$/ {
    split($column, cell, "/")
    kind = $1 ~ /_wrong$/ ? "recall" : "false"
    wrong = kind == "recall" ? cell[1] : cell[2] - cell[1]
    if ($1 ~ /^(ru|en)_text_/) {
      group = substr($1, 1, 2) "-text"
      if ($1 ~ /_sign_/) { good[substr($1, 1, 2) "-sign", kind] += wrong; total[substr($1, 1, 2) "-sign", kind] += cell[2] }
    } else {
      group = $1 ~ /^ru_/ ? "ru" : $1 ~ /^en_/ ? "en" : "code"
      good["all", kind] += wrong; total["all", kind] += cell[2]
    }
    good[group, kind] += wrong; total[group, kind] += cell[2]
  }
  END {
    if (!column) { print "check-heldout: no ensemble column in the eval-cases report" > "/dev/stderr"; exit 1 }
    n = split(bounds, line, "\n"); failed = 0
    for (i = 1; i <= n; i++) {
      if (split(line[i], f, " ") != 3) continue
      value = total[f[1], f[2]] ? good[f[1], f[2]] / total[f[1], f[2]] : 0
      worse = f[2] == "recall" ? value < f[3] : value > f[3]
      printf "heldout: %-7s %-15s %.4f (%d of %d; %s %s)%s\n", f[1], f[2] == "recall" ? "recall" : "false switches",
        value, good[f[1], f[2]], total[f[1], f[2]], f[2] == "recall" ? "at least" : "at most", f[3], worse ? "  WORSE" : ""
      failed += worse
    }
    exit failed ? 1 : 0
  }'
