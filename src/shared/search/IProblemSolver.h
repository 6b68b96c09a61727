#pragma once
// The interface through which the program state drives a search.
#include <cstdint>

#include "Serializable.h"

class Agent;

class IProblemSolver : public Serializable
{
public:
    virtual Agent* getBestAgent() const = 0;
    virtual void Init() = 0;
    virtual bool IsEmpty() const = 0;
    // The data was (re)built: agents made before it may no longer fit.
    virtual void _OnPrepared() {}
    // The number of the round about to run (before Init: the rounds done so
    // far). A seeded run derives its jobs' generators from it.
    virtual void setRound(uint32_t) {}
};
