#pragma once
// Language texts of the journal tests: every id the journal reads, as
// "[id]" or with the placeholders its English text has, so that a case can
// say exactly which text a line shows. Restored to none afterwards.
#include "core/utils/LangText.h"

#include <QString>
#include <gtest/gtest.h>

namespace vexatest {

// The ids with placeholders and the test text of each.
inline TLangTexts JournalPlaceholderTexts() {
    return {
        {7578, QStringLiteral("%d entries")},     {7581, QStringLiteral("%s and %d more")},
        {7593, QStringLiteral("%s: %s")},         {7594, QStringLiteral("Trash the %s \"%s\"?")},
        {7595, QStringLiteral("Trash the %s?")},  {7596, QStringLiteral("Delete the %s \"%s\"?")},
        {7597, QStringLiteral("Delete the %s?")}, {7610, QStringLiteral("Event type %d")},
    };
}

// Every id the journal, its undo and the list filter use.
inline QList<int> JournalTextIds() {
    QList<int> Ids{7578, 7579, 7581, 7582, 7583, 7584};
    for (int Id = 7589; Id <= 7598; ++Id)
        Ids << Id;
    for (int Id = 7600; Id <= 7637; ++Id)
        Ids << Id;
    Ids << 7642 << 7643;
    for (int Id = 7652; Id <= 7664; ++Id)
        Ids << Id;
    return Ids;
}

inline QString JT(int Id) {
    return QStringLiteral("[%1]").arg(Id);
}

class JournalTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        TLangTexts Texts = JournalPlaceholderTexts();
        for (int Id : JournalTextIds())
            if (!Texts.contains(Id)) Texts.insert(Id, JT(Id));
        // Kind names as words, since log lines use them in lower case.
        Texts[7600] = QStringLiteral("Task");
        Texts[7601] = QStringLiteral("Event");
        Texts[7602] = QStringLiteral("Note");
        Texts[7603] = QStringLiteral("Contact");
        Texts[7604] = QStringLiteral("Message");
        SetLangTexts(Texts);
    }
    void TearDown() override { ClearLangTexts(); }
};

} // namespace vexatest
