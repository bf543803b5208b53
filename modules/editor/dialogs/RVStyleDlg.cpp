/*
 * Edits a style template on copies and writes it back once the dialog is accepted. The two
 * functions at the end load a text and a paragraph style into entry 1 of the preview's own style
 * sheet; the font, paragraph and base style handlers change that entry and reformat the preview. A
 * typed shortcut is compared with commands, tags and other templates. An agreed takeover is only
 * remembered until OKBtnClick carries it out, so Cancel leaves the other owners alone. FIndex
 * holds the template's identifier and turns negative when removal is chosen.
 */
#include "modules/editor/dialogs/RVStyleDlg.h"

#include "core/items/SyncProfile.h"
#include "core/items/Tags.h"
#include "core/settings/Tags.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/editor/dialogs/RVParaDlg.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Replaces the "%s" of a language text in order.
QString RVStyleDlgFormat(QString Text, const QStringList& Values) {
    // The search resumes behind each inserted value, so a "%s" inside a style name is not filled
    // in by the next one: "%s, %s" with "a%s" and "b" gives "a%s, b". Values without a placeholder
    // are dropped.
    qsizetype From = 0;
    for (const QString& V : Values) {
        const qsizetype At = Text.indexOf(QStringLiteral("%s"), From);
        if (At < 0) break;
        Text.replace(At, 2, V);
        From = At + V.size();
    }
    return Text;
}

QIcon RVStyleDlgSwatch(const QColor& Color) {
    QPixmap P(16, 12);
    P.fill(Color);
    QPainter G(&P);
    G.setPen(Qt::gray);
    G.drawRect(0, 0, 15, 11);
    return QIcon(P);
}

QString RVStyleDlgShortCutText(TShortCut Value) {
    const QString S = ShortCutToKeySequence(Value).toString(QKeySequence::NativeText);
    return S.isEmpty() ? GetLangStr(899) : S;
}

// The pointer leads into the sheet's own list, so it must not be kept across an insertion or
// removal there.
TRVStyleTemplate* RVStyleDlgTemplate(TRVStyle& Sheet, int Id) {
    for (TRVStyleTemplate& T : Sheet.StyleTemplates)
        if (T.Id == Id) return &T;
    return nullptr;
}

} // namespace

TShortCut StyleTemplateShortCut(const TRVStyleTemplate& Template) {
    if (Template.ShortCut.isEmpty()) return 0;
    return KeySequenceToShortCut(QKeySequence::fromString(Template.ShortCut, QKeySequence::PortableText));
}

void SetStyleTemplateShortCut(TRVStyleTemplate& Template, TShortCut ShortCut) {
    // Templates store the portable form, which StyleTemplateShortCut reads back; both must use the
    // same format. The native form serves only for display, as it can differ between systems and
    // languages.
    Template.ShortCut =
        ShortCut == 0 ? QString() : ShortCutToKeySequence(ShortCut).toString(QKeySequence::PortableText);
}

// ---- the font dialog ------------------------------------------------------------------------

TRVFontDialog::TRVFontDialog(QWidget* Owner) : QDialog(Owner) {
    setObjectName(QStringLiteral("FontDlg"));
    setWindowTitle(QFontDialog::tr("Select Font"));
    auto* Main = new QVBoxLayout(this);
    FontDlg = new QFontDialog(this);
    // A native font window could not be embedded in this layout, and buttons of its own would
    // compete with OKBtn and CancelBtn.
    FontDlg->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    // A QFontDialog is a window by default; this flag makes it an ordinary child that the layout
    // can hold.
    FontDlg->setWindowFlags(Qt::Widget);
    FontDlg->setSizeGripEnabled(false);
    Main->addWidget(FontDlg);
    ColorCB = new QComboBox(this);
    ColorCB->setObjectName(QStringLiteral("ColorCB"));
    Main->addWidget(ColorCB);
    auto* Row = new QHBoxLayout;
    Row->addStretch(1);
    OKBtn = NewDialogButton(this, QStringLiteral("OKBtn"), -10, true);
    CancelBtn = NewDialogButton(this, QStringLiteral("CancelBtn"), -11);
    Row->addWidget(OKBtn);
    Row->addWidget(CancelBtn);
    Main->addLayout(Row);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The activated signal comes from user choices only, so the setCurrentIndex calls in
    // SelectFontColor do not open the colour chooser. It also fires when the custom entry is
    // picked again while already current.
    connect(ColorCB, &QComboBox::activated, this, [this](int Index) { ColorCBSelect(Index); });
    LocalizeComponent(this);
}

