// The widgets of the grids whose cells are drawn and clicked in ways of their own: check
// buttons (measurand and spectrum grids), condition cells (relay grid), item cells (selection
// grid); and the row parameter grid with its column sizing.
#pragma once

#include "MviGridChannels.h"
#include "MviGridMana.h"
#include "MviGridRelay.h"
#include "MviGridRows.h"
#include "MviGrids.h"

namespace mv {

// A check button at the left of a cell: tick for 1, dash otherwise, red when changed.
void PaintCheckButton(QPainter& p, const QRect& cell, int32_t btnWidth, bool on, bool changed, bool pressed = false);

// The measurand and spectrum grids: a click in the button area toggles the cell.
class TMviGridChn : public TMviGrids {
    Q_OBJECT
public:
    TMviGridChn(QWidget* parent, std::unique_ptr<TMviGridChnModel> model);
    TMviGridChnModel& ChnModel() { return static_cast<TMviGridChnModel&>(Grid()); }
    int32_t PaintCell(QPainter& p, const QRect& rect, int32_t c, int32_t r) override;
    int32_t BtnWidth() const;

protected:
    bool CellMouseDown(int32_t c, int32_t r, const QRect& cell, const QPoint& pt) override;
    bool CellMouseUp(int32_t c, int32_t r, const QRect& cell, const QPoint& pt) override;
};

class TMviGridMGID : public TMviGridChn {
    Q_OBJECT
public:
    explicit TMviGridMGID(QWidget* parent = nullptr);
    TMviGridMGIDModel& Model() { return static_cast<TMviGridMGIDModel&>(Grid()); }
    void ResizeTable() override;
};

class TMviGridSpec : public TMviGridChn {
    Q_OBJECT
public:
    explicit TMviGridSpec(QWidget* parent = nullptr);
    TMviGridSpecModel& Model() { return static_cast<TMviGridSpecModel&>(Grid()); }
    void ResizeTable() override;
};

class TMviGridRelay : public TMviGrids {
    Q_OBJECT
public:
    explicit TMviGridRelay(QWidget* parent = nullptr);
    TMviGridRelayModel& Model() { return static_cast<TMviGridRelayModel&>(Grid()); }
    int32_t PaintCell(QPainter& p, const QRect& rect, int32_t c, int32_t r) override;
    void ResizeTable() override;
    int32_t WippWidth() const;

protected:
    bool CellMouseDown(int32_t c, int32_t r, const QRect& cell, const QPoint& pt) override;
    bool CellMouseUp(int32_t c, int32_t r, const QRect& cell, const QPoint& pt) override;
};

class TMviGridRows : public TMviGrids {
    Q_OBJECT
public:
    explicit TMviGridRows(QWidget* parent = nullptr);
    TMviGridRowsModel& Model() { return static_cast<TMviGridRowsModel&>(Grid()); }
    void ResizeTable() override;
};

class TMviGridSele : public TMviGrids {
    Q_OBJECT
public:
    explicit TMviGridSele(QWidget* parent = nullptr);
    TMviGridSeleModel& Model() { return static_cast<TMviGridSeleModel&>(Grid()); }
    int32_t PaintCell(QPainter& p, const QRect& rect, int32_t c, int32_t r) override;
    void ResizeTable() override;
};

} // namespace mv

namespace mv {

class TGridManaTable;

// The management grid (and the dip matrix editor in its fourth mode) as a widget.
class TGridMana : public QTableView {
    Q_OBJECT
public:
    explicit TGridMana(QWidget* parent = nullptr);
    ~TGridMana() override;
    TGridManaModel& Model() { return *FModel; }
    void Refresh();
    int32_t CopyToClipBoard();
    void CopyCellToClipBoard();
    void ResizeAutomatic();
    void PaintCell(QPainter& p, const QRect& rect, int32_t c, int32_t r);
    // The minus and plus buttons of the dip classes as last painted (viewport coordinates).
    QRect DepDurBtn(int dd, int b) const { return FDepDurBtn[dd][b]; }

    // The button cell held down by the left button (-1: none).
    QPoint PressedCell() const { return FPressed; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    // The column whose right border lies under a point of the header row (-1: none).
    int SizingColumn(const QPoint& pt) const;
    std::unique_ptr<TGridManaModel> FModel;
    int FSizeCol = -1, FSizeStartX = 0, FSizeStartW = 0;
    QPoint FPressed{-1, -1};
    std::unique_ptr<TGridManaTable> FTable;
    int FChkBtnWid = 0;
    QRect FDepDurBtn[2][2];
    bool FMoving = false;
    int FShownRows = -1, FShownCols = -1;
};

} // namespace mv
