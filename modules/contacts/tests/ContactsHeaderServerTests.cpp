// The detail card's avatar on a server database: its star leaves a contact
// alone that the second login may read but not write.
#include "modules/contacts/tests/ContactsServerFixture.h"

#include "testing/TestSupport.h"

#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QMouseEvent>

namespace vexatest {
namespace {

TEST_F(ContactsServerTest, theAvatarsStarSkipsAContactTheLoginMayNotWrite) {
    qint64 locked = 0, open = 0;
    LockedAndOpen(locked, open);
    Settings::Contacts::VerticalSplit2 = 3;
    Open();
    Form->show();
    ASSERT_TRUE(ProcessUntil([&] { return Form->isVisible(); }, 5000));
    for (const qint64 id : {locked, open}) {
        Select({id});
        TContact* contact = Find(id);
        ASSERT_TRUE(contact);
        Form->ContAvaPBMouseEnter(Form->ContAvaPB);
        QImage canvas(Form->ContAvaPB->size(), QImage::Format_ARGB32);
        {
            QPainter painter(&canvas);
            Form->ContAvaPBPaint(Form->ContAvaPB, painter);
        }
        ASSERT_FALSE(Form->FFavIconRect.isEmpty());
        const QPoint star = Form->FFavIconRect.center();
        QMouseEvent up(QEvent::MouseButtonRelease, star, Form->ContAvaPB->mapToGlobal(star), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        Form->ContAvaPBMouseUp(Form->ContAvaPB, &up);
        // The star is no photo click: neither menu nor picture dialog.
        EXPECT_FALSE(Form->PhotoPM->isVisible());
        EXPECT_EQ(contact->Favorite(), id == open);
        EXPECT_EQ(FavoriteRows(id), id == open ? 1 : 0);
    }
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

} // namespace
} // namespace vexatest
