#pragma once
// Byte-string helpers shared by the readers, the command script and the state file.
#include <string>

// Cuts the name at its first '|' (the '|' and everything after it go).
void fixProteinName(std::string& name);
// Removes every trailing '\r' and '\n'.
void chompNewline(std::string& line);
// Splits at the first blank; false (outputs untouched) when there is none.
bool splitString(const std::string& text, std::string& first, std::string& rest);
// Lower-cases every byte with the C library's tolower.
void strToLower(std::string& text);
// Local time as "YYYY-MM-DD_hh-mm-ss".
std::string generateTimestampStr();
