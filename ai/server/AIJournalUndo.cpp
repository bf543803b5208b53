/*
 * Opens or deletes the record that an AI journal entry points at and reports the outcome as a
 * small result code. Both procedures read the record's facts through the steps interface before
 * they act, so a record that has gone in the meantime ends the call with 2. An undo then asks the
 * user, deletes, and reads the facts a second time to see whether the deletion took.
 */
#include "ai/server/AIJournalUndo.h"

#include "ai/server/AIPipe.h"
#include "core/platform/FormatText.h"
#include "core/utils/LangText.h"

#include <exception>

namespace {

// Logging and telling the user never stop an open or an undo.
void UndoLog(IAIJournalSteps& Steps, const QString& Line) noexcept {
    try {
        Steps.Log(Line);
    } catch (...) {
    }
}

void UndoNotify(IAIJournalSteps& Steps, const QString& Text) noexcept {
    try {
        Steps.Notify(Text);
    } catch (...) {
    }
}

QString UndoKindWord(TAIJournalKind Kind) {
    return AIJournalKindText(Kind).toLower();
}

} // namespace

int OpenAIJournalTarget(IAIJournalSteps& Steps, const TAIJournalTarget& Target) {
    if (Target.Kind == ajkNone || !Target.CanOpen) return 1;
    const QString Word = UndoKindWord(Target.Kind);
    try {
        const TAIJournalFacts Facts = Steps.ReadFacts(Target.Kind, Target.Id);
        if (AIJournalRecordState(Facts) == 2) {
            UndoNotify(Steps, GetLangStr(7583));
            return 2;
        }
        // Showing the record shares the try block with reading its facts, so a failure of either
        // step is logged, reported and answered with 3.
        Steps.ShowRecord(Target.Kind, Target.Id);
    } catch (...) {
        UndoLog(Steps, QStringLiteral("AI journal: the %1 %2 could not be opened (%3)")
                           .arg(Word, QString::number(Target.Id), AIExceptionClassName(std::current_exception())));
        UndoNotify(Steps, GetLangStr(7590));
        return 3;
    }
    UndoLog(Steps, QStringLiteral("AI journal: the %1 %2 was opened").arg(Word, QString::number(Target.Id)));
    return 0;
}

int UndoAIJournalTarget(IAIJournalSteps& Steps, const TAIJournalTarget& Target) {
    if (Target.Kind == ajkNone || !Target.CanUndo) return 1;
    const QString Name =
        QStringLiteral("the %1 %2").arg(UndoKindWord(Target.Kind), QString::number(Target.Id));
    // Common ending of the three catch blocks below. It takes the class name from
    // std::current_exception, so it must be called while a handler is running.
    auto Failed = [&](const char* What, int Text) {
        UndoLog(Steps, QStringLiteral("AI journal: %1 %2 (%3)")
                           .arg(Name, QLatin1String(What), AIExceptionClassName(std::current_exception())));
        UndoNotify(Steps, GetLangStr(Text));
        return 5;
    };

    TAIJournalFacts Facts;
    try {
        Facts = Steps.ReadFacts(Target.Kind, Target.Id);
    } catch (...) {
        return Failed("could not be read", 7589);
    }
    const int State = AIJournalRecordState(Facts);
    if (State == 2) {
        UndoNotify(Steps, GetLangStr(7583));
        return 2;
    }
    // The title and the state come from the facts just read, not from Target, so the question
    // describes the record as it is now.
    const QString Question = AIJournalDeleteQuestion(Target.Kind, Facts.Title, State, Steps.TrashEnabled());
    if (!Steps.Confirm(Question)) return 3;
    try {
        if (!Steps.DeleteRecord(Target.Kind, Target.Id)) return 3;
    } catch (...) {
        return Failed("was not deleted", 7591);
    }
    try {
        // A true result of DeleteRecord is not taken as proof. Only a second reading that yields
        // state 2 counts as deleted; otherwise the caller gets 4.
        Facts = Steps.ReadFacts(Target.Kind, Target.Id);
    } catch (...) {
        return Failed("could not be checked after the deletion", 7589);
    }
    if (AIJournalRecordState(Facts) == 2) {
        UndoLog(Steps, QStringLiteral("AI journal: %1 was deleted").arg(Name));
        return 0;
    }
    UndoLog(Steps, QStringLiteral("AI journal: %1 is still there after the deletion").arg(Name));
    UndoNotify(Steps, GetLangStr(7592));
    return 4;
}

QString AIJournalDeleteQuestion(TAIJournalKind Kind, const QString& Title, int State, bool Trash) {
    // A missing title needs its own wording in both cases: with the trash on and an empty title
    // this picks 7595, with the trash off and a title 7596.
    const int Text = Trash ? (Title.isEmpty() ? 7595 : 7594) : (Title.isEmpty() ? 7597 : 7596);
    QString Question = Format(GetLangStr(Text), {UndoKindWord(Kind), Title});
    if (State == 1) Question += QStringLiteral("\r\n\r\n") + GetLangStr(7584) + u' ' + GetLangStr(7598);
    return Question;
}
