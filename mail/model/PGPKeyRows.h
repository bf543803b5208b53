#pragma once
// The stored rows of the PGP keys: written here, whatever holds the keys.
// Each call holds write transaction 1, joining it when the caller holds it.

#include "core/utils/DateTime.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class TDB;

struct TPGPKeyRow {
    qint64 idKey = 0;
    TDateTime LastChanged;
    QByteArray PublicData;
    QByteArray PrivateData;
    QString Emails;
};

// Updates the key's row, or adds it when there is none.
void StorePGPKeyRow(TDB& DB, const TPGPKeyRow& Row);
void DeletePGPKeyRow(TDB& DB, qint64 idKey);
