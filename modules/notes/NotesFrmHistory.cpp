// The notes window's navigation bar: the history of the notes viewed with
// back, forward and the history menu, and the path bar, which shows the
// focused note's ancestors as flat buttons on a strip that scrolls by a
// horizontal offset (no scroll bars) with two arrow buttons.
#include "modules/notes/NotesFrm.h"

#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/platform/FormatText.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/Clipboard.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/widgets/SearchEdit.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include "modules/editor/RichEditFrame.h"

namespace {

// Path bar controls: a note button (even positions) or a separator (odd).
constexpr const char* PathNoteProperty = "PathNoteID";
// A control's left edge in pixels within the whole unscrolled path. Its place on screen is this
// value less FPathScroll, so scrolling never changes the property.
constexpr const char* PathLeftProperty = "PathLeft";

// Hands the size changes of the path and filters panels, the focus of the
// quick-add row and the window's showing to the window.
class TNotesNavEvents : public QObject {
public:
    TNotesNavEvents(TNotesForm& Form, QObject* Parent) : QObject(Parent), FForm(Form) {}

protected:
    // Only listens: it returns false in every case, so the watched widgets still handle their own
    // events.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Resize) {
            if (Watched == FForm.PathPnl) FForm.PathPnlResize();
            else if (Watched == FForm.FilterVT) FForm.FilterPanResize();
        } else if (Event->type() == QEvent::FocusIn && Watched == FForm.NotesAddNewVT) {
            FForm.NotesAddNewVTEnter();
        } else if (Event->type() == QEvent::Show && Watched == &FForm) {
            // The status panels, given back at every hide, return once the window shows.
            QTimer::singleShot(0, &FForm, [form = &FForm] {
                // The call is queued until the event loop runs again, and the window may have been
                // hidden by then.
                if (form->isVisible()) form->UpdateStatusBar();
            });
        }
        return false;
    }

private:
    TNotesForm& FForm;
};

QIcon NotesHistoryButtonImage(TMainImageList List, int Index) {
    TImageList* images = MainImageList(List);
    // An empty icon is a valid result. BuildNavigationAndFilters tests for it and falls back to
    // arrows.
    if (!images || Index < 0 || Index >= images->Count()) return QIcon();
    return QIcon(images->Pixmap(Index));
}

