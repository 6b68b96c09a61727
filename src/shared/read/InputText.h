#pragma once
// A network file's bytes as text: gzip-compressed input (told by its first
// bytes, not its name) is inflated, a UTF-8 byte-order mark is dropped, and CR,
// LF and CRLF line ends all become LF. A NUL byte anywhere, or first bytes
// of which more than a quarter are control characters or no UTF-8, make
// the file no text, so that binary junk is never read as names.
#include <zlib.h>

#include <cstdint>
#include <streambuf>
#include <string>
#include <vector>

class InputText : public std::streambuf
{
  public:
    InputText() = default;
    ~InputText() override;
    InputText(const InputText&) = delete;
    InputText& operator=(const InputText&) = delete;

    // Opens `path` (a file, a pipe or a device, not a folder) and decodes its
    // first bytes. False with `error` set (one line) when it cannot be read or
    // is compressed in a way that is not gzip, or is UTF-16.
    bool open(const std::string& path, std::string& error);

    // The first decoded bytes (up to 64 KiB), for telling the format.
    const std::string& head() const { return _head; }
    // "gzip" or "".
    const std::string& compression() const { return _gzip ? kGzip : kNone; }
    bool byteOrderMark() const { return _bom; }
    // Lines ended by CR alone (old Mac files) and by CR LF, so far.
    uint64_t crLines() const { return _crOnly; }
    uint64_t crlfLines() const { return _crlf; }
    // Empty while the text is fine; else why it ended early (damaged
    // compressed data, binary data, a read error), naming the file and, for
    // binary data, the line.
    const std::string& error() const { return _error; }

    // The whole rest of the text from where the stream stands.
    std::string rest();

  protected:
    int_type underflow() override;

  private:
    static const std::string kGzip, kNone;
    bool _Fill();                      // more raw bytes; false at their end
    bool _Decode(std::string& out);    // appends decoded bytes; false at the end
    void _Filter(const std::string& in, std::string& out, bool last);
    void _Fail(const std::string& why);

    int _fd = -1;
    std::string _path;
    bool _gzip = false, _zInit = false, _memberDone = false;
    z_stream _z{};
    std::vector<unsigned char> _raw;
    size_t _rawPos = 0, _rawLen = 0;
    bool _rawEnd = false, _end = false;
    bool _bom = false, _pendingCR = false, _headServed = false;
    uint64_t _line = 1, _crOnly = 0, _crlf = 0;
    std::string _head, _buf, _error;
};
