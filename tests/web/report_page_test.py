#!/usr/bin/env python3
"""kestan-tools report opened in headless Chromium: the page draws the graph it
should, requests nothing from outside, throws nothing, and its screenshot is
not blank.

usage: report_page_test.py CASE --tools KESTAN_TOOLS --source SOURCE_DIR --out DIR
  CASE example: the example pair aligned by `align` (which writes PREFIX.html),
                graph counted against `eval`'s largest conserved component;
  CASE names:   a handmade pair whose names are markup, counts known by hand;
  CASE cut:     the example pair drawn with --max-drawn 40;
  CASE large:   two paths of 1200 proteins: the whole graph, and a table too long
                to show at once.
Exit status 77 (a skip) only when no Chromium can be found."""
import argparse
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chromium  # noqa: E402

SKIP = 77

# Two copies of a triangle with a tail, a-b-c-a plus c-d, and one stray
# interaction e-f (left unaligned in NET2's copy, so not conserved). The names
# would be markup, an outside load and a script end if the page let them through.
HOSTILE = ["<img/src=http://192.0.2.1/x.png>", "a&b\"'", "</script><script>alert(1)</script>", "d<!--"]
NET1 = [(HOSTILE[0], HOSTILE[1]), (HOSTILE[1], HOSTILE[2]), (HOSTILE[2], HOSTILE[0]), (HOSTILE[2], HOSTILE[3]),
        ("e", "f")]


def run(args, **kw):
    r = subprocess.run(args, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (" ".join(args), r.returncode, r.stdout, r.stderr))
    return r


def eval_counts(tools, net1, net2, aln):
    out = run([tools, "eval", net1, net2, aln]).stdout
    return {k: float(v) for k, v in (line.split("\t") for line in out.splitlines())}


