#pragma once
// Two small networks run through the real preparation pipeline (store,
// settings, precalculated data), shared by the edit-distance and agent tests.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "DataHolder.h"
#include "GED.h"
#include "NodeMapping.h"
#include "ProteinHolder.h"
#include "UserSettings.h"

// One network: its node names (in the order they become ids when nothing is
// prematched, as long as they sort that way) and its interactions by index.
struct NetSpec
{
    std::vector<std::string> names;
    std::vector<std::pair<uint32_t, uint32_t>> edges; // from -> to

    // Names prefix00, prefix01, ... so that name order equals index order.
    static NetSpec numbered(const std::string& prefix, uint32_t n)
    {
        NetSpec s;
        char buf[32];
        for (uint32_t i = 0; i < n; ++i)
        {
            snprintf(buf, sizeof(buf), "%s%02u", prefix.c_str(), i);
            s.names.push_back(buf);
        }
        return s;
    }
    // Adds both directions.
    NetSpec& link(uint32_t a, uint32_t b)
    {
        edges.push_back({a, b});
        edges.push_back({b, a});
        return *this;
    }
    NetSpec& arc(uint32_t a, uint32_t b)
    {
        edges.push_back({a, b});
        return *this;
    }
};

// Store and precalculated data for one pair of networks. Adjust `settings`
// before build(); build() applies them and runs Prepare and Precalc.
class Aligned
{
  public:
    Aligned()
    {
        settings.matchSameNames = 0;
        settings.noWorkfiles = 1;
    }

    bool build(const NetSpec& g0, const NetSpec& g1)
    {
        testing::internal::CaptureStdout();
        bool ok = settings.CheckAndApply();
        const NetSpec* nets[2] = {&g0, &g1};
        for (uint32_t g = 0; g < 2 && ok; ++g)
        {
            for (const std::string& name : nets[g]->names)
                proteins.Get(g, name, true);
            for (const auto& e : nets[g]->edges)
                ok = ok && proteins._AddPairByName(g, nets[g]->names[e.first], nets[g]->names[e.second]);
        }
        ok = ok && proteins.Prepare();
        data.proteins = &proteins;
        ok = ok && data.Precalc();
        log = testing::internal::GetCapturedStdout();
        return ok;
    }

    uint32_t vg() const { return settings.varGroup ? 1 : 0; }
    uint32_t rg() const { return 1 - vg(); }
    uint32_t size() const { return uint32_t(data.varMapping.size()); }

    // The default variable mapping with its entries moved to the positions
    // given by perm (perm[i] = new position of the entry at position i;
    // entries past the end of perm stay where they are).
    NodeMapping permuted(const std::vector<uint32_t>& perm) const
    {
        const NodeMapping& d = data.varMapping;
        NodeMapping m;
        m.ids.assign(d.size(), 0);
        m.node.assign(d.size(), nullptr);
        std::vector<int> hit(d.size(), 0);
        for (uint32_t i = 0; i < d.size(); ++i)
        {
            const uint32_t to = i < perm.size() ? perm[i] : i;
            if (to >= d.size() || hit[to]++)
            {
                ADD_FAILURE() << "not a permutation of the positions";
                return d;
            }
            m.ids[to] = d.ids[i];
            m.node[to] = d.node[i];
        }
        return m;
    }
    NodeMapping randomMapping(std::mt19937& rng) const
    {
        std::vector<uint32_t> perm(size());
        for (uint32_t i = 0; i < perm.size(); ++i)
            perm[i] = i;
        std::shuffle(perm.begin(), perm.end(), rng);
        return permuted(perm);
    }
    std::vector<uint32_t> indexOf(const NodeMapping& m) const
    {
        std::vector<uint32_t> iv(data.maxNodeId[vg()], 0);
        GEDPopulateIndex(m, iv);
        return iv;
    }

    UserSettings settings;
    ProteinHolder proteins{settings};
    DataHolder data{settings};
    std::string log; // what the pipeline printed
};
