"""kestan: align two protein-protein interaction networks from Python.

    import kestan, networkx as nx
    g1 = nx.read_edgelist("syeast0.el"); g2 = nx.read_edgelist("syeast25.el")
    a = kestan.align(g1, g2, seconds=60, seed=1)
    print(a.ec, a.s3, len(a.pairs))

align() runs the very pipeline of `kestan-tools align` (graphlet signatures,
seed-and-extend start, kestan's search, completion) in a private temporary
folder; evaluate() gives the figures of `kestan-tools eval`; graphlets() the
73 orbit counts of every protein.
"""

import collections
import os
import shutil
import tempfile
import warnings

from . import _kestan, _where

__all__ = ["align", "Alignment", "evaluate", "graphlets", "Graphlets", "kestan_binary"]

ORBITS = _kestan.orbits

Graphlets = collections.namedtuple("Graphlets", ["proteins", "counts"])
Graphlets.__doc__ = """Orbit counts: `counts[i, k]` is how often `proteins[i]` stands in orbit k (0-72)."""


def kestan_binary():
    """The kestan program that align() runs.

    $KESTAN_EXECUTABLE when set; else the one this package was built with (in
    the build tree) or installed with (PREFIX/bin/kestan, found from the
    package's folder); else kestan on $PATH.
    """
    given = os.environ.get("KESTAN_EXECUTABLE")
    if given:
        return given
    where = _where.binary
    if _where.relative:
        where = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), where))
    if os.access(where, os.X_OK):
        return where
    found = shutil.which("kestan")
    if found:
        return found
    raise RuntimeError("cannot find the kestan program (looked for %s and on PATH); set KESTAN_EXECUTABLE" % where)


class _Side:
    """One network: kestan's view of it, and the user's node for each name."""

    def __init__(self, given, label):
        self.label = label
        self.nodes = None  # name -> the user's node; None when names are the nodes
        if isinstance(given, (str, bytes, os.PathLike)):
            path = os.fsdecode(given)
            if not os.path.exists(path):
                raise FileNotFoundError("%s: no such network file: %r" % (label, path))
            self.net = _kestan.Network.from_file(path, label)
            self.path = os.path.abspath(path)
        elif hasattr(given, "nodes") and hasattr(given, "edges") and hasattr(given, "is_directed"):
            if given.is_directed():
                warnings.warn("%s is directed; kestan aligns it as an undirected graph" % label, stacklevel=4)
            self._build_graph(given)
        else:
            try:
                pairs = iter(given)
            except TypeError:
                raise TypeError("%s must be a NetworkX graph, an iterable of (a, b) pairs or a file path, not %s"
                                % (label, type(given).__name__)) from None
            self._build(None, pairs)
        if self.net.dropped:
            warnings.warn("%s: read as an undirected simple graph: %s" % (label, self.net.dropped), stacklevel=4)

    def _build_graph(self, g):
        # The common case in one pass each, without the checks pairs need.
        nodes = list(g.nodes())
        index = {n: i for i, n in enumerate(nodes)}
        names = [n if type(n) is str else str(n) for n in nodes]
        if len(set(names)) != len(names):
            seen = set()
            twice = next(n for n in names if n in seen or seen.add(n))
            raise ValueError("%s: two proteins are both named %r" % (self.label, twice))
        pairs = [(index[a], index[b]) for a, b in g.edges()]
        self.net = _kestan.Network.from_edges(names, pairs, self.label)
        self.path = None
        self.nodes = None if all(type(n) is str for n in nodes) else dict(zip(names, nodes))

    def _build(self, nodes, edges):
        index = {}
        names = []
        self.nodes = {}

        def add(node):
            i = index.get(node)
            if i is None:
                i = index[node] = len(names)
                name = node if isinstance(node, str) else str(node)
                names.append(name)
                if name in self.nodes:
                    raise ValueError("%s: two proteins are both named %r" % (self.label, name))
                self.nodes[name] = node
            return i

        for n in nodes or ():
            add(n)
        pairs = []
        for e in edges:
            try:
                a, b = e[0], e[1]
                if len(e) != 2 and not (nodes is not None and len(e) == 3):
                    raise IndexError
            except (TypeError, IndexError, KeyError):
                raise ValueError("%s: %r is not an interaction (a, b)" % (self.label, e)) from None
            pairs.append((add(a), add(b)))
        self.net = _kestan.Network.from_edges(names, pairs, self.label)
        self.path = None
        if all(type(v) is str for v in self.nodes.values()):
            self.nodes = None

    def node(self, name):
        return name if self.nodes is None else self.nodes[name]

    def name(self, node):
        if isinstance(node, str):
            return node
        return str(node)


