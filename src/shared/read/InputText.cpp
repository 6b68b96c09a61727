/*
 * Turns raw bytes into the get area of a std::streambuf. They flow from _Fill, which reads into
 * _raw, through _Decode, which copies or inflates them, and _Filter, which settles line ends and
 * looks for NUL bytes, into _head during open and into _buf afterwards. open must succeed before
 * anything is read; underflow then hands out _head once and decodes further text on demand. A
 * failure met while streaming looks like an early end of the text, so a caller has to look at
 * error() when the stream runs out.
 */
#include "InputText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

const std::string InputText::kGzip = "gzip", InputText::kNone;

namespace
{
const size_t kChunk = 1 << 16;

bool startsWith(const unsigned char* p, size_t n, const char* magic, size_t m)
{
    return n >= m && memcmp(p, magic, m) == 0;
}

// Formats whose first bytes are plain enough to name them rather than call
// the file binary junk.
const char* otherCompression(const unsigned char* p, size_t n, const char*& tool)
{
    // The comma operator sets `tool` first and then returns the second string, the name of the
    // format.
    if (startsWith(p, n, "BZh", 3) && n > 3 && p[3] >= '1' && p[3] <= '9')
        return tool = "bunzip2", "bzip2";
    // The literal is split because "\xFD7" would be read as one longer hex escape; the length 6
    // takes in the NUL byte.
    if (startsWith(p, n, "\xFD" "7zXZ\0", 6))
        return tool = "unxz", "xz";
    if (startsWith(p, n, "\x28\xB5\x2F\xFD", 4))
        return tool = "unzstd", "zstd";
    if (startsWith(p, n, "PK\x03\x04", 4))
        return tool = "unzip", "a zip archive";
    if (startsWith(p, n, "7z\xBC\xAF\x27\x1C", 6))
        return tool = "7z x", "a 7-Zip archive";
    if (startsWith(p, n, "\x1F\x9D", 2))
        return tool = "uncompress", "compress (.Z)";
    return nullptr;
}

bool isControl(unsigned char c)
{
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') || c == 0x7F;
}

// Bytes that are control characters or not part of a well-formed UTF-8
// sequence. A name may hold one now and then (export writes them as U+FFFD);
// binary data is full of them.
size_t oddBytes(const std::string& text)
{
    size_t odd = 0;
    for (size_t i = 0; i < text.size();)
    {
        const unsigned char c = (unsigned char)text[i];
        if (c < 0x80)
        {
            odd += isControl(c);
            ++i;
            continue;
        }
        // The lead byte gives the sequence length; 0x80 to 0xC1 and 0xF5 upwards cannot start one
        // and give 0. A bad sequence counts one byte and moves on by one, so the scan finds the
        // next good character by itself. A character cut off at the end of the text counts as odd
        // too.
        const size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        bool ok = len > 0 && i + len <= text.size();
        for (size_t k = 1; ok && k < len; ++k)
            ok = ((unsigned char)text[i + k] & 0xC0) == 0x80;
        if (ok)
            i += len;
        else
            ++odd, ++i;
    }
    return odd;
}
} // namespace

InputText::~InputText()
{
    if (_zInit)
        inflateEnd(&_z);
    if (_fd >= 0)
        close(_fd);
}

void InputText::_Fail(const std::string& why)
{
    // The first reason stays, since later failures may just follow from it.
    if (_error.empty())
        _error = "\"" + _path + "\" " + why;
    _end = true;
}

bool InputText::_Fill()
{
    // Tested before the unread bytes, so _rawEnd may be set only when _raw holds nothing more to
    // hand out.
    if (_rawEnd)
        return false;
    if (_rawPos < _rawLen)
        return true;
    ssize_t got;
    do
        got = ::read(_fd, _raw.data(), _raw.size());
    while (got < 0 && errno == EINTR);
    if (got < 0)
    {
        _Fail(std::string("cannot be read: ") + strerror(errno));
        _rawEnd = true;
        return false;
    }
    _rawPos = 0;
    _rawLen = size_t(got);
    if (got == 0)
        _rawEnd = true;
    return got > 0;
}

