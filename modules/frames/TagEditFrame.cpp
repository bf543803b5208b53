// The rich-text field: its editor, the frame with its commands and style
// sheet, loading and saving the markup, and the keys (completion, typed
// addresses, capitals, the text direction, check lists).

#include "modules/frames/TagEditFrame.h"

#include "core/items/ItemLinks.h"
#include "core/items/ItemOperations.h"
#include "core/db/schema/Database.h"
#include "core/platform/richtext/RVStyle.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/FileUtils.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/LinkWatch.h"
#include "modules/editor/FindDlg.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/editor/RichEditKeys.h"
#include "modules/frames/DropForm.h"
#include "modules/frames/TagMarkup.h"
#include "ui/foundation/CannedRespHook.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/markup/URLScan.h"
#include "ui/foundation/richtext/RichEditOps.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// The field's shortcuts read from the settings, by action id.
constexpr int TagEditPastePlainId = 708, TagEditHyperlinkId = 710, TagEditInsDateTimeId = 199,
              TagEditInsDateTimeDialogId = 198, TagEditFindNextId = 709;

// Qt reports the main Return key and the keypad Enter as two different keys, so the Enter checks
// in the editor and the frame go through this test.
bool TagEditIsEnter(const QKeyEvent* E) {
    return E->key() == Qt::Key_Return || E->key() == Qt::Key_Enter;
}

// Finds the link style (Jump set) or the plain one (Jump clear) that belongs to the style number
// carried by Style, and returns its character format. The key handling wraps this in the style
// function it passes to DetectURL and LeaveHyperlinkStyle.
QTextCharFormat TagEditLinkStyle(TRichViewEdit* Editor, const QTextCharFormat& Style, bool Jump) {
    const int No = GetJumpStyleNo(Editor, Jump, Style.intProperty(rvpStyleNo));
    return Editor->RVData().TextFormat(No);
}

// The links the address detection made carry their target as the item tag.
void TagEditTagDetectedLinks(TRichViewEdit* Editor) {
    // The scan covers just the caret's paragraph, so a caller has to run it while the caret is
    // still in the paragraph where the link was made.
    const QTextBlock B = Editor->textCursor().block();
    // A second cursor does the formatting, so the user's own caret and selection are not moved by
    // it.
    QTextCursor W(Editor->document());
    for (auto It = B.begin(); !It.atEnd(); ++It) {
        const QTextFragment F = It.fragment();
        QTextCharFormat CF = F.charFormat();
        // A link that already has a tag keeps it. Text with the anchor flag but no target is
        // skipped too, because there is nothing to copy into the tag.
        if (!CF.isAnchor() || CF.anchorHref().isEmpty() || !CF.stringProperty(rvpTag).isEmpty()) continue;
        CF.setProperty(rvpTag, CF.anchorHref());
        W.setPosition(F.position());
        W.setPosition(F.position() + F.length(), QTextCursor::KeepAnchor);
        W.setCharFormat(CF);
    }
}

} // namespace

QString TagEditNormalStyleName() { return QStringLiteral("Normal text"); }

// --- TTagRichViewEdit ------------------------------------------------------------

TTagRichViewEdit::TTagRichViewEdit(TTagEditFrame* Frame) : TRichViewEdit(Frame), FFrame(Frame) {
    setAcceptDrops(true);
    // With this off the editor does not give Tab away by itself. keyPressEvent reads the same
    // property later as the sign that a particular field was told to pass Tab on even though it
    // has many lines.
    setTabChangesFocus(false);
}

bool TTagRichViewEdit::event(QEvent* Event) {
    // Tab and Shift+Tab reach the field's key handling before the focus
    // chain sees them: the owner's handler and the field decide.
    if (Event->type() == QEvent::KeyPress) {
        auto* K = static_cast<QKeyEvent*>(Event);
        if (K->key() == Qt::Key_Tab || K->key() == Qt::Key_Backtab) {
            keyPressEvent(K);
            return true;
        }
    }
    return TRichViewEdit::event(Event);
}

// A key passes through fixed stages, and the first one to return true keeps it: the owner's
// handler, RichViewEditKeyDown (open list, check lists, find), the shortcuts, then
// RichViewEditKeyPress (capitals, completion, addresses). What is left goes to the engine.
// Reordering the stages changes who wins; an open completion list, for instance, must get its keys
// before a shortcut does.
void TTagRichViewEdit::keyPressEvent(QKeyEvent* Event) {
    // Set while the engine handles a key. A key event that arrives during that time goes straight
    // to the engine, so the stages below are not run a second time for it.
    if (FForwarding) {
        TRichViewEdit::keyPressEvent(Event);
        return;
    }
    if (FFrame->FOnKeyDown && FFrame->FOnKeyDown(Event)) return;
    if (FFrame->RichViewEditKeyDown(Event)) return;
    if (FFrame->DispatchShortcut(Event)) return;
    if (FFrame->RichViewEditKeyPress(Event)) return;
    const bool Enter = TagEditIsEnter(Event);
    if (Event->key() == Qt::Key_Tab && !(Event->modifiers() & Qt::ShiftModifier)) {
        // A single-line field (or one told so) passes Tab on.
        if (!FFrame->FMultiLine || tabChangesFocus()) {
            MoveFocus(true);
            return;
        }
    }
    if (Enter && !FFrame->FMultiLine) {
        // A one-line field has no use for Enter: the window takes it, as
        // its default button or its own key handling does.
        Event->ignore();
        return;
    }
    // FAddCheckbox was set by RichViewEditKeyDown before the paragraph was split. The box can be
    // added only after the engine has made the new paragraph, hence the call after the forwarding
    // and not before.
    FForwarding = true;
    TRichViewEdit::keyPressEvent(Event);
    FForwarding = false;
    if (Enter && FFrame->FAddCheckbox) FFrame->AfterEnterWithBox();
}

void TTagRichViewEdit::keyReleaseEvent(QKeyEvent* Event) {
    FFrame->RichViewEditKeyUp(Event);
    TRichViewEdit::keyReleaseEvent(Event);
}

void TTagRichViewEdit::mousePressEvent(QMouseEvent* Event) {
    // The focus is taken first because HandleMousePress may keep the press, and then the engine's
    // own handling is not reached.
    if (Event->button() == Qt::LeftButton) setFocus(Qt::MouseFocusReason);
    if (FFrame->HandleMousePress(Event)) return;
    TRichViewEdit::mousePressEvent(Event);
}

