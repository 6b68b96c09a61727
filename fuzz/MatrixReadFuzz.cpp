// Feeds arbitrary bytes to the matrix cache reader as a file, for both element
// types. Any outcome but a crash, a sanitizer report or a leak is fine, as long
// as a failed read leaves a consistent matrix.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "Matrix.h"

namespace
{

std::string _TempPath()
{
    const char* dir = getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/kestan-matrix-fuzz-" + std::to_string(getpid()) + ".bin";
}

template <typename T> void _ReadAs(const std::string& path)
{
    Matrix<T> m;
    m.resize(3, 2);
    m.at(2, 1) = T(7);
    bool ok = m.readFromFile(path);
    if (m.data.size() != size_t(m.width) * m.height)
        abort();
    if (!ok && !((m.width == 0 && m.height == 0) || (m.width == 3 && m.height == 2 && m.at(2, 1) == T(7))))
        abort();
    if (!ok)
        return;
    // Whatever was accepted must survive a compressed write and read back intact.
    const std::string again = path + ".again";
    Matrix<T> back;
    if (!m.writeToFile(again, true) || !back.readFromFile(again) || back.width != m.width || back.height != m.height ||
        memcmp(back.data.data(), m.data.data(), m.data.size() * sizeof(T)) != 0)
        abort();
    remove(again.c_str());
}

const std::string& _Path()
{
    static const std::string path = _TempPath();
    return path;
}

} // namespace

// The reader's messages would only slow the fuzzer down.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!freopen("/dev/null", "w", stdout))
        perror("freopen");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = _Path();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);
    _ReadAs<unsigned char>(path);
    _ReadAs<double>(path);
    // libFuzzer ends without running exit handlers, so tidy up every time.
    remove(path.c_str());
    return 0;
}
