/*
 * Holds the OpenPGP work of the mail program: key rows of a database are kept in step with a
 * private GnuPG home, and text, attachments and whole messages are decrypted, verified, encrypted
 * or signed through it. The hooks and the service set up at the end lead into SyncedKeyring, which
 * refreshes the home from the rows, and then into a loop that runs one GpgME operation. That loop
 * runs again while GnuPG rejects the pass phrase given, and a cancelled prompt ends it. Pass
 * phrases and keyrings are cached in static lists that the after-close database event empties. Key
 * generation runs apart from this, in a thread with a keyring of its own.
 */
#include "mail/messages/PGPKeys.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/DBEvents.h"
#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/platform/FormatText.h"
#include "core/platform/VexaError.h"
#include "core/settings/Folders.h"
#include "core/settings/Settings.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/settings/ActionLog.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "core/utils/Windows1252.h"
#include "mail/model/MailHeaderText.h"
#include "mail/model/Message.h"
#include "mail/model/PGPKeyRows.h"
#include "mail/window/MessageWindowHooks.h"
#include "modules/frames/AttachmentOpen.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QIODevice>
#include <QProcess>
#include <QSaveFile>
#include <QStringDecoder>
#include <QThread>
#include <QWidget>

#include <gpgme++/context.h>
#include <gpgme++/data.h>
#include <gpgme++/decryptionresult.h>
#include <gpgme++/encryptionresult.h>
#include <gpgme++/signingresult.h>
#include <gpgme++/global.h>
#include <gpgme++/importresult.h>
#include <gpgme++/interfaces/passphraseprovider.h>
#include <gpgme++/keygenerationresult.h>
#include <gpgme++/keylistresult.h>
#include <gpgme++/verificationresult.h>
#include <gpg-error.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace {

// GpgME has to be initialised before the first context is made; the TPGPKeyring constructor calls
// this, and call_once keeps later keyrings, also those made in another thread, from repeating it.
void InitGpgme() {
    static std::once_flag Once;
    std::call_once(Once, [] { GpgME::initializeLibrary(); });
}

// Keeps the last 16 hex digits, so a 40-digit v4 fingerprint and the 16-digit key ID it ends in
// give the same number. The value is carried as a signed integer, as the database stores it:
// "FFFFFFFFFFFFFFFF" becomes -1. Null, empty or non-hex text gives 0, which callers thus cannot
// tell from an ID of zero.
qint64 IDFromHexBytes(const char* Hex) {
    if (!Hex) return 0;
    QByteArray h(Hex);
    if (h.size() > 16) h = h.right(16);
    bool ok = false;
    const quint64 v = h.toULongLong(&ok, 16);
    return ok ? qint64(v) : 0;
}

// Returns everything written to Data so far.
QByteArray ReadAll(GpgME::Data& Data) {
    QByteArray out;
    // After an operation has written its result the position stands at the end; without going back
    // to the start the first read would return nothing.
    Data.seek(0, SEEK_SET);
    char buf[65536];
    for (;;) {
        const ssize_t n = Data.read(buf, sizeof buf);
        // Zero is the end of the data and a negative value a read error; both end the loop, and
        // what was read until then is returned.
        if (n <= 0) break;
        out.append(buf, qsizetype(n));
    }
    return out;
}

// The test on a single subkey, shared by the encrypting and signing checks: a main key that is in
// order may still carry an expired or revoked subkey.
bool Usable(const GpgME::Subkey& S) {
    return !S.isNull() && !S.isRevoked() && !S.isExpired() && !S.isDisabled() && !S.isInvalid();
}

// Decrypted text: UTF-8 when it is valid, else Windows-1252, so that no
// script is lost to a narrower code page.
QString DecodeClearText(const QByteArray& Bytes) {
    // Stateless makes a sequence cut off at the end count as an error too, instead of being held
    // back for a next call that never comes.
    QStringDecoder Decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString Text = Decoder.decode(Bytes);
    if (!Decoder.hasError()) return Text;
    return DecodeWindows1252(Bytes);
}

// The pass-phrase cache: main key ID and pass phrase, until the database
// closes.
struct TPassword {
    // The ID of the main key, so that one entry serves the key and all its subkeys.
    qint64 ID = 0;
    QString Password;
};
// The list is null until a pass phrase is remembered for the first time and again after
// FreePGPPasswords, so each user of it tests for null.
std::unique_ptr<std::vector<TPassword>>& Passwords() {
    static std::unique_ptr<std::vector<TPassword>> List;
    return List;
}
// The pointer leads into the vector and is good only until the next entry is added or erased;
// callers copy the pass phrase at once.
TPassword* FindPassword(qint64 ID) {
    auto& L = Passwords();
    if (!L) return nullptr;
    for (TPassword& P : *L)
        if (P.ID == ID) return &P;
    return nullptr;
}

// The loopback pass-phrase requests of one operation go to its events.
class TPassphraseProvider : public GpgME::PassphraseProvider {
public:
    // Keeps a reference to the operation and the bare events pointer, so both must outlive the
    // provider. Null events mean that nobody can be asked, and each request is then cancelled
    // unless Fixed is set.
    TPassphraseProvider(TPGPOperation& Op, TPGPEvents* Events) : FOp(Op), FEvents(Events) {}
    // Counts the requests. A loop notes the value before an operation and compares it afterwards,
    // to tell a rejected pass phrase from a failure in which none was asked for.
    int Asked = 0;
    // When set, the requests are answered with it (key generation).
    std::optional<QString> Fixed;

    // GpgME calls this in the middle of an operation. The returned text is allocated with strdup
    // because the library releases it with free. Cancelling is recorded twice: in Canceled for
    // GpgME, and in the operation so that the caller can tell it from other errors once the call
    // has returned.
    char* getPassphrase(const char*, const char* Description, bool, bool& Canceled) override {
        ++Asked;
        if (Fixed) return strdup(Fixed->toUtf8().constData());
        // "<key id> <main key id> <algorithm> <length>"
        const QList<QByteArray> Parts = QByteArray(Description ? Description : "").split(' ');
        // A description without any text yields one empty part and so a key ID of 0; when the
        // second ID is absent, the key is taken as its own main key.
        const qint64 KeyID = Parts.size() > 0 ? IDFromHexBytes(Parts[0].constData()) : 0;
        const qint64 MainID = Parts.size() > 1 ? IDFromHexBytes(Parts[1].constData()) : KeyID;
        QString Pass;
        bool Cancel = false;
        if (!FEvents) {
            Cancel = true;
        } else {
            // The call comes through GpgME's C code, which no exception may cross. KeyPassphrase
            // reports a cancelled prompt by throwing, so it is turned into a flag here, and the
            // caller raises it again after the operation.
            try {
                FEvents->KeyPassphrase(FOp, KeyID, MainID, Pass, Cancel);
            } catch (const std::exception&) {
                Cancel = true;
            }
        }
        if (Cancel) {
            FOp.Cancelled = true;
            Canceled = true;
            return nullptr;
        }
        return strdup(Pass.toUtf8().constData());
    }

private:
    TPGPOperation& FOp;
    TPGPEvents* FEvents;
};

// A wrong pass phrase can surface as a missing secret key, so both codes count. A key that is
// really missing gives the second code as well, hence callers also check that a pass phrase was
// asked for in that round.
bool IsPassphraseFailure(const GpgME::Error& E) {
    const unsigned Code = E.code();
    return Code == GPG_ERR_BAD_PASSPHRASE || Code == GPG_ERR_NO_SECKEY;
}

// The text "Cancel" is what DecryptPGPData compares with to keep a user's cancel out of the log; a
// change here needs the same change there.
void RaiseCancel() {
    throw EVexaError(QStringLiteral("Cancel"));
}

