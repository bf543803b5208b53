// What the composer puts into the body besides typing: the signature block
// (switched through the signature menu, put back where the placeholder
// stands), canned responses (inserted, saved from the body, managed) and
// emoji from the format toolbar's palette.
#include "mail/messages/MsgEditFrm.h"

#include "core/items/Attachment.h"
#include "core/items/Template.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/FileUtils.h"
#include "core/utils/HTMLText.h"
#include "core/utils/LangText.h"
#include "core/utils/TextHelpers.h"
#include "mail/messages/InlineImages.h"
#include "mail/messages/WebBrowser.h"
#include "mail/model/MailAccount.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/HtmlImport.h"
#include "ui/foundation/CannedRespHook.h"
#include "ui/foundation/EmojiDialog.h"
#include "ui/foundation/FontToCSS.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAction>
#include <QApplication>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

namespace {

// Marks the spot in the body where a signature block goes. InsertSignatureAtPlaceholder searches
// the text or HTML source for this exact string and replaces its first occurrence, so whatever
// writes the marker must use the same spelling.
const QString InsPlaceholder = QStringLiteral("____signature_placeholder____");
const QString InsEmojiFace = QStringLiteral("Segoe UI Emoji");
constexpr int InsEmojiColumns = 5;
constexpr int InsEmojiRows = 8;

// The negated text ID is kept as the entry's tag. The response entries built in CannedRespSMIPopup
// carry their template ID there instead, without the negation.
QAction* InsNewEntry(QObject* Owner, const char* Name, int TextID) {
    auto* A = new QAction(GetLangStr(TextID), Owner);
    A->setObjectName(QString::fromLatin1(Name));
    SetTag(A, -TextID);
    return A;
}

QMenu* InsNewMenu(QWidget* Owner, const char* Name, int TextID) {
    auto* M = new QMenu(GetLangStr(TextID), Owner);
    M->setObjectName(QString::fromLatin1(Name));
    SetTag(M->menuAction(), -TextID);
    return M;
}

// Runs a menu handler and logs whatever it throws, because an exception must not travel out of a
// slot into Qt's event loop.
template <typename F> void InsGuarded(F&& Step) {
    try {
        Step();
    } catch (...) {
        LogCurrentException();
    }
}

// The inner HTML of a document's body (the whole text when it has none).
QString InsBodyInnerHTML(const QString& HTML) {
    const qsizetype Body = HTML.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
    // The search for ">" starts at the tag itself, so attributes of the body tag are skipped too.
    // In "<body>Hi</body>" Open is 5 and Close is 8, and mid(6, 2) gives "Hi".
    const qsizetype Open = Body < 0 ? -1 : HTML.indexOf(u'>', Body);
    if (Open < 0) return HTML;
    qsizetype Close = HTML.lastIndexOf(QLatin1String("</body>"), -1, Qt::CaseInsensitive);
    // Without a closing tag Close is -1, and everything after the opening tag counts as the body.
    if (Close < Open) Close = HTML.size();
    return HTML.mid(Open + 1, Close - Open - 1);
}

// Runs of empty lines become one empty line; the blanks the HTML's own
// line breaks leave at line ends go.
QString InsCollapseEmptyLines(const QString& Text) {
    QStringList Kept;
    for (QString L : Text.split(QStringLiteral("\r\n"))) {
        while (!L.isEmpty() && L.back().isSpace()) L.chop(1);
        // An empty line is dropped at the very start and after another empty one. "a ", "", "",
        // "b", "" becomes "a", "", "b", "" here, and the loop below removes the last empty entry.
        if (L.isEmpty() && (Kept.isEmpty() || Kept.last().isEmpty())) continue;
        Kept << L;
    }
    while (!Kept.isEmpty() && Kept.last().isEmpty()) Kept.removeLast();
    return Kept.join(QStringLiteral("\r\n"));
}

// The palette of the emoji submenu: custom-drawn cells, a click inserts the
// cell's emoji and closes the menu.
class TInsEmojiPalette : public QWidget {
public:
    TInsEmojiPalette(TMessageEditForm* Form, QWidget* Parent) : QWidget(Parent), FForm(Form) {
        setObjectName(QStringLiteral("EmojiTP"));
        // Without tracking, Qt reports moves only while a button is held, and the hot cell would
        // not follow the pointer.
        setMouseTracking(true);
        const int Cell = FForm->EmojiTPCalcImageSize();
        setFixedSize(Cell * InsEmojiColumns, Cell * InsEmojiRows);
    }
    // Maps a point to a cell index counted row by row, or -1 outside the grid. With 30-pixel cells
    // the point (65, 35) is column 2, row 1, so index 1 * 5 + 2 = 7.
    int CellAt(QPoint At) const {
        const int Cell = FForm->EmojiTPCalcImageSize();
        // The size check prevents a division by zero. Negative coordinates need their own test
        // because integer division rounds towards zero: -5 / 30 is 0 and would pass for the first
        // column or row.
        if (Cell <= 0 || At.x() < 0 || At.y() < 0) return -1;
        const int C = At.x() / Cell, R = At.y() / Cell;
        if (C >= InsEmojiColumns || R >= InsEmojiRows) return -1;
        return R * InsEmojiColumns + C;
    }
    // The inverse of CellAt: with 30-pixel cells index 7 gives the square whose corner is at (60,
    // 30).
    QRect CellRect(int Index) const {
        const int Cell = FForm->EmojiTPCalcImageSize();
        return {(Index % InsEmojiColumns) * Cell, (Index / InsEmojiColumns) * Cell, Cell, Cell};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter P(this);
        for (int I = 0; I < InsEmojiColumns * InsEmojiRows; ++I) {
            const QRect R = CellRect(I);
            // The highlight is filled before the emoji is drawn, otherwise it would cover the
            // picture.
            if (I == FHot) P.fillRect(R, palette().highlight().color().lighter(170));
            FForm->EmojiTPDrawCellImage(P, R, I);
        }
    }
    void mouseMoveEvent(QMouseEvent* Event) override {
        const int Hot = CellAt(Event->position().toPoint());
        // Repaints only when the pointer enters another cell, not on each pixel it moves.
        if (Hot != FHot) {
            FHot = Hot;
            update();
        }
    }
    void leaveEvent(QEvent*) override {
        FHot = -1;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* Event) override {
        const int Index = CellAt(Event->position().toPoint());
        if (Index < 0) return;
        // Closes each menu found up the parent chain before the insertion, which runs the event
        // loop for a moment and should not find the palette still open.
        for (QWidget* W = parentWidget(); W; W = W->parentWidget())
            if (auto* Menu = qobject_cast<QMenu*>(W)) Menu->close();
        FForm->EmojiTPCellClick(Index);
    }

private:
    TMessageEditForm* FForm;
    // Index of the cell under the pointer, -1 for none; paintEvent then highlights nothing.
    int FHot = -1;
};

} // namespace

