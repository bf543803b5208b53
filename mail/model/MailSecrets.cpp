/*
 * Addresses a credential in the program's secret store by three parts: a file named after the
 * database, a section built from kind, id and the current database login, and the caller's key.
 * Read, Write and Remove build that address through the same two helpers, so an entry written
 * under one login is not found under another.
 */
#include "mail/model/MailSecrets_p.h"

#include "core/db/DB.h"
#include "core/platform/SecretStore.h"

namespace MailSecrets {

bool InRow(TDB& DB) {
    return !DB.Password().isEmpty();
}

QString File(TDB& DB) {
    return QStringLiteral("database %1").arg(DB.idDB());
}

QString Section(TDB& DB, const char* Kind, qint64 ID) {
    const QString login =
        DB.ReadFieldAsString(QStringLiteral("select CURRENT_USER from RDB$DATABASE /*$NoCr*/")).trimmed();
    return QStringLiteral("%1 %2 %3").arg(QLatin1String(Kind)).arg(ID).arg(login);
}

QString Read(TDB& DB, const char* Kind, qint64 ID, const QString& Key) {
    const std::optional<QString> value = TSecretStore::Instance().Read(File(DB), Section(DB, Kind, ID), Key);
    return value ? *value : QString();
}

void Write(TDB& DB, const char* Kind, qint64 ID, const QString& Key, const QString& Value) {
    if (Value.isEmpty())
        TSecretStore::Instance().Remove(File(DB), Section(DB, Kind, ID), Key);
    else
        TSecretStore::Instance().Write(File(DB), Section(DB, Kind, ID), Key, Value);
}

QString Replace(TDB& DB, const char* Kind, qint64 ID, const QString& Key, const QString& Value) {
    const QString before = Read(DB, Kind, ID, Key);
    // An unchanged value costs no write; the old value is returned either way.
    if (before != Value) Write(DB, Kind, ID, Key, Value);
    return before;
}

void Remove(TDB& DB, const char* Kind, qint64 ID, const QString& Key) {
    TSecretStore::Instance().Remove(File(DB), Section(DB, Kind, ID), Key);
}

} // namespace MailSecrets
