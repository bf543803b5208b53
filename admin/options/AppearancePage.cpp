// The appearance page of the options dialog with its sample list, the
// drawing and custom choice of the colour lists of every page, and the
// default font buttons of the notes and mail display pages.

#include "admin/options/AppearancePage.h"
#include "admin/options/OptionsDlg.h"

#include "core/settings/Settings.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/WindowUtils.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>

namespace {

// Except for APTextDefault, which APDefaultButton negates for a tag, these ids go to GetLangStr or
// are handed to AddList as row labels. APTextShadeNames is one text with several names in it,
// taken apart by APParts.
constexpr int APTextSample = 834;
constexpr int APTextNone = 899;
constexpr int APTextNoColor = 1436;
constexpr int APTextCustom = 1437;
constexpr int APTextShadeNames = 1620;
constexpr int APTextDefault = 6429;
// The row labels of the look, the font size and the two line colours.
constexpr int APTextTheme = 8609;
constexpr int APTextFontSize = 454;
constexpr int APTextGridLines = 1451;
constexpr int APTextAlternateLines = 1522;

// Both values lie above the 24 bits of a colour and are markers. They must be sorted out before
// painting, because APColor would mask the first to white and the second to black.
constexpr TColor APStandard = 0x1FFFFFFF;
constexpr TColor APOverdueDefault = 0x20000000;

// The ten colour lists of the dialog, by object name.
const char* const APColorLists[] = {"GridLinesColorCB",       "AlternateLinesColorCB", "TaskBackgrCB",
                                    "ToDosOverdueColorCB",    "NotesBackColorCB",      "NotesTreeBackColorCB",
                                    "NotesAnchorLineColorCB", "StDefColorCB",          "MailBackColorCB",
                                    "SubsAssignedColorCB"};

// Red is in the low byte, so 0xFFEEEE becomes red 238, green 238, blue 255, a light blue. Bits
// above the lowest 24 are dropped.
QColor APColor(TColor Value) {
    return QColor(Value & 0xFF, (Value >> 8) & 0xFF, (Value >> 16) & 0xFF);
}

// The theme's window colour, which stands for the standard colour.
TColor APWindowColor() {
    return IsDarkTheme() ? 0x262626 : 0xFFFFFF;
}

// A setting replaced for one painting call and put back on every way out.
class TAPBorrowedSetting {
public:
    // The old value is read in the initialiser list, before the body overwrites the setting. The
    // setting is held by reference and must outlive this object.
    TAPBorrowedSetting(TColorSetting& Setting, int Value) : FSetting(Setting), FOld(Setting.Get()) {
        FSetting = Value;
    }
    // This also runs while an exception unwinds, so a failed painting call can't leave the
    // previewed colour in the live setting.
    ~TAPBorrowedSetting() { FSetting = FOld; }
    // A copy would write the old value back a second time, perhaps after the setting had been
    // changed again.
    TAPBorrowedSetting(const TAPBorrowedSetting&) = delete;
    TAPBorrowedSetting& operator=(const TAPBorrowedSetting&) = delete;

private:
    TColorSetting& FSetting;
    int FOld;
};

// The popup list's items of a colour list.
class TAPColorItemDelegate : public QStyledItemDelegate {
public:
    // The combo is also the parent, so the delegate is destroyed with it and FCombo stays valid as
    // long as the delegate lives.
    TAPColorItemDelegate(QComboBox* Combo) : QStyledItemDelegate(Combo), FCombo(Combo) {}
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override {
        // The base class paints nothing here. The popup's row number serves directly as the item
        // index of the combo.
        ColorCBDrawItem(FCombo, Index.row(), *Painter, Option.rect, Option.state & QStyle::State_Selected);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(FCombo->width(), FCombo->fontMetrics().height() + 6);
    }

private:
    QComboBox* FCombo;
};

// The closed list shows its chosen item the same way.
class TAPColorComboPainter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        // Other events go on to the combo unchanged. A paint event is handled completely here and
        // reported as consumed, otherwise the combo's own painting would cover the swatch.
        if (Event->type() != QEvent::Paint) return QObject::eventFilter(Watched, Event);
        // The cast is unchecked and relies on the filter being installed on combo boxes only, as
        // InstallColorListsAndFontButtons does.
        auto* combo = static_cast<QComboBox*>(Watched);
        QStylePainter painter(combo);
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = false;
        option.frame = true;
        option.currentText.clear();
        option.currentIcon = QIcon();
        // This draws just the frame and the arrow; the item itself is painted afterwards into the
        // edit field part of the control.
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        // With nothing chosen the index is -1 and the field stays empty. The item is drawn
        // unselected, so the closed list keeps its normal text and base colours.
        if (combo->currentIndex() >= 0) ColorCBDrawItem(combo, combo->currentIndex(), painter, field, false);
        return true;
    }
};

