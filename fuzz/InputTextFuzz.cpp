// Arbitrary bytes as a network file's text: gzip (told by its first bytes),
// byte-order marks, line ends. Decoding either fails with a one-line message
// or gives text without CR or NUL; reading it by name and content then fails
// or gives a sound network.
#include <string>

#include "InputText.h"
#include "PlainFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = plainfuzz::writeInput(data, size, "text");
    InputText in;
    std::string error;
    if (in.open(path, error))
    {
        const std::string text = in.rest();
        if (in.error().empty())
            plainfuzz::check(text.find('\r') == std::string::npos && text.find('\0') == std::string::npos);
        else
            plainfuzz::check(in.error().find('\n') == std::string::npos);
    }
    else
        plainfuzz::check(!error.empty() && error.find('\n') == std::string::npos);
    plainfuzz::readAndCheck(path, "", PlainNetwork::Options());
    unlink(path.c_str());
    return 0;
}
