#pragma once
// Settings rows for the AI user, written by the database's owner: the rows
// go in through PARAM2VIEW as the writer's own, then are handed to the AI
// user in the same transaction, which proves that exactly those rows left
// the writer. The AI user never runs the program's windows to write them.

#include "core/platform/VexaError.h"

#include <QStringList>

class TIBDatabase;

class EAIUserParamsError : public EVexaError {
public:
    using EVexaError::EVexaError;
};

// Names and Values are paired by position; names 1 to 20 characters,
// values at most 100 UTF-8 bytes, both checked before any database access.
// Only adds rows. Raises EAIUserParamsError or the database error and then
// leaves the database unchanged.
void AIUserWriteParams(TIBDatabase* Database, qint32 IdUser, const QStringList& Names,
                       const QStringList& Values);
