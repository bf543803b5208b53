#pragma once
// TIMAP4: our IMAP4rev1 client on a blocking TLS socket, used by one worker
// thread at a time. Each command is one tagged request ("C1", "C2", ...)
// judged by its tagged completion; the listings deliver raw bytes without
// charset conversion. Besides the base commands (capabilities, STARTTLS,
// LOGIN, AUTHENTICATE, SELECT, LIST, CREATE ...) it has the UID-addressed
// STORE, COPY and MOVE, APPEND with flags and internal date, the message
// and info listings, IDLE and ID the mail workers use.

#include "core/utils/DateTime.h"
#include "mail/transfer/MailConnection.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QSslSocket;

enum TIdIMAP4ConnectionState { csAny, csNonAuthenticated, csAuthenticated, csSelected, csUnexpectedlyDisconnected };

// The system flags of a message: the bits of the mail model's TMessageFlag
// (mfAnswered ... mfRecent).
using TIdMessageFlags = unsigned;

// One FETCH response line as the parser read it.
struct TIMAPLineStruct {
    qint32 MessageNumber = 0;
    QString UID;         // empty when the line carries none
    TIdMessageFlags Flags = 0;
    QString FlagsStr;    // the FLAGS list without its parentheses, as sent
    bool HasFlags = false;
    qint64 ByteCount = -1; // the literal that ends the line; not positive when none
    QString IMAPValue;   // RFC822.SIZE
    QStringList Items;   // the item names met, upper case
};

// Parses a "* n FETCH (...)" line, or with Continuation the rest of one
// after its literal (" UID 5)"). False when it is no FETCH line or an item
// of Required is missing. Numbers that do not fit raise EMailConvertError.
bool ParseIMAPFetchLine(const QByteArray& Line, TIMAPLineStruct& Out, const QStringList& Required = {},
                        bool Continuation = false);

// One message of a listing.
struct TMessageInfo {
    qint32 Number = 0;
    qint64 UID = 0; // unsigned 32-bit on the wire
    QString FlagsStr;
    QByteArray Headers; // trailing bytes below 33 removed
    qint32 Size = 0;
    qint32 Tag = 0;     // free for the caller
};
using TMessageInfoList = std::vector<std::unique_ptr<TMessageInfo>>;
void ClearMessageInfoList(TMessageInfoList& List);

// Called with the message a UID fetch delivered; MsgSize is 0 and Cancel is ignored.
using TNewMessageProc =
    std::function<void(const QString& UID, const QByteArray& Message, const QString& FlagsStr, bool& Cancel,
                       qint32 MsgSize)>;

// A mailbox of a LIST answer; Name decoded from modified UTF-7.
struct TIMAPMailboxEntry {
    QString Name;
    QByteArray WireName; // as the server sent it
    QStringList Attributes;
    QString Delimiter; // empty for a flat name space (NIL)
};

// The internal date of APPEND: " 5-Mar-2024 13:04:05 +0100", the local wall
// time with the offset its zone has at that moment.
QString FormatIMAPInternalDate(TDateTime DateTime);
// Modified UTF-7 of mailbox names.
QByteArray IMAPEncodeMailboxName(const QString& Name);
QString IMAPDecodeMailboxName(const QByteArray& Wire);
// A string argument: quoted with " and \ escaped, or a literal ("{n}" CR LF
// and the bytes) when it holds CR, LF, NUL or 8-bit bytes.
QByteArray IMAPQuoteString(const QByteArray& Value);
// The flags of a STORE or APPEND list that are valid flag atoms
// ("\Seen", "$Label1"); others are left out.
QString IMAPValidFlags(const QString& Flags);
// The maker's support address the ID command names, taken from the build's web site.
QString SupportEMailAddress();

// The [Proxy] settings as they apply to mail connections: SOCKS only.
TMailProxy MailProxyFromSettings();

