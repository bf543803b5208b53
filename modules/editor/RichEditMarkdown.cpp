// Markdown in the note editor: the command that turns Markdown source into
// formatted text (task items becoming check boxes) or formatted text into
// Markdown source, the test that picks the direction, and how the editor's
// own items are written as Markdown.
#include "modules/editor/RichEditFrame.h"

#include "core/platform/richtext/RVHtml.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/LangText.h"
#include "modules/editor/LooksLikeMarkdown.h"
#include "modules/editor/RVNoteEditorHooks.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

namespace {

// The plain text of the editor's selection, or of the whole page.
QString RichEditMarkdownSourceText(TRichViewEdit* E) {
    const QTextCursor C = E->textCursor();
    if (!C.hasSelection()) return E->document()->toPlainText();
    QString T = C.selectedText();
    T.replace(QChar(0x2029), u'\n');
    T.replace(QChar(0x2028), u'\n');
    return T;
}

bool RichEditMarkdownParaPlain(const TRVParaData& P, const TRVStyle& St, const QString& Font, int SizeHalfPoints) {
    if (P.ListNo >= 0) return false;
    for (const TRVItemData& It : P.Items) {
        if (It.Kind != rvikText) return false;
        const TFontInfo& F = St.TextStyles[size_t(St.ValidTextNo(It.StyleNo))];
        if (F.Jump || F.Style != 0 || F.VShift != 0 || F.BackColor.isValid() || !It.Tag.isEmpty()) return false;
        if (F.FontName.compare(Font, Qt::CaseInsensitive) != 0 || F.SizeHalfPoints != SizeHalfPoints) return false;
    }
    return true;
}

bool RichEditMarkdownBodyPlain(const TRVBody& Body, const TRVStyle& St, const QString& Font, int SizeHalfPoints) {
    for (const TRVBlockData& B : Body) {
        if (B.IsTable) return false;
        if (!RichEditMarkdownParaPlain(B.Para, St, Font, SizeHalfPoints)) return false;
    }
    return true;
}

} // namespace

QByteArray TRichEditFrame::PicturePlaceholderPng() {
    // What a picture without a source turns into: the import's placeholder.
    return PicturePlaceholder(0, 0);
}

void TRichEditFrame::RichViewEditSaveItemToFile(TRVItemData& Item, TRVSaveFormat Format, QString& OutStr,
                                                bool& DoDefault) {
    const bool Box = Item.Tag == CheckBoxChecked || Item.Tag == CheckBoxUnchecked;
    if (!Box && Format == rvsfMarkdown && (Item.Kind == rvikPicture || Item.Kind == rvikHotspot)) {
        // The picture's bytes do not go into the source.
        OutStr = QStringLiteral("![Image](<>)");
        DoDefault = false;
        return;
    }
    SaveRichItemToFile(Item, Format, OutStr, DoDefault);
}

void TRichEditFrame::UpdateMarkdownCommand() {
    FLooksLikeMarkdown = LooksLikeMarkdown(RichEditMarkdownSourceText(RichViewEdit));
    const QString Text = GetLangStr(FLooksLikeMarkdown ? 2120 : 2127);
    if (ConvertMarkdownMI) ConvertMarkdownMI->setText(Text);
    if (ConvertMarkdown) {
        ConvertMarkdown->setText(Text);
        ConvertMarkdown->setToolTip(Text);
    }
}

bool TRichEditFrame::SelectionIsPlainText() const {
    const TRVContent C = RichViewEdit->SelectionContent();
    const QString Font = Settings::NotesDefFont::Name.Get();
    const int Size = Settings::NotesDefFont::Size.Get() * 2;
    return RichEditMarkdownBodyPlain(C.Body, C.Style, Font, Size);
}

