// The test programs' entry point. The program takes the user's regional settings from the
// environment at start (its application object sets the C library's locale), so every test
// program does the same before its first test: a machine text read or written through the C
// library's locale then fails here as it would for the user.
#include <clocale>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
