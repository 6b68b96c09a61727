#pragma once
// Which island takes which agent of a state file when a run resumes. A state
// saved by the islands says, in a comment line ahead of its agents, how many
// agents each of its islands had; its agents follow island after island. With
// as many islands as were saved, every island takes its own population back.
// With fewer, saved island k goes to island k mod N; with more, the agents of
// saved island k are dealt in turn to the islands k, k + K, k + 2K, ... (K
// the saved count). A state of one population (plain kestan, or no layout
// line) is dealt agent by agent to all islands in turn.
#include <cstdint>
#include <string>
#include <vector>

class IslandDeal
{
public:
    // The layout line of a state file with islands of these sizes.
    static std::string layoutLine(const std::vector<uint64_t>& counts);
    // False (counts untouched) when the line is not a layout line.
    static bool parseLayout(const std::string& line, std::vector<uint64_t>& counts);

    // Reads the state file up to its first agent for the layout. False when
    // the file cannot be read; the deal is then one population.
    bool scan(const std::string& path);

    // The island (0 .. islands - 1) that takes the agent with this index, in
    // file order counted from 0.
    uint32_t ownerOf(uint64_t agent, uint32_t islands) const;

    // Agents per saved island; empty for one population.
    std::vector<uint64_t> layout;
};
