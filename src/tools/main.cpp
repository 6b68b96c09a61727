// kestan-tools: finds the subcommand and hands over to it.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "AlignCommand.h"
#include "GraphletsCommand.h"

int main(int argc, char** argv)
{
    CLI::App app("Companion tools of the kestan network aligner.", "kestan-tools");
    app.set_version_flag("--version", std::string("kestan-tools ") + KESTAN_VERSION);
    app.require_subcommand(1);
    GraphletsCommand graphlets(app);
    AlignCommand align(app);
    argc = align.takeKestanOptions(argc, argv);
    if (argc > 1 && argv[1][0] != '-')
    {
        std::string known;
        bool found = false;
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
    return align.run();
}
