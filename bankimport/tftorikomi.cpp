#include "bankimport/tftorikomi.h"

#include "db/database.h"
#include "db/outputfile.h"
#include "db/programstate.h"
#include "db/storeerror.h"
#include "db/tdm01keiri.h"
#include "db/textformat.h"
#include "ui/actionguard.h"
#include "ui/help.h"
#include "ui/prompter.h"

#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tolva {

using namespace bankimport;

namespace bankimport {

ChartNames ChartNames::read(Database& db)
{
    ChartNames chart;
    {
        Statement s = db.prepare(QStringLiteral("SELECT code, Name FROM Bunrui ORDER BY code"));
        while (s.step()) {
            chart.categories << Item{s.column(0).toString(), s.column(1).toString()};
            chart.names.insert(s.column(0).toString(), s.column(1).toString());
        }
    }
    {
        Statement s = db.prepare(QStringLiteral("SELECT code, kamoku, bunrui FROM Kamoku ORDER BY code"));
        while (s.step()) {
            const QString code = s.column(0).toString();
            chart.accountsOf[s.column(2).toString()] << Item{code, s.column(1).toString()};
            chart.categoryOf.insert(code, s.column(2).toString());
            chart.names.insert(code, s.column(1).toString());
        }
    }
    {
        Statement s = db.prepare(QStringLiteral("SELECT code, kamoku, bunrui FROM Kamoku02 ORDER BY code"));
        while (s.step()) {
            chart.subAccountsOf[s.column(2).toString()] << Item{s.column(0).toString(), s.column(1).toString()};
            chart.names.insert(s.column(0).toString(), s.column(1).toString());
        }
    }
    {
        Statement s = db.prepare(QStringLiteral("SELECT code, Name FROM yoto ORDER BY code"));
        while (s.step()) {
            chart.uses << Item{s.column(0).toString(), s.column(1).toString()};
            chart.useNames.insert(s.column(0).toString(), s.column(1).toString());
        }
    }
    {
        Statement s = db.prepare(QStringLiteral("SELECT code, Name, yoto FROM kubun ORDER BY code"));
        while (s.step()) {
            chart.useCategoriesOf[s.column(2).toString()] << Item{s.column(0).toString(), s.column(1).toString()};
            chart.useCategoryNames.insert(s.column(0).toString(), s.column(1).toString());
        }
    }
    return chart;
}

namespace {

QString itemText(const QString& code, const QString& name)
{
    return code.isEmpty() ? QString() : code + u' ' + name;
}

} // namespace

QString ChartNames::counterText(const CounterAccount& counter) const
{
    QString text = itemText(counter.code, names.value(counter.code));
    if (!counter.subAccount.isEmpty())
        text += QStringLiteral("／") + itemText(counter.subAccount, names.value(counter.subAccount));
    if (!counter.yoto.isEmpty())
        text += QStringLiteral("　用途：") + itemText(counter.yoto, useNames.value(counter.yoto));
    if (!counter.kubun.isEmpty())
        text += QStringLiteral("　区分：") + itemText(counter.kubun, useCategoryNames.value(counter.kubun));
    return text;
}

void ImportGridModel::setPlan(ImportPlan plan)
{
    beginResetModel();
    plan_ = std::move(plan);
    chosenCategory_.clear();
    endResetModel();
}

void ImportGridModel::refresh()
{
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

int ImportGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(plan_.lines.size());
}

int ImportGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString ImportGridModel::categoryOfRow(int row) const
{
    const CounterAccount& c = plan_.lines[row].counter;
    if (!c.code.isEmpty())
        return chart_.categoryOf.value(c.code, c.code.left(2));
    return chosenCategory_.value(row);
}

QVariant ImportGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= plan_.lines.size())
        return {};
    const PlannedLine& p = plan_.lines[index.row()];
    const int column = index.column();
    if (role == Qt::CheckStateRole && column == Tick)
        return p.ticked ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::TextAlignmentRole) {
        if (column == Withdrawal || column == Deposit || column == Balance)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (role == Qt::ForegroundRole && p.duplicate != DuplicateKind::None)
        return QColor(Qt::darkGray);
    if (role == Qt::EditRole) {
        switch (column) {
        case Category: return categoryOfRow(index.row());
        case Account: return p.counter.code;
        case SubAccount: return p.counter.subAccount;
        case Use: return p.counter.yoto;
        case UseCategory: return p.counter.kubun;
        default: break;
        }
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (column) {
    case Day: return textformat::shortDate(p.line.date);
    case Memo: return p.line.memo;
    case Withdrawal: return p.line.isWithdrawal() ? textformat::gridAmount(p.line.withdrawal) : QString();
    case Deposit: return p.line.isWithdrawal() ? QString() : textformat::gridAmount(p.line.deposit);
    case Balance: return p.line.balance ? textformat::gridAmount(*p.line.balance) : QString();
    case Category: {
        const QString category = categoryOfRow(index.row());
        return itemText(category, chart_.names.value(category));
    }
    case Account: return itemText(p.counter.code, chart_.names.value(p.counter.code));
    case SubAccount: return itemText(p.counter.subAccount, chart_.names.value(p.counter.subAccount));
    case Use: return itemText(p.counter.yoto, chart_.useNames.value(p.counter.yoto));
    case UseCategory: return itemText(p.counter.kubun, chart_.useCategoryNames.value(p.counter.kubun));
    case Duplicate: return duplicateText(p.duplicate);
    default: return {};
    }
}

bool ImportGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= plan_.lines.size())
        return false;
    PlannedLine& p = plan_.lines[index.row()];
    const int row = index.row();
    if (index.column() == Tick && role == Qt::CheckStateRole) {
        p.ticked = value.toInt() == Qt::Checked;
        emit dataChanged(index, index);
        return true;
    }
    if (role != Qt::EditRole)
        return false;
    const QString code = value.toString();
    switch (index.column()) {
    case Category:
        if (code == categoryOfRow(row))
            return false;
        // Another category leaves no account of the old one; the use stays the user's.
        p.counter.code.clear();
        p.counter.subAccount.clear();
        chosenCategory_.insert(row, code);
        break;
    case Account:
        if (code == p.counter.code)
            return false;
        p.counter.code = code;
        p.counter.subAccount.clear();
        chosenCategory_.remove(row);
        break;
    case SubAccount:
        if (code == p.counter.subAccount)
            return false;
        p.counter.subAccount = code;
        break;
    case Use: {
        if (code == p.counter.yoto)
            return false;
        p.counter.yoto = code;
        // A category of another use (or of none) is not the new use's.
        const auto& categories = chart_.useCategoriesOf.value(code);
        if (!std::any_of(categories.cbegin(), categories.cend(), [&](const ChartNames::Item& item) { return item.code == p.counter.kubun; }))
            p.counter.kubun.clear();
        break;
    }
    case UseCategory:
        if (code == p.counter.kubun)
            return false;
        p.counter.kubun = code;
        break;
    default: return false;
    }
    // The user's choice: a rule made later does not overwrite it.
    p.source = SuggestionSource::User;
    emit dataChanged(this->index(row, Category), this->index(row, UseCategory));
    return true;
}

