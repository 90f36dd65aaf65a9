#!/usr/bin/env python3
"""The table of figures of one bench/run.sh run, against their targets.

Exits 1 when a target is missed or a figure that has a target could not be
taken."""
import argparse
import json
import sys
from collections import defaultdict

ROAD_KINDS = ["tamrel", "vokel", "quesna", "dalvor", "morkin", "zyk"]
ROAD_TARGET = 1.3       # road / replay
FLOOR_TARGET = 4.0      # complete time / its I/O floor
RSS_TARGET = 2.0        # complete's peak RSS / input report size
SCALE_SLACK = 1.05      # 10x the streams: at most 10.5x the time and RSS


def load_benchmarks(path):
    with open(path) as f:
        return json.load(f)["benchmarks"]


def road_figures(path):
    """(kind, size) -> the road's and the replay's best repetitions.

    Each side is taken at its best, as the tool and its floor are: what
    disturbs a run on a shared machine only ever adds time, and a single
    slow repetition of one side would otherwise decide the ratio."""
    reps = defaultdict(list)
    for b in load_benchmarks(path):
        if b.get("run_type") == "aggregate":
            continue
        parts = b["name"].split("/")
        if len(parts) < 3 or parts[0] != "road_vs_replay" or "road_s" not in b:
            continue
        reps[(parts[1], int(parts[2]))].append(b)
    out = {}
    for key, runs in reps.items():
        road = min(r["road_s"] for r in runs)
        replay = min(r["replay_s"] for r in runs)
        out[key] = {
            "ratio": road / replay if replay > 0 else float("inf"),
            "us_per_stream": road * 1e6 / runs[0]["streams"],
            "repetitions": len(runs),
        }
    return out


def hostlib_figures(path):
    return {b["name"]: b for b in load_benchmarks(path) if b.get("run_type") != "aggregate"}


def tool_figures(path):
    """(kind, size) -> best complete seconds, its peak kB, best floor seconds,
    report bytes, completed bytes."""
    runs = defaultdict(lambda: defaultdict(list))
    sizes = {}
    with open(path) as f:
        for line in f:
            kind, size, what, seconds, peak, report, output = line.split()
            runs[(kind, int(size))][what].append((float(seconds), int(peak)))
            sizes[(kind, int(size))] = (int(report), int(output))
    out = {}
    for key, whats in runs.items():
        if "complete" not in whats or "floor" not in whats:
            continue
        out[key] = {
            "complete_s": min(s for s, _ in whats["complete"]),
            "peak_kb": max(p for _, p in whats["complete"]),
            "floor_s": min(s for s, _ in whats["floor"]),
            "report": sizes[key][0],
            "output": sizes[key][1],
            "runs": len(whats["complete"]),
            "complete_runs": [s for s, _ in whats["complete"]],
        }
    return out


rows = []
failed = []


def row(what, value, target=None, met=None, fmt="{:.2f}"):
    text = fmt.format(value) if isinstance(value, (int, float)) else str(value)
    result = "" if met is None else ("met" if met else "NOT MET")
    if met is False:
        failed.append(what)
    rows.append((what, text, target or "", result))


def missing(what, target):
    rows.append((what, "-", target, "NOT MEASURED"))
    failed.append(what)


