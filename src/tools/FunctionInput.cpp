/*
 * Connects the options for GO annotations and orthologs with the files behind them and the
 * measures they give. addOptions binds the option values to the private strings, so load makes
 * sense only after the command line is parsed. load then checks the combination and fills go and
 * orthologs against the two networks, and measure reads these for an alignment. A part whose files
 * were not given is skipped in both.
 */
#include "FunctionInput.h"

#include <CLI/CLI.hpp>

#include "ToolCommon.h"

void FunctionInput::addOptions(CLI::App* sub, const std::string& goWhat)
{
    sub->add_option("--go1", _goFile[0],
                                       "GO annotations of NET1's proteins (GAF 2.1/2.2 or 'protein GO:term' lines, "
                                       "gzipped or not); with --go2: " + goWhat)
        ->type_name("FILE");
    sub->add_option("--go2", _goFile[1], "GO annotations of NET2's proteins, as --go1")->type_name("FILE");
    sub->add_option("--go-evidence", _evidence,
                    "Leave out GAF rows of these evidence codes, e.g. IEA or IEA,ISS (two-column files have none)")
        ->type_name("CODES");
    sub->add_option("--orthologs", _orthologFile,
                    "Known orthologs: a pair per line, or an ortholog group per line (names of both networks, "
                    "an optional leading 'label:'); gives the share of the aligned pairs they name")
        ->type_name("FILE");
}

bool FunctionInput::load(const char* command, const PlainNetwork* net)
{
    // The two tests differ exactly when one file is given without the other. Past this check
    // withGo(), which looks at --go1 alone, answers for both files.
    if (_goFile[0].empty() != _goFile[1].empty())
    {
        ToolCommon::say(command, "--go1 and --go2 go together: the shared terms need both networks' annotations");
        return false;
    }
    if (!_evidence.empty() && !withGo())
    {
        ToolCommon::say(command, "--go-evidence needs --go1 and --go2");
        return false;
    }
    std::vector<std::string> codes;
    if (!_evidence.empty())
    {
        std::string error;
        if (!GoAnnotations::evidenceCodes(_evidence, codes, error))
        {
            ToolCommon::say(command, "--go-evidence: " + error);
            return false;
        }
    }
    for (int g = 0; g < 2 && withGo(); ++g)
    {
        std::string error;
        // The codes go in before read(), so they are in place while the rows are parsed.
        go[g].excludedEvidence = codes;
        if (!go[g].read(_goFile[g], net[g], error))
        {
            ToolCommon::say(command, error);
            return false;
        }
        if (!go[g].skippedNote(_goFile[g]).empty())
            ToolCommon::say(command, go[g].skippedNote(_goFile[g]));
    }
    if (withOrthologs())
    {
        std::string error;
        if (!orthologs.read(_orthologFile, net[0], net[1], error))
        {
            ToolCommon::say(command, error);
            return false;
        }
        if (!orthologs.skippedNote(_orthologFile).empty())
            ToolCommon::say(command, orthologs.skippedNote(_orthologFile));
    }
    return true;
}

FunctionMeasures FunctionInput::measure(const std::vector<uint32_t>& map, bool sIsNet1) const
{
    FunctionMeasures m;
    // go[0] belongs to NET1 and go[1] to NET2, but the map runs from S to L. With sIsNet1 false,
    // go[1] is therefore passed first.
    if (withGo())
        m = FunctionMeasures::ofGo(map, go[sIsNet1 ? 0 : 1], go[sIsNet1 ? 1 : 0]);
    // This comes second because the assignment from ofGo replaces m as a whole and would wipe out
    // ortholog figures added earlier.
    if (withOrthologs())
        m.addOrthologs(map, orthologs, sIsNet1);
    return m;
}
