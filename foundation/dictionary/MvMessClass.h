// The measurement dictionary: what every measured quantity is called, in which unit, group and
// phase it lies, read once from the read-only SQLite file MappingDB.db and answered from memory.
//
//     auto nova = TMessClass::Create<TMessClassNova>(fn, mviU2, laDE);   // throws EMessDBError
//     TMessRec r;
//     if (nova->GetMessRec(0x01040023u, r)) ...                           // by device ID
//     auto events = TMessClass::Create<TMessClassNovaEvents>(fn, mviU2, laDE);
//     events->GetDesign("trgu1_uv_a");                                     // by symbol
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "MvEnumNames.h"
#include "MvNovaStructEnums.h"
#include "MvSet.h"
#include "MvTblName.h"
#include "SysFktsTypes.h"

struct sqlite3;
struct sqlite3_stmt;

namespace mv {

// Any failure of the database while a dictionary is loaded (file damaged or locked, not an
// SQLite file, a table or column missing).
class EMessDBError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Metadata of one quantity; a record that a look-up does not fill stays all empty.
struct TMessRec {
    std::string Short;   // symbol, lower-cased
    std::string Syno;    // symbol as written in the user's language
    std::string Unt;
    TMvValTyp ValTyp{};
    TMvValGrp ValGrp{};
    TEN50160Grp ENGrp{};
    TGridPhase Phase{};
    uint16_t DataCls = 0;  // data class; a set of classes (bit n for class n) in the export dictionary
    uint8_t HrmNum = 0;
    uint8_t FreeUse = 0;
    std::string UID;     // identifier in the data source, as text
    std::string Temp;    // raw grouping text
    std::string Design;  // designation in the user's language, else English

    void Clear() { *this = TMessRec{}; }

    // For a harmonic power of L1..L3 with order 2..50: the symbols of the voltage and current
    // harmonics and their angles it is made of.
    bool GetHrmPwrSyms(std::string& USym, std::string& ISym, std::string& UPSym, std::string& IPSym) const;
    std::string GetTDDFormula() const;
    bool Get4Pase(TGridPhase& Ph) const;
    bool Get3Pase(TGridPhase& Ph) const;
};

// One value group.
struct TMvGrpRec {
    TMainGrp MGrp{};
    TMvValGrp VGrp{};
    std::string grpText;
};

// One device parameter of an MVI-K variant.
struct TMvParaRec {
    std::string Short;  // context name as stored
    TMorvaneCtx Ctx{};
    std::string Cmd;    // device command; two joined by "," for the variants that have two
};

// One event of the Tornet devices.
struct TDaZudezRec {
    std::string Short;
    bool Stop = false;
    TGridPhase Phase{};
    TMvEvtGrp EvtGrp{};
};

// A text with a number attached, as the key lists of the dictionaries hand them out.
struct TKeyItem {
    std::string Text;
    uint64_t Obj = 0;
    bool operator==(const TKeyItem&) const = default;
};
using TKeyLst = std::vector<TKeyItem>;

// Look-ups that a borrower of a dictionary is handed (a function bound to its object).
using TGetNovaPtr = std::function<bool(void* Sender, uint32_t ID, TMessRec& Rec)>;
using TGetMvMessPtr = std::function<bool(void* Sender, uint32_t ID, TVirtuVer VV, TMessRec& Rec)>;
using TGetMvParaPtr = std::function<bool(void* Sender, const std::string& Ctx, TVirtuVer VV, TMvParaRec& PR)>;
using TGetTornetSubsti = std::function<std::string(const std::string& Struc, const std::string& Sym)>;
using TGetEventPtr = std::function<bool(uint16_t ID, TDaZudezRec& ER)>;
using TGetModBusPtr = std::function<bool(void* Sender, const std::string& ID, TMessRec& Rec)>;
using TGetMeasureRec = std::function<bool(void* Sender, const std::string& Sym, TMessRec& Rec)>;

// The URI that opens the dictionary file read-only and immutable (sqlite3_open_v2 with
// SQLITE_OPEN_URI).
std::string MessDBReadOnlyUri(const std::string& path);

// One statement on the dictionary file; rows are stepped first to last and read by column name
// (names compared without regard to case, the first of equal names wins).
class TMessQuery {
public:
    explicit TMessQuery(sqlite3* db) : FDB(db) {}
    TMessQuery(const TMessQuery&) = delete;
    TMessQuery& operator=(const TMessQuery&) = delete;
    ~TMessQuery();

    void Open(const std::string& sql);  // throws EMessDBError
    bool Next();                        // false after the last row; throws on a read error
    void Close();

