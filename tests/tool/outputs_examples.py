#!/usr/bin/env python3
"""Every example completed in SI and US units, each output against its blessed
copy in tests/tool/expected/outputs/: the printed table and the HTML report
exactly, the tidy CSV and the results file with numbers to a relative 1e-9.
Besides: the results file is valid against docs/results.schema.json, and the
tidy and the wide CSV read back with Python's csv reader have a plain number
or nothing in every value cell, and the CSV, the results file and the HTML
report are the same bytes when the completed report is written with them, and
the printed table is the same without any result file.
STPROP_BLESS=1 writes the blessed copies.

Usage: outputs_examples.py STPROP SOURCE_DIR (run from SOURCE_DIR)
"""
import csv
import io
import json
import math
import os
import subprocess
import sys
import tempfile

import jsonschema

EXAMPLES = ["tamrel", "vokel", "quesna", "dalvor", "morkin", "zyk"]
SYSTEMS = ["si", "us"]


def is_number(text):
    try:
        return math.isfinite(float(text)) and text.strip() == text and "," not in text
    except ValueError:
        return False


def check_tidy(text, where):
    rows = list(csv.reader(io.StringIO(text, newline="")))
    errors = []
    header = rows[0]
    if header != ["stream", "kind", "quantity", "phase", "component", "value", "units", "source",
                  "detail"]:
        errors.append("%s: header %s" % (where, header))
        return errors, 0
    numbers = 0
    for i, row in enumerate(rows[1:], 2):
        if len(row) != len(header):
            errors.append("%s line %d: %d cells" % (where, i, len(row)))
        elif row[5] and not is_number(row[5]):
            errors.append("%s line %d: value %r is not a number" % (where, i, row[5]))
        elif row[5]:
            numbers += 1
        elif row[6]:
            errors.append("%s line %d: units %r without a value" % (where, i, row[6]))
    return errors, numbers


def check_wide(text, where):
    rows = list(csv.reader(io.StringIO(text, newline="")))
    errors = []
    for i, row in enumerate(rows[1:], 2):
        if len(row) != len(rows[0]):
            errors.append("%s line %d: %d cells, header %d" % (where, i, len(row), len(rows[0])))
        for c in range(3, len(row), 2):
            if row[c] and not is_number(row[c]):
                errors.append("%s line %d: cell %r is not a number" % (where, i, row[c]))
    return errors


def same_numbers(a, b, where, errors):
    """Walks two JSON documents (or CSV rows) together; numbers to 1e-9."""
    if isinstance(a, (int, float)) and isinstance(b, (int, float)) and not isinstance(a, bool):
        if abs(a - b) > 1e-9 * max(abs(a), abs(b)):
            errors.append("%s: %r, blessed %r" % (where, b, a))
    elif isinstance(a, dict) and isinstance(b, dict):
        if list(a) != list(b):
            errors.append("%s: keys %s, blessed %s" % (where, list(b), list(a)))
        for k in a:
            if k in b:
                same_numbers(a[k], b[k], where + "/" + k, errors)
    elif isinstance(a, list) and isinstance(b, list):
        if len(a) != len(b):
            errors.append("%s: %d items, blessed %d" % (where, len(b), len(a)))
        for i, (x, y) in enumerate(zip(a, b)):
            same_numbers(x, y, "%s[%d]" % (where, i), errors)
    elif a != b:
        errors.append("%s: %r, blessed %r" % (where, b, a))


def csv_cells(text):
    return [[float(c) if is_number(c) else c for c in row]
            for row in csv.reader(io.StringIO(text, newline=""))]


def main():
    tool, source = sys.argv[1], sys.argv[2]
    os.chdir(source)
    bless = bool(os.environ.get("STPROP_BLESS"))
    schema = json.load(open("docs/results.schema.json"))
    validator = jsonschema.Draft202012Validator(schema)
    expected_dir = os.path.join("tests", "tool", "expected", "outputs")
    errors, checked, numbers = [], 0, 0
    with tempfile.TemporaryDirectory(prefix="stprop-outputs-") as work:
        for name in EXAMPLES:
            for system in SYSTEMS:
                where = "%s --units %s" % (name, system)
                out = {k: os.path.join(work, "%s.%s.%s" % (name, system, k))
                       for k in ("csv", "json", "html")}
                wide = os.path.join(work, "%s.%s.wide.csv" % (name, system))
                r = subprocess.run([tool, "complete", "examples/%s.json" % name, "--units", system,
                                    "--csv", out["csv"], "--json", out["json"], "--html",
                                    out["html"]], capture_output=True, text=True)
                if r.returncode != 0:
                    errors.append("%s: exit %d: %s" % (where, r.returncode, r.stderr))
                    continue
                w = subprocess.run([tool, "complete", "examples/%s.json" % name, "-q", "--units",
                                    system, "--csv-layout", "wide", "--csv", wide],
                                   capture_output=True, text=True)
                if w.returncode != 0:
                    errors.append("%s: wide CSV: exit %d" % (where, w.returncode))
                    continue
                texts = {k: open(p).read() for k, p in out.items()}
                texts["txt"] = r.stdout
                # With the completed report written too, the result files are
                # written on a thread of their own beside its save: the same
                # bytes.
                beside = {k: p + ".beside" for k, p in out.items()}
                b = subprocess.run([tool, "complete", "examples/%s.json" % name, "-q", "--units",
                                    system, "-o", os.path.join(work, "completed.json"),
                                    "--csv", beside["csv"], "--json", beside["json"], "--html",
                                    beside["html"]], capture_output=True, text=True)
                if b.returncode != 0:
                    errors.append("%s: with -o: exit %d: %s" % (where, b.returncode, b.stderr))
                    continue
                for k, p in beside.items():
                    if open(p).read() != texts[k]:
                        errors.append("%s: the %s written beside the save differs" % (where, k))
                # Without a file to write, each stream's result is made right
                # after its road rather than on the results' own thread: the
                # same table.
                t = subprocess.run([tool, "complete", "examples/%s.json" % name, "--units",
                                    system], capture_output=True, text=True)
                if t.returncode != 0 or t.stdout != texts["txt"]:
                    errors.append("%s: the table without result files differs" % where)
                doc = json.loads(texts["json"])
                for e in validator.iter_errors(doc):
                    errors.append("%s: results file: %s at %s" % (where, e.message,
                                                                 list(e.absolute_path)))
                tidy_errors, n = check_tidy(texts["csv"], where + " tidy CSV")
                errors += tidy_errors + check_wide(open(wide).read(), where + " wide CSV")
                numbers += n
                for kind, text in texts.items():
                    blessed = os.path.join(expected_dir, "%s.%s.%s" % (name, system, kind))
                    if bless:
                        os.makedirs(expected_dir, exist_ok=True)
                        open(blessed, "w").write(text)
                        continue
                    if not os.path.exists(blessed):
                        errors.append("%s: no %s; run with STPROP_BLESS=1" % (where, blessed))
                        continue
                    old = open(blessed).read()
                    if kind == "json":
                        same_numbers(json.loads(old), doc, where + " json", errors)
                    elif kind == "csv":
                        same_numbers(csv_cells(old), csv_cells(text), where + " csv", errors)
                    elif old != text:
                        errors.append("%s: %s differs from %s" % (where, kind, blessed))
                checked += 1
    for e in errors[:50]:
        print("FAIL " + e)
    print("%d outputs checked (%d value cells, all numbers), %d failure(s)%s"
          % (checked, numbers, len(errors), " (blessed)" if bless else ""))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
