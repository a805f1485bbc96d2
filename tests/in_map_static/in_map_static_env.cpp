// Starts the in module once for the whole test binary: its startup registers static map stacks and their results.
#include <gtest/gtest.h>

#include "in/in_module.h"

namespace {

class InModuleEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(inModule()->startup()); }
    void TearDown() override
    {
        inModule()->shutdown();
        inModule()->shutdownWait();
    }
};

const auto *const environment = ::testing::AddGlobalTestEnvironment(new InModuleEnvironment);

} // namespace
