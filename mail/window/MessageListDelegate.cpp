/*
 * Measures and paints the rows of the message list, as cards or as table cells, and hands the
 * editing of a cell on to the form. The free functions work out the text, colours and places of a
 * card without a painter; the delegate's methods combine them with the settings and the state of
 * the form. The view asks sizeHint for a height, which is kept in the row, and paint then lays out
 * the same parts, so the arithmetic in RowHeight, CardPreviewTop and PaintCard has to agree.
 * Painting a card under the mouse also writes the button rectangles into the form.
 */
#include "mail/window/MessageListDelegate.h"

#include "mail/window/MailFrm.h"
#include "mail/window/MessageListModel.h"
#include "mail/window/MailFields.h"
#include "mail/window/MailHTML.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MessageView.h"
#include "mail/transfer/NewMail.h"

#include "core/settings/SettingsMail.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DateUtils.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "mail/model/Message.h"
#include "core/items/ItemOperations.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/ImageList.h"
#include "core/items/Category.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/RowMetrics.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/shell/MainWindow.h"

#include <QLineEdit>
#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QPolygonF>
#include <QStyleOptionFocusRect>
#include <QTreeView>
#include <cmath>

// The colours are given by position, so their order here must follow the order of the members of
// TCardColors.
TCardColors CardColors(bool Dark) {
    if (Dark)
        return {QColor(0x36ADF1), QColor(0xC4C4C4), QColor(0x369CE2), QColor(0xF4DD99),
                QColor(0x999999), QColor(0x58B8FE), QColor(), QColor(0x2A2E34)};
    return {QColor(0x005A9E), QColor(0xB1D6F0), QColor(0x005A9E), QColor(0x268ECD),
            QColor(0x616161), QColor(0x58B8FE), QColor(0xCCCCCC), QColor(0xF5F7F9)};
}

// Cuts the body to 2000 characters before any other work, so a huge message costs no more than a
// short one at each repaint. Text beyond that point never shows, even when the part before it is
// blank.
QString CardPreviewText(const QString& BodyText) {
    QString text = BodyText.left(2000).trimmed();
    // Line breaks, zero-width and direction marks and blank-looking characters become spaces, so
    // that the text stays on one line and invisible padding collapses with the rest.
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u == u'\r' || u == u'\n' || (u >= 0x2000 && u <= 0x200F) || (u >= 0x2028 && u <= 0x202E) ||
            u == 0x2800 || u == 0x034F)
            c = u' ';
    }
    QString previous;
    // One pass replaces pairs only, so long runs need several: five spaces become three, then two,
    // then one. The loop ends with a pass that changes nothing.
    do {
        previous = text;
        text.replace(QStringLiteral("  "), QStringLiteral(" "));
        text = text.trimmed();
    } while (text != previous);
    return text;
}

// The nearer the date, the more exact the text: the time alone for today, weekday and time for
// groups 1 to 6, weekday with day and month for group 7, otherwise the short date. A zero date
// gives an empty string. IsToday is tested first, so it wins over the group.
QString CardDateText(TDateTime Date, bool IsToday, int DateGroup) {
    if (double(Date) == 0) return QString();
    if (IsToday) return TimeToStr(Date);
    if (DateGroup >= 1 && DateGroup <= 6) return FormatDateTime(QStringLiteral("ddd "), Date) + TimeToStr(Date);
    if (DateGroup == 7) {
        // Day and month in the order the short date puts them.
        const QString picture = FormatSettings()->ShortDateFormat.toLower();
        // With "mm/dd/yyyy" the day is found at 3 and the month at 0, so the month goes first;
        // with "dd.mm.yyyy" it is 0 against 3 and the day goes first. Lower-casing the picture
        // lets "MM" match as well.
        const bool monthFirst = picture.indexOf(u'd') + 1 > picture.indexOf(u'm') + 1;
        return FormatDateTime(QStringLiteral("ddd "), Date) +
               FormatDateTime(monthFirst ? QStringLiteral("mmm-d") : QStringLiteral("d-mmm"), Date);
    }
    return DateToStr(Date);
}

