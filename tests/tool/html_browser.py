#!/usr/bin/env python3
"""Opens the HTML report of every example in headless Chromium and checks it.

For each example the tool writes the report and the results file; Chromium
loads the page from disk (no network, a fresh profile) and dumps the DOM
after the page's script ran. The page must log nothing to the console, its
table must hold every stream and every quantity of the results file, and
each plot must draw one mark per stream. A screenshot of each page must
have the window's size and must not be blank. A report of 600 streams gets
dense plots with a line per stream and the table of the streams chosen.

Usage: html_browser.py STPROP EXAMPLES_DIR [--screenshot-of NAME --save PNG]
"""
import argparse
import html.parser
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
from concurrent.futures import ThreadPoolExecutor

WIDTH, HEIGHT = 1280, 1600
EXAMPLES = ["tamrel", "vokel", "quesna", "dalvor", "morkin", "zyk"]


def chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    sys.exit("chromium not found (Debian package chromium; scripts/deps.sh installs it)")


def run_chromium(args):
    """Runs headless Chromium with a fresh profile; returns (stdout, stderr)."""
    profile = tempfile.mkdtemp(prefix="stprop-chromium-")
    try:
        cmd = [chromium(), "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update",
               "--disable-sync", "--user-data-dir=" + profile,
               "--enable-logging=stderr", "--v=0"]
        if os.geteuid() == 0:
            cmd.append("--no-sandbox")
        r = subprocess.run(cmd + args, capture_output=True, text=True, timeout=60)
        return r.stdout, r.stderr
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def console_messages(stderr):
    return [line for line in stderr.splitlines() if ":CONSOLE" in line]


class Page(html.parser.HTMLParser):
    """Counts what the checks need: table rows and columns, marks per plot."""

    def __init__(self):
        super().__init__()
        self.rows, self.columns, self.marks = [], [], {}
        self.svg = None
        self.ready = False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "body" and a.get("data-ready") == "1":
            self.ready = True
        if tag == "svg" and "plot" in a.get("class", ""):
            self.svg = a.get("id")
            self.marks[self.svg] = 0
        if tag == "g" and a.get("class") == "mark" and self.svg:
            self.marks[self.svg] += 1
        if tag == "tr" and "data-stream" in a:
            self.rows.append(a["data-stream"])
        if tag == "th" and "data-column" in a:
            self.columns.append(a["data-column"])

    def handle_endtag(self, tag):
        if tag == "svg":
            self.svg = None


def value_keys(stream):
    keys, components = [], 0
    for q in stream["quantities"]:
        if q["quantity"] == "component":
            components += 1
            keys.append("component %d" % components)
        else:
            keys.append(q["phase"] + " " + q["quantity"] if q["phase"] else q["quantity"])
    return keys


