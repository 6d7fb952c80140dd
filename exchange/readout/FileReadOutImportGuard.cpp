// What guards a station's tables before an import reads them: the station's lock (one import of a
// station at a time), the MyISAM tables a stopped server left unsound, checked and repaired, and
// another station whose rows of all events would carry the same name.
#include "FileReadOutImportSteps.h"

#include <fmt/format.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "FileReadOutEvtSQL.h"
#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "SQLunit.h"
#include "UnitLog.h"

namespace mv {

std::vector<std::string> ImportTables(const TNovaImport& Imp, TNovaFileKind Kind, TDataClass Cls)
{
    std::vector<std::string> r;
    auto add = [&](const std::string& t) {
        if (!t.empty() && SQLSyntax->GetTblIdxOf(t) >= 0) r.push_back(t);
    };
    add(NovaTblName(Imp.StatID, Kind == nfEvents ? mv_Evt_1 : Cls, Imp.Hdl));
    if (Kind == nfInterval && Imp.RecCChk) {
        add(NovaTblName(Imp.StatID, mv_RecC_1, Imp.Hdl));
        add(NovaRecCOwnerTbl(Imp.StatID, Imp.Hdl));
        // which class wrote which harmonic rows is read from the stamps of every interval table
        for (size_t c = 0; c < EnumCount<TDataClass>; ++c)
            if (static_cast<TDataClass>(c) != Cls && CMvContClsSet.Contains(static_cast<TDataClass>(c)))
                add(NovaTblName(Imp.StatID, static_cast<TDataClass>(c), Imp.Hdl));
    }
    if (Kind == nfEvents) add(std::string(CMvSysTblName[tyAllEvt]));
    return r;
}

// Another station whose rows of all events carry the same name as StatID's: that table keeps the
// first 20 letters of a station's name, so their rows and where they end cannot be told apart.
// Found by the stations' event tables that hold rows (an empty one is no station's events: a
// table an import left behind); empty when there is none.
std::string AllEvtNameTwin(TSQLQuery& Qry, const std::string& StatID)
{
    const std::string own = LowerCaseAZ(StatID), key = AllEvtStation(StatID);
    const std::string head = std::string(CMvHWID[hwNova]), tail = "_" + GeneClsShortName(mv_Evt_1, hwNova) + "_";
    std::vector<std::pair<std::string, std::string>> twins;  // station, table
    for (int32_t i = 0; i < SQLSyntax->FSQLTblLst.Count(); ++i) {
        const std::string t = LowerCaseAZ(SQLSyntax->FSQLTblLst[i]);
        const size_t at = t.rfind(LowerCaseAZ(tail));
        if (!StartsTextAZ(t, head) || at == std::string::npos || at <= head.size() || t.size() != at + tail.size() + 5)
            continue;
        const std::string other = t.substr(head.size(), at - head.size());
        if (other != own && AllEvtStation(other) == key) twins.emplace_back(other, SQLSyntax->FSQLTblLst[i]);
    }
    for (const auto& [other, tbl] : twins) {
        Qry.Open(SQLSyntax->GetLimitCmd("ID", tbl, "", "", 1));
        if (!Qry.Eof()) return other;
    }
    return {};
}

namespace {

// What CHECK TABLE or REPAIR TABLE said of a table: empty when it ends well, else the server's
// words. A check's warning counts ("not closed properly": the table's state is not known); a
// repair's warnings only say what it mended ("Number of rows changed").
std::string TableVerdict(TSQLQuery& Qry, const std::string& Stmt, bool Repair)
{
    Qry.Open(Stmt);
    std::string bad, said;
    bool ok = false;
    for (; !Qry.Eof(); Qry.Next()) {
        const std::string type = Trim(Qry.FieldAsString(2)), text = Trim(Qry.FieldAsString(3));
        const bool status = SameTextAZ(type, "status");
        const bool good = status && (SameTextAZ(text, "OK") || SameTextAZ(text, "Table is already up to date"));
        ok = ok || good;
        // a table near the size it may grow to is sound (the load that fills it says so itself)
        const bool nearFull = SameTextAZ(type, "warning") && LowerCaseAZ(text).find("almost full") != std::string::npos;
        if (good || nearFull || SameTextAZ(type, "note") || SameTextAZ(type, "info")) continue;
        said += (said.empty() ? "" : "; ") + type + ": " + text;
        if (!Repair || status || SameTextAZ(type, "error")) bad = said;
    }
    if (!ok && bad.empty()) return said.empty() ? std::string("no answer") : said;
    return bad;
}

// A MariaDB server killed in the middle of writing leaves MyISAM tables whose index may not hold
// what their rows hold (the index blocks were still in the server's memory): a resume point read
// through such an index lies, and the rows behind it would be written twice. Before anything is
// read, each MyISAM table of the import that was not closed properly is checked, and repaired
// (its index made again from its rows) where the check finds fault; a table the repair cannot
// mend stops the import with the table's name and what to run. True when a table was repaired.
// The server gives a table not closed properly a quick look of its own when it first opens it,
// for whichever connection, and takes it as closed from then on; that look reads no rows and
// passes a table whose index lacks rows of its data file. Such a table (checked since the server
// started, and not written since) is checked in full once: a check that passes leaves it looking
// the same, so the tables this process found sound are kept with the server's start and the check
// time the server gave them after the check, and a table is passed by only when both are the same
// again. A window of seconds around the start passed a server killed and started again within it
// (a crash soon after a start), whose quick look had passed a table with rows beyond its index; the
// start, the clock less the uptime in whole seconds, does not move while the server runs, and a
// server started again gives the table a check time of its new look.
struct TRecoveredCheck {
    int64_t Start = 0, Checked = 0;
};

std::map<std::string, TRecoveredCheck>& RecoveredChecks(std::unique_lock<std::mutex>& Hold)
{
    static std::mutex lock;
    static std::map<std::string, TRecoveredCheck> checked;
    Hold = std::unique_lock<std::mutex>(lock);
    return checked;
}

bool RecoveredTableChecked(const std::string& Key, int64_t ServerStart, int64_t CheckTime)
{
    std::unique_lock<std::mutex> hold;
    const auto& checked = RecoveredChecks(hold);
    const auto at = checked.find(Key);
    return at != checked.end() && CheckTime != 0 && at->second.Start == ServerStart && at->second.Checked == CheckTime;
}

// The tables checked in full (or repaired) that are sound now, kept with the check time the
// server gives them after the check.
void KeepRecoveredChecks(TSQLQuery& Qry, const std::map<std::string, std::string>& Keys, int64_t ServerStart)
{
    if (Keys.empty()) return;
    std::string names;
    for (const auto& [t, key] : Keys) names += (names.empty() ? "" : ",") + SQLSyntax->QuotedStr(t);
    Qry.Open("SELECT TABLE_NAME,UNIX_TIMESTAMP(CHECK_TIME) FROM information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE() "
             "AND TABLE_NAME IN (" + names + ")");
    std::map<std::string, int64_t> times;
    for (; !Qry.Eof(); Qry.Next()) times[Trim(Qry.FieldAsString(0))] = ImportNum(Qry, 1);
    std::unique_lock<std::mutex> hold;
    auto& checked = RecoveredChecks(hold);
    for (const auto& [t, key] : Keys) {
        const auto at = times.find(t);
        if (at == times.end() || at->second == 0) checked.erase(key);
        else checked[key] = {ServerStart, at->second};
    }
}

}  // namespace

bool RepairCrashedTables(TSQLQuery& Qry, const std::vector<std::string>& Tbls)
{
    if (!SQLSyntax->IsMySQL() || Tbls.empty()) return false;
    std::string names;
    for (const std::string& t : Tbls) names += (names.empty() ? "" : ",") + SQLSyntax->QuotedStr(t);
    Qry.Open("SELECT TABLE_NAME,CHECK_TIME IS NOT NULL AND CHECK_TIME>=s.T AND (UPDATE_TIME IS NULL OR "
             "UPDATE_TIME<=CHECK_TIME),s.U,CONCAT(@@hostname,':',@@port,'/',DATABASE(),'.'),UNIX_TIMESTAMP(CHECK_TIME) "
             "FROM information_schema.TABLES,(SELECT NOW()-INTERVAL VARIABLE_VALUE SECOND T,UNIX_TIMESTAMP(NOW())-"
             "VARIABLE_VALUE U FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME='UPTIME') s WHERE "
             "TABLE_SCHEMA=DATABASE() AND UPPER(ENGINE)='MYISAM' AND TABLE_NAME IN (" + names + ")");
    struct TLooked {
        std::string Name, Key;
        bool Full;
        int64_t Start;
    };
    std::vector<TLooked> myisam;
    for (; !Qry.Eof(); Qry.Next()) {
        TLooked t{Trim(Qry.FieldAsString(0)), Qry.FieldAsString(3) + Trim(Qry.FieldAsString(0)),
                  Trim(Qry.FieldAsString(1)) == "1", ImportNum(Qry, 2)};
        t.Full = t.Full && !RecoveredTableChecked(t.Key, t.Start, ImportNum(Qry, 4));
        myisam.push_back(std::move(t));
    }
    bool repaired = false;
    std::map<std::string, std::string> sound;  // table: key, checked in full or repaired
    const int64_t start = myisam.empty() ? 0 : myisam.front().Start;
    for (const TLooked& l : myisam) {
        const std::string& t = l.Name;
        const std::string fault = TableVerdict(Qry, "CHECK TABLE " + t + (l.Full ? " MEDIUM" : " FAST"), false);
        if (l.Full && fault.empty()) sound[t] = l.Key;
        if (fault.empty()) continue;
        WriteLogFile(fmt::format("Nova import: table {} not sound after a stop of the server ({}): REPAIR TABLE", t, fault));
        const std::string left = TableVerdict(Qry, "REPAIR TABLE " + t, true);
        repaired = true;
        if (left.empty() && TableVerdict(Qry, "CHECK TABLE " + t, false).empty()) {
            sound[t] = l.Key;
            continue;
        }
        // what was found sound is kept also when a later table stops the import
        try {
            KeepRecoveredChecks(Qry, sound, start);
        } catch (const std::exception&) {
            // (checked in full again next time)
        }
        throw ESQLError(fmt::format("table {} is damaged ({}) and REPAIR TABLE did not mend it ({}): run \"REPAIR TABLE {} "
                                    "EXTENDED\" on the server before the next import",
                                    t, fault, left.empty() ? "the check after it still fails" : left, t));
    }
    KeepRecoveredChecks(Qry, sound, start);
    return repaired;
}

TStationImportLock::~TStationImportLock()
{
    if (!FHeld) return;
    try {
        FQry.Open(FFree);
    } catch (const std::exception& e) {
        // a connection that is gone took the lock with it
        // (a driver may give no text once its connection is lost: the import's own error tells)
        const std::string why = ImportOneLine(e.what()), lost = ImportOneLine(FLost);
        std::string cause = why.empty() ? lost : why;
        if (cause.empty()) cause = "the server gave no reason";
        if (!why.empty() && !lost.empty() && lost != why) cause += "; the import ended on: " + lost;
        WriteLogFile(fmt::format("Nova import: lock of {} not given back ({})", What(), cause));
    }
}

bool TStationImportLock::Take(int32_t WaitMs)
{
    if (!Prepare()) return true;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::milliseconds(std::max(WaitMs, 0));
    for (bool told = false;; told = true) {
        FQry.Open(FTake);
        const std::string got = FQry.Eof() ? std::string() : Trim(FQry.FieldAsString(0));
        if (got.empty() || SameTextAZ(got, "NULL")) throw ESQLError("the server gave no answer to " + FTake);
        FHeld = got == "1" || SameTextAZ(got, "t") || SameTextAZ(got, "true");
        const auto now = std::chrono::steady_clock::now();
        const double waited = std::chrono::duration<double>(now - start).count();
        if (FHeld) {
            if (told) WriteLogFile(fmt::format("Nova import: {}: the other import ended after {:.1f} s", What(), waited));
            return true;
        }
        if (now >= end) return false;
        if (!told)
            WriteLogFile(fmt::format("Nova import: {} is being imported on another connection: waiting up to {} s",
                                     What(), (WaitMs + 999) / 1000));
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(100), end - now));
    }
}

