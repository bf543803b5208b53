// The mass mail window's body editor: its commands, context menus, insert-
// field menus, fonts and colours, emoji, live spelling and the proportional
// picture resizing.

#include "exchange/reports/massmail/MassMailDlg.h"
#include "exchange/reports/massmail/MassMailDlg_p.h"

#include "exchange/reports/massmail/MassMailEditing.h"

#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ModuleViews.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/Colors.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "mail/messages/InlineImages.h"
#include "mail/messages/MsgEditFrm.h"
#include "mail/messages/TemplateVars.h"
#include "mail/messages/WebBrowser.h"
#include "mail/setup/HTMLEditFrm.h"
#include "modules/editor/dialogs/RVInsertSymbolFrm.h"
#include "modules/editor/dialogs/TableParamDlg.h"
#include "modules/editor/spelling/RVHunSpell.h"
#include "modules/editor/spelling/VexaHunSpell.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/HtmlImport.h"
#include "ui/foundation/DialogService.h"
#include "ui/foundation/EmojiDialog.h"
#include "ui/foundation/FontToCSS.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/forms/DateTimeDlg.h"
#include "ui/foundation/widgets/ItemHint.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontComboBox>
#include <QGridLayout>
#include <QImageReader>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPainter>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <cmath>

// Turns toolbar, menu, keyboard and mouse input into edits of one rich-text editor, which
// CreateEditor makes on first demand. CreateFormatCommands and CreateMenus build named actions and
// popups beforehand; these test FHTMLEd when they run, since the editor may not exist yet. Editor
// callbacks come back through the HTMLEd handlers, which restart the spelling timer, refresh the
// font boxes and call UpdateActions so that the commands match the caret. Formatting commands do
// nothing while PlainTextRB is checked. Picture resizing is a small state machine keyed on
// FResizingImg, where -1 means no picture is tracked.
std::function<bool()> TMassMailDialog::FShiftHeld = [] {
    // queryKeyboardModifiers asks the window system for the keys as they are now. The state stored
    // with the last input event would be stale when ShiftTimer polls while the mouse stands still.
    return bool(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
};

namespace {

// The editor's key events carry virtual-key numbers.
constexpr int VK_TAB = 9;
constexpr int VK_RETURN = 13;
constexpr int VK_INSERT = 45;
constexpr int VK_DELETE = 46;

// The spelling step runs at once after these keys.
bool EndsWord(QChar C) {
    static const QString Ends = QStringLiteral("\t\r !\"'(),.:<>?");
    return !C.isNull() && Ends.contains(C);
}

} // namespace

// Looks a command up by the object name given in CreateFormatCommands. An unknown name gives null,
// so a renamed row in the command table must be renamed in UpdateActions and in the edit menu too.
QAction* TMassMailDialog::Action(const QString& Name) const {
    return findChild<QAction*>(Name);
}

// Builds the toolbar and registers the commands. Host must already have a layout. Most of the work
// is one table of commands, followed by the controls that need their own widgets or menus.
void TMassMailDialog::CreateFormatCommands(QWidget* Host) {
    FormatTB = new QToolBar(Host);
    FormatTB->setObjectName(QStringLiteral("FormatTB"));
    FormatTB->setToolButtonStyle(Qt::ToolButtonTextOnly);
    Host->layout()->addWidget(FormatTB);

    TBXToolbar3 = new QToolBar(FormatTB);
    TBXToolbar3->setObjectName(QStringLiteral("TBXToolbar3"));
    FontsCB = new QFontComboBox(TBXToolbar3);
    FontsCB->setObjectName(QStringLiteral("FontsCB"));
    FontsCB->setMaxVisibleItems(10);
    FontsCB->setEditable(false);
    FontsCB->setToolTip(GetLangStr(453));
    TBXToolbar3->addWidget(FontsCB);
    FontSizeCB = new QComboBox(TBXToolbar3);
    FontSizeCB->setObjectName(QStringLiteral("FontSizeCB"));
    FontSizeCB->setToolTip(GetLangStr(454));
    // The position in this list is what counts: index + 1 is the HTML font size, 1 to 7. "12" at
    // index 2 is size 3, so adding or reordering entries would break both FontSizeCBChange and
    // HTMLEdDisplayChanged.
    for (const char* S : {"8", "10", "12", "14", "18", "24", "36"}) FontSizeCB->addItem(QString::fromLatin1(S));
    // No entry is selected until HTMLEdDisplayChanged reads a size from the text.
    FontSizeCB->setCurrentIndex(-1);
    TBXToolbar3->addWidget(FontSizeCB);
    FormatTB->addWidget(TBXToolbar3)->setObjectName(QStringLiteral("TBXToolbar3Action"));
    // The activated signal comes from a user's choice and not from setCurrentIndex, so filling the
    // box from the caret does not reformat the text. Focus then goes back to the editor so that
    // typing can go on.
    connect(FontsCB, qOverload<int>(&QComboBox::activated), this, [this] {
        massmaildlg::Guarded(this, [&] { FontsCBChange(); });
        if (FHTMLEd) FHTMLEd->setFocus();
    });
    connect(FontSizeCB, qOverload<int>(&QComboBox::activated), this,
            [this] { massmaildlg::Guarded(this, [&] { FontSizeCBChange(); }); });

    // One row per command. Name becomes the object name that Action searches for, TextID gives the
    // caption, and OnBar decides whether the command gets a toolbar button; commands off the bar
    // are still reachable by shortcut or menu.
    struct TCommand {
        const char* Name;
        int TextID;
        QKeySequence Key;
        bool Checkable;
        bool OnBar;
        std::function<void()> Run;
    };
    // Wraps an editor toggle in a closure. The editor and the plain-text mode are tested when the
    // command runs, not here, because both can change after the toolbar is built.
    const auto Fmt = [this](bool (TWebBrowser::*Toggle)()) {
        return [this, Toggle] {
            if (FHTMLEd && !PlainTextRB->isChecked()) (FHTMLEd->*Toggle)();
        };
    };
    const auto Justify = [this](TJustify J) {
        return [this, J] {
            if (FHTMLEd && !PlainTextRB->isChecked()) FHTMLEd->SetJustify(J);
        };
    };
    // These shortcuts come from the settings by number, unlike the fixed key sequences in the
    // table.
    const auto Key = [](int ID) { return ShortCutToKeySequence(GetShortCut(ID, true)); };
    const TCommand Commands[] = {
        {"Undo", 111, QKeySequence(Qt::CTRL | Qt::Key_Z), false, true, [this] { if (FHTMLEd) FHTMLEd->Undo(); }},
        {"Redo", 112, QKeySequence(Qt::CTRL | Qt::Key_Y), false, true, [this] { if (FHTMLEd) FHTMLEd->Redo(); }},
        {"Cut", 113, QKeySequence(Qt::CTRL | Qt::Key_X), false, false, [this] { if (FHTMLEd) FHTMLEd->CutToClipboard(); }},
        {"Copy", 114, QKeySequence(Qt::CTRL | Qt::Key_C), false, false, [this] { if (FHTMLEd) FHTMLEd->CopyToClipboard(); }},
        {"Paste", 115, QKeySequence(Qt::CTRL | Qt::Key_V), false, false, [this] { PasteExecute(); }},
        {"PastePlain", 444, Key(708), false, false, [this] { PastePlainExecute(); }},
        {"SelectAll", 116, QKeySequence(Qt::CTRL | Qt::Key_A), false, false, [this] { if (FHTMLEd) FHTMLEd->SelectAll(); }},
        {"Find", 117, QKeySequence(Qt::CTRL | Qt::Key_F), false, true, [this] { if (FHTMLEd) FHTMLEd->FindDialog(); }},
        {"Bold", 450, QKeySequence(Qt::CTRL | Qt::Key_B), true, true, Fmt(&TWebBrowser::ToggleBold)},
        {"Italic", 451, QKeySequence(Qt::CTRL | Qt::Key_I), true, true, Fmt(&TWebBrowser::ToggleItalic)},
        {"Underline", 452, QKeySequence(Qt::CTRL | Qt::Key_U), true, true, Fmt(&TWebBrowser::ToggleUnderline)},
        {"Strike", 475, QKeySequence(Qt::ALT | Qt::Key_X), true, true, Fmt(&TWebBrowser::ToggleStrikeOut)},
        {"Left", 459, QKeySequence(), true, true, Justify(JustifyLeft)},
        {"Center", 460, QKeySequence(), true, true, Justify(JustifyCenter)},
        {"Right", 461, QKeySequence(), true, true, Justify(JustifyRight)},
        {"Justify", 462, QKeySequence(), true, true, Justify(JustifyFull)},
        {"Numbering", 465, QKeySequence(Qt::ALT | Qt::Key_N), true, true, Fmt(&TWebBrowser::ToggleNumbering)},
        {"Bullets", 466, QKeySequence(Qt::ALT | Qt::Key_L), true, true, Fmt(&TWebBrowser::ToggleBullets)},
        {"DecIndent", 463, QKeySequence(), false, true, Fmt(&TWebBrowser::DecreaseIndentation)},
        {"IncIndent", 464, QKeySequence(), false, true, Fmt(&TWebBrowser::IncreaseIndentation)},
        {"InsTable", 550, QKeySequence(), false, true, [this] { InsTableExecute(); }},
        {"InsImage", 467, QKeySequence(), false, true, [this] { InsImageExecute(); }},
        {"InsHyperlink", 470, QKeySequence(), false, true, [this] { InsHyperlinkExecute(); }},
        {"InsDateTime", 5409, Key(199), false, true, [this] { InsDateTimeExecute(false); }},
        {"InsDateTimeDialog", 5410, Key(198), false, false, [this] { InsDateTimeExecute(true); }},
        {"InsSymbol", 477, QKeySequence(), false, true, [this] { InsSymbolExecute(); }},
    };
    for (const TCommand& C : Commands) {
        auto* A = new QAction(GetLangStr(C.TextID), this);
        A->setObjectName(QString::fromLatin1(C.Name));
        SetTag(A, -C.TextID);
        A->setCheckable(C.Checkable);
        if (!C.Key.isEmpty()) A->setShortcut(C.Key);
        A->setShortcutContext(Qt::WindowShortcut);
        // The action is added to the window as well as to the bar. That keeps shortcuts alive for
        // commands without a button, such as Cut, and independent of whether FormatTB is enabled;
        // UpdateActions is what switches them on and off.
        addAction(A);
        // The table is a local array that is gone when the command fires, so the connection keeps
        // its own copy of the function.
        const std::function<void()> Run = C.Run;
        // Qt flips the check mark of a checkable action as it triggers. The UpdateActions call
        // afterwards sets the mark from the editor's real state, for example when plain-text mode
        // made the command do nothing.
        connect(A, &QAction::triggered, this, [this, Run] {
            massmaildlg::Guarded(this, [&] { Run(); });
            UpdateActions();
        });
        if (C.OnBar) FormatTB->addAction(A);
    }

    // The colour buttons: the button applies the last colour, the arrow
    // opens the colour menu.
    for (const bool Back : {false, true}) {
        // The painter reads the remembered colour each time it draws, so a new choice needs just
        // an update() of the button.
        auto* Button = new TColorButton(FormatTB, [this, Back](QPainter& P, const QRect& Image, bool Enabled, bool Pressed) {
            const QColor Last = Back ? FLastBackColor : FLastFontColor;
            DrawColorBar(P, Image, Last.isValid() ? FromQColor(Last) : clNone, Enabled, Pressed);
        });
        Button->setObjectName(Back ? QStringLiteral("BackColorBtn") : QStringLiteral("FontColorBtn"));
        Button->setText(GetLangStr(Back ? 456 : 481));
        Button->setPopupMode(QToolButton::MenuButtonPopup);
        auto* Menu = new QMenu(Button);
        Button->setMenu(Menu);
        // The menu is refilled on each opening, because the default mail colour and the last
        // chosen colour may have changed since.
        connect(Menu, &QMenu::aboutToShow, this, [this, Menu, Back] {
            Menu->clear();
            const QColor Last = Back ? FLastBackColor : FLastFontColor;
            const TColor Default = Back ? clNone : Settings::MailDefFont::Color.Get();
            FillColorMenu(
                Menu,
                [this, Back](QAction* Item) {
                    massmaildlg::Guarded(this, [&] {
                        // The colour menu keeps each entry's colour in its item data.
                        const int Tag = int(MenuItemData(Item).Tag);
                        // C starts out invalid and stays so when the entry's tag is clNone;
                        // ApplyColor turns an invalid colour back into clNone. A tag of -1 opens
                        // the colour dialog instead, starting from the last colour or from white.
                        QColor C;
                        if (Tag == -1) {
                            const QColor Start = Back ? FLastBackColor : FLastFontColor;
                            TColor Chosen = Start.isValid() ? FromQColor(Start) : clWhite;
                            // Cancelling leaves before the remembered colour is changed, so
                            // neither the button nor the text is touched.
                            if (!Dialogs().ChooseColor(this, Chosen)) return;
                            C = ToQColor(Chosen);
                        } else if (TColor(Tag) != clNone) {
                            C = ToQColor(TColor(Tag));
                        }
                        (Back ? FLastBackColor : FLastFontColor) = C;
                        ApplyColor(Back, C);
                        if (auto* B = FormatTB->findChild<QToolButton*>(Back ? QStringLiteral("BackColorBtn")
                                                                             : QStringLiteral("FontColorBtn")))
                            B->update();
                    });
                },
                Default, Last.isValid() ? FromQColor(Last) : clNone, GetLangStr(Back ? 456 : 481));
        });
        connect(Button, &QToolButton::clicked, this,
                [this, Back] { massmaildlg::Guarded(this, [&] { ApplyColor(Back, Back ? FLastBackColor : FLastFontColor); }); });
        // A widget on a toolbar is shown and hidden through the action returned here, not through
        // the widget itself, so the action is kept in BackColorMI or FontColorMI.
        QAction* A = FormatTB->addWidget(Button);
        A->setObjectName(Back ? QStringLiteral("BackColorMI") : QStringLiteral("FontColorMI"));
        (Back ? BackColorMI : FontColorMI) = A;
    }

    // Emoji, shown only with the emoji family installed.
    EmojiSMI = new QMenu(GetLangStr(546), this);
    EmojiSMI->setObjectName(QStringLiteral("EmojiSMI"));
    auto* Palette = new QWidget(EmojiSMI);
    auto* Grid = new QGridLayout(Palette);
    Grid->setSpacing(0);
    for (int Row = 0; Row < 8; ++Row)
        for (int Col = 0; Col < 5; ++Col) {
            auto* Cell = new QToolButton(Palette);
            // Cells are numbered row by row: row 2, column 3 is 2 * 5 + 3 = 13. They are pushed in
            // the same order, so the position in FEmojiCells is also the emoji index used by
            // UpdateEmojiMenu and EmojiCellClick.
            const int Index = Row * 5 + Col;
            Cell->setFixedSize(ScaleByDPI(30), ScaleByDPI(30));
            Cell->setIconSize(QSize(ScaleByDPI(20), ScaleByDPI(20)));
            FEmojiCells.push_back(Cell);
            // A button inside a widget action does not close the menu that holds it, so the menu
            // is closed by hand after the click.
            connect(Cell, &QToolButton::clicked, this, [this, Index] {
                massmaildlg::Guarded(this, [&] { EmojiCellClick(Index); });
                EmojiSMI->close();
            });
            Grid->addWidget(Cell, Row, Col);
        }
    auto* PaletteAction = new QWidgetAction(EmojiSMI);
    // The widget action takes ownership of the palette and its cells.
    PaletteAction->setDefaultWidget(Palette);
    EmojiSMI->addAction(PaletteAction);
    FormatTB->addAction(EmojiSMI->menuAction());
    UpdateEmojiMenu();

    // Attach files.
    auto* Attach = new QAction(GetLangStr(2322), this);
    Attach->setObjectName(QStringLiteral("TBXItem3"));
    SetTag(Attach, -2322);
    connect(Attach, &QAction::triggered, this,
            [this] { massmaildlg::Guarded(this, [&] { if (AttachmFrame2) AttachmFrame2->AddBtnClick(); }); });
    FormatTB->addAction(Attach);

    InsertFieldTBSMI = new QMenu(GetLangStr(2910), this);
    InsertFieldTBSMI->setObjectName(QStringLiteral("InsertFieldTBSMI"));
    SetTag(InsertFieldTBSMI->menuAction(), -2910);
    FormatTB->addAction(InsertFieldTBSMI->menuAction());
    // The bar stays disabled until EditorEntered(true).
    FormatTB->setEnabled(false);
}

// May be called again at a later time, and must be if the emoji were not loaded at the first call:
// the early return then leaves the cells without pictures and tooltips. A missing font hides the
// menu, while missing emoji data just disables it.
void TMassMailDialog::UpdateEmojiMenu() {
    if (!EmojiSMI) return;
    EmojiSMI->menuAction()->setVisible(EmojiFontInstalled());
    EmojiSMI->menuAction()->setEnabled(TEmojiDialog::Loaded());
    if (!TEmojiDialog::Loaded()) return;
    // Each cell shows its emoji 20 x 20 pixels.
    const int Side = ScaleByDPI(20);
    for (size_t I = 0; I < FEmojiCells.size(); ++I) {
        QPixmap Picture(Side, Side);
        Picture.fill(Qt::transparent);
        QPainter P(&Picture);
        TEmojiDialog::DrawEmoji(P, QRect(0, 0, Side, Side), int(I));
        // Painting has to end before the pixmap is copied into an icon.
        P.end();
        FEmojiCells[I]->setIcon(QIcon(Picture));
        FEmojiCells[I]->setToolTip(TEmojiDialog::Name(int(I)));
    }
}

// Creates the context menus and hooks them to the list and edit boxes, which must exist by now;
// NameCB must be editable, or its lineEdit() would be null.
void TMassMailDialog::CreateMenus() {
    ContactsPM = new QMenu(this);
    ContactsPM->setObjectName(QStringLiteral("ContactsPM"));
    EditMI = ContactsPM->addAction(GetLangStr(373));
    EditMI->setObjectName(QStringLiteral("EditMI"));
    SetTag(EditMI, -373);
    ContactsPM->setDefaultAction(EditMI);
    MembersMI = ContactsPM->addAction(GetLangStr(2912));
    MembersMI->setObjectName(QStringLiteral("MembersMI"));
    SetTag(MembersMI, -2912);
    connect(EditMI, &QAction::triggered, this, [this] { massmaildlg::Guarded(this, [&] { EditMIClick(); }); });
    connect(MembersMI, &QAction::triggered, this, [this] { massmaildlg::Guarded(this, [&] { MembersMIClick(); }); });
    // Edit needs a current row; Members is left as it is. For a scrolling widget the signal's
    // point is in viewport coordinates, hence the mapping through viewport().
    connect(ContactsLB, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        EditMI->setEnabled(ContactsLB->currentRow() >= 0);
        ContactsPM->popup(ContactsLB->viewport()->mapToGlobal(At));
    });

    // The edit menu of the editor and the two edit boxes: built per popup.
    EditPM = new QMenu(this);
    EditPM->setObjectName(QStringLiteral("EditPM"));
    InsertFieldMI = new QMenu(GetLangStr(2910), EditPM);
    InsertFieldMI->setObjectName(QStringLiteral("InsertFieldMI"));
    // The two spelling items belong to the dialog and not to EditPM, because QMenu::clear()
    // deletes the actions that the menu owns. They must survive each rebuild, as ShowSpellMenu
    // adds them again and SpellItemClick compares against them.
    AddToDictMI = new QAction(GetLangStr(442), this);
    AddToDictMI->setObjectName(QStringLiteral("AddToDictMI"));
    IgnoreWordMI = new QAction(GetLangStr(443), this);
    IgnoreWordMI->setObjectName(QStringLiteral("IgnoreWordMI"));
    AddToDictMI->setVisible(false);
    IgnoreWordMI->setVisible(false);
    connect(AddToDictMI, &QAction::triggered, this, [this] { SpellItemClick(AddToDictMI); });
    connect(IgnoreWordMI, &QAction::triggered, this, [this] { SpellItemClick(IgnoreWordMI); });
    // Shared by the editor, the subject box and the name box: it empties EditPM and fills it for
    // the widget that was clicked.
    const auto Popup = [this](QWidget* Target, const QPoint& Global) {
        massmaildlg::Guarded(this, [&] {
            EditPM->clear();
            const bool Clip = QApplication::clipboard()->mimeData() && QApplication::clipboard()->mimeData()->hasText();
            // The second test matters before the editor is created, when a null Target would equal
            // a null FHTMLEd.
            if (Target == FHTMLEd && FHTMLEd) {
                // Brings the shared actions in line with the present selection and clipboard
                // before they are shown.
                UpdateActions();
                for (const char* N : {"Undo", "Redo"}) EditPM->addAction(Action(QString::fromLatin1(N)));
                EditPM->addSeparator();
                for (const char* N : {"Cut", "Copy", "Paste", "SelectAll"}) EditPM->addAction(Action(QString::fromLatin1(N)));
            } else if (auto* Line = qobject_cast<QLineEdit*>(Target)) {
                // Undo is offered for the subject box but not for the name box, which shares the
                // rest of this branch.
                if (Target == SubjectEd) {
                    QAction* U = EditPM->addAction(GetLangStr(111), Line, &QLineEdit::undo);
                    U->setEnabled(Line->isUndoAvailable());
                    EditPM->addSeparator();
                }
                EditPM->addAction(GetLangStr(113), Line, &QLineEdit::cut)->setEnabled(Line->hasSelectedText());
                EditPM->addAction(GetLangStr(114), Line, &QLineEdit::copy)->setEnabled(Line->hasSelectedText());
                EditPM->addAction(GetLangStr(115), Line, &QLineEdit::paste)->setEnabled(Clip);
                EditPM->addAction(GetLangStr(116), Line, &QLineEdit::selectAll)->setEnabled(!Line->text().isEmpty());
            }
            EditPM->addSeparator();
            // Each insert-field item remembers the widget it writes to, so the submenu is rebuilt
            // for the present target.
            RebuildInsertFieldMenu(InsertFieldMI, Target);
            EditPM->addMenu(InsertFieldMI);
            // popup() returns at once while the menu is still open, so its contents are cleared at
            // the start of the next popup and not here.
            EditPM->popup(Global);
        });
    };
    connect(SubjectEd, &QWidget::customContextMenuRequested, this,
            [this, Popup](const QPoint& At) { Popup(SubjectEd, SubjectEd->mapToGlobal(At)); });
    connect(NameCB->lineEdit(), &QWidget::customContextMenuRequested, this,
            [this, Popup](const QPoint& At) { Popup(NameCB->lineEdit(), NameCB->lineEdit()->mapToGlobal(At)); });
    // The editor does not exist yet, so the function is stored and CreateEditor connects it later.
    FEditPopup = Popup;

    // The source memo's own menu.
    HTMLSrcEd->setContextMenuPolicy(Qt::DefaultContextMenu);
}

