/*
 * Builds on the schema fixture to give item tests a database in which notes can be created at
 * once. Setup inserts a note tree and keeps its id, and both ways of making notes, through a list
 * or by direct SQL, put them into that tree. Settings, tags and language texts are shared by the
 * whole process, so they are put into a known state around each test. Derived fixtures must call
 * this setup before their own and this teardown after it.
 */
#pragma once
// The program database made by the creation scripts (copied per test), with
// one note tree open to everyone, and helpers that insert note rows by SQL.

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/tests/TestNoteKind.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/Tags.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"

#include <memory>

namespace vexatest {

class ItemDBTest : public SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        Tree = qint32(NewItemID(itNoteTree));
        Exec(QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                            "values (%1, 1, -1, -1, 'Work')")
                 .arg(Tree));
        // Switched on explicitly so that tests do not depend on the setting's default; TearDown
        // resets it.
        Settings::Trash::Enabled = true;
        ClearTagLists();
        SetLangTexts({{179, QStringLiteral("Me")}});
    }
    void TearDown() override {
        Settings::Trash::Enabled.Reset();
        ClearTagLists();
        SchemaTest::TearDown();
    }

    // Each call gives a new, separate list owned by the caller. The default tree is set here so
    // that notes added through the list land in the fixture's tree.
    std::unique_ptr<TTestNoteList> Notes(TDB& db, bool trash = false) const {
        auto list = std::make_unique<TTestNoteList>(db, trash);
        list->FDefaultTree = Tree;
        return list;
    }
    std::unique_ptr<TTestNoteList> Notes(bool trash = false) const { return Notes(*DB, trash); }

    // A note row made by SQL; answers its id.
    qint64 InsertNote(const QString& title, qint64 parent = 0, qint64 readAccess = -1, qint64 writeAccess = -1,
                      int status = 0) {
        // Writes the row directly, without a note list. The indexes below follow :P0 to :P6 in the
        // statement, so a new column needs both changed together. The insert runs in its own
        // transaction and is committed before the id is returned.
        const qint64 id = NewItemID(itNote);
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(
            1, QStringLiteral("insert into NOTEEDITVIEW (IDNOTE, IDPARENT, IDNOTETREE, READACCESS, WRITEACCESS, "
                              "TITLE, STATUS, CREATED, LASTCHANGED) values (:P0, :P1, :P2, :P3, :P4, :P5, :P6, "
                              "current_timestamp, current_timestamp)"));
        sql.Params()[0].SetAsInt64(id);
        sql.Params()[1].SetAsInt64(parent);
        sql.Params()[2].SetAsInteger(Tree);
        sql.Params()[3].SetAsInt64(readAccess);
        sql.Params()[4].SetAsInt64(writeAccess);
        sql.Params()[5].SetAsUTF8String(title);
        sql.Params()[6].SetAsInteger(status);
        sql.ExecQuery();
        tr.Commit();
        return id;
    }
    qint64 Status(qint64 id) {
        return DB->ReadFieldAsInt64(QStringLiteral("select Status from NOTES where IDNOTE=:P0"), id);
    }

    qint32 Tree = 0;
};

} // namespace vexatest
