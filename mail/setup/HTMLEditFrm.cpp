/*
 * An editor for an HTML mail fragment: a format toolbar above a browser control, with the edit
 * menu, pictures, symbols and emoji. The constructor builds and wires the controls, Init connects
 * the host's attachment list and the change callbacks, SetText loads a fragment, and Text reads it
 * back after ImagePass has brought new pictures into that list. Done must run before the host
 * frees the list. Three flags tell the user's actions from the frame's own: FShowing while
 * controls are being filled, FSettingText while a fragment is loaded, and FMouseDown while the
 * left button is held.
 */
#include "mail/setup/HTMLEditFrm.h"

#include "core/items/Attachment.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/Clipboard.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "mail/messages/InlineImages.h"
#include "mail/messages/WebBrowser.h"
#include "mail/window/AttachmentRegistry.h"
#include "mail/window/MailHTML.h"
#include "modules/editor/dialogs/RVInsertSymbolFrm.h"
#include "ui/foundation/EmojiDialog.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/SystemColors.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

const QString HEEmojiFace = QStringLiteral("Segoe UI Emoji");
constexpr int HEPastePlainCommand = 708;

// Returns a reference to the one stored function, so the setter can replace it. It starts empty,
// and EmojiFontInstalled then asks the font database.
std::function<bool()>& HEEmojiFontHook() {
    static std::function<bool()> Hook;
    return Hook;
}

// The installed colour emoji family, empty for none.
QString HEInstalledEmojiFamily() {
    // The first match in database order wins. A name matches by containing "Color Emoji" or by
    // being the emoji face itself, in either case regardless of letter case.
    for (const QString& Family : QFontDatabase::families())
        if (Family.contains(QLatin1String("Color Emoji"), Qt::CaseInsensitive) ||
            Family.compare(HEEmojiFace, Qt::CaseInsensitive) == 0)
            return Family;
    return {};
}

QString HEText(int ID, const char* Fallback) {
    const QString S = GetLangStr(ID);
    return S.isEmpty() ? QString::fromUtf8(Fallback) : S;
}

// Makes an action with its text from the language table, or the English fallback when the table
// gives an empty one. The negated text id is kept as the tag, so id 450 gives -450.
QAction* HENewAction(QObject* Owner, const char* Name, int TextID, const char* Fallback,
                   const QKeySequence& Key = {}) {
    auto* A = new QAction(HEText(TextID, Fallback), Owner);
    A->setObjectName(QString::fromLatin1(Name));
    SetTag(A, -TextID);
    if (!Key.isEmpty()) {
        A->setShortcut(Key);
        // The key works only while the focus is in a widget that holds the action or in one of its
        // children, so equal keys elsewhere in the window do not clash.
        A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    return A;
}

// The emoji palette: 5 columns × 8 rows of 30 px cells, glyphs 20 px.
class TEmojiPalette : public QWidget {
public:
    TEmojiPalette(THTMLEditFrame* Frame, QWidget* Parent) : QWidget(Parent), FFrame(Frame) {
        setObjectName(QStringLiteral("EmojiTP"));
        setFixedSize(Cols * Cell(), Rows * Cell());
        // Without tracking, move events come only while a button is held, and the hot cell would
        // not follow the mouse.
        setMouseTracking(true);
    }
    static constexpr int Cols = 5, Rows = 8;
    static int Cell() { return ScaleByDPI(30); }
    // Cells count row by row. With 30 px cells the point (65, 40) is column 2, row 1, so index 5 *
    // 1 + 2 = 7. A cell beyond the number of emoji gives -1.
    int IndexAt(QPoint P) const {
        const int C = P.x() / Cell(), R = P.y() / Cell();
        if (C < 0 || C >= Cols || R < 0 || R >= Rows) return -1;
        const int I = Cols * R + C;
        return I < TEmojiDialog::Count() ? I : -1;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter P(this);
        P.fillRect(rect(), palette().base());
        const int Glyph = ScaleByDPI(20);
        for (int R = 0; R < Rows; ++R)
            for (int C = 0; C < Cols; ++C) {
                const QRect CellRect(C * Cell(), R * Cell(), Cell(), Cell());
                if (Cols * R + C == FHot) P.fillRect(CellRect, palette().highlight());
                // The glyph is centred in its cell: with a 30 px cell and a 20 px glyph it starts
                // 5 px in from the left and the top.
                const QRect G(CellRect.left() + (Cell() - Glyph) / 2, CellRect.top() + (Cell() - Glyph) / 2, Glyph,
                              Glyph);
                TEmojiDialog::DrawEmoji(P, G, Cols * R + C);
            }
    }
    void mouseMoveEvent(QMouseEvent* E) override {
        const int I = IndexAt(E->position().toPoint());
        // Repaints only when the mouse enters another cell, not at each move inside one.
        if (I != FHot) {
            FHot = I;
            update();
        }
    }
    void mouseReleaseEvent(QMouseEvent* E) override {
        const int I = IndexAt(E->position().toPoint());
        if (I < 0) return;
        // A widget inside a menu does not close it by itself. The menu is closed before the
        // insertion, and this works only as long as the palette's parent is the menu.
        if (auto* Menu = qobject_cast<QMenu*>(parentWidget())) Menu->close();
        FFrame->EmojiCellClick(I);
    }

private:
    THTMLEditFrame* FFrame;
    // Index of the highlighted cell, -1 for none.
    int FHot = -1;
};

// The default mail font ([MailDefFont]).
QString HEDefaultFontName() {
    const QString Name = Settings::MailDefFont::Name.Get();
    return Name.isEmpty() ? QStringLiteral("Arial") : Name;
}
int HEDefaultFontSize() {
    // A size of zero or below counts as not set and gives 12 points.
    return Settings::MailDefFont::Size.Get() > 0 ? Settings::MailDefFont::Size.Get() : 12;
}
bool HEBusy(const TWebBrowser* Browser) {
    return Browser->Busy();
}

} // namespace