void TTagRichViewEdit::mouseReleaseEvent(QMouseEvent* Event) {
    // The engine's own release handling follows links only on Ctrl; the
    // field decides itself.
    QTextEdit::mouseReleaseEvent(Event);
    FFrame->HandleMouseRelease(Event);
}

void TTagRichViewEdit::mouseMoveEvent(QMouseEvent* Event) {
    TRichViewEdit::mouseMoveEvent(Event);
    FFrame->HandleMouseMove(Event);
}

void TTagRichViewEdit::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) {
        TRichViewEdit::mouseDoubleClickEvent(Event);
        return;
    }
    FFrame->SelectWordAt(Event->position().toPoint());
}

void TTagRichViewEdit::wheelEvent(QWheelEvent* Event) {
    // While a completion list is shown the wheel scrolls its rows.
    if (FFrame->FPopListForm && FFrame->FPopListForm->isVisible()) {
        QCoreApplication::sendEvent(FFrame->FPopListForm->ListLB()->viewport(), Event);
        return;
    }
    TRichViewEdit::wheelEvent(Event);
}

void TTagRichViewEdit::contextMenuEvent(QContextMenuEvent* Event) {
    // The menu's items are brought up to date before it opens. popup returns at once, which works
    // because the menu is a member and outlives this call.
    FFrame->PrepareEditPM();
    FFrame->EditPM->popup(Event->globalPos());
}

void TTagRichViewEdit::focusInEvent(QFocusEvent* Event) {
    TRichViewEdit::focusInEvent(Event);
    FFrame->RichViewEditEnter();
    viewport()->update();
}

void TTagRichViewEdit::focusOutEvent(QFocusEvent* Event) {
    TRichViewEdit::focusOutEvent(Event);
    // A context menu or a completion list keeps the field entered.
    if (Event->reason() != Qt::PopupFocusReason) FFrame->RichViewEditExit();
    viewport()->update();
}

void TTagRichViewEdit::paintEvent(QPaintEvent* Event) {
    // The hint is painted after the engine has drawn the text area; painted earlier it would be
    // covered.
    TRichViewEdit::paintEvent(Event);
    FFrame->PaintTextHint();
}

// --- TTagEditFrame: creation -------------------------------------------------------

TTagEditFrame::TTagEditFrame(QWidget* Owner) : TTagEditFrameBase(Owner) {
    FEditor = new TTagRichViewEdit(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FEditor);
    setFocusProxy(FEditor);

    // The style sheet: the base style and the unused heading style.
    TRVStyle& St = FEditor->Style();
    // Sizes are kept in half points, so 16 means 8 points. Name and size here are starting values
    // that Load replaces with the frame's font. The base style must stay at index 0: Load and
    // AfterEnterWithBox address it there.
    TFontInfo Normal;
    Normal.FontName = QStringLiteral("Tahoma");
    Normal.SizeHalfPoints = 16;
    Normal.StyleName = TagEditNormalStyleName();
    Normal.Standard = true;
    TFontInfo Heading = Normal;
    Heading.Color = QColor(0, 0, 255);
    Heading.Style = rvfsUnderline;
    Heading.StyleName = QStringLiteral("Heading");
    St.TextStyles = {Normal, Heading};
    FEditor->RVData().RefreshFormats();

    FEditor->SetMargins(4, 2, 1, 1);
    // The field starts out as a single line without wrapping; Load sets the wrapping and the
    // vertical scroll bar again once it knows whether the field has one line or many.
    FEditor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FEditor->setLineWrapMode(QTextEdit::NoWrap);
    FEditor->OnStyleConversion = [this](int StyleNo, int Code) { return ConvertStyle(StyleNo, Code); };
    FEditor->OnParaStyleConversion = [this](int ParaNo, int Code) { return ConvertParaStyle(ParaNo, Code); };
    FEditor->OnStyleChanged = [this] { RichViewEditCurTextStyleChanged(); };
    FEditor->OnCaretMove = [this] { CaretMoved(); };
    FEditor->OnChange = [this] { RichViewEditChange(); };
    // A link's target follows its edited text, as in the note editor.
    FEditor->OnItemTextEdit = [this](const TRVItem& Item, const QString& OldText, const QString& NewText) {
        if (TRichEditFrame::ApplyLinkTextEdit(FEditor, Item, OldText, NewText)) RefreshLinkStates();
    };

    LastFontColor = palette().color(QPalette::WindowText);
    LastBackColor = palette().color(QPalette::Base);

    FDropAttachForm = new TTagEditDropForm(this, tefDropAttach);
    FDropAttachForm->FIconIndex = 1;
    FDropAttachForm->SetCaption(GetLangStr(6641));
    FDropLinkForm = new TTagEditDropForm(this, tefDropLink);
    FDropLinkForm->FIconIndex = 2;
    FDropLinkForm->SetCaption(GetLangStr(6642));
    FDropAttachForm->hide();
    FDropLinkForm->hide();

    FLinkWatch = std::make_unique<TLinkWatch>(0);
    FLinkWatch->FOnChanged = [this](TLinkWatch*) {
        if (FMarked) FLinksStale = true;
        else RefreshLinkStates();
    };
    CreateActions();
    // Registered as the last step, when editor, actions and drop forms exist, and taken off the
    // register as the first step of the destructor, so the register holds no half-built frame.
    RegisterOpenFrame(this, true);
}

TTagEditFrame::~TTagEditFrame() {
    RegisterOpenFrame(this, false);
    // Lists still open or waiting to be freed go while the frame is whole.
    for (TPopListForm* List : findChildren<TPopListForm*>()) delete List;
    // The editor's change handlers must not reach a half-destroyed frame.
    FEditor->OnChange = nullptr;
    FEditor->OnCaretMove = nullptr;
    FEditor->OnStyleChanged = nullptr;
    // The engine hands its document back while it goes; nobody may hear of
    // that as a change of a frame that is no longer there. The editor goes
    // first, so that losing the focus on the way never reaches the frame's
    // handlers half destroyed.
    FEditor->blockSignals(true);
    setFocusProxy(nullptr);
    // Left to Qt, the editor would be deleted by the base class's destructor, after this class's
    // own members are gone, while its event handlers still use them through FFrame.
    delete FEditor;
}

TTagEditFrame::THooks& TTagEditFrame::Hooks() {
    // One set of hooks is shared by all frames of the process, so a hook set here takes effect in
    // frames that are already open as well.
    static THooks H;
    return H;
}

