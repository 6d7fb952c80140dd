// Paging over the measured values of one table of the measurement database: from a table
// descriptor, a time window and a browsing direction each object builds the text of one SELECT
// (the page before, the page after, the last rows, the rows between two date-times), fills the
// window's combo box with time-window choices and gives the texts of its status line. The objects
// build text and keep the paging state; the caller runs the statement and shows the rows.
//
// Paging is exact: every row is on exactly one page whichever way the user pages. Pages by ID
// continue behind the first or last ID shown. Pages by time are ordered by (Time, ID) and continue
// behind the first or last row shown, which the caller reports with SetPageRows; until it does
// (and after every change of the window) the window's ends are the bounds: the page before holds
// the rows up to and including the window's start, the date page the rows after its start up to
// and including its end, the page after the rows after its end. (Time, ID) rather than (Time,
// TSUTC): an index on Time serves that order directly, where TSUTC in the order makes MariaDB sort
// every row behind the boundary for each page.
//
// The formula query (TSQLVisuFormula) pastes the user's formula into the SELECT as it stands, FROM
// clause included: that is its purpose. Run it only on a connection whose account may read and
// not write (MariaDB: GRANT SELECT only; PostgreSQL: a role with SELECT only and
// default_transaction_read_only), so that a formula cannot change the database.
#pragma once

#include "SysVisuTable.h"
#include "SysVisuUtils.h"

#include "MvSettingRecs.h"
#include "MvStrLists.h"

#include <array>
#include <cstdint>
#include <string>

namespace mv {

// First and last row ID of the page on show and the time window.
struct TPosiRec {
    int32_t FID = 0;
    int32_t LID = 0;
    TDateTime FDT = 0;
    TDateTime LDT = 0;
};

// A row shown on a page: its ID and Time.
struct TPageRow {
    int32_t ID = 0;
    TDateTime Time = 0;
};

// One combo entry: row count, default, region.
struct TSelRec {
    int32_t Cnt = 0;
    bool Def = false;
    TSelectRgn Rgn = rgDum;
};

inline constexpr std::array<TSelRec, 5> CComboEvtRec = {
    {{1000, false, rg1Day}, {1000, false, rg1Week}, {1000, true, rg1Month}, {1000, false, rg6Month},
     {1000, false, rg1Year}}};

// The combo entries of the data classes mv_s02_1 .. mv_Day_1 (index: class - 1).
inline constexpr std::array<std::array<TSelRec, 7>, 11> CMvContinue = {{
    {{{9000, false, rg30min}, {18000, false, rg1hour}, {36000, false, rg2hour}, {108000, true, rg6hour},
      {216000, false, rg12hour}, {432000, false, rg1Day}, {864000, false, rg2day}}},
    {{{3600, false, rg1hour}, {21600, false, rg6hour}, {43200, false, rg12hour}, {86400, false, rg1Day},
      {172800, false, rg2day}, {604800, true, rg1Week}, {1209600, false, rg2Week}}},
    {{{1200, false, rg1hour}, {7200, false, rg6hour}, {14400, false, rg12hour}, {28800, false, rg1Day},
      {57600, false, rg2day}, {201600, true, rg1Week}, {864000, false, rg1Month}}},
    {{{60, false, rg1hour}, {360, false, rg6hour}, {720, false, rg12hour}, {1440, false, rg1Day},
      {2880, false, rg2day}, {10080, true, rg1Week}, {43200, false, rg1Month}}},
    {{{1200, false, rg1hour}, {7200, false, rg6hour}, {14400, false, rg12hour}, {28800, false, rg1Day},
      {57600, false, rg2day}, {201600, true, rg1Week}, {864000, false, rg1Month}}},
    {{{360, false, rg1hour}, {2160, false, rg6hour}, {4320, false, rg12hour}, {8640, false, rg1Day},
      {17280, false, rg2day}, {60480, false, rg1Week}, {259200, true, rg1Month}}},
    {{{28800, false, rg1Day}, {1008, false, rg1Week}, {4464, false, rg1Month}, {13104, true, rg3Month},
      {26352, false, rg6Month}, {52560, false, rg1Year}, {1000000, false, rgAll}}},
    {{{1008, false, rg1Week}, {2016, false, rg2Week}, {4464, false, rg1Month}, {13104, true, rg3Month},
      {26352, false, rg6Month}, {52560, false, rg1Year}, {1000000, false, rgAll}}},
    {{{144, false, rg1Day}, {288, false, rg2day}, {1008, true, rg1Week}, {4464, false, rg1Month},
      {26352, false, rg6Month}, {52560, false, rg1Year}, {1000000, false, rgAll}}},
    {{{84, false, rg1Week}, {168, false, rg2Week}, {372, true, rg1Month}, {1104, false, rg3Month},
      {2196, false, rg6Month}, {4380, false, rg1Year}, {1000000, false, rgAll}}},
    {{{31, true, rg1Month}, {62, false, rg2Month}, {92, false, rg3Month}, {183, false, rg6Month},
      {275, false, rg9Month}, {366, false, rg1Year}, {1000000, false, rgAll}}},
}};

// The ordering column, by whether the table is spread over more than one physical table.
inline constexpr std::array<TStdFld, 2> COrderBy = {flID, flTime};

inline constexpr int32_t CDefaultDelta = 1000000;

class TSQLVisuData {
public:
    TSQLVisuData();
    virtual ~TSQLVisuData();
    TSQLVisuData(const TSQLVisuData&) = delete;
    TSQLVisuData& operator=(const TSQLVisuData&) = delete;

