// The composer's File commands (new message, save, close, print), the
// auto-save timer, the priority submenu and box, and the saved-subjects
// manager over the subject box.
#include "mail/messages/MsgEditFrm.h"

#include "core/utils/DesktopServices.h"
#include "core/items/ItemOperations.h"
#include "core/settings/ActionLog.h"
#include "core/utils/LangText.h"
#include "core/utils/MailHeaders.h"
#include "mail/messages/ManageSubjDlg.h"
#include "mail/messages/WebBrowser.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailHeaderText.h"
#include "mail/window/TagsFr.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTextDocument>

namespace {

// Runs one step and logs whatever it throws. The steps here start from Qt callbacks such as
// signals and painting, through which an exception must not travel; whatever the step did before
// it threw stays done.
template <typename F> void FileStep(F&& Step) {
    try {
        Step();
    } catch (...) {
        LogCurrentException();
    }
}

// The priority box's entries: the priority picture and the caption.
class TPriorityDelegate : public QStyledItemDelegate {
public:
    TPriorityDelegate(TMessageEditForm* Form, QObject* Parent) : QStyledItemDelegate(Parent), FForm(Form) {}
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override {
        // An entry under the mouse is drawn like the selected one.
        const bool Selected = Option.state & (QStyle::State_Selected | QStyle::State_MouseOver);
        FileStep([&] { FForm->PriorityCBDrawItem(*Painter, Option.rect, Index.row(), Selected); });
    }
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize S = QStyledItemDelegate::sizeHint(Option, Index);
        // The width stays the base delegate's; only the height gets a floor of 15 scaled pixels,
        // so a small font cannot make the rows lower than that.
        S.setHeight(qMax(S.height(), ScaleByDPI(15)));
        return S;
    }

private:
    TMessageEditForm* FForm;
};

// The to-do priority whose picture an entry of the box shows.
constexpr int EntryPriorities[5] = {3, 2, 0, -1, -2};

