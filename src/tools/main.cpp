// kestan-tools: finds the subcommand and hands over to it.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "AlignCommand.h"
#include "CheckCommand.h"
#include "ConvertCommand.h"
#include "EvalCommand.h"
#include "ExportCommand.h"
#include "GraphletsCommand.h"
#include "PairsCommand.h"
#include "PlotCommand.h"
#include "ReportCommand.h"
#include "SeedCommand.h"

// Builds the ten command objects on one CLI11 app, parses the command line and runs the command
// that was picked. Each object gets the app in its constructor and is asked through selected()
// after the parse, so the constructors must come first. A usage error ends with status 2, help and
// version with 0, and otherwise run() of the chosen command gives the exit status.
int main(int argc, char** argv)
{
    CLI::App app("Companion tools of the kestan network aligner.", "kestan-tools");
    app.set_version_flag("--version", std::string("kestan-tools ") + KESTAN_VERSION);
    app.require_subcommand(1);
    GraphletsCommand graphlets(app);
    AlignCommand align(app);
    SeedCommand seed(app);
    EvalCommand eval(app);
    PairsCommand pairs(app);
    ConvertCommand convert(app);
    CheckCommand check(app);
    PlotCommand plot(app);
    ReportCommand report(app);
    ExportCommand exporter(app);
    // The returned count replaces argc, so the name check and the parser below work on what this
    // call leaves.
    argc = align.takeKestanOptions(argc, argv);
    if (argc > 1 && argv[1][0] != '-')
    {
        std::string known;
        bool found = false;
        // Without a filter, CLI11 lists just the subcommands already parsed, which before parse()
        // are none.
        for (const CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; }))
        {
            known += (known.empty() ? "" : ", ") + sub->get_name();
            found = found || sub->check_name(argv[1]);
        }
        if (!found)
        {
            fprintf(stderr,
                    "kestan-tools: unknown subcommand \"%s\" (known: %s)\nRun with --help for more information.\n",
                    argv[1], known.c_str());
            return 2;
        }
    }
    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::ParseError& e)
    {
        // Help and version end well; every other parse error is a usage error.
        return app.exit(e) == 0 ? 0 : 2;
    }
    if (graphlets.selected())
        return graphlets.run();
    if (seed.selected())
        return seed.run();
    if (eval.selected())
        return eval.run();
    if (pairs.selected())
        return pairs.run();
    if (convert.selected())
        return convert.run();
    if (check.selected())
        return check.run();
    if (plot.selected())
        return plot.run();
    if (report.selected())
        return report.run();
    if (exporter.selected())
        return exporter.run();
    // One subcommand is required and the nine others are ruled out above, so this is align.
    return align.run();
}
