#include "bankimport/statementfile.h"

#include "db/storeerror.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace tolva::bankimport {

namespace {

// ICU's converter behind this name is the Windows code page, as the exports write it.
constexpr const char* kCodePage932 = "windows-31j";

QString shownName(const QString& fileName)
{
    return QDir::toNativeSeparators(fileName);
}

// The file lines (from 1), each without its line end, as byte ranges: a line feed is never
// part of a two-byte character in either encoding, so lines can be cut before decoding.
QVector<QByteArrayView> byteLines(QByteArrayView bytes)
{
    QVector<QByteArrayView> lines;
    qsizetype start = 0;
    while (start <= bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        lines << bytes.sliced(start, end - start);
        start = end + 1;
    }
    return lines;
}

bool decodes(QStringDecoder&& decoder, QByteArrayView bytes, QString* text)
{
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    if (text)
        *text = std::move(decoded);
    return true;
}

QStringDecoder utf8Decoder()
{
    return QStringDecoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
}

QStringDecoder codePage932Decoder()
{
    QStringDecoder decoder(kCodePage932, QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        throw StoreError(QStringLiteral("文字コード Shift-JIS (コードページ932) の変換を用意できません。"));
    return decoder;
}

// The first file line that does not decode, for the message.
int firstBadLine(QByteArrayView bytes, Encoding encoding)
{
    const QVector<QByteArrayView> lines = byteLines(bytes);
    for (int i = 0; i < lines.size(); ++i) {
        const bool ok = encoding == Encoding::Utf8 ? decodes(utf8Decoder(), lines[i], nullptr)
                                                   : decodes(codePage932Decoder(), lines[i], nullptr);
        if (!ok)
            return i + 1;
    }
    return lines.size();
}

QString decodeText(const QByteArray& bytes, Encoding& encoding, const QString& fileName)
{
    static const QByteArray bom("\xEF\xBB\xBF");
    QByteArrayView body(bytes);
    if (encoding != Encoding::CodePage932 && body.startsWith(bom)) {
        encoding = Encoding::Utf8;
        body = body.sliced(bom.size());
    }
    QString text;
    if (encoding != Encoding::CodePage932 && decodes(utf8Decoder(), body, &text)) {
        encoding = Encoding::Utf8;
        return text;
    }
    if (encoding == Encoding::Utf8) {
        throw StoreError(QStringLiteral("明細ファイル「%1」の%2行目に UTF-8 として読めない文字があります。")
                             .arg(shownName(fileName))
                             .arg(firstBadLine(body, Encoding::Utf8)));
    }
    const Encoding given = encoding;
    encoding = Encoding::CodePage932;
    if (decodes(codePage932Decoder(), body, &text))
        return text;
    const QString what = given == Encoding::Auto ? QStringLiteral("UTF-8 としても Shift-JIS (コードページ932) としても")
                                                 : QStringLiteral("Shift-JIS (コードページ932) として");
    throw StoreError(QStringLiteral("明細ファイル「%1」の%2行目に%3読めない文字があります。")
                         .arg(shownName(fileName))
                         .arg(firstBadLine(body, Encoding::CodePage932))
                         .arg(what));
}

} // namespace

CsvRecords readCsvRecords(const QByteArray& bytes, Encoding encoding, const QString& fileName)
{
    CsvRecords result;
    const QString text = decodeText(bytes, encoding, fileName);
    result.encoding = encoding;

    int line = 1;
    CsvRecord record;
    record.line = 1;
    QString field;
    bool quoted = false;     // inside a quoted field
    bool wasQuoted = false;  // the field began with a quote
    bool recordHasText = false;
    const auto endField = [&] {
        record.fields << field;
        field.clear();
        wasQuoted = false;
    };
    const auto endRecord = [&] {
        endField();
        if (recordHasText)
            result.records << record;
        record = CsvRecord{};
        record.line = line;
        recordHasText = false;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == u'\n')
                    ++line;
                if (c != u'\r' || i + 1 >= n || text[i + 1] != u'\n')
                    field += c;
            }
            continue;
        }
        if (c == u'"' && field.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
            recordHasText = true;
        } else if (c == u',') {
            endField();
            recordHasText = true;
        } else if (c == u'\n') {
            ++line;
            endRecord();
        } else if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') {
            continue;
        } else {
            field += c;
            if (!c.isSpace())
                recordHasText = true;
        }
    }
    if (quoted) {
        throw StoreError(QStringLiteral("明細ファイル「%1」の%2行目で始まる「\"」の囲みが閉じていません。")
                             .arg(shownName(fileName))
                             .arg(record.line));
    }
    endRecord();
    return result;
}