void TMessageEditForm::CreateInsertionCommands() {
    // The signature button's menu.
    SignatureTSMI = InsNewMenu(this, "SignatureTSMI", 6426);
    SignDefTMI = InsNewEntry(SignatureTSMI, "SignDefTMI", 6429);
    // The entries' data share one number range: real signatures use their index from 0 upwards, so
    // the two fixed entries take negative values. SignDefTMIClick copies the number into
    // FSigIndex, and -2 is what InsertSignatureAtPlaceholder tests for.
    SignDefTMI->setData(-1);
    SigNoneTMI = InsNewEntry(SignatureTSMI, "SigNoneTMI", 899);
    SigNoneTMI->setData(-2);
    // SignatureTSMIPopup finds its way by position: these two entries must stay first, and the
    // separator and the manage entry last. A fixed entry added between them would be deleted at
    // the next popup.
    for (QAction* A : {SignDefTMI, SigNoneTMI}) {
        A->setVisible(false);
        SignatureTSMI->addAction(A);
        connect(A, &QAction::triggered, this, [this, A] { SignDefTMIClick(A); });
    }
    SignatureTSMI->addSeparator();
    SigManageTMI = InsNewEntry(SignatureTSMI, "SigManageTMI", 6226);
    SignatureTSMI->addAction(SigManageTMI);
    connect(SigManageTMI, &QAction::triggered, this, [this] { InsGuarded([&] { SigManageTMIClick(); }); });
    // The signature names are filled in each time the menu opens, so they follow the identity that
    // is current then.
    connect(SignatureTSMI, &QMenu::aboutToShow, this, [this] { InsGuarded([&] { SignatureTSMIPopup(); }); });

    // The canned responses' submenu; the toolbar button opens the same menu.
    CannedRespSMI = InsNewMenu(this, "CannedRespSMI", 6224);
    // The separator must come first and exactly two entries after it, since CannedRespSMIPopup
    // clears the menu down to its last three actions and inserts before the separator.
    CannedRespSMI->addSeparator();
    SaveAsResponse = InsNewEntry(this, "SaveAsResponse", 6225);
    ManageCannedResponses = InsNewEntry(this, "ManageCannedResponses", 6226);
    CannedRespSMI->addAction(SaveAsResponse);
    CannedRespSMI->addAction(ManageCannedResponses);
    connect(SaveAsResponse, &QAction::triggered, this, [this] { InsGuarded([&] { SaveAsResponseExecute(); }); });
    connect(ManageCannedResponses, &QAction::triggered, this,
            [this] { InsGuarded([&] { ManageCannedResponsesExecute(); }); });
    connect(CannedRespSMI, &QMenu::aboutToShow, this, [this] { InsGuarded([&] { CannedRespSMIPopup(); }); });
    CannedRespTBI = new QAction(CannedRespSMI->title(), this);
    CannedRespTBI->setObjectName(QStringLiteral("CannedRespTBI"));
    CannedRespTBI->setToolTip(CannedRespSMI->title());
    SetTag(CannedRespTBI, -6224);
    CannedRespTBI->setMenu(CannedRespSMI);

    // The emoji palette on the format toolbar, disabled until the HTML
    // editor has the focus and the pictures are loaded.
    EmojiSMI = InsNewMenu(this, "EmojiSMI", 546);
    auto* Palette = new QWidgetAction(EmojiSMI);
    EmojiTP = new TInsEmojiPalette(this, EmojiSMI);
    Palette->setDefaultWidget(EmojiTP);
    EmojiSMI->addAction(Palette);
    EmojiSMI->menuAction()->setEnabled(false);
    if (FormatTB) {
        FormatTB->addAction(EmojiSMI->menuAction());
        // The toolbar makes its own button for the action. InstantPopup opens the palette on a
        // plain press, without a delay or a separate arrow.
        if (auto* Button = qobject_cast<QToolButton*>(FormatTB->widgetForAction(EmojiSMI->menuAction())))
            Button->setPopupMode(QToolButton::InstantPopup);
    }
    UpdateEmojiMenu();
}