// The sample list: every cell shows the sample text with the chosen
// alternate-row and grid colours, borrowed for the call.
class TAPPreviewDelegate : public QStyledItemDelegate {
public:
    TAPPreviewDelegate(TOptionsDialog& Dialog, QTreeWidget* Tree)
        : QStyledItemDelegate(Tree), FDialog(Dialog), FTree(Tree) {}

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        // The top row is two pixels taller, for example 25 instead of 23. The paint method moves
        // that row's text down by the same two pixels, so both places must change together.
        const int height =
            FDialog.FontPreviewRowHeight() + (Index.row() == 0 && !Index.parent().isValid() ? 2 : 0);
        return QSize(QStyledItemDelegate::sizeHint(Option, Index).width(), height);
    }

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override {
        // The colours are read from the two lists at every painting, not from the saved settings.
        // Repainting the viewport is therefore enough to show a new choice.
        auto* alternate = FDialog.Control<QComboBox>(QStringLiteral("AlternateLinesColorCB"));
        auto* grid = FDialog.Control<QComboBox>(QStringLiteral("GridLinesColorCB"));
        const int column = Index.column();
        const int last = FTree->header()->count() - 1;
        // Background.
        {
            // PaintTreeCellBackground isn't given the colour, so it is lent through the setting.
            // The inner block ends the loan before the text is drawn.
            TAPBorrowedSetting borrowed(Settings::Options::AlternateLinesColor, ColorListValue(alternate));
            QRect cell = Option.rect;
            PaintTreeCellBackground(FTree, *Painter, Index, column, cell, true, clNone, false, false, false,
                                    Option.state & QStyle::State_MouseOver);
        }
        // Text.
        QRect text =
            Option.rect.adjusted(column == 0 ? 7 : 4, Index.row() == 0 ? 2 : 0, column == last ? -4 : -1, 0);
        // A selected row gets the highlight text colour only while the tree has the focus.
        const bool highlighted = FTree->hasFocus() && IsNodeHighlighted(FTree, Index, column);
        Painter->save();
        Painter->setFont(FTree->font());
        Painter->setPen(
            FTree->palette().color(highlighted ? QPalette::HighlightedText : QPalette::WindowText));
        Painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          GetLangStr(APTextSample));
        Painter->restore();
        // The row's grid lines once its last cell is painted; a failure
        // there must not stop the dialog.
        if (column != last) return;
        try {
            TAPBorrowedSetting borrowed(Settings::Options::GridLinesColor, ColorListValue(grid));
            // The rectangle starts at the left edge and takes the full viewport width; only its
            // top and height come from the cell.
            const QRect row(0, Option.rect.top(), FTree->viewport()->width(), Option.rect.height());
            PaintTreeRowLines(FTree, *Painter, Index, row, true, true, true, false);
        } catch (...) {
        }
    }

private:
    TOptionsDialog& FDialog;
    QTreeWidget* FTree;
};

