// SPDX-License-Identifier: MIT
// Change notification: listeners, the events of the host properties and the
// language, and broadcasts during which listeners change the list.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "quelmar/Quelmar.h"
#include "support/TestSupport.h"

namespace quelmar {
namespace {

// One entry for each OnChange call, in the order of the calls. The sender is only compared, never
// dereferenced, so a test may pass the address of any variable.
struct Heard {
    std::string who;
    int32_t code;
    void* sender;
    std::string value;  // what the listener read back inside OnChange
};

// A listener that records what it hears into a shared log, and may run an
// action inside OnChange. Not counted: the manager holds no references.
class Listener final : public IChangeListener {
public:
    // The log is shared and not owned; it must outlive the listener.
    Listener(std::string name, std::vector<Heard>* log) : name_(std::move(name)), log_(log) {}
    int32_t QUELMAR_CALL QueryInterface(const GUID*, void** out) override {
        if (out) *out = nullptr;
        return kNoInterface;
    }
    // AddRef and Release each count their own calls upwards rather than keep a reference count, so
    // a matched pair would still show up in the fixture's check for zero.
    uint32_t QUELMAR_CALL AddRef() override { return ++addRefs_; }
    uint32_t QUELMAR_CALL Release() override { return ++releases_; }
    bool QUELMAR_CALL OnChange(int32_t code, void* sender) override {
        // The entry is added before the action runs, so events that the action causes come after
        // it in the log. The value is read at this moment and stays empty when no read function is
        // set.
        log_->push_back({name_, code, sender, read ? read() : std::string()});
        if (action) action();
        return true;
    }

    std::function<std::string()> read;
    std::function<void()> action;
    uint32_t addRefs_ = 0;
    uint32_t releases_ = 0;

private:
    std::string name_;
    std::vector<Heard>* log_;
};

// Holds a manager, three listeners and the log they share. The log is declared before the
// listeners because they take its address, and TearDown unregisters them before they are
// destroyed.
class Events : public ::testing::Test {
protected:
    Ptr<IComponentManager> manager_ = test::Manager();
    std::vector<Heard> log_;
    Listener a_{"A", &log_};
    Listener b_{"B", &log_};
    Listener c_{"C", &log_};