def _pairs_arg(side1, side2, pairs, what):
    """A path stays a path; a dict or iterable of pairs becomes (name, name) tuples."""
    if isinstance(pairs, (str, bytes, os.PathLike)):
        path = os.fsdecode(pairs)
        if not os.path.exists(path):
            raise FileNotFoundError("no such %s file: %r" % (what, path))
        return path
    if isinstance(pairs, Alignment):
        pairs = pairs.pairs
    items = pairs.items() if hasattr(pairs, "items") else pairs
    out = []
    for p in items:
        try:
            a, b = p
        except (TypeError, ValueError):
            raise ValueError("%s: %r is not a pair (protein of g1, protein of g2)" % (what, p)) from None
        out.append((side1.name(a), side2.name(b)))
    return out


class Alignment:
    """A one-to-one alignment of g1's proteins to g2's, with its measures.

    pairs: dict from each aligned protein of g1 to its protein of g2 (the
    nodes as given: NetworkX nodes, or names read from files). ec, ics, s3,
    lccs: the measures as `kestan-tools eval` computes them (S the network with
    fewer proteins). measures: all of eval's figures and counts. interrupted:
    the search was ended by a KeyboardInterrupt. log: the pipeline's messages.
    """

    def __init__(self, side1, side2, names, interrupted=False, log=""):
        self._side = (side1, side2)
        self._names = names
        self.pairs = {side1.node(a): side2.node(b) for a, b in names}
        self.interrupted = interrupted
        self.log = log
        self.measures = _kestan.evaluate(side1.net, side2.net, names, None)

    ec = property(lambda self: self.measures["EC"], doc="Edge correctness: conserved / E(S).")
    ics = property(lambda self: self.measures["ICS"], doc="Induced conserved structure: conserved / E(L[image]).")
    s3 = property(lambda self: self.measures["S3"], doc="Symmetric substructure score.")
    lccs = property(lambda self: self.measures["LCCS"],
                    doc="Interactions of the largest connected conserved subgraph / E(S).")

    def nc(self, truth):
        """Node correctness against the true pairs: a dict, an iterable of (g1, g2) pairs or a mapping file."""
        t = _pairs_arg(self._side[0], self._side[1], truth, "truth")
        return _kestan.evaluate(self._side[0].net, self._side[1].net, self._names, t)["NC"]

    def save(self, path):
        """Writes the pairs as `kestan-tools align` writes them: "g1 protein<TAB>g2 protein" lines, sorted."""
        _kestan.write_text(os.fsdecode(path), "".join("%s\t%s\n" % p for p in sorted(self._names)))

    def to_networkx(self):
        """Both networks in one NetworkX graph, as `kestan-tools export` writes them in GraphML.

        Nodes "a0", "a1", ... are g1's proteins in its order, "b0", ... g2's.
        Node attributes: network ("NET1" or "NET2"), name, degree (an int)
        and, for an aligned protein only, partner (the aligned protein's
        name) and partner_id (its node).
        Edge attributes: network, and status "conserved" (its two proteins
        are aligned to two that interact; marked on both sides), "net1_only"
        or "net2_only". Graph attributes net1_file, net2_file: the files read
        ("" for graphs given from Python).
        """
        import networkx

        sides = self._side
        index = [{n: i for i, n in enumerate(s.net.names)} for s in sides]
        partner = [{}, {}]
        for x, y in self._names:
            partner[0][index[0][x]] = index[1][y]
            partner[1][index[1][y]] = index[0][x]
        g = networkx.Graph(net1_file=sides[0].path or "", net2_file=sides[1].path or "")
        ids, labels = ("a", "b"), ("NET1", "NET2")
        for k, side in enumerate(sides):
            other = sides[1 - k].net.names
            degree = [0] * len(side.net.names)
            for a, b in side.net.edges:
                degree[a] += 1
                degree[b] += 1
            for v, name in enumerate(side.net.names):
                p = partner[k].get(v)
                data = dict(network=labels[k], name=name, degree=degree[v])
                if p is not None:
                    data.update(partner=other[p], partner_id="%s%d" % (ids[1 - k], p))
                g.add_node("%s%d" % (ids[k], v), **data)
        edges = [set(s.net.edges) for s in sides]
        for k, side in enumerate(sides):
            for a, b in side.net.edges:
                pa, pb = partner[k].get(a), partner[k].get(b)
                kept = pa is not None and pb is not None and (min(pa, pb), max(pa, pb)) in edges[1 - k]
                g.add_edge("%s%d" % (ids[k], a), "%s%d" % (ids[k], b), network=labels[k],
                           status="conserved" if kept else "net%d_only" % (k + 1))
        return g

    def __len__(self):
        return len(self.pairs)

    def __repr__(self):
        return "<kestan.Alignment of %d pairs: EC %.4f, ICS %.4f, S3 %.4f%s>" % (
            len(self.pairs), self.ec, self.ics, self.s3, ", interrupted" if self.interrupted else "")


