// Linked into every test executable: each test starts from the program's power-on state, whatever
// the tests before it in the same process left in the program's records, so any test passes
// alone, in the whole executable, and in any order (--gtest_shuffle).
#include <gtest/gtest.h>

#include "program/startup/program_data.hpp"

namespace {

class PowerOnBeforeEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& /*test*/) override { startup::resetProgramData(); }
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new PowerOnBeforeEachTest);
    return true;
}();

}  // namespace
