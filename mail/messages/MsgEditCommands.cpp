// The composer's editing and formatting commands: undo, redo, the
// clipboard, select all, the character, paragraph and list formats, the
// indents and font size steps, each enabled and checked after the editor
// that has the focus; the format toolbar with its font and size boxes,
// enabled while the HTML editor (or the toolbar itself) has the focus.
#include "mail/messages/MsgEditFrm.h"

#include "core/settings/ActionLog.h"
#include "core/settings/FileServices.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/LangText.h"
#include "mail/messages/WebBrowser.h"
#include "mail/messages/VariableLinks.h"
#include "mail/window/MailHTML.h"
#include "core/utils/DesktopServices.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "core/utils/Clipboard.h"
#include "core/utils/Colors.h"
#include "core/utils/FileUtils.h"
#include "ui/foundation/forms/InputTextDlg.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/foundation/SystemColors.h"

#include <QAction>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QFontComboBox>
#include <QMimeData>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The font list's rows: drawn by the box's own delegate (each name in its
// font), all of one height, 22 pixels at 96 dots per inch.
class TFontRowDelegate : public QStyledItemDelegate {
public:
    // Drawer is the delegate the font box already had. It is only watched through a QPointer, not
    // owned. Once it is destroyed, the pointer reads as null and both methods fall back to the
    // base class.
    TFontRowDelegate(QAbstractItemDelegate* Drawer, QObject* Parent) : QStyledItemDelegate(Parent), FDrawer(Drawer) {}
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        if (FDrawer) FDrawer->paint(Painter, Option, Index);
        else QStyledItemDelegate::paint(Painter, Option, Index);
    }
    // Only the height is forced. The width still comes from the wrapped delegate, which measures
    // each name in its own font.
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize Size = FDrawer ? FDrawer->sizeHint(Option, Index) : QStyledItemDelegate::sizeHint(Option, Index);
        Size.setHeight(ScaleByDPI(22));
        return Size;
    }

private:
    QPointer<QAbstractItemDelegate> FDrawer;
};
} // namespace

namespace {

// Runs a step and logs whatever it throws, because Qt does not support exceptions passing through
// its signal and event code. The rest of the failed step is skipped, but code after the
// GuardedStep call still runs.
template <typename F> void GuardedStep(F&& Step) {
    try {
        Step();
    } catch (...) {
        LogCurrentException();
    }
}

// Until this moment (ms since the epoch) the font boxes do not follow the caret.
qint64 FontBoxesQuietUntil = 0;

// Gives the same unit as FontBoxesQuietUntil, which is one variable for the whole process and so
// is shared by all open composers.
qint64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// A colour button: its caption with the colour bar its owner draws over
// the place of its picture.
} // namespace

// The base class paints the button first and the owner's callback then draws on top of it. Without
// a callback this is a plain tool button.
void TColorButton::paintEvent(QPaintEvent* Event) {
    QToolButton::paintEvent(Event);
    if (!FDraw) return;
    QPainter Painter(this);
    const int Side = ScaleByDPI(16);
    // Only a button with a separate menu arrow gives up width for it, so that the bar ends before
    // the arrow.
    const int Arrow =
        popupMode() == QToolButton::MenuButtonPopup ? style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, this) : 0;
    // The picture's place: the foot of the button, left of its arrow.
    const QRect Image(ScaleByDPI(1), height() - Side - ScaleByDPI(3), width() - Arrow - ScaleByDPI(2), Side);
    // The callback belongs to the owner and may throw. The guard keeps the exception inside the
    // paint event.
    GuardedStep([&] { FDraw(Painter, Image, isEnabled(), isDown()); });
}

// Draws the bar across the foot of Image, reaching slightly below it. At 96 dots per inch, a
// button 40 wide and 30 high with a 12 pixel arrow gives an Image at (1, 11) of 26 x 16. The bar
// then covers x 3 to 24 and y 25 to 28, which is 22 x 4 pixels.
void DrawColorBar(QPainter& Painter, const QRect& Image, TColor Color, bool Enabled, bool Pressed) {
    QRect Bar(QPoint(Image.left() + ScaleByDPI(2), Image.top() + ScaleByDPI(14)),
              QPoint(Image.right() - ScaleByDPI(2), Image.bottom() + ScaleByDPI(2)));
    if (Pressed) Bar.translate(1, 1);
    // The caller's pen and brush come back with restore(), so the painter can be used further
    // after the bar.
    Painter.save();
    // clDefault and clNone stand for no particular colour, so there is nothing to fill with. They
    // get the same hollow grey frame as a disabled button.
    if (!Enabled || Color == clDefault || Color == clNone) {
        Painter.setPen(QColor(0xA0, 0xA0, 0xA0));
        Painter.setBrush(Qt::NoBrush);
    } else {
        const QColor C = ToQColor(Color);
        Painter.setPen(C);
        Painter.setBrush(C);
    }
    // With a one pixel pen, drawRect() paints one pixel more than the given width and height. The
    // rectangle is made smaller by one so that the outline stays inside Bar.
    Painter.drawRect(Bar.adjusted(0, 0, -1, -1));
    Painter.restore();
}

