/*
 * Plays a measuring device for panel tests by turning command payloads into answer strings. Tests
 * first fill two maps, one of interval classes and one of recorders, and then send payloads
 * through Answer or through the function from Hook. Answer logs the payload, tries the fixed
 * answers and then the known command patterns, and finds the addressed class by its number, which
 * depends on the firmware version. A soft trigger starts a countdown that later index queries run
 * down, so a new record appears after a delay as shared state between calls.
 */
#include "MviOnlineSim.h"

#include "MviClassConvert.h"

#include <fmt/format.h>

#include <regex>

namespace mv::test {

namespace mv_onlinesim_detail {

const char* FirmwareOf(TVirtuVer VV)
{
    switch (VV) {
    case mviU2: return "2.1.20";
    case mviI2: return "3.1.20";
    case mviU3: return "4.2.20";
    case mviI3: return "5.1.20";
    case mviI4: return "7.1.20";
    default: return "9.0.0";
    }
}

} // namespace mv_onlinesim_detail

TMviOnlineSim::TMviOnlineSim(TVirtuVer VV, bool Bin)
    : Version(MviVersion(mv_onlinesim_detail::FirmwareOf(VV))), FBin(Bin)
{
}

uint16_t TMviOnlineSim::ClassNo(TDataClass Cls) const { return MvClassToID(Cls, Version.VV); }

TMviDeviceClass& TMviOnlineSim::AddClass(TDataClass Cls, uint16_t Hdl, std::vector<uint16_t> IDs,
                                         std::vector<TMvValTyp> Types, uint32_t Upto, int32_t RingLen)
{
    // Record size is rounded up to a multiple of 16, and negative value lengths count as 0. Three
    // 4-byte values give 14 + 12 = 26, hence 32.
    int32_t size = 14;  // handle, status, stamp
    for (TMvValTyp t : Types) size += std::max(0, CMviValLen[t]);
    size = (size + 15) / 16 * 16;
    auto d = std::make_unique<TMviDeviceClass>(FBin, RingLen, size, Hdl, std::move(IDs), std::move(Types));
    // The record interval is at least one second, even where the class's time base is smaller.
    d->WriteUpto(Upto, 1700000000, int32_t(std::max(1.0, CMvTmBase[Cls])));
    // The reference is taken before the pointer moves into the map. The object stays at its heap
    // address, so the reference holds until the same class is added again.
    auto& r = *d;
    FClasses[Cls] = std::move(d);
    return r;
}

TMviSimRecorder& TMviOnlineSim::AddRecorder(TDataClass Cls, TMviSimRecorder Rec)
{
    return FRecorders[Cls] = std::move(Rec);
}

std::string TMviOnlineSim::InfoAnswer() const
{
    std::string chn, bsz;
    // Each number from 1 to 20 gets a place in both lists, with 0 where nothing is registered,
    // since a reader finds a class by position. A recorder overrides an interval class of the same
    // number.
    for (uint16_t no = 1; no <= 20; ++no) {
        int32_t c = 0, b = 0;
        for (const auto& [cls, d] : FClasses)
            if (ClassNo(cls) == no) c = int32_t(d->Conf().ChanNumber), b = d->Conf().IndexNumber;
        for (const auto& [cls, r] : FRecorders)
            if (ClassNo(cls) == no) c = int32_t(r.IDs.size()), b = r.Ring;
        chn += fmt::format("{};", c);
        bsz += fmt::format("{};", b);
    }
    return chn + "\r\n" + bsz;
}

std::string TMviOnlineSim::RecorderData(TDataClass Cls, uint32_t Slot) const
{
    const TMviSimRecorder& r = FRecorders.at(Cls);
    // Slots up to the newest one belong to the current lap of the ring, later ones to the lap
    // before. With AbsIdx 47 and Ring 20 the newest slot is 7, so slot 5 holds record 45 and slot
    // 10 holds 47 - 7 - 20 + 10 = 30.
    const uint32_t last = r.AbsIdx % uint32_t(r.Ring);
    const uint32_t idx = Slot <= last ? r.AbsIdx - (last - Slot) : r.AbsIdx - last - uint32_t(r.Ring) + Slot;
    TMviRecDevice dev{.Bin = FBin, .Hdl = r.Hdl, .IndexSize = int32_t(28 + 4 * r.IDs.size() * r.Samples),
                      .Ring = r.Ring, .AbsIdx = r.AbsIdx, .IDs = r.IDs};
    const TBytes rec = MviRecABBytes(r.Hdl, idx, r.Samples, r.Pre, 5, MviStampUTC(r.Start1970 + idx * 60, 0, 4, 0),
                                     r.IDs.size(), -1, dev.IndexSize);
    return dev.Data({rec});
}

bool TMviOnlineSim::Answer(const std::string& Payload, std::string& Out)
{
    Payloads.push_back(Payload);
    if (const auto it = Fixed.find(Payload); it != Fixed.end()) {
        Out = it->second;
        return true;
    }
    if (Payload == "mviChNum## *,mviBSIZE## *") {
        Out = InfoAnswer();
        return true;
    }
    std::smatch m;
    static const std::regex trg(R"(^mviRecTrg([12])#$)");
    static const std::regex absq(R"(^mviAbsIndex# (\d+)$)");
    static const std::regex conf(R"(fsp# mvi\.(\d+),)");
    static const std::regex map(R"(FREAD\.? mvim\.(\d+) 0 \*$)");
    static const std::regex read(R"(mviAbsIndex# (\d+),FREAD\.? mvi\.\d+ (\d+) )");
    if (std::regex_match(Payload, m, trg)) {
        // The trigger answers with the index as it stands; the new record comes only through the
        // countdown set here.
        for (auto& [cls, r] : FRecorders)
            if ((cls == mv_RecA_1 && m[1] == "1") || (cls == mv_RecA_2 && m[1] == "2")) {
                Out = TriggerAnswer.empty() ? std::to_string(r.AbsIdx) : TriggerAnswer;
                FTrgCountdown = r.TrgDelay;
                FTrgCls = cls;
                return true;
            }
        Out = "-1";
        return true;
    }
    if (std::regex_match(Payload, m, absq)) {
        ++IndexQueries;
        // With TrgDelay 2 the first query still gets the old index and the second one the raised
        // index. The raise precedes the lookup so that this same query sees it.
        if (FTrgCountdown > 0 && --FTrgCountdown == 0) ++FRecorders[FTrgCls].AbsIdx;
        for (const auto& [cls, r] : FRecorders)
            if (ClassNo(cls) == std::stoul(m[1])) {
                Out = std::to_string(r.AbsIdx);
                return true;
            }
        Out = "-1";
        return true;
    }
    // Interval classes are searched before recorders; the result says whether a class had that
    // number, and the handler fills Out.
    const auto byNo = [&](const std::string& no, auto&& onClass, auto&& onRec) {
        for (auto& [cls, d] : FClasses)
            if (ClassNo(cls) == std::stoul(no)) return onClass(*d), true;
        for (auto& [cls, r] : FRecorders)
            if (ClassNo(cls) == std::stoul(no)) return onRec(cls, r), true;
        return false;
    };
    if (std::regex_search(Payload, m, conf))
        return byNo(
            m[1], [&](TMviDeviceClass& d) { Out = d.ConfAnswer(); },
            [&](TDataClass, TMviSimRecorder& r) {
                TMviRecDevice dev{.Bin = FBin, .Hdl = r.Hdl, .IndexSize = int32_t(28 + 4 * r.IDs.size() * r.Samples),
                                  .Ring = r.Ring, .AbsIdx = r.AbsIdx, .IDs = r.IDs};
                Out = dev.Conf(std::to_string(r.Samples) + "\r\n");
            });
    if (std::regex_search(Payload, m, map))
        return byNo(
            m[1], [&](TMviDeviceClass& d) { Out = d.MapAnswer(); },
            [&](TDataClass, TMviSimRecorder& r) {
                TMviRecDevice dev{.Bin = FBin, .Hdl = r.Hdl, .IDs = r.IDs};
                Out = dev.Map();
            });
    if (std::regex_search(Payload, m, read)) {
        const std::string pos = m[2];
        const std::string cmd = Payload.substr(Payload.find("FREAD"));
        // The read position divided by 32768 is the ring slot: 163840 gives slot 5.
        return byNo(
            m[1], [&](TMviDeviceClass& d) { Out = d.ReadAnswer(cmd); },
            [&](TDataClass cls, TMviSimRecorder&) { Out = RecorderData(cls, uint32_t(std::stoul(pos)) / 32768u); });
    }
    return false;
}

std::function<bool(const TDevCmdLine&, std::string&)> TMviOnlineSim::Hook()
{
    // The function keeps a plain pointer to this simulator, which must outlive it.
    return [this](const TDevCmdLine& l, std::string& a) { return Answer(l.Payload, a); };
}

} // namespace mv::test
