#!/usr/bin/env python3
"""kestan-tools report opened in headless Chromium: the page draws the graph it
should, requests nothing from outside, throws nothing, and its screenshot is
not blank.

usage: report_page_test.py CASE --tools KESTAN_TOOLS --source SOURCE_DIR --out DIR
  CASE example: the example pair aligned by `align` (which writes PREFIX.html),
                graph counted against `eval`'s largest conserved component;
  CASE names:   a handmade pair whose names are markup, counts known by hand;
  CASE cut:     the example pair drawn with --max-drawn 40;
  CASE large:   two paths of 1200 proteins: the whole graph, a table too long
                to show at once, and labels only where they fit;
  CASE evidence: a handmade pair with bitscores, GO files and the record of a
                whole run: the columns and details of the evidence, the
                neighbourhood's three kinds of interaction, search marks in the
                graph, fit and reset, and the three downloads.
Exit status 77 (a skip) only when no Chromium can be found."""
import argparse
import gzip
import json
import os
import subprocess
import sys
import time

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


LABEL_BOXES = """(function () {
    var boxes = kestanReport.cy.nodes('.lab').map(function (n) {
        var b = n.renderedBoundingBox({ includeNodes: false, includeLabels: true });
        return [b.x1, b.y1, b.x2, b.y2];
    });
    var overlaps = 0;
    for (var i = 0; i < boxes.length; ++i)
        for (var j = i + 1; j < boxes.length; ++j) {
            var a = boxes[i], b = boxes[j];
            // A pixel of slack: the boxes are measured from the font, not the glyphs.
            if (a[0] + 1 < b[2] && b[0] + 1 < a[2] && a[1] + 1 < b[3] && b[1] + 1 < a[3]) ++overlaps;
        }
    return { shown: boxes.length, overlaps: overlaps, zoom: kestanReport.cy.zoom() };
})()"""


def label_problems(page, n):
    """Labels where they fit: some but not all at the first view, none over another, more when zoomed in."""
    problems = []
    page.evaluate("document.getElementById('reset').click()")
    page.wait_for("document.body.dataset.labels !== undefined")
    time.sleep(0.4)
    far = page.evaluate(LABEL_BOXES)
    cy = "kestanReport.cy"
    page.evaluate("void %s.zoom({ level: %s.zoom() * 6, renderedPosition: { x: 400, y: 300 } })" % (cy, cy))
    time.sleep(0.4)
    near = page.evaluate(LABEL_BOXES)
    print("labels: %s at the first view, %s zoomed in six times" % (far, near))
    if not 0 < far["shown"] < n:
        problems.append("%d of %d labels shown at the first view" % (far["shown"], n))
    for at in (far, near):
        if at["overlaps"]:
            problems.append("%d labels overlap at zoom %.3f" % (at["overlaps"], at["zoom"]))
    visible = page.evaluate("%s.nodes().filter(function (n) { var p = n.renderedPosition(); "
                            "return p.x >= 0 && p.y >= 0 && p.x <= %s.width() && p.y <= %s.height(); }).length"
                            % (cy, cy, cy))
    if near["shown"] <= far["shown"] * visible / n:
        problems.append("zooming in shows no more labels per visible node: %s then %s (%d visible)" % (far, near, visible))
    return problems