// A hook, when set, decides alone; the font database is then not asked.
bool EmojiFontInstalled() {
    if (HEEmojiFontHook()) return HEEmojiFontHook()();
    return !HEInstalledEmojiFamily().isEmpty();
}

// An empty Hook takes the override away again.
void SetEmojiFontInstalledHook(std::function<bool()> Hook) {
    HEEmojiFontHook() = std::move(Hook);
}

QString EmojiInsertHTML(const QString& Name) {
    // The code point goes out as a decimal reference: U+1F600 becomes &#128512;. The face is the
    // fixed name and not the family installed here, since the text is read on other machines.
    return QStringLiteral("<font face=\"%1\">&#%2;</font>").arg(HEEmojiFace).arg(quint32(TEmojiDialog::CodePointOfName(Name)));
}

// The dialog behind InsertSymbolClick, kept in a replaceable function. It gets the font and the
// character by reference, and a false result means that nothing is to be inserted.
std::function<bool(QWidget*, QString&, int&)>& THTMLEditFrame::SymbolDialogHook() {
    static std::function<bool(QWidget*, QString&, int&)> Hook = [](QWidget* Owner, QString& FontName, int& Char) {
        return SelectSymbol(Owner, FontName, Char, false);
    };
    return Hook;
}

THTMLEditFrame::THTMLEditFrame(QWidget* Owner) : QWidget(Owner) {
    setObjectName(QStringLiteral("HTMLEditFrame"));
    // Taken from the palette once. Init returns to this colour, and the placeholder and the colour
    // menu use it as the default.
    FDefTextColor = FromQColor(palette().color(QPalette::WindowText));
    FLastFontColor = FDefTextColor;
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);

    FormatTB = new QToolBar(this);
    FormatTB->setObjectName(QStringLiteral("FormatTB"));
    FormatTB->setIconSize(QSize(ScaleByDPI(16), ScaleByDPI(16)));
    FormatTB->setToolButtonStyle(Qt::ToolButtonTextOnly);
    Layout->addWidget(FormatTB);

    FontsCB = new QComboBox(FormatTB);
    FontsCB->setObjectName(QStringLiteral("FontsCB"));
    FontsCB->setFixedWidth(ScaleByDPI(129));
    FontsCB->setMaxVisibleItems(10);
    FontsCB->view()->setMaximumWidth(ScaleByDPI(125));
    FormatTB->addWidget(FontsCB);
    FontSizeCB = new QComboBox(FormatTB);
    FontSizeCB->setObjectName(QStringLiteral("FontSizeCB"));
    FontSizeCB->setFixedWidth(ScaleByDPI(36));
    FontSizeCB->view()->setMinimumWidth(ScaleByDPI(32));
    // The position in this list is what counts: entry 0 stands for HTML size 1 and entry 6 for
    // size 7. Adding or moving an entry would break the conversions in HTMLEdDisplayChanged and
    // FontSizeCBChange.
    for (const char* S : {"8", "10", "12", "14", "18", "24", "36"}) FontSizeCB->addItem(QString::fromLatin1(S));
    FormatTB->addWidget(FontSizeCB);

    BoldA = HENewAction(this, "BoldA", 450, "Bold", QKeySequence(Qt::CTRL | Qt::Key_B));
    ItalicA = HENewAction(this, "ItalicA", 451, "Italic", QKeySequence(Qt::CTRL | Qt::Key_I));
    UnderlineA = HENewAction(this, "UnderlineA", 452, "Underline", QKeySequence(Qt::CTRL | Qt::Key_U));
    LeftA = HENewAction(this, "LeftA", 459, "Align left");
    CenterA = HENewAction(this, "CenterA", 460, "Center");
    RightA = HENewAction(this, "RightA", 461, "Align right");
    for (QAction* A : {BoldA, ItalicA, UnderlineA, LeftA, CenterA, RightA}) {
        A->setCheckable(true);
        FormatTB->addAction(A);
    }

    FontColorMI = new QToolButton(FormatTB);
    FontColorMI->setObjectName(QStringLiteral("FontColorMI"));
    FontColorMI->setToolTip(HEText(455, "Text color"));
    SetTag(FontColorMI, -455);
    // The button has two parts: the face applies the last colour again, the arrow opens the colour
    // menu.
    FontColorMI->setPopupMode(QToolButton::MenuButtonPopup);
    FontColorPM = new QMenu(FontColorMI);
    FontColorPM->setObjectName(QStringLiteral("FontColorPM"));
    FontColorMI->setMenu(FontColorPM);
    FormatTB->addWidget(FontColorMI);

    InsertImageA = HENewAction(this, "InsertImageA", 467, "Insert picture...");
    InsertHyperlinkA = HENewAction(this, "InsertHyperlinkA", 470, "Insert hyperlink");
    InsertSymbolA = HENewAction(this, "InsertSymbolA", 477, "Insert symbol");
    for (QAction* A : {InsertImageA, InsertHyperlinkA, InsertSymbolA}) FormatTB->addAction(A);

    EmojiSMI = new QToolButton(FormatTB);
    EmojiSMI->setObjectName(QStringLiteral("EmojiSMI"));
    EmojiSMI->setText(QString::fromUcs4(U"\U0001F600", 1));
    EmojiSMI->setToolTip(HEText(546, "Emoji"));
    SetTag(EmojiSMI, -546);
    EmojiSMI->setPopupMode(QToolButton::InstantPopup);
    auto* EmojiMenu = new QMenu(EmojiSMI);
    EmojiMenu->setObjectName(QStringLiteral("EmojiPM"));
    EmojiTP = new TEmojiPalette(this, EmojiMenu);
    auto* PaletteAction = new QWidgetAction(EmojiMenu);
    PaletteAction->setDefaultWidget(EmojiTP);
    EmojiMenu->addAction(PaletteAction);
    EmojiSMI->setMenu(EmojiMenu);
    // A widget in a toolbar is shown and hidden through the action that addWidget returns, so that
    // action is kept for UpdateEmojiButton.
    EmojiA = FormatTB->addWidget(EmojiSMI);

    HTMLEd = new TWebBrowser(this);
    HTMLEd->setObjectName(QStringLiteral("HTMLEd"));
    HTMLEd->setContextMenuPolicy(Qt::CustomContextMenu);
    // Mouse events go to the viewport and not to the control around it, so the filter has to sit
    // there.
    HTMLEd->viewport()->installEventFilter(this);
    Layout->addWidget(HTMLEd, 1);

    EditPM = new QMenu(this);
    EditPM->setObjectName(QStringLiteral("EditPM"));
    UndoA = HENewAction(this, "UndoA", 111, "Undo", QKeySequence(Qt::CTRL | Qt::Key_Z));
    RedoA = HENewAction(this, "RedoA", 112, "Redo", QKeySequence(Qt::CTRL | Qt::Key_Y));
    CutA = HENewAction(this, "CutA", 113, "Cut", QKeySequence(Qt::CTRL | Qt::Key_X));
    CopyA = HENewAction(this, "CopyA", 114, "Copy", QKeySequence(Qt::CTRL | Qt::Key_C));
    PasteA = HENewAction(this, "PasteA", 115, "Paste", QKeySequence(Qt::CTRL | Qt::Key_V));
    PastePlainA = HENewAction(this, "PastePlainA", 444, "Paste as plain text");
    SelectAllA = HENewAction(this, "SelectAllA", 116, "Select all", QKeySequence(Qt::CTRL | Qt::Key_A));
    EditPM->addActions({UndoA, RedoA});
    EditPM->addSeparator();
    EditPM->addActions({CutA, CopyA, PasteA, PastePlainA});
    EditPM->addSeparator();
    EditPM->addAction(SelectAllA);
    // The shortcuts act while the editor has the focus.
    for (QAction* A : {BoldA, ItalicA, UnderlineA, UndoA, RedoA, CutA, CopyA, PasteA, PastePlainA, SelectAllA})
        HTMLEd->addAction(A);
    connect(HTMLEd, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        // The enabled states depend on focus, selection and clipboard, which can change without a
        // call to UpdateActions, so they are refreshed just before the menu shows.
        UpdateActions();
        EditPM->popup(HTMLEd->mapToGlobal(P));
    });

    connect(BoldA, &QAction::triggered, this, [this] { HTMLEd->ToggleBold(); UpdateActions(); });
    connect(ItalicA, &QAction::triggered, this, [this] { HTMLEd->ToggleItalic(); UpdateActions(); });
    connect(UnderlineA, &QAction::triggered, this, [this] { HTMLEd->ToggleUnderline(); UpdateActions(); });
    connect(LeftA, &QAction::triggered, this, [this] { HTMLEd->SetJustify(JustifyLeft); UpdateActions(); });
    connect(CenterA, &QAction::triggered, this, [this] { HTMLEd->SetJustify(JustifyCenter); UpdateActions(); });
    connect(RightA, &QAction::triggered, this, [this] { HTMLEd->SetJustify(JustifyRight); UpdateActions(); });
    connect(FontColorMI, &QToolButton::clicked, this, [this] { ApplyFontColor(FLastFontColor); });
    connect(FontColorPM, &QMenu::aboutToShow, this, [this] { FontColorDropDown(); });
    connect(InsertImageA, &QAction::triggered, this, [this] { HTMLEd->PictureDialog(); });
    connect(InsertHyperlinkA, &QAction::triggered, this, [this] { HTMLEd->HyperlinkDialog(); });
    connect(InsertSymbolA, &QAction::triggered, this, [this] { InsertSymbolClick(); });
    connect(UndoA, &QAction::triggered, this, [this] { HTMLEd->Undo(); });
    connect(RedoA, &QAction::triggered, this, [this] { HTMLEd->Redo(); });
    connect(CutA, &QAction::triggered, this, [this] { CutCopy(true); });
    connect(CopyA, &QAction::triggered, this, [this] { CutCopy(false); });
    connect(PasteA, &QAction::triggered, this, [this] { PasteClick(); });
    connect(PastePlainA, &QAction::triggered, this, [this] { PastePlainClick(); });
    connect(SelectAllA, &QAction::triggered, this, [this] { HTMLEd->SelectAll(); });
    // The activated signal comes when the user picks an entry, even the current one again, and not
    // when code sets the index.
    connect(FontsCB, &QComboBox::activated, this, [this] { FontsCBChange(); });
    connect(FontSizeCB, &QComboBox::activated, this, [this] { FontSizeCBChange(); });
    // Collects the paths the control reports for picture files; ImagePass hands them to
    // UpdateInlineImages.
    HTMLEd->OnPictureFile = [this](const QString& Path) { FUserFiles.insert(Path); };
    FontColorMI->setIcon(FontColorIcon());

    // Recipients read "Segoe UI Emoji"; here it is drawn by the installed family.
    const QString Family = HEInstalledEmojiFamily();
    // A substitution holds for the whole application, not just for this editor. It is not needed
    // when the installed family has the very name that is written into the mail.
    if (!Family.isEmpty() && Family != HEEmojiFace) QFont::insertSubstitution(HEEmojiFace, Family);
}