// Fills Menu with the field names that can be inserted into Target. The menu ends up disabled when
// there are no recipients' views or no field has a value.
void TMassMailDialog::RebuildInsertFieldMenu(QMenu* Menu, QWidget* Target) {
    if (!Menu) return;
    Menu->clear();
    // FContView is tested on behalf of both views; the loop below uses FCollAdrView without a
    // test, so the two must exist together.
    if (!FContView) {
        Menu->setEnabled(false);
        return;
    }
    // One item per enabled field some recipient fills, contacts first.
    QStringList Names;
    for (TContactView* View : {FContView.get(), FCollAdrView.get()}) {
        const TContactList& L = View->Contacts();
        const TContactFieldList& F = L.Fields();
        for (qsizetype I = 0; I < F.EnabledCount(); ++I) {
            const QString Name = F.Get(I)->GetName();
            // A name already found in the contacts is skipped. A field that was empty there gets
            // another chance in the second view.
            if (Names.contains(Name)) continue;
            // One filled contact is enough, so the scan stops at the first. A field that is empty
            // throughout costs a full pass over the list.
            for (qsizetype C = 0; C < L.Count(); ++C)
                if (!L.Get(C)->GetField(I).isEmpty()) {
                    Names << Name;
                    break;
                }
        }
    }
    for (const QString& Name : Names) {
        QAction* A = Menu->addAction(Name);
        connect(A, &QAction::triggered, this, [this, Name, Target] {
            massmaildlg::Guarded(this, [&] {
                // A field named City is inserted as the text <City>. In the editor it goes in
                // through SetSelText, since InsertHTML would be handed something that looks like a
                // tag.
                const QString Text = QStringLiteral("<%1>").arg(Name);
                if (auto* Line = qobject_cast<QLineEdit*>(Target)) {
                    Line->insert(Text);
                } else if (FHTMLEd) {
                    FHTMLEd->SetSelText(Text);
                    FHTMLEd->setFocus();
                }
            });
        });
    }
    Menu->setEnabled(!Names.isEmpty());
}

