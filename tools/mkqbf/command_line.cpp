/*
 * Turns the argument list into an Options value in one pass, then checks how the options go
 * together once they are all known. An option's value may follow an '=' or be the next argument,
 * and two lambdas inside the loop hide that difference from the branches. The first mistake found
 * is returned as an Error in place of the options, so the caller gets either a checked set or a
 * message.
 */
#include "tools/mkqbf/command_line.h"

#include <span>
#include <vector>

#include "tools/mkqbf/input.h"

namespace brenix::mkqbf {

const std::string_view kUsage = "usage: mkqbf [--space N] [--gap N] [--bold] [-o FILE] SOURCE\n"
                                "       mkqbf --dump [--pictures] FILE\n"
                                "       mkqbf --help\n"
                                "       mkqbf --version\n";

const std::string_view kHelp =
    "Builds a label font file (system2.qbf) from a bitmap font, or shows what a font file holds.\n"
    "\n"
    "SOURCE is a unifont .hex file (lines CODE:HEX, 32 hex digits for an 8 x 16 glyph, 64 for\n"
    "16 x 16) or a BDF font no taller than 16 pixels. The glyphs of codes 33 to 255 are taken in\n"
    "code page 437 order; blank columns at the left and right of each glyph are dropped, so the\n"
    "font is proportional, and a glyph with no pixels takes no columns.\n"
    "\n"
    "Options:\n"
    "  --space N      pen advance for a space and for codes 0 to 32, in pixels (0-255; default 4)\n"
    "  --gap N        pixels left after every glyph (0-255; default 1)\n"
    "  --bold         thicken each glyph: every column is ORed with the one before, so a glyph\n"
    "                 grows by one column\n"
    "  -o, --output FILE\n"
    "                 the font file to write (default system2.qbf); it is written in full under a\n"
    "                 temporary name beside it and then renamed, so a failed run leaves it alone\n"
    "  --dump FILE    print the header and the glyph table of a font file, and say what keeps it\n"
    "                 from being a sound font\n"
    "  --pictures     with --dump, draw each glyph as well\n"
    "  -h, --help     show this help\n"
    "  --version      show the version\n"
    "\n"
    "A sound font has whole 2-byte records, at least the header and the index (records 1 to 227), a\n"
    "bandCount of 1 or more, a spaceAdvance and a glyphGap of 0 or more, and index entries that\n"
    "never go backwards, lie from record 228 to one past the last record, and give every glyph whole\n"
    "columns (bandCount records each). mkqbf writes only sound fonts.\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be read or written or holds bad data (for\n"
    "--dump: is no sound font), 2 for bad arguments.\n";

namespace {

// A text that is no number and a number out of range get the same message. The limit also keeps
// the result within the 16-bit records that BuildFont casts it to.
Result<int> ParseByteOption(const std::string& option, const std::string& value) {
    long n = 0;
    if (!ParseInt(value, n) || n < 0 || n > 255) {
        return Error{option + " wants a number from 0 to 255, not \"" + value + "\""};
    }
    return static_cast<int>(n);
}

} // namespace

Result<Options> ParseArguments(int argc, char** argv) {
    Options options;
    std::vector<std::string> operands;
    // The style and the output name have defaults, so their values cannot show whether the user
    // gave them; these two flags can, and the --dump check below needs to know.
    bool outputGiven = false;
    bool buildOptions = false;
    const std::span<char*> args(argv, static_cast<size_t>(argc));
    for (int i = 1; i < argc; ++i) {
        std::string arg = args[i];
        std::string value;
        bool hasValue = false;
        // Splits "--gap=2" into "--gap" and "2" at the first '=', so a file name after it may hold
        // another. Short options are not split: "-o=x" ends up as an unknown option.
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            value = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
            hasValue = true;
        }
        // Moves `i` on when it uses the next argument, so it may be called only once for an
        // option. "--gap=" yields an empty value and leaves the next argument alone.
        const auto takeValue = [&]() -> Result<std::string> {
            if (hasValue) return value;
            if (i + 1 >= argc) return Error{arg + " wants a value"};
            return std::string(args[++i]);
        };
        // A return in here leaves only the lambda, so a failure travels through `taken` to the
        // test at the end of the loop body. `into` keeps its old value then.
        const auto byteValue = [&](int& into) -> Status {
            const auto text = takeValue();
            if (!text) return text.error();
            const auto n = ParseByteOption(arg, *text);
            if (!n) return n.error();
            into = *n;
            buildOptions = true;
            return Ok();
        };
        const bool flag = arg == "-h" || arg == "--help" || arg == "--version" || arg == "--bold" ||
                          arg == "--dump" || arg == "--pictures";
        // Without this, "--bold=no" would turn bold on and drop the "no" unnoticed.
        if (flag && hasValue) return Error{arg + " takes no value"};
        Status taken = Ok();
        if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--space") {
            taken = byteValue(options.style.space);
        } else if (arg == "--gap") {
            taken = byteValue(options.style.gap);
        } else if (arg == "--bold") {
            options.style.bold = true;
            buildOptions = true;
        } else if (arg == "-o" || arg == "--output") {
            auto output = takeValue();
            if (!output) return output.error();
            // Reached by "--output=" and by an empty argument after -o.
            if (output->empty()) return Error{arg + " wants a file name"};
            options.output = std::move(*output);
            outputGiven = true;
        } else if (arg == "--dump") {
            // Only a flag: the font's name is the operand, so it may stand before or after --dump,
            // while "--dump=FILE" is refused above.
            options.dump = true;
        } else if (arg == "--pictures") {
            options.pictures = true;
        } else if (arg == "--") {
            // `i` is the place of the "--" itself. All arguments after it are operands, which lets
            // a file name start with '-'.
            operands.insert(operands.end(), args.begin() + i + 1, args.end());
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" is too short for this branch and counts as an operand.
            return Error{"unknown option " + arg};
        } else {
            operands.push_back(arg);
        }
        if (!taken) return taken.error();
    }
    // Comes before the checks below so that --help works without a SOURCE; a bad option met in the
    // loop has already returned its Error.
    if (options.help || options.version) return options;
    if (options.dump && (buildOptions || outputGiven)) {
        return Error{"--dump only reads a font: it takes no --space, --gap, --bold or -o"};
    }
    if (options.pictures && !options.dump) return Error{"--pictures goes with --dump"};
    if (operands.size() != 1) {
        return Error{operands.empty() ? (options.dump ? "--dump wants a FILE" : "no SOURCE given")
                                      : "more than one file given"};
    }
    options.source = operands[0];
    return options;
}

} // namespace brenix::mkqbf
