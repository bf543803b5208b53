// The table layout of the message list: one line per message with a cell
// per visible field of the folder's view (icons for the icon fields, the
// field text for the others), grid lines, the content width for column
// auto-sizing and the notice of a search that found nothing.

#include "mail/window/MessageListDelegate.h"
#include "mail/window/MailFields.h"
#include "mail/window/MailFrm.h"
#include "mail/window/MessageListModel.h"
#include "core/items/ItemOperations.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DateTime.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "mail/transfer/NewMail.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/markup/DrawText.h"
#include "core/items/Category.h"
#include "ui/foundation/widgets/SearchEdit.h"

#include <QCursor>
#include <functional>
#include <QPainter>
#include <QTreeView>

namespace {

// The mail module's bit of the per-module grid-line settings.
constexpr quint32 MailModuleBit = 1u << 5;

bool IsIconField(qint32 Field) {
    switch (Field) {
    case 701:
    case 702:
    case 703:
    case 712:
    case 714:
    case 793:
    case 797: return true;
    default: return false;
    }
}

} // namespace

// Decides what a cell shows without painting it. List 0 means text, and an Image left at -1 leaves
// an icon cell empty. HotCell matters only to the two fields that offer an outline to click.
TMessageListDelegate::TTableCell TMessageListDelegate::TableCell(const TMsgRow* Row, TMessage& Message, qint32 Field,
                                                                bool HotCell) const {
    TTableCell cell;
    cell.Field = Field;
    switch (Field) {
    case 701:
        cell.List = 1;
        cell.Image = PriorityImageIndex(Message.GetPriority());
        break;
    case 797:
        // The outline shows only under the mouse, as the place to click.
        cell.List = 1;
        // Any value but -2 shows an icon whether or not the mouse is there: 45 for 100, 44 for the
        // others.
        if (Message.FollowUp() != -2) cell.Image = Message.FollowUp() == 100 ? 45 : 44;
        else if (HotCell) cell.Image = 43;
        break;
    case 793:
        cell.List = 1;
        if (Message.IsPinned()) cell.Image = 51;
        else if (HotCell) cell.Image = 50;
        break;
    case 703: {
        cell.List = 2;
        int kind = mftNone;
        if (FForm->FFolderView) {
            if (TMailFolder* folder = FForm->FFolderView->FAccounts.FindFolder(Message.idFolder()))
                kind = folder->GetHighFolderType();
        }
        // Drafts and sent items have a fixed mark whatever their status; elsewhere the status is
        // held to 0 to 3. Unread mail adds 4, so an unread message with status 2 gets 6, and 8
        // stays free for mail that has just arrived. PaintTableCell relies on 4 and above meaning
        // unread.
        int image = kind == mftDrafts ? 3 : kind == mftSentItems ? 0 : std::clamp(int(Message.MessageStatus()), 0, 3);
        // A message that has just arrived has a mark of its own.
        if (Message.Unread()) image = NewMail()->HasMessage(Message.idItem()) ? 8 : image + 4;
        cell.Image = image;
        break;
    }
    case 702:
        cell.List = 1;
        if (!Message.GetAttachmentNames().isEmpty()) cell.Image = 33;
        break;
    case 712:
        cell.List = 1;
        cell.Image = 39 + int(Message.Flagged());
        cell.Left = 3;
        break;
    case 714:
        cell.Left = 3;
        // List stays 0 here because Image holds the category's colour, not an image index. Display
        // 1 gives the coloured square alone, 3 the square and the name, any other value the name
        // alone.
        if (const TCategory* category = Message.Category()) {
            const int display = Settings::Mail::DisplCat.Get();
            if (display == 1 || display == 3) cell.Image = int(category->Color());
            if (display != 1) cell.Text = category->GetName();
        }
        break;
    case 713:
        cell.Text = Message.GetTags();
        cell.Chips = !cell.Text.isEmpty();
        break;
    case 710: {
        int kind = mftNone;
        if (FForm->FFolderView)
            if (TMailFolder* folder = FForm->FFolderView->FAccounts.FindFolder(Message.idFolder()))
                kind = folder->GetHighFolderType();
        // Only a message in the outbox whose time still lies ahead gets the prefixed date. Any
        // other falls through to the ordinary field text below.
        if (kind == mftOutbox && Message.Sent().Value() > TDateTime::Now().Value()) {
            cell.Text = GetLangStr(6240) + u' ' + DateTimeToStr(Message.Sent());
            break;
        }
        [[fallthrough]];
    }
    default:
        // The text comes from the decrypted copy when the window holds one, and is cut to 1000
        // characters because the cell has a single line. Without a view the cell stays empty.
        if (FForm->FView)
            cell.Text =
                GetMessageCellText(*FForm->FView, &RowTextMessage(FForm->FDecryptedMessages.get(), Message), Field)
                    .left(1000);
        cell.Right = Field == 709;
        break;
    }
    Q_UNUSED(Row);
    return cell;
}

