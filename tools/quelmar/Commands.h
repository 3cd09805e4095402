// The subcommands of `quelmar`. Each takes its own arguments and the plug-in
// folder, prints its own --help, and returns the program's exit status.
#ifndef QUELMAR_TOOLS_QUELMAR_COMMANDS_H
#define QUELMAR_TOOLS_QUELMAR_COMMANDS_H

#include <string>
#include <vector>

namespace quelmar::tool {

struct Context {
    std::string pluginFolder;
};

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;   // an input could not be handled
constexpr int kExitUsage = 2;    // the command line was wrong
constexpr int kExitInterrupted = 130;

int ListCommand(const std::vector<std::string>& args, const Context& context);
int InfoCommand(const std::vector<std::string>& args, const Context& context);
int ConvertCommand(const std::vector<std::string>& args, const Context& context);
int OrderCommand(const std::vector<std::string>& args, const Context& context);
int SettingsCommand(const std::vector<std::string>& args, const Context& context);

// Prints "quelmar <command>: message" to standard error and returns kExitUsage.
int UsageError(const char* command, const std::string& message);

}  // namespace quelmar::tool

#endif
