// SPDX-License-Identifier: MIT
// A plug-in folder of dialog fixture modules and an initialized manager, shared
// by the dialog tests.
#ifndef QUELMAR_TESTS_UI_DIALOGFIXTURES_H
#define QUELMAR_TESTS_UI_DIALOGFIXTURES_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ComponentManager.h"
#include "support/TestSupport.h"

namespace quelmar::test {

class DialogPlugins {
public:
    DialogPlugins() = default;
    ~DialogPlugins();

    // Copies the fixtures (target names, e.g. "dialog_decoder_a") into the folder
    // as "zq" + name, then sets up and initializes the manager.
    void Start(const std::vector<std::string>& fixtures);
    void Stop();

    core::CComponentManager& Core() { return *static_cast<core::CComponentManager*>(manager.Get()); }
    // The decoders' names in the manager's current priority order.
    std::vector<std::string> DecoderOrder();
    // The module file name a fixture has in the plug-in folder.
    static std::string FileName(const std::string& fixture) { return "zq" + fixture + ModuleSuffix(); }
    // Calls of Configure and ShowAbout on a fixture's component, and its
    // reference count.
    void Calls(const std::string& fixture, int* configure, int* about);
    int References(const std::string& fixture);

    PrivateSettings settings;
    TempFolder folder;
    Ptr<IComponentManager> manager;

private:
    void* Symbol(const std::string& fixture, const char* name);
    std::vector<void*> handles_;
};

}  // namespace quelmar::test

#endif
