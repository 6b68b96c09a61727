/*
 * Turns console bytes into finished lines, carrying the unfinished line and the carriage-return
 * flag from one feed() to the next, so that a cut between two pieces changes nothing.
 */
#include "ConsoleLines.h"

#include <fstream>
#include <sstream>

#include "AtomicFile.h"

void ConsoleLines::feed(const char* data, size_t size, std::string& out)
{
    for (size_t i = 0; i < size; ++i)
    {
        const char c = data[i];
        if (c == '\n')
        {
            out += _line;
            out += '\n';
            _line.clear();
            _over = false;
        }
        else if (c == '\r')
            _over = true;
        else
        {
            // Cleared only once another character follows: "10%\r20%\n" gives "20%", while
            // "done\r\n" still gives "done".
            if (_over)
                _line.clear();
            _over = false;
            _line += c;
        }
    }
}

void ConsoleLines::finish(std::string& out)
{
    out += _line;
    _line.clear();
    _over = false;
}

bool ConsoleLines::tidyFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream raw;
    raw << in.rdbuf();
    if (in.bad())
        return false;
    const std::string text = raw.str();
    // Without a carriage return the text would come out unchanged, so the file is not rewritten.
    if (text.find('\r') == std::string::npos)
        return true;
    ConsoleLines lines;
    std::string tidy;
    lines.feed(text, tidy);
    lines.finish(tidy);
    AtomicFile file(path);
    return file.open(false) && file.write(tidy) && file.commit();
}
