// The legend and scaling table below a curve graph: one row per series with typed cells (free
// text, numbers, colour, line and curve style, decimals, base unit, flag, axis scale and an
// automatic-scaling button), stepped by clicks and the space key, and a colour menu. The curve,
// harmonic and binary tables tie the rows to the curve graph's records. User-interface thread only.
#pragma once

#include "MvMsgSetup.h"
#include "MviCurveRecords.h"

#include <QTableView>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QPainter;

namespace mv {

MV_ENUM(TLegendeInhalt, uint8_t, leChar, leZahl, leCol, leWid, leCrv, leAP, leBU, leHook, leScle, leAuto, leROnly);

struct TLegStyle {
    const char* ResID = "";
    int32_t Width = 0;
    TLegendeInhalt LegCon = leChar;
};

using TLegCellChangeEvent = std::function<void(QObject* Sender, int32_t AChn, bool New)>;
using TLegCellErrorEvent = std::function<void(QObject* Sender, const std::string& AErr)>;
using TLegNotifyEvent = std::function<void(QObject* Sender)>;
using TLegKeyPressEvent = std::function<void(QObject* Sender, char& Key)>;

inline constexpr std::array<int32_t, 2> CAftPnt = {2, 5};
// Stepping pairs (backwards, forwards) of the stepped cell kinds.
inline constexpr std::array<int32_t, 2> CCol = {20, 1}, CLin = {8, 1}, CSty = {3, 1}, CAft = {5, 1}, CUntStep = {4, 1};  // CUnt names the duration units

class TMviGraphTableModel;

class TMviGraphTable : public QTableView {
    Q_OBJECT
public:
    explicit TMviGraphTable(QWidget* AOwner = nullptr);
    ~TMviGraphTable() override;

    // --- the string grid: row 0 captions, column 0 fixed, series s in row s + 1 ---
    int32_t ColCount() const { return FColCount; }
    int32_t RowCount() const { return static_cast<int32_t>(FCells.size()); }
    void SetColCount(int32_t n);
    void SetRowCount(int32_t n);
    std::string Cells(int32_t c, int32_t r) const;
    void SetCells(int32_t c, int32_t r, const std::string& Text);
    // The value kept with a cell (a colour cell's own colour, a base-unit cell's kilo flag).
    int64_t Objects(int32_t c, int32_t r) const;
    void SetObjects(int32_t c, int32_t r, int64_t Obj);
    int32_t Col() const { return FCurCol; }
    int32_t Row() const { return FCurRow; }
    // Makes a cell current through SelectCell; false when the cell left refused.
    bool SetCurrent(int32_t c, int32_t r);
    TLegendeInhalt ColKind(int32_t c) const;
    bool EditorOn() const { return FEditor; }

    int32_t GetSerCount() const { return RowCount() - 1; }
    void SetSerCount(int32_t n);
    void SetSpaltenFormat();
    void CopyToClip();
    void PasteFromClip();
    void FillColFromPos();
    void AdaptScaling();
    void ColumnToClip();
    void FillColWithVal(int32_t ACol, const std::string& ss);
    void FillRowWithVal(int32_t ARow, const std::string& ss);
    void SetLastValue(TDateTime Tim, const std::vector<float>& Val);

    // The key handler of the stepped cells (the key becomes 0 when taken) and the cell selection.
    void KeyPress(char& Key);
    bool SelectCell(int32_t ACol, int32_t ARow);
    void MenuColorClick(int32_t Tag);
    // What a stepped cell shows as text ("1.12", "Kilo", "LOG" ...); empty for the other kinds.
    std::string CellCaption(int32_t c, int32_t r) const;
    // Draws one cell (grid coordinates) as the table shows it.
    void DrawCell(QPainter& p, int32_t ACol, int32_t ARow, const QRect& Rect, bool Selected);

    virtual TNormRec GetNormRec(int32_t Nr) = 0;
    virtual void SetNormRec(int32_t Nr, const TNormRec& Nrm) = 0;
    virtual TScaleRec GetScaleRec(int32_t Nr) = 0;
    virtual void SetScaleRec(int32_t Nr, const TScaleRec& Scl) = 0;
    virtual TMinMaxRec GetMinMaxRec(int32_t Nr) = 0;
    virtual void SetMinMaxRec(int32_t Nr, const TMinMaxRec& MM) = 0;

    std::string StrFromRow(int32_t Nr) const;
    void StrToRow(int32_t Nr, const std::string& ss);

    TLegNotifyEvent OnPaint;
    TLegKeyPressEvent OnKeyPress;
    TLegCellChangeEvent OnChange, OnScaling;
    TLegCellErrorEvent OnError;

