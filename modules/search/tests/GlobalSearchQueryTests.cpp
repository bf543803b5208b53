// Saved global search queries over a real database on offscreen widgets:
// the record of each page kind and its rebuilding, the names, overwriting,
// stale categories and accounts, number formats and line breaks in values,
// and the load dialog.

#include "core/items/Category.h"
#include "core/items/Template.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/UserPrompts.h"
#include "modules/search/GlobalSearchMail.h"
#include "modules/search/GlobalSearchQuery.h"
#include "modules/search/LoadQryDlg.h"
#include "modules/search/tests/GlobalSearchTestFixture.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/forms/InputTextDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/foundation/widgets/Edits.h"
#include "ui/foundation/widgets/Fillers.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

namespace {

using searchtest::GlobalSearchDBTest;
using vexauitest::Once;

// Joins the list into one string with a line feed between entries, so one comparison covers
// content, order and count, and a failure prints both lists line by line. An entry that itself
// contains a line feed would look like two.
std::string Lines(const QStringList& L) {
    return L.join(u'\n').toStdString();
}

// Accounts come from a plain list that the test can change between two loads, which is how an
// account is made to disappear. The database argument is ignored.
class TQueryPickModel : public TMailPickModel {
public:
    std::vector<TMailPickAccount> List;
    // An empty list gives 0; otherwise the first entry is the default, which is 5 with the
    // accounts set up below.
    qint64 DefAccountID(TDB&) override { return List.empty() ? 0 : List.front().idAccount; }
    std::vector<TMailPickAccount> Accounts(TDB&, bool) override { return List; }
    QStringList IdentityFromTexts(TDB&) override { return {}; }
};

// A mail side that does nothing: it has no accounts and no messages, and a server search neither
// starts nor calls back. The window can therefore be used here without any mail behind it.
class TQueryMail : public TGlobalSearchMail {
public:
    std::vector<TGlobalSearchAccount> Accounts(TDB&) override { return {}; }
    std::vector<TGlobalSearchMessage> FolderMessages(TDB&, qint64) override { return {}; }
    TVexaItem* LoadResult(TDB&, qint64) override { return nullptr; }
    void ClearResults() override {}
    QString BodyHTML(TDB&, qint64) override { return {}; }
    void SetBodyHTML(TDB&, qint64, const QString&) override {}
    void SearchOnServer(qint64, qint64, const TServerSearchList&,
                        std::function<void(const QString&)>) override {}
    bool SearchRunning() override { return false; }
    void CancelSearches() override {}
    void DeleteMessages(TDB&, const QList<qint64>&, bool) override {}
};

class GlobalSearchQueryTest : public GlobalSearchDBTest {
protected:
    void SetUp() override {
        GlobalSearchDBTest::SetUp();
        SetGlobalSearchMail(std::make_unique<TQueryMail>());
        // Two accounts, so that a test can pick the second one (6) and tell a restored choice from
        // a fallback to the first (5).
        Pick.List = {{5, QStringLiteral("Work"), false, {}}, {6, QStringLiteral("Home"), false, {}}};
        // The model is handed over as a pointer to a member of this fixture, so TearDown has to
        // take it back before the fixture goes away.
        SetMailPickModel(&Pick);
        // A copy of the process-wide formats. One test replaces them per locale, and TearDown puts
        // this copy back.
        Formats = *FormatSettings();
    }
    // The window goes first and pending events run while the mail objects are still set; only then
    // are these withdrawn. The formats and the default locale are process-wide, so leaving them
    // changed would carry over into later tests.
    void TearDown() override {
        TGlobalSearchFrm::FreeGlobalSearch();
        QApplication::processEvents();
        SetMailPickModel(nullptr);
        SetGlobalSearchMail(nullptr);
        SetFormatSettings(Formats);
        QLocale::setDefault(QLocale::c());
        GlobalSearchDBTest::TearDown();
    }
    // Saves under Name through the name dialog; the proposed name comes back.
    QString Save(TGlobalSearchFrm* F, const QString& Name) {
        // Shared and captured by value, so the string outlives this call if the dialog step is
        // still waiting when it returns.
        auto Proposed = std::make_shared<QString>();
        // The step is armed before the click below, because the name dialog is modal and the click
        // handler returns only after it has closed. The proposal is read before the new name
        // overwrites it.
        auto Named = Once<TInputTextDialog>([Name, Proposed](TInputTextDialog* D) {
            *Proposed = D->TextEd->text();
            D->TextEd->setText(Name);
            D->OKBtn->click();
        });
        F->SaveQryBtnClick();
        // Tells whether the dialog came up at all; without this a save that never asked for a name
        // would only give an empty proposal.
        EXPECT_TRUE(*Named);
        return *Proposed;
    }
    // Loads the query of that name through the dialog.
    void Load(TGlobalSearchFrm* F, const QString& Name) {
        auto Chosen = Once<TLoadQueryDialog>([Name](TLoadQueryDialog* D) {
            // A name that is not listed gives -1 from findText and so clears the selection. The
            // step answers the list dialog only: a test with a query on screen must also queue an
            // answer for the warning, or reset the query first.
            D->NameCB->setCurrentIndex(D->NameCB->findText(Name));
            D->OKBtn->click();
        });
        F->LoadQryBtnClick();
        EXPECT_TRUE(*Chosen);
    }
    // Owns the lists behind the pointers that Stored returns. A list is never dropped during a
    // test, so earlier results stay valid next to later ones.
    std::vector<std::unique_ptr<TTemplateList>> Keep;
    // Each call loads a new list, so the result is a snapshot: a pointer fetched before another
    // save still shows the old record, and the name has to be looked up again. A missing name
    // gives null, since the lookup is told not to create it.
    TTemplate* Stored(const QString& Name) {
        Keep.push_back(std::make_unique<TTemplateList>(*Main));
        Keep.back()->Load(ttSearch);
        return Keep.back()->FindTemplate(Name, false);
    }
    // The list is local and takes its category objects with it, so only the id is handed out.
    qint32 NewCategory(const QString& Name) {
        TCategoryList L(*Main);
        TCategory* C = L.AddNew();
        C->SetName(Name);
        L.Store(false);
        return C->idCategory();
    }
    void SetText(QFrame* Row, const QString& Text) {
        // A failed assertion leaves this helper only; the test that called it carries on with the
        // text unset.
        auto* E = qobject_cast<QLineEdit*>(Value(Row));
        ASSERT_NE(E, nullptr);
        E->setText(Text);
    }
    // Returns -2 when the value editor is not a combo box, which keeps that apart from the -1 of a
    // combo box with nothing selected.
    static int Position(QFrame* Row) {
        auto* C = qobject_cast<QComboBox*>(Value(Row));
        return C ? C->currentIndex() : -2;
    }
    TQueryPickModel Pick;
    TFormatSettings Formats;
};

// Each case saves a query, compares the record line by line, disturbs the window and loads the
// query again. A setting must thus survive both directions, not just the write.
TEST_F(GlobalSearchQueryTest, eachPageKindIsStoredAndRebuilt) {
    struct TCase {
        int Page;
        QString SearchFor;
        int SearchIn;
        QString ReplaceTo;
        QStringList Expected; // lines of the record beyond the first six
    };
    // SearchIn is stored as a code, not as the position in the box: on page 0, position 3 is
    // written as 4 and position 4 as 3, while position 1 stays 1. The third case has no text and
    // so expects no SearchFor line at all.
    const TCase Cases[] = {
        {0,
         QStringLiteral("milk"),
         3,
         QString(),
         {QStringLiteral("SearchFor=milk"), QStringLiteral("SearchIn=4")}},
        {0,
         QStringLiteral("tea"),
         4,
         QString(),
         {QStringLiteral("SearchFor=tea"), QStringLiteral("SearchIn=3")}},
        {0, QString(), 1, QString(), {QStringLiteral("SearchIn=1")}},
        {2,
         QStringLiteral("cat"),
         2,
         QStringLiteral("dog"),
         {QStringLiteral("SearchFor=cat"), QStringLiteral("SearchIn=2"), QStringLiteral("ReplaceTo=dog")}},
    };
    int n = 0;
    for (const TCase& C : Cases) {
        SCOPED_TRACE((C.SearchFor + QString::number(C.Page)).toStdString());
        TGlobalSearchFrm* F = Open();
        F->ResetQuery();
        F->ModulesCB->setCurrentIndex(F->ModulesCB->findData(int(TGlobalSearchFrm::smToDos)));
        // Setting the index from code does not emit activated, the signal for a user's pick, so
        // the handler is run by hand.
        F->ModulesCBChange();
        F->SearchPC->setCurrentIndex(C.Page);
        F->InclPrivateCB->setChecked(true);
        F->MatchCaseCB->setChecked(true);
        F->SearchForCB->setEditText(C.SearchFor);
        F->SearchInCB->setCurrentIndex(C.SearchIn);
        if (C.Page == 2) F->ReplaceToCB->setEditText(C.ReplaceTo);
        // The names run from q1 to q4, so no save meets an existing name and its overwrite
        // question.
        const QString Name = QStringLiteral("q") + QString::number(++n);
        Save(F, Name);
        TTemplate* T = Stored(Name);
        ASSERT_NE(T, nullptr);
        EXPECT_EQ(T->TemplateType(), ttSearch);
        EXPECT_FALSE(T->Default());
        // These six lines come first, in this order, whatever the page. InclDeleted and MatchWord
        // are not touched after the reset and so read 0.
        const QStringList Head{
            QStringLiteral("Modules=2"),     QStringLiteral("InclDeleted=0"),
            QStringLiteral("InclPrivate=1"), QStringLiteral("MatchWord=0"),
            QStringLiteral("MatchCase=1"),   QStringLiteral("SearchPage=") + QString::number(C.Page)};
        EXPECT_EQ(Lines(T->Text()), Lines(Head + C.Expected));

        // The window is moved away from the saved state before loading: page 1 belongs to none of
        // the cases, and both boxes that were ticked are cleared. The checks below can then pass
        // only if Load sets them.
        F->ResetQuery();
        F->SearchPC->setCurrentIndex(1);
        F->InclPrivateCB->setChecked(false);
        F->MatchCaseCB->setChecked(false);
        Load(F, Name);
        EXPECT_EQ(F->SearchPC->currentIndex(), C.Page);
        EXPECT_EQ(F->SelectedModule(), int(TGlobalSearchFrm::smToDos));
        EXPECT_TRUE(F->InclPrivateCB->isChecked());
        EXPECT_TRUE(F->MatchCaseCB->isChecked());
        EXPECT_FALSE(F->InclDeletedCB->isChecked());
        EXPECT_EQ(F->SearchForCB->currentText(), C.SearchFor);
        EXPECT_EQ(F->SearchInCB->currentIndex(), C.SearchIn);
        if (C.Page == 2) EXPECT_EQ(F->ReplaceToCB->currentText(), C.ReplaceTo);
        EXPECT_FALSE(F->TimeCB->isChecked()) << "no TimeField line, no time filter";
    }
}

// Covers one row for each sort of value editor plus a row without a field, then the same record
// once more after its category and account have gone.
TEST_F(GlobalSearchQueryTest, advancedRowsKeepTheirOrderFieldsOperatorsAndValues) {
    // A second category beside the one that is chosen, so that restoring the choice has to go by
    // id and not just take the only entry.
    const qint32 Home = NewCategory(QStringLiteral("Home"));
    const qint32 Away = NewCategory(QStringLiteral("Away"));
    TGlobalSearchFrm* F = Open();
    F->SearchPC->setCurrentIndex(1);
    F->InclPrivateCB->setChecked(false);
    F->MatchAnyRB->setChecked(true);
    // Rows: a text, a row without a field, a priority, a category, a date,
    // a size, an account, the notes' text.
    const int Kinds[] = {306, 0, 302, 303, 304, 709, 711, 599};
    // The window already has its first row, so only the other seven are inserted.
    for (int i = 1; i < int(std::size(Kinds)); ++i)
        F->InsertConditionRow(i);
    for (int i = 0; i < int(std::size(Kinds)); ++i)
        if (Kinds[i] != 0) SetField(F, i, Kinds[i]);
    // Points into the window's row list, so it is taken after the last insertion and fetched again
    // once Load has rebuilt the rows.
    QFrame* const* R = F->Rows().data();
    SetText(R[0], QStringLiteral("milk"));
    Cond(R[0])->setCurrentIndex(3);
    qobject_cast<QComboBox*>(Value(R[2]))->setCurrentIndex(1);
    Cond(R[2])->setCurrentIndex(1);
    auto* Cats = qobject_cast<QComboBox*>(Value(R[3]));
    // Entries carry their category object under ComboObjectRole. An entry without one yields null
    // and is passed over before the id is compared.
    for (int c = 0; c < Cats->count(); ++c)
        if (auto* Cat = Cats->itemData(c, ComboObjectRole).value<TCategory*>();
            Cat && Cat->idCategory() == Away)
            Cats->setCurrentIndex(c);
    qobject_cast<QDateEdit*>(Value(R[4]))->setDate(QDate(2024, 2, 29));
    Cond(R[4])->setCurrentIndex(2);
    qobject_cast<QSpinBox*>(Value(R[5]))->setValue(2048);
    auto* Accounts = qobject_cast<QComboBox*>(Value(R[6]));
    // Picked by the account id kept as the entry's data; the same id, not the position, goes into
    // the record.
    Accounts->setCurrentIndex(Accounts->findData(6));
    SetText(R[7], QStringLiteral("page"));
    Save(F, QStringLiteral("rows"));

    const QStringList Text = Stored(QStringLiteral("rows"))->Text();
    const QString Days = QueryDateTimeText(TDateTime::FromQDate(QDate(2024, 2, 29)));
    // Lines are numbered by row, and the row without a field leaves just Tag1=0, with neither
    // operator nor value. The priority is stored as a position, the category and the account as
    // ids, the date as a day number. Cond7=2 is the operator the notes' text field starts with, as
    // the test never sets it.
    const QStringList Expected{QStringLiteral("Modules=0"),
                               QStringLiteral("InclDeleted=0"),
                               QStringLiteral("InclPrivate=0"),
                               QStringLiteral("MatchWord=0"),
                               QStringLiteral("MatchCase=0"),
                               QStringLiteral("SearchPage=1"),
                               QStringLiteral("MatchAll=0"),
                               QStringLiteral("Tag0=306"),
                               QStringLiteral("Cond0=3"),
                               QStringLiteral("CondValue0=milk"),
                               QStringLiteral("Tag1=0"),
                               QStringLiteral("Tag2=302"),
                               QStringLiteral("Cond2=1"),
                               QStringLiteral("CondValue2=1"),
                               QStringLiteral("Tag3=303"),
                               QStringLiteral("Cond3=0"),
                               QStringLiteral("CondValue3=") + QString::number(Away),
                               QStringLiteral("Tag4=304"),
                               QStringLiteral("Cond4=2"),
                               QStringLiteral("CondValue4=") + Days,
                               QStringLiteral("Tag5=709"),
                               QStringLiteral("Cond5=0"),
                               QStringLiteral("CondValue5=2048"),
                               QStringLiteral("Tag6=711"),
                               QStringLiteral("Cond6=0"),
                               QStringLiteral("CondValue6=6"),
                               QStringLiteral("Tag7=599"),
                               QStringLiteral("Cond7=2"),
                               QStringLiteral("CondValue7=page")};
    EXPECT_EQ(Lines(Text), Lines(Expected));
    // The fixed number pins the stored form: days counted from 30 December 1899, which puts 29
    // February 2024 at 45351. Comparing with Days alone would also accept a changed encoding.
    EXPECT_EQ(Days, QStringLiteral("45351"));
    Q_UNUSED(Home);

    // An empty query on screen means Load is not held up by the warning about replacing it.
    F->ResetQuery();
    Load(F, QStringLiteral("rows"));
    EXPECT_EQ(F->SearchPC->currentIndex(), 1);
    EXPECT_TRUE(F->MatchAnyRB->isChecked());
    EXPECT_EQ(Lines(Fields(F)), Lines({"306", "302", "303", "304", "709", "711", "599"}))
        << "the row without a field is not rebuilt";
    // With the empty row gone, the stored rows 2 to 7 now sit at 1 to 6, so the indexes below are
    // one lower than those used for filling.
    R = F->Rows().data();
    EXPECT_EQ(qobject_cast<QLineEdit*>(Value(R[0]))->text(), QStringLiteral("milk"));
    EXPECT_EQ(Cond(R[0])->currentIndex(), 3);
    EXPECT_EQ(Position(R[1]), 1);
    EXPECT_EQ(Cond(R[1])->currentIndex(), 1);
    auto* Cat = qobject_cast<QComboBox*>(Value(R[2]))->currentData(ComboObjectRole).value<TCategory*>();
    ASSERT_NE(Cat, nullptr);
    EXPECT_EQ(Cat->idCategory(), Away);
    EXPECT_EQ(qobject_cast<QDateEdit*>(Value(R[3]))->date(), QDate(2024, 2, 29));
    EXPECT_EQ(Cond(R[3])->currentIndex(), 2);
    EXPECT_EQ(qobject_cast<QSpinBox*>(Value(R[4]))->value(), 2048);
    EXPECT_EQ(qobject_cast<QComboBox*>(Value(R[5]))->currentData().toLongLong(), 6);
    EXPECT_EQ(qobject_cast<QLineEdit*>(Value(R[6]))->text(), QStringLiteral("page"));
    // Only the last rebuilt row adds a row.
    for (size_t i = 0; i + 1 < F->Rows().size(); ++i)
        EXPECT_FALSE(F->Rows()[i]->findChild<QToolButton*>(QStringLiteral("AddCondBtn"))->isEnabled()) << i;
    // The loop above leaves out the last row, which has to be the one with the button enabled.
    EXPECT_TRUE(F->Rows().back()->findChild<QToolButton*>(QStringLiteral("AddCondBtn"))->isEnabled());

    // The category and the account are gone meanwhile: no category, the first account.
    TCategoryList Cs(*Main);
    Cs.Load(CategoryTypeBit(ctCategory));
    // The saved record is left alone and still names this id and account 6; only what they refer
    // to disappears before the next load.
    Cs.DeleteCategory(Away, false);
    Pick.List.pop_back();
    F->ResetQuery();
    Load(F, QStringLiteral("rows"));
    // Stops the test here if rows are missing, since the lines below index into them.
    ASSERT_EQ(F->Rows().size(), 7u);
    // Position 0 is the entry for no category, which is not the same as an empty selection (-1).
    EXPECT_EQ(Position(F->Rows()[2]), 0);
    EXPECT_EQ(qobject_cast<QComboBox*>(Value(F->Rows()[5]))->currentIndex(), 0);
    EXPECT_EQ(qobject_cast<QComboBox*>(Value(F->Rows()[5]))->currentData().toLongLong(), 5);
}

TEST_F(GlobalSearchQueryTest, theTimeFilterIsStoredOnlyWhenOn) {
    TGlobalSearchFrm* F = Open();
    F->TimeCB->setChecked(true);
    // setChecked emits toggled but not clicked, so the click handler is called directly.
    F->TimeCBClick();
    F->TimeFieldCB->setCurrentIndex(0);
    F->ToDTP->setDate(QDate(2025, 3, 10));
    F->FromDTP->setDate(QDate(2025, 3, 1));
    F->SearchForCB->setEditText(QStringLiteral("x"));
    Save(F, QStringLiteral("timed"));
    const QStringList Text = Stored(QStringLiteral("timed"))->Text();
    // The stored value is the position in the field box, and 0 is a valid one. It is the presence
    // of the line that turns the filter on when loading, not a value above zero.
    EXPECT_EQ(QueryValue(Text, QStringLiteral("TimeField")), QStringLiteral("0"));
    EXPECT_EQ(QueryValue(Text, QStringLiteral("TFDateFrom")),
              QueryDateTimeText(TDateTime::FromQDate(QDate(2025, 3, 1))));
    F->ResetQuery();
    EXPECT_FALSE(F->TimeCB->isChecked());
    // The warning before replacing the query on screen: OK.
    F->SearchForCB->setEditText(QStringLiteral("on screen"));
    // Stays in place to the end of the test: it answers the warning here and the overwrite
    // question of the second save below. Each answer is queued before the click that brings up its
    // prompt.
    TPromptAnswerer Answers;
    Answers.AnswerButton(IDOK);
    Load(F, QStringLiteral("timed"));
    EXPECT_TRUE(F->TimeCB->isChecked());
    EXPECT_TRUE(F->FromDTP->isEnabled());
    EXPECT_EQ(F->TimeFieldCB->currentIndex(), 0);
    EXPECT_EQ(F->FromDTP->date(), QDate(2025, 3, 1));
    EXPECT_EQ(F->ToDTP->date(), QDate(2025, 3, 10));
    EXPECT_EQ(F->SearchForCB->currentText(), QStringLiteral("x"));

    F->TimeCB->setChecked(false);
    F->TimeCBClick();
    Answers.AnswerButton(IDYES);
    Save(F, QStringLiteral("timed"));
    // TimeField, TFDateFrom and TFDateTo all begin with T. So would the Tag lines of the condition
    // rows, but this query is on page 0 and has none.
    for (const QString& Line : Stored(QStringLiteral("timed"))->Text())
        EXPECT_FALSE(Line.startsWith(u'T')) << Line.toStdString();
}

// Follows the stored queries through a new name, a repeated name answered with Yes and then with
// No, and a cancelled name, checking id and position on the way.
TEST_F(GlobalSearchQueryTest, namesAreProposedInTurnAndOverwrittenOnlyWithYes) {
    TGlobalSearchFrm* F = Open();
    EXPECT_FALSE(F->LoadQryBtn->isEnabled());
    F->SearchForCB->setEditText(QStringLiteral("first"));
    EXPECT_EQ(Save(F, GetLangStr(1982) + QStringLiteral(" 1")), GetLangStr(1982) + QStringLiteral(" 1"));
    EXPECT_TRUE(F->LoadQryBtn->isEnabled());
    // The first numbered name is now taken, so 2 is proposed, although it is then typed over with
    // another name.
    EXPECT_EQ(Save(F, QStringLiteral("Mine")), GetLangStr(1982) + QStringLiteral(" 2"));
    const qint32 ID = Stored(QStringLiteral("Mine"))->idTemplate();
    EXPECT_GE(ID, 100);
    // Positions count from 0 in the order of saving, so the second query has 1.
    EXPECT_EQ(Stored(QStringLiteral("Mine"))->Index(), 1);

    // Yes: the same query in its place with the new record.
    F->SearchForCB->setEditText(QStringLiteral("second"));
    {
        TPromptAnswerer Answers;
        Answers.AnswerButton(IDYES);
        Save(F, QStringLiteral("Mine"));
        // Exactly one question is expected; the size check also guards the access to the first
        // call.
        ASSERT_EQ(Answers.Calls().size(), 1);
        EXPECT_EQ(Answers.Calls()[0].Text, GetLangStr(8547));
    }
    TTemplate* Mine = Stored(QStringLiteral("Mine"));
    // An unchanged id and position show that the stored query was updated and not deleted and
    // added again.
    EXPECT_EQ(Mine->idTemplate(), ID);
    EXPECT_EQ(Mine->Index(), 1);
    EXPECT_EQ(QueryValue(Mine->Text(), QStringLiteral("SearchFor")), QStringLiteral("second"));

    // No: back to the name, and a new name makes a second query.
    {
        TPromptAnswerer Answers;
        Answers.AnswerButton(IDNO);
        auto Again = std::make_shared<bool>(false);
        auto First = Once<TInputTextDialog>([Again](TInputTextDialog* D) {
            D->TextEd->setText(QStringLiteral("Mine"));
            D->OKBtn->click();
            // The name dialog comes back with the name entered.
            *Again = true;
        });
        // The second name dialog gets its own step once the first is gone.
        auto Chain = std::make_shared<std::shared_ptr<bool>>();
        // The connection's context object. Declared before the timer, it is destroyed after it,
        // and the references captured below stay valid for as long as the timer can fire.
        QObject Guard;
        QTimer Poll;
        // SaveQryBtnClick blocks until both name dialogs are done, so the second step can only be
        // armed from the event loop running inside it. Arming both steps beforehand could let the
        // second act on the first dialog. The test on Chain makes sure it is armed once and not at
        // every tick.
        QObject::connect(&Poll, &QTimer::timeout, &Guard, [&, Chain] {
            if (*Again && !*Chain) {
                *Chain = Once<TInputTextDialog>([](TInputTextDialog* D) {
                    EXPECT_EQ(D->TextEd->text(), QStringLiteral("Mine"));
                    D->TextEd->setText(QStringLiteral("Yours"));
                    D->OKBtn->click();
                });
            }
        });
        Poll.start(5);
        F->SaveQryBtnClick();
        Poll.stop();
        // The first half says that the second step was armed, the other that it ran; the order
        // avoids reading through a null pointer.
        ASSERT_TRUE(*Chain && **Chain);
    }
    EXPECT_EQ(Stored(QStringLiteral("Mine"))->idTemplate(), ID);
    ASSERT_NE(Stored(QStringLiteral("Yours")), nullptr);
    EXPECT_EQ(Stored(QStringLiteral("Yours"))->Index(), 2);

    // Cancelling the name stores nothing.
    auto Cancelled = Once<TInputTextDialog>([](TInputTextDialog* D) { D->CancelBtn->click(); });
    F->SaveQryBtnClick();
    EXPECT_TRUE(*Cancelled);
    TTemplateList All(*Main);
    All.Load(ttSearch);
    // The numbered name, Mine and Yours; the cancelled save added no fourth.
    EXPECT_EQ(All.Count(), 3);
}

// Checks that a record does not depend on the locale it was written or read under, first through
// the conversion functions and then through a handwritten record loaded into the window.
TEST_F(GlobalSearchQueryTest, datesReadWithEitherSeparatorAndValuesStayOnOneLine) {
    // Written under a comma locale, read under a full-stop one and back.
    for (const QLocale::Language Lang : {QLocale::German, QLocale::English}) {
        SCOPED_TRACE(int(Lang));
        const QLocale L(Lang, Lang == QLocale::German ? QLocale::Germany : QLocale::UnitedStates);
        // Both the Qt default locale and the program's own formats are switched, so neither can
        // hide a conversion that follows the other.
        QLocale::setDefault(L);
        SetFormatSettings(TFormatSettings::FromLocale(L));
        // The text has a full stop under either locale; only reading accepts the comma too.
        EXPECT_EQ(QueryDateTimeText(TDateTime(45351.5)), QStringLiteral("45351.5"));
        EXPECT_DOUBLE_EQ(QueryDateTime(QStringLiteral("45351,5")).Value(), 45351.5);
        EXPECT_DOUBLE_EQ(QueryDateTime(QStringLiteral("45351.5")).Value(), 45351.5);
        EXPECT_DOUBLE_EQ(QueryDateTime(QStringLiteral("soon")).Value(), 0.0);

        TTemplateList List(*Main);
        List.Load(ttSearch);
        const QString Name = QStringLiteral("from ") + QString::number(int(Lang));
        TTemplate* T = List.FindTemplate(Name, true);
        T->SetTemplateType(ttSearch);
        // The keys vary in case, one key is unknown, and the two dates use different separators.
        // 45351,25 is 06:00 on 29 February 2024 and 45353.75 is 18:00 on 2 March.
        T->SetText({QStringLiteral("modules=0"), QStringLiteral("SEARCHPAGE=0"),
                    QStringLiteral("TimeField=1"), QStringLiteral("TFDateFrom=45351,25"),
                    QStringLiteral("TFDateTo=45353.75"), QStringLiteral("Unknown=7"),
                    QStringLiteral("SearchIn=x")});
        T->Store(false);
        TGlobalSearchFrm* F = Open();
        F->ResetQuery();
        Load(F, Name);
        EXPECT_TRUE(F->TimeCB->isChecked());
        EXPECT_EQ(F->TimeFieldCB->currentIndex(), 1);
        EXPECT_EQ(F->FromDTP->date(), QDate(2024, 2, 29));
        // The time of day is cut off, not rounded: 45353.75 stays on day 45353 and does not become
        // 3 March.
        EXPECT_EQ(F->ToDTP->date(), QDate(2024, 3, 2));
        EXPECT_EQ(F->SearchInCB->currentIndex(), 0) << "an unreadable number reads as 0";
    }
    // A pasted text with line breaks stays one value.
    TGlobalSearchFrm* F = Open();
    F->ResetQuery();
    // If the breaks were kept, the pasted text would add Modules and InclDeleted lines of its own
    // to the record.
    F->SearchForCB->setEditText(QStringLiteral("x\r\nModules=3\nInclDeleted=1"));
    Save(F, QStringLiteral("breaks"));
    const QStringList Text = Stored(QStringLiteral("breaks"))->Text();
    EXPECT_EQ(QueryValue(Text, QStringLiteral("Modules")), QStringLiteral("0"));
    // Each break character turns into one space, so the CR LF pair leaves two and the single LF
    // leaves one.
    EXPECT_EQ(QueryValue(Text, QStringLiteral("SearchFor")), QStringLiteral("x  Modules=3 InclDeleted=1"));
    // The six common lines plus SearchFor and SearchIn, with nothing split off from the pasted
    // text.
    EXPECT_EQ(Text.size(), 8);
}

// A handwritten record with a fault at each level: the module, the field of a row, a value and the
// numbering of the rows.
TEST_F(GlobalSearchQueryTest, unknownModulesAndFieldsAndTagGapsLoadWhatTheyCan) {
    TTemplateList List(*Main);
    TTemplate* T = List.FindTemplate(QStringLiteral("old"), true);
    T->SetTemplateType(ttSearch);
    // Row 0 has a field without a menu entry and is passed over, rows 1 and 2 are built, and the
    // missing Tag3 ends the reading, so Tag4 is never reached.
    T->SetText({QStringLiteral("Modules=42"), QStringLiteral("SearchPage=1"), QStringLiteral("MatchAll=1"),
                QStringLiteral("Tag0=99999"), QStringLiteral("Tag1=306"), QStringLiteral("CondValue1=a"),
                QStringLiteral("Tag2=202"), QStringLiteral("CondValue2=77"), QStringLiteral("Tag4=506")});
    T->Store(false);
    TGlobalSearchFrm* F = Open();
    Load(F, QStringLiteral("old"));
    EXPECT_EQ(F->SelectedModule(), 0) << "an unknown module leaves all modules";
    EXPECT_TRUE(F->MatchAllRB->isChecked());
    EXPECT_EQ(Lines(Fields(F)), Lines({"306", "202"})) << "no menu entry: skipped; the gap ends the rows";
    EXPECT_EQ(Position(F->Rows()[1]), -1) << "a position beyond the list selects nothing";
}

// Goes through the load dialog's list, the warning, and deleting down to the last query, with a
// query on screen that has to survive all of it.
TEST_F(GlobalSearchQueryTest, theDialogListsByPositionAndClosesWithTheLastOne) {
    TGlobalSearchFrm* F = Open();
    TTemplateList List(*Main);
    for (const char* N : {"b", "a", "c"}) {
        TTemplate* T = List.FindTemplate(QLatin1String(N), true);
        T->SetTemplateType(ttSearch);
        T->SetText({QStringLiteral("SearchFor=") + QLatin1String(N)});
    }
    // Created as b, a, c at positions 0, 1, 2. Swapping the outer two gives c, a, b, which is
    // neither the order of creation nor the alphabet, so the list below can only come from the
    // positions.
    List.Get(0)->SetIndex(2);
    List.Get(2)->SetIndex(0);
    List.Store(false);
    // These queries were written straight to the database, past the window, so the button has to
    // be told to look again.
    F->UpdateLoadQryBtn();
    EXPECT_TRUE(F->LoadQryBtn->isEnabled());

    // On screen a query: Cancel on the warning keeps it.
    F->SearchForCB->setEditText(QStringLiteral("mine"));
    {
        TPromptAnswerer Answers;
        Answers.AnswerButton(IDCANCEL);
        // Load also expects the list dialog to have been used, so the warning comes after a query
        // has been chosen and not before the dialog opens.
        Load(F, QStringLiteral("a"));
        ASSERT_EQ(Answers.Calls().size(), 1);
        EXPECT_EQ(Answers.Calls()[0].Text, GetLangStr(8525));
    }
    EXPECT_EQ(F->SearchForCB->currentText(), QStringLiteral("mine"));

    auto Listed = std::make_shared<QStringList>();
    auto Deleting = Once<TLoadQueryDialog>([Listed](TLoadQueryDialog* D) {
        for (int i = 0; i < D->NameCB->count(); ++i)
            *Listed << D->NameCB->itemText(i);
        EXPECT_EQ(D->windowTitle(), GetLangStr(8555));
        EXPECT_EQ(D->NameCB->currentIndex(), 0);
        EXPECT_TRUE(D->OKBtn->isEnabled());
        EXPECT_TRUE(D->DeleteBtn->isEnabled());
        TPromptAnswerer Answers;
        // Answers are queued ahead of each click because the question is modal inside it. No must
        // leave all three entries.
        Answers.AnswerButton(IDNO);
        D->DeleteBtn->click();
        EXPECT_EQ(D->NameCB->count(), 3) << "No keeps it";
        Answers.AnswerButton(IDYES);
        // Deleting the last of three entries (b) has to move the selection to the new last one, at
        // position 1.
        D->NameCB->setCurrentIndex(2);
        D->DeleteBtn->click();
        EXPECT_EQ(D->NameCB->currentIndex(), 1) << "the last one now";
        // Two answers for the two deletions that follow: a goes first and the dialog stays open,
        // then c goes and the dialog closes itself.
        Answers.AnswerButton(IDYES);
        Answers.AnswerButton(IDYES);
        D->DeleteBtn->click();
        EXPECT_TRUE(D->isVisible());
        D->DeleteBtn->click();
        EXPECT_FALSE(D->isVisible()) << "closed with the last query";
    });
    F->LoadQryBtnClick();
    EXPECT_TRUE(*Deleting);
    EXPECT_EQ(Lines(*Listed), Lines({"c", "a", "b"}));
    // The window notices by itself that no query is left; UpdateLoadQryBtn is not called again
    // here.
    EXPECT_FALSE(F->LoadQryBtn->isEnabled());
    EXPECT_EQ(F->SearchForCB->currentText(), QStringLiteral("mine")) << "cancelled: nothing loaded";
    // Read back with a new list, which shows that the deletions reached the database and not just
    // the dialog.
    TTemplateList After(*Main);
    After.Load(ttSearch);
    EXPECT_EQ(After.Count(), 0);
}

} // namespace
