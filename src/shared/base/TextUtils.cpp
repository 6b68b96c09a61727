/*
 * Edits strings in place, splits them at a blank and formats the local time.
 */
#include "TextUtils.h"

#include <cctype>
#include <cstdio>
#include <ctime>

void fixProteinName(std::string& name)
{
    size_t bar = name.find('|');
    if (bar != std::string::npos)
        name.erase(bar);
}

void chompNewline(std::string& line)
{
    size_t n = line.size();
    while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n'))
        --n;
    line.resize(n);
}

bool splitString(const std::string& text, std::string& first, std::string& rest)
{
    size_t blank = text.find(' ');
    if (blank == std::string::npos)
        return false;
    // Only the first blank splits: "a b c" gives "a" and "b c". text must not be the same object
    // as first, which is overwritten before rest is cut.
    first = text.substr(0, blank);
    rest = text.substr(blank + 1);
    return true;
}

void strToLower(std::string& text)
{
    // The cast matters: tolower is undefined for negative values other than EOF.
    for (char& c : text)
        c = char(tolower((unsigned char)c));
}

std::string generateTimestampStr()
{
    time_t now = time(nullptr);
    struct tm lt;
    localtime_r(&now, &lt);
    char buf[64];
    snprintf(buf, sizeof(buf), "%04d-%02d-%02d_%02d-%02d-%02d", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday,
             lt.tm_hour, lt.tm_min, lt.tm_sec);
    return buf;
}