static bool IsCardOutgoingType(int HighFolderType);

QString CardLine1Text(TMessage& Message, int HighFolderType) {
    if (IsCardOutgoingType(HighFolderType))
        return DisplayAddressList(Message.GetRecipientFull());
    // The plain sender field stands in when the full one is empty.
    const QString sender = Message.GetFromFull().isEmpty() ? Message.GetFrom() : Message.GetFromFull();
    return DisplayAddress(sender);
}

static bool IsCardOutgoingType(int HighFolderType) {
    return HighFolderType == mftOutbox || HighFolderType == mftSentItems || HighFolderType == mftDrafts ||
           HighFolderType == mftTemplates;
}

TEMailAddressItem CardPictureAddress(TMessage& Message, int HighFolderType) {
    if (IsCardOutgoingType(HighFolderType)) {
        const std::unique_ptr<TEMailAddressItem> first = Message.FirstRecipient();
        return first ? *first : TEMailAddressItem{};
    }
    const TEMailAddressList from = ParseEMailAddressList(Message.GetFromFull());
    return from.isEmpty() ? TEMailAddressItem{} : from.first();
}

QRect CardPictureRect(const QRect& Row, int Left, int Top) {
    const int side = ScaleByDPI(32);
    // Tall rows hang the picture just below Top so that it lines up with the text; low rows ignore
    // Top and centre it. Unscaled, a row 40 high leaves 4 pixels above and below the 32 pixel
    // picture.
    const int top = Row.height() > ScaleByDPI(42) ? Top + ScaleByDPI(4) : Row.top() + (Row.height() - side) / 2;
    return QRect(Left, top, side, side);
}

// Colours left invalid mean "use the normal ones", which is why PaintCard tests isValid before it
// uses either. A highlighted row gets no category colours, so the selection stays visible.
TRowCategoryLook RowCategoryLook(const TCategory* Category, bool Highlighted, bool Dark) {
    TRowCategoryLook look;
    if (!Category || Category->idCategory() == 0 || Highlighted || Settings::Mail::DisplCat.Get() != 0) return look;
    look.Background = ToQColor(TColor(Category->Color()));
    // Dark category colours need white text in both themes. On bright ones the light theme's own
    // text colour will do, so black is forced only in the dark theme, where the normal text would
    // be light.
    if (ColorBrightness(TColor(Category->Color())) < 0.5) look.Text = QColor(Qt::white);
    else if (Dark) look.Text = QColor(Qt::black);
    return look;
}

// Message 41 is replaced by the first decrypted copy if that copy's id is 42; any other row gets
// its own message back. The result is a reference into the list or to the argument, so it must not
// be kept after either is gone.
TMessage& RowTextMessage(TMessageList* Decrypted, TMessage& Message) {
    // The copy carries the message's id plus one (see the preview).
    if (Decrypted && Decrypted->Count() > 0 && Decrypted->Get(0)->idItem() == Message.idItem() + 1)
        return *Decrypted->Get(0);
    return Message;
}

// Offset from the top of the card. With a row metric of 24 a full card puts the preview at 44,
// below two lines, and a reply at 24, below its single line; the spacious view adds 13 to either.
int CardPreviewTop(int DNH, bool Reply, bool Spacious) { return (Reply ? DNH : 2 * DNH - 4) + (Spacious ? 13 : 0); }

// RowHeight and PaintCard both ask here, so space for the tags line is reserved exactly when the
// line is drawn. A set bit hides the tags.
bool CardShowsTags(TMessage& Message) {
    // The mail module's bit of the hidden-tags option.
    constexpr quint32 cardTagsModuleBit = 1u << 5;
    return !(Settings::Options::HideTags.Get() & cardTagsModuleBit) && !Message.GetTags().isEmpty();
}

