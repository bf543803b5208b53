// Character and paragraph formatting of the note editor: the toolbar's
// commands convert each style of the selection by a numeric code, the
// toolbar follows the caret, the font box keeps the recent fonts, and the
// page colour of the current page changes as one undo step of its own.

#include "modules/editor/RichEditFrame.h"

#include "core/platform/richtext/RVDocument.h"
#include "modules/editor/RichEditToolbarLayout.h"
#include "modules/editor/ToolbarChooser.h"

#include "modules/editor/RichEditStyles.h"

#include "core/items/NoteTab.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/LangText.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTextBlock>
#include <QTextTable>

#include <cmath>

namespace {

// Item data that marks a heading row of the font box. Recent fonts carry 1 and the plain families
// carry nothing, which reads as 0, so neither is taken for a heading.
constexpr int RichEditFormatHeading = 99;
// Sizes in points for the larger and smaller commands. The list must stay ascending: code 503
// stops at the first larger entry from the front, code 504 at the first smaller one from the back.
constexpr int RichEditFormatSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
// Start of the name of the undo step that stands for a page colour change; undo and redo recognise
// the step by it.
const QString RichEditFormatUndoMarker = QStringLiteral("_back_color_");

// Calls a handler on focus loss of the font box and when its list opens.
class TRichEditFormatFilter : public QObject {
public:
    TRichEditFormatFilter(QObject* Parent, std::function<void()> OnExit, std::function<void()> OnPopup)
        : QObject(Parent), FOnExit(std::move(OnExit)), FOnPopup(std::move(OnPopup)) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* E) override {
        // One filter serves both the line edit and the list view, and the casts tell which of them
        // sent the event. The event itself goes on to the base class, so the watched widget still
        // handles it.
        if (E->type() == QEvent::FocusOut && qobject_cast<QLineEdit*>(Watched)) FOnExit();
        if (E->type() == QEvent::Show && qobject_cast<QAbstractItemView*>(Watched)) FOnPopup();
        return QObject::eventFilter(Watched, E);
    }

private:
    std::function<void()> FOnExit, FOnPopup;
};

int RichEditFormatCode(QObject* Sender) {
    auto* A = qobject_cast<QAction*>(Sender);
    // Actions store their code negated in the tag: 450 is kept as -450 and comes back as 450. A
    // sender that is no action gives 0, a code none of the switches handles.
    return A ? int(-MenuItemData(A).Tag) : 0;
}

QColor RichEditFormatColor(TColor C) {
    // Both values for no colour become an invalid QColor, which the styles use for no background.
    return C == clNone || C == NoteTabNoColor ? QColor() : ToQColor(C);
}

// Style equality as the conversions need it: a copy whose name was cleared
// still finds its unchanged original; a named copy (a search mark) only
// finds a style of the same name.
bool RichEditFormatSameText(const TFontInfo& Copy, const TFontInfo& Other) {
    TFontInfo A = Copy;
    if (A.StyleName.isEmpty()) {
        A.StyleName = Other.StyleName;
        A.Standard = Other.Standard;
    }
    return A.IsEqual(Other);
}
bool RichEditFormatSamePara(const TParaInfo& Copy, const TParaInfo& Other) {
    TParaInfo A = Copy;
    if (A.StyleName.isEmpty()) {
        A.StyleName = Other.StyleName;
        A.Standard = Other.Standard;
    }
    return A.IsEqual(Other);
}

// Whether the paragraph at the caret starts with a check box.
bool RichEditFormatCaretParaHasBox(TRichViewEdit* Editor) {
    // Looks at the caret's paragraph alone, so when several paragraphs are selected this one
    // decides the indent step for all of them.
    const QTextBlock B = Editor->textCursor().block();
    TRVItem Item;
    if (!Editor->ItemAtPosition(B.position(), Item)) return false;
    return IsCheckBoxItem(Editor, Item);
}

} // namespace

QStringList& TRichEditFrame::RecentFonts() {
    // One list for the whole process, shared by the frames and read from the settings at the first
    // call. CommitRecentFont changes it through the returned reference and writes it back.
    static QStringList List = [] {
        QStringList L;
        // Blank and repeated names are dropped and the first five remaining are kept in their
        // stored order.
        for (const QString& N : Settings::Notes::RecentFonts.Get())
            if (!N.trimmed().isEmpty() && !L.contains(N) && L.size() < 5) L << N;
        return L;
    }();
    return List;
}

