#pragma once
// The cipher of stored credentials of older settings files: RC4 under the
// MD5 of a volume serial number, written as hexadecimal digits. It only
// obscures (2^32 keys); the settings keep credentials in the secret store
// and nothing here logs a deciphered value.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>

// The low 32 bits of the file system id of the program folder in portable
// mode, else of "/"; 0 when it cannot be read.
quint32 SettingsKeySerial();
// Tests: the serial to use instead of the file system's (empty: the real one).
void SetSettingsKeySerialForTesting(std::function<quint32()> Serial);

// Enciphers or deciphers in place (RC4 is its own inverse); the length stays.
qsizetype EncryptSettingBytes(char* Buffer, qsizetype Length);
bool DecryptSettingBytes(char* Buffer, qsizetype Length);

// Upper-case hexadecimal cipher text of the bytes; both cases are read back.
QString EncryptSettingHex(const QByteArray& Bytes);
// The deciphered bytes; an odd last digit is ignored, a non-hex digit counts as 0.
QByteArray DecryptSettingHex(const QString& Hex);

// UTF-8 text in, hexadecimal out; invalid UTF-8 after deciphering gives "".
QString EncryptSettingText(const QString& Text);
QString DecryptSettingText(const QString& Hex);

// A pair stored as First "|" Second. Without "|" First gets the whole text
// and Second stays as it was.
void DecryptSettingPair(const QString& Hex, QByteArray& First, QByteArray& Second);
void DecryptSettingPairText(const QString& Hex, QString& First, QString& Second);
