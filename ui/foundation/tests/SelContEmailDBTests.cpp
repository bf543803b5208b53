// The contact e-mail picker on the program database: incoming and outgoing
// address texts (quoted names, the stop at an empty item), adding and
// removing, rows per e-mail field with the search, groups and collected
// addresses, the pop-up menu's entries, deleting, and lists far beyond the
// sizes a packed row number could hold.
#include "core/db/DB.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/utils/LangText.h"
#include "core/utils/MailHeaders.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/MessageBoxes.h"
#include "ui/foundation/pickers/EditContactModal.h"
#include "ui/foundation/pickers/SelContEmailDlg.h"
#include "ui/foundation/pickers/SelContEmailRows.h"
#include "ui/foundation/tests/FormsDBFixture.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/foundation/widgets/Edits.h"

#include <QAction>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QImage>
#include <QAbstractItemDelegate>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

using vexauitest::Once;

// Two enabled fields of the shipped definitions that the tests fill with
// addresses.
constexpr qint32 SelContMail1 = 61;
constexpr qint32 SelContMail2 = 62;

class SelContEmailDBTest : public vexauitest::FormsDBTest {
protected:
    static void SetUpTestSuite() {
        FormsDBTest::SetUpTestSuite();
        InstallUserPrompts();
    }
    void SetUp() override {
        FormsDBTest::SetUp();
        SetLangTexts({{201, QStringLiteral("All|Contacts and groups|Collected addresses")}});
    }
    void TearDown() override {
        SetEditContactModalHook({});
        FormsDBTest::TearDown();
    }
    qint64 NewContact(const QString& First, const QString& Last, const QString& Mail1, const QString& Mail2 = {},
                      bool Collected = false) {
        TContactList list(*Main, false, Collected);
        TContact* c = list.AddNew();
        if (!First.isEmpty()) c->SetFieldByID(1, First);
        if (!Last.isEmpty()) c->SetFieldByID(2, Last);
        if (!Mail1.isEmpty()) c->SetFieldByID(SelContMail1, Mail1);
        if (!Mail2.isEmpty()) c->SetFieldByID(SelContMail2, Mail2);
        c->Store(false);
        return c->idItem();
    }
    qint64 NewGroup(const QString& Name, const QList<qint64>& Members) {
        TContactList list(*Main, true);
        auto* g = static_cast<TContactGroup*>(list.AddNew());
        g->SetFieldByID(80, Name);
        for (const qint64 m : Members)
            g->AddContact(QString::number(m));
        g->Store(false);
        return g->idItem();
    }
    // The rows' cells as "name | address".
    static QStringList RowTexts(TSelContEmailDialog& d) {
        QStringList rows;
        TSelContEmailModel& m = d.Model();
        for (int r = 0; r < m.rowCount(); ++r)
            rows << m.index(r, 0).data().toString() + QStringLiteral(" | ") + m.index(r, 1).data().toString();
        return rows;
    }
    static QStringList Entries(const QListWidget* List) {
        QStringList out;
        for (int i = 0; i < List->count(); ++i)
            out << List->item(i)->text();
        return out;
    }
    static void SelectRows(TSelContEmailDialog& d, const QList<int>& Rows) {
        QItemSelectionModel* s = d.ContactsVT->selectionModel();
        s->clearSelection();
        for (const int r : Rows)
            s->select(d.Model().index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    static int RowOf(TSelContEmailDialog& d, const QString& Text) {
        return int(RowTexts(d).indexOf(Text));
    }
};

TEST_F(SelContEmailDBTest, incomingTextStopsAtTheFirstEmptyItemAndQuotedNamesRoundTrip) {
    struct Case {
        QString In;
        QStringList Entries;
    };
    const Case cases[] = {
        {QStringLiteral("Ann <ann@example.org>, , bob@example.org"), {QStringLiteral("Ann <ann@example.org>")}},
        {QStringLiteral("\"Smith, John\" <j@example.org>, bob@example.org"),
         {QStringLiteral("\"Smith, John\" <j@example.org>"), QStringLiteral("bob@example.org")}},
        {QStringLiteral("\"O\\\"Neil\" <o@example.org>"), {QStringLiteral("\"O\\\"Neil\" <o@example.org>")}},
        {QStringLiteral("  "), {}},
        {QStringLiteral("Just a name, c@example.org"), {QStringLiteral("Just a name"), QStringLiteral("c@example.org")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelContSplitAddresses(c.In), c.Entries) << c.In.toStdString();

    QString to = QStringLiteral("\"Smith, John\" <j@example.org>, bob@example.org");
    QString cc = QStringLiteral("Ann <ann@example.org>,, x@example.org");
    QString bcc;
    Once<TSelContEmailDialog>([](TSelContEmailDialog* d) { d->OKBtn->click(); });
    ASSERT_TRUE(SelectContactEmails(nullptr, to, cc, bcc, false));
    EXPECT_EQ(to, QStringLiteral("\"Smith, John\" <j@example.org>, bob@example.org"));
    EXPECT_EQ(cc, QStringLiteral("Ann <ann@example.org>"));
    const TEMailAddressList back = ParseEMailAddressList(to);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0], (TEMailAddressItem{QStringLiteral("Smith, John"), QStringLiteral("j@example.org")}));
}

TEST_F(SelContEmailDBTest, participantsModeHandsBackCcAndBccUnchangedAndCancelChangesNothing) {
    QString to = QStringLiteral("a@example.org"), cc = QStringLiteral("c , ,d"), bcc = QStringLiteral("zz");
    Once<TSelContEmailDialog>([](TSelContEmailDialog* d) {
        EXPECT_FALSE(d->CcLB->isVisible());
        EXPECT_FALSE(d->SelBccBtn->isVisible());
        new QListWidgetItem(QStringLiteral("b@example.org"), d->ToLB);
        d->OKBtn->click();
    });
    ASSERT_TRUE(SelectContactEmails(nullptr, to, cc, bcc, true));
    EXPECT_EQ(to, QStringLiteral("a@example.org, b@example.org"));
    EXPECT_EQ(cc, QStringLiteral("c , ,d"));
    EXPECT_EQ(bcc, QStringLiteral("zz"));
    Once<TSelContEmailDialog>([](TSelContEmailDialog* d) {
        d->ToLB->clear();
        d->CancelBtn->click();
    });
    EXPECT_FALSE(SelectContactEmails(nullptr, to, cc, bcc, false));
    EXPECT_EQ(to, QStringLiteral("a@example.org, b@example.org"));
}

TEST_F(SelContEmailDBTest, addsNamesAsPhrasesBareAddressesAndSelectsAnEqualEntry) {
    NewContact(QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("ann@example.org"));
    NewContact(QString(), QString(), QStringLiteral("noname@example.org"));
    NewContact(QStringLiteral("John"), QStringLiteral("Smith, Jr."), QStringLiteral("js@example.org"));
    TSelContEmailDialog d(nullptr, *Main, false);
    d.FillContacts(true);
    ASSERT_EQ(d.Model().rowCount(), 3) << RowTexts(d).join(u';').toStdString();
    for (int r = 0; r < 3; ++r) {
        SelectRows(d, {r});
        d.SelBtnClick(2);
    }
    QStringList cc = Entries(d.CcLB);
    cc.sort();
    const QString ann = d.Model().index(RowOf(d, QStringLiteral("Ann Lee | ann@example.org")), 0).data().toString();
    EXPECT_EQ(ann, QStringLiteral("Ann Lee"));
    EXPECT_TRUE(cc.contains(QStringLiteral("Ann Lee <ann@example.org>"))) << cc.join(u';').toStdString();
    EXPECT_TRUE(cc.contains(QStringLiteral("noname@example.org"))) << cc.join(u';').toStdString();
    bool quoted = false;
    for (const QString& e : cc)
        quoted = quoted || (e.startsWith(u'"') && e.contains(QStringLiteral("Smith, Jr.")) &&
                            e.endsWith(QStringLiteral("\" <js@example.org>")));
    EXPECT_TRUE(quoted) << cc.join(u';').toStdString();

    // The same address once more (another case) selects the entry already there.
    d.CcLB->clearSelection();
    d.AddAddress(d.CcLB, QStringLiteral("ann lee"), QStringLiteral("ANN@example.org"));
    EXPECT_EQ(d.CcLB->count(), 3);
    ASSERT_EQ(d.CcLB->selectedItems().size(), 1);
    EXPECT_EQ(d.CcLB->selectedItems()[0]->text(), QStringLiteral("Ann Lee <ann@example.org>"));
    EXPECT_EQ(d.ToLB->count(), 0);
    EXPECT_EQ(d.BccLB->count(), 0);

    // Removing acts on the selected entries of the list of the tag only.
    d.UnselBtnClick(1);
    EXPECT_EQ(d.CcLB->count(), 3);
    d.UnselBtnClick(2);
    EXPECT_EQ(d.CcLB->count(), 2);
}

TEST_F(SelContEmailDBTest, twoAddressFieldsGiveTwoRowsAndTheSearchKeepsOnlyTheMatchingAddress) {
    NewContact(QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("work@alpha.org"),
               QStringLiteral("home@beta.org"));
    NewContact(QStringLiteral("Bob"), QStringLiteral("Ray"), QStringLiteral("bob@gamma.org"));
    TSelContEmailDialog d(nullptr, *Main, false);
    d.FillContacts(true);
    EXPECT_EQ(RowTexts(d).size(), 3);
    struct Case {
        QString Search;
        QStringList Rows;
    };
    const Case cases[] = {
        {QStringLiteral("alpha"), {QStringLiteral("Ann Lee | work@alpha.org")}},
        {QStringLiteral("BETA"), {QStringLiteral("Ann Lee | home@beta.org")}},
        {QStringLiteral("lee"), {QStringLiteral("Ann Lee | work@alpha.org"), QStringLiteral("Ann Lee | home@beta.org")}},
        {QStringLiteral("nobody"), {}},
    };
    for (const Case& c : cases) {
        d.FindEd->setText(c.Search);
        EXPECT_EQ(RowTexts(d), c.Rows) << c.Search.toStdString();
    }
    d.FindEd->setText(QStringLiteral("lee"));
    EXPECT_TRUE(d.ContactsVT->selectionModel()->isRowSelected(0, QModelIndex())) << "the first row is selected";
}

TEST_F(SelContEmailDBTest, aGroupShowsItsRowsAndMembersAndCollectedAddressesOnlyFirstAndLastEntry) {
    const qint64 ann = NewContact(QStringLiteral("Ann"), QString(), QStringLiteral("ann@example.org"));
    NewContact(QStringLiteral("Bob"), QString(), QStringLiteral("bob@example.org"));
    NewGroup(QStringLiteral("Team"), {ann, 987654321});
    NewContact(QStringLiteral("col@example.org"), QString(), QStringLiteral("col@example.org"), {}, true);
    TSelContEmailDialog d(nullptr, *Main, false);
    d.FillContacts(true);
    ASSERT_EQ(d.AddrBookCB->count(), 4);
    EXPECT_EQ(d.AddrBookCB->itemText(2).trimmed(), QStringLiteral("Team"));
    EXPECT_TRUE(d.AddrBookCB->itemText(2).startsWith(QStringLiteral("    ")));
    const QStringList all = RowTexts(d);
    EXPECT_EQ(all.size(), 4) << all.join(u';').toStdString(); // group, two contacts, collected
    EXPECT_TRUE(all.contains(QStringLiteral("col@example.org | col@example.org")));
    EXPECT_EQ(d.Model().Row(0).Kind, TSelContRowKind::Group);
    EXPECT_TRUE(d.Model().index(0, 0).data(Qt::FontRole).value<QFont>().bold());

    d.AddrBookCB->setCurrentIndex(1);
    d.FillContacts(false);
    EXPECT_FALSE(RowTexts(d).contains(QStringLiteral("col@example.org | col@example.org")));
    EXPECT_EQ(RowTexts(d).size(), 3);

    d.AddrBookCB->setCurrentIndex(2);
    d.FillContacts(false);
    const QStringList team = RowTexts(d);
    ASSERT_EQ(team.size(), 2) << team.join(u';').toStdString();
    EXPECT_EQ(team[1], QStringLiteral("Ann | ann@example.org"));

    d.AddrBookCB->setCurrentIndex(3);
    d.FillContacts(false);
    EXPECT_EQ(RowTexts(d), QStringList{QStringLiteral("col@example.org | col@example.org")})
        << "the second field's same address adds no row";

    // A full reload keeps the chosen entry.
    d.FillContacts(true);
    EXPECT_EQ(d.AddrBookCB->currentIndex(), 3);
}

TEST_F(SelContEmailDBTest, aGroupOverTwoFieldsGivesARowPerFieldAddingItsMembersSorted) {
    const qint64 zed = NewContact(QStringLiteral("Zed"), QString(), QStringLiteral("zed@one.org"));
    const qint64 amy = NewContact(QStringLiteral("Amy"), QString(), QStringLiteral("amy@one.org"),
                                  QStringLiteral("amy@two.org"));
    const qint64 bea = NewContact(QStringLiteral("Bea"), QString(), QString(), QStringLiteral("bea@two.org"));
    NewGroup(QStringLiteral("Club"), {zed, amy, bea});
    TSelContEmailDialog d(nullptr, *Main, false);
    d.FillContacts(true);
    TSelContEmailModel& m = d.Model();
    ASSERT_GE(m.rowCount(), 2);
    ASSERT_EQ(m.Row(0).Kind, TSelContRowKind::Group);
    ASSERT_EQ(m.Row(1).Kind, TSelContRowKind::Group);
    ASSERT_EQ(m.GroupEmailFields().size(), 2u);
    TContactFieldList& fields = m.Contacts().Fields();
    EXPECT_EQ(m.index(0, 1).data().toString(), fields.Get(fields.IndexOfField(SelContMail1, true))->GetName());
    EXPECT_EQ(m.index(1, 1).data().toString(), fields.Get(fields.IndexOfField(SelContMail2, true))->GetName());
    EXPECT_LT(m.Row(0).Field, m.Row(1).Field);

    SelectRows(d, {0});
    d.SelBtnClick(1);
    EXPECT_EQ(Entries(d.ToLB), (QStringList{QStringLiteral("Amy <amy@one.org>"), QStringLiteral("Zed <zed@one.org>")}));
    SelectRows(d, {1});
    d.SelBtnClick(3);
    EXPECT_EQ(Entries(d.BccLB), (QStringList{QStringLiteral("Amy <amy@two.org>"), QStringLiteral("Bea <bea@two.org>")}));
    EXPECT_TRUE(d.ToLB->selectedItems().isEmpty()) << "adding clears the other lists' selection";
}

TEST_F(SelContEmailDBTest, rowsPastSixtyFiveThousandCollectedAddressesKeepTheirOwnItem) {
    NewContact(QStringLiteral("Ann"), QString(), QStringLiteral("ann@example.org"));
    TSelContEmailDialog d(nullptr, *Main, false);
    d.FillContacts(true);
    TContactList& collected = d.Model().Collected();
    constexpr int count = 70000;
    for (int i = 0; i < count; ++i) {
        TContact* c = collected.AddNew();
        const QString address = QStringLiteral("c%1@example.org").arg(i);
        c->SetFieldByID(1, QStringLiteral("Person %1").arg(i));
        c->SetFieldByID(SelContMail1, address);
    }
    d.Model().ValuesChanged();
    d.AddrBookCB->setCurrentIndex(d.AddrBookCB->count() - 1);
    d.FillContacts(false);
    ASSERT_EQ(d.Model().rowCount(), count);
    for (const int r : {65535, 65536, 65537, 69999}) {
        const TSelContRow& row = d.Model().Row(r);
        EXPECT_EQ(row.Kind, TSelContRowKind::Collected);
        EXPECT_EQ(row.Item, r);
        EXPECT_EQ(d.Model().RowAddress(row), QStringLiteral("c%1@example.org").arg(r));
    }
    SelectRows(d, {65536});
    d.SelBtnClick(1);
    EXPECT_EQ(Entries(d.ToLB), QStringList{QStringLiteral("Person 65536 <c65536@example.org>")});
}

TEST_F(SelContEmailDBTest, menuEntriesFollowTheEditorHookAndDeleteAsksAndRespectsReadOnly) {
    const qint64 ann = NewContact(QStringLiteral("Ann"), QString(), QStringLiteral("ann@example.org"));
    NewContact(QStringLiteral("Bob"), QString(), QStringLiteral("bob@example.org"));
    TSelContEmailDialog d(nullptr, *Main, false);
    d.FillContacts(true);
    d.ContactPMPopup();
    EXPECT_FALSE(d.AddMI->isEnabled());
    EXPECT_FALSE(d.EditMI->isEnabled());
    EXPECT_TRUE(d.DeleteMI->isEnabled());
    EXPECT_TRUE(d.SelectAllMI->isEnabled());

    QList<qint64> edited;
    SetEditContactModalHook([&](TDB&, qint64 ID, bool Collected) {
        EXPECT_FALSE(Collected);
        edited << ID;
        return true;
    });
    d.ContactPMPopup();
    EXPECT_TRUE(d.AddMI->isEnabled());
    EXPECT_TRUE(d.EditMI->isEnabled());
    const int annRow = RowOf(d, QStringLiteral("Ann | ann@example.org"));
    d.ContactsVT->setCurrentIndex(d.Model().index(annRow, 0));
    d.EditMIClick();
    d.AddMIClick();
    EXPECT_EQ(edited, (QList<qint64>{ann, 0}));

    d.SelectAllMIClick();
    EXPECT_EQ(d.ContactsVT->selectionModel()->selectedRows().size(), 2);

    // A read-only item: the warning, nothing deleted.
    d.ContactsVT->setCurrentIndex(d.Model().index(RowOf(d, QStringLiteral("Ann | ann@example.org")), 0));
    d.Model().RowItem(d.Model().Row(d.ContactsVT->currentIndex().row()))->SetStatusReadOnly(true);
    QString warned;
    auto handled = Once<QMessageBox>([&](QMessageBox* box) {
        warned = box->text();
        box->accept();
    });
    SetLangTexts({{201, QStringLiteral("All|Contacts and groups|Collected addresses")},
                  {215, QStringLiteral("read only")},
                  {203, QStringLiteral("delete contact?")}});
    d.DeleteMIClick();
    EXPECT_TRUE(*handled);
    EXPECT_EQ(warned, QStringLiteral("read only"));
    EXPECT_EQ(d.Model().rowCount(), 2);

    // No keeps the contact, Yes deletes it.
    const int bobRow = RowOf(d, QStringLiteral("Bob | bob@example.org"));
    d.ContactsVT->setCurrentIndex(d.Model().index(bobRow, 0));
    handled = Once<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
    d.DeleteMIClick();
    EXPECT_TRUE(*handled);
    EXPECT_EQ(d.Model().rowCount(), 2);
    handled = Once<QMessageBox>([&](QMessageBox* box) {
        warned = box->text();
        box->button(QMessageBox::Yes)->click();
    });
    d.DeleteMIClick();
    EXPECT_TRUE(*handled);
    EXPECT_EQ(warned, QStringLiteral("delete contact?"));
    EXPECT_EQ(RowTexts(d), QStringList{QStringLiteral("Ann | ann@example.org")});
}

TEST_F(SelContEmailDBTest, splitterKeepsBothPanelsAtLeastOneHundredAndBoundsAreWrittenBack) {
    TSelContEmailDialog d(nullptr, *Main, false);
    UIValues::WindowRects::MailSelContRect = QRect(50, 60, 700, 500);
    UIValues::WindowRects::MailSelContWidth = 320;
    d.LoadBounds();
    d.show();
    EXPECT_FALSE(d.Splitter1CanResize(99));
    EXPECT_FALSE(d.Splitter1CanResize(d.Splitter1->width() - 99));
    EXPECT_TRUE(d.Splitter1CanResize(300));
    EXPECT_EQ(d.minimumWidth(), 510);
    EXPECT_TRUE(d.Splitter1CanResize(480));
    EXPECT_EQ(d.minimumWidth(), 580);
    d.StoreBounds();
    EXPECT_EQ(UIValues::WindowRects::MailSelContRect.Get().size(), d.geometry().size());
    EXPECT_EQ(UIValues::WindowRects::MailSelContWidth.Get(), d.ContactPanel->width());
    UIValues::WindowRects::MailSelContRect.Reset();
    UIValues::WindowRects::MailSelContWidth.Reset();
}

TEST_F(SelContEmailDBTest, rowsAreDrawnWithTheSelectionColourOfAnUnfocusedTreeAndGroupCellsKeepTheWindowColour) {
    const qint64 ann = NewContact(QStringLiteral("Ann"), QString(), QStringLiteral("ann@example.org"));
    NewGroup(QStringLiteral("Team"), {ann});
    TSelContEmailDialog d(nullptr, *Main, false);
    d.FillContacts(true);
    ASSERT_EQ(d.Model().Row(0).Kind, TSelContRowKind::Group);
    QPalette palette;
    palette.setColor(QPalette::Active, QPalette::Base, QColor(255, 0, 0));
    palette.setColor(QPalette::Active, QPalette::Highlight, QColor(0, 255, 0));
    palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0, 0, 255));
    const auto background = [&](int Row, int Column, bool Selected) {
        QImage image(120, 20, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.palette = palette;
        option.font = d.font();
        option.state = QStyle::State_Enabled | (Selected ? QStyle::State_Selected : QStyle::State_None);
        d.ContactsVT->itemDelegate()->paint(&painter, option, d.Model().index(Row, Column));
        painter.end();
        return QColor(image.pixel(1, 1));
    };
    d.ContactsVT->setCurrentIndex(d.Model().index(0, 1));
    EXPECT_EQ(background(1, 0, false), QColor(255, 0, 0));
    EXPECT_EQ(background(1, 0, true), QColor(0, 0, 255)) << "the tree has no focus";
    EXPECT_EQ(background(0, 0, true), QColor(0, 0, 255));
    EXPECT_EQ(background(0, 1, true), QColor(255, 0, 0)) << "the focused cell of a selected group row";
    EXPECT_EQ(d.ContactsVT->itemDelegate()->sizeHint(QStyleOptionViewItem(), d.Model().index(0, 0)).height(),
              QFontMetrics(d.font()).boundingRect(QStringLiteral("0")).height() + 5);
}

} // namespace
