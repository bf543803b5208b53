/*
 * Shows the sync runs in a window, one row per run, and clears away those that have ended. A timer
 * drives it: each sweep walks the shared run list under its lock, drops the runs that finished
 * without error, refreshes the remaining rows and then decides whether the window closes, stays or
 * appears because of an error. Rows hold plain pointers to runs owned by that list, so a row must
 * go before its run is freed. A delegate paints the texts and progress bars, and an event filter
 * finds links and hints under the mouse.
 */
#include "sync/forms/ThreadsStatFrm.h"

#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/URLDetection.h"
#include "sync/framework/SyncThreads.h"
#include "sync/framework/SynchrThread.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/shell/MainWindow.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The single status window. The pointer turns null by itself if the widget is destroyed elsewhere.
QPointer<TThreadsStatForm> GThreadsStatForm;

constexpr int DefaultNodeHeight = 24;
constexpr int DesignWidths[3] = {95, 220, 100};
// In column 0 this role holds the run's address. The next role, in column 2, holds the progress
// from 0 to 1, or -1 for no bar.
constexpr int RunRole = Qt::UserRole + 1;

// The state text as a document laid out at the cell's text width.
void LayOutStateText(QTextDocument& Doc, const QString& Text, const QFont& Font, int Width) {
    Doc.setDefaultFont(Font);
    Doc.setDocumentMargin(0);
    // The order matters: escaping comes first, since it would otherwise turn the added line breaks
    // and links into visible text.
    Doc.setHtml(URLsToHTMLLinks(Text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")), false));
    // A very narrow column would give a negative width, which Qt takes as no wrapping at all.
    Doc.setTextWidth(std::max(1, Width));
}

class TThreadsDelegate : public QStyledItemDelegate {
public:
    explicit TThreadsDelegate(QTreeWidget* Tree) : QStyledItemDelegate(Tree), FTree(Tree) {}

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        // The first row is 2 pixels higher because its text starts 2 pixels lower.
        const bool first = Index.row() == 0;
        int height = DefaultNodeHeight + (first ? 2 : 0);
        if (Index.column() == 1) {
            QTextDocument doc;
            // The 16 pixels are the left and right insets of 8 that painting uses; with another
            // width the lines would wrap differently from the measured ones.
            LayOutStateText(doc, Index.data().toString(), Option.font, FTree->columnWidth(1) - 16);
            // Between one and three default rows: a text 40 pixels high gives 48, one of 100
            // pixels would need 108 and is held at 72.
            height = std::clamp(int(std::ceil(doc.size().height())) + 8, DefaultNodeHeight, 3 * DefaultNodeHeight) +
                     (first ? 2 : 0);
        }
        return {FTree->columnWidth(Index.column()), height};
    }

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QStyleOptionViewItem opt(Option);
        initStyleOption(&opt, Index);
        const QString text = opt.text;
        // With the text taken out, the style draws only the background and selection; the text or
        // bar is painted over it below.
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, Painter, opt.widget);
        const QRect cell = Option.rect;
        if (Index.column() == 2) {
            const double progress = Index.data(RunRole + 1).toDouble();
            if (progress < 0) return;
            const QRect bar(cell.left() + 10, cell.top() + 7, cell.width() - 20, 9);
            Painter->fillRect(bar, QColor(0xF0, 0xF0, 0xF0));
            // In a cell 100 pixels wide the bar has 80, so a progress of 0.5 fills 40.
            Painter->fillRect(QRect(bar.left(), bar.top(), int(std::lround(bar.width() * progress)), bar.height()),
                              QColor(0x31, 0x9D, 0xD5));
            return;
        }
        const bool firstRow = Index.row() == 0;
        QRect r = cell.adjusted(8, 2 + (firstRow ? 3 : 1), -8, -2);
        if (Index.column() == 0) r.adjust(3, 0, 0, 0);
        const QColor color = (Option.state & QStyle::State_Selected) ? Option.palette.highlightedText().color()
                                                                       : Option.palette.text().color();
        if (Index.column() == 1) {
            QTextDocument doc;
            LayOutStateText(doc, text, Option.font, r.width());
            Painter->save();
            // The document draws from its own origin, so the painter is moved to the text's
            // corner. The clip is in those moved coordinates and cuts off what exceeds the row's
            // limited height.
            Painter->translate(r.topLeft());
            QAbstractTextDocumentLayout::PaintContext context;
            context.palette.setColor(QPalette::Text, color);
            context.clip = QRectF(0, 0, r.width(), r.height());
            Painter->setClipRect(context.clip);
            doc.documentLayout()->draw(Painter, context);
            Painter->restore();
            return;
        }
        Painter->save();
        Painter->setPen(color);
        Painter->drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
        Painter->restore();
    }