Qt::ItemFlags ImportGridModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == Tick)
        f |= Qt::ItemIsUserCheckable;
    if (index.column() >= Category && index.column() <= UseCategory)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant ImportGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char16_t* titles[] = {u"取込", u"日付", u"摘要", u"出金", u"入金", u"残高", u"相手分類", u"相手科目", u"細目", u"用途", u"区分", u"重複"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf16(titles[section]) : QVariant();
}

QWidget* ChartComboDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* combo = new QComboBox(parent);
    const auto* model = qobject_cast<const ImportGridModel*>(index.model());
    const auto add = [&](const QVector<ChartNames::Item>& items) {
        for (const ChartNames::Item& item : items)
            combo->addItem(itemText(item.code, item.name), item.code);
    };
    // An empty entry first: a cell without a choice opens on nothing rather than on the
    // list's first entry, which leaving the cell would otherwise choose.
    combo->addItem(QString(), QString());
    switch (index.column()) {
    case ImportGridModel::Category: add(chart_.categories); break;
    case ImportGridModel::Account: add(chart_.accountsOf.value(model ? model->categoryOfRow(index.row()) : QString())); break;
    case ImportGridModel::SubAccount:
        add(chart_.subAccountsOf.value(index.siblingAtColumn(ImportGridModel::Account).data(Qt::EditRole).toString()));
        break;
    case ImportGridModel::Use: add(chart_.uses); break;
    case ImportGridModel::UseCategory:
        add(chart_.useCategoriesOf.value(index.siblingAtColumn(ImportGridModel::Use).data(Qt::EditRole).toString()));
        break;
    default: break;
    }
    // A choice is taken as it is made, as in the journal's lists; the cell stays open for
    // typing on ("0", "4" to reach "04"), and closes with Enter or when the focus leaves it.
    connect(combo, &QComboBox::activated, this,
            [this, combo] { emit const_cast<ChartComboDelegate*>(this)->commitData(combo); });
    return combo;
}

void ChartComboDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* combo = static_cast<QComboBox*>(editor);
    combo->setCurrentIndex(std::max(0, combo->findData(index.data(Qt::EditRole).toString())));
}

void ChartComboDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* combo = static_cast<QComboBox*>(editor);
    // Leaving a cell without a choice keeps what it had; the sub-account and the use, which a
    // row may go without, are emptied so.
    if (combo->currentData().toString().isEmpty() && index.column() < ImportGridModel::SubAccount)
        return;
    model->setData(index, combo->currentData(), Qt::EditRole);
}

} // namespace bankimport

// ---------------------------------------------------------------------------------------------

TfTorikomi::TfTorikomi(Tdm01Keiri& dm, QWidget* parent) : QDialog(parent), dm_(dm)
{
    chart_ = ChartNames::read(db());
    buildUi();
}

TfTorikomi::~TfTorikomi() = default;

Database& TfTorikomi::db()
{
    return *Database::forFolder(dm_.state().dataFolder);
}

void TfTorikomi::buildUi()
{
    setObjectName(QStringLiteral("fTorikomi"));
    setWindowTitle(QStringLiteral("明細の取込"));
    resize(1280, 680);
    auto* layout = new QVBoxLayout(this);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("明細ファイル:"), this));
    fileLabel_ = new QLabel(QStringLiteral("（未選択）"), this);
    fileLabel_->setObjectName(QStringLiteral("fileLabel"));
    fileRow->addWidget(fileLabel_, 1);
    auto* choose = new QPushButton(QStringLiteral("参照…"), this);
    choose->setObjectName(QStringLiteral("chooseFile"));
    connect(choose, &QPushButton::clicked, this, [this] { guarded(this, [&] { ChooseFileClick(); }); });
    fileRow->addWidget(choose);
    layout->addLayout(fileRow);

    auto* choiceRow = new QHBoxLayout;
    choiceRow->addWidget(new QLabel(QStringLiteral("科目:"), this));
    account_ = new QComboBox(this);
    account_->setObjectName(QStringLiteral("account"));
    account_->setMinimumWidth(200);
    choiceRow->addWidget(account_);
    choiceRow->addWidget(new QLabel(QStringLiteral("細目:"), this));
    subAccount_ = new QComboBox(this);
    subAccount_->setObjectName(QStringLiteral("subAccount"));
    subAccount_->setMinimumWidth(180);
    choiceRow->addWidget(subAccount_);
    choiceRow->addWidget(new QLabel(QStringLiteral("形式:"), this));
    profile_ = new QComboBox(this);
    profile_->setObjectName(QStringLiteral("profile"));
    profile_->setMinimumWidth(160);
    choiceRow->addWidget(profile_);
    auto* saveProfile = new QPushButton(QStringLiteral("形式の保存…"), this);
    saveProfile->setObjectName(QStringLiteral("saveProfile"));
    connect(saveProfile, &QPushButton::clicked, this, [this] { guarded(this, [&] { SaveProfileClick(); }); });
    choiceRow->addWidget(saveProfile);
    auto* read = new QPushButton(QStringLiteral("読込"), this);
    read->setObjectName(QStringLiteral("read"));
    connect(read, &QPushButton::clicked, this, [this] { guarded(this, [&] { ReadClick(); }); });
    choiceRow->addWidget(read);
    choiceRow->addStretch(1);
    layout->addLayout(choiceRow);

    model_ = new ImportGridModel(chart_, this);
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_->setModel(model_);
    auto* delegate = new ChartComboDelegate(chart_, grid_);
    for (int c : {ImportGridModel::Category, ImportGridModel::Account, ImportGridModel::SubAccount, ImportGridModel::Use,
                  ImportGridModel::UseCategory})
        grid_->setItemDelegateForColumn(c, delegate);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    grid_->verticalHeader()->setDefaultSectionSize(22);
    grid_->horizontalHeader()->setSectionResizeMode(ImportGridModel::Memo, QHeaderView::Stretch);
    const int widths[] = {40, 86, 0, 80, 80, 90, 110, 160, 130, 100, 110, 110};
    for (int c = 0; c < ImportGridModel::ColumnCount; ++c) {
        if (widths[c] > 0)
            grid_->setColumnWidth(c, widths[c]);
    }
    layout->addWidget(grid_, 1);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    layout->addWidget(status_);
    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("result"));
    QFont bold = result_->font();
    bold.setBold(true);
    result_->setFont(bold);
    layout->addWidget(result_);

    auto* buttons = new QHBoxLayout;
    rule_ = new QPushButton(QStringLiteral("この行から規則を作成"), this);
    rule_->setObjectName(QStringLiteral("rule"));
    connect(rule_, &QPushButton::clicked, this, [this] { guarded(this, [&] { RuleClick(); }); });
    buttons->addWidget(rule_);
    auto* rules = new QPushButton(QStringLiteral("規則の一覧…"), this);
    rules->setObjectName(QStringLiteral("rules"));
    connect(rules, &QPushButton::clicked, this, [this] { guarded(this, [&] { RulesClick(); }); });
    buttons->addWidget(rules);
    buttons->addStretch(1);
    auto* help = new QPushButton(QStringLiteral("ヘルプ"), this);
    connect(help, &QPushButton::clicked, this, [this] { showHelp(this, QStringLiteral("TfTorikomi")); });
    buttons->addWidget(help);
    post_ = new QPushButton(QStringLiteral("取込"), this);
    post_->setObjectName(QStringLiteral("post"));
    connect(post_, &QPushButton::clicked, this, [this] { guarded(this, [&] { PostClick(); }); });
    buttons->addWidget(post_);
    auto* close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setObjectName(QStringLiteral("close"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // Enter belongs to the grid's cells: no button of the window takes it.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);
    fillAccounts();
    fillProfiles();
    // The grid is always the plan of the chosen account and form: a change reads the file
    // again, so that 取込 never posts lines planned for another account.
    const auto readAgain = [this] {
        if (!file_.isEmpty())
            guarded(this, [&] { ReadClick(); });
    };
    connect(account_, &QComboBox::currentIndexChanged, this, [this, readAgain] {
        const QSignalBlocker quiet(subAccount_);
        fillSubAccounts();
        readAgain();
    });
    connect(subAccount_, &QComboBox::currentIndexChanged, this, readAgain);
    connect(profile_, &QComboBox::currentIndexChanged, this, readAgain);
}

void TfTorikomi::fillAccounts()
{
    account_->clear();
    // The accounts a statement can belong to: those of the balance sheet.
    for (const ChartNames::Item& category : chart_.categories) {
        if (!category.code.startsWith(u'1'))
            continue;
        for (const ChartNames::Item& a : chart_.accountsOf.value(category.code))
            account_->addItem(itemText(a.code, a.name), a.code);
    }
    const int bank = account_->findData(QStringLiteral("1112"));
    account_->setCurrentIndex(std::max(0, bank));
    fillSubAccounts();
}

void TfTorikomi::fillSubAccounts()
{
    subAccount_->clear();
    subAccount_->addItem(QString(), QString());
    for (const ChartNames::Item& s : chart_.subAccountsOf.value(account_->currentData().toString()))
        subAccount_->addItem(itemText(s.code, s.name), s.code);
}

void TfTorikomi::fillProfiles(const QString& current)
{
    const QSignalBlocker quiet(profile_);
    profile_->clear();
    profile_->addItem(QStringLiteral("見出しから（自動）"), QString());
    for (const ImportProfile& p : readProfiles(db()))
        profile_->addItem(p.name, p.name);
    profile_->setCurrentIndex(std::max(0, profile_->findData(current)));
}

StatementAccount TfTorikomi::chosenAccount() const
{
    return {account_->currentData().toString(), subAccount_->currentData().toString()};
}

void TfTorikomi::setFile(const QString& path)
{
    file_ = path;
    fileLabel_->setText(QDir::toNativeSeparators(path));
}

void TfTorikomi::setAccount(const QString& code, const QString& subAccount)
{
    account_->setCurrentIndex(account_->findData(code));
    subAccount_->setCurrentIndex(std::max(0, subAccount_->findData(subAccount)));
}

QComboBox* TfTorikomi::accountList() const
{
    return account_;
}

void TfTorikomi::setProfile(const QString& name)
{
    profile_->setCurrentIndex(std::max(0, profile_->findData(name)));
}

QString TfTorikomi::resultText() const
{
    return result_->text();
}

void TfTorikomi::ChooseFileClick()
{
    const QString folder = file_.isEmpty() ? outputfile::userFilesFolder() : QFileInfo(file_).absolutePath();
    const std::optional<QString> chosen = prompter().openFileName(this, QStringLiteral("明細ファイルの選択"), folder,
                                                                  QStringLiteral("CSV ファイル (*.csv *.CSV *.txt);;すべてのファイル (*)"));
    if (!chosen)
        return;
    setFile(*chosen);
    ReadClick();
}

void TfTorikomi::ReadClick()
{
    if (file_.isEmpty()) {
        prompter().information(this, QStringLiteral("明細ファイルを選んでください。"));
        return;
    }
    std::optional<ImportProfile> profile;
    if (const QString name = profile_->currentData().toString(); !name.isEmpty())
        profile = findProfile(db(), name);
    result_->clear();
    // Nothing of a file that fails its checks is shown: the grid keeps what it had.
    const BankStatement statement = readBankStatementFile(file_, profile);
    model_->setPlan(planImport(db(), statement, chosenAccount()));
    int duplicates = 0;
    int withoutCounter = 0;
    for (const PlannedLine& p : model_->plan().lines) {
        duplicates += p.duplicate != DuplicateKind::None ? 1 : 0;
        withoutCounter += p.counter.isEmpty() ? 1 : 0;
    }
    status_->setText(QStringLiteral("%1 行（%2）　重複 %3 行　相手科目の未定 %4 行")
                         .arg(model_->rowCount())
                         .arg(encodingName(statement.encoding))
                         .arg(duplicates)
                         .arg(withoutCounter));
}

void TfTorikomi::RuleClick()
{
    const QModelIndex current = grid_->currentIndex();
    if (!current.isValid()) {
        prompter().information(this, QStringLiteral("規則にする行を選んでください。"));
        return;
    }
    const PlannedLine& line = model_->plan().lines[current.row()];
    if (line.counter.isEmpty()) {
        prompter().information(this, QStringLiteral("先にこの行の相手科目を選んでください。"));
        return;
    }
    const QString accountText = chart_.counterText(line.counter);
    TorikomiRuleDialog dialog(line.line.memo, accountText, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    ImportRule rule;
    rule.pattern = dialog.pattern();
    rule.counter = line.counter;
    rule.priority = dialog.priority();
    (void)addRule(db(), rule);
    applyRules(model_->plan(), readRules(db()));
    model_->refresh();
    status_->setText(QStringLiteral("規則「%1」→ %2 を保存しました。").arg(normalisedMemo(rule.pattern), accountText));
}

void TfTorikomi::PostClick()
{
    const ImportPlan& plan = model_->plan();
    QStringList missing;
    int ticked = 0;
    for (const PlannedLine& p : plan.lines) {
        if (!p.ticked)
            continue;
        ++ticked;
        if (p.counter.isEmpty())
            missing << QStringLiteral("%1行目 %2 %3").arg(p.line.fileLine).arg(textformat::shortDate(p.line.date), p.line.memo);
    }
    if (ticked == 0) {
        prompter().information(this, QStringLiteral("取り込む行がありません（「取込」欄に印のある行を取り込みます）。"));
        return;
    }
    if (!missing.isEmpty()) {
        const qsizetype shown = std::min<qsizetype>(missing.size(), 10);
        prompter().error(this, QStringLiteral("相手科目の決まっていない行があります。相手科目を選ぶか、「取込」の印を外してください。何も取り込んでいません。\n%1%2")
                                   .arg(missing.mid(0, shown).join(u'\n'),
                                        missing.size() > shown ? QStringLiteral("\nほか %1 行").arg(missing.size() - shown) : QString()));
        return;
    }
    const PostOutcome outcome = postImport(db(), plan);
    const std::optional<Reconciliation> reconciliation = reconcile(db(), dm_.q13motochou, plan);
    // The lines just posted now show as imported.
    ReadClick();
    QString text = QStringLiteral("%1 行を取り込みました。").arg(outcome.rowIds.size());
    if (reconciliation)
        text += QStringLiteral("　") + reconciliationText(*reconciliation);
    result_->setText(text);
}

void TfTorikomi::SaveProfileClick()
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("fTorikomiProfile"));
    dialog.setWindowTitle(QStringLiteral("明細の形式の保存"));
    auto* form = new QFormLayout(&dialog);
    auto* name = new QLineEdit(&dialog);
    name->setObjectName(QStringLiteral("name"));
    form->addRow(QStringLiteral("形式の名前"), name);
    const auto column = [&](const QString& caption, const char* objectName) {
        auto* box = new QSpinBox(&dialog);
        box->setObjectName(QString::fromLatin1(objectName));
        box->setRange(0, 99);
        box->setSpecialValueText(QStringLiteral("なし"));
        form->addRow(caption, box);
        return box;
    };
    QSpinBox* date = column(QStringLiteral("日付の列"), "dateColumn");
    QSpinBox* memo = column(QStringLiteral("摘要の列"), "memoColumn");
    QSpinBox* out = column(QStringLiteral("出金の列"), "withdrawalColumn");
    QSpinBox* in = column(QStringLiteral("入金の列"), "depositColumn");
    QSpinBox* amount = column(QStringLiteral("金額の列（出入り一つ）"), "amountColumn");
    QSpinBox* balance = column(QStringLiteral("残高の列"), "balanceColumn");
    auto* skip = new QSpinBox(&dialog);
    skip->setObjectName(QStringLiteral("skipLines"));
    skip->setRange(0, 999);
    form->addRow(QStringLiteral("読み飛ばす先頭の行数"), skip);
    auto* sign = new QComboBox(&dialog);
    sign->setObjectName(QStringLiteral("positiveIs"));
    sign->addItem(QStringLiteral("正の金額は出金（カードの利用）"));
    sign->addItem(QStringLiteral("正の金額は入金"));
    form->addRow(QStringLiteral("金額の列の符号"), sign);
    auto* dateForm = new QLineEdit(&dialog);
    dateForm->setObjectName(QStringLiteral("dateForm"));
    dateForm->setPlaceholderText(QStringLiteral("空欄で自動（例: yyyyMMdd）"));
    form->addRow(QStringLiteral("日付の形"), dateForm);
    auto* encoding = new QComboBox(&dialog);
    encoding->setObjectName(QStringLiteral("encoding"));
    encoding->addItem(encodingName(Encoding::Auto));
    encoding->addItem(encodingName(Encoding::CodePage932));
    encoding->addItem(encodingName(Encoding::Utf8));
    form->addRow(QStringLiteral("文字コード"), encoding);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(box);
    connect(box, &QDialogButtonBox::accepted, &dialog, [&] {
        guarded(&dialog, [&] {
            ImportProfile p;
            p.name = name->text().trimmed();
            p.columns = {date->value() - 1, memo->value() - 1, out->value() - 1, in->value() - 1, amount->value() - 1,
                         balance->value() - 1};
            p.skipLines = skip->value();
            p.positiveIs = sign->currentIndex() == 1 ? PositiveIs::Deposit : PositiveIs::Withdrawal;
            p.dateForm = dateForm->text().trimmed();
            p.encoding = encoding->currentIndex() == 1 ? Encoding::CodePage932
                         : encoding->currentIndex() == 2 ? Encoding::Utf8
                                                         : Encoding::Auto;
            saveProfile(db(), p);
            dialog.accept();
        });
    });
    connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() == QDialog::Accepted) {
        fillProfiles(name->text().trimmed());
        if (!file_.isEmpty())
            ReadClick();
    }
}