THTMLEditFrame::~THTMLEditFrame() {
    // Does nothing if the host has already called Done, because the list pointer is then null.
    // Otherwise the list must still exist at this point.
    Done();
}

void THTMLEditFrame::UpdateEmojiButton() {
    // Without an emoji font the button is hidden; with one it is visible but stays disabled until
    // the emoji are loaded.
    EmojiA->setVisible(EmojiFontInstalled());
    EmojiSMI->setEnabled(TEmojiDialog::Loaded());
    EmojiTP->update();
}

void THTMLEditFrame::Init(TAttachmentList* Attachments) {
    UpdateEmojiButton();
    // The callback is set before loading starts, so that the end of a quick load is not missed.
    TEmojiDialog::SetOnLoaded(this, [this] { UpdateEmojiButton(); });
    TEmojiDialog::LoadEmoji();

    {
        FShowing = true;
        const QString Current = FontsCB->currentText();
        FontsCB->clear();
        FontsCB->addItems(QFontDatabase::families());
        // The font chosen before is looked up again by name. If it is gone, findText gives -1 and
        // the box stays without a choice.
        FontsCB->setCurrentIndex(FontsCB->findText(Current));
        FShowing = false;
    }
    FLastFontColor = FDefTextColor;
    FontColorMI->setIcon(FontColorIcon());
    FAttachments = Attachments;
    // The paths belong to one editing session and must not carry over to the next list.
    FUserFiles.clear();

    HTMLEd->FForcedBWColors = true;
    HTMLEd->SetBrowseMode(false);
    HTMLEd->OnDisplayChanged = [this] { HTMLEdDisplayChanged(); };
    HTMLEd->OnChange = [this] { HTMLEdChange(); };
    // Read at each Init and not once in the constructor, so the action takes the key that is
    // configured at that time.
    PastePlainA->setShortcut(ShortCutToKeySequence(GetShortCut(HEPastePlainCommand, true)));
    PastePlainA->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    UpdateActions();
}