private:
    QTreeWidget* FTree;
};

// The link under a point of the state column, empty when none.
QString LinkAt(QTreeWidget* Tree, const QPoint& Pos) {
    const QModelIndex index = Tree->indexAt(Pos);
    if (!index.isValid() || index.column() != 1) return {};
    const QRect cell = Tree->visualRect(index);
    // These insets must equal those in the delegate's paint, or links would react beside the place
    // where they are drawn.
    const QRect r = cell.adjusted(8, 2 + (index.row() == 0 ? 3 : 1), -8, -2);
    QTextDocument doc;
    LayOutStateText(doc, index.data().toString(), Tree->font(), r.width());
    return doc.documentLayout()->anchorAt(QPointF(Pos - r.topLeft()));
}

// Watches the viewport of the list for the hand cursor, the hints and clicks on links. It passes
// every event on, so selection works as usual. The form is its parent and frees it.
class TThreadsMouse : public QObject {
public:
    explicit TThreadsMouse(TThreadsStatForm* Form) : QObject(Form), FForm(Form) {}
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        QTreeWidget* tree = FForm->ThreadsVT;
        if (Watched != tree->viewport()) return false;
        if (Event->type() == QEvent::MouseMove) {
            const QPoint pos = static_cast<QMouseEvent*>(Event)->position().toPoint();
            tree->viewport()->setCursor(LinkAt(tree, pos).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
            QTreeWidgetItem* row = tree->itemAt(pos);
            TBaseSynchrThread* run = row ? FForm->RunOf(row) : nullptr;
            const QString hint = run ? run->Hint() : QString();
            if (hint.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(tree->viewport()->mapToGlobal(pos + QPoint(8, 16)), hint, tree->viewport());
        } else if (Event->type() == QEvent::MouseButtonRelease) {
            const QString link = LinkAt(tree, static_cast<QMouseEvent*>(Event)->position().toPoint());
            if (!link.isEmpty()) OpenLink(link);
        } else if (Event->type() == QEvent::Leave) {
            QToolTip::hideText();
        }
        return false;
    }

private:
    TThreadsStatForm* FForm;
};

QToolButton* NewButton(QWidget* Parent) {
    auto* button = new QToolButton(Parent);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(false);
    return button;
}

bool ProgramTerminating() {
    return SessionEnding || QCoreApplication::closingDown();
}

} // namespace

// Fills gaps in the stored widths: a missing, zero or negative entry takes the design width.
// Stored widths of 120 and 0 give 120, 220 and 100.
QList<int> StatThreadsColumnWidths(const QString& Packed) {
    QList<int> widths = Settings::Layout::UnpackColumnWidths(Packed);
    QList<int> result;
    for (int i = 0; i < 3; ++i) {
        const int width = i < widths.size() ? widths[i] : 0;
        result << (width > 0 ? width : DesignWidths[i]);
    }
    return result;
}

// Returned by reference so that the handler can be replaced. The default does nothing while there
// is no main window.
std::function<void(int)>& TThreadsStatForm::AccountErrorHook() {
    static std::function<void(int)> hook = [](int Id) {
        if (IMainWindow* main = ShellMainWindow()) main->ShowAccountError(Id);
    };
    return hook;
}

std::function<bool()>& TThreadsStatForm::StatusBarVisibleHook() {
    static std::function<bool()> hook = [] {
        IMainWindow* main = ShellMainWindow();
        return main && main->StatusBar() && main->StatusBar()->isVisible();
    };
    return hook;
}