def evidence_case(browser, tools, problems):
    """a-b-c a triangle in both networks, d a NET1 neighbour of a whose partner D is no
    neighbour of A, E a NET2 neighbour of A without a partner: around a/A 2
    conserved, 1 NET1-only and 1 NET2-only interaction."""
    with open("ev1.sif", "w") as f:
        f.write("a pp b\na pp c\na pp d\nb pp c\n")
    with open("ev2.sif", "w") as f:
        f.write("A pp B\nA pp C\nA pp E\nB pp C\nD pp F\n")
    with open("ev.aln", "w") as f:
        f.write("a\tA\nb\tB\nc\tC\nd\tD\n")
    with open("ev.bits", "w") as f:
        f.write("a\tA\t100\nb\tB\t50.5\na\tB\t9\n")
    with open("ev.go1", "w") as f:
        f.write("a GO:0006412\na GO:0008150\na GO:0005515\nb GO:0000001\nd GO:0000009\n")
    gaf = "".join("FB\t%s\t%s\t\t%s\tPMID:1\tIDA\t\tP\tname\t\tprotein\ttaxon:7227\t20200101\tFB\t\t\n"
                  % (i, sym, go) for i, sym, go in (("FBgn1", "A", "GO:0006412"), ("FBgn1", "A", "GO:0008150"),
                                                   ("FBgn1", "A", "GO:0005515"), ("FBgn2", "B", "GO:0000002")))
    with gzip.open("ev.go2.gz", "wt") as f:
        f.write("!gaf-version: 2.2\n" + gaf)
    with open("ev.course", "w") as f:
        f.write("# phase secs ec\nstart 0 0.25\nsearch 1 0.3\nsearch 2 0.5\nlocal 3 0.6\nlocal 4 0.75\n")
    run([tools, "report", "ev1.sif", "ev2.sif", "ev.aln", "--bitscores", "ev.bits", "--go1", "ev.go1",
         "--go2", "ev.go2.gz", "--course", "ev.course", "-o", "ev.html"])
    page, found = check_page(browser, "ev.html", "evidence.png", 3, 3, 4)
    problems += found
    rows = page.evaluate("Array.from(document.querySelectorAll('#pair-table tbody tr')).map(function (tr) {"
                         " return Array.from(tr.cells).map(function (c) { return c.textContent; }).join('|'); })")
    want = ["a|A|3|3|2|100|1", "b|B|2|2|2|50.5|0", "c|C|2|2|2||", "d|D|1|1|0||"]
    if rows != want:
        problems.append("table rows %s, expected %s" % (rows, want))
    course = page.evaluate("[document.querySelectorAll('#course polyline.phase').length,"
                           " document.querySelector('#course text.last').textContent]")
    if course != [3, "EC 0.7500"]:
        problems.append("the course of the whole run shows %s, expected 3 phases ending at EC 0.7500" % course)

    page.evaluate("document.querySelector('#pair-table tbody tr').click()")
    details = page.evaluate("document.getElementById('details').textContent")
    for part in ("bitscore100", "shared GO terms (1)GO:0006412"):
        if part not in details:
            problems.append("details of a/A lack %r: %r" % (part, details))
    if "GO:0008150" in details or "GO:0005515" in details:
        problems.append("details of a/A name a root or protein binding: %r" % details)
    near = page.evaluate("[JSON.parse(document.body.dataset.near), ['conserved', 'net1', 'net2'].map(function (k) {"
                         " return kestanReport.near.edges('.' + k).length; }),"
                         " kestanReport.near.nodes().map(function (n) { return n.data('label'); }).sort()]")
    if near[0] != {"conserved": 2, "net1": 1, "net2": 1} or near[1] != [2, 1, 1] or \
            near[2] != ["a\nA", "b\nB", "c\nC", "d\nD", "\u2013\nE"]:
        problems.append("the neighbourhood of a/A is %s" % near)
    # A pair that is not drawn says so, and still shows its neighbourhood.
    page.evaluate("document.querySelector('#pair-table tbody tr:nth-child(4)').click()")
    details = page.evaluate("document.getElementById('details').textContent")
    if "not drawn: the pair has no conserved interaction" not in details:
        problems.append("a pair that is not drawn does not say so: %r" % details)
    if page.evaluate("JSON.parse(document.body.dataset.near)") != {"conserved": 0, "net1": 1, "net2": 1}:
        problems.append("the neighbourhood of d/D is %s" % page.evaluate("document.body.dataset.near"))

    # The search marks its matches in the graph and says what is not drawn.
    for q, marked, note in (("c", ["c\nC"], "1 drawn pair matches (marked)"),
                            ("d", [], "no drawn pair matches; 1 in the table"), ("", [], "")):
        page.evaluate("var s = document.getElementById('search'); s.value = %s; s.dispatchEvent(new Event('input'))"
                      % json.dumps(q))
        page.wait_for("document.body.dataset.matches == %d" % len(marked))
        got = page.evaluate("[kestanReport.cy.nodes('.match').map(function (n) { return n.data('label'); }),"
                            " document.getElementById('search-note').textContent]")
        if got != [marked, note]:
            problems.append("searching %r marks %s, expected %s" % (q, got, [marked, note]))
    first = page.evaluate("kestanReport.firstView.zoom")
    # The first view shows the whole drawing, so fit (animated) and reset both come back to it.
    for button in ("fit", "reset"):
        page.evaluate("void kestanReport.cy.zoom(kestanReport.cy.zoom() * 3)")
        page.evaluate("document.getElementById('%s').click()" % button)
        try:
            page.wait_for("Math.abs(kestanReport.cy.zoom() - %r) < 1e-6" % first, timeout=3)
        except TimeoutError:
            problems.append("%s does not bring back the whole drawing: zoom %s, first %s"
                            % (button, page.evaluate("kestanReport.cy.zoom()"), first))

    # Downloads land as files.
    out = os.path.abspath("downloads")
    os.makedirs(out, exist_ok=True)
    for name in os.listdir(out):
        os.remove(os.path.join(out, name))
    browser.send("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": out})
    for button, name in (("get-tsv", "ev-pairs.tsv"), ("get-png", "ev-graph.png"), ("get-cyjs", "ev-graph.cyjs")):
        page.evaluate("document.getElementById('%s').click()" % button)
        path = os.path.join(out, name)
        end = time.monotonic() + 10
        while time.monotonic() < end and not (os.path.exists(path) and os.path.getsize(path) > 0):
            time.sleep(0.05)
        if not os.path.exists(path):
            problems.append("%s gave no file %s (have %s)" % (button, name, os.listdir(out)))
            continue
        data = open(path, "rb").read()
        if name.endswith(".tsv"):
            lines = data.decode().splitlines()
            if len(lines) != 5 or lines[1].split("\t") != ["a", "A", "3", "3", "2", "100", "1", "GO:0006412", "yes"] \
                    or lines[4].split("\t")[-1] != "no":
                problems.append("the TSV holds %r" % lines)
        elif name.endswith(".png"):
            if data[:8] != b"\x89PNG\r\n\x1a\n" or chromium.png_pixels(data)[0] < 100:
                problems.append("the picture is not a PNG of the drawing")
        else:
            doc = json.loads(data)
            got = (len(doc["elements"]["nodes"]), len(doc["elements"]["edges"]),
                   sorted(n["data"]["name"] for n in doc["elements"]["nodes"]),
                   all("position" in n for n in doc["elements"]["nodes"]))
            if got != (3, 3, ["a / A", "b / B", "c / C"], True):
                problems.append("the .cyjs holds %s" % (got,))
    print("downloads: %s" % sorted(os.listdir(out)))

    # Nothing conserved: no graph, yet the search and a pair's neighbourhood work.
    with open("none.aln", "w") as f:
        f.write("a\tF\nb\tE\n")
    run([tools, "report", "ev1.sif", "ev2.sif", "none.aln", "-o", "none.html"])
    page = browser.page()
    page.open("file://" + os.path.abspath("none.html"))
    page.wait_for("document.body && document.body.dataset.drawn === 'yes'")
    page.evaluate("var s = document.getElementById('search'); s.value = 'a'; s.dispatchEvent(new Event('input'))")
    page.evaluate("document.querySelector('#pair-table tbody tr').click()")
    time.sleep(0.2)
    got = page.evaluate("[document.querySelectorAll('#pair-table tbody tr').length, document.body.dataset.near,"
                        " document.getElementById('fit').disabled]")
    if got != [1, json.dumps({"conserved": 0, "net1": 3, "net2": 1}, separators=(",", ":")), True] \
            or page.exceptions or page.console_errors:
        problems.append("a page with nothing conserved: %s, errors %s %s" % (got, page.exceptions, page.console_errors))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=["example", "names", "cut", "large", "evidence"])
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
            problems += label_problems(page, n)
        elif a.case == "evidence":
            evidence_case(browser, a.tools, problems)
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
