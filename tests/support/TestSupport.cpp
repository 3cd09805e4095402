// SPDX-License-Identifier: MIT
#include "support/TestSupport.h"

#include <atomic>
#include <fstream>
#include <random>

#include "core/platform/Platform.h"

namespace quelmar::test {

namespace fs = std::filesystem;

// Gives tests folders and files of their own and points the settings at a private place. The
// constructors set up and the destructors undo, so the objects must live as long as the test uses
// their paths.
TempFolder::TempFolder() {
    static std::atomic<unsigned> serial{0};
    std::random_device seed;
    for (;;) {
        fs::path candidate = fs::temp_directory_path() /
                             ("quelmar-test-" + std::to_string(seed()) + "-" + std::to_string(++serial));
        std::error_code ec;
        // Returns false when the folder already exists, so a name in use is not shared and the
        // loop tries the next serial number.
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The overload with an error code reports a failed removal without throwing, which matters in
    // a destructor.
    fs::remove_all(path_, ec);
}

std::string TempFolder::AddFixture(const std::string& fixture, const std::string& fileName,
                                   bool addSuffix) const {
    fs::path source = fs::path(QUELMAR_FIXTURE_DIR) / (fixture + ModuleSuffix());
    fs::path target = path_ / (addSuffix ? fileName + ModuleSuffix() : fileName);
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    return target.string();
}

std::string TempFolder::WriteFile(const std::string& name, const std::string& bytes) const {
    fs::path target = path_ / name;
    // Binary mode keeps the bytes as given; text mode would change line ends on Windows.
    std::ofstream out(target, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return target.string();
}

std::string ModuleSuffix() { return platform::ModuleSuffix(); }

PrivateSettings::PrivateSettings() {
    // The old values must be read before they are replaced. The flags tell a variable that was not
    // set from one that was set to empty text.
    hadPrevious_ = platform::GetEnvironment("QUELMAR_REGISTRY", &previous_);
    hadPreviousLocal_ = platform::GetEnvironment("LOCALAPPDATA", &previousLocal_);
    platform::SetEnvironment("QUELMAR_REGISTRY", File().c_str());
    platform::SetEnvironment("LOCALAPPDATA", folder_.String().c_str());
}

PrivateSettings::~PrivateSettings() {
    // Runs before the member folder is removed, so the variables no longer name it by then.
    platform::SetEnvironment("QUELMAR_REGISTRY", hadPrevious_ ? previous_.c_str() : nullptr);
    platform::SetEnvironment("LOCALAPPDATA", hadPreviousLocal_ ? previousLocal_.c_str() : nullptr);
}

std::string PrivateSettings::File() const { return (folder_.Path() / "registry.reg").string(); }

Ptr<IComponentManager> Manager() {
    Ptr<IComponentManager> manager;
    GetQuelmar(manager.Out());
    return manager;
}

}  // namespace quelmar::test
