#include "support/TestParameterTree.h"

#include <gtest/gtest.h>

TEST(ParameterLayout, TreeHoldsTheParameters)
{
    TestParameterTree tree;
    EXPECT_EQ(tree.getParameters().size(), 41);
    EXPECT_EQ(tree.apvts.state.getType().toString(), "PARAMS");
}
