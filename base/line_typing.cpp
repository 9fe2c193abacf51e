#include "base/line_typing.h"

#include <string>

namespace brenix {
namespace {

bool IsBlank(char ch) {
    return ch == ' ' || ch == '\t';
}

// A key enters this character into the line: code page 437 from the blank on (the host types every
// one of them), and the control characters of the Ctrl letters (IsEnteredControl). Tab enters blanks.
bool CanEnter(uint8_t ch) {
    return ch >= 32 || IsEnteredControl(ch);
}

// Why a value that the line cannot hold as it stands must be typed in double quotes; empty when it
// need not be.
std::string WhyQuotesAreNeeded(std::string_view value) {
    if (value.empty()) return {};
    if (value.front() == ' ') return "begins with a blank, which the login line drops outside double quotes";
    if (value.back() == ' ') return "ends with a blank, which the login line drops outside double quotes";
    if (value.find(',') != std::string_view::npos)
        return "holds a comma, which the login line refuses outside double quotes";
    if (value.front() == '"')
        return "begins with a double quote, which the login line takes as opening a quote";
    return {};
}

} // namespace

bool IsEnteredControl(uint16_t key) {
    switch (key) {
    case 1:
    case 4:
    case 15:
    case 16:
    case 17:
    case 19:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26: return true;
    default: return false;
    }
}

Result<SecretString> LineValue(const SecretString& line) {
    size_t start = 0;
    while (start < line.size() && IsBlank(line[start]))
        ++start;
    SecretString value;
    if (start < line.size() && line[start] == '"') {
        const size_t close = line.find('"', start + 1);
        if (close == SecretString::npos) {
            value.assign(line, start + 1);
            return value;
        }
        for (size_t i = close + 1; i < line.size(); ++i) {
            if (!IsBlank(line[i])) return Error{"the line goes on after its closing quote"};
        }
        value.assign(line, start + 1, close - start - 1);
        return value;
    }
    size_t end = line.size();
    while (end > start && line[end - 1] == ' ')
        --end;
    value.assign(line, start, end - start);
    if (value.find(',') != SecretString::npos) return Error{"the line holds a comma outside quotes"};
    return value;
}

Result<SecretString> LineTyping(std::string_view value, std::string_view what) {
    const std::string subject(what);
    for (const char ch : value) {
        const auto code = static_cast<uint8_t>(ch);
        if (CanEnter(code)) continue;
        if (code == '\t') return Error{subject + " holds a tab, which the login line turns into blanks"};
        return Error{subject + " holds the control character " + std::to_string(code) +
                     ", which no key enters"};
    }
    if (value.size() > kMaxLineLength) {
        return Error{subject + " is " + std::to_string(value.size()) +
                     " characters long; the login line holds " + std::to_string(kMaxLineLength)};
    }
    const std::string why = WhyQuotesAreNeeded(value);
    if (why.empty()) return SecretString(value);
    if (value.find('"') != std::string_view::npos) {
        return Error{subject + " " + why + ", and it holds a double quote, which cannot stand inside them"};
    }
    // A line may end inside its quote: the value then runs to the end of the line.
    if (value.size() + 1 > kMaxLineLength) {
        return Error{subject + " " + why + ", and with one it is longer than the " +
                     std::to_string(kMaxLineLength) + " characters the line holds"};
    }
    SecretString quoted("\"");
    quoted += value;
    if (value.size() + 2 <= kMaxLineLength) quoted += '"';
    return quoted;
}

} // namespace brenix
