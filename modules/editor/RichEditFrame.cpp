/*
 * Builds the widget in which a note is edited: toolbar, rulers, text editor, attachments, page
 * strip and zoom panel, with the timers and callbacks that join them. Load copies the given note
 * into a list the frame owns, and FNote points at that copy until Done or the next full Load. The
 * strip's index doubles as the index of the page in FNote, which is how CurrentTab finds the page
 * that the view commands write to. RulerExecute and LineNumbersExecute change the view state,
 * UpdateRulers shows it, and LayoutPanel places the panes. Code that fills the strip or the rulers
 * takes their callbacks off first, so that its own changes are not handled as the user's.
 */
#include "modules/editor/RichEditFrame.h"
#include "ui/foundation/widgets/PopListForm.h"
#include "modules/editor/RichEditToolbarLayout.h"

#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/LangText.h"
#include "core/utils/LinkWatch.h"
#include "modules/editor/FramePdf.h"
#include "modules/editor/OpenEditors.h"
#include "modules/editor/RVRuler.h"
#include "ui/foundation/EmojiDialog.h"
#include "modules/editor/WPViewPDF.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/EditorAttachments.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/foundation/tabs/TabFillers.h"
#include "ui/foundation/tabs/VexaTabControl.h"

#include <QAction>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSlider>
#include <QTextBlock>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <cmath>

#include <algorithm>

namespace {

// The line-number pane: the frame paints the numbers of the editor's
// visible lines into it.
class TRichEditLinesPane : public QWidget {
public:
    explicit TRichEditLinesPane(QWidget* Parent) : QWidget(Parent) {}
    // Set by the frame's constructor; while it is empty the pane paints nothing of its own.
    std::function<void()> OnPaint;

protected:
    void paintEvent(QPaintEvent*) override {
        if (OnPaint) OnPaint();
    }
};

// The editor's styles as a new page starts with them.
void RichEditDefaultStyles(TRVStyle& Style) {
    // Everything the caller had in the style is dropped, not merged. The lists are then filled by
    // position, so the order of the names below decides each style's index.
    Style = TRVStyle();
    const char* Names[] = {"Normal text", "Heading", "Subheading", "Keywords", "Jump 1", "Jump 2"};
    Style.TextStyles.clear();
    for (int i = 0; i < 6; ++i) {
        TFontInfo F;
        F.FontName = QStringLiteral("Arial");
        // Counted in half points: 20 is a 10 point font.
        F.SizeHalfPoints = 20;
        F.StyleName = QString::fromLatin1(Names[i]);
        F.Standard = true;
        // Indexes 1 and 2, the two headings, are bold; 4 and 5, the jumps, are blue and
        // underlined; 0 and 3 stay plain.
        if (i == 1 || i == 2) F.Style = rvfsBold;
        if (i == 4 || i == 5) {
            F.Jump = true;
            F.Style = rvfsUnderline;
            F.Color = QColor(0, 0, 255);
        }
        Style.TextStyles.push_back(F);
    }
    Style.ParaStyles.clear();
    TParaInfo Def;
    Def.Standard = true;
    Style.ParaStyles.push_back(Def);
    TParaInfo Centered;
    Centered.Alignment = rvaCenter;
    Centered.StyleName = QStringLiteral("Centered");
    Centered.Standard = true;
    Style.ParaStyles.push_back(Centered);
}

} // namespace

// Gives other units access to the file-local function; the style passed in is overwritten as a
// whole.
void RichEditApplyDefaultStyles(TRVStyle& Style) {
    RichEditDefaultStyles(Style);
}

// The static lives in the function, so all frames share one hook. It is returned by reference for
// the caller to assign, and it is empty until then.
std::function<void()>& TRichEditFrame::TestHookTabLoad() {
    static std::function<void()> Hook;
    return Hook;
}
std::function<void()>& TRichEditFrame::TestHookStore() {
    static std::function<void()> Hook;
    return Hook;
}

bool PdfPreviewAvailable() {
    // The setting is asked first, so the library check is not reached while previews are switched
    // off.
    return Settings::Notes::ShowPDF.Get() && TWPViewPDF::LibraryLoaded();
}

