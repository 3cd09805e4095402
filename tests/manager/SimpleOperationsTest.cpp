// SPDX-License-Identifier: MIT
// The manager's simple operations: the plug-in folder, the default converter,
// Reserved, the flat component collection and the registry location.
#include <gtest/gtest.h>

#include <string>

#include "quelmar/Object.h"
#include "quelmar/Quelmar.h"
#include "support/TestSupport.h"

namespace quelmar {
namespace {

// Checks the manager's smaller operations, some on a manager that was only created and some on one
// that the fixture has initialized. RecordingConverter stands in for a real converter: it converts
// nothing, but shows its reference count and sets a flag when it is destroyed, so the tests can
// follow who holds it. Many tests pass the value 1 as a pointer marker, which tells an output that
// was written from one that was left alone.
class RecordingConverter final : public Implements<IFormatConverter> {
public:
    explicit RecordingConverter(bool* destroyed) : destroyed_(destroyed) {}
    // Writes without a null check, so a flag must be given and must outlive the converter.
    ~RecordingConverter() override { *destroyed_ = true; }
    bool QUELMAR_CALL ReservedConverterSlot() override { return false; }
    bool QUELMAR_CALL CreateConversion(const AudioFormat*, const AudioFormat*, IConversion**, int32_t) override {
        return false;
    }
    int32_t Count() const { return RefCount(); }

private:
    bool* destroyed_;
};

// A missing error object counts as code 0, so a comparison with an expected code can be made
// without a null check.
uint32_t CodeOf(IErrorObject* error) { return error ? error->GetCode() : 0; }

// A manager initialized on an empty plug-in folder with private settings, and
// finished again at the end.
class InitializedManager : public ::testing::Test {
protected:
    void SetUp() override {
        manager_ = test::Manager();
        // The folder has to be set before Initialize, because an initialized manager refuses a new
        // one.
        ASSERT_TRUE(manager_->SetPluginFolder(plugins_.String().c_str()));
        ASSERT_TRUE(manager_->Initialize());
    }
    void TearDown() override {
        // gtest runs TearDown even when SetUp stopped at a failed assertion, so there may be no
        // manager to finish.
        if (manager_) {
            EXPECT_TRUE(manager_->Finish());
        }
    }

