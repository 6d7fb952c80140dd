// One time axis of the curve graph: its time-stamped rows (kept by column, one float array per
// curve, so a million rows of sixteen curves stay close to the size of their values), its
// curves with their norms, painters and value scalings, the Y stacks, zoom and cursors, the
// automatic scaling and limit lines, the spectrum list, the event and earth-fault diagnosis,
// markers and statistics, and the exports to the clipboard and to files. User-interface thread.
#pragma once

#include "MvDevFlags.h"
#include "MvMsgSetup.h"
#include "MvSettingRecs.h"
#include "MvTblName.h"
#include "MviClassFileExport.h"
#include "MviClassRecords.h"
#include "MviClassTransCalc.h"
#include "MviCurveFFTList.h"
#include "MviCurvePaint.h"
#include "MviCurveRecords.h"
#include "MviGraphControl.h"
#include "MvValueFormat.h"

#include <QRect>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mv {

// Selects what the additional band shows; the value goes in through SetAddShow and is held in
// FAddShow, which starts as addOff.
MV_ENUM(TAddShow, uint8_t, addOff, addEvt, addRec, addFlg, addBin, addBinChange);
MV_ENUM(TFixDateFrm, uint8_t, fixOff, fixDmyHns, fixDmyHn, fixDMY, fixDmHns, fixDMHN, fixHNS, fixMy, fixY);
MV_ENUM(TCursDirect, uint8_t, diNot, diNext, diPrev);

// Indexed by TFixDateFrm, so the texts must stay in the order of the enum: fixOff gives "Off",
// fixHNS gives "hh:nn:ss". The array takes its size from the enum, so a new value without a text
// still compiles and leaves an empty view in the last place.
inline constexpr std::array<std::string_view, EnumCount<TFixDateFrm>> CFixDateForm = {
    "Off", "dd.mm.yy hh:nn:ss", "dd.mm.yy hh:nn", "dd.mm.yy", "dd.mm hh:nn:ss", "dd.mm hh:nn", "hh:nn:ss", "mmm/yy",
    "yyyy"};
inline constexpr TMinMaxRec CSaveRec{0, 100, ba_};
// Names of the event groups, by TMvEvtGrp.
inline constexpr std::array<std::string_view, EnumCount<TMvEvtGrp>> CMvEvtGrpTxt = {
    "Meldungen des Gerätes", "Binär-Eingänge", "Intervall-Wirkleistung", "Frequenzänderung", "Signal-Spannung",
    "Netzfrequente Überspannung", "Überspannung (swell)", "Unterspannung (dip)", "Schnelle Spannungsänderung",
    "Spannungseinbruch", "Unterbrechung", "Kurzzeit-Flicker", "Langsame Spannungsänderung",
    "Total Harmonic Distortion", "Verletzung Harmonische", "Unsymmetrie", "Langzeit-Flicker",
    "Verletzung Analogbereich", "Recorder-A (Abtastwerte)", "Recorder-B (Effektivwerte)", "Recorder-C (Harmonische)",
    "Recorder-S (Signal-Spannung)"};
// Nanoseconds since 1970-01-01 UTC: 946684800 seconds times 1000000000. At this resolution a
// signed 64-bit value reaches to the year 2262, so sums of two absolute times can overflow while
// differences of present-day times cannot.
inline constexpr int64_t CTS2000 = 946684800000000000;  // 2000-01-01 00:00:00

// One row, as handed out; the axis keeps its rows by column.
struct TValClsRec {
    // A row handed out is put together from the columns, one element from each, and YY holds its
    // own copy of the values. Changing this record therefore does not change the axis; SetVal does
    // that.
    int64_t TS = 0;
    int32_t XX = 0;
    uint32_t Status = 0;
    uint32_t U32 = 0;
    std::vector<float> YY;
    int32_t SNUM = 0;
};

struct TBinRec {
    int64_t TS = 0;
    uint64_t Bin = 0;
    std::string Info;
    int32_t RecID = 0;
    QRect RRR;
    int32_t XXX = 0;
};

struct TRMSCalcRec {
    int32_t Idx = 0;
    double RMS = 0;
};

struct TEarthFault {
    double UCLE = 0, UMax1 = 0, UMax2 = 0, ISpule = 0, Frequency = 0;
    int32_t Mark = 0, ZeroCross = 0;
    int64_t DuraSyncMicSec = 0, DuraMS = 0;
    double FrequencyNE = 0, Verstimmung = 0, Tau = 0, Damping = 0, Guete = 0, IreZuIce = 0, IceVerstimmung = 0,
           IRest = 0, CLE = 0;
};

