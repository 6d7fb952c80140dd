/*
 * Walks the chain of event frames in a measurement file and lists the events, and prints the
 * payload of a single event as text lines. For the list, the header behind the base frame gives
 * the time zone and the start of the chain; each frame's kind then selects the record layout that
 * fills a TEvtStrc. For the detail, TDetail follows the XML structure description and reads the
 * payload in step with it, so the order of the XML elements decides which bytes a field gets. Both
 * paths collect failures in a TReadResult and keep what was read before the failure.
 */
#include "FileReadOutEvents.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "FileReadOutHeader.h"
#include "MvCodec.h"
#include "MvTimeProgs.h"

namespace mv {

namespace {

constexpr uint32_t CBackwards = 0x80000000u;  // a distance this large was a step back in 32 bits
// Both limits guard the recursion over the structure file. The node count is needed besides the
// depth because a struct referenced from several places is expanded anew at each of them.
constexpr int CMaxDetailDepth = 64;
constexpr size_t CMaxDetailNodes = 100000;

// Reads the record of a frame kind at pos into f; false when the record is cut short.
template <class T>
bool ReadKindRec(const TRecSource& src, uint64_t pos, T& rec)
{
    ClearRec(rec);
    return src.ReadRecAt(pos, rec);
}

// The event fields of a frame's record by its kind; false when the record is cut short.
bool FillByKind(const TRecSource& src, uint64_t pos, uint32_t kind, TEvtStrc& f)
{
    // The five threshold kinds share the mvu_t layout and differ only in the group they are listed
    // under, so the measured value goes to ValMax for all of them.
    auto thresh = [&](TNovaEvtGrp grp) {
        mvu_t r;
        if (!ReadKindRec(src, pos, r)) return false;
        f.EvtTyp = grp;
        f.EvtTS_t = r.time;
        f.Status = r.Status;
        f.Phase.ph = r.Phase;
        f.ValMax = r.u;
        return true;
    };
    // A start record carries no duration, so EvtDura keeps its default 0; ValMax holds the value
    // that tripped the event.
    auto start = [&](TNovaEvtGrp grp) {
        vuzazez_t r;
        if (!ReadKindRec(src, pos, r)) return false;
        f.EvtTyp = grp;
        f.EvtTS_t = r.time;
        f.Status = r.Status;
        f.Phase.ph = r.Phase;
        f.ValMax = r.utrip;
        return true;
    };
    // The matching end record adds the duration in seconds and the extreme value reached, which
    // takes the place the trip value has in a start record.
    auto stop = [&](TNovaEvtGrp grp) {
        mvstop_t r;
        if (!ReadKindRec(src, pos, r)) return false;
        f.EvtTyp = grp;
        f.EvtTS_t = r.time;
        f.Status = r.Status;
        f.Phase.ph = r.Phase;
        f.EvtDura = r.dur;
        f.ValMax = r.uextr;
        return true;
    };
    // State changes have neither a value nor a phase. The new state goes to Status, and the
    // previous one is stored in both EvtPara and Harmonische.
    auto state = [&](TNovaEvtGrp grp) {
        evt_tmp_t r;
        if (!ReadKindRec(src, pos, r)) return false;
        f.EvtTyp = grp;
        f.EvtTS_t = r.time;
        f.Status = r.NewState;
        f.EvtPara = f.Harmonische = r.PrevState;
        return true;
    };
    switch (kind) {
    case 0x01040011: return thresh(Mv_U);
    case 0x01040015: return thresh(Mv_THD);
    case 0x01040017: return thresh(Mv_UU);
    case 0x01040019: return thresh(Mv_PST);
    case 0x0104001B: return thresh(Mv_PLT);
    case 0x01040013: {
        mvun_t r;
        if (!ReadKindRec(src, pos, r)) return false;
        f.EvtTyp = Mv_UHN;
        f.EvtTS_t = r.time;
        f.Status = r.Status;
        f.Phase.ph = r.Phase;
        f.ValMax = r.un;
        // The harmonic order is stored twice, so readers of either field find it.
        f.EvtPara = f.Harmonische = r.n;
        return true;
    }
    case 0x0104001D: {
        mvf_t r;
        if (!ReadKindRec(src, pos, r)) return false;
        f.EvtTyp = Mv_FC;
        f.EvtTS_t = r.time;
        f.Status = r.Status;
        f.ValMax = r.f;
        return true;
    }
    case 0x0104001F: {
        mvus_t r;
        if (!ReadKindRec(src, pos, r)) return false;
        f.EvtTyp = Mv_US;
        f.EvtTS_t = r.time;
        f.Status = r.Status;
        f.Phase.ph = r.Phase;
        f.ValMax = r.us;
        f.Val1 = r.fs;
        return true;
    }
    case 0x01040021: return start(Mv_DIPSTART);
    case 0x01040023: return stop(Mv_DIP);
    case 0x01040025: return start(Mv_SWELLSTART);
    case 0x01040027: return stop(Mv_SWELL);
    case 0x01040029: return start(Mv_INTSTART);
    case 0x0104002B: return stop(Mv_INT);
    // Both kinds are read with the same layout, which holds a duration and three voltage values;
    // they are spread over ValMax, Val1 and Val2.
    case 0x0104002F:
    case 0x01040033: {
        mvrvcstop_t r;
        if (!ReadKindRec(src, pos, r)) return false;
        f.EvtTyp = Mv_RVC;
        f.EvtTS_t = r.time;
        f.Status = r.Status;
        f.Phase.ph = r.Phase;
        f.EvtDura = r.dur;
        f.ValMax = r.dumax;
        f.Val1 = r.duss;
        f.Val2 = r.ds2;
        return true;
    }
    case 0x01040037: return state(Mv_RCM);
    case 0x01040039: return state(Mv_TMP);
    default: {
        mvbasic_t r;
        if (!ReadKindRec(src, pos, r)) return false;
        f.EvtTyp = Mv_Other;
        f.Status = r.Status;
        return true;  // no time stamp: listed only unfiltered
    }
    }
}

void AddOnce(std::vector<std::string>& lst, std::string s)
{
    // A linear search keeps the entries in the order they first appeared.
    if (std::find(lst.begin(), lst.end(), s) == lst.end()) lst.push_back(std::move(s));
}

}  // namespace

bool AnalyseEventHeader(const std::string& SrcFil, time_tz_t& TmSet, TReadResult* Res)
{
    srb_sysEnvHeader_t head;
    bool ok = false;
    uint32_t rate = 0;
    TDataClass cls{};
    ReadSysEnvHeader(CEvtFileHeadPos, TRecSource(SrcFil), head, ok, rate, TmSet, cls, Res);
    return true;
}

// The return value only tells whether something was listed: false can mean a readable file without
// matching events, and true can accompany a failure further down the chain. Callers that need the
// difference must look at Res. The output lists are emptied before the source is checked, so an
// unopened file leaves no entries of an earlier call behind.
bool AnalyseEventData(const TRecSource& Src, std::vector<TEvtStrc>& EvtLst, std::vector<std::string>& MvLst,
                      std::vector<std::string>& ErrLst, const TGetNovaPtr& GetNovaPtr, int32_t& HighMv,
                      mv_context_t& MvCtx, time_tz_t& TmSet, bool& ValidCtx, bool Unfiltered, TReadResult* Res,
                      std::vector<int64_t>* OutOfRange)
{
    TReadResult res;
    ValidCtx = false;
    if (OutOfRange) OutOfRange->clear();
    HighMv = -1;
    EvtLst.clear();
    MvLst.clear();
    ErrLst.clear();
    tmStamp_t validMin{}, validMax{};
    TM.TS_Valid(validMin, validMax);
    if (RefuseUnopened(Src, Res)) return false;
    const uint64_t len = Src.Size();
    eventBaseFrame_t baseFrame;
    // The base frame is read only to prove that it is there; none of its fields is used below.
    if (!Src.ReadRecAt(0, baseFrame)) res.Fail(roTruncated, "event base frame cut short");
    srb_sysEnvHeader_t head;
    bool sysEnvOK = false;
    uint32_t rate = 0;
    TDataClass cls{};
    TReadResult headRes;
    // The header reader returns the position behind the header, which is where the first frame
    // starts.
    uint64_t pos = static_cast<uint64_t>(ReadSysEnvHeader(CEvtFileHeadPos, Src, head, sysEnvOK, rate, TmSet, cls,
                                                          &headRes));
    res.Fail(headRes.Outcome, headRes.Text);

    int32_t counter = 0;
    // Taken once before the loop, so that a failure noted inside it, such as an unreadable
    // context, does not end the scan. From here on only the breaks or the end of the file do.
    const bool headOK = res.Ok();
    while (headOK && pos < len) {
        TEvtFrame fr;
        ClearRec(fr);
        const size_t got = Src.ReadAt(pos, &fr, sizeof(fr));
        if (got < sizeof(fr)) {
            AddOnce(ErrLst, std::to_string(fr.SrcID));
            res.Fail(roTruncated, fmt::format("event frame at byte {} cut short", pos));
            break;
        }
        // This bare entry with group Mv_Other stands for frames that yield no event: contexts,
        // skipped kinds and kinds GetNovaPtr does not know. As inRange stays false for them, they
        // are listed only with Unfiltered.
        TEvtStrc e;
        e.SrcID = fr.SrcID;
        e.StreamPos = static_cast<int64_t>(pos);
        e.StreamSize = static_cast<int32_t>(fr.size);
        bool inRange = false;
        const uint64_t recPos = pos + sizeof(fr);
        if (fr.SrcID == CEvtCtxFrame) {
            // The events do not depend on the context's layout: an unreadable context is reported
            // and the scan goes on with the next frame.
            TReadResult ctxRes;
            // A later context frame overwrites MvCtx and ValidCtx, so after the scan both describe
            // the last context in the chain.
            ReadContext(static_cast<int64_t>(recPos), Src, MvCtx, ValidCtx, &ctxRes);
            if (!ctxRes.Ok()) {
                AddOnce(ErrLst, std::to_string(fr.SrcID));
                res.Fail(ctxRes.Outcome, ctxRes.Text);
            }
        } else if (fr.SrcID != CEvtSkipFrame1 && fr.SrcID != CEvtSkipFrame2 && fr.SrcID != CEvtSkipFrame3) {
            // The record is decoded into a separate f and copied to e only once the kind is known;
            // otherwise the entry would show fields of an event nobody can name. A cut record ends
            // the scan even for an unknown kind.
            TEvtStrc f;
            if (!FillByKind(Src, recPos, fr.SrcID, f)) {
                AddOnce(ErrLst, std::to_string(fr.SrcID));
                res.Fail(roTruncated, fmt::format("event record at byte {} cut short", recPos));
                break;
            }
            TMessRec rec;
            if (GetNovaPtr && GetNovaPtr(nullptr, fr.SrcID, rec)) {
                f.SrcID = e.SrcID;
                f.StreamPos = e.StreamPos;
                f.StreamSize = e.StreamSize;
                // The index counts frames from 0, including context and skipped ones, so it can
                // run ahead of the position in EvtLst.
                f.RecIdx = counter;
                // Records without a phase leave poly at 0, which becomes 1 here; a value of 9
                // becomes 7. The cast therefore only sees numbers from 1 to 7.
                f.grPhs = static_cast<TGridPhase>(std::clamp<int>(f.Phase.ph.poly, 1, 7));
                e = f;
                // Only whole seconds are compared and both ends count as valid; the fraction plays
                // no part.
                inRange = e.EvtTS_t.soc >= validMin.soc && e.EvtTS_t.soc <= validMax.soc;
                if (!inRange && OutOfRange) OutOfRange->push_back(TMvTimeProgs::TSFromFile(e.EvtTS_t, TmSet).TSUTC);
                MvLst.push_back(fmt::format("{}={}", fr.SrcID, rec.Short));
            }
        }
        if (inRange || Unfiltered) {
            EvtLst.push_back(e);
            // Overwritten at each match, so the last one remains. The index is taken after
            // push_back and refers to EvtLst, not to the frame count.
            if (CNovaStopSet.Contains(e.EvtTyp) || CNova10mSet.Contains(e.EvtTyp))
                HighMv = static_cast<int32_t>(EvtLst.size() - 1);
        }
        // pNext is the distance from the start of this frame to the next one, and 0 marks the end
        // of the chain. It must be tested first, as the minimum distance check below would report
        // it as an overlap.
        if (fr.pNext == 0) break;
        // A step back of 16 bytes is stored as 0xFFFFFFF0, which lies above the limit. Adding it
        // to the 64-bit position would jump far ahead instead of back.
        if (fr.pNext >= CBackwards) {
            res.Fail(roBad, fmt::format("event frame chain at byte {} points backwards", pos));
            break;
        }
        // With this minimum, pos grows by at least one frame header per turn, so the loop ends for
        // any file content.
        if (fr.pNext < sizeof(TEvtFrame)) {
            res.Fail(roBad, fmt::format("event frame at byte {} overlaps the next ({} bytes apart)", pos, fr.pNext));
            break;
        }
        pos += fr.pNext;
        ++counter;
    }
    PassResult(Res, std::move(res));
    return !EvtLst.empty();
}

bool AnalyseEventData(const std::string& SrcFil, std::vector<TEvtStrc>& EvtLst, std::vector<std::string>& MvLst,
                      std::vector<std::string>& ErrLst, const TGetNovaPtr& GetNovaPtr, int32_t& HighMv,
                      mv_context_t& MvCtx, time_tz_t& TmSet, bool& ValidCtx, bool Unfiltered, TReadResult* Res,
                      std::vector<int64_t>* OutOfRange)
{
    return AnalyseEventData(TRecSource(SrcFil), EvtLst, MvLst, ErrLst, GetNovaPtr, HighMv, MvCtx, TmSet, ValidCtx,
                            Unfiltered, Res, OutOfRange);
}

// ---- event detail ----

namespace {

// State of one detail run. Pos moves through the payload as fields are read, and Res doubles as
// the stop flag: once it holds a failure, the walk unwinds. Most members are references, so the
// object must not outlive the call that built it.
struct TDetail {
    const TRecSource& Src;
    uint64_t Pos;
    std::vector<std::string>& SL;
    const TStrucXML::TStrucList& Dict;
    const TXMLLangu& Lang;
    TReadResult& Res;
    // The last status or phase word read, with BitCnt as the next bit to print. One-bit fields
    // that follow such a word take their values from here instead of from the file.
    uint32_t StatBits = 0;
    uint32_t BitCnt = 0;
    size_t Visits = 0;
    std::vector<uint32_t> Refs;  // structs being expanded, outermost first

