// The groups tree of the contacts window: its order, row heights and
// painting (counts, access glyphs, the favourites glyph, links in group
// names), the active side, clicks, keys, hints, renaming in place, and the
// drags of its own entries (accounts reordered, groups moved within and
// between accounts) and of contacts from the list.
#include "modules/contacts/ContactsForm.h"

#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/Calendar.h"
#include "core/items/Contact.h"
#include "core/items/ContactGroup.h"
#include "core/items/ItemLinks.h"
#include "core/items/ModuleViews.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/TextHelpers.h"
#include "core/utils/URLDetection.h"
#include "modules/contacts/ContactsList.h"
#include "modules/frames/TagMarkup.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/RowMetrics.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/markup/DrawText.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/foundation/widgets/VTEditors.h"
#include "ui/shell/ShellState.h"

#include <QAction>
#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QStyleOptionViewItem>
#include <QTimer>

namespace {

// Names are painted with these flags. GroupsLinkAt measures without DT_VCENTER and centres its
// rectangle by hand, so a change here can shift the link hit area away from the painted text.
constexpr int ContGrLine = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;

// Row height, painting, hit tests and the scroll zones of a drag all take the row size from here,
// so they stay in step. The fallback of 24 covers metrics that are zero or negative.
int ContGrTreeRow() {
    const int row = ProgramRowMetrics().TreeRow;
    return row > 0 ? row : 24;
}

// The measuring pass and the painting must both use this font, or the count column would not fit
// its numbers. A 9 point tree font gives 7, a 5 point one stops at 4, and a font sized in pixels,
// whose pointSizeF is -1, counts as 9.
QFont ContGrCountFont(const QFont& Tree) {
    QFont font = Tree;
    font.setBold(false);
    font.setItalic(false);
    font.setPointSizeF(std::max(4.0, (Tree.pointSizeF() > 0 ? Tree.pointSizeF() : 9.0) - 2));
    return font;
}

QFont ContGrTopFont(const QFont& Tree) {
    QFont font = Tree;
    // Segoe UI gets its semibold family instead of the bold flag; other fonts have no family known
    // here and fall back to bold.
    if (font.family() == u"Segoe UI") font.setFamily(QStringLiteral("Segoe UI Semibold"));
    else font.setBold(true);
    return font;
}

QColor ContGrLinkColor(const QPalette& Palette) {
    return IsDarkTheme() ? Palette.color(QPalette::Link) : QColor(Qt::blue);
}

// Walks from Node up to the root. Node is taken by value because the loop overwrites it, and an
// invalid Node gives false at once.
bool ContGrIsAncestorOrSelf(const QModelIndex& Ancestor, QModelIndex Node) {
    for (; Node.isValid(); Node = Node.parent())
        if (Node == Ancestor) return true;
    return false;
}

// The content area of a node: DefaultNodeHeight high at its bottom.
QRect ContGrContent(const QRect& Cell) {
    // QRect::bottom() is the last pixel inside, hence the + 1. A cell with top 100 and height 26
    // has bottom 125, so the content starts at 102 and is 24 high. A cell lower than a tree row
    // keeps its own top.
    QRect r = Cell;
    r.setTop(std::max(Cell.top(), Cell.bottom() + 1 - ContGrTreeRow()));
    return r;
}

} // namespace

// ---- Order, heights, painting -----------------------------------------------------------------

int TContactsForm::GroupsVTCompareNodes(const QModelIndex& A, const QModelIndex& B) const {
    // Negative puts A first and 0 means no preference. The marks are tested before the items,
    // which pins the favourites row to the front and the new-group row to the end whatever field
    // the group view sorts by.
    const TNodeObject a = NodeObject(A), b = NodeObject(B);
    // Accounts keep the stored order the loader added them in.
    if (a.Account || b.Account) return 0;
    const int markA = NodeMark(A), markB = NodeMark(B);
    if (markA == nmGrFavorites || markB == nmGrFavorites) return markA == markB ? 0 : (markA == nmGrFavorites ? -1 : 1);
    if (markA == nmGrNewGroup || markB == nmGrNewGroup) return markA == markB ? 0 : (markA == nmGrNewGroup ? 1 : -1);
    if (!a.Item || !b.Item) return 0;
    return FGrView->CompareItem(a.Item, b.Item);
}

