// The note editor's edit actions (undo, redo, cut, copy, paste, select
// all, find), its context menu, and copying a selection in every format the
// editor writes plus HTML with its pictures as files.

#include "modules/editor/RichEditFrame.h"

#include "core/platform/richtext/RVHtml.h"
#include "core/platform/richtext/RVNative.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/platform/richtext/RVText.h"
#include "core/settings/Folders.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/Startup.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "modules/editor/LooksLikeMarkdown.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/markup/EditHelpers.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>

#include <atomic>
#include <memory>

// One hook shared by all frames. It is built on the first call, so whoever installs a function
// through the returned reference need not care about the order in which static objects are set up.
std::function<QStringList(const QString& Word)>& TRichEditFrame::SpellSuggestionsHook() {
    static std::function<QStringList(const QString&)> Hook;
    return Hook;
}

std::function<int()>& TRichEditFrame::DictionaryCountHook() {
    static std::function<int()> Hook;
    return Hook;
}

// Creates the edit commands first, because the context menu built below shows the same action
// objects: one enabled state then serves both shortcut and menu. EditPM, StyleSMI, LineNumbers and
// the editor must exist already. The order of the calls is the order of the menu.
void TRichEditFrame::SetupEditActions() {
    // Stores the new action in the member passed by reference. Adding it to the frame is what lets
    // its shortcut work while the focus is in the frame or one of its children.
    auto Make = [this](QAction*& A, const char* Name, int Text, const QKeySequence& Key) {
        A = new QAction(GetLangStr(Text), this);
        A->setObjectName(QString::fromLatin1(Name));
        if (!Key.isEmpty()) {
            A->setShortcut(Key);
            A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        addAction(A);
        return A;
    };
    Make(Undo, "Undo", 111, QKeySequence(Qt::CTRL | Qt::Key_Z));
    Make(Redo, "Redo", 112, QKeySequence(Qt::CTRL | Qt::Key_Y));
    Make(Cut, "Cut", 113, QKeySequence(Qt::CTRL | Qt::Key_X));
    Make(Copy, "Copy", 114, QKeySequence(Qt::CTRL | Qt::Key_C));
    Make(Paste, "Paste", 115, QKeySequence(Qt::CTRL | Qt::Key_V));
    // An empty key sequence leaves the command without a shortcut.
    Make(PastePlain, "PastePlain", 444, {});
    Make(SelectAll, "SelectAll", 116, QKeySequence(Qt::CTRL | Qt::Key_A));
    Make(Find, "Find", 117, QKeySequence(Qt::CTRL | Qt::Key_F));
    Make(FindNext, "FindNext", 509, QKeySequence(Qt::Key_F3));
    Make(Replace, "Replace", 3206, QKeySequence(Qt::CTRL | Qt::Key_H));
    QObject::connect(Undo, &QAction::triggered, this, [this] { UndoExecute(); });
    QObject::connect(Redo, &QAction::triggered, this, [this] { RedoExecute(); });
    QObject::connect(Cut, &QAction::triggered, this, [this] { CutExecute(); });
    QObject::connect(Copy, &QAction::triggered, this, [this] { CopyExecute(); });
    QObject::connect(Paste, &QAction::triggered, this, [this] { PasteExecute(); });
    QObject::connect(SelectAll, &QAction::triggered, this, [this] { SelectAllExecute(); });
    QObject::connect(Find, &QAction::triggered, this, [this] { FindExecute(); });
    QObject::connect(FindNext, &QAction::triggered, this, [this] { FindNextExecute(); });
    QObject::connect(PastePlain, &QAction::triggered, this, [this] { PastePlainExecute(); });

    // The context menu, in its order; the table, paragraph, picture and link
    // items run the commands of their own units.
    auto Item = [this](QAction*& A, const char* Name, int Text) {
        A = EditPM->addAction(Text ? GetLangStr(Text) : QString());
        A->setObjectName(QString::fromLatin1(Name));
        return A;
    };
    auto Sep = [this](const char* Name) {
        QAction* S = EditPM->addSeparator();
        S->setObjectName(QString::fromLatin1(Name));
        return S;
    };
    // Takes the pointers of entries that no member keeps. Each call overwrites the last one; the
    // menu owns the actions, and their object names are the way to find them again.
    QAction* Unused = nullptr;
    // Marks where the fixed entries begin. EditPMPopup puts spelling suggestions above it and on
    // the next opening deletes everything above it, so no lasting entry may be added before this
    // line.
    N00 = Sep("N00");
    Item(AddToDictTBI, "AddToDictTBI", 442);
    Item(IgnoreWordTBI, "IgnoreWordTBI", 443);
    Sep("N0");
    EditPM->addAction(Undo);
    EditPM->addAction(Redo);
    Sep("N1");
    EditPM->addAction(Cut);
    EditPM->addAction(Copy);
    Item(CopyLinkMI, "CopyLinkMI", 431);
    CopyLinkMI->setVisible(false);
    Item(AnchorMI, "AnchorMI", 495);
    EditPM->addAction(Paste);
    EditPM->addAction(PastePlain);
    EditPM->addAction(SelectAll);
    EditPM->addSeparator();
    Item(Unused, "TableInsRow", 561);
    Item(Unused, "TableInsRowBelow", 562);
    EditPM->addSeparator();
    Item(Unused, "TableInsCol", 563);
    Item(Unused, "TableInsColRight", 564);
    EditPM->addSeparator();
    Item(Unused, "DelRowMI", 151);
    Item(Unused, "DelColMI", 152);
    EditPM->addSeparator();
    Item(Unused, "SplitCellsMI", 153);
    Item(Unused, "MergeCellsMI", 154);
    Item(Unused, "TableSortMI", 3776);
    Item(Unused, "TablePropertMI", 425);
    Sep("N2");
    Item(ParagraphMI, "ParagraphMI", 424);
    Item(BulNumMI, "BulNumMI", 370);
    StyleSMIItem = EditPM->addMenu(StyleSMI);
    StyleSMIItem->setText(GetLangStr(709));
    StyleSMIItem->setObjectName(QStringLiteral("StyleSMI"));
    EditPM->addSeparator();
    auto* ImageSub = new QMenu(GetLangStr(141), EditPM);
    ImageSub->addAction(GetLangStr(143))->setObjectName(QStringLiteral("SaveImageMI"));
    ImageSub->addAction(GetLangStr(36))->setObjectName(QStringLiteral("ImagePropMI"));
    ImageMI = EditPM->addMenu(ImageSub);
    ImageMI->setObjectName(QStringLiteral("ImageMI"));
    EditPM->addSeparator();
    Item(FolowLinkMI, "FolowLinkMI", 545);
    Item(InsertLinkMI, "InsertLinkMI", 426);
    Item(RemoveLinkMI, "RemoveLinkMI", 491);
    EditPM->addSeparator();
    auto* CreateSub = new QMenu(GetLangStr(6121), EditPM);
    CreateEventMI = CreateSub->addAction(GetLangStr(864));
    CreateEventMI->setObjectName(QStringLiteral("CreateEventMI"));
    QObject::connect(CreateEventMI, &QAction::triggered, this, [this] { CreateEventExecute(); });
    CreateToDoMI = CreateSub->addAction(GetLangStr(1945));
    CreateToDoMI->setObjectName(QStringLiteral("CreateToDoMI"));
    QObject::connect(CreateToDoMI, &QAction::triggered, this, [this] { CreateToDoExecute(); });
    CreateMI = EditPM->addMenu(CreateSub);
    CreateMI->setObjectName(QStringLiteral("CreateMI"));
    Item(ConvertMarkdownMI, "ConvertMarkdownMI", 2120);
    EditPM->addSeparator();
    auto* SpellSub = new QMenu(GetLangStr(736), EditPM);
    SpellSub->addAction(GetLangStr(737))->setObjectName(QStringLiteral("AllActiveDictMI"));
    SpellSub->addSeparator();
    SpellSub->addAction(GetLangStr(47))->setObjectName(QStringLiteral("SpellSettMI"));
    SpellCheckSMI = EditPM->addMenu(SpellSub);
    SpellCheckSMI->setObjectName(QStringLiteral("SpellCheckSMI"));
    // Both names point at one action, so its text and check mark are the same wherever it is
    // shown.
    LineNumbersMI = LineNumbers;
    LineNumbers->setText(GetLangStr(8915));
    EditPM->addAction(LineNumbers);
    // The menu's own FindNext entry stays hidden; the shortcut works through
    // the frame's copy of the action.
    FindNextMI = new QAction(GetLangStr(509), EditPM);
    FindNextMI->setObjectName(QStringLiteral("FindNextMI"));
    FindNextMI->setVisible(false);
    EditPM->insertAction(LineNumbers, FindNextMI);

    // This policy makes Qt send the request signal instead of showing the text editor's built-in
    // menu.
    RichViewEdit->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(RichViewEdit, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        // Stored first, because EditPMPopup looks for an anchor around this point. popup() then
        // emits aboutToShow, so the handler below runs after the entries have been prepared.
        FEditPMPos = P;
        EditPMPopup();
        EditPM->popup(RichViewEdit->mapToGlobal(P));
    });
    QObject::connect(EditPM, &QMenu::aboutToShow, this, [this] {
        UpdateEditActions();
        // The page's own line-number and ruler choices, not the last click's.
        LineNumbersUpdate();
        RulerUpdate();
    });
}