// --- signatures ----------------------------------------------------------------------------

void TMessageEditForm::InsertSignatureAtPlaceholder() {
    // "No signature" chosen in the menu leaves no block at all, whatever
    // the identity's default would be.
    const bool WithSig = FSigIndex != -2 && HasSignature();
    if (FTextMode) {
        QString Text = GetPlainText();
        const qsizetype At = Text.indexOf(InsPlaceholder);
        if (At >= 0) {
            if (WithSig) {
                QString Sig;
                BuildSignature(Sig);
                // All line ends are first reduced to a bare line feed and then widened to CR LF,
                // so that an existing CR LF does not turn into CR CR LF.
                Sig.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
                Sig.replace(u'\n', QStringLiteral("\r\n"));
                Text.replace(At, InsPlaceholder.size(), Sig);
                SetPlainText(Text);
                // Between its checkpoints, so that the next switch finds it.
                RestoreSignatureMarks(int(At), int(At + Sig.size()));
            } else {
                // Without a signature the placeholder still has to go; when there is a quote, one
                // line break remains in its place.
                Text.replace(At, InsPlaceholder.size(), FQuoteBegin.isEmpty() ? QString() : QStringLiteral("\r\n"));
                SetPlainText(Text);
            }
        }
        // Reached also when no placeholder was found, so an editor whose painting was switched off
        // for the change is shown again in either case.
        TextEd->setUpdatesEnabled(true);
        TextEd->viewport()->update();
        return;
    }
    if (!FHTMLEd) return;
    QString HTML = FHTMLEd->Source();
    const qsizetype At = HTML.indexOf(InsPlaceholder);
    if (At >= 0) {
        QString Sig;
        if (WithSig) BuildSignature(Sig);
        else if (!FQuoteBegin.isEmpty()) Sig = QStringLiteral("<br>");
        HTML.replace(At, InsPlaceholder.size(), Sig);
        FHTMLEd->SetSource(HTML);
    }
    FHTMLEd->setUpdatesEnabled(true);
    FHTMLEd->viewport()->update();
    // SetSource replaces the whole document, so the caret is put back afterwards. -1 means no
    // position is remembered; resetting it keeps a later call from using an old one.
    if (FSigCaret >= 0) FHTMLEd->SetSelStart(FSigCaret);
    FSigCaret = -1;
}

