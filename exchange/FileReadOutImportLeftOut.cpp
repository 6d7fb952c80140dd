// What an import leaves out and why, the causes in one place: each told in the result and the log
// with how many, from when to when and why; data points that got no column; a file cut short.
#include "FileReadOutImportSteps.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "MvDateTime.h"
#include "MvFormatSettings.h"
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
                 const char* What = "record(s)")
{
    if (Span.Count == 0) return;
    const std::string text = fmt::format("{}: {} {} not imported (from {} to {} UTC): {}", FN, Span.Count, What,
                                         LeftOutStamp(Span.First), LeftOutStamp(Span.Last), Why);
    Out.Res.Text = Out.Res.Text.empty() ? text : Out.Res.Text + "; " + text;
    WriteLogFile("Nova import: " + text);
}

std::string OutOfRangeWhy(const TRecsLeftOut& L)
{
    const int64_t nano = CNanoPerSec;
    return fmt::format("time stamp outside the valid range from {} to {} UTC", LeftOutStamp(L.ValidMin.soc * nano),
                       LeftOutStamp(L.ValidMax.soc * nano));
}

}  // namespace

// The records of an interval file left out, each cause named with how many, from when to when and
// why. Those older than the newest stored row are looked up by their stamps in the table's stamp
// index: a stored stamp is the record itself, stored before; one not stored lies among the stored
// rows (a file cut short, then a newer file, then the whole first one) or less than 10 ms after
// one of them (taken as that record).
void TellRecordsLeftOut(TSQLQuery& Qry, const std::string& Tbl, const std::string& FN, TNovaImportResult& Out)
{
    TRecsLeftOut& l = Out.LeftOut;
    std::vector<int64_t>& passed = l.Older;
    TLeftOutSpan close = l.By[lwSameAsNewest], lost;
    if (!passed.empty()) {
        std::sort(passed.begin(), passed.end());
        std::vector<int64_t> stored;
        Qry.Open(fmt::format("SELECT TSUTC FROM {} WHERE TSUTC>={} {} TSUTC<={}", Tbl, passed.front() - CSameRecordNs,
                             SQLSyntax->OpAnd(), passed.back()));
        for (; !Qry.Eof(); Qry.Next()) stored.push_back(ImportNum(Qry, 0));
        std::sort(stored.begin(), stored.end());
        for (const int64_t ts : passed) {
            const auto at = std::lower_bound(stored.begin(), stored.end(), ts);
            if (at != stored.end() && *at == ts) continue;
            ++Out.PassedNotStored;
            if (at != stored.begin() && ts - *std::prev(at) < CSameRecordNs) close.Add(ts);
            else lost.Add(ts);
        }
    }
    TellLeftOut(FN, l.By[lwOutOfRange], OutOfRangeWhy(l), Out);
    TellLeftOut(FN, l.By[lwSetBack], "not newer than a record before them in the file (the device's clock went back or gave a stamp twice)", Out);
    TellLeftOut(FN, close, "less than 10 ms after a stored row, taken as that record", Out);
    TellLeftOut(FN, lost,
                fmt::format("older than the newest row stored before this import ({} UTC); only records newer than it "
                            "are imported",
                            LeftOutStamp(l.StoredHigh)),
                Out);
}

void TellEventsLeftOut(const std::string& FN, TNovaImportResult& Out)
{
    TellLeftOut(FN, Out.LeftOut.By[lwOutOfRange], OutOfRangeWhy(Out.LeftOut), Out, "event(s)");
    TellLeftOut(FN, Out.LeftOut.By[lwSetBack], "earlier than an event before them in the file (the device's clock went back)",
                Out, "event(s)");
}

}  // namespace mv