// The lowest or highest painted voltage of a group and the phase it was found on.
struct TVoltExt {
    float VV = 0;
    // A fresh record has VV 0 and phNone. As 0 can also be a real voltage, the phase is the field
    // that tells an untouched record from one with a result.
    TGridPhase Ph = phNone;
};

struct TpUntVal {
    float Min = 0, Max = 120;
};

class TXAxis;
using TScaleChangeEvt = std::function<void(TXAxis* Sen, int32_t Idx, int32_t Chn, const TScaleRec& Scl)>;
using TSetCursor = std::function<void(TXAxis* Sen, int32_t Idx, const TSaveCursor& RR)>;
using TGetAxisEvtByStat = std::function<void(TXAxis* Sen, int64_t TSMin, int64_t TSMax, const std::string& Stat)>;

// A curve without its samples: those lie in the columns of the axis at the curve's position. The
// item owns its value scaling and its painter through unique pointers, so it can be moved but not
// copied, and both go away with it.
class TCrvItm {
public:
    TCrvItm();
    ~TCrvItm();

    std::string GetExtStr() const;
    std::string GetDisturb(double Val, double UC) const;
    void SetNorm(const TNormRec& Val);
    // Writes only the scale inside FNorm. The other parts of the norm stay as they are, and this
    // call does not touch FYNorm or the painter.
    void SetScale(const TScaleRec& Val) { FNorm.Scale = Val; }
    void SetStaSymUntGrp(const std::string& Sta, const std::string& Sym, const std::string& Unt, TMvValGrp Grp);
    void SetCrvRec(const QRect& R);
    // Ownership passes to the item, so the caller hands the painter over with std::move. A null
    // painter must not stay in place, because Painter dereferences the pointer without a test.
    void SetPainter(std::unique_ptr<TPaintCrv> P);
    TPaintCrv& Painter() { return *FPaintCrv; }
    TYNorm& YNorm() { return *FYNorm; }
    const TNormRec& Norm() const { return FNorm; }
    // Gives write access to the stored norm itself. Changes made this way do not pass through
    // SetNorm, so whatever that method does besides storing is not done for them.
    TNormRec& NormRef() { return FNorm; }
    const QRect& CrvRec() const { return FCrvRec; }

    int32_t FIndex = 0;
    std::unique_ptr<TYNorm> FYNorm;
    std::unique_ptr<TPaintCrv> FPaintCrv;
    TNormRec FNorm;
    TMinMaxRec FSave;
    TExtremeRec FExtRec{};
    TRegression FRegLn;
    QRect FCrvRec;
    std::string FSyn, FAddQuery, FAddInfo;
};

// Each curve is allocated on its own, so a pointer from Items stays valid while the list grows. It
// ends when that curve is removed with AtFree or the list is emptied with FreeItems.
class TCrvItmList {
public:
    int Count() const { return int(FItems.size()); }
    // The count is signed so that an index of -1, used elsewhere for "none", can be passed in and
    // simply yields null. Callers have to test the result before using it.
    TCrvItm* Items(int i) const { return i >= 0 && i < Count() ? FItems[size_t(i)].get() : nullptr; }
    TCrvItm* AddCrvItm(int32_t Idx, const TNormRec& Nrm, const std::string& Sta, const std::string& Sym,
                       const std::string& Unt, TMvValGrp Grp);
    // Closes the gap: after removing position 2, the curve from position 3 is found at 2. Stored
    // positions above the removed one then mean another curve, and neither FIndex of the remaining
    // items nor the value columns of the axis are adjusted here. An index out of range does
    // nothing.
    void AtFree(int i)
    {
        if (i >= 0 && i < Count()) FItems.erase(FItems.begin() + i);
    }
    void FreeItems() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TCrvItm>> FItems;
};

struct TStackCount {
    std::string Unt;
    TScaleRec Scl;
    TByteSet ss;
};

