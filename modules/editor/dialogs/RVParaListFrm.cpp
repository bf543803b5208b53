/*
 * Edits one list definition level by level. The first entry of rvs.ListStyles is the working copy:
 * SetListStyle loads it, the control handlers write into the level chosen in lstLevels, and
 * GetListStyle hands it back. FillLevel carries data the other way, from the level to the
 * controls, with FUpdating set so that the handlers do not store what was just shown. Edits end in
 * UpdatePreview, which rebuilds the sample text from the working copy. The six bullet slots lie
 * outside the dialog and are shared by its instances, so a changed slot is still there the next
 * time.
 */
#include "modules/editor/dialogs/RVParaListFrm.h"
#include "ui/foundation/DialogService.h"

#include "core/platform/FormatText.h"
#include "core/platform/richtext/RVContent.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/editor/dialogs/RVAControlPanel.h"
#include "modules/editor/dialogs/RVInsertSymbolFrm.h"
#include "modules/editor/dialogs/RVSpinEdit.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
constexpr char16_t RVParaListMiddleDot = 0xB7;

// Both text fields start with the same character. Unicode is not set here, and it decides which of
// the two is used later.
std::array<TBulletCharacter, 6> RVParaListInitialSlots() {
    struct TInit {
        const char* Font;
        int Charset;
        char16_t Char;
    };
    static const TInit Init[6] = {{"Symbol", 2, 0xB7}, {"Courier New", 0, u'o'}, {"Wingdings", 2, 0xA7},
                                  {"Wingdings", 2, u'q'}, {"Wingdings", 2, u'v'}, {"Wingdings", 2, 0xFC}};
    std::array<TBulletCharacter, 6> Slots;
    for (int i = 0; i < 6; ++i) {
        Slots[size_t(i)].Font.Name = QString::fromLatin1(Init[i].Font);
        Slots[size_t(i)].Font.Charset = Init[i].Charset;
        Slots[size_t(i)].Font.SizeHalfPoints = 24;
        Slots[size_t(i)].Text = QString(QChar(Init[i].Char));
        Slots[size_t(i)].TextW = Slots[size_t(i)].Text;
    }
    return Slots;
}

// Reads the same five font fields that RVParaListSetFont writes. A field added to one must be
// added to the other, or a trip through the font dialog loses it.
TRVListFont RVParaListFontOf(const TRVListLevel& L) {
    TRVListFont F;
    F.Name = L.FontName;
    F.SizeHalfPoints = L.FontSizeHalfPoints;
    F.Style = L.FontStyle;
    F.Color = L.FontColor;
    F.Charset = L.FontCharset;
    return F;
}

void RVParaListSetFont(TRVListLevel& L, const TRVListFont& F) {
    L.FontName = F.Name;
    L.FontSizeHalfPoints = F.SizeHalfPoints;
    L.FontStyle = F.Style;
    L.FontColor = F.Color;
    L.FontCharset = F.Charset;
}

// A marker font as Qt draws it; the Windows symbol fonts are missing here,
// so their codes are shown as the Unicode characters that look like them.
QFont RVParaListQFont(const TRVListFont& F, double PointSize) {
    QFont Q;
    // Symbol fonts and an empty name keep Qt's default family; the caller supplies matching
    // Unicode characters for the former.
    if (!RVIsSymbolFont(F.Name) && !F.Name.isEmpty()) Q.setFamily(F.Name);
    Q.setPointSizeF(PointSize);
    Q.setBold(F.Style & rvfsBold);
    Q.setItalic(F.Style & rvfsItalic);
    return Q;
}

bool RVParaListIsBullet(int Type) { return Type == rvlstBullet || Type == rvlstUnicodeBullet; }

// Gives the position in cmbNumbers, so the numbers must match the cases in cmbNumbersClick. Both
// bullet types share entry 0. A type without an entry gives -1, which leaves the box without a
// choice.
int RVParaListEntryOfType(int Type) {
    switch (Type) {
    case rvlstBullet:
    case rvlstUnicodeBullet: return 0;
    case rvlstDecimal: return 1;
    case rvlstUpperRoman: return 2;
    case rvlstLowerRoman: return 3;
    case rvlstUpperAlpha: return 4;
    case rvlstLowerAlpha: return 5;
    default: return -1;
    }
}

// Halves go to the even neighbour in the default rounding mode: 12.5 becomes 12 and 13.5 becomes
// 14.
int RVParaListRound(double V) { return int(std::nearbyint(V)); }
} // namespace

// The slots are built on first use and live until the program ends. The reference gives direct
// access, so a write through it is seen by every later dialog until ResetBulletCharacters.
std::array<TBulletCharacter, 6>& BulletCharacters() {
    static std::array<TBulletCharacter, 6> Slots = RVParaListInitialSlots();
    return Slots;
}

void ResetBulletCharacters() { BulletCharacters() = RVParaListInitialSlots(); }

// A replacement for the system font dialog. It changes the font in place and returns whether to
// accept it; while it is empty, QFontDialog is used.
std::function<bool(QWidget*, TRVListFont&)>& TfrmRVParaList::FontDialogHook() {
    static std::function<bool(QWidget*, TRVListFont&)> Hook;
    return Hook;
}


// ---- format strings -----------------------------------------------------------------

