/*
 * Shows bullets and numbering on two pages of seven picture slots, each with a "none" item in
 * front, and reports which list to apply. The constructor fills the slots from the action's
 * remembered lists or the built-in ones, InitStyles then lays the document's lists over them, and
 * GetListStyle reads the choice after the dialog closes. Parallel arrays by page and slot tie this
 * together: Shown holds the list, Templates its built-in form, and StyleIndices its origin. An
 * origin of 0 or more is a list number in the document, -1 a list not taken from it, and -2 a
 * document list edited here.
 */
#include "modules/editor/dialogs/RVListGalleryFrm.h"

#include "core/platform/richtext/RVContent.h"
#include "core/platform/richtext/RVDocument.h"
#include "core/utils/LangText.h"
#include "modules/editor/dialogs/RVListActions.h"
#include "modules/editor/dialogs/RVOfficeRadioGroup.h"
#include "modules/editor/dialogs/RVParaListFrm.h"
#include "modules/editor/dialogs/RVSpinEdit.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// In the default rounding mode halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
int RVGalleryRound(double V) { return int(std::nearbyint(V)); }

// The built-in measures are written for a step of 24, so a step of 36 turns an indent of 72 into
// 108. Each call multiplies again, so a list may pass through here only once.
void RVGalleryScale(TRVListInfo& L, int Step) {
    if (Step == 0 || Step == 24) return;
    for (TRVListLevel& V : L.Levels) {
        V.LeftIndent = RVGalleryRound(V.LeftIndent * Step / 24.0);
        V.FirstIndent = RVGalleryRound(V.FirstIndent * Step / 24.0);
        V.MarkerIndent = RVGalleryRound(V.MarkerIndent * Step / 24.0);
    }
}

// Fonts of the built-in bullets: W Wingdings, S Symbol, C Courier New.
QString RVGalleryFont(char F) {
    switch (F) {
    case 'W': return QStringLiteral("Wingdings");
    case 'S': return QStringLiteral("Symbol");
    case 'C': return QStringLiteral("Courier New");
    default: return QStringLiteral("Courier");
    }
}

// Text starts 24 to the right of its marker and each level moves both by 48: level 2 has its
// marker at 96 and its text at 120.
TRVListLevel RVGalleryBullet(char16_t Char, char Font, int k, int HalfPoints = 24) {
    TRVListLevel L;
    L.ListType = rvlstBullet;
    L.FormatString = QString(QChar(Char));
    L.FontName = RVGalleryFont(Font);
    // The lower-case 'c' has no case in RVGalleryFont and so gets plain Courier; it is tested here
    // to share the charset of Courier New.
    L.FontCharset = Font == 'C' || Font == 'c' ? 0 : 2;
    L.FontSizeHalfPoints = HalfPoints;
    L.LeftIndent = 24 + 48 * k;
    L.FirstIndent = 0;
    L.MarkerIndent = 48 * k;
    return L;
}

TRVListLevel RVGalleryNumber(int Type, const QString& Format, int k, int Left, int First) {
    TRVListLevel L;
    L.ListType = Type;
    L.FormatString = Format;
    L.FontName = QStringLiteral("Arial");
    L.FontCharset = 0;
    L.FontSizeHalfPoints = 20;
    L.LeftIndent = Left;
    L.FirstIndent = First;
    L.MarkerIndent = 48 * k;
    return L;
}

// QString::arg replaces only the %1 and leaves the percent sign before it, so level 2 gives
// "%2:s", the place where that level's number goes.
QString RVGalleryPlace(int k) { return QStringLiteral("%%1:s").arg(k); }

// Level options of the platform: continuous numbering, reset by the level
// above, legal-style numbers.
constexpr int RVGalleryLevelOptions = 1 | 2 | 4;
} // namespace

