// Reading a statement: the date and amount forms, the encodings, the comma-separated records
// and the columns found by their names or through a profile; every refusal names the line.
#include "bankimport/statementfile.h"
#include "db/storeerror.h"
#include "tests/support/amounts.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::bankimport;
using namespace tolva::testing;

namespace {

QByteArray codePage932(const QString& text)
{
    QStringEncoder encoder("windows-31j");
    QByteArray bytes = encoder.encode(text);
    EXPECT_FALSE(encoder.hasError());
    return bytes;
}

// The message of the StoreError `read` throws, or "no error".
template <typename F>
QString refusal(F read)
{
    try {
        read();
    } catch (const StoreError& e) {
        return e.message();
    }
    return QStringLiteral("no error");
}

} // namespace

TEST(StatementDates, EveryFormStatementsWriteReadsAsItsDay)
{
    const struct {
        const char16_t* text;
        QDate expected;  // invalid: refused
    } cases[] = {
        {u"2024/1/5", QDate(2024, 1, 5)},
        {u"2024/01/05", QDate(2024, 1, 5)},
        {u"2024-01-05", QDate(2024, 1, 5)},
        {u"2024.1.5", QDate(2024, 1, 5)},
        {u"20240105", QDate(2024, 1, 5)},
        {u"2024年1月5日", QDate(2024, 1, 5)},
        {u"２０２４／０１／０５", QDate(2024, 1, 5)},  // full-width
        {u"2024/01/05 10:23", QDate(2024, 1, 5)},  // a time after the date
        {u"R6.1.5", QDate(2024, 1, 5)},
        {u"R06.01.05", QDate(2024, 1, 5)},
        {u"r6/1/5", QDate(2024, 1, 5)},
        {u"令和6年1月5日", QDate(2024, 1, 5)},
        {u"令和元年5月1日", QDate(2019, 5, 1)},  // the era's first day, its year 1 as 元
        {u"R1.5.1", QDate(2019, 5, 1)},
        {u"H31.4.30", QDate(2019, 4, 30)},
        {u"平成31年4月30日", QDate(2019, 4, 30)},
        {u"平成元年1月8日", QDate(1989, 1, 8)},
        {u"S64.1.7", QDate(1989, 1, 7)},
        {u"昭和64年1月7日", QDate(1989, 1, 7)},
        {u"2024/2/29", QDate(2024, 2, 29)},  // a leap day
        // Refused: days that do not exist, era dates before the era began, other forms.
        {u"2023/2/29", {}},
        {u"2024/13/1", {}},
        {u"20241301", {}},
        {u"平成1年1月7日", {}},  // still 昭和
        {u"令和1年4月30日", {}},  // still 平成
        {u"R0.5.1", {}},
        {u"M45.7.29", {}},  // no era before 昭和
        {u"24/01/05", {}},
        {u"2024/01", {}},
        {u"振込", {}},
        {u"", {}},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        const std::optional<QDate> date = parseStatementDate(text);
        if (c.expected.isValid()) {
            ASSERT_TRUE(date.has_value());
            EXPECT_EQ(*date, c.expected);
        } else {
            EXPECT_FALSE(date.has_value());
        }
    }
    // A saved form is tried first, the general forms after it.
    EXPECT_EQ(parseStatementDate(u"05/01/2024", QStringLiteral("dd/MM/yyyy")), QDate(2024, 1, 5));
    EXPECT_EQ(parseStatementDate(u"2024/1/5", QStringLiteral("dd/MM/yyyy")), QDate(2024, 1, 5));
}

