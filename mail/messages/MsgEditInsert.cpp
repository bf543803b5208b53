// The composer's Insert and Format commands: tables, pictures, links, the
// date and time, special characters and attachments into the body, the
// page background of an HTML body; and the link editing of the HTML editor
// that the canned-response editor shares.
#include "mail/messages/MsgEditFrm.h"

#include "core/settings/ActionLog.h"
#include "core/utils/Colors.h"
#include "core/utils/LangText.h"
#include "mail/messages/WebBrowser.h"
#include "mail/window/MailHTML.h"
#include "modules/editor/dialogs/HyperlinkDlg.h"
#include "modules/editor/dialogs/RVInsertSymbolFrm.h"
#include "modules/editor/dialogs/TableParamDlg.h"
#include "modules/frames/AttachmFrame2.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/DialogService.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/foundation/widgets/EditCommands.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QImageReader>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace {

// Runs one command body and logs whatever it throws. The menu and action handlers of this form go
// through it because Qt does not support exceptions that leave a slot. LogCurrentException has to
// be called inside the catch block, where the exception is still current.
template <typename F> void InsertStep(F&& Step) {
    try {
        Step();
    } catch (...) {
        LogCurrentException();
    }
}

// The tag holds the negated text number, so 136 gives a tag of -136 beside the caption loaded for
// 136.
QAction* NewInsertCommand(QWidget* Owner, const char* Name, int TextID) {
    auto* A = new QAction(GetLangStr(TextID), Owner);
    A->setObjectName(QString::fromLatin1(Name));
    SetTag(A, -TextID);
    A->setShortcutContext(Qt::WindowShortcut);
    // Qt serves an action's shortcut only while the action belongs to a widget, so the command is
    // attached to its owner at once, before it is placed in a menu.
    Owner->addAction(A);
    return A;
}

// The same command under another caption (the format toolbar's submenu and
// the context menu name it differently): it runs the command and follows
// its state.
QAction* MirrorCommand(QWidget* Owner, QAction* Command, const char* Name, int TextID) {
    auto* A = new QAction(GetLangStr(TextID), Owner);
    A->setObjectName(QString::fromLatin1(Name));
    SetTag(A, -TextID);
    QObject::connect(A, &QAction::triggered, Command, &QAction::trigger);
    // State is copied on each change of the command, not when the mirror is made. The caption is
    // not copied, so the mirror keeps its own. With A as context object the connection ends when A
    // is destroyed.
    QObject::connect(Command, &QAction::changed, A, [A, Command] {
        A->setEnabled(Command->isEnabled());
        A->setVisible(Command->isVisible());
    });
    return A;
}

// The width the picture has on its own; 0 when it cannot be read.
int NaturalPictureWidth(const QString& Path) {
    QImageReader Reader(Path);
    const int Width = Reader.size().width();
    // An invalid size has width -1, so the test also covers formats whose size is not known
    // without decoding. In that case the whole picture is read.
    if (Width > 0) return Width;
    const QImage Loaded = Reader.read();
    return Loaded.isNull() ? 0 : Loaded.width();
}

// --- links in the document ------------------------------------------------------------

// The link character format of the editor: an anchor with its address,
// underlined in the link colour.
QTextCharFormat LinkFormat(const QTextCharFormat& Base, const QString& URL, const QPalette& Palette) {
    // Starting from the base format keeps the font, size and weight the text already has; only the
    // link properties are laid over it.
    QTextCharFormat F = Base;
    F.setAnchor(true);
    F.setAnchorHref(URL);
    F.setFontUnderline(true);
    F.setForeground(Palette.color(QPalette::Link));
    return F;
}