QComboBox* APColorList(TOptionsPage& Page, const QString& Name, TColorListKind Kind, TColorSetting& Setting,
                       int LabelText = 0) {
    QComboBox* combo = Page.AddList(Name, {}, LabelText);
    // The list starts empty and gets its items when the page is filled, with the setting's value
    // at that moment. The setting is captured by reference and so must outlive the page.
    Page.OnFill([combo, Kind, &Setting] { FillColorList(combo, Kind, Setting.Get()); });
    return combo;
}

QPushButton* APDefaultButton(TOptionsPage& Page, const QString& Name) {
    auto* button = new QPushButton(&Page);
    button->setObjectName(Name);
    // No text is set here; the button carries the negated text id, -6429, as its tag. The caller
    // connects the click.
    SetTag(button, -APTextDefault);
    Page.AddRow(button);
    return button;
}

QStringList APParts(int Text) {
    // An empty text still yields one empty part, so the result is never an empty list.
    return GetLangStr(Text).split(u'\r');
}

} // namespace

// One static function object serves the whole program, and the reference lets a caller assign to
// it. While it is empty, APFontButtonClick opens the real font dialog.
std::function<bool(QWidget* Owner, QFont& Font)>& OptionsFontDialogHook() {
    static std::function<bool(QWidget*, QFont&)> hook;
    return hook;
}

// The special lists are sorted out first, then named colours, then the custom and "no colour"
// items. Whatever hasn't returned by the end gets a swatch, except the first item of the anchor
// line list.
TColorItemLook ColorCBItemLook(const QComboBox* Combo, int Index) {
    TColorItemLook look;
    // A bad index gives the default look, without text or swatch, so just the background is
    // painted.
    if (!Combo || Index < 0 || Index >= Combo->count()) return look;
    const QString name = Combo->objectName();
    const TColor value = Combo->itemData(Index).toInt();
    // The last place marks the custom item, whatever its value. ColorCBSelect relies on the same
    // position.
    const bool last = Index == Combo->count() - 1;
    const bool anchorFirst = name == QLatin1String("NotesAnchorLineColorCB") && Index == 0;
    // The overdue list's two markers are names only.
    if (name == QLatin1String("ToDosOverdueColorCB") && (value == APStandard || value == APOverdueDefault)) {
        look.Text = GetLangStr(value == APStandard ? APTextNone : APTextDefault);
        look.TextAtLeft = true;
        return look;
    }
    const bool notesBack =
        name == QLatin1String("NotesBackColorCB") || name == QLatin1String("NotesTreeBackColorCB");
    if ((notesBack && !last) || anchorFirst) {
        // Named colours.
        if (value == APStandard) {
            look.Text = GetLangStr(APTextDefault);
            look.TextAtLeft = anchorFirst;
        } else if (value == 0x262626 || value == 0 || value == 0xFFFFFF) {
            // The names come in the order 0x262626, 0, 0xFFFFFF, so white takes part 2. If the
            // text has fewer parts, value() returns an empty name instead of reading out of range.
            look.Text = APParts(APTextShadeNames).value(value == 0x262626 ? 0 : value == 0 ? 1 : 2);
        }
    } else {
        // The custom item and the "no colour" item.
        if (last) look.Text = GetLangStr(APTextCustom);
        // The value -1 means "no colour" except in the last place, where the custom item keeps its
        // text and swatch.
        if (value == -1 && !last) {
            look.Text = GetLangStr(APTextNoColor);
            return look;
        }
    }
    // The swatch.
    if (!anchorFirst) {
        look.Swatch = true;
        // The marker is replaced by the window colour here, since APColor would turn it white in
        // the dark theme too.
        look.SwatchColor = value == APStandard ? APWindowColor() : value;
    }
    return look;
}

