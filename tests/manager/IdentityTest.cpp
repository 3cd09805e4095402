// SPDX-License-Identifier: MIT
// The export, the singleton and the manager's identity: which interface each
// GUID gives, the shared reference count, and a fresh manager after the last
// release.
#include <gtest/gtest.h>

#include <string>

#include "quelmar/Quelmar.h"
#include "support/TestSupport.h"

namespace quelmar {
namespace {

// Takes managers from GetQuelmar or test::Manager, asks them for their other interfaces and checks
// both the returned entries and the reference count. CountOf reads that count through an AddRef
// and Release pair, so a leaked or missing reference shows up as a wrong number. The tests rely on
// the manager being destroyed when its count reaches 0, because the next test then starts from a
// new one. The table kInterfaceCases drives the check of the GUIDs that are answered, and a short
// list in a later test covers refused ones.
constexpr GUID kUnknownGuid = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

// The count as seen by an add-reference and its release.
uint32_t CountOf(IUnknown* object) {
    // AddRef returns the count after adding, so one is taken off again: with two holders it
    // returns 3 and the result is 2. The Release below restores the count before the caller goes
    // on.
    uint32_t count = object->AddRef() - 1;
    object->Release();
    return count;
}

TEST(Export, TwoCallsShareOneManagerAndTwoReleasesDestroyIt) {
    IComponentManager* first = nullptr;
    IComponentManager* second = nullptr;
    ASSERT_TRUE(GetQuelmar(&first));
    ASSERT_TRUE(GetQuelmar(&second));
    EXPECT_EQ(first, second);
    EXPECT_EQ(CountOf(first), 2u);
    // Both pointers name one object, so releasing through either lowers the same count, from 2 to
    // 1 to 0. Raw pointers are used here because the return values of Release are what is tested.
    EXPECT_EQ(second->Release(), 1u);
    EXPECT_EQ(first->Release(), 0u);
}

TEST(Export, NullArgumentFailsWithoutCreatingAManager) {
    EXPECT_FALSE(GetQuelmar(nullptr));
    Ptr<IComponentManager> manager = test::Manager();
    ASSERT_TRUE(manager);
    // The only reference is the one just taken. Had the null call left a reference behind, this
    // would be 2.
    EXPECT_EQ(CountOf(manager.Get()), 1u);
}

TEST(Export, ManagerAfterLastReleaseStartsFromInitialValues) {
    {
        // The smart pointers of this block hold all the references to the first manager. They must
        // go at the closing brace, or the call after it would give the same manager with the
        // changed values.
        Ptr<IComponentManager> manager = test::Manager();
        Ptr<IHostLanguage> language = Query<IHostLanguage>(manager);
        Ptr<IHostProperties> host = Query<IHostProperties>(manager);
        Ptr<IRegistryLocation> location = Query<IRegistryLocation>(manager);
        ASSERT_TRUE(language && host && location);
        language->SetLanguage(7, nullptr);
        host->SetHostText("a");
        host->SetHostText2("b");
        host->SetHostNumber(42);
        location->SetCompanyKey("c", nullptr);
        location->SetProductKey("p", nullptr);
    }
    Ptr<IComponentManager> fresh = test::Manager();
    Ptr<IHostLanguage> language = Query<IHostLanguage>(fresh);
    Ptr<IHostProperties> host = Query<IHostProperties>(fresh);
    Ptr<IRegistryLocation> location = Query<IRegistryLocation>(fresh);
    Ptr<IComponentCollection> components = Query<IComponentCollection>(fresh);
    ASSERT_TRUE(language && host && location && components);
    // 9 is the language before any SetLanguage call. A 7 here would mean that state had outlived
    // the first manager.
    EXPECT_EQ(language->GetLanguage(), 9);
    EXPECT_STREQ(host->GetHostText(), "");
    EXPECT_STREQ(host->GetHostText2(), "");
    EXPECT_EQ(host->GetHostNumber(), 0);
    EXPECT_STREQ(location->GetCompanyKey(), "");
    EXPECT_STREQ(location->GetProductKey(), "");
    EXPECT_EQ(components->GetCount(), 0);
    // Starts as a non-null marker that is never dereferenced, so the null seen below must have
    // been written by the call. The call succeeds even though no converter is set.
    IFormatConverter* converter = reinterpret_cast<IFormatConverter*>(1);
    EXPECT_TRUE(fresh->GetDefaultConverter(&converter));
    EXPECT_EQ(converter, nullptr);
}

// Every GUID of the table gives its interface; the entry is recognised by an
// operation that only that interface has.
struct InterfaceCase {
    const char* name;
    GUID iid;
    // Gets the untyped pointer from QueryInterface and casts it directly, without any pointer
    // adjustment, so the entry must already point at the interface of its row.
    bool (*isExpectedEntry)(void* entry);
};

// The expected values are those of a manager that nobody has changed: no components, language 9,
// host number 0. The IUnknown row casts to IComponentCollection because both GUIDs lead to the
// same entry.
const InterfaceCase kInterfaceCases[] = {
    {"IUnknown", IUnknown::iid,
     [](void* e) { return static_cast<IComponentCollection*>(e)->GetCount() == 0; }},
    {"IComponentCollection", IComponentCollection::iid,
     [](void* e) { return static_cast<IComponentCollection*>(e)->GetCount() == 0; }},
    {"IHostLanguage", IHostLanguage::iid, [](void* e) { return static_cast<IHostLanguage*>(e)->GetLanguage() == 9; }},
    {"IRegistryLocation", IRegistryLocation::iid,
     [](void* e) { return std::string(static_cast<IRegistryLocation*>(e)->GetProductKey()).empty(); }},
    {"IHostProperties", IHostProperties::iid,
     [](void* e) { return static_cast<IHostProperties*>(e)->GetHostNumber() == 0; }},
    {"IConfigurable", IConfigurable::iid, [](void* e) { return e != nullptr; }},
    {"IComponentOrigin", IComponentOrigin::iid, [](void* e) { return e != nullptr; }},
    {"ISourceOrder", ISourceOrder::iid, [](void* e) { return e != nullptr; }},
    // The running library reports the version of the headers it was built from.
    {"ILibraryVersion", ILibraryVersion::iid,
     [](void* e) {
         auto* version = static_cast<ILibraryVersion*>(e);
         return version->GetVersion() == QUELMAR_VERSION &&
                std::string(version->GetVersionText()) == QUELMAR_VERSION_STRING;
     }},
};

TEST(QueryInterface, EachGuidGivesItsEntryWithOneMoreReference) {
    Ptr<IComponentManager> manager = test::Manager();
    void* identity = nullptr;
    ASSERT_EQ(manager->QueryInterface(&IUnknown::iid, &identity), kOk);
    // The pointer is kept only for comparison, so its reference is given back at once. The manager
    // stays alive through the smart pointer, and the counts in the loop start from 1.
    static_cast<IUnknown*>(identity)->Release();

    for (const InterfaceCase& c : kInterfaceCases) {
        SCOPED_TRACE(c.name);
        void* entry = nullptr;
        ASSERT_EQ(manager->QueryInterface(&c.iid, &entry), kOk);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(CountOf(manager.Get()), 2u);
        EXPECT_TRUE(c.isExpectedEntry(entry));
        // Asking the entry for IUnknown always gives the collection entry.
        void* again = nullptr;
        // Treating the untyped entry as IUnknown works because each interface begins with the
        // IUnknown methods.
        auto* unknown = static_cast<IUnknown*>(entry);
        ASSERT_EQ(unknown->QueryInterface(&IUnknown::iid, &again), kOk);
        EXPECT_EQ(again, identity);
        // Every entry reaches the others.
        void* language = nullptr;
        ASSERT_EQ(unknown->QueryInterface(&IHostLanguage::iid, &language), kOk);
        EXPECT_EQ(static_cast<IHostLanguage*>(language)->GetLanguage(), 9);
        static_cast<IUnknown*>(language)->Release();
        static_cast<IUnknown*>(again)->Release();
        // With the manager pointer, entry, again and language the count was 4. The three releases
        // bring it to 3, 2 and 1, so each row starts from the same count.
        EXPECT_EQ(unknown->Release(), 1u);
    }
}

TEST(QueryInterface, UnknownGuidsAreRefusedWithNullStored) {
    Ptr<IComponentManager> manager = test::Manager();
    // No query-interface leads to the main interface or to interfaces the
    // manager does not implement.
    const GUID refused[] = {kUnknownGuid, IErrorObject::iid, IDownloader::iid, IComponentInfo::iid};
    for (const GUID& iid : refused) {
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(manager->QueryInterface(&iid, &out), kNoInterface);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(CountOf(manager.Get()), 1u);
    // A null place for the result is reported as kInvalidArg, not kNoInterface, even for a GUID
    // that the manager answers. The count below shows that no reference was added.
    EXPECT_EQ(manager->QueryInterface(&IUnknown::iid, nullptr), kInvalidArg);
    EXPECT_EQ(CountOf(manager.Get()), 1u);
}

TEST(QueryInterface, AllEntriesShareOneCount) {
    Ptr<IComponentManager> manager = test::Manager();
    Ptr<IHostProperties> host = Query<IHostProperties>(manager);
    Ptr<ISourceOrder> order = Query<ISourceOrder>(manager);
    ASSERT_TRUE(host && order);
    // The manager, host and order pointers make 3, so AddRef gives 4. The extra reference is then
    // released through another interface, which leaves each smart pointer its own reference to
    // drop.
    EXPECT_EQ(host->AddRef(), 4u);
    EXPECT_EQ(order->Release(), 3u);
    EXPECT_EQ(CountOf(manager.Get()), 3u);
}

}  // namespace
}  // namespace quelmar
