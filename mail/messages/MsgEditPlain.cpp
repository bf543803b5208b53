// The composer's body modes as commands, the plain-text editor's keys,
// wheel and paste, and the spelling menus of both editors.
#include "mail/messages/MsgEditFrm.h"

#include "modules/frames/AttachmFrame2.h"

#include "core/platform/richtext/RVDocument.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "mail/messages/WebBrowser.h"
#include "modules/editor/PasteRichText.h"
#include "modules/editor/RichEditKeys.h"
#include "modules/editor/spelling/RVHunSpell.h"
#include "modules/editor/spelling/VexaHunSpell.h"
#include "ui/foundation/markup/URLScan.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>
#include <utility>

namespace {

// The type number of the event that tells the form its dictionaries are loaded; event() compares
// against it. It lies above QEvent::User (1000), the range Qt leaves to applications, so it cannot
// clash with Qt's own event types.
constexpr int DictionariesLoadedMessage = 1228;

// Finds the link or non-link counterpart of a format through the style number stored in it. A
// format without that property reads as style number 0.
QTextCharFormat PlainEditorStyle(TRichViewEdit* Editor, const QTextCharFormat& Style, bool Jump) {
    return Editor->RVData().TextFormat(GetJumpStyleNo(Editor, Jump, Style.intProperty(rvpStyleNo)));
}

// The editor's word delimiters, which end a link's style while typing.
bool IsWordDelimiter(QChar C) {
    return C.isSpace() || QStringLiteral(".,;:!?\"'()[]{}<>/\\-").contains(C);
}

} // namespace

// Routes the plain-text editor's keys and wheel to the composer.
class TPlainEditorEvents : public QObject {
public:
    explicit TPlainEditorEvents(TMessageEditForm* Form) : QObject(Form), FForm(Form) {}
    // A result of true keeps the event from the editor, false lets the editor handle it too. Key
    // releases and focus changes are merely observed and go on.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        try {
            switch (Event->type()) {
            case QEvent::KeyPress: return FForm->TextEdKeyPress(static_cast<QKeyEvent*>(Event));
            case QEvent::KeyRelease: FForm->TextEdKeyUp(static_cast<QKeyEvent*>(Event)); break;
            case QEvent::Wheel: return FForm->TextEdMouseWheel(static_cast<QWheelEvent*>(Event));
            case QEvent::FocusIn:
            case QEvent::FocusOut: FForm->TextEdEnter(); break;
            default: break;
            }
        } catch (...) {
            // Exceptions must not travel into Qt's event dispatch. After logging, the event goes
            // on to the editor as if it had not been handled here.
            LogCurrentException();
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    TMessageEditForm* FForm;
};

