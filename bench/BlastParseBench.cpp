// Throughput of the BLAST text parse: a generated 2000 x 5000 score matrix
// (about 30 MB of text) read without the cache file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "MTRand.h"
#include "ProteinHolder.h"
#include "UserSettings.h"

namespace {

// Writes a score matrix file into a fresh temporary directory and times how fast ProteinHolder
// reads it back. The file is made on the first call of the benchmark function and kept in a static
// object, so repeated calls share it and it is removed when the process ends. Each iteration reads
// with a new holder while stdout is diverted, then checks the size of the matrix. The byte count
// taken while writing turns the times into a throughput.
struct BlastText
{
    std::string dir, path;
    size_t bytes = 0;

    BlastText(uint32_t h, uint32_t w)
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/kestan-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        path = dir + "/scores.txt";
        FILE* f = fopen(path.c_str(), "w");
        fprintf(f, "%u %u\n", h, w);
        for (uint32_t r = 0; r < h; ++r)
            fprintf(f, "1 ENSP%08u|sp\n", r);
        for (uint32_t c = 0; c < w; ++c)
            fprintf(f, "2 YAL%05uC\n", c);
        // Mostly zeros, the rest bit scores and e-values as BLAST tables have them.
        MTRand rng(12345);
        for (uint32_t r = 0; r < h; ++r)
        {
            for (uint32_t c = 0; c < w; ++c)
            {
                // Draws below 6 give a zero, 6 to 8 a bit score and larger ones an e-value. A bit
                // score draw of 1234 prints as 143.4, from 20 + 1234 / 10.
                uint32_t kind = rng.uniformInt(9);
                if (kind < 6)
                    fputs(c ? " 0" : "0", f);
                else if (kind < 9)
                    fprintf(f, c ? " %.1f" : "%.1f", 20.0 + rng.uniformInt(20000) / 10.0);
                else
                    fprintf(f, c ? " %.2e" : "%.2e", (1 + rng.uniformInt(998)) * 1e-3 * 1e-30);
            }
            fputc('\n', f);
        }
        // The position at the end of writing is the file size, and it must be taken before the
        // file is closed.
        bytes = size_t(ftell(f));
        fclose(f);
    }
    ~BlastText()
    {
        remove(path.c_str());
        rmdir(dir.c_str());
    }
};

void BM_ReadBLASTMatrixText(benchmark::State& state)
{
    static BlastText text(2000, 5000);
    UserSettings settings;
    for (auto _ : state)
    {
        // A new holder per iteration keeps an earlier matrix from counting as this read's result.
        // Its construction is part of the measured time.
        ProteinHolder ph(settings);
        // Keep the progress bar and messages off the benchmark report.
        fflush(stdout);
        // Duplicating descriptor 1 keeps the real stdout reachable. Both copies are closed below,
        // so descriptors do not pile up over the iterations.
        int saved = dup(1);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        bool ok = ph.ReadBLASTMatrix(text.path, false);
        // Flushed while descriptor 1 still points to /dev/null, otherwise buffered messages would
        // come out in the report after the switch back.
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
        close(devnull);
        if (!ok || ph.blastMatrix.data.size() != 2000u * 5000u)
        {
            state.SkipWithError("ReadBLASTMatrix failed");
            break;
        }
        benchmark::DoNotOptimize(ph.blastMatrix.data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.bytes));
    state.counters["text_MB"] = double(text.bytes) / 1e6;
}

}  // namespace

BENCHMARK(BM_ReadBLASTMatrixText)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
