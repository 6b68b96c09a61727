"""The Python package kestan: the API on the shipped example pair, NetworkX
in and out, Ctrl-C, bad input, and agreement with kestan-tools itself.

Run by ctest (Python.pytest), which sets PYTHONPATH to the build's package
folder and KESTAN_TOOLS to the kestan-tools it built.
"""

import json
import os
import random
import signal
import stat
import subprocess
import tempfile
import threading
import time
import warnings

import networkx as nx
import numpy as np
import pytest

import kestan
from kestan import _kestan

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "..", "examples")
NET_A = os.path.join(EXAMPLES, "netA.sif")
NET_B = os.path.join(EXAMPLES, "netB.sif")
TRUTH = os.path.join(EXAMPLES, "true_mapping.txt")
TOOLS = os.environ.get("KESTAN_TOOLS", "kestan-tools")


def read_sif(path):
    g = nx.Graph()
    with open(path) as f:
        for line in f:
            t = line.split()
            if len(t) == 3:
                g.add_edge(t[0], t[2])
    return g


def noisy_copy(g, share, seed):
    """g with its nodes renamed and a share of its edges moved at random: a
    pair whose alignment the search has to work for."""
    rnd = random.Random(seed)
    names = {n: "Y%s" % n for n in g.nodes()}
    h = nx.relabel_nodes(g, names)
    edges = list(h.edges())
    nodes = list(h.nodes())
    for e in rnd.sample(edges, int(share * len(edges))):
        h.remove_edge(*e)
        while True:
            a, b = rnd.sample(nodes, 2)
            if not h.has_edge(a, b):
                h.add_edge(a, b)
                break
    return h, names


@pytest.fixture
def clean_cwd(tmp_path, monkeypatch):
    """Runs in an empty folder with a temporary folder of its own, and checks
    that nothing is left in either."""
    work, temp = tmp_path / "work", tmp_path / "temp"
    work.mkdir()
    temp.mkdir()
    monkeypatch.chdir(work)
    monkeypatch.setattr(tempfile, "tempdir", str(temp))
    yield work
    assert os.listdir(work) == []
    assert os.listdir(temp) == []