// Reads the format of the one character at Pos. It returns false, with Format untouched, outside
// the text and on a paragraph break. characterCount() includes the final paragraph mark: for the
// text "ab" it is 3, so positions 0 and 1 pass and 2 is refused.
bool CharAt(QTextDocument* D, int Pos, QTextCharFormat& Format) {
    if (Pos < 0 || Pos >= D->characterCount() - 1) return false;
    QTextCursor C(D);
    C.setPosition(Pos);
    C.setPosition(Pos + 1, QTextCursor::KeepAnchor);
    if (C.selectedText().isEmpty() || C.selectedText().at(0) == QChar::ParagraphSeparator) return false;
    // charFormat() of a cursor without a selection describes the character before it, so the
    // cursor must stand at Pos + 1 to describe the one at Pos.
    QTextCursor After(D);
    After.setPosition(Pos + 1);
    Format = After.charFormat();
    return true;
}

// The link the character at Pos belongs to: its range (the characters of
// the block next to each other with the same address) and its address.
bool LinkAround(QTextDocument* D, int Pos, int& Start, int& End, QString& Href) {
    QTextCharFormat F;
    // An anchor with a name but no address is a jump target, not a link, and is refused here.
    if (!CharAt(D, Pos, F) || !F.isAnchor() || F.anchorHref().isEmpty()) return false;
    Href = F.anchorHref();
    const QTextBlock Block = D->findBlock(Pos);
    // The block length includes its paragraph mark, so Last is the position of that mark and a
    // link never runs into the next paragraph. End is exclusive: with "here" linked in "see here
    // now", a Pos of 5 gives Start 4 and End 8. F is overwritten by each CharAt call, which is why
    // the address is compared with Href.
    const int First = Block.position(), Last = Block.position() + Block.length() - 1;
    Start = Pos;
    while (Start > First && CharAt(D, Start - 1, F) && F.isAnchor() && F.anchorHref() == Href)
        --Start;
    End = Pos + 1;
    while (End < Last && CharAt(D, End, F) && F.isAnchor() && F.anchorHref() == Href)
        ++End;
    return true;
}

// Takes the link off a range, its text and other formatting kept.
void Unlink(QTextDocument* D, int Start, int End) {
    // Goes character by character because each may have a format of its own. The full format is
    // read, stripped and set again, since merging a format cannot remove properties. The text
    // length does not change, so the positions stay valid throughout.
    for (int P = Start; P < End; ++P) {
        QTextCharFormat F;
        if (!CharAt(D, P, F)) continue;
        F.setAnchor(false);
        F.clearProperty(QTextFormat::AnchorHref);
        F.clearProperty(QTextFormat::AnchorName);
        // Underline and text colour are removed together with the address, wherever they came
        // from, as the format does not record whether the link brought them.
        F.clearProperty(QTextFormat::TextUnderlineStyle);
        F.clearProperty(QTextFormat::FontUnderline);
        F.clearForeground();
        QTextCursor C(D);
        C.setPosition(P);
        C.setPosition(P + 1, QTextCursor::KeepAnchor);
        C.setCharFormat(F);
    }
}

// Gives a range the link to URL.
void Relink(QTextDocument* D, int Start, int End, const QString& URL, const QPalette& Palette) {
    // Each character keeps its own base format, so a link that is half bold is still half bold
    // after its address changes.
    for (int P = Start; P < End; ++P) {
        QTextCharFormat F;
        if (!CharAt(D, P, F)) continue;
        QTextCursor C(D);
        C.setPosition(P);
        C.setPosition(P + 1, QTextCursor::KeepAnchor);
        C.setCharFormat(LinkFormat(F, URL, Palette));
    }
}

// The address as the dialog shows it: a file address as its path, a
// leading "about:blank" or "about:" taken off.
QString DialogURL(const QString& Href) {
    QString URL = Href;
    if (URL.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) URL = URLToFilePath(URL);
    // The longer prefix must be tested first, because "about:" matches it too: "about:blank#top"
    // becomes "#top", while "about:page.htm" becomes "page.htm".
    if (URL.startsWith(QLatin1String("about:blank"), Qt::CaseInsensitive))
        URL = URL.mid(11);
    else if (URL.startsWith(QLatin1String("about:"), Qt::CaseInsensitive))
        URL = URL.mid(6);
    return URL;
}

} // namespace

