/*
 * Shows a sticky note in its own frameless window and handles moving, resizing, rolling up,
 * renaming, snoozing, hiding and deleting it. CreateStickForm builds and places the window and
 * hands it the note, which FNote points to until the window closes. Mouse input on the child
 * widgets reaches PressAt, MoveTo and ReleaseAt through eventFilter; once a press has grabbed the
 * mouse, event feeds them instead. A click without movement starts TitleEditTimer, which begins
 * renaming. Losing activation ends renaming and saves the note. FNote is cleared before the note
 * is deleted from its list, so late window events find nothing to save.
 */
#include "modules/notes/StickFrm.h"

#include "core/items/NoteTab.h"
#include "core/items/StickyNote.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DateUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/LinkWatch.h"
#include "core/utils/UserPrompts.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/editor/spelling/RVHunSpell.h"
#include "modules/editor/spelling/VexaHunSpell.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/notes/SleepForManager.h"
#include "modules/notes/StickyEdit.h"
#include "modules/notes/StickyNotes.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/tabs/VexaTabControl.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace {

// The tick of the last accepted press on any sticky window.
qint64 StickLastPressTick = -1000000;
// Also the interval of TitleEditTimer, so a click waits this long before it turns into renaming
// and a double click can still roll the window instead.
constexpr int StickPressGuardMs = 500;
constexpr qint32 StickSilverColor = 0xC0C0C0;
// The main window's view of the notes module.
constexpr int NotesViewIndex = 3;

// Milliseconds from a steady clock that starts at the first call, or from TickSource when one is
// set. Only differences between two ticks are used, so the starting point does not matter.
qint64 StickTick() {
    if (const auto& source = TStickForm::TickSource()) return source();
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
}

double StickDpi(const QWidget* W) {
    const QScreen* screen = W->screen() ? W->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInch() : 96.0;
}

int StickScaled(const QWidget* W, int Pixels) {
    // Sizes are given for 96 dots per inch: 200 pixels become 250 at 120 dpi and 300 at 144 dpi.
    return int(std::lround(Pixels * StickDpi(W) / 96.0));
}

QColor StickTextOn(TColor Background) {
    // A brightness of exactly 0.5 counts as light and gets black text.
    return ColorBrightness(Background) < 0.5 ? QColor(Qt::white) : QColor(Qt::black);
}

void StickSetBackground(QWidget* W, const QColor& C) {
    QPalette p = W->palette();
    p.setColor(QPalette::Window, C);
    p.setColor(QPalette::Base, C);
    p.setColor(QPalette::Button, C);
    W->setPalette(p);
    // A plain child widget does not paint its palette's background by itself; without this the
    // colours set above would not show.
    W->setAutoFillBackground(true);
}

QToolButton* StickCaptionButton(QWidget* Parent, const QString& Text, int Tag, const char* Name) {
    auto* b = new QToolButton(Parent);
    b->setObjectName(QLatin1String(Name));
    b->setAutoRaise(true);
    // A click on a caption button leaves the keyboard focus where it was.
    b->setFocusPolicy(Qt::NoFocus);
    b->setText(Text);
    SetTag(b, Tag);
    return b;
}

// The title field: the rich title on one centred line. While it is not
// focused, a title wider than the field runs out softly at its right end.
class TStickTitleEdit : public TTagEditFrame {
public:
    explicit TStickTitleEdit(QWidget* Parent) : TTagEditFrame(Parent), FFade(new TFade(this)) {
        FSingleLine = true;
        FDontDetectURL = true;
        QTextEdit* editor = RichViewEdit();
        editor->setFrameShape(QFrame::NoFrame);
        editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        RichViewEdit()->SetMargins(8, 0, 0, 0);
        QTextOption option = editor->document()->defaultTextOption();
        option.setAlignment(Qt::AlignHCenter);
        editor->document()->setDefaultTextOption(option);
        // Arrange changes the document's frame format, which can signal a text change and lead
        // back here. It stops because the second pass finds the margin already right and leaves it
        // alone.
        QObject::connect(editor, &QTextEdit::textChanged, this, [this] { Arrange(); });
        // The height the editor would like is ignored, so the title takes the fixed height of the
        // caption.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
        setMinimumSize(0, 0);
    }
    QString PlainText() const { return RichViewEdit()->toPlainText(); }
    bool Fades() const {
        const QTextEdit* editor = RichViewEdit();
        if (editor->hasFocus()) return false;
        return editor->document()->idealWidth() > editor->viewport()->width();
    }
    // The field's text and link colours; the title shows no colours of its own.
    void SetColors(const QColor& Text, const QColor& Link) {
        // The formats are refreshed only if a colour really differs, so repeated calls from
        // UpdateColor with the same colours cost next to nothing.
        bool changed = false;
        for (TFontInfo& f : RVStyle().TextStyles) {
            const QColor wanted = f.Jump ? Link : Text;
            if (f.Color != wanted) {
                f.Color = wanted;
                changed = true;
            }
        }
        if (changed) RichViewEdit()->RVData().RefreshFormats();
    }
    // The line centred vertically, the fade square at the right end.
    void Arrange() {
        QTextEdit* editor = RichViewEdit();
        QTextDocument* doc = editor->document();
        QTextFrameFormat format = doc->rootFrame()->frameFormat();
        // The document's height includes the top margin set by an earlier call, so that is taken
        // off first. In a 30 pixel field with an 18 pixel line the margin becomes 6; the next call
        // measures 24, subtracts 6 and arrives at 6 again.
        const qreal content = doc->size().height() - format.topMargin();
        const int top = qMax(0, int((editor->viewport()->height() - content) / 2));
        if (int(format.topMargin()) != top) {
            // The margin is layout, not an edit by the user, so the document's modified flag is
            // put back as it was.
            const bool modified = doc->isModified();
            format.setTopMargin(top);
            doc->rootFrame()->setFrameFormat(format);
            doc->setModified(modified);
        }
        // A square as wide as the field is high, at the right end: a field of 200 by 24 gets it at
        // x 176. It is raised because it must lie above the editor.
        FFade->setGeometry(width() - height(), 0, height(), height());
        FFade->raise();
        FFade->update();
    }

protected:
    void resizeEvent(QResizeEvent* Event) override {
        TTagEditFrame::resizeEvent(Event);
        Arrange();
    }

private:
    // Paints over the field's end; the editor below keeps the mouse.
    class TFade : public QWidget {
    public:
        explicit TFade(TStickTitleEdit* Field) : QWidget(Field), FField(Field) {
            setAttribute(Qt::WA_TransparentForMouseEvents, true);
        }

    protected:
        void paintEvent(QPaintEvent*) override {
            if (!FField->Fades()) return;
            QPainter p(this);
            // Outside renaming the title field is disabled, so the fade normally takes the
            // disabled base colour. UpdateColor sets that one to the caption's colour too;
            // otherwise the fade would end in a visible block.
            const QPalette::ColorGroup group = FField->isEnabled() ? QPalette::Active : QPalette::Disabled;
            DrawFadeOut(p, rect(), FField->palette().color(group, QPalette::Base));
        }

