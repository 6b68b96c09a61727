#include "Logger.h"

#include "Agent.h"
#include "IProblemSolver.h"
#include "ProgramState.h"
#include "TextUtils.h"

Logger::Logger(const ProgramState& s) : state(s) {}

Logger::~Logger() { close(); }

bool Logger::open(const std::string& path, bool append)
{
    every = state.settings.logIter ? state.settings.logIter : 1;
    if (!state.GetSolver())
        return false;
    close();
    file = fopen(path.c_str(), append ? "a" : "w");
    if (!file)
        return false;
    setvbuf(file, _buffer, _IOFBF, sizeof(_buffer));
    rowsSinceFlush = 0;
    fprintf(file, "# Log opened: %s\n", generateTimestampStr().c_str());
    fputs("# Iteration\tGEDScore\tEC\tPairSumScore\tRawGED\tRawGEDPartial\tTimeSecs\n", file);
    return true;
}

void Logger::log()
{
    if (!file)
        return;
    const uint32_t it = state.iterations;
    if (it > 200 && it % every != 0)
        return;
    Agent* best = state.GetSolver()->getBestAgent();
    if (!best)
        return;  // empty population: nothing to describe
    if (best->_dirtyScore)
        best->_CalcFinalScore();

    const double ec = best->getEdgeCorrectness();  // brings _gedInfo up to date
    const double ged = best->getGEDScore();
    const double pairSum = best->getPairSumScore();
    const uint32_t raw = best->_gedInfo.rawEdits();
    const uint32_t rawPartial = best->_gedInfo.rawPartialEdits();
    const uint32_t secs = state.runtimeBase + state.GetRunningTime();

    const bool written = fprintf(file, "%u\t%f\t%f\t%f\t%u\t%u\t%u\n", it, ged, ec, pairSum, raw, rawPartial, secs) >= 0;
    if (++rowsSinceFlush > 20)
    {
        rowsSinceFlush = 0;
        if (fflush(file) != 0)
        {
            _WriteFailed();
            return;
        }
    }
    if (!written)
        _WriteFailed();
}

void Logger::close()
{
    if (!file)
        return;
    if (fflush(file) != 0)
        _WriteFailed();
    fclose(file);
    file = nullptr;
}

void Logger::_WriteFailed()
{
    puts("WARNING: Failed to write to log file");
    clearerr(file);  // later rows try again
}