QList<QAction*> TTagEditFrame::ActionList1() const {
    return {Undo, Redo, Cut, Copy, Paste, PastePlain, SelectAll, Bold, Italic, Underline, Strike, Hyperlink,
            InsDateTime, InsDateTimeDialog, NumberingList, BulletsList, FindNext, ChBoxes};
}

// Builds the commands in dependent steps: the actions, their connections, the submenus, the
// context menu made of them, then the captions and the shortcuts. An action has to exist before it
// is connected or put into a list below, since those lists copy the pointers.
void TTagEditFrame::CreateActions() {
    EditPM = new QMenu(this);
    auto Make = [this](int LangId, const QKeySequence& Keys = {}) {
        auto* A = new QAction(this);
        // The caption's language string number is stored negated, and the caption code at the end
        // negates it back. An id of 0 leaves the action without the property and so without a
        // caption, which suits commands that appear in no menu.
        if (LangId) A->setProperty("Tag", -LangId);
        if (!Keys.isEmpty()) A->setShortcut(Keys);
        // The field dispatches its shortcuts from its own key handling, so
        // its owner's key handler sees them first.
        A->setShortcutContext(Qt::WidgetShortcut);
        return A;
    };
    AddToDictMI = Make(tefAddToDict);
    IgnoreWordMI = Make(tefIgnoreWord);
    Undo = Make(tefUndo, QKeySequence(Qt::CTRL | Qt::Key_Z));
    Redo = Make(tefRedo, QKeySequence(Qt::CTRL | Qt::Key_Y));
    Cut = Make(tefCut, QKeySequence(Qt::CTRL | Qt::Key_X));
    Copy = Make(tefCopy, QKeySequence(Qt::CTRL | Qt::Key_C));
    // setShortcuts replaces what Make has set, so the first key is repeated here along with the
    // second.
    Copy->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
    Paste = Make(tefPaste, QKeySequence(Qt::CTRL | Qt::Key_V));
    Paste->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)});
    PastePlain = Make(tefPastePlain);
    SelectAll = Make(tefSelectAll, QKeySequence(Qt::CTRL | Qt::Key_A));
    Bold = Make(tefBold, QKeySequence(Qt::CTRL | Qt::Key_B));
    Italic = Make(tefItalic, QKeySequence(Qt::CTRL | Qt::Key_I));
    Underline = Make(tefUnderline, QKeySequence(Qt::CTRL | Qt::Key_U));
    Strike = Make(tefStrike, QKeySequence(Qt::ALT | Qt::Key_X));
    for (QAction* A : {Bold, Italic, Underline, Strike}) {
        A->setCheckable(true);
        A->setProperty("Category", QStringLiteral("Format"));
    }
    FollowLinkMI = Make(tefFollowLink);
    Hyperlink = Make(tefHyperlink);
    RemoveLinkMI = Make(tefRemoveLink);
    InsDateTime = Make(0);
    InsDateTimeDialog = Make(tefInsDateTimeDialog);
    SaveAsResponse = Make(tefSaveAsResponse);
    ManageCannedResponses = Make(tefManageResponses);
    AllActiveDictMI = Make(tefAllActiveDict);
    AllActiveDictMI->setCheckable(true);
    SpellSettMI = Make(tefSpellSett);
    NumberingList = Make(0, QKeySequence(Qt::ALT | Qt::Key_N));
    BulletsList = Make(0, QKeySequence(Qt::ALT | Qt::Key_L));
    FindNext = Make(tefFindNext, QKeySequence(Qt::Key_F3));
    ChBoxes = Make(0, QKeySequence(Qt::ALT | Qt::Key_C));
    for (QAction* A : {NumberingList, BulletsList, ChBoxes}) A->setCheckable(true);

    connect(Undo, &QAction::triggered, this, [this] { FEditor->undo(); });
    connect(Redo, &QAction::triggered, this, [this] { FEditor->redo(); });
    connect(Cut, &QAction::triggered, this, [this] { FEditor->cut(); });
    connect(Copy, &QAction::triggered, this, [this] { FEditor->copy(); });
    connect(Paste, &QAction::triggered, this, [this] { FEditor->paste(); });
    connect(PastePlain, &QAction::triggered, this, [this] { PasteAsPlainText(); });
    connect(SelectAll, &QAction::triggered, this, [this] { FEditor->selectAll(); });
    connect(Bold, &QAction::triggered, this, [this] { ToggleFontStyle(tefcBold); });
    connect(Italic, &QAction::triggered, this, [this] { ToggleFontStyle(tefcItalic); });
    connect(Underline, &QAction::triggered, this, [this] { ToggleFontStyle(tefcUnderline); });
    connect(Strike, &QAction::triggered, this, [this] { ToggleFontStyle(tefcStrike); });
    connect(FollowLinkMI, &QAction::triggered, this, [this] { FollowLinkAtCaret(); });
    connect(Hyperlink, &QAction::triggered, this, [this] { InsertLinkByDialog(); });
    connect(RemoveLinkMI, &QAction::triggered, this, [this] { RemoveLink(); });
    connect(InsDateTime, &QAction::triggered, this, [this] { InsertDateTime(false); });
    connect(InsDateTimeDialog, &QAction::triggered, this, [this] { InsertDateTime(true); });
    connect(SaveAsResponse, &QAction::triggered, this, [this] { SaveAsResponseExecute(); });
    connect(NumberingList, &QAction::triggered, this, [this] { ToggleNumbering(); });
    connect(BulletsList, &QAction::triggered, this, [this] { ToggleBullets(); });
    // Find next repeats a search of the find dialog; before that dialog has been made there is
    // nothing to repeat and the key does nothing.
    connect(FindNext, &QAction::triggered, this, [this] {
        if (FFindDialog) FindDialogFind();
    });
    connect(ChBoxes, &QAction::triggered, this, [this] { ToggleCheckBoxes(); });
    connect(AddToDictMI, &QAction::triggered, this, [this] { AddToDictExecute(); });
    connect(IgnoreWordMI, &QAction::triggered, this, [this] { IgnoreWordExecute(); });
    connect(AllActiveDictMI, &QAction::triggered, this, [this] { AllActiveDictExecute(); });
    connect(SpellSettMI, &QAction::triggered, this, [this] {
        // Live spelling is switched off while the options dialog may change the spelling settings,
        // and goes back to the state it had before, so a field that had it off does not get it
        // switched on.
        const bool Live = FLiveSpelling;
        SetLiveSpelling(false);
        ShowOptionsDialog(QStringLiteral("SpellingTS"));
        SetLiveSpelling(Live);
    });
    connect(ManageCannedResponses, &QAction::triggered, this, [this] { ShowCannedRespDialog(window(), QString()); });

    FontColor = new QMenu(this);
    FontColor->setProperty("Tag", -tefFontColor);
    FontBgColor = new QMenu(this);
    FontBgColor->setProperty("Tag", -tefFontBgColor);
    CannedRespSMI = new QMenu(this);
    CannedRespSMI->setProperty("Tag", -tefCannedResp);
    SpellCheckSMI = new QMenu(this);
    SpellCheckSMI->setProperty("Tag", -tefSpellCheck);
    // These submenus are filled or updated each time they are about to open, so what they offer
    // need not be kept current in between.
    connect(FontColor, &QMenu::aboutToShow, this, [this] { FillColorMenu(FontColor, false); });
    connect(FontBgColor, &QMenu::aboutToShow, this, [this] { FillColorMenu(FontBgColor, true); });
    connect(CannedRespSMI, &QMenu::aboutToShow, this, [this] { CannedRespSMIPopup(CannedRespSMI); });
    connect(SpellCheckSMI, &QMenu::aboutToShow, this, [this] { FillDictionariesMenu(); });
    CannedRespSMI->addSeparator();
    CannedRespSMI->addAction(SaveAsResponse);
    CannedRespSMI->addAction(ManageCannedResponses);
    SpellCheckSMI->addSeparator();
    SpellCheckSMI->addAction(AllActiveDictMI);
    SpellCheckSMI->addAction(SpellSettMI);

    EditPM->addAction(AddToDictMI);
    EditPM->addAction(IgnoreWordMI);
    EditPM->addSeparator();
    for (QAction* A : {Undo, Redo}) EditPM->addAction(A);
    EditPM->addSeparator();
    for (QAction* A : {Cut, Copy, Paste, PastePlain, SelectAll}) EditPM->addAction(A);
    EditPM->addSeparator();
    for (QAction* A : {Bold, Italic, Underline, Strike}) EditPM->addAction(A);
    EditPM->addMenu(FontColor);
    EditPM->addMenu(FontBgColor);
    EditPM->addSeparator();
    for (QAction* A : {FollowLinkMI, Hyperlink, RemoveLinkMI, InsDateTimeDialog}) EditPM->addAction(A);
    // This command is attached to the frame and not to the context menu: it has no caption and is
    // reached by its key from the settings.
    addAction(InsDateTime);
    EditPM->addMenu(CannedRespSMI);
    EditPM->addMenu(SpellCheckSMI);
    // The hidden commands are reached by their shortcuts only.
    for (QAction* A : {NumberingList, BulletsList, FindNext, ChBoxes}) addAction(A);
    LocalizeComponent(this);
    // Captions of the items without a tag of their own.
    for (QMenu* M : {FontColor, FontBgColor, CannedRespSMI, SpellCheckSMI})
        M->setTitle(GetLangStr(-M->property("Tag").toInt()));
    // Only items that still have no text are filled in, so captions set by LocalizeComponent stay
    // as they are.
    for (QAction* A : EditPM->actions())
        if (A->property("Tag").toInt() < 0 && A->text().isEmpty()) A->setText(GetLangStr(-A->property("Tag").toInt()));
    ReadShortcuts();
}