// The extra pixels become a gap above the entry, because ContGrContent takes the row from the
// bottom of the cell. With a tree row of 24 the very first row is 26 high and its content starts 2
// pixels down.
int TContactsForm::GroupsVTMeasureItem(const QModelIndex& Node) const {
    int height = ContGrTreeRow();
    if (!Node.parent().isValid() && Node.row() == 0) height += 2;
    if (NodeMark(Node) == nmGrNewGroup) height += ScaleByDPI(8);
    return height;
}

// Finds one width for the count column before the rows are painted, so that the numbers and the
// names beside them line up. GroupsVTDrawNode and GroupsCountRect read FGroupsCountWidth
// afterwards; it stays 0 when counts are switched off.
void TContactsForm::GroupsVTBeforePaint(QPainter& Canvas) {
    FGroupsCountWidth = 0;
    if (!Settings::Contacts::ShowCount) return;
    Canvas.save();
    Canvas.setFont(ContGrCountFont(GroupsVT->font()));
    const int height = GroupsVT->viewport()->height();
    // Walks the visible rows only, from the one at the top of the viewport, so the column can
    // change its width as the tree scrolls. In an empty tree indexAt gives an invalid index and
    // the loop does not run.
    for (QModelIndex node = GroupsVT->indexAt(QPoint(1, 1)); node.isValid(); node = GroupsVT->indexBelow(node)) {
        if (GroupsVT->visualRect(node).top() > height) break;
        const QString count = GroupsVTCountText(node, true);
        if (!count.isEmpty()) FGroupsCountWidth = std::max(FGroupsCountWidth, Canvas.fontMetrics().horizontalAdvance(count));
    }
    Canvas.restore();
}

// Gives the hover area of the count. It relies on the width found by the last paint and repeats
// the 10 pixel margin of GroupsVTDrawNode, so both must change together. A viewport of 200 and a
// width of 20 give a rectangle starting at 170.
QRect TContactsForm::GroupsCountRect(const QModelIndex& Node) const {
    const QRect cell = GroupsVT->visualRect(Node);
    const int right = GroupsVT->viewport()->width() - 10;
    return QRect(right - FGroupsCountWidth, ContGrContent(cell).top(), FGroupsCountWidth, ContGrTreeRow());
}