QString TfrmRVParaList::FormatStringToEditText(const QString& Format, int Level) {
    // The formatter gives "%%" as "%" and the placeholders of deeper levels,
    // which have no argument, as nothing.
    const int Count = std::clamp(Level + 1, 1, TRVListInfo::MaxLevels);
    QString Args[TRVListInfo::MaxLevels];
    for (int i = 0; i < Count; ++i) Args[i] = EditPlaceholder(i);
    // The argument list has a fixed length in each call, so the level count picks the call. Level
    // 1 passes two arguments: "%0:s.%1:s" becomes the edit placeholders of levels 0 and 1 with a
    // dot between them.
    switch (Count) {
    case 1: return ::Format(Format, {Args[0]});
    case 2: return ::Format(Format, {Args[0], Args[1]});
    case 3: return ::Format(Format, {Args[0], Args[1], Args[2]});
    case 4: return ::Format(Format, {Args[0], Args[1], Args[2], Args[3]});
    case 5: return ::Format(Format, {Args[0], Args[1], Args[2], Args[3], Args[4]});
    case 6: return ::Format(Format, {Args[0], Args[1], Args[2], Args[3], Args[4], Args[5]});
    case 7: return ::Format(Format, {Args[0], Args[1], Args[2], Args[3], Args[4], Args[5], Args[6]});
    case 8: return ::Format(Format, {Args[0], Args[1], Args[2], Args[3], Args[4], Args[5], Args[6], Args[7]});
    default:
        return ::Format(Format, {Args[0], Args[1], Args[2], Args[3], Args[4], Args[5], Args[6], Args[7], Args[8]});
    }
}

QString TfrmRVParaList::EditTextToFormatString(const QString& Edit, int Level) {
    // A typed percent sign is text: doubled, so it does not start a placeholder.
    QString R = Edit;
    // Must come before the placeholders are replaced, or the percent signs of the new "%0:s" would
    // be doubled as well.
    R.replace(u'%', QStringLiteral("%%"));
    // Placeholders up to the level itself are converted; a deeper one stays as plain text. arg
    // replaces the "%1" inside "%%1:s" and leaves the first percent sign, so i = 2 gives "%2:s".
    for (int i = 0; i <= std::min(Level, TRVListInfo::MaxLevels - 1); ++i)
        R.replace(EditPlaceholder(i), QStringLiteral("%%1:s").arg(i));
    return R;
}

// ---- building -----------------------------------------------------------------------

