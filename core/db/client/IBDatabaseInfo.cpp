/*
 * Sends one info item at a time to the engine through the attached connection and decodes the
 * returned bytes. Query fetches the raw answer and passes the call result to the connection's
 * check; the free functions then parse the buffer with bounds checks, so a short or zeroed answer
 * gives 0, empty text or an empty list, and dialect 1. A database must be assigned before any
 * query.
 */
#include "core/db/client/IBDatabaseInfo.h"

#include "core/db/client/IBDatabase.h"
#include "core/platform/AnsiCodePage.h"

namespace {
// Must stay within 32767, because Query passes the buffer size to the client as a short.
constexpr int ListAnswerSize = 20480;
}

qint32 InfoVaxInteger(const QByteArray& answer, qsizetype offset, int length) {
    if (length <= 0 || length > 4 || offset < 0 || offset + length > answer.size()) return 0;
    // Little-endian; the last byte carries the sign, as the client's own reader.
    qint32 value = 0;
    // Bytes 2C 01 give 44 + 1 * 256 = 300; a single byte FF gives -1.
    int shift = 0;
    for (int i = 0; i < length - 1; ++i, shift += 8)
        value += static_cast<qint32>(static_cast<quint8>(answer[offset + i])) << shift;
    value += static_cast<qint32>(static_cast<qint8>(answer[offset + length - 1])) * (qint32(1) << shift);
    return value;
}

qint32 ReadInfoNumber(const QByteArray& answer) {
    // A length outside 1 to 4 makes the second read return 0.
    const qint32 length = InfoVaxInteger(answer, 1, 2);
    return InfoVaxInteger(answer, 3, length);
}

qint32 ReadInfoByte(const QByteArray& answer, qsizetype offset) {
    return InfoVaxInteger(answer, offset, 1);
}

QByteArray ReadInfoCountedText(const QByteArray& answer, qsizetype offset) {
    if (offset < 0 || offset >= answer.size()) return QByteArray();
    const qsizetype n = static_cast<quint8>(answer[offset]);
    if (offset + 1 + n > answer.size()) return QByteArray();
    return answer.mid(offset + 1, n);
}

QByteArray ReadInfoSiteName(const QByteArray& answer) {
    if (answer.size() <= 4) return QByteArray();
    // With a 10-character file name, the site name's length byte is at offset 15.
    const qsizetype fileNameLength = static_cast<quint8>(answer[4]);
    return ReadInfoCountedText(answer, 5 + fileNameLength);
}

qint32 ReadInfoDialect(const QByteArray& answer) {
    if (answer.isEmpty() || static_cast<quint8>(answer[0]) != isc_info_db_sql_dialect) return 1;
    return ReadInfoNumber(answer);
}

QStringList ReadInfoUserNames(const QByteArray& answer) {
    QStringList names;
    qsizetype pos = 0;
    // An entry is the item byte, two bytes skipped here, a length byte and the name. The zero fill
    // after the last entry fails the item test and ends the loop.
    while (pos + 3 < answer.size() && static_cast<quint8>(answer[pos]) == isc_info_user_names) {
        const qsizetype n = static_cast<quint8>(answer[pos + 3]);
        if (pos + 4 + n > answer.size()) break; // would run past the answer: the end
        names.append(FromAnsi(answer.mid(pos + 4, n)));
        pos += n + 4;
    }
    return names;
}

QStringList ReadInfoTableCounts(const QByteArray& answer) {
    QStringList lines;
    const qint32 length = InfoVaxInteger(answer, 1, 2);
    // Entries take 6 bytes, a 2-byte table id and a 4-byte count, so length 12 gives two, at
    // offsets 3 and 9.
    for (qint32 i = 0; i < length / 6; ++i) {
        const qsizetype at = 3 + 6 * qsizetype(i);
        if (at + 6 > answer.size()) break;
        const qint32 table = InfoVaxInteger(answer, at, 2);
        const qint32 count = InfoVaxInteger(answer, at + 2, 4);
        lines.append(QString::number(table) + u'=' + QString::number(count));
    }
    return lines;
}

long double ComputeFullODS(qint32 major, qint32 minor) {
    long double x = minor;
    // Minor 12 becomes 1.2, then 0.12, so major 11 gives 11.12.
    while (x >= 1)
        x /= 10;
    return major + x;
}

ISC_STATUS TIBDatabaseInfo::Call(ISC_STATUS ErrCode, bool RaiseError) {
    if (!FDatabase) RaiseClientError(ibxeDatabaseNotAssigned);
    // The connection's own check: besides raising engine errors it spots every
    // lost-connection code (read and write failures too), closes by force and
    // hands the loss to its handler.
    return FDatabase->Call(ErrCode, RaiseError, FStatusVector);
}

QByteArray TIBDatabaseInfo::Query(int item, int bufferSize) {
    if (!FDatabase) RaiseClientError(ibxeDatabaseNotAssigned);
    QByteArray answer(bufferSize, '\0');
    const char itemByte = static_cast<char>(item);
    IGDSLibrary* lib = FDatabase->GDSLibrary();
    const ISC_STATUS r = lib->isc_database_info(FStatusVector.data(), FDatabase->HandleAddress(), 1,
                                                &itemByte, static_cast<short>(bufferSize), answer.data());
    if (Call(r, true) > 0) answer.fill('\0'); // handled lost connection: nothing from the engine
    return answer;
}

long double TIBDatabaseInfo::FullODS() {
    return ComputeFullODS(ODSMajorVersion(), ODSMinorVersion());
}

const QStringList& TIBDatabaseInfo::UserNames() {
    // The returned reference is to the member, so the next read changes what an earlier caller
    // still holds.
    FUserNames = ReadInfoUserNames(Query(isc_info_user_names, ListAnswerSize));
    return FUserNames;
}

const QStringList& TIBDatabaseInfo::Counts(QStringList& list, int item) {
    list = ReadInfoTableCounts(Query(item, ListAnswerSize));
    return list;
}