// Direct children come in the order they were added, so note buttons have even positions and
// separators odd ones. The scroll functions rely on this, so no other tool button may be made a
// direct child of PathSB. The two arrow buttons belong to PathPnl and are not found here.
QList<QToolButton*> PathControls(QWidget* PathSB) {
    return PathSB->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

// ---- Building ----------------------------------------------------------------------------

QAction* TNotesForm::NewMenuEntry(QMenu* Menu, const char* Name, int Text, bool Checkable) {
    QAction* entry = Menu->addAction(GetLangStr(Text));
    entry->setObjectName(QString::fromLatin1(Name));
    // The tag is the negated text number, so text 3254 gives tag -3254.
    SetTag(entry, -Text);
    entry->setCheckable(Checkable);
    return entry;
}

// Wires up the navigation buttons, path bar and filters panel. The path widgets are made here, so
// code that can run earlier must allow for their absence, as UpdatePathString does by testing
// PathSB.
void TNotesForm::BuildNavigationAndFilters() {
    NotesNavBackBtn->setIcon(NotesHistoryButtonImage(TMainImageList::ButtonsIL, 50));
    NotesNavFwdBtn->setIcon(NotesHistoryButtonImage(TMainImageList::ButtonsIL, 51));
    NotesNavDropBtn->setIcon(NotesHistoryButtonImage(TMainImageList::SortGlyphsIL, 1));
    // Without the program's images the buttons show arrows.
    if (NotesNavBackBtn->icon().isNull()) NotesNavBackBtn->setArrowType(Qt::LeftArrow);
    if (NotesNavFwdBtn->icon().isNull()) NotesNavFwdBtn->setArrowType(Qt::RightArrow);
    connect(NotesNavBackBtn, &QToolButton::clicked, this, [this] { NavBackBtnClick(); });
    connect(NotesNavFwdBtn, &QToolButton::clicked, this, [this] { NavFwdBtnClick(); });
    connect(NotesNavPM, &QMenu::aboutToShow, this, [this] { NavDropBtnPopup(); });

    // The path bar: the strip of buttons and the two scroll buttons at its right.
    auto* frameLayout = new QHBoxLayout(PathFramePnl);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    PathPnl = new QWidget(PathFramePnl);
    PathPnl->setObjectName(QStringLiteral("PathPnl"));
    // With the Ignored policy the path bar takes whatever width is left and its content cannot
    // force the window wider. The strip inside is set up the same way.
    PathPnl->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    frameLayout->addWidget(PathPnl);
    auto* pathLayout = new QHBoxLayout(PathPnl);
    pathLayout->setContentsMargins(0, 0, 0, 0);
    pathLayout->setSpacing(0);
    PathSB = new QWidget(PathPnl);
    PathSB->setObjectName(QStringLiteral("PathSB"));
    PathSB->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    pathLayout->addWidget(PathSB, 1);
    // The tuples hold the addresses of the members, so the loop fills PathLeftBtn and PathRightBtn
    // themselves. The connections after it need both.
    for (auto [button, name, arrow] : {std::tuple{&PathLeftBtn, "PathLeftBtn", Qt::LeftArrow},
                                       std::tuple{&PathRightBtn, "PathRightBtn", Qt::RightArrow}}) {
        *button = new QToolButton(PathPnl);
        (*button)->setObjectName(QString::fromLatin1(name));
        (*button)->setAutoRaise(true);
        (*button)->setArrowType(arrow);
        (*button)->setFixedWidth(ScaleByDPI(18));
        (*button)->hide();
        // Hidden widgets take no room in a layout, so the strip has the full width until
        // UpdatePathString shows the arrows.
        pathLayout->addWidget(*button);
    }
    connect(PathLeftBtn, &QToolButton::clicked, this, [this] { NavPathScrollLeftBtnClick(); });
    connect(PathRightBtn, &QToolButton::clicked, this, [this] { NavPathScrollRightBtnClick(); });
    // The path menu opens over the whole bar.
    CopyPathMI = NewMenuEntry(NotesPathPM, "CopyPathMI", 3254);
    connect(CopyPathMI, &QAction::triggered, this, [this] { CopyPathMIClick(); });
    ClearHistoryMI = NewMenuEntry(NotesPathPM, "ClearHistoryMI", 3255);
    connect(ClearHistoryMI, &QAction::triggered, this, [this] { ClearHistoryMIClick(); });
    connect(NotesPathPM, &QMenu::aboutToShow, this, [this] { NotesPathPMPopup(); });
    // Without this policy customContextMenuRequested would not be emitted.
    PathPnl->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PathPnl, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& Pos) { NotesPathPM->popup(PathPnl->mapToGlobal(Pos)); });

    // The editor's counts go to the status bar; an untitled note's path
    // button follows the title its text gives.
    RichEditFrame1->OnWordsCounted = [this](int Words, int Selected) { UpdateStatusBar2(Words, Selected); };
    // So do the counts over several selected notes.
    WordsCountedHook = [this](int Words, int Selected) { UpdateStatusBar2(Words, Selected); };
    RichEditFrame1->OnUntitledTitleChanged = [this](const QString&) { UpdatePathString(); };

    BuildFiltersPanel();
    // One filter object serves all four watched objects and is owned by the window, so its
    // reference to the window stays valid. The window itself is watched for its Show event.
    auto* events = new TNotesNavEvents(*this, this);
    for (QObject* watched : std::initializer_list<QObject*>{PathPnl, FilterVT, NotesAddNewVT, this})
        watched->installEventFilter(events);
}

// ---- History -----------------------------------------------------------------------------

bool TNotesForm::HistoryEntryShown(const QString& ID) const {
    // An entry can outlive its note. One that is no longer in the list, or is private while the
    // module hides private notes, stays in the history but is not offered.
    const qsizetype i = FView->Notes().IndexOfItem(ID.toLongLong());
    if (i < 0) return false;
    return !(HidePrivateInModule[miNotes] && FView->Notes().Get(i)->GetStatus() == isPrivate);
}

void TNotesForm::TrimHistory() {
    // Keeps at most 30 entries on each side of the current one, 61 in all. With 40 entries and
    // current 33, three go from the front, current becomes 30 and 37 entries remain. The position
    // drops with each removal so that it keeps pointing at the same visit.
    while (FHistoryCurrent > 30) {
        FHistory.removeFirst();
        --FHistoryCurrent;
    }
    while (FHistory.size() > FHistoryCurrent + 31) FHistory.removeLast();
}

