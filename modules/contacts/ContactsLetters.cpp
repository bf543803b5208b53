// The contacts window's letters bar: one column of flat letter buttons per
// chosen alphabet left of the contact list; a click moves the focus to the
// first contact whose sort value begins with that letter or a later one.
// The alphabets come from the "Letters" lines of the language files; the
// splitter right of the bar narrows it column by column.
#include "modules/contacts/ContactsForm.h"

#include "core/items/Contact.h"
#include "core/items/ModuleViews.h"
#include "core/settings/Languages.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "modules/contacts/ContactsList.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/LetterAlphabets.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/WindowUtils.h"

#include <QAction>
#include <QCollator>
#include <QCursor>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QTreeView>
#include <cmath>

namespace {

// Routes a widget's resize, paint, hover and mouse events to the window's
// handlers; a handler left empty leaves that event to the widget.
class TLettersHook : public QObject {
public:
    std::function<void()> OnResize;
    std::function<void(QPainter&)> OnPaint;
    std::function<bool(QMouseEvent*)> OnMouse;
    // The hook becomes a child of its target, so it is destroyed together with the widget and
    // nobody has to keep or delete it.
    explicit TLettersHook(QWidget* Target) : QObject(Target) { Target->installEventFilter(this); }

protected:
    // Returning true ends the event here, returning false passes it on to the widget. The cast
    // holds because the constructor installs the filter on a QWidget.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        auto* target = static_cast<QWidget*>(Watched);
        switch (Event->type()) {
        case QEvent::Resize:
            if (OnResize) OnResize();
            return false;
        case QEvent::Paint:
            if (!OnPaint) return false;
            {
                QPainter canvas(target);
                OnPaint(canvas);
            }
            // The widget's own paint handler does not run after this, so OnPaint has to draw
            // everything the widget is to show.
            return true;
        case QEvent::Enter:
        case QEvent::Leave:
            // The hover look is painted by the handler.
            if (OnPaint) target->update();
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            // The handler's answer decides whether the widget sees the mouse event too; without a
            // handler it does.
            return OnMouse && OnMouse(static_cast<QMouseEvent*>(Event));
        default:
            return false;
        }
    }
};

// A flat letter button whose caption the window draws.
class TLetterButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    // The style draws the button from an option whose text is emptied, then the caption goes on
    // top through LetterButtonDrawText. Only the option loses its text, the button keeps its own.
    void paintEvent(QPaintEvent*) override {
        QStylePainter canvas(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        option.text.clear();
        canvas.drawComplexControl(QStyle::CC_ToolButton, option);
        TContactsForm::LetterButtonDrawText(this, canvas, rect());
    }
};

// A button without the property answers 0, the number the "123" button carries, so 0 cannot serve
// as the id of an alphabet here.
int LetterLang(const QObject* Button) {
    return Button->property("LetterLang").toInt();
}

} // namespace

int TContactsForm::LettersRowHeight() {
    return ScaleByDPI(22);
}

