// The live sum of several values delivered together: the rows of the last minutes (newest first)
// drawn as bars coloured by quarter-hour against a nominal line and an admissible band, with the
// averages of the last three quarter-hours and the newest values beside the chart. Every new row
// can go to a CSV file of the day ("yyyymmdd_Load.CSV"); the day follows the PC clock, which a
// test replaces. User-interface thread only.
#pragma once

#include "MviGraphControl.h"
#include "MviGraphTimer.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace mv {

// The bar colours of the sum display (0 .. 2) and the threshold states of the load prediction.
inline constexpr std::array<TColor, 8> CSectCol = {0x98FB98, 0xE6D8AD, 0x82004B, clInfoBk,
                                                   clYellow, clRed,    clRed,    clRed};

struct TCSVRec {
    bool Active = false;
    TDateTime DT = 0;
    std::string FilNam;
    std::string FilDir;
};

class TMviGraphSumDisp : public TMviGraphControl {
    Q_OBJECT
public:
    explicit TMviGraphSumDisp(QWidget* AOwner = nullptr);
    ~TMviGraphSumDisp() override;

    bool ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print) override;
    void DataToClip() override;
    std::string ClipText() const;

    void SetQuantity(const std::string& Txt);
    void SetLimits(const std::string& Txt);
    std::string GetLimits() const;
    void SetColStr(const std::string& Txt);
    std::string GetColStr() const;
    void SetColAdmi(TColor Val) { ChangeColor(FColAdmi, Val); }
    void SetColSect1(TColor Val) { ChangeColor(FColSect[0], Val); }
    void SetColSect2(TColor Val) { ChangeColor(FColSect[1], Val); }
    void SetColSect3(TColor Val) { ChangeColor(FColSect[2], Val); }
    std::string GetBaseUnit() const;
    double GetMinVal() const { return FYYNorm.SclMin(); }
    double GetMaxVal() const { return FYYNorm.SclMax(); }
    void SetHistory(int32_t Minutes) { FHistory = Minutes; }
    void SetDesign(const std::string& Txt);
    // Writing is on when the folder exists; otherwise off, with a message.
    void SetCSVDir(const std::string& Dir);
    const std::string& CSVDir() const { return FCSVRec.FilDir; }
    const TCSVRec& CSVRec() const { return FCSVRec; }
    float AddValues(int64_t TS, const std::vector<float>& Vals);
    // False (and a message) when the line could not be written.
    bool WriteCSVItem(const std::string& Line);

    const std::string& SumValAsStr() const { return FSumAsStr; }
    const std::string& SumUnit() const { return FSumUnit; }
    const std::string& SumSymb() const { return FSumSymb; }
    const TSumItmLst& Rows() const { return FSumItmLst; }
    TColor ColAdmis() const { return FColAdmi; }
    TColor ColSect(int32_t i) const { return FColSect[size_t(std::clamp(i, 0, 2))]; }
    float Min() const { return FMin; }
    float Max() const { return FMax; }
    float AdmMin() const { return FAdmMin; }
    float AdmMax() const { return FAdmMax; }
    float Nomi() const { return FNomi; }
    const TYLinNorm& YYNorm() const { return FYYNorm; }
    const TTimeNorm& TmNorm() const { return FTmNorm; }

    TLogNotify OnInfoEvent;
    // The PC's local date-time; the history and the file's day follow it.
    std::function<TDateTime()> PcNow;

private:
    void Info(const std::string& Txt);
    TYLinNorm FYYNorm;
    TTimeNorm FTmNorm;
    float FMin = 0, FMax = 100, FAdmMin = 40, FAdmMax = 60, FNomi = 55;
    TCSVRec FCSVRec;
    std::string FSumAsStr;
    int32_t FHistory = 30;
    TColor FColAdmi = 0xD5EFFF;
    std::array<TColor, 3> FColSect = {CSectCol[0], CSectCol[1], CSectCol[2]};
    TSumItmLst FSumItmLst;
    std::vector<std::string> FSumDesign;
    std::string FSumUnit, FSumSymb;
    bool FWriteFailed = false;
};

} // namespace mv