    void TearDown() override {
        for (Listener* l : {&a_, &b_, &c_}) {
            // The result is ignored because a test may have removed the listener already or never
            // added it. The counts are checked after the removal so that they cover it too.
            manager_->RemoveListener(l);
            EXPECT_EQ(l->addRefs_, 0u);
            EXPECT_EQ(l->releases_, 0u);
        }
    }
    // Joins the names in the order heard: two broadcasts to A and B give "ABAB".
    std::string Order() const {
        std::string s;
        for (const Heard& h : log_) s += h.who;
        return s;
    }
};

TEST_F(Events, BroadcastWithoutListenersIsTrue) { EXPECT_TRUE(manager_->Broadcast(1, nullptr)); }

TEST_F(Events, ListenersHearEveryEventInRegistrationOrderWithCodeAndSender) {
    ASSERT_TRUE(manager_->AddListener(&a_));
    ASSERT_TRUE(manager_->AddListener(&b_));
    int sender = 0;
    EXPECT_TRUE(manager_->Broadcast(-7, &sender));
    EXPECT_TRUE(manager_->Broadcast(12345, nullptr));
    ASSERT_EQ(Order(), "ABAB");
    EXPECT_EQ(log_[0].code, -7);
    EXPECT_EQ(log_[0].sender, &sender);
    // Entry 3 is B hearing the second broadcast; entries 0 and 1 belong to the first.
    EXPECT_EQ(log_[3].code, 12345);
    EXPECT_EQ(log_[3].sender, nullptr);
}

TEST_F(Events, ADuplicateIsHeardOnceAndOneRemovalRemovesIt) {
    EXPECT_TRUE(manager_->AddListener(&a_));
    EXPECT_TRUE(manager_->AddListener(&a_));
    // A null listener is accepted with true but never called: the broadcast below logs only "A".
    EXPECT_TRUE(manager_->AddListener(nullptr));
    manager_->Broadcast(1, nullptr);
    EXPECT_EQ(Order(), "A");
    EXPECT_TRUE(manager_->RemoveListener(&a_));
    EXPECT_FALSE(manager_->RemoveListener(&a_));
    EXPECT_FALSE(manager_->RemoveListener(&b_));
    manager_->Broadcast(2, nullptr);
    EXPECT_EQ(Order(), "A");
}

TEST_F(Events, RemovalKeepsTheOrderOfTheRest) {
    for (Listener* l : {&a_, &b_, &c_}) manager_->AddListener(l);
    manager_->RemoveListener(&b_);
    // A listener that is added again goes to the end, so A, B, C becomes A, C and then A, C, B.
    manager_->AddListener(&b_);
    manager_->Broadcast(1, nullptr);
    EXPECT_EQ(Order(), "ACB");
}

// Each setter stores its value before its event, sends it on every call, and
// names the manager's main interface as sender.
struct SetterCase {
    // Both functions take the manager as an argument, so the table can hold plain function
    // pointers. The getter turns numbers into text, which lets one comparison serve all the
    // setters.
    const char* name;
    int32_t code;
    void (*set)(IComponentManager*);
    std::string (*get)(IComponentManager*);
    std::string expected;
};

template <class I>
Ptr<I> As(IComponentManager* m) {
    // The returned Ptr holds its reference until the end of the calling statement, so a text read
    // through it is copied into a string before the interface is released.
    return Query<I>(m);
}

const SetterCase kSetterCases[] = {
    {"SetHostText", 300, [](IComponentManager* m) { As<IHostProperties>(m)->SetHostText("tune"); },
     [](IComponentManager* m) { return std::string(As<IHostProperties>(m)->GetHostText()); }, "tune"},
    {"SetHostNumber", 301, [](IComponentManager* m) { As<IHostProperties>(m)->SetHostNumber(77); },
     [](IComponentManager* m) { return std::to_string(As<IHostProperties>(m)->GetHostNumber()); }, "77"},
    {"SetHostText2", 302, [](IComponentManager* m) { As<IHostProperties>(m)->SetHostText2("two"); },
     [](IComponentManager* m) { return std::string(As<IHostProperties>(m)->GetHostText2()); }, "two"},
    {"SetLanguage", 400, [](IComponentManager* m) { As<IHostLanguage>(m)->SetLanguage(7, nullptr); },
     [](IComponentManager* m) { return std::to_string(As<IHostLanguage>(m)->GetLanguage()); }, "7"},
};

TEST_F(Events, SettersStoreFirstThenSendTheirEventOnEveryCall) {
    IComponentManager* main = manager_.Get();
    ASSERT_TRUE(manager_->AddListener(&a_));
    ASSERT_TRUE(manager_->AddListener(&b_));
    for (const SetterCase& c : kSetterCases) {
        SCOPED_TRACE(c.name);
        log_.clear();
        // Reads the value back from inside the event. A setter that sent its event before storing
        // would show the old value here.
        a_.read = [&] { return c.get(main); };
        c.set(main);
        c.set(main);  // the same value again still sends the event
        ASSERT_EQ(Order(), "ABAB");
        for (const Heard& h : log_) {
            EXPECT_EQ(h.code, c.code);
            EXPECT_EQ(h.sender, static_cast<void*>(main));
        }
        // Only the first entry can prove the order, since by the second call the value is already
        // stored. B has no read function, so its entries have no value.
        EXPECT_EQ(log_[0].value, c.expected);
    }
    // The function refers to the loop's c, which is gone by now, so it must be cleared before the
    // next event.
    a_.read = nullptr;
    // The default values come back on a null text too.
    log_.clear();
    As<IHostProperties>(main)->SetHostText(nullptr);
    EXPECT_STREQ(As<IHostProperties>(main)->GetHostText(), "");
    EXPECT_EQ(Order(), "AB");
}

TEST_F(Events, AListenerMayRemoveItselfDuringABroadcast) {
    for (Listener* l : {&a_, &b_, &c_}) manager_->AddListener(l);
    a_.action = [&] { EXPECT_TRUE(manager_->RemoveListener(&a_)); };
    manager_->Broadcast(1, nullptr);
    // A has heard the event before it removes itself, and B must not be skipped when the list gets
    // shorter during the broadcast.
    EXPECT_EQ(Order(), "ABC");
    log_.clear();
    manager_->Broadcast(2, nullptr);
    EXPECT_EQ(Order(), "BC");
}

TEST_F(Events, AListenerRemovedAndDestroyedDuringABroadcastIsNotCalled) {
    // Made on the heap so that A's action can delete it in the middle of the broadcast. It is
    // registered between A and B, so its turn would come right after A's; the broadcast has to
    // notice the removal before it calls the listener.
    auto* doomed = new Listener("D", &log_);
    manager_->AddListener(&a_);
    manager_->AddListener(doomed);
    manager_->AddListener(&b_);
    a_.action = [&] {
        manager_->RemoveListener(doomed);
        delete doomed;
        a_.action = nullptr;
    };
    manager_->Broadcast(1, nullptr);
    EXPECT_EQ(Order(), "AB");
}

TEST_F(Events, ListenersAddedDuringABroadcastHearTheNextOne) {
    manager_->AddListener(&a_);
    a_.action = [&] {
        manager_->AddListener(&b_);
        manager_->AddListener(&c_);
    };
    manager_->Broadcast(1, nullptr);
    // B and C were registered while A was being called, yet the running broadcast does not reach
    // them.
    EXPECT_EQ(Order(), "A");
    a_.action = nullptr;
    log_.clear();
    manager_->Broadcast(2, nullptr);
    EXPECT_EQ(Order(), "ABC");
}

TEST_F(Events, ABroadcastFromInsideOnChangeReachesEveryone) {
    manager_->AddListener(&a_);
    manager_->AddListener(&b_);
    a_.action = [&] {
        a_.action = nullptr;
        manager_->Broadcast(2, nullptr);
    };
    manager_->Broadcast(1, nullptr);
    // The inner broadcast finishes before the outer one goes on to B. The log is A with code 1, A
    // and B with code 2, then B with code 1.
    EXPECT_EQ(Order(), "AABB");
    EXPECT_EQ(log_[1].code, 2);
    EXPECT_EQ(log_[3].code, 1);
}

}  // namespace
}  // namespace quelmar
