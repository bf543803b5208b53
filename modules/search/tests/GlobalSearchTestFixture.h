/*
 * Brings the global search window to the same starting state for each test and drives it through
 * its own handlers. SetUp resets the process-wide language, module switches, search history and
 * run flags on top of the base database. Open then shows the window, SetField and Find operate it,
 * and the remaining readers return plain lists to compare. The item makers write through
 * short-lived lists on the same database, so they hand out ids, except where the caller supplies
 * the list.
 */
#pragma once
// The global search window's test fixture: a real database, the English
// texts, every module switched on, and helpers that open the window, give a
// row its field and make items.

#include "core/items/Contact.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/Languages.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsOther.h"
#include "modules/search/GlobalSearchFrm.h"
#include "modules/search/GlobalSearchMatch.h"
#include "ui/foundation/tests/FormsDBFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace searchtest {

class GlobalSearchDBTest : public vexauitest::FormsDBTest {
protected:
    void SetUp() override {
        FormsDBTest::SetUp();
        ClearLanguages();
        // Without the variable the path has no source directory in front and the file is not
        // expected to load. The assertion below then fails, and GoogleTest does not run the test
        // body after a fatal failure in SetUp.
        const int English = AddLanguageFile(qEnvironmentVariable("VEXA_SOURCE_DIR") +
                                            QStringLiteral("/core/resources/Languages/English.lng"));
        ASSERT_TRUE(English >= 0 && SetLanguage(English));
        for (auto& M : ModuleEnabled)
            M = true;
        Settings::Search::SearchHistory.Set({});
        SearchRunFlags() = TSearchRunFlags();
    }
    // The window is freed and pending events are run while the database and the texts still exist.
    void TearDown() override {
        TGlobalSearchFrm::FreeGlobalSearch();
        QApplication::processEvents();
        ClearLanguages();
        FormsDBTest::TearDown();
    }
    TGlobalSearchFrm* Open() {
        ShowGlobalSearch();
        TGlobalSearchFrm* F = GlobalSearchForm();
        // ASSERT_NE cannot be used in a function that returns a value, so a missing window is
        // reported and the null is still returned.
        EXPECT_NE(F, nullptr);
        return F;
    }
    static QAction* Entry(TGlobalSearchFrm* F, int FieldID) {
        QAction* A = F->FieldEntry(FieldID);
        EXPECT_NE(A, nullptr) << FieldID;
        return A;
    }
    // Row Index takes the field.
    static QFrame* SetField(TGlobalSearchFrm* F, int Index, int FieldID) {
        QFrame* Row = F->Rows().at(size_t(Index));
        // The menu entry only tells the field; the handler takes the row from the active panel, so
        // this has to be set before the call.
        F->FActivePanel = Row;
        F->FieldsMIClick(Entry(F, FieldID));
        return Row;
    }
    static QComboBox* Cond(QFrame* Row) { return Row->findChild<QComboBox*>(QStringLiteral("Cond")); }
    // The editor's type depends on the field (line edit, combo box, date or spin box), so callers
    // cast the plain widget themselves.
    static QWidget* Value(QFrame* Row) { return Row->findChild<QWidget*>(QStringLiteral("CondValue")); }
    static QStringList Fields(TGlobalSearchFrm* F) {
        QStringList R;
        for (QFrame* Row : F->Rows())
            R << QString::number(TGlobalSearchFrm::RowField(Row));
        return R;
    }
    static QStringList Subjects(TGlobalSearchFrm* F) {
        QStringList R;
        for (TVexaItem* I : F->ResultItems())
            R << I->Subject();
        // Sorted, so expectations do not depend on the order of the results.
        R.sort();
        return R;
    }
    // Searches from page 0, with 0 standing for all modules. Other options stay as the test left
    // them.
    QStringList Find(TGlobalSearchFrm* F, const QString& Text, int Module = 0) {
        F->SearchPC->setCurrentIndex(0);
        F->ModulesCB->setCurrentIndex(F->ModulesCB->findData(Module));
        F->SearchForCB->setEditText(Text);
        F->FindBtnClick();
        return Subjects(F);
    }

    qint64 NewNote(const QString& Title, const QString& Page, bool Private = false) {
        TNoteList L(*Main);
        TNote* N = L.AddNew();
        N->SetTitle(Title);
        N->Store(false);
        if (Private) {
            N->SetStatus(isPrivate);
            N->Store(false);
        }
        TNoteTab* P = N->Tabs().AddNew();
        P->SetName(QStringLiteral("Page"));
        P->SetText(Page);
        N->Tabs().Store(false);
        return N->idItem();
    }
    qint64 NewToDo(const QString& Title, bool Trash = false) {
        TToDoList L(*Main);
        TToDo* T = L.AddNew();
        T->SetTitle(Title);
        T->Store(false);
        // Taken before a possible deletion, after which the item is not touched again.
        const qint64 ID = T->idItem();
        if (Trash) L.DeleteItem(T, true, false);
        return ID;
    }
    qint64 NewContact(const QString& Name) {
        TContactList L(*Main);
        TContact* C = L.AddNew();
        C->SetFieldByID(1, Name);
        L.Store(false);
        return C->idItem();
    }
    // The event belongs to the caller's list, which must outlive the returned pointer. It runs
    // from 10:00 to 11:00 of the given day; the 24.0 matters, as 10 / 24 in integers would be 0
    // and put the start at midnight.
    TTask* NewEvent(TTaskList& L, const QString& Title, TDateTime Day) {
        TTask* E = L.AddNew();
        E->SetTitle(Title);
        E->SetStartTime(TDateTime(Day.Value() + 10 / 24.0));
        E->SetEndTime(TDateTime(Day.Value() + 11 / 24.0));
        E->Store(false);
        return E;
    }
};

} // namespace searchtest
