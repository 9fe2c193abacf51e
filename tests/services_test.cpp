#include <gtest/gtest.h>

#include "support/test_host.h"

namespace brenix {
namespace {

TEST(Smoke, WritesText) {
    testing::TestHost host;
    testing::RunInProgram(host, [] { WriteText("HELLO", TextEnding::LineEnd); });
    EXPECT_EQ(host.Row(1), "HELLO");
}

}  // namespace
}  // namespace brenix
