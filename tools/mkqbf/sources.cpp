/*
 * Turns a font source into a table of glyph columns indexed by code page 437 code. ReadSource
 * looks at the first non-blank line, rewinds and hands the stream to one of two readers, which
 * both store a column as a 16-bit word with row 0 in the top bit. The hex reader gets its glyphs
 * already parsed and only picks and turns them. The BDF reader goes line by line, holding the
 * font's metrics and the current glyph's box and code until BITMAP needs them.
 */
#include "tools/mkqbf/sources.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>
#include <sstream>
#include <string_view>

#include "base/cp437.h"
#include "base/hex.h"
#include "tools/fontsource/unifont_hex.h"
#include "tools/mkqbf/input.h"

namespace brenix::mkqbf {
namespace {

std::string Where(const std::string& file, int line) {
    return file + ":" + std::to_string(line) + ": ";
}

// The code page 437 code each Unicode character of the font is wanted for (codes 33 to 255).
std::map<char32_t, int> WantedCharacters() {
    std::map<char32_t, int> wanted;
    for (int code = kFirstCode; code <= kLastCode; ++code) {
        wanted.emplace(Cp437ToUnicode(static_cast<uint8_t>(code)), code);
    }
    return wanted;
}

} // namespace

Status ReadHexGlyphs(std::istream& in, const std::string& name, GlyphTable& glyphs) {
    const auto source = fontsource::ReadUnifontHex(in, name);
    // The whole source is parsed before the table is touched, so a failure here leaves `glyphs` as
    // it was.
    if (!source) return source.error();
    const auto wanted = WantedCharacters();
    for (const fontsource::HexGlyph& glyph : *source) {
        const auto it = wanted.find(glyph.code);
        if (it == wanted.end()) continue;
        Columns columns(static_cast<size_t>(glyph.width), 0);
        // Rows become columns: a lit pixel at row 2, column 5 sets 0x8000 >> 2 = 0x2000 in
        // columns[5].
        for (int row = 0; row < kRows; ++row) {
            for (int col = 0; col < glyph.width; ++col) {
                if (glyph.Lit(row, col))
                    columns[static_cast<size_t>(col)] |= static_cast<uint16_t>(0x8000u >> row);
            }
        }
        glyphs[static_cast<size_t>(it->second)] = std::move(columns);
    }
    return Ok();
}

namespace {

// BDF: each glyph's box (BBX width height xoff yoff) is placed on the font's baseline, the cell being
// FONT_ASCENT + FONT_DESCENT rows tall (FONTBOUNDINGBOX where those are missing), centred in 16 rows.
class BdfReader {
public:
    // The largest box side and offset taken, of a glyph's BBX and of the FONTBOUNDINGBOX.
    static constexpr long kMaxBox = 64;

    BdfReader(std::istream& in, const std::string& name, GlyphTable& glyphs)
        : in_(in), name_(name), glyphs_(glyphs) {}

    // Keyword gets one line at a time, but on BITMAP it reads the pixel rows from the same stream
    // itself, so the next line seen here is the one after them.
    Status Read() {
        std::string line;
        while (NextLine(line)) {
            std::istringstream words(line);
            std::string keyword;
            words >> keyword;
            if (Status done = Keyword(keyword, words); !done) return done;
        }
        if (in_.bad()) return SystemError("cannot read " + name_, errno);
        return Ok();
    }

private:
    // Bitmap rows are read through here too, which keeps lineNumber_ right for Fail. The carriage
    // return of a CRLF file is dropped, as it would not pass for a hex digit in a bitmap row.
    bool NextLine(std::string& line) {
        if (!std::getline(in_, line)) return false;
        ++lineNumber_;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }

    Error Fail(const std::string& what) const { return Error{Where(name_, lineNumber_) + what}; }

    Result<std::vector<long>> Numbers(std::istringstream& words, size_t count) const {
        std::vector<long> values;
        std::string word;
        while (words >> word) {
            long value = 0;
            if (!ParseInt(word, value)) return Fail("bad number \"" + word + "\"");
            values.push_back(value);
        }
        if (values.size() != count) return Fail("expected " + std::to_string(count) + " numbers");
        return values;
    }

    // Unknown keywords are passed over. ENCODING, BBX and BITMAP count only between STARTCHAR and
    // ENDCHAR, the font-wide metrics anywhere.
    Status Keyword(const std::string& keyword, std::istringstream& words) {
        if (keyword == "FONT_ASCENT" || keyword == "FONT_DESCENT") {
            const auto value = Numbers(words, 1);
            if (!value) return value.error();
            (keyword == "FONT_ASCENT" ? ascent_ : descent_) = (*value)[0];
        } else if (keyword == "FONTBOUNDINGBOX") {
            const auto box = Numbers(words, 4);
            if (!box) return box.error();
            boxHeight_ = (*box)[1];
            boxYOffset_ = (*box)[3];
        } else if (keyword == "STARTCHAR") {
            inChar_ = true;
            // Cleared for each glyph, so that one without its own BBX is refused instead of drawn
            // in the previous box, and one without ENCODING is not stored under the previous code.
            encoding_ = -1;
            bbx_.clear();
        } else if (keyword == "ENCODING" && inChar_) {
            std::string word;
            words >> word;
            if (!ParseInt(word, encoding_)) return Fail("bad ENCODING");
        } else if (keyword == "BBX" && inChar_) {
            auto bbx = Numbers(words, 4);
            if (!bbx) return bbx.error();
            bbx_ = std::move(*bbx);
            if (bbx_[0] < 0 || bbx_[0] > kMaxBox || bbx_[1] < 0 || bbx_[1] > kMaxBox || bbx_[2] < -kMaxBox ||
                bbx_[2] > kMaxBox || bbx_[3] < -kMaxBox || bbx_[3] > kMaxBox) {
                return Fail("BBX out of range (width and height 0 to 64, offsets -64 to 64)");
            }
        } else if (keyword == "BITMAP" && inChar_) {
            return Bitmap();
        } else if (keyword == "ENDCHAR") {
            inChar_ = false;
        }
        return Ok();
    }

