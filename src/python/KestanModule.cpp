// The compiled part of the Python package kestan: networks, the align
// pipeline of kestan-tools run in a child process, the measures of an
// alignment and graphlet orbit counts. The package's __init__.py turns
// Python objects into these calls.
#include <sys/mman.h>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "AlignCommand.h"
#include "AlignPipeline.h"
#include "AlignmentInput.h"
#include "AlignmentMeasures.h"
#include "AtomicFile.h"
#include "ChildTask.h"
#include "FunctionMeasures.h"
#include "GoAnnotations.h"
#include "GraphletCounter.h"
#include "OrthologList.h"
#include "PyNetwork.h"
#include "SimpleGraph.h"

namespace py = pybind11;

namespace
{
// An alignment by protein names, in the form that Python passes in and gets back as a list of
// pairs of strings.
typedef std::vector<std::pair<std::string, std::string>> Pairs;
// A copy: the counter's in-class constant has no definition to bind to.
constexpr size_t kOrbits = GraphletCounter::kOrbits;

// The align pipeline on two networks in memory, with the options of
// `args` (what follows "align NET1 NET2" on kestan-tools' command line), running
// `kestan`; writes the files as the command does. The exit status, and the
// alignment (per protein of S its partner in L) in `map`, S being NET1 when
// `sIsNet1`.
int alignPipeline(const PyNetwork& n1, const PyNetwork& n2, const std::vector<std::string>& args,
                  const std::string& kestan, uint32_t* map, uint32_t* sIsNet1)
{
    CLI::App app("Companion tools of the kestan network aligner.", "kestan-tools");
    app.require_subcommand(1);
    AlignCommand align(app);
    // A network without a path is named by its label, so that the words have the shape of a real
    // command line. The pipeline below still works on the networks in memory.
    std::vector<std::string> words = {"kestan-tools", "align", n1.path.empty() ? n1.label : n1.path,
                                      n2.path.empty() ? n2.label : n2.path};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `words`, which must not be changed or resized from
    // here on.
    for (std::string& w : words)
        argv.push_back(&w[0]);
    // The closing null that argv has by convention; words.size() does not count it.
    argv.push_back(nullptr);
    // The count returned here, not words.size(), is what CLI11 gets to parse.
    int argc = align.takeKestanOptions(int(words.size()), argv.data());
    try
    {
        app.parse(argc, argv.data());
    }
    catch (const CLI::ParseError& e)
    {
        // CLI11 prints the message and gives its own code for the kind of error; everything but 0
        // is folded into 2.
        return app.exit(e) == 0 ? 0 : 2;
    }
    AlignOptions options = align.options();
    // Set after the parse, so these two win over whatever `args` said.
    options.kestanBinary = kestan;
    options.showProgress = false;
    const AlignResult result = AlignPipeline::run(n1.net, n2.net, options);
    const int rc = AlignCommand::write(result, options, n1.net, n2.net);
    if (rc == 0)
    {
        // Reached only when the files were written. `map` must have room for one entry per protein
        // of S, which runAlign provides by sizing it for the smaller network.
        std::copy(result.map.begin(), result.map.end(), map);
        *sIsNet1 = result.sIsNet1 ? 1 : 0;
    }
    return rc;
}

// The long options of kestan-tools align, so that the package passes on only
// what this build of the pipeline knows.
std::vector<std::string> alignOptions()
{
    CLI::App app;
    AlignCommand align(app);
    std::vector<std::string> names;
    // The filter accepts everything on purpose: get_subcommands() without one returns only the
    // subcommands that were parsed, and nothing is parsed here. CLI11 keeps long names without
    // their dashes, so they are put back.
    for (const CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; }))
        for (const CLI::Option* o : sub->get_options())
            for (const std::string& n : o->get_lnames())
                names.push_back("--" + n);
    return names;
}

