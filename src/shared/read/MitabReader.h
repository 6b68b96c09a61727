#pragma once
// PSI-MITAB 2.5, 2.6 and 2.7, the tab-separated interaction files of the
// molecular interaction databases: the proteins are the first identifiers of
// columns 1 and 2 without their database prefix ("uniprotkb:P12345" is
// P12345), '#' lines are the header, rows with a missing interactor ("-") are
// skipped and counted, and with a taxon list only rows whose two interactors
// are of one of those taxa (columns 10 and 11) are kept.
#include <istream>
#include <string>

class PlainNetwork;

class MitabReader
{
  public:
    // `taxa`: taxon ids, comma-separated, or "" for all. Notes on `net` say
    // which databases named the proteins and what was skipped.
    static bool read(std::istream& in, const std::string& path, const std::string& taxa, PlainNetwork& net,
                     std::string& error);
    // The first value of a MITAB column: its database and its identifier
    // (quotes taken off); false for "-" or an empty column.
    static bool firstValue(const std::string& column, std::string& db, std::string& id);
};
