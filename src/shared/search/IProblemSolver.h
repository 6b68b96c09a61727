#pragma once
// The interface through which the program state drives a search.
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
};
