#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace quelmar {
namespace {

TEST(Identity, GetQuelmarHandsOutOneManager) {
    IComponentManager* first = nullptr;
    IComponentManager* second = nullptr;
    ASSERT_TRUE(GetQuelmar(&first));
    ASSERT_TRUE(GetQuelmar(&second));
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->Release(), 1u);
    EXPECT_EQ(first->Release(), 0u);
}

}  // namespace
}  // namespace quelmar