void TMessageEditForm::CreatePlainEditorCommands() {
    auto* Events = new TPlainEditorEvents(this);
    // Key and focus events arrive at the editor itself but wheel events at its viewport, so the
    // filter has to sit on both.
    TextEd->installEventFilter(Events);
    TextEd->viewport()->installEventFilter(Events);
    TextEd->OnJump = [this](const QString& Target, const TRVItem&) { TextEdJump(Target); };
    TextEd->OnPaste = [this](bool& DoDefault) { TextEdPaste(DoDefault); };
    // Called on the editor's spelling thread: the word test only.
    TextEd->OnSpellingCheckWord = [this](const QString& Word) { return !TextEdSpellingCheck(Word); };

    // The body modes: two radio entries and the switch to the other one.
    auto* Modes = new QActionGroup(this);
    RichText = new QAction(GetLangStr(6220), this);
    // The Tag is what FormatActionClick reads: -6221 asks for plain text, any other value for
    // HTML.
    RichText->setProperty("Tag", -6220);
    PlainText = new QAction(GetLangStr(6221), this);
    PlainText->setProperty("Tag", -6221);
    for (QAction* A : {RichText, PlainText}) {
        A->setCheckable(true);
        // An action group is exclusive by default, so checking one mode unchecks the other. The
        // switch stays outside because it is a plain command.
        Modes->addAction(A);
    }
    SwitchFormat = new QAction(this);
    for (QAction* A : {RichText, PlainText, SwitchFormat})
        connect(A, &QAction::triggered, this, [this, A] { FormatActionClick(A); });
    RichText->setObjectName(QStringLiteral("RichText"));
    PlainText->setObjectName(QStringLiteral("PlainText"));
    SwitchFormat->setObjectName(QStringLiteral("SwitchFormat"));
    UpdateFormatActions();

    CheckSpelling = new QAction(GetLangStr(438), this);
    CheckSpelling->setObjectName(QStringLiteral("CheckSpelling"));
    CheckSpelling->setShortcut(QKeySequence(Qt::Key_F7));
    CheckSpelling->setShortcutContext(Qt::WindowShortcut);
    // A shortcut works only for an action that belongs to a widget, so the form itself takes it.
    addAction(CheckSpelling);
    connect(CheckSpelling, &QAction::triggered, this, [this] {
        try {
            CheckSpellingExecute();
        } catch (const std::exception& E) {
            ShowMessageBoxOwned(this, QString::fromUtf8(E.what()), GetLangStr(80), MB_OK | MB_ICONERROR);
        }
    });

    // The context menu of both editors.
    EditPM = new QMenu(this);
    EditPM->setObjectName(QStringLiteral("EditPM"));
    // This first separator marks the end of the suggestions. They are inserted above it, and
    // RemoveSuggestions deletes up to it, so it has to stay the first fixed entry.
    EditPM->addSeparator();
    AddToDictMI = EditPM->addAction(GetLangStr(442));
    IgnoreWordMI = EditPM->addAction(GetLangStr(443));
    for (QAction* A : {AddToDictMI, IgnoreWordMI}) {
        A->setVisible(false);
        connect(A, &QAction::triggered, this, [this, A] { SpellItemClick(A); });
    }
    EditPM->addSeparator();
    const std::pair<int, void (TMessageEditForm::*)()> Commands[] = {
        {113, &TMessageEditForm::EditCutClick}, {114, &TMessageEditForm::EditCopyClick}, {115, &TMessageEditForm::EditPasteClick}};
    for (const auto& [Text, Run] : Commands) {
        QAction* A = EditPM->addAction(GetLangStr(Text));
        connect(A, &QAction::triggered, this, Run);
    }
    EditPM->addSeparator();
    SpellCheckSMI = EditPM->addMenu(GetLangStr(736));
    connect(SpellCheckSMI, &QMenu::aboutToShow, this, [this] { SpellCheckSMIPopup(*SpellCheckSMI); });
    TextEd->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TextEd, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        // The entries must fit the word at the caret before the menu shows. The requested point is
        // in viewport coordinates, hence the mapping through the viewport.
        EditPMPopup();
        EditPM->popup(TextEd->viewport()->mapToGlobal(At));
    });

    // Ticks once a second until Timer1Timer has attached the HTML spell checker, or has found that
    // none is wanted, and stops it.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] {
        try {
            Timer1Timer();
        } catch (...) {
            LogCurrentException();
        }
    });
    Timer1->start();
}

void TMessageEditForm::EditCutClick() {
    if (FTextMode) TextEd->cut();
    else if (FHTMLEd) FHTMLEd->CutToClipboard();
}

void TMessageEditForm::EditCopyClick() {
    if (FTextMode) TextEd->copy();
    else if (FHTMLEd) FHTMLEd->CopyToClipboard();
}

void TMessageEditForm::EditPasteClick() {
    if (FTextMode) {
        // A menu command has no default paste to fall back on; TextEdPaste does the whole job and
        // the flag it clears is dropped.
        bool DoDefault = true;
        TextEdPaste(DoDefault);
    } else if (FHTMLEd) {
        InsertPictures(*FHTMLEd, AttachmentsView());
        UpdateVariables();
    }
}

// --- the body modes ----------------------------------------------------------------------

