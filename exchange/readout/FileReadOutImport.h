// One Nova record or event file into the measurement database: the station's tables, the text of
// the file's rows for the dialect in SQLSyntax (converted behind the rows already stored), and the
// import through a connection, statement by statement or through the bulk loader (the rows of an
// interval file loaded while they are converted).
//
// Tables of a station: "vn" + station ID + "_" + class + "_" + handle (5 hex digits); the station
// ID must be a plain identifier, a file for any other station ID is refused, and so is every file
// of a station any of whose tables would have a name longer than the server takes
// (SQLSyntax->GetMaxIdentLen).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FileReadOutEvtSQL.h"
#include "FileReadOutRecData.h"
#include "FileReadOutRecSQL.h"
#include "FileReadOutSource.h"
#include "MvMessClass.h"
#include "MvNovaStruct.h"

namespace mv {

class TSQLQuery;
class TDALoader;

// Name of a station's table of class Cls (split part Modul of a data table: "v1".."v7").
std::string NovaTblName(const std::string& StatID, TDataClass Cls, uint32_t Hdl, TmsModul Modul = ms0);

// CREATE TABLE and CREATE INDEX statements, separated by ";" (empty when a name is refused).
std::string NovaSyncCreate(const std::string& Tbl, const std::vector<TTblStrc>& DataLst, TmsModul Modul,
                           int32_t MaxCols);
std::string NovaRecCCreate(const std::string& Tbl);
std::string NovaRecABCreate(const std::string& Tbl, const std::vector<TTblStrc>& DataLst, bool RecB);
std::string NovaEvtCreate(const std::string& Tbl);
// The table beside a station's harmonic table that tells which class wrote which of its rows:
// rows ID (the first RecID an import of the class may give), Cls (the class) and TS (the UTC stamp
// of the record at that RecID, 0 until it is there); empty when a name is refused.
std::string NovaRecCOwnerTbl(const std::string& StatID, uint32_t Hdl);
std::string NovaRecCOwnerCreate(const std::string& Tbl);

// Where the station's rows end: the row numbers, the newest interval stamp, the newest event.
struct TNovaResume {
    uint32_t IdxHigh = 0;
    TMvTimeStamp MvTSHigh{0, 0};
    uint32_t RecC_ID = 1;     // the next harmonic row
    uint32_t RecC_RecID = 1;  // the next exceeding record
    // where the stored harmonic rows end, when stored records may still owe theirs
    bool RecCRedo = false;
    TRecCResume RecC;
    int32_t RecID = 0;  // the last recording of an oscillogram table
    // its stored samples: the first one's UTC stamp, how many, the lowest ID
    int64_t RecFirst = 0;
    uint32_t RecCount = 0;
    uint32_t RecLowID = 0;
    // The stored recording whose first sample has this UTC stamp, for a file not newer than the
    // table: its RecID (0: none) and its samples as above. Without it only the last recording is
    // known.
    struct TStoredRec {
        int32_t RecID = 0;
        uint32_t Count = 0;
        uint32_t LowID = 0;
    };
    std::function<TStoredRec(int64_t First)> FindRec;
    TMvTimeStamp EvtLast{0, 0};
    std::string EvtSym;
    std::vector<std::string> EvtSymsAtLast;  // the symbols of the stored events at EvtLast's stamp
    // where the station's rows of all events end, when stored events may still owe theirs
    bool AllRedo = false;
    TAllEvtResume AllEvt;
    mv_context_t MvCtx{};  // context of an earlier event file
    time_tz_t TmSet{};
};

// Batches of rows (with their companion rows) written through statements are committed in groups
// of this many, one transaction each: a stopped import leaves whole groups.
inline constexpr int32_t CNovaImportGroupBatches = 100;

struct TNovaImport {
    std::string StatID;
    uint32_t Hdl = 1;
    std::string WorkDir;  // the text files are written here
    TGetNovaPtr GetNovaPtr;
    std::string Firmware;
    int32_t MaxCols = 0;  // 0: the dialect's most columns
    bool RecCChk = true;
    // How long an import waits while another connection imports the same station (one at a
    // time); then it is refused.
    int32_t LockWaitMs = 300000;
    // Batches of statements one transaction holds (CNovaImportGroupBatches); a test of where a
    // stopped import leaves its groups takes few, so that a file of three groups stays small.
    int32_t GroupBatches = CNovaImportGroupBatches;
    std::vector<int64_t> RecLst;  // UTC times of known records, linked to dips near them
    // Interval rows handed on in pieces as they are made, instead of written to TextFN.
    TTextSink RowSink;
    // Interval rows and their harmonic rows handed on in batches, instead of written to files.
    TSyncBatchSink BatchSink;
    // The same for the events and their rows of all events.
    TEvtBatchSink EvtBatchSink;
};

enum TNovaFileKind : uint8_t { nfUnknown, nfInterval, nfOscillogram, nfEvents };

struct TNovaImportResult {
    TNovaFileKind Kind = nfUnknown;
    TDataClass Cls = mv_Dum;
    std::string Table;      // the data or event table
    std::string RecCTable;  // the harmonic rows of interval files
    std::string Create;     // statements that make the tables
    std::string TextFN;     // the rows: data, oscillogram or station events
    std::string RecCFN;     // harmonic rows
    std::string AllFN;      // rows of the table of all events
    std::string DirStr;     // the rows, when kept in memory
    std::string ConfigSQL;  // a new configuration row, when the file's differs from the stored one
    // data, oscillogram or event rows; after a failure the rows stored before it
    int32_t Rows = 0;
    // the records or events of the file not imported, those already stored among them
    int32_t Skipped = 0;
    // An interval or event file's records or events left out, by cause (with the set-back ones
    // the table decides on they add up to Skipped). Each cause is named in Res.Text and the log
    // with how many, from when to when and why; of those not newer than the stored rows only those
    // not stored (PassedNotStored, of the older ones): the others are the stored records or events
    // themselves, named apart as already stored.
    TRecsLeftOut LeftOut;
    int32_t PassedNotStored = 0;
    // an oscillogram's recording stored in part before (a table that cannot roll back): its stored
    // samples, this RecID, are removed before its rows go in again; 0: none
    int32_t ReplaceRecID = 0;
    int32_t HrmRecords = 0;
    int32_t AllRows = 0;
    std::string EvtReas;
    // Data points of an interval file that got no column (unknown to the dictionary, named
    // twice, beyond the table's columns): the file was imported in part, and Res.Text says so.
    std::vector<std::string> NotStored;
    // the configuration of a record file: the database's record and what it was made of
    bool HasConfig = false;
    TMvDBCtxRec Config;
    TMvTimeStamp ConfigTS{0, 0};
    // the stamp of the file's last record stored by the conversion (Rows > 0)
    TMvTimeStamp LastStored{0, 0};
    mv_context_t MvCtx{};
    time_tz_t TmSet{};
    envMan_usrDat_t UsrDat{};
    TReadResult Res;
};

// The kind of a file by the rule the record reader holds too: a record file's header (at 0) must
// read, and a file named as a record file must carry the class its name says; an event file
// carries its header behind its base frame. Binary-input files are of no kind here. For a file
// of no kind Res holds the reader's refusal.
TNovaFileKind NovaFileKind(const std::string& FN, TDataClass& Cls, TReadResult* Res = nullptr);

// Converts FN into SQL text behind State (which moves to the new end); the create statements are
// for tables that do not exist yet. False with Out.Res when the file or the station is refused;
// true with Out.NotStored and a text in Out.Res when data points could not be stored.
bool ConvertNovaFile(const std::string& FN, const TNovaImport& Imp, TNovaResume& State, TNovaImportResult& Out);

// The whole import through a connection: tables made when missing, the resume point read from
// them, the rows converted and run (through Bulk while the bulk loader setting is on and the text
// is in its form), and a configuration row for a file that stored rows recorded under another
// configuration than the one in force at its start (and, where the station has rows after it, the
// one in force before goes on behind its last record), whatever order the files come in. One import of a station at a time: while another connection imports the same station of
// the same database, the import waits for it up to Imp.LockWaitMs (and says so in the log), then
// it is refused. Errors of the server raise ESQLError; a refused file answers false with Out.Res.
bool ImportNovaFile(TSQLQuery& Qry, TDALoader* Bulk, const std::string& FN, const TNovaImport& Imp,
                    TNovaImportResult& Out);

// Runs statements separated by ";" (texts without quoted ";", such as the create statements).
void RunStatements(TSQLQuery& Qry, const std::string& Text);
// Runs a text of statements (each ending its line with ";") one by one, each sent ahead of its
// answer where the query can (ExecSQLAhead): a failure among them may be raised only by the next
// statement or WaitAhead, so a caller runs them in a transaction that its COMMIT ends.
void RunSQLText(TSQLQuery& Qry, const std::string& Text);
void RunSQLFile(TSQLQuery& Qry, const std::string& FN);

}  // namespace mv