class TStackCountList {
public:
    int Count() const { return int(FItems.size()); }
    // Points straight into the vector, unlike TCrvItmList with its separately allocated items.
    // Adding an entry may move the whole vector, so the pointer must not be kept across AddKey or
    // FreeItems.
    TStackCount* Items(int i) { return i >= 0 && i < Count() ? &FItems[size_t(i)] : nullptr; }
    TStackCount* AddKey(const TScaleRec& Scl, int32_t Num);
    bool FindKey(const TScaleRec& Scl, int32_t Idx);
    bool ContainCrv(int32_t Num, int32_t& Idx) const;
    // A stack number outside the list, such as -1, is answered with linear scaling, so callers
    // need no range test of their own.
    TYAxiScl YAxiScale(int32_t Num) const { return Num >= 0 && Num < Count() ? FItems[size_t(Num)].Scl.YScl : scLin; }
    void ResetSS();
    void FreeItems() { FItems.clear(); }

private:
    std::vector<TStackCount> FItems;
};

// A column of rows that can drop its oldest entries without moving the rest each time.
template <class T>
class TRowColumn {
public:
    // FHead entries at the front of FData are already dropped but still stored, and every index
    // from outside is shifted by it. With 10 stored and FHead 3 the size is 7, and index 0 reads
    // FData[3].
    size_t size() const { return FData.size() - FHead; }
    // There is no range check: i must be below size(). An index that is too large reads beyond the
    // vector, which is undefined behaviour.
    const T& operator[](size_t i) const { return FData[FHead + i]; }
    T& operator[](size_t i) { return FData[FHead + i]; }
    // Starts at the oldest row still kept. The pointer is good only until the column changes, as
    // growing may reallocate and pop_front may shift the contents.
    const T* data() const { return FData.data() + FHead; }
    void push_back(const T& v) { FData.push_back(v); }
    // Moves all kept rows up by one, so its cost grows with the length of the column, whereas
    // push_back is cheap on average.
    void push_front(const T& v) { FData.insert(FData.begin() + std::ptrdiff_t(FHead), v); }
    // n counts the kept rows only, therefore FHead is added. Rows that are new get v, while
    // existing rows keep their values.
    void resize(size_t n, const T& v = T()) { FData.resize(FHead + n, v); }
    void erase(size_t i) { FData.erase(FData.begin() + std::ptrdiff_t(FHead + i)); }
    void pop_front()
    {
        // Without this test FHead would run past the end of an empty column, and size(), being
        // unsigned, would wrap to a huge number.
        if (size() == 0) return;
        ++FHead;
        // Dropping normally just advances FHead; the space is reclaimed once at least 4096 entries
        // and half of the storage are dead. With 10000 stored, 4096 dropped is not enough (8192 <
        // 10000), but at 5000 the other 5000 are moved to the front. Never more entries move than
        // were dropped since, so the average cost per drop stays constant, and the lower bound
        // spares short columns frequent moves.
        if (FHead >= 4096 && FHead * 2 >= FData.size()) {
            FData.erase(FData.begin(), FData.begin() + std::ptrdiff_t(FHead));
            FHead = 0;
        }
    }
    // Both parts belong together: with FHead left standing, size() would wrap below zero. The
    // vector keeps its memory, so refilling to the same length needs no new allocation.
    void clear() { FData.clear(), FHead = 0; }
    void reserve(size_t n) { FData.reserve(FHead + n); }
    // Measures the memory held, including dropped entries and reserve, so it can be well above
    // size() times the element size.
    size_t capacity_bytes() const { return FData.capacity() * sizeof(T); }

private:
    std::vector<T> FData;
    size_t FHead = 0;
};

// Row i is made up of the elements with index i in all the row columns, and the length of FTS is
// the row count. Adding, inserting or removing a row therefore has to be done in every column
// alike, or values slip to the wrong time stamp.
class TXAxis {
public:
    explicit TXAxis(TMviGraphControl* Owner = nullptr);
    ~TXAxis();
    // Deleting the copy operations also suppresses the implicit moves, so an axis keeps its
    // address for its whole life. That suits the handlers, which are given the axis as a plain
    // pointer.
    TXAxis(const TXAxis&) = delete;
    TXAxis& operator=(const TXAxis&) = delete;

