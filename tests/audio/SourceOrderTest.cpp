// SPDX-License-Identifier: MIT
// Order keys, GetOrigin, SetOrder, GetComponents and the list they hand out.
#include <atomic>

#include <gtest/gtest.h>

#include "audio/AudioHost.h"
#include "core/platform/Platform.h"

namespace quelmar::test {
namespace {

// Three decoders of one module at collection indexes 0, 2 and 3 (an encoder sits
// at index 1), and one decoder with a stable identifier.
const std::vector<FixtureModule> kModules = {{"fx_dec_multi", "zqmulti"}, {"fx_dec_identity", "zqident"}};
// Worked example: if the last eight bytes of the identifier are 88 99 aa bb cc dd ee ff, reading
// them as a 2-, a 2- and a 4-byte little-endian number gives 9988, bbaa and ffeeddcc, the last two
// joined without a dash. Usual GUID text would end in 8899-aabbccddeeff.
const char kIdentityKey[] = "00112233-4455-6677-9988-bbaaffeeddcc";

// A component that no module loaded.
class LooseComponent final : public Implements<IComponent> {
public:
    const char* QUELMAR_CALL GetName() override { return "loose"; }
    // Claims the decoder type, so its missing module, not its type, sets it apart from the listed
    // decoders.
    int32_t QUELMAR_CALL GetType() override { return kTypeDecoder; }
    bool QUELMAR_CALL Initialize(IComponentManager*, IErrorObject**) override { return true; }
    bool QUELMAR_CALL Finish() override { return true; }
};

// A stable identifier takes the place of the module form. Otherwise the key is the module file
// name, "*" and the index in the whole collection, not among the decoders: multi1 is the second
// decoder but gets "*2", because the encoder takes index 1.
TEST(OrderKey, IdentityAndOriginForms) {
    AudioHost host(kModules);
    const std::string multi = AudioHost::ModuleFile("zqmulti");
    const struct {
        const char* component;
        std::string key;
    } cases[] = {
        // Groups 4 to 6 are read as little-endian numbers, unlike a GUID's text.
        {"ident", kIdentityKey},
        {"multi0", multi + "*0"},
        {"multi1", multi + "*2"},
        {"multi2", multi + "*3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host.Core()->Order().MakeOrderKey(host.Component(c.component).Get()), c.key) << c.component;

    auto loose = Ptr<IComponent>::Adopt(new LooseComponent());
    // With no module to name, the file part is empty and the index is 0.
    EXPECT_EQ(host.Core()->Order().MakeOrderKey(loose.Get()), "*0");
}

// What a host reads through IOrderKeys is the key the order saves, copied like
// snprintf.
TEST(OrderKey, HostsReadTheSameKeyThroughIOrderKeys) {
    AudioHost host(kModules);
    auto keys = Query<IOrderKeys>(host.Main());
    ASSERT_TRUE(keys);
    auto loose = Ptr<IComponent>::Adopt(new LooseComponent());
    // The table holds plain pointers, and the temporary Ptrs they come from are gone after this
    // declaration. It relies on the host keeping its decoders alive, and on loose staying in
    // scope.
    const struct {
        IComponent* component;
        std::string key;
    } cases[] = {
        {host.Component("ident").Get(), kIdentityKey},
        {host.Component("multi2").Get(), AudioHost::ModuleFile("zqmulti") + "*3"},
        {loose.Get(), "*0"},
    };
    for (const auto& c : cases) {
        char buffer[300];
        EXPECT_EQ(keys->GetOrderKey(c.component, buffer, sizeof buffer), static_cast<int32_t>(c.key.size()));
        EXPECT_EQ(std::string(buffer), c.key);
        // Room for four characters and the terminator. The identity key is cut to "0011" while the
        // return value stays 36, its full length, so a caller can detect the cut. "*0" fits whole.
        char small[5];
        EXPECT_EQ(keys->GetOrderKey(c.component, small, sizeof small), static_cast<int32_t>(c.key.size()));
        EXPECT_EQ(std::string(small), c.key.substr(0, 4));
    }
}

// Two decoders with one identifier have one order key; the load report says so
// for both, and not for the others.
TEST(OrderKey, SharedKeysAreInTheLoadReport) {
    AudioHost host({{"fx_dec_identity", "zqidenta"}, {"fx_dec_identity", "zqidentb"}, {"fx_dec_open", "zqopen"}});
    auto report = Query<ILoadReport>(host.Main());
    ASSERT_TRUE(report);
    // Files are recognised by name inside the loop, so the test doesn't depend on the order in
    // which the folder was read.
    for (int32_t file = 0; file < report->GetFileCount(); ++file) {
        ASSERT_EQ(report->GetComponentCount(file), 1);
        char detail[512] = {};
        report->GetComponentDetail(file, 0, detail, sizeof detail);
        char name[64] = {};
        report->GetFileName(file, name, sizeof name);
        SCOPED_TRACE(name);
        // Sharing a key is a remark in the detail text, not a failed load: both twins still reach
        // the loaded step.
        EXPECT_EQ(report->GetComponentStep(file, 0), kLoadLoaded);
        // rfind with position 0 is a prefix test. It matches both zqidenta and zqidentb, whatever
        // suffix the platform adds.
        if (std::string(name).rfind("zqident", 0) == 0) {
            EXPECT_EQ(std::string(detail), std::string("shares its order key ") + kIdentityKey + " with ident");
        } else {
            EXPECT_STREQ(detail, "");
        }
    }
}

TEST(OrderKey, GetOriginFindsOnlyTheListedPointer) {
    AudioHost host(kModules);
    auto origins = Query<IComponentOrigin>(host.Main());
    ComponentOrigin origin{};
    ASSERT_TRUE(origins->GetOrigin(host.Component("multi2").Get(), &origin));
    EXPECT_EQ(std::string(origin.moduleFileName), AudioHost::ModuleFile("zqmulti"));
    EXPECT_EQ(origin.index, 3);

    auto loose = Ptr<IComponent>::Adopt(new LooseComponent());
    ComponentOrigin untouched{};
    // A marker value: a failed lookup must leave the caller's struct as it was.
    untouched.index = 77;
    EXPECT_FALSE(origins->GetOrigin(loose.Get(), &untouched));
    EXPECT_EQ(untouched.index, 77);
    // Another entry of a listed component is not the listed pointer.
    auto extensions = Query<IExtensionList>(host.Component("multi0"));
    ASSERT_TRUE(extensions);
    // The cast pointer has the wrong type for a call through IComponent, so the lookup has to go
    // by address alone.
    EXPECT_FALSE(origins->GetOrigin(reinterpret_cast<IComponent*>(extensions.Get()), &untouched));
}

TEST(DecoderOrder, SavedKeysComeFirstThenDiscoveryOrder) {
    AudioHost host(kModules);
    const std::string multi = AudioHost::ModuleFile("zqmulti");
    // Discovery order of two modules depends on the folder; within one it does not.
    std::vector<std::string> names = host.DecoderNames();
    // Three from the multi module and ident; the encoder isn't counted.
    ASSERT_EQ(names.size(), 4u);
    std::vector<std::string> multiOnly;
    for (const std::string& n : names)
        if (n != "ident") multiOnly.push_back(n);
    EXPECT_EQ(multiOnly, (std::vector<std::string>{"multi0", "multi1", "multi2"}));

    host.Core()->Order().AppendSavedOrder({multi + "*3", "gone.so*0", multi + "*0"});
    names = host.DecoderNames();
    ASSERT_EQ(names.size(), 4u);
    // The places of ident and multi1 behind the two saved decoders go unchecked, since their
    // relative order depends on the folder.
    EXPECT_EQ(names[0], "multi2");
    EXPECT_EQ(names[1], "multi0");
    // The key of a decoder that is not loaded is gone for good.
    EXPECT_EQ(host.Core()->Order().SavedOrder(), (std::vector<std::string>{multi + "*3", multi + "*0"}));
}

TEST(DecoderOrder, KeysCompareExactly) {
    AudioHost host(kModules);
    // The capitals come first on purpose: if case were ignored, that entry would claim ident and
    // be the one left in the saved order.
    host.Core()->Order().AppendSavedOrder({"00112233-4455-6677-9988-BBAAFFEEDDCC", kIdentityKey, kIdentityKey});
    EXPECT_EQ(host.DecoderNames()[0], "ident");
    // The key in capitals matches nothing, and the second copy has no second decoder.
    EXPECT_EQ(host.Core()->Order().SavedOrder(), (std::vector<std::string>{kIdentityKey}));
}

TEST(DecoderOrder, NoDecoderLoadedKeepsTheSavedOrder) {
    AudioHost host(std::vector<FixtureModule>{{"fx_converter", "zqconv"}});
    host.Core()->Order().AppendSavedOrder({"a.so*0", "b.so*1"});
    Ptr<IComponentCollection> list;
    // Having no decoders is a success with an empty list, not a null one. The saved keys match
    // nothing here, yet they are kept, unlike when at least one decoder is loaded.
    ASSERT_TRUE(host.Order()->GetComponents(kTypeDecoder, list.Out()));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(host.Core()->Order().SavedOrder().size(), 2u);
}

TEST(DecoderOrder, OnlyDecodersAreServed) {
    AudioHost host(kModules);
    auto order = host.Order();
    // A marker address that is never dereferenced; it shows that a refused type leaves the out
    // pointer alone.
    IComponentCollection* untouched = reinterpret_cast<IComponentCollection*>(0x1234);
    EXPECT_FALSE(order->GetComponents(kTypeEncoder, &untouched));
    EXPECT_EQ(untouched, reinterpret_cast<IComponentCollection*>(0x1234));
    EXPECT_FALSE(order->GetComponents(kTypeDecoder, nullptr));
}

TEST(DecoderOrder, SetOrderReplacesTheOrderAndReportsFalse) {
    AudioHost host(kModules);
    auto order = host.Order();
    Ptr<IComponent> m0 = host.Component("multi0"), m2 = host.Component("multi2"), id = host.Component("ident");

    IComponent* chosen[] = {m2.Get(), id.Get()};
    // False comes back even though the order changes, so the effect has to be read from the names.
    // Decoders not passed in follow in discovery order, which is fixed here because both come from
    // one module.
    EXPECT_FALSE(order->SetOrder(chosen, 2));
    EXPECT_EQ(host.DecoderNames(), (std::vector<std::string>{"multi2", "ident", "multi0", "multi1"}));

    const std::vector<std::string> saved = host.Core()->Order().SavedOrder();
    // A null entry rejects the whole array: the valid multi0 before it must not reach the saved
    // order.
    IComponent* withNull[] = {m0.Get(), nullptr, id.Get()};
    EXPECT_FALSE(order->SetOrder(withNull, 3));
    EXPECT_FALSE(order->SetOrder(chosen, 0));
    EXPECT_FALSE(order->SetOrder(nullptr, 2));
    EXPECT_EQ(host.Core()->Order().SavedOrder(), saved);

    // A negative count makes no keys: the saved order ends up empty.
    EXPECT_FALSE(order->SetOrder(chosen, -1));
    EXPECT_TRUE(host.Core()->Order().SavedOrder().empty());
}

TEST(ComponentList, IndexesIdentityAndRelease) {
    AudioHost host(kModules);
    auto probe = host.Probe("multi1");
    // Read while the probe is already held, so later differences come from the list alone.
    const int64_t before = probe->Get("refs");
    Ptr<IComponentCollection> list;
    ASSERT_TRUE(host.Order()->GetComponents(kTypeDecoder, list.Out()));
    EXPECT_EQ(probe->Get("refs"), before + 1);

    IComponent* item = reinterpret_cast<IComponent*>(0x1234);
    EXPECT_FALSE(list->GetItem(-1, &item));
    // Valid indexes run from 0 to the count minus one; a failed GetItem doesn't write to item.
    EXPECT_FALSE(list->GetItem(list->GetCount(), &item));
    EXPECT_FALSE(list->GetItem(0, nullptr));
    EXPECT_EQ(item, reinterpret_cast<IComponent*>(0x1234));

    void* unknown = nullptr;
    ASSERT_EQ(list->QueryInterface(&IUnknown::iid, &unknown), kOk);
    EXPECT_EQ(unknown, list.Get());
    // The successful query added a reference. Without this Release, the Reset below would not
    // destroy the list, and multi1 would keep its extra reference.
    static_cast<IUnknown*>(unknown)->Release();
    EXPECT_EQ(list->QueryInterface(&IAudioReader::iid, &unknown), kNoInterface);
    // Unlike GetItem, a failed QueryInterface clears the out pointer.
    EXPECT_EQ(unknown, nullptr);
    EXPECT_EQ(list->QueryInterface(&IUnknown::iid, nullptr), kInvalidArg);

    list.Reset();
    EXPECT_EQ(probe->Get("refs"), before);
}

// Shared by both threads. The host is borrowed and must outlive the reader; stop is atomic because
// the reader sets it while the main thread polls it.
struct OrderRace {
    AudioHost* host;
    std::atomic<bool> stop{false};
};

TEST(DecoderOrder, GetComponentsAndSetOrderOnTwoThreads) {
    AudioHost host(kModules);
    Ptr<IComponent> m0 = host.Component("multi0"), m2 = host.Component("multi2");
    OrderRace race{&host};
    platform::Thread reader(
        [](void* arg) {
            auto* r = static_cast<OrderRace*>(arg);
            for (int i = 0; i < 2000; ++i) {
                Ptr<IComponentCollection> list;
                r->host->Order()->GetComponents(kTypeDecoder, list.Out());
                // ADD_FAILURE lets the loop go on. A fatal assertion would return before stop is
                // set, and the main thread would never leave its loop.
                if (!list || list->GetCount() != 4) ADD_FAILURE() << "decoder lost";
            }
            r->stop = true;
        },
        &race);
    IComponent* a[] = {m0.Get(), m2.Get()};
    IComponent* b[] = {m2.Get()};
    // Even rounds save multi2 alone, odd rounds multi0 and multi2. Decoders left out are still
    // listed after the saved ones, so the reader expects four at any moment.
    for (int i = 0; !race.stop; ++i) host.Order()->SetOrder(i % 2 ? a : b, i % 2 ? 2 : 1);
    // Join before race and host go out of scope, as the reader uses both through its pointer.
    reader.Join();
}

}  // namespace
}  // namespace quelmar::test