// Picks the parent folder of the GnuPG homes: the given one, else TempDir, else a folder for this
// user below the system's temporary path when the name is empty or too long.
QString KeyringBaseFolder(const QString& Given) {
    QString Base = Given;
    if (Base.isEmpty()) Base = TempDir;
    // The agent's sockets lie in the home: its path must stay well below the
    // 108 bytes of a socket address.
    if (Base.isEmpty() || Base.toLocal8Bit().size() > 64)
        Base = QDir::tempPath() + QStringLiteral("/vexa-") + QString::number(getuid());
    while (Base.endsWith(u'/') && Base.size() > 1) Base.chop(1);
    return Base;
}

} // namespace

// Takes the hex form that PGPKeyIDToText writes, or a longer fingerprint; text that is not hex
// gives 0.
qint64 PGPKeyIDFromText(const QString& Text) {
    return IDFromHexBytes(Text.toLatin1().constData());
}

// The cast to unsigned keeps negative IDs at 16 digits: -1 becomes "FFFFFFFFFFFFFFFF" and 255
// becomes "00000000000000FF".
QString PGPKeyIDToText(qint64 ID) {
    return QStringLiteral("%1").arg(quint64(ID), 16, 16, QLatin1Char('0')).toUpper();
}

// The ID of the subkey this reference points at, which for index 0 is the main key itself.
qint64 TPGPKeyRef::KeyID() const {
    if (Key.isNull()) return 0;
    return IDFromHexBytes(Key.subkey(unsigned(Subkey)).keyID());
}

// Whatever subkey is referenced, this is the ID under which the database row and the pass phrase
// are kept.
qint64 TPGPKeyRef::MainKeyID() const {
    if (Key.isNull()) return 0;
    return IDFromHexBytes(Key.subkey(0).keyID());
}

// --- TPGPKeyring -----------------------------------------------------------

