// The offline visualisation grid of the older devices: a table that reads the stored records of
// one data class, record by record, through the host's device command lines and shows one row
// per record (per channel of recorder C) and one column per quantity. A tab selector of the
// classes the device holds and a tool bar (save, start/stop, status lamp, information) sit
// above it on its parent. One request is outstanding at a time.
#pragma once

#include "MviGridVisuOffExport.h"

#include "MvEnumNames.h"
#include "MviPanFileDialog.h"
#include "MvMessClass.h"
#include "MvTblName.h"
#include "MviClassRecords.h"
#include "MviGrpBoxes.h"
#include "SysFktsTypes.h"

#include <QTableView>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QFont;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;

namespace mv {

class TMvIniFile;
class TMviTabControl;
class TMviVal;

struct TMviVisuOfflineStyle {
    int32_t ID = 0;
    int32_t Len = 0;  // not used by the grid
    TRect Po{10, 10, 100, 100};
    TDataClass DefCls = mv_Dum;
    std::string Sect = "S";
    std::string Ident = "I";
    TImgCapHint CapHin{-1, "C", "H"};
};
inline const TMviVisuOfflineStyle CMviVisuOfflineStyle{};

// The classes the grid can show: both bus bars' classes without the recorders A, B, S and the
// control-system classes.
TDataClsSet VisuOffAdmittedClasses();

// Text widths in pixels on one font, fast for the cells a record table holds: plain ASCII text
// is summed from the characters' advances (the grid draws without kerning, so the sum is the
// drawn width); other text is measured whole.
class TVisuOffWidths {
public:
    explicit TVisuOffWidths(const QFont& f);
    int32_t Width(const std::string& utf8) const;

private:
    std::unique_ptr<QFont> FFont;
    std::array<double, 128> FAdv{};
    int32_t MeasureWhole(const std::string& utf8) const;
};
// Each column's width: the largest of 2 x w("#"), w(row-0 cell) and 2 x w("#") + w(cell) over the
// other rows.
std::vector<int32_t> VisuOffColumnWidths(const TVisuOffTable& T, const QFont& f);
// The grid's font: the given one without kerning.
QFont VisuOffGridFont(const QFont& f);

class TMviGridVisuOffModel;
class TVisuOffLamp;

class TMviGridVisuOff : public QTableView {
    Q_OBJECT
public:
    explicit TMviGridVisuOff(QWidget* parent = nullptr);
    ~TMviGridVisuOff() override;

    // Configuration; the two sizes are not used. Builds the selector and the tool bar on the parent.
    void SetVisuValues(const TMviVisuOfflineStyle& Val, int32_t MonWid = 0, int32_t MonHei = 0);
    // Sends the class-availability query itself; the result is empty.
    std::string GetReadCmd();
    // True when H is the tool bar's handle; the answer is then taken.
    bool SetValueByHdl(const std::string& V, uint64_t H, uint64_t S);
    std::string GetValueByID(int32_t I) const;
    void WriteToIni(TMvIniFile& IFil) const;
    void ReadFromIni(const TMvIniFile& IFil);
    // The table as tab-separated lines on the clipboard; the result stays empty.
    std::string CopyToClipBoard();
    // Asks the host for a file name and writes the text or SQL export.
    void BtnToFileClick();
    // Start, or stop at the next answer (button, popup item 3 and every tab change).
    void BtnStartClick();
    void ClearTable();
    void ResizeTable() { GeneSpaltenBreite(); }
    void MenuTblClick(int32_t Tag);
    std::string GetPrintStr() const;
    std::string PrintStr() const { return GetPrintStr(); }
    std::string GeneHint() const;
    void SetDevelop(bool V);

    // Events of the host; an unassigned one is skipped.
    TDataErrEvt OnError;
    TRequestMviData OnReqData;
    TGetFileDialog OnFileSaveDlg;
    TGetMvMessPtr OnGetMessPtr;
    // Milliseconds of a monotonic clock and the local date-time of the export (tests set them).
    std::function<uint64_t()> TickMs;
    std::function<TDateTime()> NowDT;