void TRichEditFrame::SetupFormatting() {
    // Builds one command and stores it in the given member. The code serves twice: negated as the
    // tag from which the click handlers read it back, and as the number of the caption in the
    // language strings.
    auto Make = [this](QAction*& A, const char* Name, int Code, const QKeySequence& Key, bool Checkable) {
        A = new QAction(this);
        A->setObjectName(QString::fromLatin1(Name));
        TMenuItemData D;
        D.Tag = -Code;
        SetMenuItemData(A, D);
        A->setCheckable(Checkable);
        A->setText(GetLangStr(Code));
        if (!Key.isEmpty()) {
            A->setShortcut(Key);
            // The shortcut works while the focus is in the frame or one of its children; for that
            // the action must also be added to the frame itself, as done below.
            A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        addAction(A);
        return A;
    };
    for (QAction* A : {Make(BoldBtn, "BoldBtn", 450, QKeySequence(Qt::CTRL | Qt::Key_B), true),
                       Make(ItalicBtn, "ItalicBtn", 451, QKeySequence(Qt::CTRL | Qt::Key_I), true),
                       Make(UnderlineBtn, "UnderlineBtn", 452, QKeySequence(Qt::CTRL | Qt::Key_U), true),
                       Make(StrikeBtn, "StrikeBtn", 475, QKeySequence(Qt::ALT | Qt::Key_X), true),
                       Make(SubscriptBtn, "SubscriptBtn", 457, {}, true),
                       Make(SuperscriptBtn, "SuperscriptBtn", 458, {}, true)}) {
        QObject::connect(A, &QAction::triggered, this, [this, A] { FontStyleBtnClick(A); });
        // Toolbar and overflow menu get the same action object, so check marks and enabled state
        // agree without any copying.
        TBXToolbar1->addAction(A);
        FontMoreSMI->addAction(A);
    }
    auto* AlignGroup = new QActionGroup(this);
    // Allows no alignment to be checked, which happens when the caret's alignment has no button of
    // its own. The two indent commands are not checkable and stay outside the group.
    AlignGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (QAction* A : {Make(LeftBtn, "LeftBtn", 459, {}, true), Make(CenterBtn, "CenterBtn", 460, {}, true),
                       Make(RightBtn, "RightBtn", 461, {}, true), Make(JustifyBtn, "JustifyBtn", 462, {}, true),
                       Make(IndentLeftTBI, "IndentLeftTBI", 463, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M), false),
                       Make(IndentRightTBI, "IndentRightTBI", 464, QKeySequence(Qt::CTRL | Qt::Key_M), false)}) {
        if (A->isCheckable()) AlignGroup->addAction(A);
        QObject::connect(A, &QAction::triggered, this, [this, A] { ParaStyleBtnClick(A); });
        TBXToolbar1->addAction(A);
        ParaMoreSMI->addAction(A);
    }
    // These two get no place on the toolbar or in a menu here; their shortcuts reach them through
    // the frame.
    Make(FontSizeUp, "FontSizeUp", 503, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Period), false);
    Make(FontSizeDown, "FontSizeDown", 504, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Comma), false);
    QObject::connect(FontSizeUp, &QAction::triggered, this, [this] { FontSizeUpExecute(); });
    QObject::connect(FontSizeDown, &QAction::triggered, this, [this] { FontSizeDownExecute(); });

    struct TColorButton {
        QAction** Action;
        QMenu** Menu;
        const char* Name;
        int Code;
    };
    // Addresses of the members, because the actions and menus do not exist yet; the loop creates
    // them and fills the members in.
    const TColorButton Colors[] = {{&FontColorMI, &FontColorPM, "FontColorMI", 455},
                                   {&BackColorMI, &BackColorPM, "BackColorMI", 456},
                                   {&ParaColorMI, &ParaColorPM, "ParaColorMI", 471},
                                   {&PageColorMI, &PageColorPM, "PageColorMI", 569}};
    for (const TColorButton& C : Colors) {
        QAction* A = Make(*C.Action, C.Name, C.Code, {}, false);
        *C.Menu = new QMenu(this);
        A->setMenu(*C.Menu);
        TBXToolbar1->addAction(A);
        (C.Code == 455 || C.Code == 456 ? FontMoreSMI : C.Code == 471 ? ParaMoreSMI : LastMoreSMI)->addAction(A);
    }
    QObject::connect(FontColorMI, &QAction::triggered, this, [this] { FontColorBtnClick(); });
    QObject::connect(BackColorMI, &QAction::triggered, this, [this] { BackColorBtnClick(); });
    QObject::connect(ParaColorMI, &QAction::triggered, this, [this] { ParaColorBtnClick(); });
    QObject::connect(PageColorMI, &QAction::triggered, this, [this] { PageColorMIClick(); });
    // The colour menus are filled anew at each opening, since the current colour they show follows
    // the caret or the page.
    QObject::connect(PageColorPM, &QMenu::aboutToShow, this, [this] { PageColorMIPopup(); });
    QObject::connect(FontColorPM, &QMenu::aboutToShow, this, [this] { FontColorMIPopup(); });
    QObject::connect(BackColorPM, &QMenu::aboutToShow, this, [this] { BackColorMIPopup(); });
    QObject::connect(ParaColorPM, &QMenu::aboutToShow, this, [this] { ParaColorMIPopup(); });
    for (QAction* A : {FontColorMI, BackColorMI, ParaColorMI, PageColorMI})
        QObject::connect(A, &QAction::changed, this, [this, A] {
            const QImage Img = ColorMIDrawImage(A, QImage(16, 16, QImage::Format_ARGB32_Premultiplied), !A->isEnabled(),
                                                1.0);
            // Setting the icon makes the action emit its changed signal again; without the block
            // this handler would call itself.
            const QSignalBlocker Block(A);
            A->setIcon(QIcon(QPixmap::fromImage(Img)));
        });

    FontsCB->setInsertPolicy(QComboBox::NoInsert);
    FontSizeCB->setInsertPolicy(QComboBox::NoInsert);
    // The activated signal comes from a choice of the user and not from setCurrentIndex, so
    // filling the box or following the caret does not start a conversion.
    QObject::connect(FontsCB, &QComboBox::activated, this, [this](int) { FontsCBChange(); });
    QObject::connect(FontSizeCB, &QComboBox::activated, this, [this](int) { FontSizeCBChange(); });
    auto* Filter = new TRichEditFormatFilter(this, [this] { FontsCBExit(); }, [this] { FontsCBPopup(); });
    if (FontsCB->lineEdit()) FontsCB->lineEdit()->installEventFilter(Filter);
    FontsCB->view()->installEventFilter(Filter);

    // ApplyStyleConversion and ApplyParaStyleConversion work through these two callbacks: a style
    // number and a command code go in, and the number of the style to use instead comes back.
    RichViewEdit->OnStyleConversion = [this](int S, int Code) { return RichViewEditStyleConversion(S, Code); };
    RichViewEdit->OnParaStyleConversion = [this](int P, int Code) { return RichViewEditParaStyleConversion(P, Code); };
    QObject::connect(RichViewEdit, &QTextEdit::cursorPositionChanged, this, [this] {
        RichViewEditCurTextStyleChanged();
        RichViewEditCurParaStyleChanged(RichViewEdit);
    });
    // The format for typing can change while the caret stays where it is, so the caret signal
    // alone would leave the buttons out of date.
    QObject::connect(RichViewEdit, &QTextEdit::currentCharFormatChanged, this,
                     [this] { RichViewEditCurTextStyleChanged(); });
    // Page colour markers must not outlive the undo steps they belong to.
    QObject::connect(RichViewEdit->document(), &QTextDocument::contentsChanged, this, [this] {
        if (!RichViewEdit->document()->isUndoAvailable()) FBCUndoStack.clear();
        if (!RichViewEdit->document()->isRedoAvailable()) FBCRedoStack.clear();
    });
    // The overflow copies mirror the buttons; a right click on the toolbar
    // chooses which buttons it shows.
    for (QMenu* M : {FontMoreSMI, AlignSMI, ParaMoreSMI, LastMoreSMI})
        QObject::connect(M, &QMenu::aboutToShow, this, [this, M] { LastMoreSMIPopup(M, TBXToolbar1); });
    TBXToolbar1->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(TBXToolbar1, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        ShowToolbarItemChooser(TBXToolbar1->mapToGlobal(P), TBXToolbar1, [this](QAction* Item) {
            if (!Item) return;
            // The chooser's item is matched to the toolbar's action by tag, and its check mark
            // decides whether that action is visible.
            for (QAction* A : TBXToolbar1->actions())
                if (MenuItemData(A).Tag == MenuItemData(Item).Tag) A->setVisible(Item->isChecked());
        }, nullptr, nullptr);
    });
    // Must come last: filling the list ends with a refresh of the toolbar, which uses the buttons
    // created above.
    FillFontsList();
}