void TMessageEditForm::RichTextUpdate() {
    // setChecked does not emit triggered, so refreshing the check marks cannot start another mode
    // change.
    if (RichText) RichText->setChecked(!FTextMode);
}

void TMessageEditForm::PlainTextUpdate() {
    if (PlainText) PlainText->setChecked(FTextMode);
}

void TMessageEditForm::UpdateFormatActions() {
    RichTextUpdate();
    PlainTextUpdate();
    if (!SwitchFormat) return;
    // The switch always offers the other mode.
    SwitchFormat->setText(GetLangStr(FTextMode ? 6271 : 6270));
    SwitchFormat->setToolTip(GetLangStr(FTextMode ? 16271 : 16270));
    SwitchFormat->setProperty("Tag", FTextMode ? 0 : -6221);
    SwitchFormat->setProperty("ImageIndex", FTextMode ? 87 : 86);
}

void TMessageEditForm::FormatActionClick(QAction* Sender) {
    try {
        TextModeClick(Sender && Sender->property("Tag").toInt() == -6221);
    } catch (const std::exception& E) {
        ShowMessageBoxOwned(this, QString::fromUtf8(E.what()), GetLangStr(80), MB_OK | MB_ICONERROR);
    }
    // The click has already moved the check mark. When the user declines the warning or the switch
    // fails, this puts it back to the mode really in use.
    UpdateFormatActions();
}

// --- the plain-text editor ---------------------------------------------------------------

void TMessageEditForm::TextEdEnter() {
    if (!FFormatBar) return;
    // The format bar stays enabled while the focus is in the editor or anywhere inside the bar;
    // otherwise clicking one of its controls would disable that control.
    QWidget* Focus = QApplication::focusWidget();
    const bool On = Focus && (Focus == TextEd || FFormatBar->isAncestorOf(Focus) || Focus == FFormatBar);
    FFormatBar->setEnabled(On);
}

// Handles a key before the editor does and returns true when the character is already dealt with.
// The order matters: link style first, then sentence capitals, then link detection, which inserts
// the typed character itself.
bool TMessageEditForm::TextEdKeyPress(QKeyEvent* Event) {
    if (TextEd->isReadOnly()) return false;
    const int Key = Event->key();
    const QString Text = Event->text();
    const TURLStyleFunc StyleFunc = [this](const QTextCharFormat& S, bool Jump) { return PlainEditorStyle(TextEd, S, Jump); };
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        // The word before the caret becomes a link; the line break goes on.
        DetectURL(TextEd, StyleFunc, true, false, -1, false);
        FDontCapitalize = false;
        return false;
    }
    if (Key == Qt::Key_Tab && !TextEd->hasFocus()) return true;
    if (Key == Qt::Key_Backspace) {
        // The next printable character is taken as a correction and keeps its case; typing it
        // clears the flag again.
        FDontCapitalize = true;
        return false;
    }
    // Arrows, function keys and control characters from shortcuts go to the editor untouched and
    // leave FDontCapitalize as it is.
    if (Key != Qt::Key_Tab && (Text.isEmpty() || !Text.at(0).isPrint())) return false;
    const QChar Typed = Key == Qt::Key_Tab ? QChar(u'\t') : Text.at(0);
    // Typing leaves a link's style at its end or start.
    const QTextCursor C = TextEd->textCursor();
    if (!C.hasSelection() && C.charFormat().isAnchor()) LeaveHyperlinkStyle(TextEd, StyleFunc, IsWordDelimiter(Typed));
    // Sentence capitals, never right after a correction.
    if (Settings::Options::CapitalizeFirstLetter.Get() && !FDontCapitalize) {
        QChar Ch = Typed;
        if (AutoCapitalizeKey(TextEd, Ch)) {
            FDontCapitalize = false;
            return true;
        }
    }
    FDontCapitalize = false;
    // An address before an address-end key becomes a link; the key's
    // character follows as plain text.
    const bool LinkEnd = Typed == u'\t' || Typed == u' ' || Typed == u',' || Typed == u';';
    // DetectURL comes last in the condition, so it does not touch the text while a selection is
    // about to be overwritten.
    if (LinkEnd && !C.hasSelection() && DetectURL(TextEd, StyleFunc, true, true, -1, false)) {
        QTextCursor W = TextEd->textCursor();
        // Inserted here in the non-link style, because the editor would continue the new link's
        // style with the typed character. Returning true below keeps it from being inserted twice.
        W.insertText(QString(Typed), TextEd->RVData().TextFormat(GetJumpStyleNo(TextEd, false)));
        DetectURL(TextEd, StyleFunc, true, false, W.position() - 1, false);
        TextEd->setTextCursor(W);
        return true;
    }
    return false;
}

