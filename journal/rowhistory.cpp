#include "journal/rowhistory.h"

#include "db/masterlookup.h"
#include "db/money.h"
#include "db/textformat.h"

namespace tolva::rowhistory {

namespace {

// Where each stored column of history::journalColumns() is shown.
constexpr Field kFieldOfColumn[] = {Day, Debit, Debit, Debit, DebitAmount, Credit, Credit, Credit, CreditAmount, Use, Use, Mode, Memo};
enum Column { sDay, Lbunrui, Lcode, LScode, Lgaku, Rbunrui, Rcode, RScode, Rgaku, yoto, kubun, syori, MemoColumn };

QString text(const QVector<QVariant>& values, int column)
{
    const QVariant& value = values.value(column);
    return value.isNull() ? QString() : value.toString().trimmed();
}

QString amount(const QVariant& value)
{
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::LongLong)
        return textformat::gridAmount(Money::fromUnits(value.toLongLong()));
    return value.toString();
}

QString day(const QVariant& value)
{
    if (value.isNull())
        return {};
    const std::optional<QDate> date = textformat::parseDate(value.toString().left(10));
    return date ? textformat::shortDate(*date) : value.toString();
}

QString joined(const QString& first, const QString& second)
{
    if (first.isEmpty() || second.isEmpty())
        return first + second;
    return first + QStringLiteral(" / ") + second;
}

bool differs(const QVariant& a, const QVariant& b)
{
    return a.isNull() != b.isNull() || (!a.isNull() && a != b);
}

} // namespace

const QStringList& fieldCaptions()
{
    static const QStringList captions = {QStringLiteral("年月日"),   QStringLiteral("借方"),      QStringLiteral("借方金額"),
                                         QStringLiteral("貸方"),     QStringLiteral("貸方金額"),  QStringLiteral("用途/区分"),
                                         QStringLiteral("処理"),     QStringLiteral("備考")};
    return captions;
}

MasterNames::MasterNames(const QString& folder) : query_(QStringLiteral("rowHistoryNames"))
{
    query_.setDatabaseName(folder);
}

template <typename Find>
QString MasterNames::named(const QString& kind, const QString& code, Find find)
{
    if (code.isEmpty())
        return {};
    const QString key = kind + u'\t' + code;
    const auto known = known_.constFind(key);
    if (known != known_.cend())
        return *known;
    const std::optional<QString> name = find();
    const QString shownName = name && !name->isEmpty() ? code + u' ' + *name : code;
    known_.insert(key, shownName);
    return shownName;
}

QString MasterNames::account(const QString& code, const QString& subCode)
{
    const QString account = named(QStringLiteral("account"), code, [&]() -> std::optional<QString> {
        if (code.size() != 4)
            return std::nullopt;
        const std::optional<ChartEntry> entry = findChartEntry(query_, code);
        return entry ? std::optional<QString>(entry->accountName) : std::nullopt;
    });
    const QString sub = named(QStringLiteral("subAccount"), subCode, [&]() -> std::optional<QString> {
        if (subCode.size() != 6)
            return std::nullopt;
        const std::optional<ChartEntry> entry = findChartEntry(query_, subCode);
        return entry ? std::optional<QString>(entry->subAccountName) : std::nullopt;
    });
    return joined(account, sub);
}

QString MasterNames::category(const QString& code)
{
    return named(QStringLiteral("category"), code, [&]() -> std::optional<QString> {
        if (code.size() != 2)
            return std::nullopt;
        const std::optional<ChartEntry> entry = findChartEntry(query_, code);
        return entry ? std::optional<QString>(entry->categoryName) : std::nullopt;
    });
}

QString MasterNames::use(const QString& use, const QString& category)
{
    return joined(named(QStringLiteral("use"), use, [&] { return findUseName(query_, use); }),
                  named(QStringLiteral("useCategory"), category, [&] { return findUseCategoryName(query_, category); }));
}

QString MasterNames::mode(const QVariant& mode)
{
    if (mode.isNull())
        return {};
    bool isNumber = false;
    const int value = mode.toString().trimmed().toInt(&isNumber);
    return named(QStringLiteral("mode"), mode.toString().trimmed(), [&]() -> std::optional<QString> {
        return isNumber ? findProcessingModeName(query_, value) : std::nullopt;
    });
}

ShownRow shown(const QVector<QVariant>& values, MasterNames& names)
{
    ShownRow row;
    if (values.size() < int(std::size(kFieldOfColumn)))
        return row;
    row.cells[Day] = day(values[sDay]);
    row.cells[Debit] = names.account(text(values, Lcode), text(values, LScode));
    row.cells[DebitAmount] = amount(values[Lgaku]);
    row.cells[Credit] = names.account(text(values, Rcode), text(values, RScode));
    row.cells[CreditAmount] = amount(values[Rgaku]);
    row.cells[Use] = names.use(text(values, yoto), text(values, kubun));
    row.cells[Mode] = names.mode(values[syori]);
    row.cells[Memo] = values[MemoColumn].isNull() ? QString() : values[MemoColumn].toString();
    if (const QString category = names.category(text(values, Lbunrui)); !category.isEmpty())
        row.tips[Debit] = QStringLiteral("区分 ") + category;
    if (const QString category = names.category(text(values, Rbunrui)); !category.isEmpty())
        row.tips[Credit] = QStringLiteral("区分 ") + category;
    return row;
}

QVector<Version> versions(const QVector<history::Entry>& entries, MasterNames& names)
{
    QVector<Version> result;
    // The stored values of the version before, to compare with: what a change found, or what
    // a row written again under its id replaced.
    QVector<QVariant> previous;
    for (const history::Entry& e : entries) {
        Version v;
        v.seq = e.seq;
        v.at = history::localTime(e.changedAt);
        v.operation = history::operationCaption(e.operation);
        v.command = e.command;
        v.deleted = e.after.isEmpty();
        const QVector<QVariant>& values = v.deleted ? e.before : e.after;
        v.row = shown(values, names);
        const QVector<QVariant>& before = !e.before.isEmpty() ? e.before : previous;
        if (!v.deleted && !before.isEmpty()) {
            for (int column = 0; column < int(std::size(kFieldOfColumn)); ++column) {
                if (differs(before.value(column), values.value(column)))
                    v.changed[kFieldOfColumn[column]] = true;
            }
        }
        previous = values;
        result << v;
    }
    return result;
}

QVector<DeletedRow> deletedRows(const QVector<history::Entry>& deletes, MasterNames& names)
{
    QVector<DeletedRow> result;
    result.reserve(deletes.size());
    for (const history::Entry& e : deletes)
        result << DeletedRow{e.rowId, history::localTime(e.changedAt), e.command, shown(e.before, names)};
    return result;
}

} // namespace rowhistory