    bool Has(std::string_view col) const;
    bool IsNull(std::string_view col) const;
    std::string Str(std::string_view col) const;   // NULL gives ""
    int64_t Int(std::string_view col) const;       // NULL or no number gives 0
    // The column as an unsigned 32-bit number: integers keep their low 32 bits, texts must be
    // plain decimal numbers; `ok` tells whether there was a number.
    uint32_t UInt32(std::string_view col, bool* ok = nullptr) const;

private:
    int Col(std::string_view col) const;  // throws EMessDBError for an unknown column

    sqlite3* FDB;
    sqlite3_stmt* FStmt = nullptr;
    std::string FSQL;
    std::vector<std::string> FNames;  // lower-case column names
};

// Base of the dictionary family. A member is created through Create<T>(), which loads the file;
// afterwards its content changes only through ReloadDB.
class TMessClass {
public:
    using TMessDict = std::unordered_map<std::string, TMessRec>;
    using TGrpDict = std::unordered_map<std::string, TMvGrpRec>;

    virtual ~TMessClass() = default;
    TMessClass(const TMessClass&) = delete;
    TMessClass& operator=(const TMessClass&) = delete;

    // Creates a member and loads the file; what loading raises is raised here and no object results.
    template <class T>
    static std::unique_ptr<T> Create(const std::string& DBFN, TVirtuVer VV, TLangu Lang)
    {
        std::unique_ptr<T> d(new T(DBFN, VV, Lang));
        d->ReadDBFile();
        return d;
    }

    // Discards every entry and loads the file again; on an error the entries read so far stay.
    virtual void ReloadDB();
    void SetLanguage(TLangu Lang);

    bool GetMessRec(std::string_view ID, TMessRec& MR) const;
    TMessRec GetMessRec(std::string_view ID) const;
    bool GetMessRec(uint32_t ID, TMessRec& MR) const;
    TMessRec GetMessRec(uint32_t ID) const;
    std::string GetDesign(std::string_view ID) const;
    std::string GetGroupTxt(std::string_view Key) const;
    // The designation of a value group word; empty when the dictionary has no such group.
    std::string FindGroupTxt(std::string_view Key) const;
    static std::string StrToHexToStr(std::string_view S);
    // Symbols of the entries whose data class is in ClsSet.
    virtual void FillKeyLst(TKeyLst& KL, const TByteSet& ClsSet) const;

    int MeasDictCount() const { return static_cast<int>(FMessDict.size()); }
    int32_t Version() const { return FVersion; }
    std::string VerInfo() const;
    const std::string& Langu() const { return FLangu; }
    const std::string& DBFN() const { return FDBFN; }

    std::vector<std::string> FDBTblLst;  // tables and views of the file, system tables left out

protected:
    TMessClass(const std::string& DBFN, TVirtuVer VV, TLangu Lang);

    void ReadDBFile();
    virtual void EvalData(TMessQuery& Q);
    virtual void GetMetaFromID(TMessQuery& Q, TMessRec& MR);
    void EvalGrouping(TMessQuery& Q);
    // Runs one statement and hands every row to `row`.
    static void RunRows(TMessQuery& Q, const std::string& sql, const std::function<void()>& row);
    // Stores under the lower-cased key unless the key is taken: the first row wins.
    bool AddMess(const std::string& key, TMessRec&& MR);

    std::string FLocalID;
    std::string FLocalTable;
    TMessDict FMessDict;
    TGrpDict FGrpDict;
    std::string FLangu;

private:
    int32_t FVersion = 0;
    std::string FDBFN;
};

// Quantities of the Nova devices, keyed by the device's quantity ID in decimal.
class TMessClassNova : public TMessClass {
    friend class TMessClass;

protected:
    TMessClassNova(const std::string& DBFN, TVirtuVer VV, TLangu Lang);
    void EvalData(TMessQuery& Q) override;
    void GetMetaFromID(TMessQuery& Q, TMessRec& MR) override;
    // The row fields every Nova-shaped table shares; IDCol names its ID column.
    static void ReadNovaRow(TMessQuery& Q, TMessRec& MR, std::string_view IDCol);
};

// Event and trigger quantities of the Nova devices, keyed by symbol.
class TMessClassNovaEvents : public TMessClass {
    friend class TMessClass;

protected:
    using TMessClass::TMessClass;
    void EvalData(TMessQuery& Q) override;
    void GetMetaFromID(TMessQuery& Q, TMessRec& MR) override;
};

// A class reference of the family: creates and loads whichever member it was taken of,
//     TMessClassRef ref = &CreateMessClass<TMessClassNovaEvents>;   auto d = ref(fn, mviU2, laDE);
using TMessClassRef = std::unique_ptr<TMessClass> (*)(const std::string& DBFN, TVirtuVer VV, TLangu Lang);
template <class T>
std::unique_ptr<TMessClass> CreateMessClass(const std::string& DBFN, TVirtuVer VV, TLangu Lang)
{
    return TMessClass::Create<T>(DBFN, VV, Lang);
}

// Lower-cases the letters A to Z only.
std::string MessLowerCase(std::string_view s);

}  // namespace mv