TThreadsStatForm::TThreadsStatForm(QWidget* Owner) : TAppWindowForm(Owner) {
    setObjectName(QStringLiteral("ThreadsStatForm"));
    setMinimumWidth(335);
    // Hidden, not freed, when closed: it lives until the list of runs goes.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ThreadsVT = new QTreeWidget(this);
    ThreadsVT->setObjectName(QStringLiteral("ThreadsVT"));
    ThreadsVT->setFrameShape(QFrame::NoFrame);
    ThreadsVT->setColumnCount(3);
    ThreadsVT->setRootIsDecorated(false);
    ThreadsVT->setUniformRowHeights(false);
    ThreadsVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ThreadsVT->setMouseTracking(true);
    ThreadsVT->setItemDelegate(new TThreadsDelegate(ThreadsVT));
    ThreadsVT->header()->setSectionsMovable(true);
    ThreadsVT->header()->setStretchLastSection(false);
    // Mouse events of an item view arrive at its viewport, not at the tree itself.
    ThreadsVT->viewport()->installEventFilter(new TThreadsMouse(this));
    layout->addWidget(ThreadsVT, 1);

    Shape1 = new QFrame(this);
    Shape1->setFrameShape(QFrame::HLine);
    Shape1->setFixedHeight(1);
    layout->addWidget(Shape1);

    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(49);
    auto* buttons = new QHBoxLayout(Panel1);
    buttons->setContentsMargins(12, 0, 12, 0);
    buttons->setSpacing(12);
    buttons->addStretch(1);
    StopAllBtn = NewButton(Panel1);
    StopAllBtn->setObjectName(QStringLiteral("StopAllBtn"));
    StopBtn = NewButton(Panel1);
    StopBtn->setObjectName(QStringLiteral("StopBtn"));
    HideBtn = NewButton(Panel1);
    HideBtn->setObjectName(QStringLiteral("HideBtn"));
    buttons->addWidget(StopAllBtn);
    buttons->addWidget(StopBtn);
    buttons->addWidget(HideBtn);
    layout->addWidget(Panel1);
    StopBtn->setEnabled(false);

    // The run is looked up at the moment of the click. Without a current row the lookup gives null
    // and nothing is stopped.
    connect(StopBtn, &QToolButton::clicked, this, [this] {
        if (TBaseSynchrThread* run = RunOf(ThreadsVT->currentItem())) StopSyncThread(run->idThread());
    });
    connect(StopAllBtn, &QToolButton::clicked, this, [] { StopAllSyncThreads(); });
    connect(HideBtn, &QToolButton::clicked, this, [this] { close(); });
    connect(ThreadsVT, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });

    Timer1 = new QTimer(this);
    Timer1->setInterval(250);
    connect(Timer1, &QTimer::timeout, this, [this] { Sweep(); });
    Timer1->start();

    QFont font = ThreadsVT->font();
    font.setPointSize(std::min<int>(Settings::Layout::FontSize, 12));
    ThreadsVT->setFont(font);
    const QList<int> widths = StatThreadsColumnWidths(Settings::Layout::StatThreadsColumns.Get());
    for (int i = 0; i < 3; ++i) ThreadsVT->setColumnWidth(i, widths[i]);
    const QRect bounds = Settings::Layout::WindowBounds(QStringLiteral("StatThreads"));
    // Empty bounds mean that none are stored, and the default place is kept. The window is still
    // hidden here, so setting the geometry doesn't write it back to the settings.
    if (!bounds.isEmpty()) setGeometry(FitRectToScreen(bounds));
    LanguageChanged();
}

TThreadsStatForm::~TThreadsStatForm() {
    // The tree still exists at this point; child widgets are destroyed only later, by the base
    // class.
    SaveColumns();
    if (GThreadsStatForm == this) GThreadsStatForm = nullptr;
}

void TThreadsStatForm::SaveColumns() {
    QList<int> widths;
    for (int i = 0; i < 3; ++i) widths << ThreadsVT->columnWidth(i);
    Settings::Layout::StatThreadsColumns.Set(Settings::Layout::PackColumnWidths(widths));
}

void TThreadsStatForm::LanguageChanged() {
    TAppWindowForm::LanguageChanged();
    setWindowTitle(GetLangStr(1039));
    StopBtn->setText(GetLangStr(6304));
    HideBtn->setText(GetLangStr(6302));
    StopAllBtn->setText(GetLangStr(6303));
    QStringList captions;
    for (int i = 0; i < 3; ++i) captions << GetLangStrItem(4215, i).toUpper();
    ThreadsVT->setHeaderLabels(captions);
}

void TThreadsStatForm::UpdateButtons() {
    StopBtn->setEnabled(ThreadsVT->currentItem() != nullptr);
}

QTreeWidgetItem* TThreadsStatForm::RowOf(const TBaseSynchrThread* Run) const {
    for (int i = 0; i < ThreadsVT->topLevelItemCount(); ++i)
        if (RunOf(ThreadsVT->topLevelItem(i)) == Run) return ThreadsVT->topLevelItem(i);
    return nullptr;
}

TBaseSynchrThread* TThreadsStatForm::RunOf(const QTreeWidgetItem* Row) const {
    return Row ? static_cast<TBaseSynchrThread*>(Row->data(0, RunRole).value<void*>()) : nullptr;
}

// Puts the run on top without owning it. The texts stay empty, and no bar is drawn, until the next
// sweep fills the row.
void TThreadsStatForm::AddRun(TBaseSynchrThread* Run) {
    auto* row = new QTreeWidgetItem;
    row->setData(0, RunRole, QVariant::fromValue(static_cast<void*>(Run)));
    row->setData(2, RunRole + 1, -1.0);
    ThreadsVT->insertTopLevelItem(0, row);
}

