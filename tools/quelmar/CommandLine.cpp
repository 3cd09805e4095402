// SPDX-License-Identifier: MIT
#include "CommandLine.h"

#include <algorithm>
#include <cstdio>

#include "ToolPlatform.h"

namespace quelmar::tool {

// Puts the tail before the newlines that end CLI11's usage text, so "x\n" becomes "x tail\n". With
// nothing but newlines, npos + 1 wraps to 0 and the tail goes in front.
std::string UsageFormatter::make_usage(const CLI::App* app, std::string name) const {
    std::string usage = CLI::Formatter::make_usage(app, std::move(name));
    const size_t end = usage.find_last_not_of('\n');
    return usage.substr(0, end + 1) + " " + tail_ + usage.substr(end + 1);
}

void AddGlobalOptions(CLI::App& app, Context& context) {
    // Options begin with '-' on every platform: "/x" is a path, not an option.
    app.allow_windows_style_options(false);
    // n is how often the flag was given. Both flags add to the same context, so "-v" before a
    // command and "-qq" after it leave 1 - 2 = -1, which is quiet.
    app.add_flag_function("-q,--quiet", [&context](int64_t n) { context.verbosity -= static_cast<int>(n); },
                          "print only errors: no progress and no summary lines");
    app.add_flag_function("-v,--verbose", [&context](int64_t n) { context.verbosity += static_cast<int>(n); },
                          "print more (may be repeated)");
    app.add_option("--plugins", context.pluginFolder, "the plug-in folder")->type_name("DIR");
}

// The parser keeps references into `context`, which must outlive it.
std::unique_ptr<CLI::App> CommandParser(const char* command, const char* description, Context& context) {
    auto app = std::make_unique<CLI::App>(description, std::string("quelmar ") + command);
    AddGlobalOptions(*app, context);
    return app;
}

int Parse(CLI::App& app, const std::vector<std::string>& args) {
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
    try {
        // The help and version exceptions derive from ParseError, so they are caught first;
        // otherwise --help would end as a usage error.
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), Out());
        return kExitOk;
    } catch (const CLI::CallForVersion& version) {
        std::fprintf(Out(), "%s\n", version.what());
        return kExitOk;
    } catch (const CLI::ParseError& error) {
        return UsageError(app.get_name(), error.what());
    }
    // No exit status is negative, so callers test for status >= 0 to return early.
    return -1;
}

}  // namespace quelmar::tool