// Builds the actions from one table, then the format bar with its boxes and colour buttons. Slot
// is the form's member that receives the action. A null Run sends the command to
// FormatCommandExecute, which recognises it by its action, so a new row without a Run also needs a
// branch there and a line in UpdateEditCommands.
void TMessageEditForm::CreateFormatCommands(QVBoxLayout* Main) {
    struct TCommand {
        QAction** Slot;
        const char* Name;
        int TextID;
        QKeySequence Key;
        bool Checkable;
        void (TMessageEditForm::*Run)();
    };
    const TCommand Commands[] = {
        {&UndoAC, "Undo", 111, QKeySequence(Qt::CTRL | Qt::Key_Z), false, &TMessageEditForm::UndoExecute},
        {&RedoAC, "Redo", 112, QKeySequence(Qt::CTRL | Qt::Key_Y), false, &TMessageEditForm::RedoExecute},
        {&CutAC, "Cut", 113, QKeySequence(Qt::CTRL | Qt::Key_X), false, &TMessageEditForm::EditCutClick},
        {&CopyAC, "Copy", 114, QKeySequence(Qt::CTRL | Qt::Key_C), false, &TMessageEditForm::EditCopyClick},
        {&PasteAC, "Paste", 115, QKeySequence(Qt::CTRL | Qt::Key_V), false, &TMessageEditForm::EditPasteClick},
        {&SelectAllAC, "SelectAll", 116, QKeySequence(Qt::CTRL | Qt::Key_A), false, &TMessageEditForm::SelectAllExecute},
        {&PastePlainAC, "PastePlain", 444, ShortCutToKeySequence(GetShortCut(708, true)), false,
         &TMessageEditForm::PastePlainExecute},
        {&PasteAsQuoteAC, "PasteAsQuote", 5485,
         GetShortCut(810, true) ? ShortCutToKeySequence(GetShortCut(810, true)) : QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_V),
         false, &TMessageEditForm::PasteAsQuoteExecute},
        {&FindAC, "Find", 117, QKeySequence(Qt::CTRL | Qt::Key_F), false, &TMessageEditForm::FindExecute},
        {&BoldAC, "Bold", 450, QKeySequence(Qt::CTRL | Qt::Key_B), true, nullptr},
        {&ItalicAC, "Italic", 451, QKeySequence(Qt::CTRL | Qt::Key_I), true, nullptr},
        {&UnderlineAC, "Underline", 452, QKeySequence(Qt::CTRL | Qt::Key_U), true, nullptr},
        {&StrikeAC, "Strike", 475, QKeySequence(Qt::ALT | Qt::Key_X), true, nullptr},
        {&LeftAC, "Left", 459, QKeySequence(), true, nullptr},
        {&CenterAC, "Center", 460, QKeySequence(), true, nullptr},
        {&RightAC, "Right", 461, QKeySequence(), true, nullptr},
        {&JustifyAC, "Justify", 462, QKeySequence(), true, nullptr},
        {&NumberingAC, "Numbering", 465, QKeySequence(Qt::ALT | Qt::Key_N), true, nullptr},
        {&BulletsAC, "Bullets", 466, QKeySequence(Qt::ALT | Qt::Key_L), true, nullptr},
        {&DecIndentAC, "DecIndent", 463, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M), false, nullptr},
        {&IncIndentAC, "IncIndent", 464, QKeySequence(Qt::CTRL | Qt::Key_M), false, nullptr},
        {&FontSizeUpAC, "FontSizeUp", 489, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Greater), false,
         &TMessageEditForm::FontSizeUpExecute},
        {&FontSizeDownAC, "FontSizeDown", 490, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Less), false,
         &TMessageEditForm::FontSizeDownExecute},
    };
    FormatTB = new QToolBar(this);
    FormatTB->setObjectName(QStringLiteral("FormatTB"));
    FormatTB->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The bar starts disabled. HTMLEdEnter switches it on when the focus reaches the HTML editor
    // or the bar.
    FormatTB->setEnabled(false);
    FontsCB = new QFontComboBox(FormatTB);
    FontsCB->setObjectName(QStringLiteral("FontsCB"));
    FontsCB->setMaxVisibleItems(20);
    FontsCB->setEditable(false);
    // A narrow box whose list shows the names at a readable width.
    FontsCB->setFixedWidth(ScaleByDPI(110));
    FontsCB->view()->setMinimumWidth(ScaleByDPI(300));
    // The argument is evaluated before the replacement, so the wrapper gets the box's original
    // delegate. The box is the wrapper's parent and deletes it.
    FontsCB->setItemDelegate(new TFontRowDelegate(FontsCB->itemDelegate(), FontsCB));
    FontsCB->setToolTip(GetLangStr(453));
    FormatTB->addWidget(FontsCB);
    FontSizeCB = new QComboBox(FormatTB);
    FontSizeCB->setObjectName(QStringLiteral("FontSizeCB"));
    FontSizeCB->setToolTip(GetLangStr(454));
    // Entry index + 1 is the HTML size.
    for (int Points : HTMLFontSizePoints) FontSizeCB->addItem(QString::number(Points));
    // No size is shown until HTMLEdDisplayChanged has read one from the editor.
    FontSizeCB->setCurrentIndex(-1);
    FormatTB->addWidget(FontSizeCB);
    // activated() is emitted only when the user picks an entry, not by setCurrentIndex(). Boxes
    // that follow the caret therefore do not apply a font by themselves.
    connect(FontsCB, qOverload<int>(&QComboBox::activated), this, [this] { GuardedStep([&] { FontsCBChange(); }); });
    connect(FontSizeCB, qOverload<int>(&QComboBox::activated), this,
            [this] { GuardedStep([&] { FontSizeCBChange(); }); });
    // The text number also decides the place: 450 to 999 go on the format bar. Bold (450) and the
    // size steps (489, 490) are there, while Undo (111), PastePlain (444) and PasteAsQuote (5485)
    // exist only as actions of the form.
    for (const TCommand& C : Commands) {
        auto* A = new QAction(GetLangStr(C.TextID), this);
        A->setObjectName(QString::fromLatin1(C.Name));
        SetTag(A, -C.TextID);
        A->setCheckable(C.Checkable);
        // The alignments have no key, and a configurable shortcut may be empty too. Such commands
        // are left without one.
        if (!C.Key.isEmpty()) A->setShortcut(C.Key);
        A->setShortcutContext(Qt::WindowShortcut);
        // A shortcut works only while its action belongs to a widget of the window. Adding it to
        // the form covers the commands that are not on the bar.
        addAction(A);
        *C.Slot = A;
        // Copied out because the table is a local array and is gone by the time the action is
        // triggered.
        const auto Run = C.Run;
        connect(A, &QAction::triggered, this, [this, A, Run] {
            GuardedStep([&] {
                if (Run) (this->*Run)();
                else FormatCommandExecute(A);
            });
            // A checkable action flips its own tick when triggered. Reading the state back from
            // the editor corrects the tick if the command changed nothing or threw, which is why
            // this stands outside the guarded step.
            UpdateEditCommands();
        });
        // The character, paragraph, list and size commands on the format bar.
        if (C.TextID >= 450 && C.TextID < 1000) FormatTB->addAction(A);
    }
    // The colour buttons with their menus.
    for (const bool Highlight : {false, true}) {
        auto* Menu = new QMenu(GetLangStr(Highlight ? 456 : 455), this);
        Menu->setObjectName(Highlight ? QStringLiteral("BackColorMI") : QStringLiteral("FontColorMI"));
        SetTag(Menu->menuAction(), Highlight ? -456 : -455);
        // The callback reads the last used colour at each painting, so a new colour needs only an
        // update() of the button.
        auto* Button = new TColorButton(FormatTB, [this, Highlight](QPainter& P, const QRect& Image, bool Enabled, bool Pressed) {
            ColorMIDrawImage(P, Image, Highlight, Enabled, Pressed);
        });
        Button->setObjectName(Highlight ? QStringLiteral("BackColorBtn") : QStringLiteral("FontColorBtn"));
        Button->setText(Menu->title());
        Button->setToolTip(Menu->title());
        Button->setMenu(Menu);
        // Splits the button in two: the main part emits clicked() and applies the last colour
        // again, while the arrow opens the menu, which is filled anew each time it is about to
        // show.
        Button->setPopupMode(QToolButton::MenuButtonPopup);
        FormatTB->addWidget(Button);
        connect(Menu, &QMenu::aboutToShow, this, [this, Highlight] {
            GuardedStep([&] {
                if (Highlight) BackColorMIPopup();
                else FontColorMIPopup();
            });
        });
        connect(Button, &QToolButton::clicked, this, [this, Highlight] {
            GuardedStep([&] {
                if (Highlight) BackColorBtnClick();
                else FontColorBtnClick();
            });
        });
        (Highlight ? BackColorMI : FontColorMI) = Menu;
        (Highlight ? BackColorBtn : FontColorBtn) = Button;
    }
    Main->addWidget(FormatTB);
    // Entering and leaving the editor (or the bar) switches the bar.
    connect(qApp, &QApplication::focusChanged, this, [this] { GuardedStep([&] { HTMLEdEnter(); }); });
}

