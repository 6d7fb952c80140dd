// The main of every benchmark program that has none of its own.
#include "MvBenchRun.h"
#include "MvStartUp.h"

int main(int argc, char** argv)
{
    // the heap as the program keeps it
    mv::KeepFreedMemory();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const int rc = mv::bench::RunAll();
    benchmark::Shutdown();
    return rc;
}