// Paints background, count, glyph and name in that order. Each step on the right narrows the text
// rectangle, so a long name ends in an ellipsis before it reaches the glyph or the count.
void TContactsForm::GroupsVTDrawNode(QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Node) {
    const int mark = NodeMark(Node);
    const TNodeObject object = NodeObject(Node);
    const bool topLevel = !Node.parent().isValid();
    const bool selected = Option.state.testFlag(QStyle::State_Selected);
    const bool focused = GroupsVT->hasFocus();
    // The row under a drag is painted like a selected one, but only when the drop would land on it
    // and not above or below it.
    const bool dropOn = GroupsVT->DropTarget == QPersistentModelIndex(Node) && GroupsVT->DropPlace == dpOnNode;
    const int clientWidth = GroupsVT->viewport()->width();
    QRect content = ContGrContent(Option.rect);
    // The new-group row is filled with the base colour across its full height and skips the other
    // branch, so it shows neither hover nor selection.
    if (mark == nmGrNewGroup) {
        content.translate(-ScaleByDPI(3), 0);
        Canvas.fillRect(QRect(Option.rect.left(), Option.rect.top(), clientWidth - Option.rect.left(), Option.rect.height()),
                        Option.palette.color(QPalette::Base));
    } else if (selected || dropOn || Option.state.testFlag(QStyle::State_MouseOver)) {
        QStyleOptionViewItem panel = Option;
        panel.rect = QRect(content.left(), content.top(), clientWidth - content.left(), content.height());
        if (dropOn) panel.state |= QStyle::State_Selected;
        GroupsVT->style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, &Canvas, GroupsVT);
    }
    // An unfocused selection keeps the normal text colour on top-level rows. Group rows switch to
    // the highlight colour even without focus in the dark theme.
    const bool highlightText = topLevel ? ((focused && selected) || dropOn)
                                        : ((selected && (focused || IsDarkTheme())) || dropOn);
    const QColor textColour = Option.palette.color(highlightText ? QPalette::HighlightedText : QPalette::Text);
    const QString find = FindCB->text();
    // The count, right-aligned in a smaller font.
    const QString count = GroupsVTCountText(Node, true);
    const int countWidth = Settings::Contacts::ShowCount ? FGroupsCountWidth : 0;
    // The name ends left of the count column plus a 10 pixel gap. With a client width of 200 and
    // counts 20 wide that is 200 - 10 - 30 = 160; without a count column it is 190.
    int textRight = clientWidth - 10 - (countWidth > 0 ? countWidth + 10 : 0);
    if (!count.isEmpty()) {
        Canvas.setFont(ContGrCountFont(Option.font));
        Canvas.setPen(textColour);
        // The number's own width is the lower bound, so a shared width of 0, or one that is too
        // small, does not cut it off.
        Canvas.drawText(QRect(clientWidth - 10 - std::max(countWidth, Canvas.fontMetrics().horizontalAdvance(count)),
                              content.top(), std::max(countWidth, Canvas.fontMetrics().horizontalAdvance(count)),
                              content.height()),
                        Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, count);
    }
    QRect text = content.adjusted(2, 0, 0, 0);
    // In a very narrow window the right edge could pass the left one; the max keeps the rectangle
    // from turning inside out.
    text.setRight(std::max(text.left(), textRight - 2));
    Canvas.setPen(textColour);
    if (mark == nmGrFavorites) {
        const TImageList* buttons = MainImageList(TMainImageList::ButtonsIL);
        const int glyph = buttons ? buttons->Width() : 16;
        // The name is indented before the image list is tested, with 16 as the assumed glyph
        // width, so the text stands in a sensible place even when there is no image to draw.
        text.setLeft(text.left() + glyph + ScaleByDPI(5));
        if (buttons && buttons->Count() > 57)
            DrawImageAdaptive(Canvas, buttons, 57, text.left() - ScaleByDPI(5) - glyph,
                              content.top() + (content.height() - buttons->Height()) / 2 + 2);
        Canvas.setFont(ContGrTopFont(Option.font));
        // Top-level names are drawn with an empty search string, so the text in the find box is
        // marked in group names but not in these.
        DrawEscapedHighlightText(Canvas, Node.data().toString(), text, ContGrLine, QString());
        return;
    }
    if (topLevel) {
        Canvas.setFont(mark == nmGrNewGroup ? Option.font : ContGrTopFont(Option.font));
        if (mark == nmGrNewGroup) Canvas.setPen(ContGrLinkColor(Option.palette));
        DrawEscapedHighlightText(Canvas, Node.data().toString(), text, ContGrLine, QString());
        return;
    }
    // A group: its access glyph before the counts, its name as markup.
    if (auto* group = dynamic_cast<TContactGroup*>(object.Item)) {
        const TImageList* table = MainImageList(TMainImageList::TableIL);
        const int image = GetAccessImageIndex(*group, GroupsVT->isExpanded(Node));
        if (table && image >= 0 && image < table->Count()) {
            // The glyph stands directly left of the count column. With a client width of 200,
            // counts 20 wide and a glyph 16 wide, x is 160 - 16 = 144 and the name may reach 142.
            const int x = clientWidth - 10 - (countWidth > 0 ? countWidth + 10 : 0) - table->Width();
            DrawImageAdaptive(Canvas, table, image, x, content.top() + (content.height() - table->Height()) / 2);
            text.setRight(std::min(text.right(), x - 2));
        }
        Canvas.setFont(Option.font);
        const QString plain = group->GetFieldByID(80).trimmed();
        // A name that is an address or URL as a whole is drawn from its plain text in the link
        // colour. Other names go through the markup, which brings its own formatting. A selected
        // row in the focused tree keeps the highlight colour for contrast with its panel.
        if (IsPlainEmail(plain) || IsURL(plain, false)) {
            if (!(selected && focused)) Canvas.setPen(ContGrLinkColor(Option.palette));
            DrawEscapedHighlightText(Canvas, plain, text, ContGrLine, find);
        } else {
            DrawHighlightedTagText(Canvas, group->GetFieldByIDHTML(80), text, ContGrLine, find);
        }
        return;
    }
    // Reached by nested rows whose item is not a group; they show the model's display text.
    Canvas.setFont(Option.font);
    DrawEscapedHighlightText(Canvas, Node.data().toString(), text, ContGrLine, find);
}