void TTagEditFrame::ReadShortcuts() {
    // setShortcut replaces the action's whole list of keys, so a command whose setting is empty
    // ends up without a key. Load calls this method again, which is how a changed setting reaches
    // a field that is already open.
    auto Read = [](QAction* A, int Id) { A->setShortcut(ShortCutToKeySequence(GetShortCut(Id, true))); };
    Read(PastePlain, TagEditPastePlainId);
    Read(Hyperlink, TagEditHyperlinkId);
    Read(InsDateTime, TagEditInsDateTimeId);
    Read(InsDateTimeDialog, TagEditInsDateTimeDialogId);
    // F3 remains a key for find next whatever the settings say; a key from the settings is added
    // to it, not put in its place.
    const QKeySequence Next = ShortCutToKeySequence(GetShortCut(TagEditFindNextId, true));
    FindNext->setShortcuts(Next.isEmpty() ? QList<QKeySequence>{QKeySequence(Qt::Key_F3)}
                                          : QList<QKeySequence>{QKeySequence(Qt::Key_F3), Next});
}

// Compares the pressed combination with the keys of the listed actions and runs the first match.
// If two settings name the same key, the order of the list decides which command runs.
bool TTagEditFrame::DispatchShortcut(QKeyEvent* Event) {
    const int Key = Event->key();
    if (Key == Qt::Key_unknown || Key == Qt::Key_Shift || Key == Qt::Key_Control || Key == Qt::Key_Alt ||
        Key == Qt::Key_Meta)
        return false;
    // The keypad flag is dropped because the stored shortcuts do not carry it, and a keypad key
    // would otherwise never match.
    const QKeySequence Pressed(QKeyCombination(Event->modifiers() & ~Qt::KeypadModifier, Qt::Key(Key)));
    // The standard editing keys are the editor's own.
    for (QAction* A : {PastePlain, Bold, Italic, Underline, Strike, Hyperlink, InsDateTime, InsDateTimeDialog,
                       NumberingList, BulletsList, FindNext, ChBoxes}) {
        if (!A->shortcuts().contains(Pressed)) continue;
        // The enabled states are worked out just before they are asked for. A key whose command is
        // disabled is still reported as handled, so it does not fall through to the text.
        UpdateActions();
        if (A->isEnabled()) A->trigger();
        return true;
    }
    return false;
}

// The greatest height in pixels at which a frame still counts as one line: two lines of the
// settings' font with 2 pixels added to each, plus 2. A line height of 16 gives 2 * (16 + 2) + 2 =
// 38, so a frame 38 high has one line and one 39 high has many. The size is held at 1 or more
// because Qt rejects a point size of 0.
int TTagEditFrame::SingleLineLimit() const {
    QFont F = QApplication::font();
    F.setPointSize(qMax(1, Settings::Layout::FontSize.Get()));
    const int LineHeight = QFontMetrics(F).boundingRect(QStringLiteral("0")).height();
    return 2 * (LineHeight + 2) + 2;
}

// --- content ----------------------------------------------------------------------

void TTagEditFrame::SetText(const QString& Markup) { Load(Markup); }

void TTagEditFrame::RedrawInBaseStyle() {
    // Reads the content back, edits included, and loads it again. The flag keeps the font styles
    // and colour that were set on the base style beforehand, while its font name and size follow
    // the frame's font as in any load.
    Load(GetText(), true);
}

