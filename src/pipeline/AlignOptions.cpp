/*
 * Sets the defaults and checks a filled set of options, returning the first conflict found as text
 * for the user.
 */
#include "AlignOptions.h"

#include "LocalSearch.h"

const unsigned AlignOptions::kDefaultPop = 400;
const unsigned AlignOptions::kDefaultSeeds = 16;
const double AlignOptions::kDefaultRefineShare = 0.9;
const double AlignOptions::kDefaultSeqWeight = 0.435;

std::string AlignOptions::problem() const
{
    if (!bitscores.empty() && !seqsim.empty())
        return "give the sequence similarity once: --seqsim or --bitscores";
    // Negating the range test refuses NaN too, since NaN fails both comparisons; x < 0 || x > 1
    // would let it pass.
    if (!(seqWeight >= 0 && seqWeight <= 1))
        return "--seq-weight must be from 0 to 1";
    if (!(refineShare >= 0 && refineShare <= 1))
        return "--refine-share must be from 0 to 1";
    LocalSearch::Objective o;
    if (!objective.empty() && !LocalSearch::parseObjective(objective, o))
        return "--objective must be s3, ec or ics, not \"" + objective + "\"";
    return "";
}
