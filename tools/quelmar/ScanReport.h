// SPDX-License-Identifier: MIT
// The library's report of its plug-in folder scan (ILoadReport), read into plain
// fields for `quelmar list`: which files did not load, at which step, and why.
#ifndef QUELMAR_TOOLS_QUELMAR_SCANREPORT_H
#define QUELMAR_TOOLS_QUELMAR_SCANREPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "Host.h"

namespace quelmar::tool {

struct ReportedStep {
    std::string name;    // the file, or the component
    int32_t step = 0;    // LoadStep
    std::string what;    // the library's text for the step
    std::string detail;  // the system's or the plug-in's text
};

struct ReportedFile : ReportedStep {
    std::vector<ReportedStep> components;
    // Whether anything of it failed: the file, or one of its components.
    bool Failed() const;
};

struct LoadReportData {
    bool available = false;  // the library has a load report
    std::string folder;
    bool folderFound = false;
    std::vector<ReportedFile> files;
};

LoadReportData ReadLoadReport(const Host& host);

// The stable JSON id of a step ("loaded", "not-a-module", ...); "step-<n>" for
// a step this program does not know.
std::string StepId(int32_t step);

// The files that failed to load and the components that failed, one line each
// (with `verbose`, the files that the name filter passed over too); nothing
// when everything loaded.
void PrintLoadProblems(const LoadReportData& report, bool verbose);

}  // namespace quelmar::tool

#endif