TRichEditFrame::TRichEditFrame(QWidget* Owner) : QWidget(Owner) {
    auto* V = new QVBoxLayout(this);
    V->setContentsMargins(0, 0, 0, 0);
    V->setSpacing(0);

    // Toolbar with the font, size and style boxes and the overflow menus.
    TBXToolbar1 = new TRichEditToolbar(this);
    FontsCB = new QComboBox(TBXToolbar1);
    FontsCB->setEditable(true);
    FontSizeCB = new QComboBox(TBXToolbar1);
    FontSizeCB->setEditable(true);
    for (int S : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72}) FontSizeCB->addItem(QString::number(S));
    StyleCB = new QComboBox(TBXToolbar1);
    TBXToolbar1->addWidget(FontsCB);
    TBXToolbar1->addWidget(FontSizeCB);
    TBXToolbar1->addWidget(StyleCB);
    FontMoreSMI = new QMenu(this);
    AlignSMI = new QMenu(this);
    ParaMoreSMI = new QMenu(this);
    LastMoreSMI = new QMenu(this);
    StyleSMI = new QMenu(this);
    V->addWidget(TBXToolbar1);

    // Rulers: the item selector and the horizontal ruler above the panel.
    auto* RulerRow = new QWidget(this);
    auto* RH = new QHBoxLayout(RulerRow);
    RH->setContentsMargins(0, 0, 0, 0);
    RulerSel = new TRVRulerItemSelector(RulerRow);
    RulerH = new TRVRuler(TRVRuler::roHorizontal, RulerRow);
    RH->addWidget(RulerSel);
    RH->addWidget(RulerH, 1);
    RulerRow->setObjectName(QStringLiteral("RulerRow"));
    V->addWidget(RulerRow);

    RVPanel = new QWidget(this);
    RichViewEdit = new TRichViewEdit(RVPanel);
    RVLinesPB = new TRichEditLinesPane(RVPanel);
    // The painting is done by the frame, which knows the editor's lines; the cast is needed to
    // reach OnPaint, which belongs to the pane's class.
    static_cast<TRichEditLinesPane*>(RVLinesPB)->OnPaint = [this] { RVLinesPBPaint(); };
    RVLinesPB->hide();
    NotFoundLbl = new QLabel(RVPanel);
    NotFoundLbl->hide();
    HRPan = new QWidget(RVPanel);
    HRPan->setAutoFillBackground(true);
    {
        QPalette P = HRPan->palette();
        P.setColor(QPalette::Window, P.color(QPalette::Mid));
        HRPan->setPalette(P);
    }
    HRPan->hide();
    RulerV = new TRVRuler(TRVRuler::roVertical, RVPanel);
    RulerV->hide();
    // RVPanel has no layout of its own. Its resize events reach eventFilter this way, and
    // LayoutPanel then places the panes by hand; without the filter they would keep their old
    // sizes.
    RVPanel->installEventFilter(this);
    V->addWidget(RVPanel, 1);

    AttachmFilesFrame1 = CreateAttachmentView(this, false);
    V->addWidget(AttachmFilesFrame1->Widget());

    // The strip and the zoom panel.
    auto* Bottom = new QWidget(this);
    auto* BH = new QHBoxLayout(Bottom);
    BH->setContentsMargins(0, 0, 0, 0);
    TabsTC = new TVexaTabControl(Bottom);
    BH->addWidget(TabsTC, 1);
    ScalePnl = new QWidget(Bottom);
    auto* SH = new QHBoxLayout(ScalePnl);
    SH->setContentsMargins(2, 0, 2, 0);
    ScalePercentLbl = new QLabel(QStringLiteral("100%"), ScalePnl);
    ScaleMinusBtn = new QToolButton(ScalePnl);
    ScaleMinusBtn->setText(QStringLiteral("-"));
    ScaleTB = new QSlider(Qt::Horizontal, ScalePnl);
    // The slider does not count in percent: it starts in the middle, at 500, while the label
    // beside it reads 100%.
    ScaleTB->setRange(0, 1000);
    ScaleTB->setValue(500);
    ScalePlusBtn = new QToolButton(ScalePnl);
    ScalePlusBtn->setText(QStringLiteral("+"));
    SH->addWidget(ScalePercentLbl);
    SH->addWidget(ScaleMinusBtn);
    SH->addWidget(ScaleTB);
    SH->addWidget(ScalePlusBtn);
    BH->addWidget(ScalePnl);
    V->addWidget(Bottom);
    ScalePM = new QMenu(this);
    N751 = ScalePM->addAction(QStringLiteral("75 %"));
    N1001 = ScalePM->addAction(QStringLiteral("100 %"));
    N2001 = ScalePM->addAction(QStringLiteral("200 %"));
    N751->setData(75);
    N1001->setData(100);
    N2001->setData(200);
    for (QAction* A : {N751, N1001, N2001})
        QObject::connect(A, &QAction::triggered, this, [this, A] { N751Click(A); });
    ScalePercentLbl->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(ScalePercentLbl, &QWidget::customContextMenuRequested, this,
                     [this](const QPoint& P) { ScalePM->popup(ScalePercentLbl->mapToGlobal(P)); });

    EditPM = new QMenu(this);
    TabPM = new QMenu(this);
    LineNumbers = new QAction(this);
    LineNumbers->setCheckable(true);
    QObject::connect(LineNumbers, &QAction::triggered, this, [this] { LineNumbersExecute(LineNumbers); });
    InsAnchor = new QAction(this);
    QObject::connect(InsAnchor, &QAction::triggered, this, [this] { InsAnchorExecute(); });
    ActionList1 = {LineNumbers, InsAnchor};
    // An action's shortcut works only once the action belongs to a widget, so both are added to
    // the frame itself.
    addActions(ActionList1);

    // Creates a stopped timer and stores it through the reference in the member passed in. The
    // timers repeat, so a handler that wants a single run must stop its timer, as
    // SpellCheckTimerTimer does.
    auto Timer = [this](QTimer*& T, int Ms) {
        T = new QTimer(this);
        T->setInterval(Ms);
        T->setSingleShot(false);
    };
    Timer(NumScrollTimer, 100);
    Timer(ScaleUpdateTimer, 110);
    Timer(ScaleTimer, 100);
    Timer(SpellCheckTimer, 100);
    Timer(CountWordsTimer, 300);
    Timer(MarkTimer, 10);
    QObject::connect(SpellCheckTimer, &QTimer::timeout, this, [this] { SpellCheckTimerTimer(); });
    QObject::connect(ScaleUpdateTimer, &QTimer::timeout, this, [this] { ScaleUpdateTimerTimer(); });

    RichEditDefaultStyles(RichViewEdit->Style());
    RichViewEdit->RVData().RefreshFormats();

    // Step 2 of creation; the units of the rulers from the user's measurement system.
    FNextStyleOnWhiteSpace = -1;
    FToolbarWidth = -1;
    RulerH->SetUnits(SystemRulerUnits());
    RulerV->SetUnits(SystemRulerUnits());
    // Both rulers share one handler, because it reads the margins of both whichever of them was
    // dragged.
    RulerH->OnMarginChanged = [this] { RulerHAfterMarginChanged(); };
    RulerV->OnMarginChanged = [this] { RulerHAfterMarginChanged(); };
    RulerSel->OnMouseDown = [this] { RulerSelMouseDown(); };

    // The line-number pane in a monospaced font, wide enough for four digits.
    QFont LinesFont = font();
    LinesFont.setFamily(QStringLiteral("Courier New"));
    LinesFont.setStyleHint(QFont::Monospace);
    RVLinesPB->setFont(LinesFont);
    // LayoutPanel and the left offsets of the horizontal ruler take the pane's width from here, so
    // it must be fixed before they run.
    RVLinesPB->setFixedWidth(QFontMetrics(LinesFont).horizontalAdvance(QStringLiteral("0000")) + 12);

    FLinkWatch = std::make_unique<TLinkWatch>(0);
    FLinkWatch->FOnChanged = [this](TLinkWatch*) {
        // While FLinksLoading is above zero the marks are left alone and only FLinksStale records
        // that they are out of date.
        if (FLinksLoading == 0)
            RefreshLinkMarks();
        else
            FLinksStale = true;
    };

    TabsTC->SetTabOrientation(toBottom);
    TabsTC->SetMultiLine(true);
    TabsTC->SetAllowTabDragging(true);
    TabsTC->SetUseColoredTabs(true);
    TabsTC->SetNewLook(true);
    TabsTC->SetNoTabEdgeLine(true);
    TabsTC->SetNoLeftSideTabsLine(true);
    TabsTC->SetHighlightSelectedTab(true);
    // The strip lies below the page, beside the zoom panel or alone when a
    // window shows the zoom in its status bar: it is as high as its tabs.
    TabsTC->SetFitHeightToTabs(true);
    // Without an image list the strip is simply left without images.
    if (TImageList* IL = MainImageList(TMainImageList::TableIL)) TabsTC->SetImages(IL);
    TabsTC->OnChange = [this](QObject*) { TabsTCChange(); };
    TabsTC->OnChanging = [this](QObject*, int, bool& Allow) { TabsTCChanging(Allow); };
    TabsTC->OnTabEditDone = [this](QObject*) {
        // The edit can end with no valid tab selected, so the index is checked before the caption
        // is read.
        const int I = TabsTC->TabIndex();
        if (I >= 0 && I < TabsTC->Tabs().Count()) TabsTCTabEditDone(TabsTC->Tabs().Items(I)->Caption());
    };
    TabsTC->OnTabOrderChange = [this](QObject*, int OldIndex, int NewIndex) { TabsTCTabOrderChange(OldIndex, NewIndex); };
    TabsTC->OnAddButtonClick = [this](QObject*) { TabAddMIClick(); };
    TabsTC->installEventFilter(this);
    // The counterpart of the SetMaxLines call in Load, which reads the same setting back for the
    // next note.
    TabsTC->OnMaxLinesChanged = [this](QObject*) { Settings::Layout::NotesLeafMaxTabLines.Set(TabsTC->MaxLines()); };

    FDropInlineForm = CreateDropOverlay(RVPanel, 0);
    FDropAttachForm = CreateDropOverlay(RVPanel, 1);
    FDropLinkForm = CreateDropOverlay(RVPanel, 2);
    FDropInlineForm->SetCaption(GetLangStr(6640));
    FDropAttachForm->SetCaption(GetLangStr(6641));
    FDropLinkForm->SetCaption(GetLangStr(6642));

    // Attached only now, so the default styles put in above were not reported to the frame as a
    // change.
    RichViewEdit->OnChange = [this] { RichViewEditChange(); };
    QObject::connect(RichViewEdit->verticalScrollBar(), &QScrollBar::valueChanged, this,
                     [this] { SRichViewEditVScrolled(); });

    SetupFormatting();
    SetupEditActions();
    SetupKeys();
    SetupTabCommands();
    SetupMouse();
    SetupPictures();
    SetupPasteAndDrops();
    SetupTables();
    SetupLists();
    SetupCheckBoxes();
    SetupEmoji();
    SetupLinks();
    SetupToolbarLayout();
    ScaleSet(false, true);
    LanguageChanged();
    SetupStyles();
    SetupCommands();
    SetupMarks();
    SetupSpelling();
    SetupZoom();
    ReminderUpdate();
    SetupEditorExit();
    SetupLineNumbers();
    // This goes through the toolbar's actions, so it comes after the steps that set the toolbar
    // up. No note is loaded yet, so the editor and the strip start out disabled.
    UpdateReadOnly();
}

