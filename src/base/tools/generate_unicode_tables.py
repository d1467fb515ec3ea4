#!/usr/bin/env python3
"""Writes src/base/unicode_tables.inc: the Unicode data that domain to ASCII needs.

Reads the Unicode Character Database and the UTS #46 IDNA mapping table as Debian ships them
(packages unicode-data 15.0.0-1 and unicode-idna 15.0.0-1.1, under /usr/share/unicode):

  idna/IdnaMappingTable.txt          the mapping table (status and mapping of every code point)
  DerivedNormalizationProps.txt      NFKC_Casefold, for the mapping changes listed below
  UnicodeData.txt                    canonical decompositions, for NFC
  DerivedNormalizationProps.txt      Full_Composition_Exclusion, for NFC
  extracted/DerivedCombiningClass.txt  canonical combining classes (NFC, the virama rule)
  extracted/DerivedBidiClass.txt     bidi classes (the bidi rule)
  extracted/DerivedJoiningType.txt   joining types (the ZWNJ rule)
  extracted/DerivedGeneralCategory.txt  general category M (no label starts with a mark)

The newest mapping table any reachable package ships is 15.0. The 15.1 table changed the
statuses of a few code points that exist in 15.0, and URL hosts follow the newer table, so
those changes are applied here (TABLE_CHANGES_15_1); characters first assigned after 15.0 stay
disallowed.

Usage: generate_unicode_tables.py [UCD_DIR] > src/base/unicode_tables.inc
"""

import os
import sys

UCD = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode"

# Statuses after the options URL hosts use: UseSTD3ASCIIRules off (the STD3 statuses count as
# their base status) and nontransitional processing (deviations are valid).
VALID, MAPPED, IGNORED, DISALLOWED = 0, 1, 2, 3
STATUS = {
    "valid": VALID,
    "deviation": VALID,
    "disallowed_STD3_valid": VALID,
    "mapped": MAPPED,
    "disallowed_STD3_mapped": MAPPED,
    "ignored": IGNORED,
    "disallowed": DISALLOWED,
}


def lines(name):
    with open(os.path.join(UCD, name), encoding="utf-8") as f:
        for raw in f:
            line = raw.split("#", 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(";")]


def code_range(text):
    first, _, last = text.partition("..")
    return int(first, 16), int(last or first, 16)


def set_ranges(table, name, value_of):
    """Sets table[cp] for every code point of each line of a property file to value_of(fields),
    except where that is None."""
    for fields in lines(name):
        value = value_of(fields)
        if value is not None:
            first, last = code_range(fields[0])
            for cp in range(first, last + 1):
                table[cp] = value


def missing_lines(name):
    with open(os.path.join(UCD, name), encoding="utf-8") as f:
        for raw in f:
            if raw.startswith("# @missing:"):
                fields = [x.strip() for x in raw[len("# @missing:"):].split(";")]
                yield code_range(fields[0]), fields[1]


def nfkc_casefold():
    folds = {}
    for fields in lines("DerivedNormalizationProps.txt"):
        if len(fields) >= 3 and fields[1] == "NFKC_CF":
            first, last = code_range(fields[0])
            for cp in range(first, last + 1):
                folds[cp] = [int(x, 16) for x in fields[2].split()]
    return folds


