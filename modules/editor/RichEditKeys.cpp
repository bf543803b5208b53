// The note editor's own keys before the editor's standard handling:
// scrolling without the caret, lines from dashes, check lists, overwrite
// mode, the text direction switch, list indents with Tab, leaving links,
// typed addresses as links and capitals at sentence starts.

#include "modules/editor/RichEditKeys.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/editor/NoteTextRules.h"

#include "core/db/schema/Database.h"
#include "core/items/ItemLinks.h"
#include "core/items/NoteTab.h"
#include "core/items/Tags.h"
#include "core/platform/richtext/RVStyle.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsOther.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/markup/EditHelpers.h"
#include "ui/foundation/markup/URLScan.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/foundation/widgets/PopListForm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>

namespace {


class TRichEditKeysFilter : public QObject {
public:
    explicit TRichEditKeysFilter(TRichEditFrame* Frame) : QObject(Frame), FFrame(Frame) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* E) override {
        if (FForwarding) return false;
        if (E->type() == QEvent::KeyPress) {
            auto* K = static_cast<QKeyEvent*>(E);
            if (FFrame->RichViewEditKeyDown(K)) return true;
            if (FFrame->RichViewEditKeyPress(K)) return true;
            const bool Enter = K->key() == Qt::Key_Return || K->key() == Qt::Key_Enter;
            if (Enter && FFrame->FAddCheckbox) {
                // Let the editor make the paragraph, then give it its box.
                FForwarding = true;
                QCoreApplication::sendEvent(Watched, E);
                FForwarding = false;
                FFrame->ContinueCheckList();
                return true;
            }
        } else if (E->type() == QEvent::KeyRelease) {
            FFrame->RichViewEditKeyUp(static_cast<QKeyEvent*>(E));
        }
        return QObject::eventFilter(Watched, E);
    }

private:
    TRichEditFrame* FFrame;
    bool FForwarding = false;
};

QTextCharFormat RichEditKeysStyle(TRichViewEdit* Editor, const QTextCharFormat& Style, bool Jump) {
    const int No = GetJumpStyleNo(Editor, Jump, Style.intProperty(rvpStyleNo));
    return Editor->RVData().TextFormat(No);
}

bool RichEditKeysBlank(QChar C) {
    return C == u' ' || C == u'\t' || (C.isSpace() && C != QChar(0x2028) && C != QChar(0x2029));
}

} // namespace

// ---- capitals -------------------------------------------------------------------------

bool IsAtSentenceStart(TRichViewEdit* Editor) {
    const QTextCursor C = Editor->textCursor();
    if (C.hasSelection()) return false;
    const QTextBlock B = C.block();
    const QString Text = B.text();
    int i = C.position() - B.position();
    // The start of a paragraph or of a line after a line break.
    if (i == 0 || Text.at(i - 1) == QChar(0x2028)) return true;
    int Blanks = 0;
    const TRVStyle& St = Editor->Style();
    QTextBlock::iterator Fragment = B.end();
    for (--i; i >= 0; --i) {
        const QChar Ch = Text.at(i);
        // Text in a symbol font has no sentences: its letters are pictures.
        const int At = B.position() + i;
        if (Fragment == B.end() || !Fragment.fragment().contains(At)) {
            for (Fragment = B.begin(); Fragment != B.end() && !Fragment.fragment().contains(At); ++Fragment) {}
            if (Fragment != B.end()) {
                const int No = St.ValidTextNo(Fragment.fragment().charFormat().intProperty(rvpStyleNo));
                const TFontInfo& F = St.TextStyles[size_t(No)];
                if (F.Charset == 2 || RVIsSymbolFont(F.FontName)) return false;
            }
        }
        if (RichEditKeysBlank(Ch)) {
            ++Blanks;
            continue;
        }
        if (IsSentenceEnd(Ch) && Blanks > 0) return i > 0 && Text.at(i - 1).isLetterOrNumber();
        // A picture or any other object, a line break, or text: no sentence start.
        return false;
    }
    return false;
}

