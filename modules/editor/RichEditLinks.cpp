// Links and anchors of note text: finding the link at the caret, following
// a link, inserting, removing and copying links, copying the links of pages
// and anchors, keeping a link's target in step with its text and the marks
// of missing local files.

#include "modules/editor/RichEditFrame.h"
#include "modules/editor/dialogs/HyperlinkDlg.h"
#include "modules/editor/DocAnchors.h"

#include "core/items/Links.h"
#include "core/items/MemoryStream.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/settings/Startup.h"
#include "core/utils/Clipboard.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/LangText.h"
#include "core/utils/LinkPaths.h"
#include "core/utils/LinkWatch.h"
#include "core/utils/URLDetection.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextDocument>

namespace {

bool RichEditLinksIsLink(TRichViewEdit* E, const TRVItem& Item) {
    if (Item.Kind != rvikText) return false;
    const TRVStyle& S = E->Style();
    return S.TextStyles[size_t(S.ValidTextNo(Item.StyleNo))].Jump;
}

QString RichEditLinksItemText(TRichViewEdit* E, const TRVItem& Item) {
    QTextCursor C(E->document());
    C.setPosition(Item.Position);
    C.setPosition(Item.Position + Item.Length, QTextCursor::KeepAnchor);
    return C.selectedText();
}

// The address a text holds: the whole text, or its first word that is one.
QString RichEditLinksAddressIn(const QString& Text) {
    const QString T = Text.trimmed();
    if (!T.contains(u' ')) return NormalizeURL(T, false);
    for (const QString& W : T.split(u' ', Qt::SkipEmptyParts))
        if (IsURL(W, false) || IsPlainEmail(W)) return NormalizeURL(W, false);
    return QString();
}

void RichEditLinksSelect(TRichViewEdit* E, const TRVItem& Item) {
    QTextCursor C = E->textCursor();
    C.setPosition(Item.Position);
    C.setPosition(Item.Position + Item.Length, QTextCursor::KeepAnchor);
    E->setTextCursor(C);
}

// Follows links on a release with Ctrl or Alt held or of the middle button.
class TRichEditLinksFilter : public QObject {
public:
    explicit TRichEditLinksFilter(TRichEditFrame* Frame) : QObject(Frame), FFrame(Frame) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* E) override {
        if (E->type() == QEvent::MouseButtonRelease) {
            auto* M = static_cast<QMouseEvent*>(E);
            if (M->button() != Qt::RightButton &&
                ((M->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) || M->button() == Qt::MiddleButton)) {
                TRVItem Item;
                if (FFrame->RichViewEdit->ItemAt(M->position().toPoint(), Item))
                    TRichEditFrame::FollowLink(FFrame->RichViewEdit, Item);
            }
        }
        return QObject::eventFilter(Watched, E);
    }

private:
    TRichEditFrame* FFrame;
};

} // namespace

void TRichEditFrame::SetupLinks() {
    InsHyperlink = new QAction(GetLangStr(470), this);
    InsHyperlink->setObjectName(QStringLiteral("InsHyperlink"));
    addAction(InsHyperlink);
    ActionList1 << InsHyperlink;
    QObject::connect(InsHyperlink, &QAction::triggered, this, [this] { InsHyperlinkBtnClick(); });
    if (InsertLinkMI) QObject::connect(InsertLinkMI, &QAction::triggered, this, [this] { InsHyperlinkBtnClick(); });
    if (RemoveLinkMI) QObject::connect(RemoveLinkMI, &QAction::triggered, this, [this] { RemoveLinkMIClick(); });
    if (CopyLink) QObject::connect(CopyLink, &QAction::triggered, this, [this] { CopyLinkExecute(); });
    if (CopyLinkMI && CopyLinkMI != CopyLink)
        QObject::connect(CopyLinkMI, &QAction::triggered, this, [this] { CopyLinkExecute(); });
    if (TabCopyLink) QObject::connect(TabCopyLink, &QAction::triggered, this, [this] { TabCopyLinkClick(); });
    if (AnchorMI) QObject::connect(AnchorMI, &QAction::triggered, this, [this] { AnchorMIClick(); });
    RichViewEdit->viewport()->installEventFilter(new TRichEditLinksFilter(this));
}

// ---- the link at the caret ------------------------------------------------------------