// No letter button is made here. The hook on BtnPan turns each resize into a BtnPanResize call,
// and that one builds the alphabets and lays out the columns.
void TContactsForm::BuildLettersBar() {
    LettersLangPM = new QMenu(this);
    LettersLangPM->setObjectName(QStringLiteral("LettersLangPM"));
    connect(LettersLangBtn, &QToolButton::clicked, this, [this] { LettersLangBtnClick(); });
    ViewLettersAction = CommandAction("ViewLetters", 205, [this] { ViewLettersExecute(); });
    ViewLettersAction->setCheckable(true);
    auto* bar = new TLettersHook(BtnPan);
    bar->OnPaint = [this](QPainter& Canvas) { Canvas.fillRect(BtnPan->rect(), ToQColor(clWindow)); };
    bar->OnResize = [this] { BtnPanResize(); };
    auto* paintBox = new TLettersHook(PaintBox1);
    paintBox->OnPaint = [this](QPainter& Canvas) { PaintBox1Paint(Canvas); };
    auto* langBtn = new TLettersHook(LettersLangBtn);
    langBtn->OnPaint = [this](QPainter& Canvas) { LettersLangBtnPaint(Canvas); };
    auto* splitter = new TLettersHook(Splitter3);
    splitter->OnPaint = [this](QPainter& Canvas) { Splitter3Paint(Canvas); };
    // Positions are global because the splitter moves along with the bar's edge while it is
    // dragged, which would falsify coordinates relative to it. Moves and releases count only after
    // a left press on the splitter.
    splitter->OnMouse = [this](QMouseEvent* Event) {
        const int x = int(Event->globalPosition().x());
        if (Event->type() == QEvent::MouseButtonPress && Event->button() == Qt::LeftButton) {
            FSplit3Dragging = true;
            FSplit3StartX = x;
            FSplit3StartWidth = BtnPan->width();
        } else if (Event->type() == QEvent::MouseMove && FSplit3Dragging) {
            // The bar follows the drag at once.
            const int width = Splitter3CanResize(std::max(FSplit3StartWidth + x - FSplit3StartX, 0));
            // The new width reaches BtnPanResize through the bar's resize hook, so the letters
            // follow during the drag. The list of chosen alphabets changes only on release, in
            // Splitter3Moved.
            if (width != BtnPan->width()) BtnPan->setFixedWidth(width);
        } else if (Event->type() == QEvent::MouseButtonRelease && FSplit3Dragging) {
            FSplit3Dragging = false;
            // A click, or a drag that changed nothing, drops no alphabet.
            if (BtnPan->width() != FSplit3StartWidth) Splitter3Moved();
        } else {
            return false;
        }
        return true;
    };
}

// Fills two parallel lists: entry i of FLettersList holds the letters, entry i of
// FLettersLangIndex the position of their language in LanguageList. Both must be cleared and
// filled together.
void TContactsForm::BuildAlphabetList() {
    FLettersList.clear();
    FLettersLangIndex.clear();
    for (const TLetterAlphabet& alphabet : OfferedAlphabets()) {
        FLettersList << alphabet.Letters;
        FLettersLangIndex.push_back(alphabet.Language);
    }
    // Set before BtnPanResize changes the bar's width. That change can call BtnPanResize again,
    // and the nested call must not build the lists and read the setting a second time.
    FLettersBuilt = true;
}

// The LetterButton property tells letter buttons from other tool buttons on the bar. The result is
// a list of its own, so a caller may delete buttons while walking it.
QList<QToolButton*> TContactsForm::LetterButtons() const {
    QList<QToolButton*> buttons;
    for (QObject* child : BtnPan->children())
        if (auto* b = qobject_cast<QToolButton*>(child); b && b->property("LetterButton").toBool()) buttons << b;
    return buttons;
}

// Keeps each letter button at its distance from the right edge. When the bar shrinks from 60 to
// 30, a button at x 32 moves to 2 and one at x 2 to -28, out of sight. A negative FLettAnchorWidth
// means no width is known yet, so nothing moves.
void TContactsForm::ApplyLetterAnchors() {
    const int width = BtnPan->contentsRect().width();
    if (FLettAnchorWidth >= 0 && width != FLettAnchorWidth)
        for (QToolButton* b : LetterButtons()) b->move(b->x() + width - FLettAnchorWidth, b->y());
    FLettAnchorWidth = width;
}

