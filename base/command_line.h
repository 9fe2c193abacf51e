// The one reading of a program's command line: its arguments split, in order, into the options of the
// program's table (with their values), operands, --help and --version, and the first mistake. The
// program gives each mistake its own words, so that messages stay as users and scripts know them.
//
// Rules, the same for every program: an option with a value takes the next argument, whatever it is,
// or, where the program allows it, the text after '=' of "--name=value"; "--" ends the options (the
// arguments after it are operands); "-" and the empty argument are operands; --help (and -h where the
// program takes it) and --version end the reading, so what follows them is not looked at.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brenix {

// One option of a program's table.
struct OptionSpec {
    std::string_view name;       // as typed: "--movie", "-o"
    bool takesValue = false;     // the next argument, or the text after '=', is its value
    int id = 0;                  // the program's own tag for it (a value of its own enum)
    std::string_view alias = {}; // another name for the same option ("--output" beside "-o")
};

struct CommandLineRules {
    std::span<const OptionSpec> options = {};
    bool shortHelp = false;       // -h is --help too
    bool valueAfterEquals = true; // "--name=value": a long option's value after '='
    bool endOfOptions = true;     // "--" ends the options; otherwise it is an unknown option
};

// One argument as read, or the mistake that ended the reading.
struct Argument {
    enum class Kind {
        Option,        // an option of the table: `id`, `name`, and `value` where it takes one
        Operand,       // `text`
        Help,          // --help (or -h): show the help and end
        Version,       // --version: show the version and end
        UnknownOption, // `text` as typed, `name` its part before '='
        TakesNoValue,  // "--name=value" for an option (or --help, --version) that takes none
        NeedsValue,    // an option that takes a value came last
    };
    Kind kind = Kind::Operand;
    int id = 0;
    std::string_view text;  // the argument as typed
    std::string_view name;  // the option's name as typed, without "=value"
    std::string_view value; // an option's value
};

// The arguments after the program's name, read by `rules`. The list ends at --help, --version or the
// first mistake, which is then its last element.
std::vector<Argument> ReadCommandLine(std::span<char* const> arguments, const CommandLineRules& rules);

// The arguments after the program's name of main's `argc` and `argv`.
std::span<char* const> ArgumentsOf(int argc, char** argv);

} // namespace brenix
