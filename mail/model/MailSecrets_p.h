#pragma once
// Where the mail model keeps credentials without a data password: the
// program's secret store, under "database <idDB>" and a section naming the
// account or server and the Firebird login. With a data password the rows
// carry them (enciphered by the column cipher) and the store holds none.

#include <QString>

class TDB;

namespace MailSecrets {

// Whether the rows carry the secrets (the database has a data password).
bool InRow(TDB& DB);
QString File(TDB& DB);
QString Section(TDB& DB, const char* Kind, qint64 ID);
// Empty when the store has none or cannot be read.
QString Read(TDB& DB, const char* Kind, qint64 ID, const QString& Key);
// An empty value removes the entry. Raises ESecretStoreError.
void Write(TDB& DB, const char* Kind, qint64 ID, const QString& Key, const QString& Value);
void Remove(TDB& DB, const char* Kind, qint64 ID, const QString& Key);
// Writes Value and gives what the store held before (empty: nothing), so
// that a write whose rows are rolled back can be taken back.
QString Replace(TDB& DB, const char* Kind, qint64 ID, const QString& Key, const QString& Value);

} // namespace MailSecrets