// --- the link command ------------------------------------------------------------------

bool TWebBrowser::EditHyperlink(QWidget* Owner) {
    // False means that the dialog could not be shown or was cancelled, and the document is
    // untouched. True means it was accepted, even if an empty address at a bare caret then changed
    // nothing. InsHyperlinkExecute marks the message as changed on true.
    if (!CanDisplayHyperlinkDialog()) return false;
    QTextDocument* D = nullptr;
    if (!GetDOM(D)) return false;
    QTextCursor C = textCursor();
    QString Text = GetSelText();
    QString URL;
    // What the selection stands in: a link (its range), or the block of
    // text around it. A selected picture is remembered; its own element is
    // the link it carries or else the block.
    bool Picture = false, InLink = false;
    int LinkStart = -1, LinkEnd = -1;
    try {
        // QTextDocument stores a picture as a single character with an image format, so only a
        // selection of exactly one character can be a selected picture.
        Picture = C.hasSelection() && C.selectionEnd() - C.selectionStart() == 1 && [&] {
            QTextCharFormat F;
            return CharAt(D, C.selectionStart(), F) && F.isImageFormat();
        }();
        QString Href;
        if (Picture) {
            InLink = LinkAround(D, C.selectionStart(), LinkStart, LinkEnd, Href);
        } else {
            // With a selection, only its first character decides whether it stands in a link; a
            // selection that starts before a link counts as plain text. At the start of the
            // document At - 1 is -1, which CharAt refuses.
            const int At = C.hasSelection() ? C.selectionStart() : C.position();
            // At a bare caret the character before it counts first, as the
            // caret at a link's end still stands in the link.
            InLink = (!C.hasSelection() && LinkAround(D, At - 1, LinkStart, LinkEnd, Href)) ||
                     LinkAround(D, At, LinkStart, LinkEnd, Href);
            // With a bare caret inside a link the dialog gets the text of the whole link to edit,
            // not an empty field.
            if (InLink && Text.isEmpty()) {
                QTextCursor Range(D);
                Range.setPosition(LinkStart);
                Range.setPosition(LinkEnd, QTextCursor::KeepAnchor);
                Text = Range.selectedText();
            }
        }
        if (InLink) URL = DialogURL(Href);
    } catch (...) {
        // The dialog opens with what was found.
        LogCurrentException();
    }
    // Text and URL go in as suggestions and are read back as the answer. Nothing in the document
    // has been altered up to here, so cancelling needs no undo.
    if (!ExecuteHyperlinkDialog(Owner ? Owner : window(), Text, URL, true)) return false;

    const QPalette Palette = palette();
    // Groups all edits below, including those made through other cursors on the document, into a
    // single undo step. It must be matched by endEditBlock, so no branch in between may return.
    C.beginEditBlock();
    if (!URL.isEmpty()) {
        if (Picture && !InLink) {
            // The picture becomes the link.
            QTextCursor Pic(D);
            // The picture's own format is read first and extended, because setCharFormat replaces
            // the whole format and would otherwise drop the image data. Underline and link colour
            // are not set for it.
            Pic.setPosition(C.selectionStart());
            Pic.setPosition(C.selectionStart() + 1, QTextCursor::KeepAnchor);
            QTextCharFormat F;
            CharAt(D, C.selectionStart(), F);
            F.setAnchor(true);
            F.setAnchorHref(URL);
            Pic.setCharFormat(F);
        } else if (Picture) {
            // The whole surrounding link takes the new address. Text is ignored, so the picture is
            // not replaced by characters.
            Relink(D, LinkStart, LinkEnd, URL, Palette);
        } else if (InLink) {
            // The address is applied to the entire link even if only part of it is selected; the
            // text replacement below touches just the selected part, or the whole link at a bare
            // caret.
            Relink(D, LinkStart, LinkEnd, URL, Palette);
            QTextCursor Range(D);
            if (C.hasSelection()) {
                Range.setPosition(C.selectionStart());
                Range.setPosition(C.selectionEnd(), QTextCursor::KeepAnchor);
            } else {
                Range.setPosition(LinkStart);
                Range.setPosition(LinkEnd, QTextCursor::KeepAnchor);
            }
            QTextCharFormat F;
            CharAt(D, Range.selectionStart(), F);
            // Text is replaced only if it differs, since insertText gives all of it the format of
            // the first character. An unchanged text thus keeps its mixed formatting.
            if (!Text.isEmpty() && Range.selectedText() != Text)
                Range.insertText(Text, LinkFormat(F, URL, Palette));
        } else {
            // A new link over the selection or at the caret.
            QTextCharFormat F = C.charFormat();
            // insertText replaces the selection if there is one. Without a text the address itself
            // becomes the visible text.
            C.insertText(Text.isEmpty() ? URL : Text, LinkFormat(F, URL, Palette));
        }
    } else {
        if (Picture && !InLink) {
            // A picture without a link: nothing to remove.
        } else if (Picture) {
            Unlink(D, LinkStart, LinkEnd);
        } else if (InLink) {
            int Start = LinkStart, End = LinkEnd;
            QTextCursor Range(D);
            if (C.hasSelection()) {
                Range.setPosition(C.selectionStart());
                Range.setPosition(C.selectionEnd(), QTextCursor::KeepAnchor);
            } else {
                Range.setPosition(LinkStart);
                Range.setPosition(LinkEnd, QTextCursor::KeepAnchor);
            }
            // New text changes the length of the link, so its end has to move before the link is
            // taken off. For "here" at 10 to 14 replaced by "there", Old is 4 and End becomes 14 +
            // 5 - 4 = 15.
            const int Old = Range.selectionEnd() - Range.selectionStart();
            if (!Text.isEmpty() && Range.selectedText() != Text) {
                QTextCharFormat F;
                CharAt(D, Range.selectionStart(), F);
                // The inserted text still carries the old link format in F, so Unlink has to come
                // after it and not before.
                Range.insertText(Text, F);
                End += int(Text.size()) - Old;
            }
            Unlink(D, Start, End);
        } else if (C.hasSelection()) {
            // No link and no address: only the dialog's text is put in place of the selection, all
            // of it in one character format.
            C.insertText(Text, C.charFormat());
        }
        // A bare caret outside any link has no link to remove: nothing changes.
    }
    C.endEditBlock();
    return true;
}