TRichEditFrame::~TRichEditFrame() {
    // The editor outlives the toolbar's boxes while the children go.
    QObject::disconnect(RichViewEdit, nullptr, this, nullptr);
    // Its own events too: taking its document away reports a change.
    RichViewEdit->OnChange = nullptr;
    RichViewEdit->OnSelect = nullptr;
    RichViewEdit->OnCaretMove = nullptr;
    // The spelling thread calls into this frame: it ends first.
    RichViewEdit->ClearLiveSpelling();
    // The completion list goes with the children, after this frame's members.
    if (FPopListForm) QObject::disconnect(FPopListForm.data(), nullptr, this, nullptr);
    OpenEditors::Remove(this);
    // The watch's callback captures this frame, so the watch goes while the members it uses still
    // exist.
    FLinkWatch.reset();
}

// ---- showing a note -------------------------------------------------------------------

void TRichEditFrame::Load(TNote* Note, bool Reload, bool Deleted, int GoToAnchor) {
    // The view flags start from off for each load. Parts that do not depend on the note are
    // refreshed first; after that the note is either copied in afresh or, if it is the one already
    // shown, kept with only its search marks renewed.
    NotesShowRuler = false;
    NotesShowLineNumbers = false;
    ScaleCheckBoxImages(Settings::Layout::NotesScalePercent.Get());
    RVLinesPB->hide();
    HidePdfFrames(false);
    TabsTC->SetMaxLines(Settings::Layout::NotesLeafMaxTabLines.Get());
    LayoutToolbar();
    UpdateRulers();
    FClickedCheckBoxItem = -1;
    // The emoji palette's pictures; the frame is told when they are ready.
    TEmojiDialog::SetOnLoaded(this, [this] { EmojiListLoaded(); });
    TEmojiDialog::LoadEmoji();
    // Word wrap ([Notes] WordWrap, or the ruler) is applied by the text layout.
    FEdWidth = -1;
    // Loading can move the focus, so the widget that had it is remembered and gets it back at the
    // end.
    QWidget* Active = QApplication::focusWidget();
    // Only the first load, or the first after Done, creates the map and resets the last used
    // colours. Later loads just empty the map, so the colours chosen by the user carry over from
    // note to note.
    if (DownloadedImages) {
        DownloadedImages->clear();
    } else {
        DownloadedImages = std::make_unique<std::map<QString, QByteArray>>();
        FLastFontColor = clWindowText;
        FLastBackColor = clNone;
        FLastParaColor = clNone;
        FLastPageColor = clNone;
    }
    FDeleted = Deleted;
    FInsertMode = true;
    FGoToAnchor = GoToAnchor;
    FEncrWarningShown = false;

    // Times are counted in days, and a day has 86,400,000 milliseconds. Differences up to this
    // size count as rounding: a note changed one second later differs by about 0.0000116 and is
    // seen as newer, half a millisecond is not.
    const double OneMs = 1.0 / 86400000.0;
    // The null tests must stay in front, since the later ones read both notes. An older copy of
    // the same note does not force a full load; a newer one, Reload or an anchor does.
    const bool Full = !FNote || !Note || Note->idItem() != FNote->idItem() ||
                      double(Note->LastChanged()) - double(FNote->LastChanged()) > OneMs || Reload || GoToAnchor != 0;
    if (Full) {
        // Must be worked out before FNote is cleared below. It is true when the same version is
        // being reloaded, the one case in which a saved selection still fits the text.
        const bool SameVersion = FNote && Note && FNote->idItem() == Note->idItem() &&
                                 std::abs(double(FNote->LastChanged()) - double(Note->LastChanged())) <= OneMs;
        // FNote points into FNotes, so it is dropped before that list is emptied.
        FNote = nullptr;
        if (Note) {
            OpenEditors::RegisterEvent(MainDatabase());
            OpenEditors::Add(this);
            // The list is created for the first note and reused until Done releases it. The open
            // editors' main connection is preferred, and the note's own database is used when
            // there is none.
            if (!FNotes) {
                TDB& DB = OpenEditors::MainConnection() ? *OpenEditors::MainConnection() : Note->DB();
                FNotes = std::make_unique<TNoteList>(DB, Deleted);
                TNoteList& Host = Note->GetList();
                FNotes->ForwardEditEventsTo(Host);
            }
            FNotes->Clear();
            TNote* Copy = FNotes->AddNew();
            // The frame works on this copy, not on the caller's object, so FNote stays valid
            // whatever the caller does with its note.
            Copy->Assign(*Note, true);
            FNote = Copy;
        } else {
            OpenEditors::Remove(this);
        }
        ReloadTabList();
        // An anchor or a search decides the position itself, so the old selection is restored only
        // when there is neither.
        if (SameVersion && GoToAnchor == 0 && FTextToFind.isEmpty() && FSaveSelStart >= 0)
            RichViewEdit->SetSelection(FSaveSelStart, FSaveSelStart + FSaveSelCount);
    } else {
        // The search words are compared as one string, for example "red|car". Pages are reloaded
        // only if the words changed, but marking starts again in either case, after the old marks
        // are gone.
        if (FTextToFind.join(u'|') != FLastTextToFind) ReloadTabList();
        if (FMarked) ClearMarks();
        StartMarking();
    }
    // Reset even if it was not used, so that a saved selection serves one load at most.
    FSaveSelStart = -1;
    FLastTextToFind = FTextToFind.join(u'|');
    if (Active && Active != QApplication::focusWidget()) Active->setFocus();
}

