// SPDX-License-Identifier: MIT
// Helpers shared by the tests: temporary plug-in folders filled with fixture
// modules, a private settings store, and threads.
#ifndef QUELMAR_TESTS_SUPPORT_TESTSUPPORT_H
#define QUELMAR_TESTS_SUPPORT_TESTSUPPORT_H

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/Platform.h"
#include "quelmar/Quelmar.h"

namespace quelmar::test {

// A fresh empty folder below the system's temporary folder, removed with
// everything in it when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string String() const { return path_.string(); }
    // Copies the fixture module `fixture` (base name, no suffix) into the folder
    // as `fileName` (a full file name; the platform suffix is added when
    // `addSuffix` is set). Returns the copy's full path.
    std::string AddFixture(const std::string& fixture, const std::string& fileName,
                           bool addSuffix = true) const;
    // Writes a file with the given bytes; returns its full path.
    std::string WriteFile(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

// The platform's module suffix, ".so" or ".dll".
std::string ModuleSuffix();

// Points the settings store at a private file for the object's lifetime (on
// Windows a private key path below HKEY_CURRENT_USER is not needed: tests use
// their own company and product keys), and the user's local application data
// folder, where Windows keeps the notes of modules being loaded, at a private
// folder.
class PrivateSettings {
public:
    PrivateSettings();
    ~PrivateSettings();
    std::string File() const;

private:
    TempFolder folder_;
    std::string previous_;
    bool hadPrevious_ = false;
    std::string previousLocal_;
    bool hadPreviousLocal_ = false;
};

// The manager of the process, with one reference that the caller owns.
Ptr<IComponentManager> Manager();

// Runs body(i) for i from 0 to threads - 1, each on a thread of its own; the
// threads start together and are all joined before it returns.
template <class Body>
void RunTogether(int threads, Body body) {
    struct Shared {
        Body* body;
        int threads;
        std::atomic<int> ready{0};
        std::atomic<int> next{0};
    } shared{&body, threads};
    auto run = [](void* p) {
        auto* s = static_cast<Shared*>(p);
        const int index = s->next.fetch_add(1);
        s->ready.fetch_add(1);
        while (s->ready.load() < s->threads) {
        }
        (*s->body)(index);
    };
    std::vector<std::unique_ptr<platform::Thread>> started;
    for (int i = 0; i < threads; ++i) started.push_back(std::make_unique<platform::Thread>(run, &shared));
    for (auto& t : started) t->Join();
}

}  // namespace quelmar::test

#endif
