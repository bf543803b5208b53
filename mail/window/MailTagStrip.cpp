// The preview header's tag strip beside the subject, the mouse rules of the
// address buttons (a press on the glyph adds the contact instead of opening
// the address menu), the overflow button's menu and the list's scrolling
// while something is dragged along its edges.

#include "mail/window/MailFrm.h"

#include "core/settings/SettingsMail.h"
#include "core/utils/LangText.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/Message.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/TagEditing.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/MailWindowShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextFrameFormat>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

namespace {

// The subject panel's resizes lay the strip out again.
class TTagStripResizeFilter : public QObject {
public:
    // The form is also the parent, so the filter is deleted with it and the reference stays valid
    // for the filter's life.
    explicit TTagStripResizeFilter(TMailForm& Form) : QObject(&Form), FForm(Form) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        // Only a real change of width lays the strip out again. A width of -1 means that a layout
        // is running or that there is no strip to place, which also stops LayoutTagStrip from
        // calling itself through its own resizes. The cast relies on the filter being installed on
        // a widget alone.
        if (Event->type() == QEvent::Resize && FForm.FTagsWidth != static_cast<QWidget*>(Watched)->width() &&
            FForm.FTagsWidth != -1)
            FForm.LayoutTagStrip();
        return false;
    }

private:
    TMailForm& FForm;
};

// The glyph takes the last 20 scaled pixels of the button. Unscaled, a button 120 wide counts x
// from 100 on as the glyph.
bool MailTagStripOnGlyph(const QToolButton* Button, const QPoint& Pos) {
    return Pos.x() >= Button->width() - ScaleByDPI(20);
}

} // namespace

// Takes the strip out of the layout and sets the callbacks for the address buttons. Press,
// drop-down and move work together through FAddContactClick: the press sets it, the drop-down
// reads it, the next move clears it.
void TMailForm::InstallTagStrip() {
    if (ForTagsPnl && SubjectPan && SubjectPan->layout()) {
        // The strip is placed by hand over the subject's right part.
        SubjectPan->layout()->removeWidget(ForTagsPnl);
        SubjectPan->installEventFilter(new TTagStripResizeFilter(*this));
    }
    if (TagsFrameNew) TagsFrameNew->SetOnDelTagClick([this](const QString& Tag) { RemoveTagFromStrip(Tag); });
    QObject::connect(ScrollTimer, &QTimer::timeout, this, [this] { ScrollTimerTimer(); });

    AddressButtonMouseDown = [this](QToolButton* Button, QMouseEvent* Event) {
        if (Event->button() != Qt::LeftButton || !MailTagStripOnGlyph(Button, Event->position().toPoint())) return;
        FAddContactClick = true;
        HideItemHint();
        // Without a main window the contact is added through the mail window's own shell, from the
        // address kept on the button.
        if (IMainWindow* main = ShellMainWindow()) {
            main->AddAddressToContacts(Button);
        } else if (IMailWindowShell* mailWindow = ShellInterface<IMailWindowShell>()) {
            mailWindow->AddContactFromAddress(Button->property("Address").toString(), false);
        }
    };
    AddressButtonDropDown = [this](QToolButton* Button) {
        if (!FAddContactClick) {
            // The address menu is shared by all buttons, so it is told which one opened it.
            if (IMainWindow* main = ShellMainWindow(); main && main->AddressMenu())
                main->AddressMenu()->setProperty("Tag", QVariant::fromValue<QObject*>(Button));
            return;
        }
        // A press on the glyph: the menu stays closed until the release.
        QMenu* menu = Button->menu();
        if (!menu) return;
        Button->setMenu(nullptr);
        // A helper object for one use: it puts the menu back at the first release and deletes
        // itself, so the connections do not pile up. As a child of the button it also goes with
        // it.
        auto* restore = new QObject(Button);
        QObject::connect(Button, &QToolButton::released, restore, [Button, menu, restore] {
            Button->setMenu(menu);
            restore->deleteLater();
        });
    };
    AddressButtonMouseMove = [this](QToolButton* Button, QMouseEvent* Event) {
        const QPoint pos = Event->position().toPoint();
        QString hint = Button->property("Address").toString();
        if (MailTagStripOnGlyph(Button, pos))
            hint = GetLangStr(Button->property("ImageIndex").toInt() == 81 ? 6140 : 6103);
        ShowItemHint(Button->mapToGlobal(pos + QPoint(ScaleByDPI(16), 0)), hint);
        FAddContactClick = false;
    };
    AddressButtonMouseLeave = [](QToolButton*) { HideItemHint(); };
    OverflowButtonDropDown = [](QToolButton* Button) {
        QMenu* menu = Button->menu();
        if (!menu) return;
        menu->clear();
        IMainWindow* main = ShellMainWindow();
        // The addresses come from the tooltip, one per line. Each submenu gets its actions only
        // when it opens, and without a main window it stays empty.
        for (const QString& address : Button->toolTip().split(u'\n', Qt::SkipEmptyParts)) {
            QMenu* sub = menu->addMenu(QString(address).replace(u'&', QStringLiteral("&&")));
            if (main)
                QObject::connect(sub, &QMenu::aboutToShow, sub, [main, sub, address]() {
                    const QList<QAction*> actions = main->AddressMenuActions(address);
                    sub->clear();
                    sub->addActions(actions);
                });
        }
    };
}

