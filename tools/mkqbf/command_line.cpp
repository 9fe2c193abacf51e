#include "tools/mkqbf/command_line.h"

#include <vector>

#include "base/command_line.h"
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
    enum OptionId { kSpace, kGap, kBold, kOutput, kDump, kPictures };
    constexpr OptionSpec kOptions[] = {
        {"--space", true, kSpace},         {"--gap", true, kGap},    {"--bold", false, kBold},
        {"-o", true, kOutput, "--output"}, {"--dump", false, kDump}, {"--pictures", false, kPictures},
    };
    Options options;
    std::vector<std::string> operands;
    bool outputGiven = false;
    bool buildOptions = false;
    for (const Argument& argument :
         ReadCommandLine(ArgumentsOf(argc, argv), {.options = kOptions, .shortHelp = true})) {
        const std::string name(argument.name);
        const auto byteValue = [&](int& into) -> Status {
            const auto n = ParseByteOption(name, std::string(argument.value));
            if (!n) return n.error();
            into = *n;
            buildOptions = true;
            return Ok();
        };
        Status taken = Ok();
        switch (argument.kind) {
        case Argument::Kind::Help: options.help = true; return options;
        case Argument::Kind::Version: options.version = true; return options;
        case Argument::Kind::Operand: operands.emplace_back(argument.text); continue;
        case Argument::Kind::UnknownOption: return Error{"unknown option " + name};
        case Argument::Kind::TakesNoValue: return Error{name + " takes no value"};
        case Argument::Kind::NeedsValue: return Error{name + " wants a value"};
        case Argument::Kind::Option: break;
        }
        switch (argument.id) {
        case kSpace: taken = byteValue(options.style.space); break;
        case kGap: taken = byteValue(options.style.gap); break;
        case kBold:
            options.style.bold = true;
            buildOptions = true;
            break;
        case kOutput:
            if (argument.value.empty()) return Error{name + " wants a file name"};
            options.output = std::string(argument.value);
            outputGiven = true;
            break;
        case kDump: options.dump = true; break;
        case kPictures: options.pictures = true; break;
        default: break;
        }
        if (!taken) return taken.error();
    }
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