// Runs on each resize of the bar and is also called directly after the chosen alphabets change. It
// can run repeatedly with the same state, since LayoutLetterColumn leaves a finished column alone.
void TContactsForm::BtnPanResize() {
    PaintBox1->setGeometry(BtnPan->rect());
    // Without a button width no column can be placed, so until then only the paint box is fitted.
    if (FLettBtnWidth <= 0) return;
    ApplyLetterAnchors();
    // The alphabets and the shown ones, once.
    if (!FLettersBuilt) {
        BuildAlphabetList();
        FContLettersLangs = std::make_unique<QStringList>(
            QString(Settings::Contacts::LettersLangs).split(u',', Qt::SkipEmptyParts));
        // Walks backwards so that removing an entry does not shift those still to be checked. An
        // entry that is no number, or names a language without an offered alphabet, is dropped.
        for (qsizetype i = FContLettersLangs->size() - 1; i >= 0; --i) {
            bool ok = false;
            const int id = (*FContLettersLangs)[i].trimmed().toInt(&ok);
            bool listed = false;
            for (const int index : FLettersLangIndex) listed = listed || (ok && LanguageList[size_t(index)].LanguageID == id);
            if (!listed) FContLettersLangs->removeAt(i);
        }
        // With no usable entry left, the current language becomes the one chosen, provided
        // CurrentLanguage is a valid position in LanguageList.
        if (FContLettersLangs->isEmpty() && CurrentLanguage >= 0 && CurrentLanguage < int(LanguageList.size()))
            *FContLettersLangs << QString::number(LanguageList[size_t(CurrentLanguage)].LanguageID);
        BtnPan->setFixedWidth(int(FContLettersLangs->size()) * LettersPitch());
        ApplyLetterAnchors();
    }
    // The buttons of alphabets no longer shown go.
    for (QToolButton* b : LetterButtons())
        if (LetterLang(b) != 0 && !FContLettersLangs->contains(QString::number(LetterLang(b)))) delete b;
    // Each shown alphabet gets its column of buttons.
    if (BtnPan->width() > 0)
        for (size_t i = 0; i < FLettersLangIndex.size(); ++i) {
            const int id = LanguageList[FLettersLangIndex[i]].LanguageID;
            // The column is the position among the chosen alphabets, not among the offered ones.
            // With "7,12" chosen, 7 gets column 0 at the right edge and 12 column 1 to its left;
            // -1 means not chosen.
            const int column = int(FContLettersLangs->indexOf(QString::number(id)));
            if (column >= 0) LayoutLetterColumn(BtnPan, FLettersList[qsizetype(i)], id, column);
        }
    // The paint box fills the bar; the alphabet button sits in its bottom
    // right corner, above the letters.
    PaintBox1->setGeometry(BtnPan->rect());
    LettersLangBtn->move(BtnPan->width() - LettersLangBtn->width() - 2, BtnPan->height() - LettersLangBtn->height() - 2);
    // Newly made letter buttons are stacked above older siblings, so the alphabet button has to be
    // raised after each layout.
    LettersLangBtn->raise();
}

