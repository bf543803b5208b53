/*
 * Keeps one AI user per database and changes its USERS and AIUSERS rows, SQL rights and optional
 * server login together. Each public operation runs its work as a lambda inside InTransaction,
 * which commits when the lambda returns and rolls back when it throws. The login calls come last
 * in that lambda, because a rollback does not undo them; the flags loginCreated, loginReached and
 * dropStarted tell the catch blocks what may remain on the server. Observers are told after the
 * commit, or from a catch block once the login may have changed. Passwords are stored as salted
 * digests, and temporary copies are wiped along the way.
 */
#include "ai/server/AIUsers.h"

#include "ai/server/AIPipe.h"
#include "ai/server/AIStatements_p.h"
#include "core/db/client/IBSQL.h"
#include "core/db/OwnTransaction.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/db/schema/Database.h"
#include "core/items/AIUserRows.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

const QString AIUsersTable = QStringLiteral("AIUSERS");
const QString AIJournalProcedure = QStringLiteral("AIJOURNAL_ADD");
// Bits 0..30: bit 31 and above are never an AI user's own bit.
constexpr int AIHighestMaskBit = 30;
const char AIPasswordAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
// sizeof counts the closing NUL, so 57 - 1 = 56 characters. GenerateAIPassword's limit of 224 is a
// multiple of this size; changing the alphabet means changing that limit too.
constexpr int AIPasswordAlphabetSize = sizeof(AIPasswordAlphabet) - 1;
constexpr int AIGeneratedPasswordLength = 16;
constexpr int AISaltBytes = 16;
// EVP_DigestFinal_ex writes the full SHA-256 length without being told the buffer's size, so this
// must stay 32 as long as SHA-256 is used.
constexpr int AIDigestBytes = 32;

// The AI parts write in short read-committed transactions that fail at once
// on a lock conflict instead of waiting.
const QStringList AIWriteTransactionParams = {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                              QStringLiteral("nowait")};

// Compares with plain A-Z rather than QChar::isUpper, which would also let accented and non-Latin
// capitals into a name.
bool IsCapital(QChar c) {
    return c >= u'A' && c <= u'Z';
}

// NULL counts as off, and so does any number other than 1.
bool IsOne(TIBXSQLVAR& field) {
    return !field.IsNull() && field.AsInt64() == 1;
}

// Throws rather than returning, so no caller goes on with a buffer that was not filled.
void RandomBytes(unsigned char* buffer, int count) {
    if (RAND_bytes(buffer, count) != 1)
        throw EAIUserError(QStringLiteral("RAND_bytes failed (0x%1)")
                               .arg(quint32(ERR_get_error()), 8, 16, QLatin1Char('0')));
}

// SHA-256 over the salt and the password's UTF-8 bytes; every copy of the
// password and the hash context are wiped.
QByteArray SaltedDigest(const QByteArray& salt, const QString& password) {
    QByteArray utf8 = password.toUtf8();
    QByteArray digest(AIDigestBytes, '\0');
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // The chain stops at the first failing step, a null context included, so the cleanup below
    // runs once for success and failure alike.
    const bool ok = context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1 &&
                    EVP_DigestUpdate(context, salt.constData(), size_t(salt.size())) == 1 &&
                    EVP_DigestUpdate(context, utf8.constData(), size_t(utf8.size())) == 1 &&
                    EVP_DigestFinal_ex(context, reinterpret_cast<unsigned char*>(digest.data()), nullptr) == 1;
    EVP_MD_CTX_free(context); // cleanses the context
    WipeAIBytes(utf8);
    if (!ok) {
        WipeAIBytes(digest);
        throw EAIUserError(QStringLiteral("SHA-256 failed (0x%1)").arg(quint32(ERR_get_error()), 8, 16, QLatin1Char('0')));
    }
    return digest;
}

// Two digits for each byte, high half first: 0xA7 becomes "a7". A 16-byte salt gives 32 characters
// and a 32-byte digest 64.
QString LowerHex(const QByteArray& bytes) {
    static const char digits[] = "0123456789abcdef";
    QString text(bytes.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = quint8(bytes[i]);
        text[2 * i] = QLatin1Char(digits[b >> 4]);
        text[2 * i + 1] = QLatin1Char(digits[b & 15]);
    }
    return text;
}

int HexDigit(QChar c) {
    if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
    return -1;
}