// ---- conversions ----------------------------------------------------------------------

int TRichEditFrame::RichViewEditStyleConversion(int StyleNo, int Code) {
    // Builds the wanted style from a copy of the old one and the state kept in the frame, then
    // returns the number of an equal style or appends a new one. Existing styles are not altered,
    // so their numbers keep their meaning for text outside the selection.
    TRVStyle& St = RichViewEdit->Style();
    StyleNo = St.ValidTextNo(StyleNo);
    const TFontInfo Old = St.TextStyles[size_t(StyleNo)];
    TFontInfo F = Old;
    // Without a name the copy can match a style of any name that looks the same. Old keeps the
    // name for the tests further down.
    F.StyleName.clear();
    // Copies one bit from the wanted state and leaves the others alone. With bold wanted, an
    // italic style becomes bold italic and a plain one bold, so a mixed selection ends up uniform
    // instead of being flipped style by style.
    auto SetBit = [&F, this](quint8 Bit) { F.Style = (F.Style & ~Bit) | (FFontStyles & Bit); };
    auto Pt = [&F] { return F.SizeHalfPoints / 2; };
    int TemplateId = -1;
    switch (Code) {
    case 450: SetBit(rvfsBold); break;
    case 451: SetBit(rvfsItalic); break;
    case 452: SetBit(rvfsUnderline); break;
    case 475: SetBit(rvfsStrikeOut); break;
    case 453:
        if (!FontsCB->currentText().trimmed().isEmpty()) F.FontName = FontsCB->currentText().trimmed();
        break;
    case 454: {
        bool Ok = false;
        int N = FontSizeCB->currentText().trimmed().toInt(&Ok);
        // Text that is not a positive whole number counts as 10 points. Sizes are stored in half
        // points, so 12 becomes 24, and 1638 points is the ceiling.
        if (!Ok || N <= 0) N = 10;
        F.SizeHalfPoints = std::min(N, 1638) * 2;
        break;
    }
    case 455:
        // Here clNone leaves the text colour as it is, whereas in the next case it removes the
        // background.
        if (FLastFontColor != clNone) F.Color = ToQColor(FLastFontColor);
        break;
    case 456: {
        // The text colour is adjusted only when a background is newly added: black text turns
        // white in the dark style and white text turns black in the light one. Text that already
        // had a background keeps its colour.
        const bool HadNone = !F.BackColor.isValid();
        F.BackColor = RichEditFormatColor(FLastBackColor);
        if (HadNone && F.BackColor.isValid()) {
            const QRgb C = F.Color.rgb() & 0xFFFFFF;
            if (DarkStyleActive() && C == 0)
                F.Color = QColor(255, 255, 255);
            else if (!DarkStyleActive() && C == 0xFFFFFF)
                F.Color = QColor(0, 0, 0);
        }
        break;
    }
    case 457:
    case 458: {
        // The normal size lives in the shift while the text is raised or lowered.
        if (F.VShift != 0) F.SizeHalfPoints = (std::abs(F.VShift) / 3) * 2;
        // FVShift holds the wanted direction. Subscript on 12 points gives a shift of -36 and 9
        // points, stored as 18; switching it off reads 36 / 3 = 12 back and stores 24 again.
        if (Code == 457 && FVShift < 0)
            F.VShift = -3 * Pt();
        else if (Code == 458 && FVShift > 0)
            F.VShift = 3 * Pt();
        else
            F.VShift = 0;
        // Halves round to the even number: 10 points give 7.5 and become 8, while 14 points give
        // 10.5 and become 10.
        if (F.VShift != 0) F.SizeHalfPoints = int(std::nearbyint(Pt() * 0.75)) * 2;
        break;
    }
    case 503:
        // A size between two entries goes to the next one, 13 to 14; from 72 points up nothing
        // changes.
        for (int S : RichEditFormatSizes)
            if (S * 2 > F.SizeHalfPoints) {
                F.SizeHalfPoints = S * 2;
                break;
            }
        break;
    case 504:
        // Walks from the largest entry down, so 13 goes to 12; at 8 points or less nothing
        // changes.
        for (int i = int(std::size(RichEditFormatSizes)); i-- > 0;)
            if (RichEditFormatSizes[i] * 2 < F.SizeHalfPoints) {
                F.SizeHalfPoints = RichEditFormatSizes[i] * 2;
                break;
            }
        break;
    case 500: {
        // A style that is already a mark is returned as it is, so marking twice does not make a
        // mark of a mark.
        if (Old.StyleName.startsWith(QLatin1String("MS_"))) return StyleNo;
        FMarked = true;
        const QPalette Pal = QApplication::palette();
        const QColor HL = Pal.color(QPalette::Highlight), HT = Pal.color(QPalette::HighlightedText);
        // Text that already wears the selection colours gets them swapped, otherwise its mark
        // could not be seen.
        if (F.Color == HT && F.BackColor == HL) {
            F.BackColor = HT;
            F.Color = HL;
        } else if (DarkStyleActive()) {
            F.BackColor = QColor(255, 238, 128);
            F.Color = QColor(0, 0, 0);
        } else {
            F.BackColor = HL;
            F.Color = HT;
        }
        // The mark carries the number of its original in its name and in NextStyleNo: style 7
        // gives MS_7. As the search below compares names, two originals that look alike when
        // marked still get separate marks and can be told apart later.
        F.StyleName = QStringLiteral("MS_") + QString::number(StyleNo);
        F.NextStyleNo = StyleNo;
        F.Standard = false;
        break;
    }
    case 501:
        F.Jump = true;
        F.Color = QColor(0, 0, 255);
        F.Style |= rvfsUnderline;
        break;
    case 700: {
        // FOldStyle is a row of the style box and that row's data is the template's id. If the row
        // or the template cannot be found, the text keeps its style.
        if (FOldStyle < 0 || FOldStyle >= StyleCB->count()) return StyleNo;
        const TRVStyleTemplate* T = St.FindTemplate(StyleCB->itemData(FOldStyle).toInt());
        if (!T) return StyleNo;
        RichEditStyles::ApplyTemplate(*T, F);
        // Black in the default template stands for the application's text colour, so such text
        // stays readable in a dark palette; another colour is taken literally.
        if (T->Name == QLatin1String("%%default%%"))
            F.Color = (T->TextStyle.Color.rgb() & 0xFFFFFF) == 0 ? QApplication::palette().color(QPalette::Text)
                                                                 : T->TextStyle.Color;
        TemplateId = T->Id;
        break;
    }
    default:
        return StyleNo;
    }
    if (TemplateId >= 0) {
        // A template match must also carry the template's id, since an equal look alone does not
        // tie the text to the template. The search runs backwards and so finds the newest match,
        // unlike the forward search for the other commands.
        for (int i = int(St.TextStyles.size()); i-- > 0;)
            if (St.TextStyles[size_t(i)].StyleTemplateId == TemplateId &&
                RichEditFormatSameText(F, St.TextStyles[size_t(i)]))
                return i;
    } else {
        // NextStyleNo is compared separately, so styles that look the same but lead on to
        // different styles are not merged.
        if (RichEditFormatSameText(F, Old) && F.NextStyleNo == Old.NextStyleNo) return StyleNo;
        for (size_t i = 0; i < St.TextStyles.size(); ++i)
            if (RichEditFormatSameText(F, St.TextStyles[i]) && St.TextStyles[i].NextStyleNo == F.NextStyleNo)
                return int(i);
    }
    // A style made here is not a standard one, and it stays nameless unless it is a mark, which is
    // recognised by its name.
    F.Standard = false;
    if (!F.StyleName.startsWith(QLatin1String("MS_"))) F.StyleName.clear();
    St.TextStyles.push_back(F);
    return int(St.TextStyles.size()) - 1;
}