def _write_bitscores(bitscores, folder):
    if isinstance(bitscores, (str, bytes, os.PathLike)):
        return os.path.abspath(os.fsdecode(bitscores))
    path = os.path.join(folder, "bitscores.txt")
    lines = []
    for t in bitscores:
        try:
            a, b, s = t
            s = float(s)
        except (TypeError, ValueError):
            raise ValueError("bitscores: %r is not a triple (protein of g1, protein of g2, score)" % (t,)) from None
        lines.append("%s\t%s\t%r\n" % (a, b, s))
    _kestan.write_text(path, "".join(lines))
    return path


def _whole(x):
    """Whether x is a whole number; int() of an infinity or NaN raises instead."""
    try:
        return int(x) == x
    except (OverflowError, ValueError):
        return False


def align(g1, g2, seconds=60, threads=0, objective=None, bitscores=None, seed=None, *, rounds=None, output=None,
          options=()):
    """Aligns g1 to g2 with the pipeline of `kestan-tools align`; returns an Alignment.

    g1, g2: NetworkX graphs, iterables of (a, b) interactions, or network
    files (.sif, .ntw, .gw, else an edge list). seconds: the budget of the
    whole call (0: none; with rounds, whichever ends first). threads: worker
    threads (0: one per processor). objective: the measure the search's final
    refinement serves ("s3", "ec" or "ics"), where the pipeline has one; by
    default the pipeline's own (s3, or ec weighed with the sequence when
    bitscores are given).
    bitscores: BLAST bitscores, a file or an iterable of (g1 protein, g2
    protein, score), where the pipeline takes them. seed: a number that makes
    the search repeatable on any thread count (exactly so when it ends by
    rounds). rounds: run kestan's search and end it after this many rounds. output: a PREFIX
    for kestan-tools align's files (PREFIX.aln, .state, .log, .work) to keep;
    by default everything goes to a temporary folder that is removed.
    options: more options of kestan-tools align as on its command line,
    e.g. ["--no-prematch"] or ["--pop", "200"]; after "--", kestan's own.

    Ctrl-C (KeyboardInterrupt) ends the search within about a second and
    returns the best alignment found, marked interrupted; before the search
    has begun, or at a second Ctrl-C, it raises KeyboardInterrupt.
    """
    side1, side2 = _Side(g1, "g1"), _Side(g2, "g2")
    side1.net.check_alignable()
    side2.net.check_alignable()
    if seconds is None or seconds < 0 or not _whole(seconds):
        raise ValueError("seconds must be a whole number of seconds, 0 or more, not %r" % (seconds,))
    if threads is None or threads < 0 or not _whole(threads):
        raise ValueError("threads must be 0 or more, not %r" % (threads,))
    if seed is not None and (not _whole(seed) or seed < 0):
        raise ValueError("seed must be a whole number, 0 or more, not %r" % (seed,))
    if rounds is not None and (not _whole(rounds) or rounds < 1):
        raise ValueError("rounds must be a whole number, 1 or more, not %r" % (rounds,))
    if objective is not None and objective not in ("s3", "ec", "ics"):
        raise ValueError('objective must be "s3", "ec" or "ics", not %r' % (objective,))
    if isinstance(options, str) or not all(isinstance(o, str) for o in options):
        raise ValueError("options must be a list of strings, as on the command line, not %r" % (options,))
    options = list(options)
    known = set(_kestan.align_options())
    if objective not in (None, "s3") and "--objective" not in known:
        raise NotImplementedError("objective=%r: this build's align pipeline has no --objective; only \"s3\" "
                                  "(its own search) is available" % objective)
    if bitscores is not None and "--bitscores" not in known:
        raise NotImplementedError("bitscores: this build's align pipeline takes no --bitscores yet")
    binary = kestan_binary()

    folder = tempfile.mkdtemp(prefix="kestan-py-")
    try:
        prefix = os.path.abspath(os.fsdecode(output)) if output is not None else os.path.join(folder, "run")
        args = ["-o", prefix, "--maxsecs", str(int(seconds)), "--threads", str(int(threads))]
        if seed is not None:
            args += ["--seed", str(int(seed))]
        if objective is not None and "--objective" in known:
            args += ["--objective", objective]
        if bitscores is not None:
            args += ["--bitscores", _write_bitscores(bitscores, folder)]
        mine = options[:options.index("--")] if "--" in options else options
        theirs = options[len(mine) + 1:]
        args += mine
        # Rounds are kestan's: its search runs.
        if rounds is not None and "--kestan-search" in known:
            args.append("--kestan-search")
        if rounds is not None or theirs:
            args += ["--"] + theirs
        if rounds is not None:
            args += ["--maxiter", str(int(rounds))]
        log_path = os.path.join(folder, "log.txt")
        # The networks go to the pipeline as they are in memory; the alignment comes back the same way.
        status, interrupts, names = _kestan.run_align(side1.net, side2.net, args, binary, log_path)
        with open(log_path, encoding="utf-8", errors="replace") as f:
            log = f.read()
        if status != 0:
            tail = "\n".join(log.strip().splitlines()[-12:])
            if status == 2:
                raise ValueError("kestan-tools align refused the options %s:\n%s" % (args, tail))
            raise RuntimeError("kestan-tools align failed (status %d):\n%s" % (status, tail))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return Alignment(side1, side2, names, interrupted=interrupts > 0, log=log)