TfrmRVParaList::TfrmRVParaList(QWidget* Owner, TRVAControlPanel* ControlPanel, bool UseThemeColors)
    : TfrmRVBase(Owner, ControlPanel, UseThemeColors) {
    setObjectName(QStringLiteral("frmRVParaList"));
    SetTag(this, -1320);
    auto Named = [](QWidget* W, const char* Name, int Tag = 0) {
        W->setObjectName(QString::fromLatin1(Name));
        if (Tag) SetTag(W, Tag);
    };
    // These boxes are created as children of the dialog; adding them to a group's layout moves
    // them under that group.
    auto Length = [this](const char* Name) {
        auto* S = new TRVSpinEdit(this);
        S->setObjectName(QString::fromLatin1(Name));
        S->SetMinValue(0);
        S->SetMaxValue(10000);
        S->SetIncrement(1);
        S->SetIntegerValue(true);
        return S;
    };

    auto* Main = new QVBoxLayout(this);
    auto* Columns = new QHBoxLayout;
    Main->addLayout(Columns, 1);

    // Levels.
    gbLevels = new QGroupBox(this);
    Named(gbLevels, "gbLevels", -1321);
    auto* LevelsBox = new QVBoxLayout(gbLevels);
    lstLevels = new QListWidget(gbLevels);
    Named(lstLevels, "lstLevels");
    lstLevels->setMaximumWidth(Scaled(60));
    LevelsBox->addWidget(lstLevels, 1);
    lblLevelCount = new QLabel(gbLevels);
    Named(lblLevelCount, "lblLevelCount", -1322);
    seLevels = new TRVSpinEdit(gbLevels);
    Named(seLevels, "seLevels");
    seLevels->SetMinValue(1);
    seLevels->SetMaxValue(TRVListInfo::MaxLevels);
    seLevels->SetIncrement(1);
    seLevels->SetIntegerValue(true);
    lblLevelCount->setBuddy(seLevels);
    LevelsBox->addWidget(lblLevelCount);
    LevelsBox->addWidget(seLevels);
    Columns->addWidget(gbLevels);

    auto* Right = new QVBoxLayout;
    Columns->addLayout(Right, 1);

    // Marker kind and its page.
    gbListProperties = new QGroupBox(this);
    Named(gbListProperties, "gbListProperties", -1323);
    auto* Props = new QVBoxLayout(gbListProperties);
    auto* KindRow = new QHBoxLayout;
    lblNumber = new QLabel(gbListProperties);
    Named(lblNumber, "lblNumber", -1324);
    cmbNumbers = new QComboBox(gbListProperties);
    Named(cmbNumbers, "cmbNumbers", -1325);
    lblNumber->setBuddy(cmbNumbers);
    KindRow->addWidget(lblNumber);
    KindRow->addWidget(cmbNumbers, 1);
    Props->addLayout(KindRow);
    // The page order is a contract with SetPage: 0 bullets, 1 numbers, 2 picture, 3 empty. A page
    // inserted between them shifts the indexes that FillLevel passes.
    nb = new QStackedWidget(gbListProperties);
    Named(nb, "nb");
    Props->addWidget(nb);

    auto* Page0 = new QWidget(nb);
    auto* P0 = new QHBoxLayout(Page0);
    rgBullet = new QGroupBox(Page0);
    Named(rgBullet, "rgBullet", -1332);
    auto* Slots = new QGridLayout(rgBullet);
    // Auto-exclusive buttons with one parent act as a single group. Slots run row by row in two
    // columns, so slot 5 sits in row 2, column 1. The event filter catches double clicks, for
    // which QToolButton has no signal.
    for (int i = 0; i < 6; ++i) {
        auto* B = new QToolButton(rgBullet);
        B->setObjectName(QStringLiteral("rgBullet%1").arg(i));
        B->setCheckable(true);
        B->setAutoExclusive(true);
        B->setMinimumSize(Scaled(40), Scaled(30));
        B->installEventFilter(this);
        connect(B, &QToolButton::clicked, this, [this] { rgBulletClick(); });
        rgBulletItems[size_t(i)] = B;
        Slots->addWidget(B, i / 2, i % 2);
    }
    P0->addWidget(rgBullet);
    auto* P0Buttons = new QVBoxLayout;
    btnBullet = NewDialogButton(Page0, QStringLiteral("btnBullet"), -1333);
    btnFont = NewDialogButton(Page0, QStringLiteral("btnFont"), -1330);
    P0Buttons->addWidget(btnBullet);
    P0Buttons->addWidget(btnFont);
    P0Buttons->addStretch();
    P0->addLayout(P0Buttons);
    nb->addWidget(Page0);

    auto* Page1 = new QWidget(nb);
    auto* P1 = new QGridLayout(Page1);
    lblNumFormat = new QLabel(Page1);
    Named(lblNumFormat, "lblNumFormat", -1327);
    txtNumbers = new QLineEdit(Page1);
    Named(txtNumbers, "txtNumbers");
    lblNumFormat->setBuddy(txtNumbers);
    btnNumberFont = NewDialogButton(Page1, QStringLiteral("btnNumberFont"), -1330);
    P1->addWidget(lblNumFormat, 0, 0, 1, 2);
    P1->addWidget(txtNumbers, 1, 0);
    P1->addWidget(btnNumberFont, 1, 1);
    gbNumber = new QGroupBox(Page1);
    Named(gbNumber, "gbNumber", -1328);
    auto* NumRow = new QHBoxLayout(gbNumber);
    cmbLevel = new QComboBox(gbNumber);
    Named(cmbLevel, "cmbLevel");
    btnInsert = NewDialogButton(gbNumber, QStringLiteral("btnInsert"), -1326);
    NumRow->addWidget(cmbLevel, 1);
    NumRow->addWidget(btnInsert);
    P1->addWidget(gbNumber, 2, 0, 1, 2);
    lblStartAt = new QLabel(Page1);
    Named(lblStartAt, "lblStartAt", -1329);
    seStartAt = new TRVSpinEdit(Page1);
    Named(seStartAt, "seStartAt");
    seStartAt->SetMinValue(0);
    seStartAt->SetMaxValue(1000);
    seStartAt->SetIncrement(1);
    seStartAt->SetIntegerValue(true);
    lblStartAt->setBuddy(seStartAt);
    P1->addWidget(lblStartAt, 3, 0);
    P1->addWidget(seStartAt, 3, 1);
    nb->addWidget(Page1);

    auto* Page2 = new QWidget(nb);
    auto* P2 = new QHBoxLayout(Page2);
    img = new QLabel(Page2);
    Named(img, "img");
    img->setMinimumSize(Scaled(48), Scaled(48));
    img->setAlignment(Qt::AlignCenter);
    img->setFrameShape(QFrame::StyledPanel);
    // A label has no click signal, so the double click that opens the file dialog is taken in
    // eventFilter.
    img->installEventFilter(this);
    btnImage = NewDialogButton(Page2, QStringLiteral("btnImage"), -1331);
    P2->addWidget(img);
    P2->addWidget(btnImage, 0, Qt::AlignTop);
    P2->addStretch();
    nb->addWidget(Page2);
    nb->addWidget(new QWidget(nb));  // nothing to set
    Right->addWidget(gbListProperties);

    // Positions.
    auto* Positions = new QHBoxLayout;
    gbListTextPos = new QGroupBox(this);
    Named(gbListTextPos, "gbListTextPos", -1335);
    auto* MarkerGrid = new QGridLayout(gbListTextPos);
    cmbMarkerAlign = new QComboBox(gbListTextPos);
    Named(cmbMarkerAlign, "cmbMarkerAlign", -1346);
    lblAt = new QLabel(gbListTextPos);
    Named(lblAt, "lblAt", -1339);
    seMarkerIndent = Length("seMarkerIndent");
    lblAt->setBuddy(seMarkerIndent);
    MarkerGrid->addWidget(cmbMarkerAlign, 0, 0, 1, 2);
    MarkerGrid->addWidget(lblAt, 1, 0);
    MarkerGrid->addWidget(seMarkerIndent, 1, 1);
    Positions->addWidget(gbListTextPos);
    gbTextPos = new QGroupBox(this);
    Named(gbTextPos, "gbTextPos", -1338);
    auto* TextGrid = new QGridLayout(gbTextPos);
    lblLI = new QLabel(gbTextPos);
    Named(lblLI, "lblLI", -1340);
    seLeftIndent = Length("seLeftIndent");
    lblLI->setBuddy(seLeftIndent);
    lblFI = new QLabel(gbTextPos);
    Named(lblFI, "lblFI", -1341);
    seFirstIndent = Length("seFirstIndent");
    lblFI->setBuddy(seFirstIndent);
    lblFLI = new QLabel(gbTextPos);
    Named(lblFLI, "lblFLI", -1342);
    TextGrid->addWidget(lblLI, 0, 0);
    TextGrid->addWidget(seLeftIndent, 0, 1);
    TextGrid->addWidget(lblFI, 1, 0);
    TextGrid->addWidget(seFirstIndent, 1, 1);
    TextGrid->addWidget(lblFLI, 1, 2);
    Positions->addWidget(gbTextPos);
    Right->addLayout(Positions);

    // Preview.
    gbPreview = new QGroupBox(this);
    Named(gbPreview, "gbPreview", -1207);
    auto* PreviewBox = new QVBoxLayout(gbPreview);
    rv = new TRichViewEdit(gbPreview);
    Named(rv, "rv");
    rv->setReadOnly(true);
    rv->setMinimumHeight(Scaled(120));
    // UpdatePreview stores the level number in the item's tag; clicking a link in the sample text
    // therefore selects that level.
    rv->OnJump = [this](const QString&, const TRVItem& Item) { rvJump(Item.Tag); };
    PreviewBox->addWidget(rv);
    Right->addWidget(gbPreview, 1);

    cbOneLevelPreview = new QCheckBox(this);
    Named(cbOneLevelPreview, "cbOneLevelPreview", -1343);
    Main->addWidget(cbOneLevelPreview);
    AddOKCancelRow(this, Main, btnOk, btnCancel);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The preview's style sheet: a small link text for the other levels, a
    // bold one for the chosen level, paragraphs without wrapping.
    rvs2 = TRVStyle();
    // UpdatePreview picks these by index: 0 for a level that can be clicked, 1 for the chosen one,
    // which is not a link.
    rvs2.TextStyles.resize(2);
    TFontInfo Normal;
    Normal.StyleName = QStringLiteral("Normal text");
    Normal.FontName = QStringLiteral("Small Fonts");
    Normal.SizeHalfPoints = 12;
    Normal.Jump = true;
    Normal.Color = QColor(0, 0, 255);
    rvs2.TextStyles[0] = Normal;
    TFontInfo Current = Normal;
    Current.StyleName = QStringLiteral("CurrentText");
    Current.Jump = false;
    Current.Style = rvfsBold;
    Current.Color = palette().color(QPalette::ToolTipText);
    Current.BackColor = palette().color(QPalette::ToolTipBase);
    rvs2.TextStyles[1] = Current;
    rvs2.ParaStyles.resize(1);
    rvs2.ParaStyles[0].Options = 4;  // no wrap

    // This signal also follows changes made by code, so lists are refilled under
    // IgnoreLevelsClick.
    connect(lstLevels, &QListWidget::currentRowChanged, this, [this] { lstLevelsClick(); });
    seLevels->OnChange = [this] { seLevelsChange(); };
    connect(cmbNumbers, &QComboBox::activated, this, [this] { cmbNumbersClick(); });
    connect(btnBullet, &QPushButton::clicked, this, [this] { btnBulletClick(); });
    connect(btnFont, &QPushButton::clicked, this, [this] { btnFontClick(); });
    // textChanged rather than textEdited, because btnInsertClick changes the text by code and that
    // has to reach the level too. FillLevel must then guard its own setText with FUpdating.
    connect(txtNumbers, &QLineEdit::textChanged, this, [this] { txtNumbersChange(); });
    connect(cmbLevel, &QComboBox::currentIndexChanged, this,
            [this] { btnInsert->setEnabled(cmbLevel->currentIndex() >= 0); });
    connect(btnInsert, &QPushButton::clicked, this, [this] { btnInsertClick(); });
    seStartAt->OnChange = [this] { seStartAtChange(); };
    connect(btnNumberFont, &QPushButton::clicked, this, [this] { btnNumberFontClick(); });
    connect(btnImage, &QPushButton::clicked, this, [this] { btnImageClick(); });
    connect(cmbMarkerAlign, &QComboBox::activated, this, [this] { cmbMarkerAlignClick(); });
    seMarkerIndent->OnChange = [this] { seMarkerIndentChange(); };
    seLeftIndent->OnChange = [this] { seLeftIndentChange(); };
    seFirstIndent->OnChange = [this] { seFirstIndentChange(); };

    // Until a list is set: one default level.
    rvs.ListStyles.assign(1, TRVListInfo());
    rvs.ListStyles[0].Levels.resize(1);
    rgBulletCustomDraw();
    FinishCreate();
}

