// The command-list panel: keeps lists of text commands for the bus devices, sends them to one
// station line by line or one after another, logs every line sent and every answer, and reads,
// edits and keeps the device's three program lists (H, P, Q). In profile mode it offers fixed
// command files and hands the chosen file's lines to the host as its write lines.
#pragma once

#include "MviPanBusCommon.h"

#include <array>

class QButtonGroup;
class QGroupBox;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTableWidget;
class QToolButton;

namespace mv {

class TMviTabControl;

inline constexpr int32_t CQCLMaxRows = 500;  // the header row included

// The lines a command file gives: the whole file for a command list (".QCL", ".TXT"), else
// the lines after "[BasicSetup]" up to the next section. Empty lines are kept.
std::vector<std::string> QCLFileLines(const std::string& bytes, TFileExt kind);

class TMviPanQCLGrid : public TMviBusPanel {
    Q_OBJECT
public:
    explicit TMviPanQCLGrid(QWidget* parent = nullptr);
    ~TMviPanQCLGrid() override;

    void SetMviPanInfoValue(const TMviPanBasicStyle& Val, int MonWid, int MonHei);
    std::string GeneHint() const override;
    std::string GetWriteCmd(bool Force) override;
    std::string GetReadCmd() override;
    void WriteToIni(TMvIniFile& MI) const override;
    void ReadFromIni(const TMvIniFile& MI) override;
    bool SetValueByHdl(const std::string& V, uint64_t H, uint64_t S) override;
    std::string GetValueByID(int32_t) const override { return {}; }
    void SetDefault() override { FVal.Val.clear(); }
    void ResizePanel() override;

    void FillFromFile(const std::string& FN);
    void SendNextCommand();
    void RunAll();
    void Stop() { FAll = false; }
    void NewTabClsIdx(int32_t tab);
    void ListToTable(int32_t idx);
    void MenuClick(int tag);
    void AppendRow();
    void LoadClick();
    void SaveLogClick();

    TGetFileDialog OnFileOpenDlg, OnFileSaveDlg;
    std::function<void()> OnBeep;

    // Rows as the table counts them: row 0 is the header, 1..RowCount()-1 the lines.
    int32_t RowCount() const;
    std::string Cell(int32_t c, int32_t r) const;
    void SetCell(int32_t c, int32_t r, const std::string& t);
    int32_t SelectedRow() const;
    void SelectRow(int32_t r);
    int32_t ShownList() const { return FListIdx; }
    const std::vector<std::string>& List(int32_t i) const { return FQCLList.at(static_cast<size_t>(i)); }
    bool Running() const { return FAll; }
    bool ProfileMode() const { return !FFileList.empty(); }
    QPlainTextEdit* Memo() const { return FMemo; }
    QTableWidget* Grid() const { return FGrid; }
    TMviTabControl* TabCtrl() const { return FTabClsCtrl; }
    QMenu* PopGrid() const { return FPopGrid; }
    QToolButton* Button(int i) const;  // 0 append, 1 save, 2 load, 3 stop, 4 all, 5 step
    QButtonGroup* Profiles() const { return FRadGrp; }

protected:
    void CreateItems() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QPlainTextEdit* FMemo = nullptr;
    QSplitter* FSplit = nullptr;
    QTableWidget* FGrid = nullptr;
    QMenu* FPopGrid = nullptr;
    TMviTabControl* FTabClsCtrl = nullptr;
    QWidget* FToolPanel = nullptr;
    std::array<QToolButton*, 6> FButtons{};
    QGroupBox* FRadBox = nullptr;
    QButtonGroup* FRadGrp = nullptr;
    TMviPanBasicStyle FVal;
    bool FAll = false;
    int32_t FListIdx = 0;
    std::vector<std::string> FFileList;
    std::array<std::vector<std::string>, 4> FQCLList;

    void SetRowCount(int32_t n);
    void Renumber();
    void LogDateTime();
    std::vector<std::string> TableLines() const;
    void StoreShownList();
    void ParentCaption(const std::string& fn);
    void Beep();
};

} // namespace mv
