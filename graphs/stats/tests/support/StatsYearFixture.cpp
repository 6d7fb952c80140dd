/*
 * Builds one synthetic year of events, sends it through an event file on disk and fills two
 * statistics graphs with what comes back. A seeded generator draws events day by day, the record
 * writer stores them, and the reader returns raw structures that the dictionary completes with
 * group and symbol. The resulting station year is plain data and can be handed to several graphs.
 * One filler counts events by day, week and year, the other passes voltage events on one by one.
 */
#include "StatsYearFixture.h"

#include "FileReadOut.h"
#include "MvDateTime.h"
#include "MvEnumNames.h"
#include "MvMessClass.h"
#include "MviGraphEN50160.h"
#include "MviGraphUniPede.h"
#include "support/RecFileWriter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>

namespace mv::stats_test {

using namespace mv::rectest;

namespace {

// A small deterministic generator, so that every run sees the same year.
struct TYearRandom {
    uint32_t s;
    uint32_t Next()
    {
        // The unsigned product wraps modulo 2^32, which is well defined and part of the method.
        // The low 8 bits are dropped because they repeat with a short period in such a generator.
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
    double Unit() { return (Next() & 0xFFFFFF) / double(0x1000000); }
    // Both ends are included: Range(1, 3) takes a remainder of 0 to 2 and adds 1. hi must not be
    // below lo, as hi = lo - 1 would divide by zero.
    int Range(int lo, int hi) { return lo + int(Next() % uint32_t(hi - lo + 1)); }
};

constexpr uint32_t CIdDip = 0x01040023, CIdSwell = 0x01040027, CIdInt = 0x0104002B, CIdRvc = 0x0104002F;
constexpr uint32_t CIdSvc = 0x01040011, CIdHn = 0x01040013, CIdThd = 0x01040015, CIdUu = 0x01040017;
constexpr uint32_t CIdPlt = 0x0104001B, CIdFc = 0x0104001D, CIdUs = 0x0104001F;

TMessClass& YearDictionary()
{
    static std::unique_ptr<TMessClassNova> nova = TMessClass::Create<TMessClassNova>(MV_MAPPINGDB_FILE, mviS1, laDE);
    return *nova;
}

}  // namespace

TStationYear WriteAndReadYear(const std::string& Dir, TDateTime Start, uint32_t Seed, std::string* Error)
{
    TYearRandom rnd{Seed};
    const uint32_t soc0 = uint32_t(DateTimeToUnixMSec(Start) / 1000);
    std::vector<TEvtFrameDesc> frames;
    const float uc = 230;
    for (int day = 0; day < 365; ++day) {
        // more events in summer storms and winter loads, quiet days between
        const double season = 1.0 + 0.8 * std::cos((day - 120) / 365.0 * 2 * M_PI);
        // The factor peaks at 1.8 on day 120 and falls to about 0.2 half a year later, so the
        // chance of a day with events moves between 0.81 and 0.09. Days 3, 32, 61 and so on may
        // get up to 6 events, the others 2.
        const int n = rnd.Unit() < 0.45 * season ? rnd.Range(1, day % 29 == 3 ? 6 : 2) : 0;
        for (int k = 0; k < n; ++k) {
            // A random second of the day, so the days ascend in the list but the events within one
            // day are not sorted by time.
            const tmStamp_t t{soc0 + uint32_t(day) * 86400u + uint32_t(rnd.Range(0, 86399)), 0};
            const auto poly = uint8_t(rnd.Range(1, 3));
            // One draw picks the kind against rising limits, and the gap between two limits is the
            // share: 42 % dips, 0.52 - 0.42 = 10 % swells, down to 3 % for the last branch.
            const double kind = rnd.Unit();
            if (kind < 0.42) {  // dips: mostly shallow and short
                const float depth = float(rnd.Unit() < 0.7 ? 70 + 20 * rnd.Unit() : 10 + 60 * rnd.Unit());
                // Spreading the exponent evenly gives durations from 10^-1.8, about 0.016 s, to
                // 10^1.4, about 25 s.
                const float dur = float(std::pow(10.0, -1.8 + 3.2 * rnd.Unit()));
                frames.push_back({CIdDip, EvtStop(CIdDip, t, 0, uc * depth / 100, poly, dur)});
            } else if (kind < 0.52) {
                const float peak = float(111 + 30 * rnd.Unit());
                frames.push_back({CIdSwell, EvtStop(CIdSwell, t, 0, uc * peak / 100, poly, float(0.01 + 2 * rnd.Unit()))});
            } else if (kind < 0.57) {
                frames.push_back({CIdInt, EvtStop(CIdInt, t, 0, float(2 + 8 * rnd.Unit()), poly, float(0.5 + 200 * rnd.Unit()))});
            } else if (kind < 0.67) {
                frames.push_back({CIdRvc, EvtRvc(CIdRvc, t, 0, float(uc * (0.03 + 0.03 * rnd.Unit())), 2, 1, 0.2f, poly)});
            } else if (kind < 0.74) {
                frames.push_back({CIdFc, EvtF(CIdFc, t, 0, float(49.4 + 0.05 * rnd.Unit()))});
            } else if (kind < 0.80) {
                frames.push_back({CIdSvc, EvtU(CIdSvc, t, 0, float(uc * 1.11), poly)});
            } else if (kind < 0.86) {
                // Setting the lowest bit makes the number odd: 4 becomes 5, 12 becomes 13, and the
                // range 3 to 13 is not left.
                frames.push_back({CIdHn, EvtUn(CIdHn, t, 0, float(4 + 3 * rnd.Unit()), uint32_t(rnd.Range(3, 13)) | 1u, poly)});
            } else if (kind < 0.90) {
                frames.push_back({CIdThd, EvtU(CIdThd, t, 0, float(8 + 2 * rnd.Unit()), poly)});
            } else if (kind < 0.94) {
                frames.push_back({CIdPlt, EvtU(CIdPlt, t, 0, float(1 + rnd.Unit()), poly)});
            } else if (kind < 0.97) {
                frames.push_back({CIdUu, EvtU(CIdUu, t, 0, float(2 + rnd.Unit()), poly)});
            } else {
                frames.push_back({CIdUs, EvtUs(CIdUs, t, 0, float(9 + 3 * rnd.Unit()), 183.3f, poly)});
            }
        }
    }
    TRecFileLayout lay;
    lay.UsrTag = "";
    lay.Start = {soc0, 0};
    lay.End = {soc0 + 365u * 86400u, 0};
    const std::string fn = Dir + "/12345678-" + std::to_string(soc0) + "-0.evt";
    WriteFile(fn, WriteEventFile(lay, frames));

    TStationYear y;
    y.Start = Start;
    y.UC = uc;
    std::vector<TEvtStrc> evt;
    std::vector<std::string> mv, err;
    int32_t high = 0;
    mv_context_t ctx{};
    time_tz_t tz{};
    bool validCtx = false;
    TReadResult res;
    const TGetNovaPtr cb = [](void*, uint32_t id, TMessRec& r) { return YearDictionary().GetMessRec(id, r); };
    // On failure the reader's text goes to the caller, if wanted, and the year returns with Start
    // and UC set but no events.
    if (!AnalyseEventData(fn, evt, mv, err, cb, high, ctx, tz, validCtx, false, &res)) {
        if (Error) *Error = res.Text;
        return y;
    }
    for (const TEvtStrc& e : evt) {
        TMessRec r;
        // An id without a dictionary record is left out, since group and symbol come from that
        // record.
        if (!YearDictionary().GetMessRec(e.SrcID, r)) continue;
        TYearEvent ye;
        ye.TS = int64_t(e.EvtTS_t.soc) * 1000000000LL;
        ye.Grp = GetEN50160GrpTyp(r.Temp);
        ye.Phase = e.grPhs;
        ye.Val = e.ValMax;
        ye.DuraMs = std::llround(e.EvtDura * 1000);
        ye.Sym = r.Short;
        y.Events.push_back(ye);
    }
    return y;
}

void FillOverview(TMviGraphEN50160& G, const TStationYear& Y)
{
    G.FStartENTime = Y.Start;
    G.SetDTStatist(Y.Start + 364);
    G.FENTime = {};
    TEN50160GrpArr day{}, week{}, year{};
    const int64_t start = DateTimeToUnixMSec(Y.Start) * 1000000LL;
    constexpr int64_t nsDay = 86400LL * 1000000000LL;
    for (const TYearEvent& e : Y.Events) {
        const int64_t d = (e.TS - start) / nsDay;
        if (d < 0 || d > 365) continue;
        ++G.FENTime[size_t(d)][e.Grp];
        ++year[e.Grp];
        // Days 358 to 364 make the last week and day 364 the last day, so an event on day 364
        // counts in all three totals.
        if (d >= 365 - 7) ++week[e.Grp];
        if (d >= 364) ++day[e.Grp];
    }
    G.SetENValue(enDay, day);
    G.SetENValue(enWeek, week);
    G.SetENValue(enYear, year);
    G.SetReserveCoef(mvEvt, enWeek, 82);
    G.SetReserveCoef(mvEvt, enYear, 47);
    G.SetReserveCoef(mvVolt, enWeek, 95);
    G.SetReserveCoef(mvVolt, enYear, 64);
    G.SetReserveCoef(mvHrm, enWeek, 12);
    G.SetReserveCoef(mvHrm, enYear, -1);
    G.SetReserve(58);
}

void FillUniPede(TMviGraphUniPede& G, const TStationYear& Y)
{
    for (const TYearEvent& e : Y.Events) {
        if (e.Grp != evVD && e.Grp != evVS && e.Grp != evINT && e.Grp != evRVC) continue;
        // a rapid change is reported by its voltage step: the level it reached
        const float val = e.Grp == evRVC ? Y.UC - e.Val : e.Val;
        // A step of 9.2 V at 230 V is passed on as 220.8 V. For rapid changes a fixed 200 ms
        // replaces the duration read from the event.
        G.FUniPedeLst->AddUniPedeVal(e.TS, Y.StatID, Y.Design, e.Sym, "", e.Phase, e.Grp, Y.UC, val,
                                     e.Grp == evRVC ? 200 : e.DuraMs);
    }
}

void SetOverviewIcons(TMviGraphEN50160& G, int Size)
{
    const auto icon = [Size](const QString& txt, QColor col) {
        QImage img(Size, Size, QImage::Format_RGB32);
        img.fill(col);
        QPainter p(&img);
        p.setPen(Qt::white);
        QFont f("DejaVu Sans");
        f.setPixelSize(std::max(6, Size / 2));
        f.setBold(true);
        p.setFont(f);
        p.drawText(img.rect(), Qt::AlignCenter, txt);
        return img;
    };
    for (TEN50160Grp g : TEN50160GrpSet::Range(evFC, evPLT))
        G.SetENIcon(g, icon(QString::fromStdString(GetEN50160GrpNam(g)), QColor(70, 90, 120)));
    G.SetMvIcon(mvEvt, icon("E", QColor(40, 110, 60)));
    G.SetMvIcon(mvVolt, icon("U", QColor(40, 110, 60)));
    G.SetMvIcon(mvHrm, icon("H", QColor(40, 110, 60)));
}

}  // namespace mv::stats_test
