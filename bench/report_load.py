#!/usr/bin/env python3
"""How long a report page of kestan-tools takes to open and draw in headless
Chromium: the page's own clock at the moment it has drawn (data-drawn-ms, from
the start of navigation) and the seconds this driver waited from asking for
the page to seeing it drawn, over a few fresh tabs; medians printed.

usage: bench/report_load.py PAGE.html [--runs 5] [--screenshot FILE.png]"""
import argparse
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import chromium  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("page")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--screenshot")
    a = ap.parse_args()
    exe = chromium.find()
    if not exe:
        sys.exit("no Chromium found (chromium on PATH or $KESTAN_CHROMIUM)")
    url = "file://" + os.path.abspath(a.page)
    drawn, waited, phases = [], [], []
    with chromium.Browser(exe) as browser:
        for run in range(a.runs):
            page = browser.page()
            page.open(url)
            waited.append(page.wait_for("document.body && document.body.dataset.drawn === 'yes'", timeout=120))
            drawn.append(page.evaluate("Number(document.body.dataset.drawnMs)"))
            phases.append(page.evaluate("['scriptMs', 'tableMs', 'graphMs', 'drawnMs'].map(function (k) "
                                        "{ return Number(document.body.dataset[k]); })"))
            counts = page.evaluate("[kestanReport.pairs, kestanReport.cy ? kestanReport.cy.nodes().length : 0,"
                                   " kestanReport.cy ? kestanReport.cy.edges().length : 0]")
            if run == 0 and a.screenshot:
                page.screenshot(a.screenshot)
            outside = [u for u in page.requests if not u.startswith(("file:", "data:", "blob:", "about:"))]
            if outside or page.exceptions:
                sys.exit("requests to outside %s, errors %s" % (outside, page.exceptions))
    print("%s: %.2f MB, %d pairs, %d nodes and %d edges drawn" % (a.page, os.path.getsize(a.page) / 1e6, *counts))
    print("drawn at (page clock, ms): %s; median %.0f" % (drawn, statistics.median(drawn)))
    print("script began, table filled, graph made, drawn (ms): %s" % phases)
    print("waited (driver, s): %s; median %.2f" % (["%.2f" % w for w in waited], statistics.median(waited)))


if __name__ == "__main__":
    main()
