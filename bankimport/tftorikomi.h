#pragma once

#include "bankimport/importbooks.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QHash>
#include <QStyledItemDelegate>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class QTableWidget;

namespace tolva {

class Database;
class Tdm01Keiri;

namespace bankimport {

// The names of the chart, read once when the window opens: the categories, the accounts of
// each category and the sub-accounts of each account, as "code name" items.
struct ChartNames {
    struct Item {
        QString code;
        QString name;
    };
    QVector<Item> categories;
    QHash<QString, QVector<Item>> accountsOf;     // category -> accounts
    QHash<QString, QVector<Item>> subAccountsOf;  // account -> sub-accounts
    QHash<QString, QString> categoryOf;           // account -> category
    QHash<QString, QString> names;                // any code of the chart -> name
    QVector<Item> uses;                           // 用途
    QHash<QString, QVector<Item>> useCategoriesOf;  // use -> its categories (区分)
    // Names of the uses and of their categories, apart from the chart's: their codes are
    // short numbers that may also be a category's or an account's.
    QHash<QString, QString> useNames;
    QHash<QString, QString> useCategoryNames;

    // A counter account as a user reads it: the account, its sub-account, the use and its
    // category ("0414 水道光熱費／… 用途：… 区分：…").
    [[nodiscard]] QString counterText(const CounterAccount& counter) const;

    static ChartNames read(Database& db);
};

// The plan as a grid: one row per statement line.
class ImportGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Tick, Day, Memo, Withdrawal, Deposit, Balance, Category, Account, SubAccount, Use, UseCategory, Duplicate, ColumnCount };

    explicit ImportGridModel(const ChartNames& chart, QObject* parent = nullptr) : QAbstractTableModel(parent), chart_(chart) {}

    void setPlan(ImportPlan plan);
    [[nodiscard]] const ImportPlan& plan() const { return plan_; }
    [[nodiscard]] ImportPlan& plan() { return plan_; }
    // The grid shows the plan again (after rules changed it).
    void refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The category a row's counter account is chosen from: the account's, or the one the
    // user picked before choosing an account.
    [[nodiscard]] QString categoryOfRow(int row) const;

private:
    const ChartNames& chart_;
    ImportPlan plan_;
    QHash<int, QString> chosenCategory_;  // rows whose category was picked without an account
};

// The lists of the counter account's cells, each offering what the cell to its left allows:
// the categories, the accounts of the row's category, the sub-accounts of its account; the
// uses, and the categories of the row's use.
class ChartComboDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ChartComboDelegate(const ChartNames& chart, QObject* parent = nullptr) : QStyledItemDelegate(parent), chart_(chart) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    const ChartNames& chart_;
};

} // namespace bankimport

// "明細の取込": a bank or card statement read into a grid of the journal rows it would make,
// with duplicates marked and unticked, counter accounts suggested and editable, rules made
// from a line, and 取込 posting the ticked lines in one command; after it, the statement's
// closing balance against the ledger's.
class TfTorikomi : public QDialog {
    Q_OBJECT
public:
    explicit TfTorikomi(Tdm01Keiri& dm, QWidget* parent = nullptr);
    ~TfTorikomi() override;

    // The handlers, public so that tests drive the window as a user does.
    void ChooseFileClick();  // 参照…
    void ReadClick();        // 読込
    void RuleClick();        // この行から規則を作成
    void SaveProfileClick();  // 形式の保存…
    void RulesClick();        // 規則の一覧…
    void PostClick();        // 取込

    void setFile(const QString& path);
    // Chooses the statement's account (and sub-account) in the lists.
    void setAccount(const QString& code, const QString& subAccount = QString());
    void setProfile(const QString& name);  // empty: columns by their names

    [[nodiscard]] bankimport::ImportGridModel& model() { return *model_; }
    [[nodiscard]] QTableView* grid() const { return grid_; }
    [[nodiscard]] QString resultText() const;
    [[nodiscard]] QPushButton* postButton() const { return post_; }
    [[nodiscard]] QComboBox* accountList() const;

private:
    void buildUi();
    void fillAccounts();
    void fillSubAccounts();
    void fillProfiles(const QString& current = QString());
    [[nodiscard]] Database& db();
    [[nodiscard]] bankimport::StatementAccount chosenAccount() const;

    Tdm01Keiri& dm_;
    bankimport::ChartNames chart_;
    QString file_;
    QLabel* fileLabel_ = nullptr;
    QComboBox* profile_ = nullptr;
    QComboBox* account_ = nullptr;
    QComboBox* subAccount_ = nullptr;
    QTableView* grid_ = nullptr;
    bankimport::ImportGridModel* model_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* result_ = nullptr;
    QPushButton* post_ = nullptr;
    QPushButton* rule_ = nullptr;
};

// The saved rules, with their counter accounts, and 削除 for the chosen one (asked first).
class TorikomiRulesDialog : public QDialog {
    Q_OBJECT
public:
    TorikomiRulesDialog(Database& db, const bankimport::ChartNames& chart, QWidget* parent = nullptr);
    void RemoveClick();
    QTableWidget* table = nullptr;

private:
    void fill();
    Database& db_;
    const bankimport::ChartNames& chart_;
    QVector<bankimport::ImportRule> rules_;
};

// The rule made from a line: the memo's text, which the user may shorten, the line's
// counter account, and the rule's priority over others that match the same memo.
class TorikomiRuleDialog : public QDialog {
    Q_OBJECT
public:
    TorikomiRuleDialog(const QString& memo, const QString& accountText, QWidget* parent = nullptr);
    [[nodiscard]] QString pattern() const;
    [[nodiscard]] int priority() const;
    QLineEdit* patternEdit = nullptr;
    QSpinBox* priorityBox = nullptr;
};

} // namespace tolva
