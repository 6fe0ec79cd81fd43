#!/usr/bin/env python3
"""Writes how type-to-find folds the characters GBK can hold, as a C++
table, from the Unicode Character Database.

usage: fold_table.py UnicodeData.txt CaseFolding.txt OUTPUT

A character folds to its compatibility decomposition (full-width letters
and digits to plain ones, the ideographic space to a space), without the
accents on Latin letters, case-folded. A character whose fold would keep a
combining mark (a kana's voicing mark, the breve of Й, the stroke of ≠) or
be empty or only blanks (a spacing accent such as ¨) only folds its case.
ASCII is folded in code, and the unified ideographs never fold. Only
characters that change are listed, by code point, with their folds in one
UTF-8 pool.
"""

import sys


def load(unicode_data, case_folding):
    decompositions, categories = {}, {}
    with open(unicode_data, encoding="utf-8") as lines:
        for line in lines:
            fields = line.split(";")
            cp = int(fields[0], 16)
            categories[cp] = fields[2]
            mapping = fields[5].split()
            if mapping and mapping[0].startswith("<"):
                mapping = mapping[1:]
            if mapping:
                decompositions[cp] = [int(m, 16) for m in mapping]
    folds = {}
    with open(case_folding, encoding="utf-8") as lines:
        for line in lines:
            line = line.partition("#")[0].strip()
            if not line:
                continue
            code, status, mapping = (f.strip() for f in line.split(";")[:3])
            if status in ("C", "F"):
                folds[int(code, 16)] = [int(m, 16) for m in mapping.split()]
    return decompositions, categories, folds


def main(unicode_data, case_folding, output):
    decompositions, categories, folds = load(unicode_data, case_folding)

    def decompose(cp):
        if cp in decompositions:
            return [d for part in decompositions[cp] for d in decompose(part)]
        return [cp]

    def is_mark(cp):
        return categories.get(cp, "").startswith("M")

    def plain(cps):
        # Marks go only from Latin letters: a kana's voicing mark or the
        # stroke of ≠ is no accent.
        out = []
        for cp in cps:
            parts = decompose(cp)
            base = parts[0]
            latin = base < 0x250 and categories.get(base, "").startswith("L")
            out.extend(d for d in parts if not (latin and is_mark(d)))
        return out

    def fold(cp):
        once = plain([cp])
        return plain([f for c in once for f in folds.get(c, [c])])

    entries = []
    for cp in range(0x80, 0x10000):
        if 0x4E00 <= cp <= 0x9FFF or 0xD800 <= cp <= 0xDFFF:
            continue
        try:
            chr(cp).encode("gbk")
        except UnicodeEncodeError:
            continue
        folded = fold(cp)
        text = "".join(map(chr, folded))
        if any(map(is_mark, folded)) or (not text.strip() and categories.get(cp) != "Zs"):
            # Only the case folds: Й to й.
            folded = folds.get(cp, [cp])
            text = "".join(map(chr, folded))
        if folded == [cp]:
            continue
        entries.append((cp, text.encode("utf-8")))
    if len(entries) < 100 or not any(cp == 0xFF21 for cp, _ in entries):
        raise SystemExit(f"{unicode_data}: not the character database it should be")

    pool = b""
    offsets = []
    for _, text in entries:
        offsets.append(len(pool))
        pool += text
    offsets.append(len(pool))

    def rows(values, per_line, fmt):
        for i in range(0, len(values), per_line):
            yield "    " + ", ".join(fmt(v) for v in values[i : i + per_line]) + ","

    out = [
        f"// Written by {sys.argv[0].rsplit('/', 1)[-1]} from"
        f" {unicode_data.rsplit('/', 1)[-1]} and {case_folding.rsplit('/', 1)[-1]}; do not edit.",
        "",
        "// The characters that fold, in order; fold k is foldText[foldStarts[k],",
        "// foldStarts[k + 1]).",
        "constexpr char16_t foldFrom[] = {",
        *rows([cp for cp, _ in entries], 10, lambda v: f"0x{v:04X}"),
        "};",
        "constexpr std::uint16_t foldStarts[] = {",
        *rows(offsets, 12, str),
        "};",
        "constexpr char foldText[] = {",
        *rows(list(pool), 12, lambda b: f"'\\x{b:02X}'"),
        "};",
    ]
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    main(*sys.argv[1:])