TfrmRVParaList::~TfrmRVParaList() = default;

void TfrmRVParaList::Localize() {
    TfrmRVBase::Localize();
    // The kind list's last item is not offered.
    if (cmbNumbers->count() > 0) {
        const QSignalBlocker Block(cmbNumbers);
        // Drops whichever item stands last, so a kind appended to the list's texts would be the
        // one to disappear.
        cmbNumbers->removeItem(cmbNumbers->count() - 1);
    }
}

// ---- the list -----------------------------------------------------------------------------

void TfrmRVParaList::SetListStyle(const TRVListInfo& List) {
    // Both flags stay set while the controls are filled: clearing the list and choosing a row
    // would otherwise run lstLevelsClick on a half-built state. They are released before
    // FillLevel, since UpdatePreview does nothing while FUpdating is set.
    IgnoreLevelsClick = true;
    FUpdating = true;
    TRVListInfo Copy = List;
    // An empty list gets one default level and surplus levels beyond MaxLevels are cut, so the
    // working copy holds between one and MaxLevels levels.
    if (Copy.Levels.empty()) Copy.Levels.resize(1);
    if (int(Copy.Levels.size()) > TRVListInfo::MaxLevels) Copy.Levels.resize(size_t(TRVListInfo::MaxLevels));
    rvs.ListStyles.assign(1, Copy);
    FLevelCount = int(Copy.Levels.size());
    seLevels->SetMaxValue(std::max(TRVListInfo::MaxLevels, FLevelCount));
    seLevels->SetValue(FLevelCount);
    lstLevels->clear();
    for (int i = 1; i <= FLevelCount; ++i) lstLevels->addItem(QString::number(i));
    lstLevels->setCurrentRow(0);
    cbOneLevelPreview->setChecked(Copy.OneLevelPreview);
    FUpdating = false;
    IgnoreLevelsClick = false;
    FillLevel();
}

