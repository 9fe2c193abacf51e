// mkqbf's command line: its options, its usage and help texts.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "tools/mkqbf/build_font.h"

namespace brenix::mkqbf {

struct Options {
    bool help = false;
    bool version = false;
    FontStyle style;
    std::string output = "system2.qbf";
    std::string source;
    bool dump = false;
    bool pictures = false;
};

extern const std::string_view kUsage;
extern const std::string_view kHelp;

// The options of a command line, or an Error saying what is wrong with it (a usage error).
Result<Options> ParseArguments(int argc, char** argv);

} // namespace brenix::mkqbf
