"""Reads two CSV files with Python's csv module and compares them record by
record: the golden file against Quarry's export, or tallyman's output
against Quarry's. Usage: check_csv.py EXPECTED ACTUAL [DELIMITER [trailing]]
With "trailing" every actual record ends in one empty field more (the
separator that a template writes after its last field), which must be
empty and is then left out.
Exit code 0 when both hold the same records, 1 otherwise (differences on
the standard output)."""
import csv
import sys


def records(path, delimiter):
    with open(path, newline="", encoding="cp1252") as f:
        return [row for row in csv.reader(f, delimiter=delimiter, strict=True)]


def main():
    expected_path, actual_path = sys.argv[1], sys.argv[2]
    delimiter = sys.argv[3] if len(sys.argv) > 3 else ","
    expected = records(expected_path, delimiter)
    actual = records(actual_path, delimiter)
    problems = []
    if len(sys.argv) > 4 and sys.argv[4] == "trailing":
        for number, row in enumerate(actual, start=1):
            if not row or row[-1] != "":
                problems.append(f"record {number}: no empty field after the last: {row!r}")
            else:
                row.pop()
    if len(expected) != len(actual):
        problems.append(f"{len(actual)} records, expected {len(expected)}")
    for number, (want, got) in enumerate(zip(expected, actual), start=1):
        if len(want) != len(got):
            problems.append(f"record {number}: {len(got)} fields, expected {len(want)}: {got!r}")
            continue
        for column, (w, g) in enumerate(zip(want, got)):
            if w != g:
                heading = expected[0][column] if expected and column < len(expected[0]) else column
                problems.append(f"record {number}, field {heading}: {g!r}, expected {w!r}")
    for problem in problems:
        print(problem)
    print(f"{len(actual)} records read")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