QList<QColor> TRVFontDialog::StandardColors() {
    static const QRgb Rgb[] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                               0x008080, 0x808080, 0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00,
                               0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    QList<QColor> L;
    for (QRgb C : Rgb)
        L << QColor(C);
    return L;
}

void TRVFontDialog::SetFontInfo(const TFontInfo& Font) {
    QString Family = Font.FontName;
    const QStringList Families = QFontDatabase::families();
    // A font that is gone: the first one there is.
    if (!Families.contains(Family) && !Families.isEmpty()) Family = Families.first();
    QFont F(Family);
    // Sizes are kept in half points: 21 becomes 10.5 points. The lower bound of 1 keeps the size
    // positive, as Qt refuses a point size of zero or less.
    F.setPointSizeF(std::max(1, Font.SizeHalfPoints) / 2.0);
    F.setBold(Font.Bold());
    F.setItalic(Font.Italic());
    F.setUnderline(Font.Underline());
    F.setStrikeOut(Font.StrikeOut());
    FontDlg->setCurrentFont(F);
    FFontColor = Font.Color.isValid() ? Font.Color : QColor(Qt::black);

    ColorCB->clear();
    for (const QColor& C : StandardColors())
        ColorCB->addItem(RVStyleDlgSwatch(C), C.name(), C);
    // The font's own colour outside the list was given an entry of its own
    // at the end; the custom entry takes over that role.
    const int Last = ColorCB->count() - 1;
    if (Last >= 0 && ColorCB->itemData(Last).value<QColor>() == FFontColor && FFontColor != QColor(Qt::white))
        ColorCB->removeItem(Last);
    ColorCB->addItem(RVStyleDlgSwatch(QColor(0x80, 0x80, 0x80)), GetLangStr(1437), QColor(0x80, 0x80, 0x80));
    // The 16 standard colours take indexes 0 to 15, so this is 16. SelectFontColor searches below
    // it, and ColorCBSelect opens the chooser only for it.
    FCustomIndex = ColorCB->count() - 1;
    SelectFontColor();
}

void TRVFontDialog::SelectFontColor() {
    for (int i = 0; i < FCustomIndex; ++i)
        if (ColorCB->itemData(i).value<QColor>() == FFontColor) {
            ColorCB->setCurrentIndex(i);
            return;
        }
    // No standard entry matches, so the custom entry takes on the font's colour and swatch.
    // SelectedColor can then read the colour from the current entry in either case.
    ColorCB->setItemData(FCustomIndex, FFontColor);
    ColorCB->setItemIcon(FCustomIndex, RVStyleDlgSwatch(FFontColor));
    ColorCB->setCurrentIndex(FCustomIndex);
}

void TRVFontDialog::ColorCBSelect(int Index) {
    // A standard colour needs no handling here, because SelectedColor reads whichever entry is
    // current.
    if (Index != FCustomIndex || FCustomIndex < 0) return;
    TColor Color = FromQColor(ColorCB->itemData(Index).value<QColor>());
    if (ExecuteColorDialog(this, Color)) {
        const QColor C = ToQColor(Color);
        ColorCB->setItemData(Index, C);
        ColorCB->setItemIcon(Index, RVStyleDlgSwatch(C));
        ColorCB->setCurrentIndex(Index);
    } else {
        // A cancelled chooser returns the list to the colour that SetFontInfo received, so the
        // custom entry does not stay selected without a choice.
        SelectFontColor();
    }
}

QColor TRVFontDialog::SelectedColor() const {
    const QColor C = ColorCB->currentData().value<QColor>();
    // The list is empty until SetFontInfo fills it; an entry without a valid colour falls back to
    // the starting colour.
    return C.isValid() ? C : FFontColor;
}

