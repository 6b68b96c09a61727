#pragma once
// Tells a network file's format from its first bytes where its name does not
// settle it: the formats with a plain signature (GraphML, LEDA, PSI-MITAB,
// STRING links) by that signature whatever the name, and CSV apart from a
// blank-separated edge list by where the commas and blanks stand.
#include <string>

#include "NetworkFormat.h"

class FormatGuess
{
  public:
    // `byName` is the format the file's name gives, `known` whether the name
    // gave one at all. Sets `kind`, and `note` when the text overrode the
    // name. False with `why` (naming the file) when the text is no network
    // (an HTML page, XML that is not GraphML) or could be CSV as well as an
    // edge list.
    static bool tell(const std::string& path, const std::string& head, NetworkFormat::Kind byName, bool known,
                     NetworkFormat::Kind& kind, std::string& note, std::string& why);

    static bool isMitab(const std::string& head);
    static bool isStringLinks(const std::string& head);
};