def idna_table():
    # TABLE_CHANGES_15_1 are written against the 15.0 table; a newer table needs them reviewed.
    with open(os.path.join(UCD, "idna/IdnaMappingTable.txt"), encoding="utf-8") as f:
        assert "# Version: 15.0.0" in f.read(4096), "expected the 15.0.0 IDNA mapping table"
    status = [DISALLOWED] * 0x110000
    mapping = {}
    for fields in lines("idna/IdnaMappingTable.txt"):
        first, last = code_range(fields[0])
        value = STATUS[fields[1]]
        target = [int(x, 16) for x in fields[2].split()] if len(fields) > 2 and value == MAPPED else None
        for cp in range(first, last + 1):
            status[cp] = value
            if target is not None:
                mapping[cp] = target
    folds = nfkc_casefold()
    # TABLE_CHANGES_15_1: capital sharp s maps to the small sharp s; the case pairs that were
    # held back as disallowed for compatibility with IDNA2003 map as NFKC_Casefold does; the
    # Mongolian vowel separator and the deprecated format characters are ignored.
    mapping[0x1E9E] = [0x00DF]
    for cp in [0x04C0, *range(0x10A0, 0x10C6), 0x2132, 0x2183, 0x2F868, 0x2F874, 0x2F91F, 0x2F95F, 0x2F9BF]:
        assert status[cp] == DISALLOWED, hex(cp)
        status[cp] = MAPPED
        mapping[cp] = folds[cp]
        assert all(status[t] == VALID for t in mapping[cp]), hex(cp)
    for cp in [0x180E, *range(0x206A, 0x2070)]:
        assert status[cp] == DISALLOWED, hex(cp)
        status[cp] = IGNORED
        mapping.pop(cp, None)
    return status, mapping


def property_ranges(name, values, default):
    """Ranges (first, value) covering all code points, for a property file with @missing lines."""
    table = [default] * 0x110000
    for (first, last), value in missing_lines(name):
        if value in values:
            for cp in range(first, last + 1):
                table[cp] = values[value]
    set_ranges(table, name, lambda fields: values.get(fields[1]))
    return table


def runs(table):
    out = []
    for cp, value in enumerate(table):
        if not out or out[-1][1] != value:
            out.append((cp, value))
    return out


