/*
 * Gives a note-tool test one public tree, the note tools in the catalog, and helpers that write
 * more trees and notes. Trees are inserted by SQL, while notes go through the note list, so page
 * texts are stored as the program stores them. Tests write their rows first and call the tools
 * afterwards, because the first call opens the AI user's connection.
 */
#pragma once
// Note trees and notes of plain-text pages, written as the program writes
// them, for the note tools.
#include "AIToolFixture.h"

#include "ai/server/tools/AINoteTools.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/utils/ItemID.h"

class AINoteToolsTest : public vexatest::AIToolTest {
protected:
    // The base set-up comes first: it creates the catalog that the note tools are added to.
    void SetUp() override {
        AIToolTest::SetUp();
        Work = InsertTree("Work", 1);
        AIToolNotesAdd(*Catalog, {});
    }
    // An access of -1 has every bit set and so is public; a value of 1 lacks the AI user's bit 8.
    qint32 InsertTree(const QString& Name, qint32 Account, qint64 ReadAccess = -1, qint64 WriteAccess = -1) {
        const qint32 Id = qint32(NewItemID(itNoteTree));
        Exec(QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                            "values (%1, %2, %3, %4, '%5')")
                 .arg(Id)
                 .arg(Account)
                 .arg(ReadAccess)
                 .arg(WriteAccess)
                 .arg(Name));
        return Id;
    }
    // A stored note with one plain-text page per caption/text pair.
    qint64 NewNote(qint32 Tree, const QString& Title, const QList<std::pair<QString, QString>>& Pages,
                   TDateTime Changed) {
        TNoteList L(*DB);
        L.SetDefaultidTree(Tree);
        TNote* N = L.AddNew();
        N->SetidTree(Tree);
        N->SetTitle(Title);
        for (const auto& [Caption, Text] : Pages) {
            TNoteTab* Page = N->Tabs().AddNew();
            Page->SetName(Caption);
            Page->SetText(Text);
            Page->SetModified(true);
        }
        L.Store(false);
        // The row must be stored before this update can find it; newest-first tests depend on the
        // date given here.
        Exec(QStringLiteral("update NOTES set LASTCHANGED = '%1' where IDNOTE = %2")
                 .arg(Changed.ToQDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                 .arg(N->idItem()));
        return N->idItem();
    }
    // Compares the TEXT column alone, so it suits short pages that do not run on into TEXT2.
    qint64 PageOf(qint64 Note, const QString& Text) {
        return Int(QStringLiteral("select IDNOTETAB from NOTETABS where IDNOTE = %1 and TEXT = '%2'").arg(Note).arg(Text));
    }
    static QStringList Titles(const QJsonObject& R) {
        QStringList L;
        for (const QJsonValue& V : R.value("notes").toArray()) L << V.toObject().value("title").toString();
        return L;
    }

    qint32 Work = 0;
};

