#include "Matrix.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>

#include <lzf.h>

#include "Adler32.h"
#include "AtomicFile.h"

namespace
{

const uint32_t kMagic = 0x2E4D5458; // "XTM." in the file
const uint32_t kFlagCompressed = 1;
const size_t kHeaderSize = 7 * 4;

// One LZF back reference takes 3 input bytes and yields at most 7 + 255 + 2 =
// 264 bytes, so no block expands by more than 88 times its own size.
const uint64_t kLzfMaxExpansion = 88;

struct Header
{
    uint32_t magic;
    uint32_t flags;
    uint32_t elementSize;
    uint32_t payloadSize;
    uint32_t width;
    uint32_t height;
    uint32_t checksum;
};

void _Put32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

uint32_t _Get32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void _EncodeHeader(const Header& h, unsigned char* out)
{
    const uint32_t fields[7] = {h.magic, h.flags, h.elementSize, h.payloadSize, h.width, h.height, h.checksum};
    for (int i = 0; i < 7; ++i)
        _Put32(out + 4 * i, fields[i]);
}

Header _DecodeHeader(const unsigned char* in)
{
    Header h;
    h.magic = _Get32(in);
    h.flags = _Get32(in + 4);
    h.elementSize = _Get32(in + 8);
    h.payloadSize = _Get32(in + 12);
    h.width = _Get32(in + 16);
    h.height = _Get32(in + 20);
    h.checksum = _Get32(in + 24);
    return h;
}

// Bytes left after the current position, or UINT64_MAX when the file's size is
// unknown (not a regular file).
uint64_t _BytesLeft(FILE* f)
{
    struct stat st;
    long pos = ftell(f);
    if (pos < 0 || fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))
        return UINT64_MAX;
    return uint64_t(st.st_size) > uint64_t(pos) ? uint64_t(st.st_size) - uint64_t(pos) : 0;
}

} // namespace

template <typename T> bool Matrix<T>::writeToFile(const std::string& path, bool compress) const
{
    if (data.size() < uint64_t(width) * height)
        return false;
    return writeCells(path, data.data(), width, height, compress);
}

template <typename T>
bool Matrix<T>::writeCells(const std::string& path, const T* data, uint32_t width, uint32_t height, bool compress)
{
    // payloadSize is 32-bit: a larger table is simply not cached.
    uint64_t cells = uint64_t(width) * height;
    if (cells > UINT32_MAX / sizeof(T))
        return false;
    const uint32_t rawSize = uint32_t(cells * sizeof(T));
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);

    Header h;
    h.magic = kMagic;
    h.flags = 0;
    h.elementSize = sizeof(T);
    h.payloadSize = rawSize;
    h.width = width;
    h.height = height;
    h.checksum = adler32(1, bytes, rawSize);

    std::unique_ptr<unsigned char[]> packed; // not zero-filled: the compressor overwrites it
    const unsigned char* payload = bytes;
    if (compress && rawSize > 0)
    {
        packed.reset(new unsigned char[rawSize]);
        unsigned int n = lzf_compress(bytes, rawSize, packed.get(), rawSize);
        if (n != 0 && n < rawSize)
        {
            h.flags |= kFlagCompressed;
            h.payloadSize = n;
            payload = packed.get();
        }
    }

    // Written under a temporary name and renamed into place only when complete,
    // so a failure never destroys an earlier good file. A cache is never
    // written in place: without it the table is only computed again.
    AtomicFile out(path);
    if (!out.open(false))
        return false;
    unsigned char head[kHeaderSize];
    _EncodeHeader(h, head);
    bool ok = out.write(head, kHeaderSize);
    if (ok && h.payloadSize > 0 && !out.write(payload, h.payloadSize))
    {
        printf("ERROR: Matrix::writeToFile(%s) - failed to write all data\n", path.c_str());
        ok = false;
    }
    return ok && out.commit();
}

template <typename T> bool Matrix<T>::readRawCells(const std::string& path, T* cells, uint32_t w, uint32_t h)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    unsigned char head[kHeaderSize];
    bool ok = fread(head, 1, kHeaderSize, f) == kHeaderSize;
    const Header hd = _DecodeHeader(head);
    const uint64_t bytes = uint64_t(w) * h * sizeof(T);
    ok = ok && hd.magic == kMagic && hd.flags == 0 && hd.elementSize == sizeof(T) && hd.width == w &&
         hd.height == h && bytes > 0 && hd.payloadSize == bytes && _BytesLeft(f) >= bytes;
    ok = ok && fread(cells, 1, size_t(bytes), f) == bytes;
    fclose(f);
    return ok && adler32(1, reinterpret_cast<const unsigned char*>(cells), size_t(bytes)) == hd.checksum;
}