// The focus may lie in a child widget of the editor, which counts as well. Without any focus
// widget the answer is false.
bool TRichEditFrame::EditorFocused() const {
    QWidget* F = QApplication::focusWidget();
    return F && (F == RichViewEdit || RichViewEdit->isAncestorOf(F));
}

void TRichEditFrame::UndoUpdate() {
    const bool On = !RichViewEdit->isReadOnly() && EditorFocused() && RichViewEdit->document()->isUndoAvailable();
    Undo->setEnabled(On);
}

void TRichEditFrame::RedoUpdate() {
    Redo->setEnabled(!RichViewEdit->isReadOnly() && EditorFocused() && RichViewEdit->document()->isRedoAvailable());
}

void TRichEditFrame::CutUpdate() {
    Cut->setEnabled(!RichViewEdit->isReadOnly() && EditorFocused() && RichViewEdit->textCursor().hasSelection());
}

// Unlike cutting, copying stays possible in a read-only note.
void TRichEditFrame::CopyUpdate() {
    Copy->setEnabled(EditorFocused() && RichViewEdit->textCursor().hasSelection());
}

void TRichEditFrame::PasteUpdate() {
    const QMimeData* M = QGuiApplication::clipboard()->mimeData();
    // The clipboard may offer no data object, so M is tested before its use. The program's own
    // link format is asked for separately, since the editor's canPaste need not know it.
    const bool On = !RichViewEdit->isReadOnly() && EditorFocused() && M &&
                    (RichViewEdit->canPaste() || M->hasFormat(CF_VexaLink));
    Paste->setEnabled(On);
    PastePlain->setEnabled(On);
}

