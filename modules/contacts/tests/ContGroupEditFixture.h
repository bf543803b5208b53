/*
 * Prepares groups and group fields in the database, then drives a real group editor on them
 * without going through the program's own entry points. SetUp installs the texts, MakeGroup and
 * AddGroupField write through the item model, OpenGroup fills an editor that the fixture keeps in
 * Group, and the remaining helpers work on that editor's grid or read the stored result back.
 * Helpers with an optional editor argument fall back to Group, so OpenGroup or ShownGroup has to
 * run before them. StoreGroupEditor ends the sequence by pressing OK; StoredMembers, ReadGroup and
 * Expanded then look at the database.
 */
#pragma once
// The group editor's test fixture: the contact editor's fixture (program
// database, main connection, recording fakes) with helpers that open a
// group editor, make groups and group fields, and type into the grid.
#include "modules/contacts/tests/ContEditFixture.h"

#include "modules/contacts/ContGroupEditDlg.h"
#include "modules/contacts/GroupMembFrame.h"
#include "modules/contacts/MembershDlg.h"
#include "modules/contacts/SelectContacts.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include "core/items/ContactGroup.h"

#include <QItemSelectionModel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>

namespace {

class ContGroupEditTest : public ContEditTest {
protected:
    void SetUp() override {
        ContEditTest::SetUp();
        // Set after the base SetUp, so that no text installed there can take the place of these.
        // Entries with bars are lists of choices in one string.
        SetLangTexts({{10, QStringLiteral("OK")},
                      {11, QStringLiteral("Cancel")},
                      {13, QStringLiteral("Delete")},
                      {27, QStringLiteral("Yes|No")},
                      {82, QStringLiteral("Question")},
                      {179, QStringLiteral("Me")},
                      {180, QStringLiteral("Restore")},
                      {191, QStringLiteral("Save changes?")},
                      {207, QStringLiteral("Collected addresses")},
                      {226, QStringLiteral("Notes")},
                      {237, QStringLiteral("My contacts")},
                      {330, QStringLiteral("Group name")},
                      {611, QStringLiteral("Members")},
                      {614, QStringLiteral("Server delete?")},
                      {615, QStringLiteral("Values delete?")},
                      {628, QStringLiteral("Notes too long")},
                      {629, QStringLiteral("None|Day|1|2|3|4|5|6|1 week|2 weeks|1 month|Other")},
                      {969, QStringLiteral("weeks")},
                      {1807, QStringLiteral("days")},
                      {3123, QStringLiteral("New group")}});
    }
    void TearDown() override {
        Group.reset();
        // The dialogs are gathered before the first is deleted. A QPointer turns null when its
        // dialog goes down together with an earlier one, and deleting null does nothing.
        QList<QPointer<QWidget>> open;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<TContGroupEditDialog*>(w)) open << w;
        for (const QPointer<QWidget>& w : open) delete w.data();
        // The hook is static and would otherwise carry this test's function into the next one.
        TMembershDialog::EditGroupModalHook() = {};
        ContEditTest::TearDown();
    }

    // Answers the next contact picker through its lists: Offered gets the
    // chosen ids it opened with; the Drop ids leave the right list, the Pick
    // ids join it from the left one, then OK.
    static std::shared_ptr<bool> PickContactsOnce(QStringList& Offered, const QList<qint64>& Drop,
                                                  const QList<qint64>& Pick) {
        // Offered is captured by reference and written when the picker opens, so the caller's list
        // has to live until then; Drop and Pick are copied into the handler.
        return vexauitest::Once<TSelContDialog>([&Offered, Drop, Pick](TSelContDialog* d) {
            Offered = d->Chosen();
            const auto choose = [](QListView* List, TSelContListModel* Model, const QList<qint64>& IDs) {
                List->selectionModel()->clearSelection();
                for (qint64 id : IDs)
                    if (const int row = Model->RowOfID(id); row >= 0)
                        List->selectionModel()->select(Model->index(row), QItemSelectionModel::Select);
            };
            if (!Drop.isEmpty()) {
                choose(d->SelContactsLB, d->FSelModel, Drop);
                d->RemoveBtn->click();
            }
            if (!Pick.isEmpty()) {
                choose(d->AllContactsLB, d->FAllModel, Pick);
                d->AddBtn->click();
            }
            d->OKBtn->click();
        });
    }

