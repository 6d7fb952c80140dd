// A test program of two cases for the check of the suites' splitting (tools/tests/suites-apart.sh):
// a suite cut into parts runs each case once, and a part left without a case fails.
#include <gtest/gtest.h>

TEST(SuitesApartProbe, First) { SUCCEED(); }
TEST(SuitesApartProbe, Second) { SUCCEED(); }
