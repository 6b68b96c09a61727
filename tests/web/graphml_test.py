#!/usr/bin/env python3
"""kestan-tools export read back by an XML parser (and by NetworkX when it is
installed): every protein and interaction of both networks once, partners that
point at each other, interactions marked as the measures count them, and names
that are markup or not XML kept or replaced as they must be.

usage: graphml_test.py --tools KESTAN_TOOLS --source SOURCE_DIR --out DIR"""
import argparse
import collections
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

NS = "{http://graphml.graphdrawing.org/xmlns}"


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


def check(tools, net1, net2, aln, out, problems, want_replaced=0):
    r = run([tools, "export", net1, net2, aln, "-o", out])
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
    return nodes


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tools", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--out", required=True)
    a = ap.parse_args()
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
    check(a.tools, net1, net2, "true.aln", "example.graphml", problems)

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
    for p in problems:
        print("FAIL: " + p)
    if not problems:
        print("GraphML read back: both files as expected")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
