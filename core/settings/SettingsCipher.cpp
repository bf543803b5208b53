#include "core/settings/SettingsCipher.h"

#include "core/settings/Folders.h"
#include "core/utils/Hashes.h"

#include <QStringDecoder>
#include <mutex>
#include <sys/statvfs.h>

namespace {

std::mutex& SettingsCipherSerialLock() {
    static std::mutex lock;
    return lock;
}

std::function<quint32()>& SettingsCipherSerialHook() {
    static std::function<quint32()> hook;
    return hook;
}

// RC4 (ARCFOUR): OpenSSL 3 only has it in its legacy provider, and the
// routine is a dozen lines.
void SettingsCipherRC4(const QByteArray& key, char* data, qsizetype length) {
    unsigned char s[256];
    for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xFF;
        std::swap(s[i], s[j]);
    }
    int i = 0, j = 0;
    for (qsizetype n = 0; n < length; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        data[n] = static_cast<char>(static_cast<unsigned char>(data[n]) ^ s[(s[i] + s[j]) & 0xFF]);
    }
}

// The 128-bit key: the MD5 digest of the serial's four bytes, least
// significant first, no salt.
QByteArray SettingsCipherKey() {
    const quint32 serial = SettingsKeySerial();
    const unsigned char bytes[4] = {static_cast<unsigned char>(serial), static_cast<unsigned char>(serial >> 8),
                                    static_cast<unsigned char>(serial >> 16),
                                    static_cast<unsigned char>(serial >> 24)};
    return MD5Digest(bytes, 4);
}

int SettingsCipherHexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return 0;
}

} // namespace

quint32 SettingsKeySerial() {
    {
        std::lock_guard lock(SettingsCipherSerialLock());
        if (SettingsCipherSerialHook()) return SettingsCipherSerialHook()();
    }
    const QByteArray path = (PortableMode && !ProgramDir.isEmpty()) ? ProgramDir.toLocal8Bit() : QByteArray("/");
    struct statvfs st {};
    if (statvfs(path.constData(), &st) != 0) return 0;
    return static_cast<quint32>(st.f_fsid & 0xFFFFFFFFu);
}

void SetSettingsKeySerialForTesting(std::function<quint32()> Serial) {
    std::lock_guard lock(SettingsCipherSerialLock());
    SettingsCipherSerialHook() = std::move(Serial);
}

qsizetype EncryptSettingBytes(char* Buffer, qsizetype Length) {
    if (Buffer && Length > 0) SettingsCipherRC4(SettingsCipherKey(), Buffer, Length);
    return Length;
}

bool DecryptSettingBytes(char* Buffer, qsizetype Length) {
    if (Length < 0 || (!Buffer && Length > 0)) return false;
    if (Length > 0) SettingsCipherRC4(SettingsCipherKey(), Buffer, Length);
    return true;
}

QString EncryptSettingHex(const QByteArray& Bytes) {
    QByteArray data = Bytes;
    EncryptSettingBytes(data.data(), data.size());
    return QString::fromLatin1(data.toHex().toUpper());
}

QByteArray DecryptSettingHex(const QString& Hex) {
    QByteArray data;
    data.reserve(Hex.size() / 2);
    for (qsizetype i = 0; i + 1 < Hex.size(); i += 2)
        data.append(static_cast<char>(SettingsCipherHexDigit(Hex[i].unicode()) * 16 +
                                      SettingsCipherHexDigit(Hex[i + 1].unicode())));
    if (!DecryptSettingBytes(data.data(), data.size())) return {};
    return data;
}

QString EncryptSettingText(const QString& Text) {
    return EncryptSettingHex(Text.toUtf8());
}

QString DecryptSettingText(const QString& Hex) {
    if (Hex.isEmpty()) return {};
    const QByteArray bytes = DecryptSettingHex(Hex);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // A key of another disk gives bytes that are no UTF-8: the value is missing.
    if (decoder.hasError()) return {};
    return text;
}

void DecryptSettingPair(const QString& Hex, QByteArray& First, QByteArray& Second) {
    const QByteArray bytes = DecryptSettingHex(Hex);
    const qsizetype bar = bytes.indexOf('|');
    if (bar < 0) {
        First = bytes;
        return;
    }
    First = bytes.left(bar);
    Second = bytes.mid(bar + 1);
}

void DecryptSettingPairText(const QString& Hex, QString& First, QString& Second) {
    const QString text = DecryptSettingText(Hex);
    const qsizetype bar = text.indexOf(u'|');
    if (bar < 0) {
        First = text;
        return;
    }
    First = text.left(bar);
    Second = text.mid(bar + 1);
}
