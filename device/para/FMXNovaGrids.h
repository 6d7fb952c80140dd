// The five-column parameter grid: caption, value, default, minimum and maximum of the rows of one
// group. Values are checked by their row before they are kept; every accepted change is handed to
// the owner, which writes it into the document. Choice lists open as a menu, Boolean and
// datapoint rows flip with a click, changed rows are red and read-only rows grey.
//
// Threads: user-interface thread only.
#pragma once

#include "ParaHelper.h"

#include <QTableView>

#include <functional>
#include <string>
#include <vector>

class QMenu;

namespace mv {

class TNovaGrid;
class TNovaGridModel;

using TGridRowChange =
    std::function<void(TNovaGrid* Sen, pugi::xml_node Node, const std::string& Val, bool Equal, TGridRowTyp grType)>;

class TNovaGrid : public QTableView {
    Q_OBJECT
public:
    explicit TNovaGrid(QWidget* owner = nullptr);
    ~TNovaGrid() override;

    static constexpr int FColCap = 0, FColVal = 1, FColDef = 2, FColMin = 3, FColMax = 4;

    void AddRowVal(const TGridRow& row);
    void SetRowCnt();
    void ClearList();
    void CopyToClip();
    void HideColumns(int level);
    void FillColumn(int row);

    int RowCount() const { return static_cast<int>(FRowLst.size()); }
    const TGridRow& Row(int i) const { return FRowLst.at(static_cast<size_t>(i)); }
    // What the cell shows (as the grid reads it).
    std::string CellText(int col, int row) const;
    // Writing a cell: the value column checks and keeps, any other only beeps.
    void SetValue(int col, int row, const std::string& v);
    // The mouse-down rules, callable by tests with the cell under the pointer.
    void ClickCell(int col, int row, Qt::MouseButton button, const QPoint& globalPos);
    bool SelectCellNew(int col, int row) const;
    // The choice menu of the last list click (hidden when none is open).
    QMenu* Popup() const { return FPopup; }

    // Properties (write-only in effect).
    TCheckErrorCallBack CheckErrorCallBack;
    std::function<void(const std::string&)> CopyClip;
    int Visibility = 0;
    std::function<void(int)> RMBDataPointCB;
    std::function<uint32_t(uint32_t)> MessWatchCB;
    std::function<std::string(const std::string&)> GetStringFromIDCB;
    std::function<void(const std::string&, uint32_t)> InvalidMaskCB;
    // A typed number that reads two ways ("2.500": 2500 or 2,5): the row keeps its value and this
    // names both readings and the value the row keeps, as its cell shows it.
    std::function<void(const std::string& typed, uint32_t id, const TTypedNumber&, const std::string& held)>
        TwoReadingsCB;
    // A typed number the row holds otherwise than typed though within its limits (more than five
    // decimals): the row keeps what the device holds, and this says so with the value the cell
    // shows, as the pages do.
    std::function<void(const std::string& typed, uint32_t id, const std::string& shown)> KeptOtherwiseCB;
    // A typed number the device's float holds only as 0 ("1e-320"): the row keeps its value, and
    // this names the typed text and the value the cell shows.
    std::function<void(const std::string& typed, uint32_t id, const std::string& held)> BelowFloatCB;
    TGridRowChange OnGridRowChange;
    // An edited IED name before it is stored: false keeps the one the row has.
    std::function<bool(const std::string&)> ICDCallBack;
    // A typed character the value editor drops (outside the blank to "z"): the owner says so.
    std::function<void(const std::string&)> RefusedCharCB;
    // The user's decimal separator for shown numbers.
    char DecimalSep = ',';
    // The text of the cell being committed, as typed (empty otherwise): the check's messages name it.
    std::string TypedText;
    // No value can be changed (a set already sent, until it is read anew).
    bool ReadOnly = false;

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    friend class TNovaGridModel;
    friend class TNovaGridDelegate;
    std::vector<TGridRow> FRowLst;
    TNovaGridModel* FModel = nullptr;
    QMenu* FPopup = nullptr;
    int FChoiceRow = -1;
};

} // namespace mv
