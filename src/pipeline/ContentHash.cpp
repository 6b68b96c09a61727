#include "ContentHash.h"

#include <murmurhash.h>

#include <cstdint>
#include <cstdio>

std::string ContentHash::hex(const std::string& bytes)
{
    // The hash takes at most 4 GiB at once; longer content is hashed in
    // pieces whose hashes are hashed again.
    const size_t piece = size_t(1) << 30;
    uint64_t h[2] = {0, 0};
    if (bytes.size() <= piece)
        lmmh_x64_128(bytes.data(), unsigned(bytes.size()), 0, h);
    else
    {
        std::string hashes;
        for (size_t at = 0; at < bytes.size(); at += piece)
        {
            const size_t n = bytes.size() - at < piece ? bytes.size() - at : piece;
            lmmh_x64_128(bytes.data() + at, unsigned(n), 0, h);
            hashes.append(reinterpret_cast<const char*>(h), sizeof(h));
        }
        lmmh_x64_128(hashes.data(), unsigned(hashes.size()), 0, h);
    }
    char text[33];
    snprintf(text, sizeof(text), "%016llx%016llx", (unsigned long long)h[0], (unsigned long long)h[1]);
    return text;
}