bool InputText::open(const std::string& path, std::string& error)
{
    _path = path;
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
    {
        error = "cannot read \"" + path + "\": " + strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode))
    {
        error = "cannot read \"" + path + "\": " + strerror(EISDIR);
        return false;
    }
    _fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (_fd < 0)
    {
        error = "cannot read \"" + path + "\": " + strerror(errno);
        return false;
    }
    _raw.resize(kChunk);
    // Enough first bytes to tell the compression, even from a pipe.
    size_t have = 0;
    // A pipe may deliver fewer bytes per read than asked for, so reading goes on until the longest
    // signature (6 bytes) is covered or the input ends.
    while (have < 8)
    {
        ssize_t got = ::read(_fd, _raw.data() + have, _raw.size() - have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            error = "cannot read \"" + path + "\": " + strerror(errno);
            return false;
        }
        if (got == 0)
        {
            // With 5 bytes in hand, say, _rawEnd must stay false, or _Fill would refuse them; a
            // later _Fill meets the end again and sets it then.
            _rawEnd = have == 0;
            break;
        }
        have += size_t(got);
    }
    _rawLen = have;
    const unsigned char* p = _raw.data();
    const char* tool = nullptr;
    if (const char* kind = otherCompression(p, have, tool))
    {
        // Kinds that begin with the article "a" are whole phrases; the others get "-compressed"
        // attached.
        error = "\"" + path + "\" is " + kind + (kind[0] == 'a' ? "" : "-compressed") +
                "; kestan-tools reads gzip-compressed files only: unpack it first (" + tool + ")";
        return false;
    }
    if (startsWith(p, have, "\x1F\x8B", 2))
    {
        _gzip = true;
        // 15 is zlib's largest window and the added 16 makes it expect a gzip header and trailer
        // instead of a zlib one.
        if (inflateInit2(&_z, 15 + 16) != Z_OK)
        {
            error = "\"" + path + "\": cannot start gzip decompression";
            return false;
        }
        _zInit = true;
    }

    std::string first;
    // One step can append up to 64 KiB, so `first` may end up longer than kChunk.
    while (first.size() < kChunk && _Decode(first))
    {
    }
    if (!_error.empty())
    {
        error = _error;
        return false;
    }
    const unsigned char* d = reinterpret_cast<const unsigned char*>(first.data());
    if (_gzip && startsWith(d, first.size(), "\x1F\x8B", 2))
    {
        error = "\"" + path + "\" is gzip-compressed twice: decompress it once (gunzip) and read it again";
        return false;
    }
    // Must come before _Filter: ASCII characters in UTF-16 carry NUL bytes, which would be
    // reported as binary data.
    if (startsWith(d, first.size(), "\xFF\xFE", 2) || startsWith(d, first.size(), "\xFE\xFF", 2))
    {
        error = "\"" + path + "\" is UTF-16 text; save it as UTF-8 (or plain ASCII) and read it again";
        return false;
    }
    if (startsWith(d, first.size(), "\xEF\xBB\xBF", 3))
    {
        _bom = true;
        first.erase(0, 3);
    }
    // _end is true here only if the whole input has been decoded; otherwise a CR at the very end
    // of `first` waits for the next chunk.
    _Filter(first, _head, _end);
    if (!_error.empty())
    {
        error = _error;
        return false;
    }
    const size_t odd = oddBytes(_head);
    // Of 1000 bytes, 250 odd ones still pass and 251 do not. An empty file passes, as 0 is not
    // greater than 0.
    if (odd * 4 > _head.size())
    {
        error = "\"" + path + "\" is no text (" + std::to_string(odd) + " of its first " +
                std::to_string(_head.size()) + " bytes are control characters or no UTF-8): it is no network file";
        return false;
    }
    return true;
}

