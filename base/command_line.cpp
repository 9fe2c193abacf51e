/*
 * Reads the arguments in one pass from left to right, testing each as operand, end marker, help or
 * version before looking it up in the program's table. A mistake comes back as the last element of
 * the list rather than as an Error, so callers must check kinds. The texts are views into the
 * argument strings, which must outlive the list.
 */
#include "base/command_line.h"

namespace brenix {
namespace {

const OptionSpec* FindOption(std::string_view name, const CommandLineRules& rules) {
    for (const OptionSpec& option : rules.options) {
        if (name == option.name || (!option.alias.empty() && name == option.alias)) return &option;
    }
    return nullptr;
}

} // namespace

std::span<char* const> ArgumentsOf(int argc, char** argv) {
    const std::span<char* const> all(argv, argc > 0 ? static_cast<size_t>(argc) : 0);
    // An empty span is returned as it is, since subspan(1) needs at least one element.
    return all.empty() ? all : all.subspan(1);
}

std::vector<Argument> ReadCommandLine(std::span<char* const> arguments, const CommandLineRules& rules) {
    using Kind = Argument::Kind;
    std::vector<Argument> read;
    bool optionsDone = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view text = arguments[i];
        // The empty test must come before front(), which is undefined on an empty view.
        if (optionsDone || text.empty() || text == "-" || text.front() != '-') {
            read.push_back({Kind::Operand, 0, text, {}, {}});
            continue;
        }
        if (rules.endOfOptions && text == "--") {
            optionsDone = true;
            continue;
        }
        std::string_view name = text;
        std::optional<std::string_view> value;
        if (rules.valueAfterEquals && text.starts_with("--")) {
            // The first '=' splits: "--movie=a=b" gives the value "a=b", and "--movie=" an empty
            // value that still counts as given.
            if (const size_t equals = text.find('='); equals != std::string_view::npos) {
                name = text.substr(0, equals);
                value = text.substr(equals + 1);
            }
        }
        const bool help = name == "--help" || (rules.shortHelp && name == "-h");
        if (help || name == "--version") {
            if (value) {
                read.push_back({Kind::TakesNoValue, 0, text, name, *value});
            } else {
                read.push_back({help ? Kind::Help : Kind::Version, 0, text, name, {}});
            }
            return read;
        }
        const OptionSpec* option = FindOption(name, rules);
        if (option == nullptr) {
            read.push_back({Kind::UnknownOption, 0, text, name, value.value_or("")});
            return read;
        }
        if (!option->takesValue && value) {
            read.push_back({Kind::TakesNoValue, option->id, text, name, *value});
            return read;
        }
        if (option->takesValue && !value) {
            if (i + 1 >= arguments.size()) {
                read.push_back({Kind::NeedsValue, option->id, text, name, {}});
                return read;
            }
            // Moving `i` on keeps the value from being read again as an argument: "-o --help"
            // gives -o the value "--help".
            value = arguments[++i];
        }
        read.push_back({Kind::Option, option->id, text, name, value.value_or("")});
    }
    return read;
}

} // namespace brenix