void TMessageEditForm::TextEdKeyUp(QKeyEvent* Event) {
    // Delete counts as a correction just like Backspace in TextEdKeyPress.
    if (Event->key() == Qt::Key_Delete) FDontCapitalize = true;
}

bool TMessageEditForm::TextEdMouseWheel(QWheelEvent* Event) {
    if (!(Event->modifiers() & Qt::ControlModifier)) return false;
    const int Delta = Event->angleDelta().y();
    // A purely horizontal turn has a delta of 0: it zooms nothing, but with Ctrl held it is still
    // consumed instead of scrolling the text.
    if (Delta != 0) ZoomStep(Delta > 0);
    Event->accept();
    return true;
}

void TMessageEditForm::ZoomStep(bool In) {
    if (OnZoomStep) {
        OnZoomStep(In);
        return;
    }
    // Until the zoom commands are placed: the plain-text editor's own zoom.
    TextEd->SetZoom(qBound(10, TextEd->Zoom() + (In ? 10 : -10), 500));
}

void TMessageEditForm::TextEdPaste(bool& DoDefault) {
    DoDefault = false;
    PasteRichText(*TextEd, true, nullptr);
}

// --- live spelling -----------------------------------------------------------------------

void TMessageEditForm::StartPlainLiveSpelling() {
    if (FTextMode && ComposerLiveSpelling()) TextEd->StartLiveSpelling();
}

bool TMessageEditForm::event(QEvent* Event) {
    if (int(Event->type()) == DictionariesLoadedMessage) {
        try {
            StartPlainLiveSpelling();
        } catch (...) {
            LogCurrentException();
        }
        return true;
    }
    return TAppWindowForm::event(Event);
}

// Returning early leaves the timer running for another try; reaching the end stops it for good. A
// quick reply gets the checker even when live spelling is off in the settings.
void TMessageEditForm::Timer1Timer() {
    if (FSettingUp) return;
    if ((ComposerLiveSpelling() || !FQuickReplyText.isEmpty()) && !FTextMode && FHTMLEd) {
        if (!FREHunSpell) FREHunSpell = std::make_unique<TREHunSpell>();
        if (!FREHunSpell->FOnSpellMenuPopup)
            FREHunSpell->FOnSpellMenuPopup = [this](QWidget* Sender, int X, int Y, QString& Word, TSpellPopupOption& Result) {
                ShowSpellMenu(Sender, X, Y, Word, Result);
            };
        // The first tick attaches the editor; later ticks, while it is still loading, switch live
        // checking on again.
        if (!FREHunSpell->Control()) FREHunSpell->SetControl(FHTMLEd);
        else FREHunSpell->SetLiveSpelling(true);
        // Tried again at the next tick while the editor is still loading.
        if (FHTMLEd->Busy()) return;
        FHTMLEd->viewport()->update();
    }
    Timer1->stop();
}

// --- spelling menus ----------------------------------------------------------------------

void TMessageEditForm::RemoveSuggestions() {
    // Works on a copy of the action list, since the menu changes during the loop. deleteLater is
    // needed because the suggestion just clicked may still be emitting its signal.
    const QList<QAction*> Items = EditPM->actions();
    for (QAction* A : Items) {
        if (A->isSeparator()) break;
        EditPM->removeAction(A);
        A->deleteLater();
    }
}