// Strict: an even number of hexadecimal digits and nothing else.
bool DecodeHex(const QString& text, QByteArray& bytes) {
    // Empty text decodes to no bytes and succeeds, so callers must check the length themselves.
    // After a bad digit the array keeps its new size and the bytes decoded so far; its content
    // counts only when the answer is true.
    bytes.clear();
    if (text.size() % 2 != 0) return false;
    bytes.resize(text.size() / 2);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        // "a7" gives 10 and 7, and 10 << 4 | 7 = 167 = 0xA7.
        bytes[i] = char(high << 4 | low);
    }
    return true;
}

// Equal lengths and no differing byte, looked at in the same time whatever
// the bytes.
bool SameDigest(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

// True for exactly one set bit no higher than highest. With highest 30, mask 4 passes, while 0, 6
// (two bits) and 2^31 fail.
bool SingleBit(qint64 mask, int highest) {
    for (int b = 0; b <= highest; ++b)
        if (mask == (qint64(1) << b)) return true;
    return false;
}

QString InvalidNameText(const QString& name) {
    return QStringLiteral("Invalid AI user name \"%1\": 1..%2 characters A-Z, 0-9 or _, starting with a letter, "
                          "not PUBLIC or SYSDBA")
        .arg(name)
        .arg(AIUserNameMaxLength);
}

// For the operations that change the user. Find, TopUpGrants and CheckPassword test for the table
// themselves and treat a missing one as no AI user.
void RequireAIUsersTable(TIBTransaction& transaction) {
    if (!AITableExists(transaction, AIUsersTable))
        throw EAIUserSchemaMissing(
            QStringLiteral("This database has no AIUSERS table (it was created before AI users existed)"));
}

// A name read back from USERS goes into statements as an identifier: it
// must still follow the rule.
void RequireStoredName(const TAIUserInfo& info) {
    if (!IsValidAIUserName(info.Name))
        throw EAIUserInvalidName(QStringLiteral("The AI user row has an invalid name"));
}

// Runs before the commit, so a missing row or another id throws and the whole change rolls back.
// The info returned holds what the database stored, not what was sent to it.
TAIUserInfo ReadBackOrFail(bool found, const TAIUserInfo& info, qint32 id, const char* text) {
    if (!found || info.IdUser != id) throw EAIUserError(QString::fromLatin1(text));
    return info;
}

// A fresh salt and hash of Password, written by Write (the AI user's rows'
// insert or update).
template <class TWrite> void WritePasswordHash(const QString& Password, TWrite Write) {
    // The destructor wipes salt and hash at the end of this scope, even when Write throws. Write
    // gets references into this object and must not keep them.
    TAIPasswordHash hash;
    MakeAIPasswordHash(Password, hash);
    Write(hash.Salt, hash.Hash);
}

} // namespace

void WipeAIText(QString& Text) {
    // Calling data() on a shared string would first make a private copy and zero only that one,
    // hence the isDetached test. When the buffer is shared, clear() just lets go of this
    // reference.
    if (Text.isDetached() && !Text.isEmpty()) std::fill(Text.data(), Text.data() + Text.size(), QChar(0));
    Text.clear();
}

void WipeAIBytes(QByteArray& Bytes) {
    if (Bytes.isDetached() && !Bytes.isEmpty()) OPENSSL_cleanse(Bytes.data(), size_t(Bytes.size()));
    Bytes.clear();
}

// Once the range check has passed, each character is one UTF-8 byte, so the length limits hold for
// bytes as well.
bool IsValidAIPassword(const QString& Password) {
    if (Password.size() < AIPasswordMinLength || Password.size() > AIPasswordMaxLength) return false;
    for (const QChar c : Password)
        if (c.unicode() < 33 || c.unicode() > 126) return false;
    return true;
}

QString GenerateAIPassword() {
    QString password;
    // Room for the whole password up front: growing during append could move the text and leave an
    // unwiped piece of it in freed memory.
    password.reserve(AIGeneratedPasswordLength);
    unsigned char bytes[32];
    // A round draws 32 bytes and keeps on average 7 of 8, so one round is usually enough; the loop
    // covers the rare shortfall. Byte 200 gives 200 % 56 = 32, the letter "i"; byte 230 is
    // skipped, since taking it would favour the first 32 characters.
    while (password.size() < AIGeneratedPasswordLength) {
        RandomBytes(bytes, sizeof bytes);
        // 224 = 4 x 56: the bytes below it fall evenly on the alphabet.
        for (unsigned char b : bytes)
            if (password.size() < AIGeneratedPasswordLength && b < 224)
                password.append(QLatin1Char(AIPasswordAlphabet[b % AIPasswordAlphabetSize]));
        OPENSSL_cleanse(bytes, sizeof bytes);
    }
    return password;
}

