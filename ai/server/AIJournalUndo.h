#pragma once
// Opening the record a journal line names and undoing what the assistant
// created. The procedures decide (is there anything to do, is the record
// still there, was it changed since, what to ask, did the deletion take);
// the rest of the program is reached only through IAIJournalSteps, which
// the journal window implements.

#include "ai/server/AIJournalRead.h"

#include <QString>

class IAIJournalSteps {
public:
    virtual ~IAIJournalSteps() = default;
    virtual TAIJournalFacts ReadFacts(TAIJournalKind Kind, qint64 Id) = 0;
    // True: go ahead.
    virtual bool Confirm(const QString& Question) = 0;
    // Deleted records go to the trash.
    virtual bool TrashEnabled() = 0;
    // False when the user or a rule stopped the deletion.
    virtual bool DeleteRecord(TAIJournalKind Kind, qint64 Id) = 0;
    // Brings the record up in its module.
    virtual void ShowRecord(TAIJournalKind Kind, qint64 Id) = 0;
    virtual void Notify(const QString& Text) = 0;
    // One line into the AI log.
    virtual void Log(const QString& Line) = 0;
};

// 0 opened, 1 nothing to open, 2 the record is gone, 3 failed.
int OpenAIJournalTarget(IAIJournalSteps& Steps, const TAIJournalTarget& Target);
// 0 deleted, 1 nothing to undo, 2 the record is gone, 3 not confirmed or
// not deleted, 4 still there after the deletion, 5 failed.
int UndoAIJournalTarget(IAIJournalSteps& Steps, const TAIJournalTarget& Target);
// The question before the deletion, with the changed-since sentences for
// State 1. The title is an argument of the text, never its format.
QString AIJournalDeleteQuestion(TAIJournalKind Kind, const QString& Title, int State, bool Trash);