def main():
    out = []
    emit = out.append
    emit("// Generated by src/base/tools/generate_unicode_tables.py from the Unicode Character Database 15.0")
    emit("// and the UTS #46 IDNA mapping table 15.0 (Debian unicode-data 15.0.0-1, unicode-idna 15.0.0-1.1),")
    emit("// with the 15.1 mapping table changes the script lists. Do not edit by hand.")
    emit("// clang-format off")
    emit("")

    status, mapping = idna_table()
    pool = []
    pool_index = {}
    entries = []  # (first, status, offset, length)
    for cp in range(0x110000):
        s = status[cp]
        if s == MAPPED:
            target = tuple(mapping[cp])
            if target not in pool_index:
                pool_index[target] = len(pool)
                pool.extend(target)
            entry = (cp, s, pool_index[target], len(target))
            entries.append(entry)
        elif not entries or entries[-1][1] != s or entries[-1][1] == MAPPED:
            entries.append((cp, s, 0, 0))
    assert max(e[3] for e in entries) < 32 and len(pool) < (1 << 24)
    emit("// UTS #46 status of the code points from `first` to the next entry's first: 0 valid, 1 mapped,")
    emit("// 2 ignored, 3 disallowed; a mapped entry covers one code point and names its mapping in")
    emit("// kIdnaMappingPool: data = status | length << 2 | offset << 8.")
    emit("inline constexpr IdnaEntry kIdnaEntries[] = {")
    for first, s, offset, length in entries:
        emit(f"{{0x{first:X},{s | length << 2 | offset << 8}}},")
    emit("};")
    emit("inline constexpr char32_t kIdnaMappingPool[] = {")
    for i in range(0, len(pool), 16):
        emit(",".join(f"0x{cp:X}" for cp in pool[i:i + 16]) + ",")
    emit("};")
    emit("")

    ccc = [0] * 0x110000
    set_ranges(ccc, "extracted/DerivedCombiningClass.txt", lambda fields: int(fields[1]))
    emit("// Canonical combining class from `first` to the next entry's first.")
    emit("inline constexpr PropertyRun kCombiningClassRuns[] = {")
    emit("".join(f"{{0x{cp:X},{v}}}," for cp, v in runs(ccc)))
    emit("};")
    emit("")

    decompositions = {}
    for fields in lines("UnicodeData.txt"):
        cp = int(fields[0], 16)
        decomposition = fields[5]
        if decomposition and not decomposition.startswith("<"):
            decompositions[cp] = [int(x, 16) for x in decomposition.split()]
    excluded = set()
    for fields in lines("DerivedNormalizationProps.txt"):
        if fields[1] == "Full_Composition_Exclusion":
            first, last = code_range(fields[0])
            excluded.update(range(first, last + 1))
    emit("// Canonical decompositions (one level, Hangul syllables aside): code point, first, second (0 for a")
    emit("// singleton), sorted by code point.")
    emit("inline constexpr Decomposition kDecompositions[] = {")
    for cp in sorted(decompositions):
        parts = decompositions[cp]
        assert 1 <= len(parts) <= 2
        second = parts[1] if len(parts) == 2 else 0
        emit(f"{{0x{cp:X},0x{parts[0]:X},0x{second:X}}},")
    emit("};")
    compositions = sorted(
        (parts[0], parts[1], cp) for cp, parts in decompositions.items() if len(parts) == 2 and cp not in excluded)
    emit("// Primary composites: first, second, composite, sorted by first and second.")
    emit("inline constexpr Composition kCompositions[] = {")
    for first, second, cp in compositions:
        emit(f"{{0x{first:X},0x{second:X},0x{cp:X}}},")
    emit("};")
    emit("")

    bidi_names = {
        "Left_To_Right": "L", "Right_To_Left": "R", "Arabic_Letter": "AL", "European_Number": "EN",
        "European_Separator": "ES", "European_Terminator": "ET", "Arabic_Number": "AN",
        "Common_Separator": "CS", "Nonspacing_Mark": "NSM", "Boundary_Neutral": "BN",
        "Paragraph_Separator": "B", "Segment_Separator": "S", "White_Space": "WS", "Other_Neutral": "ON",
        "Left_To_Right_Embedding": "LRE", "Left_To_Right_Override": "LRO", "Right_To_Left_Embedding": "RLE",
        "Right_To_Left_Override": "RLO", "Pop_Directional_Format": "PDF", "Left_To_Right_Isolate": "LRI",
        "Right_To_Left_Isolate": "RLI", "First_Strong_Isolate": "FSI", "Pop_Directional_Isolate": "PDI",
    }
    short = list(dict.fromkeys(bidi_names.values()))
    values = {**{name: short.index(s) for name, s in bidi_names.items()}, **{s: short.index(s) for s in short}}
    bidi = property_ranges("extracted/DerivedBidiClass.txt", values, short.index("L"))
    emit("// Bidi class from `first` to the next entry's first, as BidiClass values.")
    emit("inline constexpr PropertyRun kBidiClassRuns[] = {")
    emit("".join(f"{{0x{cp:X},{v}}}," for cp, v in runs(bidi)))
    emit("};")
    emit("")

    joining = {"U": 0, "L": 1, "R": 2, "D": 3, "C": 4, "T": 5}
    joining_table = [0] * 0x110000
    set_ranges(joining_table, "extracted/DerivedJoiningType.txt", lambda fields: joining[fields[1]])
    emit("// Joining type from `first` to the next entry's first, as JoiningType values.")
    emit("inline constexpr PropertyRun kJoiningTypeRuns[] = {")
    emit("".join(f"{{0x{cp:X},{v}}}," for cp, v in runs(joining_table)))
    emit("};")
    emit("")

    mark = [0] * 0x110000
    set_ranges(mark, "extracted/DerivedGeneralCategory.txt", lambda f: 1 if f[1] in ("Mn", "Mc", "Me") else None)
    emit("// 1 from `first` to the next entry's first where the general category is a mark (M).")
    emit("inline constexpr PropertyRun kMarkRuns[] = {")
    emit("".join(f"{{0x{cp:X},{v}}}," for cp, v in runs(mark)))
    emit("};")
    emit("// clang-format on")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