std::array<TRVListInfo, TfrmRVListGallery::SlotCount> TfrmRVListGallery::BuiltInBullets(int Step) {
    std::array<TRVListInfo, SlotCount> R;
    const char16_t F1[9] = {u'v', u'w', 0xA7, 0xB7, 0xAD, u'w', 0xA7, 0xB7, 0xA8};
    const char N1[] = "WWWSWWWSS";
    const char16_t F3[9] = {u'q', 0xA7, 0xB7, u'o', 0xA7, 0xB7, u'o', 0xA7, 0xB7};
    const char N3[] = "WWSCWSCWS";
    for (int k = 0; k < 9; ++k) {
        R[0].Levels.push_back(RVGalleryBullet(F1[k], N1[k], k));
        const char16_t C2[3] = {0xB7, u'o', 0xA7};
        // Three characters and their fonts repeat over the nine levels, so levels 0, 3 and 6 look
        // alike.
        R[1].Levels.push_back(RVGalleryBullet(C2[k % 3], "SCW"[k % 3], k));
        R[2].Levels.push_back(RVGalleryBullet(F3[k], N3[k], k));
        // This slot and the next reuse the third slot's tables and differ from it in the first
        // level; the next one also changes the font of level 6.
        R[3].Levels.push_back(RVGalleryBullet(k == 0 ? char16_t(0xA4) : F3[k], N3[k], k));
        R[4].Levels.push_back(RVGalleryBullet(k == 0 ? u'w' : F3[k], k == 6 ? 'c' : N3[k], k));
    }
    // Can only be set once the loop has created the second level.
    R[4].Levels[1].Options = RVGalleryLevelOptions;
    for (int k = 0; k < 3; ++k) {
        TRVListLevel L = RVGalleryBullet(u'T', 'W', k, 20);
        L.ListType = rvlstUnicodeBullet;
        R[5].Levels.push_back(L);
    }
    // From level 1 on, levels share indents in pairs: 1 and 2 both have text at 72 and marker at
    // 48.
    const int Left7[8] = {24, 72, 72, 120, 120, 168, 168, 216};
    const int Marker7[8] = {0, 48, 48, 96, 96, 144, 144, 192};
    for (int k = 0; k < 8; ++k) {
        TRVListLevel L = RVGalleryBullet(u'|', 'W', k, 20);
        L.ListType = rvlstUnicodeBullet;
        L.LeftIndent = Left7[k];
        L.MarkerIndent = Marker7[k];
        R[6].Levels.push_back(L);
    }
    for (int i = 0; i < SlotCount; ++i) {
        // The name is the slot number counted from 1. PlaceList turns it back into a slot, so a
        // list saved in a document under the name "3" returns to the third slot.
        R[size_t(i)].StyleName = QString::number(i + 1);
        R[size_t(i)].OneLevelPreview = true;
        RVGalleryScale(R[size_t(i)], Step);
    }
    return R;
}