    bool Stopped() const { return !Res.Ok(); }

    // Reads n bytes of the payload; false (and the detail ends) when the file ends first.
    bool Take(void* dst, size_t n)
    {
        // Pos moves only after a complete read, so a failed field leaves the position at its
        // start.
        if (Src.ReadAt(Pos, dst, n) != n) {
            Res.Fail(roTruncated, fmt::format("event payload ends before byte {}", Pos + n));
            return false;
        }
        Pos += n;
        return true;
    }
    void BitLine()
    {
        // Bits go out from the lowest up: a word of 5 gives True, False, True, then False. The
        // test for 32 comes first because shifting a 32-bit value that far is undefined; later
        // fields read False.
        SL.push_back(BitCnt < 32 && ((StatBits >> BitCnt) & 1u) ? "True" : "False");
        ++BitCnt;
    }
    void Size(TMyVarType typ, std::string_view typTxt, std::string_view sizeTxt);
    void Node(pugi::xml_node node, int depth);
};

int32_t IntOf(std::string_view s)
{
    // The whole text must be a number. An empty text, a blank in front or a trailing unit gives 0,
    // which leads to a field size of no bytes.
    int32_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc{} && p == s.data() + s.size() ? v : 0;
}

uint32_t UIntOf(std::string_view s)
{
    // Parsed in 64 bits and cut to the low 32, so 4294967297 gives 1. Signs and other notations
    // such as hexadecimal give 0.
    uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc{} && p == s.data() + s.size() ? static_cast<uint32_t>(v) : 0;
}

// The size element triggers the read, using the type seen before it. An integer or time stamp
// whose size does not fit its type adds no line and consumes no payload.
void TDetail::Size(TMyVarType typ, std::string_view typTxt, std::string_view sizeTxt)
{
    const int32_t bits = IntOf(sizeTxt);
    // 8 bits give 11 / 8 = 1 byte, 12 bits give 15 / 8 = 1 and 13 bits give 16 / 8 = 2.
    const int32_t bytes = bits >= 0 ? (bits + 3) / 8 : 0;  // to the nearest byte, halves down
    switch (typ) {
    case myuint8_t:
        if (bits == 8) {
            uint8_t v;
            if (Take(&v, 1)) SL.push_back(std::to_string(v));
        } else if (bits == 1) {
            BitLine();
        }
        break;
    case myuint16_t:
        if (bytes == 2) {
            uint16_t v;
            if (Take(&v, 2)) SL.push_back(std::to_string(v));
        }
        break;
    case myuint32_t:
        if (bytes == 4) {
            uint32_t v;
            if (Take(&v, 4)) SL.push_back(std::to_string(v));
        } else if (bits == 1) {
            BitLine();
        }
        break;
    case mytmStamp_t:
        if (bytes == 8) {
            tmStamp_t v;
            if (Take(&v, 8)) SL.push_back(fmt::format("{}:{}", v.soc, v.fracsec));
        }
        break;
    case mystatus_t:
    case myphaseIdx_t: {
        // Cleared first because a field shorter than four bytes fills only part of the word.
        // Resetting BitCnt afterwards makes the next one-bit field start at the lowest bit of the
        // new word.
        StatBits = 0;
        if (Take(&StatBits, static_cast<size_t>(std::min(bytes, 4)))) SL.push_back(std::to_string(StatBits));
        BitCnt = 0;
        break;
    }
    case mychar: {
        // Checked before the buffer is made, so an oversized length in the structure file ends in
        // a truncation result and not in a large allocation.
        if (Src.Left(Pos) < static_cast<uint64_t>(bytes)) {
            Res.Fail(roTruncated, fmt::format("event payload ends before byte {}", Pos + static_cast<uint64_t>(bytes)));
            break;
        }
        std::string buf(static_cast<size_t>(bytes), '\0');
        // The text stops at the first zero byte, but Pos has passed the whole field, so the next
        // field starts where the layout puts it.
        if (Take(buf.data(), buf.size())) SL.push_back(AnsiToUtf8(buf.substr(0, buf.find('\0'))));
        break;
    }
    case myfloat: {
        float v = 0;
        if (Take(&v, static_cast<size_t>(std::min(bytes, 4)))) SL.push_back(fmt::format("{}", v));
        break;
    }
    // Without a known type nothing is read; the line shows the type text as the structure file has
    // it.
    case mynone: SL.push_back("Unknown: " + std::string(typTxt)); break;
    }
}

// Prints an empty line and a title, then handles the children in document order, because reading
// the payload depends on it. Nested elements and referenced structs recurse and continue at the
// shared Pos. The type is local to the node, so a nested node cannot change the type of its
// parent's next size.
void TDetail::Node(pugi::xml_node node, int depth)
{
    if (Stopped()) return;
    if (depth > CMaxDetailDepth || ++Visits > CMaxDetailNodes) {
        Res.Fail(roBad, "event structure nested too deeply or too large");
        return;
    }
    const std::string idStr = node.attribute("id").value();
    SL.emplace_back();
    SL.push_back(fmt::format("{} ({}):", Lang.IdToText(idStr), UIntOf(idStr)));
    TMyVarType typ = mynone;
    std::string typTxt;
    for (pugi::xml_node c = node.first_child(); c && !Stopped(); c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const std::string_view name = c.name();
        if (name == "type") {
            typTxt = c.text().get();
            typ = EnumFindWord<TMyVarType>(typTxt, "my");
        } else if (name == "size") {
            Size(typ, typTxt, c.text().get());
        } else if (name == "ref") {
            const uint32_t rid = UIntOf(c.attribute("id").value());
            auto it = Dict.find(rid);
            // A reference to a struct that is not in the dictionary is passed over without a
            // failure, and the walk goes on with the next child.
            if (it == Dict.end()) continue;
            // Refs holds only the current path, since entries are popped after their expansion.
            // The same struct may thus appear twice side by side, while a loop such as 5 to 7 to 5
            // is caught.
            if (std::find(Refs.begin(), Refs.end(), rid) != Refs.end()) {
                Res.Fail(roBad, fmt::format("struct {} refers back to itself", rid));
                return;
            }
            Refs.push_back(rid);
            Node(it->second, depth + 1);
            Refs.pop_back();
        } else if (name == "element") {
            Node(c, depth + 1);
        }
    }
}

}  // namespace

std::string ReadEventDetail(const TRecSource& Src, int64_t StreamPos, uint32_t id, std::vector<std::string>& SL,
                            TStrucXML& StrucXML, const TXMLLangu& LangFle, TReadResult* Res)
{
    TReadResult res;
    // The structure file is parsed only if StrucXML holds no list yet.
    if (!StrucXML.StrucList()) {
        try {
            StrucXML.CreateStrucList();
        } catch (const EStrucXMLError& e) {
            res.Fail(roBad, e.what());
        }
    }
    const TStrucXML::TStrucList* dict = StrucXML.StrucList();
    auto it = dict ? dict->find(id) : TStrucXML::TStrucList::const_iterator{};
    // An id without a description is no failure: SL then stays as it was. The dict test must come
    // before the comparison, as the iterator is a mere placeholder when there is no list.
    if (res.Ok() && dict && it != dict->end()) {
        if (!Src.IsOpen())
            res.Fail(roBad, CNotOpenedText);
        else if (StreamPos < 0)
            res.Fail(roBad, "frame position before the start of the file");
        else {
            // The payload starts right behind the frame header. Refs begins with the event's own
            // id, so a struct that refers to itself is noticed at the first reference.
            TDetail d{Src, static_cast<uint64_t>(StreamPos) + sizeof(TEvtFrame), SL, *dict, LangFle, res, 0, 0, 0,
                      {id}};
            d.Node(it->second, 0);
        }
    }
    PassResult(Res, std::move(res));
    return {};
}

std::string ReadEventDetail(const std::string& FN, int64_t StreamPos, uint32_t id, std::vector<std::string>& SL,
                            TStrucXML& StrucXML, const TXMLLangu& LangFle, TReadResult* Res)
{
    return ReadEventDetail(TRecSource(FN), StreamPos, id, SL, StrucXML, LangFle, Res);
}

}  // namespace mv
