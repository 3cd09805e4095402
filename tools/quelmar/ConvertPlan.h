// SPDX-License-Identifier: MIT
// What `quelmar convert` is to do: one job for each input, with its output, from
// the inputs, the folders walked with -R and the output options; and, when a
// job's turn comes, whether its output is to be written (-f, -n, -u).
#ifndef QUELMAR_TOOLS_QUELMAR_CONVERTPLAN_H
#define QUELMAR_TOOLS_QUELMAR_CONVERTPLAN_H

#include <functional>
#include <string>
#include <vector>

#include "StandardInput.h"

namespace quelmar::tool {

struct Job {
    int index = 0;          // among the jobs
    std::string input;      // what is opened: a path, a URL, or the copy of standard input
    std::string display;    // how messages name it ("stdin"; URLs without user name and password)
    std::string output;     // absolute; empty: standard output
    std::string container;
    std::string Name() const { return output.empty() ? "standard output" : output; }
};

struct PlanRequest {
    std::vector<std::string> inputs;
    std::string output;     // -o ("-": standard output)
    std::string directory;  // -d
    std::string type;       // -t
    bool recursive = false; // -R
};

struct Plan {
    std::vector<Job> jobs;
    // Files in the folders walked that no decoder lists the extension of.
    int leftOut = 0;
    // A folder was walked: the jobs are a batch, however few.
    bool walked = false;
};

// Builds the jobs. Folders named with -R are walked in name order, hidden
// entries, links to folders and the output folder excepted; each file that a
// decoder claims (`claimed(extension)`) becomes a job whose output keeps its
// place below the folder named. False, with *error, for a command line that
// cannot be done (two inputs to one output, an output that would replace its
// input, a missing -d folder).
bool MakePlan(const PlanRequest& request, const StandardInput& standardInput,
              const std::function<bool(const std::string&)>& claimed, Plan* plan, std::string* error);

// Whether a folder named as input is to be walked (-R).
bool WalksFolder(const PlanRequest& request, const std::string& input);

enum class Fate {
    kWrite,         // no output yet (or standard output, a device or a pipe)
    kReplace,       // the output exists and is to be replaced (-f, or -u and the input is newer)
    kSkipExisting,  // -n: the output exists
    kSkipUpToDate,  // -u: the output is not older than the input
    kRefuse,        // the output exists, and nothing says to replace it
};
struct OutputRule {
    bool force = false;      // -f
    bool noClobber = false;  // -n
    bool update = false;     // -u
};
Fate Decide(const Job& job, const OutputRule& rule);

}  // namespace quelmar::tool

#endif
