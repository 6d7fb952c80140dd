// The parameter grids as widgets: a table view over a grid model, each cell drawn by its type,
// mouse and keys handed to the model.
#pragma once

#include "MviGridColsModel.h"
#include "MviGridModel.h"
#include "MviGridStrings.h"

#include <QTableView>

#include <memory>

class QPainter;

namespace mv {

// Draws one cell of the grid (grid coordinates) and gives back the width of its active area
// (rocker, box or button), which the mouse handling uses; 0 for text cells.
int32_t PaintGridCell(QPainter& p, const QRect& rect, TMviGridsModel& m, int32_t c, int32_t r);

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

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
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