// ---- Active side, clicks, keys ---------------------------------------------------------------

void TContactsForm::GroupsVTEnter(bool GroupsSide) {
    ContactsAddNewVT->selectionModel()->clear();
    if (GroupsSide && ContactsVT->IsEditing()) ContactsVT->setCurrentIndex(ContactsVT->currentIndex());
    if (!GroupsSide && GroupsVT->IsEditing()) GroupsVT->setCurrentIndex(GroupsVT->currentIndex());
    // The side is switched before the list is repainted and ShowContact runs, so both work with
    // the new value.
    FGroupActive = GroupsSide;
    ContactsVT->viewport()->update();
    ShowContact(false);
}

// Only the new-group row reacts here, by opening its menu at the click; other rows are left alone.
void TContactsForm::GroupsVTNodeClick(const QModelIndex& Node, const QPoint& GlobalPos) {
    if (NodeMark(Node) == nmGrNewGroup) AddNewGroupPM->popup(GlobalPos);
}

// Returns the link under Pos, or an empty string for top-level rows and rows without a group. It
// lays the name out again as GroupsVTDrawNode does, so the left inset of 2 and the content
// rectangle must match the painting.
QString TContactsForm::GroupsLinkAt(const QPoint& Pos, const QModelIndex& Node) {
    auto* group = Node.parent().isValid() ? dynamic_cast<TContactGroup*>(NodeObject(Node).Item) : nullptr;
    if (!group) return {};
    // The one-pixel image is never shown; it only gives the text functions a painter with the
    // tree's font to measure with.
    QImage device(1, 1, QImage::Format_ARGB32);
    QPainter canvas(&device);
    canvas.setFont(GroupsVT->font());
    QRect text = ContGrContent(GroupsVT->visualRect(Node)).adjusted(2, 0, 0, 0);
    const int line = ProgramRowMetrics().TextHeight > 0 ? ProgramRowMetrics().TextHeight : canvas.fontMetrics().height();
    // Centres one text line in the content: with a content height of 24 and a line of 16 the top
    // moves down by 4. The text calls below get no DT_VCENTER, so this has to be done here.
    text.setTop(text.top() + (text.height() - line) / 2);
    text.setHeight(line);
    const QString markup = group->GetFieldByIDHTML(80);
    // DT_CALCRECT measures without drawing. The width limits the hit to the text itself, so the
    // empty space to the right of a short name is not a link.
    const int width = DrawTagText(canvas, markup, text, DT_SINGLELINE | DT_CALCRECT);
    const QRect drawn(text.left(), text.top(), width, text.height());
    if (drawn.contains(Pos)) {
        // A name that is a URL as a whole wins over links inside its markup. If it does not
        // normalise to one, the markup is searched at the pointer.
        const QString whole = NormalizeURL(group->GetFieldByID(80).trimmed(), false);
        if (!whole.isEmpty()) return whole;
    }
    return TagTextURLAt(canvas, markup, text, DT_SINGLELINE, Pos.x() - 3, Pos.y() - 2);
}