    // Members are destroyed in reverse order: the manager reference goes first, then the plug-in
    // folder, and the settings last, so the manager is released while its private settings are
    // still in place.
    test::PrivateSettings settings_;
    test::TempFolder plugins_;
    Ptr<IComponentManager> manager_;
};

TEST_F(InitializedManager, PluginFolderIsRefusedOnceInitialized) {
    EXPECT_FALSE(manager_->SetPluginFolder("elsewhere"));
    // Still initialized on the folder that was set: a nested Initialize and
    // Finish leave it as it was.
    EXPECT_TRUE(manager_->Initialize());
    // Ends only the nested Initialize. The refusal on the next line shows that the manager is
    // still initialized, and TearDown still has its own Finish to make.
    EXPECT_TRUE(manager_->Finish());
    EXPECT_FALSE(manager_->SetPluginFolder(nullptr));
}

TEST_F(InitializedManager, RegistryLocationIsRefusedWithWrongCall) {
    Ptr<IRegistryLocation> location = Query<IRegistryLocation>(manager_);
    ASSERT_TRUE(location);
    using Setter = bool (QUELMAR_CALL IRegistryLocation::*)(const char*, IErrorObject**);
    using Getter = const char* (QUELMAR_CALL IRegistryLocation::*)();
    // Pairs each setter with its getter as member pointers, so that both keys go through the same
    // checks.
    const struct {
        Setter set;
        Getter get;
    } parts[] = {{&IRegistryLocation::SetCompanyKey, &IRegistryLocation::GetCompanyKey},
                 {&IRegistryLocation::SetProductKey, &IRegistryLocation::GetProductKey}};
    for (const auto& part : parts) {
        // Copied into a string so that the comparison after the refused calls is between texts,
        // not between pointers.
        std::string before = ((*location).*part.get)();
        IErrorObject* error = nullptr;
        EXPECT_FALSE(((*location).*part.set)("changed", &error));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->GetCode(), err::WrongCall);
        // A result of 0 shows that the caller held the only reference to the error object. The
        // call below shows that the error pointer may be null and the refusal stays the same.
        EXPECT_EQ(error->Release(), 0u);
        EXPECT_FALSE(((*location).*part.set)("changed", nullptr));
        EXPECT_EQ(std::string(((*location).*part.get)()), before);
    }
}

TEST(RegistryLocation, NamesAreCopiedAndNullIsEmpty) {
    Ptr<IComponentManager> manager = test::Manager();
    Ptr<IRegistryLocation> location = Query<IRegistryLocation>(manager);
    ASSERT_TRUE(location);
    std::string company = "Company";
    IErrorObject* error = reinterpret_cast<IErrorObject*>(1);
    EXPECT_TRUE(location->SetCompanyKey(company.c_str(), &error));
    EXPECT_EQ(error, reinterpret_cast<IErrorObject*>(1));  // not written on success
    company[0] = 'X';
    EXPECT_STREQ(location->GetCompanyKey(), "Company");
    // The second argument is the error pointer, which may be null on success too. A null name is
    // stored as empty text, so the getter gives a string and not null.
    EXPECT_TRUE(location->SetProductKey(nullptr, nullptr));
    EXPECT_STREQ(location->GetProductKey(), "");
}

TEST(DefaultConverter, NullIsRefusedWithInvalidParameter) {
    Ptr<IComponentManager> manager = test::Manager();
    // The marker makes a missing write visible: if the call left it alone, it would pass the null
    // test but not give the expected code.
    IErrorObject* error = reinterpret_cast<IErrorObject*>(1);
    EXPECT_FALSE(manager->SetDefaultConverter(nullptr, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(CodeOf(error), err::InvalidParameter);
    error->Release();
    EXPECT_FALSE(manager->SetDefaultConverter(nullptr, nullptr));
    EXPECT_FALSE(manager->GetDefaultConverter(nullptr));
}

TEST(DefaultConverter, SettingTheSameConverterAgainKeepsItAlive) {
    bool destroyed = false;
    auto* converter = new RecordingConverter(&destroyed);
    {
        Ptr<IComponentManager> manager = test::Manager();
        IErrorObject* error = reinterpret_cast<IErrorObject*>(1);
        ASSERT_TRUE(manager->SetDefaultConverter(converter, &error));
        EXPECT_EQ(error, nullptr);  // cleared first, even on success
        // One reference from creation and one taken by the manager.
        EXPECT_EQ(converter->Count(), 2);
        converter->Release();  // only the manager holds it now
        // The manager now holds the last reference. If it released the old converter before adding
        // a reference to the new one, this call would destroy the object it is about to keep.
        ASSERT_TRUE(manager->SetDefaultConverter(converter, nullptr));
        EXPECT_FALSE(destroyed);
        EXPECT_EQ(converter->Count(), 1);

        // Each get adds one reference, which the caller's release takes back.
        IFormatConverter* got = nullptr;
        ASSERT_TRUE(manager->GetDefaultConverter(&got));
        EXPECT_EQ(got, converter);
        EXPECT_EQ(converter->Count(), 2);
        got->Release();
        EXPECT_EQ(converter->Count(), 1);
    }
    // The manager's destruction releases its default.
    EXPECT_TRUE(destroyed);
}

TEST(DefaultConverter, ReplacingReleasesThePrevious) {
    // Declared before the smart pointers so that the flags still exist when the converters are
    // destroyed and write to them.
    bool firstGone = false;
    bool secondGone = false;
    Ptr<IFormatConverter> first = Ptr<IFormatConverter>::Adopt(new RecordingConverter(&firstGone));
    Ptr<IFormatConverter> second = Ptr<IFormatConverter>::Adopt(new RecordingConverter(&secondGone));
    Ptr<IComponentManager> manager = test::Manager();
    ASSERT_TRUE(manager->SetDefaultConverter(first.Get(), nullptr));
    ASSERT_TRUE(manager->SetDefaultConverter(second.Get(), nullptr));
    // This drops the test's own reference. The converter goes here only if the manager gave up its
    // reference when the second one was set; the second is still held by both.
    first.Reset();
    EXPECT_TRUE(firstGone);
    EXPECT_FALSE(secondGone);
}

TEST(Reserved, AlwaysFalse) {
    Ptr<IComponentManager> manager = test::Manager();
    int anything = 0;
    EXPECT_FALSE(manager->Reserved(nullptr));
    EXPECT_FALSE(manager->Reserved(&anything));
}

TEST(ComponentCollection, IndexesOutsideTheListAndNullOutAreRefused) {
    Ptr<IComponentManager> manager = test::Manager();
    Ptr<IComponentCollection> components = Query<IComponentCollection>(manager);
    ASSERT_TRUE(components);
    IComponent* item = reinterpret_cast<IComponent*>(1);
    // Taken from the manager so that the limits follow the list. With an empty list the count is 0
    // and the indexes tried are -1, 0 and 1.
    const int32_t count = components->GetCount();
    for (int32_t index : {-1, count, count + 1}) EXPECT_FALSE(components->GetItem(index, &item)) << index;
    EXPECT_FALSE(components->GetItem(0, nullptr));
}

}  // namespace
}  // namespace quelmar
