#!/usr/bin/env python3
"""Makes eval/heldout/cases.tsv, the held-out real-text measurement, from material on a Debian 12
machine that the base learner never reads (see README.md beside this file for the sources and their
licences). Run once by hand; its output is committed, so CI needs none of the sources.

  python3 eval/heldout/make-heldout.py > eval/heldout/cases.tsv
  python3 eval/heldout/make-heldout.py --running-text   # only the running-text lines

The running-text lines keep the prose as it is typed, signs and all: a C++ tool of the build
(`build/bin/running-text`, or $RUNNING_TEXT) cuts it into words with the typing engine's own word
buffer rule and layout map, typed in the text's own layout and in the other one.

Prose is running text (every word as it comes, so frequent words count as often as they occur);
programmer tokens are the distinct identifiers of each source. Words of one letter are left out:
the classifier decides them from the previous word alone. Deterministic: sorted file lists, a
fixed seed.
"""
import glob
import gzip
import os
import random
import re
import subprocess
import sys

PROSE_PER_LANGUAGE = 6000   # running words per language
PER_SOURCE_CAP = 260        # at most this many running words from one translation or page
CODE_PER_SOURCE = 900       # distinct identifiers per programmer source
LINE_WORDS = 12
TEXT_PER_LANGUAGE = 6000    # running-text words (with their signs) per language
TYPABLE = str.maketrans({"«": '"', "»": '"', "“": '"', "”": '"', "„": '"', "‘": "'", "’": "'", "—": "-",
                         "–": "-", "‐": "-", "−": "-", "\u00a0": " ", "…": "..."})

CYRILLIC_WORD = re.compile(r"[А-Яа-яЁё]+")
LATIN_WORD = re.compile(r"[A-Za-z]+(?:'[A-Za-z]+)?")
IDENTIFIER = re.compile(r"(?<![A-Za-z0-9_$])[A-Za-z_$][A-Za-z0-9_$]*")


def po_strings(mo):
    """(msgid, msgstr) texts of one compiled catalogue."""
    po = subprocess.run(["msgunfmt", "--no-wrap", mo], capture_output=True, text=True).stdout
    pairs, current, key = [], {"msgid": [], "msgstr": []}, None
    for line in po.splitlines():
        m = re.match(r'^(msgid|msgid_plural|msgstr(?:\[\d+\])?) "(.*)"$', line)
        if m:
            key = "msgid" if m.group(1).startswith("msgid") else "msgstr"
            if m.group(1) == "msgid" and (current["msgid"] or current["msgstr"]):
                pairs.append((" ".join(current["msgid"]), " ".join(current["msgstr"])))
                current = {"msgid": [], "msgstr": []}
            current[key].append(m.group(2))
        elif line.startswith('"') and key:
            current[key].append(line.strip('"'))
    pairs.append((" ".join(current["msgid"]), " ".join(current["msgstr"])))
    clean = lambda s: re.sub(r"\\[nt]|%[-+ #0-9.]*[a-zA-Z]|&[a-z]+;|<[^>]*>", " ", s)
    return [(clean(a), clean(b)) for a, b in pairs if a]


def man_text(path):
    """A manual page rendered to plain text."""
    with gzip.open(path, "rb") as f:
        source = f.read()
    out = subprocess.run(["groff", "-Tutf8", "-man", "-P", "-cbou"], input=source, capture_output=True,
                         env={**os.environ, "LC_ALL": "C.UTF-8"}).stdout.decode("utf-8", "replace")
    return re.sub(r"[-\u2010]\n\s*", "", out)  # words hyphenated at line ends


def prose_words(texts, pattern):
    """Running words of at least two letters, source by source, at most PER_SOURCE_CAP from each."""
    per_source = []
    for text in texts:
        words = [w for w in pattern.findall(text) if len(w) >= 2]
        per_source.append(words[:PER_SOURCE_CAP])
    return per_source


def take(per_source, total, seed):
    """Whole sources in a seeded order until `total` words."""
    order = list(range(len(per_source)))
    random.Random(seed).shuffle(order)
    out = []
    for i in order:
        out.extend(per_source[i][: total - len(out)])
        if len(out) >= total:
            break
    return out


def running_texts(texts, pattern, total, seed):
    """Whole sources in a seeded order, as text with its signs, the characters a keyboard lacks
    typed the way a person types them, until `total` words with letters (at most PER_SOURCE_CAP
    from one source). Also gives the indices of the sources read."""
    order = list(range(len(texts)))
    random.Random(seed).shuffle(order)
    out, used, count = [], set(), 0
    for i in order:
        chunks, mine = [], 0
        for chunk in texts[i].translate(TYPABLE).split():
            if count >= total or mine >= PER_SOURCE_CAP:
                break
            chunks.append(chunk)
            if pattern.search(chunk):
                count, mine = count + 1, mine + 1
        if chunks:
            out.append(" ".join(chunks))
            used.add(i)
        if count >= total:
            break
    return out, used