void TThreadsStatForm::RemoveRun(TBaseSynchrThread* Run) {
    // Deleting the item also takes it out of the tree. A run without a row is ignored.
    if (QTreeWidgetItem* row = RowOf(Run)) delete row;
    UpdateButtons();
}

void TThreadsStatForm::MoveRunToTop(TBaseSynchrThread* Run) {
    QTreeWidgetItem* row = RowOf(Run);
    if (!row) return;
    ThreadsVT->takeTopLevelItem(ThreadsVT->indexOfTopLevelItem(row));
    ThreadsVT->insertTopLevelItem(0, row);
}

// Picks the text by priority. An error wins over everything, even in a cancelled run. A finished
// run then reads as cancelled or done, a running one as being cancelled or with its own status
// text. Before there is a status the text is empty.
QString TThreadsStatForm::SyncThreadStateText(TBaseSynchrThread& Run) {
    const QString error = Run.Error();
    if (!error.isEmpty()) return error;
    TStatusPtr status = Run.GetStatus();
    if (Run.Finished()) return status && status->Cancel ? GetLangStr(6307) : GetLangStr(1914);
    if (!status) return {};
    if (status->Cancel) return GetLangStr(6306);
    return status->Text();
}

// Runs on each timer tick. Runs that ended without error leave the list and the window, while
// failed ones stay so that their message can be read, and they are counted again on every pass.
// The counts of failed and busy runs then decide what happens to the window.
void TThreadsStatForm::Sweep() {
    int failed = 0;
    int busy = 0;
    // Takes over the ended runs so that they can be freed after the lock is released; waiting for
    // a thread must not keep others from the list.
    std::vector<std::unique_ptr<TBaseSynchrThread>> removed;
    if (std::mutex* lock = SyncThreadsLock()) {
        std::lock_guard guard(*lock);
        if (TSyncThreadList* list = SyncThreads()) {
            // Goes backwards so that erasing an entry doesn't shift those still to be visited:
            // after entry 1 of 3 is erased, entry 0 is still in place.
            for (size_t i = list->size(); i-- > 0;) {
                TBaseSynchrThread* run = (*list)[i].get();
                // Read once, since the thread may end during the pass. A run that ends just after
                // this is handled at the next tick.
                const bool finished = run->Finished();
                if (finished && run->Error().isEmpty()) {
                    // The row goes while the run still exists, because it holds the run's bare
                    // address.
                    RemoveRun(run);
                    removed.push_back(std::move((*list)[i]));
                    list->erase(list->begin() + qsizetype(i));
                    continue;
                }
                if (!run->Error().isEmpty()) {
                    // A failure is reported as the negated profile id, so profile 105 sends -105.
                    // A sweep without failures sends -3 instead.
                    if (AccountErrorHook()) AccountErrorHook()(-run->idThread());
                    ++failed;
                } else if (!finished && !(run->Wait() && HideIfWait)) {
                    // A run that is only waiting doesn't count when HideIfWait is set, so it can't
                    // keep the window open.
                    ++busy;
                }
            }
            // The rows' texts and bars, measured again as they change.
            for (int i = 0; i < ThreadsVT->topLevelItemCount(); ++i) {
                QTreeWidgetItem* row = ThreadsVT->topLevelItem(i);
                TBaseSynchrThread* run = RunOf(row);
                if (!run) continue;
                TStatusPtr status = run->GetStatus();
                const QString title = status ? status->Title() : QString();
                // Texts and progress are set only when they differ, which spares the tree a new
                // layout four times a second.
                if (row->text(0) != title) row->setText(0, title);
                const QString state = SyncThreadStateText(*run);
                if (row->text(1) != state) row->setText(1, state);
                double progress = -1;
                if (!run->Finished() && status && !status->Cancel) progress = status->Progress();
                if (row->data(2, RunRole + 1).toDouble() != progress) row->setData(2, RunRole + 1, progress);
                // Hiding and showing rows is left for when the window is visible.
                if (!isVisible()) continue;
                auto* synchr = dynamic_cast<TSynchrThread*>(run);
                if (!synchr || synchr->SyncType() != stAndroid || !status) continue;
                // The row of an Android run is hidden, not removed, when its status is finished
                // without error, because the run itself may go on. It returns as soon as the
                // status is no longer finished.
                if (!row->isHidden() && status->Finished && run->Error().isEmpty())
                    row->setHidden(true);
                else if (row->isHidden() && !status->Finished)
                    row->setHidden(false);
            }
        }
    }
    ThreadsVT->viewport()->update();
    if (failed == 0 && AccountErrorHook()) AccountErrorHook()(-3);
    for (auto& run : removed) WaitAndFreeSyncThread(std::move(run));

    // Closes by itself once nothing is busy or failed. The request to stay open is overridden when
    // the program is ending.
    if ((!FNoAutoClose || ProgramTerminating()) && failed == 0 && busy == 0) {
        // Must be set before close(), which is refused during a modal wait as long as there is no
        // result.
        FModalResult = mrOk;
        if (isVisible()) close();
        FIgnoreError = false;
    } else if (!isVisible()) {
        if (failed == 0) {
            FErrorShow = false;
        } else {
            // Appears once for a series of errors: not again after the user has closed it, and not
            // while the main window's status bar is visible. The flag below is set even if the
            // window stayed hidden, so hiding the status bar later doesn't bring up an old error.
            if (!FErrorShow && !FIgnoreError && !(StatusBarVisibleHook() && StatusBarVisibleHook()())) Show();
            FErrorShow = true;
        }
    }
}