std::array<TRVListInfo, TfrmRVListGallery::SlotCount> TfrmRVListGallery::BuiltInNumbering(int Step) {
    std::array<TRVListInfo, SlotCount> R;
    // The gap between marker and text grows from 24 at level 0 to 114 at level 8, because the
    // marker in the first slot gains one more number at each level.
    const int Left1[9] = {24, 92, 150, 208, 266, 324, 382, 440, 498};
    const int Kinds4[3] = {rvlstDecimal, rvlstLowerAlpha, rvlstLowerRoman};
    const int Kinds5[9] = {rvlstUpperRoman, rvlstUpperAlpha, rvlstDecimal, rvlstLowerAlpha, rvlstDecimal,
                           rvlstLowerAlpha, rvlstLowerRoman, rvlstLowerAlpha, rvlstLowerRoman};
    QString Legal;
    for (int k = 0; k < 9; ++k) {
        const QString P = RVGalleryPlace(k);
        // Grows from level to level: at level 2 it is "%0:s.%1:s.%2:s.", which shows the numbers
        // of the levels above as well.
        Legal += P + u'.';
        R[0].Levels.push_back(RVGalleryNumber(rvlstDecimal, Legal, k, Left1[k], 0));
        R[1].Levels.push_back(RVGalleryNumber(rvlstDecimal, P + u'.', k, 24 + 48 * k, 0));
        // Here the first line is indented by 24 and the following lines return to the marker's
        // edge, unlike the slot before, where the whole text stands 24 in.
        R[2].Levels.push_back(RVGalleryNumber(rvlstDecimal, P + u'.', k, 48 * k, 24));
        // The punctuation changes every three levels while the number kinds repeat: "%0:s)" at
        // level 0, "(%3:s)" at level 3 and "%6:s." at level 6.
        const QString F4 = k < 3 ? P + u')' : k < 6 ? u'(' + P + u')' : P + u'.';
        R[3].Levels.push_back(RVGalleryNumber(Kinds4[k % 3], F4, k, 24 + 48 * k, 0));
        const QString F5 = k < 3 ? P + u'.' : k == 3 ? P + u')' : u'(' + P + u')';
        R[4].Levels.push_back(RVGalleryNumber(Kinds5[k], F5, k, 48 * k, 24));
        R[5].Levels.push_back(RVGalleryNumber(rvlstLowerAlpha, P + u')', k, 24 + 48 * k, 0));
        R[6].Levels.push_back(RVGalleryNumber(rvlstDecimal, P + u')', k, 24 + 48 * k, 0));
    }
    R[5].Levels[1].Options = RVGalleryLevelOptions;
    // The slots marked false show levels 0, 1 and 2 in their thumbnail instead of the first level
    // three times.
    const bool OneLevel[SlotCount] = {false, true, true, false, false, true, true};
    for (int i = 0; i < SlotCount; ++i) {
        R[size_t(i)].StyleName = QString::number(i + 1);
        R[size_t(i)].OneLevelPreview = OneLevel[i];
        RVGalleryScale(R[size_t(i)], Step);
    }
    return R;
}

// ---- thumbnails ---------------------------------------------------------------------------

QImage TfrmRVListGallery::NoneThumbnail(const QPalette& Palette) {
    QImage I(ThumbWidth, ThumbHeight, QImage::Format_ARGB32_Premultiplied);
    I.fill(Palette.color(QPalette::Base));
    QPainter P(&I);
    const QString Text = GetLangStr(899);
    QFont F(QStringLiteral("Arial"));
    int Size = 12;
    for (; Size > 6; --Size) {
        F.setPointSize(Size);
        if (QFontMetrics(F).horizontalAdvance(Text) <= ThumbWidth) break;
    }
    // When no size fits, the loop ends at 6 with the font still set to 7, so the size has to be
    // set once more.
    F.setPointSize(Size);
    P.setFont(F);
    P.setPen(Palette.color(QPalette::Text));
    P.drawText(QRect(0, 0, ThumbWidth, ThumbHeight), Qt::AlignCenter | Qt::TextSingleLine, Text);
    return I;
}