// Connects one HTML editor to the form's handlers. Caret moves, selection changes and display
// changes all end in HTMLEdDisplayChanged, which can run several times for one user action and
// must stand being repeated. The mouse callbacks hold a bare pointer to the form, so the form must
// outlive their use.
void TMessageEditForm::HookHTMLEdCommands(TWebBrowser* Ed) {
    Ed->OnMouseDown = [this](Qt::MouseButton B, Qt::KeyboardModifiers S, QPoint At) {
        GuardedStep([&] { HTMLEdMouseDown(B, S, At); });
    };
    Ed->OnMouseMove = [this](Qt::KeyboardModifiers S, QPoint At) { GuardedStep([&] { HTMLEdMouseMove(S, At); }); };
    Ed->OnMouseUp = [this](Qt::MouseButton B, Qt::KeyboardModifiers S, QPoint At) {
        GuardedStep([&] { HTMLEdMouseUp(B, S, At); });
    };
    Ed->OnDisplayChanged = [this] { GuardedStep([&] { HTMLEdDisplayChanged(); }); };
    connect(Ed, &QTextEdit::cursorPositionChanged, this, [this] { GuardedStep([&] { HTMLEdDisplayChanged(); }); });
    connect(Ed, &QTextEdit::selectionChanged, this, [this] { GuardedStep([&] { HTMLEdDisplayChanged(); }); });
}

