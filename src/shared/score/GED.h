#pragma once
// Graph edit distance counters of one position or of a whole mapping. The
// indexed forms are the search's inner loop; the plain forms scan every other
// position and exist to check them.
#include <cstdint>
#include <vector>

#include "GEDInfo.h"

class DataHolder;
class NodeMapping;

void calcPairGEDIndexed(const DataHolder& holder, const NodeMapping& mapping, const NodeMapping& refMapping,
                        uint32_t position, GEDInfo& info, const std::vector<uint32_t>& indexv);
void calcWholeGEDIndexed(const DataHolder& holder, const NodeMapping& mapping, const NodeMapping& refMapping,
                         GEDInfo& info, const std::vector<uint32_t>& indexv);
// calcWholeGEDIndexed of undirected networks (holder.directed false), which
// also leaves in conserved[u], for every variable id u (1 .. nVar; an array of
// nVar + 1), the number of u's neighbours whose partners neighbour u's
// partner, 0 for a node without partner: with the two degrees, all that the
// counters of u's position depend on.
void calcWholeGEDUndirected(const DataHolder& holder, const NodeMapping& mapping, const NodeMapping& refMapping,
                            GEDInfo& info, const std::vector<uint32_t>& indexv, uint32_t* conserved);
void calcPairGED(const DataHolder& holder, const NodeMapping& mapping, const NodeMapping& refMapping,
                 uint32_t position, GEDInfo& info);
void calcWholeGED(const DataHolder& holder, const NodeMapping& mapping, const NodeMapping& refMapping,
                  GEDInfo& info);
// indexv[id - 1] = position for every occupied position; other entries untouched.
void GEDPopulateIndex(const NodeMapping& mapping, std::vector<uint32_t>& indexv);