    QMenu* ColourMenu() const { return FPopColMen.get(); }
    bool Kilo() const { return FKilo; }
    const std::string& FFTExt() const { return FFFTExt; }
    const std::string& LocalClip() const { return FLocalClip; }

    // Number texts of the cells: the value times the base unit's factor, rounded, in the
    // user's locale; read back divided by it (0 for a text that is no number).
    static std::string LegNumText(double v, int32_t decimals);
    static double LegNumRead(const std::string& s);
    static bool LegBoolRead(const std::string& s);

protected:
    void RowChanged(int32_t ASer, bool New);
    void RowAutoScaling(int32_t ASer);
    void Error(const std::string& AErr);
    bool SetEditor(bool TypShow);
    bool ValidSeries(int32_t Nr) const { return Nr >= 0 && Nr + 1 < RowCount(); }
    int32_t CellInt(int32_t c, int32_t r) const;

    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void resizeEvent(QResizeEvent* e) override;

    bool FInResize = false;
    std::string FLocalClip;
    bool FKilo = false;
    int32_t FWipp = 0;
    int32_t FLastCol = 0, FLastRow = 0;
    bool FFirst = true;
    std::string FLastCell;
    std::string FFFTExt;
    std::unique_ptr<QMenu> FPopColMen;
    std::vector<TYAxiSclSet> FYAxiSclSet;
    std::vector<TLegStyle> FLegColumn;

private:
    friend class TMviGraphTableModel;
    struct TLegCell {
        std::string Text;
        int64_t Obj = 0;
    };
    TLegCell* CellAt(int32_t c, int32_t r);
    const TLegCell* CellAt(int32_t c, int32_t r) const;
    void RefreshView();

    std::vector<std::vector<TLegCell>> FCells;  // by row, then column
    int32_t FColCount = 5;
    int32_t FCurCol = 1, FCurRow = 1;
    bool FEditor = false;
    bool FInSelect = false;
    QPoint FDownCell{-1, -1};
    std::unique_ptr<TMviGraphTableModel> FModel;
};

// The parts of a series text "%d) %s%s/%s [%s]": station, symbol, value-group name and unit.
struct TLegSeriesText {
    std::string Stat, SymSyno, GrpNam, Unt;
};
std::string LegSeriesText(int32_t Nr, const TNormRec& Nrm);
TLegSeriesText LegSeriesParse(const std::string& Text);

class TMviCurveTable : public TMviGraphTable {
    Q_OBJECT
public:
    explicit TMviCurveTable(QWidget* AOwner = nullptr);
    ~TMviCurveTable() override;
    TNormRec GetNormRec(int32_t Nr) override;
    void SetNormRec(int32_t Nr, const TNormRec& Nrm) override;
    TScaleRec GetScaleRec(int32_t Nr) override;
    void SetScaleRec(int32_t Nr, const TScaleRec& Scl) override;
    TMinMaxRec GetMinMaxRec(int32_t Nr) override;
    void SetMinMaxRec(int32_t Nr, const TMinMaxRec& MM) override;
};

class TMviHarmTable : public TMviGraphTable {
    Q_OBJECT
public:
    explicit TMviHarmTable(QWidget* AOwner = nullptr);
    TNormRec GetNormRec(int32_t Nr) override;
    void SetNormRec(int32_t Nr, const TNormRec& Nrm) override;
    TScaleRec GetScaleRec(int32_t Nr) override;
    void SetScaleRec(int32_t Nr, const TScaleRec& Scl) override;
    TMinMaxRec GetMinMaxRec(int32_t Nr) override;
    void SetMinMaxRec(int32_t Nr, const TMinMaxRec& MM) override;
};

class TMviBinaryTable : public TMviGraphTable {
    Q_OBJECT
public:
    explicit TMviBinaryTable(QWidget* AOwner = nullptr);
    TNormRec GetNormRec(int32_t Nr) override;
    void SetNormRec(int32_t Nr, const TNormRec& Nrm) override;
    TScaleRec GetScaleRec(int32_t Nr) override;
    void SetScaleRec(int32_t, const TScaleRec&) override {}
    TMinMaxRec GetMinMaxRec(int32_t Nr) override;
    void SetMinMaxRec(int32_t, const TMinMaxRec&) override {}  // nothing calls it on a binary table
    void SetBinValue(const std::string& Val);
    TBinShort GetBinaryRec(int32_t Nr);
    void SetBinaryRec(int32_t Nr, const TBinShort& Bin);
};

} // namespace mv
