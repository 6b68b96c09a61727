#pragma once
// A constructive aligner: pairs of the most alike proteins are taken as seeds,
// and the alignment grows outward from them through the neighbourhoods of the
// pairs already made, always taking the candidate pair that conserves the most
// interactions with what is aligned so far, then the most alike one. When no
// candidate is left (a component is used up), the next seed starts. Every
// protein of the smaller network ends up paired. A hill climbing on S3 (swaps
// of partners, moves to free partners) ends it.
//
// Node similarity comes from graphlet signatures (orbit-weighted, log-scaled
// counts) or, without them, from degrees; sequence similarity is blended in
// when given. Memory is bounded by the candidates, which are bounded by the
// sum over aligned pairs of their degree products (not by the product of the
// network sizes; two huge hubs paired do make many).
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "SequenceTable.h"
#include "SimpleGraph.h"

class MTRand;
class ThreadPool;

class SeedExtendAligner
{
public:
    static constexpr uint32_t kNone = 0xffffffffu;
    static constexpr unsigned kOrbits = 73;
    typedef std::array<uint64_t, kOrbits> Signature;

    // (node of the first network, node of the second, similarity clamped to [0, 1])
    typedef SequenceTable::Pair SequenceSimilarity;

    struct Options
    {
        // Share of the sequence similarity in the node similarity, when one is given.
        double sequenceWeight = 0.5;
        // Share of the pair's degree (against the largest degrees) in the order in
        // which seeds are tried, to start among hubs.
        double seedDegreeWeight = 0.0;
        // Similarities on the same step of a grid of this width are ties, broken at
        // random; 0 means only exact ties. Near-equal similarities are weak evidence,
        // and a little randomness there makes draws differ.
        double tieTolerance = 0.001;
        // Passes of hill climbing on S3 after growth (0: none); it stops earlier when a
        // pass changes nothing.
        unsigned polishPasses = 10;
        // Seed candidates kept per protein of the smaller network.
        uint32_t seedsPerNode = 16;
        // Hubs of the smaller network paired before growth, by matching them to the
        // hubs of the larger so that their shared neighbours agree (0: none). One
        // seed grows astray on a noisy pair; a few right hubs hold it on course.
        // Only nodes of at least twice the mean degree count as hubs; none are
        // paired when anchors or sequence similarity are given.
        uint32_t hubSeeds = 32;
        // Draws vary the number of hubs paired with their seed: seed % 4 of 1, 2, 3
        // and 0 pair hubSeeds, twice as many, none and half as many.
        bool varyHubSeeds = true;
        // When a pair is made whose free neighbours make more than `windowAbove`
        // neighbour pairs, each free neighbour of the first takes as candidates only
        // the `candidateWindow` free neighbours of the second nearest to it in
        // degree (a window of 0: always all). Two hubs of thousands of neighbours
        // would otherwise make millions of candidates, nearly all wrong. A
        // windowAbove of 0 takes 2^30 over the interactions of the larger network,
        // at least 4096, so that the work stays about the same at every size.
        uint32_t candidateWindow = 32;
        uint64_t windowAbove = 0;
    };

    // The graphs must outlive the aligner.
    SeedExtendAligner(const SimpleGraph& g1, const SimpleGraph& g2);
    SeedExtendAligner(const SimpleGraph& g1, const SimpleGraph& g2, const Options& options);

    // One signature per node of each graph. On failure `error` holds one line.
    bool setSignatures(const std::vector<Signature>& s1, const std::vector<Signature>& s2, std::string& error);
    // Sparse; pairs not listed have similarity 0. A pair listed twice keeps the last value.
    bool setSequenceSimilarity(const std::vector<SequenceSimilarity>& pairs, std::string& error);
    // Pairs (node of g1, node of g2) that every alignment keeps; growth starts from them.
    bool setAnchors(const std::vector<std::pair<uint32_t, uint32_t>>& pairs, std::string& error);

    // Ranks the seed candidates, after the setters (a setter undoes it). Without
    // it every align() ranks them again by itself, on its own thread.
    // `threads`: 0 one per processor, 1 on the calling thread.
    void prepare(unsigned threads = 1);
    // On a started, idle pool (or one without workers: then on the calling thread).
    void prepare(ThreadPool& pool);

    // One alignment: for each node of g1 its partner in g2, or kNone. Total on the
    // smaller graph (g1 when both have as many nodes). The seed only breaks ties.
    // Safe to call from several threads at once.
    std::vector<uint32_t> align(uint32_t seed) const;
    // The hill climbing on S3 that ends align(), from a given alignment (partners in
    // g2 or kNone per node of g1, one-to-one, anchors in it). Nodes of the smaller
    // network swap partners or move to free nodes of the larger. At the end no swap
    // conserves more interactions, and no move to a free node at which the node
    // would conserve an interaction raises S3, unless the passes ran out first.
    bool improve(std::vector<uint32_t>& alignment, uint32_t seed, std::string& error) const;
    // One alignment per seed, as jobs on the pool.
    std::vector<std::vector<uint32_t>> alignMany(ThreadPool& pool, const std::vector<uint32_t>& seeds) const;

    // Node similarity in [0, 1], 1 for a perfect pair (u of g1, v of g2).
    double similarity(uint32_t u, uint32_t v) const;

private:
    struct Candidate
    {
        uint32_t node; // node of the larger graph
        float score;
    };
    struct Growth; // the state of one alignment being built

    // The work is done with the smaller graph as A and the larger as B.
    double _Similarity(uint32_t a, uint32_t b) const;
    uint32_t _HubSeeds(uint32_t seed) const;
    double _SeedScore(uint32_t a, uint32_t b, double similarity) const;
    double _Sequence(uint32_t a, uint32_t b) const;
    // The k best seed candidates of node a of A among the nodes of B that have no
    // partner (all when partnerB is null), best first into out; returns how many.
    uint32_t _RankRow(uint32_t a, uint32_t k, const uint32_t* partnerB, std::vector<Candidate>& heap,
                      Candidate* out) const;
    // Seed candidates of rows [begin, end) of A.
    void _RankRows(uint32_t begin, uint32_t end);
    static void _RankRows_MT(MTRand& rng, void* item, void* context, void* extra);
    static void _Align_MT(MTRand& rng, void* item, void* context, void* extra);

    const SimpleGraph& _g1;
    const SimpleGraph& _g2;
    Options _options;
    bool _swapped; // A is g2
    const SimpleGraph* _a;
    const SimpleGraph* _b;

    // Per node of A and B: log(count + 1) and log(count + 2) per orbit, padded.
    static constexpr unsigned kStride = 76;
    std::vector<float> _logA, _logB, _denA, _denB;
    std::array<float, kStride> _weights; // normalised orbit weights, 0 in the padding
    bool _haveSignatures;

    // Sequence similarity in rows of A: _seqStart[a] .. _seqStart[a+1] into the
    // sorted B nodes and their values.
    std::vector<uint64_t> _seqStart;
    std::vector<uint32_t> _seqNode;
    std::vector<float> _seqValue;

    std::vector<std::pair<uint32_t, uint32_t>> _anchors; // (A, B)

    std::vector<Candidate> _seeds; // seedsPerNode per node of A, best first
    uint32_t _seedsPerRow;
    double _degreeNorm;
    bool _prepared;
};
