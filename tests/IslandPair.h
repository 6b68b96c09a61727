#pragma once
// A prepared pair of two four-node paths (a1-a2-a3-a4 and b1-b2-b3-b4) with
// the real solver linked to a population, for the islands' unit tests. The
// identity mapping (variable id k at position k - 1) aligns a<k> with b<k>
// and is perfect. Run in a TempDirTest: the networks are written to files.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Agent.h"
#include "AgentMgr.h"
#include "DataHolder.h"
#include "Evo.h"
#include "PreparedRun.h"
#include "ProgramState.h"

struct IslandPair
{
    ProgramState state{nullptr};
    Evo evo{state.dataHolder, nullptr};
    AgentMgr mgr{state.dataHolder};

    static const char* const kNetworks;

    IslandPair()
    {
        evo.Link(mgr);
        state.startTime = int64_t(time(nullptr));
        state.settings.noWorkfiles = 1;
        writeNetworks();
    }
    ~IslandPair() { evo.Unlink(); }

    static void writeNetworks()
    {
        PreparedRun::writeNtw(kNetworks, undirected({{"a1", "a2"}, {"a2", "a3"}, {"a3", "a4"}}),
                              undirected({{"b1", "b2"}, {"b2", "b3"}, {"b3", "b4"}}));
    }
    // Reads and prepares the pair through the program state's own commands.
    void prepare()
    {
        for (const std::string& line : {std::string("GRPN A B"), std::string("NTW ") + kNetworks, std::string("PREPARE")})
            ASSERT_TRUE(state._ExecOneLine(line)) << line;
    }
    size_t positions() const { return state.dataHolder.varMapping.size(); }

    // Variable ids 1..4 in the given order, then the empty positions.
    static std::vector<uint32_t> ids(std::vector<uint32_t> order)
    {
        order.resize(8, 0);
        return order;
    }
    // An agent of the population with these ids, scored as after a round.
    Agent* add(const std::vector<uint32_t>& mappingIds, bool scored = true)
    {
        NodeMapping m;
        const NodeMapping& def = state.dataHolder.varMapping;
        for (uint32_t id : mappingIds)
            m.push_back(id, id ? def.node[id - 1] : nullptr);
        Agent* a = new Agent(state.dataHolder, m);
        if (scored)
        {
            a->_CalcFinalScore();
            computeMappingHash(*a);
        }
        mgr.agents.push_back(a);
        return a;
    }
};

inline const char* const IslandPair::kNetworks = "paths.ntw";