void TfrmRVParaList::GetListStyle(TRVListInfo& List) const {
    List = rvs.ListStyles[0];
    List.OneLevelPreview = cbOneLevelPreview->isChecked();
}

// While the level list is being refilled its row is -1, which counts as level 0. The clamp relies
// on at least one stored level, as its upper bound would otherwise be -1.
int TfrmRVParaList::CurrentLevel() const {
    const int Row = lstLevels->currentRow();
    return std::clamp(Row, 0, int(rvs.ListStyles[0].Levels.size()) - 1);
}

int TfrmRVParaList::ShownLevels() const { return FLevelCount; }

// The reference points into the level vector. Do not keep it across a call that may add levels,
// such as seLevelsChange.
TRVListLevel& TfrmRVParaList::Level() { return rvs.ListStyles[0].Levels[size_t(CurrentLevel())]; }

int TfrmRVParaList::BulletIndex() const {
    for (int i = 0; i < 6; ++i)
        if (rgBulletItems[size_t(i)]->isChecked()) return i;
    return -1;
}

void TfrmRVParaList::SetBulletIndex(int Index) {
    if (Index < 0 || Index >= 6) {
        for (QToolButton* B : rgBulletItems) {
            // An auto-exclusive button that is checked cannot be unchecked while the mode is on,
            // so it is lifted around the change.
            B->setAutoExclusive(false);
            B->setChecked(false);
            B->setAutoExclusive(true);
        }
        return;
    }
    rgBulletItems[size_t(Index)]->setChecked(true);
}

// A caption id of 0 leaves the position group's title alone. Otherwise the tag takes the negated
// id, -1336 for text 1336, so that tag and visible title name the same text.
void TfrmRVParaList::SetPage(int Page, int CaptionId) {
    nb->setCurrentIndex(Page);
    if (CaptionId) {
        SetTag(gbListTextPos, -CaptionId);
        gbListTextPos->setTitle(GetLangStr(CaptionId));
    }
}

// Without data, or with data that cannot be decoded, the label is emptied, so the picture of the
// level shown before does not linger.
void TfrmRVParaList::ShowPicture() {
    QImage I;
    if (!Level().Picture.isEmpty()) I.loadFromData(Level().Picture);
    img->setPixmap(I.isNull() ? QPixmap() : QPixmap::fromImage(I));
}

void TfrmRVParaList::FillLevel() {
    // Remembers the outer state so that a nested call does not release a caller's guard too early.
    const bool Was = FUpdating;
    FUpdating = true;
    TRVListLevel& L = Level();
    const int k = CurrentLevel();
    {
        const QSignalBlocker Block(cmbNumbers);
        cmbNumbers->setCurrentIndex(RVParaListEntryOfType(L.ListType));
    }
    const TRVAControlPanel& P = ControlPanel();
    if (RVParaListIsBullet(L.ListType)) {
        // The level's own bullet is shown in the last slot unless a slot was chosen before, which
        // leaves the first five choices as they were.
        if (FStoredBulletIndex < 0) FStoredBulletIndex = 5;
        TBulletCharacter& Slot = BulletCharacters()[size_t(std::min(FStoredBulletIndex, 5))];
        Slot.Font = RVParaListFontOf(L);
        // Slot and level are matched here in both directions. A one-character marker goes into the
        // slot; a marker of another length cannot be a bullet, so the level takes the slot's
        // character instead. The slot's font is taken from the level in either case.
        if (L.ListType == rvlstUnicodeBullet) {
            if (L.FormatString.size() == 1) Slot.TextW = L.FormatString;
            else L.FormatString = Slot.TextW;
            Slot.Unicode = true;
        } else {
            if (L.FormatString.size() == 1) Slot.Text = L.FormatString;
            else L.FormatString = Slot.Text;
            Slot.Unicode = false;
        }
        SetBulletIndex(std::min(FStoredBulletIndex, 5));
        rgBulletCustomDraw();
        SetPage(0, 1335);
    } else if (L.ListType == rvlstPicture) {
        ShowPicture();
        SetPage(2, 1337);
    } else if (L.ListType == rvlstDecimal || L.ListType == rvlstLowerAlpha || L.ListType == rvlstUpperAlpha ||
               L.ListType == rvlstLowerRoman || L.ListType == rvlstUpperRoman) {
        // Runs under FUpdating, otherwise txtNumbersChange would write the converted text straight
        // back into the level.
        txtNumbers->setText(FormatStringToEditText(L.FormatString, k));
        QFont F = RVParaListQFont(RVParaListFontOf(L), 8);
        txtNumbers->setFont(F);
        QPalette Pal = txtNumbers->palette();
        Pal.setColor(QPalette::Text, palette().color(QPalette::WindowText));
        txtNumbers->setPalette(Pal);
        cmbLevel->clear();
        // Offers the levels above and then the level itself. For k = 2 these are levels 1 and 2
        // and the own level at index 2, so the index in the box equals the level index that
        // EditPlaceholder expects.
        for (int i = 1; i <= k; ++i) cmbLevel->addItem(Format(GetLangStr(1349), {i}));
        cmbLevel->addItem(GetLangStr(1350));
        cmbLevel->setCurrentIndex(-1);
        btnInsert->setEnabled(false);
        seStartAt->SetValue(L.StartFrom);
        // The start number is offered when it differs from 1. Visibility is settled here and not
        // in seStartAtChange, so the field stays in place when the user sets it to 1.
        seStartAt->setVisible(L.StartFrom != 1);
        lblStartAt->setVisible(L.StartFrom != 1);
        SetPage(1, 1336);
    } else {
        SetPage(3, 0);
    }
    cmbMarkerAlign->setCurrentIndex(std::clamp(L.MarkerAlignment, 0, std::max(0, cmbMarkerAlign->count() - 1)));
    // The three lengths are shown in the control panel's display unit; the change handlers convert
    // back. FUpdating keeps mere viewing from storing a value that was rounded on the way.
    seMarkerIndent->SetValue(P.ToDisplay(L.MarkerIndent));
    seLeftIndent->SetValue(P.ToDisplay(L.LeftIndent));
    seFirstIndent->SetValue(P.ToDisplay(L.FirstIndent));
    FUpdating = Was;
    // Has to follow the restored flag, since UpdatePreview returns at once while FUpdating is set.
    UpdatePreview();
}

