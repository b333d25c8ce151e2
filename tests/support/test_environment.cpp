// What every test of tally_tests runs with. The tests' jobs name a port no
// test machine has (COM7): the unit check after each upload would wait the
// full 3 s for it to appear, in every worker run. The tests of that wait
// set TALLYBOX_PORT_RETRY_SECONDS themselves, or pass the time to
// checkUnit.
#include <gtest/gtest.h>

#include "support/fake_cli.h"

namespace {

class TallyTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override { setEnv("TALLYBOX_PORT_RETRY_SECONDS", "0"); }
};

const ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TallyTestEnvironment);

}  // namespace
