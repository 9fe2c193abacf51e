#include "apps/run/recording_link.h"

// zlib's input pointer then points to const bytes.
#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/escape_text.h"

namespace brenix::run {
namespace {

// Raw DEFLATE (no zlib header or checksum), at the best compression, fed a slice at a time so that
// no length overflows zlib's counts.
Result<std::string> Deflate(std::string_view bytes) {
    z_stream stream{};
    constexpr int kRawWindowBits = -15;
    constexpr int kMemoryLevel = 8;
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kRawWindowBits, kMemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        return Error{"cannot compress the script: out of memory"};
    constexpr size_t kSlice = size_t{1} << 20;
    std::string packed;
    int status = Z_OK;
    size_t at = 0;
    while (status == Z_OK) {
        if (stream.avail_in == 0 && at < bytes.size()) {
            const size_t slice = std::min(kSlice, bytes.size() - at);
            stream.next_in = reinterpret_cast<const Bytef*>(bytes.substr(at).data());
            stream.avail_in = static_cast<uInt>(slice);
            at += slice;
        }
        const size_t had = packed.size();
        packed.resize(had + kSlice);
        stream.next_out = reinterpret_cast<Bytef*>(&packed[had]);
        stream.avail_out = static_cast<uInt>(kSlice);
        status = deflate(&stream, at < bytes.size() ? Z_NO_FLUSH : Z_FINISH);
        packed.resize(had + kSlice - stream.avail_out);
        if (status == Z_BUF_ERROR) status = Z_OK; // no progress this round: more input or room comes next
    }
    deflateEnd(&stream);
    if (status != Z_STREAM_END) return Error{"cannot compress the script"};
    return packed;
}

// base64url (RFC 4648 section 5), without the '=' padding.
std::string Base64Url(std::string_view bytes) {
    constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    text.reserve((bytes.size() * 4 + 2) / 3);
    uint32_t bits = 0;
    int count = 0;
    for (const char byte : bytes) {
        bits = (bits << 8) | static_cast<uint8_t>(byte);
        count += 8;
        while (count >= 6) {
            count -= 6;
            text += kDigits[(bits >> count) & 0x3F];
        }
    }
    if (count > 0) text += kDigits[(bits << (6 - count)) & 0x3F];
    return text;
}

// What an address may hold here: printable ASCII that needs no quoting in a URL, and no '?' or '#',
// which would put the player's name into the query or the fragment.
bool AddressCharacter(char ch) {
    constexpr std::string_view kRefused = " \"<>\\^`{|}?#";
    return ch > ' ' && ch < 0x7F && kRefused.find(ch) == std::string_view::npos;
}

bool StartsWithNoCase(std::string_view text, std::string_view start) {
    if (text.size() < start.size()) return false;
    for (size_t i = 0; i < start.size(); ++i) {
        const char ch = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (ch != start[i]) return false;
    }
    return true;
}

} // namespace

Result<std::string> PlayerAddress(std::string_view site) {
    std::string_view rest;
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (StartsWithNoCase(site, scheme)) rest = site.substr(scheme.size());
    }
    bool fits = !rest.empty() && rest.front() != '/';
    for (const char ch : site)
        fits = fits && AddressCharacter(ch);
    if (!fits) {
        return Error{"--link needs the address of the site that serves player.html, an http:// or https:// "
                     "URL with no ? or #, such as https://example.org/brenix, not '" +
                     EscapeControls(site) + "'"};
    }
    std::string address(site);
    while (address.ends_with('/'))
        address.pop_back();
    return address + "/player.html";
}

Result<std::string> RecordingLink(std::string_view player, std::string_view script) {
    const Result<std::string> packed = Deflate(script);
    if (!packed) return packed.error();
    return std::string(player) + "#rec=" + Base64Url(*packed);
}

} // namespace brenix::run