    private:
        TStickTitleEdit* FField;
    };
    TFade* FFade;
};

TStickTitleEdit* StickTitle(TTagEditFrame* Field) {
    // An unchecked cast. It holds because BuildCaption creates TitleEd as a TStickTitleEdit;
    // putting another kind of field there would break the callers.
    return static_cast<TStickTitleEdit*>(Field);
}

// The first sticky window, whose live spelling the spelling dialog restarts.
QPointer<TStickForm> StickFirstWindow;

} // namespace

// Returns null until a first window is known, then creates the driver once and keeps returning it.
// CreateStickForm relies on this: it asks, records the window if there was no driver, and asks
// again to have it built.
TRVHunSpell* StickySpellDriver() {
    static TRVHunSpell* driver = nullptr;
    if (!driver && StickFirstWindow) {
        // Kept until the program ends, as the program's other drivers are.
        driver = new TRVHunSpell;
        driver->FOnSpellFormAction = [](TRVHunSpell*, const QString&, const QString&, TRVHunSpellFormAction Action) {
            // Checked again once the dialog has put the word into its list,
            // which it does after telling.
            if ((Action == rvhsIgnoreAll || Action == rvhsAdd) && StickFirstWindow && TRichEditFrame::NotesLiveSpelling())
                QTimer::singleShot(0, StickFirstWindow.data(), [] {
                    // Tested again because the window or the setting may have changed between the
                    // dialog's message and this delayed call.
                    if (StickFirstWindow && TRichEditFrame::NotesLiveSpelling())
                        StickFirstWindow->RichViewEdit->RestartLiveSpelling();
                });
        };
    }
    return driver;
}

int StickyOpacity(int Sticky) {
    // Sticky is a transparency in percent: 0 gives 255, 20 gives 204, 80 gives 51 and 100 gives 0.
    // The negative values of hidden notes are clamped to 0 and so count as fully opaque.
    const int s = std::clamp(Sticky, 0, 100);
    return 255 - int(std::lround(s / 100.0 * 255));
}

void DrawFadeOut(QPainter& Canvas, const QRect& Rect, const QColor& Color) {
    if (Rect.width() <= 0 || Rect.height() <= 0) return;
    // QRect::right() is the last pixel inside the rectangle, so one is added to reach the true
    // edge. Both stops use the same colour and differ only in alpha.
    QLinearGradient g(Rect.left(), 0, Rect.right() + 1, 0);
    QColor clear = Color;
    clear.setAlpha(0);
    QColor full = Color;
    full.setAlpha(255);
    g.setColorAt(0, clear);
    g.setColorAt(1, full);
    Canvas.fillRect(Rect, g);
}

QColor StickyWindowColor(const QColor& NoteColor) {
    float h = 0, s = 0, l = 0;
    NoteColor.getHslF(&h, &s, &l);
    // Greys have no hue and report -1, which is not a valid input for fromHslF.
    if (h < 0) h = 0;
    h = std::clamp(h + 0.0024f, 0.0f, 1.0f);
    s = std::clamp(s - 0.024f, 0.0f, 1.0f);
    // The window is lighter than the note's colour but stops short of white: a lightness of 0.5
    // becomes 0.74, while 0.8 would be 1.04 and is held at 0.93.
    l = std::clamp(l + 0.24f, 0.0f, 0.93f);
    return QColor::fromHslF(h, s, l);
}

void ResetStickyPressGuard() {
    // Far enough in the past for a press at tick 0 to be accepted, since 0 minus -1000000 is well
    // above the guard time.
    StickLastPressTick = -1000000;
}

// Returns a reference to the stored function, so a caller can assign to it. While it is set,
// EditBtnClick calls it instead of the SelectRecord service.
std::function<void(qint64, qint64)>& TStickForm::EditInModuleHook() {
    static std::function<void(qint64, qint64)> hook;
    return hook;
}
std::function<qint64()>& TStickForm::TickSource() {
    static std::function<qint64()> source;
    return source;
}

namespace {
bool StickAsk(const QString& Text, const QString& Caption) {
    return ShowMessageBox(Text, Caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}
void StickWarn(const QString& Text, const QString& Caption) {
    ShowMessageBox(Text, Caption, MB_OK | MB_ICONWARNING);
}
bool StickChooseColor(QWidget* Owner, qint32& Color) {
    TColor c = Color;
    // Color is changed only when the dialog is accepted; on cancel the caller's value stays.
    if (!ExecuteColorDialog(Owner, c)) return false;
    Color = c;
    return true;
}
} // namespace

// ---- creation ------------------------------------------------------------------------------

TStickForm::TStickForm() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("StickForm"));
    setAttribute(Qt::WA_TranslucentBackground, false);
    // The text of "0" in the window font decides the caption's height.
    QFont f = font();
    f.setPointSize(StickDpi(this) > 96 ? 9 : 10);
    setFont(f);
    // With a digit 10 pixels high at 96 dpi this is 10 + 2 + 9 = 21; smaller results are raised to
    // 20 below. It has to be known before BuildCaption, which fixes the caption to this height.
    FCaptionHeight = QFontMetrics(f).boundingRect(QStringLiteral("0")).height() + StickScaled(this, 2) + 9;
    FCaptionHeight = std::max(FCaptionHeight, 20);
    // The layout must exist first, because BuildCaption adds the caption panel to it.
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    BuildCaption();
    BuildBody();
    BuildMenus();
    // The minimum height equals the caption, so that a rolled-up window can shrink to it.
    setMinimumSize(100, FCaptionHeight);
    // A group always includes its own window. Size 1 therefore means the window stands alone, and
    // tests for a real group ask for at least 2.
    FStickyGroup = {this};
    TitleEditTimer = new QTimer(this);
    TitleEditTimer->setSingleShot(true);
    TitleEditTimer->setInterval(StickPressGuardMs);
    QObject::connect(TitleEditTimer, &QTimer::timeout, this, [this] { TitleEditTimerTimer(); });
    // Moves are reported without a pressed button as well, so MoveTo can show the resize pointer
    // on hovering.
    setMouseTracking(true);
    // The native window exists from the start, so stay-on-top can be set on
    // it without re-creating it.
    winId();
    RegisterStayOnTopWindow(this);
}

TStickForm::~TStickForm() {
    // Matches the registration at the end of the constructor.
    UnregisterStayOnTopWindow(this);
    FNote = nullptr;
    // The other windows hold plain pointers to this one in their groups; they are removed here so
    // none is left dangling.
    for (TStickForm* other : StickyForms())
        if (other != this) other->FStickyGroup.removeAll(this);
}

