#!/usr/bin/env python3
"""Refreshes the correlation data in data/qnprop.json from data/components.csv.

The CSV is the published source (one row per component and property, with
the table each row comes from). qnprop.json is the property library's data
file; its component constants and "correlations" are copied from the CSV by
this script, everything else in it (parents, corresponding components,
pseudo-components, component maps) is kept by hand and left as it is.

Usage: scripts/sync_property_data.py [DATA_DIR]   (default: data/ next to scripts/)
"""
import csv
import json
import pathlib
import re
import sys

CONSTANTS = (("cas", str), ("mw", float), ("tc_K", float), ("pc_Pa", float), ("tb_K", float))


def coefficients(row, where):
    values = [row[f"C{i}"].strip() for i in range(1, 7)]
    while values and values[-1] == "":
        values.pop()
    if "" in values:
        sys.exit(f"{where}: a coefficient is missing between given ones")
    return [float(v) for v in values]


def correlation(row, where):
    entry = {"equation": row["equation"], "c": coefficients(row, where)}
    if row["eq_tc_K"].strip():
        entry["eq_tc_K"] = float(row["eq_tc_K"])
    entry["result_units"] = row["result_units"]
    entry["tmin_K"] = float(row["tmin_K"])
    entry["tmax_K"] = float(row["tmax_K"])
    entry["source"] = row["source"]
    if row["note"].strip():
        entry["note"] = row["note"]
    return entry


def main():
    data_dir = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else \
        pathlib.Path(__file__).resolve().parent.parent / "data"
    json_path = data_dir / "qnprop.json"
    document = json.loads(json_path.read_text())
    by_name = {c["name"]: c for c in document["components"]}
    seen = set()

    with open(data_dir / "components.csv", newline="") as f:
        for line, row in enumerate(csv.DictReader(f), start=2):
            where = f"components.csv:{line}"
            name = row["component"]
            old = by_name.get(name)
            if old is None:
                old = {"name": name, "parents": ["_component_"]}
                document["components"].append(old)
                by_name[name] = old
            fresh = {"name": name}
            for key, kind in CONSTANTS:
                fresh[key] = kind(row[key])
            for key, value in old.items():
                if key not in fresh and key != "correlations":
                    fresh[key] = value
            fresh["correlations"] = dict(old.get("correlations", {})) if name in seen else {}
            seen.add(name)
            fresh["correlations"][row["property"]] = correlation(row, where)
            old.clear()
            old.update(fresh)

    text = json.dumps(document, indent=2, ensure_ascii=False)
    # Short lists (coefficients, parents) on one line each.
    text = re.sub(r"\[\s+([^\[\]{}]*?)\s+\]",
                  lambda m: "[" + re.sub(r",\s+", ", ", m.group(1)) + "]", text)
    json_path.write_text(text + "\n")


if __name__ == "__main__":
    main()