void ReplaceTypedChar(QChar Typed, QChar Replacement, TRichViewEdit* Editor) {
    QTextCursor C = Editor->textCursor();
    const int Start = C.selectionStart();
    C.insertText(QString(Typed));
    Editor->setTextCursor(C);
    Editor->BeginUndoGroup(rvutInsert);
    QTextCursor R = Editor->textCursor();
    const QTextCharFormat Format = R.charFormat();
    R.setPosition(Start);
    R.setPosition(Start + 1, QTextCursor::KeepAnchor);
    // The typed character's format (and a link's target with it) stays.
    R.insertText(QString(Replacement), Format);
    Editor->EndUndoGroup();
    Editor->setTextCursor(R);
}

bool AutoCapitalizeKey(TRichViewEdit* Editor, QChar& Key) {
    if (!Key.isLower() || !IsAtSentenceStart(Editor)) return false;
    const QString Upper = QString(Key).toUpper();
    if (Upper.size() != 1) return false;
    ReplaceTypedChar(Key, Upper.at(0), Editor);
    Key = QChar(0);
    return true;
}

// ---- the frame's keys -----------------------------------------------------------------

std::function<QLocale::Language()>& TRichEditFrame::KeyboardLanguageProbe() {
    static std::function<QLocale::Language()> Probe = [] {
        return QGuiApplication::inputMethod() ? QGuiApplication::inputMethod()->locale().language() : QLocale::C;
    };
    return Probe;
}

void TRichEditFrame::SetupKeys() {
    RichViewEdit->installEventFilter(new TRichEditKeysFilter(this));
    QObject::connect(RichViewEdit, &QTextEdit::cursorPositionChanged, this, [this] { RichViewEditCaretMove(); });
}