void TNotesForm::UpdateNavButtons() {
    // The nearest entry in each direction whose note can be shown.
    const auto nearest = [this](int From, int Step) {
        // Walks from From in steps of Step and gives -1 when it runs off either end. With entries
        // 5, 8, 9, 12, the last one current and note 9 deleted, the step back lands on position 1,
        // note 8.
        for (int i = From; i >= 0 && i < FHistory.size(); i += Step)
            if (HistoryEntryShown(FHistory[i])) return i;
        return -1;
    };
    const auto hint = [this](int Position, int Text) {
        // A position that is not negative comes from nearest, which has checked that the note is
        // in the list, so the index found below is valid.
        if (Position < 0) return QString();
        const qsizetype i = FView->Notes().IndexOfItem(FHistory[Position].toLongLong());
        return Format(GetLangStr(Text), {FView->Notes().Get(i)->Title()});
    };
    // The position may be -1, or lie past the end of a shortened history, so the start is clamped
    // on both sides.
    const int back = FHistoryCurrent > 0 ? nearest(std::min(FHistoryCurrent, int(FHistory.size())) - 1, -1) : -1;
    const int forward = nearest(std::max(FHistoryCurrent + 1, 0), 1);
    NotesNavBackBtn->setEnabled(back >= 0);
    NotesNavBackBtn->setToolTip(hint(back, 485));
    NotesNavFwdBtn->setEnabled(forward >= 0);
    NotesNavFwdBtn->setToolTip(hint(forward, 486));
    NotesNavDropBtn->setEnabled(back >= 0 || forward >= 0);
}

// Back and forward go to the nearest entry whose note can be shown: the
// entries of notes gone in between are stepped over.
void TNotesForm::NavBackBtnClick() {
    // The handler can be called other than by a click, so the button's state counts here too.
    if (!NotesNavBackBtn->isEnabled()) return;
    int target = std::min(FHistoryCurrent, int(FHistory.size())) - 1;
    while (target >= 0 && !HistoryEntryShown(FHistory[target])) --target;
    if (target < 0) return;
    // The position moves first and trimming comes last, since TrimHistory may shift the entries
    // and target would then name another one.
    FHistoryCurrent = target;
    UpdateNavButtons();
    SelectRecord(FHistory[FHistoryCurrent].toLongLong(), QString());
    TrimHistory();
}

void TNotesForm::NavFwdBtnClick() {
    if (!NotesNavFwdBtn->isEnabled()) return;
    int target = std::max(FHistoryCurrent + 1, 0);
    while (target < FHistory.size() && !HistoryEntryShown(FHistory[target])) ++target;
    if (target >= FHistory.size()) return;
    FHistoryCurrent = target;
    UpdateNavButtons();
    SelectRecord(FHistory[FHistoryCurrent].toLongLong(), QString());
    TrimHistory();
}

void TNotesForm::NavDropBtnPopup() {
    // Clearing also deletes the old entries, because they are made below with the menu as their
    // parent.
    NotesNavPM->clear();
    if (FHistory.isEmpty()) return;
    // Must come before the entries are made, as each one captures its position in the history for
    // HistoryItemClick.
    PruneHistory();
    auto* group = new QActionGroup(NotesNavPM);
    QSet<QString> listed;
    const auto entry = [&](int Position) -> QAction* {
        const QString& id = FHistory[Position];
        // Each note is listed once. For the visits 5, 8, 5, 9 with the last one current, the menu
        // reads 8, 5, 9, and its entry for 5 leads to the later visit.
        if (listed.contains(id) || !HistoryEntryShown(id)) return nullptr;
        listed.insert(id);
        TNote* note = FView->Notes().Get(FView->Notes().IndexOfItem(id.toLongLong()));
        auto* item = new QAction(NoteDisplayTitle(*note), NotesNavPM);
        item->setCheckable(true);
        item->setChecked(Position == FHistoryCurrent);
        item->setData(Position);
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, Position] { HistoryItemClick(Position); });
        return item;
    };
    // Walking away from the current entry, each note shows at its nearest visit.
    for (int i = std::min(FHistoryCurrent, int(FHistory.size()) - 1); i >= 0; --i)
        if (QAction* item = entry(i)) {
            // The walk goes from the current entry to older ones, so each is put at the top and
            // the menu reads from oldest to newest. On an empty menu the null position simply
            // appends.
            const QList<QAction*> items = NotesNavPM->actions();
            NotesNavPM->insertAction(items.isEmpty() ? nullptr : items.first(), item);
        }
    for (int i = std::max(FHistoryCurrent + 1, 0); i < FHistory.size(); ++i)
        if (QAction* item = entry(i)) NotesNavPM->addAction(item);
}