// The alignment comes back through memory shared with the child.
py::tuple runAlign(const PyNetwork& n1, const PyNetwork& n2, const std::vector<std::string>& args,
                   const std::string& kestan, const std::string& logPath)
{
    // S is the smaller network, so its size is enough whichever of the two it is. One more word in
    // front tells which. Networks of 3 and 5 proteins need 4 words, 16 bytes: word 0 for the flag,
    // words 1 to 3 for the partners.
    const size_t nS = std::min(n1.net.nodeCount(), n2.net.nodeCount());
    const size_t bytes = (nS + 1) * sizeof(uint32_t);
    // MAP_SHARED lets the parent see what the child writes after the fork; ordinary memory would
    // be copied and the result lost with the child.
    void* shared = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        throw std::runtime_error(std::string("no memory for the alignment: ") + strerror(errno));
    // Unmaps on every way out of the function, also when ChildTask::run throws for an interrupt.
    struct Unmap
    {
        void* p;
        size_t n;
        ~Unmap() { munmap(p, n); }
    } unmap{shared, bytes};
    uint32_t* words = static_cast<uint32_t*>(shared);
    unsigned interrupts = 0;
    // The work runs on the child's copy of these arguments, so only the shared words, the exit
    // status and the files it writes outlast it. It uses no Python objects, since the child is
    // forked while the parent waits for it.
    const int rc = ChildTask::run([&]() { return alignPipeline(n1, n2, args, kestan, words + 1, words); },
                                  logPath, ChildTask::OnInterrupt::Forward, interrupts);
    Pairs pairs;
    // With any other status the words may be unset, so the list stays empty and the caller goes by
    // the status.
    if (rc == 0)
    {
        const bool sIsNet1 = words[0] != 0;
        const PlainNetwork& S = sIsNet1 ? n1.net : n2.net;
        const PlainNetwork& L = sIsNet1 ? n2.net : n1.net;
        // The second bound keeps the reads within the mapped words, whatever the flag says about
        // which network is S.
        for (size_t a = 0; a < S.nodeCount() && a < nS; ++a)
        {
            const uint32_t b = words[1 + a];
            // A value that is no index into L means that the protein has no partner.
            if (b >= L.nodeCount())
                continue;
            // The NET1 name comes first in either case. When NET2 is the smaller network, S is
            // NET2, and the pair is the name from L followed by the name from S.
            pairs.emplace_back(sIsNet1 ? S.names[a] : L.names[b], sIsNet1 ? L.names[b] : S.names[a]);
        }
        // Sorting by name makes the order independent of how the proteins are numbered.
        std::sort(pairs.begin(), pairs.end());
    }
    return py::make_tuple(rc, interrupts, pairs);
}

// An alignment of pairs or of a file, turned into the map of S into L exactly
// as kestan-tools eval turns its file; ValueError naming every problem.
void orient(AlignmentInput& input, const PyNetwork& n1, const PyNetwork& n2, bool sIsNet1, bool truth,
            std::vector<uint32_t>& map)
{
    std::vector<std::string> problems;
    const bool ok = input.orient(n1.net, n2.net, n1.label, n2.label, sIsNet1, truth, map, problems);
    if (ok)
        return;
    std::string text = "not a one-to-one alignment of " + n1.label + " and " + n2.label + ":";
    // Keeps the message readable: 13 problems give ten lines and "and 3 more".
    const size_t shown = 10;
    for (size_t i = 0; i < problems.size() && i < shown; ++i)
        text += "\n  " + problems[i];
    if (problems.size() > shown)
        text += "\n  and " + std::to_string(problems.size() - shown) + " more";
    // pybind11 turns std::invalid_argument into a Python ValueError.
    throw std::invalid_argument(text);
}

// Fills `input` from what Python passed: a string is taken as the path of a file, anything else
// must convert to a list of pairs of names, or the cast throws. `what` describes pairs that came
// from no file.
void load(AlignmentInput& input, const py::object& given, const char* what)
{
    if (py::isinstance<py::str>(given))
    {
        std::string error;
        if (!input.read(given.cast<std::string>(), error))
            throw std::invalid_argument(error);
        // Only a file is refused for being empty; an empty list from Python goes on to orient().
        if (input.pairs.empty())
            throw std::invalid_argument("\"" + input.path + "\" holds no pairs of proteins");
        return;
    }
    // Takes the place of a file name, for pairs that have none.
    input.path = what;
    for (const auto& p : given.cast<Pairs>())
        input.pairs.push_back({p.first, p.second, 0});
}