// --- the composer's commands ---------------------------------------------------------------

void TMessageEditForm::CreateInsertCommands() {
    // InsDateTimeDialog must exist before this runs, because it is mirrored below but not created
    // here. PlaceInsertCommands uses the commands made here and so has to be called later.
    InsImage = NewInsertCommand(this, "InsImage", 136);
    InsTable = NewInsertCommand(this, "InsTable", 149);
    InsHyperlink = NewInsertCommand(this, "InsHyperlink", 137);
    InsSymbol = NewInsertCommand(this, "InsSymbol", 477);
    InsertAttachmMI = NewInsertCommand(this, "InsertAttachmMI", 6248);
    InsertAttachmMI->setProperty("ImageIndex", 45);
    connect(InsImage, &QAction::triggered, this, [this] { InsertStep([&] { InsImageExecute(); }); });
    connect(InsTable, &QAction::triggered, this, [this] { InsertStep([&] { InsTableExecute(); }); });
    connect(InsHyperlink, &QAction::triggered, this, [this] { InsertStep([&] { InsHyperlinkExecute(); }); });
    connect(InsSymbol, &QAction::triggered, this, [this] { InsertStep([&] { InsSymbolExecute(); }); });
    connect(InsertAttachmMI, &QAction::triggered, this,
            [this] { InsertStep([&] { InsertAttachmMIClick(); }); });

    // The background of an HTML page.
    BackgroundMI = new QMenu(GetLangStr(6251), this);
    BackgroundMI->setObjectName(QStringLiteral("BackgroundMI"));
    SetTag(BackgroundMI->menuAction(), -6251);
    BGPictureMI = NewInsertCommand(this, "BGPictureMI", 1331);
    BGColorMI = NewInsertCommand(this, "BGColorMI", 2002);
    BackgroundMI->addAction(BGPictureMI);
    BackgroundMI->addAction(BGColorMI);
    connect(BGPictureMI, &QAction::triggered, this, [this] { InsertStep([&] { BGPictureMIClick(); }); });
    connect(BGColorMI, &QAction::triggered, this, [this] { InsertStep([&] { BGColorMIClick(); }); });

    // The format toolbar's Insert submenu; its date and symbol entries carry
    // HelpContext 100 for the toolbar's layout.
    InsertSMI = new QMenu(GetLangStr(23), this);
    InsertSMI->setObjectName(QStringLiteral("InsertSMI"));
    SetTag(InsertSMI->menuAction(), -23);
    InsertSMI->addAction(MirrorCommand(this, InsImage, "InsImageTBI", 467));
    InsertSMI->addAction(MirrorCommand(this, InsHyperlink, "InsHyperlinkTBI", 470));
    InsertSMI->addAction(MirrorCommand(this, InsTable, "InsTableTBI", 468));
    QAction* DateItem = MirrorCommand(this, InsDateTimeDialog, "InsDateTimeDialogTBI", 476);
    QAction* SymbolItem = MirrorCommand(this, InsSymbol, "InsSymbolTBI", 477);
    for (QAction* A : {DateItem, SymbolItem}) {
        A->setProperty("HelpContext", 100);
        InsertSMI->addAction(A);
    }
    // The states are worked out when the submenu opens. The update methods set the original
    // commands, and the entries shown here follow through MirrorCommand.
    connect(InsertSMI, &QMenu::aboutToShow, this, [this] {
        InsertStep([&] {
            InsTableUpdate();
            InsHTMLUpdate();
            InsDateTimeUpdate();
        });
    });
    // InsDateTimeUpdate may have disabled the date commands for display, and a disabled action
    // does not answer its shortcut, so they are enabled again on closing.
    connect(InsertSMI, &QMenu::aboutToHide, this, [this] { EnableDateTimeKeys(); });
    if (FormatTB) {
        auto* Button = new QToolButton(FormatTB);
        Button->setObjectName(QStringLiteral("InsertTBI"));
        Button->setText(InsertSMI->title());
        Button->setToolTip(InsertSMI->title());
        Button->setMenu(InsertSMI);
        // The button has no action of its own; a click opens the submenu at once.
        Button->setPopupMode(QToolButton::InstantPopup);
        FormatTB->addWidget(Button);
    }
    // The editors' context menu offers the link command too.
    if (EditPM) {
        EditPMHyperlinkMI = MirrorCommand(this, InsHyperlink, "EditPMHyperlinkMI", 426);
        EditPM->addSeparator();
        EditPM->addAction(EditPMHyperlinkMI);
        connect(EditPM, &QMenu::aboutToShow, this, [this] { InsertStep([&] { InsHTMLUpdate(); }); });
    }
}

