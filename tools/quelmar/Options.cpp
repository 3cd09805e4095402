/*
 * Splits a command line into positional arguments and options, guided by a table of known options.
 * Parse fills both stores, and Value and Number then look options up by long name, so Parse has to
 * run first. Errors come back as text with a false result, and what was stored before the error
 * stays.
 */
#include "Options.h"

#include <cstdlib>

namespace quelmar::tool {

bool Options::Parse(const std::vector<std::string>& args, const std::vector<OptionInfo>& table, std::string* error) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument count as positional, as does everything after "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            positional_.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg, value;
        bool inlineValue = false;
        const size_t equals = arg.find('=');
        // Only the first '=' splits, so "--a=b=c" gives the value "b=c".
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            inlineValue = true;
        }
        const OptionInfo* option = nullptr;
        for (const OptionInfo& s : table)
            if ((s.shortName && name == s.shortName) || name == s.longName) option = &s;
        if (!option) {
            *error = "unknown option " + name;
            return false;
        }
        if (option->takesValue && !inlineValue) {
            if (i + 1 >= args.size()) {
                *error = "option " + name + " needs a value";
                return false;
            }
            // Takes the next argument as it stands, even if it begins with '-'.
            value = args[++i];
        } else if (!option->takesValue && inlineValue) {
            *error = "option " + name + " takes no value";
            return false;
        }
        // Stored under the long name whichever form was typed; a repeated option keeps its last
        // value, and a flag stores an empty one.
        values_[option->longName] = value;
    }
    return true;
}

std::string Options::Value(const char* longName, const std::string& fallback) const {
    auto it = values_.find(longName);
    return it == values_.end() ? fallback : it->second;
}

// An absent option succeeds and leaves *out alone, so the caller can preset a default.
bool Options::Number(const char* longName, int* out, std::string* error) const {
    auto it = values_.find(longName);
    if (it == values_.end()) return true;
    char* end = nullptr;
    const long value = std::strtol(it->second.c_str(), &end, 10);
    // "12k" fails because end stops at 'k'. Overflow makes strtol return an extreme value, which
    // the range test rejects; whatever passes fits an int.
    if (it->second.empty() || *end != '\0' || value <= 0 || value > 100000000) {
        *error = "option " + std::string(longName) + " needs a positive number, not \"" + it->second + "\"";
        return false;
    }
    *out = static_cast<int>(value);
    return true;
}

}  // namespace quelmar::tool
