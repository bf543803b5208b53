// The header strip of the preview: the sender picture, the From, To, Cc and
// Bcc rows of address buttons laid out by hand (short rows share a line,
// long ones wrap over four lines and hide the rest behind an overflow
// button), the date and the reply toolbar.

#include "mail/window/MailFrm.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/MailHeaders.h"
#include "core/utils/ShellServices.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/SenderPictures.h"

#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

namespace {

inline constexpr int OverflowButtonTag = 920;

// Only the hundreds count: 920 / 100 is 9. Address buttons get no Tag in this code, so theirs
// reads as 0.
bool IsOverflowButton(const QWidget* Button) { return Button->property("Tag").toInt() / 100 == 9; }

// A header row's caption ("From:", "To:"): the text colour dimmed towards
// the background, taken again whenever the palette changes (a theme switch
// while a message is shown), so it stays readable in both themes.
class THeaderCaptionLabel : public QLabel {
public:
    explicit THeaderCaptionLabel(QWidget* Parent) : QLabel(Parent) { Follow(); }

protected:
    void changeEvent(QEvent* Event) override {
        QLabel::changeEvent(Event);
        if (Event->type() == QEvent::PaletteChange || Event->type() == QEvent::StyleChange) Follow();
    }

private:
    void Follow() {
        // setPalette sends another PaletteChange to this label, which leads back here through
        // changeEvent; the flag ends that second round.
        if (FFollowing) return;
        FFollowing = true;
        // Read from the parent, not from the label: the label's own palette already holds the
        // mixed colour, and mixing it again would fade the caption further with each change.
        const QPalette base = parentWidget() ? parentWidget()->palette() : QApplication::palette();
        const QColor text = base.color(QPalette::WindowText);
        const QColor back = base.color(QPalette::Window);
        // 65 parts text to 35 parts background in each channel: black on white gives (0 * 65 + 255
        // * 35) / 100 = 89, white on black gives 165.
        const auto mix = [](int a, int b) { return (a * 65 + b * 35) / 100; };
        QPalette own = palette();
        own.setColor(QPalette::WindowText, QColor(mix(text.red(), back.red()), mix(text.green(), back.green()),
                                                  mix(text.blue(), back.blue())));
        setPalette(own);
        FFollowing = false;
    }
    bool FFollowing = false;
};

// The first e-mail address of an address text, lower-cased.
QString FirstAddressOf(const QString& Text) {
    for (const TEMailAddressItem& item : ParseEMailAddressList(Text))
        if (!item.Address.isEmpty()) return item.Address.toLower();
    // An empty result means that no entry held an address; AddHeaderLine then leaves the text for
    // its last pass.
    return {};
}

QList<QWidget*> ChildWidgets(QWidget* Parent) {
    // Direct children only, in the order the parent holds them. The header relies on that order: a
    // row is found by its index, its caption is child 0, and the last child of a box is the
    // overflow button.
    return Parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

// The overflow button paints its caption white and bold.
class TOverflowButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        // The style draws the button without its caption; with the text left in the option it
        // would be drawn twice, once here and once below.
        option.text.clear();
        style()->drawComplexControl(QStyle::CC_ToolButton, &option, &p, this);
        QFont f = font();
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(rect().translated(0, 1), Qt::AlignCenter | Qt::TextHideMnemonic, text());
    }
};

// An address button hands its mouse events to the window's handlers.
class TAddressButton : public QToolButton {
public:
    TAddressButton(TMailForm& Form, QWidget* Parent) : QToolButton(Parent), FForm(Form) {}

protected:
    void mousePressEvent(QMouseEvent* Event) override {
        // The window's handler runs before the base class, whose press handling emits the pressed
        // signal that NewAddressButton connects. A handler that is not set is skipped.
        if (FForm.AddressButtonMouseDown) FForm.AddressButtonMouseDown(this, Event);
        QToolButton::mousePressEvent(Event);
    }
    void mouseMoveEvent(QMouseEvent* Event) override {
        if (FForm.AddressButtonMouseMove) FForm.AddressButtonMouseMove(this, Event);
        QToolButton::mouseMoveEvent(Event);
    }
    void leaveEvent(QEvent* Event) override {
        if (FForm.AddressButtonMouseLeave) FForm.AddressButtonMouseLeave(this);
        QToolButton::leaveEvent(Event);
    }

private:
    TMailForm& FForm;
};