int TRichEditFrame::RichViewEditParaStyleConversion(int ParaNo, int Code) {
    // Works like the conversion of text styles, with the same order of search, but has no named
    // marks: each style appended here is nameless.
    TRVStyle& St = RichViewEdit->Style();
    ParaNo = St.ValidParaNo(ParaNo);
    const TParaInfo Old = St.ParaStyles[size_t(ParaNo)];
    TParaInfo P = Old;
    P.StyleName.clear();
    int TemplateId = -1;
    switch (Code) {
    // The four alignment codes share one line because ParaStyleBtnClick has already put the wanted
    // value into FAlignment.
    case 459: case 460: case 461: case 462: P.Alignment = FAlignment; break;
    // The step is 48 for a paragraph with a check box and 20 otherwise, and the result stays
    // within 0 to 200: an indent of 10 goes down to 0, one of 190 goes up to 200.
    case 463: P.LeftIndent = std::max(0, P.LeftIndent - (RichEditFormatCaretParaHasBox(RichViewEdit) ? 48 : 20)); break;
    case 464: P.LeftIndent = std::min(200, P.LeftIndent + (RichEditFormatCaretParaHasBox(RichViewEdit) ? 48 : 20)); break;
    case 465: {
        if (!RichEditFormatCaretParaHasBox(RichViewEdit)) return ParaNo;
        // Two spacings of the box (5 as the boxes are inserted) and its 12 pixel picture.
        P.LeftIndent = 2 * 5 + 12 + 2;
        // The left indent comes to 24 and the first line is pulled back by the same 24, so the box
        // stands at the edge and the wrapped lines start beside it.
        P.FirstIndent = -P.LeftIndent;
        break;
    }
    case 471: P.Background = RichEditFormatColor(FLastParaColor); break;
    case 800: {
        if (FOldStyle < 0 || FOldStyle >= StyleCB->count()) return ParaNo;
        const TRVStyleTemplate* T = St.FindTemplate(StyleCB->itemData(FOldStyle).toInt());
        if (!T) return ParaNo;
        RichEditStyles::ApplyTemplate(*T, P);
        TemplateId = T->Id;
        break;
    }
    default:
        return ParaNo;
    }
    if (TemplateId >= 0) {
        // The same backward search by template id as for text styles.
        for (int i = int(St.ParaStyles.size()); i-- > 0;)
            if (St.ParaStyles[size_t(i)].StyleTemplateId == TemplateId && RichEditFormatSamePara(P, St.ParaStyles[size_t(i)]))
                return i;
    } else {
        if (RichEditFormatSamePara(P, Old)) return ParaNo;
        for (size_t i = 0; i < St.ParaStyles.size(); ++i)
            if (RichEditFormatSamePara(P, St.ParaStyles[i])) return int(i);
    }
    P.Standard = false;
    P.StyleName.clear();
    St.ParaStyles.push_back(P);
    return int(St.ParaStyles.size()) - 1;
}

