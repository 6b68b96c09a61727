/*
 * Prints the solver's best agent as a text report: a header with totals, then one tab-separated
 * row per occupied position, lowest score first. AsList() counts the positions with a node on
 * either side, asks the agent for its scores, and sorts pairs of score and position, from which
 * each row looks its nodes up again. The index lists at the top group the edge counters for the
 * totals and the rows alike.
 */
#include "ResultPrinter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Agent.h"
#include "DataHolder.h"
#include "GEDInfo.h"
#include "IProblemSolver.h"
#include "ProgramState.h"
#include "ProteinNode.h"

namespace
{
// Indices into GEDInfo::counts, one list per edge column of the report. Each number from 1 to 15
// stands in exactly one list, so no counter enters two columns; 0 stands in none.
const int FA[] = {5, 10, 15};
const int PA[] = {7, 11, 13, 14};
const int ADD[] = {4, 8, 12};
const int RM[] = {1, 2, 3};
const int FLIP[] = {6, 9};

template <size_t K>
uint32_t sumOf(const GEDInfo& info, const int (&idx)[K])
{
    uint32_t s = 0;
    for (int i : idx)
        s += info.counts[i];
    return s;
}

// Ascending by score; NaN scores go last so the order stays a strict weak
// ordering; equal scores keep position order.
bool byScore(const SortableHelper& a, const SortableHelper& b)
{
    // With a number against NaN exactly one flag is set, and the number goes first. Two NaN skip
    // the value test, and the position decides.
    const bool an = std::isnan(a.value), bn = std::isnan(b.value);
    if (an != bn)
        return bn;
    if (!an && a.value != b.value)
        return a.value < b.value;
    return a.payload < b.payload;
}
}  // namespace

void ResultPrinter::AsList(const ProgramState& state, std::ostream& out)
{
    const IProblemSolver* solver = state.GetSolver();
    // Without a solver or an agent n stays 0: the header is still printed, but no rows follow.
    Agent* agent = solver ? solver->getBestAgent() : nullptr;
    const ProteinHolder& ph = state.proteinHolder;
    const DataHolder& dh = state.dataHolder;

    const uint32_t n = agent ? uint32_t(agent->_mapping.size()) : 0;
    uint32_t aligned = 0, onlyRef = 0, onlyVar = 0;
    for (uint32_t p = 0; p < n; ++p)
    {
        const bool var = agent->_mapping.node[p] != nullptr;
        // The reference mapping may be shorter than the agent's; a node past its end has no
        // partner and counts as unaligned.
        const bool ref = p < agent->_refMapping.size() && agent->_refMapping.node[p] != nullptr;
        aligned += var && ref;
        onlyRef += ref && !var;
        onlyVar += var && !ref;
    }

    double ec = 0, ged = 0, pairSum = 0;
    GEDInfo whole;
    if (agent)
    {
        ec = agent->getEdgeCorrectness();  // brings _gedInfo up to date
        ged = agent->getGEDScore();
        pairSum = agent->getPairSumScore();
        whole = agent->_gedInfo;
    }

    // The three interaction lines show half of the summed counters, while the rows show theirs
    // unhalved: 6 added and 4 removed give (6 + 4) / 2 = 5.
    out << "## Group 1:                " << ph.groupNames[0] << '\n'
        << "## Group 2:                " << ph.groupNames[1] << '\n'
        << "## Network 1 size:         " << ph.nodesByName[0].size() << '\n'
        << "## Network 1 edges:        " << dh.edgeCount[0] << '\n'
        << "## Network 2 size:         " << ph.nodesByName[1].size() << '\n'
        << "## Network 2 edges:        " << dh.edgeCount[1] << '\n'
        << "## Aligned proteins:       " << aligned << '\n'
        << "## Unaligned in 1:         " << onlyRef << '\n'
        << "## Unaligned in 2:         " << onlyVar << '\n'
        << "##\n"
        << "## Edge correctness:       " << ec * 100 << "%\n"
        << "## Iterations:             " << state.iterations << '\n'
        << "## GED score:              " << ged << '\n'
        << "## Avg. pair score:        " << pairSum << '\n'
        << "##\n"
        << "## Unaligned interactions: " << (sumOf(whole, ADD) + sumOf(whole, RM)) / 2 << '\n'
        << "## Partially aligned:      " << (sumOf(whole, PA) + sumOf(whole, FLIP)) / 2 << '\n'
        << "## Fully aligned:          " << sumOf(whole, FA) / 2 << '\n'
        << "##\n"
        << "## (Lower pair score value is better)\n"
        << "## FA = fully aligned\n"
        << "## PA = partially aligned (undirected->directed or vice versa)\n"
        << "## Add = added edge\n"
        << "## Rm = removed edge\n"
        << "## Flip = flipped edge direction\n"
        << "## P1\tP2\tPairscore\tFA\tPA\tAdd\tRm\tFlip\tExtra\n"
        << '\n';

    std::vector<SortableHelper> rows;
    // Together the three counts cover each position with at least one node, the same ones the loop
    // below adds.
    rows.reserve(aligned + onlyRef + onlyVar);
    for (uint32_t p = 0; p < n; ++p)
    {
        const bool ref = p < agent->_refMapping.size() && agent->_refMapping.node[p] != nullptr;
        if (agent->_mapping.node[p] || ref)
            rows.push_back(SortableHelper{agent->getPairScore(p), p});
    }
    std::sort(rows.begin(), rows.end(), byScore);

    for (const SortableHelper& row : rows)
    {
        // The payload leads from the sorted row back to its position in both mappings.
        const uint32_t p = row.payload;
        const ProteinNode* p1 = agent->_mapping.node[p];
        const ProteinNode* p2 = p < agent->_refMapping.size() ? agent->_refMapping.node[p] : nullptr;
        GEDInfo info;
        agent->getPairGED(p, info);
        out << (p1 ? p1->name() : "-") << '\t' << (p2 ? p2->name() : "-") << '\t' << row.value << '\t'
            << sumOf(info, FA) << '\t' << sumOf(info, PA) << '\t' << sumOf(info, ADD) << '\t' << sumOf(info, RM)
            << '\t' << sumOf(info, FLIP) << '\t' << (p1 && p1->prematched ? "prematched" : "-") << '\n';
    }
}
