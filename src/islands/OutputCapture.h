#pragma once
// Keeps a process's standard output to itself: islands other than the first
// run with their output in a temporary file while they start (so that the
// first island alone speaks, and an island that fails alone can still show
// why), and without output once every island has started.
#include <cstddef>
#include <string>

class OutputCapture
{
public:
    OutputCapture() = default;
    // Gives the output back if it was still captured.
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // From now on standard output goes to a temporary file. False (output
    // unchanged) when none can be made.
    bool begin();
    // The last `max` bytes written since begin, cut to whole lines.
    std::string tail(size_t max);
    // From now on, and for good, standard output is thrown away; the
    // captured text goes.
    void silence();
    // Standard output goes where it went before begin.
    void restore();

private:
    int _file = -1;   // the temporary file
    int _saved = -1;  // standard output before begin
};
