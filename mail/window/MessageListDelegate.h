#pragma once
// Paints the rows of the mail window's message list as cards: sender, date
// and status icons on the first line, the subject on the second, a line of
// the body text under it, the unread bar at the left, and on the row under
// the mouse the quick action buttons whose rectangles the window keeps for
// its clicks. Group rows get a caption line. Row heights follow the card
// layout and are cached in the rows until the window clears them.

#include <QColor>
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>

#include "core/utils/DateTime.h"
#include "core/utils/MailHeaders.h"

class QFontMetrics;
class TCategory;
class TMailForm;
class TMessage;
class TMessageList;
struct TMsgRow;

// The colours of the cards in the light and the dark theme.
struct TCardColors {
    QColor UnreadBar, UnreadBarHot, UnreadText, NewSubject, PreviewText, ButtonHover, ButtonOnSelection, ThreadBlock;
};
TCardColors CardColors(bool Dark);

// The one-line preview of a message's body text: CR LF, the blank-like and
// zero-width characters and Braille blanks become blanks, runs of blanks
// one blank, trimmed; from the first 2000 characters.
QString CardPreviewText(const QString& BodyText);

// The date text of a card: the time for today, the weekday and the time in
// the current week (date groups 1 to 6), the weekday with day and month in
// the order of the short date picture last week (group 7), else the short
// date.
QString CardDateText(TDateTime Date, bool IsToday, int DateGroup);
// The first line of a card: the recipients in the outgoing folders (outbox,
// sent items, drafts, templates), the sender elsewhere.
QString CardLine1Text(TMessage& Message, int HighFolderType);

// Whose picture a card shows: the first recipient in the outgoing folders,
// the sender elsewhere.
TEMailAddressItem CardPictureAddress(TMessage& Message, int HighFolderType);
// The place of the S(32) picture in a card whose row is Row and whose text
// starts at Left, Top: just below the text top in a tall card, centred in a
// low one.
QRect CardPictureRect(const QRect& Row, int Left, int Top);

// How a message's category colours its row while [Mail] DisplCat is 0:
// the category colour behind the row and, on a dark colour, white text
// (black on a light one under the dark theme). Invalid colours: the row
// keeps its own (no category, another display, a highlighted row).
struct TRowCategoryLook {
    QColor Background, Text;
};
TRowCategoryLook RowCategoryLook(const TCategory* Category, bool Highlighted, bool Dark);
// The message whose subject, date and preview a row shows: the decrypted
// copy the window holds of it (the first of Decrypted, whose id is the
// message's plus one), else the message itself.
TMessage& RowTextMessage(TMessageList* Decrypted, TMessage& Message);
// The top of a card's preview line below the card's top: under line 2, or
// under line 1 for a reply in a conversation (one line of its own).
int CardPreviewTop(int DNH, bool Reply, bool Spacious);
// A card has a tags line: the message has tags and they are not hidden
// for the mail module.
bool CardShowsTags(TMessage& Message);
// The quick action buttons a card shows, right-most last, of the normalised
// digits: "0" names none, and the spam button ("4") only with the spam
// filter on.
QString CardQuickButtons(const QString& Actions, bool SpamFilter);

class TMessageListDelegate : public QStyledItemDelegate {
public:
    TMessageListDelegate(TMailForm* Form, QObject* Parent);

    // The default row height (DNH) the card heights derive from.
    int DefaultRowHeight() const;
    int RowHeight(const TMsgRow* Row) const;

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

    // The table layout (MessageListTable.cpp): what a cell shows (an image
    // of list 1 TableIL or 2 the status marks, or a text), its painting, the
    // content width for auto-sizing, and the grid lines of a row.
    struct TTableCell {
        qint32 Field = 0;
        int List = 0;
        int Image = -1;
        int Left = 4;
        QString Text;
        bool Right = false;
        bool Chips = false;
    };
    TTableCell TableCell(const TMsgRow* Row, TMessage& Message, qint32 Field, bool HotCell) const;
    // A collapsed conversation whose replies hold unread mail: its read
    // root row is underlined so the unread mail is not hidden.
    bool HasUnreadBelowCollapsed(const TMsgRow* Row) const;
    int NodeWidth(const QFontMetrics& Metrics, const TMsgRow* Row, int Column) const;
    void PaintTableRowLines(QPainter& P, const QModelIndex& Node, const QRect& RowRect) const;
    // The row belongs to an open conversation: no horizontal line under it.
    bool TableRowJoined(const QModelIndex& Node) const;
    // The expand glyph's hot rectangle of a group row (both layouts).
    QRect GroupGlyphRect(const QRect& RowRect) const;

    // The table's in-place subject editor: made, placed and committed by
    // the window (an editor only where and when it allows one).
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    void setEditorData(QWidget* Editor, const QModelIndex& Index) const override;
    void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override;
    void updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option,
                              const QModelIndex& Index) const override;

private:
    void PaintTableCell(QPainter& P, const QStyleOptionViewItem& Option, const QModelIndex& Index, const TMsgRow* Row,
                        TMessage& Message) const;
    void PaintGroupRow(QPainter& P, const QStyleOptionViewItem& Option, const TMsgRow* Row) const;
    void PaintCard(QPainter& P, const QStyleOptionViewItem& Option, const TMsgRow* Row, TMessage& Message) const;

    TMailForm* FForm;
};
