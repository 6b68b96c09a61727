#pragma once
// STRING's protein.links files (and .detailed, .full): a header line
// "protein1 protein2 ... combined_score", then one link per line with its
// scores, blank-separated. STRING lists every link in both directions, so
// the lines are read as one direction each and a pair given both ways is one
// interaction, not a repeat. Proteins are STRING's ids (taxon.protein).
#include <istream>
#include <string>

class PlainNetwork;

class StringLinksReader
{
  public:
    // `taxa`: taxon ids, comma-separated ("" for all), kept when both
    // proteins' ids start with one of them; `minScore` the least combined
    // score kept (-1: all). A note on `net` says how many links were kept.
    static bool read(std::istream& in, const std::string& path, const std::string& taxa, long long minScore,
                     PlainNetwork& net, std::string& error);
};
