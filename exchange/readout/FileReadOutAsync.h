// Asynchronous record files: time-stamped state words, the binary inputs above all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FileReadOutSource.h"
#include "MvNovaStruct.h"
#include "SysFktsTypes.h"

namespace mv {

// Aligned so that the packed stamp inside can be bound to references.
struct alignas(8) TAsyncRecord {
    TMvTimeStamp MvTS{};
    TUInt16BitSet BitSet;
};

// Appends the records newer than TSHigh.TSUTC to AsyncLst and the IDs of the state data points
// to AsyncDPLst; TSHigh becomes the stamp of the last record appended. Optimize drops every
// entry that is not earlier than the one behind it.
bool AnalyseAsyncData(const std::string& FN, std::vector<TAsyncRecord>& AsyncLst, std::vector<uint32_t>& AsyncDPLst,
                      bool Optimize, TMvTimeStamp& TSHigh, TReadResult* Res = nullptr);
bool AnalyseAsyncData(const TRecSource& Src, std::vector<TAsyncRecord>& AsyncLst, std::vector<uint32_t>& AsyncDPLst,
                      bool Optimize, TMvTimeStamp& TSHigh, TReadResult* Res = nullptr);

}  // namespace mv