QString TRichEditFrame::GetSelTextW() const {
    // Qt separates the paragraphs of a selection with U+2029. Each becomes a Windows line end, so
    // two paragraphs "a" and "b" come out as "a\r\nb".
    return RichViewEdit->textCursor().selectedText().replace(QChar(0x2029), QStringLiteral("\r\n"));
}

// Returns null without a note, with no tab selected (index -1), or when the strip has more tabs
// than the note has pages; callers must check for it.
TNoteTab* TRichEditFrame::CurrentTab() const {
    if (!FNote) return nullptr;
    const int I = TabsTC->TabIndex();
    if (I < 0 || I >= FNote->Tabs().Count()) return nullptr;
    return FNote->Tabs().Get(I);
}

void TRichEditFrame::UpdateReadOnly() {
    // The flag stays up while the controls are switched, which marks changes made in that time as
    // the frame's own. SetChangeNotifications uses the same flag.
    FUpdatingReadOnly = true;
    TNoteTab* Tab = CurrentTab();
    bool RO;
    if (FNote && Tab) {
        setEnabled(true);
        RO = Tab->GetReadOnly();
        TBXToolbar1->setEnabled(true);
        RichViewEdit->setReadOnly(RO);
    } else {
        HidePdfFrames(true);
        // Without a page the editor is disabled rather than made read-only, while RO is still true
        // so that the formatting controls go off as well.
        RichViewEdit->setReadOnly(false);
        RO = true;
        RichViewEdit->setEnabled(false);
        // A note without pages keeps its strip enabled; only a missing note disables it.
        TabsTC->setEnabled(FNote != nullptr);
    }
    if (FNote && Tab) {
        RichViewEdit->setEnabled(true);
        TabsTC->setEnabled(true);
    }
    FReadOnly = RO;
    ScalePnl->setEnabled(FNote != nullptr);
    FontsCB->setEnabled(!RO);
    FontSizeCB->setEnabled(!RO);
    StyleCB->setEnabled(!RO);
    for (QAction* A : TBXToolbar1->actions()) {
        // The font, size and style boxes sit in the toolbar as widget actions and were handled
        // above.
        if (qobject_cast<QWidgetAction*>(A)) continue;
        // These two keep their state on a read-only page.
        if (A->objectName() == QLatin1String("Copy") || A->objectName() == QLatin1String("MarkStar")) continue;
        A->setEnabled(!RO);
    }
    InsAnchor->setEnabled(!RO);
    // The strip's add button only for a note that may be changed.
    TabsTC->AddButtonHint = GetLangStr(428);
    // Having a handler at all is what makes the strip show the button; Handled = false leaves the
    // drawing to the strip. The note's own read-only state counts here, not that of the current
    // page.
    if (FNote && !FNote->GetReadOnly())
        TabsTC->OnPaintAddButton = [](QObject*, QPainter&, int, const QRect&, bool& Handled) { Handled = false; };
    else
        TabsTC->OnPaintAddButton = nullptr;
    FUpdatingReadOnly = false;
}

