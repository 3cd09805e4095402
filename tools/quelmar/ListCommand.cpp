// SPDX-License-Identifier: MIT
// `quelmar list`: the components by kind, with vendor, module file, identity and
// order key, then the files of the plug-in folder that did not load and why.
#include <algorithm>
#include <cstdio>

#include "CommandLine.h"
#include "Host.h"
#include "JsonOutput.h"
#include "ScanReport.h"
#include "ToolPlatform.h"

namespace quelmar::tool {

namespace {

const char kHelp[] =
    "Lists the components of the plug-ins by kind: decoders in the order in which\n"
    "they are tried, then encoders, converters and downloaders, each with its\n"
    "vendor, the file of its plug-in module, its identity (GUID) and its order\n"
    "key. The default converter and downloader are marked with '*'. With -v, also\n"
    "the file extensions of decoders and encoders. Then the modules of the plug-in\n"
    "folder that did not load, or whose components failed, each with the step\n"
    "that failed and the system's reason (with -v, also the files whose names are\n"
    "not plug-in names). --json prints one JSON document instead (docs/cli-json.md).\n"
    "\n"
    "A module that stopped the program (a crash, a kill, a hang that was ended)\n"
    "inside one of its calls, in two runs in a row, or that ended it itself (it\n"
    "called exit, raised a stop signal), is left out until its file changes;\n"
    "--retry forgets that, so that every module is tried again.\n";

// Joins the extensions with single spaces; a component without any gives an empty text, which
// PrintTable takes as nothing to show.
std::string Extensions(IComponent* component) {
    std::string text;
    for (const std::string& e : Host::Extensions(component)) {
        if (!text.empty()) text += " ";
        text += e;
    }
    return text;
}

// One table line, already turned into text. mark holds a position in the trying order, "*" for a
// default, or nothing.
struct Row {
    std::string mark, name, vendor, file, guid, key, extensions;
};

// "Decoders (tried in this order):", "Encoders:", ...
std::string Title(const ComponentKind& kind) {
    std::string title = kind.name;
    // Raises the first letter by ASCII arithmetic: 'd' is 100, and 100 - 97 + 65 is 68, 'D'. The
    // kind's name must therefore be non-empty and start with a lower-case letter.
    title[0] = static_cast<char>(title[0] - 'a' + 'A');
    title += kind.ordered ? "s (tried in this order):" : "s:";
    return title;
}

void PrintTable(const char* title, const std::vector<Row>& rows, bool verbose) {
    std::fprintf(Out(), "%s\n", title);
    if (rows.empty()) {
        std::fprintf(Out(), "  (none)\n");
        return;
    }
    // The widths start at the lengths of the headings NAME, VENDOR, FILE and GUID, so that a
    // column is never narrower than its title, then grow to the longest cell. The order key comes
    // last and needs no width.
    size_t name = 4, vendor = 6, file = 4, guid = 4;
    for (const Row& r : rows) {
        name = std::max(name, r.name.size());
        vendor = std::max(vendor, r.vendor.size());
        file = std::max(file, r.file.size());
        guid = std::max(guid, r.guid.size());
    }
    std::fprintf(Out(), "   %-*s  %-*s  %-*s  %-*s  %s\n", int(name), "NAME", int(vendor), "VENDOR", int(file), "FILE",
                int(guid), "GUID", "ORDER KEY");
    for (const Row& r : rows) {
        // The space, the one-column mark and the next space match the three spaces that open the
        // heading line. An empty mark still fills its column, which keeps unmarked rows aligned.
        std::fprintf(Out(), " %1s %-*s  %-*s  %-*s  %-*s  %s\n", r.mark.c_str(), int(name), r.name.c_str(), int(vendor),
                    r.vendor.c_str(), int(file), r.file.c_str(), int(guid), r.guid.empty() ? "-" : r.guid.c_str(),
                    r.key.c_str());
        if (verbose && !r.extensions.empty()) std::fprintf(Out(), "     extensions: %s\n", r.extensions.c_str());
    }
}

}  // namespace

int ListCommand(const std::vector<std::string>& args, Context& context) {
    auto parser = CommandParser("list", kHelp, context);
    bool json = false;
    bool retry = false;
    parser->add_flag("--json", json, "print one JSON document");
    parser->add_flag("--retry", retry, "try again the modules that stopped earlier runs");
    // A status of zero or more ends the command here, while a negative one means to go on. The
    // parser writes into json and retry, so both are read only after this call.
    if (const int status = Parse(*parser, args); status >= 0) return status;
    const bool verbose = context.Verbose();
    std::string problem;

    Host host;
    if (retry) {
        // The notes must be forgotten before Start, so that this same run tries the modules again.
        // That needs a manager, hence the earlier Connect. A failure to connect, to find the
        // interface or to remove the notes only prints a warning, and the listing goes on.
        auto notes = host.Connect(&problem) ? Query<ILoadNotes>(host.Manager()) : Ptr<ILoadNotes>();
        if (!notes || !notes->ForgetLoadNotes())
            std::fprintf(stderr, "quelmar list: the notes of modules that stopped earlier runs could not all be "
                                 "removed (QUELMAR_TRACE=1 says why)\n");
    }
    if (!host.Start(context.pluginFolder, &problem)) {
        std::fprintf(stderr, "quelmar: %s\n", problem.c_str());
        return kExitFailed;
    }
    std::string notesProblem;
    if (auto notes = Query<ILoadNotes>(host.Manager())) {
        // The problem is kept as well as printed: stderr gets it now, and the JSON document
        // repeats it as "notes_problem". It does not change the exit status.
        notesProblem = CopiedText([&](char* buffer, int32_t size) { return notes->GetLoadNotesProblem(buffer, size); });
        if (!notesProblem.empty()) std::fprintf(stderr, "quelmar: %s\n", notesProblem.c_str());
    }
    Ptr<IFormatConverter> defaultConverter;
    host.Manager()->GetDefaultConverter(defaultConverter.Out());

    // Builds the table rows for one kind, in the order given. With numbered set, the marks count
    // from 1; the default converter's "*" replaces whatever mark was there.
    auto rows = [&](const std::vector<Ptr<IComponent>>& components, bool numbered) {
        std::vector<Row> result;
        int n = 0;
        for (const Ptr<IComponent>& c : components) {
            Row row;
            ++n;
            if (numbered) row.mark = std::to_string(n);
            auto converter = Query<IFormatConverter>(c);
            // Both pointers are tested before they are compared. Without that, a component that is
            // no converter would give null, equal a missing default and be marked by mistake.
            if (converter && defaultConverter && converter.Get() == defaultConverter.Get()) row.mark = "*";
            row.name = c->GetName() ? c->GetName() : "";
            row.vendor = Host::Vendor(c.Get());
            row.file = host.ModuleOf(c.Get());
            row.guid = Host::RegistryGuid(c.Get());
            row.key = host.OrderKey(c.Get());
            row.extensions = Extensions(c.Get());
            result.push_back(row);
        }
        return result;
    };
    const LoadReportData report = ReadLoadReport(host);
    if (json) {
        Json document = JsonDocument();
        document["plugin_folder"] = host.PluginFolder();
        // The JSON counterpart of rows. The two flags choose how "default" is found: by comparison
        // with the manager's default converter, or by being first in the list. With neither flag
        // the key is left out.
        auto kind = [&](const std::vector<Ptr<IComponent>>& components, bool markDefault, bool firstIsDefault) {
            Json list = Json::array();
            for (const Ptr<IComponent>& c : components) {
                Json entry = ComponentJson(host, c.Get());
                bool listed = false;
                const std::vector<std::string> extensions = Host::ExtensionEntries(c.Get(), &listed);
                // listed separates two cases that both have an empty vector: null when it stays
                // false, an empty array when it is set.
                entry["extensions"] = listed ? Json(extensions) : Json(nullptr);
                if (markDefault) {
                    auto converter = Query<IFormatConverter>(c);
                    entry["default"] = converter && defaultConverter && converter.Get() == defaultConverter.Get();
                }
                // Read before push_back, so the list is still empty for the first component alone,
                // which gets true; later ones get false.
                if (firstIsDefault) entry["default"] = list.empty();
                list.push_back(entry);
            }
            return list;
        };
        // The keys are the kind's name plus "s", so "decoder" gives "decoders". Ordered kinds come
        // from InOrder, so their array order is the order of trying.
        for (const ComponentKind& k : kComponentKinds)
            document[std::string(k.name) + "s"] =
                kind(k.ordered ? host.InOrder(k.type) : host.Components(k.type), k.type == kTypeConverter,
                     k.type == kTypeDownloader);
        document["load_report"] = LoadReportJson(report);
        // Added after load_report is in place, since LoadReportJson sees only the report and would
        // otherwise overwrite this field.
        document["load_report"]["notes_problem"] = notesProblem.empty() ? Json(nullptr) : Json(notesProblem);
        PrintJson(document);
        defaultConverter.Reset();
        return kExitOk;
    }
    std::fprintf(Out(), "Plug-in folder: %s\n\n", host.PluginFolder().c_str());
    for (int32_t k = 0; k < kComponentKindCount; ++k) {
        const ComponentKind& kind = kComponentKinds[k];
        if (k > 0) std::fprintf(Out(), "\n");
        std::vector<Row> table = rows(kind.ordered ? host.InOrder(kind.type) : host.Components(kind.type), kind.ordered);
        // Source resolution asks every downloader in discovery order.
        if (kind.type == kTypeDownloader && !table.empty()) table.front().mark = "*";
        PrintTable(Title(kind).c_str(), table, verbose);
    }
    PrintLoadProblems(report, verbose);
    // Gives up the converter reference while host still exists, as the JSON branch does before its
    // own return.
    defaultConverter.Reset();
    return kExitOk;
}

}  // namespace quelmar::tool
