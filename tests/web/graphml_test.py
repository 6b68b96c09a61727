#!/usr/bin/env python3
"""kestan-tools export read back: GraphML by an XML parser and by NetworkX (when
it is installed), Cytoscape.js JSON by the json module and by Cytoscape.js itself
in headless Chromium (when there is one). Every protein and interaction of both
networks once, partners that point at each other and only on aligned proteins,
degrees as integers and bitscores as numbers, interactions marked as the
measures count them, and names that are markup or not XML kept or replaced as
they must be.

usage: graphml_test.py --tools KESTAN_TOOLS --source SOURCE_DIR --out DIR --cytoscape cytoscape.min.js"""
import argparse
import collections
import json
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

NS = "{http://graphml.graphdrawing.org/xmlns}"
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chromium  # noqa: E402


def run(args):
    r = subprocess.run(args, capture_output=True)
    if r.returncode != 0:
        raise AssertionError("%s failed (%d): %s" % (" ".join(args), r.returncode, r.stderr.decode(errors="replace")))
    return r


def sif(path):
    """Names and distinct undirected interactions of a SIF file, read here on our own."""
    names, edges = set(), set()
    for line in open(path, "rb"):
        t = line.split()
        if len(t) >= 3:
            for b in t[2:]:
                names.update((t[0], b))
                if t[0] != b:
                    edges.add(frozenset((t[0], b)))
        elif len(t) == 1:
            names.add(t[0])
    return names, edges


def read(path):
    root = ET.parse(path).getroot()
    keys = {k.get("id"): k.get("attr.name") for k in root.iter(NS + "key")}
    nodes, edges = {}, []
    graph = root.find(NS + "graph")
    for n in graph.iter(NS + "node"):
        nodes[n.get("id")] = {keys[d.get("key")]: d.text or "" for d in n.iter(NS + "data")}
    for e in graph.iter(NS + "edge"):
        edges.append((e.get("source"), e.get("target"),
                      {keys[d.get("key")]: d.text or "" for d in e.iter(NS + "data")}))
    return nodes, edges


def degrees(edges):
    d = collections.Counter()
    for e in edges:
        for v in e:
            d[v] += 1
    return d


def check_typed(out, g, names, bitscores, problems):
    """NetworkX's (or the JSON's) nodes: typed degree, partner only when aligned, bitscore a number."""
    deg = [degrees(names[0][1]), degrees(names[1][1])]
    for i, d in g.items():
        side = 0 if d["network"] == "NET1" else 1
        want = deg[side][d["name"].encode(errors="surrogateescape")] if "\ufffd" not in d["name"] else None
        if not isinstance(d.get("degree"), int) or (want is not None and d["degree"] != want):
            problems.append("%s: node %s degree %r, expected the integer %s" % (out, i, d.get("degree"), want))
            break
        if ("partner" in d) != ("partner_id" in d) or d.get("partner") == "":
            problems.append("%s: node %s has partner %r, partner_id %r" % (out, i, d.get("partner"), d.get("partner_id")))
            break
        if "bitscore" in d:
            pair = (d["name"], d["partner"]) if side == 0 else (d["partner"], d["name"])
            if not isinstance(d["bitscore"], float) or d["bitscore"] != bitscores.get(pair):
                problems.append("%s: node %s bitscore %r, expected %r" % (out, i, d["bitscore"], bitscores.get(pair)))
                break
        elif "partner" in d and bitscores:
            pair = (d["name"], d["partner"]) if side == 0 else (d["partner"], d["name"])
            if pair in bitscores:
                problems.append("%s: node %s lacks the bitscore %r of its pair" % (out, i, bitscores[pair]))
                break


