#include "core/items/ItemIDList.h"

#include "core/db/DB.h"

#include <QSet>
#include <algorithm>

QList<qint64> ParseItemIDs(const QString& IDs) {
    QList<qint64> numbers;
    QSet<qint64> seen;
    for (const QString& part : IDs.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (ok && !seen.contains(id)) {
            seen.insert(id);
            numbers << id;
        }
    }
    return numbers;
}

QStringList ItemIDChunks(const QList<qint64>& IDs) {
    QStringList chunks;
    for (qsizetype from = 0; from < IDs.size(); from += ItemIDChunkSize) {
        QStringList chunk;
        const qsizetype to = qMin(IDs.size(), from + ItemIDChunkSize);
        for (qsizetype i = from; i < to; ++i) chunk << QString::number(IDs[i]);
        chunks << chunk.join(u',');
    }
    return chunks;
}

QString ItemIDKey(const QString& ID) {
    bool ok = false;
    const qint64 v = ID.trimmed().toLongLong(&ok);
    return ok && v != 0 ? QString::number(v) : QString();
}

bool InsertSortedItemID(QStringList& IDs, const QString& ID) {
    const auto at = std::lower_bound(IDs.begin(), IDs.end(), ID);
    if (at != IDs.end() && *at == ID) return false;
    IDs.insert(at, ID);
    return true;
}

bool RemoveSortedItemID(QStringList& IDs, const QString& ID) {
    const auto at = std::lower_bound(IDs.begin(), IDs.end(), ID);
    if (at == IDs.end() || *at != ID) return false;
    IDs.erase(at);
    return true;
}

QString ParamMarks(qsizetype Count) {
    QString marks;
    marks.reserve(Count * 6);
    for (qsizetype k = 0; k < Count; ++k) {
        if (k) marks += QLatin1Char(',');
        marks += QStringLiteral(":P") + QString::number(k);
    }
    return marks;
}

void ReadRowsOfItems(TDB& DB, QString Text, const QString& InClause, const std::vector<qint64>& IDs,
                     const std::function<void(TSQL&)>& Row) {
    const bool few = qsizetype(IDs.size()) <= ItemIDChunkSize;
    if (few) Text += InClause.arg(ParamMarks(qsizetype(IDs.size())));
    TSQL& q = *DB.PrepareReadSQL(Text);
    if (few)
        for (size_t k = 0; k < IDs.size(); ++k) q.Params()[int(k)].SetAsInt64(IDs[k]);
    try {
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) Row(q);
        q.Close();
    } catch (...) {
        q.Close();
        throw;
    }
}