void TfTorikomi::RulesClick()
{
    TorikomiRulesDialog dialog(db(), chart_, this);
    dialog.exec();
}

TorikomiRulesDialog::TorikomiRulesDialog(Database& db, const ChartNames& chart, QWidget* parent)
    : QDialog(parent), db_(db), chart_(chart)
{
    setObjectName(QStringLiteral("fTorikomiRules"));
    setWindowTitle(QStringLiteral("規則の一覧"));
    resize(820, 400);
    auto* layout = new QVBoxLayout(this);
    table = new QTableWidget(this);
    table->setObjectName(QStringLiteral("rulesTable"));
    table->setColumnCount(5);
    table->setHorizontalHeaderLabels({QStringLiteral("摘要に含む文字"), QStringLiteral("相手科目"), QStringLiteral("細目"),
                                      QStringLiteral("用途・区分"), QStringLiteral("優先度")});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->setColumnWidth(1, 180);
    table->setColumnWidth(2, 160);
    layout->addWidget(table, 1);
    auto* buttons = new QHBoxLayout;
    auto* remove = new QPushButton(QStringLiteral("削除"), this);
    remove->setObjectName(QStringLiteral("remove"));
    remove->setAutoDefault(false);
    connect(remove, &QPushButton::clicked, this, [this] { guarded(this, [&] { RemoveClick(); }); });
    buttons->addWidget(remove);
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setObjectName(QStringLiteral("close"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    fill();
}

void TorikomiRulesDialog::fill()
{
    rules_ = readRules(db_);
    table->setRowCount(int(rules_.size()));
    for (int r = 0; r < rules_.size(); ++r) {
        const ImportRule& rule = rules_[r];
        QStringList use;
        if (!rule.counter.yoto.isEmpty())
            use << itemText(rule.counter.yoto, chart_.useNames.value(rule.counter.yoto));
        if (!rule.counter.kubun.isEmpty())
            use << itemText(rule.counter.kubun, chart_.useCategoryNames.value(rule.counter.kubun));
        const QStringList cells{rule.pattern, itemText(rule.counter.code, chart_.names.value(rule.counter.code)),
                                itemText(rule.counter.subAccount, chart_.names.value(rule.counter.subAccount)),
                                use.join(QStringLiteral("・")), QString::number(rule.priority)};
        for (int c = 0; c < cells.size(); ++c)
            table->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
}

void TorikomiRulesDialog::RemoveClick()
{
    const int row = table->currentRow();
    if (row < 0 || row >= rules_.size()) {
        prompter().information(this, QStringLiteral("削除する規則を選んでください。"));
        return;
    }
    const ImportRule& rule = rules_[row];
    if (!prompter().confirm(this, QStringLiteral("規則「%1」→ %2 を削除しますか？")
                                      .arg(rule.pattern, itemText(rule.counter.code, chart_.names.value(rule.counter.code))),
                            Prompter::QuestionKind::Warning))
        return;
    removeRule(db_, rule.id);
    fill();
}

TorikomiRuleDialog::TorikomiRuleDialog(const QString& memo, const QString& accountText, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fTorikomiRule"));
    setWindowTitle(QStringLiteral("規則の作成"));
    auto* form = new QFormLayout(this);
    patternEdit = new QLineEdit(memo, this);
    patternEdit->setObjectName(QStringLiteral("pattern"));
    form->addRow(QStringLiteral("摘要に含む文字"), patternEdit);
    form->addRow(QStringLiteral("相手科目"), new QLabel(accountText, this));
    priorityBox = new QSpinBox(this);
    priorityBox->setObjectName(QStringLiteral("priority"));
    priorityBox->setRange(0, 99);
    form->addRow(QStringLiteral("優先度"), priorityBox);
    form->addRow(new QLabel(QStringLiteral("摘要にこの文字を含む行に、この相手科目を当てます。文字は短くできます。\n"
                                           "同じ摘要に当たる規則が複数あるときは、優先度の大きい規則、次に文字の長い規則を使います。"),
                            this));
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(box);
    connect(box, &QDialogButtonBox::accepted, this, [this] {
        if (pattern().isEmpty())
            prompter().information(this, QStringLiteral("摘要に含む文字を入れてください。"));
        else
            accept();
    });
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString TorikomiRuleDialog::pattern() const
{
    return patternEdit->text().trimmed();
}

int TorikomiRuleDialog::priority() const
{
    return priorityBox->value();
}

} // namespace tolva
