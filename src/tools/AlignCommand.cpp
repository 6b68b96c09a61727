/*
 * Turns the command line of the align subcommand into one pipeline run. The constructor binds each
 * option to a member, parsing fills those members, and options() translates them into the
 * AlignOptions that run() hands to the pipeline and to write(). Arguments meant for kestan take
 * another path: takeKestanOptions() cuts them off the raw argument list, so it has to come before
 * parsing, which should see only the count it returns. selected(), options() and run() read parse
 * results and make sense only afterwards.
 */
#include "AlignCommand.h"

#include <CLI/CLI.hpp>
#include <climits>
#include <string>

#include "AlignPipeline.h"
#include "BitscoreTable.h"
#include "LocalSearch.h"
#include "RunSeed.h"
#include "ToolCommon.h"

namespace
{
// One name for three uses: registering the subcommand, recognising it in the raw arguments and
// marking messages. Sharing it keeps takeKestanOptions() in step with the parser.
const char* kName = "align";
} // namespace

AlignCommand::AlignCommand(CLI::App& app)
{
    _sub = app.add_subcommand(kName, "Align two networks in one command: make kestan's inputs (graphlet "
                                     "signatures included), run the search within the time budget, complete the "
                                     "alignment on the smaller network and print its EC, ICS and S3.");
    // CLI11 keeps references to the bound members and writes to them while parsing, so this object
    // must stay at the same address from here until parsing is done.
    _sub->add_option("NET1", _o.netPath[0],
                     "First network: .sif, .ntw, .gw (LEDA), .csv, .graphml, PSI-MITAB, STRING links or else an "
                     "edge list, gzipped or not (see --format)")
        ->required();
    _sub->add_option("NET2", _o.netPath[1], "Second network, in any of the same formats")->required();
    _sub->add_option("-o,--output", _o.prefix,
                     "Write PREFIX.aln, PREFIX.html (the report page), PREFIX.course, PREFIX.state (and after kestan's "
                     "search its report PREFIX.state.txt and log PREFIX.log) and the work folder PREFIX.work "
                     "(default: the two file names, NET1-NET2)")
        ->type_name("PREFIX");
    ToolCommon::wholeNumber(_sub->add_option("--maxsecs", _o.maxSecs,
                                             "Time budget of the whole command in seconds, counting included "
                                             "(default 600; 0: no limit, until Ctrl-C)")
                                ->type_name("S"),
                            0, UINT_MAX);
    ToolCommon::wholeNumber(_sub->add_option("--threads", _o.threads,
                                             "Worker threads (default 0: one per processor this process may run "
                                             "on, within its CPU quota)")
                                ->type_name("N"),
                            0, UINT_MAX);
    // Bound to _pop and not to the options directly, because 0 there stands for "not given". The
    // range lets 0 through here; run() refuses it.
    ToolCommon::wholeNumber(_sub->add_option("--pop", _pop,
                                             "With --kestan-search: population size of kestan's search (default " +
                                                 std::to_string(AlignOptions::kDefaultPop) + ")")
                                ->type_name("N"),
                            0, UINT_MAX);
    CLI::Option* prematch = _sub->add_flag("--prematch", _prematch,
                                           "Pair proteins of the same name in advance (default: when at least half "
                                           "the proteins of the smaller network have a namesake in the other)");
    // With excludes, CLI11 rejects a command line that has both flags, so options() meets at most
    // one of them set.
    _sub->add_flag("--no-prematch", _noPrematch, "Do not pair proteins of the same name in advance")
        ->excludes(prematch);
    _sub->add_flag("--no-graphlets", _noGraphlets, "Align without graphlet signatures");
    _sub->add_option("--blast", _o.blast, "kestan's BLAST score matrix (group 1 = NET1, 2 = NET2)")->type_name("F");
    _sub->add_option("--seqsim", _o.seqsim, "Sequence similarities, each line a protein of NET1, one of NET2, a value")
        ->type_name("F");
    _sub->add_option("--bitscores", _o.bitscores,
                     "BLAST bitscores between the proteins of NET1 and NET2: BLAST's tabular output (-outfmt 6, or "
                     "three columns a b bitscore), either protein first")
        ->type_name("F");
    _sub->add_option("--seq-weight", _o.seqWeight,
                     "With --bitscores or --seqsim: the share of the sequence similarity beside the topology, from 0 "
                     "(topology only) to 1 (sequence only), in the seed alignments, kestan's pair scores and final "
                     "score, and the objective of the final alignment (default " +
                         BitscoreTable::number(AlignOptions::kDefaultSeqWeight) + ")")
        ->type_name("A")
        ->check(CLI::Range(0.0, 1.0));
    _sub->add_flag("--resume", _o.resume, "Continue the search saved in PREFIX.state");
    _sub->add_option("--seed", _o.seed,
                     "Run kestan with KESTAN_SEED=N: a repeatable search, the same on any number of threads (repeated "
                     "exactly when it ends by a round limit: --maxsecs 0 -- --maxiter R)")
        ->type_name("N")
        ->check(
            [](const std::string& text)
            {
                // The parsed number is dropped, as this only tests the text. CLI11 takes an empty
                // string from a check as acceptance and anything else as the error to show.
                uint64_t seed;
                return RunSeed::parse(text.c_str(), seed) ? std::string()
                                                          : "must be an unsigned decimal number, not \"" + text + "\"";
            },
            "");
    // Here 0 is a valid request and differs from leaving the option out, which options() passes on
    // as -1.
    ToolCommon::wholeNumber(
        _sub->add_option(
                "--seeds", _seeds,
                "Start from N seed-and-extend alignments (with --kestan-search: the rest of its population random) "
                "(default " +
                    std::to_string(AlignOptions::kDefaultSeeds) + ")")
            ->type_name("N"),
        0, UINT_MAX);
    _sub->add_flag("--no-seed", _noSeed, "Start the search from random alignments only, as kestan does");
    CLI::Option* withKestan =
        _sub->add_flag("--kestan-search", _kestanSearch,
                       "Run kestan's evolutionary search on the seed alignments before the local search, for a "
                       "share of the time (--refine-share); by default its time goes to the local search, which "
                       "did better in trials (see the README). --resume always runs it");
    _sub->add_flag("--no-kestan-search", _noKestanSearch,
                   "The local search on the seed alignments takes all the time (the default)")
        ->excludes(withKestan);
    _sub->add_option("--objective", _o.objective,
                     "The measure the alignment must raise: s3, ec or ics (default s3; ec with --bitscores or "
                     "--seqsim at a weight above 0, weighed with the sequence). The result is never worse by it "
                     "than the best start; a local search on it takes the time after the start")
        ->type_name("M")
        ->check(
            [](const std::string& text)
            {
                // Same convention as for the seed: the local value only serves the test, and a
                // returned text is the error message.
                LocalSearch::Objective o;
                return LocalSearch::parseObjective(text, o) ? std::string()
                                                            : "must be s3, ec or ics, not \"" + text + "\"";
            },
            "");
    // std::to_string writes six decimals, so 0.5 becomes 0.500000 and the first three characters
    // give 0.5 again. A default with two decimals would be cut short in the help: 0.25 would show
    // as 0.2.
    _sub->add_option("--refine-share", _o.refineShare,
                     "With --kestan-search: share of the time after the start that goes to the local search on the "
                     "objective, the rest to kestan's search (default " +
                         std::to_string(AlignOptions::kDefaultRefineShare).substr(0, 3) + ")")
        ->type_name("F")
        ->check(CLI::Range(0.0, 1.0));
    _sub->add_option("--go1", _go[0],
                     "GO annotations of NET1's proteins (GAF, gzipped or not, or two columns protein GO:term), "
                     "with --go2: the report page shows the GO terms each pair shares")
        ->type_name("FILE");
    _sub->add_option("--go2", _go[1], "GO annotations of NET2's proteins, as --go1")->type_name("FILE");
    ToolCommon::addFormatOptions(_sub, _format, _group[0], _group[1]);
    _sub->footer("Arguments after -- go to kestan unchanged, after the pipeline's own (see kestan's help).\n"
                 "Ctrl-C, SIGTERM or SIGHUP (to this program, its process group or every process of the run) ends the "
                 "run with the best alignment found so far, written as at the end (kestan's state is saved when "
                 "its search had begun); a second one ends it at once without writing.");
}

