#pragma once
// A local search that raises one measure of a one-to-one alignment: S3, EC or
// ICS, optionally blended with sequence similarity,
//   value = (1 - w) * T + w * Q,
// T the measure and Q the sum of the aligned pairs' similarities over the
// node count of the smaller network. With S the smaller network (the first on
// a tie) and L the other, as AlignmentMeasures has them:
// EC = conserved / |E(S)|, ICS = conserved / |E(L[image])|,
// S3 = conserved / (|E(S)| + |E(L[image])| - conserved).
//
// One step pairs a node x1 of g1 with a node x2 of g2; their former partners
// become partners of each other (a swap), or the one left alone stays
// unaligned (a move to a free node). The change of the conserved and induced
// interactions costs O(degree) of the two nodes of S involved. The search is a
// simulated annealing whose proposals mostly follow interactions (a node is
// offered a neighbour of its neighbour's partner), cooled over the time or the
// proposal budget, and ends with the best alignment it held: never worse than
// the one it began from.
//
// One object per thread; several may share the graphs, which must outlive them.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AlignmentObjective.h"
#include "SeedExtendAligner.h"
#include "SequenceTable.h"
#include "SimpleGraph.h"

class LocalSearch
{
public:
    static constexpr uint32_t kNone = 0xffffffffu;

    typedef AlignmentObjective::Measure Objective;
    // "s3", "ec" or "ics" (any case).
    static bool parseObjective(const std::string& text, Objective& objective);
    static const char* objectiveName(Objective objective);

    struct Options
    {
        Objective objective = Objective::S3;
        // Temperatures of the annealing in conserved interactions: a step that
        // loses one is taken with probability exp(-1 / t). Cooled geometrically
        // from the first to the last over the budget.
        double startTemperature = 2.0;
        double endTemperature = 0.02;
        // Share of the proposals that offer a node of L at random instead of one
        // near the partners of the node's neighbours.
        double randomShare = 0.2;
        // With sequence similarity (a weight above 0): share of the proposals,
        // for a node with similar partners, that offer one of them.
        double sequenceShare = 0.5;
    };

    struct Limits
    {
        double seconds = 0;                    // wall-clock budget; 0: none
        uint64_t proposals = 0;                // 0: none
        const std::atomic<bool>* stop = nullptr; // ends the search when it turns true
        // Told, every 65,536 proposals, the value held and its conserved
        // interactions, for a live line and the course of a run.
        std::function<void(double value, uint64_t conserved)> progress;
    };
    // With only a proposal budget the search is a function of the seed and the
    // start; with a time budget how far it gets depends on the machine.

    struct Report
    {
        uint64_t proposals = 0;
        uint64_t accepted = 0;
        double startValue = 0;
        double endValue = 0;
        double heldValue = 0; // the value held when the run ended, before its best was restored
        double seconds = 0;
        bool stopped = false; // by the stop flag
    };

    struct Counts
    {
        uint64_t conserved = 0; // edges of S whose ends map onto an edge of L
        uint64_t induced = 0;   // edges of L between aligned nodes
        double sequence = 0;    // sum of the aligned pairs' sequence similarities
        uint32_t pairs = 0;
    };

    LocalSearch(const SimpleGraph& g1, const SimpleGraph& g2);
    LocalSearch(const SimpleGraph& g1, const SimpleGraph& g2, const Options& options);

    // Sparse pairs (node of g1, node of g2, similarity in [0, 1]); pairs not
    // listed are 0; a pair listed twice keeps the last value. `weight` is w.
    bool setSequenceSimilarity(const std::vector<SeedExtendAligner::SequenceSimilarity>& pairs, double weight,
                               std::string& error);
    // The same from a table of g1's nodes, shared with other searches (no copy
    // unless g1 is the larger network).
    bool setSequenceTable(const std::shared_ptr<const SequenceTable>& table, double weight, std::string& error);

    // Node x1 of g1 keeps the partner it has when a run begins (or stays
    // unaligned), and no step takes that partner from it: prematched pairs.
    void fix(uint32_t x1);

    // A start led by the sequence (SequenceLedStart) from `alignment` (as
    // run() takes it), with this search's table; the nodes given to fix()
    // keep their partners.
    bool ledBySequence(const std::vector<uint32_t>& alignment, std::vector<uint32_t>& led,
                       std::string& error) const;

    // The objective of an alignment (partner in g2 or kNone per node of g1).
    bool evaluate(const std::vector<uint32_t>& alignment, double& value, std::string& error);

    // Raises `alignment` in place within the limits; the seed fixes the draws.
    bool run(std::vector<uint32_t>& alignment, uint32_t seed, const Limits& limits, Report& report,
             std::string& error);

    // Step by step, for callers that choose the steps themselves.
    bool begin(const std::vector<uint32_t>& alignment, std::string& error);
    // The change of the objective if x1 (of g1) and x2 (of g2) became partners.
    double gain(uint32_t x1, uint32_t x2) const;
    void apply(uint32_t x1, uint32_t x2);
    double value() const { return _Value(_counts); }
    const Counts& counts() const { return _counts; }
    std::vector<uint32_t> alignment() const;
    // The counts of an alignment from scratch (after begin()'s checks pass).
    Counts recount(const std::vector<uint32_t>& alignment) const;

private:
    struct Delta
    {
        int64_t conserved;
        int64_t induced;
        double sequence;
    };
    // The work is done with S as A and L as B.
    Delta _Delta(uint32_t u, uint32_t b) const;
    void _Apply(uint32_t u, uint32_t b, const Delta& d);
    void _SetPartner(uint32_t u, uint32_t b);
    double _Value(const Counts& c) const;
    double _Value(const Counts& c, const Delta& d) const;
    double _Seq(uint32_t u, uint32_t b) const;
    bool _Load(const std::vector<uint32_t>& alignment, std::vector<uint32_t>& fa, std::string& error) const;
    // The counts of fa (A -> B), and fa as an alignment of g1.
    Counts _Count(const std::vector<uint32_t>& fa) const;
    std::vector<uint32_t> _ToG1(const std::vector<uint32_t>& fa) const;

    const SimpleGraph* _a;
    const SimpleGraph* _b;
    bool _swapped; // A is g2
    Options _options;
    double _weight;
    double _edgesA;

    // Per node of A, its pairs' similarities; shared, never changed.
    std::shared_ptr<const SequenceTable> _seq;

    std::vector<uint32_t> _fixed1;       // nodes of g1 given to fix()
    std::vector<char> _pinA, _pinB;      // per node: its pair stays (from _fixed1 at begin())
    bool _anyPinned = false;
    std::vector<uint32_t> _f;        // A -> B
    std::vector<uint32_t> _g;        // B -> A
    std::vector<uint32_t> _alignedN; // per node of B: its aligned neighbours
    Counts _counts;
    // Marks of the neighbours of the two nodes of L a step changes.
    mutable std::vector<uint32_t> _markA, _markB;
    mutable uint32_t _epoch = 0;
};