// ---- levels ----------------------------------------------------------------------------------

void TfrmRVParaList::seLevelsChange() {
    if (FUpdating) return;
    const int Count = std::clamp(seLevels->AsInteger(), 1, TRVListInfo::MaxLevels);
    if (Count == FLevelCount) return;
    // Levels are added here but not removed. Lowering the count takes them out of the level list
    // and the preview, and raising it again brings their settings back.
    auto& Levels = rvs.ListStyles[0].Levels;
    while (int(Levels.size()) < Count) Levels.emplace_back();
    FLevelCount = Count;
    // Read before the list is cleared, which resets the row. With row 5 and a new count of 3 the
    // choice moves to row 2, the last one left.
    const int Row = std::min(lstLevels->currentRow(), Count - 1);
    IgnoreLevelsClick = true;
    lstLevels->clear();
    for (int i = 1; i <= Count; ++i) lstLevels->addItem(QString::number(i));
    lstLevels->setCurrentRow(std::max(0, Row));
    IgnoreLevelsClick = false;
    FillLevel();
}

// Choosing a level forgets what cmbNumbersClick remembered for the previous one, so a switch of
// kind cannot bring in another level's marker.
void TfrmRVParaList::lstLevelsClick() {
    if (IgnoreLevelsClick || lstLevels->currentRow() < 0) return;
    FStoredBullet.clear();
    FStoredBulletFontName.clear();
    FStoredBulletIndex = 5;
    // The doubled percent sign comes out as one: for level index 1 the result is "%1:s.", the
    // level's own number with a dot.
    FStoredNumber = Format(QStringLiteral("%%%d:s."), {CurrentLevel()});
    FStoredNumberFontName = QStringLiteral("Arial");
    FStoredNumberCharset = 0;
    FillLevel();
}

// ---- kind ---------------------------------------------------------------------------------------

void TfrmRVParaList::cmbNumbersClick() {
    if (FUpdating) return;
    const int Entry = cmbNumbers->currentIndex();
    if (Entry < 0) return;
    TRVListLevel& L = Level();
    // Saves the marker text and font of the kind being left, so that a switch from numbers to
    // bullets and back restores both. A level that is neither, such as a picture, saves nothing
    // and keeps what is remembered.
    if (L.IsNumbered()) {
        FStoredNumber = L.FormatString;
        FStoredNumberFontName = L.FontName;
        FStoredNumberCharset = L.FontCharset;
    } else if (RVParaListIsBullet(L.ListType)) {
        FStoredBullet = L.FormatString.size() == 1 ? L.FormatString : QString();
        FStoredBulletFontName = L.FontName;
        FStoredBulletCharset = L.FontCharset;
        FStoredBulletIndex = BulletIndex() >= 0 ? BulletIndex() : FStoredBulletIndex;
        FBulletUnicode = L.ListType == rvlstUnicodeBullet;
    }
    // Applies when coming from another kind. Between two numbered kinds, say decimal to upper
    // Roman, format and font stay as they are and the type alone changes.
    if (!L.IsNumbered() && Entry >= 1 && Entry <= 5) {
        if (!FStoredNumber.isEmpty()) L.FormatString = FStoredNumber;
        if (!FStoredNumberFontName.isEmpty()) {
            L.FontName = FStoredNumberFontName;
            L.FontCharset = FStoredNumberCharset;
        }
    }
    switch (Entry) {
    case 0:
        // A level that already is a bullet keeps its type, so choosing the same entry does not
        // turn a Unicode bullet into a symbol font one.
        if (RVParaListIsBullet(L.ListType)) break;
        // A number format such as "%0:s." is no bullet character, so the remembered one takes its
        // place, or the middle dot when there is none.
        if (L.IsNumbered() || L.FormatString.size() != 1) {
            L.FormatString = FStoredBullet.isEmpty() ? QString(QChar(RVParaListMiddleDot)) : FStoredBullet;
            if (!FStoredBulletFontName.isEmpty()) {
                L.FontName = FStoredBulletFontName;
                L.FontCharset = FStoredBulletCharset;
            }
        }
        // A bullet marker is exactly one character long; FillLevel relies on that length to decide
        // whether slot or level supplies it.
        if (L.FormatString.size() != 1) L.FormatString = QString(QChar(RVParaListMiddleDot));
        L.ListType = FBulletUnicode ? rvlstUnicodeBullet : rvlstBullet;
        break;
    case 1: L.ListType = rvlstDecimal; break;
    case 2: L.ListType = rvlstUpperRoman; break;
    case 3: L.ListType = rvlstLowerRoman; break;
    case 4: L.ListType = rvlstUpperAlpha; break;
    case 5: L.ListType = rvlstLowerAlpha; break;
    case 6: L.ListType = rvlstBullet; break;
    default: break;
    }
    FillLevel();
}

// ---- bullets ------------------------------------------------------------------------------------