// Opens a link on Ctrl+click only; a plain click is left to selecting and dragging.
void TContactsForm::GroupsVTClick(const QPoint& Pos, Qt::KeyboardModifiers Modifiers) {
    const QModelIndex node = GroupsVT->indexAt(Pos);
    if (!node.isValid()) return;
    if (!Modifiers.testFlag(Qt::ControlModifier)) return;
    auto* group = node.parent().isValid() ? dynamic_cast<TContactGroup*>(NodeObject(node).Item) : nullptr;
    const QString link = GroupsLinkAt(Pos, node);
    if (!group || link.isEmpty()) return;
    // The mouse press may have begun a drag, which is ended before the link opens and takes the
    // focus elsewhere.
    GroupsVT->EndDrag();
    try {
        OpenLink(link, QString(), true);
    } catch (const EDeadLinkDecision& decision) {
        // OpenLink reports a dead link by throwing. When the answer is to remove it, the link is
        // taken out of the name's markup and the group is stored; if the markup did not change,
        // nothing is written.
        if (!decision.Remove()) return;
        QString name = group->GetFieldByIDHTML(80);
        if (!ReplaceLinkText(name, link)) return;
        group->SetFieldByIDHTML(80, name);
        try {
            group->Store(false);
        } catch (const std::exception& e) {
            WriteFailed(e);
            return;
        }
        // Reached only after a successful store: the tree is rebuilt with the new name, then the
        // shown contact is refreshed.
        LoadGroups();
        ShowContact(true);
    }
}

void TContactsForm::GroupsVTDblClick(const QPoint& Pos) {
    const qint64 tick = qint64(ShellTickCount());
    // A double click within 1000 ms of LastGroupExpandTick is ignored. With the tick at 5000, one
    // at 6000 does nothing and one at 6001 counts. Ignored clicks return before the tick is
    // renewed, so they do not extend the wait.
    if (tick - LastGroupExpandTick <= 1000 || IsCollAdrActive()) return;
    const QModelIndex node = GroupsVT->indexAt(Pos);
    // Empty space adds a group and a group row edits it; a double click on a top-level row
    // triggers neither action.
    if (!node.isValid()) AddGroupAction->trigger();
    else if (node.parent().isValid() && dynamic_cast<TContactGroup*>(NodeObject(node).Item)) EditAction->trigger();
    LastGroupExpandTick = tick;
}

// Returns true when the key was used. While a name is being edited Enter is left alone, so that it
// can finish the edit instead of starting the action.
bool TContactsForm::GroupsVTKeyDown(QKeyEvent* Event) {
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && GetFocusedGroup() && !GroupsVT->IsEditing()) {
        EditAction->trigger();
        return true;
    }
    return false;
}

void TContactsForm::GroupsVTMouseMove(const QPoint& Pos) {
    const QModelIndex node = GroupsVT->indexAt(Pos);
    // Every exit that changes the hint goes through here, which keeps the remembered cursor and
    // hint in step with what is shown. With tooltips disabled the text is still remembered but not
    // displayed.
    const auto show = [&](Qt::CursorShape Cursor, const QString& Hint) {
        FGroupsCursor = Cursor;
        FGroupsHint = Hint;
        GroupsVT->viewport()->setCursor(Cursor);
        if (Hint.isEmpty() || Settings::Options::DisableTooltips) HideItemHint();
        else ShowItemHint(GroupsVT->viewport()->mapToGlobal(Pos) + QPoint(8, 16), Hint);
    };
    if (!node.isValid()) {
        show(Qt::ArrowCursor, QString());
        return;
    }
    const Qt::CursorShape base = NodeMark(node) == nmGrNewGroup ? Qt::PointingHandCursor : Qt::ArrowCursor;
    // The count is tested before the name, so its explanation wins over the group's text within
    // the count column.
    if (Settings::Contacts::ShowCount && !GroupsVTCountText(node).isEmpty() && GroupsCountRect(node).contains(Pos)) {
        show(base, GetLangStr(3268));
        return;
    }
    auto* group = node.parent().isValid() ? dynamic_cast<TContactGroup*>(NodeObject(node).Item) : nullptr;
    if (!group) {
        show(base, QString());
        return;
    }
    const QString link = GroupsLinkAt(Pos, node);
    TDB& db = FGrView->DB();
    QString hint;
    // A link to an item of this same database is described by that item's text. For other links,
    // and for no link, the hint is the group's full text, cut to 1000 characters.
    if (!link.isEmpty() && IsItemLink(link) && IsItemLinkOfDatabase(link, db)) hint = GetItemLinkText(db, link);
    else hint = ShortenText(GetVisibleFullText(*group), 1000);
    show(link.isEmpty() ? base : Qt::PointingHandCursor, hint);
}

