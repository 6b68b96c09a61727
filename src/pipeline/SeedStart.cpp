#include "SeedStart.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Agent.h"
#include "AgentMgr.h"
#include "AlignmentMeasures.h"
#include "CmdlineParser.h"
#include "ConsoleLines.h"
#include "Evo.h"
#include "KestanProcess.h"
#include "ProgramState.h"
#include "ProteinNode.h"
#include "SeedExtendAligner.h"
#include "SimpleGraph.h"
#include "StopRequest.h"
#include "ThreadPool.h"

namespace
{
// Runs in another folder and restores the old one when it goes.
class InFolder
{
  public:
    explicit InFolder(const std::string& dir) : _old(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        ok = _old >= 0 && chdir(dir.c_str()) == 0;
    }
    ~InFolder()
    {
        if (_old >= 0)
        {
            if (fchdir(_old) != 0)
                perror("kestan-tools: cannot return to the working folder");
            close(_old);
        }
    }
    bool ok;

  private:
    int _old;
};

// Sends standard output to a file while it lives: kestan's preparation speaks
// on standard output, which belongs to the pipeline's own results.
class ConsoleToFile
{
  public:
    explicit ConsoleToFile(const std::string& path)
    {
        fflush(stdout);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        _saved = fd >= 0 ? dup(STDOUT_FILENO) : -1;
        ok = _saved >= 0 && dup2(fd, STDOUT_FILENO) >= 0;
        if (fd >= 0)
            close(fd);
    }
    ~ConsoleToFile()
    {
        fflush(stdout);
        if (_saved >= 0)
        {
            dup2(_saved, STDOUT_FILENO);
            close(_saved);
        }
    }
    bool ok;

  private:
    int _saved;
};

// One group of the prepared store as a graph: node id k is node k - 1.
SimpleGraph graphOf(const std::vector<ProteinNode*>& nodes, std::vector<SeedExtendAligner::Signature>& sigs)
{
    std::vector<SimpleGraph::Pair> pairs;
    sigs.assign(nodes.size(), SeedExtendAligner::Signature());
    for (const ProteinNode* n : nodes)
    {
        for (const Node* m : n->neighbors)
        {
            const uint32_t id = static_cast<const ProteinNode*>(m)->id;
            if (id > n->id)
                pairs.emplace_back(n->id - 1, id - 1);
        }
        for (unsigned i = 0; i < SeedExtendAligner::kOrbits; ++i)
            sigs[n->id - 1][i] = n->proto->graphletCounts[i];
    }
    return SimpleGraph(uint32_t(nodes.size()), pairs);
}
} // namespace

SeedStart::SeedStart(const std::vector<std::string>& kestanArgs, const std::string& workDir,
                     const std::string& statePath, const std::string& consoleFile)
    : _args(kestanArgs), _workDir(workDir), _statePath(statePath), _consoleFile(consoleFile)
{
}

void SeedStart::setSequenceWeight(double weight)
{
    _sequenceWeight = weight;
}

bool SeedStart::write(unsigned seeds, uint32_t base, unsigned threads, std::string& error, double until)
{
    agents = 0;
    bestEC = bestS3 = 0;
    sequencePairs = 0;
    InFolder folder(_workDir);
    if (!folder.ok)
    {
        error = "cannot work in \"" + _workDir + "\": " + strerror(errno);
        return false;
    }
    bool built;
    {
        ConsoleToFile console(_consoleFile);
        if (!console.ok)
        {
            error = "cannot write \"" + _consoleFile + "\": " + strerror(errno);
            return false;
        }
        built = _Build(seeds, base, threads, error, until);
    }
    // The preparation's bars drew every frame into the file; the last frame
    // of each is kept (the file as it was if that fails: it is only read by
    // people).
    ConsoleLines::tidyFile(_consoleFile);
    return built;
}

