#pragma once
// Something that writes lines into a state file and takes them back.
#include <string>

class ProgramState;

class Serializable
{
public:
    virtual void serialize(ProgramState& state) = 0;
    virtual bool unserialize(const std::string& key, const std::string& value) = 0;
    virtual ~Serializable() = default;
};