QImage TfrmRVListGallery::ListThumbnail(const TRVListInfo& List, const QPalette& Palette) {
    QImage I(ThumbWidth, ThumbHeight, QImage::Format_ARGB32_Premultiplied);
    I.fill(Palette.color(QPalette::Base));
    // Leaves a blank picture; below, a list without levels would be indexed out of range and make
    // the modulo divide by zero.
    if (List.Levels.empty()) return I;
    // Three list paragraphs of two lines of dashes, the indents halved, laid
    // out on a page as wide as the picture and scaled to its height.
    const int Width = ThumbWidth * 2, LineHeight = 14;
    // Three paragraphs of two lines at 14 each plus a margin of 8 need 92 pixels, unless the
    // thumbnail itself is higher.
    const int Height = std::max(ThumbHeight, 3 * 2 * LineHeight + 8);
    QImage Page(Width, Height, QImage::Format_ARGB32_Premultiplied);
    Page.fill(Palette.color(QPalette::Base));
    {
        // The inner block ends this painter before Page is used as the source of another drawing.
        QPainter P(&Page);
        const QColor Ink = Palette.color(QPalette::Text);
        int Level = 0;
        for (int p = 0; p < 3; ++p) {
            const TRVListLevel& V = List.Levels[size_t(Level)];
            const int Left = RVGalleryRound(V.LeftIndent / 2.0), First = RVGalleryRound(V.FirstIndent / 2.0),
                      Marker = RVGalleryRound(V.MarkerIndent / 2.0);
            const int Y = 4 + p * 2 * LineHeight;
            QFont F;
            F.setPixelSize(10);
            P.setFont(F);
            P.setPen(Ink);
            P.drawText(QPoint(Marker, Y + 10), RVListMarkerText(V, 1));
            P.setPen(QPen(Ink, 1, Qt::DashLine));
            // Pushes the first dashed line past a wide marker: with text at 12, marker at 0 and a
            // marker 20 wide it starts at 22. Without this the dashes would cross the marker.
            const int Start = std::max(Left + First, QFontMetrics(F).horizontalAdvance(RVListMarkerText(V, 1)) + Marker + 2);
            P.drawLine(Start, Y + 7, Width - 2, Y + 7);
            P.drawLine(Left, Y + 7 + LineHeight, Width - 2, Y + 7 + LineHeight);
            // Wraps around for short lists, so one with two levels shows levels 0, 1 and 0.
            if (!List.OneLevelPreview) Level = (Level + 1) % int(List.Levels.size());
        }
    }
    QPainter P(&I);
    P.setRenderHint(QPainter::SmoothPixmapTransform);
    // One factor is used for both sides, so the page keeps its proportions.
    const double Scale = double(ThumbHeight) / Height;
    P.drawImage(QRectF(0, 0, Width * Scale, ThumbHeight), Page);
    return I;
}

void TfrmRVListGallery::UpdateThumb(int Page, int Slot) {
    // Slots count from 0, but pictures and radio items count from 1 because item 0 is "none". The
    // picture is made from Shown, so the list must be stored there before this is called.
    Thumbs[size_t(Page)][size_t(Slot + 1)] = ListThumbnail(Shown[size_t(Page)][size_t(Slot)], palette());
    Group(Page)->SetItemImage(Slot + 1, QIcon(QPixmap::fromImage(Thumbs[size_t(Page)][size_t(Slot + 1)])));
}

// ---- creation ---------------------------------------------------------------------------------

