#pragma once
// The seed of a reproducible run and the generator seeds derived from it.
// A job that draws random numbers gets a generator of its own, seeded from
// (seed, round, kind of batch, index of the job in its batch), so what it draws
// does not depend on which worker runs it or on what that worker ran before.
// Off (no seed) by default: the generators are then seeded from the clock.
#include <cstdint>

class RunSeed
{
public:
    // Kinds of batches whose jobs draw random numbers.
    enum Batch : uint32_t
    {
        BATCH_INITIAL = 1,    // the initial population
        BATCH_OFFSPRING = 2,  // the offspring of a generation
    };

    // Generators of the main thread, one per purpose.
    enum Main : uint32_t
    {
        MAIN_WORKERS = 0,  // seeds the workers' own generators
        MAIN_SOLVER = 1,   // the solver's own, when it runs without a pool
    };

    RunSeed() = default;
    explicit RunSeed(uint64_t seed) : _on(true), _seed(seed) {}

    bool on() const { return _on; }
    uint64_t value() const { return _seed; }

    uint32_t jobSeed(uint32_t round, uint32_t batch, uint32_t index) const;
    uint32_t mainSeed(Main purpose) const;
    // A seed of its own for part `stream` of a run, e.g. one island: the
    // parts draw independent sequences, and the same seed and part give the
    // same one.
    RunSeed forStream(uint64_t stream) const { return RunSeed(mix(_seed, stream)); }

    // 64-bit mix of a seed with a number: a different number gives a
    // different result for the same seed.
    static uint64_t mix(uint64_t seed, uint64_t part);
    // Decimal digits only, no sign or blanks, at most 2^64 - 1.
    static bool parse(const char* text, uint64_t& seed);

private:
    bool _on = false;
    uint64_t _seed = 0;
};