// Returns the argument count the parser should see. Any other subcommand gets its count back
// unchanged, so a -- there keeps its usual meaning.
int AlignCommand::takeKestanOptions(int argc, char** argv)
{
    if (argc < 2 || std::string(argv[1]) != kName)
        return argc;
    // Only the first -- splits the line; a later one goes to kestan with the rest. For "prog align
    // A B -- --maxiter 50", argc is 7 and the -- stands at 4, so the two arguments from 5 on are
    // stored and 4 is returned.
    for (int i = 2; i < argc; ++i)
        if (std::string(argv[i]) == "--")
        {
            _kestanOptions.assign(argv + i + 1, argv + argc);
            return i;
        }
    return argc;
}

bool AlignCommand::selected() const
{
    return _sub->parsed();
}

// Works on a copy of _o and leaves the members alone, so it gives the same result each time it is
// called after parsing.
AlignOptions AlignCommand::options() const
{
    AlignOptions o = _o;
    // Whether an option was given is asked of the parser, since the value alone can't tell a
    // default from the same number typed by the user.
    o.pop = _sub->count("--pop") ? _pop : 0;
    o.seeds = _sub->count("--seeds") ? int(_seeds) : -1;
    o.seeded = !_noSeed;
    // With neither flag the choice stays Auto, which leaves the decision to the pipeline, where
    // the networks are known.
    o.prematch = _prematch     ? AlignOptions::Prematch::Yes
                 : _noPrematch ? AlignOptions::Prematch::No
                               : AlignOptions::Prematch::Auto;
    o.graphlets = !_noGraphlets;
    o.kestanSearch = _kestanSearch && !_noKestanSearch;
    o.kestanOptions = _kestanOptions;
    return o;
}

int AlignCommand::run()
{
    // Has to be caught before options(), where a typed 0 would look the same as no --pop at all
    // and silently give the default.
    if (_sub->count("--pop") && _pop == 0)
    {
        ToolCommon::say(kName, "--pop must be at least 1");
        return 1;
    }
    // Taken once, so that the pipeline and write() work from the same settings.
    const AlignOptions o = options();
    PlainNetwork net[2];
    // Index 0 is NET1 and 1 is NET2 throughout: path, group and network go together by k. The
    // first network that can't be read ends the command with status 1.
    for (int k = 0; k < 2; ++k)
        if (!ToolCommon::readNetwork(kName, o.netPath[k], _format, _group[k], net[k]))
            return 1;
    // Read before the run, so that a bad file is said at once.
    GoAnnotations go[2];
    // Comes after the networks because it is given them along with the annotation paths.
    if (!ToolCommon::readGo(kName, _go, net, go))
        return 1;
    const AlignResult result = AlignPipeline::run(net[0], net[1], o);
    // Without --go1 a null pointer is passed in place of the annotations. Otherwise write() gets
    // the local array, which lives only until this function returns.
    return write(result, o, net[0], net[1], _go[0].empty() ? nullptr : go);
}
