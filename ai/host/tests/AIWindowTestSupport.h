#pragma once
// What the tests of the AI windows share: the program's own English texts,
// a journal connection over the test's database and message boxes that are
// recorded and answered instead of shown.

#include "ai/server/AIJournal.h"
#include "core/settings/Languages.h"
#include "core/utils/UserPrompts.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace aihosttest {

// The source tree's language file as the only language; false when it cannot be read.
inline bool UseEnglishTexts() {
    const QString Source = QString::fromLocal8Bit(qgetenv("VEXA_SOURCE_DIR"));
    if (Source.isEmpty()) return false;
    ClearLanguages();
    const int Index = AddLanguageFile(Source + QStringLiteral("/core/resources/Languages/English.lng"));
    return Index >= 0 && SetLanguage(Index);
}

class TOwnJournalConnection : public IAIJournalConnection {
public:
    explicit TOwnJournalConnection(TDB* Db) : FDb(Db) {}
    TDB* Database() override { return FDb; }

private:
    TDB* FDb;
};

// While it lives, each message box's text goes to Boxes (after its caption
// and ": " when WithCaption) and is answered with the next of Answers, IDYES
// once they are used up.
class TRecordedBoxes {
public:
    TRecordedBoxes(QStringList& Boxes, QList<int>& Answers, bool WithCaption = false) {
        TUserPromptsUI UI;
        UI.MessageBox = [&Boxes, &Answers, WithCaption](QObject*, const QString& Text, const QString& Caption, int) {
            Boxes << (WithCaption ? Caption + QStringLiteral(": ") + Text : Text);
            return Answers.isEmpty() ? IDYES : Answers.takeFirst();
        };
        FOld = SetUserPromptsUI(UI);
    }
    ~TRecordedBoxes() { SetUserPromptsUI(FOld); }
    TRecordedBoxes(const TRecordedBoxes&) = delete;
    TRecordedBoxes& operator=(const TRecordedBoxes&) = delete;

private:
    TUserPromptsUI FOld;
};

} // namespace aihosttest
