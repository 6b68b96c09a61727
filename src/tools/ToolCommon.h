#pragma once
// What the subcommands share: their messages on standard error, and reading a
// network file as the user named it.
#include <string>

#include "PlainNetwork.h"

class ToolCommon
{
  public:
    // "kestan-tools <command>: <text>" on standard error.
    static void say(const char* command, const std::string& text);
    // Reads `path` in the format named by `format` (empty: by extension).
    // On failure says why and returns false.
    static bool readNetwork(const char* command, const std::string& path, const std::string& format,
                            const std::string& group, PlainNetwork& net);
    // Writes `text` to `path` through a temporary file, or to standard output
    // when `path` is empty. On failure says why and returns false.
    static bool writeText(const char* command, const std::string& path, const std::string& text);
};