void TRichEditFrame::SelectAllUpdate() {
    SelectAll->setEnabled(EditorFocused());
}

// Run each time the context menu is about to show, so that its entries match the selection, the
// undo history and the clipboard of that moment.
void TRichEditFrame::UpdateEditActions() {
    UndoUpdate();
    RedoUpdate();
    CutUpdate();
    CopyUpdate();
    PasteUpdate();
    SelectAllUpdate();
    FindUpdate();
    FontSizeUpUpdate();
}

void TRichEditFrame::CutExecute() {
    if (RichViewEdit->isReadOnly()) return;
    // The text is removed only after the copy has reported success; otherwise a failed copy would
    // lose it.
    if (CopyNoteSelection(RichViewEdit)) RichViewEdit->textCursor().removeSelectedText();
}

void TRichEditFrame::CopyExecute() {
    CopyNoteSelection(RichViewEdit);
}

// Inside the notes module the program's main window has to be the active one, elsewhere the
// frame's own window. Main is tested for null because activeWindow() is also null while another
// program is in front, and the two would then compare equal.
void TRichEditFrame::FindUpdate() {
    QWidget* Owner = window();
    QWidget* Main = qobject_cast<QWidget*>(MainForm());
    const bool Active = FOwnerIsNotesModule ? Main && Main == QApplication::activeWindow()
                                            : Owner == QApplication::activeWindow();
    Find->setEnabled(Active);
}

void TRichEditFrame::SelectAllExecute() {
    RichViewEdit->selectAll();
    RichViewEdit->viewport()->update();
}

// Shared by cutting and copying, so both leave the same things out.
bool TRichEditFrame::CopyNoteSelection(TRichViewEdit* Editor) {
    // Anchors are the note's own: none goes with a copy.
    return CopyRichText(Editor, false);
}