void ColorCBDrawItem(const QComboBox* Combo, int Index, QPainter& Canvas, const QRect& Rect, bool Selected) {
    const QPalette palette = Combo->palette();
    // The background.
    Canvas.save();
    Canvas.fillRect(Rect, palette.color(Selected ? QPalette::Highlight : QPalette::Base));
    const QColor textColor = palette.color(Selected ? QPalette::HighlightedText : QPalette::Text);
    const TColorItemLook look = ColorCBItemLook(Combo, Index);
    const int h = Rect.height();
    if (!look.Text.isEmpty()) {
        // The swatch is a square as high as the row, and text beside it starts two pixels further
        // on. In a row 20 high at left edge 0, the text starts at 22.
        const int x = look.TextAtLeft ? Rect.left() + 2 : Rect.left() + h + 2;
        Canvas.setFont(Combo->font());
        Canvas.setPen(textColor);
        Canvas.drawText(QRect(x, Rect.top() + 1, Rect.right() - x, h - 1),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, look.Text);
    }
    if (look.Swatch) {
        const QRect swatch = QRect(Rect.left(), Rect.top(), h, h).adjusted(1, 1, -1, -1);
        Canvas.fillRect(swatch, APColor(look.SwatchColor));
        Canvas.setPen(textColor);
        Canvas.setBrush(Qt::NoBrush);
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size. Shrinking it
        // by one keeps the outline on the filled area: in a row 20 high, both cover 18 by 18
        // pixels.
        Canvas.drawRect(swatch.adjusted(0, 0, -1, -1));
    }
    Canvas.restore();
}

void TOptionsDialog::BuildAppearancePage(TOptionsPage* Page) {
    QComboBox* theme = Page->AddList(QStringLiteral("ThemeCB"), {}, APTextTheme);
    Page->OnFill([theme] {
        theme->clear();
        theme->addItem(GetLangStr(363));
        theme->addItems(APParts(362));
        const int value = Settings::Options::Theme;
        // Theme 2 is the first item and the others follow shifted by one: 0 selects index 1, 1
        // selects index 2. Values outside the list are clamped to its ends.
        theme->setCurrentIndex(value == 2 ? 0 : std::clamp(value + 1, 0, theme->count() - 1));
    });
    QComboBox* fontSize = Page->AddList(QStringLiteral("FontSizeCB"),
                                        {"8", "9", "10", "11", "12", "14", "16", "18", "20", "24"}, APTextFontSize);
    fontSize->setEditable(true);
    Page->OnFill([fontSize] {
        // Without the blocker, setting the text would already run FontSizeCBChange. The last fill
        // step of this page does that instead.
        const QSignalBlocker blocker(fontSize);
        fontSize->setEditText(QString::number(Settings::Layout::FontSize.Get()));
    });
    // FontSizeCBChange uses the preview list without a check, so the text must not change before
    // that list is created below.
    connect(fontSize, &QComboBox::editTextChanged, this, [this] { FontSizeCBChange(); });
    QCheckBox* smallFont = Page->AddCheck(QStringLiteral("SubFormSmallFontCB"), 1596);
    Page->OnFill([smallFont] { smallFont->setChecked(Settings::Layout::SubFormSmallFont); });

    QComboBox* grid = APColorList(*Page, QStringLiteral("GridLinesColorCB"), TColorListKind::clA,
                                  Settings::Options::GridLinesColor, APTextGridLines);
    QPushButton* gridDef = APDefaultButton(*Page, QStringLiteral("GridLinesColorDefBtn"));
    QComboBox* alternate = APColorList(*Page, QStringLiteral("AlternateLinesColorCB"), TColorListKind::clB,
                                       Settings::Options::AlternateLinesColor, APTextAlternateLines);
    QPushButton* alternateDef = APDefaultButton(*Page, QStringLiteral("AlternateLinesColorDefBtn"));
    connect(gridDef, &QPushButton::clicked, this, [this] { GridLinesColorDefBtnClick(); });
    connect(alternateDef, &QPushButton::clicked, this, [this] { AlternateLinesColorDefBtnClick(); });
    // The default buttons are on once the list shows another colour than the theme's.
    Page->OnFill([grid, gridDef, alternate, alternateDef] {
        // The same theme colours stand in the two default button handlers and must be kept equal.
        // This step reads the lists, so it is registered after their own fill steps.
        gridDef->setEnabled(ColorListValue(grid) != (IsDarkTheme() ? 0x626262 : 0xE3E3E3));
        alternateDef->setEnabled(ColorListValue(alternate) != (IsDarkTheme() ? 0x383838 : 0xFFEEEE));
    });

    auto* preview = new QTreeWidget(Page);
    preview->setObjectName(QStringLiteral("FontPreviewVT"));
    preview->setColumnCount(3);
    preview->setRootIsDecorated(false);
    // Uniform heights would give every row the same height and lose the two extra pixels of the
    // first one.
    preview->setUniformRowHeights(false);
    preview->setSelectionMode(QAbstractItemView::ExtendedSelection);
    preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    preview->header()->setStretchLastSection(false);
    for (int c = 0; c < 3; ++c)
        preview->header()->resizeSection(c, ScaleByDPI(90));
    preview->setItemDelegate(new TAPPreviewDelegate(*this, preview));
    Page->AddRow(preview);
    Page->OnFill([preview] {
        const QString caption = GetLangStr(APTextSample).toUpper();
        preview->setHeaderLabels({caption, caption, caption});
    });
    Page->OnFill([this] { FontSizeCBChange(); });
}

