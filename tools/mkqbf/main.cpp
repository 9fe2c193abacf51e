// mkqbf: builds the label font file ("system2.qbf") from a bitmap font, and shows what a font file
// holds. mkqbf writes fonts of one band (16 pixels tall), with each glyph cut to the columns it uses.
#include <cstdio>
#include <iostream>
#include <new>
#include <sstream>

#include "base/cp437.h"
#include "base/escape_text.h"
#include "base/process_setup.h"
#include "base/version.h"
#include "tools/mkqbf/build_font.h"
#include "tools/mkqbf/command_line.h"
#include "tools/mkqbf/dump.h"
#include "tools/mkqbf/sources.h"

namespace brenix::mkqbf {
namespace {

std::string UnicodeName(char32_t ch) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(ch));
    return text;
}

int Fail(const Error& error) {
    std::cerr << "mkqbf: " << EscapeControls(error.message) << "\n";
    return 1;
}

// Prints the dump; a file that is no sound font is named with its first fault, and exits 1.
int DumpFont(const Options& options) {
    const auto font = ReadFontImage(options.source);
    if (!font) return Fail(font.error());
    std::ostringstream text;
    Dump(options.source, *font, options.pictures, text);
    std::cout << text.str() << std::flush;
    if (!std::cout) return 1;
    const std::optional<std::string> fault = FirstFontFault(*font);
    if (!fault) return 0;
    return Fail(Error{options.source + " is no sound font: " + *fault});
}

int BuildFontFile(const Options& options) {
    const auto glyphs = ReadSource(options.source);
    if (!glyphs) return Fail(glyphs.error());
    for (int code = kFirstCode; code <= kLastCode; ++code) {
        if (!(*glyphs)[static_cast<size_t>(code)]) {
            std::cerr << "mkqbf: warning: " << EscapeControls(options.source) << " has no glyph for code "
                      << code << " (" << UnicodeName(Cp437ToUnicode(static_cast<uint8_t>(code)))
                      << "); it is left empty\n";
        }
    }
    const auto records = BuildFont(*glyphs, options.style);
    if (!records) return Fail(records.error());
    if (const Status written = WriteFont(options.output, *records); !written) return Fail(written.error());
    return 0;
}

int Run(int argc, char** argv) {
    const auto options = ParseArguments(argc, argv);
    if (!options) {
        std::cerr << "mkqbf: " << EscapeControls(options.error().message) << "\n"
                  << kUsage << "Try 'mkqbf --help'.\n";
        return 2;
    }
    if (options->help) {
        std::cout << kUsage << "\n" << kHelp;
        return 0;
    }
    if (options->version) {
        std::cout << VersionLine("mkqbf");
        return 0;
    }
    return options->dump ? DumpFont(*options) : BuildFontFile(*options);
}

} // namespace
} // namespace brenix::mkqbf

int main(int argc, char** argv) {
    brenix::IgnoreFileSizeSignal();
    try {
        return brenix::mkqbf::Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::cerr << "mkqbf: out of memory\n";
        return 1;
    }
}