def check(tools, net1, net2, aln, out, problems, want_replaced=0, bitscores=None):
    extra = ["--bitscores", bitscores] if bitscores else []
    r = run([tools, "export", net1, net2, aln, "-o", out] + extra)
    scores = {}
    if bitscores:
        for line in open(bitscores):
            t = line.split()
            scores[(t[0], t[1])] = max(float(t[2]), scores.get((t[0], t[1]), 0.0))
    counts = dict(line.split("\t") for line in run([tools, "eval", net1, net2, aln]).stdout.decode().splitlines())
    conserved = int(counts["conserved"])
    nodes, edges = read(out)
    names = [sif(net1), sif(net2)]
    by_net = collections.defaultdict(set)
    for i, d in nodes.items():
        by_net[d["network"]].add(d["name"])
    for g, label in enumerate(("NET1", "NET2")):
        if len(by_net[label]) != len(names[g][0]):
            problems.append("%s: %d %s nodes of distinct names, expected %d"
                            % (out, len(by_net[label]), label, len(names[g][0])))
    status = collections.Counter(d["status"] for _, _, d in edges)
    per_net = collections.Counter(d["network"] for _, _, d in edges)
    want = {"conserved": 2 * conserved, "net1_only": len(names[0][1]) - conserved,
            "net2_only": len(names[1][1]) - conserved}
    if dict(status) != {k: v for k, v in want.items() if v}:
        problems.append("%s: edges by status %s, expected %s" % (out, dict(status), want))
    if per_net != {"NET1": len(names[0][1]), "NET2": len(names[1][1])}:
        problems.append("%s: edges by network %s" % (out, dict(per_net)))
    for s, t, d in edges:
        if nodes[s]["network"] != d["network"] or nodes[t]["network"] != d["network"]:
            problems.append("%s: edge %s-%s joins another network's node" % (out, s, t))
            break
    aligned = 0
    for i, d in nodes.items():
        p = d.get("partner_id", "")
        if p:
            aligned += 1
            if nodes[p].get("partner_id") != i or nodes[p]["name"] != d["partner"]:
                problems.append("%s: partners %s and %s do not point at each other" % (out, i, p))
                break
    if aligned != 2 * int(counts["aligned"]):
        problems.append("%s: %d nodes with a partner, expected %d" % (out, aligned, 2 * int(counts["aligned"])))
    said = r.stderr.decode()
    if want_replaced and ("wrote %d characters" % want_replaced) not in said:
        problems.append("%s: no word of the %d replaced characters: %r" % (out, want_replaced, said))
    try:
        import networkx
    except ImportError:
        print("NetworkX not installed: read with xml.etree only")
        return nodes
    g = networkx.read_graphml(out)
    if g.number_of_nodes() != len(nodes) or g.number_of_edges() != len(edges):
        problems.append("%s: NetworkX reads %d nodes, %d edges" % (out, g.number_of_nodes(), g.number_of_edges()))
    check_typed(out, dict(g.nodes(data=True)), names, scores, problems)
    aligned_ids = [i for i, d in nodes.items() if d.get("partner_id")]
    if aligned_ids and g.nodes[aligned_ids[0]]["partner"] != nodes[aligned_ids[0]]["partner"]:
        problems.append("%s: NetworkX gives %s the partner %r" % (out, aligned_ids[0], g.nodes[aligned_ids[0]]["partner"]))

    # The same graph as Cytoscape.js JSON, by the extension and by --to.
    cyjs = out.replace(".graphml", ".cyjs")
    run([tools, "export", net1, net2, aln, "-o", cyjs] + extra)
    run([tools, "export", net1, net2, aln, "-o", cyjs + ".out", "--to", "cyjs"] + extra)
    if open(cyjs, "rb").read() != open(cyjs + ".out", "rb").read():
        problems.append("%s: --to cyjs writes another file than the .cyjs extension" % cyjs)
    doc = json.load(open(cyjs, encoding="utf-8"))
    jn = {n["data"]["id"]: n["data"] for n in doc["elements"]["nodes"]}
    je = [(e["data"]["source"], e["data"]["target"], e["data"]["status"]) for e in doc["elements"]["edges"]]
    if sorted(je) != sorted((s, t, d["status"]) for s, t, d in edges):
        problems.append("%s: edges differ from the GraphML's" % cyjs)
    if {i: d.get("partner_id") for i, d in jn.items()} != {i: d.get("partner_id") for i, d in nodes.items()}:
        problems.append("%s: partners differ from the GraphML's" % cyjs)
    check_typed(cyjs, {i: dict(d, bitscore=float(d["bitscore"])) if "bitscore" in d else d for i, d in jn.items()},
                names, scores, problems)
    return nodes