void TMessageEditForm::InsertSuggestions(const QString& Word) {
    QStringList Suggestions;
    GetSpell().Dictionaries().Suggest(Word, Suggestions);
    // Taken once before the loop: inserting each suggestion before the same fixed entry keeps the
    // dictionary's order.
    QAction* Before = EditPM->actions().isEmpty() ? nullptr : EditPM->actions().first();
    for (const QString& S : Suggestions) {
        auto* A = new QAction(S, EditPM);
        QFont F = A->font();
        F.setBold(true);
        A->setFont(F);
        connect(A, &QAction::triggered, this, [this, A] { SpellItemClick(A); });
        EditPM->insertAction(Before, A);
    }
}

void TMessageEditForm::EditPMPopup() {
    SpellCheckSMI->menuAction()->setVisible(ComposerLiveSpelling() && GetSpell().Dictionaries().Count() > 1);
    RemoveSuggestions();
    QString Word;
    const bool Misspelt = FTextMode && TextEd->IsCaretInMisspelledWord(&Word);
    AddToDictMI->setVisible(Misspelt);
    IgnoreWordMI->setVisible(Misspelt);
    if (!Misspelt) return;
    // SpellItemClick adds or ignores this word, so it has to be set before the menu opens.
    FNewWord = Word;
    InsertSuggestions(Word);
}

// Shows the menu for the HTML editor's spell checker and waits for the choice, which
// SpellItemClick leaves in FNewWord. FNewWord starts as the word itself, so closing the menu
// without a choice reads as no change.
void TMessageEditForm::ShowSpellMenu(QWidget*, int X, int Y, QString& Word, TSpellPopupOption& Result) {
    AddToDictMI->setVisible(true);
    IgnoreWordMI->setVisible(true);
    RemoveSuggestions();
    InsertSuggestions(Word);
    FNewWord = Word;
    // The menu runs its own event loop, in which the form can be closed and deleted. No member may
    // be touched afterwards until this pointer has been checked.
    QPointer<TMessageEditForm> Self(this);
    EditPM->exec(QPoint(X, Y));
    QCoreApplication::processEvents();
    if (!Self || FDestroyed) return;
    RemoveSuggestions();
    AddToDictMI->setVisible(false);
    IgnoreWordMI->setVisible(false);
    SpellMenuChoice(FNewWord, AddToDictMI->text(), IgnoreWordMI->text(), Word, Result);
}

void SpellMenuChoice(const QString& Chosen, const QString& AddCaption, const QString& IgnoreCaption, QString& Word,
                     TSpellPopupOption& Result) {
    // The caption stands for the command that was run. For the word "teh", the choice "the" gives
    // spReplace and changes Word; the choice "teh" leaves both outputs as they came in.
    if (Chosen == AddCaption || Chosen == IgnoreCaption) {
        Result = spAdded;
    } else if (Chosen != Word) {
        Result = spReplace;
        Word = Chosen;
    }
}

void TMessageEditForm::SpellItemClick(QAction* Item) {
    if (!Item) return;
    if (Item == IgnoreWordMI || Item == AddToDictMI) {
        if (Item == IgnoreWordMI) GetSpell().FIgnore.Add(FNewWord);
        else GetSpell().CustomDict().Add(FNewWord);
        // Overwritten only after the dictionary has taken the word; the caption then tells
        // SpellMenuChoice which command ran.
        FNewWord = Item->text();
        return;
    }
    FNewWord = Item->text();
    if (!FTextMode) return; // the spell checker replaces the word on result 2
    // The misspelt word at the caret replaced by the suggestion.
    QTextCursor C = TextEd->textCursor();
    // The caret is still in the misspelt word, as EditPMPopup tested it there. Inserting over the
    // selection replaces the word.
    C.select(QTextCursor::WordUnderCursor);
    if (C.hasSelection()) C.insertText(FNewWord);
}