// ---- the toolbar follows the caret ----------------------------------------------------

void TRichEditFrame::RichViewEditCurTextStyleChanged() {
    // Until SetupFormatting has made the buttons there is nothing to refresh.
    if (!BoldBtn) return;
    // While this is set, FontsCBChange and FontSizeCBChange return at once, so showing the caret's
    // format cannot apply it to the text.
    FRVIgnoreChanges = true;
    const TRVStyle& St = RichViewEdit->Style();
    const TFontInfo& F = St.TextStyles[size_t(St.ValidTextNo(RichViewEdit->CurTextStyleNo()))];
    if (RichViewEdit->isEnabled()) {
        const int I = FontsCB->findText(F.FontName, Qt::MatchExactly);
        // A font in the list becomes the one FontsCBExit restores. A font that is not installed is
        // shown by name only, and the last valid row stays as it was.
        if (I >= 0) {
            FontsCB->setCurrentIndex(I);
            FLastValidFont = I;
        } else {
            FontsCB->setEditText(F.FontName);
        }
    } else {
        FontsCB->setCurrentIndex(-1);
    }
    // Half points are shown as points: 24 as 12 and 21 as 10.5.
    FontSizeCB->setEditText(QString::number(F.SizeHalfPoints / 2.0));
    // The wanted state starts again from the caret's style; the next button click flips one bit of
    // it.
    FFontStyles = F.Style;
    // Reduces the shift to its direction, so -36 becomes -1, the form the buttons work with.
    FVShift = F.VShift < 0 ? -1 : F.VShift > 0 ? 1 : 0;
    BoldBtn->setChecked(F.Bold());
    ItalicBtn->setChecked(F.Italic());
    UnderlineBtn->setChecked(F.Underline());
    StrikeBtn->setChecked(F.StrikeOut());
    SubscriptBtn->setChecked(F.VShift < 0);
    SuperscriptBtn->setChecked(F.VShift > 0);
    FRVIgnoreChanges = false;
}

void TRichEditFrame::RichViewEditCurParaStyleChanged(QObject* Sender) {
    if (!LeftBtn) return;
    // Without a sender FAlignment is kept as the button click set it; otherwise it is read from
    // the paragraph style at the caret.
    if (Sender) {
        const TRVStyle& St = RichViewEdit->Style();
        FAlignment = St.ParaStyles[size_t(St.ValidParaNo(RichViewEdit->CurParaStyleNo()))].Alignment;
    }
    QAction* Checked = FAlignment == rvaLeft ? LeftBtn : FAlignment == rvaRight ? RightBtn
                     : FAlignment == rvaCenter ? CenterBtn : FAlignment == rvaJustify ? JustifyBtn : nullptr;
    // Setting a check mark does not emit triggered, so this does not run the alignment commands.
    for (QAction* A : {LeftBtn, RightBtn, CenterBtn, JustifyBtn}) A->setChecked(A == Checked);
}

// ---- font and size boxes --------------------------------------------------------------

bool TRichEditFrame::FontsCBItemEnabled(QComboBox* Box, int Index) {
    return Box->itemData(Index).toInt() != RichEditFormatHeading;
}

void TRichEditFrame::FontsCBChange() {
    if (FRVIgnoreChanges) return;
    int I = FontsCB->currentIndex();
    // If a heading row was picked, the next row is taken, which is the first font below that
    // heading.
    if (I >= 0 && !FontsCBItemEnabled(FontsCB, I) && I + 1 < FontsCB->count()) {
        I += 1;
        const QSignalBlocker Block(FontsCB);
        FontsCB->setCurrentIndex(I);
    }
    // Text that differs from the row, such as a half typed name, is not remembered as valid or
    // recent. The conversion below reads the text of the box all the same.
    if (I >= 0 && FontsCB->itemText(I).compare(FontsCB->currentText(), Qt::CaseInsensitive) == 0) {
        FLastValidFont = I;
        FRecentFontCandidate = FontsCB->itemText(I);
    }
    RichViewEdit->ApplyStyleConversion(453);
    RichViewEdit->viewport()->update();
}

void TRichEditFrame::FontsCBExit() {
    // The commit refills the list: the valid name is found again by its text.
    const QString Valid = FLastValidFont >= 0 && FLastValidFont < FontsCB->count() ? FontsCB->itemText(FLastValidFont)
                                                                                   : QString();
    CommitRecentFont();
    if (!Valid.isEmpty()) FLastValidFont = FontsCB->findText(Valid, Qt::MatchExactly);
    // Leaving the box puts the last valid font's name back, so unfinished typing does not stay on
    // show.
    if (FLastValidFont >= 0 && FLastValidFont < FontsCB->count()) {
        const QSignalBlocker Block(FontsCB);
        FontsCB->setEditText(FontsCB->itemText(FLastValidFont));
    }
}

void TRichEditFrame::FontsCBPopup() {
    // A font chosen earlier moves to the top before the list is seen. Doing this on opening or
    // leaving, and not in FontsCBChange, keeps the box from being rebuilt while a choice is being
    // handled.
    CommitRecentFont();
}