// Lays out one alphabet as a column counted from the right edge, or returns early when it already
// stands there with the right number of buttons. A change of height or column rebuilds only this
// alphabet's buttons.
void TContactsForm::LayoutLetterColumn(QWidget* Panel, const QString& Alphabet, int LanguageID, int Column) {
    const int h = LettersRowHeight();
    const int w = FLettBtnWidth;
    const int cw = Panel->contentsRect().width();
    const QList<QToolButton*> panelButtons = [Panel] {
        QList<QToolButton*> buttons;
        for (QObject* child : Panel->children())
            if (auto* b = qobject_cast<QToolButton*>(child); b && b->property("LetterButton").toBool()) buttons << b;
        return buttons;
    }();
    // Row 0 is the "123" button's.
    const int rows = (Panel->contentsRect().height() - FLettBtnBottom - 8) / h;
    // One row is held back for "123". With a row height of 22, FLettBtnBottom 30 and a panel 500
    // high, (500 - 30 - 8) / 22 gives 21 rows and so at most 20 letter buttons. A very low panel
    // makes the count zero or negative.
    const int count = std::min(rows - 1, int(Alphabet.size()));
    // Laid out already.
    int found = 0, lastColumn = -1;
    for (QToolButton* b : panelButtons)
        if (LetterLang(b) == LanguageID) {
            ++found;
            // Reverses the placement formula at the end of this method. With w 20, column 1 starts
            // at cw - 45, and 45 / 23 gives 1 again.
            lastColumn = (cw - b->x()) / (w + 3);
        }
    if (found == std::max(count, 0) && lastColumn == Column) return;
    // The column's old buttons go before it is laid out again.
    bool ownsAny = false;
    // The "123" button has language 0 and so counts as another owner, which keeps it from being
    // made twice. After this loop panelButtons holds deleted pointers and must not be read.
    for (QToolButton* b : panelButtons) {
        if (LetterLang(b) == LanguageID) delete b;
        else ownsAny = true;
    }
    const auto button = [&](const QString& Caption, int Lang, int X, int Y) {
        auto* b = new TLetterButton(Panel);
        b->setProperty("LetterButton", true);
        b->setProperty("LetterLang", Lang);
        b->setAutoRaise(true);
        // A click on a letter must not take the keyboard focus; LetterButtonClick hands it to the
        // list.
        b->setFocusPolicy(Qt::NoFocus);
        b->setText(QLocale().toUpper(Caption));
        // The caption is kept as it came, apart from the upper-case text; the click and the
        // drawing read this property.
        b->setProperty("Caption", Caption);
        b->setGeometry(X, Y, w, h);
        connect(b, &QToolButton::clicked, this, [this, b] { LetterButtonClick(b); });
        // A child made after its parent became visible stays hidden until it is shown.
        b->show();
        return b;
    };
    // The "123" button above the rightmost column.
    if (!ownsAny) button(QStringLiteral("123"), 0, cw - w - 2, 3);
    // One button per letter group, from the top of the column down.
    const QStringList captions = LetterGroupCaptions(Alphabet, count);
    // Rows count from 1 because row 0 belongs to "123", which shares its x with column 0: cw - (w
    // + 3) + 1 equals cw - w - 2.
    for (int r = 1; r <= captions.size(); ++r)
        button(captions[r - 1], LanguageID, cw - (w + 3) * (Column + 1) + 1, h * r + 3);
}

// Gathers text, size, colour and place without painting anything. The hover colour is read from
// the button at the time of the call, so it is right only if the button is repainted when the
// mouse enters or leaves.
TContactsForm::TLetterCaptionLook TContactsForm::LetterCaptionLook(const QToolButton* Sender, const QRect& Rect) {
    TLetterCaptionLook look;
    look.Text = QLocale().toUpper(Sender->property("Caption").toString());
    look.PixelSize = ScaleByDPI(9);
    if (Sender->underMouse()) look.Color = Qt::white;
    else look.Color = IsDarkTheme() ? QColor(0xF0, 0xF0, 0xF0) : QColor(0x66, 0x66, 0x66);
    look.Rect = Rect.adjusted(0, 0, -1, 0);
    return look;
}

void TContactsForm::LetterButtonDrawText(const QToolButton* Sender, QPainter& Canvas, const QRect& Rect) {
    const TLetterCaptionLook look = LetterCaptionLook(Sender, Rect);
    // Starts from the button's own font, so family and weight stay and just the size is replaced.
    QFont font = Sender->font();
    font.setPixelSize(look.PixelSize);
    Canvas.setFont(font);
    Canvas.setPen(look.Color);
    Canvas.setBrush(Qt::NoBrush);
    // One line, centred, "&" drawn as it is.
    Canvas.drawText(look.Rect, Qt::AlignCenter | Qt::TextSingleLine, look.Text);
}

