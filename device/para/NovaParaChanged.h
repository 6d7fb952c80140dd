// The import dialog of the parameter window: the values of an imported file that differ from
// the device's, as a tree of modules, groups and values with check boxes; the caller takes over
// the values whose items are left checked.
#pragma once

#include <QDialog>
#include <QImage>

#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace mv {

// Item data of the tree the caller builds: the tag (0 for modules and groups, else a value) and,
// on a module item, the module's ID text.
inline constexpr int CParaItemTagRole = 0x0100;     // Qt::UserRole
inline constexpr int CParaItemModuleRole = 0x0101;  // Qt::UserRole + 1

class TFrmParaChanged : public QDialog {
    Q_OBJECT
public:
    explicit TFrmParaChanged(QWidget* owner = nullptr);

    QLabel* ParaChangedDesc = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    QCheckBox* chkService = nullptr;
    QPushButton* btnAbort = nullptr;
    QPushButton* btnOK = nullptr;

    void SetImages(const QImage& ok, const QImage& abort);
    // Takes the module items (and everything below them): modules and groups without values are
    // dropped, the rest is shown checked; the network module starts unchecked.
    void SetCHangeRecords(std::vector<QTreeWidgetItem*> items);
    const std::vector<QTreeWidgetItem*>& CHangeRecords() const { return FtvLst; }
    void SetIP(const std::string& ip);

    // A structure item (tag 0) or a value item.
    static bool IsStructure(const QTreeWidgetItem* it);

private:
    bool Prune(QTreeWidgetItem* it);
    void CheckChanged(QTreeWidgetItem* it);
    void chkServiceChange(bool on);
    std::vector<QTreeWidgetItem*> FtvLst;
    bool FInClick = false;
};

} // namespace mv
