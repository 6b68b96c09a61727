#pragma once
// Small networks in a real store with the precomputed data on top, shared by the
// DataHolder, similarity and sequence-similarity tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "DataHolder.h"
#include "ProteinHolder.h"
#include "ProteinNode.h"
#include "UserSettings.h"

typedef std::vector<std::pair<std::string, std::string>> EdgeList;

// Members in construction order: the data refers to the store, both to the settings.
struct TestNetworks
{
    UserSettings settings;
    ProteinHolder store{settings};
    DataHolder data{settings};
    std::string out; // standard output of the last prepare() or precalc()

    TestNetworks()
    {
        store.SetGroupNames("G0", "G1");
        data.proteins = &store;
    }

    void add(uint32_t g, const EdgeList& edges)
    {
        for (const auto& e : edges)
            EXPECT_TRUE(store._AddPairByName(g, e.first, e.second));
    }
    void addNode(uint32_t g, const std::string& name) { ASSERT_NE(store.Get(g, name, true), nullptr); }
    ProteinNode* node(uint32_t g, const std::string& name) { return store.Get(g, name, false); }

    // Graphlet counts of one name; the other orbits stay 0.
    void setGraphlets(uint32_t g, const std::string& name, const std::vector<std::pair<int, uint64_t>>& counts)
    {
        NodePrototype* p = store._GetProto(name, g);
        for (const auto& c : counts)
            p->graphletCounts[c.first] = c.second;
        p->hasGraphlets = true;
        store.graphletsLoaded = true;
    }

    // The store's state after reading a BLAST file: rows are the group-0 names,
    // columns the group-1 names, in the order given.
    void setBlast(const std::vector<std::string>& names0, const std::vector<std::string>& names1,
                  const std::vector<std::vector<double>>& rows)
    {
        const std::vector<std::string>* names[2] = {&names0, &names1};
        for (uint32_t g = 0; g < 2; ++g)
            for (size_t k = 0; k < names[g]->size(); ++k)
            {
                ProteinNode* n = store.Get(g, (*names[g])[k], true);
                n->blastIndex = uint32_t(k);
                store.blastNodes[g].push_back(n);
            }
        store.blastMatrix.resize(uint32_t(names1.size()), uint32_t(names0.size()));
        for (size_t y = 0; y < rows.size(); ++y)
            for (size_t x = 0; x < rows[y].size(); ++x)
                store.blastMatrix.at(uint32_t(x), uint32_t(y)) = rows[y][x];
        store.blastLoaded = true;
    }

    // CheckAndApply and the store's preparation.
    bool prepare()
    {
        testing::internal::CaptureStdout();
        const bool ok = settings.CheckAndApply() && store.Prepare();
        out = testing::internal::GetCapturedStdout();
        return ok;
    }
    bool precalc()
    {
        testing::internal::CaptureStdout();
        const bool ok = data.Precalc();
        out = testing::internal::GetCapturedStdout();
        return ok;
    }
    bool prepareAndPrecalc() { return prepare() && precalc(); }

    const ProteinNode* var(size_t k) const { return store.nodesById[data.varGroup()][k]; }
    const ProteinNode* ref(size_t k) const { return store.nodesById[data.refGroup()][k]; }
    size_t nVar() const { return store.nodesById[data.varGroup()].size(); }
    size_t nRef() const { return store.nodesById[data.refGroup()].size(); }
};

inline bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Ids of a neighbour list, sorted (the list order carries no meaning).
inline std::vector<uint32_t> sortedIds(const NodeMapping& m)
{
    std::vector<uint32_t> ids = m.ids;
    std::sort(ids.begin(), ids.end());
    return ids;
}
