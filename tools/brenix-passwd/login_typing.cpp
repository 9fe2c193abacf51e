/*
 * Converts names and passwords from UTF-8 to code page 437 and finds the line that types them at
 * the login. A new name or password must pass both steps; NameBytes alone does the first, for
 * looking up an existing account. LineFor words the failures of the second step for both.
 */
#include "tools/brenix-passwd/login_typing.h"

#include <utility>

#include "base/cp437.h"
#include "base/line_typing.h"

namespace brenix::passwd {
namespace {

// The line that delivers this text at the login, or an Error saying why no line does.
Result<SecretString> LineFor(std::string_view text, std::string_view what) {
    const std::string subject = "the " + std::string(what);
    // Refused here, ahead of LineTyping, so that neither an empty name nor an empty password is
    // accepted.
    if (text.empty()) return Error{subject + " is empty"};
    Result<SecretString> line = LineTyping(text, subject);
    if (!line) return Error{line.error().message + ", so it cannot be typed at the login"};
    return line;
}

} // namespace

Result<std::string> NameBytes(std::string_view utf8) {
    Result<std::string> bytes = Utf8ToCp437(utf8);
    if (!bytes) return Error{"the name cannot be typed at the login: " + bytes.error().message};
    return bytes;
}

Result<NewName> NewAccountName(std::string_view utf8) {
    Result<std::string> bytes = NameBytes(utf8);
    if (!bytes) return bytes.error();
    const Result<SecretString> line = LineFor(*bytes, "name");
    if (!line) return line.error();
    return NewName{std::move(bytes).value(), std::string(std::string_view(*line))};
}

Result<NewPassword> LoginPassword(const SecretString& typed) {
    // Without the offending character in the message: it is part of the password.
    Result<std::string> bytes = Utf8ToCp437(typed);
    if (!bytes) return Error{"the password holds a character that is not in code page 437 (the PC's set)"};
    NewPassword password{TakeSecret(*bytes)};
    const Result<SecretString> line = LineFor(password.bytes, "password");
    if (!line) return line.error();
    // The line is the password plus its quotes, so the difference in length counts them: 11 bytes
    // typed as 13 give 2.
    password.quotes = line->size() - password.bytes.size();
    return password;
}

std::string QuoteAdvice(size_t quotes) {
    // Expects 1 or 2; callers skip it for 0, which would get the advice for 1.
    return quotes == 2 ? "in double quotes" : "after a double quote, with no closing one";
}

} // namespace brenix::passwd
