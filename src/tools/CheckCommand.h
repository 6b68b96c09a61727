#pragma once
// kestan-tools check NET...: what a user should know of a network file before
// a long run: its size, what reading it drops, its components and degrees,
// names the readers cut, and the format its text looks like.
#include <string>
#include <vector>

namespace CLI
{
class App;
}

class CheckCommand
{
  public:
    explicit CheckCommand(CLI::App& app);
    bool selected() const;
    // The exit status.
    int run();

    // The format the text looks like from its lines: "gw" for a LEDA
    // header, "ntw" when triples share their first word, "sif" when they have
    // a few interaction types in the middle, "el" for pairs,
    // "" when it cannot tell.
    static std::string looksLike(const std::string& text);

  private:
    CLI::App* _sub;
    std::vector<std::string> _nets;
    std::string _format;
    std::string _group;
};