// --- the editor -------------------------------------------------------------------------

QString TMassMailDialog::MailFontCSS() const {
    QFont Font(Settings::MailDefFont::Name.Get());
    // A size of zero or less is not a valid point size, so the font then keeps its default size.
    if (Settings::MailDefFont::Size.Get() > 0) Font.setPointSize(Settings::MailDefFont::Size.Get());
    return FontToCSS(Font, ToQColor(Settings::MailDefFont::Color.Get()));
}

// Creates the editor once and returns the same one on later calls. It pumps events while the
// document loads, so other handlers can run before it returns.
TWebBrowser* TMassMailDialog::CreateEditor() {
    if (FHTMLEd) return FHTMLEd;
    auto* Ed = new TWebBrowser(BodyPnl);
    Ed->setObjectName(QStringLiteral("HTMLEd"));
    Ed->setFocusPolicy(Qt::ClickFocus);
    Ed->FForcedBWColors = true;
    Ed->FDefFontColor = ToQColor(Settings::MailDefFont::Color.Get());
    Ed->FDropTarget = AttachmFrame2;
    Ed->setContextMenuPolicy(Qt::CustomContextMenu);
    // The cast relies on BodyPnl having a vertical box layout. The editor goes in at position 1
    // with a stretch of 1.
    static_cast<QVBoxLayout*>(BodyPnl->layout())->insertWidget(1, Ed, 1);
    Ed->SetBrowseMode(false);
    Ed->OnChange = [this] { massmaildlg::Guarded(this, [&] { HTMLEdChange(); }); };
    Ed->OnKeyDown = [this](int& Key, Qt::KeyboardModifiers Shift) { HTMLEdKeyDown(Key, Shift); };
    // A key that ends a word runs the spelling step directly instead of waiting for the timer.
    Ed->OnKeyUp = [this](int& Key, Qt::KeyboardModifiers) {
        if (EndsWord(QChar(Key)) && Timer1) Timer1Timer();
    };
    Ed->OnMouseDown = [this](Qt::MouseButton B, Qt::KeyboardModifiers S, QPoint At) { HTMLEdMouseDown(B, S, At); };
    Ed->OnMouseUp = [this](Qt::MouseButton B, Qt::KeyboardModifiers S, QPoint At) { HTMLEdMouseUp(B, S, At); };
    Ed->OnMouseMove = [this](Qt::KeyboardModifiers S, QPoint At) { HTMLEdMouseMove(S, At); };
    Ed->OnPictureFile = [this](const QString& Path) { FUserPictureFiles.insert(Path); };
    Ed->OnDisplayChanged = [this] { massmaildlg::Guarded(this, [&] { HTMLEdDisplayChanged(); }); };
    Ed->installEventFilter(this);
    connect(Ed, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& At) { if (FEditPopup) FEditPopup(FHTMLEd, FHTMLEd->viewport()->mapToGlobal(At)); });
    // Set after the callbacks are attached. Until this point HTMLEdChange and HTMLEdDisplayChanged
    // return at their null tests, so signals from a half-built editor have no effect.
    FHTMLEd = Ed;
    QTextDocument* Doc = nullptr;
    FHTMLEd->GetDOM(Doc);
    while (FHTMLEd->Busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Starts with an empty body in the mail font, so the first typed text already has it.
    SetBodyHTML(MailFontDivHTML(MailFontCSS(), QString()));
    QTextCursor Start(FHTMLEd->document());
    FHTMLEd->setTextCursor(Start);
    return FHTMLEd;
}