def emit_running(language, texts):
    """The case lines of the running-text tool for prose of one language."""
    tool = os.environ.get("RUNNING_TEXT", os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin",
                                                        "running-text"))
    done = subprocess.run([tool, language], input="\n".join(texts), capture_output=True, text=True, check=True)
    sys.stdout.write(done.stdout)


def strip_code(text, hash_comments):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    if hash_comments:
        text = re.sub(r'""".*?"""|\'\'\'.*?\'\'\'', " ", text, flags=re.S)
        text = re.sub(r"#[^\n]*", " ", text)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|`(?:\\.|[^`\\])*`', " ", text)
    return text


def identifiers(files, hash_comments, seed):
    seen = {}
    for path in files:
        with open(path, encoding="utf-8", errors="replace") as f:
            for token in IDENTIFIER.findall(strip_code(f.read(), hash_comments)):
                if token.isalpha() and token.isascii() and len(token) >= 2:
                    seen.setdefault(token.lower(), token)
    tokens = sorted(seen.values())
    random.Random(seed).shuffle(tokens)
    return tokens[:CODE_PER_SOURCE]


def emit(category, layout, words):
    for i in range(0, len(words), LINE_WORDS):
        print(f"{category}\t{layout}\t-\t{' '.join(words[i:i + LINE_WORDS])}")


def main():
    catalogues = sorted(m for m in glob.glob("/usr/share/locale/ru/LC_MESSAGES/*.mo")
                        if not os.path.basename(m).startswith("iso_"))
    pairs = {mo: po_strings(mo) for mo in catalogues}
    ru_pages = sorted(glob.glob("/usr/share/man/ru/man*/*.gz"))
    en_pages = sorted(glob.glob("/usr/share/man/man1/*.1.gz"))
    en_pages = [p for p in en_pages if os.path.getsize(p) > 3000]
    en_pages = random.Random(7).sample(en_pages, 120)

    ru_texts = [" ".join(b for _, b in pairs[mo]) for mo in catalogues] + [man_text(p) for p in ru_pages]
    en_texts = [" ".join(a for a, _ in pairs[mo]) for mo in catalogues] + [man_text(p) for p in sorted(en_pages)]
    if "--running-text" in sys.argv[1:]:
        print("# Running text: the same kind of prose as it is typed, cut into words as the word buffer cuts it.")
        emit_running("ru", running_texts(ru_texts, CYRILLIC_WORD, TEXT_PER_LANGUAGE, 11)[0])
        emit_running("en", running_texts(en_texts, LATIN_WORD, TEXT_PER_LANGUAGE, 13)[0])
        return
    ru = take(prose_words(ru_texts, CYRILLIC_WORD), PROSE_PER_LANGUAGE, 11)
    en = take(prose_words(en_texts, LATIN_WORD), PROSE_PER_LANGUAGE, 13)

    c_files = sorted(glob.glob("/usr/include/gtk-3.0/**/*.h", recursive=True) +
                     glob.glob("/usr/include/glib-2.0/**/*.h", recursive=True) +
                     glob.glob("/usr/include/X11/**/*.h", recursive=True))
    js_files = sorted(glob.glob("/usr/lib/node_modules/npm/lib/**/*.js", recursive=True) +
                      ["/usr/share/javascript/jquery/jquery.js", "/usr/share/javascript/underscore/underscore.js"])
    py_files = sorted(glob.glob("/usr/lib/python3.11/*.py"))

    print("# Held-out real text: prose and programmer tokens that the base learner never reads, made by")
    print("# make-heldout.py (sources and licences in README.md). Same format as eval/cases.tsv.")
    emit("ru_prose_right", "ru", ru)
    emit("ru_prose_wrong", "en", ru)
    emit("en_prose_right", "en", en)
    emit("en_prose_wrong", "ru", en)
    emit("code_c", "en", identifiers(c_files, False, 17))
    emit("code_js", "en", identifiers(js_files, False, 19))
    emit("code_python", "en", identifiers(py_files, True, 23))
    print("# Running text: the same kind of prose as it is typed, cut into words as the word buffer cuts it.")
    emit_running("ru", running_texts(ru_texts, CYRILLIC_WORD, TEXT_PER_LANGUAGE, 11)[0])
    emit_running("en", running_texts(en_texts, LATIN_WORD, TEXT_PER_LANGUAGE, 13)[0])


if __name__ == "__main__":
    sys.exit(main())
