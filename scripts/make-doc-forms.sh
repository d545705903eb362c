#!/usr/bin/env bash
# Makes Data/corpus/en_doc_forms.txt (see Data/corpus/README.md): the words with signs of the
# English README and NEWS files under /usr/share/doc, cut by Tools/running-text as the word buffer
# cuts them, that occur at least 3 times in at least 3 files. Run after a build, on a Debian 12
# machine with the setup's packages; the output is committed, so the setup needs none of it.
set -euo pipefail
cd "$(dirname "$0")/.."
cutter=${RUNNING_TEXT:-build/bin/running-text}
out=Data/corpus/en_doc_forms.txt
export LC_ALL=C
tokens=$(mktemp)
trap 'rm -f -- "$tokens"' EXIT
n=0
while IFS= read -r file; do
  n=$((n + 1))
  case "$file" in
  *.gz) zcat -- "$file" 2>/dev/null || true ;;
  *) cat -- "$file" ;;
  esac | "$cutter" en 2>/dev/null |
    awk -F'\t' -v id="$n" '$1 ~ /_right$/ { m = split($4, w, " "); for (i = 1; i <= m; i++) print id "\t" w[i] }' >>"$tokens"
done < <(find /usr/share/doc -type f \( -iname 'README*' -o -iname 'NEWS*' \) ! -iname '*.html' | sort)
{
  printf '# words %s\n' "$(wc -l <"$tokens")"
  # Plain words and words with an inner apostrophe alone are the word lists' part.
  awk -F'\t' '{ count[$2]++; if (!(($1, $2) in seen)) { seen[$1, $2]; files[$2]++ } }
    END { for (w in count) if (w ~ /[^A-Za-z]/ && w !~ /^[A-Za-z]*'"'"'[A-Za-z]*$/ && count[w] >= 3 && files[w] >= 3) print w " " count[w] }' "$tokens" |
    sort -k2,2nr -k1,1
} >"$out.tmp"
mv -f -- "$out.tmp" "$out"
echo "make-doc-forms: $(($(wc -l <"$out") - 1)) words in $out"