bool TRichEditFrame::GetSelectedLink(TRichViewEdit* Editor, QString& Target) {
    Target.clear();
    QTextCursor C = Editor->textCursor();
    if (!C.hasSelection()) {
        // The caret's item is the one it stands in or at the end of; at a
        // paragraph's start the first one.
        const int Pos = C.position();
        const QTextBlock B = C.block();
        TRVItem Item, Next;
        const bool InBlock = Pos > B.position() && Editor->ItemAtPosition(Pos - 1, Item);
        if (!InBlock && Editor->ItemAtPosition(Pos, Item)) {
            if (RichEditLinksIsLink(Editor, Item)) RichEditLinksSelect(Editor, Item);
        } else if (InBlock) {
            if (RichEditLinksIsLink(Editor, Item))
                RichEditLinksSelect(Editor, Item);
            else if (Pos == Item.Position + Item.Length && Editor->ItemAtPosition(Pos, Next) && !Next.NewPara &&
                     RichEditLinksIsLink(Editor, Next))
                RichEditLinksSelect(Editor, Next);
        }
        C = Editor->textCursor();
    }
    if (!C.hasSelection() || C.selectionStart() == C.selectionEnd()) return false;
    const int From = C.selectionStart(), To = C.selectionEnd();
    bool First = true;
    QTextDocument* Doc = Editor->document();
    for (QTextBlock B = Doc->findBlock(From); B.isValid() && B.position() < To; B = B.next()) {
        for (QTextBlock::iterator I = B.begin(); !I.atEnd(); ++I) {
            const QTextFragment F = I.fragment();
            if (F.position() + F.length() <= From || F.position() >= To) continue;
            TRVItem Item;
            if (!Editor->ItemAtPosition(std::max(F.position(), From), Item) || Item.Kind != rvikText) continue;
            if (First) {
                Target = Item.Tag;
                First = false;
            } else if (Item.Tag != Target) {
                Target.clear();
                return true;
            }
        }
    }
    return true;
}

// ---- following ----------------------------------------------------------------------------

