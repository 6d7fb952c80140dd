// What an import leaves out and why, the causes in one place: each told in the result and the log
// with how many, from when to when and why; data points that got no column; a file cut short.
#include "FileReadOutImportSteps.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <set>
#include <unordered_set>

#include "MvDateTime.h"
#include "MvFormatSettings.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"
#include "SQLunit.h"
#include "UnitLog.h"

namespace mv {

void TellNotStored(const std::vector<TTblStrc>& Data, const std::vector<std::string>& Dbl, int32_t MaxCols,
                   TNovaImportResult& Out)
{
    std::unordered_set<std::string> stored;
    for (const TSyncColumn& c : SyncDataColumns(Data, ms0, MaxCols)) stored.insert(c.Name);
    for (size_t i = 2; i < Data.size(); ++i)
        if (!stored.count(Data[i].Short))
            Out.NotStored.push_back(fmt::format("{} (ID 0x{:08X})", Data[i].Short, Data[i].SrcID));
    for (const std::string& d : Dbl) Out.NotStored.push_back(d + " (named twice)");
    if (Out.NotStored.empty()) return;
    std::string names;
    for (const std::string& n : Out.NotStored) names += (names.empty() ? "" : ", ") + n;
    Out.Res.Text = fmt::format("imported in part: {} data point(s) not stored: {}", Out.NotStored.size(), names);
    WriteLogFile(fmt::format("Nova import {}: {}", Out.Table, Out.Res.Text));
}

void TellCut(const std::string& FN, const std::string& Why, TNovaImportResult& Out)
{
    if (Why.empty()) return;
    const std::string text = fmt::format("{}: file cut short ({}): its complete records imported", FN, Why);
    Out.Res.Text = Out.Res.Text.empty() ? text : Out.Res.Text + "; " + text;
    WriteLogFile("Nova import: " + text);
}

namespace {

// A stamp of the texts on left-out records: UTC, to the millisecond (a record 5 ms after another
// is left out as the same one).
std::string LeftOutStamp(int64_t utc)
{
    static const TFormatSettings fixed = TFormatSettings::Invariant();
    return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", TMvTimeProgs::NovaTS_to_DateTime(utc), fixed);
}

void TellLeftOut(const std::string& FN, const TLeftOutSpan& Span, const std::string& Why, TNovaImportResult& Out,
                 const char* What)
{
    if (Span.Count == 0) return;
    const std::string text = fmt::format("{}: {} {} not imported (from {} to {} UTC): {}", FN, Span.Count, What,
                                         LeftOutStamp(Span.First), LeftOutStamp(Span.Last), Why);
    Out.Res.Text = Out.Res.Text.empty() ? text : Out.Res.Text + "; " + text;
    WriteLogFile("Nova import: " + text);
}

// The stored ones are no loss: they are named apart, so that a file imported again says why
// nothing went in.
void TellAlreadyStored(const std::string& FN, const TLeftOutSpan& Span, TNovaImportResult& Out, const char* What)
{
    if (Span.Count == 0) return;
    const std::string text = fmt::format("{}: {} {} already stored (from {} to {} UTC)", FN, Span.Count, What,
                                         LeftOutStamp(Span.First), LeftOutStamp(Span.Last));
    Out.Res.Text = Out.Res.Text.empty() ? text : Out.Res.Text + "; " + text;
    WriteLogFile("Nova import: " + text);
}

}  // namespace

void TellRecordingStored(const std::string& FN, int64_t First, int32_t Samples, TNovaImportResult& Out)
{
    const std::string text = fmt::format("{}: the recording of {} UTC is already stored ({} sample(s))", FN,
                                         LeftOutStamp(First), Samples);
    Out.Res.Text = Out.Res.Text.empty() ? text : Out.Res.Text + "; " + text;
    WriteLogFile("Nova import: " + text);
}

namespace {

// A stamp in the valid range is taken whatever its fraction of a second: the range ends with the
// last millisecond of its last second.
std::string OutOfRangeWhy(const TRecsLeftOut& L)
{
    const int64_t nano = CNanoPerSec;
    return fmt::format("time stamp outside the valid range from {} to {} UTC", LeftOutStamp(L.ValidMin.soc * nano),
                       LeftOutStamp(L.ValidMax.soc * nano + 999000000));
}

// What the table holds of the candidates' stamps (records: from 10 ms before the first, for the
// records taken as a stored one) and, for events, their symbols.
struct TLeftOutStored {
    std::vector<int64_t> Stamps;                   // sorted
    std::set<std::pair<int64_t, std::string>> Events;  // stamp, symbol in lower case
};

TLeftOutStored LeftOutStoredOf(TSQLQuery& Qry, const std::string& Tbl, const TRecsLeftOut& L, bool Events)
{
    TLeftOutStored r;
    int64_t lo = std::numeric_limits<int64_t>::max(), hi = std::numeric_limits<int64_t>::min();
    for (const auto* v : {&L.Older, &L.SetBackOlder})
        for (const int64_t ts : *v) lo = std::min(lo, ts), hi = std::max(hi, ts);
    if (lo > hi) return r;
    Qry.Open(fmt::format("SELECT TSUTC{} FROM {} WHERE TSUTC>={} {} TSUTC<={}", Events ? ",EvSym" : "", Tbl,
                         Events ? lo : lo - CSameRecordNs, SQLSyntax->OpAnd(), hi));
    for (; !Qry.Eof(); Qry.Next()) {
        r.Stamps.push_back(ImportNum(Qry, 0));
        if (Events) r.Events.emplace(r.Stamps.back(), LowerCaseAZ(Trim(Qry.FieldAsString(1))));
    }
    std::sort(r.Stamps.begin(), r.Stamps.end());
    return r;
}

}  // namespace

// What a file left out, each cause named with how many, from when to when and why, and apart from
// them what was stored before. Records and events not newer than the newest stored row are looked
// up in the table (a record by its stamp, an event by its stamp and symbol): a stored one is the
// record or event itself, stored before; one not stored lies among the stored rows (a file cut
// short, then a newer file, then the whole first one), or, for a record, not more than 10 ms after
// one of them (taken as that record); one set back in the file at a stamp the file did not give
// before is set back unless it is stored.
void TellLeftOut(TSQLQuery& Qry, const std::string& Tbl, const std::string& FN, bool Events, TNovaImportResult& Out)
{
    TRecsLeftOut& l = Out.LeftOut;
    const TLeftOutStored stored = LeftOutStoredOf(Qry, Tbl, l, Events);
    auto isStored = [&](const std::vector<std::string>& syms, size_t k, int64_t ts) {
        if (Events) return stored.Events.count({ts, k < syms.size() ? syms[k] : std::string()}) > 0;
        return std::binary_search(stored.Stamps.begin(), stored.Stamps.end(), ts);
    };
    TLeftOutSpan close = Events ? TLeftOutSpan() : l.By[lwSameAsNewest], lost, setBack = l.By[lwSetBack], already;
    for (size_t k = 0; k < l.Older.size(); ++k) {
        const int64_t ts = l.Older[k];
        if (isStored(l.OlderSyms, k, ts)) {
            already.Add(ts);
            continue;
        }
        ++Out.PassedNotStored;
        const auto at = std::lower_bound(stored.Stamps.begin(), stored.Stamps.end(), ts);
        if (!Events && at != stored.Stamps.begin() && ts - *std::prev(at) < CSameRecordNs) close.Add(ts);
        else lost.Add(ts);
    }
    for (size_t k = 0; k < l.SetBackOlder.size(); ++k) {
        const int64_t ts = l.SetBackOlder[k];
        if (isStored(l.SetBackOlderSyms, k, ts)) already.Add(ts);
        else setBack.Add(ts);
    }
    const char* what = Events ? "event(s)" : "record(s)";
    TellLeftOut(FN, l.By[lwOutOfRange], OutOfRangeWhy(l), Out, what);
    TellLeftOut(FN, setBack,
                Events ? "earlier than an event before them in the file (the device's clock went back)"
                       : "not newer than a record before them in the file (the device's clock went back or gave a stamp twice)",
                Out, what);
    TellLeftOut(FN, l.By[lwRepeat], "given twice in the file: the same stamp and symbol as an event before them", Out, what);
    TellLeftOut(FN, close, "not more than 10 ms after a stored row, taken as that record", Out, what);
    TellLeftOut(FN, lost,
                fmt::format("older than the newest {} stored before this import ({} UTC); only {} newer than it are imported",
                            Events ? "event" : "row", LeftOutStamp(l.StoredHigh), Events ? "events" : "records"),
                Out, what);
    TellAlreadyStored(FN, already, Out, what);
    if (!Events) return;
    auto tellAll = [&](const TLeftOutSpan& span, const char* how, const char* why) {
        if (span.Count == 0) return;
        const std::string text =
            fmt::format("{}: {} row(s) of the table of all events {} (events from {} to {} UTC): {}; the events are "
                        "imported",
                        FN, span.Count, how, LeftOutStamp(span.First), LeftOutStamp(span.Last), why);
        Out.Res.Text = Out.Res.Text.empty() ? text : Out.Res.Text + "; " + text;
        WriteLogFile("Nova import: " + text);
    };
    tellAll(l.AllStored, "already stored", "a row of the same start and symbol is stored");
    tellAll(l.AllTaken, "not imported", "a row of the same start and symbol is given before in the file");
}

}  // namespace mv
