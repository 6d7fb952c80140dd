/*
 * Collects the stations while tables are scanned and derives their display names and limits.
 * AddStation looks a station up by its ID, creates it on first sight, and otherwise merges the
 * table's version and time range into the known record. The list keeps an overall range, FDTMin to
 * FDTMax, which InitTime sets up reversed so that the first table with rows replaces both ends.
 * The text and threshold methods of a station read its setup FDS and change nothing.
 */
#include "MviClassStation.h"

#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"
#include "MvValueFormat.h"

#include <fmt/printf.h>

namespace mv {

namespace {

// Below this a stop date means "no data" (an empty table).
TDateTime NoDataBound() { return EncodeDate(2000, 1, 1); }

} // namespace

// ---------------------------------------------------------------------------------------------
// TStationRec

TStationRec::TStationRec()
{
    FDS.Basic = CBasicSetup;
    FDS.FHrmEN = CDefHrms;
    // Placeholder names ANA_1 to ANA_4 with the unit "-", so the four analog channels have a text
    // before real ones are assigned.
    for (size_t j = 0; j < FAnaSym.size(); ++j) {
        FAnaSym[j] = fmt::sprintf("ANA_%d", int(j + 1));
        FAnaUnt[j] = "-";
    }
    // CPhaseEnum is read from index 1 while the arrays start at 0, hence p - 1. The voltages go on
    // to index 7 for the conductor-to-conductor columns.
    for (int p = 1; p <= 4; ++p) FHrmCurr[size_t(p - 1)] = fmt::sprintf("i%sh1", CPhaseEnum[size_t(p)]);
    for (int q = 1; q <= 7; ++q) FHrmVolt[size_t(q - 1)] = fmt::sprintf("u%sh1", CPhaseEnum[size_t(q)]);
}

std::string TStationRec::GetLtrSysInfo() const
{
    // A system beyond the table gives an empty text instead of reading past its end.
    const TLeiterSys ls = GetLtrSys();
    return ls < CLeiterSysInfo.size() ? std::string(CLeiterSysInfo[ls]) : std::string();
}

std::string TStationRec::GetConfFile() { return std::string(CMvSysTblName[tyConfig]); }

std::string TStationRec::GetVerSetStr() const
{
    std::string r;
    for (TVirtuVer v : FVVSet) {
        if (!r.empty()) r += ',';
        r += GetVirtuVerNam(v);
    }
    return r;
}

TVirtuVer TStationRec::GetHiVV() const
{
    // Relies on the set being walked in ascending order, so the last value is the highest. An
    // empty set gives the value 0.
    TVirtuVer hi = TVirtuVer(0);
    for (TVirtuVer v : FVVSet) hi = v;
    return hi;
}

// For hwMvUU the busbar decides between two classes; for other hardware it plays no part, and
// hwSenvia gets a one-second class instead of a ten-minute one.
TDataClass TStationRec::Get10Cls() const
{
    if (FHW == hwMvUU) return FBB == ltg2 ? mv_10m_2 : mv_10m_1;
    if (FHW == hwSenvia) return mv_1s_1;
    return mv_10m_1;
}

std::string TStationRec::GetBBSymExt() const
{
    return FHW == hwMvUU ? fmt::sprintf("_%d", GetBBNumb()) : std::string();
}

std::string TStationRec::GetComplete() const
{
    return fmt::sprintf("ID=%s SN=%s GROUP=%s Plant=%s Field=%s Device=%s", FID, FDS.Basic.FSerialNo, FGroup, FPlant,
                        FField, FDevice);
}

std::string TStationRec::StatTypeAsStr() const
{
    // Compares by position in TStationType, so a type inserted before stSenvia also gets the
    // hardware suffix.
    if (FST <= stSenvia) return fmt::sprintf("%s-%s", GetStatTypeNam(FST), CMvHWID[FHW]);
    return GetStatTypeNam(FST);
}

std::string TStationRec::TimeAsString() const { return TMvTimeProgs::TwoDateAsString(DTStart, DTStop); }

void TStationRec::GetThreshold(TMvCoef10m Co, TRepMeasureSet& RepSet, double& Nomi, double& MinThresh,
                               double& MaxThresh) const
{
    const TBasicSetup& b = FDS.Basic;
    // Everything is reset first, so a coefficient without a case below returns an empty set and
    // zeros instead of the caller's old values.
    RepSet = {};
    Nomi = MinThresh = MaxThresh = 0;
    switch (Co) {
    case mvIntFRQ:
        RepSet = {repF};
        Nomi = b.FFNom;
        MinThresh = b.FTFCL;
        MaxThresh = b.FTFCU;
        break;
    case mvIntUU:
        RepSet = {repUU};
        MaxThresh = b.tuu;
        break;
    case mvIntU:
        RepSet = {repU1, repU2, repU3};
        Nomi = FDS.GetUC();
        // The voltage limits are stored in percent of the nominal voltage and handed out in volts:
        // 10 percent of 230 V gives 23 V. The other cases pass their limits on as stored.
        MinThresh = b.TSVCL / 100 * Nomi;
        MaxThresh = b.TSVCU / 100 * Nomi;
        break;
    case mvIntTHD:
        RepSet = {repThdU1, repThdU2, repThdU3};
        MaxThresh = b.tthd;
        break;
    case mvIntPLT:
        RepSet = {repPst1, repPst2, repPst3};
        MaxThresh = b.tplt;
        break;
    }
}

std::string TStationRec::GetIdName() const
{
    return fmt::sprintf("%s:%s", UpperCaseAZ(CheckItem(FID, FDS.Basic.FSerialNo)), FDevice);
}

std::string TStationRec::GetUCLtrSys() const
{
    // Without the extended display this part is empty, and the names built from it go without
    // voltage and system.
    if (!FGlobal.ExtDisp) return {};
    return fmt::sprintf("- [UC=%s - %s]", FltToStrShrt(FDS.GetUC(), "V"), FDS.Basic.GetLSInfo());
}

std::string TStationRec::GetIdNamDevice() const { return fmt::sprintf("%s %s", GetIdName(), GetUCLtrSys()); }

std::string TStationRec::GetIdNamPlant() const
{
    return fmt::sprintf("%s - %s %s", GetIdName(), FPlant, GetUCLtrSys());
}

std::string TStationRec::GetFieldBusbar() const
{
    return fmt::sprintf("%s - %s %s", FField, FDevice, GetUCLtrSys());
}

// ---------------------------------------------------------------------------------------------
// TStationRecLst

int32_t TStationRecLst::CompareKey(int Idx, std::string_view Key) const
{
    return CompareText(FItems[size_t(Idx)]->FID, Key);
}

void TStationRecLst::FreeItems()
{
    // The range described the stations just removed, so it goes back to its starting state with
    // them.
    TMyItemList::FreeItems();
    InitTime();
}

// Returns the station of this table, new or known; the list keeps ownership. IsNew tells the
// caller which of the two it was.
TStationRec* TStationRecLst::AddStation(const TTblNameInfo& Info, std::string_view SerNo, std::string_view Group,
                                        std::string_view Plant, std::string_view Field, std::string_view Device,
                                        TLeiterSys LtrSys, float UCLL, THarmRec HR, TDateTime DTStart, TDateTime DTStop,
                                        bool& IsNew)
{
    int idx = 0;
    // On a miss idx is the place where the new record belongs, so the list must not change between
    // this search and the Insert below.
    IsNew = !FindKey(Info.IDFullBB, idx);
    TStationRec* st = nullptr;
    if (IsNew) {
        // A load current below 1 counts as not set. Both currents are then replaced as a pair,
        // even if ISC had a value.
        if (HR.ILoad < 1.0f) {
            HR.ILoad = 100;
            HR.ISC = 5000;
        }
        auto rec = std::make_unique<TStationRec>();
        rec->FID = Info.IDFullBB;
        rec->FHW = Info.HW;
        rec->FBB = Info.BB;
        rec->FSK = Info.SK;
        // Set on the record itself, where NumByStatType looks; FDS has a member of the same name
        // that is not filled here.
        rec->FST = Info.ST;
        rec->FGroup = Group;
        rec->FPlant = Plant;
        rec->FField = Field;
        rec->FDevice = Device;
        rec->FDS.Basic.FSerialNo = SerNo;
        rec->FDS.Basic.FUCLL = UCLL;
        rec->FDS.Basic.FLtrSys = LtrSys;
        rec->FDS.THrmUsr = HR;
        rec->DTStart = DTStart;
        rec->DTStop = DTStop;
        st = Insert(idx, std::move(rec));
    } else {
        // For a known station the names, voltage, system and harmonic settings of this call are
        // ignored; the first table seen decides them.
        st = Items(idx);
    }
    st->FVVSet.Include(Info.VV);

    // A table without rows (stop date before 2000) neither narrows nor widens a range; a station
    // whose first table was empty takes the range of the first table with rows.
    const TDateTime bound = NoDataBound();
    if (DTStop > bound) {
        if (st->DTStop > bound) {
            // A station with 1 to 5 March and a table with 3 to 9 March ends up with 1 to 9 March.
            st->DTStart = std::min(st->DTStart, DTStart);
            st->DTStop = std::max(st->DTStop, DTStop);
        } else {
            st->DTStart = DTStart;
            st->DTStop = DTStop;
        }
        // Uses the merged range of the station, so the list's range covers it as a whole.
        FDTMin = std::min(FDTMin, st->DTStart);
        FDTMax = std::max(FDTMax, st->DTStop);
    }
    return st;
}

TStationRec* TStationRecLst::StatRecByID(std::string_view Key) const
{
    int idx = 0;
    // The pointer belongs to the list and ends with the record, at the latest in FreeItems. An
    // unknown key gives nullptr.
    return FindKey(Key, idx) ? Items(idx) : nullptr;
}

std::string TStationRecLst::IDNamDevice_ByID(std::string_view Key) const
{
    const TStationRec* st = StatRecByID(Key);
    // An unknown station shows its key, so the display has a text in either case.
    return st ? st->GetIdNamDevice() : std::string(Key);
}

std::string TStationRecLst::IDNamPlant_ByID(std::string_view Key) const
{
    const TStationRec* st = StatRecByID(Key);
    return st ? st->GetIdNamPlant() : std::string(Key);
}

void TStationRecLst::CheckItems()
{
    // FID stays untouched, as the list is sorted by it and a change would break the search.
    for (auto& st : FItems) {
        st->FGroup = CheckItem(st->FGroup, "GROUP");
        st->FPlant = CheckItem(st->FPlant, "PLANT");
        st->FField = CheckItem(st->FField, "FIELD");
        st->FDevice = CheckItem(st->FDevice, "DEVICE");
    }
}

int32_t TStationRecLst::NumByStatType(const TStationTypeSet& Set) const
{
    int32_t n = 0;
    for (const auto& st : FItems)
        if (Set.Contains(st->FST)) ++n;
    return n;
}

std::string TStationRecLst::GetCommaText() const
{
    std::string r;
    for (const auto& st : FItems) {
        if (!r.empty()) r += ',';
        r += st->FID;
    }
    return r;
}

void TStationRecLst::InitTime()
{
    // Start lies at tomorrow's midnight and end at the start of 2000, so the min and max in
    // AddStation take over the first real dates. Until then the range stays reversed.
    FDTMin = DateOf(TM.Now()) + 1;
    FDTMax = NoDataBound();
}

std::string TStationRecLst::TimeAsString() const { return TMvTimeProgs::TwoDateAsString(FDTMin, FDTMax); }

} // namespace mv
