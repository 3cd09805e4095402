// SPDX-License-Identifier: MIT
// The load report, and what ILoadReport reads of it under the process lock (the
// scan writes it under that lock too).
#include "core/LoadReport.h"

#include "core/PluginCall.h"
#include "core/ProcessState.h"
#include "core/TextOut.h"
#include "core/Trace.h"
#include "quelmar/LoadSteps.h"

namespace quelmar::core {

namespace {

void TraceEntry(const char* what, const std::string& name, int32_t step, const std::string& detail) {
    if (detail.empty())
        TraceFormat("%s %s: %s\n", what, name.c_str(), LoadReport::StepName(step));
    else
        TraceFormat("%s %s: %s: %s\n", what, name.c_str(), LoadReport::StepName(step), detail.c_str());
}

}  // namespace

const char* LoadReport::StepName(int32_t step) {
    const LoadStepText* entry = FindLoadStep(step);
    return entry ? entry->text : "unknown step";
}

void LoadReport::Begin(const std::string& folder, bool found) {
    notesProblem_.clear();
    folder_ = folder;
    folderFound_ = found;
    files_.clear();
    unsettledFile_ = 0;
    unsettledIndex_ = 0;
    // Asked once for the whole load: a line per file and per component follows.
    trace_ = TraceOn();
    if (!found && trace_) TraceFormat("Plugin folder %s not found\n", folder.c_str());
}

void LoadReport::AddFile(const std::string& name, int32_t step, const std::string& detail) {
    File file;
    file.name = name;
    file.step = step;
    file.detail = detail;
    files_.push_back(std::move(file));
    if (trace_) TraceEntry("Plugin", name, step, detail);
}

void LoadReport::AddComponent(IComponent* component) {
    if (files_.empty()) return;
    Component entry;
    entry.component = component;
    files_.back().components.push_back(std::move(entry));
}

void LoadReport::SetComponentOutcome(IComponent* component, const char* name, int32_t step,
                                     const std::string& detail) {
    for (size_t f = unsettledFile_; f < files_.size(); ++f) {
        File& file = files_[f];
        for (size_t i = f == unsettledFile_ ? unsettledIndex_ : 0; i < file.components.size(); ++i) {
            Component& entry = file.components[i];
            if (entry.component != component || entry.settled) continue;
            entry.settled = true;
            entry.name = name ? name : "";
            entry.step = step;
            entry.detail = detail;
            // A component that is gone is no longer compared: its address may come back.
            if (step != kLoadLoaded) entry.component = nullptr;
            if (trace_) TraceEntry("Component", entry.name + " of " + file.name, step, detail);
            SkipSettled();
            return;
        }
    }
}

void LoadReport::SkipSettled() {
    // Components are added to the last file only: the search never passes it.
    while (unsettledFile_ < files_.size()) {
        const std::vector<Component>& components = files_[unsettledFile_].components;
        while (unsettledIndex_ < components.size() && components[unsettledIndex_].settled) ++unsettledIndex_;
        if (unsettledIndex_ < components.size() || unsettledFile_ + 1 == files_.size()) return;
        ++unsettledFile_;
        unsettledIndex_ = 0;
    }
}

void LoadReport::AddComponentNote(IComponent* component, const std::string& note) {
    for (File& file : files_) {
        for (Component& entry : file.components) {
            if (entry.component != component || !entry.settled) continue;
            entry.detail += (entry.detail.empty() ? "" : "; ") + note;
            if (trace_) TraceEntry("Component", entry.name + " of " + file.name, entry.step, entry.detail);
            return;
        }
    }
}

void LoadReport::SetFileModule(const void* module) {
    if (!files_.empty()) files_.back().module = module;
}

const LoadReport::File* LoadReport::FileAt(int32_t file) const {
    if (file < 0 || static_cast<size_t>(file) >= files_.size()) return nullptr;
    return &files_[static_cast<size_t>(file)];
}

const LoadReport::Component* LoadReport::ComponentAt(int32_t file, int32_t index) const {
    const File* entry = FileAt(file);
    if (!entry || index < 0 || static_cast<size_t>(index) >= entry->components.size()) return nullptr;
    return &entry->components[static_cast<size_t>(index)];
}

// ---- ILoadReport

namespace {

int32_t CopyOrMissing(const std::string* text, char* buffer, int32_t size) {
    if (text) return CopyTextOut(*text, buffer, size);
    CopyTextOut(std::string(), buffer, size);
    return -1;
}

int32_t Count(size_t n) { return n > size_t(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n); }

// A file or component set aside after its scan reads as such, with why.
int32_t StepOf(const void* owner, int32_t step) { return owner && IsSetAside(owner) ? kLoadSetAside : step; }

std::string DetailOf(const void* owner, const std::string& detail) {
    std::string why;
    return owner && SetAsideReason(owner, &why) ? why : detail;
}

}  // namespace

int32_t LoadReport::GetFolder(char* buffer, int32_t size) const {
    platform::LockGuard lock(ProcessLock());
    return CopyTextOut(Folder(), buffer, size);
}

bool LoadReport::WasFolderFound() const {
    platform::LockGuard lock(ProcessLock());
    return folderFound_;
}

int32_t LoadReport::GetFileCount() const {
    platform::LockGuard lock(ProcessLock());
    return Count(Files().size());
}

int32_t LoadReport::GetFileName(int32_t file, char* buffer, int32_t size) const {
    platform::LockGuard lock(ProcessLock());
    const LoadReport::File* entry = FileAt(file);
    return CopyOrMissing(entry ? &entry->name : nullptr, buffer, size);
}

int32_t LoadReport::GetFileStep(int32_t file) const {
    platform::LockGuard lock(ProcessLock());
    const LoadReport::File* entry = FileAt(file);
    return entry ? StepOf(entry->module, entry->step) : -1;
}

int32_t LoadReport::GetFileDetail(int32_t file, char* buffer, int32_t size) const {
    platform::LockGuard lock(ProcessLock());
    const LoadReport::File* entry = FileAt(file);
    const std::string detail = entry ? DetailOf(entry->module, entry->detail) : std::string();
    return CopyOrMissing(entry ? &detail : nullptr, buffer, size);
}

int32_t LoadReport::GetComponentCount(int32_t file) const {
    platform::LockGuard lock(ProcessLock());
    const LoadReport::File* entry = FileAt(file);
    return entry ? Count(entry->components.size()) : -1;
}

int32_t LoadReport::GetComponentName(int32_t file, int32_t index, char* buffer, int32_t size) const {
    platform::LockGuard lock(ProcessLock());
    const LoadReport::Component* entry = ComponentAt(file, index);
    return CopyOrMissing(entry ? &entry->name : nullptr, buffer, size);
}

int32_t LoadReport::GetComponentStep(int32_t file, int32_t index) const {
    platform::LockGuard lock(ProcessLock());
    const LoadReport::Component* entry = ComponentAt(file, index);
    return entry ? StepOf(entry->component, entry->step) : -1;
}

int32_t LoadReport::GetComponentDetail(int32_t file, int32_t index, char* buffer, int32_t size) const {
    platform::LockGuard lock(ProcessLock());
    const LoadReport::Component* entry = ComponentAt(file, index);
    const std::string detail = entry ? DetailOf(entry->component, entry->detail) : std::string();
    return CopyOrMissing(entry ? &detail : nullptr, buffer, size);
}

}  // namespace quelmar::core