    // --- rows ---
    int Count() const { return int(FTS.size()); }
    void AtFree(int Idx);
    // Not checked: i must lie in 0 .. Count() - 1. A result of -1 from GetMarker, for instance,
    // must be caught before it is used here.
    int64_t RowTS(int i) const { return FTS[size_t(i)]; }
    uint32_t RowU32(int i) const { return FU32[size_t(i)]; }
    // Value of curve position c in row i; 0 for a position the row does not have.
    float Val(int i, int c) const
    {
        // Only the curve position is checked; the row must be valid. The 0 for a missing position
        // looks the same as a measured 0, so use Column where the difference matters.
        return c >= 0 && c < int(FYY.size()) ? FYY[size_t(c)][size_t(i)] : 0.0f;
    }
    void SetVal(int i, int c, float v)
    {
        // A value for a position without a column is dropped silently; no column is created here.
        if (c >= 0 && c < int(FYY.size())) FYY[size_t(c)][size_t(i)] = v;
    }
    // The pointer leads into FYY and may become invalid as soon as columns are added or removed,
    // so fetch it again after such a change.
    TRowColumn<float>* Column(int c) { return c >= 0 && c < int(FYY.size()) ? &FYY[size_t(c)] : nullptr; }
    size_t RowBytes() const;
    void FreeAllCurves();
    void ClearData();
    int IndexByTime(int64_t TS) const;
    int GetCurveCnt() const { return FCrvItmLst.Count(); }
    void SetCurveCnt(int n);
    void SetRecTyp(TMvRecTyp t);
    void SetMaxLstCnt(int n);
    int MaxLstCnt() const { return FMaxLstCnt; }
    int32_t FMaxLstCnt = 10240;
    // Vals and N describe a plain array of values in curve order. The overload without values
    // passes a null pointer with N = 0, so Vals may be read only for indexes below N.
    int AddItem(int64_t TS, const float* Vals, size_t N, uint32_t Status, uint32_t U);
    int AddItem(int64_t TS, const std::vector<float>& Vals, uint32_t Status, uint32_t U)
    {
        return AddItem(TS, Vals.data(), Vals.size(), Status, U);
    }
    // Appends a row that carries only its time and U, with a status of 0 and no curve values.
    int AddItem(int64_t TS, uint32_t U) { return AddItem(TS, nullptr, 0, 0, U); }
    int InsItem(int64_t TS, const std::vector<float>& Vals, uint32_t Status, uint32_t U);
    int InsItem(int64_t TS, uint32_t U) { return InsItem(TS, {}, 0, U); }
    // The caller owns the record. Each call builds a new one with its own vector, so for loops
    // over many rows RowTS and Val are much cheaper.
    std::unique_ptr<TValClsRec> GetValsAt(int Row) const;

    // --- identity ---
    int32_t GetHeigth() const { return FCrvRec.height(); }
    int32_t GetWidth() const { return FCrvRec.width(); }
    std::string GetIDStr() const;
    std::string GetAxiShort() const;
    std::string GetAxiTitle() const { return FAddTitle; }
    std::string GetTimeStr() const;
    void SetTblName(const std::string& Name);
    bool GetITICOutside() const { return FITICViola[0] || FITICViola[1]; }
    int LoadBinSetup(const TMsgSetupLst& MsgSetLst);
    void SetBinChannel(const std::string& Val);
    void GetSymbLst(std::vector<std::string>& L) const;
    int FindSumIdx(const std::string& Sym) const;
    void SetPhaseVolt(TGridPhase Ph, int32_t Num, const std::string& Sym);
    void SetPhaseCurr(TGridPhase Ph, int32_t Num, const std::string& Sym);
    int32_t AddFields();
    TSymUntGrp GetAddSymbol(int32_t Idx) const;
    void CalcULL_Power();
    void GetFFTData(int32_t Idx, TComplex& Cmpl) const;
    // Samples First .. First + Num - 1 of the transform, as GetFFTData gives each.
    void GetFFTSamples(int32_t First, int32_t Num, double* Out) const;

