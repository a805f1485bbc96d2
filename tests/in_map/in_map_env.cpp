// Starts the in module once for the whole test binary: map stacks need its backend registry and
// configuration backend.
#include <gtest/gtest.h>

#include "in/in_module.h"

namespace {

class InValuesEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(inModule()->startup()); }
    void TearDown() override
    {
        inModule()->shutdown();
        inModule()->shutdownWait();
    }
};

const auto *const environment = ::testing::AddGlobalTestEnvironment(new InValuesEnvironment);

} // namespace
