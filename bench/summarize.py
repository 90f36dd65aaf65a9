#!/usr/bin/env python3
"""The table of ratios of one bench/run.sh run, against their targets."""
import argparse
import json
from collections import defaultdict

KINDS = ["tamrel", "vokel", "quesna", "dalvor", "morkin", "zyk"]


def load_benchmarks(path):
    with open(path) as f:
        return json.load(f)["benchmarks"]


def road_figures(path):
    """(kind, size) -> counters of the median repetition."""
    out = {}
    for b in load_benchmarks(path):
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        parts = b["name"].split("/")
        if len(parts) < 3 or parts[0] != "road_vs_replay":
            continue
        key = (parts[1], int(parts[2]))
        if b.get("run_type") == "aggregate" or key not in out:
            out[key] = b
    return out


def hostlib_figures(path):
    return {b["name"]: b for b in load_benchmarks(path) if b.get("run_type") != "aggregate"}


def tool_figures(path):
    """(kind, size) -> {mode: (best seconds, peak kB)}, report and output bytes."""
    runs = defaultdict(lambda: defaultdict(list))
    sizes = {}
    with open(path) as f:
        for line in f:
            kind, size, mode, seconds, peak, report, output = line.split()
            runs[(kind, int(size))][mode].append((float(seconds), int(peak)))
            if mode == "run":
                sizes[(kind, int(size))] = (int(report), int(output))
    out = {}
    for key, modes in runs.items():
        if "run" not in modes or "no-run" not in modes:
            continue
        best = {m: (min(s for s, _ in v), max(p for _, p in v)) for m, v in modes.items()}
        out[key] = (best, sizes[key])
    return out


rows = []


def row(what, value, target=None, met=None, fmt="{:.2f}"):
    text = fmt.format(value) if isinstance(value, (int, float)) else str(value)
    rows.append((what, text, target or "", "" if met is None else ("met" if met else "NOT MET")))


def main():
    p = argparse.ArgumentParser()
    for a in ("--road", "--hostlib", "--tool", "--cache"):
        p.add_argument(a, required=True)
    p.add_argument("--small", type=int, required=True)
    p.add_argument("--large", type=int, required=True)
    p.add_argument("--huge", type=int, required=True)
    a = p.parse_args()
    small, large, huge = a.small, a.large, a.huge
    scale = large / small

    road = road_figures(a.road)
    for n in (small, large):
        for kind in KINDS:
            b = road.get((kind, n))
            if b:
                row(f"road / replay, {kind} {n}", b["ratio"], "<= 1.5", b["ratio"] <= 1.5)
    for kind in KINDS:
        s, l = road.get((kind, small)), road.get((kind, large))
        if s and l:
            t = l["road_s"] / s["road_s"]
            row(f"road time {large}/{small}, {kind}", t, f"<= {scale * 1.1:.0f}", t <= scale * 1.1)
            if s.get("heap_MB") and l.get("heap_MB"):
                m = l["heap_MB"] / s["heap_MB"]
                row(f"road heap growth {large}/{small}, {kind}", m, f"<= {scale * 1.1:.0f}",
                    m <= scale * 1.1)
    for kind in KINDS:
        b = road.get((kind, large))
        if b:
            row(f"road per stream, {kind} {large} (us; absolute)", b["us_per_stream"], fmt="{:.1f}")

    tool = tool_figures(a.tool)
    for kind in KINDS:
        t = tool.get((kind, large))
        if not t:
            continue
        (best, (report, output)) = t
        ratio = best["run"][0] / best["no-run"][0]
        row(f"tool complete / --no-run time, {kind} {large}", ratio, "<= 1.3", ratio <= 1.3)
        mem = best["run"][1] * 1024 / report
        row(f"tool peak memory / report size, {kind} {large}", mem, "<= 3", mem <= 3)
        row(f"tool peak memory / completed report size, {kind} {large}",
            best["run"][1] * 1024 / output)
        row(f"tool --no-run peak memory / report size, {kind} {large}",
            best["no-run"][1] * 1024 / report)
        row(f"tool complete / --no-run (s; absolute), {kind} {large}",
            f"{best['run'][0]:.1f} / {best['no-run'][0]:.1f}")
    for (lo, hi) in ((small, large), (large, huge)):
        s, l = tool.get(("tamrel", lo)), tool.get(("tamrel", hi))
        if not (s and l):
            continue
        f = hi / lo
        for mode in ("run", "no-run"):
            t = l[0][mode][0] / s[0][mode][0]
            m = l[0][mode][1] / s[0][mode][1]
            label = "complete" if mode == "run" else "--no-run"
            row(f"tool {label} time {hi}/{lo}, tamrel", t, f"<= {f * 1.1:.0f}", t <= f * 1.1)
            row(f"tool {label} peak memory {hi}/{lo}, tamrel", m, f"<= {f * 1.1:.0f}",
                m <= f * 1.1)
        if hi == huge:
            (best, (report, output)) = l
            row(f"tool peak memory / report size, tamrel {huge}", best["run"][1] * 1024 / report,
                "<= 3", best["run"][1] * 1024 / report <= 3)

    h = hostlib_figures(a.hostlib)
    for name, b in sorted(h.items()):
        if name.startswith("reads/"):
            target = "0" if "cached_conversion" in name else None
            v = b["allocs_per_read"]
            row(f"allocations per read, {name[6:]}", v, target, v == 0 if target else None,
                fmt="{:.0f}")
    lk = {n: b["real_time"] for n, b in h.items() if n.startswith("lookup/")}
    if "lookup/stream_by_name/1000" in lk and "lookup/stream_by_name/100000" in lk:
        v = lk["lookup/stream_by_name/100000"] / lk["lookup/stream_by_name/1000"]
        row("stream lookup by name, 100k / 1k objects (100 if linear)", v, "~1 (hash)", v < 10)
    if "lookup/slot_by_name/8" in lk and "lookup/slot_by_name/512" in lk:
        v = lk["lookup/slot_by_name/512"] / lk["lookup/slot_by_name/8"]
        row("slot lookup by name, 512 / 8 slots (64 if linear)", v, "~1 (hash)", v < 4)
    for name, b in sorted(h.items()):
        if name.startswith("json/load_vs_parse/"):
            row(f"load_json / nlohmann::json::parse, {'/'.join(name.split('/')[2:4])}",
                b["load_over_parse"], "compare (~1)")

    width = max(len(r[0]) for r in rows)
    print(f"{'figure':<{width}}  {'value':>12}  {'target':<20} result")
    for what, value, target, met in rows:
        print(f"{what:<{width}}  {value:>12}  {target:<20} {met}")
    print()
    with open(a.cache) as f:
        print(f.read().rstrip())


if __name__ == "__main__":
    main()