bool TRichEditFrame::RichViewEditKeyDown(QKeyEvent* E) {
    const int Key = E->key();
    const Qt::KeyboardModifiers Mods = E->modifiers();
    const bool Enter = Key == Qt::Key_Return || Key == Qt::Key_Enter;
    FSideKeys.Press(E);

    // The completion list takes its keys first (while shown, its own filter
    // saw them already).
    if (FPopListForm && !FPopListForm->isVisible() && FPopListForm->CheckKeyDown(Key)) return true;
    // Scrolling by a step, the caret stays.
    if ((Key == Qt::Key_Up || Key == Qt::Key_Down) && (Mods & Qt::ControlModifier)) {
        QScrollBar* S = RichViewEdit->verticalScrollBar();
        S->setValue(S->value() + (Key == Qt::Key_Up ? -S->singleStep() : S->singleStep()));
        return true;
    }
    QTextCursor C = RichViewEdit->textCursor();
    // A row of more than two dashes, the caret after it, becomes a line.
    if (Enter && C.atBlockEnd() && MakeDashLine(RichViewEdit)) return false;
    // A new paragraph after a link does not continue it.
    if (Enter) {
        TRVItem Item;
        if (RichViewEdit->ItemAtPosition(std::max(0, C.position() - 1), Item) && Item.Kind == rvikText &&
            !Item.Tag.isEmpty())
            FNextStyleOnWhiteSpace = GetJumpStyleNo(RichViewEdit, false, Item.StyleNo);
    }
    if (Key == Qt::Key_Insert && (Mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0)
        FInsertMode = !FInsertMode;
    FIgnoreNextChar = !FInsertMode && C.hasSelection();
    // Enter in a check list: an empty line ends it, any other continues it.
    if (Enter) {
        const QTextBlock B = C.block();
        TRVItem First;
        if (RichViewEdit->ItemAtPosition(B.position(), First) && IsCheckBoxItem(RichViewEdit, First)) {
            if (!C.hasSelection() && C.position() == First.Position + First.Length &&
                B.length() - 1 == First.Length) {
                QTextCursor W(RichViewEdit->document());
                W.setPosition(First.Position);
                W.setPosition(First.Position + First.Length, QTextCursor::KeepAnchor);
                W.removeSelectedText();
                FAddCheckbox = false;
            } else {
                FAddCheckbox = true;
            }
        }
    }
    // Both Ctrl and Shift of one side switch the text direction.
    if (FSideKeys.DirectionSwitch())
        ApplyTextDirection(RichViewEdit, FSideKeys.RightToLeft(KeyboardLanguageProbe()()), true);
    return false;
}

bool TRichEditFrame::RichViewEditKeyPress(QKeyEvent* E) {
    const QString Text = E->text();
    const int Key = E->key();
    const bool Enter = Key == Qt::Key_Return || Key == Qt::Key_Enter;
    if (Text.isEmpty() && Key != Qt::Key_Backtab) return false;
    CommitRecentFont();
    QTextCursor C = RichViewEdit->textCursor();
    // Tab at a list item's or check box's start moves the level.
    if (Key == Qt::Key_Tab || Key == Qt::Key_Backtab) {
        const bool Back = Key == Qt::Key_Backtab || (E->modifiers() & Qt::ShiftModifier);
        const QTextBlock B = C.block();
        TRVItem First;
        const bool AtList = C.position() == B.position() && TRVDocument::ParaOfBlock(B).ListNo >= 0;
        const bool AfterBox = RichViewEdit->ItemAtPosition(B.position(), First) &&
                              IsCheckBoxItem(RichViewEdit, First) && C.position() == First.Position + First.Length;
        if (AtList || AfterBox) {
            ParaStyleBtnClick(Back ? IndentLeftTBI : IndentRightTBI);
            return true;
        }
        if (Back) {
            focusPreviousChild();
            return true;
        }
    }
    // Capitals; never right after a deletion.
    if (Key == Qt::Key_Backspace) {
        FDontCapitalize = true;
    } else {
        QChar Ch = Text.size() == 1 ? Text.at(0) : QChar();
        bool Done = false;
        if (Ch.isPrint() && Settings::Options::CapitalizeFirstLetter.Get() && !FDontCapitalize &&
            !RichViewEdit->isReadOnly()) {
            auto Change = std::move(RichViewEdit->OnChange);
            Done = AutoCapitalizeKey(RichViewEdit, Ch);
            RichViewEdit->OnChange = std::move(Change);
        }
        FDontCapitalize = false;
        if (Done) {
            FTitleValid = false;
            FWaitForHash = false;
            return true;
        }
    }
    // "#" opens the tag list and "@" the item list at a word start; other
    // characters go on with an open list's word.
    {
        const QChar Ch = Text.size() == 1 ? Text.at(0) : QChar();
        const QRect R = RichViewEdit->cursorRect(C);
        const int LineHeight = R.isValid() ? R.height() + 5 : 20;
        const bool WordStart = CaretAtWordStart(C);
        if (Ch == u'#' && (FWaitForHash || WordStart)) {
            // With detection off the list opens on a second "#".
            if (Settings::Tags::DontDetect.Get() && !FWaitForHash) {
                FWaitForHash = true;
                return false;
            }
            OpenPopList(TPopListForm::ModeTags);
        } else if (Ch == u'@' && WordStart) {
            OpenPopList(TPopListForm::ModePeople);
        } else if (FPopListForm && FPopListForm->FSymbol != TPopListForm::ModeNone && !Ch.isNull()) {
            const QPoint At = RichViewEdit->viewport()->mapToGlobal(R.topLeft() + QPoint(0, LineHeight));
            TPopListForm* List = FPopListForm;
            List->CheckAndShowList(Ch, At, LineHeight);
            if (FPopListForm == List && List->FSymbol == TPopListForm::ModeTags) FTagCandidate = List->FCurWord;
        }
    }
    FWaitForHash = false;
    // Leaving a link's style at its end keys or at its start.
    const bool LinkEnd = Key == Qt::Key_Tab || Text == QLatin1String(" ") || Text == QLatin1String(",");
    const TURLStyleFunc StyleFunc = [this](const QTextCharFormat& S, bool Jump) {
        return RichEditKeysStyle(RichViewEdit, S, Jump);
    };
    if (!C.hasSelection()) {
        const TRVStyle& St = RichViewEdit->Style();
        if (St.TextStyles[size_t(St.ValidTextNo(RichViewEdit->CurTextStyleNo()))].Jump)
            LeaveHyperlinkStyle(RichViewEdit, StyleFunc, LinkEnd);
    }
    // An address typed before an address-end key becomes a link.
    if ((LinkEnd || Enter) && !C.hasSelection() && DetectURL(RichViewEdit, StyleFunc, true, true, -1, false)) {
        if (!Enter) {
            // The key's character goes in as plain text after the link.
            const int Plain = GetJumpStyleNo(RichViewEdit, false);
            QTextCursor W = RichViewEdit->textCursor();
            W.insertText(Text, RichViewEdit->RVData().TextFormat(Plain));
            DetectURL(RichViewEdit, StyleFunc, true, false, W.position() - 1, false);
            RichViewEdit->setTextCursor(W);
            return true;
        }
        DetectURL(RichViewEdit, StyleFunc, true, false, -1, false);
        return false;
    }
    // Overwrite: the next character of the line is replaced, never the line end.
    if (FInsertMode || FIgnoreNextChar) {
        FIgnoreNextChar = false;
        return false;
    }
    if ((Key == Qt::Key_Tab || (Text.size() == 1 && Text.at(0) >= u' ')) && !C.hasSelection()) {
        const QTextBlock B = C.block();
        // A line break inside the paragraph ends the line as well.
        if (C.position() < B.position() + B.length() - 1 && B.text().at(C.position() - B.position()) != QChar(0x2028)) {
            C.setPosition(C.position() + 1, QTextCursor::KeepAnchor);
            RichViewEdit->setTextCursor(C);
            FLastTable = false;
        }
    }
    return false;
}

void TRichEditFrame::RichViewEditKeyUp(QKeyEvent* E) {
    FSideKeys.Release(E);
    if (E->key() == Qt::Key_Delete) FDontCapitalize = true;
}

void TRichEditFrame::RichViewEditCaretMove() {
    if (FUpdatingReadOnly || FCaretMoveSuspended) return;
    // The tag being typed follows the open list; a finished one goes to the
    // note window hosting the frame.
    if (FPopListForm && FPopListForm->FSymbol == TPopListForm::ModeTags) {
        if (!FPopListChoosing) FTagCandidate = FPopListForm->FCurWord;
    } else if (!FTagCandidate.trimmed().isEmpty()) {
        const QString Tag = FTagCandidate.trimmed();
        FTagCandidate.clear();
        if (FOnInputTag) FOnInputTag(this, Tag);
    }
    UpdateReadOnly();
    // The style box follows the named style at the caret.
    const TRVStyle& St = RichViewEdit->Style();
    const TFontInfo& F = St.TextStyles[size_t(St.ValidTextNo(RichViewEdit->CurTextStyleNo()))];
    const TParaInfo& P = St.ParaStyles[size_t(St.ValidParaNo(RichViewEdit->CurParaStyleNo()))];
    int Id = F.StyleTemplateId > 0 ? F.StyleTemplateId : P.StyleTemplateId > 0 ? P.StyleTemplateId : -1;
    if (Id <= 0)
        for (const TRVStyleTemplate& T : St.StyleTemplates)
            if (T.Id > 0) {
                Id = T.Id;
                break;
            }
    if (StyleCB->count() > 2) {
        int Line = 0;
        for (int i = StyleCB->count(); i-- > 0;)
            if (StyleCB->itemData(i).toInt() == Id) {
                Line = i;
                break;
            }
        const QSignalBlocker Block(StyleCB);
        StyleCB->setCurrentIndex(Line);
    }
    FOldStyle = StyleCB->currentIndex();
}

// ---- completion lists -----------------------------------------------------------------

std::function<QStringList()>& TRichEditFrame::KnownTagsProbe() {
    static std::function<QStringList()> Probe = [] {
        QStringList Tags;
        if (TDatabase* DB = MainDatabase()) {
            TTagUsage Usage;
            GetTagUsage(*DB, Usage);
            for (const auto& U : Usage) Tags << U.first;
        }
        return Tags;
    };
    return Probe;
}

void TRichEditFrame::OpenPopList(char16_t Symbol) {
    if (TPopListForm* Old = FPopListForm.data()) {
        FPopListForm = nullptr;
        Old->hide();
        Old->deleteLater();
    }
    FPopListLinks.clear();
    // Owned by the frame: it never outlives the handlers below.
    auto* List = new TPopListForm(this, RichViewEdit);
    List->FSymbol = Symbol;
    List->FOnItemSelected = [this](TPopListForm* Sender, int Row, qint64 Object, const QString& Word) {
        PopListItemSelected(Sender, Row, Object, Word);
    };
    if (Symbol == TPopListForm::ModeTags) {
        List->FUnknownWords = true;
        for (const QString& Tag : KnownTagsProbe()()) List->FList.push_back({Tag, 0});
    } else {
        List->FImageList = MainImageList(TMainImageList::TableIL);
        List->FOnUpdateList = [this](TPopListForm* Sender, const QString& Prefix, TPopListEntries& Rows) {
            UpdateLinkCandidates(Sender, Prefix, Rows);
        };
    }
    QObject::connect(List, &QObject::destroyed, this, [this, List] { PopListDestroyed(List); });
    FPopListForm = List;
}

void TRichEditFrame::PopListDestroyed(TPopListForm* Sender) {
    // A newer list may already be open; only the one that went is forgotten.
    if (FPopListForm.data() == Sender || FPopListForm.isNull()) {
        FPopListForm = nullptr;
        FPopListLinks.clear();
    }
}

void TRichEditFrame::UpdateLinkCandidates(TPopListForm*, const QString& Prefix, TPopListEntries& Rows) {
    Rows.clear();
    FPopListLinks.clear();
    TDatabase* DB = MainDatabase();
    if (!DB) return;
    TVexaSearchInfoList Hits;
    FindItemsByTitle(*DB, Prefix.toLower(), Hits);
    const qint64 Page = CurrentTab() ? CurrentTab()->idItem() : 0;
    for (qsizetype i = 0; i < Hits.Count(); ++i) {
        const TVexaSearchInfo& H = *Hits.Get(i);
        TItemType Kind = ItemTypeOfID(H.idItem);
        const bool Anchor = Kind == itAnchor || (H.idParent != 0 && ItemTypeOfID(H.idParent) == itNoteTab);
        // Anchors only of the page being edited.
        if (Anchor && H.idParent != Page) continue;
        if (Anchor) Kind = itAnchor;
        Rows.push_back({H.Subject, qint64(Kind)});
        FPopListLinks << GetItemLink(*DB, Kind, H.idItem, Anchor ? H.idParent : 0);
    }
}

void TRichEditFrame::PopListItemSelected(TPopListForm* Sender, int ItemIndex, qint64, const QString& CurWord) {
    // A tag not in the list stays as typed (and is still a tag).
    if (!Sender || ItemIndex < 0 || ItemIndex >= int(Sender->Rows().size()) || RichViewEdit->isReadOnly()) return;
    const QString Chosen = Sender->Rows()[size_t(ItemIndex)].Text;
    QTextCursor C = RichViewEdit->textCursor();
    const int End = C.position();
    const int Start = End - int(CurWord.size());
    if (Start < 0) return;
    FPopListChoosing = true;
    RichViewEdit->BeginUndoGroup(rvutInsert);
    C.setPosition(Start);
    C.setPosition(End, QTextCursor::KeepAnchor);
    if (Sender->FSymbol == TPopListForm::ModePeople) {
        C.removeSelectedText();
        RichViewEdit->setTextCursor(C);
        if (ItemIndex < FPopListLinks.size()) InsertHyperlink(RichViewEdit, Chosen, FPopListLinks.at(ItemIndex));
    } else {
        C.insertText(Chosen);
        RichViewEdit->setTextCursor(C);
        FTagCandidate = Chosen;
    }
    RichViewEdit->EndUndoGroup();
    FPopListChoosing = false;
}