void TfrmRVParaList::rgBulletClick() {
    if (FUpdating) return;
    const int Index = BulletIndex();
    if (Index < 0) return;
    const TBulletCharacter& Slot = BulletCharacters()[size_t(Index)];
    TRVListLevel& L = Level();
    // Copies the slot into the level, font first, then the text field that matches its type.
    // Remembering the index makes a later FillLevel write back into this same slot and not into
    // the last one.
    RVParaListSetFont(L, Slot.Font);
    if (Slot.Unicode) {
        L.FormatString = Slot.TextW;
        L.ListType = rvlstUnicodeBullet;
    } else {
        L.FormatString = Slot.Text;
        L.ListType = rvlstBullet;
    }
    FStoredBulletIndex = Index;
    UpdatePreview();
}

void TfrmRVParaList::btnFontClick() {
    // Without a checked button the remembered slot is used, limited to 0 to 5 so that it stays
    // inside the array.
    const int Index = BulletIndex() >= 0 ? BulletIndex() : std::min(std::max(FStoredBulletIndex, 0), 5);
    TBulletCharacter& Slot = BulletCharacters()[size_t(Index)];
    // Works on a copy, so cancelling leaves the shared slot and the level untouched.
    TRVListFont F = Slot.Font;
    bool Ok = false;
    if (FontDialogHook()) {
        Ok = FontDialogHook()(this, F);
    } else {
        const QFont Chosen = QFontDialog::getFont(&Ok, RVParaListQFont(F, F.SizeHalfPoints / 2.0), this);
        if (Ok) {
            F.Name = Chosen.family();
            // Sizes are kept in half points: 10.5 points come back as 21. Colour and charset have
            // no counterpart in the QFont result and keep their former values.
            F.SizeHalfPoints = RVParaListRound(Chosen.pointSizeF() * 2);
            F.Style = quint8((Chosen.bold() ? rvfsBold : 0) | (Chosen.italic() ? rvfsItalic : 0));
        }
    }
    if (!Ok) return;
    // Slot and level get the same font; if the slot kept the old one, the next click on it would
    // undo the choice.
    Slot.Font = F;
    RVParaListSetFont(Level(), F);
    rgBulletCustomDraw();
    UpdatePreview();
}

void TfrmRVParaList::btnBulletClick() {
    const int Index = BulletIndex() >= 0 ? BulletIndex() : std::min(std::max(FStoredBulletIndex, 0), 5);
    TBulletCharacter& Slot = BulletCharacters()[size_t(Index)];
    QString FontName = Slot.Font.Name;
    // The picker opens on the slot's present character, preferring the Unicode text. FontName and
    // Char are local and receive the answer, so a cancelled picker changes nothing.
    const QString First = !Slot.TextW.isEmpty() ? Slot.TextW : Slot.Text;
    int Char = First.isEmpty() ? 0 : First.at(0).unicode();
    if (!SelectSymbol(this, FontName, Char, true)) return;
    // The chosen character is a Unicode bullet in a real font.
    Slot.Font.Name = FontName;
    Slot.Font.Charset = 1;
    Slot.Unicode = true;
    // Keeps a single UTF-16 unit, which is the length FillLevel expects of a bullet marker.
    Slot.TextW = QString(QChar(char16_t(Char)));
    TRVListLevel& L = Level();
    L.FontName = FontName;
    L.FontCharset = 1;
    L.FormatString = Slot.TextW;
    L.ListType = rvlstUnicodeBullet;
    FStoredBulletIndex = Index;
    SetBulletIndex(Index);
    rgBulletCustomDraw();
    UpdatePreview();
}

void TfrmRVParaList::rgBulletCustomDraw() {
    for (int i = 0; i < 6; ++i) {
        const TBulletCharacter& Slot = BulletCharacters()[size_t(i)];
        QToolButton* B = rgBulletItems[size_t(i)];
        // Unicode slots show their text directly. Others go through the symbol font table, because
        // RVParaListQFont draws them in an ordinary font where the raw code would show a different
        // character.
        const QString Text = Slot.Unicode ? Slot.TextW : RVSymbolFontToUnicode(Slot.Font.Name, Slot.Text);
        B->setFont(RVParaListQFont(Slot.Font, 12));
        B->setText(Text);
        B->update();
    }
}

// ---- numbers --------------------------------------------------------------------------------------

void TfrmRVParaList::txtNumbersChange() {
    if (FUpdating) return;
    TRVListLevel& L = Level();
    // The text field belongs to numbered levels; for other kinds FormatString holds a bullet
    // character that must not be overwritten.
    if (!L.IsNumbered()) return;
    L.FormatString = EditTextToFormatString(txtNumbers->text(), CurrentLevel());
    UpdatePreview();
}

void TfrmRVParaList::btnInsertClick() {
    const int Entry = cmbLevel->currentIndex();
    if (Entry < 0) return;
    const QString Placeholder = EditPlaceholder(Entry);
    // Taken before the insertion, which replaces the selection and moves the cursor.
    const int Start = txtNumbers->hasSelectedText() ? txtNumbers->selectionStart() : txtNumbers->cursorPosition();
    txtNumbers->insert(Placeholder);
    txtNumbers->setFocus();
    // The new placeholder ends up selected, so pressing the button again with another level
    // replaces it instead of adding a second one.
    txtNumbers->setSelection(Start, int(Placeholder.size()));
}

void TfrmRVParaList::seStartAtChange() {
    if (FUpdating) return;
    Level().StartFrom = seStartAt->AsInteger();
    UpdatePreview();
}

