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
// also leaves in conserved[p], for every position p with nodes on both sides,
// the number of the variable node's neighbours whose partners neighbour the
// reference node: with the two degrees, all that the position's own counters
// depend on. Other entries are left undefined.
void calcWholeGEDUndirected(const DataHolder& holder, const NodeMapping& mapping, const NodeMapping& refMapping,
                            GEDInfo& info, const std::vector<uint32_t>& indexv, uint32_t* conserved);
void calcPairGED(const DataHolder& holder, const NodeMapping& mapping, const NodeMapping& refMapping,
                 uint32_t position, GEDInfo& info);
void calcWholeGED(const DataHolder& holder, const NodeMapping& mapping, const NodeMapping& refMapping,
                  GEDInfo& info);
// indexv[id - 1] = position for every occupied position; other entries untouched.
void GEDPopulateIndex(const NodeMapping& mapping, std::vector<uint32_t>& indexv);