QString TMassMailDialog::BodyHTML() const {
    return FHTMLEd ? ExtractBodyHTML(FHTMLEd->Source()) : QString();
}

// Takes the inner part of a body and adds the surrounding tags; BodyHTML is the counterpart for
// reading. The wait for the editor lets a caller read the document right afterwards, but it also
// processes pending events, so dialog state may change during the call.
void TMassMailDialog::SetBodyHTML(const QString& Inner) {
    if (!FHTMLEd) return;
    FHTMLEd->SetSource(QStringLiteral("<html><body>") + Inner + QStringLiteral("</body></html>"));
    while (FHTMLEd->Busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QString TMassMailDialog::BodyPlainText() const {
    if (!FHTMLEd || !FHTMLEd->HasDocument()) return {};
    // Drops zero-width spaces and turns line ends into CR LF. The second replacement also hits the
    // LF made by the first: a paragraph mark becomes CR LF, then CR CR LF, and the last step
    // brings it back to CR LF. A plain LF becomes CR LF directly.
    return FHTMLEd->document()->toPlainText().remove(QChar(0x200B)).replace(QChar(0x2029), QLatin1String("\r\n"))
        .replace(u'\n', QLatin1String("\r\n")).replace(QLatin1String("\r\r\n"), QLatin1String("\r\n"));
}

void TMassMailDialog::HTMLEdChange() {
    if (!FHTMLEd || !FHTMLEd->HasDocument()) return;
    // Everything deleted: the empty block gets the mail font again, so new
    // text keeps it.
    KeepMailFontInEmptiedDocument(*FHTMLEd);
    DoTextChange(false);
    // start() on a running timer begins the interval again, so while typing goes on the spelling
    // step keeps being put off.
    if (Timer1) Timer1->start();
}

// Handles keys before the editor does. Key is passed by reference: it is set to 0 when the key has
// been dealt with here and left alone when the editor should still act on it.
void TMassMailDialog::HTMLEdKeyDown(int& Key, Qt::KeyboardModifiers Shift) {
    if (!FHTMLEd) return;
    massmaildlg::Guarded(this, [&] {
        // Other modifier bits, such as the keypad flag, are masked out, so keypad Delete counts as
        // a plain Delete.
        const Qt::KeyboardModifiers Mods = Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        if (Key == VK_TAB && !(Mods & (Qt::ControlModifier | Qt::AltModifier))) {
            // HTML collapses runs of ordinary spaces, so the tab is made of three non-breaking
            // spaces and one normal one. Shift+Tab does the same; with Ctrl or Alt the key passes
            // through.
            FHTMLEd->InsertHTML(QStringLiteral("&nbsp;&nbsp;&nbsp; "));
            Key = 0;
            return;
        }
        // The caret is just moved here; Key keeps its value so that the editor still does the
        // deleting.
        if (Key == VK_DELETE && !Mods && !FHTMLEd->IsControlSelection()) {
            MoveCaretIntoQuotation(*FHTMLEd);
            return;
        }
        if (Key == VK_RETURN && !Mods) {
            // Return is consumed when the quotation was split, otherwise it makes an ordinary new
            // line.
            if (BreakOutOfQuotation(*FHTMLEd)) Key = 0;
            return;
        }
        // Both paste shortcuts are taken over so that they follow the same route as the menu
        // command, with its handling of pictures and plain-text mode.
        if ((Key == 'V' && Mods == Qt::ControlModifier) || (Key == VK_INSERT && Mods == Qt::ShiftModifier)) {
            PasteExecute();
            Key = 0;
        }
    });
}

void TMassMailDialog::HTMLEdMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint At) {
    if (!FHTMLEd) return;
    // Recorded for a press anywhere in the text, because HTMLEdDisplayChanged leaves the font
    // boxes alone while the button is down.
    if (Button == Qt::LeftButton) FLeftDown = true;
    massmaildlg::Guarded(this, [&] {
        const QTextCursor C = FHTMLEd->cursorForPosition(At);
        if (C.charFormat().isImageFormat()) {
            // The cursor's format describes the character before it, so a picture found with the
            // cursor at 5 is character 4. Returning here also means that Ctrl+click on a linked
            // picture does not open the link.
            PictureResizeStart(C.position() - 1);
            return;
        }
        const QString Link = FHTMLEd->anchorAt(At);
        if (Button == Qt::LeftButton && (Shift & Qt::ControlModifier) && !Link.isEmpty()) OpenLink(Link);
    });
}

// Restarts the clock behind the 150 ms pause in HTMLEdDisplayChanged and ends the picture tracking
// that a press may have begun.
void TMassMailDialog::HTMLEdMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers, QPoint) {
    if (Button == Qt::LeftButton) FLeftDown = false;
    FMouseUpTime.start();
    if (FResizingImg >= 0) PictureResizeEnd();
}

