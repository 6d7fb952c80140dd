// The parameter grids as widgets: a table view over a grid model, each cell drawn by its type,
// mouse and keys handed to the model.
#pragma once

#include "MviGridColsModel.h"
#include "MviGridModel.h"
#include "MviGridStrings.h"

#include <QTableView>

#include <memory>
#include <string>
#include <vector>

class QMenu;
class QPainter;

namespace mv {

// Draws one cell of the grid (grid coordinates) and gives back the width of its active area
// (rocker, box or button), which the mouse handling uses; 0 for text cells.
int32_t PaintGridCell(QPainter& p, const QRect& rect, TMviGridsModel& m, int32_t c, int32_t r);

namespace mv_grids_detail {
void Frame3D(QPainter& p, const QRect& r, bool raised);
void ShowWippe(QPainter& p, const QRect& R);
} // namespace mv_grids_detail

// Captions of the colour menu (the 20 colours of the current palette) and of the scheme menu
// (the three colours of each of the 14 schemes).
std::vector<std::string> GridColourMenuCaptions();
std::vector<std::string> GridSchemeMenuCaptions();

class TMviGridTableModel;

class TMviGrids : public QTableView {
    Q_OBJECT
public:
    TMviGrids(QWidget* parent, std::unique_ptr<TMviGridsModel> model);
    ~TMviGrids() override;

    TMviGridsModel& Grid() { return *FGridOwned; }
    // The model's shape or texts changed.
    void Refresh();
    // The column widths from the texts (the automatic sizing).
    void ResizeAutomatic();
    void CopyToClipBoard();
    void PasteFromClipBoard();
    // Draws one cell; grids with cells of their own draw them here.
    virtual int32_t PaintCell(QPainter& p, const QRect& rect, int32_t c, int32_t r);
    // The column widths of the grid ("Tabelle ausrichten").
    virtual void ResizeTable() { ResizeAutomatic(); }
    // The grid popup as the context menu shows it (built from the model's entries).
    std::unique_ptr<QMenu> CreatePopUpMenu();

protected:
    // Left mouse button on a data cell (widget coordinates); true when the grid handled it.
    virtual bool CellMouseDown(int32_t c, int32_t r, const QRect& cell, const QPoint& pt) { return false; }
    virtual bool CellMouseUp(int32_t c, int32_t r, const QRect& cell, const QPoint& pt) { return false; }
    void contextMenuEvent(QContextMenuEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    std::unique_ptr<TMviGridsModel> FGridOwned;
    TMviGridsModel& FGrid;
    std::unique_ptr<TMviGridTableModel> FTable;
    bool FMoving = false;
    bool FRefreshing = false;
    int FShownRows = -1, FShownCols = -1;
};

class TMviGridCols : public TMviGrids {
    Q_OBJECT
public:
    explicit TMviGridCols(QWidget* parent = nullptr);
    TMviGridColsModel& Model() { return static_cast<TMviGridColsModel&>(Grid()); }
};

class TMviGridStrCols : public TMviGrids {
    Q_OBJECT
public:
    explicit TMviGridStrCols(QWidget* parent = nullptr);
    TMviGridStrColsModel& Model() { return static_cast<TMviGridStrColsModel&>(Grid()); }
};

} // namespace mv
