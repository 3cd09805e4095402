// SPDX-License-Identifier: MIT
// A manager initialized on a temporary plug-in folder holding shipped plug-ins,
// with private settings, and helpers to reach their components.
#ifndef QUELMAR_TESTS_E2E_SHIPPEDPLUGINS_H
#define QUELMAR_TESTS_E2E_SHIPPEDPLUGINS_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/E2eSupport.h"
#include "quelmar/Quelmar.h"

namespace quelmar::e2e {

class ShippedPlugins : public ::testing::Test {
protected:
    // Override to load another set of modules.
    virtual std::vector<std::string> Modules() const { return {"zqsndfile", "zqsoxr", "zqcurl", "zqffmpeg"}; }
    // Example plug-ins (base names) loaded besides.
    virtual std::vector<std::string> Examples() const { return {}; }

    void SetUp() override;
    void TearDown() override;

    // The first component of the given type whose name contains `name` (any name
    // when empty), with a reference; empty when there is none.
    Ptr<IComponent> Find(int32_t type, const std::string& name = std::string()) const;

    // Decodes a whole file through the first decoder named `decoder`: the format
    // and the packed bytes. Fails the test when the file does not open.
    bool Decode(const std::string& path, AudioFormat* format, std::string* bytes,
                const std::string& decoder = "libsndfile") const;

    test::PrivateSettings settings_;
    test::TempFolder pluginFolder_;
    test::TempFolder work_;
    Ptr<IComponentManager> manager_;
};

// The text of an error object (through the manager's GetErrorText), or "".
std::string ErrorText(IComponentManager* manager, IErrorObject* error);

}  // namespace quelmar::e2e

#endif