// ---- Focus ----------------------------------------------------------------------------------------

bool TContactsForm::GroupsVTFocusChanging(const QModelIndex& NewNode, const QModelIndex& /*OldNode*/) {
    // Returning false refuses the move, so the new-group row never becomes the focused entry
    // through this check.
    if (NodeMark(NewNode) == nmGrNewGroup) return false;
    // While groups are loading or the form is going away, focus changes are side effects and must
    // not write list state into the view.
    if (FGroupsLoading || FInDestroy) return true;
    NotesMemExit();
    TContact* current = GetFocusedContact();
    // Remembers the list's selection in the current contact view before the focus moves on. The
    // quick-add row is not a stored contact, so it is saved as 0, as is an empty focus.
    FContView->SetSelectedID(current && !IsQuickAddNode(ContactsVT->currentIndex()) ? current->idItem() : 0);
    // With no fields loaded the header has no columns worth keeping, and saving it would replace
    // the stored layout.
    if (!FContactsModel->Fields().empty()) SaveColumnsToView(ContactsVT->header(), *FContView);
    FContView->SetPersistentWidths(nullptr);
    return true;
}

// ---- Renaming ------------------------------------------------------------------------------------

bool TContactsForm::GroupsVTEditing(const QModelIndex& Node) const {
    if (!Node.isValid()) return false;
    const int mark = NodeMark(Node);
    if (mark == nmGrNewGroup) return true;
    if (mark == nmGrFavorites) return false;
    if (Node.parent().isValid()) {
        auto* group = dynamic_cast<TContactGroup*>(NodeObject(Node).Item);
        return group && mark == 0 && !group->GetReadOnly();
    }
    const TAccount* account = NodeObject(Node).Account;
    return mark != nmGrCollAdr && account && account->idAccount() != 1;
}

std::unique_ptr<TVTCustomEditor> TContactsForm::GroupsVTCreateEditor(const QModelIndex& Node) {
    if (!GroupsVTEditing(Node) || NodeMark(Node) == nmGrNewGroup) return nullptr;
    // Rows can move or vanish while the editor is open, so the callbacks hold a persistent index
    // and check it before use. The group itself is captured as a plain pointer and must outlive
    // the editor.
    const QPersistentModelIndex node(Node);
    if (Node.parent().isValid()) {
        auto* group = dynamic_cast<TContactGroup*>(NodeObject(Node).Item);
        if (!group) return nullptr;
        auto editor = std::make_unique<TVTTagTextEdit>(
            group->GetFieldByIDHTML(80),
            [this, group, node](QAbstractItemView*, const QVariant& Data) {
                const QString name = Data.toString();
                // An empty name keeps the old one.
                if (name.trimmed().isEmpty()) return;
                group->SetFieldByIDHTML(80, name);
                try {
                    group->Store(false);
                } catch (const std::exception& e) {
                    WriteFailed(e);
                    return;
                }
                // The row's text is renewed only after the store succeeded; a failed write leaves
                // through the handler above.
                if (node.isValid()) FGroupsModel->setData(node, group->FullName(), Qt::DisplayRole);
                GroupsVT->viewport()->update();
            },
            false, false, true);
        // Keeps the editor on the content part of the row, since the cell can be taller than the
        // text line.
        editor->SetCustomBounds(ContGrContent(GroupsVT->visualRect(Node)).translated(-1, 0));
        return editor;
    }
    TAccount* account = NodeObject(Node).Account;
    if (!account) return nullptr;
    // Account names are plain text, so they get the simple editor and are written by
    // GroupsVTNewText.
    return std::make_unique<TVTTextEdit>(account->GetName(), [this, node](QAbstractItemView*, const QVariant& Data) {
        if (node.isValid()) GroupsVTNewText(node, Data.toString());
    });
}

// Stores a new account name and then updates the row. A blank name is ignored and the old one
// stays.
void TContactsForm::GroupsVTNewText(const QModelIndex& Node, const QString& Text) {
    TAccount* account = NodeObject(Node).Account;
    if (!account || Text.trimmed().isEmpty()) return;
    account->SetName(Text);
    try {
        account->Store(false);
    } catch (const std::exception& e) {
        WriteFailed(e);
        return;
    }
    FGroupsModel->setData(Node, account->GetName(), Qt::DisplayRole);
    GroupsVT->viewport()->update();
}

