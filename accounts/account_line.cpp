#include "accounts/account_line.h"

#include "base/line_typing.h"

namespace brenix {

bool IsAccountName(std::string_view name) {
    return !name.empty() && LineTyping(name).ok();
}

AccountLine ParseAccountLine(std::string_view text) {
    AccountLine line;
    line.text = std::string(text);
    line.damaged = true;
    // A file edited where lines end in CR LF: the CR is no part of the account, as no name the login
    // line delivers ends in one and no hash holds one.
    if (text.ends_with('\r')) text.remove_suffix(1);
    if (text.size() > kMaxAccountLine) return line;
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return line;
    const std::string_view name = text.substr(0, colon);
    const std::string_view hash = text.substr(colon + 1);
    if (!IsAccountName(name) || !IsUsableHash(hash)) return line;
    line.name = std::string(name);
    line.hash = std::string(hash);
    line.damaged = false;
    return line;
}

AccountLine MakeAccountLine(std::string_view name, std::string_view hash) {
    std::string text(name);
    text += ':';
    text += hash;
    return ParseAccountLine(text);
}

} // namespace brenix
