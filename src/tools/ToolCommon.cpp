#include "ToolCommon.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "AtomicFile.h"

void ToolCommon::say(const char* command, const std::string& text)
{
    fprintf(stderr, "kestan-tools %s: %s\n", command, text.c_str());
}

bool ToolCommon::readNetwork(const char* command, const std::string& path, const std::string& format,
                             const std::string& group, PlainNetwork& net)
{
    NetworkFormat::Kind kind = NetworkFormat::fromPath(path);
    if (!format.empty() && !NetworkFormat::fromName(format, kind))
    {
        say(command, "unknown format \"" + format + "\" (known: sif, ntw, gw, el)");
        return false;
    }
    std::string error;
    if (!net.read(path, kind, group, error))
    {
        say(command, error);
        return false;
    }
    const std::string dropped = net.droppedSummary();
    if (!dropped.empty())
        say(command, path + ": read as an undirected simple graph: " + dropped);
    return true;
}

bool ToolCommon::writeText(const char* command, const std::string& path, const std::string& text)
{
    if (path.empty())
    {
        if (fwrite(text.data(), 1, text.size(), stdout) != text.size() || fflush(stdout) != 0)
        {
            say(command, std::string("cannot write to standard output: ") + strerror(errno));
            return false;
        }
        return true;
    }
    AtomicFile file(path);
    if (!file.open(false))
    {
        say(command, "cannot write \"" + path + "\": " + strerror(errno));
        return false;
    }
    if (!file.write(text) || !file.commit())
    {
        say(command, "cannot write \"" + path + "\": " + strerror(errno));
        return false;
    }
    return true;
}