TfrmRVListGallery::TfrmRVListGallery(QWidget* Owner, TrvActionParaList* A, bool UseThemeColors, TRichViewEdit*)
    : TfrmRVBase(Owner, A ? A->ControlPanel : nullptr, UseThemeColors), Action(A) {
    setObjectName(QStringLiteral("frmRVListGallery"));
    SetTag(this, -371);
    FIndentStep = Action ? Action->IndentStep : 24;

    auto* Main = new QVBoxLayout(this);
    pc = new QTabWidget(this);
    pc->setObjectName(QStringLiteral("pc"));
    for (int Page = 0; Page < 2; ++Page) {
        auto* Ts = new QWidget(pc);
        Ts->setObjectName(Page == 0 ? QStringLiteral("ts1") : QStringLiteral("ts2"));
        SetTag(Ts, Page == 0 ? -375 : -377);
        auto* Box = new QVBoxLayout(Ts);
        auto* Rg = new TRVOfficeRadioGroup(Ts);
        Rg->setObjectName(Page == 0 ? QStringLiteral("rg1") : QStringLiteral("rg2"));
        SetTag(Rg, Page == 0 ? -374 : -376);
        Rg->SetItems(QStringList(SlotCount + 1, QString()));
        Rg->SetColumns(4);
        for (int i = 0; i <= SlotCount; ++i) {
            QRadioButton* B = Rg->Button(i);
            B->setIconSize(QSize(ThumbWidth, ThumbHeight));
            // Lets eventFilter see double clicks on the pictures.
            B->installEventFilter(this);
        }
        Box->addWidget(Rg);
        auto* Row = new QHBoxLayout;
        auto* Edit = NewDialogButton(Ts, Page == 0 ? QStringLiteral("btnEdit1") : QStringLiteral("btnEdit2"), -373);
        if (Page == 1) {
            cmbNumbering = new QComboBox(Ts);
            cmbNumbering->setObjectName(QStringLiteral("cmbNumbering"));
            seStartFrom = new TRVSpinEdit(Ts);
            seStartFrom->setObjectName(QStringLiteral("seStartFrom"));
            seStartFrom->SetMinValue(0);
            seStartFrom->SetMaxValue(1000);
            seStartFrom->SetIncrement(1);
            seStartFrom->SetIntegerValue(true);
            Row->addWidget(cmbNumbering, 1);
            Row->addWidget(seStartFrom);
        }
        Row->addStretch();
        Row->addWidget(Edit);
        Box->addLayout(Row);
        pc->addTab(Ts, QString());
        (Page == 0 ? ts1 : ts2) = Ts;
        (Page == 0 ? rg1 : rg2) = Rg;
        (Page == 0 ? btnEdit1 : btnEdit2) = Edit;
    }
    Main->addWidget(pc, 1);
    auto* Buttons = new QHBoxLayout;
    btnReset = NewDialogButton(this, QStringLiteral("btnReset"), -372);
    Buttons->addWidget(btnReset);
    Buttons->addStretch();
    btnOk = NewDialogButton(this, QStringLiteral("btnOk"), -10, true);
    btnCancel = NewDialogButton(this, QStringLiteral("btnCancel"), -11);
    Buttons->addWidget(btnOk);
    Buttons->addWidget(btnCancel);
    Main->addLayout(Buttons);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    rg1->OnClick = [this] { rg1Click(); };
    rg2->OnClick = [this] { rg2Click(); };
    connect(btnEdit1, &QPushButton::clicked, this, [this] { btnEdit1Click(); });
    connect(btnEdit2, &QPushButton::clicked, this, [this] { btnEdit2Click(); });
    connect(btnReset, &QPushButton::clicked, this, [this] { btnResetClick(); });
    // The activated signal comes only from the user's own pick, so filling the box in rgClick does
    // not run this handler.
    connect(cmbNumbering, &QComboBox::activated, this, [this] { cmbNumberingClick(); });
    // Connected after both tabs were added, as adding the first one changes the current page and
    // would call rgClick before the slots are filled.
    connect(pc, &QTabWidget::currentChanged, this, [this] { rgClick(ActivePage()); });

    // FormCreate.
    StartFromList.fill(-1);
    for (auto& S : StyleIndices) S.fill(-1);
    // Kept apart from Shown for as long as the dialog lives, as btnResetClick restores from here
    // and rgClick compares with it.
    Templates[0] = BuiltInBullets(FIndentStep);
    Templates[1] = BuiltInNumbering(FIndentStep);
    if (Action) {
        // This is a copy, so edits and resets are written to the action's lists separately.
        Shown = Action->Remembered();
    } else {
        Shown = Templates;
    }
    for (int Page = 0; Page < 2; ++Page) {
        Thumbs[size_t(Page)][0] = NoneThumbnail(palette());
        Group(Page)->SetItemImage(0, QIcon(QPixmap::fromImage(Thumbs[size_t(Page)][0])));
        for (int Slot = 0; Slot < SlotCount; ++Slot) UpdateThumb(Page, Slot);
    }
    FinishCreate();
}

TfrmRVListGallery::~TfrmRVListGallery() = default;

int TfrmRVListGallery::ActivePage() const { return pc->currentIndex() == 1 ? 1 : 0; }