void TMessageEditForm::SignatureTSMIPopup() {
    const QList<QAction*> Entries = SignatureTSMI->actions();
    // Entries is a snapshot, so deleting an action does not shift the indexes still to come. With
    // three signatures the menu has seven actions, and those at 2, 3 and 4 are deleted.
    for (qsizetype I = 2; I < Entries.size() - 2; ++I) delete Entries[I];
    SigManageTMI->setVisible(HasSignaturesDialog());
    TMailIdentity* Id = CurrentIdentity();
    if (!Id) return;
    // With the old names gone, index 2 is the separator again. Inserting each name before it keeps
    // them in the identity's order.
    QAction* Separator = SignatureTSMI->actions().value(2);
    for (int I = 0; I < Id->SignatureCount(); ++I) {
        auto* A = new QAction(Id->GetSignatureName(I), SignatureTSMI);
        A->setData(I);
        A->setCheckable(true);
        // A negative FSigIndex matches no entry, so none of the names is checked then.
        A->setChecked(I == FSigIndex);
        SignatureTSMI->insertAction(Separator, A);
        connect(A, &QAction::triggered, this, [this, A] { SignDefTMIClick(A); });
    }
}

void TMessageEditForm::SignDefTMIClick(QAction* Sender) {
    if (!Sender) return;
    // Must be set before the block is rebuilt, because InsertSignatureAtPlaceholder reads it to
    // decide whether a signature goes in.
    FSigIndex = Sender->data().toInt();
    // Also after a failed removal a signature block (or its line break)
    // takes the placeholder's place.
    struct TPutBack {
        TMessageEditForm* F;
        // Runs when SignDefTMIClick returns, thus after RemoveSignature and Changed. The catch is
        // needed because an exception leaving a destructor ends the program.
        ~TPutBack() {
            try {
                F->InsertSignatureAtPlaceholder();
            } catch (...) {
                LogCurrentException();
            }
        }
    } Back{this};
    try {
        RemoveSignature();
    } catch (...) {
        LogCurrentException();
    }
    Changed();
}

void TMessageEditForm::SigManageTMIClick() {
    if (TMailIdentity* Id = CurrentIdentity()) ShowSignaturesDialog(this, *Id);
}

// --- canned responses ----------------------------------------------------------------------

void TMessageEditForm::CannedRespSMIPopup() {
    // The last three entries stay: separator, Save as response, Manage.
    while (CannedRespSMI->actions().size() > 3) delete CannedRespSMI->actions().first();
    const bool Dialog = HasCannedRespDialog();
    SaveAsResponse->setVisible(Dialog);
    ManageCannedResponses->setVisible(Dialog);
    TTemplateList Responses(ComposerDB());
    Responses.Load(ttCannedResponse);
    // Only the three fixed entries are left here, so the first one is the separator, and inserting
    // before it keeps the list's order.
    QAction* First = CannedRespSMI->actions().first();
    for (qsizetype I = 0; I < Responses.Count(); ++I) {
        const TTemplate* T = Responses.Get(I);
        auto* A = new QAction(T->Name(), CannedRespSMI);
        // The ID is copied for the lambda below: T belongs to the local list, which is gone by the
        // time the entry is clicked.
        const qint32 ID = T->idTemplate();
        SetTag(A, ID);
        // Zero means the response has no shortcut.
        if (T->CannedResponseShortcut()) {
            A->setShortcut(ShortCutToKeySequence(T->CannedResponseShortcut()));
            A->setShortcutContext(Qt::WindowShortcut);
            // The window holds it too, so the shortcut works without the menu.
            addAction(A);
        }
        CannedRespSMI->insertAction(First, A);
        connect(A, &QAction::triggered, this, [this, ID] {
            try {
                InsertCannedResponse(ID);
            } catch (...) {
                LogCurrentException();
            }
        });
    }
}