void TRichEditFrame::Done() {
    // Releases what Load built up but leaves the widgets in place, so the frame can load another
    // note afterwards. FNote is cleared before FNotes, which owns the object it points to.
    OpenEditors::Remove(this);
    ClearCache();
    DownloadedImages.reset();
    FNote = nullptr;
    FNotes.reset();
    StopMarking();
    FTextToFind.clear();
    FFinding = false;
    FStylesShortCuts.clear();
    // The frames in this list are owned here, so they are deleted before their entries go.
    for (TPdfEntry& E : FPDFFrames) delete E.Frame;
    FPDFFrames.clear();
    FReferencedNames.clear();
    FReferencedIDs.clear();
    AttachmFilesFrame1->Done();
    // The strip's callbacks are still attached, but FNote is already null, so CurrentTab answers
    // null if one of them asks.
    TabsTC->Tabs().Clear();
}

void TRichEditFrame::LanguageChanged() {
    TabsTC->AddButtonHint = GetLangStr(428);
    LineNumbers->setText(GetLangStr(9108));
    InsAnchor->setText(GetLangStr(590));
    FillStyleBox();
    AttachmFilesFrame1->LanguageChanged();
    for (TPdfEntry& E : FPDFFrames)
        if (E.Frame) E.Frame->LanguageChanged();
}

void TRichEditFrame::FillStyleBox() {
    QString Modify = GetLangStr(433), New = GetLangStr(434);
    for (QString* S : {&Modify, &New}) {
        // The texts are shown without angle brackets: "<New style>" would become "New style".
        S->remove(u'<');
        S->remove(u'>');
    }
    // Kept as a line number, because clearing the box loses the selection. The signals are blocked
    // around each change so that refilling does not look like the user choosing a style.
    const int Sel = StyleCB->currentIndex();
    {
        const QSignalBlocker Block(StyleCB);
        StyleCB->clear();
        StyleCB->addItem(Modify);
        StyleCB->addItem(New);
    }
    // Unsaved changes are written first, since the load that follows would otherwise bring back
    // the old templates.
    if (FStylesChanged) SaveStyleTemplates();
    LoadStyleTemplates();
    {
        const QSignalBlocker Block(StyleCB);
        // Only a line that holds a style is selected again. If there are fewer styles than before
        // and the old line is now past them, nothing is selected.
        StyleCB->setCurrentIndex(Sel >= 0 && Sel < StyleLineCount() ? Sel : -1);
    }
    FOldStyle = StyleCB->currentIndex();
    UpdateStylesMenu();
}