// Replaces the content and settles everything that depends on it. The order matters: the number of
// lines decides wrapping and text direction, the base style must be ready before the markup is
// turned into text, and highlights, spelling and link states need the finished text.
void TTagEditFrame::Load(const QString& Markup, bool KeepBaseStyle) {
    // Fresh mouse state; the shortcuts as the settings have them now.
    FClickedCheckBoxItem = -1;
    FSaveSelStart = -1;
    ReadShortcuts();
    // Colours of the colour commands.
    LastFontColor = palette().color(QPalette::WindowText);
    LastBackColor = palette().color(QPalette::Base);
    // One line or many.
    FMultiLine = !FSingleLine && (IsNotesTEF || height() > SingleLineLimit());
    // The choice between one line and many is made at each load from the height at that moment. A
    // frame that is resized later keeps its mode until the next load.
    FEditor->setLineWrapMode(FMultiLine ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    FEditor->setVerticalScrollBarPolicy(FMultiLine && !NoVertScrollBar ? Qt::ScrollBarAsNeeded
                                                                         : Qt::ScrollBarAlwaysOff);
    {
        // The option is returned by value, so it has to be changed and set back. Right-to-left
        // applies only to fields with many lines; a single line is left-to-right whatever the
        // setting says.
        QTextOption O = FEditor->document()->defaultTextOption();
        const bool RTL = FMultiLine && Settings::Notes::RTLMode.Get();
        O.setTextDirection(RTL ? Qt::RightToLeft : Qt::LeftToRight);
        FEditor->document()->setDefaultTextOption(O);
    }
    // The base style takes the frame's font without its styles.
    TFontInfo& Base = FEditor->Style().TextStyles[0];
    Base.FontName = font().family();
    // Qt returns -1 as the point size of a font that was set in pixels; the base style then keeps
    // the size it had. A 9 point font becomes 18 half points.
    Base.SizeHalfPoints = font().pointSize() > 0 ? font().pointSize() * 2 : Base.SizeHalfPoints;
    if (!KeepBaseStyle) {
        Base.Style = 0;
        Base.Color = palette().color(QPalette::Text);
    }
    LocalizeComponent(this);
    // The stored markup into the editor.
    TTagMarkupOptions Options;
    Options.DisableFontColor = DisableFontColor;
    Options.TextMode = TextMode;
    Options.WordWrap = FMultiLine;
    Options.LinkWatch = FLinkWatch.get();
    TagTextToEditor(*FEditor, Markup, Options);
    // The markup is kept exactly as it came in, and GetText returns it unchanged as long as
    // nothing was edited. The mark flag is cleared because the new text has no highlights yet, and
    // HighlightFoundWords runs after that.
    FText = Markup;
    FMarked = false;
    // The spelling dialog's driver, highlights, live spelling, drop targets.
    (void)SpellDriver();
    if (!FTextToFind.isEmpty()) HighlightFoundWords();
    if (FLiveSpelling) RestartLiveSpelling();
    RegisterDropTargets();
    RefreshLinkStates();
    // Listeners see the new content once.
    emit FEditor->textChanged();
}

// Plain text comes straight from the editor. Otherwise unedited content is returned as the stored
// markup, so a field that was merely shown gives back the same string it was given; only edited
// content is converted, and the result is kept in FText.
QString TTagEditFrame::GetText() const {
    if (TextMode) return FEditor->SaveText();
    if (!FEditor->Modified()) return FText;
    TTagMarkupOptions Options;
    Options.DisableFontColor = DisableFontColor;
    Options.WordWrap = FMultiLine;
    FText = TagTextFromEditor(*FEditor, Options);
    return FText;
}

// The length of the plain text in bytes at two per UTF-16 unit, not in characters and not of the
// markup: "abc" gives 6.
int TTagEditFrame::GetTextLen() const {
    if (FEditor->document()->isEmpty()) return 0;
    return int(FEditor->SaveText().size() * 2);
}

void TTagEditFrame::SetTextHint(const QString& Value) {
    FTextHint = Value;
    FEditor->viewport()->update();
}

void TTagEditFrame::SetTextToFind(const QString& Value) {
    // Splits the upper-cased value at "|" and drops blank parts, so "ab|| |c d" becomes "AB" and
    // "C D". The parts are not trimmed. Nothing is highlighted here: Load does that, so the words
    // have to be set before it.
    FTextToFind.clear();
    for (const QString& W : Value.toUpper().split(u'|', Qt::SkipEmptyParts))
        if (!W.trimmed().isEmpty()) FTextToFind << W;
}

TAttachmentsFrame* TTagEditFrame::ForcedAttachmentFrame() const {
    // The frame is handed out only while its component is set. Setting a frame without a component
    // therefore has no effect, and setting a null frame clears both.
    return FForcedAttachmentComp ? FForcedAttachment : nullptr;
}

void TTagEditFrame::SetForcedAttachmentFrame(TAttachmentsFrame* Frame, QObject* Component) {
    FForcedAttachment = Frame;
    FForcedAttachmentComp = Frame ? Component : nullptr;
}

void TTagEditFrame::InstallFactory() {
    // Code that knows only the base class can make this frame through the factory; the parent
    // passed in owns the result as with any Qt widget.
    SetTagEditFrameFactory([](QWidget* Parent) -> TTagEditFrameBase* { return new TTagEditFrame(Parent); });
}

// --- entering and leaving -------------------------------------------------------------

void TTagEditFrame::RichViewEditEnter() {
    // The highlights go before the user can edit. Link changes that arrived while they were shown
    // were only noted in FLinksStale, and are caught up here once the text has its normal formats
    // back.
    if (FMarked) RemoveHighlights();
    if (FLinksStale) {
        FLinksStale = false;
        RefreshLinkStates();
    }
}

void TTagEditFrame::RichViewEditExit() {
    // An open list gets a Tab (its own handling of it).
    if (FPopListForm) FPopListForm->CheckKeyDown(Qt::Key_Tab);
    if (FLiveSpelling) RestartLiveSpelling();
    // Leaving the frame clears the selection.
    QTextCursor C = FEditor->textCursor();
    if (C.hasSelection()) {
        C.clearSelection();
        FEditor->setTextCursor(C);
    }
    // The owner is told last, after the list has had its Tab, spelling has restarted and the
    // selection is gone.
    if (OnExit) OnExit(this);
}

// --- keys ---------------------------------------------------------------------------------

bool TTagEditFrame::RichViewEditKeyDown(QKeyEvent* E) {
    const int Key = E->key();
    // Recorded ahead of the returns below, so that the keys held down stay known even when an open
    // list takes this one. RichViewEditKeyUp records the matching release.
    FSideKeys.Press(E);
    // An open completion list takes its keys first.
    if (FPopListForm && FPopListForm->CheckKeyDown(Key)) return true;
    // Enter in a check list: an empty line ends it, any other continues.
    if (TagEditIsEnter(E) && ChBoxes->isChecked() && FMultiLine) {
        QTextCursor C = FEditor->textCursor();
        const QTextBlock B = C.block();
        // The line counts as empty when the box is its sole content and the caret stands right
        // behind it. A block's length includes its paragraph end, hence the minus one: a box of
        // length 1 in an empty line gives a block length of 2.
        TRVItem First;
        if (FEditor->ItemAtPosition(B.position(), First) && IsCheckBoxItem(FEditor, First) && !C.hasSelection() &&
            C.position() == First.Position + First.Length && B.length() - 1 == First.Length) {
            C.setPosition(First.Position);
            C.setPosition(First.Position + First.Length, QTextCursor::KeepAnchor);
            // The box goes and the Enter starts a line without one, as one step.
            FEditor->BeginUndoGroup(rvutInsert);
            // With the box gone the paragraph falls back to the base paragraph style, and the new
            // paragraph copies that format, so neither line stays part of the check list.
            // Returning true keeps the engine from adding a second paragraph for the same key.
            C.removeSelectedText();
            TRVParaData P = TRVDocument::ParaOfBlock(C.block());
            P.ParaNo = 0;
            C.setBlockFormat(FEditor->RVData().ParaFormat(P));
            C.insertBlock(C.blockFormat(), FEditor->RVData().TextFormat(First.StyleNo));
            FEditor->EndUndoGroup();
            FEditor->setTextCursor(C);
            FAddCheckbox = false;
            return true;
        } else {
            // Just a note for later: the key goes on to the engine, and AfterEnterWithBox puts the
            // box into the paragraph that results.
            FAddCheckbox = true;
        }
    }
    // Ctrl+F: the find dialog.
    if (Key == Qt::Key_F && (E->modifiers() & Qt::ControlModifier) && !(E->modifiers() & Qt::AltModifier)) {
        // Alt is excluded above because Windows reports AltGr as Ctrl with Alt, and AltGr+F may
        // type a character.
        FindExecute();
        return true;
    }
    // Both Ctrl and Shift of one side switch the text direction.
    if (FSideKeys.DirectionSwitch()) {
        // Without an input method the language falls back to QLocale::C. The switch does not
        // consume the key, so the modifier press still reaches the later stages.
        const QLocale::Language L =
            QGuiApplication::inputMethod() ? QGuiApplication::inputMethod()->locale().language() : QLocale::C;
        ApplyTextDirection(FEditor, FSideKeys.RightToLeft(L), false);
    }
    return false;
}

// Handles keys that produce text, in this order: leaving backwards, capitals, completion lists,
// address detection. True means the key was dealt with here and the engine must not insert it
// again.
bool TTagEditFrame::RichViewEditKeyPress(QKeyEvent* E) {
    const QString Typed = E->text();
    const int Key = E->key();
    const bool Enter = TagEditIsEnter(E);
    // Shift+Tab always leaves the field backwards.
    if (Key == Qt::Key_Backtab || (Key == Qt::Key_Tab && (E->modifiers() & Qt::ShiftModifier))) {
        FEditor->MoveFocus(false);
        return true;
    }
    // Keys without text, such as the arrows, leave here before any state is touched, so they
    // neither end the wait for a second "#" nor lift the ban on capitals.
    if (Typed.isEmpty() && !Enter && Key != Qt::Key_Tab) return false;
    // Capitals, never right after a deletion.
    if (Key == Qt::Key_Backspace) {
        FDontCapitalize = true;
    } else {
        // A key with no text or with several characters gives a null character. That is not
        // printable, so it is not capitalized.
        QChar Ch = Typed.size() == 1 ? Typed.at(0) : QChar();
        bool Done = false;
        if (FCapitalizeable && Settings::Options::CapitalizeFirstLetter.Get() && !FDontCapitalize && Ch.isPrint() &&
            !FEditor->isReadOnly())
            Done = AutoCapitalizeKey(FEditor, Ch);
        // The ban lasts for one key: after Backspace the next character stays as typed, and the
        // one after it may be capitalized again.
        FDontCapitalize = false;
        if (Done) {
            // This return skips the reset further down, so the wait for a second "#" has to be
            // ended here.
            FWaitForHash = false;
            return true;
        }
    }
    // Completion lists: "#" tags, "@" items, the first-word suggestions.
    if (!OnlyInternetLink) {
        const QChar Ch = Typed.size() == 1 ? Typed.at(0) : QChar();
        const QTextCursor C = FEditor->textCursor();
        const bool WordStart = CaretAtWordStart(C);
        if (Ch == u'#' && (FWaitForHash || WordStart)) {
            // With detection turned off one "#" is plain text. For "##" the first is remembered
            // and typed, and returning here skips the reset below; the second then opens the list
            // although it does not stand at the start of a word.
            if (Settings::Tags::DontDetect.Get() && !FWaitForHash) {
                FWaitForHash = true;
                return false;
            }
            // This makes the list but does not show it. The keys that follow go to
            // CheckAndShowList, which filters by the word typed so far.
            OpenPopList(TPopListForm::ModeTags);
        } else if (Ch == u'@' && WordStart) {
            OpenPopList(TPopListForm::ModePeople);
        } else if (!Ch.isNull() || Key == Qt::Key_Backspace) {
            // Suggestions are for the first character of an empty field. An empty document still
            // counts one character, its paragraph end, which is why the limit is 1. The new list
            // then gets this same character just below.
            if (OnUpdateACList && C.position() == 0 && FEditor->document()->characterCount() <= 1 && !Ch.isNull() &&
                !FPopListForm) {
                OpenPopList(TPopListForm::ModeSuggestions);
            }
            if (FPopListForm && FPopListForm->FSymbol != TPopListForm::ModeNone) {
                int LineHeight = 0;
                const QPoint At = PopListPoint(LineHeight);
                // The call may end or replace the list, so the old pointer is compared with the
                // current one before anything is read from it. The word is kept as the tag
                // candidate that CaretMoved reports once the list is gone.
                TPopListForm* List = FPopListForm;
                List->CheckAndShowList(Key == Qt::Key_Backspace ? QChar(8) : Ch, At, LineHeight);
                if (FPopListForm == List && List->FSymbol == TPopListForm::ModeTags) FTagCandidate = List->FCurWord;
            }
        }
    }
    // Any other key ends a pending second "#".
    FWaitForHash = false;
    // Addresses become links at their end keys.
    if (!FDontDetectURL) {
        const TURLStyleFunc StyleFunc = [this](const QTextCharFormat& S, bool Jump) {
            return TagEditLinkStyle(FEditor, S, Jump);
        };
        const QTextCursor C = FEditor->textCursor();
        // Tab, Enter, space and comma end an address. Other keys leave detection alone, so an
        // address is not turned into a link while it is still being typed.
        const bool EndKey = Key == Qt::Key_Tab || Enter || Typed == QLatin1String(" ") || Typed == QLatin1String(",");
        if (!C.hasSelection()) {
            const TRVStyle& St = FEditor->Style();
            if (St.TextStyles[size_t(St.ValidTextNo(FEditor->CurTextStyleNo()))].Jump)
                LeaveHyperlinkStyle(FEditor, StyleFunc, EndKey && !Enter);
        }
        if (EndKey && !C.hasSelection() && DetectURL(FEditor, StyleFunc, true, true, -1, InclSimple)) {
            if (!Enter) {
                // The ending key is put in first and in the plain style, so it does not become
                // part of the link. Detection then starts one position before the caret, where the
                // address ends: if it ended at 12, the caret is now at 13 and 12 is passed. The
                // insertion stays outside the undo group of the link.
                const int Plain = GetJumpStyleNo(FEditor, false);
                QTextCursor W = FEditor->textCursor();
                W.insertText(Key == Qt::Key_Tab ? QStringLiteral("\t") : Typed, FEditor->RVData().TextFormat(Plain));
                FEditor->BeginUndoGroup(rvutInsert);
                DetectURL(FEditor, StyleFunc, true, false, W.position() - 1, InclSimple);
                TagEditTagDetectedLinks(FEditor);
                FEditor->EndUndoGroup();
                FEditor->setTextCursor(W);
            } else {
                FEditor->BeginUndoGroup(rvutInsert);
                DetectURL(FEditor, StyleFunc, true, false, -1, InclSimple);
                TagEditTagDetectedLinks(FEditor);
                FEditor->EndUndoGroup();
            }
            FEditor->viewport()->update();
            return true;
        }
    }
    return false;
}

void TTagEditFrame::RichViewEditKeyUp(QKeyEvent* E) {
    FSideKeys.Release(E);
    // Set on release because a press of Delete that carries text runs through the branch of
    // RichViewEditKeyPress that clears this flag.
    if (E->key() == Qt::Key_Delete) FDontCapitalize = true;
}

// Finishes an Enter in a check list after the engine has split the paragraph. The flag is cleared
// first, so one Enter adds at most one box, and a line that already begins with a box gets no
// second one.
void TTagEditFrame::AfterEnterWithBox() {
    FAddCheckbox = false;
    const QTextCursor C = FEditor->textCursor();
    TRVItem First;
    if (!(FEditor->ItemAtPosition(C.block().position(), First) && IsCheckBoxItem(FEditor, First)))
        AddCheckBoxes(FEditor, nullptr);
    // Typing goes on unstruck, in the caret's colour (not the grey of a
    // checked line).
    TRVStyle& St = FEditor->Style();
    TFontInfo F = St.TextStyles[size_t(St.ValidTextNo(FEditor->CurTextStyleNo()))];
    // Grey is replaced only when the text is struck out as well, so grey text without a strike
    // keeps its colour. The mask removes the alpha byte before the comparison with 0x808080.
    const bool Grey = F.StrikeOut() && (F.Color.rgb() & 0xFFFFFF) == 0x808080;
    F.Style &= ~rvfsStrikeOut;
    if (Grey) F.Color = St.TextStyles[0].Color;
    // The result is a variation and not the named base style, so the standard flag and the name
    // are dropped before an equal style is looked up or added.
    F.Standard = false;
    F.StyleName.clear();
    FEditor->SetCurTextStyleNo(FindOrAddStyle(St, F, -1));
}

// --- completion ---------------------------------------------------------------------------

QPoint TTagEditFrame::PopListPoint(int& LineHeight) const {
    // The point lies under the caret in screen coordinates, with 5 pixels added to the caret's
    // height: a caret 16 high puts the list 21 below its top. Without a usable rectangle 20 is
    // taken. The same distance is returned in LineHeight for placing the list.
    const QRect R = FEditor->cursorRect();
    LineHeight = R.isValid() && R.height() > 0 ? R.height() + 5 : 20;
    return FEditor->viewport()->mapToGlobal(R.topLeft() + QPoint(0, LineHeight));
}

void TTagEditFrame::OpenPopList(char16_t Symbol) {
    if (TPopListForm* Old = FPopListForm.data()) {
        // The pointer is cleared before the old list is hidden, so anything that runs while it
        // hides no longer finds it as the current list. deleteLater is used because the list may
        // still have code of its own running.
        FPopListForm = nullptr;
        Old->hide();
        Old->deleteLater();
    }
    FSearchItems.reset();
    FMentionLinks.clear();
    auto* List = new TPopListForm(this, FEditor);
    List->FSymbol = Symbol;
    List->FOnItemSelected = [this](TPopListForm* Sender, int Row, qint64, const QString& Word) {
        PopListItemSelected(Sender, Row, Word);
    };
    // The modes get their rows in different ways: tags are loaded once here, while mentions and
    // suggestions are fetched by a callback for the word typed so far.
    if (Symbol == TPopListForm::ModeTags) {
        List->FUnknownWords = true;
        const QStringList Tags = Hooks().KnownTagNames ? Hooks().KnownTagNames() : TRichEditFrame::KnownTagsProbe()();
        for (const QString& Tag : Tags) List->FList.push_back({Tag, 0});
    } else if (Symbol == TPopListForm::ModePeople) {
        List->FImageList = MainImageList(TMainImageList::TableIL);
        List->FOnUpdateList = [this](TPopListForm*, const QString& Prefix, TPopListEntries& Rows) {
            UpdateMentionList(Prefix, Rows);
        };
    } else {
        List->FOnUpdateList = OnUpdateACList;
    }
    connect(List, &QObject::destroyed, this, [this] {
        FSearchItems.reset();
        FMentionLinks.clear();
    });
    FPopListForm = List;
}

void TTagEditFrame::UpdateMentionList(const QString& Prefix, TPopListEntries& Rows) {
    // Rows, links and search hits are rebuilt together and in the same order, because
    // PopListItemSelected uses one row number for all three. They are emptied before the early
    // return, so an empty prefix or a missing database leaves no links from the previous word.
    Rows.clear();
    FMentionLinks.clear();
    FSearchItems = std::make_unique<TVexaSearchInfoList>();
    TDatabase* DB = MainDatabase();
    if (!DB || Prefix.isEmpty()) return;
    FindItemsByTitle(*DB, Prefix.toLower(), *FSearchItems);
    for (qsizetype i = 0; i < FSearchItems->Count(); ++i) {
        const TVexaSearchInfo& H = *FSearchItems->Get(i);
        const TItemType Kind = ItemTypeOfID(H.idItem);
        // The row shows the time text in front of the subject; the link inserted later uses the
        // subject alone.
        Rows.push_back({(H.TimeStr + H.Subject).trimmed(), qint64(GetItemTypeImageIndex(DB, H.idItem))});
        FMentionLinks << GetItemLink(*DB, Kind, H.idItem, H.idParent);
    }
}

// Replaces the typed word with the chosen entry. The word is taken to end at the caret: with "#ab"
// and the caret at 3, CurWord "ab" gives Start 1, so the "#" at 0 stays. A row outside the list
// means the word as typed, which is accepted for tags and suggestions; for a mention it inserts
// nothing and the list just closes.
void TTagEditFrame::PopListItemSelected(TPopListForm* Sender, int ItemIndex, const QString& CurWord) {
    if (!Sender || FEditor->isReadOnly()) return;
    const bool Known = ItemIndex >= 0 && ItemIndex < int(Sender->Rows().size());
    QTextCursor C = FEditor->textCursor();
    const int End = C.position();
    const int Start = End - int(CurWord.size());
    if (Start < 0) return;
    // The edits below move the caret. While this flag is set, CaretMoved does not take up the
    // list's word as a candidate again.
    FPopListChoosing = true;
    if (Sender->FSymbol == TPopListForm::ModePeople) {
        if (Known && ItemIndex < FMentionLinks.size()) {
            const TVexaSearchInfo* Hit = FSearchItems && ItemIndex < FSearchItems->Count() ? FSearchItems->Get(ItemIndex)
                                                                                           : nullptr;
            const QString Title = Hit ? Hit->Subject.trimmed() : Sender->Rows()[size_t(ItemIndex)].Text;
            const QString Link = FMentionLinks.at(ItemIndex);
            FEditor->BeginUndoGroup(rvutInsert);
            // The word and its "@".
            C.setPosition(qMax(0, Start - 1));
            C.setPosition(End, QTextCursor::KeepAnchor);
            if (C.selectedText().startsWith(u'@')) C.removeSelectedText();
            FEditor->setTextCursor(C);
            InsertHyperlink(FEditor, Title, Link);
            FEditor->EndUndoGroup();
            // The target is stored before the handler is called, so the handler can read it.
            InsertedLinkTarget = Link;
            if (OnLinkInserted) OnLinkInserted(this);
        }
    } else {
        const QString Chosen = Known ? Sender->Rows()[size_t(ItemIndex)].Text : CurWord;
        FEditor->BeginUndoGroup(rvutInsert);
        C.setPosition(Start);
        C.setPosition(End, QTextCursor::KeepAnchor);
        C.insertText(Chosen);
        FEditor->setTextCursor(C);
        FEditor->EndUndoGroup();
        if (Sender->FSymbol == TPopListForm::ModeTags && OnInputTag) OnInputTag(this, Chosen);
    }
    // The tag has already been reported above; a candidate left here would be reported a second
    // time at the next caret move.
    FTagCandidate.clear();
    FPopListChoosing = false;
    // A choice ends the list.
    if (FPopListForm == Sender) {
        // Done only if this list is still the current one, as a handler called above may have
        // opened another. The list is in the middle of its own callback, so it is freed later and
        // not deleted on the spot.
        FPopListForm = nullptr;
        Sender->hide();
        Sender->deleteLater();
    }
}

void TTagEditFrame::CaretMoved() {
    // Enter continues a checklist while the caret's paragraphs have boxes.
    ChBoxes->setChecked(SelectionHasCheckBox(FEditor));
    // A tag that was typed and not chosen is reported here. While the list is open its word is
    // only remembered; the first caret move after the list has gone reports it.
    if (FPopListForm && FPopListForm->FSymbol == TPopListForm::ModeTags) {
        if (!FPopListChoosing) FTagCandidate = FPopListForm->FCurWord;
    } else if (!FTagCandidate.trimmed().isEmpty()) {
        const QString Tag = FTagCandidate.trimmed();
        // Cleared before the handler runs, so a handler that moves the caret does not cause a
        // second report.
        FTagCandidate.clear();
        if (OnInputTag) OnInputTag(this, Tag);
    }
}

// Reports the tags in a finished text, whereas the key handling deals with typed ones. In "a
// #b,c#d #e#f" only "b" is reported: "c#d" has its "#" inside a word, and the second "#" of "#e#f"
// cancels that tag.
void TTagEditFrame::ScanForTags(const QString& Text) {
    if (Settings::Tags::DontDetect.Get() || !OnInputTag) return;
    auto Separator = [](QChar C) {
        return C == u'\t' || C == u'\n' || C == u'\r' || C == u' ' || C == u',' || C == u'.' || C == u';';
    };
    bool InTag = false, InWord = false;
    qsizetype TagStart = 0;
    // The loop runs one step past the end and treats that step as a space, so a tag at the very
    // end of the text is reported as well.
    for (qsizetype i = 0; i <= Text.size(); ++i) {
        const bool End = i == Text.size();
        const QChar C = End ? QChar(u' ') : Text.at(i);
        if (Separator(C)) {
            // A "#" with nothing behind it has no length and is skipped.
            if (InTag && i > TagStart) OnInputTag(this, Text.mid(TagStart, i - TagStart));
            InTag = InWord = false;
            continue;
        }
        if (C == u'#') {
            if (!InWord) {
                InTag = true;
                TagStart = i + 1;
            } else {
                // A "#" inside a word (a second one too) is no tag.
                InTag = false;
            }
        }
        // The "#" itself counts as part of a word, so in "##x" the second one cancels the first
        // and no tag is found.
        InWord = true;
    }
}