// Rebuilds the menu without showing it. The shortcuts belong to the menu's actions, so without
// this a new or changed one would not work until the menu was next opened.
void TMessageEditForm::UpdateCannedShortcuts() {
    CannedRespSMIPopup();
}

void TMessageEditForm::InsertCannedResponse(qint32 idTemplate) {
    TTemplateList Responses(ComposerDB());
    Responses.Load(ttCannedResponse);
    // The list is loaded afresh, so a response deleted since the menu was built is not found and
    // nothing is inserted.
    const TTemplate* T = Responses.FindTemplate(idTemplate);
    if (!T) return;
    const QString HTML = T->Text().join(QStringLiteral("\r\n"));
    if (FTextMode) {
        const QString Text = InsCollapseEmptyLines(HTMLToPlainText(HTML));
        TextEd->SetNextUndoName(T->Name());
        TextEd->BeginUndoGroup(rvutInsert);
        QTextCursor C = TextEd->textCursor();
        C.beginEditBlock();
        // Taken before the selection is removed; afterwards the cursor stands at this same
        // position. With the caret after "Hello " in "Hello world", Start is not the paragraph's
        // start, so a break goes in first, and "world" then moves to a paragraph after the
        // response.
        const int Start = C.selectionStart();
        if (C.hasSelection()) C.removeSelectedText();
        // On lines of its own: a paragraph break before it unless the
        // selection starts a paragraph, another after it unless it ends one.
        if (Start != C.document()->findBlock(Start).position()) C.insertBlock();
        QString Plain = Text;
        // insertText starts a new paragraph at each line feed, so the line ends are reduced to
        // that one character.
        Plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        C.insertText(Plain);
        if (!C.atBlockEnd()) C.insertBlock();
        C.endEditBlock();
        // C is a copy of the editor's cursor; the visible caret moves only when it is set back.
        TextEd->setTextCursor(C);
        TextEd->EndUndoGroup();
        TextEd->ensureCursorVisible();
        Changed();
        return;
    }
    TWebBrowser* Ed = GetHTMLEd();
    if (!Ed) return;
    // The response's pictures, unless an attachment with the same content
    // id is there already (no content id matches no content id).
    if (TAttachmentList* Own = GetAttachmentList()) {
        TAttachmentList Pictures(ComposerDB(), T->idTemplate());
        Pictures.Load(true);
        bool Added = false;
        for (qsizetype I = 0; I < Pictures.Count(); ++I) {
            const QString CID = Pictures.Get(I)->CID;
            bool Present = false;
            // Own grows during the outer loop, so a second picture with the same content id also
            // counts as present and is added only once.
            for (qsizetype J = 0; J < Own->Count() && !Present; ++J) Present = Own->Get(J)->CID == CID;
            if (Present) continue;
            Own->AddNew()->Assign(*Pictures.Get(I), true);
            Added = true;
        }
        if (Added) AttachmFilesFrame1->UpdateAttachments();
    }
    QString Fragment = HTML;
    while (!Fragment.isEmpty() && Fragment.back().isSpace()) Fragment.chop(1);
    Ed->InsertHTML(Fragment);
    Ed->ensureCursorVisible();
    Changed();
}