TAIPasswordHash::~TAIPasswordHash() {
    WipeAIText(Salt);
    WipeAIText(Hash);
}

// Each call draws a new salt, so hashing the same password twice gives different texts. A password
// can therefore be checked only by hashing it again with the stored salt, as CheckPassword does.
void MakeAIPasswordHash(const QString& Password, TAIPasswordHash& Result) {
    QByteArray salt(AISaltBytes, '\0');
    RandomBytes(reinterpret_cast<unsigned char*>(salt.data()), AISaltBytes);
    QByteArray digest = SaltedDigest(salt, Password);
    Result.Salt = LowerHex(salt);
    Result.Hash = LowerHex(digest);
    WipeAIBytes(salt);
    WipeAIBytes(digest);
}

// For bit 8, read-only gives masks 8 and 0, and assistant gives 8 and 8. AIUserAccessOf recognises
// these same pairs, so a new preset needs a matching case there.
void PresetMasks(TAIUserPreset Preset, qint64 Bit, qint64& ReadMask, qint64& WriteMask) {
    switch (Preset) {
    case aupReadOnly:
        ReadMask = Bit;
        WriteMask = 0;
        return;
    case aupAssistant:
        ReadMask = Bit;
        WriteMask = Bit;
        return;
    }
    // Reached only by a value outside the enumeration, such as one cast from an integer; both
    // masks are then left as they were.
    throw EAIUserError(QStringLiteral("Unknown AI user preset"));
}

// The name is later built into GRANT and REVOKE text, where it can't be a bound parameter. These
// characters include no quote, so a name that passes can't end its own quoted identifier.
bool IsValidAIUserName(const QString& Name) {
    if (Name.isEmpty() || Name.size() > AIUserNameMaxLength) return false;
    if (!IsCapital(Name[0])) return false;
    for (const QChar c : Name)
        if (!IsCapital(c) && !(c >= u'0' && c <= u'9') && c != u'_') return false;
    return Name != QLatin1String("PUBLIC") && Name != QLatin1String("SYSDBA");
}

TAIUserAccess AIUserAccessOf(const TAIUserInfo& Info) {
    // For UserMask 8, reading 8 goes on to the write test below, while reading 9 is custom because
    // bit 0 belongs to someone else. Active plays no part, so a disabled user keeps its access
    // kind.
    if (Info.FullAccess || Info.EditCategory || Info.EditContField || Info.EditNoteIcon ||
        Info.UserMask == 0 || Info.ReadAccessMask != Info.UserMask)
        return auaCustom;
    if (Info.WriteAccessMask == 0) return auaReadOnly;
    // With UserMask 8, writing 8 is assistant; writing 12 or 4 reaches beyond the user's own bit
    // and is custom.
    return Info.WriteAccessMask == Info.UserMask ? auaAssistant : auaCustom;
}

// Database is a plain pointer that is not owned: it must outlive this object. The three helpers
// are shared with whoever else holds them.
TAIUsers::TAIUsers(TIBDatabase* Database, std::shared_ptr<IAIUserGrants> Grants,
                   std::shared_ptr<IAIUserFirebirdLogin> FirebirdLogin,
                   std::shared_ptr<IAIUserChangeObserver> Observer)
    : FDatabase(Database), FGrants(std::move(Grants)), FFirebirdLogin(std::move(FirebirdLogin)),
      FObserver(std::move(Observer)) {
    if (!FDatabase) throw EAIUserError(QStringLiteral("TAIUsers: Database is required"));
    if (!FGrants) throw EAIUserError(QStringLiteral("TAIUsers: Grants is required"));
}

std::unique_ptr<TIBTransaction> TAIUsers::OpenTransaction() {
    // Freed while still active (an exception on the way out) it rolls back.
    return StartOwnTransaction(*FDatabase, AIWriteTransactionParams);
}