def check_page(browser, path, shot, want_nodes, want_edges, want_pairs):
    page = browser.page()
    page.open("file://" + os.path.abspath(path))
    waited = page.wait_for("document.body && document.body.dataset.drawn === 'yes'")
    got = page.evaluate("""(function () {
        var cy = kestanReport.cy;
        return { nodes: cy ? cy.nodes().length : 0, edges: cy ? cy.edges().length : 0,
                 pairs: kestanReport.pairs, drawnMs: Number(document.body.dataset.drawnMs),
                 rows: document.querySelectorAll('#pair-table tbody tr').length,
                 box: (function (r) { return { x: r.left + scrollX, y: r.top + scrollY,
                                               width: r.width, height: r.height }; })(
                        document.getElementById('cy').getBoundingClientRect()) };
    })()""")
    problems = []
    if got["nodes"] != want_nodes or (want_edges is not None and got["edges"] != want_edges):
        problems.append("graph has %d nodes and %d edges, expected %d and %s"
                        % (got["nodes"], got["edges"], want_nodes, want_edges))
    if got["pairs"] != want_pairs:
        problems.append("page holds %d pairs, expected %d" % (got["pairs"], want_pairs))
    outside = [u for u in page.requests if not u.startswith(("file:", "data:", "blob:", "about:"))]
    if outside:
        problems.append("requests to outside: %s" % outside)
    if page.blocked():
        problems.append("loads the page's policy blocked: %s" % page.blocked())
    if page.exceptions or page.console_errors:
        problems.append("errors: %s %s" % (page.exceptions, page.console_errors))
    # The graph's own area: drawn nodes and edges, not an empty canvas.
    data = page.screenshot(shot, got["box"])
    width, height, rows = chromium.png_pixels(data)
    background = rows[height // 2][2]
    inked = sum(1 for row in rows for px in row if max(abs(a - b) for a, b in zip(px, background)) > 40)
    colours = len({px for row in rows for px in row})
    if inked < width * height // 200 or colours < 8:
        problems.append("screenshot %s looks blank: %d of %d pixels inked, %d colours"
                        % (shot, inked, width * height, colours))
    page.screenshot(shot.replace(".png", "-page.png"))
    print("%s: %d nodes, %d edges, %d pairs (%d rows shown); drawn at %d ms after the start, %.2f s waited; "
          "%d requests, all local; screenshot %s: %dx%d, %d pixels inked, %d colours"
          % (path, got["nodes"], got["edges"], got["pairs"], got["rows"], got["drawnMs"], waited,
             len(page.requests), shot, width, height, inked, colours))
    return page, problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=["example", "names", "cut", "large"])
    ap.add_argument("--tools", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--out", required=True)
    a = ap.parse_args()
    a.tools, a.source = os.path.abspath(a.tools), os.path.abspath(a.source)
    exe = chromium.find()
    if not exe:
        print("SKIP: no Chromium found (chromium on PATH or $KESTAN_CHROMIUM); tools/install-deps.sh installs it")
        return SKIP
    os.makedirs(a.out, exist_ok=True)
    os.chdir(a.out)
    ex = os.path.join(a.source, "examples")
    net1, net2 = os.path.join(ex, "netA.sif"), os.path.join(ex, "netB.sif")
    problems = []
    with chromium.Browser(exe) as browser:
        if a.case == "example":
            if os.path.exists("ex.html"):
                os.remove("ex.html")
            run([a.tools, "align", net1, net2, "--maxsecs", "3", "--threads", "2", "--seed", "1", "-o", "ex"])
            m = eval_counts(a.tools, net1, net2, "ex.aln")
            if m["lccs_proteins"] < 20:
                problems.append("the example alignment conserves too little to test with: %s" % m)
            page, found = check_page(browser, "ex.html", "example.png", int(m["lccs_proteins"]),
                                     int(m["lccs_interactions"]), int(m["aligned"]))
            problems += found
        elif a.case == "cut":
            # The true pairs of the example that name proteins of both networks.
            known = [set(line.split()[0::2]) for line in (open(net1).read(), open(net2).read())]
            with open("cut.aln", "w") as f:
                for line in open(os.path.join(ex, "true_mapping.txt")):
                    pair = line.split()
                    if len(pair) == 2 and pair[0] in known[0] and pair[1] in known[1]:
                        f.write(line)
            m = eval_counts(a.tools, net1, net2, "cut.aln")
            if m["lccs_proteins"] <= 40:
                problems.append("the true pairs' component is too small to cut: %s" % m)
            run([a.tools, "report", net1, net2, "cut.aln", "--max-drawn", "40", "-o", "cut.html"])
            page, found = check_page(browser, "cut.html", "cut.png", 40, None, int(m["aligned"]))
            problems += found
            note = page.evaluate("document.getElementById('graph-note').textContent")
            if "Cut to 40 proteins" not in note or "%d proteins" % m["lccs_proteins"] not in note:
                problems.append("the page does not say what was cut: %r" % note)
        elif a.case == "large":
            # Two paths of 1200 proteins, aligned in order: every interaction conserved.
            n = 1200
            for net, prefix in (("large1.sif", "a"), ("large2.sif", "b")):
                with open(net, "w") as f:
                    f.writelines("%s%d pp %s%d\n" % (prefix, v, prefix, v + 1) for v in range(n - 1))
            with open("large.aln", "w") as f:
                f.writelines("a%d\tb%d\n" % (v, v) for v in range(n))
            run([a.tools, "report", "large1.sif", "large2.sif", "large.aln", "-o", "large.html"])
            page, found = check_page(browser, "large.html", "large.png", n, n - 1, n)
            problems += found
            rows = "document.querySelectorAll('#pair-table tbody tr').length"
            if page.evaluate(rows) != 500 or page.evaluate("document.getElementById('pair-more').hidden"):
                problems.append("a table of %d pairs does not start at 500 rows with a button for the rest" % n)
            page.evaluate("document.getElementById('pair-more').click()")
            if page.evaluate(rows) != n:
                problems.append("'show all' shows %d rows, expected %d" % (page.evaluate(rows), n))
            # a11, a110-a119 and a1100-a1199.
            page.evaluate("var s = document.getElementById('search'); s.value = 'a11'; "
                          "s.dispatchEvent(new Event('input'))")
            if page.evaluate(rows) != 111:
                problems.append("searching 'a11' leaves %d rows, expected 111" % page.evaluate(rows))
            said = page.evaluate("document.getElementById('pair-count').textContent")
            if said != "111 of 1200 pairs match":
                problems.append("the count says %r" % said)
        else:
            with open("names1.sif", "w") as f:
                f.writelines("%s pp %s\n" % e for e in NET1)
            with open("names2.sif", "w") as f:
                f.writelines("%s2 pp %s2\n" % e for e in NET1)
            with open("names.aln", "w") as f:
                f.writelines("%s\t%s2\n" % (n, n) for n in HOSTILE + ["e"])
            run([a.tools, "report", "names1.sif", "names2.sif", "names.aln", "-o", "names.html"])
            # a, b, c, d aligned to their copies conserve the triangle and the tail;
            # e's partner e2 interacts with f2, but f is unaligned.
            page, found = check_page(browser, "names.html", "names.png", 4, 4, 5)
            problems += found
            shown = page.evaluate("Array.from(document.querySelectorAll('#pair-table tbody tr')).map("
                                  "function (tr) { return tr.cells[0].textContent + '|' + tr.cells[1].textContent; })")
            want = sorted("%s|%s2" % (n, n) for n in HOSTILE + ["e"])
            if sorted(shown) != want:
                problems.append("table shows %s, expected %s" % (shown, want))
            # A search narrows the table; a click on a row shows the pair.
            page.evaluate("var s = document.getElementById('search'); s.value = 'SCRIPT'; "
                          "s.dispatchEvent(new Event('input'))")
            rows = page.evaluate("document.querySelectorAll('#pair-table tbody tr').length")
            if rows != 1:
                problems.append("searching 'SCRIPT' leaves %d rows, expected 1" % rows)
            page.evaluate("document.querySelector('#pair-table tbody tr').click()")
            details = page.evaluate("document.getElementById('details').textContent")
            for part in (HOSTILE[2], HOSTILE[2] + "2", "conserved interactions3", "conserved partners drawn (3)"):
                if part not in details:
                    problems.append("details after a click lack %r: %r" % (part, details))
            if page.evaluate("kestanReport.cy.$('node:selected').data('label')") != HOSTILE[2] + "\n" + HOSTILE[2] + "2":
                problems.append("a click on the row does not select its node in the graph")
            # A real mouse click on a node of the graph shows its pair.
            at = page.evaluate("""(function () {
                var box = document.getElementById('cy');
                box.scrollIntoView();
                var r = box.getBoundingClientRect();
                var n = kestanReport.cy.nodes().filter(function (n) { return n.data('label').indexOf(%s) === 0; });
                return { x: r.left + n.renderedPosition('x'), y: r.top + n.renderedPosition('y') };
            })()""" % json.dumps(HOSTILE[1] + "\n"))
            for kind in ("mousePressed", "mouseReleased"):
                page.send("Input.dispatchMouseEvent", {"type": kind, "x": at["x"], "y": at["y"], "button": "left",
                                                       "clickCount": 1})
            details = page.evaluate("document.getElementById('details').textContent")
            for part in (HOSTILE[1] + "2", "conserved interactions2", "conserved partners drawn (2)"):
                if part not in details:
                    problems.append("details after a click on the node lack %r: %r" % (part, details))
            if page.evaluate("document.querySelectorAll('img').length") != 0:
                problems.append("a name became an element")
    for p in problems:
        print("FAIL: " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