void TfrmRVListGallery::SetActivePage(int Page) {
    // Keeps the page change from calling rgClick; callers set the chosen item first and then call
    // it themselves.
    const QSignalBlocker Block(pc);
    pc->setCurrentIndex(Page == 1 ? 1 : 0);
}

int TfrmRVListGallery::ChosenSlot(int Page) const {
    const int I = Group(Page)->ItemIndex();
    // Gives -1 for the "none" item as well as for no choice, so callers need just one test.
    return I >= 1 ? I - 1 : -1;
}

// ---- reading the document ------------------------------------------------------------------------

bool TfrmRVListGallery::PlaceList(int ListNo, int StartFrom, int& Page, int& Slot) {
    if (!SourceRVStyle || !SourceRVStyle->IsValidListNo(ListNo)) return false;
    const TRVListInfo& List = SourceRVStyle->ListStyles[size_t(ListNo)];
    Page = List.HasNumbering() ? 1 : 0;
    auto& Indices = StyleIndices[size_t(Page)];
    // A list that already has a slot keeps it along with the start number noted first, so the
    // order in which InitStyles offers the lists matters.
    for (int i = 0; i < SlotCount; ++i)
        if (Indices[size_t(i)] == ListNo) {
            Slot = i;
            return true;
        }
    bool Ok = false;
    const int Named = List.StyleName.toInt(&Ok);
    // The name "3" means slot 2; a list with another name aims for the last slot.
    Slot = Ok && Named >= 1 && Named <= SlotCount ? Named - 1 : SlotCount - 1;
    if (Indices[size_t(Slot)] != -1) {
        // The wanted slot is taken, so the highest free one is used instead. With no free slot
        // left on the page the list is not shown and the result is false.
        Slot = -1;
        for (int i = SlotCount - 1; i >= 0 && Slot < 0; --i)
            if (Indices[size_t(i)] == -1) Slot = i;
        if (Slot < 0) return false;
    }
    Indices[size_t(Slot)] = ListNo;
    if (Page == 1) StartFromList[size_t(Slot)] = StartFrom;
    // Only the dialog's copy changes, so lists found in a document do not end up among the
    // action's remembered ones.
    Shown[size_t(Page)][size_t(Slot)] = List;
    UpdateThumb(Page, Slot);
    return true;
}

void TfrmRVListGallery::InitStyles(TRichViewEdit* Editor) {
    // Only a pointer is kept, so the editor has to outlive its use here.
    SourceRVStyle = &Editor->Style();
    FMainPage = 0;
    FMainIndex = -1;
    QTextDocument* Doc = Editor->document();
    const QTextCursor C = Editor->textCursor();
    const QTextBlock First = Doc->findBlock(C.selectionStart()), Last = Doc->findBlock(C.selectionEnd());
    int Page = 0, Slot = -1;
    auto StartOf = [](const TRVParaData& P, bool BeforeSelection) {
        // A restart above the selection does not count as the list's start number; -1 says there
        // is none.
        return P.ListStart >= 0 && !BeforeSelection ? P.ListStart : -1;
    };
    const TRVParaData Start = TRVDocument::ParaOfBlock(First);
    // The first selected paragraph goes before all others, so its list has first claim on a slot
    // and becomes the preselected one.
    if (Start.ListNo >= 0 && PlaceList(Start.ListNo, StartOf(Start, false), Page, Slot)) {
        FMainPage = Page;
        FMainIndex = Slot;
    }
    // Begins one paragraph early, so that a list ending just above the selection is offered for
    // continuing.
    QTextBlock B = First.previous().isValid() ? First.previous() : First;
    for (; B.isValid(); B = B.next()) {
        const TRVParaData P = TRVDocument::ParaOfBlock(B);
        if (P.ListNo >= 0) PlaceList(P.ListNo, StartOf(P, B.blockNumber() < First.blockNumber()), Page, Slot);
        if (B == Last) break;
    }
    // The document's gallery lists by name; such a list carries no start
    // number, as nothing says where it would restart.
    for (int i = int(SourceRVStyle->ListStyles.size()) - 1; i >= 0; --i) {
        bool Ok = false;
        const int Named = SourceRVStyle->ListStyles[size_t(i)].StyleName.toInt(&Ok);
        // Runs from the end of the sheet, so of two lists with the same name the later one gets
        // the named slot if it is still free, and the earlier one has to take another.
        if (Ok && Named >= 1 && Named <= SlotCount) PlaceList(i, -1, Page, Slot);
    }
    SetActivePage(FMainPage);
    Group(FMainPage)->SetItemIndex(FMainIndex + 1);
    // Both pages are refreshed, because the numbering controls on the second page need filling
    // even when the bullets are in front.
    rgClick(1 - FMainPage);
    rgClick(FMainPage);
}