// Runs at each focus change in the whole application, including other windows, and so works out
// the state afresh each time. Focus inside the bar counts as well, otherwise stepping into the
// font box would disable the bar under the user's hands.
void TMessageEditForm::HTMLEdEnter() {
    if (!FormatTB) return;
    QWidget* Focus = QApplication::focusWidget();
    const bool On = HTMLEdFocused() || Focus == FormatTB || (Focus && FormatTB->isAncestorOf(Focus));
    FormatTB->setEnabled(On);
    UpdateEditCommands();
    UpdateEmojiMenu();
}

// Sets the enabled and checked state of the commands from the editors' present state. The
// clipboard group mostly follows the focus. The formats depend only on the mode and the HTML
// editor, so they stay usable while the focus is in the font boxes. Before CreateFormatCommands
// has made the actions, it does nothing.
void TMessageEditForm::UpdateEditCommands() {
    if (!BoldAC) return;
    TWebBrowser* Ed = FTextMode ? nullptr : FHTMLEd;
    const bool HTML = HTMLEdFocused();
    const bool Text = TextEd && TextEd->hasFocus();
    const bool Plain = FTextMode;
    // In the HTML editor an undo step alone is not enough: the text must also count as modified.
    UndoAC->setEnabled((Text && TextEd->document()->isUndoAvailable()) || (HTML && Ed->CanUndo() && Ed->GetModified()));
    RedoAC->setEnabled((Text && TextEd->document()->isRedoAvailable()) || (HTML && Ed->CanRedo()));
    CutAC->setEnabled(HTML ? Ed->CanCut() : Text && TextEd->textCursor().hasSelection() && !TextEd->isReadOnly());
    CopyAC->setEnabled(HTML ? Ed->CanCopy() : Text && TextEd->textCursor().hasSelection());
    const QMimeData* Clip = QApplication::clipboard()->mimeData();
    // Pictures and files on the clipboard enable Paste even where the editor's own CanPaste says
    // no. The plain and quoted pastes leave them out.
    const bool PicturesOrFiles = Clip && (Clip->hasImage() || Clip->hasUrls());
    PasteAC->setEnabled(HTML ? PicturesOrFiles || Ed->CanPaste() : Text && TextEd->canPaste());
    SelectAllAC->setEnabled(HTML ? Ed->CanSelectAll() : Text);
    PastePlainAC->setEnabled(HTML ? Ed->CanPaste() : Plain);
    PasteAsQuoteAC->setEnabled(HTML ? Ed->CanPaste() : Text && TextEd->canPaste());
    // Find does not need the focus, only an editor that can search.
    FindAC->setEnabled(Plain || (Ed && Ed->CanFind()));
    // The formats: not in plain text, after the HTML editor's own rules.
    const auto Format = [&](QAction* A, bool Can, bool Checked) {
        A->setEnabled(!Plain && Ed && Can);
        // setChecked() emits toggled() but not triggered(), so showing the state here does not run
        // the command again.
        if (A->isCheckable()) A->setChecked(!Plain && Ed && Checked);
    };
    Format(BoldAC, Ed && Ed->CanToggleBold(), Ed && Ed->GetBold());
    Format(ItalicAC, Ed && Ed->CanToggleItalic(), Ed && Ed->GetItalic());
    Format(UnderlineAC, Ed && Ed->CanToggleUnderline(), Ed && Ed->GetUnderline());
    Format(StrikeAC, Ed && Ed->CanToggleStrikeOut(), Ed && Ed->GetStrikeOut());
    // With JustifyNone none of the four alignment buttons is checked.
    const TJustify Justify = Ed ? Ed->GetJustify() : JustifyNone;
    Format(LeftAC, Ed && Ed->CanJustifyLeft(), Justify == JustifyLeft);
    Format(CenterAC, Ed && Ed->CanJustifyCenter(), Justify == JustifyCenter);
    Format(RightAC, Ed && Ed->CanJustifyRight(), Justify == JustifyRight);
    Format(JustifyAC, Ed && Ed->CanJustifyFull(), Justify == JustifyFull);
    Format(NumberingAC, Ed && Ed->CanToggleNumbering(), Ed && Ed->GetNumbering());
    Format(BulletsAC, Ed && Ed->CanToggleBullets(), Ed && Ed->GetBullets());
    Format(DecIndentAC, Ed && Ed->CanDecreaseIndentation(), false);
    Format(IncIndentAC, Ed && Ed->CanIncreaseIndentation(), false);
    Format(FontSizeUpAC, Ed && Ed->CanSetFontHTMLSize(), false);
    Format(FontSizeDownAC, Ed && Ed->CanSetFontHTMLSize(), false);
    AlignTextUpdate();
}

