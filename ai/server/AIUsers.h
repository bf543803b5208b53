#pragma once
// TAIUsers: the one keeper of the database's single AI user, the restricted
// database user under whose own login the AI connector works. The user is
// a USERS row plus its AIUSERS row, and the SQL rights of its login. A
// caller makes a store for one or two operations and frees it; each
// operation runs in a short transaction of its own on the connection.

#include "ai/server/AIUserGrants.h"
#include "core/platform/VexaError.h"
#include "core/utils/DateTime.h"

#include <QByteArray>
#include <QString>
#include <memory>

class TIBDatabase;
class TIBTransaction;

enum TAIUserPreset { aupReadOnly, aupAssistant };
enum TAIUserAccess { auaReadOnly, auaAssistant, auaCustom };
enum TAIUserChange { aucPasswordReissued, aucRemoved, aucRightsChanged };
// What the store makes of a connector's login and password.
enum TAIPasswordCheck { apcNoAIUser, apcRejected, apcAccepted, apcVerifyByConnect };

// The AI user as the store reports it.
struct TAIUserInfo {
    qint32 IdUser = 0;
    QString Name;
    qint64 UserMask = 0;
    qint64 ReadAccessMask = 0;
    qint64 WriteAccessMask = 0;
    bool FullAccess = false;
    bool EditCategory = false;
    bool EditContField = false;
    bool EditNoteIcon = false;
    bool Active = false;
    TAIUserAccess Access = auaReadOnly;
    TDateTime Created = 0;
    TDateTime PasswordChanged = 0;
};

// The login on a database server, for a database that has real logins.
class IAIUserFirebirdLogin {
public:
    virtual ~IAIUserFirebirdLogin() = default;
    virtual bool LoginExists(const QString& UserName) = 0;
    virtual void CreateLogin(const QString& UserName, const QString& Password) = 0;
    virtual void ChangePassword(const QString& UserName, const QString& Password) = 0;
    virtual void DropLogin(const QString& UserName) = 0;
};

// Told when the AI user's password, rights or existence change.
class IAIUserChangeObserver {
public:
    virtual ~IAIUserChangeObserver() = default;
    virtual void AIUserChanged(qint32 IdUser, TAIUserChange Change) = 0;
};

class EAIUserError : public EVexaError {
public:
    using EVexaError::EVexaError;
};
class EAIUserSchemaMissing : public EAIUserError {
public:
    using EAIUserError::EAIUserError;
};
class EAIUserExists : public EAIUserError {
public:
    using EAIUserError::EAIUserError;
};
class EAIUserNotFound : public EAIUserError {
public:
    using EAIUserError::EAIUserError;
};
class EAIUserInvalidName : public EAIUserError {
public:
    using EAIUserError::EAIUserError;
};
class EAIUserNameTaken : public EAIUserError {
public:
    using EAIUserError::EAIUserError;
};
class EAIUserNoFreeMaskBit : public EAIUserError {
public:
    using EAIUserError::EAIUserError;
};
class EAIUserInvalidPassword : public EAIUserError {
public:
    using EAIUserError::EAIUserError;
};
// A server login could not be looked up, created, changed or dropped.
class EAIUserLoginError : public EAIUserError {
public:
    using EAIUserError::EAIUserError;
};

// The longest AI user name (the length of USERS.NAME).
inline constexpr int AIUserNameMaxLength = 30;

// 1 to 30 characters, the first A-Z, the others A-Z, 0-9 or "_", neither
// PUBLIC nor SYSDBA. Lowercase letters fail: the name is also the login,
// used as a quoted identifier, so its case must be the server's.
bool IsValidAIUserName(const QString& Name);

inline constexpr int AIPasswordMinLength = 8;
inline constexpr int AIPasswordMaxLength = 64;
// 8 to 64 characters, each printable ASCII other than the space (33..126).
bool IsValidAIPassword(const QString& Password);
// 16 characters of an alphabet without look-alikes (no I, O, l, o, 0, 1)
// from the system's cryptographic generator; about 93 bits.
QString GenerateAIPassword();