    // --- virtual operations ---
    virtual std::string GeneFldQueryStr() = 0;
    virtual std::string GetSortQry() = 0;
    virtual std::string GetStatusText() const = 0;
    virtual void SetBrowseDir(TBrowseDir Val);
    virtual void SetDateTimeToOffs(int32_t Idx);
    virtual std::string GetWhereRelation() const { return {}; }
    virtual int32_t GetFieldCount() const { return FSysFldCnt + FDatFldCnt; }
    virtual int32_t GetSysFldCnt() const { return FSysFldCnt; }
    virtual double GetCurrDTDiff() const { return FPosi.LDT - FPosi.FDT; }
    virtual TTSPoint GetExtremeTime() const;
    // Fills the caller's combo list (objects: the regions' ordinals); the number of entries.
    virtual int32_t SetComboItms(TObjStrList& Itm);

    void ClearData();
    void CheckIndex();
    void GetComboValues(TStringList& SL) const;
    void SetComboValues(const TStringList& SL, TDateTime DT, int32_t SLPos, int32_t TrkPos, int32_t TrkLen);
    void GetAllSymLst(TStringList& SL) const;
    std::string DataFldName(int32_t Idx) const;
    TMvFldType GetSQLFldType(int32_t Idx) const;
    void SetSQLFormula(const std::string& Formula, const std::string& Sym, const std::string& Unt, TMvValGrp Grp);
    void SetMultiFormula(const std::string& Formula, const std::string& PreFix, const std::string& Sym,
                         const std::string& Unt, TMvValGrp Grp);
    void ReSetSQLFormula();
    std::string GetTableStatus() const;

    // The first and last row of the page on show; the next page by time or ID continues behind them.
    void SetPageRows(const TPageRow& First, const TPageRow& Last);

