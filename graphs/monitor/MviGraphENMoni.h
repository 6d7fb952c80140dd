// EN 50160 monitoring: for a set of stations the violations of each event group over an
// evaluation period, relative to the count the standard admits for that period; one column per
// station with a thin bar per group against lines at 50, 100 and 150 %. A click on a bar reports
// its counts through FOnInfoEvent.
#pragma once

#include "MviGraphControl.h"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mv {

inline constexpr TEN50160GrpSet CENStatiAll = TEN50160GrpSet::Range(evFC, evPLT);
inline constexpr std::array<const char*, EnumCount<TEN50160Grp>> CEN50160GrpTxt = {
    "Sonstige Ereignisse", "Frequenz-Abweichung", "Überspannung", "Spannungs-Einbruch",
    "Schnelle Spannungsänderung", "Versorgungsunterbrechung", "Lange Unterbrechung",
    "Netzfrequente Überspannung", "Signal-Spannung", "Langsame Spannungsänderung", "Unsymmetrie",
    "Total Harmonic Distortion", "Harmonische", "Langzeit-Flicker"};

using TEN50160PosiRec = std::array<QRect, EnumCount<TEN50160Grp>>;

struct TEN50160Cls {
    std::string LongNam;
    bool Active = false;
    TEN50160GrpArr ENData{};
    TEN50160PosiRec Posi{};
};

class TMviGraphENMoni : public TMviGraphControl {
    Q_OBJECT
public:
    explicit TMviGraphENMoni(QWidget* AOwner = nullptr);
    ~TMviGraphENMoni() override;

    int32_t GetLegRows(TMvCanvas& Can, int32_t Wid) override;
    int32_t GetLegCols() override { return 5; }
    void LegendeToCanvas(TMvCanvas& Can, const QRect& ARect) override;
    bool ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print) override;

    void SetENPeriode(int32_t Days);
    int32_t ENPeriod() const { return FENPeriod; }
    void AddStatObj(const std::string& Key, const std::string& LongNam, const TEN50160GrpArr& Counts);
    void IncGrpItem(const std::string& Key, TEN50160Grp Grp);
    void ResetAllStatVals();
    bool StatInList(const std::string& Key) const { return FindStat(Key) != nullptr; }
    std::string GetStatName(int32_t Pos) const;
    int32_t ActStatCount() const;
    void ClearStatListObjects();
    TEN50160Cls* FindStat(const std::string& Key) const;
    void MouseUpPnt(TSender Sender, const TPoint& Pnt);
    const std::vector<std::pair<QString, TColor>>& GrpLst() const { return FENGrpLst; }
    static TColor GrpColor(TEN50160Grp Grp);

    TLogNotify FOnInfoEvent;
    QRect FOutRect;

private:
    void RebuildGroups();
    int32_t FENPeriod = 0;
    std::vector<std::pair<QString, TColor>> FENGrpLst;
    // Stations in the order they were added; keys compared without regard to case.
    std::vector<std::pair<std::string, std::unique_ptr<TEN50160Cls>>> FStatLst;
};

} // namespace mv