void TStickForm::BuildCaption() {
    CaptionPan = new QWidget(this);
    CaptionPan->setObjectName(QStringLiteral("CaptionPan"));
    CaptionPan->setFixedHeight(FCaptionHeight);
    CaptionPan->setMouseTracking(true);
    auto* h = new QHBoxLayout(CaptionPan);
    h->setContentsMargins(4, 0, 4, 0);
    h->setSpacing(0);
    SettingsBtn = StickCaptionButton(CaptionPan, QStringLiteral("\u2261"), -4003, "SettingsBtn");
    SettingsBtn->setFixedWidth(27);
    TitleEd = new TStickTitleEdit(CaptionPan);
    TitleEd->setObjectName(QStringLiteral("TitleEd"));
    // Disabled and transparent to the mouse is the field's resting state: presses fall through to
    // the caption and move the window. RenameMIClick reverses both settings and TitleEdExit
    // restores them.
    TitleEd->setEnabled(false);
    TitleEd->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    TitlePB = new QWidget(CaptionPan);
    TitlePB->setObjectName(QStringLiteral("TitlePB"));
    TitlePB->hide();
    StayOnTopBtn = StickCaptionButton(CaptionPan, QStringLiteral("\u25B3"), -4004, "StayOnTopBtn");
    RollBtn = StickCaptionButton(CaptionPan, QStringLiteral("\u25B4"), -4005, "RollBtn");
    HideBtn = StickCaptionButton(CaptionPan, QStringLiteral("\u00D7"), -4008, "HideBtn");
    for (QToolButton* b : {StayOnTopBtn, RollBtn, HideBtn}) b->setFixedWidth(32);
    h->addWidget(SettingsBtn);
    h->addWidget(TitleEd, 1);
    h->addWidget(TitlePB, 1);
    h->addWidget(StayOnTopBtn);
    h->addWidget(RollBtn);
    h->addWidget(HideBtn);
    layout()->addWidget(CaptionPan);
    QObject::connect(SettingsBtn, &QToolButton::clicked, this, [this] { SettingsBtnClick(); });
    QObject::connect(StayOnTopBtn, &QToolButton::clicked, this, [this] { StayOnTopBtnClick(); });
    QObject::connect(RollBtn, &QToolButton::clicked, this, [this] { RollBtnClick(); });
    QObject::connect(HideBtn, &QToolButton::clicked, this, [this] { HideBtnClick(); });
    // Enter ends renaming: the focus goes to the caption.
    TitleEd->FOnKeyDown = [this](QKeyEvent* Event) {
        if (Event->key() != Qt::Key_Return && Event->key() != Qt::Key_Enter) return false;
        // Taking the focus away is what ends renaming, through the field's exit handler. Returning
        // true reports the key as handled.
        CaptionPan->setFocus();
        return true;
    };
    // A context menu of the field keeps renaming going; any other exit ends it.
    TitleEd->OnExit = [this](TTagEditFrame*) { TitleEdExit(); };
    CaptionPan->setFocusPolicy(Qt::ClickFocus);
    // From here on the mouse events of these widgets pass through eventFilter, and so do the title
    // editor's key presses, which may be shortcuts of the main window.
    CaptionPan->installEventFilter(this);
    TitlePB->installEventFilter(this);
    TitleEd->RichViewEdit()->installEventFilter(this);
}