    // --- curves ---
    TCrvItm* Curve(int c) const { return FCrvItmLst.Items(c); }
    TYAxiScl GetYAxiScale(int c) const;
    bool GetShowCurve(int c) const;
    std::string GetSym(int c) const;
    TColor GetColor(int c) const;
    TNormRec GetNorm(int c) const;
    std::string GetNormStr(int c) const;
    std::string GetSynonym(int c) const;
    void SetSynonym(int c, const std::string& s);
    TMinMaxRec GetSave(int c) const;
    void SetSave(int c, const TMinMaxRec& r);
    TMinMaxRec GetMinMax(int c) const;
    void SetMinMax(int c, const TMinMaxRec& r);
    TScaleRec GetScale(int c) const;
    void SetScale(int c, const TScaleRec& s);
    TExtremeRec GetExtreme(int c) const;
    QRect GetCrvRec(int c) const;
    TComplex GetComplex(int n, int Line) const { return FFFTLst.GetComplex(n, Line); }
    // The phase indexes the array directly and without a check, so it must be a value the array
    // has a place for.
    int32_t GetPhaseUIdx(TGridPhase p) const { return FPSUPtr[p]; }
    int32_t GetPhaseIIdx(TGridPhase p) const;
    void SetStaSymUntGrp(int c, const std::string& Sta, const std::string& SymSQL, const std::string& Syno,
                         const std::string& Unt, TMvValGrp Grp, TGridPhase Ph, uint8_t Hrm, TCrvStyle Sty,
                         TYAxiScl Scl);
    void SetNorm(int c, const TNormRec& Nrm);
    void SetNormStr(int c, const std::string& Txt);
    int GetShownCrvCnt() const;
    TByteSet GetShownCrvSet() const;
    void GetMeasLst(std::vector<std::string>& L) const;
    void SetMeasSelect(const std::vector<std::string>& Syms);
    void SetMeasSelect(const TByteSet& Set);
    void SetGroupSelect(const TMvValGrpSet& Set);
    void SetDispCurve(TDisplayMode m) { FDispMode = m; }
    // FStackForce is derived from the stack type and is set along with it. Writing FStack directly
    // would leave the two contradicting each other.
    void SetStack(TStackTyp s)
    {
        FStack = s;
        FStackForce = s == stForce;
    }
    // Steps through the type numbers 0, 1, 2 and back to 0. It goes through SetStack so that
    // FStackForce follows each step.
    void SetNxtStack() { SetStack(TStackTyp((int(FStack) + 1) % 3)); }
    void SetAutoScalePos(int n)
    {
        FScaled = 0;
        // Zero or a negative number switches the function off; anything else is limited to 3 ..
        // 30. So 1 becomes 3, 12 stays 12 and 50 becomes 30. FScaled restarts at 0 on every call,
        // even if n has not changed.
        FAutoSclPos = n > 0 ? std::clamp(n, 3, 30) : 0;
    }
    void SetFixDateFrm(TFixDateFrm f);
    void SetITICThreshold(const std::string& Txt);
    // The per-unit range from the dialog text "min .. max".
    void SetPUnitText(const std::string& Txt);

    // --- additional band and binary tracks ---
    void SetAddShow(TAddShow a);
    bool CheckBinaryInfo();
    void CheckDaZudezInfo();
    TBinRec& AddBinEvt(int64_t TS, const std::string& Txt, int32_t RecID, uint64_t Bin);
    int GetBinMsgCnt() const { return int(FBinRecLst.size()); }
    int GetBinTrackCount() const { return FMsgSetupLst.Count(); }
    void SetBinTrack(int Chn, const TBinShort& B);
    TBinShort GetBinTrack(int Chn) const;
    int GetBinVisiCount() const;
    uint32_t GetBinChanges() const;  // bits 0..15

    // --- trigger, time and rate ---
    void SetTrigger(int64_t TS);
    int GetTriggerIndex() const;
    float GetTriggerVal(int c) const;
    std::string GetTriggerAsTxt() const;
    // Takes the first row without searching, and GetTimeMax the last, so both are right only while
    // the rows are in ascending time order. An axis without rows gives 0 for both; test Count()
    // where that must be told from a time.
    int64_t GetTimeMin() const { return Count() ? FTS[0] : 0; }
    int64_t GetTimeMax() const { return Count() ? FTS[size_t(Count() - 1)] : 0; }
    TTSPoint GetExtTime() const;
    void SetSampleRate(double r);
    void CalcAvgInterval();
    void CalcTimeGaps();
    void ResetTimeZoom(bool Rescale);

    // --- statistics and markers ---
    TStatisticRec GetStatistik(int c) const;
    void SetMarker();
    void ReSetMarker();
    int GetMarkerCnt() const { return int(FMarker.size()); }
    // Gives -1 for a marker number out of range, which callers must rule out before using the
    // result as an index.
    int GetMarker(int i) const { return i >= 0 && i < GetMarkerCnt() ? FMarker[size_t(i)] : -1; }
    bool GetMarkerDistance(int i, std::string& Info, std::string& Dist) const;

    // --- zoom and cursors ---
    void GetZoomAndIdx(bool& Zoom, int& FI, int& LI) const;
    void SetZoomTimeRgn(int64_t TS1, int64_t TS2);
    void AdjustTime(int64_t TS);
    void DrawClickCursor();
    void DrawFFTCursor();
    // The cross-hair of the following cursor at FAutoCrvPnt, over the curve area.
    void DrawAutoCursor(TMvCanvas* Can) const;
    void NextCursValue(TCursDirect Dir);
    void ShowItmsAtPos(int Idx, std::vector<TColLine>& L) const;
    std::string GetBinaryStr() const;

