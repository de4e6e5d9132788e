// Bank and card statements: any bytes are read or refused with a StoreError, never anything
// else; every line read has a day, money going one way only, in whole yen; a date read reads
// the same from its own ISO text, and an amount read reads the same from its plain figures.
#include "bankimport/statementfile.h"
#include "db/storeerror.h"
#include "fuzz/fuzzcheck.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

using namespace tolva;
using namespace tolva::bankimport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    // A header that names the columns, then the bytes: the lines reach the parsers of dates
    // and amounts, not only the search for a header.
    for (const QByteArray& head : {QByteArray(), QByteArray("date,memo,x\n\xE6\x97\xA5\xE4\xBB\x98,\xE6\x91\x98\xE8\xA6\x81,"
                                                          "\xE5\x87\xBA\xE9\x87\x91,\xE5\x85\xA5\xE9\x87\x91,\xE6\xAE\x8B\xE9\xAB\x98\n")}) {
        try {
            const BankStatement s = readBankStatement(head + bytes, QStringLiteral("fuzz.csv"));
            for (const StatementLine& l : s.lines) {
                FUZZ_CHECK(l.date.isValid());
                FUZZ_CHECK(l.withdrawal.units() >= 0 && l.deposit.units() >= 0);
                FUZZ_CHECK((l.withdrawal.units() == 0) != (l.deposit.units() == 0));
                FUZZ_CHECK(l.amount().isWholeYen());
                FUZZ_CHECK(l.fileLine >= 1);
            }
        } catch (const StoreError&) {
        }
    }
    const QString text = QString::fromUtf8(bytes);
    if (const std::optional<QDate> date = parseStatementDate(text)) {
        FUZZ_CHECK(date->isValid());
        FUZZ_CHECK(parseStatementDate(date->toString(Qt::ISODate)) == date);
    }
    const StatementAmount amount = parseStatementAmount(text);
    if (amount.value) {
        FUZZ_CHECK(amount.valid && amount.value->isWholeYen());
        const StatementAmount again = parseStatementAmount(QString::number(amount.value->units() / Money::kUnitsPerYen));
        FUZZ_CHECK(again.valid && again.value == amount.value);
    }
    return 0;
}