void TStickForm::BuildMenus() {
    SettingsPM = new QMenu(this);
    RenameMI = SettingsPM->addAction(QString());
    // A negative tag is the negated number of the item's text: LanguageChanged turns -35 into text
    // 35. Items without such a tag are not renamed by its menu loop.
    SetTag(RenameMI, -35);
    EditMI = SettingsPM->addAction(QString());
    SetTag(EditMI, -14006);
    DeleteMI = SettingsPM->addAction(QString());
    SetTag(DeleteMI, -221);
    SettingsPM->addSeparator();
    TransparentMI = SettingsPM->addMenu(QString());
    SetTag(TransparentMI->menuAction(), -4001);
    auto* transp = new QActionGroup(this);
    // The item's index times 20 is the note's Sticky value, from 0% to 80%. TranspClick and
    // CheckedTransparencyItem rely on the same step.
    for (int i = 0; i < 5; ++i) {
        QAction* a = TransparentMI->addAction(QStringLiteral("%1%").arg(i * 20));
        a->setCheckable(true);
        transp->addAction(a);
        TranspItems << a;
        QObject::connect(a, &QAction::triggered, this, [this, i] { TranspClick(i); });
    }
    ColorMI = SettingsPM->addMenu(QString());
    SetTag(ColorMI->menuAction(), -2002);
    // Must come before LanguageChanged at the end of this method, which sets the text of the last
    // colour item and needs the list to be filled.
    FillColorMenu();
    SettingsPM->addSeparator();
    SleepForMI = SettingsPM->addMenu(QString());
    SetTag(SleepForMI->menuAction(), -4009);
    for (int i = 0; i < TSleepForManager::DurationCount; ++i) {
        QAction* a = SleepForMI->addAction(QString());
        SleepForItems << a;
        QObject::connect(a, &QAction::triggered, this, [this, i] { SleepForMIClick(i); });
    }
    WakeSleepingMI = SettingsPM->addAction(QString());
    SetTag(WakeSleepingMI, -4007);
    QObject::connect(RenameMI, &QAction::triggered, this, [this] { RenameMIClick(); });
    QObject::connect(EditMI, &QAction::triggered, this, [this] { EditBtnClick(); });
    QObject::connect(DeleteMI, &QAction::triggered, this, [this] { DeleteBtnClick(); });
    QObject::connect(WakeSleepingMI, &QAction::triggered, this, [this] { WakeSleepingMIClick(); });
    // Ticks and enabled states are worked out when the menu opens, so changes to the note or the
    // snooze list need not update the menu.
    QObject::connect(SettingsPM, &QMenu::aboutToShow, this, [this] { SettingsPMPopup(); });

    TabPM = new QMenu(this);
    TabRenameMI = TabPM->addAction(QString());
    SetTag(TabRenameMI, -421);
    TabAddMI = TabPM->addAction(QString());
    SetTag(TabAddMI, -412);
    TabDeleteMI = TabPM->addAction(QString());
    SetTag(TabDeleteMI, -415);
    TabColorMI = TabPM->addMenu(QString());
    SetTag(TabColorMI->menuAction(), -2001);
    QAction* none = TabColorMI->addAction(GetLangStr(3715));
    QObject::connect(none, &QAction::triggered, this, [this] { SetTabColor(NoteTabNoColor); });
    for (qint32 c : StickColorPalette) {
        QPixmap swatch(16, 12);
        swatch.fill(ToQColor(c));
        QAction* a = TabColorMI->addAction(QIcon(swatch), QString());
        QObject::connect(a, &QAction::triggered, this, [this, c] { SetTabColor(c); });
    }
    QAction* more = TabColorMI->addAction(GetLangStr(1437));
    QObject::connect(more, &QAction::triggered, this, [this] {
        TNoteTab* tab = nullptr;
        const int i = TabsTC->TabIndex();
        if (FNote && i >= 0 && i < FNote->Tabs().Count()) tab = FNote->Tabs().Get(i);
        if (!tab) return;
        // The dialog starts from the tab's own colour, or from the note's when the tab has none.
        qint32 c = tab->Color() == NoteTabNoColor ? FNote->Color() : tab->Color();
        if (StickChooseColor(this, c)) SetTabColor(c);
    });
    QObject::connect(TabRenameMI, &QAction::triggered, this, [this] {
        const int i = TabsTC->TabIndex();
        if (FNote && i >= 0 && i < FNote->Tabs().Count() && !FNote->Tabs().Get(i)->GetReadOnly()) TabsTC->EditTab(i);
    });
    QObject::connect(TabAddMI, &QAction::triggered, this, [this] { TabAddMIClick(); });
    QObject::connect(TabDeleteMI, &QAction::triggered, this, [this] {
        // The state of the Shift key at the moment of the click is passed on as the argument.
        TabDeleteMIClick(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    });
    QObject::connect(TabPM, &QMenu::aboutToShow, this, [this] { TabPMPopup(); });
    LanguageChanged();
}

void TStickForm::FillColorMenu() {
    ColorMI->clear();
    ColorItems.clear();
    auto* group = new QActionGroup(ColorMI);
    // Runs one step past the palette. The extra last item opens the colour dialog, and
    // ColorMIClick recognises it by an index outside the palette.
    for (int i = 0; i <= int(StickColorPalette.size()); ++i) {
        QAction* a = ColorMI->addAction(QString());
        a->setCheckable(true);
        group->addAction(a);
        ColorItems << a;
        if (i < int(StickColorPalette.size())) {
            QPixmap swatch(48, 12);
            swatch.fill(ToQColor(StickColorPalette[size_t(i)]));
            a->setIcon(QIcon(swatch));
        } else {
            SetTag(a, -1437);
            a->setText(GetLangStr(1437));
        }
        QObject::connect(a, &QAction::triggered, this, [this, i] { ColorMIClick(i); });
    }
}

TStickForm* CreateStickForm(TStickyNote* Note) {
    // The note is about to be shown, so its wake-up record has no further use.
    if (TSleepForManager* sleep = SleepForManager()) sleep->Delete(Note->idItem());
    // The window has no parent to own it; closeEvent frees it with deleteLater.
    auto* form = new TStickForm();
    if (!StickFirstWindow && !StickySpellDriver()) {
        StickFirstWindow = form;
        StickySpellDriver();
    }
    const TStickyRect stored = Note->Rect();
    QRect r(stored.Left, stored.Top, stored.Width, std::abs(int(stored.Height)));
    // A negative height marks a window saved while rolled up. With -300 stored it opens at caption
    // height and keeps 300 in FOldHeight, which RollBtnClick later restores. SaveState writes this
    // form.
    if (stored.Height < 0) {
        form->FOldHeight = std::abs(int(stored.Height));
        r.setHeight(form->CaptionHeight());
    }
    form->ApplyRect(r);
    form->LoadNote(Note);
    form->UpdateColor();
    form->show();
    form->SetOpacity(StickyOpacity(Note->Sticky()));
    return form;
}

void TStickForm::ApplyRect(const QRect& R) {
    QRect r = R;
    // Sizes from the database may be too small: a width of 60 becomes the minimum of 100. Fitting
    // to the screen is skipped while no screen area is known.
    if (r.width() < minimumWidth()) r.setWidth(std::max(minimumWidth(), r.width()));
    if (r.height() < FCaptionHeight) r.setHeight(FCaptionHeight);
    if (!VirtualScreenRect().isEmpty()) r = FitRectToScreen(r);
    setGeometry(r);
}

void TStickForm::LoadNote(TStickyNote* Note) {
    FInsertMode = true;
    FNote = Note;
    FNoteID = Note ? Note->idItem() : 0;
    // A window that takes on a note leaves its old group in both directions: the others forget it,
    // and its own list shrinks to itself. With a null note the method ends after this and the
    // window stays empty.
    for (TStickForm* other : FStickyGroup)
        if (other != this) other->FStickyGroup.removeAll(this);
    FStickyGroup = {this};
    if (!Note) return;
    TitleEd->SetText(Note->TitleHTML());
    StickTitle(TitleEd)->Arrange();
    setWindowTitle(Note->Title());
    RenameMI->setEnabled(!Note->GetReadOnly());
    // Set before LoadTabs, which runs on the next line, so the tabs are loaded with the list's
    // setting.
    Note->Tabs().SetLoadPrivate(Note->GetList().LoadPrivate());
    Note->LoadTabs(true);
    // A note without tabs gets one stored page, so FillTabs has something to show.
    if (Note->Tabs().IsEmpty()) {
        TNoteTab* page = Note->Tabs().AddNew();
        page->Store(false);
    }
    FillTabs();
    UpdateStOnTop();
    if (TitlePB->isVisible()) TitlePB->update();
}

// ---- state ----------------------------------------------------------------------------------

bool TStickForm::RolledUp() const {
    // Both parts are needed. A window dragged down to caption height by its lower edge is not
    // rolled up, because MoveTo sets FOldHeight to 0 there.
    return FOldHeight > 0 && height() <= FCaptionHeight;
}

// Collects the tab, position and title and stores the note in a single write transaction. It needs
// FNote, so callers that give up the note, such as HideBtnClick, call it before they clear the
// pointer.
void TStickForm::SaveState() {
    if (!FNote) return;
    StickyWriteTransaction(FNote->DB(), [this] {
        SaveTab(true);
        const int i = TabsTC->TabIndex();
        if (i >= 0 && i < FNote->Tabs().Count()) FNote->SetSelectedTab(FNote->Tabs().Get(i)->idItem());
        TStickyRect r;
        r.Left = qint16(x());
        r.Top = qint16(y());
        r.Width = qint16(width());
        r.Height = qint16(height());
        // A rolled-up window saves its full height with a minus sign, so 300 is stored as -300 and
        // the caption height is not mistaken for the real size.
        if (FCaptionHeight >= height() && FOldHeight > 0) r.Height = qint16(-FOldHeight);
        FNote->SetRect(r);
        // Only other words are a change: the stored rich title is not
        // rewritten from the field's markup.
        if (!TitleEd->isEnabled() && StickTitle(TitleEd)->PlainText() != FNote->Title() &&
            !StickTitle(TitleEd)->PlainText().trimmed().isEmpty())
            FNote->SetTitleHTML(TitleEd->GetText());
        setWindowTitle(FNote->Title());
        FNote->Store(true);
    });
}

int TStickForm::Opacity() const {
    return int(std::lround(windowOpacity() * 255));
}

void TStickForm::SetOpacity(int Value) {
    // Qt wants 0 to 1, so 204 becomes 0.8; values outside 0 to 255 are clamped.
    setWindowOpacity(std::clamp(Value, 0, 255) / 255.0);
}

QColor TStickForm::CaptionColor() const {
    if (!FNote) return QColor(Qt::lightGray);
    // Windows joined in a group share one silver caption; a single window shows its note's own
    // colour.
    return ToQColor(FStickyGroup.size() >= 2 ? StickSilverColor : FNote->Color());
}

void TStickForm::UpdateColor() {
    if (!FNote) return;
    // An active window is kept fully opaque by changeEvent, so the note's transparency is applied
    // only while the window is inactive.
    if (!isActiveWindow()) SetOpacity(StickyOpacity(FNote->Sticky()));
    const QColor caption = CaptionColor();
    StickSetBackground(CaptionPan, caption);
    QPalette tp = TitleEd->palette();
    tp.setColor(QPalette::Base, caption);
    tp.setColor(QPalette::Window, caption);
    const QColor titleText = StickTextOn(FromQColor(caption));
    tp.setColor(QPalette::Text, titleText);
    tp.setColor(QPalette::WindowText, titleText);
    // The field is disabled except during renaming. Without its own disabled colours the title
    // would be drawn in the palette's usual disabled shade.
    tp.setColor(QPalette::Disabled, QPalette::Text, titleText);
    tp.setColor(QPalette::Disabled, QPalette::Base, caption);
    TitleEd->setPalette(tp);
    TitleEd->RichViewEdit()->setPalette(tp);
    StickTitle(TitleEd)->SetColors(titleText, ColorBrightness(FromQColor(caption)) > 0.5 ? ToQColor(0xFF0000)
                                                                                         : ToQColor(0xE8A623));
    for (QToolButton* b : {SettingsBtn, StayOnTopBtn, RollBtn, HideBtn}) {
        QPalette bp = b->palette();
        bp.setColor(QPalette::ButtonText, titleText);
        b->setPalette(bp);
    }
    const QColor noteColor = ToQColor(FNote->Color());
    const QColor window = StickyWindowColor(noteColor);
    StickSetBackground(this, window);
    StickSetBackground(Panel1, window);
    RichViewEdit->SetColor(window);
    TabsTC->SetColor(FNote->Color());
    TabsTC->SetBackgroundColor(FromQColor(window));
    // Bounded by both lists, since the tab control and the note may hold different numbers of tabs
    // for a moment.
    for (int i = 0; i < TabsTC->Tabs().Count() && i < FNote->Tabs().Count(); ++i) {
        const qint32 c = FNote->Tabs().Get(i)->Color();
        // A tab without a colour of its own blends into the window.
        TabsTC->Tabs().Items(i)->SetColor(c == NoteTabNoColor ? FromQColor(window) : c);
    }
    const double editorBrightness = ColorBrightness(FromQColor(window));
    RichViewEdit->SetLinkColor(editorBrightness > 0.5 ? ToQColor(0xFF0000) : ToQColor(0xE8A623));
    // A light editor in the dark theme keeps light scroll bars.
    const bool light = IsDarkTheme() && editorBrightness > 0.3;
    for (QWidget* bar : {static_cast<QWidget*>(RichViewEdit->verticalScrollBar()),
                         static_cast<QWidget*>(RichViewEdit->horizontalScrollBar())})
        bar->setPalette(light ? QApplication::style()->standardPalette() : QApplication::palette());
    update();
}

void TStickForm::SetWindowTopmost(bool On) {
    FTopmost = On;
    // The flag goes to the native window rather than the widget, because changing a widget's
    // window flags hides it and makes it anew. The constructor's winId call ensures that the
    // handle exists.
    if (QWindow* w = windowHandle()) w->setFlag(Qt::WindowStaysOnTopHint, On);
}

void TStickForm::UpdateStOnTop() {
    if (!FNote || FClosing) return;
    SetWindowTopmost(FNote->StOnTop());
    StayOnTopBtn->setText(FNote->StOnTop() ? QStringLiteral("\u25B2") : QStringLiteral("\u25B3"));
    StayOnTopBtn->setProperty("StickyImage", FNote->StOnTop() ? 1 : 4);
}

void TStickForm::SetNotTopmost() {
    if (FClosing) return;
    // Only the window is changed. The note keeps its StOnTop value, from which UpdateStOnTop can
    // restore the state.
    SetWindowTopmost(false);
}

// ---- hide, delete, snooze ---------------------------------------------------------------

void TStickForm::HideBtnClick() {
    // Walks a copy, because the group changes on the way. Each member is first reduced to a group
    // of itself, so its own HideBtnClick does not call back into this window.
    for (TStickForm* other : QList<TStickForm*>(FStickyGroup))
        if (other != this) {
            other->FStickyGroup = {other};
            other->HideBtnClick();
        }
    FStickyGroup = {this};
    if (!FNote) return;
    TStickyNote* note = FNote;
    // The negative value marks the note as hidden without losing its transparency: 40 becomes -41
    // and 0 becomes -1. The same formula turns -41 back into 40.
    note->SetSticky(qint8(-note->Sticky() - 1));
    SaveState();
    FClosing = true;
    // Cleared before the note leaves the list and the window closes, so the loss of activation
    // that follows does not try to save it.
    FNote = nullptr;
    note->Tag = 0;
    if (TStickyNoteList* list = StickyNotes()) {
        const qsizetype i = list->IndexOf(note);
        if (i >= 0) list->Delete(i);
    }
    close();
}

void TStickForm::DeleteBtnClick() {
    if (!FNote) return;
    if (FNote->GetReadOnly()) {
        StickWarn(GetLangStr(215), GetLangStr(81));
        return;
    }
    if (!StickAsk(GetLangStr(4002), GetLangStr(82))) return;
    // Leaves the group while FNote is still set; only this note is deleted and the other members
    // stay open.
    RemoveFromGroup();
    TStickyNote* note = FNote;
    FClosing = true;
    FNote = nullptr;
    note->Tag = 0;
    // Without the shared sticky list, the list the note itself belongs to does the deleting.
    if (TStickyNoteList* list = StickyNotes()) list->DeleteItem(note, true, false);
    else note->GetList().DeleteItem(note, true, false);
    close();
}

void TStickForm::SleepForMIClick(int Index) {
    if (!FNote || !SleepForManager()) return;
    // HideBtnClick hides the whole group, so the window leaves it first and only this note goes to
    // sleep.
    RemoveFromGroup();
    UpdateGroupTitle();
    // Comes before hiding, because HideBtnClick clears FNote and the id would no longer be
    // available.
    SleepForManager()->Add(FNote->idItem(), TDateTime(TDateTime::Now() + TSleepForManager::Duration(Index)));
    HideBtnClick();
}

void TStickForm::WakeSleepingMIClick() {
    if (TSleepForManager* sleep = SleepForManager()) {
        sleep->WakeSleeping();
        // WakeSleeping only changes the notes and its own list, so the refresh is done here;
        // WakeNext does its own.
        RefreshStickyNotes(false);
    }
}

void TStickForm::SettingsPMPopup() {
    WakeSleepingMI->setEnabled(SleepForManager() && !SleepForManager()->IsEmpty());
    RenameMI->setEnabled(FNote && !FNote->GetReadOnly());
    const int t = CheckedTransparencyItem();
    for (int i = 0; i < TranspItems.size(); ++i) TranspItems[i]->setChecked(i == t);
    const int c = CheckedColorItem();
    for (int i = 0; i < ColorItems.size(); ++i) ColorItems[i]->setChecked(i == c);
}

int TStickForm::CheckedTransparencyItem() const {
    if (!FNote) return -1;
    const int s = FNote->Sticky();
    // Only values that match a menu item are ticked: 40 gives item 2, while 50, or the negative
    // value of a hidden note, gives -1 and no tick.
    if (s < 0 || s > 80 || s % 20 != 0) return -1;
    return s / 20;
}

int TStickForm::CheckedColorItem() const {
    if (!FNote) return -1;
    for (int i = 0; i < int(StickColorPalette.size()); ++i)
        if (StickColorPalette[size_t(i)] == FNote->Color()) return i;
    // A colour outside the palette ticks the last item, the one that opens the dialog.
    return int(StickColorPalette.size());
}

void TStickForm::SettingsBtnClick() {
    SettingsPM->popup(SettingsBtn->mapToGlobal(QPoint(2, SettingsBtn->height())));
}

void TStickForm::TranspClick(int Index) {
    if (!FNote) return;
    FNote->SetSticky(qint8(Index * 20));
    FNote->Store(false);
    // Applied at once so the choice can be seen, although the window may be active; the next
    // activation makes it opaque again.
    SetOpacity(StickyOpacity(FNote->Sticky()));
}

void TStickForm::ColorMIClick(int Index) {
    if (!FNote) return;
    const bool onTop = FNote->StOnTop();
    // A window kept on top could cover the colour dialog, so it steps down while a colour is
    // chosen. The note's StOnTop is not touched, and the state is restored below even after a
    // cancel.
    if (onTop) SetWindowTopmost(false);
    qint32 color = FNote->Color();
    bool chosen = true;
    if (Index >= 0 && Index < int(StickColorPalette.size())) color = StickColorPalette[size_t(Index)];
    else chosen = StickChooseColor(this, color);
    if (chosen && color != FNote->Color()) {
        FNote->SetColor(color);
        FNote->Store(false);
        UpdateColor();
    }
    if (onTop) SetWindowTopmost(true);
    UpdateStayOnTopWindows();
}

void TStickForm::StayOnTopBtnClick() {
    if (!FNote) return;
    const bool on = !FNote->StOnTop();
    FNote->SetStOnTop(on);
    FNote->Store(false);
    // The members of a group stay on top together, so each of them that has a note stores the same
    // value.
    for (TStickForm* other : FStickyGroup)
        if (other != this && other->FNote) {
            other->FNote->SetStOnTop(on);
            other->FNote->Store(false);
            other->UpdateStOnTop();
        }
    UpdateStOnTop();
}

void TStickForm::EditBtnClick() {
    if (!FNote) return;
    qint64 idTab = 0;
    const int i = TabsTC->TabIndex();
    if (i >= 0 && i < FNote->Tabs().Count()) idTab = FNote->Tabs().Get(i)->idItem();
    const qint64 id = FNote->idItem();
    // Saved before the switch, so that the place where the note opens next can read the current
    // text. The tab id is 0 when no tab is selected.
    SaveState();
    if (const auto& hook = EditInModuleHook()) hook(id, idTab);
    else if (const auto& select = LinkServices().SelectRecord) select(NotesViewIndex, id, QString::number(idTab));
}

void TStickForm::LanguageChanged() {
    LocalizeComponent(this);
    for (QMenu* m : {SettingsPM, TabPM}) {
        for (QAction* a : m->actions()) {
            const int tag = TagOf(a);
            if (tag < 0) a->setText(GetLangStr(-tag));
        }
    }
    // The loop above covers the actions of the two menus but not those of their submenus, so this
    // item is set separately.
    ColorItems.last()->setText(GetLangStr(1437));
    // The submenu's caption without its dots.
    QString colorCaption = GetLangStr(2002);
    // Follows the loop, which has just given this submenu its text with the dots. Only the first
    // group of three is removed.
    if (const qsizetype dots = colorCaption.indexOf(QStringLiteral("...")); dots >= 0) colorCaption.remove(dots, 3);
    ColorMI->setTitle(colorCaption);
    // The durations are the list items of text 849 when it holds all of
    // them, else the program's duration texts.
    const QStringList items = GetLangStrItems(849);
    for (int i = 0; i < SleepForItems.size(); ++i) {
        // With fewer than 15 items the whole list is passed over, so numbers and texts cannot
        // shift against each other. An empty entry in a complete list is replaced on its own.
        QString text = items.size() >= TSleepForManager::DurationCount ? items[i] : QString();
        if (text.isEmpty()) text = DurationToText(TSleepForManager::Duration(i), false);
        SleepForItems[i]->setText(text);
    }
}

// ---- renaming and rolling ------------------------------------------------------------------

void TStickForm::RenameMIClick() {
    if (!FNote || FNote->GetReadOnly()) return;
    // During renaming the caption shows the note's own colour, even in a group whose caption is
    // otherwise silver. TitleEdExit brings the usual colours back.
    const QColor c = ToQColor(FNote->Color());
    StickSetBackground(CaptionPan, c);
    QPalette tp = TitleEd->palette();
    tp.setColor(QPalette::Base, c);
    tp.setColor(QPalette::Text, StickTextOn(FNote->Color()));
    TitleEd->setPalette(tp);
    TitleEd->RichViewEdit()->setPalette(tp);
    StickTitle(TitleEd)->SetColors(StickTextOn(FNote->Color()),
                                   ColorBrightness(FNote->Color()) > 0.5 ? ToQColor(0xFF0000) : ToQColor(0xE8A623));
    for (QToolButton* b : FCloseButtons) b->hide();
    TitlePB->hide();
    TitleEd->show();
    TitleEditTimer->stop();
    // A disabled field cannot take the focus, so this has to come before setFocus.
    TitleEd->setEnabled(true);
    TitleEd->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // Kept for comparison in TitleEdExit, which stores the title only if the markup has changed
    // since this moment.
    FTitleAtRename = TitleEd->GetText();
    TitleEd->RichViewEdit()->setFocus();
    TitleEd->RichViewEdit()->selectAll();
    if (Settings::Options::SpellCheckModules.Get() & 4) TitleEd->SetLiveSpelling(true);
    StickTitle(TitleEd)->Arrange();
}

void TStickForm::TitleEdExit() {
    TitleEditTimer->stop();
    // Disabling the field takes its focus away and can call this method a second time. That call
    // finds the field disabled and ends here.
    if (!TitleEd->isEnabled()) return;
    TitleEd->setEnabled(false);
    TitleEd->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    if (TitleEd->LiveSpelling()) TitleEd->SetLiveSpelling(false);
    QTextEdit* editor = TitleEd->RichViewEdit();
    // The cursor and the scroll position return to the start, so a long title shows its beginning
    // and fades at the right.
    editor->setTextCursor(QTextCursor(editor->document()));
    editor->horizontalScrollBar()->setValue(0);
    StickTitle(TitleEd)->Arrange();
    if (!FNote) return;
    // The rich title as edited: a link or formatting in it stays. A title
    // without words keeps the old one.
    const QString markup = TitleEd->GetText();
    if (StickTitle(TitleEd)->PlainText().trimmed().isEmpty()) {
        TitleEd->SetText(FNote->TitleHTML());
        StickTitle(TitleEd)->Arrange();
    } else if (markup != FTitleAtRename) {
        FNote->SetTitleHTML(markup);
    }
    // Read from the note after the change, so the window title follows the title that was actually
    // kept.
    setWindowTitle(FNote->Title());
    FNote->Store(false);
    // RenameMIClick changed the caption's colours, so they are set again, for the group or for the
    // single window.
    if (FStickyGroup.size() >= 2) UpdateGroupTitle();
    else UpdateColor();
}

bool TStickForm::TitleFadeShown() const {
    return StickTitle(TitleEd)->Fades();
}

// Lets shortcuts of the main window work from a sticky window. Returns true when one was
// triggered, and eventFilter then swallows the key; false leaves the key to the editor.
bool TStickForm::FormShortCut(const QKeyEvent* Event) {
    const Qt::KeyboardModifiers mods = Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool functionKey = Event->key() >= Qt::Key_F1 && Event->key() <= Qt::Key_F35;
    // Shift alone does not count as a modifier here, so capitals are typed normally.
    if (!mods && !functionKey) return false;
    // The editing keys (copy, undo, word moves ...) stay the window's own.
    for (int k = QKeySequence::HelpContents; k <= QKeySequence::Cancel; ++k)
        if (Event->matches(QKeySequence::StandardKey(k))) return false;
    auto* main = qobject_cast<QWidget*>(MainForm());
    if (!main || main == this) return false;
    const QKeySequence key(Event->keyCombination());
    for (QAction* a : main->actions())
        if (a->isEnabled() && a->shortcuts().contains(key)) {
            a->trigger();
            return true;
        }
    return false;
}

void TStickForm::TitleEditTimerTimer() {
    TitleEditTimer->stop();
    // Movement since the press means the window was dragged, not clicked. The mark is used up
    // here, so it does not refuse the next click.
    if (FMoved) {
        FMoved = false;
        ++FRenameRefusals;
        return;
    }
    // FStripPointer holds the last known pointer position on the screen. If it is no longer over
    // the title, the click does not start renaming.
    const QPoint p = TitleEd->mapFromGlobal(FStripPointer);
    if (TitleEd->rect().contains(p)) {
        CaptionPan->setFocus();
        RenameMIClick();
    } else {
        ++FRenameRefusals;
    }
}

void TStickForm::RollBtnClick() {
    // The first click of a double click has already started the timer; without this the window
    // would roll and then begin renaming.
    TitleEditTimer->stop();
    QRect r = geometry();
    if (r.height() > FCaptionHeight) {
        // A window that had unrolled upwards rolls back down. With top 621, height 300 and a
        // caption of 21 the new top is 900, where it came from.
        if (FBottomAnchored) r.moveTop(r.top() + r.height() - FCaptionHeight);
        FOldHeight = r.height();
        r.setHeight(FCaptionHeight);
    } else {
        const int h = FOldHeight > FCaptionHeight ? FOldHeight : StickScaled(this, 200);
        const QScreen* screen = QGuiApplication::primaryScreen();
        const int bottom = screen ? screen->geometry().bottom() + 1 : 1080;
        // Without room below, the window unrolls upwards and its lower edge stays in place. At top
        // 900 with height 300 the bottom would be 1200 on a screen of 1080, so the top moves up by
        // 279 to 621.
        if (r.top() + h > bottom) {
            r.moveTop(r.top() - (h - FCaptionHeight));
            FBottomAnchored = true;
        } else {
            FBottomAnchored = false;
        }
        r.setHeight(h);
        FOldHeight = 0;
    }
    // setGeometry leads to moveEvent, which clears the flag for a window taller than its caption,
    // so the value is kept and put back.
    const bool anchored = FBottomAnchored;
    setGeometry(r);
    FBottomAnchored = anchored;
    UpdateEditorLayout();
}

// ---- pointer: pressing, moving, resizing ----------------------------------------------------

int TStickForm::HitTest(const QPoint& P) const {
    // Returns the edges within 5 pixels of the point as combined bits, two of them at a corner and
    // 0 inside. In a window 200 wide the left zone is x 0 to 4 and the right zone 195 to 199.
    int modes = 0;
    if (P.x() < 5) modes |= rsLeft;
    if (P.y() < 5) modes |= rsTop;
    if (P.x() > width() - 6) modes |= rsWidth;
    if (P.y() > height() - 6) modes |= rsHeight;
    return modes;
}

bool TStickForm::PressAt(const QPoint& WindowPos, Qt::MouseButton Button) {
    FIsGroupMoving = false;
    const qint64 now = StickTick();
    // Returns false for a press too soon after the last accepted one on any sticky window. After a
    // press at 1000, one at 1300 is refused and one at 1500 accepted; the refused press does not
    // extend the wait.
    if (now - StickLastPressTick < StickPressGuardMs) return false;
    StickLastPressTick = now;
    TitleEditTimer->stop();
    if (Button != Qt::LeftButton) return true;
    const int zones = HitTest(WindowPos);
    if (zones) {
        FResizeModes = zones;
        FAllowTabDrag = false;
        // With the mouse grabbed, moves and the release come to this window even when the pointer
        // has left it, and event passes them on.
        grabMouse();
        return true;
    }
    FMoveLoop = true;
    FMoved = false;
    // The pointer's place inside the window. MoveTo subtracts it from the screen position, so the
    // window does not jump under the pointer.
    FGrabOffset = WindowPos;
    FStripPointer = mapToGlobal(WindowPos);
    grabMouse();
    return true;
}

void TStickForm::MoveTo(const QPoint& G) {
    FStripPointer = G;
    if (FResizeModes) {
        QRect r = geometry();
        const QPoint local = G - r.topLeft();
        if (FResizeModes & rsLeft) {
            // The opposite edge stays fixed. With the right edge at 299 and the pointer at 100 the
            // new width is 200; if it is not above the minimum, the edge stays where it is.
            const int w = r.right() - G.x() + 1;
            if (w > minimumWidth()) r.setLeft(G.x());
        }
        if (FResizeModes & rsTop) {
            const int h = r.bottom() - G.y() + 1;
            if (h > minimumHeight()) r.setTop(G.y());
        }
        if (FResizeModes & rsWidth) r.setWidth(std::max(local.x(), minimumWidth()));
        if (FResizeModes & rsHeight) {
            r.setHeight(std::max(local.y(), minimumHeight()));
            // A height set by hand replaces the remembered one, so the window no longer counts as
            // rolled up.
            FOldHeight = 0;
        }
        setGeometry(r);
        return;
    }
    if (FMoveLoop) {
        QRect proposed(G - FGrabOffset, size());
        // Called before the position is applied; the last argument is true during the drag and
        // false in ReleaseAt.
        Moving(proposed, G, true);
        setGeometry(proposed);
        return;
    }
    // The pointer shape shows the zone under it.
    if (TitleEd->isEnabled() && TitleEd->isVisible()) return;
    const int z = HitTest(mapFromGlobal(G));
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (z == (rsLeft | rsTop) || z == (rsWidth | rsHeight)) shape = Qt::SizeFDiagCursor;
    else if (z == (rsWidth | rsTop) || z == (rsLeft | rsHeight)) shape = Qt::SizeBDiagCursor;
    else if (z & (rsLeft | rsWidth)) shape = Qt::SizeHorCursor;
    else if (z & (rsTop | rsHeight)) shape = Qt::SizeVerCursor;
    setCursor(shape);
}

void TStickForm::ReleaseAt(const QPoint& G) {
    FStripPointer = G;
    if (FResizeModes) {
        // A resize ends without EndMove, so it does not start the timer for renaming.
        FResizeModes = 0;
        FAllowTabDrag = true;
        releaseMouse();
        return;
    }
    if (!FMoveLoop) return;
    QRect proposed(G - FGrabOffset, size());
    Moving(proposed, G, false);
    setGeometry(proposed);
    EndMove();
}

void TStickForm::EndMove() {
    FMoveLoop = false;
    FDraggedAlone = false;
    releaseMouse();
    // A click and a drag both end here; the timer's handler tells them apart by FMoved. Read-only
    // notes cannot be renamed.
    if (FNote && !FNote->GetReadOnly()) TitleEditTimer->start();
}

void TStickForm::moveEvent(QMoveEvent* Event) {
    QWidget::moveEvent(Event);
    // The value -999 stands for no earlier position, so the first placement of the window is not
    // taken for a drag.
    if (FPrevX != -999 && FPrevY != -999 && (FPrevX != x() || FPrevY != y())) FMoved = true;
    FPrevX = x();
    FPrevY = y();
    if (height() > FCaptionHeight) FBottomAnchored = false;
}

void TStickForm::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    GroupResized();
    UpdateEditorLayout();
}

