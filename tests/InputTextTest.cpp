// A file's bytes as text: gzip told by its first bytes, the byte-order mark,
// every kind of line end, and the files that are no text at all.
#include <gtest/gtest.h>
#include <zlib.h>

#include <istream>
#include <string>

#include "InputText.h"
#include "TestUtil.h"

namespace
{
// Byte strings are written to a file called "net" and read back through InputText, and the outcome
// is compared as one string: the text, or the error behind "ERROR: ". The gzip inputs are built in
// memory with zlib, so members can be joined, cut or damaged at will. One table holds inputs that
// must come out as text with LF line ends, the other those that must be refused with a reason.
class InputTextTest : public TempDirTest
{
};

std::string gzip(const std::string& text)
{
    z_stream z{};
    // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of its
    // own format.
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The buffer must take the whole result, since deflate is called just once with Z_FINISH and
    // has to return Z_STREAM_END; the unused end is cut off afterwards.
    std::string out(deflateBound(&z, text.size()) + 64, '\0');
    z.next_in = (Bytef*)text.data();
    z.avail_in = unsigned(text.size());
    z.next_out = (Bytef*)&out[0];
    z.avail_out = unsigned(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// The whole text of a file, or "ERROR: ..." when it is refused or ends early.
std::string decoded(const std::string& path)
{
    InputText in;
    std::string error;
    if (!in.open(path, error))
        return "ERROR: " + error;
    // Damage deep in the data shows only while reading, so error() is asked after rest(), and text
    // read before the failure is discarded.
    std::string all = in.rest();
    return in.error().empty() ? all : "ERROR: " + in.error();
}
} // namespace

TEST_F(InputTextTest, TextComesOutWithLfLineEndsWhateverTheBytes)
{
    std::string big;
    // This gives 277,780 bytes. Lines from i = 10000 on are 15 bytes long, so their ends keep
    // shifting against blocks of a power-of-two size.
    for (int i = 0; i < 20000; ++i)
        big += "P" + std::to_string(i) + " Q" + std::to_string(i) + "\r\n";
    std::string bigLf = big;
    // Every CR here stands before an LF, so removing the CRs alone gives the expected text.
    for (size_t p; (p = bigLf.find('\r')) != std::string::npos;)
        bigLf.erase(p, 1);
    struct Case
    {
        const char* what;
        std::string bytes, text;
    } cases[] = {
        {"plain", "A B\nB C\n", "A B\nB C\n"},
        {"CRLF", "A B\r\nB C\r\n", "A B\nB C\n"},
        {"CR alone, last line without end", "A B\rB C\rC A", "A B\nB C\nC A"},
        {"CR at the very end", "A B\r", "A B\n"},
        {"byte-order mark", "\xEF\xBB\xBF" "A B\n", "A B\n"},
        {"gzip", gzip("A B\r\nB C\n"), "A B\nB C\n"},
        {"gzip with a byte-order mark", gzip("\xEF\xBB\xBF" "A B\n"), "A B\n"},
        {"two gzip members", gzip("A B\n") + gzip("B C\n"), "A B\nB C\n"},
        {"large gzip, CRLF split across chunks", gzip(big), bigLf},
        {"empty", "", ""},
        {"a control byte in a name", "ctl\x01x B\nC D\nE F\n", "ctl\x01x B\nC D\nE F\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeFile("net", c.bytes);
        EXPECT_EQ(decoded("net"), c.text);
    }
    writeFile("net", gzip("A B\n"));
    InputText in;
    std::string error;
    ASSERT_TRUE(in.open("net", error));
    EXPECT_EQ(in.compression(), "gzip");
    // The start of the text is available, already decompressed, without a call to rest().
    EXPECT_EQ(in.head(), "A B\n");
}

TEST_F(InputTextTest, FilesThatAreNoTextAreRefusedWithTheReason)
{
    const std::string gz = gzip("A B\nB C\nC D\n");
    std::string junk;
    // As 7919 is odd, the first 256 steps give each byte value once, NUL included, and the junk is
    // the same on every run: 13, 252 and so on.
    for (int i = 0; i < 300; ++i)
        junk += char((i * 7919 + 13) % 256);
    struct Case
    {
        const char* what;
        std::string bytes, error;
    } cases[] = {
        {"NUL on line 2", std::string("A B\nC\0D\n", 8), "\"net\" line 2: holds a NUL byte, which no text has: it is no network file "
                                          "(binary or damaged data)"},
        {"junk", junk, "\"net\" "},
        {"cut gzip", gz.substr(0, gz.size() / 2), "\"net\" ends inside its gzip data (cut short?)"},
        {"damaged gzip", gz.substr(0, 10) + std::string(20, '\x7f'), "\"net\" holds damaged gzip data ("},
        {"gzip twice", gzip(gz), "\"net\" is gzip-compressed twice: decompress it once (gunzip) and read it again"},
        {"gzip then junk", gz + "xyz", "\"net\" has bytes after its gzip data that are not gzip data"},
        {"bzip2", "BZh91AY&SY", "\"net\" is bzip2-compressed; kestan-tools reads gzip-compressed files only: unpack it "
                                "first (bunzip2)"},
        {"zip", std::string("PK\x03\x04\x14\0\0\0", 8), "\"net\" is a zip archive; kestan-tools reads"},
        {"UTF-16", "\xFF\xFE" "A\0 \0B\0", "\"net\" is UTF-16 text; save it as UTF-8"},
        {"control characters", "\x01\x02\x03\x04 a b\n", "\"net\" is no text (4 of its first 9 bytes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeFile("net", c.bytes);
        const std::string got = decoded("net");
        // Only the opening of the message is compared, 7 being the length of "ERROR: ", so a case
        // may leave out an ending that depends on zlib or on the exact bytes.
        EXPECT_EQ(got.compare(0, 7 + c.error.size(), "ERROR: " + c.error), 0) << got;
    }
    EXPECT_EQ(decoded("."), "ERROR: cannot read \".\": Is a directory");
    EXPECT_EQ(decoded("missing"), "ERROR: cannot read \"missing\": No such file or directory");
}