// The inside of a document's body element; the text itself when it has none.
QString BodyInner(const QString& HTML) {
    static const QRegularExpression Open(QStringLiteral("<body[^>]*>"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch M = Open.match(HTML);
    if (!M.hasMatch()) return HTML;
    const qsizetype Start = M.capturedEnd();
    // Searched from the end, so an earlier closing tag quoted in the text does not cut the body
    // short.
    const qsizetype End = HTML.lastIndexOf(QLatin1String("</body>"), -1, Qt::CaseInsensitive);
    // For "<body>Hi</body>" Start is 6 and End is 8, which gives "Hi". With no closing tag End is
    // -1, and the length -1 makes mid() take everything up to the end.
    return HTML.mid(Start, End > Start ? End - Start : -1);
}

} // namespace

// --- new, save, close, auto-save ----------------------------------------------------------

void TMessageEditForm::FileNewMIClick() {
    // The new message starts with this composer's account, or with id 0 when it has none.
    MessageEditor::OpenMessageEditor(FAccount ? FAccount->GetidAccount() : 0, FidAccNot, 0, 0, rtNone,
                                     QString());
}

void TMessageEditForm::FileSaveMIClick() {
    // Stored as a draft.
    SaveMessage(false, true, false, false);
}

void TMessageEditForm::FileCloseMIClick() {
    // The close question asks whether to keep the changes.
    close();
}

void TMessageEditForm::AutoSaveTimerTimer() {
    // Nothing is stored while the window is still being set up or shown, nor when there is no
    // change to keep. Otherwise the call differs from FileSaveMIClick only in its last argument.
    if (FSettingUp || FShowing || !FModified) return;
    SaveMessage(false, true, false, true);
}

// --- print ----------------------------------------------------------------------------------

std::function<void(QWidget*, QTextDocument&)>& TMessageEditForm::PrintDocumentHook() {
    // One hook for the whole process, made at the first call and returned by reference: assigning
    // to it replaces the printing of every composer. A cancelled dialog prints nothing.
    static std::function<void(QWidget*, QTextDocument&)> Hook = [](QWidget* Owner, QTextDocument& Document) {
        QPrinter Printer(QPrinter::HighResolution);
        QPrintDialog Dialog(&Printer, Owner);
        if (Dialog.exec() != QDialog::Accepted) return;
        // A document laid out on pages of its own prints no page numbers:
        // the page header and footer stay blank.
        Document.setPageSize(Printer.pageLayout().paintRectPixels(96).size());
        // The page size is in pixels at 96 dpi, so a printable area of 7.5 by 10 inches gives
        // pages of 720 by 960; print() scales them to the printer's resolution.
        Document.print(&Printer);
    };
    return Hook;
}

// Builds the page from what the window's fields hold now, not from the stored message, so unsaved
// edits are printed too.
QString TMessageEditForm::PrintHTML() {
    QString Body;
    if (FTextMode) {
        // The text as text: its characters escaped, its lines as breaks.
        Body = GetPlainText().toHtmlEscaped();
        // The pairs go first: replacing the bare line feeds before them would leave a stray
        // carriage return at each break. Escaping has to come earlier still, or these tags would
        // be printed as text.
        Body.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
        Body.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    } else if (TWebBrowser* Ed = GetHTMLEd()) {
        // The source is read only once the editor has finished its work. Events are handled while
        // waiting, so other handlers of this window can run before the loop ends.
        while (Ed->Busy())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Reading the source clears the editor's change mark: printing is no
        // change and no save.
        const bool Modified = Ed->GetModified();
        // Only the inside is taken, as the result gets html and body tags of its own at the end.
        Body = BodyInner(Ed->Source());
        if (Modified) Ed->SetModified(true);
    }
    // CcLine brings its own line break, so without any Cc address the date follows the To line
    // directly and no empty line is left.
    const TEMailAddressList Cc = ParseEMailAddressList(CcTF->Tags());
    QString CcLine;
    if (!Cc.isEmpty())
        CcLine = GetLangStr(6006).toHtmlEscaped() + QStringLiteral(": ") + AddressListToHTML(Cc) +
                 QStringLiteral("<br>");
    // The sender as one address; a text that gives none is shown as text.
    const QString FromText = FromCB->currentText();
    const TEMailAddressList From = ParseEMailAddressList(FromText);
    // Two addresses, or a name without an address, fail this test and are printed as they were
    // typed, escaped.
    const QString FromHTML = From.size() == 1 && !From.first().Address.isEmpty() ? AddressToHTML(From.first())
                                                                                 : FromText.toHtmlEscaped();
    // All nine values go into a single arg() call, which fills the places in one pass: a subject
    // containing "%1" stays as it is, where chained calls would replace it. The date is the time
    // of printing.
    const QString Header =
        QStringLiteral("%1: %2<br>%3: %4<br>%5%6: %7<br>%8: %9<br><br>")
            .arg(GetLangStr(6001).toHtmlEscaped(), FromHTML, GetLangStr(6002).toHtmlEscaped(),
                 AddressListToHTML(ParseEMailAddressList(ToTF->Tags())), CcLine,
                 GetLangStr(2505).toHtmlEscaped(),
                 QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat).toHtmlEscaped(),
                 GetLangStr(1902).toHtmlEscaped(), SubjectCB->currentText().toHtmlEscaped());
    return QStringLiteral("<html><body>") + Header + Body + QStringLiteral("</body></html>");
}

void TMessageEditForm::FilePrintMIClick() {
    // The document lives only for this call, so a replaced hook must finish with it before
    // returning.
    QTextDocument Document;
    Document.setHtml(PrintHTML());
    PrintDocumentHook()(this, Document);
}

// --- priority -------------------------------------------------------------------------------

void TMessageEditForm::PriorityMIPopup() {
    // The entries are built once, at the first opening; the check marks below are set at each
    // opening, since the box may have changed in between.
    if (!FPriorityMenuFilled) {
        FPriorityMenuFilled = true;
        FillPriorityMenu(
            PriorityMI, [this](QAction* Item) { FileStep([&] { PriorityMIClick(Item); }); }, true, nullptr);
        // A message knows five priorities: +1 and -3 of the seven go.
        QList<QAction*> Entries = PriorityMI->actions();
        // Both actions are picked before either is removed, so removing one cannot shift the
        // other's index. Entries 0, 1, 3, 4 and 5 remain, in the order of EntryPriorities.
        if (Entries.size() == 7) {
            for (QAction* Gone : {Entries.at(6), Entries.at(2)}) {
                PriorityMI->removeAction(Gone);
                Gone->deleteLater();
            }
        }
        // The entries read as the box does.
        Entries = PriorityMI->actions();
        for (int I = 0; I < Entries.size() && I < PriorityCB->count(); ++I)
            Entries[I]->setText(PriorityCB->itemText(I));
    }
    const QList<QAction*> Entries = PriorityMI->actions();
    // Menu and box are matched by position alone, so both must keep the same order. A box without
    // a current entry (-1) leaves all unchecked.
    for (int I = 0; I < Entries.size(); ++I)
        Entries[I]->setChecked(I == PriorityCB->currentIndex());
}

