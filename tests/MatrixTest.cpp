/*
 * Tests Matrix's resize, writeToFile and readFromFile on real files in a temporary directory. The
 * file tests write a small matrix, often change header fields with put32 or cut the bytes, then
 * check the return value, the printed messages and the matrix after reading back. Two kinds of
 * failed read are kept apart: a refused header leaves the matrix as marked() built it, while
 * damaged content leaves it empty. The replaced operator new records the largest request, so a
 * test that checks it resets g_largestAllocation just before the read.
 */
#include "Matrix.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Adler32.h"
#include "TestUtil.h"

// The largest single allocation since the last reset, to show that a lying
// header cannot make the reader allocate what it claims.
static std::atomic<size_t> g_largestAllocation{0};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Replaces the allocator of the whole test program, so memory taken by std::vector and std::string
// inside Matrix counts too. A direct call of malloc is not seen.
void* operator new(size_t n)
{
    size_t seen = g_largestAllocation.load();
    // A failed exchange loads the current maximum into seen, so the loop compares again and ends
    // once another thread has stored a value at least as large.
    while (n > seen && !g_largestAllocation.compare_exchange_weak(seen, n))
    {
    }
    // malloc(0) may return null, which would look like running out of memory, so an empty request
    // asks for one byte.
    if (void* p = malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// Has to match operator new above: the memory came from malloc, so it goes back through free,
// which accepts null.
void operator delete(void* p) noexcept
{
    free(p);
}
// The sized form, which compilers may call when they know the size; without it the pair of
// replacements would be incomplete.
void operator delete(void* p, size_t) noexcept
{
    free(p);
}
#pragma GCC diagnostic pop

namespace
{

// Byte offsets into a matrix file. Seven 32-bit fields fill bytes 0 to 27, so kPayload is both the
// start of the data and the size of the header.
enum Field
{
    kMagic = 0,
    // Bit 0 set means the payload is compressed.
    kFlags = 4,
    kElementSize = 8,
    // Bytes stored after the header: the packed size for a compressed file, the table size for a
    // raw one.
    kPayloadSize = 12,
    kWidth = 16,
    kHeight = 20,
    // Adler-32 of the unpacked table, started at 1, whether or not the payload is compressed.
    kChecksum = 24,
    kPayload = 28
};

// Reads a little-endian field whatever the byte order of the host. at() throws if the file ends
// before the field does.
uint32_t get32(const std::string& file, Field f)
{
    uint32_t v = 0;
    // Starts at the highest address, which holds the top byte. Without the cast to unsigned char,
    // a byte of 0x80 or more would sign-extend where char is signed and spoil the bits above it.
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(file.at(size_t(f) + size_t(i)));
    return v;
}

// The inverse of get32. It overwrites four bytes in place and leaves the checksum alone, so an
// edited width or height still goes with the sum of the original data.
void put32(std::string& file, Field f, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        file.at(size_t(f) + size_t(i)) = char(v >> (8 * i));
}

// 16 x 16 bytes: a diagonal of ones and a 0xFF at (3, 9). Compresses well.
Matrix<unsigned char> diagonal16()
{
    Matrix<unsigned char> m;
    m.resize(16, 16);
    for (uint32_t i = 0; i < 16; ++i)
        m.at(i, i) = 1;
    // at() takes the column first: this is index 9 * 16 + 3 = 147. A reader that swapped columns
    // and rows would not see it on the symmetric diagonal alone.
    m.at(3, 9) = 0xff;
    return m;
}

// Fills the table from a xorshift generator with a fixed seed: the same bytes on each run, and too
// irregular for compression to gain anything.
Matrix<unsigned char> noise(uint32_t w, uint32_t h)
{
    Matrix<unsigned char> m;
    m.resize(w, h);
    // Must not be 0: shifts and XORs of 0 stay 0, and the table would be all zeros, which
    // compresses very well.
    uint32_t x = 0x9e3779b9;
    for (unsigned char& c : m.data)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<unsigned char>(x >> 24);
    }
    return m;
}

// 3 x 2 with a marker, to see whether a refused read touched the matrix.
template <typename T> Matrix<T> marked()
{
    Matrix<T> m;
    m.resize(3, 2);
    // Index 1 * 3 + 2 = 5, the last element, so a matrix that was shrunk or refilled loses the
    // marker.
    m.at(2, 1) = T(7);
    return m;
}

// Checks that a matrix from marked() still has its shape, size and marker.
template <typename T> void expectMarked(const Matrix<T>& m)
{
    EXPECT_EQ(m.width, 3u);
    EXPECT_EQ(m.height, 2u);
    // Leaves the helper on a wrong size, because reading (2, 1) below needs index 5 to exist. The
    // calling test goes on.
    ASSERT_EQ(m.data.size(), 6u);
    EXPECT_EQ(m.at(2, 1), T(7));
}

// Shape and data have to be cleared together; a width and height left behind would describe
// elements that are gone.
template <typename T> void expectEmpty(const Matrix<T>& m)
{
    EXPECT_EQ(m.width, 0u);
    EXPECT_EQ(m.height, 0u);
    EXPECT_TRUE(m.data.empty());
}

// Lets a test compare the whole content of a directory, which also shows temporary files left over
// by a write. The names are sorted because readdir promises no order.
std::vector<std::string> listDir(const std::string& dir)
{
    std::vector<std::string> names;
    // A directory that cannot be opened gives an empty list, just like an empty one.
    if (DIR* d = opendir(dir.c_str()))
    {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Returns what the read printed and passes its result out through ok. Callers set ok to true
// first, so a false can only come from the read.
std::string readMessages(const std::string& path, bool& ok, Matrix<unsigned char>& m)
{
    testing::internal::CaptureStdout();
    ok = m.readFromFile(path);
    return testing::internal::GetCapturedStdout();
}

} // namespace

class MatrixTest : public TempDirTest
{
};

TEST(MatrixResize, KeepsElementsAtTheirIndicesAndZeroFills)
{
    Matrix<double> m;
    EXPECT_EQ(m.width, 0u);
    EXPECT_TRUE(m.data.empty());
    m.resize(2, 2);
    m.data = {1, 2, 3, 4};
    // The flat index is kept, not the column and row: 1 2 / 3 4 becomes 1 2 3 / 4 0 0, and the 4
    // moves from (1, 1) to (0, 1).
    m.resize(3, 2);
    EXPECT_EQ(m.data, (std::vector<double>{1, 2, 3, 4, 0, 0}));
    EXPECT_EQ(m.at(0, 1), 4.0); // index 1 * 3 + 0 = 3
    m.resize(1, 1);
    EXPECT_EQ(m.data, std::vector<double>{1});
}

TEST_F(MatrixTest, WritesTheWorkedExampleByteForByte)
{
    // 2 x 2, a single 1 in column 1 of row 0.
    Matrix<unsigned char> m;
    m.resize(2, 2);
    m.at(1, 0) = 1;
    ASSERT_TRUE(m.writeToFile("m.bin", false));
    // The header fields in order, then the payload 0 1 0 0. The checksum bytes 2 0 7 0 are
    // 0x00070002: the low sum starts at 1 and goes 1, 2, 2, 2 over the four bytes, and the high
    // sum adds these up to 7.
    const unsigned char expected[] = {0x58, 0x54, 0x4D, 0x2E, 0, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0,
                                      2,    0,    0,    0,    2, 0, 0, 0, 2, 0, 7, 0, 0, 1, 0, 0};
    EXPECT_EQ(readFile("m.bin"), std::string(reinterpret_cast<const char*>(expected), sizeof(expected)));
    // The finished file is alone in the directory, so the write left no helper file behind.
    EXPECT_EQ(listDir(dir), std::vector<std::string>{"m.bin"});
}

TEST_F(MatrixTest, RoundTripsRawAndCompressed)
{
    Matrix<unsigned char> zeros;
    zeros.resize(1000, 1000);
    Matrix<unsigned char> one;
    one.resize(1, 1);
    one.data[0] = 0x80;
    Matrix<unsigned char> diag = diagonal16(), rnd = noise(64, 64);
    struct Case
    {
        const char* name;
        const Matrix<unsigned char>* m;
        bool compress;
        // What the flag must say, which differs from compress when packing does not pay: the
        // single byte and the noise stay raw although compression was asked for.
        bool storedCompressed;
        // Upper bound for the stored payload. For the diagonal it is 255, one below the raw 256,
        // so any packed form has to be a real saving.
        uint32_t maxPayload;
    } cases[] = {
        {"zeros compressed", &zeros, true, true, 20000}, {"zeros raw", &zeros, false, false, 1000000},
        {"diagonal compressed", &diag, true, true, 255}, {"one element stays raw", &one, true, false, 1},
        {"noise stays raw", &rnd, true, false, 4096},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.m->writeToFile("m.bin", c.compress));
        std::string file = readFile("m.bin");
        const uint32_t rawSize = uint32_t(c.m->data.size());
        ASSERT_GE(file.size(), size_t(kPayload));
        EXPECT_EQ(get32(file, kMagic), 0x2E4D5458u);
        EXPECT_EQ(get32(file, kFlags), c.storedCompressed ? 1u : 0u);
        EXPECT_EQ(get32(file, kElementSize), 1u);
        EXPECT_EQ(get32(file, kWidth), c.m->width);
        EXPECT_EQ(get32(file, kHeight), c.m->height);
        EXPECT_EQ(get32(file, kChecksum), adler32(1, c.m->data.data(), rawSize));
        // Nothing may follow the payload, and the size field must count the stored bytes, not the
        // unpacked ones.
        EXPECT_EQ(file.size(), kPayload + get32(file, kPayloadSize));
        EXPECT_LE(get32(file, kPayloadSize), c.maxPayload);
        if (!c.storedCompressed)
        {
            EXPECT_EQ(get32(file, kPayloadSize), rawSize);
        }

        // Starts from a filled 3 x 2 matrix, so the read has to replace an old shape and old data.
        Matrix<unsigned char> back = marked<unsigned char>();
        testing::internal::CaptureStdout();
        EXPECT_TRUE(back.readFromFile("m.bin"));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(back.width, c.m->width);
        EXPECT_EQ(back.height, c.m->height);
        EXPECT_TRUE(back.data == c.m->data);
    }
}

TEST_F(MatrixTest, DoublesRoundTripAsLittleEndianBinary64)
{
    // 3 x 2: row 0 = 1.5 0 -0.25, row 1 = 0 0 1e300.
    Matrix<double> m;
    m.resize(3, 2);
    m.at(0, 0) = 1.5;
    m.at(2, 0) = -0.25;
    m.at(2, 1) = 1e300;
    for (bool compress : {false, true})
    {
        SCOPED_TRACE(compress);
        ASSERT_TRUE(m.writeToFile("d.bin", compress));
        std::string file = readFile("d.bin");
        EXPECT_EQ(get32(file, kElementSize), 8u);
        // Asks the file, not compress, because the writer may keep a payload raw even when told to
        // compress.
        if (get32(file, kFlags) == 0)
        {
            // 6 elements of 8 bytes each.
            ASSERT_EQ(file.size(), kPayload + 48u);
            // 1.5 is 0x3FF8000000000000.
            EXPECT_EQ(file.substr(kPayload, 8), std::string("\0\0\0\0\0\0\xF8\x3F", 8));
        }
        Matrix<double> back;
        ASSERT_TRUE(back.readFromFile("d.bin"));
        EXPECT_EQ(back.width, 3u);
        EXPECT_EQ(back.height, 2u);
        EXPECT_EQ(back.data, m.data);
    }
}

// The writer accepts a table without elements, but the reader refuses a payload size of 0, so this
// file does not round-trip.
TEST_F(MatrixTest, EmptyMatrixIsWrittenButNotReadBack)
{
    Matrix<unsigned char> empty;
    ASSERT_TRUE(empty.writeToFile("e.bin", true));
    std::string file = readFile("e.bin");
    ASSERT_EQ(file.size(), size_t(kPayload));
    EXPECT_EQ(get32(file, kFlags), 0u);
    EXPECT_EQ(get32(file, kPayloadSize), 0u);
    // Adler-32 over no bytes is its start value.
    EXPECT_EQ(get32(file, kChecksum), 1u);

    Matrix<unsigned char> m = marked<unsigned char>();
    bool ok = true;
    EXPECT_EQ(readMessages("e.bin", ok, m), "");
    EXPECT_FALSE(ok);
    expectMarked(m);
}

// Headers that do not fit the file or the matrix are refused silently and
// leave the matrix as it was, before anything is allocated.
TEST_F(MatrixTest, RefusesBadHeadersUntouched)
{
    ASSERT_TRUE(diagonal16().writeToFile("raw.bin", false));
    ASSERT_TRUE(diagonal16().writeToFile("lzf.bin", true));
    const std::string raw = readFile("raw.bin"), lzf = readFile("lzf.bin");
    // The lzf cases mean nothing unless the diagonal really was stored compressed.
    ASSERT_EQ(get32(lzf, kFlags), 1u);
    Matrix<double> dm;
    dm.resize(2, 2);
    ASSERT_TRUE(dm.writeToFile("double.bin", false));
    const std::string dbl = readFile("double.bin");

    using Edits = std::vector<std::pair<Field, uint32_t>>;
    // Each case breaks one rule. The 264-byte payload comes with 8 extra bytes in the file, so its
    // one fault is being larger than the 256-byte table. Width 0x10000000 times height 16 is 2^32,
    // which would wrap to 0 in 32 bits, and 0xFFFFFFFF squared would wrap to 1.
    struct Case
    {
        const char* name;
        std::string base;
        // Written over base in order; an empty list uses the file as it is.
        Edits edits;
    } cases[] = {
        {"magic", raw, {{kMagic, 0x2E4D5459}}},
        {"payload 0", raw, {{kPayloadSize, 0}}},
        {"raw payload larger than the table", raw + std::string(8, '\0'), {{kPayloadSize, 264}}},
        {"width x height far beyond 32 bits", raw, {{kWidth, 0xFFFFFFFF}, {kHeight, 0xFFFFFFFF}}},
        {"table of 2^32 bytes", raw, {{kWidth, 0x10000000}}},
        {"lzf table of 2^32 bytes", lzf, {{kWidth, 0x10000000}}},
        {"double file into bytes", dbl, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string file = c.base;
        for (const auto& e : c.edits)
            put32(file, e.first, e.second);
        writeFile("bad.bin", file);
        Matrix<unsigned char> m = marked<unsigned char>();
        bool ok = true;
        // Reset after the file has been built, so that its own strings do not count.
        g_largestAllocation = 0;
        EXPECT_EQ(readMessages("bad.bin", ok, m), "");
        EXPECT_FALSE(ok);
        expectMarked(m);
        EXPECT_LT(g_largestAllocation.load(), size_t(1) << 20);
    }

    // A compressed payload big enough to expand beyond 32 bits is still refused
    // (a sparse file of 50 MB of zeros).
    std::string big = lzf.substr(0, kPayload);
    // At 88 times its size this payload could fill 4,400,000,000 bytes, more than 2^32 =
    // 4,294,967,296. A limit on the expansion alone would therefore let the table pass.
    put32(big, kPayloadSize, 50000000);
    put32(big, kWidth, 0x10000000);
    writeFile("bad.bin", big);
    // Extends the file to the length the header claims without writing the zeros. It has to follow
    // writeFile, which puts the header there.
    ASSERT_EQ(truncate("bad.bin", kPayload + 50000000), 0);
    Matrix<unsigned char> bm = marked<unsigned char>();
    g_largestAllocation = 0;
    EXPECT_FALSE(bm.readFromFile("bad.bin"));
    expectMarked(bm);
    EXPECT_LT(g_largestAllocation.load(), size_t(1) << 20);

    // Doubles: 8 x 0xFFFFFFFF^2 does not even fit 64 bits.
    std::string huge = dbl;
    // The number of elements, 2^64 - 2^33 + 1, still fits 64 bits, but times 8 it wraps, so the
    // size has to be checked before or without that product.
    put32(huge, kWidth, 0xFFFFFFFF);
    put32(huge, kHeight, 0xFFFFFFFF);
    writeFile("bad.bin", huge);
    Matrix<double> hd = marked<double>();
    EXPECT_FALSE(hd.readFromFile("bad.bin"));
    expectMarked(hd);

    Matrix<double> d = marked<double>();
    EXPECT_FALSE(d.readFromFile("raw.bin")); // element size 1, not 8
    expectMarked(d);
    // An empty file, and one a single byte short of the 28-byte header.
    for (size_t cut : {size_t(0), size_t(27)})
    {
        writeFile("short.bin", raw.substr(0, cut));
        Matrix<unsigned char> m = marked<unsigned char>();
        EXPECT_FALSE(m.readFromFile("short.bin"));
        expectMarked(m);
    }
    Matrix<unsigned char> m = marked<unsigned char>();
    EXPECT_FALSE(m.readFromFile("missing.bin"));
    expectMarked(m);
}

TEST_F(MatrixTest, IgnoresUnknownFlagBits)
{
    // Bit 0 is clear in 0xFFFFFFFE and set in 0xFFFFFFFF, so it still agrees with how each payload
    // was stored while the other 31 bits are set.
    const std::pair<bool, uint32_t> cases[] = {{false, 0xFFFFFFFE}, {true, 0xFFFFFFFF}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.second);
        ASSERT_TRUE(diagonal16().writeToFile("m.bin", c.first));
        std::string file = readFile("m.bin");
        put32(file, kFlags, c.second);
        writeFile("m.bin", file);
        Matrix<unsigned char> m;
        EXPECT_TRUE(m.readFromFile("m.bin"));
        EXPECT_TRUE(m.data == diagonal16().data);
    }
}

// Files whose header passes but whose content is damaged print what went wrong
// and leave the matrix empty.
TEST_F(MatrixTest, DamagedContentEmptiesTheMatrix)
{
    ASSERT_TRUE(diagonal16().writeToFile("raw.bin", false));
    ASSERT_TRUE(diagonal16().writeToFile("lzf.bin", true));
    const std::string raw = readFile("raw.bin"), lzf = readFile("lzf.bin");
    ASSERT_EQ(get32(lzf, kFlags), 1u);

    const std::string p = "bad.bin";
    // A failed read or unpack does not end the work: the checksum is still compared, so a mismatch
    // line can follow either message.
    const std::string readFail = "ERROR: Matrix::readFromFile('bad.bin') - failed to read enough data\n";
    const std::string unpackFail = "ERROR: Matrix::readFromFile('bad.bin') - failed to unpack\n";
    const std::string mismatch = "ERROR: Matrix::readFromFile('bad.bin') - checksum mismatch\n";

    std::string flipped = raw;
    // Index 1 * 16 + 1 = 17, where 1 becomes 0x41. Header and sizes stay valid, so the checksum
    // alone can notice.
    flipped[kPayload + 17] ^= 0x40; // the one at (1, 1)
    std::string lzfLonger = lzf, lzfShorter = lzf, lzfNoTable = lzf, lzfGarbage = lzf;
    put32(lzfLonger, kHeight, 8);   // unpacks to more than 16 x 8 bytes
    put32(lzfShorter, kHeight, 32); // unpacks to less than 16 x 32 bytes
    put32(lzfNoTable, kWidth, 0);
    // A single back reference, to before the start of the output.
    lzfGarbage = lzf.substr(0, kPayload) + std::string("\xE0\x05\xFF", 3);
    // Has to match the three bytes, or the read would come up short before unpacking is tried.
    put32(lzfGarbage, kPayloadSize, 3);
    const uint32_t packed = get32(lzf, kPayloadSize);
    std::string rawShortPayload = raw, rawTallerTable = raw, rawHugeTable = raw;
    put32(rawShortPayload, kPayloadSize, 255); // the one at (15, 15) is not read
    // 17 rows need 272 bytes, but the payload still has 256.
    put32(rawTallerTable, kHeight, 17);
    // 0x0FFFFFFF * 16 = 0xFFFFFFF0 just fits 32 bits, so this header passes where a width of
    // 0x10000000 is refused.
    put32(rawHugeTable, kWidth, 0x0FFFFFFF); // 4 GiB - 16 bytes claimed
    std::string lzfBeyond88 = lzf, lzfHugeTable = lzf;
    // The smallest number of 16-byte rows that exceeds 88 times the packed size. With 30 packed
    // bytes, 2640 / 16 + 1 = 166 rows, or 2656 bytes against a limit of 2640.
    put32(lzfBeyond88, kHeight, packed * 88 / 16 + 1);
    put32(lzfHugeTable, kWidth, 0x0FFFFFFF);
    // Cut inside row 9: the ones from (9, 9) on are missing.
    std::string rawCutInData = raw.substr(0, kPayload + 9 * 16 + 8);
    std::string rawOnlyHeader = raw.substr(0, kPayload);

    struct Case
    {
        const char* name;
        std::string file;
        std::string messages;
    } cases[] = {
        {"flipped payload byte", flipped, mismatch},
        {"raw cut inside the data", rawCutInData, readFail + mismatch},
        {"raw header only", rawOnlyHeader, readFail + mismatch},
        {"lzf cut short", lzf.substr(0, lzf.size() - 3), readFail + mismatch},
        {"lzf unpacks to more", lzfLonger, unpackFail + mismatch},
        {"lzf unpacks to less", lzfShorter, unpackFail + mismatch},
        {"lzf for an empty table", lzfNoTable, unpackFail + mismatch},
        {"lzf reference before the start", lzfGarbage, unpackFail + mismatch},
        {"raw payload smaller than the table", rawShortPayload, readFail + mismatch},
        {"raw table bigger than the payload", rawTallerTable, readFail + mismatch},
        {"raw table far bigger than the payload", rawHugeTable, readFail + mismatch},
        {"lzf claims more than 88x", lzfBeyond88, unpackFail + mismatch},
        {"lzf claims a table near 4 GiB", lzfHugeTable, unpackFail + mismatch},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeFile(p, c.file);
        Matrix<unsigned char> m = marked<unsigned char>();
        bool ok = true;
        g_largestAllocation = 0;
        EXPECT_EQ(readMessages(p, ok, m), c.messages);
        // A table near 4 GiB must not be allocated on the word of the header, even though these
        // headers are accepted.
        EXPECT_LT(g_largestAllocation.load(), size_t(1) << 20);
        EXPECT_FALSE(ok);
        expectEmpty(m);
    }
}

TEST_F(MatrixTest, ShortRawPayloadIsRefused)
{
    // 16 x 16 whose last 100 bytes are zero, stored with only its first 156
    // bytes: the checksum of the zero-padded table would hold, but a raw payload
    // that does not fill the table is damaged and the table must be rebuilt.
    Matrix<unsigned char> m = diagonal16();
    // Leaves the 0xFF at index 147 as the last non-zero byte, so bytes 156 to 255 are all zero.
    for (uint32_t x = 4; x < 16; ++x)
        m.at(x, x) = 0;
    ASSERT_TRUE(m.writeToFile("short.bin", false));
    std::string file = readFile("short.bin");
    // Header and file agree on 156 bytes, so the file itself is not short; the payload just does
    // not fill the 256-byte table.
    put32(file, kPayloadSize, 156);
    writeFile("short.bin", file.substr(0, kPayload + 156));
    Matrix<unsigned char> back;
    bool ok = true;
    // There is no mismatch line, since the zero-padded table has the right sum, yet the read still
    // fails.
    EXPECT_EQ(readMessages("short.bin", ok, back),
              "ERROR: Matrix::readFromFile('short.bin') - failed to read enough data\n");
    EXPECT_FALSE(ok);
    expectEmpty(back);
}

TEST_F(MatrixTest, ShortFileWithZeroTailFailsOnlyTheRead)
{
    // 16 x 16 whose last 100 bytes are zero: the missing part reads as zeros,
    // so the sum matches and only the short read is reported.
    Matrix<unsigned char> m = diagonal16();
    for (uint32_t x = 4; x < 16; ++x)
        m.at(x, x) = 0;
    ASSERT_TRUE(m.writeToFile("cut.bin", false));
    std::string file = readFile("cut.bin");
    // Here the header keeps its payload size of 256 and the file lacks the last 100 bytes, the
    // reverse of the test above.
    writeFile("cut.bin", file.substr(0, file.size() - 100));
    Matrix<unsigned char> back;
    bool ok = true;
    EXPECT_EQ(readMessages("cut.bin", ok, back),
              "ERROR: Matrix::readFromFile('cut.bin') - failed to read enough data\n");
    EXPECT_FALSE(ok);
    expectEmpty(back);
}

TEST_F(MatrixTest, LyingHeaderOfShortFileAllocatesLittle)
{
    // Headers claiming almost 4 GiB, followed by 8 bytes only.
    struct Case
    {
        const char* name;
        uint32_t flags;
        // The raw value equals the table, 0x0FFFFFFF * 16 = 0xFFFFFFF0, so the sizes agree with
        // each other and just the missing bytes give the file away.
        uint32_t payloadSize;
    } cases[] = {
        {"raw", 0, 0xFFFFFFF0},
        {"lzf", 1, 0x7FFFFFFF},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string file(kPayload + 8, '\x01');
        put32(file, kMagic, 0x2E4D5458);
        put32(file, kFlags, c.flags);
        put32(file, kElementSize, 1);
        put32(file, kPayloadSize, c.payloadSize);
        put32(file, kWidth, 0x0FFFFFFF);
        put32(file, kHeight, 16);
        put32(file, kChecksum, 12345);
        writeFile("huge.bin", file);
        Matrix<unsigned char> m;
        bool ok = true;
        g_largestAllocation = 0;
        // Both cases print the same lines: after a short read there is no message about unpacking.
        EXPECT_EQ(readMessages("huge.bin", ok, m),
                  "ERROR: Matrix::readFromFile('huge.bin') - failed to read enough data\n"
                  "ERROR: Matrix::readFromFile('huge.bin') - checksum mismatch\n");
        EXPECT_LT(g_largestAllocation.load(), size_t(1) << 20);
        EXPECT_FALSE(ok);
        expectEmpty(m);
    }
}

TEST_F(MatrixTest, RefusesToWriteWhatTheHeaderCannotDescribe)
{
    struct Case
    {
        const char* name;
        uint32_t width, height;
        // Set apart from the shape. With 0 elements, a 32-bit product of 65536 * 65536 would wrap
        // to 0 and seem to match the data.
        size_t elements;
    } cases[] = {
        {"2^32 bytes", 65536, 65536, 0},
        {"width x height overflows", 0xFFFFFFFF, 0xFFFFFFFF, 0},
        {"data shorter than the shape", 3, 3, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Matrix<unsigned char> m;
        m.data.resize(c.elements);
        // Assigned directly, because resize would try to allocate the claimed table.
        m.width = c.width;
        m.height = c.height;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(m.writeToFile("big.bin", true));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // The refusal has to come before any file is created.
        EXPECT_EQ(listDir(dir), std::vector<std::string>{});
    }
    Matrix<double> d;
    d.width = 32768;
    d.height = 16384; // 2^29 doubles = 2^32 bytes
    EXPECT_FALSE(d.writeToFile("big.bin", false));
    EXPECT_FALSE(fileExists("big.bin"));
}

TEST_F(MatrixTest, ReplacesAnExistingFileCompletely)
{
    // Longer than the new file of 28 + 256 = 284 bytes, so old bytes would show at the end if the
    // file were overwritten without being cut.
    writeFile("m.bin", std::string(5000, 'x'));
    Matrix<unsigned char> m = diagonal16();
    ASSERT_TRUE(m.writeToFile("m.bin", false));
    EXPECT_EQ(readFile("m.bin").size(), kPayload + 256u);
    EXPECT_EQ(listDir(dir), std::vector<std::string>{"m.bin"});
    // Created like any other output file, not private to the owner.
    struct stat st;
    ASSERT_EQ(stat("m.bin", &st), 0);
    // umask can be read only by setting it, so the second call puts the old value back.
    mode_t mask = umask(0);
    umask(mask);
    // With a mask of 022 this expects 0644.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    EXPECT_FALSE(m.writeToFile("no-such-dir/m.bin", false));
    EXPECT_FALSE(fileExists("no-such-dir"));
}

TEST_F(MatrixTest, FailedWriteKeepsTheOldFile)
{
    const std::string old = "old content that must survive";
    writeFile("m.bin", old);
    // Output still buffered at the fork would exist in both processes and could be printed twice.
    fflush(stdout);
    // The redirected stdout, the ignored signal and the size limit last for the rest of a process,
    // so they are confined to a child.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        // The file size limit makes the payload write come up short.
        if (!freopen("out.txt", "w", stdout))
            _exit(3);
        // By default this signal kills the process at the limit; ignored, it lets the write fail
        // with an error that writeToFile can report.
        signal(SIGXFSZ, SIG_IGN);
        // Far below the 28 + 200 * 200 = 40028 bytes of the file, but ample for the message in
        // out.txt.
        rlimit lim = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &lim);
        bool ok = noise(200, 200).writeToFile("m.bin", false);
        // _exit does not flush stdio, so the message would be lost without this.
        fflush(stdout);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // 1 means that writeToFile returned false; 3 would mean that stdout could not be redirected.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(readFile("out.txt"), "ERROR: Matrix::writeToFile(m.bin) - failed to write all data\n");
    EXPECT_EQ(readFile("m.bin"), old);
    // The partly written data must not stay behind under another name either.
    EXPECT_EQ(listDir(dir), (std::vector<std::string>{"m.bin", "out.txt"}));
}
