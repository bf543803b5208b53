#pragma once
// The baseline of the phone contact benchmarks: the account's contacts and
// the device's pairing rows loaded, and every enabled field of each paired
// contact read once. Answers the characters read.

#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/SyncInfo.h"

inline qint64 LoadAndWalkPairedContacts(TDB& DB, TSyncType SyncType, qint32 Device, qint32 Kind) {
    qint64 seen = 0;
    TContactList contacts(DB);
    contacts.LoadAccount(1);
    TSyncInfoList rows(DB, SyncType);
    rows.Load(Device, Kind);
    TContactFieldList& fields = contacts.Fields();
    for (qsizetype i = 0; i < rows.Count(); ++i)
        if (auto* c = static_cast<TContact*>(contacts.FindItem(rows[i]->idLocalRecord())))
            for (qsizetype f = 0; f < fields.EnabledCount() && f < fields.Count(); ++f)
                seen += c->GetFieldByID(fields.Get(f)->idField()).size();
    return seen;
}