void TMessageListDelegate::PaintTableCell(QPainter& P, const QStyleOptionViewItem& Option, const QModelIndex& Index,
                                          const TMsgRow* Row, TMessage& Message) const {
    const int column = Index.column();
    if (column < 0 || column >= FForm->FColumnFields.size()) return;
    const qint32 field = FForm->FColumnFields[column];
    const bool selected = Option.state & QStyle::State_Selected;
    const bool hotRow = Option.state & QStyle::State_MouseOver;
    // The hover state covers the whole row, so the mouse position decides which of its cells is
    // hot.
    const int mouseX = FForm->MessagesVT->viewport()->mapFromGlobal(QCursor::pos()).x();
    const bool hotCell = hotRow && mouseX >= Option.rect.left() && mouseX <= Option.rect.right();
    QRect C = Option.rect;
    // The last pinned row leaves a gap of 6 scaled pixels at its bottom. The content is centred in
    // the shortened C, while the background still fills the whole rectangle.
    if (FForm->IsLastPinned(Row)) C.setBottom(C.bottom() - ScaleByDPI(6));
    // The category colour lies behind the row, except behind a selected one.
    const TRowCategoryLook category = RowCategoryLook(Message.Category(), selected, IsDarkTheme());
    P.fillRect(Option.rect, selected                        ? Option.palette.color(QPalette::Highlight)
                            : category.Background.isValid() ? category.Background
                                                            : Option.palette.color(QPalette::Base));
    QFont font = Option.font;
    // The underline is for read rows only; an unread row already stands out by its weight, and the
    // search through its replies is spared.
    if (Message.Unread()) font.setWeight(QFont::DemiBold);
    else if (HasUnreadBelowCollapsed(Row)) font.setUnderline(true);
    P.setFont(font);
    P.setPen(selected                   ? Option.palette.color(QPalette::HighlightedText)
             : category.Text.isValid() ? category.Text
                                       : Option.palette.color(QPalette::Text));
    // Replaces the pen chosen above, even one from the category. In the light theme a selected row
    // keeps the highlighted text colour instead.
    if (field == 706 && (!selected || IsDarkTheme()) && NewMail()->HasMessage(Message.idItem()))
        P.setPen(CardColors(IsDarkTheme()).NewSubject);
    const TTableCell cell = TableCell(Row, Message, field, hotCell);
    const QString words = FForm->TableHighlightWords(field);
    // Must come before the List test: this cell has List 0 and an Image that is a colour, and
    // would otherwise be drawn as plain text without its square.
    if (field == 714) {
        C.setLeft(C.left() + cell.Left);
        if (cell.Image >= 0) {
            const int side = ScaleByDPI(13);
            DrawColorSquare(P, C.left(), C.top() + (C.height() - side) / 2, side, TColor(cell.Image));
            // The text starts 17 scaled pixels from the square's left edge, 4 beyond its width of
            // 13. A cell without a square starts its text at the left.
            C.setLeft(C.left() + ScaleByDPI(17));
        }
        P.drawText(C, Qt::TextSingleLine | Qt::AlignVCenter | Qt::AlignLeft, cell.Text);
        return;
    }
    if (cell.List != 0) {
        if (cell.Image < 0) return;
        if (cell.List == 1) {
            TImageList* table = MainImageList(TMainImageList::TableIL);
            if (table && cell.Image < table->Count()) {
                const int y = C.top() + (C.height() - table->Height()) / 2;
                P.drawPixmap(C.left() + cell.Left, y, table->Pixmap(cell.Image));
            }
        } else {
            // The status: a dot for unread, a ring for read mail.
            const int d = ScaleByDPI(7);
            const QRect dot(C.left() + cell.Left + 2, C.top() + (C.height() - d) / 2, d, d);
            P.setRenderHint(QPainter::Antialiasing);
            // 8 fills the dot with the colour for new mail and 4 to 7 with the text colour. Lower
            // values set no brush, which leaves a ring.
            if (cell.Image == 8) P.setBrush(CardColors(IsDarkTheme()).NewSubject);
            else if (cell.Image >= 4) P.setBrush(P.pen().color());
            P.drawEllipse(dot);
            // Cleared again so that a shape drawn next with this painter is not filled by
            // accident.
            P.setBrush(Qt::NoBrush);
        }
        return;
    }
    C.adjust(4, 0, -1, 0);
    // The subject is indented here by hand in views with a mode other than 0. The loop stops at
    // the hidden root, which has no parent, and skips a pinned group: a reply under a message in a
    // date group has level 2 and moves in by 3 indentations, the same reply in the pinned group by
    // 2.
    if (field == 706 && FForm->FView && FForm->FView->FViewMode != 0) {
        int level = 0;
        for (const TMsgRow* r = Row->Parent; r && r->Parent; r = r->Parent)
            if (r->Kind != rkPinnedGroup) ++level;
        C.setLeft(C.left() + (level + 1) * FForm->MessagesVT->indentation());
    }
    if (cell.Chips && !(Settings::Options::HideTags.Get() & MailModuleBit)) {
        QRect chips = C.adjusted(0, -ScaleByDPI(1), 0, 0);
        if (Settings::Mail::SpaciousView.Get()) chips.setTop(chips.top() + ScaleByDPI(2));
        DrawTagChips(P, chips, cell.Text, false, words, false, false);
        return;
    }
    const int flags = Qt::TextSingleLine | Qt::AlignVCenter | (cell.Right ? Qt::AlignRight : Qt::AlignLeft);
    if (!words.isEmpty()) DrawEscapedHighlightText(P, cell.Text, C, flags, words);
    else P.drawText(C, flags, cell.Text);
}