void TRichEditFrame::UpdateStylesMenu() {
    // The entries also sit on the frame for their keys: taken off first, so
    // that clearing the menu frees them and no old key stays behind.
    for (QAction* A : StyleSMI->actions()) removeAction(A);
    StyleSMI->clear();
    // The box ends with its two command lines, which are no styles. With 5 lines the loop runs
    // over 0 to 2; with 2 there is nothing to list.
    if (StyleCB->count() < 3) return;
    const TRVStyle& St = RichViewEdit->Style();
    for (int i = 0; i < StyleCB->count() - 2; ++i) {
        QAction* A = StyleSMI->addAction(StyleCB->itemText(i));
        A->setData(i);
        A->setCheckable(true);
        A->setChecked(i == StyleCB->currentIndex());
        QObject::connect(A, &QAction::triggered, this, [this, A] { StyleMenuItemClick(A); });
        // A style's key works while the editor has the focus, the menu
        // closed; the editor's own keys win.
        if (const TRVStyleTemplate* T = St.FindTemplate(StyleCB->itemData(i).toInt()); T && !T->ShortCut.isEmpty()) {
            // The key is stored as portable text, which does not depend on the system's key names.
            // Unreadable text gives an empty sequence and is skipped, and the reserve check
            // applies only if one has been set.
            const QKeySequence K(T->ShortCut, QKeySequence::PortableText);
            if (!K.isEmpty() && (!EditorReservesShortcut() || !EditorReservesShortcut()(K))) {
                A->setShortcut(K);
                A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
                addAction(A);
            }
        }
    }
}

void TRichEditFrame::LineNumbersExecute(QObject* Sender) {
    // With a sender the command toggles the numbers and stores the choice in the page; with null
    // it only applies the state already set.
    if (Sender) {
        NotesShowLineNumbers = !NotesShowLineNumbers;
        if (TNoteTab* Tab = CurrentTab()) {
            // View flag 0 holds the line numbers, flag 1 the ruler. The page is marked modified
            // because the choice belongs to it.
            Tab->SetViewFlag(0, NotesShowLineNumbers);
            Tab->SetModified(true);
        }
    }
    RVLinesPB->setVisible(NotesShowLineNumbers);
    LayoutPanel();
    RulerH->SetLeftOffset(RulerSel->width() + 2 + (NotesShowLineNumbers ? RVLinesPB->width() : 0));
}

void TRichEditFrame::LineNumbersUpdate() {
    const bool Enabled = FNote && FNote->Tabs().Count() > 0;
    LineNumbers->setEnabled(Enabled);
    // Without pages the action is both disabled and unchecked, whatever the flag says.
    LineNumbers->setChecked(Enabled && NotesShowLineNumbers);
}

void TRichEditFrame::UpdateRulers() {
    // The handlers are taken off because SetMargins below could otherwise run
    // RulerHAfterMarginChanged, which would write the displayed values back as new margins. Both
    // are put back at the end, so there must be no early return in between.
    auto HOld = std::move(RulerH->OnMarginChanged);
    auto VOld = std::move(RulerV->OnMarginChanged);
    QWidget* Row = RulerH->parentWidget();
    if (!NotesShowRuler) {
        Row->hide();
        RulerV->hide();
    } else {
        RulerH->SetIndentColor(DarkStyleActive() ? ToQColor(12434877) : palette().color(QPalette::Button));
        Row->show();
        RulerV->show();
        RulerH->SetLeftOffset(RulerSel->width() + 2 + (NotesShowLineNumbers ? RVLinesPB->width() : 0) +
                              RulerV->width());
        // The rulers show the editor's own margins (document pixels).
        RulerH->SetMargins(FEdLeft >= 0 ? FEdLeft : MarginLeft + 15, FEdRight >= 0 ? FEdRight : 15);
        RulerV->SetMargins(FEdTop >= 0 ? FEdTop : MarginTop, FEdBottom);
    }
    LayoutPanel();
    RulerH->OnMarginChanged = std::move(HOld);
    RulerV->OnMarginChanged = std::move(VOld);
}

void TRichEditFrame::UpdateScaleControls() {
    const bool Dark = DarkStyleActive();
    const QColor C = ToQColor(Dark ? 1315860 : 16119285);
    for (QWidget* W : {static_cast<QWidget*>(ScalePnl), static_cast<QWidget*>(ScaleMinusBtn),
                       static_cast<QWidget*>(ScalePlusBtn)}) {
        QPalette P = W->palette();
        P.setColor(QPalette::Window, C);
        P.setColor(QPalette::Button, C);
        P.setColor(QPalette::ButtonText, ToQColor(clWindowText));
        P.setColor(QPalette::WindowText, ToQColor(clWindowText));
        W->setPalette(P);
        // Without this the widgets would not paint the Window colour just set in their palette.
        W->setAutoFillBackground(true);
    }
    ScaleTB->setProperty("thumbLength", Dark ? 13 : 15);
}

void TRichEditFrame::SpellCheckTimerTimer() {
    // The timer repeats, so it is stopped here to give one repaint for each start.
    SpellCheckTimer->stop();
    RichViewEdit->viewport()->update();
}

void TRichEditFrame::DoInputTag(const QString& Tag) {
    if (FOnInputTag) FOnInputTag(this, Tag);
}


