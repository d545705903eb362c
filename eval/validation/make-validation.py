#!/usr/bin/env python3
"""Makes eval/validation/cases.tsv, the set the default data's settings are tuned on: real text apart
both from what the base learner reads and from the held-out set (eval/heldout), split by source.
Run once by hand on a Debian 12 machine; its output is committed.

  python3 eval/validation/make-validation.py > eval/validation/cases.tsv
  python3 eval/validation/make-validation.py --running-text   # only the running-text lines

Prose: the Russian translations and manual pages that the held-out set does not take (it takes
whole sources in a seeded order until it has its words; every catalogue it reads from, on either
side, is left out here), and English manual pages of sections 1, 5 and 8 that it does not take.
Programmer tokens: the C++ headers of LLVM 14, the JavaScript of npm's bundled dependencies and the
Python packages of Debian (dist-packages); none of them is read by the learner or the held-out set.
"""
import glob
import importlib.util
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("heldout", os.path.join(HERE, "..", "heldout", "make-heldout.py"))
heldout = importlib.util.module_from_spec(spec)
spec.loader.exec_module(heldout)

PROSE_PER_LANGUAGE = 4000
TEXT_PER_LANGUAGE = 4000
CODE_PER_SOURCE = 600


def taken(per_source, total, seed):
    """The indices of the sources the held-out set's `take` reads from."""
    order = list(range(len(per_source)))
    random.Random(seed).shuffle(order)
    used, count = set(), 0
    for i in order:
        if count >= total:
            break
        if per_source[i][: total - count]:
            used.add(i)
        count += len(per_source[i][: total - count])
    return used


def main():
    # The held-out set's sources, rebuilt exactly as its maker lists them.
    catalogues = sorted(m for m in glob.glob("/usr/share/locale/ru/LC_MESSAGES/*.mo")
                        if not os.path.basename(m).startswith("iso_"))
    pairs = {mo: heldout.po_strings(mo) for mo in catalogues}
    ru_pages = sorted(glob.glob("/usr/share/man/ru/man*/*.gz"))
    all_man1 = [p for p in sorted(glob.glob("/usr/share/man/man1/*.1.gz")) if os.path.getsize(p) > 3000]
    sampled = set(random.Random(7).sample(all_man1, 120))
    ru_texts = [" ".join(b for _, b in pairs[mo]) for mo in catalogues] + [heldout.man_text(p) for p in ru_pages]
    en_texts = [" ".join(a for a, _ in pairs[mo]) for mo in catalogues] + \
        [heldout.man_text(p) for p in sorted(sampled)]
    ru_used = taken(heldout.prose_words(ru_texts, heldout.CYRILLIC_WORD), heldout.PROSE_PER_LANGUAGE, 11)
    en_used = taken(heldout.prose_words(en_texts, heldout.LATIN_WORD), heldout.PROSE_PER_LANGUAGE, 13)
    # The held-out running text may read further into its seeded order than its bare words do.
    ru_used |= heldout.running_texts(ru_texts, heldout.CYRILLIC_WORD, heldout.TEXT_PER_LANGUAGE, 11)[1]
    en_used |= heldout.running_texts(en_texts, heldout.LATIN_WORD, heldout.TEXT_PER_LANGUAGE, 13)[1]
    used_catalogues = {i for i in ru_used | en_used if i < len(catalogues)}
    used_ru_pages = {ru_pages[i - len(catalogues)] for i in ru_used if i >= len(catalogues)}

    free = [mo for i, mo in enumerate(catalogues) if i not in used_catalogues]
    ru_free = [" ".join(b for _, b in pairs[mo]) for mo in free] + \
        [heldout.man_text(p) for p in ru_pages if p not in used_ru_pages]
    en_pages = [p for p in sorted(glob.glob("/usr/share/man/man[158]/*.gz"))
                if p not in sampled and os.path.getsize(p) > 3000]
    en_pages = random.Random(29).sample(en_pages, 160)
    en_free = [" ".join(a for a, _ in pairs[mo]) for mo in free] + [heldout.man_text(p) for p in sorted(en_pages)]
    if "--running-text" in sys.argv[1:]:
        print("# Running text: the same kind of prose as it is typed, cut into words as the word buffer cuts it.")
        heldout.emit_running("ru", heldout.running_texts(ru_free, heldout.CYRILLIC_WORD, TEXT_PER_LANGUAGE, 31)[0])
        heldout.emit_running("en", heldout.running_texts(en_free, heldout.LATIN_WORD, TEXT_PER_LANGUAGE, 37)[0])
        return
    ru = heldout.take(heldout.prose_words(ru_free, heldout.CYRILLIC_WORD), PROSE_PER_LANGUAGE, 31)
    en = heldout.take(heldout.prose_words(en_free, heldout.LATIN_WORD), PROSE_PER_LANGUAGE, 37)

    cpp_files = sorted(glob.glob("/usr/lib/llvm-14/include/**/*.h", recursive=True))
    js_files = sorted(glob.glob("/usr/lib/node_modules/npm/node_modules/**/*.js", recursive=True))
    py_files = sorted(glob.glob("/usr/lib/python3/dist-packages/**/*.py", recursive=True))
    heldout.CODE_PER_SOURCE = CODE_PER_SOURCE

    print("# Validation set: prose and programmer tokens apart from the learner's material and from the")
    print("# held-out set, made by make-validation.py (sources in README.md). Same format as eval/cases.tsv.")
    heldout.emit("ru_prose_right", "ru", ru)
    heldout.emit("ru_prose_wrong", "en", ru)
    heldout.emit("en_prose_right", "en", en)
    heldout.emit("en_prose_wrong", "ru", en)
    heldout.emit("code_cpp", "en", heldout.identifiers(cpp_files, False, 41))
    heldout.emit("code_js", "en", heldout.identifiers(js_files, False, 43))
    heldout.emit("code_python", "en", heldout.identifiers(py_files, True, 47))
    print("# Running text: the same kind of prose as it is typed, cut into words as the word buffer cuts it.")
    heldout.emit_running("ru", heldout.running_texts(ru_free, heldout.CYRILLIC_WORD, TEXT_PER_LANGUAGE, 31)[0])
    heldout.emit_running("en", heldout.running_texts(en_free, heldout.LATIN_WORD, TEXT_PER_LANGUAGE, 37)[0])


if __name__ == "__main__":
    sys.exit(main())
