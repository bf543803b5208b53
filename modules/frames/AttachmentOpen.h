#pragma once
// Opening an attachment, the one path every attachment view, the manager
// and the mail windows take: a linked file goes to the desktop as it is, an
// invitation of a message to the calendar import, a stored ".eml" to the
// message reader, anything else to a private temporary copy (decrypted first
// for ".pgp") that the desktop's program opens and a TFileRunThread watches
// so that saved changes can be stored back into the attachment.
// Also the OpenPGP decryption into a file, shared with saving, and the seams
// that the mail and import parts fill at start-up.
//
// Hooks and the unit that fills each ("tests only": set by tests alone,
// the program runs the default):
//   SetImportICalAttachmentHook: exchange/import/ICalServices.cpp
//   SetShowMessageFromStreamHook: mail/messages/MsgFrm.cpp

#include <QString>
#include <QThread>
#include <QtGlobal>
#include <ctime>
#include <functional>
#include <memory>

class QIODevice;
class QWidget;
class TAttachment;
class TDB;
class TMemoryStream;

// --- Seams ---------------------------------------------------------------

// The calendar import of an invitation attachment of a message: the
// attachment's data, its acceptance state and the invited address and user
// name (all empty when none is set). True when it imported. Unset: an
// invitation opens like any stored attachment.
using TImportICalAttachmentHook = std::function<bool(TMemoryStream& Stream, bool InviteAccepted,
                                                     const QString& InviteEMail, const QString& InviteUserName)>;
void SetImportICalAttachmentHook(TImportICalAttachmentHook Hook);

// The message reader for a raw message. Unset: ".eml" opens as a file.
using TShowMessageFromStreamHook = std::function<void(TMemoryStream& Stream)>;
void SetShowMessageFromStreamHook(TShowMessageFromStreamHook Hook);

// What a decryption found of a signature.
struct TPGPSignatureResult {
    bool Checked = false;
    bool Valid = false;
    QString Text;
};

// OpenPGP as the attachments use it; the message windows install it (over
// GPGME++ with the program's own keyring). Each call loads the stored keys
// into its keyring first. The pass-phrase prompt is owned by Owner;
// cancelling it raises an error whose message is "Cancel". Failures raise.
class IOpenPGPService {
public:
    virtual ~IOpenPGPService() = default;
    virtual void DecryptAndVerify(TDB& DB, const QByteArray& Data, QIODevice& Output, QWidget* Owner,
                                  TPGPSignatureResult& Signature) = 0;
};
void SetOpenPGPService(std::shared_ptr<IOpenPGPService> Service);
std::shared_ptr<IOpenPGPService> OpenPGPService();

// --- Extensions ------------------------------------------------------------

// Lower-cased, with the dot.
bool IsInvitationExtension(const QString& Extension);
inline bool IsEncryptedExtension(const QString& Extension) { return Extension == QLatin1String(".pgp"); }
// Watched only until its first offered change.
inline bool IsNoWaitExtension(const QString& Extension) { return Extension == QLatin1String(".docx"); }
// ".pdf" of "a/b/Report.PDF"; empty without one.
QString LowerExtension(const QString& FileName);

// The last component of a name that may carry "/" or "\" folders.
QString AttachmentBaseName(const QString& FileName);
// The name lies in the program's temporary folder (a copy the program made).
bool IsInTempFolder(const QString& FileName);

// --- Opening ---------------------------------------------------------------

// Opens the attachment (user-interface thread). Owner parents the
// pass-phrase prompt (may be null). The calendar import's answer for an
// invitation, else true. A linked file that is gone raises EDeadLinkDecision
// ("remove" or "dontremove") after asking; other failures raise; a failed
// decryption reports itself and opens nothing (true all the same).
bool OpenAttachment(TAttachment& Attachment, bool ReadOnly, QWidget* Owner);

// The private copy for opening: the last name component made valid, unique
// in TempDir, created anew with mode 0600 (never executable) and empty.
// Raises when it cannot be created inside TempDir.
QString CreateTempAttachmentCopy(const QString& FileName);

// The attachment's contents into Device: a copy the program made is read
// from its file, anything else from memory or the database. Raises.
void WriteAttachmentContents(TAttachment& Attachment, QIODevice& Device);

// Decrypts the attachment's OpenPGP data into FileName (created anew,
// 0600) and shows a signature's check text. False after a failure, which
// it reports (not a cancelled prompt) and after which the file is gone.
bool DecryptToFile(TAttachment& Attachment, const QString& FileName, QWidget* Owner);

// --- Edit watch ------------------------------------------------------------

// Seconds and nanoseconds of a file's last write; Valid false when the file
// could not be read.
struct TFileWriteTime {
    bool Valid = false;
    qint64 Size = 0;
    timespec Time{};
    bool SameTime(const TFileWriteTime& Other) const {
        return Time.tv_sec == Other.Time.tv_sec && Time.tv_nsec == Other.Time.tv_nsec;
    }
};
TFileWriteTime ReadFileWriteTime(const QString& FileName);
// Another process holds a lock (flock or fcntl) on the file.
bool FileLockedByOther(const QString& FileName);

// Opens one file through the desktop and, for a temporary copy, watches it:
// each save of the copy (a new last-write time, the file no longer locked,
// unchanged over a pause) asks on the user-interface thread whether to
// store it back into the attachment. Ends at the stop event (".docx": after
// its first offered change), then deletes the copy. Frees itself.
class TFileRunThread : public QThread {
public:
    TFileRunThread(TDB& DB, const QString& FileName, qint64 idAttachment, bool FileTemporary, bool ReadOnly,
                   bool Decrypted);
    ~TFileRunThread() override;

    // Watches alive now; waits (handling events) until none is, false after
    // TimeoutMs. For tests and program end.
    static int Running();
    static bool WaitForAll(int TimeoutMs);
    // Tests: the length of the pauses (the 1000 ms settle pause and the
    // 500 ms after opening), scaled to Milliseconds; 0 or less restores them.
    static void SetSettlePauseForTesting(int Milliseconds);

protected:
    void run() override;

private:
    // On the user-interface thread.
    void ChangeCheck();
    void StoreBack();
    bool Pause(int Milliseconds);

    TDB* FDB;
    QString FFileName;
    qint64 FidAttachment;
    bool FFileTemporary;
    bool FReadOnly;
    bool FDecrypted;
    TFileWriteTime FindData1;
    TFileWriteTime FindData2;
};

// Registers the stop event's steps: the stop-threads step sets it, the
// start-threads step resets it. Start-up calls it once.
void RegisterAttachmentWatchEvents();
