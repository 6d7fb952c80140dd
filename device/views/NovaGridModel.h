// A read-only string grid over data the view keeps: cells come from a value handler by column
// and row, so a table of a hundred thousand events holds no copy of its texts.
//
// Threads: user-interface thread only.
#pragma once

#include <QAbstractTableModel>

#include <functional>
#include <vector>

namespace mv {

class TGridValueModel : public QAbstractTableModel {
public:
    using TGetValue = std::function<QString(int Col, int Row)>;
    using QAbstractTableModel::QAbstractTableModel;

    TGetValue OnGetValue;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : FRows; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(FHeaders.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid() || !OnGetValue) return {};
        return OnGetValue(index.column(), index.row());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole) return {};
        if (orientation == Qt::Vertical) return section + 1;
        if (section < 0 || section >= columnCount()) return {};
        return FHeaders[static_cast<size_t>(section)];
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    void SetRowCount(int Rows)
    {
        beginResetModel();
        FRows = Rows < 0 ? 0 : Rows;
        endResetModel();
    }
    void AddColumn(const QString& Header)
    {
        beginInsertColumns({}, columnCount(), columnCount());
        FHeaders.push_back(Header);
        endInsertColumns();
    }
    void SetHeader(int Col, const QString& Header)
    {
        if (Col < 0 || Col >= columnCount()) return;
        FHeaders[static_cast<size_t>(Col)] = Header;
        emit headerDataChanged(Qt::Horizontal, Col, Col);
    }
    QString Header(int Col) const
    {
        return Col >= 0 && Col < columnCount() ? FHeaders[static_cast<size_t>(Col)] : QString();
    }
    void Clear()
    {
        beginResetModel();
        FRows = 0;
        FHeaders.clear();
        OnGetValue = nullptr;
        endResetModel();
    }
    // Every visible cell again (after the data behind them changed).
    void Refresh()
    {
        beginResetModel();
        endResetModel();
    }

private:
    int FRows = 0;
    std::vector<QString> FHeaders;
};

} // namespace mv