// Prepares the menu for one opening. The anchor is looked for at the mouse, while the spelling,
// link and picture entries go by the caret or the current item, which need not be where the click
// was.
void TRichEditFrame::EditPMPopup() {
    // Spelling commands with a choice of dictionaries.
    const bool SpellNotes = (Settings::Options::SpellCheckModules.Get() & 4) != 0;
    SpellCheckSMI->setVisible(SpellNotes && DictionaryCount() > 1);

    // An anchor just at the mouse.
    FAnchorItemToCopy = -1;
    AnchorMI->setVisible(false);
    {
        // The text position nearest to a point slightly right of and below the click is taken, and
        // the items before and at it are tried, since an anchor may lie on either side.
        const QPoint Probe = FEditPMPos + QPoint(8, 8);
        const QTextCursor At = RichViewEdit->cursorForPosition(Probe);
        for (int Pos : {At.position() - 1, At.position()}) {
            TRVItem Item;
            if (Pos < 0 || !RichViewEdit->ItemAtPosition(Pos, Item) || Item.Kind != rvikCheckpoint) continue;
            QTextCursor C(RichViewEdit->document());
            C.setPosition(Item.Position);
            const QRect R = RichViewEdit->cursorRect(C);
            // Near means up to 8 pixels in both directions. For a click at (100, 50), an anchor
            // drawn at (95, 44) is 5 and 6 away and is taken; one at (90, 44) is 10 away and is
            // not.
            if (std::abs(FEditPMPos.x() - R.left()) <= 8 && std::abs(FEditPMPos.y() - R.top()) <= 8) {
                FAnchorItemToCopy = Item.Position;
                AnchorMI->setVisible(true);
                break;
            }
        }
    }

    // The suggestions of the last opening go.
    for (QAction* A : EditPM->actions()) {
        // actions() returns a list of its own, so removing entries from the menu does not disturb
        // the loop. It stops at the separator that begins the fixed entries.
        if (A == N00) break;
        EditPM->removeAction(A);
        // Deletion waits for the event loop, so an action that is still handling its click is not
        // destroyed under it.
        A->deleteLater();
    }

    // Suggestions for a misspelt word at the caret.
    QString Word;
    if (RichViewEdit->IsCaretInMisspelledWord(&Word)) {
        // Kept in the frame because the menu's commands run after this method has returned;
        // without a misspelt word it is emptied.
        FMisWord = Word;
        AddToDictTBI->setVisible(true);
        IgnoreWordTBI->setVisible(true);
        const QStringList Suggestions = SpellSuggestions(Word);
        for (const QString& S : Suggestions) {
            auto* A = new QAction(S, EditPM);
            QFont F = A->font();
            F.setBold(true);
            A->setFont(F);
            // S is captured by value: the list it comes from is gone by the time an entry is
            // clicked.
            QObject::connect(A, &QAction::triggered, this, [this, S] { WordClick(S); });
            // Inserting each one before the separator keeps the order of the list, with the first
            // suggestion at the top.
            EditPM->insertAction(N00, A);
        }
    } else {
        FMisWord.clear();
        AddToDictTBI->setVisible(false);
        IgnoreWordTBI->setVisible(false);
    }

    // A link at the caret; the selection made before stays.
    {
        int Anchor = 0, Caret = 0;
        RichViewEdit->GetSelection(Anchor, Caret);
        const QRect R = RichViewEdit->cursorRect();
        // The middle of the caret's rectangle is asked, not the mouse position, so the link
        // entries concern the link at the caret.
        const QString Target = GetLinkAt(RichViewEdit, R.center().x(), R.center().y());
        int A2 = 0, C2 = 0;
        RichViewEdit->GetSelection(A2, C2);
        // Looking up the link can move the selection. It is set back only if it differs, which
        // spares the needless signals of an unchanged one.
        if (A2 != Anchor || C2 != Caret) RichViewEdit->SetSelection(Anchor, Caret);
        const bool Link = !Target.isEmpty();
        InsertLinkMI->setText(GetLangStr(Link ? 447 : 426));
        RemoveLinkMI->setVisible(Link);
        FolowLinkMI->setVisible(Link);
    }

    TRVItem Current;
    ImageMI->setVisible(RichViewEdit->CurrentItem(Current) && Current.Kind == rvikPicture);
    ParagraphMI->setEnabled(!RichViewEdit->isReadOnly());
    BulNumMI->setEnabled(!RichViewEdit->isReadOnly());
    CreateEventMI->setVisible(CreateEventUpdate());
    CreateToDoMI->setVisible(CreateToDoUpdate());
    // For an action, isVisible() tells its own flag and not whether it is on the screen, so the
    // two lines above already count although the menu is still closed. The submenu disappears when
    // neither of its entries applies.
    CreateMI->setVisible(EditorFocused() && RichViewEdit->textCursor().hasSelection() &&
                         (CreateEventMI->isVisible() || CreateToDoMI->isVisible()));
    // The style submenu follows the style box, so the two cannot disagree about whether a style
    // may be chosen.
    StyleSMIItem->setEnabled(StyleCB->isEnabled());

    // Markdown one way or the other.
    const QString Text = RichViewEdit->textCursor().hasSelection() ? GetSelTextW() : RichViewEdit->SaveText();
    // The selection is judged if there is one, otherwise the whole text. The result stays in the
    // frame, and the entry's caption names the direction that fits it.
    FLooksLikeMarkdown = LooksLikeMarkdown(Text);
    ConvertMarkdownMI->setText(GetLangStr(FLooksLikeMarkdown ? 2120 : 2127));
    ConvertMarkdownMI->setEnabled(!RichViewEdit->isReadOnly());
}
