/*
 * Translates between the objective's measures and their text forms, for reading an option and for
 * labelling output.
 */
#include "AlignmentObjective.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

// On an unknown name it returns false and leaves measure as it was.
bool AlignmentObjective::parse(const std::string& text, Measure& measure)
{
    std::string t = text;
    // Taking unsigned char keeps bytes above 127 from reaching tolower as negative values.
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (t == "s3")
        measure = Measure::S3;
    else if (t == "ec")
        measure = Measure::EC;
    else if (t == "ics")
        measure = Measure::ICS;
    else
        return false;
    return true;
}

const char* AlignmentObjective::name(Measure measure)
{
    switch (measure)
    {
    case Measure::EC:
        return "EC";
    case Measure::ICS:
        return "ICS";
    default:
        return "S3";
    }
}

std::string AlignmentObjective::name() const
{
    if (_weight == 0)
        return name(_measure);
    char text[64];
    snprintf(text, sizeof(text), "%.3f %s + %.3f SEQ", 1 - _weight, name(_measure), _weight);
    return text;
}