QString CardQuickButtons(const QString& Actions, bool SpamFilter) {
    QString buttons;
    // The cut to three comes before the filter, so a dropped action is not replaced by a later
    // one: "4123" without the spam filter gives "12", not "123".
    for (QChar c : Actions.left(3))
        if (c >= u'1' && c <= u'6' && (c != u'4' || SpamFilter)) buttons += c;
    return buttons;
}

// The methods use FForm without a null check, so Form must exist and outlive every call the view
// makes to the delegate.
TMessageListDelegate::TMessageListDelegate(TMailForm* Form, QObject* Parent) : QStyledItemDelegate(Parent), FForm(Form) {}

int TMessageListDelegate::DefaultRowHeight() const {
    const int metric = ProgramRowMetrics().ListRow;
    // A metric of zero or less falls back to 24, as the card arithmetic subtracts from this height
    // and would go wrong with nothing to subtract from.
    return metric > 0 ? metric : 24;
}

// Every change to the vertical layout in PaintCard needs its counterpart here, or lines get cut
// off or leave gaps. With a metric of 24 a compact card is 60 high, 79 with a preview, and a tags
// line adds 21.
int TMessageListDelegate::RowHeight(const TMsgRow* Row) const {
    if (!Row) return 0;
    const int dnh = DefaultRowHeight();
    const bool spacious = Settings::Mail::SpaciousView.Get();
    if (TMailForm::IsGroupRow(Row)) {
        // The group at the very top of the list is two pixels taller than the others.
        const bool first = Row->Parent == FForm->FListModel->Root() && Row->Index == 0;
        return (first ? dnh + 4 : dnh + 2) + (spacious ? ScaleByDPI(10) : 0);
    }
    TMessage* m = FForm->MessageOf(Row);
    int h;
    if (Settings::Mail::CardView.Get()) {
        const bool preview = FForm->ShowsPreviewText(m);
        if (preview) h = spacious ? dnh * 4 + 11 : dnh * 3 + 7;
        else h = spacious ? dnh * 2 + 22 : dnh * 2 + 12;
        if (m && CardShowsTags(*m)) h += dnh - 3;
        if (FForm->IsReplyRow(Row)) {
            // A reply has no line of its own for the subject, so nearly one line goes: 60 becomes
            // 40 with a metric of 24. PaintCard moves the tags up by the same amount.
            h += 4 - dnh;
            // Keeps a shortened reply tall enough for the sender's picture.
            if (Settings::Mail::ShowSenderIcons.Get()) h = std::max(h, ScaleByDPI(50));
        }
        // Extra space that sets the pinned messages apart from those below. PaintCard takes the
        // same 10 off again before it lays out the card.
        if (FForm->IsLastPinned(Row)) h += ScaleByDPI(10);
    } else {
        h = dnh + (spacious ? ScaleByDPI(10) : 0);
        if (FForm->IsLastPinned(Row)) h += ScaleByDPI(6);
    }
    return h;
}

QSize TMessageListDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    // While a build runs the rows the view knows may hold freed messages.
    auto* row = FForm->FListModel->Building() ? nullptr : FForm->RowOf(Index);
    if (!row) return QStyledItemDelegate::sizeHint(Option, Index);
    // A negative height means not measured yet. Once measured it is reused, so a change of a
    // setting or of the row's content takes effect only after the height has been made negative
    // again.
    if (row->Height < 0) row->Height = RowHeight(row);
    return {Option.rect.width() > 0 ? Option.rect.width() : 100, row->Height};
}

void TMessageListDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    // The same guard as in sizeHint: the row must not be looked up during a build, so nothing is
    // painted then.
    const TMsgRow* row = FForm->FListModel->Building() ? nullptr : FForm->RowOf(Index);
    if (!row) return;
    Painter->save();
    const bool table = !Settings::Mail::CardView.Get() && !FForm->FColumnFields.isEmpty();
    if (TMailForm::IsGroupRow(row)) {
        // In the table the caption runs on over the row's other cells.
        if (!table || Index.column() == 0) PaintGroupRow(*Painter, Option, row);
    } else if (TMessage* m = FForm->MessageOf(row)) {
        if (table) {
            PaintTableCell(*Painter, Option, Index, row, *m);
            // The cell of the first column draws the lines for the whole row, so they are drawn
            // once and not once per cell. The rectangle is therefore widened to the full viewport.
            if (Index.column() == 0) {
                QRect rowRect = Option.rect;
                rowRect.setLeft(0);
                rowRect.setRight(FForm->MessagesVT->viewport()->width());
                PaintTableRowLines(*Painter, Index, rowRect);
            }
        } else {
            PaintCard(*Painter, Option, row, *m);
        }
    }
    Painter->restore();
}