void TRVFontDialog::GetFontInfo(TFontInfo& Font) const {
    const QFont F = FontDlg->currentFont();
    Font.FontName = F.family();
    // Qt reports -1 for a font sized in pixels, and the previous size is then kept. Otherwise
    // points are doubled and rounded: 10.5 gives 21, and 10.3 gives 20.6 and then 21.
    if (F.pointSizeF() > 0) Font.SizeHalfPoints = std::max(1, int(std::nearbyint(F.pointSizeF() * 2)));
    // Only the four styles offered here are cleared and set again; other bits of Style pass
    // through unchanged.
    quint8 Style = Font.Style & ~quint8(rvfsBold | rvfsItalic | rvfsUnderline | rvfsStrikeOut);
    if (F.bold()) Style |= rvfsBold;
    if (F.italic()) Style |= rvfsItalic;
    if (F.underline()) Style |= rvfsUnderline;
    if (F.strikeOut()) Style |= rvfsStrikeOut;
    Font.Style = Style;
    Font.Color = SelectedColor();
}

// ---- the named style dialog -----------------------------------------------------------------

std::function<std::span<const TShortCutAction>()> TRVStyleDialog::ShortCutTable;
std::function<void(QWidget*, TShortCut)> TRVStyleDialog::CheckShortcutFree;

