// Helpers shared by the tests: temporary plug-in folders filled with fixture
// modules, a private settings store, and threads.
#ifndef QUELMAR_TESTS_SUPPORT_TESTSUPPORT_H
#define QUELMAR_TESTS_SUPPORT_TESTSUPPORT_H

#include <filesystem>
#include <string>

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
// their own company and product keys).
class PrivateSettings {
public:
    PrivateSettings();
    ~PrivateSettings();
    std::string File() const;

private:
    TempFolder folder_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// The manager of the process, with one reference that the caller owns.
Ptr<IComponentManager> Manager();

}  // namespace quelmar::test

#endif
