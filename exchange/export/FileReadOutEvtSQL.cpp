#include "FileReadOutEvtSQL.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <set>
#include <unordered_map>

#include "FileReadOutSQLText.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"
#include "MvValueFormat.h"
#include "SQLunit.h"

namespace mv {

namespace {

#define MV_FLD(f, t) TRTTIField{#f, t, offsetof(TEvtStrcTrans, f)}
const TRTTIField CEvtTransFlds[] = {
    MV_FLD(EvID, "Cardinal"),  MV_FLD(EvSym, "string"),   MV_FLD(EvVAL, "Single"),
    MV_FLD(EvVAL1, "Single"),  MV_FLD(EvVal2, "Single"),  MV_FLD(EvDura, "Single"),
    MV_FLD(EvPar, "Cardinal"), MV_FLD(Phases, "Cardinal"), MV_FLD(Status, "Cardinal"),
};
#undef MV_FLD

constexpr int64_t C2000Loc = 946684800LL * CNanoPerSec;
constexpr uint32_t CRVCStep = 0x0104002F;
constexpr uint32_t CRVCStop = 0x01040033;
constexpr std::string_view CAllEvtTbl = "dazudez";

// One of the two texts: rows wait for the next one so that the last can close its statement.
struct TEvtText {
    const TSQLMySQL& D;
    sqltext::TTextOut Out;
    std::string Head;   // block header, multi-row dialects only
    std::string Open;   // what opens a row
    std::string Tail;   // what ends a statement before its ";"
    bool Multi = false;
    bool Uni = false;
    int32_t Count = 0;
    std::string Pending, PendingOpen;

