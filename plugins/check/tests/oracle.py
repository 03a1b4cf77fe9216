#!/usr/bin/env python3
"""Outside answers for the check plug-in tests, from python3-stdnum.

Reads lines "<kind> <number>" from the file named first and writes one
tab-separated line per input to the file named second, after a first line
naming the edition of stdnum's ISBN ranges. Texts are Windows-1252."""

import re
import sys

import stdnum
from stdnum import ean, isbn, issn, luhn, numdb
from stdnum.it import aic


def ranges_edition():
    path = stdnum.__path__[0] + '/isbn.dat'
    found = []
    with open(path, encoding='utf-8') as f:
        for line in f:
            m = re.match(r'# file (serial|date) (.*)', line.strip())
            if m:
                found.append(m.group(2).strip())
    return ', '.join(found)


def answer(kind, number):
    if kind == 'isbn':
        parts = numdb.get('isbn').info(number[:-1])
        hyphenated = '-'
        if len(parts) == 4 and all(p for p, _ in parts):
            hyphenated = '-'.join(p for p, _ in parts) + '-' + number[-1]
        agency = '-'
        if len(parts) > 1:
            agency = parts[1][1].get('agency', '-')
        isbn10 = isbn._calc_isbn10_check_digit(number[3:12]) if number.startswith('978') else '-'
        return [ean.calc_check_digit(number[:12]), hyphenated, isbn10, agency]
    if kind == 'issn':
        return [issn.calc_check_digit(number)]
    if kind == 'ean':
        return [ean.calc_check_digit(number)]
    if kind == 'luhn':
        return [luhn.calc_check_digit(number)]
    if kind == 'aic':
        return [aic.to_base32(number), aic.calc_check_digit(number[:8])]
    raise ValueError(kind)


def main():
    with open(sys.argv[1], encoding='ascii') as f, open(sys.argv[2], 'wb') as out:
        out.write(('edition\t' + ranges_edition() + '\n').encode('cp1252'))
        for line in f:
            kind, number = line.split()
            fields = [kind, number] + answer(kind, number)
            out.write(('\t'.join(fields) + '\n').encode('cp1252'))


if __name__ == '__main__':
    main()
