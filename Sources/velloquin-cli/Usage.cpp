#include "velloquin-cli/Usage.h"

namespace cli {

// Two-space indents and the continuation column (30 spaces) are part of the text; no line break
// after the last line.
const std::string_view usage = R"(usage: velloquin-cli <command>
  import-base <file>          build velloquin.sqlite from a base dictionary file (one time)
  info                        database / model summary
  classify <word>...          show decisions (plus ё and double-caps fixes)
  eval [count] [ngram|ensemble|learned] recall / false-positive rate on RU+EN whole words
  add-words <lang> <file>     add a word list (one word per line) to our dictionary
  rule <word> keep|switch|reset   add or remove a user rule
  app-policy <bundle-id> [bundle-path]       effective rule for an application
  app-rule <bundle-id> normal|manual|off|reset  own exception for an application
  feedback [clear]            show (or clear) the local correction journal
  eval-cases [--dir eval] [--export-feedback] [--quiet]
                              accuracy on eval/cases.tsv (+ personal.tsv): ensemble vs +context vs +weights
  build-open [--size full|50k] [--min 20] [--hunspell none|ru|en|both] [--dir eval]
                              build the own open model (open.zro) from scripts/prepare-data.sh data
  train [--dir eval] [--cost 4] [--force] [--reset]
                              learn classifier weights (synthetic typing + feedback), kept only if eval is not worse
  eval-cases [--dir eval] [--export-feedback] [--quiet]
                              accuracy on eval/cases.tsv (+ personal.tsv) per decision layer
  build-open [--size full|50k] [--min 20] [--hunspell none|ru|en|both] [--dir eval]
                              build the own open model (open.zro) from scripts/prepare-data.sh data
  train [--dir eval] [--cost 4] [--force] [--reset]
                              learn classifier weights (synthetic typing + feedback), kept only if not worse
  build-model [personal|clean] [--force] [--out <file>]
                              package the model into .zrm; installs it only if eval is not worse
  layout [ru|en]             show or select the keyboard layout
  type [--delay ms] [--only <bundle-id>] <text>
                              type text as real key presses (US key positions) for demos/tests;
                              --only stops when another app comes to the front;
                              tokens: {dshift} {shift} {rshift} {bothshift} {opt} {selword} {bs} {ret} {pause} {sleep:ms})";

} // namespace cli