void TContactsForm::LettersLangBtnPaint(QPainter& Canvas) {
    const QRect r = LettersLangBtn->rect();
    Canvas.fillRect(r, ToQColor(clWindow));
    const TImageList* glyphs = MainImageList(TMainImageList::SortGlyphsIL);
    // The glyph used is number 1, so the list must hold at least two; otherwise the button stays a
    // plain background.
    if (!glyphs || glyphs->Count() <= 1) return;
    const int x = r.left() + (r.width() - glyphs->Width()) / 2;
    const int y = r.top() + (r.height() - glyphs->Height()) / 2;
    // Under the mouse the glyph turns into a blue silhouette.
    if (LettersLangBtn->underMouse()) DrawImageColored(Canvas, glyphs, 1, x, y, RGBColor(0x31, 0x9D, 0xD5));
    else Canvas.drawPixmap(x, y, glyphs->Pixmap(1));
}

// Looks up the target among the rows in their current order, so it relies on the list being sorted
// by SortField. A positive field number is read as ascending, a negative one as descending.
void TContactsForm::LetterButtonClick(QToolButton* Sender) {
    StoreCardGridRow(-1);
    const QString caption = Sender->property("Caption").toString();
    if (caption.isEmpty()) return;
    // Only the first character counts: a group button "ABC" looks for "A", and "123" looks for
    // "1".
    const QString key = caption.left(1);
    const qint32 sort = FContView->SortField();
    if (PeopleLayout() && std::abs(sort) == 93) return;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Marked rows and rows without a contact are no targets, and below() relies on getting a
    // contact.
    QList<int> rows;
    for (int r = 0; r < FContactsModel->NodeCount(); ++r)
        if (FContactsModel->MarkAt(r) == 0 && FContactsModel->ContactAt(r)) rows << r;
    // Compares first characters by the locale's order, ignoring case. An empty value sorts before
    // any letter and therefore counts as below.
    const auto below = [&](int Row) {
        const QString value = FContactsModel->ContactAt(Row)->GetFieldByID(std::abs(sort)).trimmed();
        return collator.compare(value.left(1), key) < 0;
    };
    int target = -1;
    if (!rows.isEmpty()) {
        if (sort > 0) {
            // Ascending: with Adams, Baker, Dunn and Evans, "C" stops at Dunn. If all values lie
            // below the letter, as with "Z", the last row is taken.
            target = rows.last();
            for (const int r : rows)
                if (!below(r)) {
                    target = r;
                    break;
                }
        } else {
            // Descending: the search runs from the bottom up, so that Evans, Dunn, Baker, Adams
            // gives Dunn for "C" as well. The first row is the answer when all lie below.
            target = rows.first();
            for (qsizetype i = rows.size() - 1; i >= 0; --i)
                if (!below(rows[i])) {
                    target = rows[i];
                    break;
                }
        }
    }
    // The selection is cleared and the list focused even when no row qualifies.
    ContactsVT->selectionModel()->clearSelection();
    ContactsVT->setFocus();
    if (target < 0) return;
    const QModelIndex node = FContactsModel->index(target, 0);
    ContactsVT->scrollTo(node, QAbstractItemView::PositionAtCenter);
    ContactsVT->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TContactsForm::LettersLangBtnClick() {
    // Rebuilt for each click, so the check marks show the alphabets chosen at that moment.
    LettersLangPM->clear();
    for (size_t i = 0; i < FLettersLangIndex.size(); ++i) {
        const TLanguageInfo& language = LanguageList[FLettersLangIndex[i]];
        QAction* a = LettersLangPM->addAction(language.Name);
        a->setCheckable(true);
        a->setChecked(FContLettersLangs && FContLettersLangs->contains(QString::number(language.LanguageID)));
        // The action keeps the position in FLettersLangIndex, not the language id; that list is
        // built once, so the position still fits when the action fires.
        connect(a, &QAction::triggered, this, [this, i](bool Checked) { LettersLangMIClick(int(i), Checked); });
    }
    LettersLangPM->popup(LettersLangBtn->mapToGlobal(LettersLangBtn->rect().bottomLeft()));
}

void TContactsForm::LettersLangMIClick(int Index, bool Checked) {
    if (Index < 0 || Index >= int(FLettersLangIndex.size()) || !FContLettersLangs) return;
    const QString id = QString::number(LanguageList[FLettersLangIndex[size_t(Index)]].LanguageID);
    // A newly checked alphabet goes to the end of the list and so becomes the leftmost column.
    if (Checked) *FContLettersLangs << id;
    else FContLettersLangs->removeAll(id);
    BtnPan->setFixedWidth(int(FContLettersLangs->size()) * LettersPitch());
    // Called directly as well, because a width change need not deliver a resize event at once, for
    // instance while the bar is hidden.
    BtnPanResize();
}

// Rounds a wished width to whole columns. With a pitch of 30 and a bar of 90, 50 becomes 60 and
// 120 becomes 90. A bar of width 0 has no upper limit here, so it can be dragged open again.
int TContactsForm::Splitter3CanResize(int NewSize) const {
    // Dragging never widens the bar, and it stops at whole columns.
    int size = BtnPan->width() > 0 && NewSize > BtnPan->width() ? BtnPan->width() : NewSize;
    const int pitch = LettersPitch();
    if (pitch > 0) size = pitch * int(std::nearbyint(double(size) / pitch));
    return std::max(size, 0);
}

void TContactsForm::Splitter3Moved() {
    if (!FContLettersLangs || LettersPitch() <= 0) return;
    const int columns = int(std::nearbyint(double(BtnPan->width()) / LettersPitch()));
    // The last alphabet is the leftmost column, the one the drag covered. A bar closed to 0
    // columns matches neither branch, so its choice survives.
    if (columns > 0 && columns < FContLettersLangs->size()) {
        // One alphabet per move: the others stay configured, out of sight.
        FContLettersLangs->removeLast();
        BtnPanResize();
        PaintBox1->update();
    } else if (columns == 1 && FContLettersLangs->isEmpty()) {
        // A bar opened from nothing to one column needs an alphabet: language 9 if it is found,
        // otherwise the first one offered.
        if (FindLanguageByID(9) >= 0) *FContLettersLangs << QStringLiteral("9");
        else if (!FLettersLangIndex.empty())
            *FContLettersLangs << QString::number(LanguageList[FLettersLangIndex.front()].LanguageID);
        BtnPanResize();
    }
}

void TContactsForm::Splitter3Paint(QPainter& Canvas) {
    QRect r = Splitter3->rect();
    // Outside the people layout the leftmost pixel column is left unpainted.
    if (!PeopleLayout()) r.setLeft(1);
    Canvas.fillRect(r, ToQColor(clWindow));
}

void TContactsForm::PaintBox1Paint(QPainter& Canvas) {
    const int h = PaintBox1->height() - LettersLangBtn->height();
    // One pixel high, directly above the alphabet button: in a box 400 high with a button of 20,
    // the button starts at 378 and the line lies at 377.
    Canvas.fillRect(QRect(QPoint(0, h - 3), QPoint(PaintBox1->width() - 1, h - 3)), ToQColor(clWindow));
}

void TContactsForm::ViewLettersExecute() {
    // A bar of width 0 is given one column instead of having its setting flipped, since hiding
    // something already invisible would look like a click without effect.
    if (BtnPan->width() > 0) Settings::Contacts::ShowLetters = !Settings::Contacts::ShowLetters;
    else BtnPan->setFixedWidth(LettersPitch());
    Splitter3->setVisible(Settings::Contacts::ShowLetters);
    BtnPan->setVisible(Settings::Contacts::ShowLetters);
    ViewLettersUpdate();
}

bool TContactsForm::ViewLettersUpdate() {
    // The mark needs both the setting and a real width, as a bar dragged shut shows nothing even
    // with the setting on.
    const bool checked = Settings::Contacts::ShowLetters && BtnPan->width() > 0;
    ViewLettersAction->setChecked(checked);
    return checked;
}
