// The main of every benchmark program that has none of its own.
#include "MvBenchRun.h"
#include "MvStartUp.h"
#include "../testsupport/MvSignalsAsDefault.h"

int main(int argc, char** argv)
{
    // the signals as the benchmarks expect them, whatever the run was started under (nohup)
    mv::test::SignalsAsDefault();
    // the heap as the program keeps it
    mv::KeepFreedMemory();
    // the window's thread as the program starts it
    mv::ShortTurnsForTheWindowThread();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const int rc = mv::bench::RunAll();
    benchmark::Shutdown();
    return rc;
}
