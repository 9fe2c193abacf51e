// One account a line: "name:hash", the hash an Argon2id string (the name runs to the last ':', as no
// hash holds one). Lines that do not hold a usable account are kept exactly as they stand, so that a
// rewrite never loses what a person may still want to repair by hand.
#pragma once

#include <string>
#include <string_view>

#include "accounts/password_hash.h"

namespace brenix {

// The login line holds at most this many characters, so no longer name or password can be typed.
constexpr size_t kMaxAccountText = 255;

// The longest line an account can have: the longest name, ':' and the longest hash string.
constexpr size_t kMaxAccountLine = kMaxAccountText + 1 + kMaxHashText;

// One line of the file, without its line end. A CR before the line end (a file edited where lines end
// in CR LF) is kept in `text` but is no part of the account.
struct AccountLine {
    std::string text;      // the bytes as they stand in the file; empty for an overlong line
    bool damaged = false;  // no ':', a name that is not allowed, or a hash that does not parse
    bool overlong = false; // longer than kMaxAccountLine: damaged, and its bytes are not held
    std::string name;      // set only for a line that is not damaged
    std::string hash;
};

// A name can hold an account when it is not empty and the login line can deliver it (LineTyping).
bool IsAccountName(std::string_view name);

AccountLine ParseAccountLine(std::string_view text);
AccountLine MakeAccountLine(std::string_view name, std::string_view hash);

} // namespace brenix
