#!/usr/bin/env python3
# Usage: gen_lowercase_table.py src/validator/lowercase_table.inc
# Generates src/validator/lowercase_table.inc: full Unicode lower-case mappings and the two
# character classes the final-sigma rule needs.
import sys, unicodedata

def ranges(pred):
    out = []
    start = None
    for cp in range(0x110000):
        ok = pred(cp)
        if ok and start is None:
            start = cp
        elif not ok and start is not None:
            out.append((start, cp - 1)); start = None
    if start is not None:
        out.append((start, 0x10FFFF))
    return out

def lower_of(cp):
    c = chr(cp)
    if 0xD800 <= cp <= 0xDFFF:
        return c
    return c.lower()

maps = []
for cp in range(0x80, 0x110000):
    if 0xD800 <= cp <= 0xDFFF: continue
    lo = lower_of(cp)
    if lo != chr(cp):
        maps.append((cp, lo))

def is_cased(cp):
    if 0xD800 <= cp <= 0xDFFF: return False
    c = chr(cp)
    cat = unicodedata.category(c)
    return cat in ('Lu', 'Ll', 'Lt') or c.lower() != c or c.upper() != c

EXTRA_IGNORABLE = {0x27, 0x2E, 0x3A, 0x5E, 0x60, 0xA8, 0xAD, 0xAF, 0xB4, 0xB7, 0xB8, 0x387, 0x55F,
                   0x5F4, 0x2018, 0x2019, 0x2024, 0x2027, 0xFE13, 0xFE52, 0xFE55, 0xFF07, 0xFF0E,
                   0xFF1A}
def is_ignorable(cp):
    if 0xD800 <= cp <= 0xDFFF: return False
    cat = unicodedata.category(chr(cp))
    return cat in ('Mn', 'Me', 'Cf', 'Lm', 'Sk') or cp in EXTRA_IGNORABLE

def esc(s):
    return ''.join('\\x%02x' % b for b in s.encode('utf-8'))

out = []
out.append('// Generated from the Unicode %s character database: full lower-case mappings of' % unicodedata.unidata_version)
out.append('// non-ASCII code points, and the Cased and Case_Ignorable classes for the final-sigma rule.')
out.append('')
out.append('static constexpr LowerMapping kLowerMappings[] = {')
for cp, lo in maps:
    out.append('    {0x%X, "%s"},' % (cp, esc(lo)))
out.append('};')
for name, pred in (('kCasedRanges', is_cased), ('kCaseIgnorableRanges', is_ignorable)):
    out.append('')
    out.append('static constexpr CodeRange %s[] = {' % name)
    for a, b in ranges(pred):
        out.append('    {0x%X, 0x%X},' % (a, b))
    out.append('};')
open(sys.argv[1], 'w').write('\n'.join(out) + '\n')
print(len(maps))