bool SeedStart::_Build(unsigned seeds, uint32_t base, unsigned threads, std::string& error, double until)
{
    const std::string seeConsole = " (see " + _consoleFile + ")";
    ThreadPool pool;
    ProgramState state(&pool);
    std::vector<std::string> args = _args;
    args.insert(args.begin(), "kestan");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    CmdlineParser parser(int(args.size()), argv.data());
    if (!parser.Apply(state))
    {
        error = "kestan's arguments were refused" + seeConsole;
        return false;
    }
    pool.start(threads);
    // The table is otherwise released when kestan's final score does not use it.
    state.dataHolder.keepSeqSim = _sequenceWeight > 0;
    // The seeds need the networks, the prematched pairs and the sequence
    // table, not the search's pair tables, which kestan builds when it resumes.
    state.dataHolder.structureOnly = true;
    if (!state.Prepare())
    {
        error = "kestan's preparation failed" + seeConsole;
        return false;
    }

    Evo evo(state.dataHolder, &pool);
    AgentMgr mgr(state.dataHolder);
    evo.Link(mgr);
    state.solver = &evo;
    struct Unlink
    {
        Evo& evo;
        ~Unlink() { evo.Unlink(); }
    } unlink{evo};

    // The variable network aligned into the reference network, both numbered
    // as kestan numbers them.
    const DataHolder& data = state.dataHolder;
    const uint32_t var = state.settings.varGroup, ref = 1 - var;
    std::vector<SeedExtendAligner::Signature> sigs[2];
    const SimpleGraph gv = graphOf(state.proteinHolder.nodesById[var], sigs[var]);
    const SimpleGraph gr = graphOf(state.proteinHolder.nodesById[ref], sigs[ref]);
    SeedExtendAligner::Options options;
    options.sequenceWeight = _sequenceWeight;
    SeedExtendAligner aligner(gv, gr, options);
    if (state.proteinHolder.graphletsLoaded && !aligner.setSignatures(sigs[var], sigs[ref], error))
        return false;
    // Sequence similarity as kestan reads it: the table holds 1 - similarity, and
    // pairNullValue for pairs the file does not name.
    const PairTable& seq = data.seqSimScores;
    if (seq.width > 0 && _sequenceWeight > 0)
    {
        std::vector<SeedExtendAligner::SequenceSimilarity> pairs;
        for (uint32_t r = 1; r < seq.height; ++r)
            for (uint32_t v = 1; v < seq.width; ++v)
            {
                const double d = seq(r, v);
                if (d != state.settings.pairNullValue && d < 1)
                    pairs.push_back({v - 1, r - 1, 1 - d});
            }
        if (!aligner.setSequenceSimilarity(pairs, error))
            return false;
        sequencePairs = pairs.size();
    }
    std::vector<std::pair<uint32_t, uint32_t>> anchors;
    for (uint32_t k = 0; k < data.firstNotPrematched; ++k)
        anchors.emplace_back(k, k);
    if (!aligner.setAnchors(anchors, error))
        return false;
    aligner.prepare(pool);
    // A turn of draws, one per worker, takes about as long as the one before.
    const unsigned turn = std::max<unsigned>(1, unsigned(pool.numWorkers()));
    alignments.clear();
    for (unsigned first = 0; first < seeds;)
    {
        const double began = KestanProcess::monotonicNow();
        std::vector<uint32_t> draws;
        for (unsigned i = first; i < seeds && i < first + turn; ++i)
            draws.push_back(base + i);
        for (std::vector<uint32_t>& m : aligner.alignMany(pool, draws))
            alignments.push_back(std::move(m));
        first += unsigned(draws.size());
        const double now = KestanProcess::monotonicNow();
        if (until > 0 && now + (now - began) > until)
            break;
        // A stop keeps the turns drawn so far: the run finishes from them.
        if (StopRequest::requested())
            break;
    }
    varGroup = var;
    for (uint32_t g = 0; g < 2; ++g)
    {
        names[g].assign(state.proteinHolder.nodesById[g].size(), std::string());
        for (const ProteinNode* n : state.proteinHolder.nodesById[g])
            names[g][n->id - 1] = n->name();
    }

    // An agent holds, at the position of each reference node (id - 1), the id of
    // its variable partner; unpaired variable nodes fill the places beyond.
    const uint32_t nVar = gv.nodeCount(), nRef = gr.nodeCount();
    for (const std::vector<uint32_t>& m : alignments)
    {
        AlignmentMeasures q;
        if (!q.measure(gv, gr, m, error))
            return false;
        std::vector<uint32_t> ids(size_t(nVar) + nRef, 0);
        uint32_t spare = nRef;
        for (uint32_t v = 0; v < nVar; ++v)
            ids[m[v] != SeedExtendAligner::kNone ? m[v] : spare++] = v + 1;
        std::string line;
        for (uint32_t id : ids)
            line += std::to_string(id) + " ";
        const size_t before = mgr.agents.size();
        if (!mgr.unserialize("AGENT", line) || mgr.agents.size() != before + 1)
        {
            error = "kestan refused a seed alignment" + seeConsole;
            return false;
        }
        ++agents;
        bestEC = std::max(bestEC, q.ec());
        bestS3 = std::max(bestS3, q.s3());
    }
    state.startTime = int64_t(time(nullptr));
    if (!state.SaveState(_statePath))
    {
        error = "cannot save the seeded state \"" + _statePath + "\"" + seeConsole;
        return false;
    }
    return true;
}