QString encodingName(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Auto: return QStringLiteral("自動");
    case Encoding::Utf8: return QStringLiteral("UTF-8");
    case Encoding::CodePage932: return QStringLiteral("Shift-JIS");
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Dates and amounts

namespace {

struct Era {
    const char16_t* name;
    char16_t letter;
    QDate firstDay;
};

const Era* eraOf(QStringView name)
{
    static const Era eras[] = {
        {u"令和", u'R', QDate(2019, 5, 1)},
        {u"平成", u'H', QDate(1989, 1, 8)},
        {u"昭和", u'S', QDate(1926, 12, 25)},
    };
    for (const Era& era : eras) {
        if (name == QStringView(era.name) || (name.size() == 1 && name[0].toUpper() == QChar(era.letter)))
            return &era;
    }
    return nullptr;
}

// Full-width digits, letters and signs as their half-width twins, blanks trimmed.
QString folded(QStringView text)
{
    return text.toString().normalized(QString::NormalizationForm_KC).trimmed();
}

std::optional<QDate> validDate(int year, int month, int day)
{
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

namespace {

// A date read, or why not when the text is an era date before the era's first day.
struct DateReading {
    std::optional<QDate> date;
    const Era* tooEarlyFor = nullptr;
};

DateReading readDate(QStringView text)
{
    QString s = folded(text);
    // A time after the date ("2024/01/05 10:23").
    const qsizetype blank = s.indexOf(u' ');
    if (blank > 0)
        s.truncate(blank);
    if (s.isEmpty())
        return {};

    static const QRegularExpression western(QStringLiteral(R"(^(\d{4})(?:[/\-.](\d{1,2})[/\-.](\d{1,2})|年(\d{1,2})月(\d{1,2})日)$)"));
    static const QRegularExpression compact(QStringLiteral(R"(^(\d{4})(\d{2})(\d{2})$)"));
    static const QRegularExpression era(QStringLiteral(
        R"(^(令和|平成|昭和|[RHSrhs])(\d{1,2}|元)(?:[/\-.](\d{1,2})[/\-.](\d{1,2})|年(\d{1,2})月(\d{1,2})日)$)"));

    QRegularExpressionMatch m = western.match(s);
    if (m.hasMatch()) {
        const bool kanji = !m.captured(4).isEmpty();
        return {validDate(m.captured(1).toInt(), m.captured(kanji ? 4 : 2).toInt(), m.captured(kanji ? 5 : 3).toInt())};
    }
    m = compact.match(s);
    if (m.hasMatch())
        return {validDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt())};
    m = era.match(s);
    if (m.hasMatch()) {
        const Era* e = eraOf(m.capturedView(1));
        const int eraYear = m.captured(2) == u"元" ? 1 : m.captured(2).toInt();
        if (!e || eraYear < 1)
            return {};
        const bool kanji = !m.captured(5).isEmpty();
        const std::optional<QDate> date = validDate(e->firstDay.year() - 1 + eraYear, m.captured(kanji ? 5 : 3).toInt(),
                                                    m.captured(kanji ? 6 : 4).toInt());
        if (date && *date < e->firstDay)
            return {std::nullopt, e};
        return {date};
    }
    return {};
}

} // namespace

std::optional<QDate> parseStatementDate(QStringView text)
{
    return readDate(text).date;
}

std::optional<QDate> parseStatementDate(QStringView text, const QString& form)
{
    if (!form.isEmpty() && form != u"auto") {
        const QDate date = QDate::fromString(folded(text), form);
        if (date.isValid())
            return date;
    }
    return parseStatementDate(text);
}

StatementAmount parseStatementAmount(QStringView text)
{
    QString s = folded(text);
    s.remove(u' ');
    if (s.isEmpty())
        return {};
    bool negative = false;
    const auto takeSign = [&] {
        if (!s.isEmpty() && (s[0] == u'-' || s[0] == QChar(0x2212) || s[0] == u'△' || s[0] == u'▲')) {
            negative = true;
            s.remove(0, 1);
            return true;
        }
        if (!s.isEmpty() && s[0] == u'+') {
            s.remove(0, 1);
            return true;
        }
        return false;
    };
    const bool signFirst = takeSign();
    if (!s.isEmpty() && (s[0] == u'¥' || s[0] == u'\\'))
        s.remove(0, 1);
    if (!signFirst)
        takeSign();
    if (s.endsWith(u'円'))
        s.chop(1);
    static const QRegularExpression digits(QStringLiteral(R"(^(?:\d{1,3}(?:,\d{3})+|\d+)$)"));
    if (!digits.match(s).hasMatch())
        return {false, std::nullopt};
    s.remove(u',');
    bool ok = false;
    const qint64 yen = s.toLongLong(&ok);
    if (!ok || yen > Money::kMaxEntryYen)
        return {false, std::nullopt};
    return {true, Money::fromYen(negative ? -yen : yen)};
}

QString normalisedMemo(const QString& memo)
{
    return memo.normalized(QString::NormalizationForm_KC).simplified();
}

// ---------------------------------------------------------------------------------------------
// The statement

namespace {

// A column name as compared: folded, without blanks and without a unit "(円)".
QString headerKey(const QString& name)
{
    QString key = folded(name);
    key.remove(u' ');
    for (const char16_t* unit : {u"(円)", u"円"}) {
        if (key.endsWith(QStringView(unit)) && key.size() > QStringView(unit).size())
            key.chop(QStringView(unit).size());
    }
    return key;
}

bool namedAs(const QString& key, std::initializer_list<const char16_t*> names)
{
    for (const char16_t* name : names) {
        if (key == QStringView(name))
            return true;
    }
    return false;
}

} // namespace

std::optional<StatementColumns> columnsOfHeader(const QStringList& fields)
{
    StatementColumns c;
    for (int i = 0; i < fields.size(); ++i) {
        const QString key = headerKey(fields[i]);
        const auto take = [&](int& column) {
            if (column < 0)
                column = i;
        };
        if (namedAs(key, {u"日付", u"年月日", u"取引日", u"お取引日", u"ご利用日", u"利用日", u"お取扱日"}))
            take(c.date);
        else if (namedAs(key, {u"摘要", u"内容", u"お取引内容", u"取引内容", u"ご利用店名", u"利用店名", u"ご利用先", u"利用先"}))
            take(c.memo);
        else if (namedAs(key, {u"お引出し", u"お引出", u"引出", u"出金", u"出金金額", u"お支払金額", u"支払金額", u"ご利用金額",
                                u"利用金額"}))
            take(c.withdrawal);
        else if (namedAs(key, {u"お預入れ", u"お預入", u"預入", u"入金", u"入金金額"}))
            take(c.deposit);
        else if (namedAs(key, {u"金額", u"取引金額", u"お取引金額"}))
            take(c.amount);
        else if (namedAs(key, {u"残高", u"差引残高", u"現在残高"}))
            take(c.balance);
    }
    if (c.date < 0 || c.memo < 0 || !c.hasAmounts())
        return std::nullopt;
    return c;
}

namespace {

QString cell(const QStringList& fields, int column)
{
    return column >= 0 && column < fields.size() ? fields[column].trimmed() : QString();
}

StoreError lineError(const QString& fileName, int line, const QString& what)
{
    return StoreError(QStringLiteral("明細ファイル「%1」の%2行目: %3").arg(shownName(fileName)).arg(line).arg(what));
}

// The amount of a column, or an error naming the line, the column's role and the text.
std::optional<Money> amountCell(const QStringList& fields, int column, const QString& role, const QString& fileName, int line)
{
    const QString text = cell(fields, column);
    const StatementAmount amount = parseStatementAmount(text);
    if (!amount.valid)
        throw lineError(fileName, line, QStringLiteral("%1「%2」は円単位の金額として読めません。").arg(role, text));
    return amount.value;
}

} // namespace

BankStatement readBankStatement(const QByteArray& bytes, const QString& fileName, const std::optional<ImportProfile>& profile)
{
    BankStatement statement;
    statement.fileName = fileName;
    const CsvRecords csv = readCsvRecords(bytes, profile ? profile->encoding : Encoding::Auto, fileName);
    statement.encoding = csv.encoding;

    qsizetype first = 0;
    if (profile) {
        statement.columns = profile->columns;
        while (first < csv.records.size() && csv.records[first].line <= profile->skipLines)
            ++first;
    } else {
        const qsizetype searched = std::min<qsizetype>(csv.records.size(), 30);
        for (; first < searched; ++first) {
            if (const std::optional<StatementColumns> found = columnsOfHeader(csv.records[first].fields)) {
                statement.columns = *found;
                statement.headerLine = csv.records[first].line;
                break;
            }
        }
        if (statement.headerLine == 0) {
            throw StoreError(QStringLiteral("明細ファイル「%1」に日付・摘要・金額の列の見出しが見つかりません。"
                                            "見出しのない明細は、列の並びを形式として保存して読み込んでください。")
                                 .arg(shownName(fileName)));
        }
        ++first;
    }
    const StatementColumns& c = statement.columns;
    const QString dateForm = profile ? profile->dateForm : QString();
    const PositiveIs positiveIs = profile ? profile->positiveIs : PositiveIs::Withdrawal;

    QVector<StatementLine> balanced;  // the lines with a balance, zero ones included
    for (qsizetype r = first; r < csv.records.size(); ++r) {
        const CsvRecord& record = csv.records[r];
        const int line = record.line;
        std::optional<Money> withdrawal = amountCell(record.fields, c.withdrawal, QStringLiteral("出金"), fileName, line);
        std::optional<Money> deposit = amountCell(record.fields, c.deposit, QStringLiteral("入金"), fileName, line);
        const std::optional<Money> signedAmount = amountCell(record.fields, c.amount, QStringLiteral("金額"), fileName, line);
        const std::optional<Money> balance = amountCell(record.fields, c.balance, QStringLiteral("残高"), fileName, line);
        const QString dateText = cell(record.fields, c.date);
        const std::optional<QDate> date = parseStatementDate(dateText, dateForm);
        const bool hasAmount = withdrawal || deposit || signedAmount;
        if (!date) {
            // A total (no date) or a note (no figures) between the lines.
            if (dateText.isEmpty() || (!hasAmount && !balance))
                continue;
            if (const Era* era = readDate(dateText).tooEarlyFor) {
                throw lineError(fileName, line, QStringLiteral("日付「%1」は%2の始まり（%3）より前です。")
                                                    .arg(dateText, QString::fromUtf16(era->name), era->firstDay.toString(QStringLiteral("yyyy/MM/dd"))));
            }
            throw lineError(fileName, line, QStringLiteral("日付「%1」は日付として読めません。").arg(dateText));
        }
        if (signedAmount) {
            const bool out = (signedAmount->units() > 0) == (positiveIs == PositiveIs::Withdrawal);
            const Money size = Money::fromUnits(std::abs(signedAmount->units()));
            (out ? withdrawal : deposit) = size;
        }
        // A negative figure in one column is money going the other way (a card's refund).
        if (withdrawal && withdrawal->units() < 0) {
            deposit = Money::fromUnits(-withdrawal->units() + (deposit ? deposit->units() : 0));
            withdrawal.reset();
        }
        if (deposit && deposit->units() < 0) {
            withdrawal = Money::fromUnits(-deposit->units() + (withdrawal ? withdrawal->units() : 0));
            deposit.reset();
        }
        const qint64 out = withdrawal ? withdrawal->units() : 0;
        const qint64 in = deposit ? deposit->units() : 0;
        if (out != 0 && in != 0)
            throw lineError(fileName, line, QStringLiteral("出金と入金の両方に金額があります。"));
        StatementLine l;
        l.fileLine = line;
        l.date = *date;
        l.memo = cell(record.fields, c.memo).simplified();
        l.withdrawal = Money::fromUnits(out);
        l.deposit = Money::fromUnits(in);
        l.balance = balance;
        if (balance)
            balanced << l;
        if (out == 0 && in == 0)
            continue;
        statement.lines << l;
    }
    // The balance the statement ends on: of its latest day, the last line in the file's
    // order (the first, for a statement listed newest first).
    if (!balanced.isEmpty()) {
        const bool newestFirst = balanced.constFirst().date > balanced.constLast().date;
        const StatementLine* closing = nullptr;
        for (const StatementLine& l : balanced) {
            if (!closing || l.date > closing->date || (l.date == closing->date && !newestFirst))
                closing = &l;
        }
        statement.closingBalance = closing->balance;
        statement.closingDate = closing->date;
    }
    return statement;
}

BankStatement readBankStatementFile(const QString& path, const std::optional<ImportProfile>& profile)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StoreError(QStringLiteral("明細ファイル「%1」を開けません: %2").arg(shownName(path), file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw StoreError(QStringLiteral("明細ファイル「%1」を読めません: %2").arg(shownName(path), file.errorString()));
    return readBankStatement(bytes, path, profile);
}

} // namespace tolva::bankimport