void TMessageEditForm::PlaceInsertCommands(QMenu* FileM, QMenu* InsertM, QMenu* FormatM) {
    if (InsertM) {
        // A copy of the entries from before any insertion. Each new command goes directly before
        // First, which keeps the order of the list; with an empty menu First is null and the
        // commands are appended.
        const QList<QAction*> Old = InsertM->actions();
        QAction* First = Old.isEmpty() ? nullptr : Old.first();
        // Attachment, picture, table, link, date and time, symbol, then the
        // entries already there.
        for (QAction* A : {InsertAttachmMI, InsImage, InsTable, InsHyperlink})
            InsertM->insertAction(First, A);
        // InsertAttachmMI takes the place of AttachAC if that headed the menu. First is not used
        // after this, so removing it does no harm to the insertions above.
        if (First == AttachAC) InsertM->removeAction(AttachAC);
        InsertM->insertAction(InsDateTimeDialog, InsSymbol);
        // The symbol command was put before the date entry and now moves behind it. If the date
        // entry stands at index 4, the symbol goes before the entry at 5, or to the end if there
        // is none. If the menu has no date entry, Qt has already appended the symbol and it stays
        // last.
        if (InsSymbol != InsertM->actions().last()) {
            InsertM->removeAction(InsSymbol);
            const QList<QAction*> Now = InsertM->actions();
            const int At = int(Now.indexOf(InsDateTimeDialog));
            InsertM->insertAction(At >= 0 && At + 1 < Now.size() ? Now.at(At + 1) : nullptr, InsSymbol);
        }
        connect(InsertM, &QMenu::aboutToShow, this, [this] {
            InsertStep([&] {
                InsTableUpdate();
                InsHTMLUpdate();
                InsDateTimeUpdate();
            });
        });
        // The date keys work wherever the caret is, whatever the menu showed.
        connect(InsertM, &QMenu::aboutToHide, this, [this] { EnableDateTimeKeys(); });
    }
    if (FileM) {
        // Print before Close, between separators.
        QAction* Before = FileCloseMI;
        const QList<QAction*> Entries = FileM->actions();
        const int At = int(Entries.indexOf(FileCloseMI));
        if (At > 0 && Entries.at(At - 1)->isSeparator()) Before = Entries.at(At - 1);
        FileM->insertAction(Before, FilePrintMI);
        FileM->insertSeparator(Before);
    }
    if (FormatM) {
        FormatM->addSeparator();
        FormatM->addMenu(BackgroundMI);
        connect(FormatM, &QMenu::aboutToShow, this, [this] { InsertStep([&] { FormatMIPopup(); }); });
    }
}