    bool Offline = false;
    TStatKenn StatKenn = 0;
    bool Binary = true;
    TMvVerNum MvVerNum;
    TVirtuVer MvVirtuVer = TVirtuVer{};
    uint64_t TabSheet = 0;

    // --- state, for the host's status line and the tests
    uint64_t ToolHandle() const { return FToolHandle; }
    const TVisuOffTable& Table() const { return FTable; }
    TMviVal* MviVal() const { return FMviVal.get(); }
    bool InTransfer() const { return FInTransfer; }
    bool ClsReady() const { return FClsReady; }
    int32_t RecNum() const { return FRecNum; }
    int32_t CurrentLn() const { return FCurrentLn; }
    int32_t MaxLnPerStep() const { return FMaxLnPerStep; }
    const std::string& ReadLast() const { return FReadLast; }
    const std::string& FileName() const { return FFileName; }
    std::string PanelInfo() const;
    TColor LampColor() const;
    bool FromStat() const { return FFromStat; }
    const TMviVisuOfflineStyle& Style() const { return FVal; }
    const std::vector<std::string>& TabCap() const { return FTabCap; }
    // The classes of the shown tabs, in tab order (empty while no class is marked).
    const std::vector<TDataClass>& TabClasses() const { return FTabObjs; }
    TMviTabControl* TabSelect() const { return FTabSelect; }
    QPushButton* StartButton() const { return FTBStart; }
    QPushButton* FileButton() const { return FTBFile; }
    QMenu* PopUpTbl() const { return FPopUpTbl; }
    QFrame* ToolPanel() const { return FToolPanel; }
    std::string Text() const { return FText; }

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    TVisuOffTable FTable;
    std::unique_ptr<TMviGridVisuOffModel> FModel;
    QMenu* FPopUpTbl = nullptr;
    int32_t FRecNum = 0;
    TMviVisuOfflineStyle FVal;
    bool FDevelop = false;
    bool FFromStat = false;
    bool FInTransfer = false;
    bool FClsReady = false;
    bool FLastRowFilled = false;
    int32_t FFixColWidth = 25;
    std::string FReadLast;
    std::string FFileName;
    std::unique_ptr<TMviVal> FMviVal;
    uint64_t FDuration = 0;
    int32_t FMaxLnPerStep = 16;
    int32_t FCurrentLn = 1;
    TMviTabControl* FTabSelect = nullptr;
    QFrame* FToolPanel = nullptr;
    uint64_t FToolHandle = 0;
    QPushButton* FTBFile = nullptr;
    QPushButton* FTBStart = nullptr;
    TVisuOffLamp* FShape = nullptr;
    QLabel* FInfo = nullptr;
    TDataClsSet FAdmTabCls;
    int32_t FTabClsLen = 0;
    std::vector<std::string> FTabCap;
    std::vector<TDataClass> FAdmList;  // the admitted classes in ascending order
    std::vector<TDataClass> FTabObjs;
    bool FSettingTabs = false;
    std::string FText;

    void GeneReadStr(const std::string& Cmd, TMviInfo Inf);
    void SetValue(const std::string& V, uint64_t Sub);
    void ClassAvailability(const std::string& V);
    void ConfigAnswer(const std::string& V);
    void MapAnswer(const std::string& V);
    void DataAnswer(const std::string& V);
    void ReadNextSample(bool Stop);
    // Ends a read: the information, the selector enabled, the caption "Start".
    void EndRead(const std::string& AErr, const std::vector<std::string>& Args, TColor Col);
    void MviOneDataRec(TMviVal* Sender);
    void MviRecCRecord(TMviVal* Sender);
    void NewTabIndex(int32_t Number, const std::string& Caption);
    void GeneSpaltenBreite();
    void Error(const std::string& AErr, const std::vector<std::string>& Args, TColor Col);
    void SetPanelInfo(const std::string& Info);
    void SetLamp(TColor c);
    void SetStartCaption();
    void TableChanged();
    void TakeFocus();
    void TakeFocusRow(int32_t Row);
    std::string ClassName() const;
    uint64_t Tick() const;
    TDateTime LocalNow() const;
    // The export of the table into FFileName; false with the reason reported.
    bool ExportText();
    bool ExportSql();
};

} // namespace mv
