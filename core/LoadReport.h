// SPDX-License-Identifier: MIT
// LoadReport: what the scan of the plug-in folder did with each file and with
// each component of the modules it loaded, kept for ILoadReport. Every entry is
// traced as one line when it is recorded. A new way for a file to fail is a new
// LoadStep value and its line in the table of steps (quelmar/LoadSteps.h).
#ifndef QUELMAR_CORE_LOADREPORT_H
#define QUELMAR_CORE_LOADREPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "quelmar/Extensions.h"

namespace quelmar::core {

class LoadReport {
public:
    struct Component {
        IComponent* component = nullptr;  // no reference; compared, never called
        std::string name;
        int32_t step = kLoadLoaded;
        std::string detail;
        bool settled = false;  // the initialization pass has seen it
    };
    struct File {
        std::string name;
        int32_t step = kLoadLoaded;
        std::string detail;
        std::vector<Component> components;
        const void* module = nullptr;  // the loaded module's record, which a fault may set aside
    };

    // Starts a new report for a scan of `folder`; a folder that was not found is
    // traced.
    void Begin(const std::string& folder, bool found);
    // Records a file at the step where the scan left it.
    void AddFile(const std::string& name, int32_t step, const std::string& detail = std::string());
    // Notes a component handed out by the file recorded last.
    void AddComponent(IComponent* component);
    // Records how the initialization pass left a noted component.
    void SetComponentOutcome(IComponent* component, const char* name, int32_t step, const std::string& detail);
    // Why the scan could keep no load notes (ModuleLoadNotes::Problem).
    void SetNotesProblem(const std::string& problem) { notesProblem_ = problem; }
    const std::string& NotesProblem() const { return notesProblem_; }
    // Names the record of the module of the file recorded last.
    void SetFileModule(const void* module);
    // Adds a remark to the detail of a loaded component (settled, in the list).
    void AddComponentNote(IComponent* component, const std::string& note);

    const std::string& Folder() const { return folder_; }
    bool FolderFound() const { return folderFound_; }
    const std::vector<File>& Files() const { return files_; }
    // The file at `file`, or null when out of range; likewise the component.
    const File* FileAt(int32_t file) const;
    const Component* ComponentAt(int32_t file, int32_t index) const;

    static const char* StepName(int32_t step);

    // ---- ILoadReport's reads, each under the process lock, with its contract.
    int32_t GetFolder(char* buffer, int32_t size) const;
    bool WasFolderFound() const;
    int32_t GetFileCount() const;
    int32_t GetFileName(int32_t file, char* buffer, int32_t size) const;
    int32_t GetFileStep(int32_t file) const;
    int32_t GetFileDetail(int32_t file, char* buffer, int32_t size) const;
    int32_t GetComponentCount(int32_t file) const;
    int32_t GetComponentName(int32_t file, int32_t index, char* buffer, int32_t size) const;
    int32_t GetComponentStep(int32_t file, int32_t index) const;
    int32_t GetComponentDetail(int32_t file, int32_t index, char* buffer, int32_t size) const;

private:
    // Moves the start of the search past the settled entries.
    void SkipSettled();

    bool trace_ = false;  // whether this load is traced, asked at Begin
    std::string folder_;
    bool folderFound_ = false;
    std::vector<File> files_;
    // Every component entry before this one (file, index) is settled: the
    // search for the next outcome starts here, as outcomes come in order.
    size_t unsettledFile_ = 0;
    size_t unsettledIndex_ = 0;
    std::string notesProblem_;
};

}  // namespace quelmar::core

#endif
