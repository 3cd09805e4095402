// SPDX-License-Identifier: MIT
// The command line by CLI11's conventions: bundled short options (-fq),
// attached values (-r44100, --rate=44100), "--" to end the options, and errors
// that name the option. The program's own options (-q, -v, --plugins) are taken
// before the command and by every command after it.
#ifndef QUELMAR_TOOLS_QUELMAR_COMMANDLINE_H
#define QUELMAR_TOOLS_QUELMAR_COMMANDLINE_H

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "Commands.h"

namespace quelmar::tool {

// The help's usage line with `tail` after the options ("<command> [<args>]").
class UsageFormatter : public CLI::Formatter {
public:
    explicit UsageFormatter(std::string tail) : tail_(std::move(tail)) {}
    std::string make_usage(const CLI::App* app, std::string name) const override;

private:
    std::string tail_;
};

// Adds -q/--quiet, -v/--verbose and --plugins to `app`, counting into `context`.
void AddGlobalOptions(CLI::App& app, Context& context);

// A command's parser, named "quelmar <command>", with the global options.
std::unique_ptr<CLI::App> CommandParser(const char* command, const char* description, Context& context);

// Parses `args` (in their order on the command line). -1 when the command is to
// run; otherwise the exit status, after printing the help (kExitOk) or an error
// that names the option (kExitUsage).
int Parse(CLI::App& app, const std::vector<std::string>& args);

}  // namespace quelmar::tool

#endif
