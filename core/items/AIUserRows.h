#pragma once
// TAIUserRows: the writer of the AI user's rows, its USERS row, its AIUSERS
// row (the password's salt and hash) and its bit on the item rows, inside
// the transaction the AI user store holds on the owner's connection (a
// short "nowait" one of its own, which the store commits or rolls back).
// The store decides what is written; this unit only writes it. Every
// statement carries the cipher-bypass marker, so an armed connection's
// column cipher leaves the values as given.

#include <QString>
#include <QtGlobal>

class TIBTransaction;

class TAIUserRows {
public:
    explicit TAIUserRows(TIBTransaction& Transaction) : FTransaction(Transaction) {}

    // A plain user's row taken over as the AI user's: its bit and masks,
    // no further rights, active.
    void TakeOverUser(qint32 IdUser, qint64 UserMask, qint64 ReadMask, qint64 WriteMask);
    // A new USERS row of that name with the same rights; answers its id.
    qint32 InsertUser(const QString& Name, qint64 UserMask, qint64 ReadMask, qint64 WriteMask);
    // The masks of a preset, every further right off.
    void SetMasks(qint32 IdUser, qint64 ReadMask, qint64 WriteMask);
    // The AIUSERS row of a new AI user, created and changed now.
    void InsertPassword(qint32 IdUser, const QString& Salt, const QString& Hash);
    // A new salt and hash, changed now.
    void UpdatePassword(qint32 IdUser, const QString& Salt, const QString& Hash);
    // The bit taken off every item row that holds it; rows open to everyone
    // (-1) stay as they are.
    void ClearAccessBit(qint64 UserMask);
    // The AIUSERS row, then the USERS row.
    void DeleteUser(qint32 IdUser);

private:
    TIBTransaction& FTransaction;
};