// Commands are told apart by their action pointers, and an action not named here does nothing. The
// font size steps have methods of their own and do not come this way.
void TMessageEditForm::FormatCommandExecute(QAction* Command) {
    TWebBrowser* Ed = FTextMode ? nullptr : FHTMLEd;
    if (!Ed) return;
    if (Command == BoldAC) Ed->ToggleBold();
    else if (Command == ItalicAC) Ed->ToggleItalic();
    else if (Command == UnderlineAC) Ed->ToggleUnderline();
    else if (Command == StrikeAC) Ed->ToggleStrikeOut();
    else if (Command == LeftAC) Ed->SetJustify(JustifyLeft);
    else if (Command == CenterAC) Ed->SetJustify(JustifyCenter);
    else if (Command == RightAC) Ed->SetJustify(JustifyRight);
    else if (Command == JustifyAC) Ed->SetJustify(JustifyFull);
    else if (Command == NumberingAC) Ed->ToggleNumbering();
    else if (Command == BulletsAC) Ed->ToggleBullets();
    else if (Command == DecIndentAC) Ed->DecreaseIndentation();
    else if (Command == IncIndentAC) Ed->IncreaseIndentation();
}

// Chooses the editor by mode, not by focus. The focus has already been checked when
// UpdateEditCommands enabled the action.
void TMessageEditForm::UndoExecute() {
    if (FTextMode) TextEd->undo();
    else if (FHTMLEd) FHTMLEd->undo();
}

void TMessageEditForm::RedoExecute() {
    if (FTextMode) TextEd->redo();
    else if (FHTMLEd) FHTMLEd->redo();
}

void TMessageEditForm::PastePlainExecute() {
    const QString Text = GetClipboardText();
    if (HTMLEdFocused()) {
        // The text alone, in the format at the caret.
        QTextCursor C = FHTMLEd->textCursor();
        // insertText() replaces a selection if there is one.
        C.insertText(Text);
        // textCursor() returned a copy, so it is handed back to put the visible caret after the
        // inserted text.
        FHTMLEd->setTextCursor(C);
    } else if (FTextMode && TextEd) {
        TextEd->insertPlainText(Text);
    }
}

// The HTML editor brings its own search dialog. In plain text the search runs forward from the
// caret, selects the match and does not wrap round. A miss only leaves a line in the log.
void TMessageEditForm::FindExecute() {
    if (!FTextMode) {
        if (FHTMLEd) FHTMLEd->FindDialog();
        return;
    }
    QString Text;
    if (!TextEd || !InputFindText(this, Text)) return;
    if (!TextEd->find(Text)) AddLog(QStringLiteral("Composer find: no further match"));
}

void TMessageEditForm::SelectAllExecute() {
    // The HTML editor must be asked first: it is a QTextEdit too, and the general branch below
    // would otherwise take it and pass by its own SelectAll.
    if (HTMLEdFocused()) FHTMLEd->SelectAll();
    else if (auto* Edit = qobject_cast<QTextEdit*>(QApplication::focusWidget())) Edit->selectAll();
    else if (FTextMode) TextEd->selectAll();
}

