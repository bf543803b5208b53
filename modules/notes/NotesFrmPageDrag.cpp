// Pages dragged by their tab onto another note (the note under the mouse in
// the tree opens after a pause, its tab strip or editor takes the drop),
// notes dragged from the tree out of the program as files, the messages
// about dropped files, and the wiring of the window's find, word-count,
// zoom and word-wrap commands.
#include "modules/notes/NotesFrm.h"

#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/Startup.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/notes/NotesTreeView.h"
#include "ui/foundation/LocalizedAction.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/foundation/tabs/VexaTabControl.h"
#include "ui/foundation/widgets/Dropper.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

namespace {

// The page drags that land on another note than their own, over the
// editor's tab strip and its text. Installed after the strip's own drag
// handling, so it sees the events first and leaves drags inside the note
// to the strip.
class TNotesPageDropFilter : public QObject {
public:
    TNotesPageDropFilter(TNotesForm* Form, TVexaTabControl* Strip) : QObject(Form), FForm(Form), FStrip(Strip) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* E) override {
        const QEvent::Type T = E->type();
        const bool onStrip = Watched == FStrip;
        if (T == QEvent::DragLeave) {
            if (onStrip && FActive) FStrip->SetDragIndicatorPos(-1);
            FActive = false;
            return false;
        }
        if (T != QEvent::DragEnter && T != QEvent::DragMove && T != QEvent::Drop) return false;
        auto* D = static_cast<QDropEvent*>(E);
        const QMimeData* data = D->mimeData();
        if (!data || !data->hasFormat(QString::fromLatin1(NoteTabMimeType))) return false;
        // A page of the note on screen: the strip reorders it.
        if (FForm->FDragTabNoteID < 0 || !FForm->RichEditFrame1->FNote ||
            FForm->RichEditFrame1->FNote->idItem() == FForm->FDragTabNoteID)
            return false;
        const bool copy = D->modifiers() & Qt::ControlModifier;
        int marker = -1;
        const QPoint p = D->position().toPoint();
        const bool accept = onStrip ? FForm->RichEditFrame1TabsTCDragOver(data, FStrip->TabAtPos(p.x(), p.y()), marker)
                                    : FForm->RichEditFrame1DragOver(data);
        if (!accept) {
            if (onStrip) FStrip->SetDragIndicatorPos(-1);
            D->setDropAction(Qt::IgnoreAction);
            D->ignore();
            return true;
        }
        D->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
        D->accept();
        FActive = true;
        if (T == QEvent::Drop) {
            if (onStrip) FStrip->SetDragIndicatorPos(-1);
            FActive = false;
            FForm->RichEditFrame1TabsTCDragDrop(data, copy);
        } else if (onStrip) {
            FStrip->SetDragIndicatorPos(marker);
        }
        return true;
    }

private:
    TNotesForm* FForm;
    TVexaTabControl* FStrip;
    bool FActive = false;
};

} // namespace

