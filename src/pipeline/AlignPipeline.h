#pragma once
// The align pipeline as a library: from two networks in memory to a
// finished, scored alignment. It writes the inputs kestan reads into the work
// folder PREFIX.work/ (the networks as SIF, their graphlet signatures, both
// named after the network's content so that a later run finds them), seeds
// kestan's state with seed-and-extend alignments, runs kestan's search when
// the plan gives it time, completes the alignment on the smaller network and
// raises it with the multi-start local search on the objective. A stop
// request at any moment once a start exists ends the run with the best
// alignment found so far. The caller writes PREFIX.aln and the page.
//
// Messages go to standard error as "kestan-tools align: ..."; on a terminal
// each phase has a live line.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AlignOptions.h"
#include "AlignPlan.h"
#include "AlignResult.h"
#include "AlignmentCompletion.h"
#include "LocalSearch.h"
#include "PlainNetwork.h"
#include "SeedExtendAligner.h"
#include "SequenceTable.h"
#include "SignatureMaker.h"

class RunProgress;
class SeedStart;

class AlignPipeline
{
  public:
    // The networks must outlive the call; options.netPath name their files.
    static AlignResult run(const PlainNetwork& net1, const PlainNetwork& net2, const AlignOptions& options);

    // The seed-and-extend alignments alone, in seconds (kestan-tools seed): the
    // best of options.draws draws by the objective (S3 unless named).
    // Messages are those of `command`.
    static AlignResult seedOnly(const PlainNetwork& net1, const PlainNetwork& net2, const AlignOptions& options,
                                const char* command);
    // The processors this process may run on: its affinity, within a cgroup
    // CPU quota where one is set. At least 1.
    static unsigned usableProcessors();
    // Whether every protein name can reach kestan, whose files split names at
    // blanks; says which cannot otherwise.
    static bool namesWithoutBlanks(const char* command, const std::string& path, const PlainNetwork& net);
    // Whether to pair proteins of the same name in advance (see AlignOptions::Prematch),
    // said on standard error for `command`.
    static bool choosePrematch(const char* command, const PlainNetwork& net1, const PlainNetwork& net2,
                               AlignOptions::Prematch asked);

  private:
    struct Side
    {
        const PlainNetwork* net = nullptr;
        std::string hash;    // of the SIF text
        std::string sifFile; // in the work directory
        std::string sigFile; // in the work directory; empty without signatures
        std::vector<SignatureMaker::Counts> sigs;
    };

    AlignPipeline(const PlainNetwork& net1, const PlainNetwork& net2, const AlignOptions& options);
    AlignResult _Run();
    bool _Fail(const std::string& text);

    // Inputs (AlignPipeline_Inputs.cpp).
    bool _Paths();
    void _PlanMemory();
    bool _WriteSif(Side& side);
    bool _Signatures(Side& side, const char* label);
    // Counts in a child process ended at `until`; false when it did not end
    // in time or failed (the run then goes on without signatures, said), or
    // when the run cannot go on (failed, said).
    bool _CountInChild(const PlainNetwork& net, const char* label, double until,
                       std::vector<SignatureMaker::Counts>& rows);
    bool _LinkBlast();
    bool _Bitscores();
    bool _ReadSeqSim();
    void _AddSeqPair(uint32_t p1, uint32_t p2, double value);
    bool _CheckResume();
    std::vector<std::string> _KestanArgs(unsigned maxSecs) const;

    // The seeded start, in a child process ended at `until` (AlignPipeline_Start.cpp).
    void _SeedTheSearch(double until);
    void _KeepStarts(const SeedStart& start);

    // kestan's search (AlignPipeline_Kestan.cpp); false when the run cannot go on.
    bool _RunKestan(const AlignPlan::Search& search);

    // The alignment from kestan's results and the starts, completed and
    // raised (AlignPipeline_Finish.cpp).
    bool _Finish();
    void _Refine(std::vector<uint32_t>& map, const AlignmentCompletion::PairScore& score);
    void _Phase(const std::string& name, double began, double startValue = -1, double endValue = -1);
    // Once a stop came: says that the run finishes with what it has.
    void _SayStopping(RunProgress& progress);
    // A point of the course at monotonic time `at`.
    void _Point(const std::string& phase, double at, double ec);

    AlignOptions _o;
    Side _side[2];
    int _s = 0; // the side of S, the smaller network (NET1 on a tie)
    std::string _prefix, _workDir, _statePath, _logPath;
    std::string _blast, _seqsim;
    std::vector<SeedExtendAligner::SequenceSimilarity> _seqPairs; // node1: protein of S, node2: of L
    std::shared_ptr<const SequenceTable> _sequence;               // from _seqPairs, for the end
    AlignPlan::Pair _pair;
    unsigned _threads = 1;
    unsigned _pop = 0;
    unsigned _seeds = 0;
    bool _graphlets = true;
    bool _prematch = false;
    LocalSearch::Objective _objective = LocalSearch::Objective::S3;
    std::string _kestan; // the binary
    double _started = 0;
    AlignPlan* _plan = nullptr;
    bool _seeded = false;    // PREFIX.state holds the seeds
    bool _kestanRan = false; // kestan's results are to be read
    bool _stopped = false;   // a stop request came
    bool _searchEndedEarly = false;
    bool _saidStopping = false;
    bool _countingGaveUp = false;               // the counting ran out of its share: no signatures
    std::vector<std::vector<uint32_t>> _starts; // seed alignments, S into L
    AlignResult _result;
};