// The figures of `kestan-tools eval --json`, under the same names; what the
// GO and ortholog files skipped under "skipped", one line each.
py::dict evaluate(const PyNetwork& n1, const PyNetwork& n2, const py::object& alignment, const py::object& truth,
                  const py::object& go1, const py::object& go2, const py::object& goEvidence,
                  const py::object& orthologs)
{
    // True when exactly one of the two is given.
    if (go1.is_none() != go2.is_none())
        throw std::invalid_argument("go1 and go2 go together: the shared terms need both networks' annotations");
    if (!goEvidence.is_none() && go1.is_none())
        throw std::invalid_argument("go_evidence needs go1 and go2");
    py::list skipped;
    const PlainNetwork* nets[2] = {&n1.net, &n2.net};
    GoAnnotations go[2];
    if (!go1.is_none())
    {
        std::vector<std::string> codes;
        std::string error;
        // Without go_evidence `codes` stays empty, and no evidence is excluded.
        if (!goEvidence.is_none() && !GoAnnotations::evidenceCodes(goEvidence.cast<std::string>(), codes, error))
            throw std::invalid_argument("go_evidence: " + error);
        const std::string path[2] = {go1.cast<std::string>(), go2.cast<std::string>()};
        for (int g = 0; g < 2; ++g)
        {
            go[g].excludedEvidence = codes;
            if (!go[g].read(path[g], *nets[g], error))
                throw std::invalid_argument(error);
            // An empty note means there is nothing to report, so "skipped" lists only files with
            // something to tell.
            if (!go[g].skippedNote(path[g]).empty())
                skipped.append(go[g].skippedNote(path[g]));
        }
    }
    OrthologList list;
    if (!orthologs.is_none())
    {
        std::string error;
        const std::string path = orthologs.cast<std::string>();
        if (!list.read(path, n1.net, n2.net, error))
            throw std::invalid_argument(error);
        if (!list.skippedNote(path).empty())
            skipped.append(list.skippedNote(path));
    }

    // The smaller network is S, and NET1 is S when the sizes are equal. The alignment, the true
    // pairs, the annotations and the orthologs below all have to follow this one choice, since the
    // maps are indexed by the proteins of S.
    const bool sIsNet1 = n1.net.nodeCount() <= n2.net.nodeCount();
    const PlainNetwork& S = sIsNet1 ? n1.net : n2.net;
    const PlainNetwork& L = sIsNet1 ? n2.net : n1.net;
    AlignmentInput input;
    load(input, alignment, "the alignment");
    std::vector<uint32_t> map;
    orient(input, n1, n2, sIsNet1, false, map);
    AlignmentMeasures m = AlignmentMeasures::of(S, L, map);
    const bool withTruth = !truth.is_none();
    if (withTruth)
    {
        AlignmentInput truthInput;
        load(truthInput, truth, "the true pairs");
        // Starts with no protein of S having a true partner; orient() fills in the pairs that were
        // given.
        std::vector<uint32_t> t(S.nodeCount(), AlignmentMeasures::kUnaligned);
        orient(truthInput, n1, n2, sIsNet1, true, t);
        // Has to come before nc(), truePairs and correct are read further down, as these depend on
        // the comparison.
        m.compareWith(map, t);
    }
    py::dict d;
    d["EC"] = m.ec();
    d["ICS"] = m.ics();
    d["S3"] = m.s3();
    d["LCCS"] = m.lccs();
    if (withTruth)
        d["NC"] = m.nc();
    // Gathers the GO and the ortholog figures. ofGo() replaces the whole object, so addOrthologs()
    // must come after it or its counts would be lost.
    FunctionMeasures f;
    if (!go1.is_none())
    {
        // `go` is in the order NET1, NET2, while the call takes S first: with S being NET2 the
        // order is go[1], go[0].
        f = FunctionMeasures::ofGo(map, go[sIsNet1 ? 0 : 1], go[sIsNet1 ? 1 : 0]);
        d["GOC"] = f.goc();
        d["JACCARD"] = f.jaccard();
    }
    if (!orthologs.is_none())
    {
        f.addOrthologs(map, list, sIsNet1);
        d["ORTHOLOGS"] = f.orthologShare();
    }
    d["aligned"] = m.aligned;
    d["edges_S"] = m.edgesS;
    d["conserved"] = m.conserved;
    d["induced_L"] = m.inducedL;
    d["lccs_proteins"] = m.lccsNodes;
    d["lccs_interactions"] = m.lccsEdges;
    // Keys for optional input appear only when that input was given, so a missing key means "not
    // asked" and cannot be mistaken for a count of 0.
    if (withTruth)
    {
        d["true_pairs"] = m.truePairs;
        d["correct_pairs"] = m.correct;
    }
    if (!go1.is_none())
    {
        d["go_annotated_pairs"] = f.annotatedPairs;
        d["go_sharing_pairs"] = f.sharingPairs;
    }
    if (!orthologs.is_none())
    {
        d["ortholog_pairs"] = f.orthologPairs;
        d["ortholog_listed"] = f.listedProteins;
    }
    if (len(skipped))
        d["skipped"] = skipped;
    return d;
}

// Writes the text through AtomicFile; the chain stops at the first step that fails, and that
// step's errno becomes the Python exception. Nothing that could change errno may come between the
// two.
void writeText(const std::string& path, const std::string& text)
{
    AtomicFile file(path);
    if (!file.open(false) || !file.write(text) || !file.commit())
    {
        // errno still says why: OSError and its subclasses (PermissionError, ...).
        PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
        throw py::error_already_set();
    }
}

