// SPDX-License-Identifier: MIT
// Error objects that the manager makes, and GetErrorText for the manager's and
// for foreign error objects.
#include <gtest/gtest.h>

#include <string>

#include "core/ErrorObject.h"
#include "core/platform/Platform.h"
#include "quelmar/Object.h"
#include "quelmar/Quelmar.h"
#include "support/TestSupport.h"

namespace quelmar {
namespace {

// An error object as a plug-in might make it: any text, code and system number.
class ForeignError final : public Implements<IErrorObject> {
public:
    // Keeps the text pointer without copying it, so the text must outlive the object; the tests
    // pass literals or null.
    ForeignError(const char* text, uint32_t code, uint32_t system) : text_(text), code_(code), system_(system) {}
    const char* QUELMAR_CALL GetText() override { return text_; }
    uint32_t QUELMAR_CALL GetCode() override { return code_; }
    uint32_t QUELMAR_CALL GetSystemError() override { return system_; }
    int32_t Count() const { return RefCount(); }

private:
    const char* text_;
    uint32_t code_;
    uint32_t system_;
};

// Out() lets the returned Ptr take over the reference that GetErrorText hands out, so callers need
// no Release for it. A failed call is recorded as a test failure here, and callers still check the
// result for null before they use it.
Ptr<IErrorObject> TextOf(IComponentManager* manager, IErrorObject* error) {
    Ptr<IErrorObject> text;
    EXPECT_TRUE(manager->GetErrorText(error, text.Out()));
    return text;
}

// Asks the platform for the text, so that the expected strings follow the system the test runs on
// instead of being fixed here.
std::string SystemText(uint32_t number) {
    std::string text;
    EXPECT_TRUE(platform::SystemErrorText(number, &text));
    return text;
}

TEST(ErrorObject, ServesItsIdentityButNeverTheExtendedInterface) {
    // Adopt takes over the reference that FromCode returns without adding one. The counts further
    // down rely on this: one reference now, two after the successful query.
    Ptr<IErrorObject> error = Ptr<IErrorObject>::Adopt(core::CErrorObject::FromCode(err::EndOfFile));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetCode(), err::EndOfFile);
    EXPECT_EQ(error->GetSystemError(), 0u);
    EXPECT_STREQ(error->GetText(), "");

    // Starting from a value that is not null shows that a refused query itself sets the pointer to
    // null.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(error->QueryInterface(&IErrorObjectEx::iid, &out), kNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(error->QueryInterface(&IErrorObject::iid, nullptr), kInvalidArg);
    ASSERT_EQ(error->QueryInterface(&IUnknown::iid, &out), kOk);
    EXPECT_EQ(out, error.Get());
    EXPECT_EQ(static_cast<IUnknown*>(out)->Release(), 1u);
    // Detach gives up the pointer without releasing it, so this call drops the last reference and
    // the Ptr does not release a second time.
    EXPECT_EQ(error.Detach()->Release(), 0u);
}

TEST(ErrorObject, TextFormIsACopyWithNoCode) {
    std::string text = "disk full";
    Ptr<IErrorObject> error = Ptr<IErrorObject>::Adopt(core::CErrorObject::FromText(text.c_str()));
    // Changing the source after the object was made shows that the object has its own copy; one
    // that kept the pointer would now read "Xisk full".
    text[0] = 'X';
    EXPECT_STREQ(error->GetText(), "disk full");
    EXPECT_EQ(error->GetCode(), 0u);
    EXPECT_EQ(error->GetSystemError(), 0u);
}

struct CodeCase {
    uint32_t code;
    const char* name;  // null: no name, GetErrorText fails
};

// The entries without a name probe the edges: 0x8000000A and 0x8000000F are the ends of the gap
// between the two named ranges, 0x7FFFFFFF lies just below the first name and 0x80000015 just
// above the last.
const CodeCase kCodeCases[] = {
    {0x80000000, "Failure"},           {0x80000001, "InvalidParameter"}, {0x80000002, "InsufficientBuffer"},
    {0x80000003, "BadPathName"},       {0x80000004, "FileInvalid"},      {0x80000005, "CallNotImplemented"},
    {0x80000006, "EOF"},               {0x80000007, "OpenFailed"},       {0x80000008, "SeekFailed"},
    {0x80000009, "BadFormat"},         {0x8000000A, nullptr},            {0x8000000F, nullptr},
    {0x80000010, "ServiceNotActive"},  {0x80000011, "ReadFault"},        {0x80000012, "WriteFault"},
    {0x80000013, "WrongCall"},         {0x80000014, "FileNotFound"},     {0x80000015, nullptr},
    {0x7FFFFFFF, nullptr},             {1, nullptr},                     {0xFFFFFFFF, nullptr},
};

TEST(GetErrorText, CodesGiveTheirNamesInANewObjectWithoutCode) {
    Ptr<IComponentManager> manager = test::Manager();
    for (const CodeCase& c : kCodeCases) {
        SCOPED_TRACE(c.code);
        Ptr<IErrorObject> error = Ptr<IErrorObject>::Adopt(core::CErrorObject::FromCode(c.code));
        // A raw pointer is used because the marker value 1 must still be there after a failure; a
        // Ptr would try to release it as an object.
        IErrorObject* out = reinterpret_cast<IErrorObject*>(1);
        bool ok = manager->GetErrorText(error.Get(), &out);
        if (!c.name) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(out, reinterpret_cast<IErrorObject*>(1));  // untouched
            continue;
        }
        ASSERT_TRUE(ok);
        ASSERT_NE(out, nullptr);
        EXPECT_NE(out, error.Get());
        EXPECT_STREQ(out->GetText(), c.name);
        EXPECT_EQ(out->GetCode(), 0u);
        EXPECT_EQ(out->GetSystemError(), 0u);
        // Zero shows that the caller held the only reference to the new object, so the manager
        // keeps none.
        EXPECT_EQ(out->Release(), 0u);
    }
}