void TNotesForm::ClearHistoryMIClick() {
    if (TNote* note = FocusedNote()) {
        // The focused note stays as the only entry, so the position is 0. Without one the history
        // is empty and -1 stands for no current entry.
        FHistory = QStringList{QString::number(note->idItem())};
        FHistoryCurrent = 0;
    } else {
        FHistory.clear();
        FHistoryCurrent = -1;
    }
    UpdateNavButtons();
}

// ---- Path bar ------------------------------------------------------------------------------

void TNotesForm::LayoutPathButtons() {
    // Applies FPathScroll to the stored positions. It has to be called after every change of
    // FPathScroll, which moves nothing by itself.
    for (QToolButton* control : PathControls(PathSB))
        control->move(control->property(PathLeftProperty).toInt() - FPathScroll, 0);
}

namespace {

// The strip's visible width: the panel less the scroll buttons shown.
int PathViewWidth(const TNotesForm& Form) {
    int width = Form.PathPnl->contentsRect().width();
    // isHidden tells whether the button itself was hidden. isVisible would also be false while the
    // window is not shown, and the width would come out too large.
    for (QToolButton* button : {Form.PathLeftBtn, Form.PathRightBtn})
        if (!button->isHidden()) width -= button->width();
    return std::max(width, 0);
}

int PathControlRight(QToolButton* Control) {
    return Control->property(PathLeftProperty).toInt() + Control->width();
}

} // namespace

// Rebuilds the row of buttons for the focused note and sets the scroll it starts with. KeepIfSame
// lets a caller skip the rebuild, and so keep the present scroll, when nothing that shapes the bar
// has changed.
void TNotesForm::UpdatePathString(bool KeepIfSame) {
    if (!PathSB) return;
    // The chain from the root down to the focused note; looped parent data stops.
    TNote* focused = FocusedNote();
    QList<TNote*> chain;
    if (Settings::Notes::Navigation && focused) {
        // Climbs through the parents and puts each in front, so the root ends up first. A note met
        // twice ends the climb, and so does a chain of 256.
        for (TVexaItem* item = focused; item && chain.size() < 256; item = item->GetParent()) {
            auto* note = static_cast<TNote*>(item);
            if (chain.contains(note)) break;
            chain.prepend(note);
        }
    }
    QString key;
    if (!chain.isEmpty()) {
        const QRect room = PathPnl->contentsRect();
        // The key gathers what the buttons depend on: the bar's size, the font, and each note's id
        // and display title. Anything new that affects the layout has to be added here, or
        // KeepIfSame would leave an outdated bar.
        key = QStringLiteral("%1 %2 %3 %4|")
                  .arg(PathSB->height())
                  .arg(room.width())
                  .arg(room.height())
                  .arg(FindCB->font().key());
        for (TNote* note : std::as_const(chain)) {
            key += QString::number(note->idItem());
            key += u'|';
            key += NoteDisplayTitle(*note);
            // The null character closes each entry, so one title cannot run into the next id.
            key += QChar(0);
        }
    }
    if (KeepIfSame && key == FPathShownKey) return;
    FPathShownKey = key;
    PathLeftBtn->hide();
    PathRightBtn->hide();
    PathSB->hide();
    const QList<QToolButton*> old = PathControls(PathSB);
    // A button may be the one whose click got here: it goes once the click is over.
    for (qsizetype i = old.size() - 1; i >= 0; --i) {
        old[i]->hide();
        // deleteLater leaves the button alive for a while, so it is taken out of the strip now.
        // Otherwise PathControls would still find it among the new buttons and upset their even
        // and odd positions.
        old[i]->setParent(nullptr);
        old[i]->deleteLater();
    }
    FPathScroll = 0;
    // The strip shows again however the steps end.
    struct TShowStrip {
        QWidget* Strip;
        // The destructor runs on the early return for an empty path as well as at the normal end.
        ~TShowStrip() { Strip->show(); }
    } show{PathSB};
    if (chain.isEmpty()) return;
    const QFont font = FindCB->font();
    const QFontMetrics metrics(font);
    const int height = std::max(PathSB->height(), PathPnl->contentsRect().height());
    int left = 0;
    for (qsizetype i = 0; i < chain.size(); ++i) {
        TNote* note = chain[i];
        auto* button = new QToolButton(PathSB);
        button->setAutoRaise(true);
        button->setFont(font);
        button->setText(NoteDisplayTitle(*note));
        button->setProperty(PathNoteProperty, note->idItem());
        // Positions add up without regard to scrolling. LayoutPathButtons subtracts the scroll at
        // the end.
        button->setProperty(PathLeftProperty, left);
        button->setGeometry(left, 0, metrics.horizontalAdvance(button->text()) + ScaleByDPI(8), height);
        connect(button, &QToolButton::clicked, this, [this, button] { PathButtonClick(button); });
        button->show();
        left += button->width();
        // The focused note is last and gets no separator, so the row always ends on an even
        // position, which the right scroll button tests for.
        if (note == focused) break;
        // The separator: an arrow that takes no clicks.
        auto* separator = new QToolButton(PathSB);
        separator->setAutoRaise(true);
        separator->setText(QStringLiteral("\u203A"));
        separator->setAttribute(Qt::WA_TransparentForMouseEvents);
        separator->setFocusPolicy(Qt::NoFocus);
        separator->setProperty(PathLeftProperty, left);
        separator->setGeometry(left, 0, ScaleByDPI(16), height);
        separator->show();
        left += separator->width();
    }
    // A path wider than the bar starts scrolled to its end.
    const int overflow = left - PathPnl->contentsRect().width();
    if (overflow > 0) {
        // Showing both arrows narrows the strip, so their widths are added. With a path of 500, a
        // panel of 400 and two arrows of 18, the scroll is 100 + 36 = 136, and the path ends
        // exactly at the remaining width of 364.
        FPathScroll = overflow + PathLeftBtn->width() + PathRightBtn->width();
        // The path starts at its right end, so only the left arrow has anywhere to go.
        PathRightBtn->setEnabled(false);
        PathLeftBtn->setEnabled(true);
        PathLeftBtn->show();
        PathRightBtn->show();
    }
    LayoutPathButtons();
}