// Over a link, Ctrl gives the hand cursor, because Ctrl+click opens it. Without Ctrl a hint with
// the address appears 20 pixels below the pointer, unless tooltips are turned off.
void TMassMailDialog::HTMLEdMouseMove(Qt::KeyboardModifiers Shift, QPoint At) {
    if (!FHTMLEd) return;
    const QString Link = FHTMLEd->anchorAt(At);
    if (Link.isEmpty()) {
        FHTMLEd->viewport()->unsetCursor();
        return;
    }
    if (Shift & Qt::ControlModifier) {
        FHTMLEd->viewport()->setCursor(Qt::PointingHandCursor);
    } else if (!Settings::Options::DisableTooltips.Get()) {
        ShowItemHint(FHTMLEd->viewport()->mapToGlobal(At + QPoint(0, 20)),
                     Link + QStringLiteral("\r\n\r\n  ") + GetLangStr(416));
    }
}

// Runs when the caret or formatting shown may have changed. The commands are refreshed first in
// each case; the font boxes are skipped during a drag and for 150 ms after a mouse release.
void TMassMailDialog::HTMLEdDisplayChanged() {
    if (!FHTMLEd || !FormatTB) return;
    UpdateActions();
    // Not right after a click in the editor, nor while a selection is dragged.
    if (FMouseUpTime.isValid() && FMouseUpTime.elapsed() < 150) return;
    if (FLeftDown) return;
    // While FShowing is set, the font, size and emoji handlers ignore calls, so showing the
    // caret's font cannot be taken for a user's choice.
    FShowing = true;
    // A font that is not in the list gives index -1 and leaves the box blank.
    FontsCB->setCurrentIndex(FontsCB->findText(FHTMLEd->GetFontName(), Qt::MatchFixedString));
    // HTML sizes start at 1 and indexes at 0: size 3 selects index 2, "12". A size of 0 gives -1
    // and a blank box.
    FontSizeCB->setCurrentIndex(int(FHTMLEd->GetFontHTMLSize()) - 1);
    FShowing = false;
    FontsCB->setEnabled(FormatTB->isEnabled() && FHTMLEd->CanSetFontName());
    FontSizeCB->setEnabled(FormatTB->isEnabled() && FHTMLEd->CanSetFontHTMLSize());
}