    // --- properties ---
    TTSPoint ExtTime() const { return GetExtremeTime(); }
    bool ExtTimeEna() const { return FBrowseDir == brByDate && FPosi.LDT > FPosi.FDT; }
    int32_t DataFldCnt() const { return FDatFldCnt; }
    int32_t SysFldCnt() const { return FSysFldCnt; }
    int32_t AllFldCnt() const { return GetFieldCount(); }
    int32_t FirstDataFld() const { return GetSysFldCnt(); }
    const std::string& SelFldStr() const { return FSelFldStr; }
    std::string TblNam() const { return FTblPtr ? FTblPtr->TblNam() : std::string(); }
    std::string StatusText() const { return GetStatusText(); }
    std::string StationInfo() const;
    std::string TableInfo() const;
    TDateTime DTFirst() const { return FPosi.FDT; }
    void SetFirstDT(TDateTime DT);
    TDateTime GetLastDT() const;
    TDateTime DTLast() const { return GetLastDT(); }
    void SetLastDT(TDateTime DT);
    double DTCurrDiff() const { return GetCurrDTDiff(); }
    void SetCondFirstDT(TDateTime DT);
    void SetCondLastDT(TDateTime DT);
    void SetDTFromScroll(int32_t Pct);
    void SetDTFromCombo(int32_t Idx) { SetDateTimeToOffs(Idx); }
    int32_t Delta() const { return FDelta; }
    // The row limit of a page; combo fills and window choices set it back to 1000000.
    void SetDelta(int32_t Val) { FDelta = Val > 0 ? Val : CDefaultDelta; }
    int32_t RecID() const { return FRecID; }
    void SetRecID(int32_t Val) { FRecID = Val; }
    std::string WereRelation() const { return GetWhereRelation(); }
    TBrowseDir BrowseDir() const { return FBrowseDir; }
    TTblRec* TblPtr() const { return FTblPtr; }
    void SetTablePtr(TTblRec* Val);
    void SetExtTimeDisp(bool Val) { FExtTimeDisp = Val; }
    std::string SortQry() { return GetSortQry(); }
    const std::string& LastQry() const { return FLastQuery; }
    int32_t SelRegion() const { return 0; }
    TSelectRgn SelRgn() const { return FSelRgn; }
    int32_t TrackPos() const { return FTrackPos; }
    void SetTrackPos(int32_t v) { FTrackPos = v; }
    int32_t TrackLen() const { return FTrackLen; }
    void SetTrackLen(int32_t v) { FTrackLen = v; }
    int32_t SelIdx() const { return FSelIdx; }
    const TPosiRec& Posi() const { return FPosi; }
    TDataClass DataClass() const { return FTblPtr ? FTblPtr->FTblInf.Cls : TDataClass{}; }
    TTblTypeInfo TblTyp() const { return FTblPtr ? FTblPtr->FTblTyp : TTblTypeInfo{}; }
    std::string StatID() const { return FTblPtr && FTblPtr->pStat ? FTblPtr->pStat->FID : std::string(); }
    TVirtuVer MvVirtuVer() const { return FTblPtr ? FTblPtr->FTblInf.VV : TVirtuVer{}; }
    TMvHardware MvHardware() const { return FTblPtr ? FTblPtr->FTblInf.HW : TMvHardware{}; }

    TStringList FSelSymb;  // the caller's selected symbols

protected:
    // Time conditions of the pages before and after, with the tie-breakers once rows were reported.
    std::string TimeBefore(const std::string& Pre) const;
    std::string TimeAfter(const std::string& Pre) const;
    // "Time DESC,ID DESC" or ascending.
    static std::string TimeKeyOrder(const std::string& Pre, bool Desc);
    // A limited select over the table list, or over the join of a split table.
    std::string LimitedSelect(const TStringList& Tbls, const std::string& Flds, const std::string& Where,
                              const std::string& Order) const;
    // A window end kept within the table's stored range.
    TDateTime ClampToTable(TDateTime DT) const;
    // The window end moved by one region of the entry, clamped when asked.
    void ApplyComboEntry(const TSelRec& Rec, bool Clamp);

    int32_t FTrackPos = 0;
    int32_t FTrackLen = 0;
    TTblRec* FTblPtr = nullptr;
    TPosiRec FPosi;
    int32_t FDelta = CDefaultDelta;
    int32_t FDatFldCnt = 0;
    int32_t FSysFldCnt = 0;
    TBrowseDir FBrowseDir = brPrv;
    std::string FLastQuery;
    std::string FSelFldStr;
    int32_t FRecID = 0;
    TSelectRgn FSelRgn = rgDum;
    TStringList FComboItms;
    int32_t FSelIdx = -1;
    std::string FMultiPrefix;
    bool FExtTimeDisp = false;
    // The rows reported by SetPageRows bound the pages by time.
    bool FRowKeys = false;
};

// Rows of a data table, also spread over several physical tables.
class TSQLVisuValue : public TSQLVisuData {
public:
    std::string GeneFldQueryStr() override;
    std::string GetSortQry() override;
    std::string GetStatusText() const override;
    std::string GetTaggedWhere() const { return {}; }
};

// One computed column over a time window; only SetMultiFormula applies.
class TSQLVisuFormula : public TSQLVisuData {
public:
    std::string GeneFldQueryStr() override { return {}; }
    std::string GetSortQry() override;
    std::string GetStatusText() const override;
};

class TSQLVisuMobile : public TSQLVisuValue {
public:
    std::string GetSortQry() override;
};

// Rows of one recorder record.
class TSQLVisuRecAB : public TSQLVisuValue {
public:
    std::string GetSortQry() override;
    TTSPoint GetExtremeTime() const override { return TSQLVisuValue::GetExtremeTime(); }
    double GetCurrDTDiff() const override { return TSQLVisuValue::GetCurrDTDiff(); }
};

} // namespace mv