void TMessageEditForm::SaveAsResponseExecute() {
    QString HTML;
    if (FTextMode) {
        // Plain text carries no font, so the saved response is wrapped in a DIV with the default
        // mail font's size and family.
        HTML = QStringLiteral("<DIV style=\"COLOR:black;FONT-SIZE:") + QString::number(Settings::MailDefFont::Size.Get()) +
               QStringLiteral("pt;FONT-FAMILY:") + CSSFontFamily(Settings::MailDefFont::Name.Get()) +
               QStringLiteral("\">") + NormalizeHTMLViaMSHTML(GetPlainText()) + QStringLiteral("</DIV>");
    } else {
        TWebBrowser* Ed = GetHTMLEd();
        if (!Ed) return;
        // The inline pictures are brought up to date first, and the source is read only once the
        // editor is no longer busy.
        if (TAttachmentList* Own = GetAttachmentList()) UpdateInlineImages(Ed, *Own, false, FUserPictureFiles);
        while (Ed->Busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        HTML = InsBodyInnerHTML(Ed->Source());
    }
    ShowCannedRespDialog(this, HTML, GetAttachmentList());
    // The dialog may have added, renamed or re-keyed responses.
    UpdateCannedShortcuts();
}

void TMessageEditForm::ManageCannedResponsesExecute() {
    ShowCannedRespDialog(this, QString());
    UpdateCannedShortcuts();
}

// --- emoji ---------------------------------------------------------------------------------

std::function<bool()>& TMessageEditForm::EmojiFontHook() {
    // A colour emoji family of the font database stands in for the face
    // the stored HTML names.
    static std::function<bool()> Hook = [] {
        // Asked on every caret move: the font list is read once.
        static const bool Installed = [] {
            for (const QString& Family : QFontDatabase::families())
                if (Family.contains(QLatin1String("Emoji"), Qt::CaseInsensitive)) return true;
            return false;
        }();
        return Installed;
    };
    // Returned by reference, so a caller can replace the check. UpdateEmojiMenu treats an empty
    // function like a missing font and hides the menu.
    return Hook;
}

void TMessageEditForm::UpdateEmojiMenu() {
    if (!EmojiSMI) return;
    const bool Font = EmojiFontHook() && EmojiFontHook()();
    EmojiSMI->menuAction()->setVisible(Font);
    // The palette inserts HTML, so it stays disabled in text mode, while the HTML editor lacks the
    // focus, and until the pictures are loaded.
    EmojiSMI->menuAction()->setEnabled(!FTextMode && HTMLEdFocused() && TEmojiDialog::Loaded());
}

int TMessageEditForm::EmojiTPCalcImageSize() const {
    return ScaleByDPI(30);
}

void TMessageEditForm::EmojiTPDrawCellImage(QPainter& Painter, const QRect& Cell, int Index) const {
    // The picture is smaller than its cell and centred in it: unscaled, 20 in 30 pixels leaves a
    // margin of (30 - 20) / 2 = 5 on each side.
    const int Side = ScaleByDPI(20);
    const QRect Square(Cell.x() + (Cell.width() - Side) / 2, Cell.y() + (Cell.height() - Side) / 2, Side, Side);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setRenderHint(QPainter::SmoothPixmapTransform);
    TEmojiDialog::DrawEmoji(Painter, Square, Index);
}

QString TMessageEditForm::EmojiCellHTML(const QString& Name) {
    // The code point is the hexadecimal part after the first "_".
    const qsizetype Sep = Name.indexOf(u'_');
    if (Sep < 0) return {};
    QByteArray Digits = Name.mid(Sep + 1).toLatin1();
    if (Digits.isEmpty()) return {};
    // A leading zero makes the digit count even without changing the value. For a name ending in
    // "_1F600" the digits become "01F600", the code 128512, and the result holds "&#128512;".
    if (Digits.size() % 2) Digits.prepend('0');
    const qint32 Code = HexDigitsToInt(Digits);
    // An unusable code gives an empty string, as a name without "_" does, and EmojiTPCellClick
    // then inserts nothing.
    if (Code <= 0) return {};
    return QStringLiteral("<font face=\"") + InsEmojiFace + QStringLiteral("\">&#") + QString::number(Code) +
           QStringLiteral(";</font>");
}

void TMessageEditForm::EmojiTPCellClick(int Index) {
    if (FShowing) return;
    TWebBrowser* Ed = GetHTMLEd();
    if (!Ed) return;
    const QString HTML = EmojiCellHTML(TEmojiDialog::Name(Index));
    if (HTML.isEmpty()) return;
    // Read before the insertion, because the emoji brings its own font face and the font box may
    // follow the caret into it.
    const QString Remembered = FontsCB ? FontsCB->currentFont().family() : QString();
    Ed->InsertHTML(HTML);
    // Lets pending events run first, so that updates caused by the insertion do not come after the
    // font is restored below and undo it.
    QCoreApplication::processEvents();
    // Typing goes on in the font before the emoji.
    if (FontsCB && !Remembered.isEmpty()) {
        FontsCB->setCurrentFont(QFont(Remembered));
        FontsCBChange();
    }
}