// Plain text mode hides the command; in HTML mode it stays visible but is greyed while the editor
// is absent or cannot take HTML.
void TMessageEditForm::InsTableUpdate() {
    if (!InsTable) return;
    TWebBrowser* Ed = FTextMode ? nullptr : GetHTMLEd();
    InsTable->setVisible(!FTextMode);
    InsTable->setEnabled(Ed && Ed->CanInsertHTML());
}

void TMessageEditForm::InsHTMLUpdate() {
    TWebBrowser* Ed = FTextMode ? nullptr : GetHTMLEd();
    // A single test serves all three commands: the link and symbol commands are offered exactly
    // when a picture could be inserted.
    const bool On = Ed && Ed->CanInsertImage();
    for (QAction* A : {InsImage, InsHyperlink, InsSymbol}) {
        if (!A) continue;
        A->setVisible(!FTextMode);
        A->setEnabled(On);
    }
}

void TMessageEditForm::InsTableExecute() {
    TWebBrowser* Ed = FTextMode ? nullptr : GetHTMLEd();
    if (!Ed) return;
    // The dialog opens with three rows, three columns and a width of 100 percent, and writes the
    // user's choice back into these variables.
    int Rows = 3, Cols = 3, Width = 100;
    bool Percent = true;
    if (!ExecuteTableParamDialog(this, GetLangStr(550), GetLangStr(551), Rows, Cols, Width, Percent)) return;
    if (Ed->InsertHTML(TableHTML(Rows, Cols, Width, Percent))) Changed();
}

QString TMessageEditForm::TableHTML(int Rows, int Cols, int Width, bool Percent) {
    const QString Unit = Percent ? QStringLiteral("%") : QString();
    // Whole-number division: three columns at 100 percent get 33 each, and the remainder is not
    // handed out. Cols is tested first to avoid dividing by zero.
    const int Cell = Cols > 0 ? Width / Cols : Width;
    QString Cells;
    for (int C = 0; C < Cols; ++C)
        Cells += QStringLiteral("<td width=%1%2></td>").arg(Cell).arg(Unit);
    QString Body;
    for (int R = 0; R < Rows; ++R)
        Body += QStringLiteral("<tr>") + Cells + QStringLiteral("</tr>");
    // Unit and Body are filled in by one call, so the percent signs within the finished rows are
    // not searched for placeholders.
    return QStringLiteral("<table border=1 cellspacing=0 cellpadding=2 width=%1%2>%3</table>")
        .arg(Width)
        .arg(Unit, Body);
}

