// SPDX-License-Identifier: MIT
#include "ScanReport.h"

#include <cstdio>

#include "Printable.h"
#include "ToolPlatform.h"
#include "quelmar/LoadSteps.h"

namespace quelmar::tool {

namespace {

// Turns the manager's load report into plain structures and prints the failures among them.
// ReadLoadReport copies files and their components out through the report interface, so the
// printing needs no further calls to the manager. PrintLoadProblems then goes through that copy,
// using the step codes to choose what to show, and each failure becomes one line of name, step
// text and, if there is one, detail.
void PrintStep(const char* indent, const ReportedStep& step) {
    std::fprintf(Out(), "%s%s: %s%s%s\n", indent, step.name.c_str(), step.what.c_str(), step.detail.empty() ? "" : ": ",
                step.detail.c_str());
}

}  // namespace

// A file that loaded still counts as failed when one of its components did not.
bool ReportedFile::Failed() const {
    if (step != kLoadLoaded) return true;
    for (const ReportedStep& component : components)
        if (component.step != kLoadLoaded) return true;
    return false;
}

// Without a load report in the manager, the result keeps its defaults and `available` stays false,
// which differs from a report with no files.
LoadReportData ReadLoadReport(const Host& host) {
    LoadReportData data;
    auto report = Query<ILoadReport>(host.Manager());
    if (!report) return data;
    data.available = true;
    data.folder = CopiedText([&](char* b, int32_t s) { return report->GetFolder(b, s); });
    data.folderFound = report->FolderFound();
    const int32_t files = report->GetFileCount();
    for (int32_t f = 0; f < files; ++f) {
        ReportedFile file;
        file.name = CopiedText([&](char* b, int32_t s) { return report->GetFileName(f, b, s); });
        file.step = report->GetFileStep(f);
        // The step name may be null, which a std::string must not be built from.
        const char* what = report->GetStepName(file.step);
        file.what = what ? what : "";
        file.detail = CopiedText([&](char* b, int32_t s) { return report->GetFileDetail(f, b, s); });
        const int32_t components = report->GetComponentCount(f);
        for (int32_t c = 0; c < components; ++c) {
            ReportedStep component;
            component.name = CopiedText([&](char* b, int32_t s) { return report->GetComponentName(f, c, b, s); });
            component.step = report->GetComponentStep(f, c);
            const char* text = report->GetStepName(component.step);
            component.what = text ? text : "";
            component.detail = CopiedText([&](char* b, int32_t s) { return report->GetComponentDetail(f, c, b, s); });
            file.components.push_back(component);
        }
        data.files.push_back(file);
    }
    return data;
}

// A code missing from the step table still gets a usable id: 42 would give "step-42".
std::string StepId(int32_t step) {
    const LoadStepText* entry = FindLoadStep(step);
    return entry ? entry->id : "step-" + std::to_string(step);
}

// The libraries that shipped plug-ins open on first use sit in the plug-in
// folder under names that the loader never takes for plug-ins.
bool IsOnDemandLibrary(const ReportedFile& file) {
    return file.step == kLoadSkippedByName && file.name.rfind("libquelmar-", 0) == 0;
}

void PrintLoadProblems(const LoadReportData& report, bool verbose) {
    bool any = false;
    if (verbose) {
        for (const ReportedFile& file : report.files) {
            if (!IsOnDemandLibrary(file)) continue;
            if (!any) std::fprintf(Out(), "\nLibraries that plug-ins open when first used:\n");
            any = true;
            std::fprintf(Out(), "  %s\n", Printable(file.name).c_str());
        }
    }
    // Starts afresh for the second heading, which is printed only before its first entry.
    any = false;
    for (const ReportedFile& file : report.files) {
        // A file passed over by name counts as failed too, since its step is not kLoadLoaded, so
        // it is dropped here unless `verbose` is set. On-demand libraries are left out in either
        // case, having their own list above.
        if (!file.Failed() || (file.step == kLoadSkippedByName && !verbose) || IsOnDemandLibrary(file)) continue;
        if (!any) std::fprintf(Out(), "\nModules that did not load:\n");
        any = true;
        // When the file itself loaded, only its failed components get a line.
        if (file.step != kLoadLoaded) PrintStep("  ", file);
        for (const ReportedStep& component : file.components) {
            if (component.step == kLoadLoaded) continue;
            // A copy, because the report is const and the line needs the file's name before the
            // component's.
            ReportedStep named = component;
            named.name = file.name + ": component " + component.name;
            PrintStep("  ", named);
        }
    }
}

}  // namespace quelmar::tool