void TOptionsDialog::FontSizeCBChange() {
    auto* fontSize = Control<QComboBox>(QStringLiteral("FontSizeCB"));
    auto* preview = Control<QTreeWidget>(QStringLiteral("FontPreviewVT"));
    // A text that is no number previews size 10.
    bool ok = false;
    int size = fontSize->currentText().trimmed().toInt(&ok);
    // Empty text, "abc", "0" and "-3" all end up as 10, while " 12 " is trimmed and gives 12.
    if (!ok || size <= 0) size = 10;
    QFont font = preview->font();
    font.setPointSize(size);
    preview->setFont(font);
    // The row height.
    FPreviewRowHeight = QFontMetrics(font).height() + (size < 10 ? 5 : 7);
    // Four rows, the third focused and selected.
    preview->clear();
    for (int i = 0; i < 4; ++i)
        new QTreeWidgetItem(preview);
    preview->setCurrentItem(preview->topLevelItem(2));
    preview->topLevelItem(2)->setSelected(true);
    preview->doItemsLayout();
    UpdateButtons();
}

void TOptionsDialog::ColorCBSelect(QComboBox* Combo) {
    // Any item but the last is a finished choice and needs no dialog.
    if (!Combo || Combo->currentIndex() != Combo->count() - 1) return;
    TColor color = Combo->currentData().toInt();
    if (!ExecuteColorDialog(this, color)) return;
    // The new colour is stored in the item itself, where ColorListValue and the painting can find
    // it; on cancel the old one stays. The closed list and its popup are separate widgets, so each
    // is repainted.
    Combo->setItemData(Combo->currentIndex(), int(color));
    Combo->update();
    if (QAbstractItemView* view = Combo->view()) view->viewport()->update();
}

void TOptionsDialog::GridLinesColorCBSelect(QComboBox* Combo) {
    // The colour dialog comes first, so that the preview is repainted with the colour just chosen.
    // Any list other than the grid one is treated as the alternate lines list.
    ColorCBSelect(Combo);
    Control<QTreeWidget>(QStringLiteral("FontPreviewVT"))->viewport()->update();
    const bool isGrid = Combo->objectName() == QLatin1String("GridLinesColorCB");
    Control<QPushButton>(isGrid ? QStringLiteral("GridLinesColorDefBtn")
                                : QStringLiteral("AlternateLinesColorDefBtn"))
        ->setEnabled(true);
}

void TOptionsDialog::GridLinesColorDefBtnClick() {
    // Refilling the list from code doesn't emit activated, so the preview, this button and the
    // dialog's buttons are updated by hand. The setting itself isn't written here.
    FillColorList(Control<QComboBox>(QStringLiteral("GridLinesColorCB")), TColorListKind::clA,
                  IsDarkTheme() ? 0x626262 : 0xE3E3E3);
    Control<QTreeWidget>(QStringLiteral("FontPreviewVT"))->viewport()->update();
    Control<QPushButton>(QStringLiteral("GridLinesColorDefBtn"))->setEnabled(false);
    UpdateButtons();
}