    TEvtText(const TSQLMySQL& d, const std::string& tbl, bool uni, bool csv)
        : D(d), Head(fmt::sprintf(std::string(CInsDumpHead), tbl) + d.LineSepa()),
          // a row that carries its own INSERT head opens with nothing
          Open(uni ? std::string() : d.LineStart()), Multi(!uni && !csv), Uni(uni)
    {
    }
    // The rows of all events: a row already stored (its key) is passed over by the statement.
    void GuardAllEvents(bool csv)
    {
        if (csv) return;
        Head = D.GetInsAllEvtHead() + D.LineSepa();
        Tail = D.GetInsAllEvtTail();
    }
    // Open: what opens this row, when it is a statement of its own.
    void Add(std::string row, std::string open = {})
    {
        if (Count > 0) Write(false);
        Pending = std::move(row);
        PendingOpen = std::move(open);
        ++Count;
    }
    void Finish()
    {
        if (Count > 0) Write(true);
    }

private:
    void Write(bool last)
    {
        const int32_t i = (Count - 1) % CEvtBlockRows;
        const bool ends = last || Uni || i == CEvtBlockRows - 1;
        if (Multi && i == 0) Out.Put(Head);
        Out.Put(PendingOpen.empty() ? Open : PendingOpen);
        Out.Put(Pending);
        std::string stop = D.LineStop(ends);
        if (ends && !Tail.empty() && !stop.empty() && stop.back() == ';') stop.insert(stop.size() - 1, Tail);
        Out.Put(stop);
        Out.Put(D.LineSepa());
    }
};

std::string JoinComma(const std::vector<std::string>& l)
{
    std::string r;
    for (const auto& s : l) r += (r.empty() ? "" : ",") + s;
    return r;
}

}  // namespace

template <>
const TRTTIRecInfo& RTTIInfo<TEvtStrcTrans>()
{
    static const TRTTIRecInfo info{"TEvtStrcTrans", CEvtTransFlds};
    return info;
}

uint32_t EvtPhaseIdx(const TEvtStrc& e)
{
    return std::min<uint32_t>(e.Phase.ph.all, 8);
}

std::string AllEvtStation(const std::string& StatID) { return LowerCaseAZ(TSQLMySQL::ChkLength(StatID, 20)); }
std::string AllEvtSymbol(const std::string& Sym) { return LowerCaseAZ(TSQLMySQL::ChkLength(Sym, 12)); }

std::string CompleteSym(const std::string& Base, uint32_t PhaseIdx, uint32_t EvtPara)
{
    if (PhaseIdx < 1 || PhaseIdx > 7) return Base;
    if (SameTextAZ(Base, "uhn")) return fmt::format("{}_{}_h{}", Base, CPhaseTxt[PhaseIdx], EvtPara);
    return fmt::format("{}_{}", Base, CPhaseTxt[PhaseIdx]);
}

namespace {

// What becomes of each event of a file behind the stored ones (lastUTC, the symbols stored at it),
// the events left out counted in Left by cause.
enum TEvtFate : uint8_t { efNew, efSetBack, efOlder, efSetBackOlder, efRepeat };

std::vector<TEvtFate> EventFates(const std::vector<TEvtStrc>& Evts, const std::vector<std::string>& Syms,
                                 const time_tz_t& TmSet, int64_t LastUTC, const std::vector<std::string>& AtLast,
                                 TRecsLeftOut& Left)
{
    auto storedAtLast = [&](const std::string& sym) {
        return std::any_of(AtLast.begin(), AtLast.end(), [&](const std::string& a) { return SameTextAZ(a, sym); });
    };
    std::vector<TEvtFate> fate(Evts.size(), efNew);
    int64_t fileHigh = std::numeric_limits<int64_t>::min();
    std::set<std::pair<int64_t, std::string>> given;  // the file's events so far
    for (size_t j = 0; j < Evts.size(); ++j) {
        const int64_t utc = TMvTimeProgs::TSFromFile(Evts[j].EvtTS_t, TmSet).TSUTC;
        const std::string sym = LowerCaseAZ(Syms[j]);
        // an event is its stamp and symbol: one given again at the file's newest stamp is the same
        // event (earlier than an event before it, it is set back, as any such event)
        const bool repeat = !given.emplace(utc, sym).second;
        if (utc < fileHigh) fate[j] = utc <= LastUTC && !repeat ? efSetBackOlder : efSetBack;
        else if (repeat) fate[j] = efRepeat;
        else if (utc < LastUTC || (utc == LastUTC && storedAtLast(sym))) fate[j] = efOlder;
        fileHigh = std::max(fileHigh, utc);
        if (fate[j] == efRepeat) {
            Left.By[lwRepeat].Add(utc);
        } else if (fate[j] == efSetBack) {
            Left.By[lwSetBack].Add(utc);
        } else if (fate[j] == efOlder) {
            Left.By[lwOlder].Add(utc);
            Left.Older.push_back(utc);
            Left.OlderSyms.push_back(sym);
        } else if (fate[j] == efSetBackOlder) {
            Left.SetBackOlder.push_back(utc);
            Left.SetBackOlderSyms.push_back(sym);
        }
    }
    return fate;
}

}  // namespace

bool ReadEventToFile(const std::string& StatID, const std::string& SrcFil, const std::string& TxtEvtFN,
                     const std::string& TxtAllFN, const TGetNovaPtr& GetNovaPtr,
                     const std::vector<std::string>& FEvtStruCls, std::vector<TEvtStrc>& FEvtLst,
                     const std::vector<int64_t>& FRecLst, std::vector<std::string>& FErrLst,
                     const std::string& SQLTblEvt, bool& ValidCtx, mv_context_t& MvCtx, time_tz_t& TmSet,
                     TMvTimeStamp& Last, std::string& EvtSym, int32_t& EvtCnt, int32_t& AllCnt, std::string& EvtReas,
                     const std::vector<std::string>& AllSyms, const std::vector<std::string>& EvtSyms,
                     TReadResult* Res, const TAllEvtResume* AllRedo, const TEvtBatchSink* Batch,
                     TRecsLeftOut* LeftOut, const std::vector<std::string>* StoredAtLast)
{
    (void)FEvtStruCls;  // handed on untouched, as the reader leaves it
    TReadResult res;
    EvtReas.clear();
    EvtCnt = 0;
    AllCnt = 0;
    const TSQLMySQL* d = sqltext::Dialect(res);
    if (!d || !sqltext::CheckTable(SQLTblEvt, res)) {
        PassResult(Res, std::move(res));
        return false;
    }
    const bool uni = d->GetUniStruct();
    const bool csv = sqltext::IsCSV(*d);
    tmStamp_t validMin{}, validMax{};
    TM.TS_Valid(validMin, validMax);
    FEvtLst.clear();

    std::vector<std::string> symLst;
    int32_t highMv = -1;
    TReadResult readRes;
    TRecsLeftOut leftOut;
    TRecsLeftOut& left = LeftOut ? *LeftOut : leftOut;
    left = TRecsLeftOut();
    left.StoredHigh = Last.TSUTC;
    left.ValidMin = validMin;
    left.ValidMax = validMax;
    std::vector<int64_t> outOfRange;
    const bool read = AnalyseEventData(SrcFil, FEvtLst, symLst, FErrLst, GetNovaPtr, highMv, MvCtx, TmSet, ValidCtx,
                                       false, &readRes, &outOfRange);
    for (const int64_t ts : outOfRange) left.By[lwOutOfRange].Add(ts);
    if (!read || !(ValidCtx || MvCtx.ucal > 0)) {
        if (!readRes.Ok()) res.Fail(readRes.Outcome, readRes.Text);
        else if (read) res.Fail(roBad, "no context in the file and none known");
        PassResult(Res, std::move(res));
        return false;
    }
    std::unordered_map<uint32_t, std::string> base;
    for (const auto& l : symLst) {
        const size_t eq = l.find('=');
        if (eq == std::string::npos) continue;
        uint32_t id = 0;
        if (std::from_chars(l.data(), l.data() + eq, id).ec == std::errc{}) base.emplace(id, l.substr(eq + 1));
    }
    auto symOf = [&](const TEvtStrc& e) {
        auto it = base.find(e.SrcID);
        return CompleteSym(it == base.end() ? std::string() : it->second, EvtPhaseIdx(e), e.EvtPara);
    };

    const float ucLL = CalcNovaULL(MvCtx.u_nm, MvCtx.knu, MvCtx.ucn, MvCtx.netz);
    const float ucLE = ucLL / std::sqrt(3.0f);

    TEvtText evt(*d, SQLTblEvt, uni, csv), all(*d, std::string(CAllEvtTbl), uni, csv);
    all.GuardAllEvents(csv);
    if (!Batch && (!evt.Out.OpenFile(TxtEvtFN, res) || !all.Out.OpenFile(TxtAllFN, res))) {
        PassResult(Res, std::move(res));
        return false;
    }
    // batches: the rows of up to CEvtBlockRows events, each table's rows one statement
    std::vector<std::string> batchEvt;
    std::vector<std::pair<std::string, std::string>> batchAll;  // a row, what opens it
    auto emit = [&] {
        if (batchEvt.empty() && batchAll.empty()) return;
        std::string te, ta;
        TEvtText e(*d, SQLTblEvt, uni, csv), a(*d, std::string(CAllEvtTbl), uni, csv);
        a.GuardAllEvents(csv);
        e.Out.OpenMemory(te);
        a.Out.OpenMemory(ta);
        for (auto& r : batchEvt) e.Add(std::move(r));
        for (auto& [r, o] : batchAll) a.Add(std::move(r), std::move(o));
        e.Finish();
        a.Finish();
        batchEvt.clear();
        batchAll.clear();
        (*Batch)(std::move(te), std::move(ta));
    };
    if (csv && !Batch) {
        evt.Out.Put(JoinComma(EvtSyms) + d->LineSepa());
        all.Out.Put(JoinComma(AllSyms) + d->LineSepa());
    }

    // What becomes of each event: an event is its stamp and symbol. One earlier than an event
    // before it in the file is never exported (the device's clock went back), one older than the
    // newest stored event neither; one at the newest stored stamp is exported unless its symbol is
    // stored there, wherever it stands in the file. Those not newer than the stored events whose
    // stamp and symbol the file did not give before may be the stored events themselves: the
    // caller looks them up.
    const int64_t lastUTC = Last.TSUTC;
    std::vector<std::string> atLast;
    if (StoredAtLast) atLast = *StoredAtLast;
    else if (lastUTC != 0 || !EvtSym.empty()) atLast.push_back(EvtSym);
    std::vector<std::string> syms;
    for (const TEvtStrc& e : FEvtLst) syms.push_back(symOf(e));
    const std::vector<TEvtFate> fate = EventFates(FEvtLst, syms, TmSet, lastUTC, atLast, left);

    // How the first new event was found: behind one equal to the newest stored, or by its time.
    EvtReas = "EMPTY";
    for (size_t j = 0; j < FEvtLst.size(); ++j) {
        const int64_t utc = TMvTimeProgs::TSFromFile(FEvtLst[j].EvtTS_t, TmSet).TSUTC;
        const std::string sym = syms[j];
        auto reason = [&](const char* how) {
            return fmt::format("{}_{}: LFD={}/{} VGL={}/{}", how, j, TMvTimeProgs::NovaTS_to_StrNanSec(utc), sym,
                               TMvTimeProgs::NovaTS_to_StrNanSec(lastUTC), EvtSym);
        };
        if (utc == lastUTC && SameTextAZ(sym, EvtSym) && (j + 1 == FEvtLst.size() || fate[j + 1] == efNew)) {
            EvtReas = reason("ViaEqual");
            break;
        }
        if (fate[j] == efNew) {
            EvtReas = reason("ViaTime");
            break;
        }
    }

    // Stored events from AllRedo->From on may owe their rows of all events.
    auto owes = [&](size_t j, int64_t utc) {
        return AllRedo && AllRedo->Redo && (fate[j] == efOlder || fate[j] == efSetBackOlder) && utc >= AllRedo->From &&
               utc <= lastUTC;
    };
    auto inRange = [&](const TEvtStrc& e) { return e.EvtTS_t.soc >= validMin.soc && e.EvtTS_t.soc <= validMax.soc; };
    auto evtUCOf = [&](const TEvtStrc& e) {
        const uint32_t ph = EvtPhaseIdx(e);
        return ph >= 5 && ph <= 7 ? ucLL : ucLE;
    };
    // Where the row of all events of an event at ts starts and ends; false when the event gives none.
    auto allSpan = [&](const TEvtStrc& e, const TMvTimeStamp& ts, TMvTimeStamp& from, TMvTimeStamp& to) {
        const bool stop = CNovaStopSet.Contains(e.EvtTyp);
        if (!stop && !CNova10mSet.Contains(e.EvtTyp)) return false;
        const float evtUC = evtUCOf(e);
        if (e.EvtTyp == Mv_U && !(evtUC < 1 || MvCtx.tint < 1 || e.ValMax / evtUC * 100 > MvCtx.tint)) return false;
        from = ts;
        to = ts;
        if (stop) {
            const double whole = std::trunc(e.EvtDura);
            const int64_t ms = static_cast<int64_t>(whole) * 1000 + static_cast<int64_t>((e.EvtDura - whole) * 1000);
            from.TSLoc = TMvTimeProgs::IncNSecs(ts.TSLoc, -ms * 1000000);
            from.TSUTC = ts.TSUTC - ms * 1000000;
        } else {
            to = TMvTimeStamp{C2000Loc, 0};
        }
        return true;
    };
    // The table's key is the row's start and symbol (and the station): the rows of all events it
    // holds at the starts of the rows the file may give, which any event may meet, not only the
    // newest (a dip that lasted longer starts where an older one started; a station's event rows
    // deleted while its rows of all events stayed).
    std::set<std::pair<int64_t, std::string>> allStored;
    if (AllRedo) {
        allStored = AllRedo->Have;
        if (AllRedo->StoredAt) {
            std::vector<int64_t> starts;
            for (size_t i = 0; i < FEvtLst.size(); ++i) {
                const TEvtStrc& e = FEvtLst[i];
                const TMvTimeStamp ts = TMvTimeProgs::TSFromFile(e.EvtTS_t, TmSet);
                TMvTimeStamp from{}, to{};
                if (inRange(e) && (fate[i] == efNew || owes(i, ts.TSUTC)) && allSpan(e, ts, from, to))
                    starts.push_back(from.TSUTC);
            }
            std::sort(starts.begin(), starts.end());
            starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
            if (!starts.empty())
                for (const auto& k : AllRedo->StoredAt(starts)) allStored.insert({k.first, AllEvtSymbol(k.second)});
        }
    }
    std::set<std::pair<int64_t, std::string>> allGiven;  // the keys of the rows of all events given
    const std::string seq = d->GetTblSequence(SQLTblEvt);
    const std::string evtPrefix = fmt::sprintf(std::string(CInsDumpLine[uni ? 1 : 0]), SQLTblEvt);
    for (size_t i = 0; i < FEvtLst.size(); ++i) {
        if (Batch && batchEvt.size() >= size_t(CEvtBlockRows)) emit();
        const TEvtStrc& e = FEvtLst[i];
        const bool stored = fate[i] != efNew;
        const TMvTimeStamp ts = TMvTimeProgs::TSFromFile(e.EvtTS_t, TmSet);
        if (!inRange(e)) continue;
        if (stored && !owes(i, ts.TSUTC)) continue;
        const std::string sym = syms[i];
        const float evtUC = evtUCOf(e);

        if (!stored) {
            Last = ts;
            EvtSym = sym;
            TEvtStrcTrans t;
            t.EvID = e.SrcID;
            t.EvSym = EvtSym;
            t.EvVAL = e.ValMax;
            t.EvVAL1 = e.Val1;
            t.EvVal2 = e.Val2;
            t.EvDura = static_cast<float>(e.EvtDura);
            t.EvPar = e.EvtPara;
            t.Phases = e.Phase.ui;
            t.Status = e.Status;
            int32_t nFlds = 0;
            std::string row = evtPrefix + seq + " " + d->MvTStoStrDump(Last) +
                              d->RTTIRecToIns(RTTIInfo<TEvtStrcTrans>(), &t, true, true, nFlds);
            if (Batch) batchEvt.push_back(std::move(row));
            else evt.Add(std::move(row));
            ++EvtCnt;
        }

        TMvTimeStamp from{}, to{};
        if (!allSpan(e, ts, from, to)) continue;
        const bool stop = CNovaStopSet.Contains(e.EvtTyp);
        // a row there is never given twice, whichever event of the file or stored row holds it: a
        // stored one is the same row, already stored
        const std::pair<int64_t, std::string> key{from.TSUTC, AllEvtSymbol(sym)};
        if (allStored.count(key)) {
            if (!stored) left.AllStored.Add(ts.TSUTC);
            continue;
        }
        if (!allGiven.insert(key).second) {
            left.AllTaken.Add(ts.TSUTC);
            continue;
        }
        float v1 = evtUC, v2 = e.ValMax, v3 = 0;
        if (e.EvtTyp == Mv_FC) {
            v1 = MvCtx.fnom;
        } else if (e.EvtTyp == Mv_RVC) {
            if (e.SrcID == CRVCStep) {
                v2 = (e.Val1 + e.Val2) * evtUC / 100;
                v3 = v2 + evtUC * e.ValMax / 100;
            } else if (e.SrcID == CRVCStop) {
                v3 = e.Val1;
            }
        }
        const int64_t fromUTC = from.TSUTC;
        const bool near = stop && std::any_of(FRecLst.begin(), FRecLst.end(), [&](int64_t r) {
                              return r >= fromUTC - CRecLinkNs && r <= fromUTC + CRecLinkNs;
                          });
        std::string row = d->GetInsAllEvtDump(from, to, StatID, sym, mviS1, e.SrcID, e.Phase.ui, e.Status, v1, v2,
                                              v3, near, rea__);
        // one statement a row needs its own head
        std::string open = uni ? d->GetInsAllEvtRowHead(from.TSUTC, StatID, sym) : std::string();
        if (Batch) batchAll.emplace_back(std::move(row), std::move(open));
        else all.Add(std::move(row), std::move(open));
        ++AllCnt;
    }
    if (Batch) emit();
    evt.Finish();
    all.Finish();
    sqltext::TTextOut::CloseTogether({&evt.Out, &all.Out}, res);
    PassResult(Res, std::move(res));
    return EvtCnt + AllCnt > 0;
}

}  // namespace mv
