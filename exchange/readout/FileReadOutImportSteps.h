// The steps of an import of a Nova file, one file each (FileReadOutImport.h holds what callers
// use): running the import's statements (FileReadOutImportSQL.cpp); the station's table names
// and their create statements (FileReadOutNovaTables.cpp); reading and classifying a file and
// converting its rows (FileReadOutImportConvert.cpp); what is left out and why, told in the result
// and the log (FileReadOutImportLeftOut.cpp); where the station's rows end
// (FileReadOutImportResume.cpp); what guards the station's tables before anything is read: its
// lock, the tables a stopped server left unsound, a twin name (FileReadOutImportGuard.cpp); and
// the import that writes the rows and marks (FileReadOutImport.cpp). Each step uses only those
// named before it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FileReadOutImport.h"

namespace mv {

class TSQLQuery;
class TDALoader;

// --- the import's statements ---

// A whole number the server answered in column Col (0 for NULL or no number).
int64_t ImportNum(TSQLQuery& Qry, int32_t Col);
// The statement that opens a transaction of several statements; none where the first statement
// opens one (Oracle). COMMIT and ROLLBACK close it everywhere.
std::string ImportTransStart();
// Runs Work in one transaction: committed when it ends, rolled back when it raises.
void InImportTransaction(TSQLQuery& Qry, const std::function<void()>& Work);
// Rolls back the open transaction; a connection that is gone took it with it.
void RollBackQuietly(TSQLQuery& Qry);
// Feeds a converted text (the file FN, or Mem when it is kept in memory) to the bulk loader.
void RunImportLoader(TDALoader& Bulk, const std::string& FN, const std::string& Mem);
// A server's message on one line of the log.
std::string ImportOneLine(std::string_view Text);

// --- the station's tables ---

// A column of a create statement (", name type").
std::string NovaColumn(TMvValTyp Typ, const std::string& Name);
// The text refusing a file of a station whose tables would get names longer than the server takes
// (any of them, whatever the file's kind); empty when every table of the station fits.
std::string NamesTooLong(const std::string& FN, const TNovaImport& Imp);

// --- what is left out and why ---

// The data points of an interval file that got no column, named in the result and the log.
void TellNotStored(const std::vector<TTblStrc>& Data, const std::vector<std::string>& Dbl, int32_t MaxCols,
                   TNovaImportResult& Out);
// A file that ends inside its records: the records it holds go in, and the result names the file.
void TellCut(const std::string& FN, const std::string& Why, TNovaImportResult& Out);
// An oscillogram's recording whose first sample has the stamp First (UTC) stored before.
void TellRecordingStored(const std::string& FN, int64_t First, int32_t Samples, TNovaImportResult& Out);
// What a file left out, each cause with how many, from when to when and why, and what of it was
// stored before; those not newer than the stored rows looked up in Tbl (Events: an event file's).
void TellLeftOut(TSQLQuery& Qry, const std::string& Tbl, const std::string& FN, bool Events, TNovaImportResult& Out);

// --- where the station's rows end ---

// The station's tables an import of a kind of file uses, and which of them exist.
struct TImportTables {
    std::string Tbl;     // the data or event table
    std::string RecCTbl; // the harmonic table
    std::string OwnTbl;  // the marks of the harmonic rows' writers (interval files with harmonics)
    bool Have = false, HaveRecC = false, HaveOwn = false;
    bool WithRecC = false;  // the import writes harmonic rows
};
// The tables of the import of FN's kind and class, as SQLSyntax's table list knows them.
TImportTables ImportTablesOf(const TNovaImport& Imp, TNovaFileKind Kind, TDataClass Cls);
// Reads where the station's rows end into St (tables brought up to date on the way: the RecID
// index, the marks' stamps, marks made again that do not hold).
void ReadWhereRowsEnd(TSQLQuery& Qry, const TNovaImport& Imp, TNovaFileKind Kind, TDataClass Cls, TImportTables& T,
                      TNovaResume& St);
// The marks' table of an earlier version has no stamps: it gets the column (0: not known yet).
void EnsureRecCOwnerStamps(TSQLQuery& Qry, const std::string& OwnTbl);
// A mark's stamp is its first record's, taken once the record is there.
void StampRecCOwner(TSQLQuery& Qry, const std::string& RecCTbl, const std::string& OwnTbl, uint32_t ID);

// --- what guards the station's tables ---

// The station's tables an import of the kind writes or reads where its rows end from (the harmonic
// rows' marks are told by every interval table of the station), those that exist (SQLSyntax's table list).
std::vector<std::string> ImportTables(const TNovaImport& Imp, TNovaFileKind Kind, TDataClass Cls);
// Checks the MyISAM tables a stopped server may have left unsound and repairs them; raises
// ESQLError for a table the repair cannot mend. True when a table was repaired.
bool RepairCrashedTables(TSQLQuery& Qry, const std::vector<std::string>& Tbls);
// Another station whose rows of all events carry the same name as StatID's, by the event tables
// that hold rows; empty when none.
std::string AllEvtNameTwin(TSQLQuery& Qry, const std::string& StatID);

// One import of a station at a time, on every connection: two imports that read where the
// station's rows end at once number their rows alike (the harmonic table is the station's, shared
// by all its classes). The server's own named lock of the database and the station is held from
// before anything is read until the import ends; the server drops it with a connection that goes
// away. Only the same station of the same database waits: not the same station ID in another
// database of the server, nor another station.
// MariaDB/MySQL: GET_LOCK, whose names are the server's: the database's name and the station's
// (their SHA-256 digest where they are longer than the 64 characters MySQL takes). PostgreSQL: a
// session's advisory lock, which is the database's, keyed by 64 bits of the station's digest.
// Other servers have no lock here.
class TStationImportLock {
public:
    TStationImportLock(TSQLQuery& Qry, const std::string& StatID) : FQry(Qry), FStat(StatID) {}
    // A lock of another name than a station's (Key, no station ID: they are identifiers), named
    // What in the texts ("... of database >D<" follows).
    TStationImportLock(TSQLQuery& Qry, const std::string& Key, std::string What)
        : FQry(Qry), FStat(Key), FWhat(std::move(What))
    {
    }
    ~TStationImportLock();
    TStationImportLock(const TStationImportLock&) = delete;
    TStationImportLock& operator=(const TStationImportLock&) = delete;

    // Takes the lock, waiting up to WaitMs while another connection holds it; false when it
    // still does then. Errors of the server raise ESQLError.
    bool Take(int32_t WaitMs);
    // "station >X< of database >D<"
    std::string What() const;
    // What ended the import while the lock was held, for the log when the lock cannot be given back.
    void Lost(const std::string& Why) { FLost = Why; }

private:
    // The lock's statements for the station in the connection's database; false without a lock.
    bool Prepare();
    TSQLQuery& FQry;
    std::string FStat, FWhat, FDb, FTake, FFree, FLost;
    bool FHeld = false;
};

}  // namespace mv