    // A stored group through the item model; ReadAccess 0 makes it private.
    qint64 MakeGroup(const QString& Name, qint64 Parent = 0, const QStringList& Members = {}, int Index = 0) {
        TContactList list(*DB, true);
        // The parent joins the same list before the new group refers to it.
        if (Parent != 0) list.Load(QString::number(Parent));
        auto* g = static_cast<TContactGroup*>(list.AddNew());
        g->SetFieldByID(80, Name);
        g->SetidParent(Parent);
        g->SetIndex(Index);
        for (const QString& m : Members) g->AddContact(m);
        g->Store(false);
        return g->idItem();
    }
    // Reads the rows by SQL, past the item model: idTask holds the group and idContact the member.
    QStringList StoredMembers(qint64 Group) {
        QStringList ids;
        TSQL& q = *DB->PrepareReadSQL(QStringLiteral("select idContact from Assignees where idTask=:P0 order by 1"));
        q.Params()[0].SetAsInt64(Group);
        q.ExecQuery();
        while (!q.Eof()) {
            ids << QString::number(q.Fields(0).AsInt64());
            q.Next();
        }
        q.Close();
        return ids;
    }
    // Sorts by number to match the order of StoredMembers: as text "10" would come before "9".
    static QStringList Sorted(QStringList List) {
        std::sort(List.begin(), List.end(), [](const QString& a, const QString& b) { return a.toLongLong() < b.toLongLong(); });
        return List;
    }
    qint32 AddGroupField(const QString& Name, TFieldType Type, const QStringList& Values = {}) {
        TContactFieldList fields(*DB, true);
        const qsizetype at = fields.AddField(Name, Type);
        fields.Get(at)->SetValues(Values);
        fields.Store(false);
        // A second list reads the stored definitions back and finds the field by name, so the name
        // must differ from those already there.
        TContactFieldList again(*DB, true);
        return again.Get(again.IndexOfFieldByName(Name))->idField();
    }
    // An editor set up as its entry operations do, filled without showing.
    TContGroupEditDialog* OpenGroup(qint64 ID, qint64 Parent = 0, qint32 Account = 0, bool Deleted = false) {
        // Replacing the editor destroys the previous one, so a pointer from an earlier OpenGroup
        // is no longer valid.
        Group = std::make_unique<TContGroupEditDialog>(nullptr);
        // The unique_ptr owns the dialog; a delete on close would destroy it a second time.
        Group->setAttribute(Qt::WA_DeleteOnClose, false);
        Group->FDB = Main.get();
        Group->FidContact = ID;
        Group->FidGroup = Parent;
        Group->FidAccount = Account;
        Group->FDeleted = Deleted;
        Group->FSaveAndNewEnabled = true;
        // Called last because it fills the editor from the fields set above.
        Group->FormShow();
        return Group.get();
    }
    TContGroupEditDialog* ShownGroup(qint64 ID, qint64 Parent = 0) {
        TContGroupEditDialog* d = OpenGroup(ID, Parent);
        d->resize(700, 1400);
        d->show();
        QApplication::processEvents();
        d->PersonalSG->viewport()->repaint();
        return d;
    }
    int GroupRowOf(int ID, TContGroupEditDialog* D = nullptr) const {
        TContGroupEditDialog* d = D ? D : Group.get();
        // Gives -1 when no row shows the field.
        for (int r = 0; r < d->PersonalSG->rowCount(); ++r)
            if (d->PersonalSG->FieldID(r) == ID) return r;
        return -1;
    }
    TTagEditFrame* RowEditor(int Row, TContGroupEditDialog* D = nullptr) const {
        return dynamic_cast<TTagEditFrame*>((D ? D : Group.get())->PersonalSG->Object(Row));
    }
    // Types into the name row's rich-text editor (of D, else of Group).
    void TypeName(const QString& Text, TContGroupEditDialog* D = nullptr) {
        TContGroupEditDialog* d = D ? D : Group.get();
        // Making the cell current comes first, since the row's editor is fetched straight after. A
        // failed assertion leaves this helper alone, not the calling test.
        d->PersonalSG->setCurrentCell(GroupRowOf(80, d), 1);
        TTagEditFrame* rich = RowEditor(GroupRowOf(80, d), d);
        ASSERT_NE(rich, nullptr);
        rich->RichViewEdit()->selectAll();
        QTest::keyClick(rich->RichViewEdit(), Qt::Key_Delete);
        QTest::keyClicks(rich->RichViewEdit(), Text);
    }
    void StoreGroupEditor(bool ErrorsExpected = false) {
        // The result is set as a click on OK in a modal dialog would leave it before the handler
        // stores.
        Group->FModalResult = mrOk;
        Group->OKBtnClick();
        if (!ErrorsExpected && !Errors.isEmpty()) ADD_FAILURE() << Errors.join(u'\n').toStdString();
    }
    TContactGroup* ReadGroup(qint64 ID) {
        // Lists keeps the loaded list alive, and with it the group returned; an unknown id gives
        // null.
        Lists.push_back(std::make_unique<TContactList>(*DB, true));
        Lists.back()->Load(QString::number(ID));
        return Lists.back()->Count() > 0 ? static_cast<TContactGroup*>(Lists.back()->Get(0)) : nullptr;
    }
    int Expanded(qint64 ID) {
        return DB->ReadFieldAsInteger(QStringLiteral("select Expanded from GroupUserDataView where idContact=:P0"), ID);
    }

    std::unique_ptr<TContGroupEditDialog> Group;
};

} // namespace