void TRichEditFrame::ConvertMarkdownExecute() {
    if (RichViewEdit->isReadOnly()) return;
    // The direction is decided on what is there now, not on what was there
    // when the command was last shown.
    UpdateMarkdownCommand();
    QTextCursor C = RichViewEdit->textCursor();
    if (FLooksLikeMarkdown) {
        if (!C.hasSelection()) {
            C.select(QTextCursor::Document);
            RichViewEdit->setTextCursor(C);
        }
        const QString Source = RichEditMarkdownSourceText(RichViewEdit);
        TRVContent Content;
        TRVIOHooks Hooks = RichViewEdit->Hooks;
        RVLoadMarkdown(Source, Content, Hooks, [](const QString& Src, QByteArray& Data) {
            // Nothing is fetched: a picture without a source is a placeholder.
            if (!Src.trimmed().isEmpty()) return false;
            Data = PicturePlaceholderPng();
            return true;
        });
        RichViewEdit->setUpdatesEnabled(false);
        C.beginEditBlock();
        C.removeSelectedText();
        RichViewEdit->setTextCursor(C);
        RichViewEdit->InsertContent(std::move(Content));
        C.endEditBlock();
        RefreshCheckBoxes(RichViewEdit, true, true, this, true);
        RichViewEdit->setUpdatesEnabled(true);
    } else {
        const bool WasSelection = C.hasSelection();
        if (WasSelection ? SelectionIsPlainText() : [this] {
                QTextCursor All = RichViewEdit->textCursor();
                All.select(QTextCursor::Document);
                const QTextCursor Keep = RichViewEdit->textCursor();
                RichViewEdit->setTextCursor(All);
                const bool Plain = SelectionIsPlainText();
                RichViewEdit->setTextCursor(Keep);
                return Plain;
            }())
            return;
        if (WasSelection) {
            // A selection starting right after a list marker takes the list item whole.
            const QTextBlock B = RichViewEdit->document()->findBlock(C.selectionStart());
            if (B.textList() && C.selectionStart() == B.position()) {
                const int End = C.selectionEnd();
                C.setPosition(B.position());
                C.setPosition(End, QTextCursor::KeepAnchor);
            }
        } else {
            C.select(QTextCursor::Document);
        }
        RichViewEdit->setTextCursor(C);
        TRVContent Content = RichViewEdit->SelectionContent();
        TRVIOHooks Hooks = RichViewEdit->Hooks;
        Hooks.SaveItem = [this](TRVItemData& Item, TRVSaveFormat Format, QString& Out, bool& DoDefault) {
            RichViewEditSaveItemToFile(Item, Format, Out, DoDefault);
        };
        QString Source = RVSaveMarkdown(Content, Hooks);
        while (Source.endsWith(u'\n')) Source.chop(1);
        C.beginEditBlock();
        C.removeSelectedText();
        // Lists go; the source is typed in the default paragraph and text style.
        if (QTextList* L = C.block().textList()) L->remove(C.block());
        TRVParaData Plain;
        C.setBlockFormat(RichViewEdit->RVData().ParaFormat(Plain));
        C.setCharFormat(RichViewEdit->RVData().TextFormat(0));
        C.insertText(Source, RichViewEdit->RVData().TextFormat(0));
        C.endEditBlock();
        RichViewEdit->setTextCursor(C);
    }
    FTitleValid = false;
    FLinesValid = false;
    RichViewEdit->setFocus();
    UpdateMarkdownCommand();
}

void RichEditApplyDefaultStyles(TRVStyle& Style);

namespace {

// A hidden editor of the main window with a style object of its own and the
// note editors' link handlers.
void RichEditMarkdownHiddenEditor(TRichViewEdit* Editor) {
    Editor->hide();
    if (auto* Main = qobject_cast<QWidget*>(MainForm())) Editor->setParent(Main);
    Editor->hide();
    RichEditApplyDefaultStyles(Editor->Style());
    TRVNoteEditorHooks::Attach(Editor->Hooks);
}

} // namespace

void TRichEditFrame::PrepareExportEditor(TRichViewEdit* Editor) {
    RichEditMarkdownHiddenEditor(Editor);
    TRVStyle& St = Editor->Style();
    // A bullet list of the Symbol font.
    TRVListInfo List;
    TRVListLevel Level;
    Level.ListType = rvlstBullet;
    Level.FormatString = QString(QChar(0xB7));
    Level.FontName = QStringLiteral("Symbol");
    Level.FontSizeHalfPoints = 24;
    Level.LeftIndent = 8;
    List.Levels.push_back(Level);
    St.ListStyles.push_back(List);
    while (St.TextStyles.size() < 5) St.TextStyles.push_back(St.TextStyles.front());
    St.TextStyles[1].Color = QColor(0, 0, 0);
    St.TextStyles[1].SizeHalfPoints = 24;
    St.TextStyles[4].Color = QColor(0, 0, 255);
    TFontInfo Small = St.TextStyles[0];
    Small.StyleName.clear();
    Small.Standard = false;
    Small.SizeHalfPoints = 16;
    St.TextStyles.push_back(Small);
    Editor->RVData().RefreshFormats();
}

void TRichEditFrame::PrepareImportEditor(TRichViewEdit* Editor) {
    RichEditMarkdownHiddenEditor(Editor);
    Editor->RVData().RefreshFormats();
}
