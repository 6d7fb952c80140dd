// The bus topology view: turns the per-station route tables of the K-RING stations into a tree of
// neighbours starting at the local station, lays the stations out on a grid of columns and rows
// and paints boxes, connection lines by port, termination marks and a legend. Stations come as
// text lines (device answers, ".LAN" files in Windows-1252, the demonstration topology).
// User-interface thread only.
#pragma once

#include "MvTblName.h"
#include "MyItemList.h"
#include "MviGraphControl.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace mv {

enum TKringBus : uint8_t { busDum, busRS232, busDirLeft, busLeft, busDirRight, busRight };
enum TConnect : uint8_t { BusL, BusR };
enum TDirection : uint8_t { riNext, riPrev };
enum T2or4Wire : uint8_t { wiNoth, wi2Wire, wi4Wire };

// Declared with the view for the suite's other programs; no operation here uses them.
enum TRechte : uint8_t { locRead, locWrite, lanRead, lanWrite };
using TRechteSet = uint8_t;  // bit (1 << TRechte)
enum TQCLUser : uint8_t { usrNull, usrMaster, usr2, user3, usr3, usr4, usr5 };

// Indexed by station number; entry 0 is unused.
using TStatBus = std::array<TKringBus, 256>;

class TLANRec {
public:
    std::string Origi;
    TStatKenn StKen = 0;
    std::string StNam, VeNum, LanL, LanR, DevTyp;
    int32_t xa = 0, ya = 0;
    T2or4Wire LftCon = wiNoth, RigCon = wiNoth;
    bool LftTrm = false, RigTrm = false;
    TStatBus Kenn{};
    // [TDirection][TConnect]; references into the same list, not owned.
    std::array<std::array<TLANRec*, 2>, 2> Netz{};

    std::string InfoStr() const;
    // The station line these fields stand for (the format the parser reads).
    std::string LineFromFields() const;
};

class TLanList : public TMyItemList<TLANRec> {
public:
    TLANRec* ADDItem(const TLANRec& LR);
    void SortByStat();
    bool FindByStat(TStatKenn Stat, int& Ind) const;
    bool InsertPos(TStatKenn Stat, int& Ind) const;
    std::string GetString(int Ind) const;
};

// Wire kind and termination of a port text ("2W+/62K5").
T2or4Wire LanWireKind(std::string_view port);
bool LanTerminated(std::string_view port);
// Fills LR from one station line; false (LR untouched) for an empty line.
bool ParseLanLine(std::string_view line, TLANRec& LR);

using TGetStatus = std::function<void(TSender Sender, TStatKenn Stat)>;

class TMviGraphLan : public TMviGraphControl {
    Q_OBJECT
public:
    static constexpr int32_t CMaxSteps = 1000;

    explicit TMviGraphLan(QWidget* AOwner = nullptr);
    ~TMviGraphLan() override;

    bool ZeichneBild(TMvCanvas& Can, const QRect& R, bool Print) override;
    void WriteToIni(TMvIniFile&) override {}
    void ReadFromIni(TMvIniFile&) override {}
    std::string GetValueByID(int32_t) override { return {}; }

    void RechneExtention();
    // Throws std::runtime_error when the file cannot be read or written.
    void LoadFromFile(const std::string& FN);
    void SaveToFile(const std::string& FN);
    void AddLanItms(const std::string& Itm, int32_t Num, int32_t Cnt);
    void SpecialDemoList();

    // The tree walk from the local station; false when it stopped at the step limit.
    bool ErstelleTopologieList();
    // Minimum and maximum grid positions of the last measuring pass.
    void SucheMaxWerte();
    void MouseUpPoint(TSender Sender, const TPoint& Pnt);
    // The station whose last drawn box holds the point, or nullptr.
    TLANRec* StationAt(QPoint Pnt) const;
    void HandleMouseMove(QPoint Pnt);

    TLanList& LanLst() { return FLanLst; }
    TLANRec* RS232() const { return FRS232; }
    int32_t MaxX() const { return FMaxX; }
    int32_t PosY() const { return FPosY; }
    int32_t NegY() const { return FNegY; }
    int32_t LastYStart() const { return FLastYStart; }
    const QString& Text() const { return FText; }
    // The message of the last walk or layout that stopped at the step limit; empty otherwise.
    const std::string& LimitMessage() const { return FLimitMsg; }
    // Grid centre of a station position, as the last drawing pass placed it.
    QPoint GridCentre(int32_t a, int32_t b) const { return {FRandX + a * FStAbstX, FMitte + b * FStAbstY}; }

    TLogNotify OnShowInfo;
    TGetStatus OnGetStatus;
    // The clock of the mouse-move throttle; the local time unless a test sets another.
    std::function<TDateTime()> FNowFunc;

protected:
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    TLANRec* NextStation(TLANRec* Cur, TConnect Port, const std::array<std::array<bool, 256>, 2>& Used) const;
    TLANRec* StationByNr(TStatKenn Nr) const;
    void StationenZeichnen(TMvCanvas& Can, bool Paint, int32_t PenWidth, int32_t Height, int32_t Width,
                           int32_t YStart);
    void PaintBox(TMvCanvas& Can, QPoint C, const TLANRec* Stat);
    void ConnLine(TMvCanvas& Can, QPoint Prev, QPoint Cur, TConnect Hang, TConnect Side, T2or4Wire Wire,
                  int32_t PenWidth);
    void PaintLegend(TMvCanvas& Can);
    void NoteLimit(const char* What);

    TLanList FLanLst;
    TStatKenn FHintStat = 0;
    TDateTime FHintLast = 0;
    TLANRec* FRS232 = nullptr;
    int32_t FBoxWid = 0, FBoxHei = 0;
    int32_t FMaxX = 1;
    int32_t FPosY = 2, FNegY = -2;
    int32_t FRandX = 0, FRandY = 0;
    int32_t FStAbstX = 0, FStAbstY = 0;
    int32_t FMitte = 0;
    bool FVersAnz = true;
    QString FText;
    int32_t FLastYStart = 0;
    std::string FLimitMsg;
};

} // namespace mv