    Status Bitmap() {
        if (bbx_.empty()) return Fail("BITMAP before BBX");
        // A negative value marks a metric as not given. If either is missing, both come from the
        // bounding box: height 16 at y offset -2 gives ascent 14 and descent 2. The result is kept
        // for the glyphs that follow.
        if (ascent_ < 0 || descent_ < 0) {
            if (boxHeight_ < 0)
                return Fail("no FONT_ASCENT, FONT_DESCENT or FONTBOUNDINGBOX before the glyphs");
            if (boxHeight_ > kMaxBox || boxYOffset_ < -kMaxBox || boxYOffset_ > kMaxBox)
                return Fail("FONTBOUNDINGBOX out of range (height 0 to 64, y offset -64 to 64)");
            ascent_ = boxHeight_ + boxYOffset_;
            descent_ = -boxYOffset_;
        }
        // Each part on its own first: the sum of two huge ones does not fit in a long.
        if (ascent_ > kRows || descent_ > kRows) {
            return Fail("the font is more than 16 pixels tall (ascent " + std::to_string(ascent_) +
                        ", descent " + std::to_string(descent_) + "); a label font holds 16");
        }
        const long cellHeight = ascent_ + descent_;
        if (ascent_ < 0 || descent_ < 0 || cellHeight > kRows) {
            return Fail("the font is " + std::to_string(cellHeight) + " pixels tall; a label font holds 16");
        }
        // An odd spare row goes below: a 13-row cell starts at row 1 and leaves two rows under it.
        const long topRow = (kRows - cellHeight) / 2;
        const long width = bbx_[0];
        const long height = bbx_[1];
        // Pixel columns run from xoff; trimming drops the blank ones, so the offset does not matter.
        Columns columns(static_cast<size_t>(width), 0);
        // Rows are padded to whole bytes of two digits: width 8 needs 2 digits, width 9 needs 4. A
        // longer row of even length is taken too, its extra digits unused.
        const size_t digits = static_cast<size_t>((width + 7) / 8 * 2);
        std::string line;
        for (long row = 0; row < height; ++row) {
            if (!NextLine(line)) return Fail("the file ends inside a BITMAP");
            if (line.size() < digits || line.size() % 2 != 0 ||
                !std::all_of(line.begin(), line.end(), [](char c) { return HexDigit(c) >= 0; })) {
                return Fail("bad bitmap row: expected " + std::to_string(digits) + " hex digits");
            }
            // The box's top lies yoff + height rows above the baseline. With ascent 14, descent 2
            // and a box 10 tall, yoff 0 fills rows 4 to 13 and yoff -2 fills rows 6 to 15.
            const long y = topRow + ascent_ - (bbx_[3] + height) + row;
            for (long col = 0; col < width; ++col) {
                // Each digit holds four pixels, the leftmost in its high bit: column 5 is bit 2 of
                // the second digit.
                const int digit = HexDigit(line[static_cast<size_t>(col / 4)]);
                if (!(digit >> (3 - col % 4) & 1)) continue;
                // Tested for lit pixels only, so a box may reach past the 16 rows as long as it is
                // blank there.
                if (y < 0 || y >= kRows) {
                    return Fail("glyph " + std::to_string(encoding_) + " has pixels outside the 16 rows");
                }
                columns[static_cast<size_t>(col)] |= static_cast<uint16_t>(0x8000u >> y);
            }
        }
        const auto it = wanted_.find(static_cast<char32_t>(encoding_));
        if (encoding_ >= 0 && it != wanted_.end())
            glyphs_[static_cast<size_t>(it->second)] = std::move(columns);
        return Ok();
    }

    std::istream& in_;
    const std::string& name_;
    GlyphTable& glyphs_;
    const std::map<char32_t, int> wanted_ = WantedCharacters();
    int lineNumber_ = 0;
    long ascent_ = -1;
    long descent_ = -1;
    long boxHeight_ = -1;
    long boxYOffset_ = 0;
    bool inChar_ = false;
    long encoding_ = -1;
    std::vector<long> bbx_;
};

} // namespace

Status ReadBdfGlyphs(std::istream& in, const std::string& name, GlyphTable& glyphs) {
    // Glyphs stored before an Error stay in `glyphs`; the reader itself lasts only for this call,
    // as it holds references to the arguments.
    return BdfReader(in, name, glyphs).Read();
}

Result<GlyphTable> ReadSource(const std::string& name) {
    auto opened = OpenInput(name);
    if (!opened) return opened.error();
    std::ifstream& in = *opened;
    std::string first;
    while (std::getline(in, first) && first.find_first_not_of(" \t\r") == std::string::npos) {
    }
    // Running off the end of a file of blank lines sets failbit, and seekg does not move a failed
    // stream, so the flags are cleared first.
    in.clear();
    in.seekg(0);
    GlyphTable glyphs;
    const Status read =
        first.rfind("STARTFONT", 0) == 0 ? ReadBdfGlyphs(in, name, glyphs) : ReadHexGlyphs(in, name, glyphs);
    if (!read) return read.error();
    if (std::none_of(glyphs.begin(), glyphs.end(), [](const auto& g) { return g.has_value(); })) {
        return Error{name + " holds no glyph for the characters of code page 437"};
    }
    return glyphs;
}

} // namespace brenix::mkqbf
