// undo and redo: the journal's last command taken back, or done again, as the journal window's
// 元に戻す and やり直し do it.
#include "cli/output.h"
#include "cli/verbs.h"
#include "db/database.h"
#include "db/undo.h"

#include <QDateTime>
#include <QTimeZone>

namespace tolva::cli {

namespace {

QString localTime(const QString& utc)
{
    QDateTime at = QDateTime::fromString(utc, Qt::ISODateWithMs);
    if (!at.isValid())
        return utc;
    at.setTimeZone(QTimeZone::utc());
    return at.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

QByteArray jsonIds(const QVector<qint64>& ids)
{
    QByteArray json = "[";
    for (qsizetype i = 0; i < ids.size(); ++i)
        json += (i ? "," : "") + QByteArray::number(ids[i]);
    return json + ']';
}

int runStep(const Invocation& invocation, bool undoing)
{
    invocation.expectPositional({});
    const OutputChoice output = outputChoice(invocation, false);
    Books books(invocation.dataFolder(), Books::Opening::Writing, Books::Purpose::Writing);
    Database& db = *Database::forFolder(books.folder());
    history::StepResult result;
    try {
        result = undoing ? history::undo(db) : history::redo(db);
    } catch (const history::StepRefused& refused) {
        if (output.format == Format::Json)
            writeOut("{\"done\":false,\"message\":" + jsonString(refused.message()) + "}\n");
        writeErr(refused.message());
        return kFailed;
    }
    if (output.format == Format::Json) {
        writeOut("{\"done\":true,\"command\":" + jsonString(result.step.caption) + ",\"commandAt\":" + jsonString(result.step.changedAt)
                 + ",\"recordedAs\":" + jsonString(result.caption) + ",\"inserted\":" + QByteArray::number(result.inserted)
                 + ",\"updated\":" + QByteArray::number(result.updated) + ",\"deleted\":" + QByteArray::number(result.deleted)
                 + ",\"ids\":" + jsonIds(result.rowIds) + "}\n");
        return kOk;
    }
    writeOut(QStringLiteral("%1: 「%2」（%3）\n").arg(undoing ? QStringLiteral("元に戻しました") : QStringLiteral("やり直しました"),
                                                      result.step.caption, localTime(result.step.changedAt))
             + QStringLiteral("仕訳: 書き戻した行 %1、元の内容に戻した行 %2、削除した行 %3\n")
                   .arg(result.inserted)
                   .arg(result.updated)
                   .arg(result.deleted));
    return kOk;
}

int runUndo(const Invocation& invocation)
{
    return runStep(invocation, true);
}

int runRedo(const Invocation& invocation)
{
    return runStep(invocation, false);
}

QList<OptionSpec> stepOptions()
{
    return formatOptions(false);
}

} // namespace

Verb undoVerb()
{
    return {{QStringLiteral("undo")},
            QString(),
            QStringLiteral("元に戻す: 仕訳を変えた最後のコマンドを取り消します"),
            QStringLiteral("仕訳を変えた最後のコマンド（仕訳入力、削除、複製、決算振替仕訳、取込など）の変更を、一つのトランザクションで\n"
                           "すべて取り消します。取り消しも変更履歴に記録され、redo でやり直せます。\n"
                           "後のコマンドが同じ仕訳を変えているときは何も変えずに断り、終了コード 1 を返します。"),
            stepOptions(),
            runUndo};
}

Verb redoVerb()
{
    return {{QStringLiteral("redo")},
            QString(),
            QStringLiteral("やり直し: 最後に元に戻したコマンドをもう一度行います"),
            QStringLiteral("undo（または仕訳処理の「元に戻す」）で最後に取り消したコマンドの変更を、もう一度行います。\n"
                           "取り消しの後に仕訳を変えるコマンドがあったときは、やり直せません（終了コード 1）。"),
            stepOptions(),
            runRedo};
}

} // namespace tolva::cli
