/*
 * Loads pairs and groups of protein names and answers whether a protein of one network is an
 * ortholog of one in the other. parse gives each set of matching proteins a number and appends it
 * to the lists of its members in _groups, one table per network; orthologs then looks for a number
 * that two lists share. Indices are those of the networks handed to parse, so the networks must be
 * filled beforehand and keep their numbering.
 */
#include "OrthologList.h"

#include <algorithm>
#include <utility>

#include "InputText.h"
#include "PlainNetwork.h"

bool OrthologList::read(const std::string& path, const PlainNetwork& net1, const PlainNetwork& net2,
                        std::string& error)
{
    InputText in;
    if (!in.open(path, error))
        return false;
    const std::string text = in.rest();
    // Checked after rest(), because damaged input simply ends early and its first part would
    // otherwise pass for a complete list.
    if (!in.error().empty())
    {
        error = in.error();
        return false;
    }
    return parse(text, path, net1, net2, error);
}

bool OrthologList::parse(const std::string& text, const std::string& path, const PlainNetwork& net1,
                         const PlainNetwork& net2, std::string& error)
{
    const PlainNetwork* net[2] = {&net1, &net2};
    // Clears the results of an earlier parse and makes an empty list for each node, so proteins
    // that no line names can be looked up too.
    for (int s = 0; s < 2; ++s)
        _groups[s].assign(net[s]->nodeCount(), {});
    groups = unreadable = firstUnreadable = oneSided = unknownNames = 0;
    _ids = 0;
    uint64_t lineNo = 0;
    std::vector<std::string> names;
    for (size_t at = 0; at < text.size();)
    {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        ++lineNo;
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        // "ORTHOMCL12(3 genes,2 taxa): a(sc) b(dm)" and "group1: a b" label the group.
        size_t start = first;
        const size_t colon = line.find_first_of(":", first);
        // The blank after the colon tells a label from a name with a prefix such as "x:P1".
        if (colon != std::string::npos && colon + 1 < line.size() && (line[colon + 1] == ' ' || line[colon + 1] == '\t'))
        {
            const std::string label = line.substr(first, colon - first);
            // A label that is itself a protein of either network is kept as a name.
            if (net1.find(label) < 0 && net2.find(label) < 0)
                start = colon + 1;
        }
        names.clear();
        for (size_t from = start; from < line.size();)
        {
            const size_t stop = std::min(line.find_first_of(" \t\r,", from), line.size());
            // Neighbouring separators give empty pieces, which are dropped: "a, b" has two names.
            if (stop > from)
                names.push_back(line.substr(from, stop - from));
            from = stop + 1;
        }
        if (names.size() < 2)
        {
            // The old value is tested, so only the first such line is remembered.
            if (!unreadable++)
                firstUnreadable = lineNo;
            continue;
        }
        // Per name, its protein in net1 and in net2 (-1: none).
        std::vector<int64_t> found[2];
        uint64_t unknown = 0;
        for (const std::string& n : names)
        {
            // OrthoMCL writes "protein(taxon)".
            const size_t paren = n.find('(');
            for (int s = 0; s < 2; ++s)
            {
                // The full name is tried first, so a protein really called "a(sc)" is found before
                // "a". A name that starts with the bracket is not shortened, as nothing would be
                // left.
                int64_t v = net[s]->find(n);
                if (v < 0 && paren != std::string::npos && paren > 0 && n.back() == ')')
                    v = net[s]->find(n.substr(0, paren));
                found[s].push_back(v);
            }
            // Counts a name that neither network has; one repeated on several lines counts each
            // time.
            unknown += found[0].back() < 0 && found[1].back() < 0;
        }
        unknownNames += unknown;
        // A pair names one protein of each network, either first; with names
        // both networks know, a protein is never its own ortholog through it.
        // A group pairs every protein of net1 in it with every one of net2.
        std::vector<std::pair<std::vector<uint32_t>, std::vector<uint32_t>>> sets;
        if (names.size() == 2)
        {
            // For "X Y" with both names in both networks this makes two sets, X with Y and Y with
            // X. A single set would also pair X with X, because sharing a number is all that
            // orthologs asks for.
            for (int first = 0; first < 2; ++first)
                if (found[0][first] >= 0 && found[1][1 - first] >= 0)
                    sets.push_back({{uint32_t(found[0][first])}, {uint32_t(found[1][1 - first])}});
        }
        else
        {
            sets.emplace_back();
            for (size_t i = 0; i < names.size(); ++i)
            {
                if (found[0][i] >= 0)
                    sets[0].first.push_back(uint32_t(found[0][i]));
                if (found[1][i] >= 0)
                    sets[0].second.push_back(uint32_t(found[1][i]));
            }
            if (sets[0].first.empty() || sets[0].second.empty())
                sets.clear();
        }
        if (sets.empty())
        {
            // Lines whose names are found in neither network end up here too, as does a pair with
            // both names in the same network only.
            ++oneSided;
            continue;
        }
        ++groups;
        for (const auto& set : sets)
        {
            // `groups` counts lines while _ids counts sets, so a two-way pair adds one to the
            // former and two to the latter.
            const uint32_t id = _ids++;
            for (int s = 0; s < 2; ++s)
                for (uint32_t v : s == 0 ? set.first : set.second)
                    if (_groups[s][v].empty() || _groups[s][v].back() != id)
                        _groups[s][v].push_back(id);
        }
    }
    // A list that matches nothing is an error; one-sided lines are given as the cause ahead of
    // unreadable ones, and an empty file gets neither.
    if (groups == 0)
    {
        error = "\"" + path + "\" holds no pair or group naming a protein of each network" +
                (oneSided ? " (" + std::to_string(oneSided) + " lines name proteins of one network or none)"
                 : unreadable ? " (line " + std::to_string(firstUnreadable) + " is not a list of two names or more)"
                              : "");
        return false;
    }
    return true;
}

// `a` must be a node index of the first network and `b` one of the second; neither is checked. The
// two ascending lists are walked together, moving on in the one with the smaller number: {0, 4}
// and {2, 4} pass 0, then 2, and meet at 4. An empty list gives false at once.
bool OrthologList::orthologs(uint32_t a, uint32_t b) const
{
    const std::vector<uint32_t>& x = _groups[0][a];
    const std::vector<uint32_t>& y = _groups[1][b];
    for (size_t i = 0, j = 0; i < x.size() && j < y.size();)
    {
        if (x[i] == y[j])
            return true;
        x[i] < y[j] ? ++i : ++j;
    }
    return false;
}

std::string OrthologList::skippedNote(const std::string& path) const
{
    std::string note;
    // Zero counts add nothing, so the note stays empty when no line or name was skipped.
    auto add = [&](uint64_t n, const std::string& what) {
        if (n)
            note += (note.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    };
    add(unreadable, (unreadable == 1 ? "line that is" : "lines that are") +
                        std::string(" not a list of two names or more (the first: line ") +
                        std::to_string(firstUnreadable) + ")");
    add(oneSided, oneSided == 1 ? "line naming proteins of one network only" : "lines naming proteins of one network only");
    add(unknownNames, unknownNames == 1 ? "name in neither network" : "names in neither network");
    return note.empty() ? note : "\"" + path + "\": skipped " + note;
}