void TThreadsStatForm::closeEvent(QCloseEvent* Event) {
    // The hide button is disabled only during a modal wait, so this keeps the user from closing
    // the window before the runs are done.
    if (!HideBtn->isEnabled() && FModalResult == 0) {
        Event->ignore();
        return;
    }
    // Remembers that the user has dismissed the error. Until a new run starts or everything ends
    // well, sweeps leave the window closed.
    if (FErrorShow) FIgnoreError = true;
    TAppWindowForm::closeEvent(Event);
}

void TThreadsStatForm::KeepBounds() {
    if (!isVisible()) return;
    const QRect screen = VirtualScreenRect();
    // An oversized window isn't stored. The 6 pixels leave room for frames: on a screen 1920 wide
    // a width of 1926 is kept and 1927 is not.
    if (!screen.isEmpty() && (width() > screen.width() + 6 || height() > screen.height() + 6)) return;
    Settings::Layout::SetWindowBounds(QStringLiteral("StatThreads"), geometry());
}

void TThreadsStatForm::resizeEvent(QResizeEvent* Event) {
    TAppWindowForm::resizeEvent(Event);
    KeepBounds();
}

void TThreadsStatForm::moveEvent(QMoveEvent* Event) {
    TAppWindowForm::moveEvent(Event);
    KeepBounds();
}

// Blocks the caller but keeps the event loop going, so the sweep timer still ticks and sets the
// result that ends the wait. A nested call returns at once.
void TThreadsStatForm::WaitModal() {
    if (FInModal) return;
    FInModal = true;
    FModalResult = 0;
    // Qt applies a changed modality only when a window is shown anew, so it is hidden first.
    hide();
    HideBtn->setEnabled(false);
    setWindowModality(Qt::ApplicationModal);
    if (isMinimized()) showNormal();
    Show();
    QEventLoop loop;
    QTimer check;
    check.setInterval(20);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        // Also ends when the window has vanished or the session is closing, so the caller can't be
        // stuck without a result.
        if (FModalResult != 0 || !isVisible() || SessionEnding) loop.quit();
    });
    check.start();
    loop.exec();
    if (isVisible()) hide();
    setWindowModality(Qt::NonModal);
    HideBtn->setEnabled(true);
    FInModal = false;
}

void TThreadsStatForm::RunStarted(TBaseSynchrThread* Run) {
    AddRun(Run);
    // A new run lifts the earlier dismissal, so its errors may bring up the window again.
    FIgnoreError = false;
}

TThreadsStatForm* ThreadsStatForm() {
    return GThreadsStatForm.data();
}

TThreadsStatForm* CreateThreadsStatForm() {
    if (!GThreadsStatForm) GThreadsStatForm = new TThreadsStatForm(nullptr);
    return GThreadsStatForm;
}

void FreeThreadsStatForm() {
    TThreadsStatForm* form = GThreadsStatForm.data();
    // Cleared before the delete, so that code running during destruction finds no window instead
    // of a half-destroyed one.
    GThreadsStatForm = nullptr;
    delete form;
}

void ShowSyncStatus(bool NoAutoClose) {
    TThreadsStatForm* form = CreateThreadsStatForm();
    // Set before showing, so that the next sweep doesn't close the window again when nothing is
    // running.
    form->SetNoAutoClose(NoAutoClose);
    if (form->isMinimized()) form->showNormal();
    form->Show();
}

void WaitForSyncThreads() {
    // Without a running sync neither the window nor the wait is needed.
    if (!IsSyncRunning()) return;
    CreateThreadsStatForm()->WaitModal();
}