    // --- stacking and layout ---
    int BuildStacks();
    void SetCurveRec(const QRect& RR, int32_t TextHeight);

    // --- scaling ---
    bool AutoScaleOne(int Crv, bool NoRound, bool Force);
    bool CheckAutoScale(bool NoRound, bool Force);
    void SetLimLine(bool Val);
    void ScaleFromCursor(int Crv, int32_t Y1, int32_t Y2);
    bool SetFFTBasics(bool Val);

    // --- diagnosis ---
    void SetUC(float UC, float INom, TLeiterSys Ltr);
    float GetUC() const { return float(FDS.GetUC()); }
    int64_t GetDuration(TMvValGrp Grp) const;
    bool GetCalcDura() const { return true; }
    void CalcuKelvano();
    void GetKelvanoRec(int32_t Idx, TTransRec& VV) const;
    bool IsOnlyUNEI0() const;
    void CalcuEarthFrequency();

    // --- export ---
    // The clipboard lines (without line ends); DataToClip puts them on the clipboard.
    std::vector<std::string> DataToLines() const;
    std::vector<std::string> FFTDataToLines();
    void DataToClip() const;
    void FFTDataToClip();
    std::string DefaultFileName() const;
    bool DataToFile(const std::string& FN, TExportFormat Fmt, const std::string& StatID, const std::string& StatNam,
                    uint32_t& ExitCode);
    TExportScale ExportScale(int c) const;
    void ExportRow(int Row, int8_t BinIdx, const TExportChnSet& Set, uint32_t& Bin, int64_t& TS,
                   std::vector<double>& VV) const;
    int32_t GetBinInfo(TBinChnList& L) const;
    void GetBinData(TFileExport* Sen);

    // --- painting ---
    void PaintOneAxis(TMvCanvas& Can, TMviGraphControl* Sen, int32_t LnWidFac, bool Multi, bool ActiveOne,
                      bool Lower, bool First, QSize Sz);
    bool AxiTxtOutput(int32_t X, int32_t Y, const std::string& Txt, int32_t Size, TColor Col, TAlign Al,
                      bool NoCheck);
    // The flag bits the flag band shows for the connection system.
    uint32_t GetFlagMask() const;
    // Columns and rows of the correlation tiles for v shown curves (v in 2..10; (0, 0) outside).
    static QSize CorrelationTiles(int v);
    // Whether a voltage of Perc % of the declared voltage over DurMs ms violates the lower
    // (below it) or the upper ITIC limit curve (above it).
    bool ITICViolation(int32_t DurMs, float Perc, bool Lower);
    // Band Idx of Num equal horizontal bands of R.
    static QRect CalcPaintRect(const QRect& R, int Idx, int Num);
    // Class counts of curve c over rows FI..LI with their average and standard deviation.
    TFrequency FrequencyOf(int c, int FI, int LI, int32_t Classes, double& Avg, double& Dev) const;
    // Folds the painted extremes of the voltage curves into FMinVal and FMaxVal.
    void CollectITICExtremes();
    std::vector<TLabDisp> FAxiExtrLst, FAxiTxtLst;
    // The private painting steps take no canvas as a parameter. This plain pointer is null by
    // default and does not own what it points to.
    TMvCanvas* FCan = nullptr;
    uint32_t FPaintMs = 0;  // duration of the last curve view

    // --- events ---
    TScaleChangeEvt FOnScaleChangeEvt;
    // These handlers are empty until assigned. Calling an empty std::function throws
    // std::bad_function_call, so each has to be tested before the call.
    TGetAxisEvtByStat FOnGetRecorder, FOnGetDaZudez, FOnGetMvMessage;
    TSetCursor FOnSetCursor;