template <typename T> bool Matrix<T>::readFromFile(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    unsigned char head[kHeaderSize];
    if (fread(head, 1, kHeaderSize, f) != kHeaderSize)
    {
        fclose(f);
        return false;
    }
    const Header h = _DecodeHeader(head);
    const bool compressed = (h.flags & kFlagCompressed) != 0;

    // Refused like a header mismatch: a table above 32 bits (no writer makes
    // one) and a raw payload longer than the table. A raw payload shorter than
    // the table, or a compressed one that cannot expand to it, is damaged
    // content: it is read and refused below, without allocating the claimed table.
    const uint64_t cells = uint64_t(h.width) * h.height;
    const uint64_t expected = cells * sizeof(T);
    const bool sane = h.magic == kMagic && h.elementSize == sizeof(T) && h.payloadSize != 0 &&
                      cells <= UINT32_MAX / sizeof(T) && (compressed || h.payloadSize <= expected);
    if (!sane)
    {
        fclose(f);
        return false;
    }

    width = h.width;
    height = h.height;
    std::vector<T>().swap(data);

    // A file shorter than its header claims is read only as far as it goes, so
    // that a damaged header cannot make us allocate the claimed size.
    const bool complete = _BytesLeft(f) >= h.payloadSize;
    bool failed = false;
    std::vector<unsigned char> buffer;
    const unsigned char* sumBytes = nullptr; // checksummed bytes, zero-padded to `expected`
    size_t sumLength = 0;

    if (!compressed)
    {
        unsigned char* dest;
        size_t want = h.payloadSize;
        if (complete && want == expected)
        {
            data.resize(size_t(cells));
            dest = reinterpret_cast<unsigned char*>(data.data());
        }
        else
        {
            if (!complete)
                want = size_t(_BytesLeft(f));
            buffer.resize(want);
            dest = buffer.data();
        }
        sumBytes = dest;
        sumLength = fread(dest, 1, want, f);
        // A raw payload shorter than the table is as damaged as a short file.
        failed = sumLength < h.payloadSize || h.payloadSize < expected;
        if (failed)
            printf("ERROR: Matrix::readFromFile('%s') - failed to read enough data\n", path.c_str());
    }
    else
    {
        size_t got = 0;
        if (complete)
        {
            buffer.resize(h.payloadSize);
            got = fread(buffer.data(), 1, h.payloadSize, f);
        }
        if (got < h.payloadSize)
        {
            printf("ERROR: Matrix::readFromFile('%s') - failed to read enough data\n", path.c_str());
            failed = true;
        }
        else
        {
            // No LZF block unpacks to more than 88 times its size, so a buffer of
            // that size sees exactly what unpacking into the whole table would.
            const uint64_t room = std::min(expected, kLzfMaxExpansion * h.payloadSize);
            unsigned char* out;
            std::vector<unsigned char> unpacked;
            if (room == expected)
            {
                data.resize(size_t(cells));
                out = reinterpret_cast<unsigned char*>(data.data());
            }
            else
            {
                unpacked.resize(size_t(room));
                out = unpacked.data();
            }
            // A non-empty LZF block never unpacks to nothing, so 0 is always an error.
            unsigned int n = room == 0 ? 0
                                       : lzf_decompress(buffer.data(), h.payloadSize, out,
                                                        static_cast<unsigned int>(room));
            if (n == 0 || n != expected)
            {
                printf("ERROR: Matrix::readFromFile('%s') - failed to unpack\n", path.c_str());
                failed = true;
            }
            if (room != expected)
                buffer.swap(unpacked);
            sumBytes = room == expected ? out : buffer.data();
            sumLength = size_t(room);
        }
    }
    fclose(f);

    const uint32_t sum =
        sumLength == expected ? adler32(1, sumBytes, sumLength) : adler32ZeroPadded(1, sumBytes, sumLength, expected);
    if (sum != h.checksum)
        printf("ERROR: Matrix::readFromFile('%s') - checksum mismatch\n", path.c_str());
    if (sum != h.checksum || failed)
    {
        clear();
        return false;
    }
    return true;
}

template class Matrix<double>;
template class Matrix<unsigned char>;