void THTMLEditFrame::Done() {
    if (FAttachments) UnregisterAttachmentList(FAttachments);
    // The host may free the list now; Init hands the next one.
    FAttachments = nullptr;
}

// Handles events until the control is idle. User input, timers and other slots can run meanwhile,
// so a caller must expect that the state of the frame has changed when this returns.
void THTMLEditFrame::WaitNotBusy() {
    while (HTMLEd->Busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QString THTMLEditFrame::PlaceholderHTML() const {
    const QString Name = HEDefaultFontName();
    const int Size = HEDefaultFontSize();
    // The character 8203 is U+200B, a zero-width space. It gives the styled block something to
    // hold the default font while nothing shows, and IsEmpty and HTMLEdChange leave it out of
    // account.
    return QStringLiteral("<DIV style=\"COLOR:%1;FONT-SIZE:%2pt;FONT-FAMILY:'%3'\">&#8203;</DIV>")
        .arg(ColorToHTMLColor(ToQColor(FDefTextColor)))
        .arg(Size)
        .arg(Name);
}

void THTMLEditFrame::SetText(const QString& Value) {
    FShowing = true;
    // While this is set, HTMLEdChange does not pass a change on to FOnChange, so loading a
    // fragment is not told to the host as an edit.
    FSettingText = true;
    if (FAttachments) {
        // Load is called only for a list without entries, so attachments the host has already put
        // in are kept as they are.
        if (FAttachments->Count() == 0) FAttachments->Load(false);
        RegisterAttachmentList(FAttachments);
    }
    QTextDocument* D = nullptr;
    WaitNotBusy();
    // An empty fragment is replaced by the placeholder, so that typing starts in the default font
    // and colour.
    if (HTMLEd->GetDOM(D)) HTMLEd->SetSource(Value.isEmpty() ? PlaceholderHTML() : Value);
    HTMLEd->SetModified(false);
    HTMLEd->viewport()->update();
    // The control tells no change for a write of its own; the next event is the user's.
    FSettingText = false;
    FShowing = false;
    UpdateActions();
}

void THTMLEditFrame::ImagePass() {
    if (!FAttachments) return;
    // The pass runs on a stand-in list that knows the content ids only, so
    // it can neither drop nor delete an attachment of the host's list (one
    // list can serve several fragments); new pictures are then moved over.
    TAttachmentList Scratch(FAttachments->DB(), FAttachments->idParent());
    // Only the pictures this fragment shows: the others are no business of the pass.
    const QString Shown = HTMLEd->HasDocument() ? HTMLEd->document()->toHtml() : QString();
    // Example: the host's list holds pictures a and b, and the fragment shows only a. Scratch then
    // starts with a; if the pass adds c, only c is moved over, and b is never touched.
    for (qsizetype i = 0; i < FAttachments->Count(); ++i) {
        if (FAttachments->Get(i)->CID.isEmpty() || !Shown.contains(FAttachments->Get(i)->CID, Qt::CaseInsensitive))
            continue;
        TAttachment* A = Scratch.AddNew();
        A->CID = FAttachments->Get(i)->CID;
        A->SetFileName(FAttachments->Get(i)->FileName());
    }
    UpdateInlineImages(HTMLEd, Scratch, false, FUserFiles);
    for (qsizetype i = 0; i < Scratch.Count(); ++i) {
        TAttachment* S = Scratch.Get(i);
        bool Present = false;
        // The content id decides: an entry whose id the host's list already has is not added a
        // second time.
        for (qsizetype j = 0; j < FAttachments->Count() && !Present; ++j) Present = FAttachments->Get(j)->CID == S->CID;
        if (Present) continue;
        TAttachment* A = FAttachments->AddNew();
        A->Assign(*S, false);
        // Set after Assign, so the new entry belongs to the parent of the host's list and not to
        // the one copied from Scratch.
        A->idParent = FAttachments->idParent();
    }
    WaitNotBusy();
}

QString THTMLEditFrame::Text() {
    // Reading the text is not free of side effects: the pass can add attachments to the host's
    // list and let events run. It comes first because the source must be read after the pictures
    // are settled.
    ImagePass();
    QTextDocument* D = nullptr;
    if (!HTMLEd->GetDOM(D)) return {};
    return MailBodyInnerHTML(HTMLEd->Source()).trimmed();
}

bool THTMLEditFrame::IsEmpty() {
    // The same pass as in Text, with the same effects on the list, so this is more than a plain
    // query.
    ImagePass();
    QTextDocument* D = nullptr;
    if (!HTMLEd->GetDOM(D) || !D) return true;
    for (QTextBlock B = D->begin(); B.isValid(); B = B.next())
        for (auto It = B.begin(); !It.atEnd(); ++It)
            if (It.fragment().charFormat().isImageFormat()) return false;
    // A zero-width space is no visible text.
    return D->toPlainText().remove(QChar(0x200B)).trimmed().isEmpty();
}

void THTMLEditFrame::HTMLEdChange() {
    QTextDocument* D = HTMLEd->document();
    // A fragment the user emptied and starts again: a short single block
    // whose characters carry no font of their own gets the default font.
    const QString Plain = D->toPlainText();
    // Nothing is left but zero-width spaces, as after the user has deleted all or in the untouched
    // placeholder.
    if (D->blockCount() == 1 && QString(Plain).remove(QChar(0x200B)).isEmpty()) {
        // Emptied: what is typed next starts in the default font.
        QTextCharFormat Default;
        Default.setFontFamilies(QStringList{HEDefaultFontName()});
        Default.setFontPointSize(HEDefaultFontSize());
        // The format is set only if the families differ, so repeated changes in an empty editor do
        // not set it again and again, and never while the control is busy.
        if (!HEBusy(HTMLEd) && HTMLEd->currentCharFormat().fontFamilies() != Default.fontFamilies())
            HTMLEd->setCurrentCharFormat(Default);
    } else if (D->blockCount() == 1 && Plain.size() < 20) {
        // Bare means that no fragment is a picture or has its own family or point size. A typed
        // "Hi" without a font is bare; the same text with only a size set is not, and is left
        // alone.
        bool Bare = true;
        for (auto It = D->firstBlock().begin(); !It.atEnd() && Bare; ++It) {
            const QTextCharFormat F = It.fragment().charFormat();
            Bare = !F.isImageFormat() && !F.hasProperty(QTextFormat::FontFamilies) &&
                   !F.hasProperty(QTextFormat::FontPointSize);
        }
        if (Bare) {
            QTextCharFormat Default;
            Default.setFontFamilies(QStringList{HEDefaultFontName()});
            Default.setFontPointSize(HEDefaultFontSize());
            QTextCursor All(D);
            All.select(QTextCursor::Document);
            // Merging sets family and size and leaves bold, colour and the rest. Afterwards the
            // fragments have a font of their own, so the next change finds them no longer bare.
            All.mergeCharFormat(Default);
            All.mergeBlockCharFormat(Default);
            // The typing format is separate from the text already there; without this the next
            // characters could fall back to the old font.
            QTextCharFormat Typing = HTMLEd->currentCharFormat();
            Typing.merge(Default);
            HTMLEd->setCurrentCharFormat(Typing);
        }
    }
    if (!FSettingText && FOnChange) FOnChange();
    FSettingText = false;
}

void THTMLEditFrame::HTMLEdDisplayChanged() {
    // During a drag the toolbar would change with each move. The button release in eventFilter
    // clears the flag and calls this again.
    if (FMouseDown) return;
    FShowing = true;
    const QString Name = HTMLEd->GetFontName();
    // A font missing from the list gives index -1, an empty box, which FontsCBChange ignores.
    FontsCB->setCurrentIndex(FontsCB->findText(Name));
    const int Size = HTMLEd->GetFontHTMLSize();
    // HTML size 3 selects entry 2, "12". A value outside 1 to 7 clears the choice.
    FontSizeCB->setCurrentIndex(Size >= 1 && Size <= 7 ? Size - 1 : -1);
    FontsCB->setEnabled(HTMLEd->CanSetFontName());
    FontSizeCB->setEnabled(HTMLEd->CanSetFontHTMLSize());
    FShowing = false;
    UpdateActions();
}

void THTMLEditFrame::UpdateActions() {
    BoldA->setEnabled(HTMLEd->CanToggleBold());
    BoldA->setChecked(HTMLEd->GetBold());
    ItalicA->setEnabled(HTMLEd->CanToggleItalic());
    ItalicA->setChecked(HTMLEd->GetItalic());
    UnderlineA->setEnabled(HTMLEd->CanToggleUnderline());
    UnderlineA->setChecked(HTMLEd->GetUnderline());
    const TJustify J = HTMLEd->GetJustify();
    LeftA->setEnabled(HTMLEd->CanJustifyLeft());
    LeftA->setChecked(J == JustifyLeft);
    CenterA->setEnabled(HTMLEd->CanJustifyCenter());
    CenterA->setChecked(J == JustifyCenter);
    RightA->setEnabled(HTMLEd->CanJustifyRight());
    RightA->setChecked(J == JustifyRight);
    InsertImageA->setEnabled(HTMLEd->CanDisplayPictureDialog());
    InsertHyperlinkA->setEnabled(HTMLEd->CanInsertHTML());
    InsertSymbolA->setEnabled(HTMLEd->CanInsertHTML());
    // The edit commands need the focus in the editor; with the focus in a toolbar box, for
    // example, they are disabled even if the control could carry them out.
    const bool Focus = HTMLEd->hasFocus();
    UndoA->setEnabled(Focus && HTMLEd->CanUndo());
    RedoA->setEnabled(Focus && HTMLEd->CanRedo());
    CutA->setEnabled(Focus && HTMLEd->CanCut());
    CopyA->setEnabled(Focus && HTMLEd->CanCopy());
    PasteA->setEnabled(Focus && HTMLEd->CanPaste());
    // Follows PasteA, so it has to come after the line that sets that one.
    PastePlainA->setEnabled(PasteA->isEnabled());
    SelectAllA->setEnabled(Focus && HTMLEd->CanSelectAll());
}

void THTMLEditFrame::FontsCBChange() {
    if (FShowing || FontsCB->currentText().isEmpty()) return;
    // Faces inside the selection would outrank the new one.
    QTextCursor C = HTMLEd->textCursor();
    if (C.hasSelection()) {
        const int Start = C.selectionStart(), End = C.selectionEnd();
        for (QTextBlock B = HTMLEd->document()->findBlock(Start); B.isValid() && B.position() <= End; B = B.next())
            for (auto It = B.begin(); !It.atEnd(); ++It) {
                const QTextFragment F = It.fragment();
                // Only the part of the fragment inside the selection is changed. With a selection
                // from 3 to 10, a fragment at 5 with length 3 gives 5 to 8; one that lies outside
                // gives From >= To and is passed over.
                const int From = std::max(Start, F.position()), To = std::min(End, F.position() + F.length());
                if (From >= To) continue;
                QTextCursor Part(HTMLEd->document());
                Part.setPosition(From);
                Part.setPosition(To, QTextCursor::KeepAnchor);
                QTextCharFormat Format = F.charFormat();
                // A family can be stored under either property, so both are cleared. The rest of
                // the format is written back unchanged.
                Format.clearProperty(QTextFormat::FontFamilies);
                Format.clearProperty(QTextFormat::FontFamily);
                Part.setCharFormat(Format);
            }
    }
    HTMLEd->SetFontName(FontsCB->currentText());
}

void THTMLEditFrame::FontSizeCBChange() {
    if (FShowing || FontSizeCB->currentIndex() < 0) return;
    // The reverse of the step in HTMLEdDisplayChanged: entry 0, "8", becomes size 1 and entry 6,
    // "36", size 7.
    HTMLEd->SetFontHTMLSize(quint8(FontSizeCB->currentIndex() + 1));
}

QIcon THTMLEditFrame::FontColorIcon() const {
    const int W = ScaleByDPI(16), H = ScaleByDPI(16);
    QPixmap Face(W, H + ScaleByDPI(4));
    Face.fill(Qt::transparent);
    QPainter P(&Face);
    QFont F = font();
    F.setBold(true);
    F.setPixelSize(ScaleByDPI(12));
    P.setFont(F);
    P.setPen(palette().color(QPalette::ButtonText));
    P.drawText(QRect(0, 0, W, ScaleByDPI(14)), Qt::AlignCenter, QStringLiteral("A"));
    // At normal scale the picture is 16 by 20 px. The letter takes the top 14 rows, and the bar is
    // 12 px wide and 5 px high from x 2, y 14.
    const QRect Bar(ScaleByDPI(2), ScaleByDPI(14), W - 2 * ScaleByDPI(2), Face.height() - ScaleByDPI(14) - 1);
    // With no colour chosen or the button disabled, the bar is only a grey outline.
    if (!FontColorMI || !FontColorMI->isEnabled() || FLastFontColor == clNone) {
        P.setPen(QColor(0xA0, 0xA0, 0xA0));
        P.drawRect(Bar.adjusted(0, 0, -1, -1));
    } else {
        P.fillRect(Bar, ToQColor(FLastFontColor));
    }
    return QIcon(Face);
}

void THTMLEditFrame::ApplyFontColor(TColor Color) {
    // Stored first, because FontColorIcon draws its bar from this field.
    FLastFontColor = Color;
    FontColorMI->setIcon(FontColorIcon());
    HTMLEd->SetForeColor(Color);
}

void THTMLEditFrame::FontColorDropDown() {
    // The menu is filled anew at each opening, as the current colour may differ; without clearing,
    // the entries would pile up.
    FontColorPM->clear();
    FillColorMenu(
        FontColorPM,
        [this](QAction* Item) {
            const int Tag = TagOf(Item);
            // Tag -1 marks the entry that opens the colour dialog; with other entries the tag is
            // the colour value itself. Cancelling the dialog changes neither the text nor the last
            // colour.
            if (Tag == -1) {
                TColor Color = FLastFontColor;
                if (ExecuteColorDialog(this, Color)) ApplyFontColor(Color);
                return;
            }
            ApplyFontColor(TColor(Tag));
        },
        FDefTextColor, HTMLEd->GetForeColor(), QString());
}

void THTMLEditFrame::CutCopy(bool Cut) {
    // The pictures are settled before the clipboard is written, so even a plain copy can add
    // attachments to the host's list.
    ImagePass();
    if (Cut)
        HTMLEd->CutToClipboard();
    else
        HTMLEd->CopyToClipboard();
}

void THTMLEditFrame::PasteClick() {
    // Picture files become inline pictures (told through OnPictureFile),
    // clipboard HTML is inserted as HTML, anything else as the control pastes it.
    HTMLEd->PasteFromClipboard();
}

void THTMLEditFrame::PastePlainClick() {
    // Takes only the text of the clipboard, so fonts, colours and pictures from the source do not
    // come along.
    HTMLEd->SetSelText(GetClipboardText());
}

void THTMLEditFrame::InsertSymbolClick() {
    QString Font = FontsCB->currentText();
    int Char = 0;
    auto& Hook = SymbolDialogHook();
    // An empty hook, a cancelled dialog or a character of 0 or below inserts nothing.
    if (!Hook || !Hook(this, Font, Char) || Char <= 0) return;
    // The font name is escaped because it stands inside a quoted attribute. The character goes out
    // as a decimal reference, 945 as &#945;.
    HTMLEd->InsertHTML(QStringLiteral("<font face=\"%1\">&#%2;</font>").arg(Font.toHtmlEscaped()).arg(Char));
}

void THTMLEditFrame::EmojiCellClick(int Index) {
    if (FShowing) return;
    const QString Name = TEmojiDialog::Name(Index);
    // An index without a name, or a name without a code point, is dropped; it would otherwise
    // insert the reference &#0;.
    if (Name.isEmpty() || TEmojiDialog::CodePointOfName(Name) == 0) return;
    HTMLEd->InsertHTML(EmojiInsertHTML(Name));
}

bool THTMLEditFrame::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == HTMLEd->viewport()) {
        if (Event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton)
            FMouseDown = true;
        else if (Event->type() == QEvent::MouseButtonRelease &&
                 static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
            FMouseDown = false;
            // Catches up on the updates that were held back while the button was down.
            HTMLEdDisplayChanged();
        }
    }
    // The events are only watched here and not consumed, so the editor still handles the clicks
    // itself.
    return QWidget::eventFilter(Watched, Event);
}
