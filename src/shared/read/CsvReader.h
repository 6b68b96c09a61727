#pragma once
// Comma-separated interactions, as spreadsheets and Cytoscape's edge tables
// write them: the first two fields of a row are the proteins (more fields,
// such as weights, are ignored), a field may be double-quoted ("" for a quote
// inside), a first row of column names is a header.
#include <istream>
#include <string>

class PlainNetwork;

class CsvReader
{
  public:
    // Adds the interactions to `net`; false with `error` (naming the file and
    // the line) on a row that is not two names.
    static bool read(std::istream& in, const std::string& path, PlainNetwork& net, std::string& error);
    // The fields of one row; false with `error` when a quote is not closed.
    static bool splitRow(const std::string& line, std::string* fields, unsigned most, unsigned& count,
                         std::string& error);
};
