// The record file of a report, read once for the EN and the RCM report: what the reader gives of
// its header, descriptors and context, and the records whose time stamp the reader accepts. A
// record stamped outside that range is left out and counted, so that one bad record costs that
// record and not the report.
#pragma once

#include "FileReadOutRecData.h"

#include <QString>

#include <string>
#include <vector>

namespace mv {

struct TRepRecFile {
    TBytes Records;  // the usable records, RecSize bytes each, in file order
    std::vector<TTblStrc> Dps;
    std::vector<TVecIdxStruct> Vecs;
    std::vector<std::string> Doubles;
    int32_t RecSize = 0;
    uint32_t SampleRate = 0;
    mv_context_t Ctx{};
    time_tz_t Tz{};
    envMan_usrDat_t Usr{};
    size_t LeftOut = 0;  // whole records whose time stamp is outside the accepted range
    std::string ReaderNote;  // what the reader found wrong, a refusal or a cut last record

    size_t Count() const { return RecSize > 0 ? Records.size() / static_cast<size_t>(RecSize) : 0; }
};

// Reads FN as a file of class Cls. False with the reason "record file not readable: FN" (the
// reader's own words in the log) when the reader refuses its header, context or descriptors.
bool ReadRepRecFile(const QString& FN, TDataClass Cls, TRepRecFile& F, QString& Reason);

// The report's line for records left out: "n (Zeitstempel ungültig)".
QString RepLeftOutText(size_t LeftOut);

} // namespace mv