std::string TStationImportLock::What() const
{
    return fmt::format("{} of database >{}<", FWhat.empty() ? fmt::format("station >{}<", FStat) : FWhat, FDb);
}

bool TStationImportLock::Prepare()
{
    const bool maria = SQLSyntax->IsMySQL();
    if (!maria && !SQLSyntax->IsPostgre()) return false;
    FQry.Open(maria ? "SELECT DATABASE()" : "SELECT current_database()");
    FDb = FQry.Eof() ? std::string() : Trim(FQry.FieldAsString(0));
    const std::string key = LowerCaseAZ(FStat);
    if (maria) {
        std::string name = "mvimport." + FDb + "." + key;
        if (name.size() > 64) name = "mvimport." + SQLDigestHex(FDb + "\n" + key).substr(0, 55);
        FTake = "SELECT GET_LOCK(" + SQLSyntax->QuotedStr(name) + ",0)";
        FFree = "SELECT RELEASE_LOCK(" + SQLSyntax->QuotedStr(name) + ")";
    } else {
        const uint64_t bits = std::stoull(SQLDigestHex("mvimport\n" + key).substr(0, 16), nullptr, 16);
        const std::string arg = std::to_string(static_cast<int64_t>(bits));
        FTake = "SELECT pg_try_advisory_lock(" + arg + ")";
        FFree = "SELECT pg_advisory_unlock(" + arg + ")";
    }
    return true;
}

}  // namespace mv
