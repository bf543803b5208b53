/*
 * Keeps the two-way links between a statement-side object and its database and transaction. The
 * setters unregister from the old side before registering with the new one, and the handle getters
 * raise unless that side is assigned and active.
 */
#include "core/db/client/IBBase.h"

#include "core/db/client/IBDatabase.h"
#include "core/db/client/IBError.h"
#include "core/db/client/IBTransaction.h"

TIBBase::TIBBase(TObject* owner) : FOwner(owner) {}

TIBBase::~TIBBase() {
    SetDatabase(nullptr);
    SetTransaction(nullptr);
}

void TIBBase::DoBeforeDatabaseDisconnect() {
    if (BeforeDatabaseDisconnect) BeforeDatabaseDisconnect(this);
}

void TIBBase::DoAfterDatabaseDisconnect() {
    if (AfterDatabaseDisconnect) AfterDatabaseDisconnect(this);
}

// The handler runs first, while Database() still answers; only then is the link cut.
void TIBBase::DoDatabaseFree() {
    if (OnDatabaseFree) OnDatabaseFree(this);
    SetDatabase(nullptr);
}

void TIBBase::DoBeforeTransactionEnd() {
    if (BeforeTransactionEnd) BeforeTransactionEnd(this);
}

void TIBBase::DoAfterTransactionEnd() {
    if (AfterTransactionEnd) AfterTransactionEnd(this);
}

void TIBBase::DoTransactionFree() {
    if (OnTransactionFree) OnTransactionFree(this);
    SetTransaction(nullptr);
}

isc_db_handle* TIBBase::DBHandle() {
    CheckDatabase();
    return FDatabase->HandleAddress();
}

isc_tr_handle* TIBBase::TRHandle() {
    CheckTransaction();
    return FTransaction->HandleAddress();
}

// A link without a transaction adopts the database's default one, and SetTransaction does the
// reverse. The mutual calls end because each setter stores its own pointer before calling the
// other, which is called only when its side is still empty.
void TIBBase::SetDatabase(TIBDatabase* value) {
    if (FDatabase) FDatabase->RemoveSQLObject(this);
    FDatabase = value;
    FIndexInDatabase = -1;
    if (value) {
        FIndexInDatabase = value->AddSQLObject(this);
        if (!FTransaction) SetTransaction(value->FindDefaultTransaction());
    }
}

void TIBBase::SetTransaction(TIBTransaction* value) {
    if (FTransaction) FTransaction->RemoveSQLObject(this);
    FTransaction = value;
    if (value) {
        value->AddSQLObject(this);
        if (!FDatabase) SetDatabase(value->FindDefaultDatabase());
    }
}

void TIBBase::CheckDatabase() {
    if (!FDatabase) RaiseClientError(ibxeDatabaseNotAssigned);
    FDatabase->CheckActive();
}

void TIBBase::CheckTransaction() {
    if (!FTransaction) RaiseClientError(ibxeTransactionNotAssigned);
    FTransaction->CheckInTransaction();
}