def main():
    p = argparse.ArgumentParser()
    for a in ("--road", "--hostlib", "--tool", "--cache", "--tool-sizes", "--tool-kinds"):
        p.add_argument(a, required=True)
    p.add_argument("--road-small", type=int, required=True)
    p.add_argument("--road-large", type=int, required=True)
    a = p.parse_args()
    tool_sizes = [int(s) for s in a.tool_sizes.split()]
    tool_kinds = a.tool_kinds.split()

    tool = tool_figures(a.tool)
    for n in tool_sizes:
        for kind in tool_kinds:
            t = tool.get((kind, n))
            if not t:
                missing(f"complete / I/O floor time, {kind} {n}", f"<= {FLOOR_TARGET:g}")
                missing(f"complete peak RSS / report size, {kind} {n}", f"<= {RSS_TARGET:g}")
                continue
            r = t["complete_s"] / t["floor_s"]
            row(f"complete / I/O floor time, {kind} {n}", r, f"<= {FLOOR_TARGET:g}",
                r <= FLOOR_TARGET)
            m = t["peak_kb"] * 1024 / t["report"]
            row(f"complete peak RSS / report size, {kind} {n}", m, f"<= {RSS_TARGET:g}",
                m <= RSS_TARGET)
            row(f"  complete, floor (s), peak (MB), in / out (MB); best of {t['runs']}",
                f"{t['complete_s']:.2f}, {t['floor_s']:.2f}, {t['peak_kb'] / 1024:.0f}, "
                f"{t['report'] / 1e6:.0f} / {t['output'] / 1e6:.0f}")
    for lo, hi in zip(tool_sizes, tool_sizes[1:]):
        if hi != 10 * lo:
            continue
        bound = 10 * SCALE_SLACK
        for kind in tool_kinds:
            s, l = tool.get((kind, lo)), tool.get((kind, hi))
            if not (s and l):
                missing(f"complete time and peak RSS {hi}/{lo}, {kind}", f"<= {bound:g}")
                continue
            # The same number of runs at both sizes (the larger size may have
            # had fewer): a best of three against a single run would favour
            # the smaller size.
            k = min(len(s["complete_runs"]), len(l["complete_runs"]))
            t = min(l["complete_runs"][:k]) / min(s["complete_runs"][:k])
            row(f"complete time {hi}/{lo}, {kind} (best of {k} at each)", t, f"<= {bound:g}",
                t <= bound)
            m = l["peak_kb"] / s["peak_kb"]
            row(f"complete peak RSS {hi}/{lo}, {kind}", m, f"<= {bound:g}", m <= bound)

    road = road_figures(a.road)
    for n in (a.road_small, a.road_large):
        for kind in ROAD_KINDS:
            b = road.get((kind, n))
            if b:
                row(f"road / replay, {kind} {n} (best of {b['repetitions']} each)", b["ratio"],
                    f"<= {ROAD_TARGET:g}", b["ratio"] <= ROAD_TARGET)
            else:
                missing(f"road / replay, {kind} {n}", f"<= {ROAD_TARGET:g}")
    for kind in ROAD_KINDS:
        b = road.get((kind, a.road_large))
        if b:
            row(f"road per stream, {kind} {a.road_large} (us; absolute)", b["us_per_stream"],
                fmt="{:.1f}")

    h = hostlib_figures(a.hostlib)
    cached = [n for n in h if n.startswith("reads/") and "cached_conversion" in n]
    if not cached:
        missing("allocations per cached read", "0")
    for name, b in sorted(h.items()):
        if name.startswith("reads/"):
            target = "0" if "cached_conversion" in name else None
            v = b["allocs_per_read"]
            row(f"allocations per read, {name[6:]}", v, target, v == 0 if target else None,
                fmt="{:.0f}")
    lk = {n: b["real_time"] for n, b in h.items() if n.startswith("lookup/")}
    if "lookup/stream_by_name/1000" in lk and "lookup/stream_by_name/100000" in lk:
        v = lk["lookup/stream_by_name/100000"] / lk["lookup/stream_by_name/1000"]
        row("stream lookup by name, 100k / 1k objects (100 if linear)", v, "~1 (hash)")
    if "lookup/slot_by_name/8" in lk and "lookup/slot_by_name/512" in lk:
        v = lk["lookup/slot_by_name/512"] / lk["lookup/slot_by_name/8"]
        row("slot lookup by name, 512 / 8 slots (64 if linear)", v, "~1")
    for name, b in sorted(h.items()):
        if name.startswith("json/load_vs_parse/"):
            row(f"load_json / nlohmann::json::parse, {'/'.join(name.split('/')[2:4])}",
                b["load_over_parse"], "compare")

    width = max(len(r[0]) for r in rows)
    print(f"{'figure':<{width}}  {'value':>12}  {'target':<10} result")
    for what, value, target, met in rows:
        print(f"{what:<{width}}  {value:>12}  {target:<10} {met}")
    print()
    with open(a.cache) as f:
        print(f.read().rstrip())
    if failed:
        print(f"\n{len(failed)} target(s) missed or not measured", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