    // May be null, since the constructor can be called without an owner.
    TMviGraphControl* FMainCrv = nullptr;
    TTimeNorm FTmNorm;
    std::vector<int32_t> FMarker;
    TCrvItmList FCrvItmLst;
    TMvValGrpSet FGrpSet;
    TStackCountList FStackLst;
    TMsgSetupLst FMsgSetupLst;
    std::vector<TBinRec> FBinRecLst;
    TAddShow FAddShow = addOff;
    THeatPolariSet FHeatPolSet;
    std::array<TColor, 3> FHeatCol{clGreen, clYellow, clRed};
    TVoltDbl FUC{};
    // The empty braces matter in this block: without them the numbers in such arrays would start
    // with indeterminate values instead of 0.
    std::array<int64_t, 2> FDura{};
    std::array<bool, 2> FITICViola{};
    std::array<TVoltExt, 2> FMinVal{}, FMaxVal{};  // by group: phase-to-earth, phase-to-phase
    std::vector<TCorreRec> FCorreLst;
    TDisplayMode FDispMode = dmCurve;
    TMvRecTyp FRecTyp = reNone;
    std::array<TByteSet, 2> FLtrIdxU;
    TByteSet FLtrIdxI;
    int32_t FLtrIdxNE = -1;
    int32_t FLstIdx = 0;
    TLeiterSys FLtrSys = ls3Ltr;
    float FUppLLPrc = 0, FLowLLPrc = 0, FUppLL = 0, FLowLL = 0, FUppLEPrc = 0, FLowLEPrc = 0, FUppNE = 0,
          FUppLE = 0, FLowLE = 0;
    float FFrequency = 50;
    int32_t FMultiOffs = 0;
    std::string FTblNam;
    TTblTypeInfo FTblTyp{};
    TTblNameInfo FTblInf;
    std::string FSerialNo, FPlant, FField, FDevice, FComment;
    TColor FColFont = clBlack, FColPen = clBlack, FColBK = clWhite, FColStop = clWhite;
    QRect FpUnitRec, FCrvRec, FYSclRec;
    TStackTyp FStack = stNorm;
    int32_t FScaled = 0, FAutoSclPos = 0, FCursorIdx = 0;
    bool FPrint = false, FFixScaling = false, FFixYScale = false, FNightMode = false, FStackForce = false,
         FAequi = false, FLimLine = false, FRegLine = false, FAvgLine = false, FExtLabel = false, FShowWord = false,
         FExtInside = false, FExtTimeEna = false;
    std::string FLastErr, FTrgSym;
    int64_t FTSTrg = 0, FTSVisMin = 0, FTSVisMax = 0;
    TTSPoint FZoomDT{};
    // Counts from the oldest row kept, so the number is tied to the position and not to the
    // sample: once the oldest row is dropped, the sample from row 10 is found at row 9.
    int32_t FMarkRefer = -1;  // row of the reference marker, -1 = none
    TFixDateFrm FFixDateFrm = fixOff;
    int64_t FClickTS = 0;
    // Valid indexes start at 0, so -1 means that no point has been chosen yet.
    int32_t FClickCrvPnt = -1, FClick2ndPnt = -1, FClickFFTPnt = -1;
    QPoint FAutoCrvPnt;
    double FSampleRate = 0;
    bool FParaFromFile = false;
    TNormRec FDefNorm;
    TpUntVal FpUntVal;
    TGridPhaseSet FPSUSet, FPSISet;
    bool FphPwr = false, FphULL = false;
    int32_t FAddNum = 0;
    TGridPhsInt FPSUPtr{};
    std::array<std::string, EnumCount<TGridPhase>> FPSUSym;
    T3PhaseInt FPSIPtr{};
    // Has three places only, while FPSUSym has one for each TGridPhase value. A phase can
    // therefore not be used as an index here unless it is known to lie in 0 .. 2.
    std::array<std::string, 3> FPSISym;
    bool FITICDirHide = false, FITICShow = false;
    TPointChara FITICLowThresh, FITICUppThresh;
    std::array<QRect, 2> FMinusPlus;
    TSaveCursor FSaveCorsor = CSaveCursor;
    std::vector<TRMSCalcRec> FRecARMSLst;
    TDevSetup FDS;
    TTSPoint FExtTime{};
    TFFTList FFFTLst;
    bool FTxtToDesk = false;
    int64_t FInterAvg = 0, FInterMax = 0, FInterMin = 0;
    int32_t FBinIdx = 0;
    bool FIsSumAxi = false;
    std::string FAddTitle;
    bool FRecARMS = false;
    TEarthFault FEarthFault;
    TTransCalc FTransCalc;
    TTransIdxArr FTransIdx{};
    int32_t FTextHeight = 12;  // of "#" on the canvas of the last layout

private:
    void RaiseScale(int c);
    // Steps of PaintOneAxis; they share the call's parameters kept below.
    void ResetCursor();
    void CenterMsg(const QRect& R, int32_t Size, const QString& Txt);
    void FrameRegion(const QRect& R);
    void ShowExtreme(const std::string& Txt, TColor Col, int32_t X, int32_t Y, int32_t Off, int32_t Wid, bool Label,
                     bool Right);
    void PrintExtremLabel();
    void TriggerMarker(int64_t TS, int32_t Num, TColor Col, bool Trg);
    void TimeScaling(int32_t Y);
    int32_t SetYScaling(bool& Fst, bool& Equal);
    void ShowAsCurves();
    void ShowYScaleStack(bool ITIC);
    void ShowYScaleCompact();
    void ShowLimitLines(const TCrvItm& C, const QRect& R);
    // One ITIC limit curve over the time after the trigger in a voltage band; labels go to SL.
    void DrawDirectThreshold(const QRect& R, const TScaleRec& Scl, const TPointChara& Pnts, bool FromTop, int32_t Off,
                             std::vector<std::pair<QPoint, std::string>>& SL);
    void FFTYScaling();
    void PaintCurve(int c, int FI, int LI, bool OnlyOne, int32_t& LastSep);
    void UnderLnTxt(const std::string& Txt);
    void RecorderPixel(TBinRec& E, int32_t Y, TColor Col, int32_t P);
    void ShowDaZudezs(bool Rec, bool First);
    QRect GetFlagRect(int32_t X, int32_t Y) const;
    static TGridPhase Convert3Phase(TGridPhase Ph);
    void ShowFlagSymbol(const QRect& R, TFlagType T, TGridPhase Ph);
    void MvNovaFlagging(int64_t TS, int32_t X, uint32_t W, uint32_t Mask, TFlagTypeSet& Seen, TFlagTypeArr& Cnt);
    void ShowFlagging(bool First);
    void PrintBinay(bool On, int32_t X1, int32_t X2, int32_t Y, int32_t H);
    void ShowBinaries(bool First);
    void ShowEventGraph(int FI, int LI);
    void ShowPlantFieldBusbar();
    void HalfPeriodRMSStep(TAvgArr& A, int K, float V, int& MinIdx, int& MaxIdx);
    void PaintHalfPeriodRMS(TCrvItm& C, int MinIdx, int MaxIdx);
    std::vector<int> ShownCurves() const;
    void VisibleRows(int& FI, int& LI) const;
    void ShowQuantile();
    void ShowFrequency();
    void ShowHeatmap();
    void ShowCorrelation(bool Fingerprint);
    void PaintFrqBtn(QRect R);
    void PaintITICCurve();
    std::string CalcExtreme(double Val, const TScaleRec& S) const;
    // These values belong to the PaintOneAxis call in progress. A step run outside such a call
    // would work with what the last painting left behind, or with these defaults before the first
    // one.
    int32_t FLnWid = 1, FFontF = 8;
    bool FMulti = false, FActiveOne = false, FLowerAxi = false, FFirstAxi = false;
    QSize FSz{8, 12};
    void AddColumnsTo(size_t n);
    void DropRowsFrom(int pos);
    void DurationEvaluation();