// The work's return type becomes the result type, so the work has to return a value. The result
// reaches the caller only after the commit; if that fails, its exception goes out instead.
template <class TWork> auto TAIUsers::InTransaction(TWork work) {
    const std::unique_ptr<TIBTransaction> transaction = OpenTransaction();
    auto result = work(*transaction);
    // The work may have ended the transaction itself, in which case there is nothing left to
    // commit.
    if (transaction->Active()) transaction->Commit();
    return result;
}

bool TAIUsers::ReadAIUser(TIBTransaction& Transaction, TAIUserInfo& Info, QString* Salt, QString* Hash) {
    // Info stays empty on every way out but the successful one, since the row is gathered in a
    // local and copied at the end.
    Info = TAIUserInfo();
    // The inner join makes an AIUSERS row without its USERS row count as no user. Columns are read
    // below by position, so the select list and the Fields numbers must change together.
    const std::unique_ptr<TIBSQL> sql = AIStatement(
        Transaction, QStringLiteral("select U.IDUSER,U.NAME,U.USERMASK,U.READACCESSMASK,"
                                    "U.WRITEACCESSMASK,U.FULLACCESS,U.EDITCATEGORY,U.EDITCONTFIELD,"
                                    "U.EDITNOTEICON,U.USERACTIVE,A.PASSWORDSALT,A.PASSWORDHASH,"
                                    "A.CREATED,A.PASSWORDCHANGED from AIUSERS A join USERS U on "
                                    "U.IDUSER=A.IDUSER"));
    sql->ExecQuery();
    if (sql->Eof()) {
        sql->Close();
        return false;
    }
    TAIUserInfo info;
    info.IdUser = sql->Fields(0).AsInteger();
    info.Name = sql->Fields(1).AsTrimString();
    info.UserMask = sql->Fields(2).AsInt64();
    info.ReadAccessMask = sql->Fields(3).AsInt64();
    info.WriteAccessMask = sql->Fields(4).AsInt64();
    info.FullAccess = IsOne(sql->Fields(5));
    info.EditCategory = IsOne(sql->Fields(6));
    info.EditContField = IsOne(sql->Fields(7));
    info.EditNoteIcon = IsOne(sql->Fields(8));
    info.Active = IsOne(sql->Fields(9));
    info.Created = sql->Fields(12).AsDateTime();
    info.PasswordChanged = sql->Fields(13).AsDateTime();
    info.Access = AIUserAccessOf(info);
    // NULL becomes an empty text; CheckPassword relies on that to recognise a user without a
    // stored password.
    if (Salt) *Salt = sql->Fields(10).IsNull() ? QString() : sql->Fields(10).AsTrimString();
    if (Hash) *Hash = sql->Fields(11).IsNull() ? QString() : sql->Fields(11).AsTrimString();
    // Stepping once more is how a second row is noticed. There is no telling which of two users is
    // meant, so the read fails rather than picking the first.
    sql->Next();
    const bool second = !sql->Eof();
    sql->Close();
    if (second) {
        // The caller's strings were already filled from the first row, so they are emptied before
        // the throw.
        if (Salt) WipeAIText(*Salt);
        if (Hash) WipeAIText(*Hash);
        throw EAIUserError(QStringLiteral("The database has more than one AI user"));
    }
    Info = info;
    return true;
}

bool TAIUsers::Find(TAIUserInfo& Info) {
    Info = TAIUserInfo();
    // The table test must come first: && then skips the select, which would fail to prepare in a
    // database without AIUSERS.
    return InTransaction([&](TIBTransaction& transaction) {
        return AITableExists(transaction, AIUsersTable) && ReadAIUser(transaction, Info);
    });
}

int TAIUsers::TopUpGrants() {
    return InTransaction([&](TIBTransaction& transaction) {
        TAIUserInfo info;
        // A return of 0 can mean no table, no user or nothing lacking; the caller can't tell these
        // apart.
        if (!AITableExists(transaction, AIUsersTable) || !ReadAIUser(transaction, info)) return 0;
        RequireStoredName(info);
        return TopUpAIUserPrivileges(transaction, info.Name);
    });
}

// Runs outside InTransaction, so an observer that reads the database on being called finds no
// transaction of this object still open.
void TAIUsers::Notify(qint32 IdUser, TAIUserChange Change) {
    if (FObserver) FObserver->AIUserChanged(IdUser, Change);
}

