#pragma once
// The link a statement-side component owns to be bound to one database and
// one transaction. Through it the database and the transaction tell the
// statement before and after they disconnect or end. Destroying the link
// unlinks it from both sides.

#include "core/platform/NotifyEvent.h"

#include <ibase.h>

#include <QChar>

// Blanks of names and texts the client trims: every character up to the space.
inline bool IsSQLBlank(QChar c) {
    return c.unicode() <= u' ';
}

// The longest parameter block, and text value in it, the client sends.
inline constexpr qsizetype MaxParameterBlock = 32767;
inline constexpr qsizetype MaxTextValue = 255;

class TIBDatabase;
class TIBTransaction;

class TIBBase : public TObject {
public:
    explicit TIBBase(TObject* owner);
    ~TIBBase() override;
    TIBBase(const TIBBase&) = delete;
    TIBBase& operator=(const TIBBase&) = delete;

    virtual void DoBeforeDatabaseDisconnect();
    virtual void DoAfterDatabaseDisconnect();
    virtual void DoDatabaseFree();
    virtual void DoBeforeTransactionEnd();
    virtual void DoAfterTransactionEnd();
    virtual void DoTransactionFree();

    isc_db_handle* DBHandle();
    isc_tr_handle* TRHandle();
    TIBDatabase* Database() const { return FDatabase; }
    virtual void SetDatabase(TIBDatabase* value);
    TIBTransaction* Transaction() const { return FTransaction; }
    virtual void SetTransaction(TIBTransaction* value);
    TObject* Owner() const { return FOwner; }
    int IndexInDatabase() const { return FIndexInDatabase; }

    void CheckDatabase();
    void CheckTransaction();

    TNotifyEvent BeforeDatabaseDisconnect;
    TNotifyEvent AfterDatabaseDisconnect;
    TNotifyEvent OnDatabaseFree;
    TNotifyEvent BeforeTransactionEnd;
    TNotifyEvent AfterTransactionEnd;
    TNotifyEvent OnTransactionFree;

private:
    TIBDatabase* FDatabase = nullptr;
    int FIndexInDatabase = -1;
    TIBTransaction* FTransaction = nullptr;
    TObject* FOwner;
};
