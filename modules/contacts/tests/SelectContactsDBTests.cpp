#include "modules/contacts/SelectContacts.h"

#include "core/items/tests/ItemDBFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class SelectContactsTest : public vexatest::ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        SetLangTexts({{10, QStringLiteral("OK")},
                      {11, QStringLiteral("Cancel")},
                      {207, QStringLiteral("Collected addresses")},
                      {237, QStringLiteral("My contacts")},
                      {220, QStringLiteral("Groups")}});
        Ann = InsertContact(QStringLiteral("Ann"));
        Bob = InsertContact(QStringLiteral("Bob"));
        Cid = InsertContact(QStringLiteral("Cid"));
        Nameless = InsertContact(QString());
        Gone = InsertContact(QStringLiteral("Gone"), 1);
        Collected = InsertContact(QStringLiteral("zed@example.org"), 0, true);
        Work = InsertGroup(QStringLiteral("Work"), 0);
        Friends = InsertGroup(QStringLiteral("Friends"), 0);
        Close = InsertGroup(QStringLiteral("Close"), Friends);
        Member(Friends, Bob);
        Member(Close, Cid);
    }
    qint64 InsertContact(const QString& name, int status = 0, bool collected = false) {
        const qint64 id = NewItemID(itContact);
        Exec(QStringLiteral("insert into ContactEditView (idContact, idAccount, ReadAccess, WriteAccess, Subject, "
                            "Status, CollAdr, Created, LastChanged) values (%1, 1, -1, -1, '%2', %3, %4, "
                            "current_timestamp, current_timestamp)")
                 .arg(id)
                 .arg(name)
                 .arg(status)
                 .arg(collected ? 1 : 0));
        return id;
    }
    qint64 InsertGroup(const QString& name, qint64 parent) {
        const qint64 id = NewItemID(itContGroup);
        Exec(QStringLiteral("insert into GroupEditView (idContact, idAccount, ReadAccess, WriteAccess, Subject, "
                            "idParent) values (%1, 1, -1, -1, '%2', %3)")
                 .arg(id)
                 .arg(name)
                 .arg(parent));
        return id;
    }
    void Member(qint64 group, qint64 contact) {
        Exec(QStringLiteral("insert into Assignees (idTask, idContact) values (%1, %2)").arg(group).arg(contact));
    }
    static QStringList Listed(const TSelContDialog& dialog) {
        QStringList names;
        for (int i = 0; i < dialog.ContactsLB->count(); ++i) {
            const QListWidgetItem* item = dialog.ContactsLB->item(i);
            names << item->text() + (item->checkState() == Qt::Checked ? QStringLiteral("+") : QString());
        }
        return names;
    }
    static QString S(qint64 id) { return QString::number(id); }

    qint64 Ann = 0, Bob = 0, Cid = 0, Nameless = 0, Gone = 0, Collected = 0;
    qint64 Work = 0, Friends = 0, Close = 0;
};

TEST_F(SelectContactsTest, theGroupChoiceListsAllContactsTheGroupsByLevelAndTheCollectedAddressesWhenOffered) {
    for (const bool offered : {false, true}) {
        SCOPED_TRACE(offered);
        TSelContDialog dialog(nullptr, *DB, offered);
        QStringList entries;
        for (int i = 0; i < dialog.GroupCB->count(); ++i)
            entries << dialog.GroupCB->itemText(i);
        QStringList expected{QStringLiteral("My contacts"), QStringLiteral("    Friends"),
                             QStringLiteral("        Close"), QStringLiteral("    Work")};
        if (offered) expected << QStringLiteral("Collected addresses");
        EXPECT_EQ(entries, expected);
        EXPECT_EQ(dialog.GroupCB->currentIndex(), 0);
    }
}

TEST_F(SelectContactsTest, givenContactsComeTickedAndTicksSurviveAChangeOfGroup) {
    TSelContDialog dialog(nullptr, *DB, true);
    // A deleted contact and a repeat in the given list.
    dialog.SetChosen({S(Cid), S(Gone), S(Cid), S(Ann)});
    // Named, not deleted, not collected contacts by name.
    EXPECT_EQ(Listed(dialog), (QStringList{"Ann+", "Bob", "Cid+"}));

    dialog.GroupCB->setCurrentIndex(1); // Friends
    EXPECT_EQ(Listed(dialog), (QStringList{"Bob"}));
    dialog.ContactsLB->item(0)->setCheckState(Qt::Checked);
    dialog.GroupCB->setCurrentIndex(2); // Close
    EXPECT_EQ(Listed(dialog), (QStringList{"Cid+"}));
    dialog.ContactsLB->item(0)->setCheckState(Qt::Unchecked);
    dialog.GroupCB->setCurrentIndex(4); // collected addresses
    EXPECT_EQ(Listed(dialog), (QStringList{"zed@example.org"}));
    dialog.ContactsLB->item(0)->setCheckState(Qt::Checked);
    dialog.GroupCB->setCurrentIndex(0);
    EXPECT_EQ(Listed(dialog), (QStringList{"Ann+", "Bob+", "Cid"}));
    // The given order first, the deleted contact dropped, then the ticks.
    EXPECT_EQ(dialog.Chosen(), (QStringList{S(Ann), S(Bob), S(Collected)}));
}

TEST_F(SelectContactsTest, okAnswersTheCompleteTickedListAndCancelLeavesTheIdentifiers) {
    struct Case {
        bool Ok;
        bool Result;
        QString IDs;
    };
    for (const Case c : {Case{true, true, S(Bob) + u',' + S(Ann)}, Case{false, false, S(Bob)}}) {
        SCOPED_TRACE(c.Ok);
        QString caption;
        // The picker is modal: act once it is shown.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = dynamic_cast<TSelContDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            poll.stop();
            caption = dialog->windowTitle();
            dialog->ContactsLB->item(0)->setCheckState(Qt::Checked); // Ann
            (c.Ok ? dialog->OKBtn : dialog->CancelBtn)->click();
        });
        poll.start(10);
        QString ids = S(Bob);
        EXPECT_EQ(SelectContacts(*DB, QStringLiteral("Pick"), ids, false, false), c.Result);
        EXPECT_EQ(caption, QStringLiteral("Pick"));
        EXPECT_EQ(ids, c.IDs);
    }
}

} // namespace