// ---- choosing ---------------------------------------------------------------------------------------------

void TfrmRVListGallery::rgClick(int Page) {
    const int Slot = ChosenSlot(Page);
    (Page == 0 ? btnEdit1 : btnEdit2)->setEnabled(Slot >= 0);
    // Both pages share the reset button, so only the page in front may set it. It is enabled when
    // the slot differs from its built-in list.
    if (Page == ActivePage())
        btnReset->setEnabled(Slot >= 0 && !(Shown[size_t(Page)][size_t(Slot)] == Templates[size_t(Page)][size_t(Slot)]));
    if (Page != 1) return;
    const QSignalBlocker Block(cmbNumbering);
    cmbNumbering->clear();
    auto Item = [](int i) { return GetLangStrItem(378, i); };
    if (Slot < 0) {
        cmbNumbering->setEnabled(false);
        seStartFrom->SetIndeterminate(true);
        seStartFrom->setEnabled(false);
        return;
    }
    cmbNumbering->setEnabled(true);
    // An edited document list, marked -2, gets the full set of entries too. The handlers switch on
    // the data values 1 to 3 and not on the position, as the other branch has entry 3 at position
    // 0.
    if (StyleIndices[1][size_t(Slot)] != -1) {
        cmbNumbering->addItem(Item(0), 1);
        cmbNumbering->addItem(Item(1), 2);
        cmbNumbering->addItem(Item(2), 3);
        // A start number of 5 selects the second entry and shows 5; -1 selects the first, which
        // continues the list.
        const int Start = StartFromList[size_t(Slot)];
        if (Start < 0) {
            cmbNumbering->setCurrentIndex(0);
            seStartFrom->SetIndeterminate(true);
            seStartFrom->setEnabled(false);
        } else {
            cmbNumbering->setCurrentIndex(1);
            seStartFrom->SetValue(Start);
            seStartFrom->setEnabled(true);
        }
    } else {
        cmbNumbering->addItem(Item(2), 3);
        cmbNumbering->setCurrentIndex(0);
        seStartFrom->SetValue(1);
        seStartFrom->setEnabled(true);
    }
}

void TfrmRVListGallery::cmbNumberingClick() {
    const int Slot = ChosenSlot(1);
    switch (cmbNumbering->currentData().toInt()) {
    case 1:
        seStartFrom->SetIndeterminate(true);
        seStartFrom->setEnabled(false);
        break;
    case 2:
        seStartFrom->setEnabled(true);
        // Returns to the number found in the document, or to 1 when none was noted.
        seStartFrom->SetValue(Slot >= 0 && StartFromList[size_t(Slot)] >= 0 ? StartFromList[size_t(Slot)] : 1);
        break;
    case 3:
        seStartFrom->setEnabled(true);
        seStartFrom->SetValue(1);
        break;
    default: break;
    }
}