void TOptionsDialog::AlternateLinesColorDefBtnClick() {
    FillColorList(Control<QComboBox>(QStringLiteral("AlternateLinesColorCB")), TColorListKind::clB,
                  IsDarkTheme() ? 0x383838 : 0xFFEEEE);
    Control<QTreeWidget>(QStringLiteral("FontPreviewVT"))->viewport()->update();
    Control<QPushButton>(QStringLiteral("AlternateLinesColorDefBtn"))->setEnabled(false);
    UpdateButtons();
}

namespace {

// The font button of a font edit: a copy of the edit's font in, the
// chosen one out, shown as its name and size.
void APFontButtonClick(TOptionsDialog& Dialog, QLineEdit* Edit) {
    if (!Edit) return;
    // The edit's own font is the stored choice, so the dialog opens with what was picked last.
    // Cancelling leaves both font and text alone.
    QFont font = Edit->font();
    bool ok = false;
    if (auto& hook = OptionsFontDialogHook())
        ok = hook(&Dialog, font);
    else
        font = QFontDialog::getFont(&ok, font, &Dialog);
    if (!ok) return;
    Edit->setFont(font);
    // A family "Sans Serif" at 10 points is shown as "Sans Serif 10".
    Edit->setText(font.family() + u' ' + QString::number(font.pointSize()));
    Dialog.UpdateButtons();
}

} // namespace

void TOptionsDialog::NotesFontBtnClick() {
    APFontButtonClick(*this, Control<QLineEdit>(QStringLiteral("NotesFontEd")));
}

void TOptionsDialog::MailFontBtnClick() {
    APFontButtonClick(*this, Control<QLineEdit>(QStringLiteral("MailFontEd")));
}

// It must run once, after the pages are built: only existing lists are found, and a second run
// would connect the handlers twice and add more font buttons.
void TOptionsDialog::InstallColorListsAndFontButtons() {
    for (const char* name : APColorLists)
        for (QComboBox* combo : findChildren<QComboBox*>(QString::fromLatin1(name))) {
            // A combo doesn't take ownership of its delegate, nor of an event filter; both are
            // freed as its children.
            combo->setItemDelegate(new TAPColorItemDelegate(combo));
            combo->installEventFilter(new TAPColorComboPainter(combo));
            const bool appearance = combo->objectName() == QLatin1String("GridLinesColorCB") ||
                                    combo->objectName() == QLatin1String("AlternateLinesColorCB");
            // The activated signal also comes when the current item is picked again, so the custom
            // item can reopen the colour dialog. Changes made from code don't trigger it.
            connect(combo, &QComboBox::activated, this, [this, combo, appearance] {
                appearance ? GridLinesColorCBSelect(combo) : ColorCBSelect(combo);
                UpdateButtons();
            });
        }
    // The two font buttons stand below their edits.
    const std::pair<const char*, void (TOptionsDialog::*)()> fonts[] = {
        {"NotesFontEd", &TOptionsDialog::NotesFontBtnClick},
        {"MailFontEd", &TOptionsDialog::MailFontBtnClick}};
    for (const auto& [name, handler] : fonts) {
        auto* edit = Control<QLineEdit>(QString::fromLatin1(name));
        // Only an edit placed directly on an options page gets a button; a missing edit or one
        // with another parent is skipped.
        auto* page = edit ? dynamic_cast<TOptionsPage*>(edit->parentWidget()) : nullptr;
        if (!page) continue;
        auto* button = new QPushButton(page);
        // The name is derived from the edit's, so "NotesFontEd" gives "NotesFontBtn".
        button->setObjectName(QString::fromLatin1(name).replace(QLatin1String("Ed"), QLatin1String("Btn")));
        button->setText(QStringLiteral("..."));
        page->AddRow(button);
        connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    }
}