void TfrmRVParaList::btnNumberFontClick() {
    // The number font belongs to the level alone; unlike btnFontClick, no shared bullet slot is
    // touched.
    TRVListLevel& L = Level();
    TRVListFont F = RVParaListFontOf(L);
    bool Ok = false;
    if (FontDialogHook()) {
        Ok = FontDialogHook()(this, F);
    } else {
        const QFont Chosen = QFontDialog::getFont(&Ok, RVParaListQFont(F, F.SizeHalfPoints / 2.0), this);
        if (Ok) {
            F.Name = Chosen.family();
            F.SizeHalfPoints = RVParaListRound(Chosen.pointSizeF() * 2);
            F.Style = quint8((Chosen.bold() ? rvfsBold : 0) | (Chosen.italic() ? rvfsItalic : 0));
        }
    }
    if (!Ok) return;
    RVParaListSetFont(L, F);
    // The edit field shows family and style at a fixed 8 points, so a large marker font does not
    // outgrow it.
    txtNumbers->setFont(RVParaListQFont(F, 8));
    UpdatePreview();
}

// ---- picture ----------------------------------------------------------------------------------------

void TfrmRVParaList::btnImageClick() {
    QStringList Patterns;
    // The filter is built from the formats Qt can read on this machine, so the dialog offers what
    // the loading below can handle.
    for (const QByteArray& F : QImageReader::supportedImageFormats())
        Patterns << QStringLiteral("*.") + QString::fromLatin1(F);
    TFileQuestion Question;
    Question.Owner = this;
    Question.Filter = GetLangStr(141) + u'|' + Patterns.join(u';');
    QString File;
    if (!Dialogs().OpenFile(Question, File) || File.isEmpty()) return;
    QImage I(File);
    // The file is decoded before anything is stored; an unreadable one gives a message and leaves
    // the level's picture as it was.
    if (I.isNull()) {
        ShowMessageBoxOwned(this, GetLangStr(1355), GetLangStr(80), MB_OK | MB_ICONERROR);
        return;
    }
    QByteArray Png;
    QBuffer Buffer(&Png);
    Buffer.open(QIODevice::WriteOnly);
    // The level keeps PNG bytes whatever the source format was, so the list no longer depends on
    // the chosen file.
    I.save(&Buffer, "PNG");
    Level().Picture = Png;
    ShowPicture();
    UpdatePreview();
}

// ---- positions --------------------------------------------------------------------------------------

void TfrmRVParaList::cmbMarkerAlignClick() {
    if (FUpdating) return;
    // A box without a choice returns -1, which is stored as alignment 0.
    Level().MarkerAlignment = std::max(0, cmbMarkerAlign->currentIndex());
    UpdatePreview();
}

void TfrmRVParaList::seMarkerIndentChange() {
    if (FUpdating) return;
    // Reverses the ToDisplay conversion in FillLevel; the level itself stays in document units.
    Level().MarkerIndent = ControlPanel().ToDocument(seMarkerIndent->Value());
    UpdatePreview();
}

void TfrmRVParaList::seLeftIndentChange() {
    if (FUpdating) return;
    Level().LeftIndent = ControlPanel().ToDocument(seLeftIndent->Value());
    UpdatePreview();
}

void TfrmRVParaList::seFirstIndentChange() {
    if (FUpdating) return;
    Level().FirstIndent = ControlPanel().ToDocument(seFirstIndent->Value());
    UpdatePreview();
}

// ---- preview ----------------------------------------------------------------------------------------------

void TfrmRVParaList::UpdatePreview() {
    if (FUpdating) return;
    TRVContent C;
    C.Style = rvs2;
    // A copy, because the indents are halved to fit the preview: 48 is drawn as 24, while the
    // edited level keeps 48.
    TRVListInfo List = rvs.ListStyles[0];
    for (TRVListLevel& V : List.Levels) {
        V.LeftIndent = RVParaListRound(V.LeftIndent / 2.0);
        V.FirstIndent = RVParaListRound(V.FirstIndent / 2.0);
        V.MarkerIndent = RVParaListRound(V.MarkerIndent / 2.0);
    }
    C.Style.ListStyles.assign(1, List);
    const int Current = CurrentLevel();
    const QString Text = GetLangStr(1345);
    // FLevelCount sets the limit, as the vector may still hold levels the user has taken away.
    for (int k = 0; k < std::min(FLevelCount, int(List.Levels.size())); ++k) {
        TRVBlockData B;
        B.Para.ParaNo = 0;
        B.Para.ListNo = 0;
        B.Para.ListLevel = k;
        B.Para.ListStart = 1;
        TRVItemData I;
        I.StyleNo = k == Current ? 1 : 0;
        // The line separator starts a second line within the same paragraph, so both the first
        // line's indent and that of the following lines can be seen.
        I.Text = Text + QChar(0x2028) + Text;
        I.Tag = QString::number(k);
        B.Para.Items.push_back(I);
        C.Body.push_back(B);
    }
    rv->RVData().FromContent(std::move(C));
}

void TfrmRVParaList::rvJump(const QString& Tag) {
    bool Ok = false;
    const int k = Tag.toInt(&Ok);
    // The number is checked against the rows of lstLevels, so a tag that is not a valid level is
    // ignored.
    if (!Ok || k < 0 || k >= lstLevels->count()) return;
    {
        // With the signal blocked and the handler called directly, the level is filled exactly
        // once, even when the row was already current and the list would have sent no signal.
        const QSignalBlocker Block(lstLevels);
        lstLevels->setCurrentRow(k);
    }
    lstLevelsClick();
}

bool TfrmRVParaList::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonDblClick) {
        if (Watched == img) {
            btnImageClick();
            return true;
        }
        for (QToolButton* B : rgBulletItems)
            if (Watched == B) {
                // The slot is first taken into the level, as on a single click, and then the
                // symbol picker opens for it. After a cancel the level therefore still has the
                // slot's bullet. Returning true ends the event here.
                B->setChecked(true);
                rgBulletClick();
                btnBulletClick();
                return true;
            }
    }
    return TfrmRVBase::eventFilter(Watched, Event);
}
