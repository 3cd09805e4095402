// SPDX-License-Identifier: MIT
// `quelmar order`: shows or changes the order in which decoders are tried. The
// manager keeps the order in the user's settings when it finishes.
#include <cstdio>

#include "CommandLine.h"
#include "Host.h"
#include "JsonOutput.h"
#include "ToolPlatform.h"

namespace quelmar::tool {

namespace {

// Runs a change as two sessions of the library. The first host resolves the arguments against the
// decoder list, hands a complete new order to the manager and is stopped, which is when the order
// is stored. A second host then starts afresh, and the command succeeds only if the order it
// reports matches the one the first host held. Without arguments a single host is enough: it lists
// its decoders and stops. Lists of component pointers live in inner blocks or temporaries, so they
// are released before their host stops.
const char kHelp[] =
    "quelmar order | quelmar order set <decoder>... | quelmar order reset\n"
    "\n"
    "Without arguments, shows the decoders in the order in which they are tried.\n"
    "'set' moves the named decoders to the front, in the order given; the others\n"
    "follow as before. A decoder is named by its order key, its GUID\n"
    "({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, any case), its module file, its\n"
    "name, or a part of its name (ignoring case), as 'quelmar order' shows them.\n"
    "'reset' returns to the order in which the plug-ins are found. The order is\n"
    "kept in the user's settings; when it cannot be saved there, the command\n"
    "fails. --json prints the order as one JSON document (docs/cli-json.md).\n";

void Show(const Host& host, const std::vector<Ptr<IComponent>>& decoders, bool json) {
    if (json) {
        Json document = JsonDocument();
        Json list = Json::array();
        for (const Ptr<IComponent>& decoder : decoders) list.push_back(ComponentJson(host, decoder.Get()));
        document["decoders"] = list;
        PrintJson(document);
        return;
    }
    // Numbers the rows from 1 and, still 0 after the loop, tells that the list was empty.
    int n = 0;
    for (const Ptr<IComponent>& decoder : decoders) {
        const std::string guid = Host::RegistryGuid(decoder.Get());
        std::fprintf(Out(), "%2d. %-28s %-16s %-38s %s\n", ++n, decoder->GetName() ? decoder->GetName() : "",
                    host.ModuleOf(decoder.Get()).c_str(), guid.empty() ? "-" : guid.c_str(),
                    host.OrderKey(decoder.Get()).c_str());
    }
    if (n == 0) std::fprintf(Out(), "(no decoders)\n");
}

// Reduces a decoder list to its order keys, in order. Two hosts hold different objects for the
// same decoders, so their orders can be compared only through such keys, not through pointers.
std::vector<std::string> OrderKeys(const Host& host, const std::vector<Ptr<IComponent>>& decoders) {
    std::vector<std::string> keys;
    for (const Ptr<IComponent>& decoder : decoders) keys.push_back(host.OrderKey(decoder.Get()));
    return keys;
}

// Indexes into `decoders` of those that `name` designates.
std::vector<size_t> Designated(const Host& host, const std::vector<Ptr<IComponent>>& decoders,
                               const std::string& name) {
    // Exact matches win over partial ones: with decoders named "Wave" and "Wave Extra", "wave"
    // designates only the first, although it is part of both names. Order key and module file must
    // match in case; GUID and name are compared in lower case.
    std::vector<size_t> exact, partial;
    const std::string lower = text::LowerAscii(name);
    for (size_t i = 0; i < decoders.size(); ++i) {
        IComponent* d = decoders[i].Get();
        const std::string guid = text::LowerAscii(Host::RegistryGuid(d));
        const std::string display = d->GetName() ? text::LowerAscii(d->GetName()) : std::string();
        if (host.OrderKey(d) == name || host.ModuleOf(d) == name || (!guid.empty() && guid == lower) ||
            display == lower)
            exact.push_back(i);
        else if (display.find(lower) != std::string::npos)
            partial.push_back(i);
    }
    // May hold no index or several; the caller decides what that means.
    return exact.empty() ? partial : exact;
}

}  // namespace

int OrderCommand(const std::vector<std::string>& args, Context& context) {
    auto parser = CommandParser("order", kHelp, context);
    std::string action;
    std::vector<std::string> names;
    parser->add_option("action", action, "set or reset")->check(CLI::IsMember({"set", "reset"}));
    parser->add_option("decoder", names, "order keys, GUIDs, module files, names or parts of names (set)");
    bool json = false;
    parser->add_flag("--json", json, "print the order as one JSON document");
    // A status of 0 or more is an exit code and ends the command here; a negative one means that
    // parsing went well and the command goes on.
    if (const int status = Parse(*parser, args); status >= 0) return status;
    if (action == "set" && names.empty()) return UsageError("quelmar order", "set: name the decoders");
    if (action == "reset" && !names.empty()) return UsageError("quelmar order", "reset takes no names");
    // Joins action and names again: "set a b" gives {"set", "a", "b"}, so names start at index 1
    // and an empty list means show.
    std::vector<std::string> words;
    if (!action.empty()) words.push_back(action);
    words.insert(words.end(), names.begin(), names.end());
    std::string problem;

    Host host;
    if (!host.Start(context.pluginFolder, &problem)) {
        std::fprintf(stderr, "quelmar: %s\n", problem.c_str());
        return kExitFailed;
    }
    if (words.empty()) {
        Show(host, host.Decoders(), json);  // the list goes before the manager stops
        return host.Stop() ? kExitOk : kExitFailed;
    }
    {
        // A reset starts from the plain component list, a set from the order now in force, so that
        // decoders not named keep their present sequence.
        std::vector<Ptr<IComponent>> current =
            words[0] == "reset" ? host.Components(kTypeDecoder) : host.Decoders();
        std::vector<Ptr<IComponent>> order;
        std::vector<bool> placed(current.size(), false);
        // For a reset there is only words[0], so this loop does nothing and the starting list is
        // taken as it is.
        for (size_t w = 1; w < words.size(); ++w) {
            const std::vector<size_t> found = Designated(host, current, words[w]);
            // A name must designate exactly one decoder. This returns before SetOrder is called,
            // so one bad name leaves the whole order untouched.
            if (found.size() != 1) {
                std::fprintf(stderr, "quelmar order: '%s' names %s decoder\n", words[w].c_str(),
                             found.empty() ? "no" : "more than one");
                return kExitUsage;
            }
            // A decoder named twice, perhaps once by GUID and once by name, keeps its first place
            // and is not added again.
            if (!placed[found[0]]) order.push_back(current[found[0]]);
            placed[found[0]] = true;
        }
        // Appends the rest in their old sequence: with A B C D, "set C A" gives C A B D.
        for (size_t i = 0; i < current.size(); ++i)
            if (!placed[i]) order.push_back(current[i]);
        // Plain pointers for the call; `order` holds the references and must outlive it.
        std::vector<IComponent*> pointers;
        for (const Ptr<IComponent>& c : order) pointers.push_back(c.Get());
        // SetOrder reports false even when it has replaced the order.
        if (!pointers.empty())
            Query<ISourceOrder>(host.Manager())->SetOrder(pointers.data(), static_cast<int32_t>(pointers.size()));
    }
    // The order is saved when the manager finishes; whether it was is seen by
    // reading it back (an unwritable or unparsable settings file keeps or gives
    // another one).
    const std::vector<std::string> wanted = OrderKeys(host, host.Decoders());
    // Taken while the host still runs, for the message after it has stopped.
    const std::string location = host.StoreLocation();
    host.Stop();
    Host check;
    if (!check.Start(context.pluginFolder, &problem)) {
        std::fprintf(stderr, "quelmar: %s\n", problem.c_str());
        return kExitFailed;
    }
    {
        // The components go before the manager that loaded them stops.
        const std::vector<Ptr<IComponent>> saved = check.Decoders();
        if (OrderKeys(check, saved) != wanted) {
            std::fprintf(stderr, "quelmar order: the new order could not be saved in %s\n", location.c_str());
            return kExitFailed;
        }
        Show(check, saved, json);
    }
    return check.Stop() ? kExitOk : kExitFailed;
}

}  // namespace quelmar::tool
