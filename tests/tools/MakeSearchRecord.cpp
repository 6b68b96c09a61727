// Writes the record that SearchRecordTest compares against:
//   MakeSearchRecord <shared data folder> <output file>
// Run in an empty scratch folder (a generated network is written there).
#include <cstdio>
#include <string>

#include "SearchRecord.h"

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: %s <shared data folder> <output file>\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    std::string all;
    for (const searchrecord::Case& c : searchrecord::cases())
    {
        const std::string r = searchrecord::run(c, dir, true);
        if (r.empty())
        {
            fprintf(stderr, "case %s: the networks could not be prepared\n", c.name);
            return 1;
        }
        all += r;
    }
    FILE* f = fopen(argv[2], "w");
    if (!f || fwrite(all.data(), 1, all.size(), f) != all.size() || fclose(f) != 0)
    {
        fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