// Call with true when the user goes into the editor and false on leaving. The field menu is
// rebuilt on entry because the recipients may have changed in the meantime.
void TMassMailDialog::EditorEntered(bool Entered) {
    FEditorEntered = Entered;
    FormatTB->setEnabled(Entered);
    if (Entered) RebuildInsertFieldMenu(InsertFieldTBSMI, FHTMLEd);
    UpdateActions();
}

// Sets the enabled and checked state of the commands from the editor; without an editor it leaves
// them unchanged.
void TMassMailDialog::UpdateActions() {
    TWebBrowser* Ed = FHTMLEd;
    // FEditorEntered stands in for real focus, so the commands stay enabled when focus is
    // elsewhere but the editor still counts as entered.
    const bool Focused = Ed && (Ed->hasFocus() || FEditorEntered);
    const bool HTMLMode = !PlainTextRB->isChecked();
    // Checked is -1 for commands without a check mark, which leaves it alone; a bool argument
    // arrives as 0 or 1. setChecked does not emit triggered, so this cannot run the command.
    const auto Set = [this](const char* Name, bool Enabled, int Checked = -1) {
        if (QAction* A = Action(QString::fromLatin1(Name))) {
            A->setEnabled(Enabled);
            if (Checked >= 0) A->setChecked(Checked > 0);
        }
    };
    if (!Ed) return;
    Set("Undo", Focused && Ed->CanUndo());
    Set("Redo", Focused && Ed->CanRedo());
    Set("Bold", HTMLMode && Ed->CanToggleBold(), Ed->GetBold());
    Set("Italic", HTMLMode && Ed->CanToggleItalic(), Ed->GetItalic());
    Set("Underline", HTMLMode && Ed->CanToggleUnderline(), Ed->GetUnderline());
    Set("Strike", HTMLMode && Ed->CanToggleStrikeOut(), Ed->GetStrikeOut());
    const TJustify J = Ed->GetJustify();
    Set("Left", HTMLMode && Ed->CanJustifyLeft(), J == JustifyLeft);
    Set("Center", HTMLMode && Ed->CanJustifyCenter(), J == JustifyCenter);
    Set("Right", HTMLMode && Ed->CanJustifyRight(), J == JustifyRight);
    Set("Justify", HTMLMode && Ed->CanJustifyFull(), J == JustifyFull);
    Set("Numbering", HTMLMode && Ed->CanToggleNumbering(), Ed->GetNumbering());
    Set("Bullets", HTMLMode && Ed->CanToggleBullets(), Ed->GetBullets());
    Set("DecIndent", HTMLMode && Ed->CanDecreaseIndentation());
    Set("IncIndent", HTMLMode && Ed->CanIncreaseIndentation());
    Set("InsTable", HTMLMode && Ed->CanInsertHTML());
    Set("InsImage", HTMLMode && Ed->CanInsertImage());
    Set("InsHyperlink", HTMLMode && Ed->CanDisplayHyperlinkDialog());
    // Date and time go in as plain text, so these two do not depend on HTML mode.
    Set("InsDateTime", Focused && Ed->CanInsertHTML());
    Set("InsDateTimeDialog", Focused && Ed->CanInsertHTML());
    Set("InsSymbol", Ed->CanInsertHTML());
    Set("Cut", Focused && Ed->CanCut());
    Set("Copy", Focused && Ed->CanCopy());
    const QMimeData* Clip = QApplication::clipboard()->mimeData();
    // Enabled for pictures and file URLs on the clipboard even if the editor itself could not
    // paste them, because PasteExecute hands them to InsertPictures.
    Set("Paste", Focused && ((Clip && (Clip->hasText() || Clip->hasImage() || Clip->hasUrls())) || Ed->CanPaste()));
    Set("PastePlain", Focused && Ed->CanPaste());
    Set("SelectAll", Focused && Ed->CanSelectAll());
    Set("Find", Ed->CanFind());
}

// --- insertions -------------------------------------------------------------------------

