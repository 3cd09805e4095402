// `quelmar`: the command-line host. Lists the plug-ins, shows what a file or URL
// holds, converts audio, and shows or changes the decoder order.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Commands.h"
#include "Host.h"
#include "ToolPlatform.h"

namespace {

using namespace quelmar::tool;

const char kUsage[] =
    "usage: quelmar [--plugins DIR] <command> [<args>]\n"
    "\n"
    "Opens, inspects and converts audio through the Quelmar plug-ins.\n"
    "\n"
    "commands:\n"
    "  list       list the plug-in components by kind\n"
    "  info       show what a file or URL holds\n"
    "  convert    convert files or URLs to another container and format\n"
    "  order      show or change the order in which decoders are tried\n"
    "  settings   open the settings dialog, or show and change the artist/title source\n"
    "\n"
    "options:\n"
    "  --plugins DIR   the plug-in folder (default: $QUELMAR_PLUGIN_DIR, else\n"
    "                  ../lib/quelmar/plugins beside the program)\n"
    "  -h, --help      show this help; 'quelmar <command> --help' shows a command's\n"
    "\n"
    "Settings are kept per user (on Linux in $QUELMAR_REGISTRY, else\n"
    "~/.config/quelmar/registry.reg).\n";

struct Command {
    const char* name;
    int (*run)(const std::vector<std::string>&, const Context&);
};

const Command kCommands[] = {
    {"list", ListCommand},     {"info", InfoCommand},         {"convert", ConvertCommand},
    {"order", OrderCommand},   {"settings", SettingsCommand},
};

}  // namespace

namespace quelmar::tool {

int UsageError(const char* command, const std::string& message) {
    std::fprintf(stderr, "quelmar %s: %s\n(see 'quelmar %s --help')\n", command, message.c_str(), command);
    return kExitUsage;
}

}  // namespace quelmar::tool

int main(int argc, char** argv) {
    std::string problem;
    if (!ArgumentsIntact(argc, argv, &problem)) {
        std::fprintf(stderr, "quelmar: %s\n", problem.c_str());
        return kExitFailed;
    }
    Context context;
    context.pluginFolder = DefaultPluginFolder();
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return kExitOk;
        }
        if (arg == "--plugins" && i + 1 < argc) {
            context.pluginFolder = argv[++i];
        } else if (arg.rfind("--plugins=", 0) == 0) {
            context.pluginFolder = arg.substr(10);
        } else {
            std::fprintf(stderr, "quelmar: unknown option %s\n\n%s", arg.c_str(), kUsage);
            return kExitUsage;
        }
    }
    if (i >= argc) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    const std::string name = argv[i];
    if (name == "help") {
        if (i + 1 < argc) {
            for (const Command& c : kCommands)
                if (name != argv[i + 1] && std::strcmp(c.name, argv[i + 1]) == 0) return c.run({"--help"}, context);
        }
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    const std::vector<std::string> args(argv + i + 1, argv + argc);
    for (const Command& c : kCommands)
        if (name == c.name) return c.run(args, context);
    std::fprintf(stderr, "quelmar: '%s' is not a command\n\n%s", name.c_str(), kUsage);
    return kExitUsage;
}