// Login errors pass through unchanged, so nested calls don't wrap a message twice. Other standard
// exceptions are turned into one that names the action, the login and the exception's class, but
// leaves out its message text.
template <class TCall> auto TAIUsers::LoginCall(const char* What, const QString& Name, TCall call) {
    try {
        return call();
    } catch (const EAIUserLoginError&) {
        throw;
    } catch (const std::exception& e) {
        throw EAIUserLoginError(QStringLiteral("%1 of the Firebird login \"%2\" failed (%3)")
                                    .arg(QLatin1String(What), Name, AIExceptionClassName(e)));
    }
}

// Password is an output and is replaced only after the commit. On failure the caller's string
// keeps its old content and the generated password is wiped.
TAIUserInfo TAIUsers::Provision(const QString& Name, TAIUserPreset Preset, QString& Password) {
    QString generated = GenerateAIPassword();
    try {
        TAIUserInfo info = DoProvision(Name, Preset, generated);
        WipeAIText(Password);
        // The assignment shares the buffer. WipeAIText then finds generated not detached and
        // merely drops its reference, so the text handed out stays intact.
        Password = generated;
        WipeAIText(generated);
        return info;
    } catch (...) {
        WipeAIText(generated);
        throw;
    }
}

TAIUserInfo TAIUsers::ProvisionWithPassword(const QString& Name, TAIUserPreset Preset, const QString& Password) {
    if (!IsValidAIPassword(Password))
        throw EAIUserInvalidPassword(
            QStringLiteral("The password does not meet the rules: %1 to %2 printable ASCII characters other than "
                           "the space")
                .arg(AIPasswordMinLength)
                .arg(AIPasswordMaxLength));
    return DoProvision(Name, Preset, Password);
}

