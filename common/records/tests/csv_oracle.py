#!/usr/bin/env python3
"""The outside oracle of SplitCSV: Python's csv module.

Writes cases to the file named by argv[1], two lines each: the CSV line,
then its fields as Python's csv reader reads them, each field "x" and its
bytes in hexadecimal, separated by blanks. The first cases are fixed
lines; the rest are random rows that csv.writer writes (a fuzzed round
trip: writer, then SplitCSV, must give the row back).
"""
import csv
import io
import random
import sys

FIXED = [
    'a,b,c',
    'a,"b,c",d',
    '"x""y",z',
    '"ends with quote""",next',
    'a,',
    ',',
    'a,""',
    '"",""',
    '""',
    '" spaced ",x',
    "it's,'single'",
    'semi;colon,tab\there',
    '"",a',
    'a,,b',
]

ALPHABET = 'abcXYZ019 ,;"\'\t%_-\\'


def fields_line(fields):
    return ' '.join('x' + f.encode('latin-1').hex() for f in fields)


def main():
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 29
    rng = random.Random(seed)
    out = []
    for line in FIXED:
        row = next(csv.reader([line]), [])
        out.append((line, row))
    for _ in range(2000):
        n = rng.randint(1, 6)
        row = [''.join(rng.choice(ALPHABET) for _ in range(rng.randint(0, 8))) for _ in range(n)]
        buf = io.StringIO()
        quoting = rng.choice([csv.QUOTE_MINIMAL, csv.QUOTE_ALL, csv.QUOTE_NONNUMERIC])
        csv.writer(buf, quoting=quoting, lineterminator='\n').writerow(row)
        line = buf.getvalue()[:-1]
        # The reader is the oracle of what the line holds; it must agree
        # with the row written (a single empty field is written as "").
        parsed = next(csv.reader([line]), [])
        assert parsed == row, (line, parsed, row)
        out.append((line, parsed))
    with open(sys.argv[1], 'w', encoding='latin-1', newline='') as f:
        for line, row in out:
            f.write(line + '\n' + fields_line(row) + '\n')


if __name__ == '__main__':
    main()