def cytoscape_reads(lib, files, problems):
    """Cytoscape.js itself (the build's copy, `lib`), in headless Chromium, takes each .cyjs file's elements."""
    exe = chromium.find()
    if not exe:
        print("Cytoscape.js not run: no Chromium found")
        return
    with chromium.Browser(exe) as browser:
        for path in files:
            doc = open(path, encoding="utf-8").read()
            page_path = path + ".html"
            with open(page_path, "w", encoding="utf-8") as f:
                f.write("<!DOCTYPE html><meta charset=utf-8><script>%s</script><script>var doc = %s;"
                        "var cy = cytoscape({ headless: true, elements: doc.elements });"
                        "window.got = { nodes: cy.nodes().length, edges: cy.edges().length,"
                        " conserved: cy.edges('[status = \"conserved\"]').length };</script>"
                        % (open(lib, encoding="utf-8").read(), doc.replace("</", "<\\/")))
            page = browser.page()
            page.open("file://" + os.path.abspath(page_path))
            page.wait_for("window.got !== undefined")
            got = page.evaluate("window.got")
            want = json.loads(doc)["elements"]
            if got != {"nodes": len(want["nodes"]), "edges": len(want["edges"]),
                       "conserved": sum(e["data"]["status"] == "conserved" for e in want["edges"])}:
                problems.append("%s: Cytoscape.js reads %s" % (path, got))
            else:
                print("%s: Cytoscape.js reads %d nodes, %d edges" % (path, got["nodes"], got["edges"]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tools", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--cytoscape", required=True, help="cytoscape.min.js, as the report page embeds it")
    a = ap.parse_args()
    a.cytoscape = os.path.abspath(a.cytoscape)
    a.tools, a.source = os.path.abspath(a.tools), os.path.abspath(a.source)
    os.makedirs(a.out, exist_ok=True)
    os.chdir(a.out)
    ex = os.path.join(a.source, "examples")
    net1, net2 = os.path.join(ex, "netA.sif"), os.path.join(ex, "netB.sif")
    problems = []
    # The example pair under its true pairs (those of proteins in both files).
    known = [sif(net1)[0], sif(net2)[0]]
    with open("true.aln", "wb") as f:
        for line in open(os.path.join(ex, "true_mapping.txt"), "rb"):
            t = line.split()
            if len(t) == 2 and t[0] in known[0] and t[1] in known[1]:
                f.write(line)
    # Bitscores for some true pairs and for pairs that are not aligned.
    pairs = [line.split() for line in open("true.aln")]
    with open("bits.tsv", "w") as f:
        for k, (x, y) in enumerate(pairs[::3]):
            f.write("%s\t%s\t%s\n" % (x, y, 10.5 + k))
        f.write("%s\t%s\t7\n" % (pairs[0][0], pairs[1][1]))
    check(a.tools, net1, net2, "true.aln", "example.graphml", problems, bitscores="bits.tsv")
    # Half the pairs: unaligned proteins on both sides.
    with open("half.aln", "w") as f:
        f.writelines("%s\t%s\n" % tuple(p) for p in pairs[::2])
    check(a.tools, net1, net2, "half.aln", "half.graphml", problems)

    # Names as outside files may hold them: markup, quotes, a control byte, a
    # byte that is not UTF-8, and UTF-8 that is.
    odd = [b"<a>&amp;", b"q\"'", b"ctl\x01x", b"bad\xffbyte", "Prot\u00e9ine-\u03b1".encode()]
    with open("odd1.sif", "wb") as f:
        f.write(b"".join(odd[i] + b" pp " + odd[i + 1] + b"\n" for i in range(len(odd) - 1)))
    with open("odd2.sif", "wb") as f:
        f.write(b"".join(odd[i] + b"2 pp " + odd[i + 1] + b"2\n" for i in range(len(odd) - 1)))
    with open("odd.aln", "wb") as f:
        f.write(b"".join(n + b"\t" + n + b"2\n" for n in odd))
    # Two such names in each network, each written as a name and as a partner.
    nodes = check(a.tools, "odd1.sif", "odd2.sif", "odd.aln", "odd.graphml", problems, want_replaced=8)
    got = sorted(d["name"] for d in nodes.values() if d["network"] == "NET1")
    want = sorted(["<a>&amp;", "q\"'", "ctl\ufffdx", "bad\ufffdbyte", "Prot\u00e9ine-\u03b1"])
    if got != want:
        problems.append("odd names read back as %r, expected %r" % (got, want))
    cytoscape_reads(a.cytoscape, ["example.cyjs", "half.cyjs", "odd.cyjs"], problems)
    for p in problems:
        print("FAIL: " + p)
    if not problems:
        print("GraphML read back: both files as expected")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
