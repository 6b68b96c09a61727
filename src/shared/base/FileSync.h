#pragma once
// Pushing written files to the disk, so that a file renamed into place after a
// crash or power loss is the complete file and not an empty or partial one.
#include <cstdio>
#include <string>

// Flushes the stream's buffer and syncs the file's data to the disk.
bool syncFile(FILE* f);
// Syncs the directory that holds path, so that a rename into it is on the disk.
bool syncParentDir(const std::string& path);