// --- the mouse ----------------------------------------------------------------------------

namespace {

// The template variable under a point of the editor's view; false off one.
bool VariableAt(TWebBrowser& Ed, QPoint At, int& Position, TVariableLink& Link) {
    // The mouse point is relative to the viewport while the layout counts from the top of the
    // document, so the scroll offsets are added. With ExactHit a point off the text gives -1.
    const int Hit = Ed.document()->documentLayout()->hitTest(At + QPoint(Ed.horizontalScrollBar()->value(),
                                                                           Ed.verticalScrollBar()->value()),
                                                              Qt::ExactHit);
    if (Hit < 0) return false;
    // The link is one character: the hit may land on either side of it.
    for (const int P : {Hit, Hit - 1})
        if (P >= 0 && VariableLinkAt(Ed.document(), P, Link)) {
            Position = P;
            return true;
        }
    return false;
}

} // namespace

// Handles the left button only. Ctrl+click on a link opens it, except for "var:" links, which mark
// template variables. Any other press looks for a picture to grab.
void TMessageEditForm::HTMLEdMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint At) {
    if (!FHTMLEd || FTextMode || FDestroyed || Button != Qt::LeftButton) return;
    const QString URL = (Shift & Qt::ControlModifier) ? FHTMLEd->anchorAt(At) : QString();
    if (!URL.isEmpty() && !URL.startsWith(QLatin1String("var:"), Qt::CaseInsensitive)) {
        // The selection is saved before the link opens. HTMLEdDisplayChanged puts it back if
        // everything turns out selected afterwards.
        FSS = FHTMLEd->GetSelStart();
        FSL = FHTMLEd->GetSelLength();
        OpenLink(URL);
        return;
    }
    // A picture under the mouse is grabbed for resizing.
    const QPoint Doc = At + QPoint(FHTMLEd->horizontalScrollBar()->value(), FHTMLEd->verticalScrollBar()->value());
    const int Hit = FHTMLEd->document()->documentLayout()->hitTest(Doc, Qt::ExactHit);
    // The hit is a caret position between characters. For a picture at position 7, its left half
    // gives 7 and its right half 8, so 8 - 1 finds it again. A miss of -1 makes both candidates
    // negative, and both are skipped.
    for (const int P : {Hit, Hit - 1}) {
        if (P < 0) continue;
        QTextCursor C(FHTMLEd->document());
        C.setPosition(P);
        // charFormat() describes the character before the cursor, so the cursor has to stand at P
        // + 1 to read the one at P.
        C.setPosition(P + 1, QTextCursor::KeepAnchor);
        if (!C.charFormat().isImageFormat()) continue;
        // The picture must lie under the point, not just beside the hit.
        QTextCursor Start(FHTMLEd->document());
        Start.setPosition(P);
        QTextCursor End(FHTMLEd->document());
        End.setPosition(P + 1);
        // cursorRect() answers in viewport coordinates, like At, so no scroll offset is added
        // here. Taking the smaller and larger edge also covers right-to-left text, where X1 lies
        // left of X0.
        const int X0 = FHTMLEd->cursorRect(Start).left(), X1 = FHTMLEd->cursorRect(End).left();
        if (At.x() < std::min(X0, X1) || At.x() > std::max(X0, X1)) continue;
        GrabPicture(P);
        return;
    }
}

// Chooses the pointer and the tip for what lies under the mouse. A template variable comes before
// an ordinary link. Without Ctrl a link shows its address and a hint, with Ctrl it shows the hand
// and no tip.
void TMessageEditForm::HTMLEdMouseMove(Qt::KeyboardModifiers Shift, QPoint At) {
    if (!FHTMLEd || FTextMode) return;
    int Position = -1;
    TVariableLink Link;
    if (VariableAt(*FHTMLEd, At, Position, Link)) {
        FHTMLEd->SetCursor(Qt::ArrowCursor);
        FHTMLEdHint = Link.Name.isEmpty() ? QString()
                                         : Link.Name + QStringLiteral("\r\n\r\n  ") + TemplateVarCaption(Link.Name);
    } else {
        const QString URL = FHTMLEd->anchorAt(At);
        const bool Ctrl = Shift & Qt::ControlModifier;
        // Cursor 101, the program's link cursor, while Ctrl is held over a link.
        FHTMLEd->SetCursor(Ctrl && !URL.isEmpty() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        FHTMLEdHint = !Ctrl && !URL.isEmpty() ? URL + QStringLiteral("\r\n\r\n  ") + GetLangStr(416) : QString();
    }
    // Set on every move, so that the tip of a link disappears once the mouse has left it.
    FHTMLEd->setToolTip(FHTMLEdHint);
}

void TMessageEditForm::HTMLEdMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, QPoint At) {
    if (!FHTMLEd || FTextMode || !isVisible()) return;
    // Must come before the caret is moved below: the selection change calls HTMLEdDisplayChanged,
    // which then leaves the font boxes alone for the next 50 ms.
    FontBoxesQuietUntil = NowMs();
    if (FontsCB && !FontsCB->isEnabled()) FHTMLEd->setFocus();
    int Position = -1;
    TVariableLink Link;
    if (!VariableAt(*FHTMLEd, At, Position, Link)) return;
    // A variable is a single character in the document, so a click selects it whole and typing
    // replaces it as a unit.
    QTextCursor C(FHTMLEd->document());
    C.setPosition(Position);
    C.setPosition(Position + 1, QTextCursor::KeepAnchor);
    FHTMLEd->setTextCursor(C);
}