bool InputText::_Decode(std::string& out)
{
    if (_end)
        return false;
    if (!_gzip)
    {
        if (!_Fill())
        {
            _end = true;
            return false;
        }
        out.append(reinterpret_cast<const char*>(_raw.data() + _rawPos), _rawLen - _rawPos);
        _rawPos = _rawLen;
        return true;
    }
    if (_memberDone)
    {
        // Concatenated gzip files are one text, as gunzip reads them.
        if (!_Fill())
        {
            _end = true;
            return false;
        }
        // One byte is enough to refuse trailing padding or junk; inflate checks the rest of the
        // header.
        if (_raw[_rawPos] != 0x1F)
        {
            _Fail("has bytes after its gzip data that are not gzip data");
            return false;
        }
        inflateReset(&_z);
        _memberDone = false;
    }
    // The member has not reached its trailer here, so running out of raw bytes means that the file
    // is truncated.
    if (!_Fill())
    {
        _Fail("ends inside its gzip data (cut short?)");
        return false;
    }
    char buf[kChunk];
    _z.next_in = _raw.data() + _rawPos;
    _z.avail_in = unsigned(_rawLen - _rawPos);
    _z.next_out = reinterpret_cast<unsigned char*>(buf);
    _z.avail_out = sizeof buf;
    const int r = inflate(&_z, Z_NO_FLUSH);
    // inflate may leave input unread when `buf` is full or the member ends; those bytes are kept
    // for the next call.
    _rawPos = _rawLen - _z.avail_in;
    out.append(buf, sizeof buf - _z.avail_out);
    // Z_BUF_ERROR only means that no progress was possible with this input, so the next call
    // brings more.
    if (r == Z_STREAM_END)
        _memberDone = true;
    else if (r != Z_OK && r != Z_BUF_ERROR)
    {
        _Fail(std::string("holds damaged gzip data (") + (_z.msg ? _z.msg : "inflate error " + std::to_string(r)) +
              ")");
        // Text inflated before the damage is still passed on; _end, set by _Fail, stops the
        // following call.
        return !out.empty();
    }
    return true;
}

void InputText::_Filter(const std::string& in, std::string& out, bool last)
{
    out.reserve(out.size() + in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        const unsigned char c = (unsigned char)in[i];
        // A CR is held back until the next byte is known, even across chunks: "a\r" then "\nb"
        // gives "a\nb" and counts as one CRLF, while "a\rb" counts as a lone CR.
        if (_pendingCR)
        {
            _pendingCR = false;
            out += '\n';
            ++_line;
            if (c == '\n')
            {
                ++_crlf;
                continue;
            }
            ++_crOnly;
        }
        if (c == '\r')
        {
            _pendingCR = true;
            continue;
        }
        if (c == 0)
        {
            _Fail("line " + std::to_string(_line) +
                  ": holds a NUL byte, which no text has: it is no network file (binary or damaged data)");
            return;
        }
        if (c == '\n')
            ++_line;
        out += char(c);
    }
    // No byte follows to settle the CR, so it becomes a line end of its own.
    if (last && _pendingCR)
    {
        _pendingCR = false;
        ++_crOnly;
        out += '\n';
    }
}

std::streambuf::int_type InputText::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    // The get area points straight into _head, which therefore must not change while it is being
    // read.
    if (!_headServed)
    {
        _headServed = true;
        if (!_head.empty())
        {
            setg(&_head[0], &_head[0], &_head[0] + _head.size());
            return traits_type::to_int_type(_head[0]);
        }
    }
    _buf.clear();
    std::string raw;
    // A step can yield no text, for example a gzip header alone or a single CR, and an empty get
    // area would be taken for the end.
    while (_buf.empty() && _error.empty())
    {
        raw.clear();
        const bool more = _Decode(raw);
        _Filter(raw, _buf, !more);
        if (!more)
            break;
    }
    if (_buf.empty())
        return traits_type::eof();
    setg(&_buf[0], &_buf[0], &_buf[0] + _buf.size());
    return traits_type::to_int_type(_buf[0]);
}

std::string InputText::rest()
{
    std::string all;
    while (underflow() != traits_type::eof())
    {
        // Starts at gptr(), so a partly read buffer adds just its unread part; the setg then marks
        // it as used up, without which underflow would return the same bytes forever.
        all.append(gptr(), egptr());
        setg(eback(), egptr(), egptr());
    }
    return all;
}