// The contact (81) or plain address (80) image of an address button; none
// for an empty caption.
void SetAddressImage(QToolButton* Button, int Image) {
    // The index is stored even when no icon can be shown. An index of -1, a missing image list and
    // an index past its end all clear the icon.
    Button->setProperty("ImageIndex", Image);
    TImageList* buttons = MainImageList(TMainImageList::ButtonsIL);
    if (Image >= 0 && buttons && Image < buttons->Count()) Button->setIcon(QIcon(buttons->Pixmap(Image)));
    else Button->setIcon(QIcon());
}

void SetFlat(QToolButton* Button) {
    Button->setAutoRaise(true);
    Button->setFocusPolicy(Qt::NoFocus);
    QFont f = Button->font();
    // Qt refuses point sizes of 0 and below, so a setting that low becomes 1.
    f.setPointSize(std::max(1, Settings::Layout::FontSize.Get()));
    Button->setFont(f);
}

} // namespace

// ---- Rows ------------------------------------------------------------------------------

QToolButton* TMailForm::NewAddressButton(QWidget* Box, const QString& Text, bool ToRow) {
    auto* b = new TAddressButton(*this, Box);
    SetFlat(b);
    // The glyph's hint follows the pointer without a button held.
    b->setMouseTracking(true);
    b->setProperty("GroupIndex", 98);
    // A single ampersand would be taken as a shortcut mark, so the caption doubles it. The Address
    // property keeps the raw text, which the contact lookup and the overflow hint read.
    b->setText(QString(Text).replace(u'&', QStringLiteral("&&")));
    b->setProperty("Address", Text);
    b->setToolTip(Text);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setLayoutDirection(Qt::RightToLeft); // the glyph right of the caption
    IMainWindow* main = ShellMainWindow();
    if (!Text.isEmpty()) {
        bool contact = false;
        if (main) contact = main->IsContactAddress(Text);
        SetAddressImage(b, contact ? 81 : 80);
    } else {
        SetAddressImage(b, -1);
    }
    if (!(ToRow && Text.isEmpty())) {
        // The menu comes from the main window and is shared by the buttons. setMenu takes no
        // ownership, so deleting a button leaves the menu alive.
        if (main && main->AddressMenu()) b->setMenu(main->AddressMenu());
        b->setPopupMode(QToolButton::DelayedPopup);
        // Connected to the press and not to the click: a delayed popup opens only after the button
        // has been held for a while, so the handler runs before the menu shows.
        QObject::connect(b, &QToolButton::pressed, this, [this, b] {
            if (AddressButtonDropDown) AddressButtonDropDown(b);
        });
    }
    return b;
}

QToolButton* TMailForm::NewOverflowButton(QWidget* Box) {
    auto* b = new TOverflowButton(Box);
    SetFlat(b);
    b->setObjectName(QStringLiteral("OverflowBtn"));
    b->setProperty("GroupIndex", 1);
    b->setProperty("Tag", OverflowButtonTag);
    b->setText(GetLangStr(6249).toUpper());
    // The button is the menu's parent, so the menu goes with it when AddHeaderLine deletes the old
    // buttons. It is created empty, and OverflowButtonDropDown is called before each opening.
    b->setMenu(new QMenu(b));
    b->setPopupMode(QToolButton::InstantPopup);
    b->setToolTip(QString());
    QObject::connect(b->menu(), &QMenu::aboutToShow, this, [this, b] {
        if (OverflowButtonDropDown) OverflowButtonDropDown(b);
    });
    return b;
}