void TMassMailDialog::InsTableExecute() {
    if (!FHTMLEd || PlainTextRB->isChecked()) return;
    // The dialog opens with 3 rows and 3 columns at 100 percent width and writes the user's values
    // back into these variables. Cancelling inserts nothing.
    int Rows = 3, Cols = 3, Width = 100;
    bool Percent = true;
    if (!ExecuteTableParamDialog(this, GetLangStr(550), GetLangStr(551), Rows, Cols, Width, Percent)) return;
    FHTMLEd->InsertHTML(MassMailTableHTML(Rows, Cols, Width, Percent));
}

void TMassMailDialog::InsImageExecute() {
    if (!FHTMLEd || PlainTextRB->isChecked()) return;
    TFileQuestion Question;
    Question.Owner = this;
    Question.Caption = GetLangStr(467);
    QStringList Files;
    if (!Dialogs().OpenFiles(Question, Files)) return;
    for (const QString& File : Files) {
        // Files that are not accepted as pictures are skipped without a message; the rest of the
        // selection is still inserted.
        if (!IsMassMailPictureFile(File)) continue;
        const QString Src = QUrl::fromLocalFile(File).toString();
        // Escaping keeps the attribute whole: a&b.png is written as a&amp;b.png in the HTML, while
        // NotePictureFile below gets the unescaped address.
        FHTMLEd->InsertHTML(QStringLiteral("<img border=\"0\" src=\"%1\" />").arg(Src.toHtmlEscaped()));
        FHTMLEd->NotePictureFile(Src);
    }
}

// Has no plain-text test, unlike the table and picture commands. The symbol dialog starts with the
// font shown in FontsCB.
void TMassMailDialog::InsSymbolExecute() {
    if (!FHTMLEd) return;
    QString Font = FontsCB->currentText();
    int Char = 0;
    if (!SelectSymbol(this, Font, Char, true)) return;
    FHTMLEd->InsertHTML(MassMailSymbolHTML(Font, Char));
}

void TMassMailDialog::InsDateTimeExecute(bool WithDialog) {
    if (!FHTMLEd) return;
    const QString Text = GetDateTimeText(this, WithDialog);
    // An empty text, with or without the dialog, leaves the selection as it was.
    if (!Text.isEmpty()) FHTMLEd->SetSelText(Text);
}

void TMassMailDialog::InsHyperlinkExecute() {
    if (FHTMLEd && !PlainTextRB->isChecked()) FHTMLEd->HyperlinkDialog();
}

void TMassMailDialog::PasteExecute() {
    if (!FHTMLEd) return;
    // In plain-text mode just the clipboard's text is used; otherwise InsertPictures does the
    // paste and is given the attachment frame as well.
    if (PlainTextRB->isChecked()) PastePlainExecute();
    else InsertPictures(*FHTMLEd, AttachmFrame2);
}

void TMassMailDialog::PastePlainExecute() {
    if (!FHTMLEd) return;
    FHTMLEd->SetSelText(QApplication::clipboard()->text());
}

// --- fonts and colours ------------------------------------------------------------------

void TMassMailDialog::FontsCBChange() {
    if (FShowing || !FHTMLEd || PlainTextRB->isChecked()) return;
    // Fonts already set inside the selection are removed first, so they cannot override the new
    // one.
    RemoveSelectionFonts(*FHTMLEd);
    FHTMLEd->SetFontName(FontsCB->currentText());
}

void TMassMailDialog::FontSizeCBChange() {
    if (FShowing || !FHTMLEd || PlainTextRB->isChecked() || FontSizeCB->currentIndex() < 0) return;
    // The reverse of the mapping in HTMLEdDisplayChanged: index 4, "18", becomes size 5.
    FHTMLEd->SetFontHTMLSize(quint8(FontSizeCB->currentIndex() + 1));
}

void TMassMailDialog::ApplyColor(bool Back, const QColor& Color) {
    if (!FHTMLEd || PlainTextRB->isChecked()) return;
    // An invalid QColor stands for "no colour" and is passed to the editor as clNone.
    const TColor C = Color.isValid() ? FromQColor(Color) : clNone;
    if (Back) FHTMLEd->SetBackColor(C);
    else FHTMLEd->SetForeColor(C);
}

void TMassMailDialog::EmojiCellClick(int Index) {
    if (FShowing || !FHTMLEd) return;
    const QString HTML = MassMailEmojiHTML(TEmojiDialog::Name(Index));
    // An emoji for which no HTML is produced inserts nothing.
    if (!HTML.isEmpty()) FHTMLEd->InsertHTML(HTML);
}

// --- spelling -----------------------------------------------------------------------------

void TMassMailDialog::Timer1Timer() {
    // Live spelling depends on bit 128 of the setting. When it is off, or the editor or speller is
    // missing, the timer stops; the next text change starts it again and repeats the test.
    if (!(Settings::Options::SpellCheckModules.Get() & 128) || !FHTMLEd || !FREHunSpell) {
        Timer1->stop();
        return;
    }
    // The speller is attached when it is not already on this editor, so the menu callback is not
    // set again at each tick.
    if (FREHunSpell->Control() != FHTMLEd) {
        FREHunSpell->SetControl(FHTMLEd);
        FREHunSpell->FOnSpellMenuPopup = [this](QWidget* Sender, int X, int Y, QString& Word, TSpellPopupOption& Result) {
            ShowSpellMenu(Sender, X, Y, Word, Result);
        };
    }
    FREHunSpell->SetLiveSpelling(true);
    // Leaves the timer running while the editor is loading, so that a later tick tries again. It
    // stops once the repaint has been requested.
    if (FHTMLEd->Busy()) return;
    FHTMLEd->viewport()->update();
    Timer1->stop();
}

// Shows the spelling menu and reports the choice through Word and Result. FNewWord carries the
// choice from SpellItemClick back to this method.
void TMassMailDialog::ShowSpellMenu(QWidget*, int X, int Y, QString& Word, TSpellPopupOption& Result) {
    // Set first, so that a return on the way out leaves a cancel.
    Result = spCancel;
    // The suggestions in bold at the top of the edit menu, with the add and
    // ignore items, while the menu is open.
    EditPM->clear();
    QStringList Suggestions;
    GetSpell().Dictionaries().Suggest(Word, Suggestions);
    for (const QString& S : Suggestions) {
        QAction* A = EditPM->addAction(S);
        QFont F = A->font();
        F.setBold(true);
        A->setFont(F);
        connect(A, &QAction::triggered, this, [this, A] { SpellItemClick(A); });
    }
    EditPM->addSeparator();
    EditPM->addAction(AddToDictMI);
    EditPM->addAction(IgnoreWordMI);
    AddToDictMI->setVisible(true);
    IgnoreWordMI->setVisible(true);
    // Holds the misspelt word while the menu is open. If the menu is closed without a choice it
    // stays equal to Word; choosing "the" for "teh" makes it "the".
    FNewWord = Word;
    // exec() runs its own event loop, in which the dialog can be destroyed. The guarded pointer
    // detects that, and no member may be touched before it is tested.
    QPointer<TMassMailDialog> Self(this);
    EditPM->exec(QPoint(X, Y));
    if (!Self) return;
    EditPM->clear();
    AddToDictMI->setVisible(false);
    IgnoreWordMI->setVisible(false);
    // SpellMenuChoice tells the cases apart by text, which is why it gets the captions of both
    // items as well as the original word.
    SpellMenuChoice(FNewWord, AddToDictMI->text(), IgnoreWordMI->text(), Word, Result);
}