QString TMessageEditForm::PictureHTML(const QString& Source, int PictureWidth, int ClientWidth) {
    // As wide as the page's 96 % or wider: shown at that width.
    const bool Wide = PictureWidth != 0 && PictureWidth >= int(ClientWidth * 0.96);
    return Wide ? QStringLiteral("<img border=\"0\" src=\"%1\" width=\"96%\" />").arg(Source.toHtmlEscaped())
                : QStringLiteral("<img border=\"0\" src=\"%1\" />").arg(Source.toHtmlEscaped());
}

// Files works both ways: its first entry is the file name suggested, and on success it holds the
// choice. True guarantees at least one file. Cancelling the single-file question leaves the list
// as it was.
bool TMessageEditForm::AskPictureFiles(bool Multiple, QStringList& Files) {
    TFileQuestion Question;
    Question.Owner = this;
    Question.Caption = GetLangStr(141);
    Question.FileName = Files.isEmpty() ? QString() : Files.first();
    Question.Filter = GetLangStr(141) +
                      QStringLiteral("|*.bmp;*.dib;*.wmf;*.art;*.ico;*.jpg;*.jpeg;*.jpe;*.jfif;*.png;*.gif|*|*");
    if (Multiple) return Dialogs().OpenFiles(Question, Files) && !Files.isEmpty();
    QString One;
    if (!Dialogs().OpenFile(Question, One) || One.isEmpty()) return false;
    Files = QStringList{One};
    return true;
}

void TMessageEditForm::InsImageExecute() {
    TWebBrowser* Ed = FTextMode ? nullptr : GetHTMLEd();
    if (!Ed) return;
    QStringList Files;
    if (!AskPictureFiles(true, Files)) return;
    bool Inserted = false;
    for (const QString& Path : Files) {
        // Files of other kinds are skipped, whatever they hold.
        if (!IsPictureFileName(Path)) continue;
        const QString URL = QUrl::fromLocalFile(Path).toString();
        // A picture that the editor does not take is passed over and the loop continues with the
        // next. Only pictures actually inserted are reported through NotePictureFile, under the
        // same address as in the body.
        if (!Ed->InsertHTML(PictureHTML(URL, NaturalPictureWidth(Path), Ed->viewport()->width()))) continue;
        Ed->NotePictureFile(URL);
        // Drops any selection and puts the caret behind it, so that the next picture follows this
        // one instead of replacing it.
        QTextCursor C = Ed->textCursor();
        C.setPosition(C.selectionEnd());
        Ed->setTextCursor(C);
        Inserted = true;
    }
    // One notification covers the whole batch, and none is sent if no picture went in.
    if (Inserted) Changed();
}

void TMessageEditForm::InsHyperlinkExecute() {
    TWebBrowser* Ed = FTextMode ? nullptr : GetHTMLEd();
    if (Ed && Ed->EditHyperlink(nullptr)) Changed();
}

void TMessageEditForm::InsertAttachmMIClick() {
    AttachmFilesFrame1->AddBtnClick();
}

void TMessageEditForm::InsDateTimeUpdate() {
    QWidget* Focus = QApplication::focusWidget();
    bool On = false;
    // The subject is a combo box with a line edit inside, and either of the two may be the widget
    // that has the focus.
    if (Focus && (Focus == SubjectCB || Focus == SubjectCB->lineEdit()))
        On = true;
    else if (FTextMode)
        On = TextEd && TextEd->hasFocus();
    else if (TWebBrowser* Ed = GetHTMLEd())
        On = Ed->hasFocus() && Ed->CanInsertHTML();
    for (QAction* A : {InsDateTime, InsDateTimeDialog})
        if (A) A->setEnabled(On);
}