// Places the strip 16 after the subject text if the tags fit there, else at the right edge, with
// at most half the space. Unscaled, C 600, L 10, W 200 and R 120 give Left 226, Width 364 and
// SubjectMargin 380. With W 550 only 24 are free, so Left is 480, Width 110 and SubjectMargin 126.
TMailForm::TTagStripPlace TMailForm::TagStripPlace(int C, int L, int W, int R) {
    TTagStripPlace p;
    const int h = (C - L) / 2;
    const int room = std::min(h, R);
    if (C - L - W - ScaleByDPI(16) < room) p.Left = L + std::max(ScaleByDPI(40), C - L - room);
    else p.Left = L + W + ScaleByDPI(16);
    p.Width = C - p.Left - ScaleByDPI(10);
    p.SubjectMargin = C + ScaleByDPI(6) - p.Left;
    return p;
}

void TMailForm::LayoutTagStrip() {
    // Stops the resize filter until the width is stored at the end. The early returns leave it at
    // -1, so a resize does nothing while no message is shown.
    FTagsWidth = -1;
    TMessage* message = GetFocusedMessage();
    if (!ForTagsPnl || !TagsFrameNew) return;
    ForTagsPnl->setVisible(message != nullptr);
    if (!message || SubjectPan->isHidden()) return;
    SubjectPan->setUpdatesEnabled(false);
    const bool readOnly = message->GetReadOnly();
    // The tags are updated twice: first so that TagsWidth can be measured, then again once the
    // strip has its final place.
    TagsFrameNew->UpdateTags(message, readOnly, SubjectPan, false);
    const int w = QFontMetrics(SubjectEd->font()).horizontalAdvance(SubjectEd->toPlainText());
    const int c = SubjectPan->width();
    const int l = SubjectEd->x();
    const int r = (TagsBtn && !TagsBtn->isHidden() ? TagsBtn->sizeHint().width() : 0) + TagsFrameNew->TagsWidth() +
                  ScaleByDPI(10);
    const TTagStripPlace place = TagStripPlace(c, l, w, r);
    ForTagsPnl->setGeometry(place.Left, SubjectEd->y(), std::max(0, place.Width), SubjectEd->height());
    ForTagsPnl->raise();
    QTextFrame* root = SubjectEd->document()->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    // The margin makes the subject wrap before the strip instead of running under it.
    format.setRightMargin(std::max(0, place.SubjectMargin));
    root->setFrameFormat(format);
    TagsFrameNew->UpdateTags(message, readOnly, SubjectPan, true);
    SubjectPan->setUpdatesEnabled(true);
    FTagsWidth = c;
}

// The message is changed and stored before the server, its open window and the list rows are told,
// so that they all work from the new tags.
void TMailForm::RemoveTagFromStrip(const QString& Tag) {
    TMessage* m = GetFocusedMessage();
    if (!m || Tag.isEmpty()) return;
    m->RemoveTag(Tag);
    m->Store(false);
    // The owning account's server, as for every tag change.
    SendMessageFlags(*m);
    RefreshMessageWindow(m->idItem());
    TagsChangedInRows(QString::number(m->idItem()));
}

void TMailForm::ScrollTimerTimer() {
    const int tag = ScrollTimer->property("Tag").toInt();
    // Tags 1 and 2 belong to the folder tree, which scrolls itself.
    if (tag != 3 && tag != 4) return;
    // Each tick moves one row on from the row at the drag position, up for 3 and down for 4. At
    // either end there is no next row and the scrolling stops.
    const QModelIndex under = MessagesVT->indexAt(FListScrollPos);
    if (!under.isValid()) return;
    const QModelIndex next = tag == 3 ? MessagesVT->indexAbove(under) : MessagesVT->indexBelow(under);
    if (next.isValid()) MessagesVT->scrollTo(next);
}