// ---- Dragging over the tree and dropping -----------------------------------------------------

bool TContactsForm::GroupsVTDragOver(QObject* Source, int Y, const QModelIndex& Target, int Place) {
    // A negative place means there is nowhere to drop, so scrolling must end as well.
    if (Place < 0) {
        ScrollTimer->stop();
        return false;
    }
    const int y = Y;
    const int client = GroupsVT->viewport()->height();
    // The scroll zone is one row high but at most a third of the viewport. At a height of 300 with
    // rows of 24, y from 276 scrolls with Tag 2 and y up to 24 with Tag 1; at a height of 60 the
    // zones shrink to 20 and leave a middle.
    const int edge = std::min(ContGrTreeRow(), client / 3);
    if (y >= client - edge) {
        ScrollTimer->setProperty("Tag", 2);
        ScrollTimer->start();
    } else if (y <= edge) {
        ScrollTimer->setProperty("Tag", 1);
        ScrollTimer->start();
    } else {
        ScrollTimer->stop();
    }
    if (!Target.isValid()) return false;
    const int targetMark = NodeMark(Target);
    // Contacts from the list: onto an entry, never between entries.
    if (Source != GroupsVT) {
        GroupsVT->ShowDropMark = false;
        return Source == ContactsVT && Place == dpOnNode && targetMark != nmGrNewGroup;
    }
    // The tree's own entries.
    bool hasGroup = false, hasAccount = false;
    const QModelIndexList rows = GroupsVT->selectionModel()->selectedRows();
    for (const QModelIndex& row : rows) {
        const int mark = NodeMark(row);
        const TNodeObject object = NodeObject(row);
        // A single fixed entry in the selection, the favourites row or account 1, refuses the
        // whole drag.
        if (mark == nmGrFavorites || (object.Account && object.Account->idAccount() == 1)) return false;
        if (object.Account && mark == 0) hasAccount = true;
        if (dynamic_cast<TContactGroup*>(object.Item) && mark == 0) hasGroup = true;
    }
    if ((!hasGroup && !hasAccount) || IsCollAdrActive()) return false;
    GroupsVT->ShowDropMark = true;
    const QModelIndex focused = GroupsVT->currentIndex();
    const bool targetTop = !Target.parent().isValid();
    bool accepted = false;
    // The focused row decides what kind of drag this is. Accounts may only go between top-level
    // rows. Groups may go onto an account, or onto, above or below another group, and the target
    // must carry no mark.
    if (NodeObject(focused).Account && !focused.parent().isValid()) {
        accepted = (Place == dpAbove || Place == dpBelow) && targetTop && targetMark != nmGrCollAdr;
    } else if (focused.parent().isValid() && dynamic_cast<TContactGroup*>(NodeObject(focused).Item)) {
        const bool targetGroup = !targetTop && dynamic_cast<TContactGroup*>(NodeObject(Target).Item);
        accepted = ((Place == dpOnNode && targetTop && NodeObject(Target).Account) || targetGroup) && targetMark == 0;
    }
    if (!accepted) return false;
    // A row must not be dropped on itself or into its own subtree, which would cut the branch off
    // from the tree. Each selected row is checked, not just the focused one.
    for (const QModelIndex& row : rows)
        if (ContGrIsAncestorOrSelf(row.siblingAtColumn(0), Target) || targetMark == nmGrCollAdr) return false;
    return true;
}

void TContactsForm::GroupsVTDragDrop(QObject* Source, bool Copy, const QModelIndex& Target, int Place) {
    // The drop ends the drag, and without this the timer would go on scrolling.
    ScrollTimer->stop();
    if (!Target.isValid()) return;
    if (Source == GroupsVT) {
        GroupsVTDropEntries(Target, Place);
        return;
    }
    if (Source == ContactsVT && Place == dpOnNode) GroupsVTDropContacts(Target, Copy);
}