// Leaves both date commands enabled regardless of focus. That is acceptable because
// InsDateTimeExecute checks the focus again and does nothing in an unsuitable place.
void TMessageEditForm::EnableDateTimeKeys() {
    for (QAction* A : {InsDateTime, InsDateTimeDialog})
        if (A) A->setEnabled(true);
}

void TMessageEditForm::InsDateTimeExecute(bool WithDialog) {
    // The target is settled before InsertDateTimeIntoControl runs, since a dialog opened there
    // would take the focus away. The conditions match those of InsDateTimeUpdate.
    QWidget* Focus = QApplication::focusWidget();
    QWidget* Target = nullptr;
    if (Focus && (Focus == SubjectCB || Focus == SubjectCB->lineEdit()))
        Target = SubjectCB;
    else if (FTextMode && TextEd && TextEd->hasFocus())
        Target = TextEd;
    else if (!FTextMode && GetHTMLEd() && GetHTMLEd()->hasFocus() && GetHTMLEd()->CanInsertHTML())
        Target = GetHTMLEd();
    // Elsewhere (a recipient field, a button) the date has no place.
    if (!Target) return;
    // The editors take the text at the caret (the HTML editor as text of
    // its own, so that markup-like characters stay characters).
    if (InsertDateTimeIntoControl(Target, WithDialog) && Target != SubjectCB) Changed();
    // For the subject the caption is refreshed instead of calling Changed here, and this happens
    // even if no date was inserted.
    if (Target == SubjectCB) UpdateCaption();
}

void TMessageEditForm::InsSymbolExecute() {
    TWebBrowser* Ed = FTextMode ? nullptr : GetHTMLEd();
    if (!Ed) return;
    // The toolbar's current font is the starting choice; SelectSymbol can replace it, and the
    // markup uses the font that comes back.
    QString FontName = FontsCB ? FontsCB->currentText() : QString();
    int Char = 0;
    if (!SelectSymbol(this, FontName, Char, false)) return;
    // The symbol is written as a decimal character reference, so a Char of 8364 becomes &#8364;,
    // the euro sign.
    if (Ed->InsertHTML(
            QStringLiteral("<font face=\"%1\">&#%2;</font>").arg(FontName.toHtmlEscaped()).arg(Char)))
        Changed();
}

void TMessageEditForm::FormatMIPopup() {
    // A plain text body has no page background, so the whole submenu is hidden.
    if (BackgroundMI) BackgroundMI->menuAction()->setVisible(!FTextMode);
}

void TMessageEditForm::BGPictureMIClick() {
    TWebBrowser* Ed = FTextMode ? nullptr : GetHTMLEd();
    if (!Ed) return;
    QStringList Files;
    const QString Current = Ed->GetBackground();
    // The dialog expects a path, so a local file address is converted; any other address is
    // suggested unchanged.
    if (!Current.isEmpty()) Files << (QUrl(Current).isLocalFile() ? QUrl(Current).toLocalFile() : Current);
    if (!AskPictureFiles(false, Files) || Files.isEmpty()) return;
    const QString URL = QUrl::fromLocalFile(Files.first()).toString();
    Ed->SetBackground(URL);
    Ed->NotePictureFile(URL);
    Changed();
}

void TMessageEditForm::BGColorMIClick() {
    TWebBrowser* Ed = FTextMode ? nullptr : GetHTMLEd();
    if (!Ed) return;
    TColor Color = Ed->BgColor();
    // A page without a colour of its own reports clNone, which is no real colour to start from, so
    // the question opens on white. Cancelling leaves the page without a colour.
    if (Color == clNone) Color = clWhite;
    qint32 Value = Color;
    if (!AskColor(Value)) return;
    Ed->SetBgColor(Value);
    Changed();
}
