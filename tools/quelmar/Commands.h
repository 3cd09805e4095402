// SPDX-License-Identifier: MIT
// The commands of `quelmar`. Each parses its own arguments (CommandLine.h),
// prints its own --help, and returns the program's exit status.
#ifndef QUELMAR_TOOLS_QUELMAR_COMMANDS_H
#define QUELMAR_TOOLS_QUELMAR_COMMANDS_H

#include <string>
#include <vector>

namespace quelmar::tool {

// What the program's own options say, before the command and after it.
struct Context {
    std::string pluginFolder;  // empty: DefaultPluginFolder()
    int verbosity = 0;         // +1 for each -v, -1 for each -q
    bool Quiet() const { return verbosity < 0; }
    bool Verbose() const { return verbosity > 0; }
};

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;   // an input could not be handled
constexpr int kExitUsage = 2;    // the command line was wrong
constexpr int kExitInterrupted = 130;  // SIGINT (Ctrl-C)
constexpr int kExitTerminated = 143;   // SIGTERM

// Each takes the arguments after its name.
int ListCommand(const std::vector<std::string>& args, Context& context);
int InfoCommand(const std::vector<std::string>& args, Context& context);
int ConvertCommand(const std::vector<std::string>& args, Context& context);
int FormatsCommand(const std::vector<std::string>& args, Context& context);
int OrderCommand(const std::vector<std::string>& args, Context& context);
int SettingsCommand(const std::vector<std::string>& args, Context& context);

// Prints "<program>: message" and a pointer to the help to standard error, and
// returns kExitUsage. `program` is "quelmar" or "quelmar <command>".
int UsageError(const std::string& program, const std::string& message);

}  // namespace quelmar::tool

#endif
