#pragma once
// A program state with two small networks read and prepared through its own
// commands, and a solver that is nothing but a population: enough to save,
// load, report and log without running a search. Used by the state file,
// results report and log tests.
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Agent.h"
#include "AgentMgr.h"
#include "DataHolder.h"
#include "IProblemSolver.h"
#include "ProgramState.h"
#include "TestUtil.h"

class PopulationSolver : public IProblemSolver
{
public:
    explicit PopulationSolver(const DataHolder& data) : mgr(data) {}
    void serialize(ProgramState& state) override
    {
        savingSeen = ProgramState::_isSaving;
        mgr.serialize(state);
    }
    bool unserialize(const std::string& key, const std::string& value) override { return mgr.unserialize(key, value); }
    Agent* getBestAgent() const override { return mgr.agents.empty() ? nullptr : mgr.agents[0]; }
    void Init() override {}
    bool IsEmpty() const override { return mgr.agents.empty(); }
    void _OnPrepared() override { mgr.DropIncompatible(); }  // as the real solver does

    AgentMgr mgr;
    bool savingSeen = false;  // _isSaving as seen while the state was being written
};

struct PreparedRun
{
    ProgramState state{nullptr};
    PopulationSolver solver{state.dataHolder};

    PreparedRun()
    {
        state.solver = &solver;
        state.startTime = int64_t(time(nullptr));
        state.settings.noWorkfiles = 1;
    }

    // Runs script lines (GRPN, NTW, V, PREPARE, ...) as a state file would.
    void exec(const std::vector<std::string>& lines)
    {
        for (const std::string& line : lines)
            ASSERT_TRUE(state._ExecOneLine(line)) << line;
    }

    // Writes an NTW file with one line per directed edge "from to" of each group.
    static void writeNtw(const std::string& path, const std::vector<std::pair<std::string, std::string>>& edgesA,
                         const std::vector<std::pair<std::string, std::string>>& edgesB)
    {
        std::string text = "group a b\n";
        for (const auto& e : edgesA)
            text += "A " + e.first + " " + e.second + "\n";
        for (const auto& e : edgesB)
            text += "B " + e.first + " " + e.second + "\n";
        writeFile(path, text);
    }

    // Agent whose variable side holds the given variable ids (0 = empty), one per position.
    Agent* addAgent(const std::vector<uint32_t>& ids)
    {
        const NodeMapping& def = state.dataHolder.varMapping;
        NodeMapping m;
        for (uint32_t id : ids)
            m.push_back(id, id ? def.node[id - 1] : nullptr);
        Agent* a = new Agent(state.dataHolder, m);
        solver.mgr.agents.push_back(a);
        return a;
    }
    Agent* addIdentityAgent() { return addAgent(state.dataHolder.varMapping.ids); }
};

// True when text matches pattern, where each 'N' stands for one decimal digit.
inline bool matchesDigits(const std::string& text, const std::string& pattern)
{
    if (text.size() != pattern.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (pattern[i] == 'N' ? (text[i] < '0' || text[i] > '9') : text[i] != pattern[i])
            return false;
    return true;
}
const char* const kTimestampPattern = "NNNN-NN-NN_NN-NN-NN";

// Both directions of every listed pair.
inline std::vector<std::pair<std::string, std::string>> undirected(
    const std::vector<std::pair<std::string, std::string>>& edges)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : edges)
    {
        out.push_back(e);
        out.push_back({e.second, e.first});
    }
    return out;
}