def evaluate(g1, g2, pairs, truth=None, go1=None, go2=None, go_evidence=None, orthologs=None):
    """The figures of `kestan-tools eval --json` for an alignment of g1 and g2.

    g1, g2 as for align(). pairs: a dict or iterable of (g1 protein, g2
    protein), an Alignment, or a file (pairs or kestan's results report, either
    network first). truth: the true pairs in the same forms; adds NC,
    true_pairs and correct_pairs. go1, go2: files of GO annotations of g1's and
    g2's proteins (GAF 2.1/2.2 or "protein GO:term" lines, gzipped or not);
    add GOC, JACCARD, go_annotated_pairs and go_sharing_pairs (neither measure
    counts the three roots nor protein binding, GO:0005515). go_evidence: GAF
    evidence codes to leave out, e.g. "IEA" or "IEA,ISS". orthologs: a file
    of ortholog pairs or groups, one a line; adds ORTHOLOGS (the share of the
    aligned pairs it names), ortholog_pairs and ortholog_listed. Lines of these
    files that cannot be used are skipped and counted in a warning. Keys: EC,
    ICS, S3, LCCS, [NC], [GOC, JACCARD], [ORTHOLOGS], aligned, edges_S,
    conserved, induced_L, lccs_proteins, lccs_interactions, [true_pairs,
    correct_pairs], [go_annotated_pairs, go_sharing_pairs], [ortholog_pairs,
    ortholog_listed]. ValueError for pairs naming unknown proteins or aligning
    one twice, and for GO or ortholog files without a usable line.
    """
    side1, side2 = _Side(g1, "g1"), _Side(g2, "g2")
    p = _pairs_arg(side1, side2, pairs, "pairs")
    t = None if truth is None else _pairs_arg(side1, side2, truth, "truth")
    paths = [None if f is None else os.fspath(f) for f in (go1, go2, orthologs)]
    d = _kestan.evaluate(side1.net, side2.net, p, t, paths[0], paths[1], go_evidence, paths[2])
    for note in d.pop("skipped", []):
        warnings.warn(note, stacklevel=2)
    return d


def graphlets(g, threads=0):
    """The 73 orbit counts of every protein of g (a graph, pairs or a file, as for align()).

    Returns Graphlets(proteins, counts): counts is a NumPy uint64 array of
    shape (len(proteins), 73), row i for proteins[i], in the graph's node
    order. A KeyboardInterrupt ends the count at once.
    """
    import numpy  # noqa: F401  (the array type)

    side = _Side(g, "g")
    if threads is None or threads < 0 or not _whole(threads):
        raise ValueError("threads must be 0 or more, not %r" % (threads,))
    counts = _kestan.graphlets(side.net, int(threads))
    return Graphlets([side.node(n) for n in side.net.names], counts)