// Checks come first, then the rows, the rights, the password hash and finally the server login, so
// a refusal costs nothing but a rollback. Password must already be valid: both callers generate or
// check it.
TAIUserInfo TAIUsers::DoProvision(const QString& Name, TAIUserPreset Preset, const QString& Password) {
    if (!IsValidAIUserName(Name)) throw EAIUserInvalidName(InvalidNameText(Name));
    // Declared outside the lambda because the catch block needs it after the transaction has gone.
    bool loginCreated = false;
    try {
        return InTransaction([&](TIBTransaction& transaction) {
            RequireAIUsersTable(transaction);
            if (!AIProcedureExists(transaction, AIJournalProcedure))
                throw EAIUserSchemaMissing(QStringLiteral("This database has no AIJOURNAL_ADD procedure (it was "
                                                          "created before the AI journal procedure existed)"));
            TAIUserInfo existing;
            if (ReadAIUser(transaction, existing))
                throw EAIUserExists(QStringLiteral("An AI user already exists in this database"));

            // A USERS row of the name is taken over only when it is a plain
            // restricted user spelt exactly so.
            qint32 takenId = 0;
            qint64 takenMask = 0;
            {
                // Name is all capitals by now, so comparing it with upper(NAME) also finds "Bot"
                // when "BOT" is asked for. Such a row doesn't fit and makes the name taken.
                const std::unique_ptr<TIBSQL> sql = AIStatement(
                    transaction, QStringLiteral("select IDUSER,NAME,USERMASK,FULLACCESS from USERS where "
                                                "upper(NAME)=:NAME"));
                sql->ParamByName(QStringLiteral("NAME")).SetAsString(Name);
                sql->ExecQuery();
                int rows = 0;
                bool fits = false;
                while (!sql->Eof()) {
                    if (++rows == 1) {
                        takenId = sql->Fields(0).AsInteger();
                        // Fits only with an id other than 1, the exact spelling, a mask that is
                        // not NULL and full access stored as 0. NULL in FULLACCESS refuses the row
                        // rather than counting as off.
                        fits = takenId != 1 && sql->Fields(1).AsTrimString() == Name && !sql->Fields(2).IsNull() &&
                               !sql->Fields(3).IsNull() && sql->Fields(3).AsInteger() == 0;
                        takenMask = sql->Fields(2).IsNull() ? 0 : sql->Fields(2).AsInt64();
                    }
                    sql->Next();
                }
                sql->Close();
                // Two rows can differ only by case, such as "BOT" and "Bot"; even if one fits, the
                // name is ambiguous and is refused.
                if (rows > 1 || (rows == 1 && !fits))
                    throw EAIUserNameTaken(QStringLiteral("A user named \"%1\" already exists").arg(Name));
                if (rows == 0) takenId = 0;
            }
            // Asked before the first write. A login already on the server belongs to something
            // else, and it must not get a new password or be dropped by the cleanup below.
            if (FFirebirdLogin &&
                LoginCall("Lookup", Name, [&] { return FFirebirdLogin->LoginExists(Name); }))
                throw EAIUserNameTaken(
                    QStringLiteral("A Firebird login named \"%1\" already exists on the server").arg(Name));

            // The union of all other users' masks: a bit set here is in use. The row being taken
            // over is left out, or its own bit would look occupied.
            qint64 others = 0;
            {
                const std::unique_ptr<TIBSQL> sql = AIStatement(
                    transaction, QStringLiteral("select USERMASK from USERS where IDUSER<>:P0"), {takenId});
                sql->ExecQuery();
                while (!sql->Eof()) {
                    if (!sql->Fields(0).IsNull()) others |= sql->Fields(0).AsInt64();
                    sql->Next();
                }
                sql->Close();
            }
            qint64 bit = 0;
            // A taken-over user keeps its bit when it is a single bit in 0..30 that nobody shares,
            // and its marks on existing items then stay valid.
            if (takenId != 0 && SingleBit(takenMask, AIHighestMaskBit) && (others & takenMask) == 0) {
                bit = takenMask;
            } else {
                // Takes the lowest free bit. With others = 11 (binary 1011), bits 0 and 1 are
                // taken and bit 2 is free, so bit becomes 4.
                for (int b = 0; b <= AIHighestMaskBit && bit == 0; ++b)
                    if ((others & (qint64(1) << b)) == 0) bit = qint64(1) << b;
                if (bit == 0)
                    throw EAIUserNoFreeMaskBit(
                        QStringLiteral("No free user mask bit for the AI user (bits 0..%1 are all taken)")
                            .arg(AIHighestMaskBit));
                // A newly picked bit may still be set on items from an earlier holder; without
                // clearing it the AI user would start with that holder's access.
                TAIUserRows(transaction).ClearAccessBit(bit);
            }
            qint64 readMask = 0;
            qint64 writeMask = 0;
            PresetMasks(Preset, bit, readMask, writeMask);

            TAIUserRows rows(transaction);
            qint32 id = takenId;
            if (takenId != 0)
                rows.TakeOverUser(takenId, bit, readMask, writeMask);
            else
                id = rows.InsertUser(Name, bit, readMask, writeMask);

            // Rights granted earlier to the same name would add to the new ones. Revoking and
            // counting both have to come before GrantUser, or the fresh grants would be removed or
            // counted as old.
            RevokeAllPrivileges(transaction, Name);
            if (AICountByName(transaction,
                              QStringLiteral("select count(*) from RDB$USER_PRIVILEGES where RDB$USER=:NAME and "
                                             "RDB$USER_TYPE=8"),
                              Name) > 0)
                throw EAIUserError(QStringLiteral("Old privileges of %1 could not be revoked").arg(Name));
            FGrants->GrantUser(transaction, Name);
            // Granted separately from the Grants object's list, and taken back separately in
            // Remove. Firebird runs GRANT inside the transaction, so a later failure undoes it
            // with the rows.
            AIExecute(transaction, QStringLiteral("GRANT EXECUTE ON PROCEDURE %1 TO %2")
                                       .arg(AIJournalProcedure, QuotedLogin(Name)));

            WritePasswordHash(Password, [&](const QString& Salt, const QString& Hash) {
                rows.InsertPassword(id, Salt, Hash);
            });

            TAIUserInfo info;
            // The same transaction sees its own uncommitted rows, so the check can run while
            // everything can still be rolled back.
            const bool found = ReadAIUser(transaction, info);
            TAIUserInfo result = ReadBackOrFail(found, info, id, "The new AI user could not be read back");

            // The last step before the commit, so any database error has surfaced before the
            // server is touched. Only a failing commit can then leave a login without its user.
            if (FFirebirdLogin) {
                LoginCall("Creation", Name, [&] { FFirebirdLogin->CreateLogin(Name, Password); });
                // Set only after CreateLogin returned: a failed creation must not lead to dropping
                // a login that this call did not make.
                loginCreated = true;
            }
            return result;
        });
    } catch (...) {
        // True here means the login was made but the commit failed. The login is dropped to match
        // the rolled-back rows; if that fails too, the new error replaces the first one, because
        // someone has to remove the login by hand.
        if (loginCreated) {
            try {
                LoginCall("Removal", Name, [&] { FFirebirdLogin->DropLogin(Name); });
            } catch (const EAIUserLoginError& e) {
                throw EAIUserLoginError(QStringLiteral("The AI user was not saved, and the Firebird login \"%1\" "
                                                       "created for it is still on the server: %2")
                                            .arg(Name, e.Message()));
            }
        }
        throw;
    }
}

