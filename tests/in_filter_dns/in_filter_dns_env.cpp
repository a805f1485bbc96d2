// Starts the in module once per test binary; under the launcher that is once per test case, in its
// own namespaces.
#include <gtest/gtest.h>

#include "in/in_module.h"
#include "tr/tr_memory.h"

namespace {

class InModuleEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // A rebuild's stream ends with the rebuild; the tests read it afterwards.
        trMemorySetKeepFreedStreams(PB_TRUE);
        ASSERT_TRUE(inModule()->startup());
    }
    void TearDown() override
    {
        inModule()->shutdown();
        inModule()->shutdownWait();
    }
};

const auto *const environment = ::testing::AddGlobalTestEnvironment(new InModuleEnvironment);

} // namespace