// ---- IRichEditFrame ---------------------------------------------------------------------

const QImage* TRichEditFrame::RichViewEditRVFImageListNeeded(int ImageListTag) const {
    // Points into the frame's own array of two images, so the caller must not free it;
    // ScaleCheckBoxImages replaces the images in place.
    return ImageListTag == ScaledCheckBoxILTag ? ScaledCheckBoxIL : nullptr;
}

QImage TRichEditFrame::ScaledCheckBoxImage(int Index) {
    const QImage* List = RichViewEditRVFImageListNeeded(ScaledCheckBoxILTag);
    return List && Index >= 0 && Index < 2 ? List[Index] : QImage();
}
void TRichEditFrame::SetChangeNotifications(bool On) {
    FUpdatingReadOnly = !On;
}
void TRichEditFrame::InvalidateCaches() {
    FTitleValid = false;
    FLinesValid = false;
}
bool TRichEditFrame::PdfViewAvailable() const { return PdfPreviewAvailable(); }
int TRichEditFrame::PageCount() const { return FNote ? int(FNote->Tabs().Count()) : 0; }
// Returns 0 when there is no note or the index is out of range, so callers can ask without
// checking first.
qint64 TRichEditFrame::PageID(int Index) const {
    return FNote && Index >= 0 && Index < FNote->Tabs().Count() ? FNote->Tabs().Get(Index)->idItem() : 0;
}
QString TRichEditFrame::PageTitle(int Index) const {
    return FNote && Index >= 0 && Index < FNote->Tabs().Count() ? FNote->Tabs().Get(Index)->Name() : QString();
}

// ---- panel -------------------------------------------------------------------------------

bool TRichEditFrame::eventFilter(QObject* Watched, QEvent* E) {
    // The strip's mouse events are only observed: they are still passed on, so the strip handles
    // its clicks as usual.
    if (Watched == TabsTC && E->type() == QEvent::MouseButtonRelease) {
        auto* M = static_cast<QMouseEvent*>(E);
        TabsTCMouseUp(M->button(), M->position().toPoint(), M->globalPosition().toPoint());
    } else if (Watched == TabsTC && E->type() == QEvent::MouseButtonDblClick) {
        TabRenameMIClick();
    }
    if (Watched == RVPanel && E->type() == QEvent::Resize) {
        LayoutPanel();
        FrameCanResize();
    }
    return QWidget::eventFilter(Watched, E);
}

void TRichEditFrame::resizeEvent(QResizeEvent* E) {
    QWidget::resizeEvent(E);
    FrameResize();
}

void TRichEditFrame::LayoutPanel() {
    // The panes are placed from left to right, hidden ones taking no room. In a panel 800 wide,
    // with the ruler at 22 and a number pane of 44, the editor starts at 66 and is 734 wide.
    int X = 0;
    const int H = RVPanel->height();
    // Asks whether the ruler would be visible if the panel were, so the layout also comes out
    // right before the window is shown.
    if (RulerV->isVisibleTo(RVPanel)) {
        RulerV->setGeometry(X, 0, 22, H);
        X += 22;
    }
    if (RVLinesPB->isVisibleTo(RVPanel)) {
        RVLinesPB->setGeometry(X, 0, RVLinesPB->width(), H);
        X += RVLinesPB->width();
    }
    // A panel narrower than the panes beside it would give a negative width, so the editor stops
    // at 0.
    RichViewEdit->setGeometry(X, 0, std::max(0, RVPanel->width() - X), H);
    NotFoundLbl->setGeometry(X, 0, std::max(0, RVPanel->width() - X), 20);
    UpdatePDFPosAndVis();
}

void TRichEditFrame::ApplyZoom() {
    // The stored percentage is kept within 10 to 500, so editor, rulers and check boxes all get
    // the same usable zoom.
    const int Z = std::clamp(Settings::Layout::NotesScalePercent.Get(), 10, 500);
    ScaleCheckBoxImages(Z);
    RichViewEdit->SetZoom(Z);
    RulerH->SetZoom(Z);
    RulerV->SetZoom(Z);
    RulerSel->SetActiveItem(TabType);
}