void TNotesForm::InstallFindWordsAndDrags() {
    // Find and replace.
    FindTBIAction = NewLocalizedAction(this, "FindTBI", 469);
    SetTag(FindTBIAction, -469);
    connect(FindTBIAction, &QAction::triggered, this, [this] { FindSBClick(); });
    connect(RichEditFrame1->Find, &QAction::triggered, this, [this] { RichEditFrame1FindExecute(); });
    if (RichEditFrame1->Replace)
        connect(RichEditFrame1->Replace, &QAction::triggered, this, [this] { RichEditFrame1ReplaceExecute(); });
    connect(RichEditFrame1->FindNext, &QAction::triggered, this, [this] { RichEditFrame1FindNextExecute(); });
    connect(FindNextAction, &QAction::triggered, this, [this] { RichEditFrame1FindNextExecute(); });
    // Word counts, spelling, zoom, word wrap.
    CheckSpellingAction = NewLocalizedAction(this, "CheckSpelling", 438);
    CheckSpellingAction->setShortcut(QKeySequence(Qt::Key_F7));
    connect(CheckSpellingAction, &QAction::triggered, this, [this] { CheckSpellingExecute(); });
    WordsCountAction = NewLocalizedAction(this, "WordsCount", 1845);
    connect(WordsCountAction, &QAction::triggered, this, [this] { WordsCountExecute(); });
    ZoomSMI = new QMenu(GetLangStr(3515), this);
    ZoomSMI->setObjectName(QStringLiteral("ZoomSMI"));
    ZoomInMI = ZoomSMI->addAction(GetLangStr(3502));
    ZoomInMI->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Plus));
    ZoomOutMI = ZoomSMI->addAction(GetLangStr(3503));
    ZoomOutMI->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    // Ctrl+Shift+0 is the main window's zoom-reset key, which resets the
    // editor of the shown notes itself: the entry only names it.
    ZoomResetMI = ZoomSMI->addAction(GetLangStr(58) + u'\t' +
                                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_0).toString(QKeySequence::NativeText));
    connect(ZoomInMI, &QAction::triggered, this, [this] { ZoomInMIClick(); });
    connect(ZoomOutMI, &QAction::triggered, this, [this] { ZoomOutMIClick(); });
    connect(ZoomResetMI, &QAction::triggered, this, [this] { ZoomResetMIClick(); });
    WordWrapAction->setText(GetLangStr(482));
    WordWrapAction->setCheckable(true);
    WordWrapAction->setChecked(Settings::Notes::WordWrap.Get());
    connect(WordWrapAction, &QAction::triggered, this, [this] { WordWrapExecute(); });
    connect(NotesVT->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (FInDestroy) return;
        CheckSpellingAction->setEnabled(CheckSpellingUpdate());
        WordsCountAction->setEnabled(CheckSpellingUpdate());
    });

    // Page drags from the editor's strip.
    TVexaTabControl* strip = RichEditFrame1->TabsTC;
    strip->OnStartDrag = [this](QDrag* Drag) { RichEditFrame1TabsTCStartDrag(Drag); };
    strip->OnEndDrag = [this] { RichEditFrame1TabsTCEndDrag(); };
    // The page chosen in the editor is the note's page also in the window's
    // list, which the editor copies again when the note is shown next.
    strip->OnChange = [this](QObject*) { RichEditFrame1TabsTCChange(); };
    strip->setAcceptDrops(true);
    auto* filter = new TNotesPageDropFilter(this, strip);
    strip->installEventFilter(filter);
    if (RichEditFrame1->RichViewEdit) RichEditFrame1->RichViewEdit->viewport()->installEventFilter(filter);
    // Over the tree: the note under the mouse opens after a pause; a drag of
    // notes leaving the tree is watched for leaving the program.
    auto* view = static_cast<TNotesTreeView*>(NotesVT);
    auto move = view->OnDragMove;
    view->OnDragMove = [this, move](const QPoint& Pos) {
        if (move) move(Pos);
        if (FDragTabNoteID < 0) return;
        QModelIndex node = NotesVT->indexAt(Pos);
        if (!NoteOfNode(node)) node = QModelIndex();
        if (node == QModelIndex(FSwitchTarget)) return;
        FSwitchTarget = node;
        if (node.isValid()) NoteSwitchTimer->start();
    };
    auto leave = view->OnDragLeave;
    view->OnDragLeave = [this, leave] {
        if (leave) leave();
        FSwitchTarget = QPersistentModelIndex();
        if (FNotesDragging && !FDraggedOut) DragActionTimer->start();
    };
    auto start = view->OnStartDrag;
    view->OnStartDrag = [this, start]() -> QMimeData* {
        QMimeData* data = start ? start() : nullptr;
        FNotesDragging = data != nullptr;
        FDraggedOut = false;
        FDragOutPending = false;
        return data;
    };
    view->OnEndDrag = [this] { NotesVTEndDrag(); };
}

// ---- Page drags -----------------------------------------------------------------------------

void TNotesForm::ReleaseEditorStrip() {
    // The frame outlives the window's own parts while the window goes: its
    // strip reports to the frame alone again.
    TRichEditFrame* frame = RichEditFrame1;
    frame->TabsTC->OnChange = [frame](QObject*) { frame->TabsTCChange(); };
}

void TNotesForm::RichEditFrame1TabsTCStartDrag(QDrag* Drag) {
    RichEditFrame1->Store();
    TNote* note = RichEditFrame1->FNote;
    TNoteTab* page = RichEditFrame1->CurrentTab();
    FDragTabNoteID = note && page ? note->idItem() : -1;
    FDragTabID = note && page ? page->idItem() : -1;
    FDragTabWritable = note && page && !note->GetReadOnly() && !page->GetReadOnly();
    FPrevNode = NotesVT->currentIndex();
    FSwitchTarget = QPersistentModelIndex();
    if (FDragTabNoteID < 0 || !Drag) return;
    // The tree's drop reads the page from the drag as "note id/page id".
    Drag->mimeData()->setData(QString::fromLatin1(NoteTabMimeType),
                              (QString::number(FDragTabNoteID) + u'/' + QString::number(FDragTabID)).toUtf8());
    for (const auto& [number, action] : {std::pair{2, Qt::MoveAction}, std::pair{3, Qt::CopyAction}}) {
        const QPixmap cursor = VexaCursor(number).pixmap();
        if (!cursor.isNull()) Drag->setDragCursor(cursor, action);
    }
}

void TNotesForm::RichEditFrame1TabsTCEndDrag() {
    NoteSwitchTimer->stop();
    FSwitchTarget = QPersistentModelIndex();
    FDragTabNoteID = -1;
    FDragTabID = -1;
    FDragTabWritable = false;
}