std::function<bool(QWidget*, const QString&, const QString&)>& TRichEditFrame::AskYesNoHook() {
    static std::function<bool(QWidget*, const QString&, const QString&)> Hook =
        [](QWidget* Owner, const QString& Text, const QString& Caption) {
            return QMessageBox::critical(Owner, Caption, Text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        };
    return Hook;
}

bool TRichEditFrame::IsLocalLinkPath(const QString& Path) {
    return (Path.size() >= 2 && Path[1] == u':' && Path[0].isLetter()) || Path.startsWith(QLatin1String("\\\\")) ||
           (IsFilePath(Path) && !Path.contains(QLatin1String("://")));
}

void TRichEditFrame::FollowLink(TRichViewEdit* Editor, const TRVItem& Item) {
    if (Item.Kind != rvikText) return;
    QString Target = Item.Tag;
    if (Target.isEmpty()) Target = RichEditLinksAddressIn(RichEditLinksItemText(Editor, Item));
    if (Target.isEmpty()) return;
    // A local path may carry parameters after a '#' or '?'; they are not
    // part of the file.
    QString Path = Target;
    if (IsLocalLinkPath(Path)) {
        const qsizetype Cut = Path.indexOf(u'#');
        if (Cut > 0) Path.truncate(Cut);
    }
    if (!IsLocalLinkPath(Path) || QFileInfo::exists(Path) || QDir(Path).exists()) {
        FollowLinkHook()(Target);
        return;
    }
    if (!AskYesNoHook()(Editor, GetLangStr(2321).replace(QStringLiteral("%s"), Path), GetLangStr(80))) return;
    RichEditLinksSelect(Editor, Item);
    const QString Text = RichEditLinksItemText(Editor, Item);
    Editor->BeginUndoGroup(rvutModifyItem);
    QTextCursor C = Editor->textCursor();
    C.removeSelectedText();
    Editor->setTextCursor(C);
    Editor->SetCurTextStyleNo(GetJumpStyleNo(Editor, false, Item.StyleNo));
    InsertHyperlink(Editor, Text, QString());
    Editor->EndUndoGroup();
}

// ---- inserting, removing and copying ------------------------------------------------------

std::function<bool(QWidget*, QString&, QString&, bool)>& TRichEditFrame::HyperlinkDialogHook() {
    // The hyperlink dialog; without files it offers Internet addresses only.
    static std::function<bool(QWidget*, QString&, QString&, bool)> Hook = [](QWidget* Owner, QString& Text,
                                                                             QString& Target, bool AllowFiles) {
        return ExecuteHyperlinkDialog(Owner, Text, Target, !AllowFiles);
    };
    return Hook;
}

void TRichEditFrame::InsHyperlinkBtnClick() {
    QString Target;
    GetSelectedLink(RichViewEdit, Target);
    QString Text = RichViewEdit->textCursor().selectedText();
    if (Text.contains(u'\r') || Text.contains(u'\n') || Text.contains(QChar::ParagraphSeparator) ||
        Text.contains(QChar::LineSeparator))
        Text.clear();
    if (!HyperlinkDialogHook()(this, Text, Target, true)) return;
    RichViewEdit->BeginUndoGroup(rvutInsert);
    QTextCursor C = RichViewEdit->textCursor();
    if (C.hasSelection()) {
        C.removeSelectedText();
        RichViewEdit->setTextCursor(C);
    }
    InsertHyperlink(RichViewEdit, Text, Target);
    RichViewEdit->EndUndoGroup();
}

void TRichEditFrame::RemoveLinkMIClick() {
    QString Target;
    if (!GetSelectedLink(RichViewEdit, Target)) return;
    QTextCursor C = RichViewEdit->textCursor();
    const QString Text = C.selectedText();
    RichViewEdit->BeginUndoGroup(rvutModifyItem);
    // The plain style of the link's own style.
    TRVItem Item;
    int Plain = -1;
    if (RichViewEdit->ItemAtPosition(C.selectionStart(), Item)) Plain = GetJumpStyleNo(RichViewEdit, false, Item.StyleNo);
    C.removeSelectedText();
    RichViewEdit->setTextCursor(C);
    if (Plain >= 0) RichViewEdit->SetCurTextStyleNo(Plain);
    InsertHyperlink(RichViewEdit, Text, QString());
    RichViewEdit->EndUndoGroup();
}

QByteArray TRichEditFrame::VexaLinkRecord(const QString& Text, const QString& Target) {
    TMemoryStream S;
    WriteStringToStream(S, Text);
    WriteStringToStream(S, Target);
    return S.Data();
}

void TRichEditFrame::PutLinkOnClipboard(const QString& Text, const QString& Target) {
    if (!PutClipboardData(VexaLinkRecord(Text, Target), CF_VexaLink, true)) return;
    SetClipboardText(Target, false);
}

void TRichEditFrame::CopyLinkExecute() {
    const QTextCursor C = RichViewEdit->textCursor();
    TRVItem Item;
    const int Pos = C.hasSelection() ? C.selectionStart() : C.position();
    if (!RichViewEdit->ItemAtPosition(Pos, Item) && !(Pos > 0 && RichViewEdit->ItemAtPosition(Pos - 1, Item))) return;
    if (Item.Kind != rvikText) return;
    PutLinkOnClipboard(RichEditLinksItemText(RichViewEdit, Item), Item.Tag);
}

void TRichEditFrame::TabCopyLinkClick() {
    TNoteTab* Tab = CurrentTab();
    if (!FNote || !Tab) return;
    PutLinkOnClipboard(FNote->Subject() + QStringLiteral(" (") + Tab->Subject() + u')',
                       FNote->GetLink() + u'/' + QString::number(Tab->idItem()));
}

void TRichEditFrame::AnchorMIClick() {
    TNoteTab* Tab = CurrentTab();
    if (!FNote || !Tab || FAnchorItemToCopy < 0) return;
    Store();
    Tab = CurrentTab();
    if (!Tab) return;
    for (const TDocCheckpoint& P : DocCheckpoints(RichViewEdit->document())) {
        if (P.Position != FAnchorItemToCopy) continue;
        bool Ok = false;
        const qint32 Id = P.Tag.toInt(&Ok);
        if (!Ok) return;
        TAnchorList& Anchors = Tab->GetAnchors();
        const qsizetype I = Anchors.IndexOfAnchor(Id);
        QString Link;
        if (I >= 0) Link = Anchors.Get(I)->GetLink();
        if (Link.isEmpty()) Link = FNote->GetLink() + u'/' + QString::number(Tab->idItem()) + u'/' + P.Tag;
        PutLinkOnClipboard(P.Name, Link);
        return;
    }
}

QString TRichEditFrame::AnchorPath(qint64 idNote, qint64 idTab, const QString& AnchorTag) {
    return QStringLiteral("/%1/%2/%3/%4")
        .arg(QStringLiteral("notes"), QString::number(idNote), QString::number(idTab), AnchorTag);
}

// ---- a link's target follows its text -------------------------------------------------------

bool TRichEditFrame::RichViewEditItemTextEdit(const QString& OldText, const QString& NewText, QString& Tag) {
    if (NewText.isEmpty()) {
        Tag.clear();
        return false;
    }
    const QString OldAddress = NormalizeURL(OldText, false);
    if (OldText.compare(Tag, Qt::CaseInsensitive) != 0 && OldAddress != Tag) return true;
    auto Address = [](const QString& T) { return IsURL(T, false) || IsPlainEmail(T); };
    if (Address(NewText)) {
        Tag = NormalizeURL(NewText, false);
        return true;
    }
    if (Address(OldText)) {
        Tag.clear();
        return false;
    }
    return true;
}

void TRichEditFrame::RefreshLinkMarks() {
    FLinksStale = true;
    if (FLinksLoading > 0 || !FLinkWatch) return;
    CollectLinks(RichViewEdit, FLinkWatch.get());
    // A pass made while search hits are marked runs again once they go.
    FLinksStale = FMarked;
    RichViewEdit->viewport()->update();
}
