// SPDX-License-Identifier: MIT
#include "ConvertPlan.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "AudioInput.h"
#include "ToolPlatform.h"
#include "quelmar/PluginKit.h"
#include "core/platform/UrlText.h"

namespace quelmar::tool {

namespace {

namespace fs = std::filesystem;

// The file name of an input without its folder and extension.
std::string StemOf(const std::string& input) {
    std::string name = input;
    if (IsUrl(input)) {
        name = name.substr(0, name.find_first_of("?#"));
        name = DecodeUrlName(name.substr(name.find_last_of('/') + 1));
    } else {
        name = FileNameOf(name);
    }
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    return name.empty() ? "output" : name;
}

bool Hidden(const fs::path& path) {
    const std::string name = path.filename().string();
    return !name.empty() && name[0] == '.';
}

// Whether `inner` is `outer` or lies below it (both absolute and normal).
bool Within(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
        if (o->empty()) continue;  // a trailing separator
        else if (i == inner.end() || *i != *o) return false;
    return true;
}

// The files below `folder` in name order, with their folders relative to it.
struct Found {
    std::string path;
    std::string relativeFolder;  // "" for the folder itself
};
bool Walk(const std::string& folder, const fs::path& skip, std::vector<Found>* found, std::string* error) {
    std::error_code ec;
    const fs::path root = fs::path(folder).lexically_normal();
    std::vector<fs::path> files;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        const bool isFolder = it->is_directory(ec) && !it->is_symlink(ec);
        if (Hidden(path) || (isFolder && !skip.empty() && Within(fs::weakly_canonical(path, ec), skip))) {
            if (isFolder) it.disable_recursion_pending();
            continue;
        }
        if (!isFolder && it->is_regular_file(ec)) files.push_back(path);
    }
    if (ec) {
        *error = "cannot read the folder " + folder + ": " + ec.message();
        return false;
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const fs::path relative = file.lexically_relative(root).parent_path();
        found->push_back({file.string(), relative.empty() ? std::string() : relative.string()});
    }
    return true;
}

}  // namespace

bool WalksFolder(const PlanRequest& request, const std::string& input) {
    return request.recursive && !StandardInput::Names(input) && !IsUrl(input) && IsFolder(input);
}

bool MakePlan(const PlanRequest& request, const StandardInput& standardInput,
              const std::function<bool(const std::string&)>& claimed, Plan* plan, std::string* error) {
    const bool toStandardOutput = request.output == "-";
    const std::string outputFolder = request.directory.empty() ? "." : request.directory;
    // A missing output folder is made when the first output is written.
    if (request.output.empty() && FileExists(outputFolder) && !IsFolder(outputFolder)) {
        *error = "--directory: " + outputFolder + " is not a folder";
        return false;
    }
    std::set<std::string> outputs;
    // One job: `input` as named, its output in `folder` below the output folder.
    auto add = [&](const std::string& input, const std::string& relativeFolder) -> bool {
        Job job;
        job.index = static_cast<int>(plan->jobs.size());
        const bool fromStandardInput = StandardInput::Names(input);
        job.input = standardInput.Open(input);
        job.display = fromStandardInput ? StandardInput::kName : UrlWithoutUserInfo(input);
        if (toStandardOutput) {
            job.container = request.type.empty() ? "wav" : request.type;
        } else if (!request.output.empty()) {
            job.output = AbsolutePath(request.output);
            if (job.output.empty()) {
                *error = "cannot make an absolute path of " + request.output;
                return false;
            }
            const std::string extension = kit::ExtensionOf(job.output);
            job.container = !request.type.empty() ? request.type : extension.empty() ? "wav" : extension;
        } else {
            job.container = request.type.empty() ? "wav" : request.type;
            const std::string folder = relativeFolder.empty() ? outputFolder : JoinPath(outputFolder, relativeFolder);
            const std::string stem = fromStandardInput ? StandardInput::kName : StemOf(input);
            job.output = AbsolutePath(JoinPath(folder, stem + "." + job.container));
            if (job.output.empty()) {
                *error = "cannot make an absolute path in " + folder;
                return false;
            }
        }
        // By identity: another spelling of the input's name (its case on Windows,
        // a link) is the input all the same. A device or a pipe is not replaced.
        if (!job.output.empty() && !fromStandardInput && !IsUrl(input) && SameFile(input, job.output) &&
            !IsDeviceOrPipe(job.output)) {
            *error = "the output " + job.output + " would replace its input";
            return false;
        }
        if (!job.output.empty() && !outputs.insert(job.output).second) {
            *error = "two inputs would both become " + job.output;
            return false;
        }
        plan->jobs.push_back(job);
        return true;
    };
    for (const std::string& input : request.inputs) {
        if (!WalksFolder(request, input)) {
            if (!add(input, std::string())) return false;
            continue;
        }
        // Outputs written into the tree are not inputs of a later run.
        fs::path skip;
        if (request.output.empty()) {
            std::error_code ec;
            skip = fs::weakly_canonical(fs::absolute(outputFolder), ec);
            if (ec || Within(fs::weakly_canonical(fs::absolute(input), ec), skip)) skip.clear();
        }
        std::vector<Found> found;
        if (!Walk(input, skip, &found, error)) return false;
        plan->walked = true;
        for (const Found& file : found) {
            if (!claimed(kit::ExtensionOf(file.path))) {
                ++plan->leftOut;
                continue;
            }
            if (!add(file.path, file.relativeFolder)) return false;
        }
    }
    return true;
}

Fate Decide(const Job& job, const OutputRule& rule) {
    // A device or a pipe is written to, never replaced.
    if (job.output.empty() || !FileExists(job.output) || IsDeviceOrPipe(job.output)) return Fate::kWrite;
    if (rule.noClobber) return Fate::kSkipExisting;
    if (rule.update) {
        std::error_code in, out;
        const auto input = fs::last_write_time(platform::NativePath(job.input), in);
        const auto output = fs::last_write_time(platform::NativePath(job.output), out);
        // A URL, or a time that cannot be read, counts as newer.
        if (!in && !out && input <= output) return Fate::kSkipUpToDate;
        return Fate::kReplace;
    }
    return rule.force ? Fate::kReplace : Fate::kRefuse;
}

}  // namespace quelmar::tool
