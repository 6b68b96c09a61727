#pragma once
// Small network pairs for the population and solver tests, built through the
// real reader, store preparation and precalculation (run in a TempDirTest, the
// preparation writes work files).
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Agent.h"
#include "DataHolder.h"
#include "MTRand.h"
#include "ProteinHolder.h"
#include "ProteinNode.h"
#include "PreparePair.h"
#include "TestUtil.h"
#include "UserSettings.h"

// A random connected undirected graph on n nodes (a random tree plus extra
// edges, no repeats) as group A, named a0, a1, ..., and an isomorphic copy as
// group B in which node i is named b<perm[i]>. The first `shared` nodes keep the
// same name s<i> in both groups and map to themselves, so they are prematched.
struct EvoPairShape
{
    uint32_t n;
    uint32_t extraEdges;
    uint32_t seed;
    uint32_t shared;
};

struct EvoTestNet
{
    UserSettings settings;
    ProteinHolder holder{settings};
    DataHolder data{settings};
    std::vector<uint32_t> perm;                         // group A node i <-> group B node perm[i]
    std::vector<std::pair<uint32_t, uint32_t>> edges;  // group A edges by node number

    static std::string nameOf(uint32_t group, uint32_t i, uint32_t shared)
    {
        char buf[32];
        if (i < shared)
            snprintf(buf, sizeof(buf), "s%u", i);
        else
            snprintf(buf, sizeof(buf), "%c%u", group == 0 ? 'a' : 'b', i);
        return buf;
    }

    // Writes the pair as NTW text and runs the preparation; settings may be
    // changed before. Output of the pipeline is swallowed unless it fails.
    bool Build(const EvoPairShape& shape)
    {
        MTRand r(shape.seed);
        perm.resize(shape.n);
        for (uint32_t i = 0; i < shape.n; ++i)
            perm[i] = i;
        for (uint32_t i = shape.shared + 1; i < shape.n; ++i)
        {
            uint32_t j = shape.shared + r.uniformInt(i - shape.shared);
            std::swap(perm[i], perm[j]);
        }
        std::set<std::pair<uint32_t, uint32_t>> seen;
        auto add = [&](uint32_t a, uint32_t b) {
            if (a == b || seen.count({a, b}))
                return;
            seen.insert({a, b});
            seen.insert({b, a});
            edges.push_back({a, b});
        };
        for (uint32_t i = 1; i < shape.n; ++i)
            add(i, r.uniformInt(i - 1));
        for (uint32_t k = 0; k < shape.extraEdges; ++k)
            add(r.uniformInt(shape.n - 1), r.uniformInt(shape.n - 1));

        std::string text = "group a b\n";
        for (auto& e : edges)
        {
            const std::string a0 = nameOf(0, e.first, shape.shared), a1 = nameOf(0, e.second, shape.shared);
            const std::string b0 = nameOf(1, perm[e.first], shape.shared), b1 = nameOf(1, perm[e.second], shape.shared);
            text += "A " + a0 + " " + a1 + "\nA " + a1 + " " + a0 + "\n";
            text += "B " + b0 + " " + b1 + "\nB " + b1 + " " + b0 + "\n";
        }
        writeFile("pair.ntw", text);

        return preparePair(settings, holder, data, "pair.ntw");
    }

    uint32_t size() const { return uint32_t(data.varMapping.size()); }
    uint32_t P() const { return data.firstNotPrematched; }

    // Builds the alignment that pairs every node with its copy.
    void makePerfect(Agent& a) const
    {
        const uint32_t vg = data.varGroup(), rg = data.refGroup();
        const uint32_t shared = P();
        std::vector<ProteinNode*> at(a._mapping.size(), nullptr);
        std::vector<bool> placed(data.nVar(), false);
        for (uint32_t i = 0; i < perm.size(); ++i)
        {
            // Group A is variable with the default varGroup 0; both directions work.
            const uint32_t vi = vg == 0 ? i : perm[i];
            const uint32_t ri = vg == 0 ? perm[i] : i;
            ProteinNode* v = holder.nodesByName[vg].at(nameOf(vg, vi, shared));
            ProteinNode* rn = holder.nodesByName[rg].at(nameOf(rg, ri, shared));
            at[rn->id - 1] = v;
        }
        for (uint32_t p = 0; p < at.size(); ++p)
            a._setMappingPos(p, at[p]);
        a.makeDirty();
    }
};

// Positions below P hold the prematched pairs of the default mapping.
inline bool prematchedUntouched(const Agent& a, const DataHolder& d)
{
    for (uint32_t p = 0; p < d.firstNotPrematched; ++p)
        if (a._mapping.ids[p] != d.varMapping.ids[p] || a._mapping.node[p] != d.varMapping.node[p])
            return false;
    return true;
}
