#include "sync/framework/PhoneFieldCipher.h"

namespace {

// The byte sequence both directions apply: t walks the table from the
// position the password's folded bytes give, k walks the password; both wrap.
QByteArray Combine(const QByteArray& Table, const QByteArray& Password, const QByteArray& Data) {
    QByteArray out;
    if (Password.isEmpty() || Table.isEmpty()) return out;
    quint8 f = 0;
    for (char c : Password) f ^= quint8(c);
    qsizetype t = qsizetype(f & 127) % Table.size();
    qsizetype k = 0;
    out.resize(Data.size());
    for (qsizetype i = 0; i < Data.size(); ++i) {
        out[i] = char(quint8(Data[i]) ^ quint8(Table[t]) ^ quint8(Password[k]));
        if (++t == Table.size()) t = 0;
        if (++k == Password.size()) k = 0;
    }
    return out;
}

int HexDigit(QChar c) {
    if (c >= u'0' && c <= u'9') return c.unicode() - '0';
    if (c >= u'A' && c <= u'F') return c.unicode() - 'A' + 10;
    return -1;
}

} // namespace

QString PhoneFieldEncrypt(const QByteArray& Table, const QByteArray& Password, const QString& Plain) {
    const QByteArray bytes = Combine(Table, Password, Plain.toUtf8());
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QString PhoneFieldDecrypt(const QByteArray& Table, const QByteArray& Password, const QString& Encrypted) {
    if (Password.isEmpty()) return QString();
    const QString text = Encrypted.trimmed();
    QByteArray bytes;
    bytes.reserve(text.size() / 2 + 1);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        QString piece = text.mid(i, 2).toUpper();
        if (piece.endsWith(u'H')) piece.chop(1);
        int value = 0;
        for (QChar c : piece) {
            const int d = HexDigit(c);
            if (d < 0) {
                value = 0;
                break;
            }
            value = value * 16 + d;
        }
        bytes.append(char(value));
    }
    return QString::fromUtf8(Combine(Table, Password, bytes));
}