// Follows Provision's pattern: the new password is handed out only when the change was committed,
// otherwise Password keeps its old content.
TAIUserInfo TAIUsers::ReissuePassword(QString& Password) {
    QString generated = GenerateAIPassword();
    try {
        TAIUserInfo info = ChangePassword(generated);
        WipeAIText(Password);
        Password = generated;
        WipeAIText(generated);
        return info;
    } catch (...) {
        WipeAIText(generated);
        throw;
    }
}

TAIUserInfo TAIUsers::SetPassword(const QString& Password) {
    if (!IsValidAIPassword(Password))
        throw EAIUserInvalidPassword(
            QStringLiteral("The password does not meet the rules: %1 to %2 printable ASCII characters other than "
                           "the space")
                .arg(AIPasswordMinLength)
                .arg(AIPasswordMaxLength));
    return ChangePassword(Password);
}

// The stored hash is updated first and the server login last, so a database error leaves the
// login's password alone. Both new passwords come in already valid.
TAIUserInfo TAIUsers::ChangePassword(const QString& Password) {
    qint32 id = 0;
    bool loginReached = false;
    try {
        TAIUserInfo result = InTransaction([&](TIBTransaction& transaction) {
            RequireAIUsersTable(transaction);
            TAIUserInfo info;
            if (!ReadAIUser(transaction, info))
                throw EAIUserNotFound(QStringLiteral("There is no AI user in this database"));
            // Checked before the update, since the stored name goes on to the login manager as the
            // account to change.
            RequireStoredName(info);
            id = info.IdUser;
            WritePasswordHash(Password, [&](const QString& Salt, const QString& Hash) {
                TAIUserRows(transaction).UpdatePassword(id, Salt, Hash);
            });
            TAIUserInfo back;
            const bool found = ReadAIUser(transaction, back);
            TAIUserInfo result = ReadBackOrFail(found, back, id, "The AI user could not be read back");
            if (FFirebirdLogin) {
                // Set before the call, not after: a call that throws may still have changed the
                // password on the server. The catch block then notifies although the row was
                // rolled back, so observers don't keep relying on the old password.
                loginReached = true;
                LoginCall("Password change", info.Name,
                          [&] { FFirebirdLogin->ChangePassword(info.Name, Password); });
            }
            return result;
        });
        Notify(id, aucPasswordReissued);
        return result;
    } catch (...) {
        // The server's login may hold the new password already.
        if (loginReached) Notify(id, aucPasswordReissued);
        throw;
    }
}

// Changes only the masks; the bit, the password and the server login stay as they are, so no login
// flag or catch block is needed here.
TAIUserInfo TAIUsers::SetPreset(TAIUserPreset Preset) {
    qint32 id = 0;
    TAIUserInfo result = InTransaction([&](TIBTransaction& transaction) {
        RequireAIUsersTable(transaction);
        TAIUserInfo info;
        if (!ReadAIUser(transaction, info))
            throw EAIUserNotFound(QStringLiteral("There is no AI user in this database"));
        RequireStoredName(info);
        id = info.IdUser;
        // Subtracting 1 flips the lowest set bit and those below it, so the AND is zero for a
        // single bit: 8 & 7 = 0 passes, 12 & 11 = 8 is refused. A zero or negative mask is refused
        // first.
        if (info.UserMask <= 0 || (info.UserMask & (info.UserMask - 1)) != 0)
            throw EAIUserError(QStringLiteral("The AI user has no mask bit of its own"));
        qint64 readMask = 0;
        qint64 writeMask = 0;
        PresetMasks(Preset, info.UserMask, readMask, writeMask);
        TAIUserRows(transaction).SetMasks(id, readMask, writeMask);
        TAIUserInfo back;
        const bool found = ReadAIUser(transaction, back);
        return ReadBackOrFail(found, back, id, "The AI user could not be read back");
    });
    Notify(id, aucRightsChanged);
    return result;
}