void TMessageListDelegate::PaintGroupRow(QPainter& P, const QStyleOptionViewItem& Option, const TMsgRow* Row) const {
    QFont f = Option.font;
    f.setWeight(QFont::DemiBold);
    P.setFont(f);
    // The whole row in the window colour, the caption at its bottom after
    // the expand glyph.
    QRect item = Option.rect;
    // Only the first cell paints a group row in the table, so its rectangle is stretched to cover
    // the other columns.
    if (!Settings::Mail::CardView.Get()) item.setRight(FForm->MessagesVT->viewport()->width());
    P.fillRect(item, Option.palette.color(QPalette::Window));
    const bool spacious = Settings::Mail::SpaciousView.Get();
    // The 32 pixels at the left leave room for the glyph, which is placed back from this edge.
    QRect text = item.adjusted(32, 0, 0, -(5 + (spacious ? ScaleByDPI(5) : 0)));
    P.setPen(Option.palette.color(QPalette::Text));
    P.drawText(text, Qt::AlignBottom | Qt::AlignLeft | Qt::TextSingleLine | Qt::TextHideMnemonic,
               FForm->GetGroupCaption(Row, false));
    const QModelIndex node = FForm->NodeOf(Row);
    const bool expanded = node.isValid() && FForm->MessagesVT->isExpanded(node);
    const QRect hot = GroupGlyphRect(Option.rect);
    // The mouse-over state covers the whole row, so the real cursor position decides whether the
    // glyph itself is lit.
    const bool underMouse = (Option.state & QStyle::State_MouseOver) &&
                            hot.contains(FForm->MessagesVT->viewport()->mapFromGlobal(QCursor::pos()));
    // The glyph: a chevron down when open, right when closed.
    const int x = text.left() - (ScaleByDPI(8) + 10);
    const int y = text.bottom() - ScaleByDPI(15) + 2;
    const int s = ScaleByDPI(8);
    P.save();
    P.setRenderHint(QPainter::Antialiasing);
    // Dividing by 1.0 turns the scaled width into a double, since std::max needs both arguments of
    // one type.
    QPen pen(Option.palette.color(underMouse ? QPalette::Highlight : QPalette::Text), std::max(1.5, ScaleByDPI(2) / 1.0));
    P.setPen(pen);
    QPolygonF chevron;
    if (expanded) chevron << QPointF(x, y + s * 0.3) << QPointF(x + s / 2.0, y + s * 0.8) << QPointF(x + s, y + s * 0.3);
    else chevron << QPointF(x + s * 0.3, y) << QPointF(x + s * 0.8, y + s / 2.0) << QPointF(x + s * 0.3, y + s);
    P.drawPolyline(chevron);
    P.restore();
    if (FForm->MessagesVT->hasFocus() && FForm->MessagesVT->currentIndex() == node) {
        QStyleOptionFocusRect focus;
        focus.rect = item;
        focus.palette = Option.palette;
        FForm->MessagesVT->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &P, FForm->MessagesVT);
    }
}

// Measured from the bottom of the row, like the caption, so the area follows the glyph when the
// row is taller. Unscaled it starts 15 pixels from the left and spans 17 by 17, as both corner
// points count as inside.
QRect TMessageListDelegate::GroupGlyphRect(const QRect& RowRect) const {
    const bool spacious = Settings::Mail::SpaciousView.Get();
    const int left = RowRect.left() + 25 - ScaleByDPI(10);
    const int bottom = RowRect.bottom() - ScaleByDPI(5) - (spacious ? ScaleByDPI(5) : 0);
    return QRect(QPoint(left, bottom - ScaleByDPI(16)), QPoint(left + ScaleByDPI(16), bottom));
}

