// The program the modem link starts in the tests: with a number it stays that many seconds
// (at most 60, so a test that forgets it leaves nothing behind for long), without one it ends.
#include <algorithm>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc > 1)
        sleep(unsigned(std::clamp(std::atoi(argv[1]), 0, 60)));
    return 0;
}
