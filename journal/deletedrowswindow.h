#pragma once

#include "journal/rowhistory.h"

#include <QAbstractTableModel>
#include <QDialog>

class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;

namespace tolva {

// The journal rows deleted on a range of days and not written again: when, the row's number,
// date, accounts and amounts, memo, and the command that deleted it. Newest delete first.
class DeletedRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { DeletedAt, Number, Day, Debit, DebitAmount, Credit, CreditAmount, Memo, Command, kColumnCount };

    explicit DeletedRowsModel(QObject* parent = nullptr);
    void setRows(QVector<rowhistory::DeletedRow> rows);
    [[nodiscard]] qint64 idAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVector<rowhistory::DeletedRow> rows_;
};

// 「削除された仕訳」: the rows deleted from the journal between two days (the last 30 days at
// first), found through the journal's history. A row's 履歴 (or a double click) opens its
// history, which shows what it was before it was deleted.
class DeletedRowsWindow : public QDialog {
    Q_OBJECT
public:
    explicit DeletedRowsWindow(const QString& folder, QWidget* owner = nullptr);

    // 表示: lists the rows deleted from the first day to the second.
    void showDeleted();
    // 履歴: the history of the chosen row.
    void showHistory();

    struct Controls {
        QDateEdit* from = nullptr;
        QDateEdit* to = nullptr;
        QPushButton* show = nullptr;
        QTableView* grid = nullptr;
        QPushButton* history = nullptr;
        QLabel* summary = nullptr;
    };
    [[nodiscard]] const Controls& controls() const { return c_; }
    [[nodiscard]] DeletedRowsModel* model() const { return model_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString folder_;
    Controls c_;
    DeletedRowsModel* model_;
    bool widened_ = false;
};

// Opens the list beside `owner`, without waiting for it to close.
DeletedRowsWindow* openDeletedRows(const QString& folder, QWidget* owner);

} // namespace tolva
