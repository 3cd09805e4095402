// SPDX-License-Identifier: MIT
// The service table: registration by GUID, look-up with and without a
// reference, removal, and the references that the table holds.
#include <gtest/gtest.h>

#include "quelmar/Object.h"
#include "quelmar/Quelmar.h"
#include "support/TestSupport.h"

namespace quelmar {
namespace {

// Registers small counted objects with the manager's service table and reads their counts to see
// which references the table takes and gives back. Service answers Ping with its id, so PingOf can
// tell which object a GUID leads to. The fixture holds one reference to each of two services and
// checks at the end that it is the last one. A separate test destroys the manager while the table
// still holds a service.
struct IPing : IUnknown {
    static constexpr GUID iid = {0x5A1E0001, 0x0001, 0x0001, {1, 1, 1, 1, 1, 1, 1, 1}};
    virtual int QUELMAR_CALL Ping() = 0;
};

class Service final : public Implements<IPing> {
public:
    Service(int id, bool* destroyed) : id_(id), destroyed_(destroyed) {}
    ~Service() override {
        // The flag is written during destruction, so it must outlive the object. Null means that
        // nobody wants to know.
        if (destroyed_) *destroyed_ = true;
    }
    int QUELMAR_CALL Ping() override { return id_; }
    int32_t Count() const { return RefCount(); }

private:
    int id_;
    bool* destroyed_;
};

// kSecond differs from kFirst only in the last byte and kThird only in the first field, so a
// comparison of just part of a GUID would mix them up.
constexpr GUID kFirst = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
constexpr GUID kSecond = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 5}};
constexpr GUID kThird = {0x21111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};

// Returns -1 for an unknown GUID, a null object or an object without IPing; the ids used here are
// positive. The references taken on the way are dropped on return, so the counts stay as they
// were.
int PingOf(IComponentManager* manager, const GUID& id) {
    Ptr<IUnknown> object;
    if (!manager->QueryService(&id, object.Out()) || !object) return -1;
    Ptr<IPing> ping = Query<IPing>(object);
    return ping ? ping->Ping() : -1;
}

class Services : public ::testing::Test {
protected:
    Ptr<IComponentManager> manager_ = test::Manager();
    // A new Service starts with a count of 1, which belongs to the fixture until TearDown releases
    // it.
    Service* one_ = new Service(1, nullptr);
    Service* two_ = new Service(2, nullptr);

    void TearDown() override {
        // Tries all three GUIDs whatever the test registered, and ignores a false result. This
        // must come before the releases, since a reference still in the table would keep them from
        // returning 0.
        for (const GUID* id : {&kFirst, &kSecond, &kThird}) manager_->UnregisterService(id);
        EXPECT_EQ(one_->Release(), 0u);
        EXPECT_EQ(two_->Release(), 0u);
    }
};

TEST_F(Services, ASecondRegistrationOfAGuidIsRefusedAndTakesNoReference) {
    ASSERT_TRUE(manager_->RegisterService(&kFirst, one_));
    EXPECT_EQ(one_->Count(), 2);
    EXPECT_FALSE(manager_->RegisterService(&kFirst, two_));
    EXPECT_EQ(two_->Count(), 1);
    EXPECT_EQ(PingOf(manager_.Get(), kFirst), 1);
}

TEST_F(Services, QueryAddsOneReferencePerCallAndAPresenceTestNone) {
    ASSERT_TRUE(manager_->RegisterService(&kFirst, one_));
    EXPECT_TRUE(manager_->QueryService(&kFirst, nullptr));
    EXPECT_EQ(one_->Count(), 2);
    IUnknown* got = nullptr;
    ASSERT_TRUE(manager_->QueryService(&kFirst, &got));
    ASSERT_TRUE(manager_->QueryService(&kFirst, &got));
    // One reference from the fixture, one from the table and two from the queries make 4. Both
    // queries stored the same pointer, so both can be released through it.
    EXPECT_EQ(one_->Count(), 4);
    got->Release();
    got->Release();
    IUnknown* untouched = reinterpret_cast<IUnknown*>(1);
    // A failed look-up leaves the caller's pointer untouched, unlike QueryInterface, which stores
    // null when it refuses.
    EXPECT_FALSE(manager_->QueryService(&kSecond, &untouched));
    EXPECT_EQ(untouched, reinterpret_cast<IUnknown*>(1));
}

TEST_F(Services, UnregisterReleasesOnceAndKeepsTheOthers) {
    ASSERT_TRUE(manager_->RegisterService(&kFirst, one_));
    ASSERT_TRUE(manager_->RegisterService(&kSecond, two_));
    ASSERT_TRUE(manager_->RegisterService(&kThird, nullptr));
    EXPECT_TRUE(manager_->UnregisterService(&kFirst));
    EXPECT_EQ(one_->Count(), 1);
    EXPECT_FALSE(manager_->UnregisterService(&kFirst));
    EXPECT_FALSE(manager_->QueryService(&kFirst, nullptr));
    EXPECT_EQ(PingOf(manager_.Get(), kSecond), 2);
    // The GUID is free again.
    EXPECT_TRUE(manager_->RegisterService(&kFirst, two_));
    // The table holds a reference per registration, not per object: the fixture, kSecond and
    // kFirst make 3.
    EXPECT_EQ(two_->Count(), 3);
    EXPECT_EQ(PingOf(manager_.Get(), kFirst), 2);
}

TEST_F(Services, ANullObjectIsRegisteredAndFoundAsNull) {
    ASSERT_TRUE(manager_->RegisterService(&kThird, nullptr));
    IUnknown* got = reinterpret_cast<IUnknown*>(1);
    // Success alone does not promise an object, so a caller has to test the pointer as well, as
    // PingOf does.
    EXPECT_TRUE(manager_->QueryService(&kThird, &got));
    EXPECT_EQ(got, nullptr);
    EXPECT_FALSE(manager_->RegisterService(&kThird, one_));
    EXPECT_TRUE(manager_->UnregisterService(&kThird));
}

TEST(ServicesOfADestroyedManager, AreReleased) {
    bool destroyed = false;
    {
        Ptr<IComponentManager> manager = test::Manager();
        // Adopt takes over the first reference without adding one. The pointer is declared after
        // the manager and so goes first, which leaves the table with the last reference when the
        // manager is destroyed.
        Ptr<IUnknown> service = Ptr<IUnknown>::Adopt(new Service(3, &destroyed));
        ASSERT_TRUE(manager->RegisterService(&kFirst, service.Get()));
    }
    EXPECT_TRUE(destroyed);
    // A new manager starts with an empty table.
    Ptr<IComponentManager> fresh = test::Manager();
    EXPECT_FALSE(fresh->QueryService(&kFirst, nullptr));
}

}  // namespace
}  // namespace quelmar
