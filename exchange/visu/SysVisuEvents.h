// Paging over the event tables and the recorder records of the measurement database, as the
// values page (SysVisuData.h), with a sort or selection kind that picks one of five statement
// families: by ID, by time, one event symbol, one or more stations (or a priority), a station and
// an event. Station lists and symbols from the user reach the text only as quoted literals of the
// dialect; pages by time continue behind the rows reported by SetPageRows, so every row is on
// exactly one page.
#pragma once

#include "SysVisuData.h"

#include "MvStrLists.h"

#include <cstdint>
#include <string>

namespace mv {

// A station's event table, filtered by the table's selected event symbols.
class TSQLVisuEvent : public TSQLVisuValue {
public:
    TSQLVisuEvent();

    // --- virtual operations added ---
    virtual std::string GetSorByIDQuery();
    virtual std::string GetSorByTimeQuery();
    virtual std::string GetSelEventQuery();
    virtual std::string FieldSelect() const;
    virtual void SetTabSort(TTblSort Val);
    virtual std::string GetWhereRecAB() const { return {}; }
    virtual std::string GetWhereEvent() const;

    // --- overrides ---
    std::string GeneFldQueryStr() override;
    std::string GetSortQry() override;
    std::string GetStatusText() const override;
    void SetBrowseDir(TBrowseDir Val) override;
    void SetDateTimeToOffs(int32_t Idx) override;
    std::string GetWhereRelation() const override;
    int32_t GetSysFldCnt() const override { return 3; }
    int32_t SetComboItms(TObjStrList& Itm) override;

    void SetStatList(const TStringList& SL) { FSelLst = SL; }
    std::string GetTabSortStr() const;

    TTblSort TabSort() const { return FTabSort; }
    void SetSeleStat(const std::string& Val);
    void SetSeleImpo(int32_t Val) { FSelTagged = Val; }
    void SetSeleEvent(const std::string& Val) { FSelEvent = Val; }
    void SetMvRecTypSet(const TMvRecTypSet& Val) { FMvRecTypSet = Val; }
    void SetMvRecTbl(bool Val) { FMvRecTbl = Val; }
    const std::string& SelStat() const { return FSelStat; }
    const std::string& SelEvent() const { return FSelEvent; }

protected:
    // The station and priority condition of the station family (begins with AND, or empty).
    std::string StationCond() const;
    // The station family and the station-and-event family.
    std::string GetStationQuery();
    std::string GetStatEventQuery();
    // Blanks the selections the kind does not use.
    void CheckSortSelect();
    std::string Limited(const std::string& Where, const std::string& Order) const;
    std::string LastRows(const std::string& Where) const;
    std::string TimeRange() const;

    TTblSort FTabSort = sorByID;
    TStringList FSelLst;
    std::string FSelStat;
    std::string FSelEvent;
    int32_t FSelTagged = 0;
    TMvRecTypSet FMvRecTypSet{reRECB};
    bool FMvRecTbl = false;
};

// The event tables of the Nova devices, with their value, duration and parameter columns.
class TSQLNovaEvent : public TSQLVisuEvent {
public:
    std::string GetWhereEvent() const override { return TSQLVisuEvent::GetWhereEvent(); }
    std::string FieldSelect() const override;
    std::string GetSorByIDQuery() override;
    std::string GetSorByTimeQuery() override;
    // One event is no kind of this table: empty.
    std::string GetSelEventQuery() override { return {}; }
};

// The table of recorder records, filtered by recorder type.
class TSQLVisuRecord : public TSQLVisuEvent {
public:
    void SetDateTimeToOffs(int32_t Idx) override { TSQLVisuEvent::SetDateTimeToOffs(Idx); }
    std::string GetWhereRelation() const override;
    void SetTabSort(TTblSort Val) override;
    std::string FieldSelect() const override { return "*"; }
    std::string GetWhereRecAB() const override;
};

// The table of all events.
class TSQLVisuAllEvent : public TSQLVisuEvent {
public:
    void SetDateTimeToOffs(int32_t Idx) override { TSQLVisuEvent::SetDateTimeToOffs(Idx); }
    void SetTabSort(TTblSort Val) override;
    std::string FieldSelect() const override { return "*"; }
};

} // namespace mv
