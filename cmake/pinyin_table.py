#!/usr/bin/env python3
"""Writes the toneless pinyin readings of the Han characters GBK can hold,
as a compact C++ table, from the Unicode Han database.

usage: pinyin_table.py Unihan_Readings.txt[.bz2] OUTPUT

Readings of kMandarin, kXHC1983, kTGHZ2013 and kHanyuPinlu are modern ones;
a reading found only in kHanyuPinyin (the great dictionary's, which keeps
every historical reading) is marked historical. Tones are dropped and ü is
written v, as pinyin is typed. A compatibility ideograph without readings
of its own takes those of its canonical equivalent.

The table holds:
- syllables: every toneless syllable, sorted;
- readingEntries: runs of (syllable index << 1 | historical), one run per
  distinct set of readings; readingSetStarts[k] is where set k's run
  starts, the last one the end; set 0 is the empty set;
- for each block of code points, the set index of each character.
"""

import bz2
import sys
import unicodedata

# The blocks GBK's Han characters lie in: the unified ideographs and the
# compatibility ideographs.
BLOCKS = [(0x4E00, 0x9FFF), (0xF900, 0xFAFF)]
MODERN = {"kMandarin", "kXHC1983", "kTGHZ2013", "kHanyuPinlu"}
HISTORICAL = {"kHanyuPinyin"}
# Fewer than this means the source is not the Han database it should be.
LEAST_CHARACTERS = 20000


def readings(field, value):
    for token in value.split():
        if field in ("kHanyuPinyin", "kXHC1983", "kTGHZ2013"):
            # locations:reading,reading
            yield from token.partition(":")[2].split(",")
        elif field == "kHanyuPinlu":
            # reading(frequency)
            yield token.partition("(")[0]
        else:
            yield token


def toneless(reading):
    decomposed = unicodedata.normalize("NFD", reading.lower()).replace("u\u0308", "v")
    plain = "".join(c for c in decomposed if not unicodedata.combining(c))
    if not plain or not all("a" <= c <= "z" for c in plain) or len(plain) > 6:
        raise ValueError(f"not a pinyin syllable: {reading!r}")
    return plain


def main(source, output):
    opener = bz2.open if source.endswith(".bz2") else open
    modern, historical = {}, {}
    with opener(source, "rt", encoding="utf-8") as lines:
        for line in lines:
            if line.startswith("#") or not line.strip():
                continue
            code, field, value = line.rstrip("\n").split("\t", 2)
            into = modern if field in MODERN else historical if field in HISTORICAL else None
            if into is None:
                continue
            cp = int(code[2:], 16)
            into.setdefault(cp, set()).update(toneless(r) for r in readings(field, value) if r)

    def readings_of(cp):
        if cp not in modern and cp not in historical:
            same = unicodedata.normalize("NFC", chr(cp))
            if len(same) != 1:
                return frozenset()
            cp = ord(same)
        now = modern.get(cp, set())
        old = historical.get(cp, set()) - now
        return frozenset({(s, False) for s in now} | {(s, True) for s in old})

    per_block = [[readings_of(cp) for cp in range(first, last + 1)] for first, last in BLOCKS]
    syllables = sorted({s for block in per_block for set_ in block for s, _ in set_})
    index = {s: k for k, s in enumerate(syllables)}
    sets = {frozenset(): 0}
    entries, starts = [], [0, 0]
    covered = 0
    block_ids = []
    for block in per_block:
        ids = []
        for set_ in block:
            if set_ not in sets:
                sets[set_] = len(sets)
                # Modern readings first, each in syllable order.
                entries.extend(index[s] << 1 | old for s, old in sorted(set_, key=lambda r: (r[1], r[0])))
                starts.append(len(entries))
            ids.append(sets[set_])
            covered += bool(set_)
        while ids and ids[-1] == 0:
            ids.pop()
        block_ids.append(ids)
    if covered < LEAST_CHARACTERS:
        raise SystemExit(f"{source}: only {covered} characters with Mandarin readings")
    if len(entries) >= 1 << 16 or len(sets) >= 1 << 16:
        raise SystemExit("the readings no longer fit 16-bit indices")

    def rows(values, per_line, fmt):
        for i in range(0, len(values), per_line):
            yield "    " + ", ".join(fmt(v) for v in values[i : i + per_line]) + ","

    out = [
        f"// Written by {sys.argv[0].rsplit('/', 1)[-1]} from {source.rsplit('/', 1)[-1]};"
        " do not edit.",
        "",
        f"constexpr char syllables[][{max(map(len, syllables)) + 1}] = {{",
        *rows(syllables, 10, lambda s: f'"{s}"'),
        "};",
        "constexpr std::uint16_t readingEntries[] = {",
        *rows(entries, 12, str),
        "};",
        "constexpr std::uint16_t readingSetStarts[] = {",
        *rows(starts, 12, str),
        "};",
    ]
    blocks = []
    for (first, _), ids in zip(BLOCKS, block_ids):
        if not ids:
            continue
        name = f"readingSets{first:04X}"
        out.append(f"constexpr std::uint16_t {name}[] = {{")
        out.extend(rows(ids, 12, str))
        out.append("};")
        blocks.append(f"    {{0x{first:04X}, {name}, std::size({name})}},")
    out.append("constexpr ReadingsBlock readingsBlocks[] = {")
    out.extend(blocks)
    out.append("};")
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    main(sys.argv[1], sys.argv[2])