void TMassMailDialog::SpellItemClick(QAction* Item) {
    if (!Item) return;
    // The word must be stored before FNewWord is overwritten below, or the item's caption would
    // land in the dictionary or ignore list.
    if (Item == IgnoreWordMI) GetSpell().FIgnore.Add(FNewWord);
    else if (Item == AddToDictMI) GetSpell().CustomDict().Add(FNewWord);
    FNewWord = Item->text();
}

// --- pictures ---------------------------------------------------------------------------------

namespace {

// A picture takes up one character, so the selection runs from Position to Position + 1. The
// cursor is handed back with that selection, which SetPictureSize uses to write the changed
// format.
QTextImageFormat PictureAt(QTextDocument* D, int Position, QTextCursor& C) {
    C = QTextCursor(D);
    C.setPosition(Position);
    C.setPosition(Position + 1, QTextCursor::KeepAnchor);
    const QTextCharFormat F = C.charFormat();
    return F.isImageFormat() ? F.toImageFormat() : QTextImageFormat();
}

} // namespace

QSize TMassMailDialog::NaturalPictureSize(const QString& Source) {
    const QUrl Url(Source);
    QImageReader Reader(Url.isLocalFile() ? Url.toLocalFile() : Source);
    // Asks the reader for the size instead of loading the picture. A file that cannot be read
    // gives an invalid size with negative sides.
    return Reader.size();
}

// Begins tracking the picture at the given character position. Width and height come from its
// format, or from the image file if either is missing.
void TMassMailDialog::PictureResizeStart(int Position) {
    if (!FHTMLEd) return;
    QTextCursor C;
    const QTextImageFormat F = PictureAt(FHTMLEd->document(), Position, C);
    if (!F.isValid()) return;
    FResizingImg = Position;
    FCurrWidth = qRound(F.width());
    FCurrHeight = qRound(F.height());
    // Zero means the natural size has not been read yet; ApplyProportionalSize reads it when first
    // needed.
    FOrigImgWidth = FOrigImgHeight = 0;
    // A picture without a size of its own shows at its natural size.
    if (FCurrWidth <= 0 || FCurrHeight <= 0) {
        const QSize Natural = NaturalPictureSize(F.name());
        FCurrWidth = Natural.width();
        FCurrHeight = Natural.height();
    }
    FShiftPressed = false;
    // Shift may already be down when the drag starts, so the proportion is applied at once.
    if (FShiftHeld()) {
        FShiftPressed = true;
        ApplyProportionalSize();
    }
    // Polling lets a press or release of Shift take effect even if the mouse does not move.
    ShiftTimer->start();
}

void TMassMailDialog::PictureResizeStep(int Width, int Height) {
    if (FResizingImg < 0) return;
    // ApplyProportionalSize and ShiftTimerTimer raise this flag before setting a size themselves.
    // The next step is then dropped once, so FCurrWidth and FCurrHeight keep the size the user
    // dragged to.
    if (FImgResizing) {
        FImgResizing = false;
        return;
    }
    FCurrWidth = Width;
    FCurrHeight = Height;
    if (FShiftHeld()) {
        FShiftPressed = true;
        ApplyProportionalSize();
    } else {
        FShiftPressed = false;
        // Forgets the natural size, so the next press of Shift reads it again.
        FOrigImgWidth = FOrigImgHeight = 0;
        SetPictureSize(QSize(Width, Height));
    }
}

// Computes a proportional size from the dragged size and the natural size. FCurrWidth and
// FCurrHeight are not overwritten, so releasing Shift can bring the free size back.
void TMassMailDialog::ApplyProportionalSize() {
    if (FResizingImg < 0 || !FHTMLEd) return;
    if (FOrigImgWidth <= 0 || FOrigImgHeight <= 0) {
        QTextCursor C;
        const QTextImageFormat F = PictureAt(FHTMLEd->document(), FResizingImg, C);
        const QSize Natural = NaturalPictureSize(F.name());
        FOrigImgWidth = Natural.width();
        FOrigImgHeight = Natural.height();
    }
    const QSize S = ProportionalPictureSize(QSize(FCurrWidth, FCurrHeight), QSize(FOrigImgWidth, FOrigImgHeight));
    // Must be raised before the size is set, in case the change is reported back during the call.
    FImgResizing = true;
    SetPictureSize(S);
}

void TMassMailDialog::SetPictureSize(QSize Size) {
    QTextCursor C;
    // F starts as a copy of the picture's present format, so the source and other properties
    // survive when it is written back with a new width and height.
    QTextImageFormat F = PictureAt(FHTMLEd->document(), FResizingImg, C);
    if (!F.isValid()) return;
    F.setWidth(Size.width());
    F.setHeight(Size.height());
    C.setCharFormat(F);
}

// Acts on a change of the Shift key, not on each tick; FShiftPressed holds the state last handled.
void TMassMailDialog::ShiftTimerTimer() {
    const bool Held = FShiftHeld();
    if (Held && !FShiftPressed) {
        FShiftPressed = true;
        ApplyProportionalSize();
    } else if (!Held && FShiftPressed) {
        FShiftPressed = false;
        FImgResizing = true;
        // Restores the size as dragged: a picture pulled to 300 x 100 and then shown in proportion
        // goes back to 300 x 100 when Shift is released.
        SetPictureSize(QSize(FCurrWidth, FCurrHeight));
    }
}

// Returns the tracking to its idle state. The timer stops first, and FImgResizing is cleared so
// that a leftover flag cannot swallow the first step of the next resize.
void TMassMailDialog::PictureResizeEnd() {
    ShiftTimer->stop();
    FShiftPressed = false;
    FImgResizing = false;
    FCurrWidth = FCurrHeight = FOrigImgWidth = FOrigImgHeight = 0;
    FResizingImg = -1;
}