// One key of a server search. String keys (From, To, Cc, Bcc, Subject,
// Body, Text, Keyword) use Text, date keys Date, Larger/Smaller Size and
// UID the set in Text; the flag keys use nothing.
enum TIMAPSearchKey : quint8 {
    skAll, skAnswered, skBcc, skBefore, skBody, skCc, skDeleted, skDraft, skFlagged, skFrom, skKeyword,
    skLarger, skNew, skOld, skOn, skRecent, skSeen, skSentBefore, skSentOn, skSentSince, skSince, skSmaller,
    skSubject, skText, skTo, skUID, skUnanswered, skUndeleted, skUndraft, skUnflagged, skUnKeyword, skUnseen,
};
struct TIMAPSearchRec {
    TIMAPSearchKey SearchKey = skAll;
    QString Text;
    QDate Date;
    qint64 Size = 0;
};
using TIMAPSearchRecArray = std::vector<TIMAPSearchRec>;
// The criteria of UID SEARCH for the keys (all of them ANDed): strings
// quoted with " and \ escaped, or as literals when they hold CR, LF or
// non-ASCII characters (Utf8 is then set: the command names CHARSET UTF-8).
// A key whose value cannot be sent (a keyword that is no atom, a bad UID
// set, a missing date) raises EMailConvertError. No keys: ALL.
QByteArray IMAPSearchCriteria(const TIMAPSearchRecArray& Keys, bool& Utf8);
// The keys as the text of a search action ("KEY:value" joined by ";",
// values percent-encoded, so the text holds no comma) and back; Decode is
// false for a text that is no such list.
QString EncodeIMAPSearchKeys(const TIMAPSearchRecArray& Keys);
bool DecodeIMAPSearchKeys(const QString& Text, TIMAPSearchRecArray& Keys);

// The result of the last command.
struct TIMAPCmdResult {
    QString Code; // "OK", "NO", "BAD", "+" for a continuation
    QString Text; // the rest of the completion line
    std::vector<QByteArray> Lines; // untagged lines, literals inlined
};

class TIMAP4 : public TMailConnection {
public:
    TIMAP4();
    ~TIMAP4() override;
    TIMAP4(const TIMAP4&) = delete;
    TIMAP4& operator=(const TIMAP4&) = delete;

    int IdleTimeout = 900000;
    QString Username;
    QString Password;

    // Connects, reads the greeting and the capabilities, and goes to TLS as
    // UseTLS says. Raises EMailSocketError or EMailTLSError.
    void Connect();
    bool Connected() const;
    // LOGOUT when connected, then closes; never raises.
    void Disconnect();
    // Any thread: ends the IDLE in progress (or the next one) with DONE.
    void InterruptIdle();

    bool Login();
    // SASL with an initial response (the mechanism's first message, unencoded).
    bool Authenticate(const QByteArray& Mechanism, const QByteArray& InitialResponse);
    bool Capability();
    bool HasCapability(const QString& Name) const;
    const QStringList& Capabilities() const { return FCapabilities; }
    bool Noop();
    bool Logout();

    bool SelectMailBox(const QString& Name);
    bool ExamineMailBox(const QString& Name);
    bool CloseMailBox();
    bool Expunge();
    bool CreateMailBox(const QString& Name);
    bool DeleteMailBox(const QString& Name);
    bool RenameMailBox(const QString& OldName, const QString& NewName);
    bool ListMailBoxes(std::vector<TIMAPMailboxEntry>& Out, const QString& Pattern = QStringLiteral("*"));
    // STATUS of a mailbox: its UIDVALIDITY, 0 when the server gave none.
    bool MailBoxUIDValidity(const QString& Name, qint64& Validity);
    // The selected mailbox's numbers from its SELECT answer.
    qint64 SelectedUIDValidity() const { return FUIDValidity; }
    qint64 SelectedUIDNext() const { return FUIDNext; }
    qint32 SelectedMessageCount() const { return FExists; }
    const QString& SelectedMailBox() const { return FSelected; }

