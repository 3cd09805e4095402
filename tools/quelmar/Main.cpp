// SPDX-License-Identifier: MIT
// `quelmar`: the command-line host. Lists the plug-ins, shows what a file or URL
// holds, converts audio, and shows or changes the decoder order.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "Host.h"
#include "ToolPlatform.h"

namespace {

using namespace quelmar;
using namespace quelmar::tool;

struct Command {
    const char* name;
    const char* summary;
    int (*run)(const std::vector<std::string>&, Context&);
};

const Command kCommands[] = {
    {"list", "list the plug-in components by kind", ListCommand},
    {"info", "show what a file or URL holds", InfoCommand},
    {"convert", "convert files or URLs to another container and format", ConvertCommand},
    {"formats", "list the extensions read and written, and the encoders' settings", FormatsCommand},
    {"order", "show or change the order in which decoders are tried", OrderCommand},
    {"settings", "open the settings dialog, or show and change the artist/title source", SettingsCommand},
};

const char kFooter[] =
    "\n"
    "Run 'quelmar <command> --help' (or 'quelmar help <command>') for a command's options.\n"
    "\n"
    "Exit status:\n"
    "  0    everything was done\n"
    "  1    some inputs could not be handled, or the plug-ins could not be started\n"
    "  2    the command line was wrong\n"
    "  130  interrupted (SIGINT, Ctrl-C); partial outputs are removed\n"
    "  143  terminated (SIGTERM); partial outputs are removed\n"
    "\n"
    "Environment:\n"
    "  QUELMAR_PLUGIN_DIR          the plug-in folder when --plugins is not given\n"
    "  QUELMAR_REGISTRY            the file that holds the settings (Linux)\n"
    "  XDG_CONFIG_HOME, HOME       where the settings file is otherwise:\n"
    "                              $XDG_CONFIG_HOME/quelmar/registry.reg or\n"
    "                              ~/.config/quelmar/registry.reg\n"
    "  QUELMAR_TRACE               when set, trace the start-up and shutdown of the plug-ins\n"
    "  QUELMAR_DOWNLOAD_MAX_BYTES  the largest download in bytes (default 1 GiB)\n"
    "  QUELMAR_DOWNLOAD_TIMEOUT    the longest download in seconds (default one hour)\n"
    "  http_proxy, https_proxy, ftp_proxy, all_proxy, no_proxy\n"
    "                              proxies for downloads, as libcurl reads them\n"
    "  DISPLAY, WAYLAND_DISPLAY    the display of the settings dialog (Linux)\n";

std::string CommandList() {
    std::string text = "Opens, inspects and converts audio through the Quelmar plug-ins.\n\nCommands:\n";
    for (const Command& c : kCommands) {
        char line[160];
        std::snprintf(line, sizeof line, "  %-10s %s\n", c.name, c.summary);
        text += line;
    }
    char help[160];
    std::snprintf(help, sizeof help, "  %-10s %s\n", "help", "show the help of the program or of a command");
    return text + help;
}

// The program's version, and that of the library it loaded, which a host may
// find newer than the headers it was built against.
std::string VersionText() {
    std::string text = std::string("quelmar ") + QUELMAR_VERSION_STRING;
    Ptr<IComponentManager> manager;
    if (GetQuelmar(manager.Out()) && manager) {
        if (auto version = Query<ILibraryVersion>(manager)) text += std::string("\nlibrary ") + version->GetVersionText();
    }
    return text;
}

// The status with the output's fate: output that could not be written (a full
// disk, a closed pipe) fails the command.
int Finished(int status) {
    errno = 0;
    if (std::fflush(Out()) == 0 && !std::ferror(Out())) return status;
    const int code = errno;
    std::fprintf(stderr, "quelmar: the output could not be written%s%s\n", code ? ": " : "",
                 code ? platform::RuntimeErrorMessage(code).c_str() : "");
    return status == kExitOk ? kExitFailed : status;
}

const Command* Find(const std::string& name) {
    for (const Command& c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

// Where --plugins comes from when it is not given.
constexpr const char* kPluginFolderVariable = "QUELMAR_PLUGIN_DIR";

}  // namespace

namespace quelmar::tool {

int UsageError(const std::string& program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n(see '%s --help')\n", program.c_str(), message.c_str(), program.c_str());
    return kExitUsage;
}

}  // namespace quelmar::tool

int main(int argc, char** argv) {
    TakeStandardOutput();
    EndOnInterrupts();
    std::string problem;
    if (!ArgumentsIntact(argc, argv, &problem)) {
        std::fprintf(stderr, "quelmar: %s\n", problem.c_str());
        return kExitFailed;
    }
    Context context;
    std::vector<std::string> args(argv + 1, argv + argc);
    // A command named first leaves the program's own parser nothing to read but
    // the plug-in folder's variable (as CLI11 reads it: a value that is set and
    // not empty): the command parses the rest, the program's options included.
    if (const Command* command = args.empty() ? nullptr : Find(args.front())) {
        if (const char* folder = std::getenv(kPluginFolderVariable); folder && *folder) context.pluginFolder = folder;
        args.erase(args.begin());
        return Finished(command->run(args, context));
    }
    CLI::App app{CommandList(), "quelmar"};
    AddGlobalOptions(app, context);
    app.get_option("--plugins")->envname(kPluginFolderVariable);
    app.set_version_flag("--version", VersionText, "show the versions of the program and of the library");
    app.footer(kFooter);
    app.formatter(std::make_shared<UsageFormatter>("<command> [<args>]"));
    // Everything from the command's name on is the command's own to parse.
    app.prefix_command();
    if (const int status = Parse(app, args); status >= 0) return Finished(status);

    std::vector<std::string> rest = app.remaining();
    if (!rest.empty() && rest.front() == "--") rest.erase(rest.begin());
    if (rest.empty()) {
        std::fputs(app.help().c_str(), stderr);
        return kExitUsage;
    }
    const std::string name = rest.front();
    rest.erase(rest.begin());
    if (name.size() > 1 && name[0] == '-') return UsageError("quelmar", "unknown option " + name);
    if (name == "help") {
        if (rest.empty()) {
            std::fputs(app.help().c_str(), Out());
            return Finished(kExitOk);
        }
        const Command* command = Find(rest.front());
        if (!command || rest.size() > 1) return UsageError("quelmar", "help: '" + rest.front() + "' is not a command");
        return Finished(command->run({"--help"}, context));
    }
    const Command* command = Find(name);
    if (!command) return UsageError("quelmar", "'" + name + "' is not a command");
    return Finished(command->run(rest, context));
}