void TMessageEditForm::PriorityMIClick(QAction* Item) {
    // An action that is not in the menu gives -1 and changes nothing.
    const int Entry = int(PriorityMI->actions().indexOf(Item));
    if (Entry < 0) return;
    PriorityCB->setCurrentIndex(Entry);
    // Setting the index from code does not emit activated(), so PriorityCBChange does not run and
    // the change is reported here.
    Changed();
}

void TMessageEditForm::PriorityCBChange() {
    Changed();
}

void TMessageEditForm::PriorityCBDrawItem(QPainter& Painter, const QRect& Rect, int Index, bool Selected) {
    const QPalette& Pal = PriorityCB->palette();
    Painter.save();
    Painter.fillRect(Rect, Selected ? Pal.highlight() : Pal.base());
    int Left = Rect.left() + ScaleByDPI(2);
    // Keeps the index inside EntryPriorities; other rows get their text without a picture.
    if (Index >= 0 && Index < 5) {
        if (TImageList* Table = MainImageList(TMainImageList::TableIL)) {
            const int Image = PriorityImageIndex(EntryPriorities[Index]);
            if (Image >= 0) {
                const QPixmap P = Table->Pixmap(Image);
                // The size in layout units, not raw pixels, keeps a high-resolution picture
                // centred: 16 high in a row of 20, it starts 2 below the top.
                const QSize S = P.deviceIndependentSize().toSize();
                Painter.drawPixmap(Left, Rect.top() + (Rect.height() - S.height()) / 2, P);
                Left += S.width();
            }
        }
    }
    Painter.setPen(Selected ? Pal.color(QPalette::HighlightedText) : Pal.color(QPalette::Text));
    Painter.setFont(QApplication::font("QAbstractItemView"));
    // In a row from 0 to 99 with a picture 16 wide and a scaled margin of 2, Left is 18, so the
    // text starts at 20 and is 79 wide.
    const QRect TextRect(Left + 2, Rect.top(), Rect.right() - Left - 2, Rect.height());
    Painter.drawText(TextRect, Qt::AlignLeft | Qt::AlignVCenter, PriorityCB->itemText(Index));
    Painter.restore();
}

void TMessageEditForm::CreateFileCommands() {
    FilePrintMI = new QAction(GetLangStr(177), this);
    FilePrintMI->setObjectName(QStringLiteral("FilePrintMI"));
    SetTag(FilePrintMI, -177);
    FilePrintMI->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    FilePrintMI->setShortcutContext(Qt::WindowShortcut);
    // The shortcut works only once the action belongs to a widget of the window; adding it here
    // makes that so without any menu.
    addAction(FilePrintMI);
    connect(FilePrintMI, &QAction::triggered, this, [this] { FileStep([&] { FilePrintMIClick(); }); });
    PrintTBI = new QAction(GetLangStr(3501), this);
    PrintTBI->setObjectName(QStringLiteral("PrintTBI"));
    SetTag(PrintTBI, -3501);
    addAction(PrintTBI);
    // Goes through the other action, so both commands share one guarded path to printing.
    connect(PrintTBI, &QAction::triggered, FilePrintMI, &QAction::trigger);
    PriorityCB->setItemDelegate(new TPriorityDelegate(this, PriorityCB));
    // activated() comes only from the user's choice, so filling the box or setting it from code
    // does not mark the message as changed.
    connect(PriorityCB, qOverload<int>(&QComboBox::activated), this,
            [this] { FileStep([&] { PriorityCBChange(); }); });
}

// --- saved subjects -------------------------------------------------------------------------

bool TMessageEditForm::ManageSubjects() {
    // Blocks until the dialog is closed; any way out other than accepting it returns false.
    TManageSubjectsDialog Dialog(this);
    return Dialog.exec() == QDialog::Accepted;
}