bool TStickForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (TitleEd && Watched == TitleEd->RichViewEdit() && Event->type() == QEvent::KeyPress)
        return FormShortCut(static_cast<QKeyEvent*>(Event));
    if (Watched == TabsTC) {
        if (Event->type() == QEvent::MouseButtonPress) {
            // A press in a resize zone resizes: no tab change and no tab drag
            // until the button is released.
            auto* m = static_cast<QMouseEvent*>(Event);
            const QPoint p = TabsTC->mapTo(this, m->position().toPoint());
            if (m->button() == Qt::LeftButton && HitTest(p) != 0) {
                PressAt(p, m->button());
                return true;
            }
        } else if (Event->type() == QEvent::MouseButtonDblClick) {
            auto* m = static_cast<QMouseEvent*>(Event);
            const QPoint p = m->position().toPoint();
            // A double click on a tab, away from the resize zones, starts the same action as the
            // menu item, including its check for read-only tabs.
            if (HitTest(TabsTC->mapTo(this, p)) == 0 && TabsTC->TabAtPos(p.x(), p.y()) >= 0) {
                TabRenameMI->trigger();
                return true;
            }
        }
        return QWidget::eventFilter(Watched, Event);
    }
    if (Watched == TitlePB) {
        if (Event->type() == QEvent::Paint) {
            QPainter p(TitlePB);
            PaintTitleStrip(p);
            return true;
        }
        if (Event->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(Event);
            // Recorded before the handler runs, as the press itself may come without any earlier
            // move.
            FStripPointer = m->globalPosition().toPoint();
            TitlePBMouseDown(m->button(), int(m->position().x()));
            return true;
        }
        if (Event->type() == QEvent::MouseButtonRelease) {
            auto* m = static_cast<QMouseEvent*>(Event);
            if (m->button() == Qt::RightButton) {
                SettingsPM->popup(m->globalPosition().toPoint());
                return true;
            }
        }
    }
    const bool body = Watched == CaptionPan || Watched == Panel1 || Watched == TitlePB;
    if (!body) return QWidget::eventFilter(Watched, Event);
    auto* w = static_cast<QWidget*>(Watched);
    switch (Event->type()) {
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(Event);
        PressAt(w->mapTo(this, m->position().toPoint()), m->button());
        return true;
    }
    case QEvent::MouseButtonDblClick:
        if (Watched == CaptionPan) {
            // Qt reports the second press as a double click instead of a press, so it does not
            // pass through PressAt and its guard time.
            RollBtnClick();
            return true;
        }
        break;
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(Event);
        MoveTo(m->globalPosition().toPoint());
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(Event);
        ReleaseAt(m->globalPosition().toPoint());
        return true;
    }
    case QEvent::Leave:
        // A movement mark does not outlast the pointer's stay on the caption, so an old move
        // cannot refuse a later click.
        if (Watched == CaptionPan) FMoved = false;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(Watched, Event);
}

