// `quelmar settings`: the library's settings dialog, through the manager's
// IConfigurable.
#include <cstdio>

#include "Commands.h"
#include "Host.h"
#include "Options.h"

namespace quelmar::tool {

namespace {

const char kHelp[] =
    "usage: quelmar settings\n"
    "\n"
    "Opens the settings dialog: the components by kind, the decoder order, each\n"
    "component's configuration and about box, and where artist and title come\n"
    "from (the file's tags, the file name, or both). Changes are kept in the\n"
    "user's settings when the dialog is closed with its Close button.\n";

}  // namespace

int SettingsCommand(const std::vector<std::string>& args, const Context& context) {
    Options options;
    std::string problem;
    if (!options.Parse(args, {{"-h", "--help", false}}, &problem)) return UsageError("settings", problem);
    if (options.Has("--help")) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    if (!options.Positional().empty()) return UsageError("settings", "takes no arguments");
    Host host;
    if (!host.Start(context.pluginFolder, &problem)) {
        std::fprintf(stderr, "quelmar: %s\n", problem.c_str());
        return kExitFailed;
    }
    auto configurable = Query<IConfigurable>(host.Manager());
    if (!configurable || !configurable->Configure()) {
        std::fprintf(stderr,
                     "quelmar settings: the settings dialog could not be shown or was not closed with Close; "
                     "nothing was changed\n");
        return kExitFailed;
    }
    return host.Stop() ? kExitOk : kExitFailed;
}

}  // namespace quelmar::tool
