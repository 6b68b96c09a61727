/*
 * Redraws one console line in place by ending it with a carriage return, and only when the whole
 * percentage changes or a redraw is forced.
 */
#include "ProgressBar.h"

#include <cstdio>

ProgressBar::ProgressBar(unsigned t, FILE* o) : total(t), current(0), percent(0), lastShown(0), out(o)
{
    // Forced, since 0% equals the initial lastShown and would otherwise not be drawn.
    Update(true);
}

ProgressBar::~ProgressBar()
{
    fputs("\n", out);
    fflush(out);
}

void ProgressBar::Step(bool force)
{
    ++current;
    Update(force);
}

void ProgressBar::Update(bool force)
{
    if (total == 0)
        percent = 0;
    else
    {
        // Unsigned 32-bit on purpose: the product wraps for very large counts.
        uint32_t p = (current * 100u) / total;
        percent = p > 100 ? 100 : p;
    }
    if (!force && percent == lastShown)
        return;
    lastShown = percent;
    Print();
}

void ProgressBar::Print()
{
    char bar[51];
    // One character per 2%: 37% fills 18 of 50.
    uint32_t fill = percent / 2;
    for (uint32_t i = 0; i < 50; ++i)
        bar[i] = i < fill ? '=' : ' ';
    bar[50] = 0;
    fprintf(out, "\r[%s] %3u%% (%u/%u)\r", bar, percent, current, total);
    fflush(out);
}