def png_pixels(path):
    """(width, height, rows of bytes per pixel) of an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour in (2, 6) and interlace == 0, header
    bpp = 3 if colour == 2 else 4
    raw, stride = zlib.decompress(idat), width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - bpp] if i >= bpp else 0
            up, ul = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + left) & 255
            elif f == 2:
                line[i] = (line[i] + up) & 255
            elif f == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif f == 4:
                p = left + up - ul
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - ul)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else ul)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, bpp, rows


def check_screenshot(path):
    width, height, bpp, rows = png_pixels(path)
    errors = []
    if (width, height) != (WIDTH, HEIGHT):
        errors.append("screenshot is %dx%d, not %dx%d" % (width, height, WIDTH, HEIGHT))
    colours, inked = set(), 0
    for row in rows[::8]:
        for x in range(0, len(row), bpp * 8):
            px = row[x:x + 3]
            colours.add(px)
            inked += px != b"\xff\xff\xff"
    sampled = len(rows[::8]) * len(range(0, width * bpp, bpp * 8))
    if len(colours) < 8 or inked < sampled // 50:
        errors.append("screenshot looks blank: %d colours, %d of %d samples not white"
                      % (len(colours), inked, sampled))
    return errors


def check_example(tool, examples, name, work, keep):
    errors = []
    page, results = os.path.join(work, name + ".html"), os.path.join(work, name + ".json")
    r = subprocess.run([tool, "complete", os.path.join(examples, name + ".json"), "-q",
                        "--units", "si", "--html", page, "--json", results],
                       capture_output=True, text=True)
    if r.returncode != 0:
        return ["%s: stprop exited %d: %s" % (name, r.returncode, r.stderr)]
    doc = json.load(open(results))
    url = "file://" + os.path.abspath(page)
    dom, log = run_chromium(["--dump-dom", url])
    shot = keep or os.path.join(work, name + ".png")
    _, shot_log = run_chromium(["--window-size=%d,%d" % (WIDTH, HEIGHT),
                                "--screenshot=" + shot, "--hide-scrollbars", url])
    for line in console_messages(log) + console_messages(shot_log):
        errors.append("console: " + line)
    p = Page()
    p.feed(dom)
    if not p.ready:
        errors.append("the page's script did not run to its end")
    streams = [s["name"] for s in doc["streams"]]
    material = [s["name"] for s in doc["streams"] if s["kind"] == "material"]
    if p.rows != streams:
        errors.append("table rows %s, streams %s" % (p.rows, streams))
    keys = []
    for s in doc["streams"]:
        keys += [k for k in value_keys(s) if k not in keys]
    if p.columns != keys:
        errors.append("table columns %s, quantities %s" % (p.columns, keys))
    expected = {"mass-split": len(material), "volume-flows": len(material),
                "source-map": len(streams)}
    if p.marks != expected:
        errors.append("marks per plot %s, expected %s" % (p.marks, expected))
    if os.path.exists(shot):
        errors += check_screenshot(shot)
    else:
        errors.append("no screenshot written")
    return ["%s: %s" % (name, e) for e in errors]


def many_streams(examples, work, n):
    """A report of n copies of the tamrel example's GAS stream."""
    doc = json.load(open(os.path.join(examples, "tamrel.json")))
    for f in doc["files"]:
        gas = next(o for o in f["objects"] if o["name"] == "GAS")
        kept = [o for o in f["objects"] if o["class"] == 100]
        for i in range(n):
            copy = json.loads(json.dumps(gas))
            copy["name"] = "G%d" % i
            kept.append(copy)
        f["objects"] = kept
    path = os.path.join(work, "many.json")
    json.dump(doc, open(path, "w"))
    return path


def check_large(tool, examples, work):
    """Above 500 streams: dense plots over every stream, the table of --streams."""
    n = 600
    report, page = many_streams(examples, work, n), os.path.join(work, "many.html")
    r = subprocess.run([tool, "complete", report, "-q", "--html", page, "--streams", "G1?"],
                       capture_output=True, text=True)
    if r.returncode != 0:
        return ["large: stprop exited %d: %s" % (r.returncode, r.stderr)]
    dom, log = run_chromium(["--dump-dom", "file://" + os.path.abspath(page)])
    errors = ["large: console: " + line for line in console_messages(log)]
    p = Page()
    p.feed(dom)
    if not p.ready:
        errors.append("large: the page's script did not run to its end")
    if p.rows != ["G%d" % i for i in range(10, 20)]:
        errors.append("large: table rows %s, expected G10..G19" % p.rows)
    # Every stream is a line of the dense mass split: one move per stream (all vapour).
    split = dom[dom.find('id="mass-split"'):]
    split = split[:split.find("</svg>")]
    moves = sum(d.count("M") for d in split.split(' d="')[1:])
    if moves != n:
        errors.append("large: the mass split draws %d lines for %d streams" % (moves, n))
    return errors


def self_check(work):
    """The console check sees what a faulty page logs."""
    bad = os.path.join(work, "bad.html")
    with open(bad, "w") as f:
        f.write("<!DOCTYPE html><html><body><script>undefined_function();</script></body></html>")
    _, log = run_chromium(["--dump-dom", "file://" + bad])
    return [] if console_messages(log) else ["a script error on a page was not seen in the log"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tool")
    ap.add_argument("examples")
    ap.add_argument("--screenshot-of")
    ap.add_argument("--save")
    a = ap.parse_args()
    work = tempfile.mkdtemp(prefix="stprop-browser-")
    try:
        errors = self_check(work) + check_large(a.tool, a.examples, work)
        with ThreadPoolExecutor(max_workers=3) as pool:
            jobs = [pool.submit(check_example, a.tool, a.examples, name, work,
                                a.save if name == a.screenshot_of else None)
                    for name in EXAMPLES]
            for j in jobs:
                errors += j.result()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for e in errors:
        print("FAIL " + e)
    print("%d example report(s) checked in Chromium, %d failure(s)" % (len(EXAMPLES), len(errors)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
