#pragma once
// The run's stop flags, set from the signal handler on the main thread and read
// by the main loop and the search at fixed points. The program state inherits
// them; the search reads them here without knowing what drives the run.

class RunFlags
{
public:
    // Stop after the current step and save.
    static inline volatile bool _mustQuit = false;
    // A state file is being written: a further interrupt must not end the process.
    static inline volatile bool _isSaving = false;
};
