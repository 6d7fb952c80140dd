// System tables of the measurement database: their CREATE texts in every dialect, the column
// texts of event tables, and the maintenance that creates what a database lacks.
#include "SQLHelpers.h"
#include "SQLunit.h"

#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"
#include "UnitLog.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <chrono>
#include <set>
#include <thread>

namespace mv {

namespace {

// MySQL/MariaDB: one template per system table; "%s" takes the name, a second "%s" generated columns.
constexpr std::array<std::string_view, 16> CSysTblMySQL = {
    "CREATE TABLE IF NOT EXISTS %s(ID INT UNSIGNED NOT NULL auto_increment PRIMARY KEY,TABNAME VARCHAR(40) NOT NULL,"
    "STAT VARCHAR(30),GROUPING VARCHAR(40),PLANT VARCHAR(40),FIELD VARCHAR(40),BUSBAR VARCHAR(40),UC FLOAT,ROWNUMS INT,"
    "INTESEC INT,STARTDT DATETIME DEFAULT '2000-01-01',STOPDT DATETIME DEFAULT '2000-01-01',TSUTC BIGINT DEFAULT 0,"
    "STOPTSUTC BIGINT DEFAULT 0,ADMIN VARCHAR(20),PLACE VARCHAR(20),LTRSYS SMALLINT unsigned DEFAULT 0,UNIQUE(TABNAME))",
    "CREATE TABLE IF NOT EXISTS %s(ID INT UNSIGNED NOT NULL auto_increment PRIMARY KEY,TIME DATETIME DEFAULT "
    "'2000-01-01',FILENAME VARCHAR(20),FILETYPE CHAR(3),HOSTNAME VARCHAR(30),PROGNAME VARCHAR(12),PROGUSER VARCHAR(30),"
    "CONTEXT MEDIUMBLOB,UNIQUE(FILENAME,FILETYPE,HOSTNAME))",
    "CREATE TABLE IF NOT EXISTS %s(ID INT UNSIGNED NOT NULL auto_increment PRIMARY KEY,TIME DATETIME DEFAULT "
    "'2000-01-01',HOSTNAME VARCHAR(30),PROGNAME VARCHAR(12),PROGUSER VARCHAR(30),CONTEXT VARCHAR(40),ITEMVAL "
    "VARCHAR(4000),UNIQUE(HOSTNAME,PROGNAME,PROGUSER,CONTEXT))",
    "CREATE TABLE IF NOT EXISTS %s(ID INT UNSIGNED NOT NULL auto_increment PRIMARY KEY,TIME DATETIME DEFAULT "
    "'2000-01-01',TSUTC BIGINT DEFAULT 0,RECTYP CHAR(4),STAT VARCHAR(20),EvID SMALLINT unsigned,EvSYM VARCHAR(64),"
    "TABNAME VARCHAR(40),RecID INT UNSIGNED DEFAULT 0,SAMPLE INT UNSIGNED,SAMPLERATE INT UNSIGNED,UC FLOAT,FREQUENCY "
    "FLOAT,TAGGED SMALLINT DEFAULT 0,CAUSE CHAR(2),CMT VARCHAR(50),DURATION INT UNSIGNED DEFAULT 0,KELVANO INT "
    "UNSIGNED DEFAULT 0,DEPTH FLOAT DEFAULT 0,UNIQUE(TABNAME,RECID))",
    "CREATE TABLE IF NOT EXISTS %s(ID INT UNSIGNED NOT NULL auto_increment PRIMARY KEY,TIME DATETIME DEFAULT "
    "'2000-01-01',TSUTC BIGINT DEFAULT 0,STOPDT DATETIME DEFAULT '2000-01-01',STOPTSUTC BIGINT DEFAULT 0,STAT "
    "VARCHAR(20),VERS CHAR(2),EvID INT UNSIGNED,STOPEvID INT UNSIGNED,EvSYM VARCHAR(12),UC FLOAT,EvVAL float,EvVAL1 "
    "float DEFAULT 0,TAGGED SMALLINT DEFAULT 0,CAUSE CHAR(2),CMT VARCHAR(50),RECAB CHAR(1),STATUS INT UNSIGNED DEFAULT "
    "0,UNIQUE(TSUTC,STAT,EVSYM))",
    "CREATE TABLE IF NOT EXISTS %s(ID INT UNSIGNED NOT NULL auto_increment PRIMARY KEY,TIME DATETIME DEFAULT "
    "'2000-01-01',STAT VARCHAR(20) NOT NULL,KW INT UNSIGNED,STATTYPE VARCHAR(10)%s,UNIQUE(STAT,KW))",
    "CREATE TABLE IF NOT EXISTS %s(ID INT UNSIGNED NOT NULL auto_increment PRIMARY KEY,TIME DATETIME DEFAULT "
    "'2000-01-01',STAT VARCHAR(20) NOT NULL,KW INT UNSIGNED,STATTYPE VARCHAR(10)%s,UNIQUE(STAT,KW))",
    "CREATE TABLE IF NOT EXISTS %s(ID INT UNSIGNED NOT NULL auto_increment PRIMARY KEY,TIME DATETIME DEFAULT "
    "'2000-01-01',STAT VARCHAR(20) NOT NULL,MONNUM INT DEFAULT 0,SYMBOL VARCHAR(20) NOT NULL,INTNUM INT,BB float,AA1 "
    "float,AA2 float,YMIN float,YMAX float,UNIQUE(STAT,MONNUM,SYMBOL))",
    "CREATE TABLE IF NOT EXISTS %s(ID INT UNSIGNED NOT NULL auto_increment PRIMARY KEY,STAT VARCHAR(20) NOT NULL,BUSBAR "
    "TINYINT DEFAULT 0,CH_ID VARCHAR(64),PH CHAR(2),CCBM VARCHAR(64),SYMBOL VARCHAR(20) NOT NULL,MAINID INT NOT NULL,"
    "UNIQUE(STAT,BUSBAR,CH_ID,PH,CCBM))",
    "CREATE TABLE IF NOT EXISTS %s(ID INT UNSIGNED NOT NULL auto_increment PRIMARY KEY,STAT VARCHAR(20) NOT NULL,CSVID "
    "VARCHAR(20) NOT NULL,FLDTYP VARCHAR(20) NOT NULL,FLDFORM VARCHAR(20) NOT NULL,BASEFACT float,SYMBOL VARCHAR(20) NOT "
    "NULL,MAINID INT NOT NULL,UNIQUE(STAT,CSVID,SYMBOL))",
    "CREATE TABLE IF NOT EXISTS %s(ID INT UNSIGNED NOT NULL auto_increment PRIMARY KEY,STAT VARCHAR(20),LONGI DOUBLE,"
    "LATI DOUBLE,ADDRESS VARCHAR(50),UNIQUE(STAT))",
    "CREATE TABLE IF NOT EXISTS %s(ID INT UNSIGNED NOT NULL auto_increment PRIMARY KEY,TIME DATETIME DEFAULT "
    "'2000-01-01',TSUTC BIGINT DEFAULT 0,STATUS TINYINT DEFAULT 0,HOSTNAME VARCHAR(30),PROGNAME VARCHAR(12),PROGUSER "
    "VARCHAR(30),STAT VARCHAR(20),SEVERITY SMALLINT unsigned DEFAULT 0,MSGID SMALLINT unsigned DEFAULT 0,ENTRY "
    "VARCHAR(200),UNIQUE(TSUTC,STAT,PROGNAME,MSGID))",
    "CREATE TABLE IF NOT EXISTS %s(ID INT UNSIGNED NOT NULL auto_increment PRIMARY KEY,TIME DATETIME DEFAULT "
    "'2000-01-01',PROGUSER VARCHAR(30),STAT VARCHAR(20),MSGID SMALLINT unsigned DEFAULT 0,UNIQUE(PROGUSER,STAT,MSGID))",
    "CREATE TABLE IF NOT EXISTS %s(ID INT UNSIGNED NOT NULL auto_increment PRIMARY KEY,TIME DATETIME DEFAULT "
    "'2000-01-01',TSUTC BIGINT DEFAULT 0,STAT VARCHAR(12),BINOLD SMALLINT unsigned,BINNEW SMALLINT unsigned,"
    "UNIQUE(TSUTC,STAT))",
    "CREATE TABLE IF NOT EXISTS %s(ID BIGINT NOT NULL auto_increment PRIMARY KEY,STAT VARCHAR(12) NOT NULL,BINNUM "
    "SMALLINT unsigned,MSGVISI enum('0','1'),MSGONLN enum('0','1'),MSGCOL INT DEFAULT 0,MSGSYM VARCHAR(10),MSGTXT "
    "VARCHAR(30),MSGPAS VARCHAR(12),MSGACT VARCHAR(12),UNIQUE(STAT,BINNUM))",
    "CREATE TABLE IF NOT EXISTS %s(ID BIGINT NOT NULL auto_increment PRIMARY KEY,TIME DATETIME DEFAULT '2000-01-01',"
    "TSUTC BIGINT DEFAULT 0,STAT VARCHAR(12),MvHWID CHAR(2),VERS VARCHAR(12),FILENAME VARCHAR(30)%s,"
    "UNIQUE(TIME,STAT,MvHWID))",
};

// Each piece brings its own leading comma, so it can follow the text before it directly.
// GetCreateEvent picks by position, 0 to 7, so a column put in the middle shifts the numbers of
// those behind it.
constexpr std::array<std::string_view, 8> CEventMySQL = {
    ",HDL INT UNSIGNED", ",HDLID INT UNSIGNED", ",TIME DATETIME DEFAULT '2000-01-01'", ",TSUTC BIGINT DEFAULT 0",
    ",EvID SMALLINT unsigned", ",EvSym VARCHAR(20)", ",EvVAL FLOAT", ",EvPAT INT UNSIGNED"};

// Same form as above, with positions 0 to 10 for GetCreateNovaEvt.
constexpr std::array<std::string_view, 11> CNovaEvtMySQL = {
    ",TIME DATETIME DEFAULT '2000-01-01'", ",TSUTC BIGINT DEFAULT 0", ",EvID INT UNSIGNED", ",EvSym VARCHAR(20)",
    ",EvVAL FLOAT", ",EvVAL1 FLOAT", ",EvVal2 FLOAT", ",EvDura FLOAT", ",EvPar INT UNSIGNED", ",Phases INT UNSIGNED",
    ",Status INT UNSIGNED"};

} // namespace

using sqldetail::Entry;

std::string TSQLMySQL::GetCreateEvent(int32_t Idx) const { return Entry(CEventMySQL, Idx); }
std::string TSQLMySQL::GetCreateNovaEvt(int32_t Idx) const { return Entry(CNovaEvtMySQL, Idx); }

// Generated columns of a system table (complete values, current harmonics, configuration).
std::string TSQLMySQL::SysTblExtraCols(TTblTypeInfo Idx) const
{
    // These three types are the ones whose template has a second "%s". GetCreateSysTbl tests for
    // the same three, so a further table with generated columns needs a change in both methods and
    // in its template.
    switch (Idx) {
    case tyENReport: return RTTICompleteCreate();
    case tyCurrSpect: return RTTICurrHarmCreate();
    case tyConfig: return GetCreateConfig();
    default: return {};
    }
}

std::string TSQLMySQL::GetCreateSysTbl(TTblTypeInfo Idx) const
{
    std::string r;
    // The type is the index into both the name table and the templates, so the order of the
    // templates must follow the enum.
    if (static_cast<size_t>(Idx) < CSysTblMySQL.size()) {
        const std::string name(CMvSysTblName[Idx]);
        const std::string tpl(CSysTblMySQL[Idx]);
        // A template with two "%s" needs two arguments; given one, fmt would throw.
        r = (Idx == tyENReport || Idx == tyCurrSpect || Idx == tyConfig) ? fmt::sprintf(tpl, name, SysTblExtraCols(Idx))
                                                                         : fmt::sprintf(tpl, name);
    }
    // the configuration keeps the texts users type (station, plant, city, device): every letter
    if (Idx == tyConfig && FIsMariaDB)
        return r + " ENGINE=" + (FGlobal.InnoDB ? "InnoDB" : "MYISAM") + " DEFAULT CHARSET=utf8mb4";
    // Which tables get the flag follows from the order of the enum: types up to tyMsgSetup do,
    // later ones don't. The place of a new type therefore matters.
    return r + MyISAMEngine(Idx <= tyMsgSetup);
}

// Makes one column per enum value, in enum order, apart from the values that stand for a row of
// harmonics. GeneSysTbls doesn't add columns to a configuration table that exists, so a new enum
// value reaches new tables alone.
std::string TSQLMySQL::GetCreateConfig() const
{
    std::string r;
    // Format texts that take the column name first; the text type takes its width as well.
    const std::string txt = GetCreateSQLTyp(sqlVarChar), uns = GetCreateSQLTyp(sqlInt), sgl = GetCreateSQLTyp(sqlSingle);
    // Starts at 1, so the first enum value gets no column.
    for (size_t i = 1; i < EnumCount<TMorvaneCtx>; ++i) {
        const auto c = static_cast<TMorvaneCtx>(i);
        const std::string n = GetMorvaneCtxNam(c);
        switch (c) {
        case scsernum: case scstation: case scgroupname: case scplant: case scfield: case scdevice: case scstreet:
        case scstreetno: case sczip: case sccity: case scananame: case scanaunit: case scgps: case scfactoryIdent:
        case scfactoryDesig:
            r += fmt::sprintf(txt, n, 40);
            break;
        case scsngHour: case scminute: case scnetz: case scnxs: case scmxm: case scnmax: case scityp:
            r += fmt::sprintf(uns, n);
            break;
        case scthn:
            // Gives 49 columns, from name_2 to name_50.
            for (int h = 2; h <= 50; ++h) r += fmt::sprintf(sgl, n + "_" + std::to_string(h));
            break;
        case screcorr: case scimcorr:
            // Four columns here: name_1, name_3, name_5 and name_7.
            for (int h : {1, 3, 5, 7}) r += fmt::sprintf(sgl, n + "_" + std::to_string(h));
            break;
        // An enum value not listed above becomes a single-precision column, so a new text or
        // whole-number value must be added to its case.
        default: r += fmt::sprintf(sgl, n); break;
        }
    }
    return r;
}

std::string TSQLMySQL::GetCrtIdxSysTbl(TTblTypeInfo Typ) const
{
    // The empty text serves GeneSysTbls as the test for "this table has no time indexes".
    if (Typ != tyRecord && Typ != tyAllEvt && Typ != tyOperDiary && Typ != tyMsgFile) return {};
    return GetCrtIdxFldSet(std::string(CMvSysTblName[Typ]), {flTime, flTSUTC});
}

std::string TSQLMySQL::SetAcknowledge(bool NewItm, const std::string& HostNam, const std::string& PrgNam,
                                      const std::string& UsrNam, const std::string& Context,
                                      const std::string& ItmVal) const
{
    // Without the user in the condition, an update changes the rows of all users that match host,
    // program and context. An insert stores the user all the same.
    return Acknowledge(NewItm, false, HostNam, PrgNam, UsrNam, Context, ItmVal);
}

std::string TSQLMySQL::SetAcknowledgeUsr(bool NewItm, const std::string& HostNam, const std::string& PrgNam,
                                         const std::string& UsrNam, const std::string& Context,
                                         const std::string& ItmVal) const
{
    // Here the user is part of the condition, so an update meets one row at most.
    return Acknowledge(NewItm, true, HostNam, PrgNam, UsrNam, Context, ItmVal);
}

std::string TSQLMySQL::Acknowledge(bool NewItm, bool withUser, const std::string& HostNam, const std::string& PrgNam,
                                   const std::string& UsrNam, const std::string& Context,
                                   const std::string& ItmVal) const
{
    const std::string tbl(CMvSysTblName[tyAcknowledge]);
    const std::string now = DTToSQLStr(TM.Now());
    // Cut to the column widths of the CREATE text before either branch uses them. A host of 35
    // characters is stored as its first 30, and a later update looks for the same 30.
    const std::string host = Utf8Left(HostNam, 30), prog = ChkProgNam(PrgNam), user = Utf8Left(UsrNam, 30),
                      ctx = Utf8Left(Context, 40), val = GetItmVal(ItmVal);
    // The values follow the column order of the table: ID, TIME, HOSTNAME, PROGNAME, PROGUSER,
    // CONTEXT, ITEMVAL.
    if (NewItm)
        return "INSERT INTO " + tbl + " VALUES(" + GetInsSequence(tyAcknowledge) + now + "," + QuotedStr(host) + "," +
               QuotedStr(prog) + "," + QuotedStr(user) + "," + QuotedStr(ctx) + "," + QuotedStr(val) + ")";
    std::string where = GetCompareStr(flHostName, host) + " " + OpAnd() + " " + GetCompareStr(flProgName, prog) + " " +
                        OpAnd() + " ";
    if (withUser) where += GetCompareStr(flProgUser, user) + " " + OpAnd() + " ";
    where += GetCompareStr(flContext, ctx);
    // The time is renewed even if the value stays the same. If no row matches, the statement
    // changes nothing and doesn't insert.
    return "UPDATE " + tbl + " SET " + GetStdFldNam(flTime) + "=" + now + "," + GetEqualStr(flItemVal, val) +
           " WHERE " + where;
}

// Runs the text up to its first ";". The error text keeps letters, digits, "_" and blanks.
bool TSQLMySQL::GeneSysExec(TSQLQuery& UniQry, const std::string& Cmd, std::string& ErrMsg) const
{
    const size_t semi = Cmd.find(';');
    // Without a ";" semi is npos and substr takes the whole text.
    const std::string stmt = Cmd.substr(0, semi);
    try {
        UniQry.ExecSQL(stmt);
        return true;
    } catch (const std::exception& e) {
        // The part behind the ";" was not run; it goes into the message to show what is still
        // outstanding.
        const std::string rest = semi == std::string::npos ? std::string() : Cmd.substr(semi + 1);
        ErrMsg = fmt::format("{}:SysSetup -> {}", "EXCEPT", ReplaceASCIISet(std::string(e.what()) + ":" + rest));
        return false;
    }
}

bool TSQLMySQL::ReviseConfigCharset(TSQLQuery& UniQry, std::string& ErrMsg) const
{
    // Nothing to do on other servers, which counts as success.
    if (!FIsMariaDB) return true;
    const std::string name(CMvSysTblName[tyConfig]);
    try {
        // Counts text columns still in another character set. Columns of numbers and dates have
        // NULL there and don't count.
        UniQry.Open("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME=" +
                    QuotedStr(name) + " AND CHARACTER_SET_NAME IS NOT NULL AND CHARACTER_SET_NAME<>'utf8mb4'");
        int64_t older = 0;
        // No row, an unreadable count and zero all mean that there is nothing to convert. After
        // one conversion the count is zero, so the table isn't rebuilt at each start.
        if (UniQry.Eof() || !TryStrToInt64(Trim(UniQry.FieldAsString(0)), older) || older == 0) return true;
    } catch (const std::exception& e) {
        ErrMsg = fmt::format("{}:SysSetup -> {}", "EXCEPT", ReplaceASCIISet(e.what()));
        return false;
    }
    // Written before the ALTER runs, so the line also appears when the conversion fails.
    WriteLogFile("SQL: configuration table " + name + " converted to utf8mb4");
    // CONVERT TO changes the existing columns and their contents; setting just the table's default
    // would affect columns added later.
    return GeneSysExec(UniQry, "ALTER TABLE " + name + " CONVERT TO CHARACTER SET utf8mb4", ErrMsg);
}

namespace {

// Two programs that start on a new database at once would both make the system tables: one fails
// on a table the other made meanwhile, or on the other's acknowledge row. The set-up is one
// program's at a time through the server's own lock of the database (MariaDB/MySQL: GET_LOCK,
// whose names are the server's, keyed by the database's name; PostgreSQL: an advisory lock of the
// session, which is the database's), taken only when a table is missing; the one that waited
// reads the table list again and makes only what is still missing. The server drops the lock with
// a connection that goes away. Other servers have no such lock here.
class TSysTblSetupLock {
public:
    // Nothing is locked yet. Qry must outlive this object and stay on the same connection, because
    // both kinds of lock belong to the session that took them.
    TSysTblSetupLock(TSQLQuery& Qry, bool Maria, bool Pg) : FQry(Qry), FMaria(Maria), FPg(Pg) {}
    // Gives the lock back if Take got it. Exceptions are caught here because one that leaves a
    // destructor ends the program.
    ~TSysTblSetupLock()
    {
        if (FFree.empty()) return;
        try {
            FQry.Open(FFree);
        } catch (const std::exception& e) {
            WriteLogFile(std::string("SQL: lock of the system tables' set-up not given back: ") + e.what());
        }
    }
    // A copy would release the same lock a second time.
    TSysTblSetupLock(const TSysTblSetupLock&) = delete;
    TSysTblSetupLock& operator=(const TSysTblSetupLock&) = delete;

