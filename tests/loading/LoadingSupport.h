// SPDX-License-Identifier: MIT
// A plug-in folder, a private settings store, a fixture event log and the
// manager, for one loading test; everything is finished and removed afterwards.
// Also a converter of the host's own for the default-converter tests.
#ifndef QUELMAR_TESTS_LOADING_LOADINGSUPPORT_H
#define QUELMAR_TESTS_LOADING_LOADINGSUPPORT_H

#include <string>
#include <vector>

#include "core/ComponentManager.h"
#include "quelmar/Extensions.h"
#include "quelmar/Object.h"
#include "support/TestSupport.h"

namespace quelmar::test {

// Deletes Software\<company> with everything below it from the current user's
// registry (Windows); on POSIX the private registry file goes with its folder.
void RemoveTestCompanyKey(const std::string& company);
// Empties the settings store of the company's keys: on POSIX the settings file,
// which must be a private one (PrivateSettings); on Windows Software\<company>.
void ClearTestSettings(const std::string& company);

// How a child process that ran Initialize and Finish on the session's plug-in
// folder and settings ended.
enum class ChildEnd { kFinished, kFailed, kKilled };
class LoadingSession;
ChildEnd InitializeInAChild(const LoadingSession& session);

class LoadingSession {
public:
    LoadingSession();
    ~LoadingSession();
    LoadingSession(const LoadingSession&) = delete;
    LoadingSession& operator=(const LoadingSession&) = delete;

    // Copies fixture target `fixture` into the plug-in folder as `fileName`
    // (the platform suffix is added).
    void Add(const std::string& fixture, const std::string& fileName) const;
    const TempFolder& Plugins() const { return plugins_; }

    IComponentManager* Manager() const { return manager_.Get(); }
    core::CComponentManager* Core() const { return static_cast<core::CComponentManager*>(manager_.Get()); }
    const std::string& Company() const { return company_; }
    static constexpr const char* kProduct = "Loading";

    // The names of the manager's components, in list order.
    std::vector<std::string> ComponentNames() const;
    // The fixture log, one event a line.
    std::vector<std::string> Events() const;
    // The events that begin with `prefix`, with the prefix and one space cut off.
    std::vector<std::string> Events(const std::string& prefix) const;
    void ClearEvents() const;
    // Makes the modules with these tags (comma-separated) answer "not ready".
    static void Hold(const char* tags);

    // Finishes as often as needed and releases the manager.
    void Close();

private:
    TempFolder plugins_;
    TempFolder logFolder_;
    PrivateSettings settings_;
    std::string log_;
    std::string company_;
    Ptr<IComponentManager> manager_;
};

// A converter of the host's own, which converts nothing and sets *destroyed when
// it goes: tests watch when the manager lets go of the default converter.
class HostConverter final : public Implements<IFormatConverter> {
public:
    explicit HostConverter(bool* destroyed) : destroyed_(destroyed) {}
    ~HostConverter() override { *destroyed_ = true; }
    bool QUELMAR_CALL ReservedConverterSlot() override { return false; }
    bool QUELMAR_CALL CreateConversion(const AudioFormat*, const AudioFormat*, IConversion**, int32_t) override {
        return false;
    }

private:
    bool* destroyed_;
};

// The index of `event` in `events`, or -1.
int IndexOf(const std::vector<std::string>& events, const std::string& event);

// Texts of the load report, which copies them out like snprintf.
template <class Getter>
std::string Text(Getter&& get) {
    const int32_t n = get(nullptr, 0);
    if (n < 0) return "<missing>";
    std::string text(static_cast<size_t>(n) + 1, '\0');
    get(text.data(), n + 1);
    text.resize(static_cast<size_t>(n));
    return text;
}

inline std::string FileName(ILoadReport* report, int32_t file) {
    return Text([&](char* b, int32_t s) { return report->GetFileName(file, b, s); });
}
inline std::string FileDetail(ILoadReport* report, int32_t file) {
    return Text([&](char* b, int32_t s) { return report->GetFileDetail(file, b, s); });
}

// The index of a file in the report, or -1.
inline int32_t FindFile(ILoadReport* report, const std::string& name) {
    for (int32_t i = 0; i < report->GetFileCount(); ++i)
        if (FileName(report, i) == name) return i;
    return -1;
}

}  // namespace quelmar::test

#endif
