#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ProgressBar.h"
#include "ProteinHolder.h"
#include "TextUtils.h"
#include "UserSettings.h"

namespace {

inline bool isBlank(char c)
{
    // The C locale's white space.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Buffered reader for the BLAST text: tokens for the size and the name list,
// then whole lines for the rows. The text can be hundreds of megabytes, so it
// is read in large chunks and lines are handed out in place.
class BlastTextReader
{
public:
    // The chunk never exceeds 1 MiB, nor (much) the file itself.
    BlastTextReader(FILE* f, uint64_t fileSize)
        : _f(f), _buf(size_t(fileSize < (uint64_t(1) << 20) ? fileSize + 16 : uint64_t(1) << 20))
    {
    }

    // Next token, skipping white space (line breaks included). False at the end.
    bool token(std::string& out)
    {
        out.clear();
        int c;
        while ((c = _peek()) >= 0 && isBlank(char(c)))
            ++_pos;
        if (c < 0)
            return false;
        while ((c = _peek()) >= 0 && !isBlank(char(c)))
        {
            out += char(c);
            ++_pos;
        }
        return true;
    }

    // Rest of the current line without its line feed; valid until the next
    // call. False only at the end of the file with nothing left.
    bool line(const char*& begin, size_t& length)
    {
        size_t scanned = _pos;
        for (;;)
        {
            const char* nl = static_cast<const char*>(memchr(_buf.data() + scanned, '\n', _end - scanned));
            if (nl)
            {
                begin = _buf.data() + _pos;
                length = size_t(nl - begin);
                _pos += length + 1;
                return true;
            }
            scanned = _end;
            size_t before = _pos;
            if (!_fill())
            {
                if (_pos == _end)
                    return false;
                begin = _buf.data() + _pos;
                length = _end - _pos;
                _pos = _end;
                return true;
            }
            scanned -= before - _pos;  // the buffer was compacted
        }
    }

private:
    int _peek()
    {
        if (_pos == _end && !_fill())
            return -1;
        return (unsigned char)_buf[_pos];
    }

    // Moves the unread rest to the front, grows the buffer when a single line
    // fills it, and appends more of the file. False when nothing more came.
    bool _fill()
    {
        if (_eof)
            return false;
        if (_pos > 0)
        {
            memmove(_buf.data(), _buf.data() + _pos, _end - _pos);
            _end -= _pos;
            _pos = 0;
        }
        if (_end == _buf.size())
            _buf.resize(_buf.size() * 2);
        size_t got = fread(_buf.data() + _end, 1, _buf.size() - _end, _f);
        if (got == 0)
        {
            _eof = true;
            return false;
        }
        _end += got;
        return true;
    }

    FILE* _f;
    std::vector<char> _buf;
    size_t _pos = 0;
    size_t _end = 0;
    bool _eof = false;
};

// Unsigned decimal token as a whole; false when it is anything else.
bool parseUnsigned(const std::string& tok, uint32_t& out)
{
    const char* first = tok.data();
    const char* last = first + tok.size();
    if (first != last && *first == '+')
        ++first;
    auto r = std::from_chars(first, last, out);
    return r.ec == std::errc() && r.ptr == last;
}

const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Plain decimals of up to 15 digits without exponent, the bulk of a score
// table. Mantissa and power of ten are exact doubles, so one division rounds
// correctly and the result equals from_chars bit for bit. Anything else
// returns false without consuming and goes the general way.
inline bool parseSimpleDecimal(const char*& p, const char* end, double& out)
{
    const char* s = p;
    bool negative = false;
    if (s < end && (*s == '-' || *s == '+'))
        negative = *s++ == '-';
    uint64_t mantissa = 0;
    int digits = 0, fraction = 0;
    while (s < end && isDigit(*s))
    {
        mantissa = mantissa * 10 + uint64_t(*s++ - '0');
        ++digits;
    }
    if (s < end && *s == '.')
    {
        ++s;
        while (s < end && isDigit(*s))
        {
            mantissa = mantissa * 10 + uint64_t(*s++ - '0');
            ++digits;
            ++fraction;
        }
    }
    if (digits == 0 || digits > 15 || (s < end && (*s == 'e' || *s == 'E')))
        return false;
    double v = fraction ? double(mantissa) / kPow10[fraction] : double(mantissa);
    out = negative ? -v : v;
    p = s;
    return true;
}

// One score from [p, end), after optional white space; p moves past it.
// Decimal or exponent notation with an optional sign; no inf, nan or hex.
// An underflowing value reads as what strtod makes of it (0 or subnormal),
// an overflowing one is not a readable score.
inline bool parseScore(const char*& p, const char* end, double& out)
{
    while (p < end && isBlank(*p))
        ++p;
    const char* s = p;
    const char* digits = s;
    if (s < end && *s == '+')
        digits = ++s;  // from_chars takes no plus sign
    else if (s < end && *s == '-')
        digits = s + 1;
    if (digits == end || !(isDigit(*digits) || *digits == '.'))
        return false;
    if (parseSimpleDecimal(p, end, out))
        return true;
    auto r = std::from_chars(s, end, out);
    if (r.ec == std::errc::invalid_argument)
        return false;
    if (r.ec == std::errc::result_out_of_range)
    {
        std::string text(s, r.ptr);
        double v = strtod(text.c_str(), nullptr);
        if (std::isinf(v))
            return false;
        out = v;
    }
    p = r.ptr;
    return true;
}

}  // namespace

bool ProteinHolder::_ReadBLASTMatrixBin(const std::string& path)
{
    return blastMatrix.readFromFile(path + ".bin");
}

bool ProteinHolder::_WriteBLASTMatrixBin(const std::string& path)
{
    if (settings.noWorkfiles)
        return false;
    return blastMatrix.writeToFile(path + ".bin", true);
}

bool ProteinHolder::ReadBLASTMatrix(const std::string& path, bool useCache)
{
    blastLoaded = true;

    FILE* f = fopen(path.c_str(), "r");
    if (!f)
    {
        printf("ReadBLASTMatrix ERROR: File not found: %s\n", path.c_str());
        return false;
    }
    struct FileCloser
    {
        FILE* f;
        ~FileCloser() { fclose(f); }
    } closer{f};

    // The size of a regular file bounds the table its text can hold; a pipe's
    // size is unknown.
    struct stat st;
    const bool sized = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
    const uint64_t fileSize = sized ? uint64_t(st.st_size) : UINT64_MAX;
    BlastTextReader reader(f, fileSize);
    std::string tok;
    uint32_t H = 0, W = 0;
    // As with stream extraction, once a size cannot be read the other stays 0.
    if (reader.token(tok) && parseUnsigned(tok, H))
    {
        if (!(reader.token(tok) && parseUnsigned(tok, W)))
            W = 0;
    }
    else
        H = 0;
    printf("ReadBLASTMatrix: w = %u, h = %u\n", W, H);
    if (H == 0 || W == 0)
        return false;

    uint64_t listed = uint64_t(H) + W;
    unsigned good = 0, fails = 0;
    std::string name;
    for (uint64_t i = 0; i < listed; ++i)
    {
        if (!reader.token(tok) || !reader.token(name))
        {
            printf("ReadBLASTMatrix ERROR: name list ends after %llu of %llu entries\n", (unsigned long long)i,
                   (unsigned long long)listed);
            return false;
        }
        uint32_t groupNo = 0;
        if (!parseUnsigned(tok, groupNo) || (groupNo != 1 && groupNo != 2))
        {
            printf("ReadBLASTMatrix ERROR: invalid group number '%s' in entry %llu (expected 1 or 2)\n",
                   tok.c_str(), (unsigned long long)i + 1);
            return false;
        }
        uint32_t group = groupNo - 1;
        fixProteinName(name);
        ProteinNode* node = Get(group, name, true);
        blastNodes[group].push_back(node);
        if (node)
        {
            ++good;
            node->blastIndex = uint32_t(blastNodes[group].size() - 1);
        }
        else
            ++fails;
    }

    printf("ReadBLASTMatrix: %u good, %u fails\n", good, fails);
    printf("ReadBLASTMatrix: Loading Matrix (%u entries)...\n", H * W);

    if (!(useCache && _ReadBLASTMatrixBin(path)))
    {
        // Every score takes at least a digit and a separator, so a table of more
        // than half the file size cannot be in it. Such a text is still parsed,
        // for the message of the line where it fails, but into nothing: a
        // damaged size must not make us allocate what it claims.
        const bool fits = uint64_t(H) * W <= fileSize / 2;
        if (fits)
            blastMatrix.resize(W, H);
        else
            blastMatrix.clear();
        puts("ReadBLASTMatrix: Reading text (may take a while)...");
        ProgressBar bar(H);
        double sink;
        double* row = fits ? blastMatrix.data.data() : nullptr;
        for (uint32_t r = 0; r < H; ++r, row += fits ? W : 0)
        {
            const char* text;
            size_t length;
            bool got = reader.line(text, length);
            for (;;)
            {
                if (!got)
                {
                    printf("ReadBLASTMatrix - not enough lines (%u of %u)\n", r, H);
                    return false;
                }
                while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n'))
                    --length;
                if (r != 0 || length != 0)
                    break;
                got = reader.line(text, length);
            }
            const char* p = text;
            const char* end = text + length;
            for (uint32_t c = 0; c < W; ++c)
            {
                if (!parseScore(p, end, fits ? row[c] : sink))
                {
                    printf("ReadBLASTMatrix - matrix line %u too short (%u of %u)\n", r, c, W);
                    return false;
                }
            }
            bar.Step(false);
        }
        if (useCache && fits)
            _WriteBLASTMatrixBin(path);
    }

    puts("ReadBLASTMatrix: ... Done!");
    return fails == 0;
}