    // True when held (or when the server has no such lock); false with ErrMsg when another program
    // still sets the database up after WaitS seconds.
    bool Take(int32_t WaitS, std::string& ErrMsg)
    {
        if (!FMaria && !FPg) return true;
        if (FMaria) {
            FQry.Open("SELECT DATABASE()");
            const std::string db = FQry.Eof() ? std::string() : Trim(FQry.FieldAsString(0));
            std::string name = "mvsystables." + db;
            // MySQL allows 64 characters for a lock name. The prefix has 12, so a database name of
            // up to 52 is used as it is; a longer one is replaced by 52 characters of its digest,
            // which again makes 64.
            if (name.size() > 64) name = "mvsystables." + SQLDigestHex(db).substr(0, 52);
            // The server does the waiting here, up to WaitS seconds.
            FQry.Open(fmt::format("SELECT GET_LOCK('{}',{})", name, WaitS));
            // GET_LOCK gives 1 when the lock is held, 0 after the time is up and NULL on an error.
            // Just the 1 sets FFree, so the destructor releases nothing that wasn't taken.
            if (!FQry.Eof() && Trim(FQry.FieldAsString(0)) == "1") FFree = "SELECT RELEASE_LOCK('" + name + "')";
        } else {
            // The advisory lock needs a number that is the same in all programs. 15 hex digits are
            // 60 bits, which fit a signed 64-bit integer as a positive value; 16 digits might not.
            const std::string key = std::to_string(static_cast<int64_t>(
                std::stoull(SQLDigestHex("mvsystables").substr(0, 15), nullptr, 16)));
            // The steady clock keeps the waiting time right even if the system time is changed
            // meanwhile.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(WaitS);
            for (;;) {
                // This call answers at once instead of waiting, hence the loop with pauses of 50
                // ms.
                FQry.Open("SELECT pg_try_advisory_lock(" + key + ")");
                const std::string got = FQry.Eof() ? std::string() : Trim(FQry.FieldAsString(0));
                // A boolean can arrive as 1, t or true, depending on how it is turned into text.
                if (got == "1" || SameTextAZ(got, "t") || SameTextAZ(got, "true")) {
                    FFree = "SELECT pg_advisory_unlock(" + key + ")";
                    break;
                }
                // Tested after the attempt, so even a WaitS of 0 gets one try.
                if (std::chrono::steady_clock::now() >= end) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        if (!FFree.empty()) return true;
        ErrMsg = fmt::format("SysSetup -> another program still sets the database up after {} s", WaitS);
        return false;
    }

private:
    TSQLQuery& FQry;
    bool FMaria, FPg;
    // The statement that releases the lock; empty means that no lock is held.
    std::string FFree;
};

}  // namespace

namespace {

// One index is made for each of these columns. They must be the fields that GetCrtIdxSysTbl names,
// since GeneSysTbls asks that method whether a table has time indexes and takes the columns from
// here.
constexpr TStdFld CSysTblIdxFlds[] = {flTime, flTSUTC};

// What a complete set-up holds besides its tables, as the server tells it: the names of the
// indexes of the tables that carry time indexes (lower case; a unique key that leads with the
// same column is no time index), and the revision row.
struct TSysTblPieces {
    std::set<std::string> Indexed;
    // Stays false as long as the acknowledgement table doesn't exist.
    bool Revision = false;
};

// The name of the index a statement "CREATE INDEX name ON ..." makes, in lower case.
std::string SysTblIdxName(const std::string& Stmt)
{
    constexpr std::string_view head = "CREATE INDEX ";
    const size_t on = Stmt.find(" ON ");
    // "CREATE INDEX X1 ON T(TIME)" has " ON " at 15 and a head of 13 characters, so two characters
    // remain and the result is "x1". A text of another form gives an empty name, which GeneSysTbls
    // then takes for a missing index.
    if (!Stmt.starts_with(head) || on == std::string::npos) return {};
    return LowerCaseAZ(Stmt.substr(head.size(), on - head.size()));
}

TSysTblPieces ReadSysTblPieces(TSQLQuery& Qry, const TSQLMySQL& D, const std::vector<std::string>& IdxTbls, bool HaveAck)
{
    TSysTblPieces r;
    std::string in;
    // Builds the quoted list for IN, such as 'a','b'. An empty list skips the query, because "IN
    // ()" is a syntax error.
    for (const std::string& t : IdxTbls) in += (in.empty() ? "" : ",") + D.QuotedStr(LowerCaseAZ(t));
    if (!in.empty()) {
        // STATISTICS has a row for each column of an index, hence DISTINCT. Both forms look at the
        // current database or schema alone, as others on the server may have tables of the same
        // names.
        Qry.Open(D.IsMySQL() ? "SELECT DISTINCT INDEX_NAME FROM information_schema.STATISTICS WHERE "
                               "TABLE_SCHEMA=DATABASE() AND TABLE_NAME IN (" + in + ")"
                             : "SELECT indexname FROM pg_indexes WHERE schemaname=current_schema() AND tablename IN (" + in + ")");
        for (; !Qry.Eof(); Qry.Next()) r.Indexed.insert(LowerCaseAZ(Trim(Qry.FieldAsString(0))));
    }
    // Asking a table that doesn't exist would raise an error, so the caller says whether it is
    // there.
    if (HaveAck) {
        Qry.Open("SELECT COUNT(*) FROM " + std::string(CMvSysTblName[tyAcknowledge]) +
                 " WHERE CONTEXT='SQLRevision' AND PROGNAME='RuZezir'");
        int64_t n = 0;
        r.Revision = !Qry.Eof() && TryStrToInt64(Trim(Qry.FieldAsString(0)), n) && n > 0;
    }
    return r;
}

}  // namespace

// A set-up stopped midway (a program killed, a connection lost) leaves tables without their time
// indexes or the revision row, and every table there: what a complete set-up has is looked at
// each time on the servers with the set-up's lock, and what is missing is made under the lock, as
// missing tables are.
bool TSQLMySQL::GeneSysTbls(TSQLQuery& UniQry, std::string& ErrMsg)
{
    ErrMsg.clear();
    bool result = true;
    // The set is the full range less what this program doesn't use; a table excluded here is
    // neither made nor counted as missing.
    TTblTypeInfoSet types = TTblTypeInfoSet::Range(tyData, tyConfig);
    types.Exclude(tyComtrade);
    types.Exclude(tyCSVSetup);
    if (!FGlobal.TrendLn) types.Exclude(tyTrendLn);
    if (!FGlobal.MessageFile) {
        types.Exclude(tyMsgFile);
        types.Exclude(tyMsgSetup);
    }
    // These are the servers for which ReadSysTblPieces has a catalogue query. Elsewhere a table
    // that exists is taken as finished.
    const bool look = IsMySQL() || IsPostgre();
    // Looks in the table list held in memory, not on the server. The list must therefore be read
    // again after waiting and extended after each CREATE.
    auto has = [&](TTblTypeInfo t) { return GetTblIdxOf(std::string(CMvSysTblName[t])) >= 0; };
    TSysTblPieces pieces;
    // Asks for indexes just of tables that exist and are meant to have them.
    auto readPieces = [&] {
        std::vector<std::string> idxTbls;
        for (TTblTypeInfo t : types)
            if (!GetCrtIdxSysTbl(t).empty() && has(t)) idxTbls.emplace_back(CMvSysTblName[t]);
        pieces = ReadSysTblPieces(UniQry, *this, idxTbls, has(tyAcknowledge));
    };
    auto indexed = [&](TTblTypeInfo t, TStdFld f) {
        // The expected name is taken from the very statement that would create the index, so check
        // and creation can't drift apart.
        return pieces.Indexed.count(SysTblIdxName(GetCrtIdxFldSet(std::string(CMvSysTblName[t]), {f}))) > 0;
    };
    auto complete = [&] {
        for (TTblTypeInfo t : types) {
            if (!has(t)) return false;
            if (look && !GetCrtIdxSysTbl(t).empty())
                for (TStdFld f : CSysTblIdxFlds)
                    if (!indexed(t, f)) return false;
        }
        return !look || pieces.Revision;
    };
    // Lives until the method returns, so the lock is given back on every way out and after the
    // last statement. The object itself takes nothing until Take is called.
    TSysTblSetupLock lock(UniQry, IsMySQL(), IsPostgre());
    try {
        bool all = true;
        for (TTblTypeInfo t : types) all = all && has(t);
        // With a table missing the set-up is incomplete anyway, so the catalogue is not read yet.
        // On a complete database the start ends with these reads and takes no lock.
        if (look && all) readPieces();
        if (!complete()) {
            // Waits up to 60 seconds; on failure Take has already filled ErrMsg.
            if (!lock.Take(60, ErrMsg)) return false;
            // what another program made while this one waited
            if (look) {
                // The table list has to be renewed first, because readPieces decides by it which
                // tables to ask about.
                GetTblNames(UniQry);
                readPieces();
            }
        }
    } catch (const std::exception& e) {
        ErrMsg = fmt::format("{}:SysSetup -> {}", "EXCEPT", ReplaceASCIISet(e.what()));
        return false;
    }
    for (TTblTypeInfo t : types) {
        const std::string name(CMvSysTblName[t]);
        // Kept in a variable because AddTblName below changes the answer of has(t), while the
        // revision row and the indexes still need to know that the table is new.
        const bool made = !has(t);
        if (!made) {
            // An older table may still have another character set; a new one gets utf8mb4 from its
            // CREATE text on MariaDB.
            if (t == tyConfig && !ReviseConfigCharset(UniQry, ErrMsg)) return false;
        } else {
            // A table that can't be made ends the set-up, since the following steps work on it.
            if (!GeneSysExec(UniQry, GetCreateSysTbl(t), ErrMsg)) return false;
            AddTblName(name);
            if (!ChkSequenceExists(name)) {
                // A failure here doesn't return at once, but it keeps the revision row and the
                // indexes from being made and ends the loop at the check below.
                if (!GeneSysExec(UniQry, GetSequenceCreate(name), ErrMsg)) result = false;
                AddSequence(GetSequenceNam(name));
            }
        }
        // The row is written with a new table, or on servers that are looked at when it is
        // missing. Its value is the build number, but the check asks just whether a row exists, so
        // a later build leaves it unchanged.
        if (t == tyAcknowledge && result && (made || (look && !pieces.Revision)))
            result = GeneSysExec(UniQry,
                                 SetAcknowledgeUsr(true, FGlobal.HostNam, "RuZezir", "Morvane", "SQLRevision",
                                                   std::to_string(FGlobal.PrgVerNum.Build)),
                                 ErrMsg);
        std::string idx;
        if (!GetCrtIdxSysTbl(t).empty())
            for (TStdFld f : CSysTblIdxFlds)
                if (made || (look && !indexed(t, f))) idx += (idx.empty() ? "" : ";") + GetCrtIdxFldSet(name, {f});
        // GeneSysExec runs the first statement of the chain, then that one is cut off: "A;B" runs
        // A, leaves "B", runs B and ends empty. The first failure stops the loop, and ErrMsg then
        // names the statements still waiting.
        while (result && !idx.empty()) {
            result = GeneSysExec(UniQry, idx, ErrMsg);
            const size_t semi = idx.find(';');
            idx = semi == std::string::npos ? std::string() : idx.substr(semi + 1);
        }
        // Tables made so far stay. The next start finds them in the list and continues with what
        // is missing.
        if (!result) return false;
    }
    return result;
}

} // namespace mv