TEST(GetErrorText, AnObjectWithTextIsHandedBackItself) {
    Ptr<IComponentManager> manager = test::Manager();
    // The code and the system number are both set as well, which shows that a text takes
    // precedence over them.
    auto* foreign = new ForeignError("plug-in says no", 0x80000004, 5);
    IErrorObject* out = nullptr;
    ASSERT_TRUE(manager->GetErrorText(foreign, &out));
    EXPECT_EQ(out, foreign);
    // One reference from new and one added for the caller through out. The two releases below
    // bring the count from 2 to 1 and then to 0.
    EXPECT_EQ(foreign->Count(), 2);
    out->Release();
    EXPECT_EQ(foreign->Release(), 0u);
}

TEST(GetErrorText, SystemNumbersGiveTheSystemTextWithTheNumberInHex) {
    Ptr<IComponentManager> manager = test::Manager();
    // 0x57 is a system error number on both platforms (the parameter is
    // incorrect / an errno); 2 likewise (file not found / ENOENT).
    for (uint32_t number : {0x57u, 2u}) {
        // With an empty text and code 0, only the system number is left to make a text from.
        auto* foreign = new ForeignError("", 0, number);
        Ptr<IErrorObject> text = TextOf(manager.Get(), foreign);
        ASSERT_TRUE(text);
        char suffix[32];
        // The number is in lower-case hex without a prefix, so 0x57 gives " (error # 57)".
        std::snprintf(suffix, sizeof suffix, " (error # %x)", number);
        EXPECT_EQ(std::string(text->GetText()), SystemText(number) + suffix);
        EXPECT_EQ(text->GetCode(), 0u);
        foreign->Release();
    }
}

TEST(GetErrorText, AnEmptyTextObjectGivesTheSystemTextForZero) {
    Ptr<IComponentManager> manager = test::Manager();
    // Text, code and system number are all empty or zero here. The call still succeeds and treats
    // zero as a system number like the others.
    Ptr<IErrorObject> empty = Ptr<IErrorObject>::Adopt(core::CErrorObject::FromText(""));
    Ptr<IErrorObject> text = TextOf(manager.Get(), empty.Get());
    ASSERT_TRUE(text);
    EXPECT_EQ(std::string(text->GetText()), SystemText(0) + " (error # 0)");
}

TEST(GetErrorText, ANumberWithoutSystemTextKeepsTheForm) {
    Ptr<IComponentManager> manager = test::Manager();
    // A null text counts as no text, just like an empty one, so the system number is used.
    auto* foreign = new ForeignError(nullptr, 0, 0xFFFFFFF0u);
    Ptr<IErrorObject> text = TextOf(manager.Get(), foreign);
    ASSERT_TRUE(text);
    const std::string got = text->GetText();
    const std::string suffix = " (error # fffffff0)";
    // Something must stand before the suffix, but its wording is left open. The check also keeps
    // the subtraction below from wrapping around on a short text.
    ASSERT_GT(got.size(), suffix.size());
    EXPECT_EQ(got.substr(got.size() - suffix.size()), suffix);
    foreign->Release();
}

TEST(GetErrorText, NullArgumentsWriteNothing) {
    Ptr<IComponentManager> manager = test::Manager();
    Ptr<IErrorObject> error = Ptr<IErrorObject>::Adopt(core::CErrorObject::FromCode(err::Failure));
    // The marker shows that a failed call leaves the caller's pointer alone instead of setting it
    // to null.
    IErrorObject* out = reinterpret_cast<IErrorObject*>(1);
    EXPECT_FALSE(manager->GetErrorText(nullptr, &out));
    EXPECT_EQ(out, reinterpret_cast<IErrorObject*>(1));
    EXPECT_FALSE(manager->GetErrorText(error.Get(), nullptr));
}

}  // namespace
}  // namespace quelmar