    // Its length is what Count() reports, so this column decides which row numbers count as valid
    // for all the others.
    TRowColumn<int64_t> FTS;
    TRowColumn<int32_t> FXX, FSNUM;
    std::vector<int32_t> FCrvYPix;  // pixel rows of the curve being painted
    TRowColumn<uint32_t> FStatus, FU32;
    // One column per curve position, each as long as FTS. Val and SetVal check the position but
    // not the row, so a column that is shorter would be accessed beyond its end.
    std::vector<TRowColumn<float>> FYY;
};

// Owns the axes. Each is allocated separately, so pointers from Items and AddXAxis survive further
// additions.
class TXAxisList {
public:
    int Count() const { return int(FItems.size()); }
    TXAxis* Items(int i) const { return i >= 0 && i < Count() ? FItems[size_t(i)].get() : nullptr; }
    TXAxis* AddXAxis(TMviGraphControl* Owner = nullptr);
    void AtFree(int i)
    {
        // Destroys the axis, so plain pointers to it become invalid, and later axes move down by
        // one: the one from position 2 is found at 1 after position 0 or 1 is removed.
        if (i >= 0 && i < Count()) FItems.erase(FItems.begin() + i);
    }

private:
    std::vector<std::unique_ptr<TXAxis>> FItems;
};

} // namespace mv
