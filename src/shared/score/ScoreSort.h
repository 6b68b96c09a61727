#pragma once
// Positions ordered by a per-position score, lowest first, equal scores by
// position: a radix sort on the bits of the scores, several times faster than
// a comparison sort on the sizes the search sorts (one entry per protein).
#include <cstdint>
#include <vector>

// out = the n positions (given in ascending order) sorted by score[position],
// lowest first; -0.0 counts as 0.0. Working storage is kept per thread.
void sortPositionsByScore(const double* score, const uint32_t* positions, uint32_t n, std::vector<uint32_t>& out);