TRVStyleDialog::TRVStyleDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("RVStyleDialog"));
    SetTag(this, -700);
    auto* Main = new QVBoxLayout(this);
    auto* G = new QGridLayout;
    StyleNameEd = new QLineEdit(this);
    StyleNameEd->setObjectName(QStringLiteral("StyleNameEd"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    SetTag(Label1, -701);
    Label1->setBuddy(StyleNameEd);
    BaseStyleCB = new QComboBox(this);
    BaseStyleCB->setObjectName(QStringLiteral("BaseStyleCB"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    SetTag(Label2, -702);
    Label2->setBuddy(BaseStyleCB);
    G->addWidget(Label1, 0, 0);
    G->addWidget(StyleNameEd, 0, 1);
    G->addWidget(Label2, 1, 0);
    G->addWidget(BaseStyleCB, 1, 1);
    Main->addLayout(G);

    auto* Buttons = new QHBoxLayout;
    FontBtn = NewDialogButton(this, QStringLiteral("FontBtn"), -703);
    ParBtn = NewDialogButton(this, QStringLiteral("ParBtn"), -704);
    Buttons->addWidget(FontBtn);
    Buttons->addWidget(ParBtn);
    Buttons->addStretch(1);
    Main->addLayout(Buttons);

    RV = new TRichViewEdit(this);
    RV->setObjectName(QStringLiteral("RV"));
    RV->setReadOnly(true);
    RV->setFocusPolicy(Qt::NoFocus);
    RV->setMinimumHeight(120);
    Main->addWidget(RV);
    TRVStyle& S = RVS();
    // Entry 0 formats the surrounding sample text and entry 1 is the style being edited. Other
    // methods index both without a check, so the two lists must never be shorter than this.
    S.TextStyles.assign(2, TFontInfo());
    S.ParaStyles.assign(2, TParaInfo());
    S.TextStyles[0].StyleName = QStringLiteral("Peripheral Text");
    S.TextStyles[1].StyleName = QStringLiteral("Main Text");
    S.ParaStyles[0].StyleName = QStringLiteral("Peripheral");
    S.ParaStyles[1].StyleName = QStringLiteral("Main");

    auto* Keys = new QHBoxLayout;
    ShortCutHK = new QKeySequenceEdit(this);
    ShortCutHK->setObjectName(QStringLiteral("ShortCutHK"));
    Label11 = new QLabel(this);
    Label11->setObjectName(QStringLiteral("Label11"));
    SetTag(Label11, -710);
    Label11->setBuddy(ShortCutHK);
    RemoveBtn = NewDialogButton(this, QStringLiteral("RemoveBtn"), -705);
    Keys->addWidget(Label11);
    Keys->addWidget(ShortCutHK, 1);
    Keys->addWidget(RemoveBtn);
    Main->addLayout(Keys);
    AddOKCancelRow(this, Main, OKBtn, CancelBtn);

    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(RemoveBtn, &QPushButton::clicked, this, [this] { RemoveBtnClick(); });
    connect(FontBtn, &QPushButton::clicked, this, [this] { FontBtnClick(); });
    connect(ParBtn, &QPushButton::clicked, this, [this] { ParBtnClick(); });
    // Because only user choices arrive here, selecting the initial entry from code does not
    // overwrite the styles loaded into the preview.
    connect(BaseStyleCB, &QComboBox::activated, this, [this] { BaseStyleCBSelect(); });
    connect(ShortCutHK, &QKeySequenceEdit::keySequenceChanged, this, [this](const QKeySequence& Seq) {
        // One chord only: the latest one counts.
        if (Seq.count() > 1) {
            // Without the blocker, the shortened sequence would enter this handler again and the
            // conflict check would run twice. Ctrl+K followed by Ctrl+B leaves Ctrl+B.
            const QSignalBlocker Block(ShortCutHK);
            ShortCutHK->setKeySequence(QKeySequence(Seq[Seq.count() - 1]));
        }
        ShortCutHKChange();
    });
    LocalizeComponent(this);
    StyleNameEd->setFocus();
}

TRVStyleDialog::~TRVStyleDialog() = default;

TRVStyle& TRVStyleDialog::RVS() {
    return RV->Style();
}

TShortCut TRVStyleDialog::HotKey() const {
    return KeySequenceToShortCut(ShortCutHK->keySequence());
}

void TRVStyleDialog::SetHotKey(TShortCut Value) {
    // Keeps a shortcut set by the program from starting the conflict check, which itself calls
    // this method when the user answers No.
    const QSignalBlocker Block(ShortCutHK);
    ShortCutHK->setKeySequence(ShortCutToKeySequence(Value));
    FLastHotKey = Value;
}

TShortCut TRVStyleDialog::OriginalShortCut() const {
    if (FIndex < 0 || !FRVS) return 0;
    // Read from the document's template, which is not written while the dialog is open, so it is
    // still the shortcut from before the edit.
    const TRVStyleTemplate* T = FRVS->FindTemplate(FIndex);
    return T ? StyleTemplateShortCut(*T) : 0;
}

void TRVStyleDialog::SetPreviewBase() {
    if (!FRVS) return;
    TRVStyle& S = RVS();
    if (!FRVS->TextStyles.empty()) S.TextStyles[0] = FRVS->TextStyles[0];
    // Must follow the copy above, which would otherwise bring back the document's own colour.
    S.TextStyles[0].Color = QColor(0x80, 0x80, 0x80);
    if (!FRVS->ParaStyles.empty()) S.ParaStyles[0] = FRVS->ParaStyles[0];
}

void TRVStyleDialog::FillBaseStyles(const TStyleLines& Lines) {
    BaseStyleCB->clear();
    // The last two lines are commands and are left out: five lines give three entries, and two or
    // fewer give none. The identifier travels as item data, which is how BaseStyleCBSelect finds
    // the template.
    for (qsizetype i = 0; i + 2 < Lines.size(); ++i)
        BaseStyleCB->addItem(Lines[i].Name, Lines[i].Id);
}

void TRVStyleDialog::showEvent(QShowEvent* Event) {
    TParentModalForm::showEvent(Event);
    // A window can be shown more than once; repeating FormShow would forget agreed shortcut
    // takeovers and fill the preview again.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TRVStyleDialog::FormShow() {
    FShortCutIndexToReplace = -1;
    FStyleShortCutIndexToReplace = -1;
    FTagShortCutToReplace.clear();
    const bool Dark = IsDarkTheme();
    RV->SetColor(Dark ? QColor(Qt::black) : palette().color(QPalette::Base));
    // Only the grey base paragraphs could be made lighter here: entry 1 is
    // the style itself and goes back into the template as it is.
    if (Dark) RVS().TextStyles[0].Color = QColor(0xA0, 0xA0, 0xA0);
    LocalizeComponent(this);
    // Set after LocalizeComponent, so that this caption is the one that stays.
    if (FNewStyle) setWindowTitle(GetLangStr(708));
    const QString s = GetLangStr(3615) + u' ';
    RVFillStylePreview(*RV, s, 2, 4, 2);
}

void TRVStyleDialog::FormatPreview() {
    RV->RVData().RefreshFormats();
}

void TRVStyleDialog::BaseStyleCBSelect() {
    if (!FRVS) return;
    const TRVStyleTemplate* T = FRVS->FindTemplate(BaseStyleCB->currentData().toInt());
    // An entry whose identifier belongs to no template leaves the edited style as it is.
    if (!T) return;
    // Both styles are replaced as a whole, so earlier font and paragraph edits in this dialog are
    // lost. The base is only a source to copy from: the choice itself is not stored in the
    // template.
    RVS().TextStyles[1] = T->TextStyle;
    RVS().ParaStyles[1] = T->ParaStyle;
    FormatPreview();
}

void TRVStyleDialog::FontBtnClick() {
    TRVFontDialog D(this);
    D.SetFontInfo(RVS().TextStyles[1]);
    if (D.exec() != QDialog::Accepted) return;
    // Writes into the existing entry, so properties the font dialog does not offer keep their
    // values. After Cancel this line is not reached.
    D.GetFontInfo(RVS().TextStyles[1]);
    FormatPreview();
}

void TRVStyleDialog::ParBtnClick() {
    // Owned by this dialog, so that it stays above it.
    if (ExecuteParaInfoDialog(this, RVS().ParaStyles[1])) FormatPreview();
}

void TRVStyleDialog::RemoveBtnClick() {
    // The sign carries the answer to EditStyleTemplate: identifier 7 comes back as -7. This works
    // only for identifiers above zero. OKBtnClick is bypassed, so the name is not checked and no
    // shortcut is taken from another owner.
    FIndex = -FIndex;
    SetModalResult(mrOk);
    accept();
}

void TRVStyleDialog::OKBtnClick() {
    const QString Name = StyleNameEd->text().trimmed();
    if (Name.isEmpty()) {
        ShowMessageBox(GetLangStr(707), GetLangStr(83), MB_ICONINFORMATION);
        StyleNameEd->setFocus();
        return;
    }
    if (FRVS) {
        const TRVStyleTemplate* Found = FRVS->FindTemplateByName(StyleNameEd->text());
        // When editing, finding the template itself only means that its name is unchanged. A new
        // style has FIndex -1, so any match is refused.
        if (Found && !(FIndex >= 0 && Found->Id == FIndex)) {
            ShowMessageBox(RVStyleDlgFormat(GetLangStr(712), {StyleNameEd->text()}), GetLangStr(83),
                           MB_ICONINFORMATION);
            return;
        }
        // Takeovers run only after the name has passed its checks, so a refused name costs no
        // other style its shortcut. The field holds a position in the list, not an identifier,
        // hence the range check.
        if (FStyleShortCutIndexToReplace >= 0 &&
            FStyleShortCutIndexToReplace < int(FRVS->StyleTemplates.size()))
            SetStyleTemplateShortCut(FRVS->StyleTemplates[size_t(FStyleShortCutIndexToReplace)], 0);
    }
    if (FShortCutIndexToReplace >= 0) SetShortCut(FShortCutIndexToReplace, 0);
    if (!FTagShortCutToReplace.isEmpty()) SetTagShortcut(FTagShortCutToReplace, 0);
    accept();
}

void TRVStyleDialog::ShortCutHKChange() {
    // Ignores key changes that arrive while the conflict question is open, which would otherwise
    // stack a second question on it.
    if (FChecking) return;
    FLastHotKey = HotKey();
    CheckShortCut();
    if (HotKey() == FLastHotKey && FLastHotKey != 0 && CheckShortcutFree)
        CheckShortcutFree(this, FLastHotKey);
}

void TRVStyleDialog::CheckShortCut() {
    const TShortCut Key = HotKey();
    // What an earlier shortcut of this session was to take from others no
    // longer applies.
    FShortCutIndexToReplace = -1;
    FTagShortCutToReplace.clear();
    FStyleShortCutIndexToReplace = -1;
    if (Key == 0) return;
    FChecking = true;
    // Lowers the flag on each of the many ways out of this method; left raised, it would switch
    // off the check for the rest of the session.
    struct TDone {
        bool& F;
        ~TDone() { F = false; }
    } Done{FChecking};
    // Returns true when the user lets the style take the shortcut, and the caller then records
    // whom to take it from. On No the field goes back to the original shortcut and nothing is
    // recorded.
    auto Ask = [this, Key](const QString& Description) {
        const QString KeyText = RVStyleDlgShortCutText(Key);
        const int Answer = ShowMessageBox(
            RVStyleDlgFormat(GetLangStr(1505), {KeyText, Description, KeyText, GetLangStr(711)}),
            GetLangStr(82), MB_ICONQUESTION | MB_YESNO);
        if (Answer == IDYES) return true;
        SetHotKey(OriginalShortCut());
        return false;
    };

    // Commands come first, then tags, then templates. The first conflict found ends the method, so
    // there is at most one question and at most one replace field is set.
    const std::span<const TShortCutAction> Table = ShortCutTable ? ShortCutTable() : ShortCutActions();
    QString Group;
    for (const TShortCutAction& Row : Table) {
        if (IsShortCutGroupTitle(Row)) {
            // A title row names the group of the rows that follow it, so the description depends
            // on the order of the table.
            Group = GetLangStr(Row.NameText);
            continue;
        }
        const int G = ShortCutActionGroup(Row.ActionId);
        // Actions outside these groups can share their shortcut with a style, and no question is
        // asked.
        if (G != 1 && G != 2 && G != 5 && G != 7 && G != 10) continue;
        if (GetShortCut(Row.ActionId, true) != Key) continue;
        const QString Name = Row.NameText != 0 ? GetLangStr(Row.NameText)
                                               : TThreadParamList::GetSyncTypeName(TSyncType(Row.Modules));
        if (Ask(Group + u'/' + Name)) FShortCutIndexToReplace = Row.ActionId;
        return;
    }

    for (const auto& [TagName, Value] : TagShortcuts.Entries()) {
        bool Ok = false;
        // Tag shortcuts are stored as decimal text. Text that is not a number converts to 0 and
        // cannot match, since Key is not zero here.
        if (Value.toInt(&Ok) != int(Key) || !Ok) continue;
        if (Ask(GetLangStr(8602) + QStringLiteral(" \"") + TagName + u'"')) FTagShortCutToReplace = TagName;
        return;
    }

    if (!FRVS) return;
    // Searches from the end, so if two templates hold the same shortcut, the later one is
    // reported.
    for (int i = int(FRVS->StyleTemplates.size()) - 1; i >= 0; --i) {
        const TRVStyleTemplate& T = FRVS->StyleTemplates[size_t(i)];
        if (StyleTemplateShortCut(T) != Key) continue;
        // The edited template's own shortcut is no conflict.
        if (FIndex >= 0 && T.Id == FIndex) return;
        const QString Description = T.Name == QLatin1String(RVDefaultStyleName)
                                        ? u'"' + GetLangStr(432) + u'"'
                                        : GetLangStr(709) + QStringLiteral(" \"") + T.Name + u'"';
        if (Ask(Description)) FStyleShortCutIndexToReplace = i;
        return;
    }
}

bool EditStyleTemplate(QWidget* Owner, TRVStyle& StyleSheet, const TStyleLines& StyleLines, int& Id,
                       QString& Name) {
    TRVStyleDialog D(Owner);
    D.FRVS = &StyleSheet;
    D.FIndex = Id;
    D.FillBaseStyles(StyleLines);
    D.BaseStyleCB->setCurrentIndex(D.BaseStyleCB->findData(Id));
    const TRVStyleTemplate* Found = StyleSheet.FindTemplate(Id);
    if (!Found) return false;
    // A copy, so the values loaded below do not depend on the list staying in place.
    const TRVStyleTemplate T = *Found;
    const bool IsDefault = T.Name == QLatin1String(RVDefaultStyleName);
    if (IsDefault) {
        // The base style is recognised by its stored name and has to stay in the document, so both
        // renaming and removal are switched off.
        D.StyleNameEd->setEnabled(false);
        D.RemoveBtn->setEnabled(false);
    }
    D.StyleNameEd->setText(Name);
    D.SetPreviewBase();
    D.RVS().TextStyles[1] = T.TextStyle;
    D.RVS().ParaStyles[1] = T.ParaStyle;
    D.SetHotKey(StyleTemplateShortCut(T));
    if (D.ShowParentModal() != mrOk) return false;
    // Removal was chosen: the sheet is left untouched and only the negative identifier is handed
    // back.
    if (D.FIndex < 0) {
        Id = D.FIndex;
        return true;
    }
    // Looked up again by identifier, because the list may have changed while the dialog was open
    // and Found may no longer point to the template.
    TRVStyleTemplate* Target = RVStyleDlgTemplate(StyleSheet, Id);
    if (!Target) return false;
    Name = D.StyleNameEd->text();
    Target->TextStyle = D.RVS().TextStyles[1];
    Target->ParaStyle = D.RVS().ParaStyles[1];
    SetStyleTemplateShortCut(*Target, D.HotKey());
    // The base style was shown under the caller's Name, which may differ from the stored one;
    // writing it back would make the style unrecognisable as the base.
    if (!IsDefault) Target->Name = Name;
    return true;
}

bool NewStyleTemplate(QWidget* Owner, TRVStyle& StyleSheet, const TStyleLines& StyleLines, int& Base,
                      QString& Name) {
    TRVStyleDialog D(Owner);
    D.FRVS = &StyleSheet;
    D.FIndex = -1;
    D.FNewStyle = true;
    if (StyleLines.size() >= 3) D.FillBaseStyles(StyleLines);
    // Must follow FillBaseStyles, which clears the box. This entry stands for the starting point
    // itself, so the box is never empty, even with fewer than three style lines.
    D.BaseStyleCB->addItem(GetLangStr(535), Base);
    D.StyleNameEd->clear();
    D.SetPreviewBase();
    D.BaseStyleCB->setCurrentIndex(0);
    const TRVStyleTemplate* From = nullptr;
    if (Base > 0) {
        // If Base is also among the listed styles, that entry is found first, as the extra one
        // comes last.
        const int At = D.BaseStyleCB->findData(Base);
        if (At >= 0) D.BaseStyleCB->setCurrentIndex(At);
        From = StyleSheet.FindTemplate(Base);
    }
    if (From) {
        D.RVS().TextStyles[1] = From->TextStyle;
        D.RVS().ParaStyles[1] = From->ParaStyle;
    } else {
        // A Base of -3 starts from text style 3, provided ValidTextNo accepts it. A positive Base
        // whose template is gone starts from text style 0. Both cases use paragraph style 0.
        const int TextNo = Base > 0 ? 0 : StyleSheet.ValidTextNo(-Base);
        if (!StyleSheet.TextStyles.empty()) D.RVS().TextStyles[1] = StyleSheet.TextStyles[size_t(TextNo)];
        if (!StyleSheet.ParaStyles.empty()) D.RVS().ParaStyles[1] = StyleSheet.ParaStyles[0];
    }
    D.RemoveBtn->setEnabled(false);
    D.SetHotKey(0);
    if (D.ShowParentModal() != mrOk) return false;
    TRVStyleTemplate T;
    int NewId = 1;
    // One above the highest identifier in use: 1, 2 and 5 give 6, so the gap is not filled, and an
    // empty sheet gives 1. Identifiers issued here stay above zero, which the negated removal
    // answer relies on.
    for (const TRVStyleTemplate& Other : StyleSheet.StyleTemplates)
        NewId = std::max(NewId, Other.Id + 1);
    T.Id = NewId;
    T.Name = D.StyleNameEd->text();
    T.Kind = rvstkParaText;
    T.TextStyle = D.RVS().TextStyles[1];
    T.ParaStyle = D.RVS().ParaStyles[1];
    // Marks all listed properties as set by the template: the text mask has its lowest 13 bits set
    // (8191), the paragraph mask its lowest 9 (511).
    T.ValidTextProperties = RVNewTemplateTextProperties;
    T.ValidParaProperties = RVNewTemplateParaProperties;
    SetStyleTemplateShortCut(T, D.HotKey());
    // Appending can move the list's storage, so From must not be used after this.
    StyleSheet.StyleTemplates.push_back(T);
    Base = T.Id;
    Name = StyleSheet.StyleTemplates.back().Name;
    return true;
}