// Rights and item marks go while the name and mask are still known, then the rows, and the login
// last, since dropping it can't be rolled back.
void TAIUsers::Remove() {
    qint32 id = 0;
    bool dropStarted = false;
    try {
        InTransaction([&](TIBTransaction& transaction) {
            RequireAIUsersTable(transaction);
            TAIUserInfo info;
            if (!ReadAIUser(transaction, info))
                throw EAIUserNotFound(QStringLiteral("There is no AI user in this database"));
            RequireStoredName(info);
            id = info.IdUser;
            FGrants->RevokeUser(transaction, info.Name);
            // Databases may lack this procedure, and revoking on a missing one would fail and
            // block the removal. Provisioning, in contrast, insists on it.
            if (AIProcedureExists(transaction, AIJournalProcedure))
                AIExecute(transaction, QStringLiteral("REVOKE EXECUTE ON PROCEDURE %1 FROM %2")
                                           .arg(AIJournalProcedure, QuotedLogin(info.Name)));
            RevokeAllPrivileges(transaction, info.Name);
            // Clears the bit from items so that a later user given the same bit doesn't inherit
            // access. A mask of 0 has nothing to clear.
            if (info.UserMask != 0) TAIUserRows(transaction).ClearAccessBit(info.UserMask);
            TAIUserRows(transaction).DeleteUser(id);
            // A login that is already gone is no error, so a removal can be repeated after the
            // login was dropped but the commit failed.
            if (FFirebirdLogin &&
                LoginCall("Lookup", info.Name, [&] { return FFirebirdLogin->LoginExists(info.Name); })) {
                // Set before the drop for the same reason as loginReached: the login may be gone
                // even if the call or the later commit fails.
                dropStarted = true;
                LoginCall("Removal", info.Name, [&] { FFirebirdLogin->DropLogin(info.Name); });
            }
            // The value is unused; InTransaction stores the work's result in a variable and so
            // can't take a lambda returning void.
            return 0;
        });
        Notify(id, aucRemoved);
    } catch (...) {
        if (dropStarted) Notify(id, aucRemoved);
        throw;
    }
}

// The transaction covers only the read; hashing and comparing happen after it has ended. Login is
// compared exactly, case included.
TAIPasswordCheck TAIUsers::CheckPassword(const QString& Login, const QString& Password, TAIUserInfo& Info) {
    Info = TAIUserInfo();
    TAIUserInfo info;
    QString saltText;
    QString hashText;
    const bool found = InTransaction([&](TIBTransaction& transaction) {
        return AITableExists(transaction, AIUsersTable) && ReadAIUser(transaction, info, &saltText, &hashText);
    });
    if (!found) return apcNoAIUser;
    // No stored password at all means nothing can match, which is a plain rejection. If only one
    // of the two is empty, the length test below treats it as damage and throws.
    if (saltText.isEmpty() && hashText.isEmpty()) return apcRejected;
    QByteArray salt;
    QByteArray stored;
    // Length is tested as well as digits, because DecodeHex accepts any even length: 30 digits
    // would decode cleanly to a 15-byte salt.
    const bool wellFormed = DecodeHex(saltText, salt) && DecodeHex(hashText, stored) &&
                            salt.size() == AISaltBytes && stored.size() == AIDigestBytes;
    WipeAIText(saltText);
    WipeAIText(hashText);
    if (!wellFormed) {
        WipeAIBytes(salt);
        WipeAIBytes(stored);
        throw EAIUserError(QStringLiteral("The stored AI user password hash is malformed"));
    }
    QByteArray digest = SaltedDigest(salt, Password);
    const bool match = SameDigest(digest, stored);
    WipeAIBytes(digest);
    WipeAIBytes(salt);
    WipeAIBytes(stored);
    // Tested after the digest was computed, so a wrong login, a wrong password and an inactive
    // user all do the same work and get the same answer.
    if (Login != info.Name || !match || !info.Active) return apcRejected;
    // On a server, a matching hash is not the last word: the login's password may differ from the
    // stored one, so the caller still has to connect with it. Info stays empty in this case.
    if (FFirebirdLogin) return apcVerifyByConnect;
    Info = info;
    return apcAccepted;
}