void TNotesForm::NoteSwitchTimerTimer() {
    NoteSwitchTimer->stop();
    const QModelIndex node = FSwitchTarget;
    if (node.isValid() && NoteOfNode(node)) {
        NotesVT->selectionModel()->clearSelection();
        NotesVT->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
        // The strip shows that note's pages while the drag goes on.
        ShowNote(false);
    }
    FPrevNode = NotesVT->currentIndex();
}

bool TNotesForm::RichEditFrame1DragOver(const QMimeData* Data) const {
    if (!Data || !Data->hasFormat(QString::fromLatin1(NoteTabMimeType)) || FDragTabNoteID < 0) return false;
    const TNote* target = RichEditFrame1->FNote;
    // A page of a read-only note or a read-only page stays; a read-only note takes none.
    return target && target->idItem() != FDragTabNoteID && FDragTabWritable &&
           !const_cast<TNote*>(target)->GetReadOnly();
}

bool TNotesForm::RichEditFrame1TabsTCDragOver(const QMimeData* Data, int Target, int& Marker) {
    Marker = -1;
    if (!RichEditFrame1DragOver(Data)) return false;
    Marker = Target >= 0 ? Target : RichEditFrame1->TabsTC->Tabs().Count();
    return true;
}

bool TNotesForm::RichEditFrame1TabsTCDragDrop(const QMimeData* Data, bool Copy) {
    if (!RichEditFrame1DragOver(Data)) return false;
    TNote* target = RichEditFrame1->FNote;
    const qsizetype s = FView->Notes().IndexOfItem(FDragTabNoteID);
    TNote* source = s >= 0 ? FView->Notes().Get(s) : nullptr;
    try {
        if (Copy) {
            // The page's content into a new page of the note on screen.
            if (!source) return false;
            source->LoadTabs(true);
            auto* original = static_cast<TNoteTab*>(source->Tabs().FindItem(FDragTabID));
            if (!original) return false;
            RichEditFrame1->Store();
            TNoteTab* page = target->Tabs().AddNew();
            page->Assign(*original, false);
            page->Store(false);
            RichEditFrame1->FillStrip(RichEditFrame1->StripIndex());
            RichEditFrame1->SetStripIndex(int(target->Tabs().Count()) - 1);
        } else {
            if (!MoveNoteTab(FView->DB(), FDragTabID, target->idItem())) return false;
            // The source note no longer holds the page.
            if (source) source->LoadTabs(false);
            if (TNote* focused = FocusedNote()) focused->SetLastChanged(TDateTime::Now());
            ShowNote(true);
        }
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
    QCoreApplication::processEvents();
    return true;
}

// ---- Notes dragged out of the window, messages about dropped files --------------------------

void TNotesForm::DragActionTimerTimer() {
    // The messages about dropped files show once the drop has returned to
    // the program the files came from.
    if (FDragMessageType == 1) {
        DragActionTimer->stop();
        FDragMessageType = 0;
        ShowMessageBoxOwned(this, GetLangStr(3250), GetLangStr(80), MB_OK | MB_ICONERROR);
        return;
    }
    if (FDragMessageType == 2) {
        DragActionTimer->stop();
        FDragMessageType = 0;
        ShowMessageBoxOwned(this, GetLangStr(3251), GetLangStr(81), MB_OK | MB_ICONWARNING);
        const QStringList files = FDragFilesList;
        FDragFilesList.clear();
        ImportDroppedAtTarget(files);
        return;
    }
    if (FDraggedOut) return;
    // A drag of notes that left every window of ours becomes a drag of files.
    QWindow* under = QGuiApplication::topLevelAt(QCursor::pos());
    QWidget* main = window();
    if (under && main && under == main->windowHandle()) return;
    DragActionTimer->stop();
    if (FDropper) FDropper->Enabled = false;
    FDraggedOut = true;
    FDragOutPending = true;
    // The tree's drag ends without a drop; its end starts the drag of files.
    QDrag::cancel();
}

void TNotesForm::NotesVTEndDrag() {
    DragActionTimer->stop();
    FNotesDragging = false;
    if (FDropper) FDropper->Enabled = false;
    SetDropperDragEnabled(false);
    if (FDragOutPending) {
        FDragOutPending = false;
        FDraggedOut = true;
        QTimer::singleShot(0, this, [this] { StartNotesDrag(); });
        return;
    }
    FDraggedOut = false;
}

void TNotesForm::StartNotesDrag() {
    if (!FDropper) FDropper = std::make_unique<TDropper>();
    FDropper->OnDropUp = [this](QStringList& Files) { Files = DropperDropUp(QDir::tempPath()); };
    FDropper->OnEndDrag = [this] { DropperEndDrag(FDragFilesList); };
    FDraggedOut = true;
    FDropper->Enabled = true;
    try {
        FDropper->StartDrag(NotesVT);
    } catch (const std::exception& e) {
        FDraggedOut = false;
        ShowError(QString::fromUtf8(e.what()));
    }
}
