#pragma once

#include "journal/rowhistory.h"

#include <QAbstractTableModel>
#include <QDialog>

class QLabel;
class QTableView;

namespace tolva {

// Every version of one journal row, oldest first: when, what (追加, 変更, 削除, 記録開始), the
// command, and the row's fields; the fields that differ from the version before are set
// bold on a coloured ground, so the change shows in grey-scale too.
class RowHistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The columns before the row's fields (rowhistory::Field, from kFirstField on).
    enum Column { At, Operation, Command };
    static constexpr int kFirstField = Command + 1;

    explicit RowHistoryModel(QObject* parent = nullptr);
    void setVersions(QVector<rowhistory::Version> versions);
    [[nodiscard]] const QVector<rowhistory::Version>& versions() const { return versions_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The ground of a changed field.
    static QColor changedColor();

private:
    QVector<rowhistory::Version> versions_;
};

// 「仕訳の履歴」: the history of one journal row, read-only. Opened from the journal window's
// current row (menu 編集 → 履歴, the list's context menu) and from the deleted rows' list.
class RowHistoryWindow : public QDialog {
    Q_OBJECT
public:
    RowHistoryWindow(const QString& folder, qint64 rowId, QWidget* owner = nullptr);

    [[nodiscard]] qint64 rowId() const { return rowId_; }
    [[nodiscard]] RowHistoryModel* model() const { return model_; }
    [[nodiscard]] QTableView* grid() const { return grid_; }
    // What the window says above the versions (their number, or that the row has none).
    [[nodiscard]] QString summaryText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    qint64 rowId_;
    RowHistoryModel* model_;
    QTableView* grid_;
    QLabel* summary_;
    bool widened_ = false;
};

// Opens the history of a row beside `owner`, without waiting for it to close.
RowHistoryWindow* openRowHistory(const QString& folder, qint64 rowId, QWidget* owner);

} // namespace tolva
