#pragma once
// The cloud's encrypted file: the MD5 digest of the password's UTF-8 bytes
// (16 bytes, the password check), then the content in AES-256-CBC with the
// SHA-256 digest of those bytes as key, a zero IV and PKCS#7 padding. The
// format is shared with the other copies of the program and stays as it
// is; the password is never logged.

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>

class TAESCBC;

// The encrypted form of the rest of a plain device, enciphered while it is
// read (so an upload sends while it enciphers). Its size is known at once;
// it can be rewound to its start only. Both devices stay on one thread.
class TEncryptingStream : public QIODevice {
public:
    TEncryptingStream(const QString& Password, QIODevice& Plain);
    ~TEncryptingStream() override;
    bool isSequential() const override { return false; }
    qint64 size() const override { return FSize; }
    bool seek(qint64 Pos) override;
    bool atEnd() const override { return pos() >= FSize; }

protected:
    qint64 readData(char* Data, qint64 MaxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void Restart();
    QIODevice& FPlain;
    qint64 FPlainStart;
    qint64 FPlainSize;
    qint64 FSize;
    QByteArray FCheck;
    std::unique_ptr<TAESCBC> FAES;
    QByteArray FPending; // enciphered bytes not yet read
    qsizetype FPendingAt = 0;
    QByteArray FChunk;
    bool FPadded = false;
};

// The password check of a file written with Password.
QByteArray EncryptedFilePasswordCheck(const QString& Password);
// Replaces OutStream's content with the encrypted form of the rest of
// InStream.
void EncryptFileStream(const QString& Password, QIODevice& InStream, QIODevice& OutStream);
// Checks InStream's password (from position 0) against Password(); on a
// mismatch asks AskAgain, which answers false to give up (without one:
// "Wrong password"), and checks again with the password then current.
// Writes the content at OutStream's position only when all of it
// deciphered; false when AskAgain gave up.
bool DecryptFileStream(const std::function<QString()>& Password, const std::function<bool()>& AskAgain,
                       QIODevice& InStream, QIODevice& OutStream);
// The same for a whole file in memory, deciphered in place (File holds
// the deciphered bytes afterwards).
bool DecryptFileBytes(const std::function<QString()>& Password, const std::function<bool()>& AskAgain,
                      QByteArray& File, QIODevice& OutStream);