TPGPKeyring::TPGPKeyring(const QString& BaseFolder) {
    // Must come before any GpgME call, and each use of GpgME here starts from a keyring, so this
    // is the one place needed.
    InitGpgme();
    const QString Base = KeyringBaseFolder(BaseFolder);
    QDir().mkpath(Base);
    // GnuPG warns about homes that others can read, and secret keys pass through here: only the
    // owner gets access.
    QFile::setPermissions(Base, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // mkdtemp replaces the six X in place and makes the folder, so afterwards Template holds the
    // real name. Each keyring object gets a folder of its own and with it an agent of its own.
    QByteArray Template = QFile::encodeName(Base + QStringLiteral("/g-XXXXXX"));
    if (!mkdtemp(Template.data()))
        throw EVexaError(QStringLiteral("The OpenPGP keyring folder cannot be made in \"%1\"").arg(Base));
    FHome = QFile::decodeName(Template);
    MakeHome();
}

// The order matters: the agent has to be told to end before its folder is removed, or it would go
// on running with its home gone.
TPGPKeyring::~TPGPKeyring() {
    FKeys.clear();
    StopAgent();
    // An agent that is still ending may remove its sockets while the folder
    // goes: a removal that left something is tried again until the folder
    // is gone (a few seconds at most on a busy machine).
    QDeadlineTimer deadline(10000);
    while (!QDir(FHome).removeRecursively() && QFileInfo::exists(FHome) && !deadline.hasExpired())
        QThread::msleep(20);
}

// Writes the two configuration files. They must be there before the first operation, because gpg
// and the agent it starts read them at start-up.
void TPGPKeyring::MakeHome() {
    QDir().mkpath(FHome);
    QFile::setPermissions(FHome, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // QSaveFile replaces the file only on commit, so a failed write leaves no half-written
    // configuration; a failure in any of the three steps throws.
    auto Write = [&](const QString& Name, const QByteArray& Text) {
        QSaveFile F(FHome + u'/' + Name);
        if (!F.open(QIODevice::WriteOnly) || F.write(Text) != Text.size() || !F.commit())
            throw EVexaError(QStringLiteral("The OpenPGP keyring file \"%1\" cannot be written").arg(Name));
    };
    // No key server, no look-ups outside; keys the user stored are trusted
    // by storing them.
    Write(QStringLiteral("gpg.conf"), "enable-large-rsa\nno-auto-key-retrieve\nno-auto-key-locate\n"
                                      "trust-model always\nbatch\nno-tty\n");
    // Pass phrases come through the program only and are never kept by the
    // agent: the program's own cache decides when to ask.
    Write(QStringLiteral("gpg-agent.conf"), "allow-loopback-pinentry\ndefault-cache-ttl 0\nmax-cache-ttl 0\n"
                                            "ignore-cache-for-signing\n");
}

void TPGPKeyring::StopAgent() {
    QProcess P;
    // With --homedir only the agent of this folder is ended; the user's own agent and those of
    // other keyrings go on.
    P.start(QStringLiteral("gpgconf"), {QStringLiteral("--homedir"), FHome, QStringLiteral("--kill"),
                                        QStringLiteral("gpg-agent")});
    // gpgconf returns once the agent has been told to end; on a busy
    // machine that can take a while.
    if (!P.waitForFinished(60000)) {
        // Also reached when gpgconf could not be started, in which case the wait fails at once and
        // there is nothing to kill.
        P.kill();
        P.waitForFinished(1000);
    }
}

void TPGPKeyring::Clear() {
    FKeys.clear();
    // An emptied keyring counts as listed: PublicKeys then returns the empty list without starting
    // gpg, until AddKeys makes the listing stale.
    FListed = true;
    // The agent reads the key files on demand and keeps no pass phrase:
    // removing the files empties the keyring without stopping it.
    QDir Home(FHome);
    // The pattern takes in both key ring formats, pubring.kbx and pubring.gpg, and the backup
    // copies GnuPG leaves beside them.
    for (const QString& Name : Home.entryList({QStringLiteral("pubring.*"), QStringLiteral("trustdb.gpg")},
                                             QDir::Files))
        Home.remove(Name);
    // The folder itself stays: a running agent makes it only when it starts,
    // and without it every later secret key import fails.
    QDir Private(FHome + QStringLiteral("/private-keys-v1.d"));
    for (const QString& Name : Private.entryList(QDir::Files | QDir::Hidden | QDir::System)) Private.remove(Name);
}

// Each operation gets a context of its own, so that settings such as armour, signing keys or a
// pass-phrase provider do not carry over to the next. Loopback mode is what sends pass-phrase
// requests to the provider instead of a pinentry window. Output is binary unless the caller
// switches armour on.
std::unique_ptr<GpgME::Context> TPGPKeyring::NewContext() {
    std::unique_ptr<GpgME::Context> C(GpgME::Context::createForProtocol(GpgME::OpenPGP));
    if (!C) throw EVexaError(QStringLiteral("OpenPGP is not available (GnuPG missing)"));
    C->setEngineHomeDirectory(QFile::encodeName(FHome).constData());
    C->setPinentryMode(GpgME::Context::PinentryLoopback);
    C->setOffline(true);
    C->setArmor(false);
    return C;
}

// Imports the public data and then the secret data; either may hold several keys in a row or be
// empty. True means that at least one key arrived or was already there, not that all did, so
// callers who need a certain key look for it with FindKey afterwards.
bool TPGPKeyring::AddKeys(const QByteArray& PublicData, const QByteArray& SecretData) {
    bool Any = false;
    auto C = NewContext();
    for (const QByteArray* D : {&PublicData, &SecretData}) {
        if (D->isEmpty()) continue;
        GpgME::Data In(D->constData(), size_t(D->size()), true);
        const GpgME::ImportResult R = C->importKeys(In);
        if (!R.error() && (R.numImported() + R.numUnchanged() + R.numSecretKeysImported() +
                               R.numSecretKeysUnchanged() > 0))
            Any = true;
    }
    // Set even when nothing was counted as imported, as the files may have changed; the next
    // PublicKeys reads them again.
    FListed = false;
    return Any;
}

// Lists the keyring once and keeps the result until AddKeys or Clear. The reference is to the
// cached list itself, which those calls cause to be replaced.
const std::vector<GpgME::Key>& TPGPKeyring::PublicKeys() {
    if (FListed) return FKeys;
    FKeys.clear();
    auto C = NewContext();
    // WithSecret makes one listing also tell which keys have a secret part; hasSecret, on which
    // signing and secret export depend, would otherwise not be filled.
    C->setKeyListMode(GpgME::Local | GpgME::WithSecret);
    if (!C->startKeyListing()) {
        for (;;) {
            GpgME::Error E;
            GpgME::Key K = C->nextKey(E);
            if (E || K.isNull()) break;
            FKeys.push_back(K);
        }
        C->endKeyListing();
    }
    FListed = true;
    return FKeys;
}

// Searches the subkeys as well, because signatures and encrypted data usually name a subkey. The
// result holds the whole key and the index of the match, 0 being the main key; an unknown ID gives
// a null reference.
TPGPKeyRef TPGPKeyring::FindKey(qint64 ID) {
    for (const GpgME::Key& K : PublicKeys())
        for (unsigned i = 0; i < K.numSubkeys(); ++i)
            if (IDFromHexBytes(K.subkey(i).keyID()) == ID) return {K, int(i)};
    return {};
}

// An export that fails gives empty data rather than an exception; key generation checks for that.
QByteArray TPGPKeyring::ExportPublic(const GpgME::Key& Key) {
    auto C = NewContext();
    GpgME::Data Out;
    if (C->exportPublicKeys(Key.primaryFingerprint(), Out)) return {};
    return ReadAll(Out);
}

// Returns empty data for a key without a secret part. Otherwise it may ask for the pass phrase
// through Events and throws when the user cancels or the export fails; with null Events a needed
// pass phrase counts as cancelled.
QByteArray TPGPKeyring::ExportSecret(const GpgME::Key& Key, TPGPEvents* Events) {
    if (!Key.hasSecret()) return {};
    auto C = NewContext();
    TPGPOperation Op;
    Op.Reader = false;
    Op.Keys = this;
    TPassphraseProvider Provider(Op, Events);
    // The context keeps only the pointer, so Provider must live as long as operations run on the
    // context.
    C->setPassphraseProvider(&Provider);
    for (;;) {
        GpgME::Data Out;
        const int Before = Provider.Asked;
        const GpgME::Error E = C->exportSecretKeys(Key.primaryFingerprint(), Out);
        // Tested before the error, because a cancelled request also makes the operation fail and
        // would otherwise be reported as a failed export.
        if (Op.Cancelled) RaiseCancel();
        // Goes round again only when this round asked for a pass phrase. Without that condition a
        // secret key that is missing would give the same error for ever.
        if (E && Provider.Asked > Before && IsPassphraseFailure(E)) continue;
        if (E) throw EVexaError(QStringLiteral("The secret key cannot be exported: %1").arg(QString::fromUtf8(E.asString())));
        QByteArray Data = ReadAll(Out);
        // A wrong pass phrase may end the export with no data and no error.
        if (Data.isEmpty() && Provider.Asked > Before) continue;
        return Data;
    }
}

// Judges the one subkey referenced, not the key as a whole: a main key that can only sign gives
// false while its encryption subkey gives true.
bool IsPGPEncryptingKey(const TPGPKeyRef& Key) {
    if (Key.Key.isNull()) return false;
    const GpgME::Subkey S = Key.Key.subkey(unsigned(Key.Subkey));
    return Usable(S) && S.canEncrypt();
}

// The key as a whole must be in order, and at least one usable subkey must be able to sign with
// its secret part present. The last test matters for keys whose main secret part has been taken
// out.
bool IsPGPSigningKey(const GpgME::Key& Key) {
    if (Key.isNull() || !Key.hasSecret() || Key.isRevoked() || Key.isDisabled() || Key.isInvalid()) return false;
    for (unsigned i = 0; i < Key.numSubkeys(); ++i) {
        const GpgME::Subkey S = Key.subkey(i);
        if (Usable(S) && S.canSign() && S.isSecret()) return true;
    }
    return false;
}

// --- TPGPKey ---------------------------------------------------------------

namespace {
// The address column's comma text: an unquoted blank ends an item as a
// comma does, so that a list typed with blanks serves each of its addresses.
QStringList DecodeKeyEmailsText(const QString& Text) {
    // Examples: "a, b c" gives a, b and c; "a,,b" gives a, an empty item and b; "a," gives a
    // alone, as the loop ends after the comma.
    QStringList Items;
    const qsizetype n = Text.size();
    qsizetype i = 0;
    auto SkipBlanks = [&] {
        while (i < n && Text[i] <= u' ') ++i;
    };
    SkipBlanks();
    while (i < n) {
        QString Item;
        if (Text[i] == u'"') {
            // Inside quotes blanks and commas are part of the item and a doubled quote stands for
            // one: "x ""y""" in quotes gives x "y". A quote that is never closed takes in the rest
            // of the text.
            for (++i; i < n; ++i) {
                if (Text[i] != u'"') {
                    Item += Text[i];
                } else if (i + 1 < n && Text[i + 1] == u'"') {
                    Item += u'"';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
        } else {
            // When the text stands at a comma here, the item is empty and the position does not
            // move; the comma is then consumed below, so each round still makes progress.
            const qsizetype Start = i;
            while (i < n && Text[i] > u' ' && Text[i] != u',') ++i;
            Item = Text.mid(Start, i - Start);
        }
        Items << Item;
        SkipBlanks();
        if (i < n && Text[i] == u',') {
            ++i;
            SkipBlanks();
        }
    }
    return Items;
}
} // namespace

// The list is kept as a pointer, since Store reaches the database through it; the list owns its
// keys and so outlives them.
TPGPKey::TPGPKey(TPGPKeyList& List) : FLastChanged(TDateTime::Now()), FList(&List) {}

// Every change of the content has to pass through here. Store skips keys without the flag, and
// SyncedKeyring notices a changed row only by its new time.
void TPGPKey::Changed() {
    FLastChanged = TDateTime::Now();
    FModified = true;
}

// Compares whole addresses without regard to case; a part of an address does not match.
bool TPGPKey::HasEmail(const QString& Address) const {
    return FEmails.contains(Address, Qt::CaseInsensitive);
}

// Adds without looking for duplicates; UpdateFromPublicKey asks HasEmail first.
void TPGPKey::AddEmail(const QString& Address) {
    FEmails << Address;
    Changed();
}

void TPGPKey::DeleteEmail(int Index) {
    FEmails.removeAt(Index);
    Changed();
}

// The reverse of DecodeKeyEmailsText and the form written to the database column.
QString TPGPKey::EmailsText() const {
    QString Text = EncodeCommaText(FEmails);
    // Blanks and control characters at either end go.
    qsizetype b = 0, e = Text.size();
    while (b < e && Text.at(b) <= u' ') ++b;
    while (e > b && Text.at(e - 1) <= u' ') --e;
    return Text.mid(b, e - b);
}

void TPGPKey::SetEmailsText(const QString& Text) {
    FEmails = DecodeKeyEmailsText(Text);
    Changed();
}

// Starts the row afresh for another key: addresses and secret part of the former one go before the
// update, which by itself only adds addresses and keeps an old secret part.
void TPGPKey::LoadFromPublicKey(TPGPKeyring& Keyring, const GpgME::Key& Key, TPGPEvents* Events) {
    FidKey = IDFromHexBytes(Key.subkey(0).keyID());
    FEmails.clear();
    FPrivateData.clear();
    UpdateFromPublicKey(Keyring, Key, Events);
}

// Brings an existing row up to date. Addresses from the key's user ids are added to those present,
// so the ones typed by the user stay. Exporting the secret part may ask for the pass phrase and
// throw, and then the row is not marked as changed.
void TPGPKey::UpdateFromPublicKey(TPGPKeyring& Keyring, const GpgME::Key& Key, TPGPEvents* Events) {
    FPublicData = Keyring.ExportPublic(Key);
    // A public key read again never takes away the secret part stored with it.
    if (Key.hasSecret()) FPrivateData = Keyring.ExportSecret(Key, Events);
    for (const GpgME::UserID& U : Key.userIDs()) {
        const QString Address = FirstEMailAddress(QString::fromUtf8(U.id()));
        if (!Address.isEmpty() && !HasEmail(Address)) FEmails << Address;
    }
    Changed();
}

// The column positions follow the field list FLoadFields, which both selects on PGPKeyView use:
// ID, last change, public data, private data, addresses. A change to that list must be made here
// too.
void TPGPKey::LoadFromSQL(TSQL& Query) {
    FidKey = Query.Fields(0).AsInt64();
    FPublicData = Query.Fields(2).IsNull() ? QByteArray() : Query.Fields(2).AsBytes();
    FPrivateData = Query.Fields(3).IsNull() ? QByteArray() : Query.Fields(3).AsBytes();
    FEmails = DecodeKeyEmailsText(Query.Fields(4).IsNull() ? QString() : Query.Fields(4).AsUTF8String());
    FLastChanged = Query.Fields(1).IsNull() ? TDateTime() : Query.Fields(1).AsDateTime();
    // The row now equals the database, so a Store without further changes writes nothing.
    FModified = false;
}

void TPGPKey::Store(bool /*InTransaction*/) {
    if (!FModified) return;
    // Joins the caller's transaction when it holds one.
    StorePGPKeyRow(FList->DB(), {FidKey, FLastChanged, FPublicData, FPrivateData, EmailsText()});
    FModified = false;
}

// --- TPGPKeyList -----------------------------------------------------------

TPGPKeyList::TPGPKeyList(TDB& DB) : FDB(&DB) {}
TPGPKeyList::~TPGPKeyList() = default;

// Searches from the end, so among equal IDs the one added last wins; RowsByID has to keep to the
// same rule. Gives -1 for an unknown ID.
int TPGPKeyList::IndexOfKey(qint64 ID) const {
    for (int i = Count() - 1; i >= 0; --i)
        if (FItems[size_t(i)]->FidKey == ID) return i;
    return -1;
}

TPGPKey* TPGPKeyList::FindKey(qint64 ID) const {
    const int i = IndexOfKey(ID);
    return i < 0 ? nullptr : Get(i);
}

// The list owns the new key. The returned pointer stays good while the list grows, as only the
// owning pointers move, and ends when the key is deleted or LoadAll runs.
TPGPKey* TPGPKeyList::AddNew() {
    FItems.push_back(std::make_unique<TPGPKey>(*this));
    return FItems.back().get();
}

// An ID not in the list does nothing, in the database either. The row is deleted first, so when
// that throws, the list still holds the key.
void TPGPKeyList::DeleteKey(qint64 ID, bool /*InTransaction*/) {
    const int i = IndexOfKey(ID);
    if (i < 0) return;
    DeletePGPKeyRow(*FDB, ID);
    FItems.erase(FItems.begin() + i);
}

// Takes over every key of the keyring: known main key IDs are updated, others added. Nothing is
// written to the database until Store.
void TPGPKeyList::LoadFromKeyring(TPGPKeyring& Keyring, TPGPEvents* Events) {
    // A copy, so the loop does not depend on the keyring's cached list staying as it is.
    const std::vector<GpgME::Key> Keys = Keyring.PublicKeys();
    for (const GpgME::Key& K : Keys) {
        const qint64 ID = IDFromHexBytes(K.subkey(0).keyID());
        if (TPGPKey* Existing = FindKey(ID))
            Existing->UpdateFromPublicKey(Keyring, K, Events);
        else
            AddNew()->LoadFromPublicKey(Keyring, K, Events);
    }
}

// Makes the keyring hold exactly the keys of this list. Rows whose data GnuPG does not accept are
// logged and skipped, so one bad row does not block the others.
void TPGPKeyList::StoreToKeyring(TPGPKeyring& Keyring) {
    Keyring.Clear();
    if (FItems.empty()) return;
    // One import for all rows; when a row's key did not arrive (a corrupt or
    // truncated blob may spoil what follows it), again row by row.
    QByteArray AllPublic, AllSecret;
    for (const auto& K : FItems) {
        AllPublic += K->FPublicData;
        AllSecret += K->FPrivateData;
    }
    // Importing starts gpg at most twice here, however many rows there are; row by row it would be
    // started for each one.
    Keyring.AddKeys(AllPublic, AllSecret);
    // The main key IDs are gathered once, so checking all rows takes one pass over the keyring.
    QSet<qint64> Present;
    for (const GpgME::Key& K : Keyring.PublicKeys()) Present.insert(IDFromHexBytes(K.subkey(0).keyID()));
    auto Missing = [&](const TPGPKey& K) { return Keyring.FindKey(K.FidKey).IsNull(); };
    bool AnyMissing = false;
    for (const auto& K : FItems)
        if (!Present.contains(K->FidKey)) AnyMissing = true;
    if (!AnyMissing) return;
    // Begins again from an empty keyring, as the joint import may have left part of the keys in
    // it.
    Keyring.Clear();
    for (const auto& K : FItems) {
        Keyring.AddKeys(K->FPublicData, K->FPrivateData);
        if (Missing(*K))
            AddLog(QStringLiteral("OpenPGP: the stored key %1 cannot be read and is skipped").arg(PGPKeyIDToText(K->FidKey)));
    }
}

// Replaces what the list holds; unsaved changes and pointers to its keys are lost.
void TPGPKeyList::LoadAll() {
    FItems.clear();
    TSQL* Q = FDB->PrepareReadSQL(QStringLiteral("select %1 from PGPKeyView").arg(FLoadFields));
    Q->ExecQuery();
    while (!Q->Eof()) {
        AddNew()->LoadFromSQL(*Q);
        Q->Next();
    }
    Q->Close();
}

void TPGPKeyList::Store(bool /*InTransaction*/) {
    // Returns before a write transaction is opened for nothing.
    if (FItems.empty()) return;
    // All keys or none; joins the caller's transaction when it holds one.
    TWriteTransaction tr(*FDB);
    for (const auto& K : FItems) K->Store(true);
    tr.Commit();
}

// --- Pass phrases and signatures ------------------------------------------

void FreePGPPasswords() {
    auto& L = Passwords();
    if (L)
        for (TPassword& P : *L) P.Password.fill(u'\0');
    L.reset();
}

// Answers one pass-phrase request, from the cache or by asking the user. Tag remembers the key
// last answered within this operation, so a second request for the same key is taken to mean that
// the first answer was wrong. Example: a wrong cached phrase is handed out, the operation fails
// and is repeated, and the second request drops the entry and shows the prompt.
void TPGPEvents::KeyPassphrase(TPGPOperation& Sender, qint64 KeyID, qint64 MainKeyID, QString& Passphrase,
                               bool& Cancel) {
    // Reading and writing operations have prompts of their own, chosen by the Reader flag the
    // caller sets.
    const int PromptText = Sender.Reader ? 4428 : 4430;
    const int CaptionText = Sender.Reader ? 4427 : 4429;
    TPGPKeyRef Key;
    if (Sender.Keys) Key = Sender.Keys->FindKey(KeyID);
    // The cache is kept by main key: the ID GnuPG names, else the one found through the keyring,
    // else the requested ID itself.
    const qint64 CacheKey = MainKeyID ? MainKeyID : (Key.IsNull() ? KeyID : Key.MainKeyID());
    if (CacheKey == Sender.Tag) {
        ShowMessageBoxOwned(ParentWnd, GetLangStr(93), GetLangStr(80), MB_OK | MB_ICONERROR);
        auto& L = Passwords();
        if (L)
            for (size_t i = 0; i < L->size(); ++i)
                if ((*L)[i].ID == CacheKey) {
                    // Without this the rejected phrase would be found again just below, and the
                    // user would never be asked. One entry at most exists per ID, since entries
                    // are added only when none was found.
                    L->erase(L->begin() + qsizetype(i));
                    break;
                }
    }
    if (TPassword* Cached = FindPassword(CacheKey)) {
        Passphrase = Cached->Password;
    } else {
        bool Remember = true;
        // A key not in the keyring shows as "Unknown Key" here, so the prompt appears even then.
        const QString Prompt = Format(GetLangStr(PromptText), {GetPGPKeyName(Key)});
        QString Typed;
        Cancel = !InputPassword(ParentWnd, Prompt, Typed, GetLangStr(CaptionText), false, QString(), &Remember);
        if (!Cancel) {
            Passphrase = Typed;
            if (Remember) {
                auto& L = Passwords();
                if (!L) L = std::make_unique<std::vector<TPassword>>();
                L->push_back({CacheKey, Typed});
            }
        }
    }
    // Leaves by exception, before Tag is set; the provider catches it and marks the operation as
    // cancelled.
    if (Cancel) RaiseCancel();
    Sender.Tag = CacheKey;
}

// Turns a verification result into SignValid and SignCheckText. Only the first signature is
// judged. With no signature both stay as they were, and when the signer is not in the keyring only
// the text is set.
void TPGPEvents::Signatures(TPGPOperation& Sender, const GpgME::VerificationResult& Result) {
    if (Result.numSignatures() == 0) return;
    const GpgME::Signature S = Result.signature(0);
    const qint64 Signer = IDFromHexBytes(S.fingerprint());
    TPGPKeyRef Key;
    if (Sender.Keys) Key = Sender.Keys->FindKey(Signer);
    if (Key.IsNull()) {
        SignCheckText = GetLangStr(6076);
        return;
    }
    // A good signature, whatever the owner trust says.
    SignValid = (S.summary() & GpgME::Signature::Red) == 0 && S.status().code() == GPG_ERR_NO_ERROR;
    if (SignValid) {
        const TDateTime Created =
            TDateTime::FromQDateTime(QDateTime::fromSecsSinceEpoch(qint64(S.creationTime())).toLocalTime());
        SignCheckText = Format(GetLangStr(6074), {GetPGPKeyName(Key), PGPKeyIDToText(Signer), DateTimeToStr(Created)});
    } else {
        SignCheckText = Format(GetLangStr(6075), {GetPGPKeyName(Key)});
    }
}

// --- Keyring of a database -------------------------------------------------

namespace {

// One private home per database, brought up to date from the rows before
// each use: new rows are added, a changed or removed row rebuilds it.
struct TCachedKeyring {
    // Address and name together identify the entry, so a TDB object that is later opened on
    // another database does not get the former one's keys.
    TDB* DB = nullptr;
    QString DBName;
    std::unique_ptr<TPGPKeyring> Keyring;
    // The rows behind Keyring; the searches by address need them, as the addresses the user edited
    // are in the rows only.
    std::unique_ptr<TPGPKeyList> Keys;
    // Key ID and time of last change of each row at the last synchronisation, compared with the
    // database on each use.
    QHash<qint64, double> Stamps;
};

std::vector<std::unique_ptr<TCachedKeyring>>& KeyringCache() {
    static std::vector<std::unique_ptr<TCachedKeyring>> Cache;
    return Cache;
}

// Returns the keyring of DB in step with its rows. The reference is good until
// FreePGPKeyringCache; the entry is held by pointer, so other databases being added do not move
// it. An unchanged database costs one small select and no start of gpg.
TCachedKeyring& SyncedKeyring(TDB& DB) {
    auto& Cache = KeyringCache();
    TCachedKeyring* Entry = nullptr;
    for (auto& E : Cache)
        if (E->DB == &DB && E->DBName == DB.DatabaseName()) Entry = E.get();
    if (!Entry) {
        Cache.push_back(std::make_unique<TCachedKeyring>());
        Entry = Cache.back().get();
        Entry->DB = &DB;
        Entry->DBName = DB.DatabaseName();
        Entry->Keyring = std::make_unique<TPGPKeyring>();
        Entry->Keys = std::make_unique<TPGPKeyList>(DB);
        // A new keyring is empty anyway; clearing it marks it as listed, which spares a run of gpg
        // on an empty home.
        Entry->Keyring->Clear();
    }
    QHash<qint64, double> Now;
    // The hash has no order of its own, so the IDs are also kept in the order of the rows for the
    // adding below.
    QList<qint64> Order;
    TSQL* Q = DB.PrepareReadSQL(QStringLiteral("select idKey,LastChanged from PGPKeyView"));
    Q->ExecQuery();
    while (!Q->Eof()) {
        const qint64 ID = Q->Fields(0).AsInt64();
        // A row without a time counts as 0.0 and so compares equal from one use to the next.
        Now.insert(ID, Q->Fields(1).IsNull() ? 0.0 : Q->Fields(1).AsDateTime().Value());
        Order << ID;
        Q->Next();
    }
    Q->Close();
    // An empty table also ends here on first use, as both hashes are empty.
    if (Now == Entry->Stamps) return *Entry;
    // True while each row known before is still there with the same time. With rows 1 and 2 known,
    // finding 1, 2 and 3 adds only row 3; finding 1 and 3, or row 2 with a new time, rebuilds
    // everything. On first use nothing is known, so all rows count as new.
    bool OnlyNew = true;
    for (auto It = Entry->Stamps.cbegin(); It != Entry->Stamps.cend(); ++It)
        if (!Now.contains(It.key()) || Now.value(It.key()) != It.value()) OnlyNew = false;
    if (OnlyNew) {
        for (qint64 ID : Order) {
            if (Entry->Stamps.contains(ID)) continue;
            TSQL* R = DB.PrepareReadSQL(
                QStringLiteral("select %1 from PGPKeyView where idKey=:P0").arg(Entry->Keys->FLoadFields));
            R->Params()[0].SetAsInt64(ID);
            R->ExecQuery();
            // The row may have been deleted between the two selects; then it is passed over.
            if (!R->Eof()) {
                TPGPKey* K = Entry->Keys->AddNew();
                K->LoadFromSQL(*R);
                Entry->Keyring->AddKeys(K->FPublicData, K->FPrivateData);
                if (Entry->Keyring->FindKey(K->FidKey).IsNull())
                    AddLog(QStringLiteral("OpenPGP: the stored key %1 cannot be read and is skipped")
                               .arg(PGPKeyIDToText(K->FidKey)));
            }
            R->Close();
        }
    } else {
        Entry->Keys->LoadAll();
        Entry->Keys->StoreToKeyring(*Entry->Keyring);
    }
    // Set last: when a step above throws, the old stamps remain and the next use does the work
    // again.
    Entry->Stamps = Now;
    return *Entry;
}

} // namespace

// Destroying the entries ends each agent and removes each home, so no key files stay behind after
// the database is closed. References from SyncedKeyring end here.
void FreePGPKeyringCache() {
    KeyringCache().clear();
}

namespace {
// The rows by key ID, the last of equal IDs winning as IndexOfKey finds it:
// one pass instead of a search from the end per key.
QHash<qint64, const TPGPKey*> RowsByID(const TPGPKeyList& Keys) {
    // The values point at the list's own keys, so the hash may be used only while the list is
    // unchanged.
    QHash<qint64, const TPGPKey*> Rows;
    Rows.reserve(Keys.Count());
    for (int i = 0; i < Keys.Count(); ++i) Rows.insert(Keys.Get(i)->FidKey, Keys.Get(i));
    return Rows;
}
} // namespace

// Fills a keyring of the caller's from the rows, apart from the cached one that SyncedKeyring
// keeps.
void LoadPGPKeyring(TDB& DB, TPGPKeyring& Keyring) {
    TPGPKeyList Keys(DB);
    Keys.LoadAll();
    Keys.StoreToKeyring(Keyring);
}

// Finds the key to encrypt to. The address is looked up in the row, not in the user ids of the
// key, so it follows what the user entered. A key with the right address but no usable encryption
// subkey is passed over and the next one tried.
TPGPKeyRef FindPGPPublicKey(TPGPKeyring& Keyring, const TPGPKeyList& Keys, const QString& Address) {
    if (Address.isEmpty()) return {};
    const QHash<qint64, const TPGPKey*> Rows = RowsByID(Keys);
    for (const GpgME::Key& K : Keyring.PublicKeys()) {
        const TPGPKey* Row = Rows.value(IDFromHexBytes(K.subkey(0).keyID()));
        if (!Row || !Row->HasEmail(Address)) continue;
        for (unsigned i = 0; i < K.numSubkeys(); ++i) {
            const TPGPKeyRef Ref{K, int(i)};
            if (IsPGPEncryptingKey(Ref)) return Ref;
        }
    }
    return {};
}

// Prefers a signing key whose row lists the address. When none does, the last signing key of the
// keyring is returned, so the result is null only for an empty address or when no key can sign.
TPGPKeyRef FindPGPSigningKey(TPGPKeyring& Keyring, const TPGPKeyList& Keys, const QString& Address) {
    if (Address.isEmpty()) return {};
    TPGPKeyRef Candidate;
    const QHash<qint64, const TPGPKey*> Rows = RowsByID(Keys);
    for (const GpgME::Key& K : Keyring.PublicKeys()) {
        if (!IsPGPSigningKey(K)) continue;
        Candidate = {K, 0};
        const TPGPKey* Row = Rows.value(Candidate.KeyID());
        if (Row && Row->HasEmail(Address)) return Candidate;
    }
    return Candidate;
}

// --- Decryption ------------------------------------------------------------

namespace {

// Avoids opening a keyring for attachments that hold no armoured message; it only looks for the
// words and does not check the block.
bool HasPGPMarker(const QByteArray& Data) {
    return Data.contains("BEGIN PGP MESSAGE") || Data.contains("BEGIN PGP SIGNED MESSAGE");
}

// Decrypts or verifies Data and fills Output only on success. A cancel or an error throws with
// RaiseErrors and gives false without it. The signature handler runs after Output has been filled
// and only when there is a signature.
bool RunDecryption(TPGPKeyring& Keyring, QWidget* Window, const QByteArray& Data, QByteArray& Output,
                   const TPGPSignaturesHandler& OnSignatures, bool RaiseErrors) {
    auto C = Keyring.NewContext();
    TPGPOperation Op;
    Op.Reader = true;
    Op.Keys = &Keyring;
    TPGPEvents Events(Window);
    TPassphraseProvider Provider(Op, &Events);
    C->setPassphraseProvider(&Provider);
    const qsizetype Enc = Data.indexOf("BEGIN PGP MESSAGE");
    const qsizetype Sig = Data.indexOf("BEGIN PGP SIGNED MESSAGE");
    // The marker that comes first decides. An encrypted message at 0 with a signed one quoted at
    // 500 is decrypted; a signed text that quotes an encrypted block is only verified. Binary data
    // has neither marker and goes to decryption.
    const bool SignedOnly = Sig >= 0 && (Enc < 0 || Sig < Enc);
    for (;;) {
        // Made anew in each round, since the failed attempt has already read the former one to
        // some point.
        GpgME::Data In(Data.constData(), size_t(Data.size()), true);
        GpgME::Data Out;
        GpgME::Error E;
        GpgME::VerificationResult Verification;
        const int Before = Provider.Asked;
        if (!SignedOnly) {
            auto R = C->decryptAndVerify(In, Out);
            E = R.first.error();
            Verification = R.second;
            // This code means that gpg found nothing to decrypt, so the same bytes are tried as a
            // signature with the data inside it. A fresh input is used because the first has been
            // read.
            if (E.code() == GPG_ERR_NO_DATA && !Op.Cancelled) {
                // Signed but not encrypted binary data.
                GpgME::Data In2(Data.constData(), size_t(Data.size()), true);
                GpgME::Data Out2;
                Verification = C->verifyOpaqueSignature(In2, Out2);
                E = Verification.error();
                // Verification can end without an error and without a signature; that is turned
                // into an error so that data without OpenPGP content does not pass as decrypted.
                if (!E && Verification.numSignatures() == 0) E = GpgME::Error::fromCode(GPG_ERR_NO_DATA);
                Out = Out2;
            }
        } else {
            Verification = C->verifyOpaqueSignature(In, Out);
            E = Verification.error();
            if (!E && Verification.numSignatures() == 0) E = GpgME::Error::fromCode(GPG_ERR_NO_DATA);
        }
        // Comes before the look at the error, which a cancel sets as well; otherwise the user
        // would be told that decryption failed.
        if (Op.Cancelled) {
            if (RaiseErrors) RaiseCancel();
            return false;
        }
        // Repeats only when a pass phrase was asked for in this round. A message for a key the
        // user does not have fails with a similar code, but unasked, and must end the loop.
        if (E && Provider.Asked > Before && IsPassphraseFailure(E)) continue;
        if (E) {
            if (RaiseErrors)
                throw EVexaError(QStringLiteral("The data cannot be decrypted: %1").arg(QString::fromUtf8(E.asString())));
            return false;
        }
        Output = ReadAll(Out);
        if (OnSignatures && Verification.numSignatures() > 0) OnSignatures(Op, Verification);
        return true;
    }
}

} // namespace

// The entry for raw data. Opening the keyring can throw too, so it lies inside the try: with
// RaiseErrors false the caller gets false and the reason goes to the log.
bool DecryptPGPData(TDB& DB, QWidget* Window, const QByteArray& Data, QByteArray& Output,
                    const TPGPSignaturesHandler& OnSignatures, bool RaiseErrors) {
    try {
        TCachedKeyring& K = SyncedKeyring(DB);
        return RunDecryption(*K.Keyring, Window, Data, Output, OnSignatures, RaiseErrors);
    } catch (const std::exception& E) {
        if (RaiseErrors) throw;
        if (QString::fromUtf8(E.what()) != QLatin1String("Cancel"))
            AddLog(QStringLiteral("OpenPGP: decryption failed: %1").arg(QString::fromUtf8(E.what())));
        return false;
    }
}

// Text without a marker is returned as it is before any keyring is opened, which keeps ordinary
// messages cheap. On failure the text also comes back unchanged, and Changed tells the two
// outcomes apart.
QString DecryptPGPText(TDB& DB, QWidget* Window, const QString& Text, bool& Changed,
                       const TPGPSignaturesHandler& OnSignatures) {
    Changed = false;
    if (!Text.contains(QLatin1String("BEGIN PGP MESSAGE")) && !Text.contains(QLatin1String("BEGIN PGP SIGNED MESSAGE")))
        return Text;
    QByteArray Out;
    if (!DecryptPGPData(DB, Window, Text.toUtf8(), Out, OnSignatures, false)) return Text;
    Changed = true;
    return DecodeClearText(Out);
}

QString DecryptPGPText(TDB& DB, QWidget* Window, const QString& Text) {
    bool Changed = false;
    return DecryptPGPText(DB, Window, Text, Changed, {});
}

// Looks for the encrypted part among the .asc attachments and, when one can be decrypted, adds a
// clear copy of the message to Messages, making that list when the caller passes none. The
// original message is not altered. False means that the message is not encrypted MIME or nothing
// could be decrypted.
bool DecryptPGPMessage(TMessage& Message, QWidget* Window, const TPGPSignaturesHandler& OnSignatures,
                       std::unique_ptr<TMessageList>& Messages) {
    if (!(Message.PGPFlags() & pfEncryptedMIME)) return false;
    TAttachmentList& Attachments = Message.GetAttachments();
    if (Attachments.Count() == 0) Attachments.Load(true);
    QByteArray Clear;
    bool Done = false;
    // Goes from the last attachment to the first and stops at the first that decrypts; a detached
    // signature or key in an .asc file is passed over by the marker test.
    for (qsizetype i = Attachments.Count() - 1; i >= 0 && !Done; --i) {
        TAttachment* A = Attachments.Get(i);
        if (!A->FileName().endsWith(QLatin1String(".asc"))) continue;
        const QByteArray Data = A->GetDataStream().Data();
        if (!HasPGPMarker(Data)) continue;
        Done = DecryptPGPData(Message.DB(), Window, Data, Clear, OnSignatures, false);
    }
    if (!Done) return false;
    if (!Messages) Messages = std::make_unique<TMessageList>(Message.DB());
    TMessage* Copy = Messages->AddNew();
    Copy->Assign(Message, true);
    // Gives the copy an ID that differs from the original's.
    Copy->SetidItem(Message.idItem() + 1);
    // The assigned attachments are still the encrypted ones; they go before the list is built
    // again from the decrypted source.
    Copy->GetAttachments().Clear();
    // The decrypted MIME stays bytes: its parts say their own charsets.
    Copy->SetSourceText(Clear);
    Copy->LoadAttachmentsFromMessage();
    return true;
}

// Encrypts, signs or does both, and returns the result. All keys are looked up before anything
// runs, and a recipient without one throws, so nothing is ever encrypted for only some of the
// recipients. ClearSign counts only when signing without encrypting.
QByteArray ProtectPGPData(TDB& DB, QWidget* Window, const QByteArray& Data, const QStringList& Recipients,
                          const QString& Signer, bool Encrypt, bool Sign, bool Armor, bool ClearSign) {
    TCachedKeyring& K = SyncedKeyring(DB);
    std::vector<GpgME::Key> To;
    if (Encrypt)
        for (const QString& Address : Recipients) {
            const TPGPKeyRef Ref = FindPGPPublicKey(*K.Keyring, *K.Keys, Address);
            if (Ref.IsNull()) throw EVexaError(QStringLiteral("No OpenPGP key to encrypt to %1").arg(Address));
            To.push_back(Ref.Key);
        }
    auto C = K.Keyring->NewContext();
    C->setArmor(Armor);
    // Armoured output is meant for text, so line ends are put in canonical form; binary output
    // leaves the data as it is.
    C->setTextMode(Armor);
    TPGPOperation Op;
    Op.Reader = false;
    Op.Keys = K.Keyring.get();
    TPGPEvents Events(Window);
    TPassphraseProvider Provider(Op, &Events);
    C->setPassphraseProvider(&Provider);
    if (Sign) {
        const TPGPKeyRef Ref = FindPGPSigningKey(*K.Keyring, *K.Keys, Signer);
        if (Ref.IsNull()) throw EVexaError(QStringLiteral("No OpenPGP key to sign for %1").arg(Signer));
        C->addSigningKey(Ref.Key);
    }
    for (;;) {
        GpgME::Data In(Data.constData(), size_t(Data.size()), true);
        GpgME::Data Out;
        GpgME::Error E;
        const int Before = Provider.Asked;
        if (Encrypt && Sign) {
            // AlwaysTrust, as a stored key counts as trusted; GnuPG would otherwise refuse keys
            // without a trust path.
            const auto R = C->signAndEncrypt(To, In, Out, GpgME::Context::AlwaysTrust);
            // A signing error comes first; only without one does the encryption result count.
            E = R.first.error() ? R.first.error() : R.second.error();
        } else if (Encrypt) {
            E = C->encrypt(To, In, Out, GpgME::Context::AlwaysTrust).error();
        } else if (Sign) {
            E = C->sign(In, Out, ClearSign ? GpgME::Clearsigned : GpgME::NormalSignatureMode).error();
        } else {
            // Neither asked for: the data goes back untouched.
            return Data;
        }
        if (Op.Cancelled) RaiseCancel();
        if (E && Provider.Asked > Before && IsPassphraseFailure(E)) continue;
        if (E) throw EVexaError(QStringLiteral("OpenPGP: %1").arg(QString::fromUtf8(E.asString())));
        return ReadAll(Out);
    }
}

// The first user id of the key; never empty for a missing key, so prompts and signature texts can
// use it unchecked.
QString GetPGPKeyName(const TPGPKeyRef& Key) {
    if (Key.IsNull()) return QStringLiteral("Unknown Key");
    if (Key.Key.numUserIDs() == 0) return QStringLiteral("No name");
    return QString::fromUtf8(Key.Key.userID(0).id());
}

QString PGPKeyCaption(const TPGPKeyRef& Key) {
    QString Caption = GetPGPKeyName(Key) + QStringLiteral(" - ") + GetLangStrItem(239, 0);
    if (Key.HasSecret()) Caption += QStringLiteral(" & ") + GetLangStrItem(239, 1);
    return Caption;
}

// --- Key generation --------------------------------------------------------

namespace {

// Holds a message set by a test, which the next key generation throws once instead of making a
// key.
QString& GenerationFailure() {
    static QString Message;
    return Message;
}

class TKeyGenerationThread : public QThread {
public:
    TKeyGenerationThread(const QString& Name, const QString& Password, int KeyType, int KeySize, TDateTime Expired,
                         TPGPGeneratedKey& Key)
        : FName(Name), FPassword(Password), FKeyType(KeyType), FKeySize(KeySize), FExpired(Expired), FKey(&Key) {
        // Starts in the constructor's body, when all members are set, because run() may read them
        // at once.
        start();
    }
    // Waits for run() to end, as it uses the members of this object and writes to the caller's
    // key.
    ~TKeyGenerationThread() override { wait(); }

    // Written by the thread and to be read only after wait() has reported its end.
    bool FError = false;
    QString FMessage;

protected:
    void run() override {
        try {
            Generate();
        } catch (const std::exception& E) {
            // Shown by the caller on the user-interface thread.
            FError = true;
            FMessage = QString::fromUtf8(E.what());
            AddLog(QStringLiteral("OpenPGP: key generation failed: ") + FMessage);
        }
    }

private:
    // Makes a main key for signing and a subkey for encryption in a keyring that lasts only for
    // this call, and exports both parts. The caller's key is written as the last step, so after a
    // failure it is unchanged.
    void Generate() {
        if (!GenerationFailure().isEmpty()) {
            const QString M = GenerationFailure();
            // Cleared before the throw, so that only one generation fails.
            GenerationFailure().clear();
            throw EVexaError(M);
        }
        static const int Sizes[] = {1024, 2048, 4096, 8192};
        // The size is an index and is held within the table: 1 gives 2048, -1 gives 1024 and 9
        // gives 8192. The largest size relies on enable-large-rsa in the gpg.conf that MakeHome
        // writes.
        const int Bits = Sizes[qBound(0, FKeySize, 3)];
        QByteArray MainAlgo, SubAlgo;
        if (FKeyType == 0) {
            MainAlgo = "rsa" + QByteArray::number(Bits);
            SubAlgo = MainAlgo;
        } else if (FKeyType == 1) {
            // GnuPG makes Elgamal keys of at most 4096 bits.
            MainAlgo = "dsa1024";
            SubAlgo = "elg" + QByteArray::number(qMin(Bits, 4096));
        } else {
            *FKey = {};
            // Any other key type gives an empty key without an error.
            return;
        }
        long Days = 0;
        // Counts whole days from the start of today, so the hour does not matter: at 45000.6 an
        // expiry of 45010 gives 10 days, or 864000 seconds. An expiry of today gives 0 and is
        // refused by the next line, since 0 would otherwise mean a key that never expires.
        if (FExpired.Value() != 0) Days = std::lround(FExpired.Value() - std::floor(TDateTime::Now().Value()));
        if (FExpired.Value() != 0 && Days <= 0) throw EVexaError(QStringLiteral("The expiry date has passed"));
        const unsigned long Expires = (unsigned long)(Days) * 86400UL;
        TPGPKeyring Keyring;
        auto C = Keyring.NewContext();
        TPGPOperation Op;
        Op.Reader = false;
        // No events are needed: Fixed answers each request before they are looked at.
        TPassphraseProvider Provider(Op, nullptr);
        Provider.Fixed = FPassword;
        C->setPassphraseProvider(&Provider);
        // Encryption is left to the subkey, so the main key is made for signing only.
        unsigned Flags = PGPCreate::Sign | PGPCreate::Force;
        // An empty pass phrase has to be stated by flag; GnuPG then stores the key without
        // protection instead of asking.
        if (FPassword.isEmpty()) Flags |= PGPCreate::NoPassword;
        if (Days == 0) Flags |= PGPCreate::NoExpire;
        const GpgME::KeyGenerationResult R =
            C->createKeyEx(FName.toUtf8().constData(), MainAlgo.constData(), 0, Expires, GpgME::Key(), Flags);
        if (R.error())
            throw EVexaError(QStringLiteral("The key cannot be generated: %1").arg(QString::fromUtf8(R.error().asString())));
        // Reads the key from the keyring afresh on each call; the key object got before the subkey
        // was made would not show it.
        auto Find = [&] {
            GpgME::Error E;
            C->setKeyListMode(GpgME::Local | GpgME::WithSecret);
            GpgME::Key K = C->key(R.fingerprint(), E, false);
            if (E || K.isNull()) throw EVexaError(QStringLiteral("The generated key cannot be found"));
            return K;
        };
        unsigned SubFlags = PGPCreate::Encrypt;
        if (FPassword.isEmpty()) SubFlags |= PGPCreate::NoPassword;
        if (Days == 0) SubFlags |= PGPCreate::NoExpire;
        if (const GpgME::Error E = C->createSubkey(Find(), SubAlgo.constData(), 0, Expires, SubFlags))
            throw EVexaError(QStringLiteral("The subkey cannot be generated: %1").arg(QString::fromUtf8(E.asString())));
        const GpgME::Key K = Find();
        TPGPGeneratedKey Result;
        Result.KeyID = IDFromHexBytes(K.subkey(0).keyID());
        Result.PublicData = Keyring.ExportPublic(K);
        GpgME::Data Out;
        if (const GpgME::Error E = C->exportSecretKeys(K.primaryFingerprint(), Out))
            throw EVexaError(QStringLiteral("The secret key cannot be exported: %1").arg(QString::fromUtf8(E.asString())));
        Result.SecretData = ReadAll(Out);
        // ExportPublic reports failure only by empty data, and half a key pair would be of no use,
        // so both parts must be there.
        if (Result.PublicData.isEmpty() || Result.SecretData.isEmpty())
            throw EVexaError(QStringLiteral("The generated key cannot be exported"));
        *FKey = Result;
    }

    QString FName;
    QString FPassword;
    int FKeyType;
    int FKeySize;
    TDateTime FExpired;
    TPGPGeneratedKey* FKey;
};

} // namespace

void SetPGPKeyGenerationFailureForTesting(const QString& Message) {
    GenerationFailure() = Message;
}

// Runs the generation in a thread and keeps the window alive meanwhile. Returns false after
// showing the error. Events are handled while it waits, so other actions of the program can run
// before it returns.
bool GeneratePGPKey(const QString& Name, const QString& Password, int KeyType, int KeySize, TDateTime Expired,
                    TPGPGeneratedKey& Key) {
    bool Error = false;
    QString Message;
    {
        TKeyGenerationThread Thread(Name, Password, KeyType, KeySize, Expired, Key);
        ShowStatus(QString(), 1, false);
        SetStatusText(GetLangStr(4460));
        QElapsedTimer Clock;
        Clock.start();
        // Each wait lasts at most 25 ms; once it returns true, run() has ended and its results may
        // be read.
        while (!Thread.wait(QDeadlineTimer(25))) {
            // The bar shows that work goes on, not how much is left: after 1000 ms it stands at
            // 40, after 2600 ms at 4 again.
            SetStatusPos(int((Clock.elapsed() / 25) % 100), 100);
            QCoreApplication::processEvents();
        }
        HideStatus();
        Error = Thread.FError;
        Message = Thread.FMessage;
    }
    if (Error) ShowMessageBox(Message, GetLangStr(80), MB_OK | MB_ICONERROR);
    return !Error;
}

// --- Start-up --------------------------------------------------------------

namespace {

QString SignerText(const TPGPEvents& Events) {
    return Events.SignCheckText;
}

class TOpenPGPService : public IOpenPGPService {
public:
    // Errors and a cancel reach the caller as exceptions, and nothing is written to Output then.
    // Signature is filled only when the data carries one; otherwise it stays as the caller passed
    // it.
    void DecryptAndVerify(TDB& DB, const QByteArray& Data, QIODevice& Output, QWidget* Owner,
                          TPGPSignatureResult& Signature) override {
        TPGPEvents Events(Owner);
        QByteArray Clear;
        DecryptPGPData(
            DB, Owner, Data, Clear,
            [&](TPGPOperation& Sender, const GpgME::VerificationResult& R) {
                Events.Signatures(Sender, R);
                Signature.Checked = true;
                Signature.Valid = Events.SignValid;
                Signature.Text = Events.SignCheckText;
            },
            true);
        if (Output.write(Clear) != Clear.size()) throw EVexaError(QStringLiteral("The decrypted data cannot be written"));
    }
};

// Joins the plain event of the window hooks to the GpgME handler. The event is captured by value,
// since the handler is used after this function has returned. No event gives an empty handler,
// which RunDecryption tests for.
TPGPSignaturesHandler SignatureAdapter(QWidget* Owner, const TPGPSignatureEvent& OnSignature) {
    if (!OnSignature) return {};
    return [Owner, OnSignature](TPGPOperation& Sender, const GpgME::VerificationResult& R) {
        TPGPEvents Events(Owner);
        Events.Signatures(Sender, R);
        OnSignature(SignerText(Events), Events.SignValid);
    };
}

} // namespace

// Registers the hooks through which the message window reaches this code. A second call does
// nothing, so the close events are not registered twice.
void InstallPGPKeys() {
    static bool Installed = false;
    if (Installed) return;
    Installed = true;
    // Both caches belong to the open database: pass phrases and key files must not stay after it
    // has been closed.
    TDBEvents::RegisterEvent(dbeAfterClose, &FreePGPPasswords);
    TDBEvents::RegisterEvent(dbeAfterClose, &FreePGPKeyringCache);
    TMessageWindowHooks& Hooks = MessageWindowHooks();
    Hooks.DecryptPGPText = [](TDB& DB, QWidget* Owner, const QString& Text, bool& Done,
                              const TPGPSignatureEvent& OnSignature) {
        return DecryptPGPText(DB, Owner, Text, Done, SignatureAdapter(Owner, OnSignature));
    };
    Hooks.DecryptPGPMessage = [](TMessage& Message, QWidget* Owner, const TPGPSignatureEvent& OnSignature,
                                 std::unique_ptr<TMessageList>& List) {
        return DecryptPGPMessage(Message, Owner, SignatureAdapter(Owner, OnSignature), List);
    };
    // The key comes back as hex text, empty when none is found; the ID is that of the encryption
    // subkey, not of the main key.
    Hooks.FindPGPPublicKey = [](TDB& DB, const QString& Address) {
        TCachedKeyring& K = SyncedKeyring(DB);
        const TPGPKeyRef Ref = FindPGPPublicKey(*K.Keyring, *K.Keys, Address);
        return Ref.IsNull() ? QString() : PGPKeyIDToText(Ref.KeyID());
    };
    Hooks.FindPGPSigningKey = [](TDB& DB, const QString& Address) {
        TCachedKeyring& K = SyncedKeyring(DB);
        const TPGPKeyRef Ref = FindPGPSigningKey(*K.Keyring, *K.Keys, Address);
        return Ref.IsNull() ? QString() : PGPKeyIDToText(Ref.KeyID());
    };
    // Reads the rows directly and starts no gpg, so it also lists keys whose data GnuPG cannot
    // read.
    Hooks.PGPKeyIDs = [](TDB& DB) {
        TPGPKeyList Keys(DB);
        Keys.LoadAll();
        QStringList IDs;
        for (int i = 0; i < Keys.Count(); ++i) IDs << QString::number(Keys.Get(i)->FidKey);
        return IDs;
    };
    Hooks.GetPGPKeyName = [](TDB& DB, const QString& KeyID) {
        TCachedKeyring& K = SyncedKeyring(DB);
        return GetPGPKeyName(K.Keyring->FindKey(PGPKeyIDFromText(KeyID)));
    };
    // Other code reaches decryption through this shared service object, which holds no state of
    // its own.
    SetOpenPGPService(std::make_shared<TOpenPGPService>());
}
