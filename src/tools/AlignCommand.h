#pragma once
// kestan-tools align NET1 NET2 [options] [-- KESTAN-OPTIONS...]: from two
// network files to a finished, scored alignment in one command. It writes the
// inputs kestan reads into PREFIX.work/ (the networks as SIF, their graphlet
// signatures, both named after the network's content so that a second run
// finds them), writes kestan's state with seed alignments as its first agents,
// runs kestan on it within the time budget, completes kestan's
// alignment on the smaller network and writes it to PREFIX.aln, beside
// kestan's own state, report and log, with the report page PREFIX.html; then
// prints EC, ICS and S3.
#include <cstdint>
#include <string>
#include <vector>

#include "AlignBudget.h"
#include "AlignmentCompletion.h"
#include "LocalSearch.h"
#include "PlainNetwork.h"
#include "SignatureMaker.h"

class SeedStart;

namespace CLI
{
class App;
}

class AlignCommand
{
  public:
    explicit AlignCommand(CLI::App& app);
    // Takes the arguments after "--" of an align command line for kestan;
    // returns the argument count that is left for the command-line parser.
    int takeKestanOptions(int argc, char** argv);
    bool selected() const;
    // The exit status.
    int run();
    // Runs this kestan instead of the one beside the running program, for
    // hosts that are not kestan-tools (the Python module).
    void setKestanBinary(const std::string& path) { _kestanBinary = path; }

    // kestan's own population size: no other setting did better in trials.
    static const unsigned kDefaultPop;
    // Seed alignments in the first population, chosen by trial (8 and 32 did no better).
    static const unsigned kDefaultSeeds;
    // Share of the time after the start that goes to the local search on the
    // objective rather than to kestan's search.
    static const double kDefaultRefineShare;
    // Share of the sequence similarity beside the topology when one is given
    // (--seq-weight), chosen by measurement (see the README).
    static const double kDefaultSeqWeight;

  private:
    struct Side
    {
        std::string path;
        std::string group;
        PlainNetwork net;
        std::string hash;    // of the SIF text
        std::string sifFile; // in the work directory
        std::string sigFile; // in the work directory; empty without signatures
        std::vector<SignatureMaker::Counts> sigs;
    };

    bool _WriteSif(Side& side);
    bool _Signatures(Side& side, const char* label);
    // Points _blast at a link in the work folder, where kestan keeps the
    // table it caches next to the text.
    bool _LinkBlast();
    std::vector<std::string> _KestanArgs(unsigned maxSecs) const;
    // Reads --bitscores and writes them as kestan's sequence-similarity file in
    // the work folder (_seqsim then names it).
    bool _Bitscores();
    // The pairs of --seqsim as kestan reads them (unknown names left out).
    bool _ReadSeqSim();
    // Keeps a similarity of protein p1 of NET1 and p2 of NET2 in _seqPairs.
    void _AddSeqPair(uint32_t p1, uint32_t p2, double value);
    // Writes PREFIX.state with seed alignments for kestan to resume; on failure
    // says why and leaves the plain start. The seeds are made in a child
    // process, ended at `until` (monotonic seconds; 0: no limit), so that
    // neither their time nor their memory outlasts them.
    void _SeedTheSearch(double until);
    // The pair's sizes and inputs for AlignBudget, and the population and
    // seeds when the user sets none.
    void _PlanMemory();
    // Checks that the saved search is on these networks; the signatures are
    // used as they were when it began.
    bool _CheckResume();
    // `interrupted`: the user stopped the search; no local search follows.
    // Without kestan's results the alignment is made from the seed alignments alone.
    int _Finish(bool interrupted, bool withoutKestan = false);
    // Keeps the seed alignments as starts of the local search.
    void _KeepStarts(const SeedStart& start);
    // The alignment to write: the best by the objective of kestan's completed
    // one, the seed alignments and (with sequence similarity) one led by the
    // sequence, raised by the local search until
    // `_refineUntil`. Never worse than the best of them as they came.
    // The seed alignments are completed with `score` first, as kestan's was.
    void _Refine(const PlainNetwork& S, const PlainNetwork& L, std::vector<uint32_t>& map,
                 const AlignmentCompletion::PairScore& score, bool interrupted);

    CLI::App* _sub;
    Side _side[2];
    std::string _prefix;
    std::string _format;
    std::string _blast;
    std::string _seqsim;
    std::string _bitscores;
    double _seqWeight = kDefaultSeqWeight;
    std::vector<SeedExtendAligner::SequenceSimilarity> _seqPairs; // node1: protein of S, node2: of L
    unsigned _maxSecs = 600;
    unsigned _threads = 0;
    unsigned _pop = kDefaultPop;
    bool _prematch = false;
    bool _noPrematch = false; // after run() has chosen: not prematching
    bool _noGraphlets = false;
    bool _resume = false;
    std::string _seed; // KESTAN_SEED for kestan; empty: kestan's environment as it is
    unsigned _seeds = kDefaultSeeds;
    bool _noSeed = false;
    bool _kestanSearch = true;
    bool _noKestanSearch = false;
    bool _seeded = false; // PREFIX.state holds the seeds; kestan resumes it
    std::vector<std::string> _kestanOptions;
    std::string _kestanBinary; // empty: beside this program
    AlignBudget::Pair _pair;
    std::string _objectiveText; // empty: ec with sequence similarity at a weight above 0, else s3
    LocalSearch::Objective _objective = LocalSearch::Objective::S3;
    double _refineShare = kDefaultRefineShare;
    // Seed alignments, S into L (S as AlignmentMeasures::firstIsSmall has it).
    std::vector<std::vector<uint32_t>> _starts;
    double _refineUntil = 0; // monotonic seconds; 0: no time limit
    bool _searchEndedEarly = false; // kestan stopped well before its deadline
    bool _ledBySequence = false;    // the written alignment grew from the one led by the sequence

    std::string _workDir;   // absolute
    std::string _statePath; // absolute
    std::string _logPath;   // absolute
    std::string _alnPath;
};
