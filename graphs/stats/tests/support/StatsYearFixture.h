// A year of events of one station for the statistics diagram tests: an event file written by the
// record-file test writer, read back by the event reader with the shipped dictionary, and the
// diagrams filled from it the way a host fills them.
#pragma once

#include "MvNovaStructEnums.h"
#include "SysFktsTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mv {
class TMviGraphEN50160;
class TMviGraphUniPede;
}

namespace mv::stats_test {

struct TYearEvent {
    int64_t TS = 0;  // linear, ns
    TEN50160Grp Grp = evOther;
    TGridPhase Phase = phNone;
    float Val = 0;  // V, Hz or % as the event has it
    int64_t DuraMs = 0;
    std::string Sym;
};

struct TStationYear {
    std::string StatID = "12345678", Design = "Station 7";
    float UC = 230;
    TDateTime Start = 0;  // first day of the year window
    std::vector<TYearEvent> Events;
};

// Writes the event file of a year from Start (seed picks the events) into Dir and reads it back;
// an empty Events list when the file could not be read.
TStationYear WriteAndReadYear(const std::string& Dir, TDateTime Start, uint32_t Seed, std::string* Error = nullptr);

// Counts of the last day, week and year, the events of each day, coefficients and reserve.
void FillOverview(TMviGraphEN50160& G, const TStationYear& Y);
// The voltage events (dips, swells, interruptions, rapid changes) of the year.
void FillUniPede(TMviGraphUniPede& G, const TStationYear& Y);
// Small drawn icons for the group heads and the coefficients.
void SetOverviewIcons(TMviGraphEN50160& G, int Size);

}  // namespace mv::stats_test