def run_tools(*args):
    r = subprocess.run([TOOLS] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    assert r.returncode == 0, r.stderr
    return r.stdout


# -- the API on the example pair ----------------------------------------------


def test_align_files_gives_a_one_to_one_alignment_with_the_measures_of_eval(clean_cwd):
    a = kestan.align(NET_A, NET_B, seconds=0, rounds=10, seed=1, threads=2)
    g1, g2 = read_sif(NET_A), read_sif(NET_B)
    # netB is the smaller side (S): all its proteins are aligned, each once.
    assert g2.number_of_nodes() < g1.number_of_nodes()
    assert len(a) == len(a.pairs) == g2.number_of_nodes()
    assert set(a.pairs) <= set(g1.nodes())
    assert set(a.pairs.values()) == set(g2.nodes())
    assert not a.interrupted
    # The measures agree with a count made here and with kestan-tools eval.
    back = {b: x for x, b in a.pairs.items()}
    conserved = sum(1 for u, v in g2.edges() if g1.has_edge(back[u], back[v]))
    assert a.measures["conserved"] == conserved
    assert a.ec == pytest.approx(conserved / g2.number_of_edges())
    image = g1.subgraph(a.pairs)
    assert a.ics == pytest.approx(conserved / image.number_of_edges())
    assert a.s3 == pytest.approx(conserved / (g2.number_of_edges() + image.number_of_edges() - conserved))
    assert 0 < a.lccs <= a.ec
    a.save("out.aln")
    ev = json.loads(run_tools("eval", NET_A, NET_B, "out.aln", "--truth", TRUTH, "--json"))
    for key in ("EC", "ICS", "S3", "LCCS"):
        assert a.measures[key] == pytest.approx(ev[key], abs=1e-6)
    truth = dict(line.split() for line in open(TRUTH) if not line.startswith("#"))
    for given in (TRUTH, truth, list(truth.items())):
        assert a.nc(given) == pytest.approx(ev["NC"], abs=1e-6)
    known = [p for p in truth if truth[p] in back]
    assert a.nc(truth) == pytest.approx(sum(a.pairs.get(p) == truth[p] for p in known) / len(known))
    # save writes what align writes: sorted "a<TAB>b" lines.
    with open("out.aln") as f:
        lines = f.read().splitlines()
    assert lines == sorted("%s\t%s" % p for p in a.pairs.items())
    os.remove("out.aln")


def test_evaluate_gives_the_figures_of_kestan_tools_eval(clean_cwd):
    pairs = dict(kestan.align(NET_A, NET_B, seconds=0, rounds=2, seed=1, threads=1).pairs)
    # Partners swapped among 150 proteins, so that the figures are not all 1.
    keys = sorted(pairs)
    for x, y in zip(keys[0:150:2], keys[1:150:2]):
        pairs[x], pairs[y] = pairs[y], pairs[x]
    with open("half.aln", "w") as f:
        f.writelines("%s %s\n" % p for p in pairs.items())
    ev = json.loads(run_tools("eval", NET_A, NET_B, "half.aln", "--truth", TRUTH, "--json"))
    assert 0.2 < ev["NC"] < 0.8
    for given in (pairs, list(pairs.items()), "half.aln"):
        got = kestan.evaluate(read_sif(NET_A), NET_B, given, truth=TRUTH)
        assert set(got) == set(ev)
        for key, value in ev.items():
            assert got[key] == pytest.approx(value, abs=1e-6), key
    assert "NC" not in kestan.evaluate(NET_A, NET_B, pairs)
    os.remove("half.aln")


def test_evaluate_gives_the_functional_measures_of_kestan_tools_eval(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    g1 = nx.Graph([("a1", "a2"), ("a2", "a3")])
    g2 = nx.Graph([("b1", "b2"), ("b2", "b3"), ("b3", "b4")])
    pairs = {"a1": "b1", "a2": "b2", "a3": "b4"}
    gaf = "DB\t%s\t%s\t\t%s\tREF\t%s\t\tP\tname\t\tprotein\ttaxon:1\t2020\tDB\t\t\n"
    with open("go1.gaf", "w") as f:
        f.write("!gaf-version: 2.2\n" + gaf % ("a1", "a1", "GO:0000001", "IDA") + gaf % ("a2", "a2", "GO:0000002", "IEA")
                + gaf % ("a3", "a3", "GO:0005515", "IPI") + "not a row\n")
    with open("go2.txt", "w") as f:
        f.write("b1 GO:0000001\nb2 GO:0000002\nb4 GO:0005515\n")
    with open("orth.txt", "w") as f:
        f.write("a1 b1\ngroup: a2 b3 b4\n")
    with open("aln.txt", "w") as f:
        f.writelines("%s %s\n" % p for p in pairs.items())
    nx.write_edgelist(g1, "g1.el", data=False)
    nx.write_edgelist(g2, "g2.el", data=False)
    for args, kw in (([], {}), (["--go-evidence", "IEA"], {"go_evidence": "IEA"})):
        ev = json.loads(run_tools("eval", "g1.el", "g2.el", "aln.txt", "--go1", "go1.gaf", "--go2", "go2.txt",
                                  "--orthologs", "orth.txt", "--json", *args))
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            got = kestan.evaluate(g1, g2, pairs, go1="go1.gaf", go2="go2.txt", orthologs="orth.txt", **kw)
        assert set(got) == set(ev)
        for key, value in ev.items():
            assert got[key] == pytest.approx(value, abs=1e-6), key
        assert any("not an annotation" in str(w.message) for w in caught)
    # a1/b1 share a term, a3/b4 protein binding alone; a2/b2 share one through an IEA row.
    assert got["GOC"] == pytest.approx(1 / 2) and got["ORTHOLOGS"] == pytest.approx(1 / 3)
    assert kestan.evaluate(g1, g2, pairs, go1="go1.gaf", go2="go2.txt")["GOC"] == pytest.approx(2 / 3)
    assert kestan.evaluate(g1, g2, {"a1": "b1", "a2": "b3"}, orthologs="orth.txt")["ORTHOLOGS"] == 1
    for kw in ({"go1": "go1.gaf"}, {"go_evidence": "IEA"}, {"orthologs": "missing.txt"},
               {"go1": "go1.gaf", "go2": "go2.txt", "go_evidence": "iea"}):
        with pytest.raises(ValueError):
            kestan.evaluate(g1, g2, pairs, **kw)


def test_keep_files_only_when_asked(clean_cwd):
    kestan.align(NET_A, NET_B, seconds=0, rounds=2, seed=1, threads=1, output="run")
    assert {"run.aln", "run.state", "run.log", "run.work"} <= set(os.listdir("."))
    for name in os.listdir("."):
        path = os.path.join(".", name)
        if os.path.isdir(path):
            for inner in os.listdir(path):
                os.remove(os.path.join(path, inner))
            os.rmdir(path)
        else:
            os.remove(path)


# -- NetworkX in and out -------------------------------------------------------


def test_networkx_nodes_come_back_as_given_and_the_union_graph_marks_every_edge(clean_cwd):
    # Integer nodes, an isolated protein on each side.
    g1 = nx.convert_node_labels_to_integers(read_sif(NET_A))
    g2 = nx.convert_node_labels_to_integers(read_sif(NET_B), first_label=1000)
    g1.add_node(-1)
    g2.add_node(5000)
    a = kestan.align(g1, g2, seconds=0, rounds=5, seed=2, threads=2)
    assert set(a.pairs) <= set(g1.nodes())
    assert set(a.pairs.values()) == set(g2.nodes())
    assert all(type(k) is int and type(v) is int for k, v in a.pairs.items())

    u = a.to_networkx()
    assert u.number_of_nodes() == g1.number_of_nodes() + g2.number_of_nodes()
    assert u.number_of_edges() == g1.number_of_edges() + g2.number_of_edges()
    status = {}
    for _, _, k in u.edges(data="status"):
        status[k] = status.get(k, 0) + 1
    # A conserved interaction is marked on both sides.
    assert status["conserved"] == 2 * a.measures["conserved"]
    assert status["net1_only"] == g1.number_of_edges() - a.measures["conserved"]
    assert status["net2_only"] == g2.number_of_edges() - a.measures["conserved"]
    # Node b<i> is g2's i-th node; its partner a<j> is g1's j-th.
    nodes1, nodes2 = list(g1.nodes()), list(g2.nodes())
    i = nodes2.index(5000)
    partner = u.nodes["b%d" % i]["partner_id"]
    assert u.nodes["b%d" % i] == {"network": "NET2", "name": "5000", "degree": g2.degree(5000),
                                  "partner": str(nodes1[int(partner[1:])]), "partner_id": partner}
    assert a.pairs[nodes1[int(partner[1:])]] == 5000
    unaligned = [n for n in g1.nodes() if n not in a.pairs]
    assert len(unaligned) == 1
    lone = u.nodes["a%d" % nodes1.index(unaligned[0])]
    assert "partner" not in lone and "partner_id" not in lone and lone["degree"] == g1.degree(unaligned[0])
    # GraphML keeps it all.
    nx.write_graphml(u, "u.graphml")
    back = nx.read_graphml("u.graphml")
    os.remove("u.graphml")
    assert dict(back.nodes(data=True)) == dict(u.nodes(data=True))
    assert sorted(back.edges(data="status")) == sorted(u.edges(data="status"))


def test_the_union_graph_is_the_graphml_export_of_kestan_tools(clean_cwd):
    if subprocess.run([TOOLS, "export", "--help"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode:
        pytest.skip("this kestan-tools has no export")
    a = kestan.align(NET_A, NET_B, seconds=0, rounds=2, seed=1, threads=1)
    a.save("a.aln")
    run_tools("export", NET_A, NET_B, "a.aln", "-o", "a.graphml")
    exported = nx.read_graphml("a.graphml")
    os.remove("a.aln")
    os.remove("a.graphml")
    u = a.to_networkx()
    assert dict(exported.nodes(data=True)) == dict(u.nodes(data=True))
    assert sorted(exported.edges(data=True)) == sorted(u.edges(data=True))


def test_pairs_and_networkx_give_the_alignment_of_the_files(clean_cwd):
    # The same networks as files, as a graph and as pairs give one alignment.
    by_file = kestan.align(NET_A, NET_B, seconds=0, rounds=5, seed=4, threads=1)
    by_graph = kestan.align(read_sif(NET_A), read_sif(NET_B), seconds=0, rounds=5, seed=4, threads=1)
    by_pairs = kestan.align(list(read_sif(NET_A).edges()), read_sif(NET_B).edges(), seconds=0, rounds=5, seed=4,
                            threads=1)
    assert by_file.pairs == by_graph.pairs == by_pairs.pairs


# -- agreement with kestan-tools align -----------------------------------------


@pytest.fixture(scope="module")
def hard_pair(tmp_path_factory):
    """netA and a copy with a fifth of its interactions moved: the search
    changes the start's alignment."""
    g1 = read_sif(NET_A)
    g2, names = noisy_copy(g1, 0.2, seed=11)
    folder = tmp_path_factory.mktemp("pair")
    p1, p2 = str(folder / "g1.el"), str(folder / "g2.el")
    nx.write_edgelist(g1, p1, data=False)
    nx.write_edgelist(g2, p2, data=False)
    return nx.read_edgelist(p1), nx.read_edgelist(p2), p1, p2, names


def pipeline_has(option):
    return option in _kestan.align_options()


def true_bitscores(g1, names, folder):
    """Bitscores for a fifth of the true pairs of the hard pair, and a file of them."""
    triples = [(a, b, 50.0 + i % 7) for i, (a, b) in enumerate(sorted(names.items())) if i % 5 == 0]
    path = str(folder / "bits.txt")
    with open(path, "w") as f:
        f.writelines("%s\t%s\t%r\n" % t for t in triples)
    return triples, path


@pytest.mark.parametrize("setting", ["default", "objective", "bitscores"])
def test_same_seed_gives_the_alignment_of_kestan_tools_on_any_thread_count(hard_pair, tmp_path, setting):
    g1, g2, p1, p2, names = hard_pair
    kwargs, extra = {}, []
    if setting == "objective":
        if not pipeline_has("--objective"):
            pytest.skip("this build's align has no --objective")
        kwargs, extra = {"objective": "ec"}, ["--objective", "ec"]
    if setting == "bitscores":
        if not pipeline_has("--bitscores"):
            pytest.skip("this build's align has no --bitscores")
        triples, path = true_bitscores(g1, names, tmp_path)
        kwargs, extra = {"bitscores": triples}, ["--bitscores", path]
    prefix = str(tmp_path / "cmd")
    out = run_tools("align", p1, p2, "-o", prefix, "--seed", "9", "--threads", "3", "--maxsecs", "0", *extra,
                    "--kestan-search", "--", "--maxiter", "40")
    with open(prefix + ".aln") as f:
        command = dict(line.split("\t") for line in f.read().splitlines())
    figures = dict(line.split("\t") for line in out.splitlines())
    for threads in (1, 4):
        a = kestan.align(g1, g2, seconds=0, rounds=40, seed=9, threads=threads, **kwargs)
        assert a.pairs == command
        assert "%.4f" % a.ec == figures["EC"] and "%.4f" % a.s3 == figures["S3"]
    if setting == "default":
        # Repeated calls carry nothing over; another seed searches otherwise.
        other = kestan.align(g1, g2, seconds=0, rounds=40, seed=10, threads=2)
        assert other.pairs != command


def test_calls_from_several_threads_at_once_are_independent(hard_pair):
    import concurrent.futures

    g1, g2 = hard_pair[:2]
    run = lambda seed: kestan.align(g1, g2, seconds=0, rounds=20, seed=seed, threads=1).pairs
    alone = [run(seed) for seed in (1, 2)]
    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        together = list(pool.map(run, (1, 2)))
    assert together == alone and alone[0] != alone[1]


# -- Ctrl-C --------------------------------------------------------------------


def interrupt_after(seconds):
    sent = []

    def fire():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    t = threading.Timer(seconds, fire)
    t.start()
    return t, sent


def interrupt_in_the_search(folder):
    """SIGINT once kestan's console in `folder` says its search has begun."""
    sent = []

    def fire():
        end = time.monotonic() + 120
        while time.monotonic() < end:
            for d, _, files in os.walk(folder):
                if "kestan-console.txt" in files:
                    with open(os.path.join(d, "kestan-console.txt"), errors="replace") as f:
                        if "Done round #" in f.read():
                            time.sleep(0.5)
                            sent.append(time.monotonic())
                            os.kill(os.getpid(), signal.SIGINT)
                            return
            time.sleep(0.05)

    t = threading.Thread(target=fire)
    t.start()
    return t, sent


def test_ctrl_c_in_the_search_returns_the_best_alignment_within_a_second(hard_pair, clean_cwd):
    g1, g2 = hard_pair[:2]
    t, sent = interrupt_in_the_search(tempfile.gettempdir())
    a = kestan.align(g1, g2, seconds=60, seed=3, threads=2, options=["--kestan-search"])
    returned = time.monotonic()
    t.join()
    assert sent, "returned before the interrupt"
    assert a.interrupted
    assert returned - sent[0] < 1.0
    assert len(a.pairs) == min(g1.number_of_nodes(), g2.number_of_nodes()) and a.ec > 0
    # Python's own handler is back.
    assert signal.getsignal(signal.SIGINT) is signal.default_int_handler
    with pytest.raises(KeyboardInterrupt):
        os.kill(os.getpid(), signal.SIGINT)
        time.sleep(1)


@pytest.mark.parametrize("seeded", [True, False])
def test_ctrl_c_before_the_search_began(clean_cwd, tmp_path_factory, monkeypatch, seeded):
    # A kestan that never begins its search: the seed alignments are the best
    # so far and are returned; without them there is nothing, and it raises.
    fake = str(tmp_path_factory.mktemp("fake") / "kestan")
    with open(fake, "w") as f:
        f.write("#!/bin/sh\nexec sleep 30\n")
    os.chmod(fake, os.stat(fake).st_mode | stat.S_IXUSR)
    monkeypatch.setenv("KESTAN_EXECUTABLE", fake)
    t, sent = interrupt_after(1.0)
    if seeded:
        aln = kestan.align(NET_A, NET_B, seconds=60, threads=1)
        assert len(aln.pairs) == 299
        assert aln.ec > 0.5
    else:
        with pytest.raises(KeyboardInterrupt):
            kestan.align(NET_A, NET_B, seconds=60, threads=1, options=["--no-seed"])
    ended = time.monotonic()
    t.join()
    assert ended - sent[0] < 1.0
    assert signal.getsignal(signal.SIGINT) is signal.default_int_handler


# -- bad input -----------------------------------------------------------------


def one_protein():
    g = nx.Graph()
    g.add_node("P")
    return g


def self_loop():
    g = read_sif(NET_A)
    g.add_edge("PA001", "PA001")
    return g


BAD_NETWORKS = [
    (nx.Graph(), "no proteins"),
    ([], "no proteins"),
    (one_protein(), "one protein"),
    (nx.empty_graph(["a", "b"]), "no interactions"),
    (self_loop(), "self-loop"),
    ([("A B", "C")], "blank"),
    ([("A", "B", "C")], "not an interaction"),
    ([("-", "B"), ("B", "C")], 'named "-"'),
    ([(1, "1"), ("1", 2)], "both named"),
]


@pytest.mark.parametrize("g, message", BAD_NETWORKS)
def test_networks_that_cannot_be_aligned_raise_value_error(g, message):
    with pytest.raises(ValueError, match=message):
        kestan.align(g, NET_B, seconds=1)


@pytest.mark.parametrize("text, name, message", [
    ("<gexf><graph/></gexf>\n", "net.gexf", "unknown network format"),
    ("<?xml version='1.0'?>\n<gexf><graph/></gexf>\n", "net.xml", "XML but has no <graphml> element"),
    ("A B\nC\n", "net.txt", "one name only"),
    ("LEDA.GRAPH\nstring\nshort\n-2\n3\n|{a}|\n", "net.gw", "ends after 1 of 3 nodes"),
])
def test_files_that_cannot_be_read_raise_value_error(tmp_path, text, name, message):
    path = tmp_path / name
    path.write_text(text)
    for call in (lambda: kestan.align(str(path), NET_B, seconds=1), lambda: kestan.graphlets(path)):
        with pytest.raises(ValueError, match=message):
            call()
    with pytest.raises(FileNotFoundError):
        kestan.align(str(tmp_path / "missing.sif"), NET_B)


@pytest.mark.parametrize("pairs, message", [
    ({"PA000": "nobody"}, '"nobody" is not a protein of "g2"'),
    ({"PA000": "QB146", "PA001": "QB146"}, "aligned a second time"),
    ([("PA000",)], "not a pair"),
])
def test_alignments_naming_unknown_or_repeated_proteins_raise_value_error(pairs, message):
    with pytest.raises(ValueError, match=message):
        kestan.evaluate(NET_A, NET_B, pairs)


def test_bad_options_raise_and_missing_pipeline_features_say_so():
    for kwargs in ({"seconds": -1}, {"threads": -2}, {"seed": -1}, {"rounds": 0}, {"objective": "nc"},
                   {"options": "--no-seed"}, {"options": ["--no-such-option"]}):
        with pytest.raises(ValueError):
            kestan.align(NET_A, NET_B, **kwargs)
    known = _kestan.align_options()
    if "--objective" not in known:
        with pytest.raises(NotImplementedError, match="objective"):
            kestan.align(NET_A, NET_B, objective="ec")
    if "--bitscores" not in known:
        with pytest.raises(NotImplementedError, match="bitscores"):
            kestan.align(NET_A, NET_B, bitscores=[("PA000", "QB146", 10.0)])


@pytest.mark.parametrize("call, kwargs", [
    ("align", {"seconds": 1.5}), ("align", {"seconds": np.float64(0.5)}), ("align", {"seconds": float("inf")}),
    ("align", {"seconds": float("nan")}), ("align", {"threads": 1.5}), ("align", {"threads": float("inf")}),
    ("align", {"seed": 1.5}), ("align", {"seed": float("inf")}), ("align", {"rounds": 1.5}),
    ("align", {"rounds": float("inf")}), ("graphlets", {"threads": 1.5}), ("graphlets", {"threads": float("inf")}),
])
def test_counts_that_are_not_whole_numbers_are_refused_not_truncated(call, kwargs):
    # The command line takes whole numbers only: 1.5 seconds must not quietly
    # become 1, nor an infinity escape as another kind of error.
    nets = (NET_A, NET_B) if call == "align" else (NET_A,)
    with pytest.raises(ValueError, match="%s must be" % next(iter(kwargs))):
        getattr(kestan, call)(*nets, **kwargs)


def test_options_reach_the_pipeline_and_kestan():
    seeded = kestan.align(NET_A, NET_B, seconds=0, rounds=1, seed=1, threads=1)
    assert "seed alignments" in seeded.log
    plain = kestan.align(NET_A, NET_B, seconds=0, seed=1, threads=1, options=["--no-seed", "--", "--maxiter", "1"])
    assert "seed alignments" not in plain.log and "--maxiter" not in plain.log
    assert len(plain.pairs) == len(seeded.pairs) and plain.ec < seeded.ec


def test_files_are_read_as_kestan_tools_reads_them(tmp_path):
    # Self-loops and repeats in a file are dropped with a warning, as the
    # command drops them.
    path = tmp_path / "loops.el"
    path.write_text("a b\nb c\nc c\nb a\n")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        r = kestan.graphlets(str(path))
    assert any("self-loop" in str(w.message) for w in caught)
    assert r.proteins == ["a", "b", "c"]


# -- graphlets -----------------------------------------------------------------


def orbit_rows(**rows):
    out = {}
    for node, orbits in rows.items():
        v = np.zeros(73, dtype=np.uint64)
        for k, n in orbits.items():
            v[k] = n
        out[node] = v
    return out


@pytest.mark.parametrize("edges, expected", [
    # A path a-b-c: the ends in orbit 1, the middle in orbit 2.
    ([("a", "b"), ("b", "c")], orbit_rows(a={0: 1, 1: 1}, b={0: 2, 2: 1}, c={0: 1, 1: 1})),
    # A triangle: orbit 3 for all.
    ([("a", "b"), ("b", "c"), ("a", "c")], orbit_rows(a={0: 2, 3: 1}, b={0: 2, 3: 1}, c={0: 2, 3: 1})),
    # A star of three leaves: the centre in orbit 7, the leaves in orbits 1 and 6.
    ([("h", "x"), ("h", "y"), ("h", "z")],
     orbit_rows(h={0: 3, 2: 3, 7: 1}, x={0: 1, 1: 2, 6: 1}, y={0: 1, 1: 2, 6: 1}, z={0: 1, 1: 2, 6: 1})),
])
def test_graphlets_of_small_graphs(edges, expected):
    for threads in (1, 2):
        r = kestan.graphlets(nx.Graph(edges), threads=threads)
        assert r.counts.dtype == np.uint64 and r.counts.shape == (len(expected), 73)
        for i, p in enumerate(r.proteins):
            assert np.array_equal(r.counts[i], expected[p]), p


def test_graphlets_equal_the_signatures_of_kestan_tools(tmp_path):
    out = str(tmp_path / "a.gdv73")
    run_tools("graphlets", NET_A, "-o", out)
    rows = {}
    with open(out) as f:
        for line in f:
            t = line.split()
            rows[t[0]] = np.array([int(x) for x in t[1:]], dtype=np.uint64)
    g = nx.convert_node_labels_to_integers(read_sif(NET_A), label_attribute="name")
    r = kestan.graphlets(g)
    assert r.proteins == list(g.nodes())
    for i, node in enumerate(r.proteins):
        assert np.array_equal(r.counts[i], rows[g.nodes[node]["name"]])


# -- installed -----------------------------------------------------------------


@pytest.mark.skipif("KESTAN_BUILD_DIR" not in os.environ, reason="needs KESTAN_BUILD_DIR, the build to install")
def test_the_installed_package_runs_the_installed_kestan(tmp_path):
    prefix = tmp_path / "prefix"
    # cmake itself is not built with a sanitizer runtime the tests may preload.
    plain = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    subprocess.run(["cmake", "--install", os.environ["KESTAN_BUILD_DIR"], "--prefix", str(prefix)], check=True,
                   stdout=subprocess.DEVNULL, env=plain)
    init = [os.path.join(d, f) for d, _, fs in os.walk(prefix) for f in fs if f == "__init__.py"]
    assert len(init) == 1 and os.path.exists(os.path.join(os.path.dirname(init[0]), "__init__.pyi"))
    site = os.path.dirname(os.path.dirname(init[0]))
    env = dict(os.environ, PYTHONPATH=site)
    env.pop("KESTAN_EXECUTABLE", None)
    code = ("import kestan; print(kestan.__file__); print(kestan.kestan_binary()); "
            "print(len(kestan.align(%r, %r, seconds=0, rounds=1, seed=1).pairs))" % (NET_A, NET_B))
    r = subprocess.run([os.sys.executable, "-c", code], env=env, cwd=str(tmp_path), stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, text=True)
    assert r.returncode == 0, r.stderr
    where, binary, pairs = r.stdout.split()
    assert where.startswith(str(prefix)) and binary == str(prefix / "bin" / "kestan") and pairs == "299"