// --- colours ------------------------------------------------------------------------------

bool TMessageEditForm::AskColor(qint32& Color) {
    // The dialog works on a copy, so the caller's colour is unchanged when the user cancels.
    TColor Value = Color;
    if (!ExecuteColorDialog(this, Value)) return false;
    Color = Value;
    return true;
}

void TMessageEditForm::FontColorMIPopup() {
    TWebBrowser* Ed = FTextMode ? nullptr : FHTMLEd;
    // The automatic entry is the default font's colour.
    FillColorMenu(
        FontColorMI, [this](QAction* Item) { GuardedStep([&] { ColorMIClick(false, Item); }); },
        Settings::MailDefFont::Color.Get(), Ed ? Ed->GetForeColor() : clDefault, QString());
}

// Here the automatic entry is clDefault itself, not a colour from the settings as for the font
// colour.
void TMessageEditForm::BackColorMIPopup() {
    TWebBrowser* Ed = FTextMode ? nullptr : FHTMLEd;
    FillColorMenu(
        BackColorMI, [this](QAction* Item) { GuardedStep([&] { ColorMIClick(true, Item); }); }, clDefault,
        Ed ? Ed->GetBackColor() : clDefault, QString());
}

void TMessageEditForm::ColorMIClick(bool Highlight, QAction* Item) {
    TWebBrowser* Ed = FTextMode ? nullptr : FHTMLEd;
    if (!Ed || !Item) return;
    qint32 Color = qint32(MenuItemData(Item).Tag);
    // A tag of -1 is the entry that asks for a colour. The dialog starts from the last one used,
    // and cancelling it changes neither the text nor the remembered colour.
    if (Color == -1) {
        Color = Highlight ? FLastBackColor : FLastFontColor;
        if (!AskColor(Color)) return;
    }
    if (Highlight) {
        FLastBackColor = Color;
        Ed->SetBackColor(Color);
    } else {
        FLastFontColor = Color;
        Ed->SetForeColor(Color);
    }
    // The bar on the button is drawn from the remembered colour, so the button has to be
    // repainted.
    if (QToolButton* Button = Highlight ? BackColorBtn : FontColorBtn) Button->update();
    Changed();
}

void TMessageEditForm::ColorMIDrawImage(QPainter& Painter, const QRect& Image, bool Highlight, bool Enabled,
                                        bool Pressed) const {
    DrawColorBar(Painter, Image, Highlight ? FLastBackColor : FLastFontColor, Enabled, Pressed);
}

// As long as the last colour is clDefault a click does nothing, which matches the hollow frame
// that DrawColorBar shows for it.
void TMessageEditForm::FontColorBtnClick() {
    if (FHTMLEd && !FTextMode && FLastFontColor != clDefault) FHTMLEd->SetForeColor(FLastFontColor);
}

void TMessageEditForm::BackColorBtnClick() {
    if (FHTMLEd && !FTextMode && FLastBackColor != clDefault) FHTMLEd->SetBackColor(FLastBackColor);
}

// --- the font boxes ------------------------------------------------------------------------