// Counted in a child process, so that a KeyboardInterrupt ends the count at
// once; the rows come back through memory shared with it.
py::array_t<uint64_t> graphlets(const PyNetwork& n, unsigned threads)
{
    const size_t rows = n.net.nodeCount();
    // mmap refuses a length of 0, which a network without proteins would give, so at least one
    // byte is asked for.
    const size_t bytes = std::max<size_t>(1, rows * kOrbits * sizeof(uint64_t));
    void* shared = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        throw std::runtime_error(std::string("no memory for the orbit counts: ") + strerror(errno));
    struct Unmap
    {
        void* p;
        size_t n;
        ~Unmap() { munmap(p, n); }
    } unmap{shared, bytes};
    // Runs in the child. The counts are laid out row by row: those of protein v start at v *
    // kOrbits, which is the layout the numpy array below expects.
    auto work = [&]() -> int
    {
        SimpleGraph graph(uint32_t(rows), n.net.edges);
        GraphletCounter counter(graph);
        counter.run(threads);
        uint64_t* out = static_cast<uint64_t*>(shared);
        for (size_t v = 0; v < rows; ++v)
            std::copy(counter.signature(uint32_t(v)).begin(), counter.signature(uint32_t(v)).end(),
                      out + v * kOrbits);
        return 0;
    };
    unsigned interrupts = 0;
    // Half a count is of no use, so an interrupt kills the child; run() then raises it and the
    // memory is unmapped on the way out. `interrupts` is only here because run() asks for it.
    const int rc = ChildTask::run(work, "/dev/null", ChildTask::OnInterrupt::Kill, interrupts);
    // The shared rows count only with status 0. 128 + 9 is a child ended by SIGKILL, which is also
    // how the Linux kernel ends a process when memory runs out.
    if (rc != 0)
        throw std::runtime_error("counting the orbits failed (status " + std::to_string(rc) +
                                 (rc == 128 + 9 ? ", killed: out of memory?" : "") + ")");
    // The array gets memory of its own and the counts are copied into it, because the shared
    // mapping is gone once this function returns.
    py::array_t<uint64_t> a({rows, kOrbits});
    std::memcpy(a.mutable_data(), shared, rows * kOrbits * sizeof(uint64_t));
    return a;
}
} // namespace

// The name must match the file name of the extension module, or Python's import does not find its
// init function.
PYBIND11_MODULE(_kestan, m)
{
    m.doc() = "The compiled part of kestan; use the package kestan.";

    // `names` and `edges` are converted on each access, so Python gets new lists: changing one
    // leaves the network as it is, and a loop should fetch them once.
    py::class_<PyNetwork>(m, "Network", "A network as kestan reads it.")
        .def_static("from_file", &PyNetwork::fromFile, py::arg("path"), py::arg("label"))
        .def_static("from_edges", &PyNetwork::fromEdges, py::arg("names"), py::arg("edges"), py::arg("label"))
        .def("check_alignable", &PyNetwork::checkAlignable)
        .def("write_leda", [](const PyNetwork& n, const std::string& path) { writeText(path, n.ledaText()); })
        .def_property_readonly("names", [](const PyNetwork& n) { return n.net.names; })
        .def_property_readonly("edges", [](const PyNetwork& n) { return n.net.edges; })
        .def_property_readonly("node_count", [](const PyNetwork& n) { return n.net.nodeCount(); })
        .def_property_readonly("edge_count", [](const PyNetwork& n) { return n.net.edges.size(); })
        .def_readonly("path", &PyNetwork::path)
        .def_readonly("label", &PyNetwork::label)
        .def_readonly("dropped", &PyNetwork::dropped);

    m.def("run_align", &runAlign, py::arg("net1"), py::arg("net2"), py::arg("args"), py::arg("kestan"),
          py::arg("log"),
          "Runs the align pipeline on two networks in a child process, with the options ARGS of kestan-tools "
          "align; (exit status, interrupts passed on, the aligned pairs of NET1 and NET2 names).");
    m.def("align_options", &alignOptions, "The long options this build's align pipeline knows.");
    // `truth` has no default, so a caller without true pairs must pass None. The arguments that
    // default to None leave their figures out of the result.
    m.def("evaluate", &evaluate, py::arg("net1"), py::arg("net2"), py::arg("alignment"), py::arg("truth"),
          py::arg("go1") = py::none(), py::arg("go2") = py::none(), py::arg("go_evidence") = py::none(),
          py::arg("orthologs") = py::none());
    m.def("write_text", &writeText, py::arg("path"), py::arg("text"), "Writes a file through a temporary one.");
    m.def("graphlets", &graphlets, py::arg("net"), py::arg("threads"));
    // The number of columns in the array that graphlets() returns.
    m.attr("orbits") = kOrbits;
}