TEST(StatementAmounts, WholeYenInEveryWritingAndNothingElse)
{
    const struct {
        const char16_t* text;
        bool valid;
        std::optional<qint64> yen;
    } cases[] = {
        {u"1234", true, 1234},
        {u"1,234", true, 1234},
        {u"1,234,567", true, 1234567},
        {u"-1,234", true, -1234},
        {u"△1,234", true, -1234},
        {u"▲1,234", true, -1234},
        {u"１，２３４", true, 1234},  // full-width
        {u"¥1,234", true, 1234},
        {u"￥1,234", true, 1234},
        {u"\\1,234", true, 1234},  // the yen sign as code page 932 decodes it
        {u"-¥1,234", true, -1234},
        {u"1,234円", true, 1234},
        {u" 500 ", true, 500},
        {u"0", true, 0},
        {u"", true, std::nullopt},
        {u"  ", true, std::nullopt},
        // Refused: decimals, misplaced separators, text.
        {u"1234.5", false, std::nullopt},
        {u"1234.00", false, std::nullopt},
        {u"12,34", false, std::nullopt},
        {u"1,2345", false, std::nullopt},
        {u",123", false, std::nullopt},
        {u"1e3", false, std::nullopt},
        {u"abc", false, std::nullopt},
        {u"--5", false, std::nullopt},
        {u"1000000000000", false, std::nullopt},  // beyond what a row holds
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        const StatementAmount amount = parseStatementAmount(text);
        EXPECT_EQ(amount.valid, c.valid);
        ASSERT_EQ(amount.value.has_value(), c.yen.has_value());
        if (c.yen)
            EXPECT_EQ(*amount.value, yen(*c.yen));
    }
}

