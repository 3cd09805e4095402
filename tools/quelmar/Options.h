// Command-line parsing for the subcommands: options with and without values,
// in the forms -x VALUE, --name VALUE and --name=VALUE; "--" ends the options.
#ifndef QUELMAR_TOOLS_QUELMAR_OPTIONS_H
#define QUELMAR_TOOLS_QUELMAR_OPTIONS_H

#include <map>
#include <string>
#include <vector>

namespace quelmar::tool {

struct OptionInfo {
    const char* shortName;  // "-o", or null
    const char* longName;   // "--output"
    bool takesValue;
};

class Options {
public:
    // Parses args (without the program and subcommand names). False with a
    // message in *error for an unknown option or a missing value.
    bool Parse(const std::vector<std::string>& args, const std::vector<OptionInfo>& table, std::string* error);

    bool Has(const char* longName) const { return values_.count(longName) != 0; }
    std::string Value(const char* longName, const std::string& fallback = std::string()) const;
    // The value as a positive integer; false with a message when it is not one.
    bool Number(const char* longName, int* out, std::string* error) const;
    const std::vector<std::string>& Positional() const { return positional_; }

private:
    std::map<std::string, std::string> values_;
    std::vector<std::string> positional_;
};

}  // namespace quelmar::tool

#endif
