// The picker of a measured quantity for the monitoring parameters: data classes, the quantities
// of a class grouped by main group, grouping and number, and an ID field with a search. It reads
// the dictionary file itself, read-only.
#pragma once

#include <QDialog>

#include <map>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
struct sqlite3;

namespace mv {

class TFormMessUeberwachung : public QDialog {
    Q_OBJECT
public:
    explicit TFormMessUeberwachung(QWidget* owner = nullptr);
    ~TFormMessUeberwachung() override;

    QComboBox* popbxClass = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    QLineEdit* edtID = nullptr;
    QAction* SearchEditButton1 = nullptr;
    QLabel* txtID = nullptr;
    QPushButton* Button1 = nullptr;  // OK
    QPushButton* Button2 = nullptr;  // Abbruch

    // Opens the dictionary, fills the classes and groupings and selects `startID` (0: the third
    // class). Throws EMessDBError when the file or a table cannot be read, or the language table
    // is not one of the file's tables.
    void FillTV(const std::string& dbfn, const std::string& langTable, uint32_t startID);
    void Search();
    // The number in the ID field, 0 when it is none.
    uint32_t ChosenID() const;
    const std::vector<int>& ClassLst() const { return FClassLst; }

private:
    void ClassChange();
    void BuildTree(int dataClass, const std::string& selectID);
    std::string FLangTable;  // quoted
    std::map<std::string, std::string> FGrpText;
    std::vector<int> FClassLst;
    sqlite3* FDB = nullptr;
};

} // namespace mv
