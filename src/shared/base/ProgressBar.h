#pragma once
// One-line console progress bar for long preparation loops. No lock of its own:
// stepped by one thread at a time.
#include <cstdint>
#include <cstdio>

class ProgressBar
{
public:
    // `out` is where the bar is drawn; tools whose data go to standard output
    // draw it on standard error.
    explicit ProgressBar(unsigned total, FILE* out = stdout);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void Step(bool force = false);
    void Update(bool force);
    void Print();

    uint32_t total;
    uint32_t current;
    uint32_t percent;
    uint32_t lastShown;
    FILE* out;
};
