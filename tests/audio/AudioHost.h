// SPDX-License-Identifier: MIT
// A manager initialized with a chosen set of audio fixture modules in a private
// plug-in folder, with private settings, a folder for source files and the call
// log of the fixtures. Finishes and releases the manager when it goes.
#ifndef QUELMAR_TESTS_AUDIO_AUDIOHOST_H
#define QUELMAR_TESTS_AUDIO_AUDIOHOST_H

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/ComponentManager.h"
#include "fixtures/FixtureProbe.h"
#include "support/TestSupport.h"

namespace quelmar::test {

// A fixture module to load: the fixture's target name and the module's base name
// in the plug-in folder (it must begin with "zq" to be loaded).
struct FixtureModule {
    const char* fixture;
    const char* module;
};

class AudioHost {
public:
    explicit AudioHost(const std::vector<FixtureModule>& modules);
    AudioHost(std::initializer_list<FixtureModule> modules) : AudioHost(std::vector<FixtureModule>(modules)) {}
    ~AudioHost();
    AudioHost(const AudioHost&) = delete;
    AudioHost& operator=(const AudioHost&) = delete;

    IComponentManager* Main() const { return manager_.Get(); }
    IComponentManager* operator->() const { return manager_.Get(); }
    core::CComponentManager* Core() const { return static_cast<core::CComponentManager*>(manager_.Get()); }
    Ptr<ISourceOrder> Order() const { return Query<ISourceOrder>(manager_.Get()); }

    // The loaded component with that display name, as the component list holds it.
    Ptr<IComponent> Component(const std::string& name) const;
    Ptr<fixture::IFixtureProbe> Probe(const std::string& componentName) const;
    // The display names of GetComponents(3, ...), in its order.
    std::vector<std::string> DecoderNames() const;
    // SetOrder with the components of these names, in this order.
    void SetOrder(const std::vector<std::string>& names) const;

    // Writes a source file described by key=value lines; returns its full path.
    std::string WriteSource(const std::string& fileName, const std::string& description = "") const;
    const TempFolder& Data() const { return data_; }
    // The fixtures' log lines since the last call, which empties the log.
    std::vector<std::string> TakeLog() const;
    // The module's file name with the platform suffix.
    static std::string ModuleFile(const std::string& base) { return base + ModuleSuffix(); }

private:
    PrivateSettings settings_;
    TempFolder plugins_;
    TempFolder data_;
    std::string logPath_;
    Ptr<IComponentManager> manager_;
};

// The probe of an object reached through any of its interfaces (for the adapters:
// the wrapped object's own probe, through its QueryObject).
template <class T>
Ptr<fixture::IFixtureProbe> ProbeOf(T* object) {
    return Query<fixture::IFixtureProbe>(object);
}

// The object's reference count, not counting the probe taken to read it.
template <class T>
int64_t RefsOf(T* object) {
    return ProbeOf(object)->Get("refs") - 1;
}

}  // namespace quelmar::test

#endif