// A stored password: 16 random salt bytes and the SHA-256 digest of the salt
// followed by the password's UTF-8 bytes, both as lowercase hexadecimal
// text. Wiped when it goes.
struct TAIPasswordHash {
    QString Salt;
    QString Hash;
    TAIPasswordHash() = default;
    TAIPasswordHash(const TAIPasswordHash&) = delete;
    TAIPasswordHash& operator=(const TAIPasswordHash&) = delete;
    ~TAIPasswordHash();
};
void MakeAIPasswordHash(const QString& Password, TAIPasswordHash& Result);

// The read and write masks of a preset for the user's own bit.
void PresetMasks(TAIUserPreset Preset, qint64 Bit, qint64& ReadMask, qint64& WriteMask);

// Overwrite a secret's characters or bytes with zeros, then empty it. A
// shared copy is left to its other holders, who wipe their own.
void WipeAIText(QString& Text);
void WipeAIBytes(QByteArray& Bytes);

// Custom when any extra right is on, the user has no bit of its own or reads
// more than its own bit; else read-only (writes nothing) or assistant
// (writes its own bit).
TAIUserAccess AIUserAccessOf(const TAIUserInfo& Info);

class TAIUsers {
public:
    // Raises EAIUserError without a database or grants object; the login
    // manager (none for a local database) and the observer may be missing.
    TAIUsers(TIBDatabase* Database, std::shared_ptr<IAIUserGrants> Grants,
             std::shared_ptr<IAIUserFirebirdLogin> FirebirdLogin = nullptr,
             std::shared_ptr<IAIUserChangeObserver> Observer = nullptr);

    // True with Info filled when the AI user exists; false with Info empty
    // when the database has no AIUSERS table or no row in it. Raises
    // EAIUserError when there are two.
    bool Find(TAIUserInfo& Info);

    // Grants the AI user's login the rights of the list that it lacks and
    // answers how many; 0 without the table or the user. A stored name that
    // breaks the name rule raises EAIUserInvalidName and grants nothing.
    int TopUpGrants();

    // Creates the AI user (a new USERS row or the take-over of a restricted
    // one of that name), its rights, its stored password and, on a server,
    // its login. Provision makes up the password and hands it out.
    TAIUserInfo Provision(const QString& Name, TAIUserPreset Preset, QString& Password);
    TAIUserInfo ProvisionWithPassword(const QString& Name, TAIUserPreset Preset, const QString& Password);
    // A new password for the AI user (made up, or given and checked).
    TAIUserInfo ReissuePassword(QString& Password);
    TAIUserInfo SetPassword(const QString& Password);
    TAIUserInfo SetPreset(TAIUserPreset Preset);
    // Takes away the rights, the bit on item rows, the rows and the login.
    void Remove();
    // Whether the login and password are the AI user's; Info is filled only
    // for apcAccepted. A damaged stored hash raises.
    TAIPasswordCheck CheckPassword(const QString& Login, const QString& Password, TAIUserInfo& Info);

private:
    std::unique_ptr<TIBTransaction> OpenTransaction();
    // Commits when still active; on an exception rolls back and re-raises.
    template <class TWork> auto InTransaction(TWork work);
    // Reads the AI user in the transaction; false without a row. The stored
    // salt and hash go to Salt and Hash when asked for.
    static bool ReadAIUser(TIBTransaction& Transaction, TAIUserInfo& Info, QString* Salt = nullptr,
                           QString* Hash = nullptr);

    TAIUserInfo DoProvision(const QString& Name, TAIUserPreset Preset, const QString& Password);
    TAIUserInfo ChangePassword(const QString& Password);
    void Notify(qint32 IdUser, TAIUserChange Change);
    // The login manager's calls, each failure as EAIUserLoginError.
    template <class TCall> auto LoginCall(const char* What, const QString& Name, TCall call);

    TIBDatabase* FDatabase;
    std::shared_ptr<IAIUserGrants> FGrants;
    std::shared_ptr<IAIUserFirebirdLogin> FFirebirdLogin;
    std::shared_ptr<IAIUserChangeObserver> FObserver;
};