bool TMessageListDelegate::HasUnreadBelowCollapsed(const TMsgRow* Row) const {
    // Only a closed row with children can hide anything. The row's own unread state is not looked
    // at; PaintTableCell has tested it before.
    if (!Row || Row->Children.empty() || TMailForm::IsGroupRow(Row)) return false;
    if (FForm->MessagesVT->isExpanded(FForm->NodeOf(Row))) return false;
    // Descends through all levels and stops at the first unread message. It is a std::function
    // because the lambda has to call itself.
    std::function<bool(const TMsgRow*)> unread = [&](const TMsgRow* R) {
        for (const auto& c : R->Children) {
            TMessage* m = FForm->MessageOf(c.get());
            if ((m && m->Unread()) || unread(c.get())) return true;
        }
        return false;
    };
    return unread(Row);
}

int TMessageListDelegate::NodeWidth(const QFontMetrics& Metrics, const TMsgRow* Row, int Column) const {
    // Group rows report 0, so their captions never widen a column.
    if (!Row || TMailForm::IsGroupRow(Row) || Column < 0 || Column >= FForm->FColumnFields.size()) return 0;
    const qint32 field = FForm->FColumnFields[Column];
    if (field == 701 || field == 702 || field == 703 || field == 712) return 20;
    TMessage* m = FForm->MessageOf(Row);
    if (!m || !FForm->FView) return 0;
    // The 6 pixels cover the insets PaintTableCell takes from a text cell, 4 at the left and 1 at
    // the right, with one to spare.
    return Metrics.horizontalAdvance(GetMessageFieldText(*FForm->FView, m, field)) + 6;
}