void TNotesForm::PathButtonClick(QToolButton* Button) {
    const qint64 id = Button->property(PathNoteProperty).toLongLong();
    // The note may have been deleted since the button was made, in which case the click does
    // nothing.
    if (FView->Notes().IndexOfItem(id) >= 0) SelectRecord(id, QString());
}

void TNotesForm::NavPathScrollLeftBtnClick() {
    const QList<QToolButton*> controls = PathControls(PathSB);
    // The separators and the first button, from the right end leftwards.
    for (qsizetype i = controls.size() - 1; i >= 0; --i) {
        if (i % 2 == 0 && i != 0) continue;
        const int contentLeft = controls[i]->property(PathLeftProperty).toInt();
        // Looks for the nearest control whose left edge is cut off and aligns it with the strip's
        // edge. With separators at 100 and 300 and a scroll of 136, the first click scrolls to
        // 100, and the second reaches the first button at 0 and disables the arrow.
        if (contentLeft - FPathScroll >= 0) continue;
        FPathScroll = contentLeft;
        if (i == 0) PathLeftBtn->setEnabled(false);
        break;
    }
    PathRightBtn->setEnabled(true);
    LayoutPathButtons();
}

void TNotesForm::NavPathScrollRightBtnClick() {
    const QList<QToolButton*> controls = PathControls(PathSB);
    const int edge = PathViewWidth(*this);
    // Steps by two to visit note buttons only, from left to right. The first whose right edge lies
    // beyond the strip is brought fully into view: with edge 364, a button ending at 500 gives a
    // scroll of 136.
    for (qsizetype i = 0; i < controls.size(); i += 2) {
        const int right = PathControlRight(controls[i]);
        if (right - FPathScroll <= edge) continue;
        FPathScroll = right - edge;
        // The last button is now in full view, so there is nothing further to the right.
        if (i == controls.size() - 1) PathRightBtn->setEnabled(false);
        break;
    }
    PathLeftBtn->setEnabled(true);
    LayoutPathButtons();
}

void TNotesForm::PathPnlResize() {
    // Whether the path overflows, and where it starts, depends on the panel's width, so the bar is
    // worked out again.
    UpdatePathString();
}

void TNotesForm::NotesPathPMPopup() {
    CopyPathMI->setEnabled(FocusedNote() != nullptr);
    // Clearing keeps the focused note's entry, so it has something to remove only when there is
    // more than one.
    ClearHistoryMI->setEnabled(FHistory.size() > 1);
}

void TNotesForm::CopyPathMIClick() {
    TNote* note = FocusedNote();
    if (!note) return;
    SetClipboardText(note->GetPath() + note->Title(), true);
}