bool TStickForm::event(QEvent* Event) {
    switch (Event->type()) {
    case QEvent::MouseMove:
        // These events arrive here while the window has grabbed the mouse; before that they go to
        // the child widgets and through eventFilter.
        if (FMoveLoop || FResizeModes) {
            MoveTo(static_cast<QMouseEvent*>(Event)->globalPosition().toPoint());
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (FMoveLoop || FResizeModes) {
            ReleaseAt(static_cast<QMouseEvent*>(Event)->globalPosition().toPoint());
            return true;
        }
        break;
    case QEvent::LanguageChange:
        LanguageChanged();
        break;
    default:
        if (Event->type() == LanguageChangedEvent) LanguageChanged();
        if (Event->type() == SpellChangedEvent) {
            // The dictionaries changed: the marks are checked again.
            RichViewEdit->viewport()->update();
            if (TRichEditFrame::NotesLiveSpelling()) RichViewEdit->RestartLiveSpelling();
            return true;
        }
        break;
    }
    return QWidget::event(Event);
}

// ---- activation and closing -------------------------------------------------------------

void TStickForm::changeEvent(QEvent* Event) {
    QWidget::changeEvent(Event);
    if (Event->type() != QEvent::ActivationChange || !FNote) return;
    if (isActiveWindow()) {
        // A hidden member of a group stays hidden.
        if (Opacity() != 0 || FStickyGroup.size() < 2) SetOpacity(255);
        TStickyNoteList* list = StickyNotes();
        if (!StickyBulkActivation() && list) {
            const qsizetype i = list->IndexOf(FNote);
            if (i >= 0 && i < list->Count() - 1) {
                // Moves the activated note to the end of the list, so the list follows the order
                // of activation. The extracted pointer owns the note until Add takes it back.
                // Skipped when many windows are activated together, as that would reshuffle the
                // list.
                std::unique_ptr<TVexaItem> taken = list->Extract(FNote);
                list->Add(std::move(taken));
            }
        }
        return;
    }
    if (Opacity() != 0) SetOpacity(StickyOpacity(FNote->Sticky()));
    // Renaming has to end first: SaveState takes the title from the field only while the field is
    // disabled.
    if (TitleEd->isEnabled()) TitleEdExit();
    // Exceptions must not pass through Qt's event handling, so a failed save is logged and the
    // window stays usable.
    try {
        SaveState();
    } catch (const std::exception& e) {
        LogDiagnosticLine(QStringLiteral("Sticky"),
                          QStringLiteral("A sticky note could not be saved: %1").arg(QString::fromUtf8(e.what())));
    }
}

void TStickForm::closeEvent(QCloseEvent* Event) {
    FClosing = true;
    // Nothing is saved here. Without a note, changeEvent ignores the loss of activation that
    // closing brings.
    FNote = nullptr;
    QWidget::closeEvent(Event);
    // Deletion waits for the event loop, because close is called from this window's own methods,
    // which are still running.
    if (Event->isAccepted()) deleteLater();
}
