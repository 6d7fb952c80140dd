// The complete value table: every value of one live stream of a connected device. The tree
// names the data objects and, inside each, the groups of quantities; a click lays out the grid
// for the group and starts the object's stream, and each record that arrives is shown by reading
// the visible cells straight from the record's bytes at the positions of the device's layouts.
//
// Threads: user-interface thread only.
#pragma once

#include "NovaBaseLayout.h"
#include "MvNovaStructInfo.h"

#include <functional>
#include <string>
#include <vector>

class QAbstractTableModel;
class QLabel;

namespace mv {

// One row or value column of the table.
struct TGridRec {
    std::string Symb;
    int32_t Offs = 0;  // from the first byte of the stream record
    TNovaFldKind TypKind{};
    std::string Unt;  // of the quantity the dictionary names by `Symb`; empty where it names none
};
// A field's label: its name, with its unit in brackets where it has one.
std::string NovaGridCaption(const TGridRec& R);

// The unit of a series field (harmonics, interharmonics, harmonic angles, frequency bands): the
// dictionary names its members ("u1fb" by "u1fb1" .. "u1fb35", "unfb" by "u0fb1" ..), and the
// series takes the unit they all share. Empty for another element type, for a series none of
// whose members is named or whose members differ, and for voltage harmonics, whose fundamental
// the device sends in volts beside the other orders in percent of it. `Look` answers whether the
// dictionary names a symbol, with its unit and value group.
std::string NovaSeriesUnit(TNovaStrucTyp Typ, const std::string& Symb,
                           const std::function<bool(const std::string&, std::string&, TMvValGrp&)>& Look);

// One column: header, width and kind (0 label, 1 value).
struct TGridCol {
    std::string Header;
    int32_t Width = 150;
    int32_t Tag = 0;
};

// The data model's type name of a field: "Single", "Double", "Integer", "THrm", "TIHrm",
// "TPhase", "TFrqBand", "TExtHarm" or the record's name ("ext_t", "pol_t").
std::string NovaFieldModelType(const TNovaFieldInfo& F);
// The fields of an entry: the sub-record's fields of the entry's element type, positioned in the
// class record of the data object (old format: record version below 2).
std::vector<TGridRec> NovaGridFields(const TNovaTag& Tag, bool NewFormat);
// Rows and columns of an entry with `Fields`.
void NovaGridLayout(const TNovaTag& Tag, const std::vector<TGridRec>& Fields, int32_t& Rows,
                    std::vector<TGridCol>& Cols);
// The text of a cell; empty where the record holds no value for it (also beyond its end).
std::string NovaGridCell(const TNovaTag& Tag, const std::vector<TGridRec>& Fields, bool NewFormat, TByteSpan Rec,
                         int32_t Col, int32_t Row, int32_t Kind);

class TFormComplete : public TFormLayout {
    Q_OBJECT
public:
    explicit TFormComplete(QWidget* owner = nullptr, TMvEventLoop* loop = nullptr);
    ~TFormComplete() override;

    void ConnEst(TSender Sender, bool Connected) override;
    void LinkLost() override;
    void UpdateGrid() override;
    void ClearLists() override;
    void RecordClick(QTreeWidgetItem* Sender) override;
    void EventClick(QTreeWidgetItem* Sender) override;

    void ClickTreeView(QTreeWidgetItem* Sender);
    void CreateCols();
    void FillStringList();
    void FillTreeView();
    // The grid's value request: the cell's text (empty when nothing is to be shown).
    QString StreamGetValue(int32_t ACol, int32_t ARow) const;
    std::string GetValueFromBytes(int32_t ACol, int32_t ARow, int32_t Kind) const;
    // A right click copies the whole table; answers whether it did.
    bool grdStreamMouseDown(Qt::MouseButton Button);
    // The table as text: headers, then one line per row; tab-separated, CR LF after each line.
    std::string TableText() const;
    void ScrollPaintBoxResize();

    const TNovaTag& NovaTag() const { return FNovaTag; }
    const std::vector<TGridRec>& GridLst() const { return FGridLst; }
    const std::vector<TGridCol>& Cols() const { return FCols; }
    int32_t RowCount() const { return FRows; }
    // Since the link went down the table shows the last record, greyed, under a red line.
    bool Stale() const { return FStale; }

    QLabel* lblLinkLost = nullptr;

    void FormDestroy();

private:
    void FormCreate();
    bool eventFilter(QObject* obj, QEvent* ev) override;
    bool NewFormat() const;
    TTreeViewItem* Entry(TTreeViewItem* Parent, const char* Caption, TDataObj Obj, TNovaStruct Struc,
                         TNovaStrucTyp Typ);
    TTreeViewItem* Group(TTreeViewItem* Parent, const char* Caption);

    TNovaTag FNovaTag{};
    std::vector<TGridRec> FGridLst;
    std::vector<TGridCol> FCols;
    int32_t FRows = 0;
    QAbstractTableModel* FModel = nullptr;
    bool FCompleteDestroyed = false;
    bool FStale = false;
};

} // namespace mv