void TMailForm::AddHeaderLine(QWidget* Panel, const QString& Caption, const QString& Addresses, int Index) {
    // No real width equals -1, so the next HeaderPanResize lays the rows out again even though the
    // panel has kept its width.
    FHeaderWidth = -1;
    QList<QWidget*> rows = ChildWidgets(Panel);
    // Rows are created once and then reused by position. An index past the end appends one row
    // whatever its number, so new lines have to come in the order 0, 1, 2.
    QWidget* row = Index < rows.size() ? rows[Index] : nullptr;
    if (!row) {
        row = new QWidget(Panel);
        row->setObjectName(QStringLiteral("HeaderRow%1").arg(Index));
        row->show();
    }
    QList<QWidget*> parts = ChildWidgets(row);
    auto* label = parts.isEmpty() ? nullptr : qobject_cast<QLabel*>(parts[0]);
    if (!label) {
        // The caption has to be created before the box, because this method and the layout both
        // take the row's first child for it.
        label = new THeaderCaptionLabel(row);
        label->setObjectName(QStringLiteral("Caption"));
    }
    QFont f = label->font();
    f.setPointSize(std::max(1, Settings::Layout::FontSize.Get()));
    label->setFont(f);
    label->setText(Caption + u':');
    label->adjustSize();
    label->move(0, 0);
    label->setVisible(!Addresses.isEmpty());
    QWidget* box = row->findChild<QWidget*>(QStringLiteral("Scrl"), Qt::FindDirectChildrenOnly);
    if (!box) {
        box = new QWidget(row);
        box->setObjectName(QStringLiteral("Scrl"));
    }
    int tag = 0;
    if (Caption == GetLangStr(6001)) tag |= 1;
    const int selectedKind = GetSelectedFolderHighType();
    if (selectedKind == mftOutbox || selectedKind == mftSentItems) tag |= 2;
    // Two independent bits: 1 for the caption with string 6001, 2 while an outbox or sent folder
    // is selected. Both together give 3.
    box->setProperty("Tag", tag);
    // isHidden tells the label's own state. isVisible would also be false while a parent is
    // hidden, and the box of a filled row would then be hidden too.
    box->setVisible(!label->isHidden());
    // Split at commas outside quotes once an address was seen; an
    // escaped quote inside a quoted name does not end the quotes.
    QStringList entries;
    {
        QString current;
        bool quoted = false;
        bool sawAt = false;
        for (qsizetype i = 0; i < Addresses.size(); ++i) {
            const QChar ch = Addresses[i];
            if (ch == u'\\' && quoted && i + 1 < Addresses.size()) {
                current += ch;
                current += Addresses[++i];
                continue;
            }
            if (ch == u'"') quoted = !quoted;
            else if (!quoted && ch == u'@') sawAt = true;
            // A comma before the first @ belongs to an unquoted name: "Sales, North" followed by
            // its address stays one entry, and the comma after the address ends it. Entries that
            // are blank after trimming are dropped.
            if (!quoted && ch == u',' && sawAt) {
                const QString entry = current.trimmed();
                if (!entry.isEmpty()) entries << entry;
                current.clear();
                sawAt = false;
                continue;
            }
            current += ch;
        }
        // The last entry has no comma behind it. For a To line without addresses, string 6185
        // becomes the one entry, and its button makes the box visible again although the caption
        // stays hidden.
        QString last = current.trimmed();
        if (Caption == GetLangStr(6002) && Addresses.isEmpty()) last = GetLangStr(6185);
        if (!last.isEmpty()) entries << last;
    }
    const QList<QWidget*> old = ChildWidgets(box);
    // Deleted at once, not later: buttons still waiting for their deletion would count as children
    // of the box and shift the positions the layout works with.
    for (qsizetype i = old.size() - 1; i >= 0; --i) delete old[i];
    // The user's own addresses first, then the account's other
    // identities, then the rest.
    TMessage* message = GetFocusedMessage();
    TMailAccount* account = nullptr;
    if (message && FFolderView) account = FFolderView->FAccounts.FindAccount(message->idAccount());
    const bool toRow = Caption == GetLangStr(6002);
    // Pass 0 takes the account's own addresses, pass 1 its identities, pass 2 whatever is left.
    // Entries A, own, B, identity become own, identity, A, B. Without an account the first two
    // passes take nothing and the order stays as given.
    for (int pass = 0; pass < 3; ++pass) {
        for (qsizetype i = 0; i < entries.size();) {
            bool take = pass == 2;
            if (!take && account) {
                const QString address = FirstAddressOf(entries[i]);
                if (!address.isEmpty())
                    take = pass == 0 ? account->IsOfEmail(address) : account->IsOfIdentityEmail(address);
            }
            if (!take) {
                ++i;
                continue;
            }
            QToolButton* b = NewAddressButton(box, entries[i], toRow);
            const bool visible = !entries[i].isEmpty() || Index == 0;
            b->setVisible(visible);
            if (visible) box->setVisible(true);
            // The entry leaves the list, so i already stands on the next one, and no later pass
            // can make a second button for it.
            entries.removeAt(i);
        }
    }
    // Has to be created after the address buttons: the layout takes the last child of the box for
    // the overflow button and all children before it for addresses.
    NewOverflowButton(box)->setToolTip(QString());
    row->resize(Panel->contentsRect().width(), fontMetrics().height() + 4);
}