void TMessageListDelegate::PaintTableRowLines(QPainter& P, const QModelIndex& Node, const QRect& RowRect) const {
    const TMsgRow* row = FForm->RowOf(Node);
    if (!row || TMailForm::IsGroupRow(row)) return;
    QRect r = RowRect;
    if (FForm->IsLastPinned(row)) r.setBottom(r.bottom() - ScaleByDPI(6));
    const bool horz = (Settings::Options::ShowGridLines.Get() & MailModuleBit) != 0;
    const bool vert = (Settings::Options::ShowVertGridLines.Get() & MailModuleBit) != 0;
    // Rows of an open conversation stay joined.
    const bool expandedParent = !row->Children.empty() && FForm->MessagesVT->isExpanded(Node);
    // A reply with another sibling after it. In an open conversation with three replies, the root
    // and the first two replies lose their horizontal line and the third keeps it, closing the
    // block. Vertical lines are not affected.
    const bool innerChild = row->Parent && row->Parent->Kind == rkMessage &&
                            row->Index + 1 < int(row->Parent->Children.size());
    PaintTreeRowLines(FForm->MessagesVT, P, Node, r, horz && !expandedParent && !innerChild, vert, false, false);
}

bool TMessageListDelegate::TableRowJoined(const QModelIndex& Node) const {
    const TMsgRow* row = FForm->RowOf(Node);
    if (!row || TMailForm::IsGroupRow(row)) return false;
    // The same two conditions as in PaintTableRowLines; change them together, or the answer given
    // here no longer matches the lines drawn.
    const bool expandedParent = !row->Children.empty() && FForm->MessagesVT->isExpanded(Node);
    const bool innerChild = row->Parent && row->Parent->Kind == rkMessage &&
                            row->Index + 1 < int(row->Parent->Children.size());
    return expandedParent || innerChild;
}

// ---- Search words of the columns ----

QString TMailForm::TableHighlightWords(qint32 Field) {
    // Works from the text the list was built with, not from what is being typed in the search box,
    // so the marked words fit the rows on screen.
    const QString words = FBuiltFindText.trimmed();
    if (words.isEmpty()) return {};
    // With -1 the words are marked in every column; otherwise only in the columns that belong to
    // the chosen search field.
    if (Settings::Mail::FindField.Get() == -1) return words;
    const int find = GetFindFieldID();
    bool shown = false;
    switch (find) {
    // One search field can cover several columns: 798 marks 704, 705, 706 and 713, while 795 and
    // 797 both mark 705. A field not named here marks the column with its own number.
    case 798: shown = Field == 704 || Field == 705 || Field == 706 || Field == 713; break;
    case 795:
    case 797: shown = Field == 705; break;
    case 794: shown = Field == 704; break;
    case 0: shown = Field == 799; break;
    default: shown = Field == find; break;
    }
    return shown ? words : QString();
}

// ---- The empty-search notice -------------------------------------------------------------

QString TMailForm::EmptySearchNotice() {
    // While the list is loading or being filled it may be empty for the moment, and the notice
    // would flash up wrongly.
    if (FLoading || FFindFilling || !FindCB) return {};
    const QString text = FindCB->text().trimmed();
    if (text.isEmpty()) return {};
    bool any = false;
    FListModel->ForEach([&](TMsgRow* Row) {
        // Group rows do not count, so a list holding nothing but captions still gets the notice.
        // ForEach cannot be stopped early and visits the remaining rows too.
        if (!IsGroupRow(Row)) any = true;
    });
    if (any) return {};
    return GetLangStr(8840).replace(QStringLiteral("%s"), text);
}

void TMailForm::MessagesVTAfterPaint(QPainter& Canvas) {
    const QString notice = EmptySearchNotice();
    if (notice.isEmpty()) return;
    const QWidget* viewport = MessagesVT->viewport();
    Canvas.setFont(MessagesVT->font());
    Canvas.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    // The left margin is taken off the width twice, which keeps the wrapped text centred in the
    // viewport.
    Canvas.drawText(QRect(ScaleByDPI(10), ScaleByDPI(20), viewport->width() - 2 * ScaleByDPI(10), viewport->height()),
                    Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, notice);
}