TEST(StatementFiles, EncodingsAreDetectedAndBytesOfNeitherAreRefusedWithTheirLine)
{
    const QString text = QStringLiteral("日付,摘要,お引出し,お預入れ,残高\r\n2024/1/5,ＡＴＭ引出,\"10,000\",,\"90,000\"\r\n");
    const QByteArray bom("\xEF\xBB\xBF");
    const struct {
        const char* name;
        QByteArray bytes;
        Encoding expected;
    } cases[] = {
        {"code page 932", codePage932(text), Encoding::CodePage932},
        {"UTF-8 with a byte-order mark", bom + text.toUtf8(), Encoding::Utf8},
        {"UTF-8 without one", text.toUtf8(), Encoding::Utf8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BankStatement s = readBankStatement(c.bytes, QStringLiteral("s.csv"));
        EXPECT_EQ(s.encoding, c.expected);
        ASSERT_EQ(s.lines.size(), 1);
        EXPECT_EQ(s.lines[0].memo, QStringLiteral("ＡＴＭ引出"));
        EXPECT_EQ(s.lines[0].withdrawal, yen(10000));
        EXPECT_EQ(s.closingBalance, yen(90000));
    }

    // 0x82 0x20 is neither UTF-8 nor code page 932 (0x20 cannot follow a lead byte).
    QByteArray broken = codePage932(QStringLiteral("日付,摘要,出金\r\n2024/1/5,電気,100\r\n"));
    broken += QByteArray("2024/1/6,\x82 ,200\r\n");
    const QString message = refusal([&] { (void)readBankStatement(broken, QStringLiteral("broken.csv")); });
    EXPECT_TRUE(message.contains(QStringLiteral("broken.csv"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("3行目"))) << message.toStdString();

    // Told to read UTF-8, bytes that are not are refused at their line.
    ImportProfile utf8;
    utf8.columns = {0, 1, 2, -1, -1, -1};
    utf8.encoding = Encoding::Utf8;
    const QString notUtf8 = refusal([&] { (void)readBankStatement(codePage932(QStringLiteral("2024/1/5,電気,100\n")), QStringLiteral("x.csv"), utf8); });
    EXPECT_TRUE(notUtf8.contains(QStringLiteral("1行目"))) << notUtf8.toStdString();
}

TEST(StatementFiles, QuotedFieldsLineEndsAndHeaderLinesBeforeTheTable)
{
    // Lines before the table, a memo with a comma, doubled quotes and a line break, LF and
    // CR LF mixed, a total line without a date at the end.
    const QString text = QStringLiteral(
        "普通預金 入出金明細\n"
        "口座番号,1234567\r\n"
        "\n"
        "取引日,お取引内容,出金金額（円）,入金金額（円）,差引残高\n"
        "R6.1.5,\"カード, \"\"ＡＢＣ\"\"\",\"1,000\",,\"99,000\"\r\n"
        "令和6年1月6日,\"二行の\n摘要\",,500,\"99,500\"\n"
        ",合計,\"1,000\",500,\n");
    const BankStatement s = readBankStatement(text.toUtf8(), QStringLiteral("q.csv"));
    EXPECT_EQ(s.headerLine, 4);
    ASSERT_EQ(s.lines.size(), 2);
    EXPECT_EQ(s.lines[0].fileLine, 5);
    EXPECT_EQ(s.lines[0].date, QDate(2024, 1, 5));
    EXPECT_EQ(s.lines[0].memo, QStringLiteral("カード, \"ＡＢＣ\""));
    EXPECT_EQ(s.lines[0].withdrawal, yen(1000));
    EXPECT_EQ(s.lines[1].fileLine, 6);
    EXPECT_EQ(s.lines[1].memo, QStringLiteral("二行の 摘要"));
    EXPECT_EQ(s.lines[1].deposit, yen(500));
    EXPECT_EQ(s.closingBalance, yen(99500));
    EXPECT_EQ(s.closingDate, QDate(2024, 1, 6));
}

TEST(StatementFiles, ACardsSingleColumnAndAProfileForAFileWithoutNames)
{
    // A card: one amount column, charges positive, a refund negative, listed newest first.
    const QString card = QStringLiteral(
        "ご利用日,ご利用店名,ご利用金額\n"
        "2024/01/20,ＡＭＡＺＯＮ返品,-2000\n"
        "2024/01/10,ＡＭＡＺＯＮ,\"¥3,980\"\n");
    const BankStatement c = readBankStatement(card.toUtf8(), QStringLiteral("card.csv"));
    ASSERT_EQ(c.lines.size(), 2);
    EXPECT_EQ(c.lines[0].deposit, yen(2000));
    EXPECT_FALSE(c.lines[0].isWithdrawal());
    EXPECT_EQ(c.lines[1].withdrawal, yen(3980));
    EXPECT_FALSE(c.closingBalance.has_value());

    // No names: the profile's columns, lines to skip and sign.
    ImportProfile p;
    p.columns = {.date = 1, .memo = 2, .amount = 3, .balance = 4};
    p.skipLines = 1;
    p.positiveIs = PositiveIs::Deposit;
    p.dateForm = QStringLiteral("yyyyMMdd");
    const QString plain = QStringLiteral("ヘッダ行\nx,20240105,給与,250000,300000\nx,20240106,家賃,-80000,220000\n");
    const BankStatement s = readBankStatement(plain.toUtf8(), QStringLiteral("plain.csv"), p);
    ASSERT_EQ(s.lines.size(), 2);
    EXPECT_EQ(s.lines[0].deposit, yen(250000));
    EXPECT_EQ(s.lines[1].withdrawal, yen(80000));
    EXPECT_EQ(s.closingBalance, yen(220000));
    EXPECT_TRUE(refusal([&] { (void)readBankStatement(plain.toUtf8(), QStringLiteral("plain.csv")); })
                    .contains(QStringLiteral("見出しが見つかりません")));
}

TEST(StatementFiles, ABadLineRefusesTheWholeFileNamingItsLine)
{
    const struct {
        const char* name;
        const char16_t* line;
        const char16_t* told;
    } cases[] = {
        {"a decimal amount", u"2024/1/6,電気,100.5,", u"出金「100.5」"},
        {"text as an amount", u"2024/1/6,電気,,abc", u"入金「abc」"},
        {"a date that does not exist", u"2024/2/30,電気,100,", u"日付「2024/2/30」"},
        {"an era date before the era began", u"平成1年1月7日,電気,100,", u"平成の始まり（1989/01/08）より前"},
        {"both amounts", u"2024/1/6,電気,100,200", u"両方"},
        {"an unclosed quote", u"2024/1/6,\"電気,100,", u"閉じていません"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QStringLiteral("日付,摘要,出金,入金\n2024/1/5,水道,300,\n") + QString::fromUtf16(c.line) + u'\n';
        const QString message = refusal([&] { (void)readBankStatement(text.toUtf8(), QStringLiteral("bad.csv")); });
        EXPECT_TRUE(message.contains(QStringLiteral("3行目"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf16(c.told))) << message.toStdString();
    }
}
