#!/usr/bin/env python3
"""Writes the pinyin initials of the Han characters GBK can hold, as a C++
table, from the Unicode Han database's Mandarin readings.

usage: pinyin_table.py Unihan_Readings.txt[.bz2] OUTPUT

Each code point of the blocks below gets a 26-bit mask: bit k is set when
one of its readings starts with the letter 'a' + k. Every reading counts
(kMandarin, kHanyuPinyin, kXHC1983, kTGHZ2013, kHanyuPinlu), so a character
with several readings matches by any of them. A compatibility ideograph
without readings of its own takes those of its canonical equivalent.
"""

import bz2
import sys
import unicodedata

# The blocks GBK's Han characters lie in: the unified ideographs and the
# compatibility ideographs.
BLOCKS = [(0x4E00, 0x9FFF), (0xF900, 0xFAFF)]
FIELDS = {"kMandarin", "kHanyuPinyin", "kXHC1983", "kTGHZ2013", "kHanyuPinlu"}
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


def initial(reading):
    letter = unicodedata.normalize("NFD", reading)[:1].lower()
    if not ("a" <= letter <= "z"):
        raise ValueError(f"a reading that starts with no Latin letter: {reading!r}")
    return ord(letter) - ord("a")


def main(source, output):
    opener = bz2.open if source.endswith(".bz2") else open
    masks = {}
    with opener(source, "rt", encoding="utf-8") as lines:
        for line in lines:
            if line.startswith("#") or not line.strip():
                continue
            code, field, value = line.rstrip("\n").split("\t", 2)
            if field not in FIELDS:
                continue
            cp = int(code[2:], 16)
            for reading in readings(field, value):
                if reading:
                    masks[cp] = masks.get(cp, 0) | 1 << initial(reading)

    def mask(cp):
        if cp in masks:
            return masks[cp]
        same = unicodedata.normalize("NFC", chr(cp))
        return masks.get(ord(same), 0) if len(same) == 1 else 0

    out = [
        f"// Written by {sys.argv[0].rsplit('/', 1)[-1]} from {source.rsplit('/', 1)[-1]};"
        " do not edit.",
        "// Bit k: a Mandarin reading of the character starts with 'a' + k.",
        "",
    ]
    blocks = []
    covered = 0
    for first, last in BLOCKS:
        values = [mask(cp) for cp in range(first, last + 1)]
        while values and values[-1] == 0:
            values.pop()
        if not values:
            continue
        covered += sum(1 for v in values if v)
        name = f"initials{first:04X}"
        out.append(f"constexpr std::uint32_t {name}[] = {{")
        for i in range(0, len(values), 8):
            out.append("    " + ", ".join(f"0x{v:07X}" for v in values[i : i + 8]) + ",")
        out.append("};")
        blocks.append(f"    {{0x{first:04X}, {name}, std::size({name})}},")
    if covered < LEAST_CHARACTERS:
        raise SystemExit(f"{source}: only {covered} characters with Mandarin readings")
    out.append("constexpr InitialsBlock initialsBlocks[] = {")
    out.extend(blocks)
    out.append("};")
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    main(sys.argv[1], sys.argv[2])