void TMailForm::SetHeaderDate(const QString& Text) {
    // The date stands on the second row, so with fewer than two rows there is no place for it.
    if (ChildWidgets(Header1Pan).size() < 2) return;
    if (!DateLbl) {
        DateLbl = new QLabel(Header1PanPan);
        DateLbl->setObjectName(QStringLiteral("DateLbl"));
        // Placed by the layout, not by the strip's box layout.
        DateLbl->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    }
    DateLbl->setText(Text);
    // Only the size is set here, as the layout computes the date's place and the room beside it
    // from the label's width. HeaderPanResize has to run afterwards, and for Header1Pan it does
    // its work only after AddHeaderLine or a change of width.
    DateLbl->adjustSize();
    DateLbl->show();
}

// ---- Layout ----------------------------------------------------------------------------

void TMailForm::HeaderPanResize(QWidget* Sender) {
    // The width is remembered only after a complete layout, so this skips repeated resize events
    // but never a layout that ended early.
    if (Sender == Header1Pan && Sender->contentsRect().width() == FHeaderWidth) return;
    const QList<QWidget*> rows = ChildWidgets(Sender);
    if (rows.isEmpty()) return;
    Header1PanPan->setUpdatesEnabled(false);
    const int width = Sender->contentsRect().width();
    const int gap = ScaleByDPI(10);
    // A row short enough to share a line goes to nextLeft, rowTop; a row that needs its own line
    // goes to 0, nextTop.
    int nextLeft = 0, rowTop = 0, nextTop = 0;
    bool datePlaced = false;
    bool ended = false;
    // The date stands at the right end of the second row: that row's
    // addresses stop before it instead of running under it.
    int dateRoom = 0;
    if (DateLbl && !DateLbl->text().isEmpty()) {
        const int panRight = Sender->mapTo(Header1PanPan, QPoint(Sender->contentsRect().right(), 0)).x();
        const int dateLeft = Header1PanPan->contentsRect().width() - DateLbl->width() - ScaleByDPI(8);
        // The part of the panel that the date covers, plus the gap. With the panel ending at 600,
        // the date starting at 500 and a gap of 10, the second row loses 110.
        dateRoom = std::max(0, panRight - dateLeft + gap);
    }
    for (int i = 0; i < rows.size() && !ended; ++i) {
        QWidget* row = rows[i];
        // The second row starts a new line. The others first try the place right of the row before
        // them and are moved down below if they prove too wide.
        const int limit = i == 1 ? std::max(gap, width - dateRoom) : width;
        // 1
        if (i == 1) row->move(0, nextTop);
        else row->move(nextLeft, rowTop);
        // 2
        const QList<QWidget*> parts = ChildWidgets(row);
        if (parts.isEmpty()) {
            // A row without children ends the layout. The strip then keeps its height and the
            // width is not remembered, so the next call tries again.
            ended = true;
            break;
        }
        // 3
        if (i >= 1 && DateLbl && !datePlaced) {
            // Taken after the row was moved above, since the date takes over the row's vertical
            // position.
            const QPoint at = Sender->mapTo(Header1PanPan, row->pos());
            DateLbl->move(Header1PanPan->contentsRect().width() - DateLbl->width() - ScaleByDPI(8), at.y());
            DateLbl->raise();
            datePlaced = true;
        }
        // 4
        QLabel* label = qobject_cast<QLabel*>(parts[0]);
        // A hidden caption takes no room, so the box then starts at the row's left edge.
        const int labelRight = label && !label->isHidden() ? label->x() + label->width() + ScaleByDPI(6) : 0;
        row->resize(labelRight, row->height());
        QWidget* box = row->findChild<QWidget*>(QStringLiteral("Scrl"), Qt::FindDirectChildrenOnly);
        // A hidden box leaves nextLeft, rowTop and nextTop alone, so the next row takes the place
        // this one would have had.
        if (!box || box->isHidden()) continue;
        box->move(labelRight, 0);
        // 5
        const QList<QWidget*> buttons = ChildWidgets(box);
        int lastShown = -1;
        int h = 0;
        for (int j = 0; j < buttons.size(); ++j) {
            auto* b = static_cast<QToolButton*>(buttons[j]);
            const bool overflow = IsOverflowButton(b);
            // An earlier, narrower layout may have hidden this button. The overflow button is
            // shown here too, and step 8 decides whether it stays.
            b->setVisible(true);
            if (j == 0) {
                // h is the height of one line and the buttons are 5 less: a font height of 16
                // gives lines of 22 and buttons of 17.
                h = QFontMetrics(b->font()).height() + 6;
                row->resize(row->width(), h);
                b->move(0, 0);
            } else {
                const QWidget* prev = buttons[j - 1];
                b->move(prev->x() + prev->width() + (overflow ? gap : 0), prev->y());
            }
            const int textWidth = QFontMetrics(b->font()).horizontalAdvance(b->text());
            // An address wider than its row is cut at the row's end.
            const int room = std::max(ScaleByDPI(40), limit - box->x());
            b->resize(std::min(textWidth + ScaleByDPI(overflow ? 14 : 32), room), h - 5);
            if (overflow) break;
            if (i >= 1 && row->height() == h) row->resize(box->x() + b->x() + b->width(), row->height());
            // The first row fills its line. A later row that passes the limit moves to a line of
            // its own: at x 300 with a width of 250 and a limit of 500 it would end at 550, so it
            // goes to x 0 with width 500.
            if (i == 0 || row->x() + row->width() > limit) {
                row->move(0, nextTop);
                row->resize(limit, row->height());
            }
            // The row was just cut to the limit, so a button reaching past it goes to the start of
            // the next line, and the row grows by one line up to four. The first button never
            // wraps, as its width was already cut to the room.
            if (i >= 1 && row->x() == 0 && row->width() < box->x() + b->x() + b->width() && j > 0) {
                row->resize(row->width(), std::min(4 * h, row->height() + h));
                b->move(0, buttons[j - 1]->y() + h);
            }
            // With h = 22 the four lines start at 0, 22, 44 and 66. A button at 88 would be on a
            // fifth line, and lastShown then holds the index of this first button without a place.
            if (i >= 1 && b->y() >= 4 * h) {
                lastShown = j;
                break;
            }
        }
        box->resize(row->width() - box->x(), row->height());
        // 6
        QWidget* overflowButton = buttons.isEmpty() ? nullptr : buttons.last();
        const int count = int(buttons.size());
        bool hidden = false;
        if (lastShown < 0) {
            lastShown = count - 1;
        } else {
            for (int j = lastShown; j < count - 1; ++j) buttons[j]->setVisible(false);
            hidden = true;
            const QWidget* last = buttons[lastShown];
            overflowButton->move(last->x() + last->width() + gap, last->y());
            // The pass stopped before the overflow button: size it here, or
            // it keeps its created size, taller than the line it stands on.
            const int textWidth = QFontMetrics(overflowButton->font())
                                      .horizontalAdvance(static_cast<QToolButton*>(overflowButton)->text());
            overflowButton->resize(textWidth + ScaleByDPI(14), h - 5);
        }
        // 7
        nextLeft = row->x() + row->width() + 5;
        rowTop = row->y();
        nextTop = row->y() + row->height();
        // 8
        bool overflowVisible = false;
        // Three children mean at least two addresses. A single address gets no overflow button, as
        // its width was cut to the room instead.
        if (i >= 1 && count >= 3) {
            const QWidget* lastAddress = buttons[count - 2];
            overflowVisible = hidden || lastAddress->y() + lastAddress->height() > 4 * h;
        }
        overflowButton->setVisible(overflowVisible);
        // 9
        if (overflowVisible) {
            QStringList collected;
            // The addresses without a place. With 12 addresses and lastShown 9, these are numbers
            // 9, 10 and 11.
            for (int j = lastShown; j < count - 1; ++j) collected << buttons[j]->property("Address").toString();
            // Walks back until the overflow button fits behind button j - 1. Each further step
            // hides one more address and puts it at the front of the hint, so the hint keeps the
            // header's order.
            for (int j = std::min(lastShown, count - 2); j >= 1; --j) {
                if (j < lastShown) {
                    collected.prepend(buttons[j]->property("Address").toString());
                    buttons[j]->setVisible(false);
                }
                const QRect r = buttons[j - 1]->geometry();
                QString hint;
                for (const QString& c : collected) hint += c.trimmed() + u'\n';
                hint = hint.trimmed();
                if (r.bottom() + 1 - 1 <= 4 * h && r.right() + 1 + overflowButton->width() + gap < box->width()) {
                    overflowButton->move(r.right() + 1 + gap, r.top());
                    overflowButton->setToolTip(hint);
                    break;
                }
                // Button j - 1 starts its line and leaves no room beside it. The overflow button
                // then takes the place of button j, which is hidden by now.
                if (r.bottom() + 1 - 1 <= 3 * h && r.left() == 0) {
                    overflowButton->move(buttons[j]->x() + gap, buttons[j]->y());
                    overflowButton->setToolTip(hint);
                    break;
                }
            }
        }
    }
    if (!ended) {
        auto* panel = Sender;
        const QMargins m = panel->contentsMargins();
        // True only while setFixedHeight runs, the step that can resize the strip from inside its
        // own layout.
        Sender->setProperty("ResizeDetached", true);
        Header1PanPan->setFixedHeight(std::max(nextTop + m.top() + m.bottom(), ScaleByDPI(42)));
        Sender->setProperty("ResizeDetached", false);
        if (Sender == Header1Pan) FHeaderWidth = Sender->contentsRect().width();
    }
    Header1PanPan->setUpdatesEnabled(true);
    Header1PanPan->update();
}