void TMessageListDelegate::PaintCard(QPainter& P, const QStyleOptionViewItem& Option, const TMsgRow* Row,
                                     TMessage& Message) const {
    const bool dark = IsDarkTheme();
    const TCardColors colors = CardColors(dark);
    const int dnh = DefaultRowHeight();
    const bool selected = Option.state & QStyle::State_Selected;
    // A selected card counts as active while the list has the focus, even if it is not the focused
    // row itself. Otherwise it gets the paler selection colour and normal text.
    const bool active = selected && (Option.state & QStyle::State_HasFocus || FForm->MessagesVT->hasFocus());
    const bool hot = Option.state & QStyle::State_MouseOver;
    QRect R = Option.rect;
    // R is the card without the gap below the last pinned message, while Option.rect still
    // includes it and is filled with the base colour.
    if (FForm->IsLastPinned(Row)) R.setBottom(R.bottom() - ScaleByDPI(10));
    QRect C = R.adjusted(3, 1, -2, -2);
    P.fillRect(Option.rect, Option.palette.color(QPalette::Base));
    const TRowCategoryLook category = RowCategoryLook(Message.Category(), selected, dark);
    if (selected) P.fillRect(C, Option.palette.color(active ? QPalette::Highlight : QPalette::Midlight));
    else if (category.Background.isValid()) P.fillRect(C, category.Background);
    else if (hot) P.fillRect(C, Option.palette.color(QPalette::AlternateBase));
    // The unread bar at the left edge.
    if (Message.Unread() || hot) {
        // The bar is 3 pixels wide, but the rectangle stored for the mouse is as wide as the whole
        // left margin, which makes it easier to hit.
        P.fillRect(QRect(C.left(), C.top(), 3, C.height()), Message.Unread() ? colors.UnreadBar : colors.UnreadBarHot);
        if (hot)
            FForm->FReadUnreadRect2 = QRect(C.left(), C.top(), ScaleByDPI(5) + 4, C.height()).translated(0, 0);
    }
    C.setLeft(C.left() + ScaleByDPI(5) + 4);
    TMailFolder* selectedFolder = FForm->GetSelectedFolder();
    // No selected folder means a combined view; its type counts as not outgoing, so senders are
    // shown there.
    const int highType = selectedFolder ? selectedFolder->GetHighFolderType() : mftNone;
    // The sender's picture (the recipient's in the outgoing folders).
    if (Settings::Mail::ShowSenderIcons.Get())
        if (IMainWindow* main = ShellMainWindow()) {
            const QRect picture = CardPictureRect(R, C.left(), C.top() + 8);
            const TEMailAddressItem who = CardPictureAddress(Message, highType);
            main->DrawMailIcon(P, picture, who.Address, who.Name);
            // QRect::right is the last pixel inside, hence the one added to get past the picture.
            C.setLeft(picture.right() + 1 + ScaleByDPI(5) + 4);
        }
    const QColor base = active                    ? Option.palette.color(QPalette::HighlightedText)
                        : category.Text.isValid() ? category.Text
                                                  : Option.palette.color(QPalette::Text);
    QFont font = Option.font;
    if (Settings::Mail::SpaciousView.Get()) font.setPointSizeF(font.pointSizeF() + 1);
    // Bold marks the message's own unread state, underline unread ones hidden below a collapsed
    // row. Bold wins when both hold.
    if (Message.Unread()) font.setWeight(QFont::DemiBold);
    else if (HasUnreadBelowCollapsed(Row)) font.setUnderline(true);
    P.setFont(font);
    // Line 1: the sender (the recipients in outgoing folders).
    QRect L1(C.left() + 3, C.top() - 2, C.width() - 3, dnh);
    // Status icons, right to left, unless the row shows its quick actions.
    TImageList* table = MainImageList(TMainImageList::TableIL);
    TImageList* buttons = MainImageList(TMainImageList::ButtonsIL);
    // The row under the mouse and the row of a context menu show the quick
    // actions instead of the status icons, when they have any to show.
    const bool menuRow = FForm->FPMNode == Row;
    const QString quick = CardQuickButtons(NormalizeQuickActions(Settings::Mail::QAActions.Get()),
                                           (hot || menuRow) && FForm->SpamFilterEnabled());
    const bool showsButtons = (hot || menuRow) && !quick.isEmpty();
    if (!showsButtons) {
        const int w = table ? table->Width() : 16;
        int k = 0;
        auto draw = [&](TImageList* List, int Index, int Dx) {
            // The slot is counted even if the image is missing, so the other icons keep their
            // places. With 16 pixel icons and no scaling the slots are 32 apart, the first
            // starting 16 left of C.right and the second 48.
            ++k;
            const int x = C.right() + ScaleByDPI(8) + 8 - k * (w + ScaleByDPI(8) + 8);
            if (List && Index >= 0 && Index < List->Count())
                P.drawPixmap(x + Dx, L1.top() + (dnh - List->Height()) / 2 + 1, List->Pixmap(Index));
        };
        if (Message.MessageStatus() == msReply || Message.MessageStatus() == msForward)
            draw(buttons, 12 + 2 * int(Message.MessageStatus()), -5);
        if (Message.Flagged()) draw(buttons, 57, -3);
        if (Message.FollowUp() != -2) draw(table, Message.FollowUp() == 100 ? 45 : 44, -1);
        if (Message.IsPinned()) draw(table, 51, -3);
        if (!Message.GetAttachmentNames().isEmpty()) draw(table, 33, -3);
        if (Message.GetPriority() != 0) draw(table, PriorityImageIndex(Message.GetPriority()), -1);
        if (k > 0) L1.setRight(C.right() + ScaleByDPI(8) + 8 - (k + 1) * (w + ScaleByDPI(8) + 8) + w);
    }
    // Quick actions on the row under the mouse: the rectangles, right to left.
    if (hot || menuRow) {
        // The form holds a single set of button rectangles. They are cleared first so that an
        // action this card doesn't offer keeps no place from a card painted earlier.
        for (QRect* r : {&FForm->FFollowUpIconRect, &FForm->FStarredRect, &FForm->FReadUnreadRect,
                         &FForm->FMarkSpamRect, &FForm->FPinRect, &FForm->FMoveToRect, &FForm->FDeleteRect})
            *r = QRect();
        const QString& actions = quick;
        const int w = 16, h = 16;
        int e = L1.right();
        for (int i = int(actions.size()) - 1; i >= 0; --i) {
            QRect* target = nullptr;
            switch (actions[i].unicode()) {
            case u'1': target = &FForm->FFollowUpIconRect; break;
            case u'2': target = &FForm->FStarredRect; break;
            case u'3': target = &FForm->FReadUnreadRect; break;
            case u'4': target = &FForm->FMarkSpamRect; break;
            case u'5': target = &FForm->FPinRect; break;
            case u'6': target = &FForm->FMoveToRect; break;
            default: break;
            }
            if (!target) continue;
            *target = QRect(e - w - 3, L1.top() + (dnh - h) / 2 + 1, w, h);
            TImageList* list = table;
            int image = -1;
            switch (actions[i].unicode()) {
            case u'1': image = Message.FollowUp() == -2 ? 43 : (Message.FollowUp() == 100 ? 45 : 44); break;
            // An unflagged message gives image 32 and a flagged one 57, the image the status icons
            // use too.
            case u'2': list = buttons; image = 32 + 25 * int(Message.Flagged()); break;
            case u'3': image = 53; break;
            case u'4': image = 54; break;
            case u'5': image = Message.IsPinned() ? 51 : 50; break;
            case u'6': image = 52; break;
            default: break;
            }
            // Without an image the outline still shows where the button is, as its rectangle is
            // already set.
            if (list && image >= 0 && image < list->Count()) P.drawPixmap(target->topLeft(), list->Pixmap(image));
            else {
                P.setPen(colors.ButtonHover);
                P.drawRect(*target);
            }
            e -= ScaleByDPI(8) + w + 8;
        }
        L1.setRight(e);
        if (Settings::Mail::QADelArch.Get() != 0) {
            FForm->FDeleteRect = QRect(C.right() - 1 - w, R.top() + (R.height() - h) / 2 - 1, w, h);
            // Inside the archive the button deletes.
            const bool deletes = Settings::Mail::QADelArch.Get() == 1 || FForm->GetSelectedFolderHighType() == mftArchive;
            TImageList* list = deletes ? table : buttons;
            const int image = deletes ? 27 : 58;
            if (list && image < list->Count()) P.drawPixmap(FForm->FDeleteRect.topLeft(), list->Pixmap(image));
        }
    }
    P.setPen(base);
    // A combined view names each message's folder at the right of line 1.
    if (!selectedFolder && FForm->FView && FForm->FFolderView &&
        FForm->FFolderView->FAccounts.FindFolder(Message.idFolder())) {
        QFont pathFont = font;
        pathFont.setPointSizeF(Option.font.pointSizeF());
        P.save();
        P.setFont(pathFont);
        if (!hot) L1.setRight(std::min(L1.right(), C.right() - 3 * 16 - 32));
        const QString path = P.fontMetrics().elidedText(GetMessageCellText(*FForm->FView, &Message, 790),
                                                        Qt::ElideRight, std::max(0, L1.width() / 2));
        P.drawText(L1, Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, path);
        L1.setRight(L1.right() - P.fontMetrics().horizontalAdvance(path) - 8);
        P.restore();
    }
    // Subject, date and preview of a message shown decrypted come from its copy.
    TMessage& text = RowTextMessage(FForm->FDecryptedMessages.get(), Message);
    const TDateTime date = text.GetMessageDate();
    // The whole part of the date is the day, so two times on one day compare equal once the
    // fraction is dropped.
    const qint64 day = qint64(std::floor(double(date)));
    QString dateText = CardDateText(date, day == qint64(std::floor(double(TDateTime::Today()))),
                                    MailDateGroupIndex(MailDateThresholds(), day));
    if (Settings::Mail::CardShowSize.Get()) dateText += QStringLiteral(" \u2022 ") + SizeToTextKB(Message.Size());
    // A reply inside a conversation is one line: the sender and the date.
    const bool child = FForm->IsReplyRow(Row);
    // A reply's L2 copies L1 here, before L1 is shortened for the date below. The date is then
    // drawn at the right end of the copy and the sender stops short of it.
    QRect L2 = child ? L1
                     : QRect(C.left() + 3, R.top() + dnh + (Settings::Mail::SpaciousView.Get() ? 7 : 2), C.width() - 9, dnh);
    // The buttons and the date would share the same line in a reply, so the date gives way.
    if (child && showsButtons) dateText.clear();
    QFont dateFont = font;
    dateFont.setPointSizeF(Option.font.pointSizeF());
    const QString line1 = CardLine1Text(Message, highType);
    if (child) {
        P.save();
        P.setFont(dateFont);
        L1.setRight(L1.right() - P.fontMetrics().horizontalAdvance(dateText) - 6);
        P.restore();
    }
    P.drawText(L1, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               P.fontMetrics().elidedText(line1, Qt::ElideRight, std::max(0, L1.width())));
    // The date at the right, then the subject (not for a reply).
    P.setFont(dateFont);
    P.setPen(active ? base : (Message.Unread() ? colors.UnreadText : base));
    dateText = P.fontMetrics().elidedText(dateText, Qt::ElideRight, std::max(0, L2.width()));
    const int dateWidth = P.fontMetrics().horizontalAdvance(dateText);
    P.drawText(L2, Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, dateText);
    // The date is drawn first and the subject gets the remaining width, so it is the subject that
    // is shortened.
    L2.setRight(L2.right() - dateWidth - 6);
    if (!child) {
        // A message that has just arrived shows its subject in the new-mail colour.
        if (!active || dark)
            if (TNewMail* tracker = NewMail(); tracker && tracker->HasMessage(Message.idItem()))
                P.setPen(colors.NewSubject);
        P.drawText(L2, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   P.fontMetrics().elidedText(text.GetSubject(), Qt::ElideRight, std::max(0, L2.width())));
    }
    // The preview line.
    if (FForm->ShowsPreviewText(&Message)) {
        QFont plain = Option.font;
        P.setFont(plain);
        P.setPen(active ? base : colors.PreviewText);
        QRect L3(C.left() + 3, R.top() + CardPreviewTop(dnh, child, Settings::Mail::SpaciousView.Get()), C.width() - 9,
                 dnh);
        P.drawText(L3, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   P.fontMetrics().elidedText(CardPreviewText(text.GetBodyText()), Qt::ElideRight,
                                              std::max(0, L3.width())));
    }
    // The tags line under the text.
    if (CardShowsTags(Message)) {
        P.setFont(Option.font);
        const bool preview = FForm->ShowsPreviewText(&Message);
        // Follows the cases of RowHeight. With a metric of 24 the tags start at 68 below a preview
        // and at 50 without one; a reply moves them up by 20.
        int top = R.top() + (preview ? dnh * 3 - 4 : dnh * 2 + 2);
        if (FForm->IsReplyRow(Row)) top += 4 - dnh;
        if (Settings::Mail::SpaciousView.Get()) top += preview ? dnh + 2 : 5;
        const QRect tags(C.left(), top, C.width(), P.fontMetrics().height() + ScaleByDPI(3));
        DrawTagChips(P, tags, Message.GetTags(), false, FForm->FBuiltFindText.trimmed(), false, false);
    }
    // The separator under a card.
    if (!FForm->IsLastPinned(Row)) {
        P.setPen(dark ? QColor(0x626262) : QColor(0xE3E3E3));
        P.drawLine(C.left() + 3, R.bottom(), C.right() - 6, R.bottom());
    }
    // The focus frame of the focused card of a focused list, and of the menu row.
    const bool focused = (Option.state & QStyle::State_HasFocus) && FForm->MessagesVT->hasFocus();
    if (focused || Row == FForm->FPMNode) {
        // Starts from the full row rectangle, so the gap below the last pinned card has to be
        // taken off here too.
        QRect frame = Option.rect.adjusted(3, 1, 0, -2);
        if (FForm->IsLastPinned(Row)) frame.setBottom(frame.bottom() - ScaleByDPI(6) - ScaleByDPI(4));
        frame.setRight(FForm->MessagesVT->viewport()->width() - 2);
        QPen pen(Option.palette.color(QPalette::Text));
        pen.setStyle(Qt::DotLine);
        P.setPen(pen);
        // Without this drawRect could fill the frame with a brush set earlier and cover the card.
        P.setBrush(Qt::NoBrush);
        P.drawRect(frame);
    }
}

// ---- The subject cell's in-place editor ----

QWidget* TMessageListDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem&,
                                            const QModelIndex& Index) const {
    return FForm->MessagesVTCreateEditor(Parent, Index);
}

// Left empty on purpose to replace the base class, which would otherwise load the model's value
// into the editor.
void TMessageListDelegate::setEditorData(QWidget*, const QModelIndex&) const {
    // The editor was made holding the subject.
}

void TMessageListDelegate::setModelData(QWidget* Editor, QAbstractItemModel*, const QModelIndex& Index) const {
    // The new text goes to the form and not to the model passed in. An editor that isn't a
    // QLineEdit changes nothing.
    if (auto* line = qobject_cast<QLineEdit*>(Editor)) FForm->MessagesVTEdited(Index, line->text());
}

void TMessageListDelegate::updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option,
                                                const QModelIndex& Index) const {
    FForm->MessagesVTEditorBounds(Editor, Option.rect, Index);
}