void TfrmRVListGallery::btnEditClick(int Page) {
    const int Slot = ChosenSlot(Page);
    if (Slot < 0) return;
    // Read before the arrays change below, because the edited list may go to the same slot.
    const bool FromDocument = StyleIndices[size_t(Page)][size_t(Slot)] != -1;
    TfrmRVParaList Editor(this, &ControlPanel(), UseThemeColors());
    Editor.SetListStyle(Shown[size_t(Page)][size_t(Slot)]);
    if (Editor.ShowModal() != mrOk) return;
    TRVListInfo Edited;
    Editor.GetListStyle(Edited);
    // Editing can turn bullets into numbering or back. The result then goes to the same slot of
    // the other page and replaces the list there, while the slot it came from stays as it was.
    const int Target = Edited.HasNumbering() ? 1 : 0;
    Shown[size_t(Target)][size_t(Slot)] = Edited;
    if (Action) Action->Remembered()[size_t(Target)][size_t(Slot)] = Edited;
    // With -2 or -1 the caller looks the edited list up in the sheet or adds it, rather than
    // applying the unedited one by number. Only -1 lets the numbering restart by itself.
    StyleIndices[size_t(Target)][size_t(Slot)] = FromDocument ? -2 : -1;
    UpdateThumb(Target, Slot);
    SetActivePage(Target);
    Group(Target)->SetItemIndex(Slot + 1);
    // Has to come after the origin, page and item are set, since it fills the numbering box that
    // GetListStyle reads once accept has closed the dialog.
    rgClick(Target);
    accept();
}

void TfrmRVListGallery::btnResetClick() {
    const int Page = ActivePage(), Slot = ChosenSlot(Page);
    if (Slot < 0) return;
    Shown[size_t(Page)][size_t(Slot)] = Templates[size_t(Page)][size_t(Slot)];
    if (Action) Action->Remembered()[size_t(Page)][size_t(Slot)] = Templates[size_t(Page)][size_t(Slot)];
    UpdateThumb(Page, Slot);
    // The slot no longer stands for a document list, whose entry in the sheet stays untouched. It
    // is set before rgClick, which then offers only a new list.
    StyleIndices[size_t(Page)][size_t(Slot)] = -1;
    rgClick(Page);
}

void TfrmRVListGallery::GetListStyle(const TRVListInfo*& List, int& ListNo, int& StartFrom, bool& UseStartFrom) const {
    const int Page = ActivePage(), Slot = ChosenSlot(Page);
    List = nullptr;
    ListNo = -1;
    StartFrom = 1;
    UseStartFrom = false;
    if (Slot < 0) return;
    // The caller gets a pointer into Shown, valid only while the dialog exists; null means "none"
    // and removes the lists.
    List = &Shown[size_t(Page)][size_t(Slot)];
    ListNo = StyleIndices[size_t(Page)][size_t(Slot)];
    if (Page != 1) return;
    switch (cmbNumbering->currentData().toInt()) {
    // Keeps the list number and gives no start, so the paragraphs continue the list.
    case 1: break;
    case 2:
        StartFrom = seStartFrom->AsInteger();
        UseStartFrom = true;
        break;
    case 3:
        StartFrom = seStartFrom->AsInteger();
        // Dropping the list number makes the caller treat this as a new list. A 1 is not passed on
        // as a start: the caller then takes the first level's own start number, while 4 is used as
        // it stands.
        UseStartFrom = StartFrom != 1;
        ListNo = -1;
        break;
    default: break;
    }
}

bool TfrmRVListGallery::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonDblClick)
        for (int Page = 0; Page < 2; ++Page)
            for (int i = 0; i <= SlotCount; ++i)
                if (Watched == Group(Page)->Button(i)) {
                    // Selects the item first, because GetListStyle reads the choice from the
                    // group. A double click on "none" therefore confirms the removal of the lists.
                    Group(Page)->SetItemIndex(i);
                    rgClick(Page);
                    accept();
                    return true;
                }
    return TfrmRVBase::eventFilter(Watched, Event);
}