void TMailForm::RefreshHeaderContacts() {
    if (!Header1Pan) return;
    IMainWindow* main = ShellMainWindow();
    for (QToolButton* b : Header1Pan->findChildren<QToolButton*>()) {
        // The search goes through all levels below the panel, so it meets the overflow buttons as
        // well; they carry no contact image. Only images change here, so no new layout is needed.
        if (IsOverflowButton(b)) continue;
        const QString text = b->property("Address").toString();
        if (text.isEmpty()) continue;
        const bool contact = main && main->IsContactAddress(text);
        SetAddressImage(b, contact ? 81 : 80);
    }
    if (Header1PB) Header1PB->update();
}

// ---- Picture and toolbar ------------------------------------------------------------------

void TMailForm::Header1PBPaint(QPainter& Canvas) {
    TMessage* message = GetFocusedMessage();
    if (!message) return;
    IMainWindow* main = ShellMainWindow();
    if (!main) return;
    TEMailAddressList from = ParseEMailAddressList(message->GetFromFull());
    // A message without a sender is still drawn, with an empty address and name.
    const TEMailAddressItem item = from.isEmpty() ? TEMailAddressItem{} : from.first();
    main->DrawMailIcon(Canvas, Header1PB->rect(), item.Address, item.Name);
}

void TMailForm::OtherHMIClick() {
    // Read before the selection is cleared. Afterwards just the focused row is selected, so a
    // selection of several messages shrinks to that one before the menu opens.
    const QModelIndex focused = MessagesVT->currentIndex();
    MessagesVT->selectionModel()->clearSelection();
    if (focused.isValid())
        MessagesVT->selectionModel()->select(focused, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    MessagesPM->setProperty("PopupComponent", QStringLiteral("Header1TB"));
    MessagesVT->setFocus();
    const QPoint at = Header1TB->mapToGlobal(
        QPoint(Header1TB->width() - ScaleByDPI(32) - Header1TB->contentsMargins().right(), 0));
    MessagesPM->popup(at);
}
