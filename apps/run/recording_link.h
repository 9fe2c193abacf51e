// A link to the player page that carries a recording in itself: SITE/player.html#rec=DATA, DATA the
// script's bytes compressed with raw DEFLATE and written in base64url without padding. The part after
// '#' never leaves the browser, so the recording goes to no server.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"

namespace brenix::run {

// The longest link given out, in characters: browsers take longer addresses, but not every place a
// link is pasted into does. The page's "Copy link" keeps to the same limit (MOST_CHARACTERS in
// hosts/web/record_page.js): change both together.
inline constexpr size_t kMaxLinkLength = 65536;

// The player's address on the site at `site` (an http:// or https:// URL, with or without a trailing
// '/'), or an Error that says what is wrong with it.
Result<std::string> PlayerAddress(std::string_view site);

// `player` with the recording `script` after "#rec=", or an Error where it cannot be compressed.
Result<std::string> RecordingLink(std::string_view player, std::string_view script);

} // namespace brenix::run