void TRichEditFrame::FontSizeCBChange() {
    if (FRVIgnoreChanges) return;
    RichViewEdit->ApplyStyleConversion(454);
    RichViewEdit->viewport()->update();
}

void TRichEditFrame::FontSizeUpExecute() {
    RichViewEdit->ApplyStyleConversion(503);
    // The caret has not moved, so the size box is refreshed by hand.
    RichViewEditCurTextStyleChanged();
}

void TRichEditFrame::FontSizeDownExecute() {
    RichViewEdit->ApplyStyleConversion(504);
    RichViewEditCurTextStyleChanged();
}

void TRichEditFrame::FontSizeUpUpdate() {
    QWidget* Focus = QApplication::focusWidget();
    // The size commands are enabled while the focus is in a writable editor; the editor's viewport
    // and other child widgets count as the editor.
    const bool On = !RichViewEdit->isReadOnly() && Focus &&
                    (Focus == RichViewEdit || RichViewEdit->isAncestorOf(Focus));
    FontSizeUp->setEnabled(On);
    FontSizeDown->setEnabled(On);
}

void TRichEditFrame::FillFontsList() {
    {
        const QSignalBlocker Block(FontsCB);
        // Clearing the box would lose its text, so the text is kept and put back at the end.
        const QString Typed = FontsCB->currentText();
        FontsCB->clear();
        // The families go in first and the rest is inserted at row 0, hence built from bottom to
        // top. With recent fonts A and B the box reads: heading 3666, A, B, heading 3667,
        // families.
        FontsCB->addItems(QFontDatabase::families());
        const QStringList& Recent = RecentFonts();
        if (!Recent.isEmpty()) {
            auto* Model = qobject_cast<QStandardItemModel*>(FontsCB->model());
            auto Heading = [this, Model](int Text) {
                FontsCB->insertItem(0, QStringLiteral("    ") + GetLangStr(Text), RichEditFormatHeading);
                if (Model)
                    if (QStandardItem* It = Model->item(0)) It->setFlags(It->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
            };
            Heading(3667);
            for (auto N = Recent.crbegin(); N != Recent.crend(); ++N) FontsCB->insertItem(0, *N, 1);
            Heading(3666);
        }
        FontsCB->setEditText(Typed);
    }
    // Row numbers have moved, so the caret's font is looked up again in the new list.
    RichViewEditCurTextStyleChanged();
}

void TRichEditFrame::CommitRecentFont() {
    // With no new candidate the list is left alone, which spares a rebuild at each opening or loss
    // of focus.
    if (FRecentFontCandidate.isEmpty()) return;
    QStringList& Recent = RecentFonts();
    // Removing before adding moves a known font up instead of repeating it: with A B C D E,
    // choosing C gives C A B D E, and choosing a new F drops E.
    Recent.removeAll(FRecentFontCandidate);
    Recent.prepend(FRecentFontCandidate);
    while (Recent.size() > 5) Recent.removeLast();
    Settings::Notes::RecentFonts.Set(Recent);
    FRecentFontCandidate.clear();
    FillFontsList();
}

// Searches from the end, so of several styles with one name the newest is found; -1 means there is
// none.
int TRichEditFrame::FindTextStyleByName(const QString& Name) const {
    const TRVStyle& St = RichViewEdit->Style();
    for (int i = int(St.TextStyles.size()); i-- > 0;)
        if (St.TextStyles[size_t(i)].StyleName == Name) return i;
    return -1;
}

int TRichEditFrame::FindParaStyleByName(const QString& Name) const {
    const TRVStyle& St = RichViewEdit->Style();
    for (int i = int(St.ParaStyles.size()); i-- > 0;)
        if (St.ParaStyles[size_t(i)].StyleName == Name) return i;
    return -1;
}

// ---- buttons --------------------------------------------------------------------------

void TRichEditFrame::FontStyleBtnClick(QObject* Sender) {
    // The wanted state is flipped first and the conversion then reads it, so this order matters.
    // Toggling per click rather than per style gives the whole selection one result.
    const int Code = RichEditFormatCode(Sender);
    switch (Code) {
    case 450: FFontStyles ^= rvfsBold; break;
    case 451: FFontStyles ^= rvfsItalic; break;
    case 452: FFontStyles ^= rvfsUnderline; break;
    case 475: FFontStyles ^= rvfsStrikeOut; break;
    // Subscript and superscript share one value, so choosing one replaces the other and choosing
    // it again returns to 0.
    case 457: FVShift = FVShift == -1 ? 0 : -1; break;
    case 458: FVShift = FVShift == 1 ? 0 : 1; break;
    default: return;
    }
    RichViewEdit->ApplyStyleConversion(Code);
    RichViewEditCurTextStyleChanged();
    RichViewEdit->viewport()->update();
}

void TRichEditFrame::FontColorBtnClick() {
    RichViewEdit->ApplyStyleConversion(455);
    RichViewEdit->viewport()->update();
}

void TRichEditFrame::BackColorBtnClick() {
    RichViewEdit->ApplyStyleConversion(456);
    RichViewEdit->viewport()->update();
}

void TRichEditFrame::ParaColorBtnClick() {
    QTextCursor C = RichViewEdit->textCursor();
    QTextTable* Table = C.currentTable();
    // Outside a table, without a selection or with text selected inside a single cell, the colour
    // goes to the paragraphs. The cells are coloured only when the selection spans several of them
    // or is a cell selection.
    if (!Table || !C.hasSelection() || C.selectionStart() == C.selectionEnd() ||
        (Table->cellAt(C.selectionStart()) == Table->cellAt(C.selectionEnd()) && !C.hasComplexSelection())) {
        RichViewEdit->ApplyParaStyleConversion(471);
        return;
    }
    // Cells are selected: each selected cell takes the colour as its background.
    RichViewEdit->BeginUndoGroup(rvutTableCell);
    int Row = 0, Rows = 0, Col = 0, Cols = 0;
    if (C.hasComplexSelection())
        C.selectedTableCells(&Row, &Rows, &Col, &Cols);
    else {
        // The two ends may lie in any order, so the rectangle is built from the smaller row and
        // column: ends at row 3, column 1 and row 1, column 2 give 3 rows from row 1 and 2 columns
        // from column 1.
        const QTextTableCell A = Table->cellAt(C.selectionStart()), B = Table->cellAt(C.selectionEnd());
        Row = std::min(A.row(), B.row());
        Rows = std::abs(A.row() - B.row()) + 1;
        Col = std::min(A.column(), B.column());
        Cols = std::abs(A.column() - B.column()) + 1;
    }
    const QColor Color = RichEditFormatColor(FLastParaColor);
    for (int r = Row; r < Row + Rows; ++r)
        for (int c = Col; c < Col + Cols; ++c) {
            QTextTableCell Cell = Table->cellAt(r, c);
            if (!Cell.isValid()) continue;
            // Into the cell's stored properties, so saving the page and the
            // table commands that rebuild the table keep the colour.
            TRVCellInfo Info = TRVDocument::CellInfo(Cell);
            Info.Color = Color;
            TRVDocument::SetCellInfo(Cell, Info);
        }
    // Closes the group opened before the loop, so a single undo takes the colour from all the
    // cells.
    RichViewEdit->EndUndoGroup();
    RichViewEdit->SetModified(true);
}

void TRichEditFrame::ParaStyleBtnClick(QObject* Sender) {
    const int Code = RichEditFormatCode(Sender);
    // Groups the paragraph changes into one undo step. There is no early return below, so the
    // group is closed on each path.
    RichViewEdit->BeginUndoGroup(rvutPara);
    switch (Code) {
    case 459: FAlignment = rvaLeft; break;
    case 460: FAlignment = rvaCenter; break;
    case 461: FAlignment = rvaRight; break;
    case 462: FAlignment = rvaJustify; break;
    default: break;
    }
    const QTextCursor C = RichViewEdit->textCursor();
    // The caret's paragraph decides whether the whole selection is treated as a list.
    const TRVParaData CaretPara = TRVDocument::ParaOfBlock(C.block());
    if (CaretPara.ListNo >= 0) {
        // In a list the indent commands move the list level; the others leave it.
        if (Code == 463 || Code == 464) {
            QTextCursor W(RichViewEdit->document());
            for (QTextBlock B = RichViewEdit->document()->findBlock(C.selectionStart());
                 B.isValid() && B.position() <= C.selectionEnd(); B = B.next()) {
                TRVParaData P = TRVDocument::ParaOfBlock(B);
                // Paragraphs of the selection that are in no list are passed over.
                if (P.ListNo < 0) continue;
                // At the first or last level a further step has no effect: level 0 moved outwards
                // stays 0.
                P.ListLevel = std::clamp(P.ListLevel + (Code == 464 ? 1 : -1), 0, TRVListInfo::MaxLevels - 1);
                W.setPosition(B.position());
                W.setBlockFormat(RichViewEdit->RVData().ParaFormat(P));
            }
        }
    } else {
        RichViewEdit->ApplyParaStyleConversion(Code);
        // No sender is passed, so the alignment just chosen is shown and not read back from the
        // text.
        RichViewEditCurParaStyleChanged(nullptr);
    }
    RichViewEdit->EndUndoGroup();
}

// ---- page colour ----------------------------------------------------------------------

void TRichEditFrame::PageColorMIClick() {
    TNoteTab* Tab = CurrentTab();
    if (!Tab) return;
    // A new change forgets what was undone (the editor drops its redo steps
    // with the marker step below).
    FBCRedoStack.clear();
    // The old colour must be saved before the tab takes the new one, since undo restores it from
    // this stack.
    FBCUndoStack.push_back(Tab->BackColor());
    Tab->SetBackColor(FLastPageColor == clNone ? NoteTabNoColor : FLastPageColor);
    Tab->Store(false);
    RichViewEditPaint();
    if (RichViewEdit->isEnabled()) RichViewEdit->setFocus();
    // Puts a step into the editor's own undo list, so colour changes and text edits are undone in
    // the order they were made. The second change is named _back_color_2, for example; recognition
    // looks at the start of the name only.
    RichViewEdit->AddNamedUndoMarker(RichEditFormatUndoMarker + QString::number(FBCUndoStack.size()));
}

void TRichEditFrame::PageColorMIPopup() {
    PageColorPM->clear();
    FillColorMenu(
        PageColorPM, [this](QAction* Item) { PageColorChosen(Item); }, clNone,
        FromQColor(RichViewEdit->viewport()->palette().color(QPalette::Base)), GetLangStr(8830));
}

void TRichEditFrame::ColorMenuPopup(QAction* Button) {
    const TRVStyle& St = RichViewEdit->Style();
    const TFontInfo& F = St.TextStyles[size_t(St.ValidTextNo(RichViewEdit->CurTextStyleNo()))];
    TColor Default = clNone, Current = clNone;
    QMenu* Menu = Button->menu();
    if (Button == FontColorMI) {
        Default = FromQColor(QApplication::palette().color(QPalette::WindowText));
        // Text without a colour of its own counts as having the default one.
        Current = F.Color.isValid() ? FromQColor(F.Color) : Default;
    } else if (Button == BackColorMI) {
        Current = F.BackColor.isValid() ? FromQColor(F.BackColor) : clNone;
    } else {
        // A table's colour is the one of the first selected or edited cell.
        const QTextCursor C = RichViewEdit->textCursor();
        QColor Back;
        if (QTextTable* T = C.currentTable()) {
            int Row = 0, Rows = 0, Col = 0, Cols = 0;
            QTextTableCell Cell = T->cellAt(C.selectionStart());
            if (C.hasComplexSelection()) {
                C.selectedTableCells(&Row, &Rows, &Col, &Cols);
                // With a block of cells selected, its top left cell is taken, which need not be
                // the cell at the selection's start.
                Cell = T->cellAt(Row, Col);
            }
            const QBrush B = Cell.format().background();
            Back = B.style() == Qt::NoBrush ? QColor() : B.color();
        }
        const QColor Para = St.ParaStyles[size_t(St.ValidParaNo(RichViewEdit->CurParaStyleNo()))].Background;
        // The paragraph's background counts only outside tables; in a table a cell without a
        // colour shows as none.
        if (!Back.isValid() && !C.currentTable()) Back = Para;
        Current = Back.isValid() ? FromQColor(Back) : clNone;
    }
    Menu->clear();
    FillColorMenu(
        Menu,
        [this, Button](QAction* Item) {
            if (Button == FontColorMI)
                FontColorChosen(Item);
            else if (Button == BackColorMI)
                BackColorChosen(Item);
            else
                ParaColorChosen(Item);
        },
        Default, Current,
        GetLangStr(int(-MenuItemData(Button).Tag)));
}

bool TRichEditFrame::NextUndoIsPageColor() const {
    // Both tests are needed: the name says that the next step is a colour change, and the stack
    // must hold the colour, because the callers read its last entry.
    return RichViewEdit->UndoName().startsWith(RichEditFormatUndoMarker) && !FBCUndoStack.empty();
}

bool TRichEditFrame::NextRedoIsPageColor() const {
    return RichViewEdit->RedoName().startsWith(RichEditFormatUndoMarker) && !FBCRedoStack.empty();
}

void TRichEditFrame::UndoExecute() {
    TNoteTab* Tab = CurrentTab();
    if (Tab && NextUndoIsPageColor()) {
        // Undo moves colours between the stacks: after a change from A to B the undo stack holds
        // A; undoing puts B on the redo stack and gives A back to the tab.
        FBCRedoStack.push_back(Tab->BackColor());
        Tab->SetBackColor(FBCUndoStack.back());
        Tab->Store(false);
        // The entry is removed before the editor's undo, because that can leave no steps and so
        // make the contentsChanged handler clear this stack; removing from an empty stack
        // afterwards would be undefined.
        FBCUndoStack.pop_back();
        RichViewEdit->undo();
        RichViewEditPaint();
        return;
    }
    RichViewEdit->undo();
}

void TRichEditFrame::RedoExecute() {
    TNoteTab* Tab = CurrentTab();
    if (Tab && NextRedoIsPageColor()) {
        FBCUndoStack.push_back(Tab->BackColor());
        Tab->SetBackColor(FBCRedoStack.back());
        Tab->Store(false);
        // As with undo, the entry is removed before the editor's redo, whose contentsChanged
        // handler may clear the redo stack. Plain steps and colour steps share the final redo
        // call, which also moves past the marker.
        FBCRedoStack.pop_back();
        RichViewEditPaint();
    }
    RichViewEdit->redo();
}

// ---- drawing --------------------------------------------------------------------------

QRect TRichEditFrame::ColorBarRect(const QRect& Image, double Scale) {
    auto R = [](double V) { return int(std::nearbyint(V)); };
    // Right and bottom as exclusive edges.
    const int L = Image.left() + R(2 * Scale), T = Image.top() + R(13 * Scale) + 1;
    const int Rt = Image.left() + Image.width() - R(2 * Scale), B = Image.top() + Image.height() + R(Scale) + 1;
    // This QRect constructor takes inclusive corners, hence the 1 taken off. For a 16 by 14 area
    // at scale 1 the bar runs from (2, 14) to (13, 15), so it is 12 wide and 2 high.
    return QRect(QPoint(L, T), QPoint(Rt - 1, B - 1));
}

QImage TRichEditFrame::ColorMIDrawImage(QAction* Item, const QImage& Image, bool Disabled, double Scale) const {
    QImage Out = Image;
    if (Out.isNull()) return Out;
    const int Tag = int(MenuItemData(Item).Tag);
    const TColor C = Tag == -455 ? FLastFontColor : Tag == -456 ? FLastBackColor : Tag == -471 ? FLastParaColor
                   : Tag == -569 ? FLastPageColor : clNone;
    // An action that is no colour button gets its picture back untouched; this must come before
    // the fill, which would erase it.
    if (Tag != -455 && Tag != -456 && Tag != -471 && Tag != -569) return Out;
    Out.fill(Qt::transparent);
    QPainter P(&Out);
    // The height is passed 2 smaller at scale 1, because the bar reaches 2 pixels below the area
    // it is given: a 16 pixel picture is filled to its last row.
    const QRect Bar = ColorBarRect(QRect(0, 0, Out.width(), Out.height() - int(std::nearbyint(Scale)) - 1), Scale);
    // A disabled button, or one without a colour, shows a grey outline in place of a filled bar.
    if (Disabled || C == clNone) {
        P.setPen(QColor(0xA0, 0xA0, 0xA0));
        P.setBrush(Qt::NoBrush);
    } else {
        P.setPen(ToQColor(C));
        P.setBrush(ToQColor(C));
    }
    // A one pixel outline adds a pixel to the right and below, so the rectangle is made smaller by
    // one to cover the bar exactly.
    P.drawRect(Bar.adjusted(0, 0, -1, -1));
    return Out;
}

void TRichEditFrame::RichViewEditPaint() {
    // Called after a page colour change: the background is set again first, then the line strip,
    // if visible, and the text area are repainted with it.
    UpdateEditorBackground();
    if (RVLinesPB->isVisible()) RVLinesPB->update();
    RichViewEdit->viewport()->update();
}