    bool AppendMsgNoEncodeFromStream(const QString& AMBName, const QByteArray& AStream, const QString& AFlagsStr,
                                     TDateTime ADateTime);
    bool UIDStoreFlags(const QString& AMsgUID, const QString& Flags, bool SetFlags);
    bool UIDStoreFlags(const QString& AMsgUID, const QString& Flags);
    bool UIDCopyMsg(const QString& AMsgUID, const QString& AMBName);
    bool UIDMoveMsg(const QString& AMsgUID, const QString& AMBName);
    bool UIDRetrieveMsg(const QString& AMsgUID, const TNewMessageProc& NewMessageProc);
    // The whole messages of a UID set in one FETCH: each goes to the
    // routine, in the server's order, once the command completed (false
    // then, nothing delivered). Cancel set by the routine stops delivery.
    bool UIDRetrieveMsgs(const QString& AMsgUIDs, const TNewMessageProc& NewMessageProc);
    // The same in two halves, so that the server answers while the caller
    // works on something else: the command sent (its tag returned; empty for
    // an empty set, nothing sent), then its answer read. No other command
    // goes between the two; an answer read with no routine is dropped.
    QByteArray UIDRetrieveMsgsSend(const QString& AMsgUIDs);
    bool UIDRetrieveMsgsRead(const QByteArray& Tag, const TNewMessageProc& NewMessageProc);
    QByteArray UIDRetrieveMsgBody(const QString& AMsgUID);
    bool UIDRetrieveMsgsInfo(const QString& AMsgUID, TMessageInfoList& MessageInfoList, bool LoadHeaders,
                             bool LoadDeleted);
    // UID and flags of every message of the selected mailbox. Meanwhile, when
    // given, runs after the command is sent and before its answer is read,
    // so that the caller works while the server lists; what it raises is
    // raised once the answer is read.
    bool RetrieveAllMsgInfo(TMessageInfoList& MessageInfoList, const std::function<void()>& Meanwhile = {});
    bool UIDSearch(const QString& Criteria, QStringList& UIDs);
    // UID SEARCH with the keys (see IMAPSearchCriteria); UIDs as the server listed them.
    bool UIDSearchMailBox(const TIMAPSearchRecArray& Keys, QStringList& UIDs);
    // EXPUNGE of the selected mailbox.
    bool ExpungeMailBox();
    // GETQUOTAROOT (RFC 2087): the STORAGE usage and limit of the mailbox's
    // first quota root, in kilobytes; both stay -1 when the server names none.
    bool GetQuotaRoot(const QString& MailBox, qint64& Usage, qint64& Limit);
    bool Idle();
    bool SendID();

    TIdIMAP4ConnectionState ConnectionState() const { return FConnectionState; }
    const TIMAPCmdResult& LastCmdResult() const { return FLastCmdResult; }
    // "NO text" of the last completion, for error lines.
    QString LastCmdText() const;
    // Bytes of message data read so far (for progress).
    qint64 BytesRead() const { return FBytesRead.load(); }

    // Sends a tagged command (CRLF added; literals inside go out when the
    // server asks for them) and reads up to its completion.
    TIMAPCmdResult SendCmd(const QByteArray& Command, bool ContinuationEnds = false,
                           const std::function<void()>& Meanwhile = {});

private:
    // UID FETCH Set (FLAGS) into the list, Meanwhile as SendCmd runs it.
    bool RetrieveFlags(const QString& AMsgUID, TMessageInfoList& MessageInfoList, bool LoadDeleted,
                       const std::function<void()>& Meanwhile);
    QByteArray NextTag();
    void CheckState(std::initializer_list<TIdIMAP4ConnectionState> Allowed) const;
    void WriteLine(const QByteArray& Line, const QString& LogText = {});
    void WriteCommand(const QByteArray& Tag, const QByteArray& Command, const QString& LogText);
    QByteArray ReadLn(int TimeoutMs = -1);
    void ConnectionBroken() override;
    [[noreturn]] void RaiseLineTooLong(qsizetype Max) override;
    QByteArray ReadBytes(qint64 Count);
    QByteArray ReadResponseLine();
    void HandleUntagged(const QByteArray& Line);
    TIMAPCmdResult ReadCompletion(const QByteArray& Tag, bool ContinuationEnds);
    void Judge(const QByteArray& Tag, const QByteArray& Line, TIMAPCmdResult& Result);
    bool ReadUntilFetch(const QByteArray& Tag, QByteArray& FetchLine);
    void StartTLS();
    void ParseCapabilities(const QByteArray& Text);
    bool SelectOrExamine(const QByteArray& Verb, const QString& Name);

    qint64 FCmdCounter = 0;
    TIdIMAP4ConnectionState FConnectionState = csAny;
    QStringList FCapabilities;
    TIMAPCmdResult FLastCmdResult;
    QString FSelected;
    qint64 FUIDValidity = 0;
    qint64 FUIDNext = 0;
    qint32 FExists = 0;
    bool FLoggingOut = false;
    std::atomic<qint64> FBytesRead{0};
    int FWakeFd = -1;
    std::atomic<bool> FIdleInterrupt{false};
};
