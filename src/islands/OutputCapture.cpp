/*
 * Swaps descriptor 1 under stdio: begin points it at a temporary file and keeps a duplicate of the
 * old output, tail reads the file back, and either restore or silence ends the capture. Each swap
 * flushes stdout first, so buffered text lands where it was meant to go.
 */
#include "OutputCapture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

OutputCapture::~OutputCapture()
{
    restore();
}

bool OutputCapture::begin()
{
    if (_file >= 0)
        return true;
    const char* dir = getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/kestan-islands-out-XXXXXX";
    const int fd = mkstemp(&name[0]);
    if (fd < 0)
        return false;
    // The file lives on without a name until its last descriptor closes, so nothing is left behind
    // even after a crash.
    unlink(name.c_str());
    fflush(stdout);
    _saved = dup(STDOUT_FILENO);
    if (_saved < 0 || dup2(fd, STDOUT_FILENO) < 0)
    {
        if (_saved >= 0)
            close(_saved);
        _saved = -1;
        close(fd);
        return false;
    }
    _file = fd;
    return true;
}

std::string OutputCapture::tail(size_t max)
{
    if (_file < 0)
        return std::string();
    fflush(stdout);
    struct stat st;
    if (fstat(_file, &st) != 0)
        return std::string();
    const size_t size = size_t(st.st_size);
    // One byte more than asked for tells whether the first line is whole.
    const size_t from = size > max ? size - max - 1 : 0;
    std::string text(size - from, '\0');
    size_t got = 0;
    while (got < text.size())
    {
        // Descriptor 1 shares this file's offset, and pread leaves it alone, so later output still
        // goes to the end.
        const ssize_t n = pread(_file, &text[got], text.size() - got, off_t(from + got));
        if (n <= 0)
            break;
        got += size_t(n);
    }
    text.resize(got);
    if (size > max)
    {
        const size_t nl = text.find('\n');
        text.erase(0, nl == std::string::npos ? text.size() : nl + 1);
    }
    return text;
}

void OutputCapture::silence()
{
    fflush(stdout);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0)
    {
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    if (_file >= 0)
        close(_file);
    _file = -1;
    if (_saved >= 0)
        close(_saved);
    // With no saved output left, a later restore, the destructor's included, does nothing.
    _saved = -1;
}

void OutputCapture::restore()
{
    if (_saved < 0)
        return;
    fflush(stdout);
    dup2(_saved, STDOUT_FILENO);
    close(_saved);
    _saved = -1;
    if (_file >= 0)
        close(_file);
    _file = -1;
}