void TMessageEditForm::HTMLEdDisplayChanged() {
    TWebBrowser* Ed = FTextMode ? nullptr : FHTMLEd;
    if (!Ed || !FormatTB) return;
    UpdateEmojiMenu();
    // A selection saved by a Ctrl+click comes back once the engine selected all.
    if (FSS >= 0 && FSL >= 0) {
        const QTextCursor C = Ed->textCursor();
        // A selection that starts at 0 and is not empty is taken for the whole text being
        // selected.
        if (C.selectionStart() == 0 && C.selectionEnd() > 0) {
            Ed->SetSelStart(FSS);
            Ed->SetSelLength(FSL);
            // -1 means that nothing is saved. Without the reset, a later Select All by the user
            // would be undone here as well.
            FSS = FSL = -1;
        }
    }
    UpdateEditCommands();
    // The commands above are refreshed in any case, only the boxes wait. A font chosen at time T
    // sets the quiet time to T + 100, so with the 50 added here the boxes follow the caret again
    // from T + 150.
    if (NowMs() < FontBoxesQuietUntil + 50) return;
    // Not while the user drags a selection with the mouse.
    const bool Dragging = (QApplication::mouseButtons() & Qt::LeftButton) &&
                          Ed->viewport()->rect().contains(Ed->viewport()->mapFromGlobal(QCursor::pos()));
    if (!Dragging) {
        // While the flag is set, FontsCBChange and FontSizeCBChange return at once, so showing the
        // caret's font does not write it back into the text.
        FFontBoxesShowing = true;
        // The match ignores case. A font missing from the list gives -1 and leaves the box blank.
        FontsCB->setCurrentIndex(FontsCB->findText(Ed->GetFontName(), Qt::MatchFixedString));
        const int Size = Ed->GetFontHTMLSize();
        // HTML sizes count from 1 and entries from 0: size 3 selects index 2, and a size of 0
        // would give -1, a blank box.
        FontSizeCB->setCurrentIndex(Size - 1);
        FFontBoxesShowing = false;
    }
    FontsCB->setEnabled(FormatTB->isEnabled() && Ed->CanSetFontName());
    FontSizeCB->setEnabled(FormatTB->isEnabled() && Ed->CanSetFontHTMLSize());
}

void TMessageEditForm::FontsCBChange() {
    if (FFontBoxesShowing || !FHTMLEd || FTextMode) return;
    // The old families in the selection are cleared first, so the new name does not have to
    // compete with them.
    RemoveSelectionFonts(*FHTMLEd);
    FHTMLEd->SetFontName(FontsCB->currentText());
    // Keeps the chosen name in the box while the editor reports the changes that this font causes.
    FontBoxesQuietUntil = NowMs() + 100;
    SendAnaliticsEvent(QStringLiteral("MailFontEdit"), FontsCB->currentText() + u' ' + FontSizeCB->currentText());
}

void TMessageEditForm::FontSizeCBChange() {
    if (FFontBoxesShowing || !FHTMLEd || FTextMode || FontSizeCB->currentIndex() < 0) return;
    // The inverse of the display code: the first entry, index 0, sets HTML size 1.
    FHTMLEd->SetFontHTMLSize(quint8(FontSizeCB->currentIndex() + 1));
    SendAnaliticsEvent(QStringLiteral("MailFontEdit"), FontsCB->currentText() + u' ' + FontSizeCB->currentText());
}

// Clears the font family from the selection and leaves size, weight, colour and the like alone.
// Without a selection it does nothing. For a selection from 10 to 20 whose format changes at 14,
// the loop handles the run 10 to 14 and then 14 to 20.
void RemoveSelectionFonts(TWebBrowser& Ed) {
    QTextCursor Selection = Ed.textCursor();
    if (!Selection.hasSelection()) return;
    const int Start = Selection.selectionStart(), End = Selection.selectionEnd();
    // Each run of the selection loses its font family, keeping the rest of
    // its format; the selection stays for the font chosen next.
    Selection.beginEditBlock();
    int At = Start;
    while (At < End) {
        QTextCursor Probe(Ed.document());
        Probe.setPosition(At);
        // Selecting the character forward puts the cursor behind it, where charFormat() reports
        // that character's format.
        Probe.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        QTextCharFormat Format = Probe.charFormat();
        int RunEnd = At + 1;
        // The run of characters with the same format.
        while (RunEnd < End) {
            QTextCursor Next(Ed.document());
            Next.setPosition(RunEnd);
            Next.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
            if (Next.charFormat() != Format) break;
            ++RunEnd;
        }
        // The family can be stored under either property, as a list or as a single name, so both
        // are checked and cleared.
        if (Format.hasProperty(QTextFormat::FontFamilies) || Format.hasProperty(QTextFormat::FontFamily)) {
            Format.clearProperty(QTextFormat::FontFamilies);
            Format.clearProperty(QTextFormat::FontFamily);
            QTextCursor Run(Ed.document());
            Run.setPosition(At);
            Run.setPosition(RunEnd, QTextCursor::KeepAnchor);
            // setCharFormat() replaces the whole format, which is why Format is a full copy of the
            // run's own. Merging could not remove a property.
            Run.setCharFormat(Format);
        }
        // RunEnd is at least At + 1, so the loop moves on with every pass.
        At = RunEnd;
    }
    Selection.endEditBlock();
    // Formatting does not change the text's length, so Start and End still hold. The caret ends up
    // at End, even if the user had selected backwards.
    Selection.setPosition(Start);
    Selection.setPosition(End, QTextCursor::KeepAnchor);
    Ed.setTextCursor(Selection);
}