// Changes the account in memory only; the caller stores both lists. Members that are not in
// Contacts are skipped, because IndexOfItem then gives a negative index.
void TContactsForm::MoveGroupToAccount(TContactGroup& Group, qint32 idAccount, TContactList& Contacts) {
    Group.SetidAccount(idAccount);
    for (const QString& id : Group.GetContacts())
        if (const qsizetype i = Contacts.IndexOfItem(id.toLongLong()); i >= 0) Contacts.Get(i)->SetidAccount(idAccount);
}

// The order matters: the target account and the moved groups are read while the tree still has its
// old shape, then the rows move, then the items follow and are stored.
void TContactsForm::GroupsVTDropEntries(const QModelIndex& Target, int Place) {
    if (!Target.isValid() || Place == dpNone) return;
    // The account the moved groups end in.
    const int targetMark = NodeMark(Target);
    const TNodeObject targetObject = NodeObject(Target);
    const QModelIndex targetParent = Place == dpOnNode ? Target : Target.parent();
    // Onto account 3 gives 3, beside or onto a group of account 5 gives 5. The favourites give -2,
    // and the loop below takes any negative value as "leave the account alone".
    qint32 account = 1;
    if (targetMark == nmGrFavorites) account = -2;
    else if (targetMark == nmGrCollAdr) account = 1;
    else if (Place == dpOnNode && targetObject.Account) account = targetObject.Account->idAccount();
    else if (auto* group = dynamic_cast<TContactGroup*>(targetObject.Item)) account = group->idAccount();
    else if (targetParent.isValid() && NodeObject(targetParent).Account) account = NodeObject(targetParent).Account->idAccount();
    // The moved groups, before the rows move.
    std::vector<TContactGroup*> moved;
    // Item pointers are collected instead of indexes, because the move below changes the indexes.
    // Top-level rows are left out: accounts are only reordered.
    for (const QModelIndex& row : GroupsVT->selectionModel()->selectedRows())
        if (row.parent().isValid())
            if (auto* group = dynamic_cast<TContactGroup*>(NodeObject(row).Item)) moved.push_back(group);
    MoveSelectedToDropTarget(GroupsVT, Target, Place, true);
    // Members are looked up in the list on screen, either the collected addresses or the contacts
    // of the current view.
    TContactList& follow = IsCollAdrActive() ? *FCollAdrs : FContView->Contacts();
    TContactList& groups = FGrView->Groups();
    for (TContactGroup* group : moved) {
        // A move within one account needs no change to the items, only to their order.
        if (group->idAccount() == account || account < 0) continue;
        MoveGroupToAccount(*group, account, follow);
        // Its descendants go along, with their members.
        for (qsizetype i = 0; i < groups.Count(); ++i) {
            auto* child = dynamic_cast<TContactGroup*>(groups.Get(i));
            if (child && child != group && child->HasParent(group->idItem())) MoveGroupToAccount(*child, account, follow);
        }
    }
    if (Place == dpAbove || Place == dpBelow) {
        // A drop between rows sets the order by hand, so the view's sort field is set to 0 and the
        // indexes are taken from the tree. This has to follow the move, as it reads the new row
        // positions.
        FGrView->SetSortField(0);
        StoreNodeIndexes(GroupsVT);
    }
    TDB& db = FGrView->DB();
    try {
        // Groups and members are committed together, since a group and its contacts should end in
        // the same account. The account order and the group view are stored after that commit.
        TWriteTransaction write(db);
        groups.Store(true);
        follow.Store(true);
        write.Commit();
        StoreAccountOrder();
        if (Place == dpAbove || Place == dpBelow) FGrView->Store();
    } catch (const std::exception& e) {
        WriteFailed(e);
        return;
    }
    // Counts worked out before the move may no longer hold, so they are dropped and can be worked
    // out again.
    FItemCounts.clear();
    // Onto a node: the target's children in the group view's order.
    if (Place == dpOnNode && FGrView->SortField() != 0) {
        FGrSelectedID = GetGroupsSelection().split(u',', Qt::SkipEmptyParts);
        LoadGroups();
    }
    GroupsVT->viewport()->update();
}