void TRichEditFrame::ScaleCheckBoxImages(int Percent) {
    // A check box is 12 pixels at 100%, so 18 at 150% and 9 at 75%. The smallest zoom gives 1.2,
    // which rounds to 1.
    const int Size = std::max(1, int(std::nearbyint(12.0 * std::clamp(Percent, 10, 500) / 100.0)));
    // Scaled from the original picture each time, so repeated zooming does not blur the boxes
    // further.
    for (int i = 0; i < 2; ++i)
        ScaledCheckBoxIL[i] = CheckBoxImage(i).scaled(Size, Size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void TRichEditFrame::RulerExecute(QObject* Sender) {
    TNoteTab* Tab = CurrentTab();
    // A sender means the user's command, which toggles the ruler and stores it in the page; null
    // means that a page is being loaded and the state is only applied.
    if (Sender) {
        NotesShowRuler = !NotesShowRuler;
        if (Tab) {
            Tab->SetViewFlag(1, NotesShowRuler);
            Tab->SetModified(true);
        }
    }
    if (NotesShowRuler && Tab) {
        // The page's margins; a stored page that never had them gets the defaults.
        const bool Stored = Tab->IsStoredKnown();
        // A negative margin means that the page has none. A page not known to be stored then keeps
        // the margins now in use, so a new page takes over those of the one before.
        auto Take = [&](int Index, int& Current, int Default) {
            const int V = Tab->GetMargin(Index);
            if (V >= 0)
                Current = V;
            else if (Stored)
                Current = Default;
        };
        Take(0, MarginLeft, 0);
        Take(1, MarginRight, 0);
        Take(2, MarginTop, 10);
        // Slot 3 holds the kind of tab stop, not a margin; if it is missing the current kind
        // stays.
        if (Tab->GetMargin(3) >= 0) TabType = Tab->GetMargin(3);
    } else if (!NotesShowRuler) {
        // With the ruler off the margins go back to the same defaults that Take uses above.
        MarginLeft = 0;
        MarginTop = 10;
        MarginRight = 0;
        TabType = 0;
    }
    UpdateRulers();
    // A page being loaded is laid out once its text is in.
    if (!Sender) return;
    ScaleUpdate(true);
    // Filled a second time because the rulers show the editor's margins, which the layout just
    // done may have moved.
    UpdateRulers();
}

void TRichEditFrame::RulerHAfterMarginChanged() {
    MarginTop = RulerV->MarginStart();
    // Takes off the 15 pixels that UpdateRulers adds for display.
    MarginLeft = RulerH->MarginStart() - 15;
    const int Z = std::clamp(Settings::Layout::NotesScalePercent.Get(), 10, 500);
    // With word wrap the ruler's value is scaled by the zoom: an end of 40 at 200% gives 80 - 15 =
    // 65. Without it, a left margin of 15, a width of 600, a right margin of 15 and an end of 100
    // give 630 - 100 - 15 = 515, and never less than 0.
    if (Settings::Notes::WordWrap.Get())
        MarginRight = int(std::lround(RulerH->MarginEnd() * Z / 100.0)) - 15;
    else
        // Without word wrap the setting holds where the text ends on the page.
        MarginRight = std::max(0, FEdLeft + FEdWidth + FEdRight - RulerH->MarginEnd() - 15);
    UpdateTextLayout(true);
}

void TRichEditFrame::RulerSelMouseDown() {
    TabType = RulerSel->ActiveItem();
}

// ---- the strip ----------------------------------------------------------------------------

QLineEdit* TRichEditFrame::StripRenameEditor() const {
    // The rename box is looked up as a child of the strip; one that exists but is hidden counts as
    // no renaming in progress.
    auto* E = TabsTC->findChild<QLineEdit*>();
    return E && E->isVisible() ? E : nullptr;
}

int TRichEditFrame::StripIndex() const { return TabsTC->TabIndex(); }
int TRichEditFrame::StripCount() const { return TabsTC->Tabs().Count(); }
// Leaves the strip's callbacks in place, unlike SetStripIndexQuiet, so the frame can react to the
// change of page.
void TRichEditFrame::SetStripIndex(int Index) { TabsTC->SetTabIndex(Index); }

void TRichEditFrame::SetStripIndexQuiet(int Index) {
    // Both callbacks are moved out for the call, so OnChanging cannot refuse the switch and
    // OnChange does not run; they are put back right after.
    auto Change = std::move(TabsTC->OnChange);
    auto Changing = std::move(TabsTC->OnChanging);
    TabsTC->SetTabIndex(Index);
    TabsTC->OnChange = std::move(Change);
    TabsTC->OnChanging = std::move(Changing);
}

void TRichEditFrame::EditStripTab(int Index) {
    if (Index >= 0 && Index < TabsTC->Tabs().Count()) TabsTC->EditTab(Index);
}

int TRichEditFrame::StripTabAt(const QPoint& P) {
    return TabsTC->TabAtPos(P.x(), P.y());
}

void TRichEditFrame::FillStrip(int Index) {
    auto Change = std::move(TabsTC->OnChange);
    auto Changing = std::move(TabsTC->OnChanging);
    // An exception while filling must not leave the strip without its callbacks, or clicks on tabs
    // would no longer reach the frame; both are restored before it is passed on.
    try {
        TabsTC->Tabs().Clear();
        if (FNote) UpdateNoteTabs(*TabsTC, FNote->Tabs());
        const int Count = TabsTC->Tabs().Count();
        // An index past the end selects the last tab: 5 with three tabs becomes 2. A negative
        // index or an empty strip selects none.
        TabsTC->SetTabIndex(Count > 0 && Index >= 0 ? std::min(Index, Count - 1) : -1);
    } catch (...) {
        TabsTC->OnChange = std::move(Change);
        TabsTC->OnChanging = std::move(Changing);
        throw;
    }
    TabsTC->OnChange = std::move(Change);
    TabsTC->OnChanging = std::move(Changing);
}

void TRichEditFrame::UpdateStripTab(int Index) {
    if (FNote) UpdateTabFromItem(TabsTC->Tabs(), FNote->Tabs(), Index);
}

void TRichEditFrame::RebuildTabs(int Index) {
    // FillStrip works silently, so the change is reported here once, after the strip is complete.
    // If the callback is taken off at the moment nothing is called, as calling an empty
    // std::function throws.
    const bool HadChange = bool(TabsTC->OnChange);
    FillStrip(FNote && FNote->Tabs().Count() > 0 ? Index : -1);
    if (HadChange) TabsTC->OnChange(TabsTC);
}
