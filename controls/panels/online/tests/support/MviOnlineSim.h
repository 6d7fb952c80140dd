// An older device as the online panels meet it: per data class a ring of records (the readers'
// test device ring) answering configuration, channel-map and read commands; the channel-count and
// block-size query, the recorder's index query and soft trigger, and fixed answers of the special
// displays. Every payload it saw is kept.
#pragma once

#include "support/MviAnswerBuilder.h"

#include "MviPanel.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mv::test {

struct TMviSimRecorder {
    uint16_t Hdl = 21;
    uint32_t AbsIdx = 7;
    int32_t Ring = 20;
    uint32_t Samples = 64;
    uint32_t Pre = 16;
    std::vector<uint16_t> IDs;
    int64_t Start1970 = 1700000000;
    // Index queries after a soft trigger until the new record is there.
    int32_t TrgDelay = 2;
};

class TMviOnlineSim {
public:
    TMviOnlineSim(TVirtuVer VV, bool Bin);

    // An interval class: a ring of RingLen records up to absolute index Upto - 1.
    TMviDeviceClass& AddClass(TDataClass Cls, uint16_t Hdl, std::vector<uint16_t> IDs, std::vector<TMvValTyp> Types,
                              uint32_t Upto, int32_t RingLen = 50);
    TMviSimRecorder& AddRecorder(TDataClass Cls, TMviSimRecorder Rec);

    // The answer to one line's payload; false for a command it does not know.
    bool Answer(const std::string& Payload, std::string& Out);
    // A host hook for TPanelTestHost::Device.
    std::function<bool(const TDevCmdLine&, std::string&)> Hook();

    TMvVerNum Version;
    std::map<std::string, std::string> Fixed;  // payload -> answer, before anything else
    std::vector<std::string> Payloads;
    std::string TriggerAnswer;  // the soft trigger's answer; the absolute index when empty
    int32_t IndexQueries = 0;

private:
    uint16_t ClassNo(TDataClass Cls) const;
    std::string InfoAnswer() const;
    std::string RecorderData(TDataClass Cls, uint32_t Slot) const;
    bool FBin;
    std::map<TDataClass, std::unique_ptr<TMviDeviceClass>> FClasses;
    std::map<TDataClass, TMviSimRecorder> FRecorders;
    int32_t FTrgCountdown = -1;
    TDataClass FTrgCls = mv_Dum;
};

} // namespace mv::test
