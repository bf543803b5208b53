// The tasks window's preview of the focused task: when it loads (its stamp,
// the deferred load of message 1327), what a load fills, the tag strip, the
// tag and assignee events, the page buttons and pages, and the splitter
// between the task view and the preview.
#include "modules/todo/ToDosFrm.h"

#include "core/db/schema/Database.h"
#include "core/items/BaseField.h"
#include "core/items/ModuleViews.h"
#include "core/items/TaskField.h"
#include "core/items/ToDo.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "modules/contacts/DateFieldFrame.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/todo/AssigneeFrame2.h"
#include "modules/todo/ToDosFieldsGrid.h"
#include "modules/todo/ToDosTreeView.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/LinksPanel.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/TagEditing.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/shell/MainWindow.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QLayout>
#include <QPainter>
#include "core/settings/SettingsLayout.h"
#include <QSplitter>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace {

// The preview's widgets Qt gives no handler for: the page buttons' paints
// and hovers, the preview splitter's handle, the pages' resizes and the
// tab-button bar's, which places the tag strip.
class TToDosPreviewWatch : public QObject {
public:
    explicit TToDosPreviewWatch(TToDosForm* Form) : QObject(Form), FForm(Form) {
        setObjectName(QStringLiteral("ToDosPreviewWatch"));
    }
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        auto* button = qobject_cast<QToolButton*>(Watched);
        const bool tabButton = button && button->parentWidget() == FForm->ToDoTabBtnsPnl;
        switch (Event->type()) {
        case QEvent::Paint:
            if (tabButton) {
                QPainter canvas(button);
                FForm->MainTabBtnDrawText(button, canvas);
                return true;
            }
            if (FForm->Splitter1->count() > 1 && Watched == FForm->Splitter1->handle(1)) {
                auto* handle = static_cast<QWidget*>(Watched);
                QPainter canvas(handle);
                FForm->Splitter1Paint(canvas, handle->rect());
                return true;
            }
            break;
        case QEvent::Enter:
        case QEvent::Leave:
            if (tabButton) FForm->MainTabBtnMouseEnter(button);
            break;
        case QEvent::Resize:
            if (Watched == FForm->UserFieldsTS) FForm->UserFieldsTSResize();
            else if (Watched == FForm->ToDoTabBtnsPnl && FForm->ForTagsPnl->isVisible()) PlaceTagsStrip(*FForm);
            break;
        default: break;
        }
        return QObject::eventFilter(Watched, Event);
    }

    // The strip runs from 12 pixels right of the related-items button to 12
    // pixels before the bar's end.
    static void PlaceTagsStrip(TToDosForm& Form) {
        if (QLayout* layout = Form.ToDoTabBtnsPnl->layout()) layout->activate();
        const int gap = ScaleByDPI(12);
        const int left = Form.ReferencesTabBtn->geometry().right() + 1 + gap;
        const int width = std::max(Form.ToDoTabBtnsPnl->contentsRect().width() - left - gap, 0);
        Form.ForTagsPnl->setGeometry(left, 0, width, Form.ToDoTabBtnsPnl->height());
    }

private:
    TToDosForm* FForm;
};

// The custom fields toolbar moves between the description and the fields page.
void ToDosPreviewMoveToolbar(QWidget* Toolbar, QWidget* Page) {
    if (!Toolbar || !Page || Toolbar->parentWidget() == Page) return;
    auto* layout = qobject_cast<QBoxLayout*>(Page->layout());
    if (!layout) return;
    if (QLayout* old = Toolbar->parentWidget() ? Toolbar->parentWidget()->layout() : nullptr) old->removeWidget(Toolbar);
    Toolbar->setParent(Page);
    layout->insertWidget(0, Toolbar);
    Toolbar->show();
}

} // namespace

// ---- When the preview loads -------------------------------------------------------------

TItemStamp TToDosForm::MakePreviewStamp(TToDo* Task) const {
    if (!Task) return TItemStamp();
    return MakeItemStamp(Task, Task->idItem(), Task->LastChanged(), Task->GetReadOnly(), FindCB->text());
}

bool TToDosForm::PreviewIsStale() const {
    TToDo* focused = GetFocusedToDo();
    const qint64 id = focused ? focused->idItem() : 0;
    if (!FPreviewLoaded || id != PreviewedToDoID) return true;
    return !SameItemStamp(MakePreviewStamp(focused), FPreviewStamp);
}

TToDo* TToDosForm::GetPreviewToDo() const {
    TToDo* focused = GetFocusedToDo();
    if (FPreviewShown && (!focused || focused->idItem() != PreviewedToDoID)) {
        if (PreviewedToDoID == 0 || !FView) return nullptr;
        return dynamic_cast<TToDo*>(FView->ToDos().FindItem(PreviewedToDoID));
    }
    return focused;
}

void TToDosForm::PostPreviewLoad() {
    if (FPreviewPosted || FInDestroy) return;
    FPreviewPosted = true;
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_TODOS_LOADPREVIEW)));
}

void TToDosForm::WMLoadPreview() {
    FPreviewPosted = false;
    TDatabase* db = MainDatabase();
    if (!FPreviewLoaded && !FLoading && db && db->Connected()) LoadPreview(true);
}

void TToDosForm::LoadPreview(bool Force) {
    // The attachment list or the tiles, by the module's setting; the
    // attachments page shows with the list only.
    ShowToDoTimer->stop();
    if (TAttachmentsFrame* shown = SelectAttachmentsView(PreviewPnl, 2, false))
        FAttachmPageShown = shown == static_cast<TAttachmentsFrame*>(AttachmFrame1);
    // 2.-3. The focused task, unless it is shown already.
    TToDo* task = GetFocusedToDo();
    const qint64 id = task ? task->idItem() : 0;
    if (id == PreviewedToDoID && !Force) return;
    PreviewedToDoID = id;
    FPreviewStamp = MakePreviewStamp(task);
    FPreviewLoaded = true;
    FPreviewShown = true;
    ++FPreviewLoads;
    // Editors ignore what the fill does to them, also when it fails.
    struct TFilling {
        TToDosForm* Form;
        explicit TFilling(TToDosForm* F) : Form(F) { Form->FUpdatingToDo = true; }
        ~TFilling() { Form->FUpdatingToDo = false; }
    } filling(this);
    const bool readOnly = task && task->GetReadOnly();
    // The description editor; the grid starts with one empty row.
    NotesMem->setEnabled(task != nullptr);
    FreeUserFieldRows();
    FFieldsHintLink.clear();
    UserFieldsSG->SetEditing(false);
    UserFieldsSG->Fields().Reset(1);
    NotesMem->SetTextToFind(FindCB->text());
    // The task's description, fields, attachments and assignees.
    TDatabase* db = MainDatabase();
    if (task) {
        NotesMem->SetText(task->TextHTML());
        NotesMem->RichViewEdit()->setReadOnly(readOnly);
        NotesMem->RichViewEdit()->document()->setModified(false);
        TTaskFieldList* fields = task->TaskList() ? &task->TaskList()->Fields() : nullptr;
        const int enabled = fields ? fields->EnabledCount() : 0;
        UserFieldsSG->Fields().Reset(std::max(enabled, 1));
        for (int row = 0; row < enabled; ++row) FillFieldRow(*task, fields->Get(row), row);
        UserFieldsSG->FEditorReadOnly = readOnly;
        UserFieldsSG->SetCurrentCell(1, 0);
        AttachmFrame2->Load(*task, readOnly, false);
        AttachmFrame1->Load(*task, readOnly, false);
        AssigneeFrame2->Load(task, true);
        if (auto* main = ShellMainWindow()) main->ItemsHistoryAdd(id);
    } else {
        NotesMem->SetText(QString());
        NotesMem->RichViewEdit()->document()->setModified(false);
        if (db) {
            AttachmFrame2->Load(*db, 0, true, true);
            AttachmFrame1->Load(*db, 0, true, true);
        }
        AssigneeFrame2->Load(nullptr, false);
    }
    // The fields page shows with a task whose list has fields; the
    // attachments page with the list view. A page that goes while it is
    // active gives way to the first.
    FFieldsPageShown = task && UserFieldsSG->Fields().Field(0);
    if ((!FFieldsPageShown && PageControl1->currentWidget() == UserFieldsTS) ||
        (!FAttachmPageShown && PageControl1->currentWidget() == AttachmTS))
        PageControl1->setCurrentIndex(0);
    // Column widths, related items, buttons and tags.
    SetFieldColumnWidths();
    if (LinksFrame1) {
        if (task) LinksFrame1->LoadPanel(task, QString(), false, true, 0);
        else LinksFrame1->DonePanel();
    }
    UpdatePreviewTabButtons();
    UpdateTagsStrip();
    // The rows get their heights and controls once the fill is over.
    FUpdatingToDo = false;
    FFieldsHeights = true;
    ArrangeUserFields();
}

// ---- Page buttons and the tag strip -------------------------------------------------------

void TToDosForm::UpdatePreviewTabButtons() {
    const QFontMetrics metrics(TopPan->font());
    const std::pair<QToolButton*, QWidget*> buttons[] = {
        {MainTabBtn, NotesTS}, {UserFieldsTabBtn, UserFieldsTS}, {AttachmTabBtn, AttachmTS}, {ReferencesTabBtn, ReferencesTS}};
    for (const auto& [button, page] : buttons) {
        QString caption = button->text();
        caption.remove(u'&');
        button->setFixedWidth(metrics.horizontalAdvance(caption) + ScaleByDPI(20));
        button->setChecked(PageControl1->currentWidget() == page);
    }
    UserFieldsTabBtn->setVisible(FFieldsPageShown);
    AttachmTabBtn->setVisible(FAttachmPageShown);
}

void TToDosForm::UpdateTagsStrip() {
    TToDo* task = GetPreviewToDo();
    ForTagsPnl->setVisible(task != nullptr);
    if (!task) return;
    const bool readOnly = task->GetReadOnly();
    PreviewPnl->setUpdatesEnabled(false);
    TToDosPreviewWatch::PlaceTagsStrip(*this);
    TagsBtn->setVisible(!readOnly);
    if (TagsFrameNew) TagsFrameNew->UpdateTags(task, readOnly, PreviewPnl, true);
    PreviewPnl->setUpdatesEnabled(true);
}

void TToDosForm::SelectTagsBtnClick() {
    if (TagsFrameNew) TagsFrameNew->ClearSelection();
    TToDo* task = GetPreviewToDo();
    if (!task) return;
    try {
        if (!CallEditItemTags(this, QCursor::pos(), *task, true)) return;
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
        return;
    }
    RepaintToDos();
    UpdateTagsStrip();
}

void TToDosForm::AddTagFromNotes(const QString& TagName) {
    if (!GetPreviewToDo()) return;
    try {
        // What was typed into the description is stored with the tag.
        NotesMemExit();
        TToDo* task = GetPreviewToDo();
        if (!task) return;
        task->AddTag(TagName);
        task->Store(false);
        FPreviewStamp = MakePreviewStamp(task);
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
    }
    UpdateTagsStrip();
    RepaintToDos();
}

void TToDosForm::AssigneesChanged() {
    TToDo* task = GetPreviewToDo();
    if (!task) return;
    task->LoadAssignees();
    if (!IsKanban() && ToDosVT->currentIndex().isValid()) {
        QRect row = ToDosVT->visualRect(ToDosVT->currentIndex());
        row.setLeft(0);
        row.setRight(ToDosVT->viewport()->width());
        ToDosVT->viewport()->update(row);
    }
    if (LinksFrame1) LinksFrame1->LoadPanel(task, QString(), false, true, 0);
}

// ---- Pages ----------------------------------------------------------------------------

void TToDosForm::MainTabBtnClick() {
    PageControl1->setCurrentWidget(NotesTS);
}

void TToDosForm::AttachmTabBtnClick() {
    PageControl1->setCurrentWidget(AttachmTS);
}

void TToDosForm::UserFieldsTabBtnClick() {
    PageControl1->setCurrentWidget(UserFieldsTS);
}

void TToDosForm::MainTabBtnDrawText(QToolButton* Button, QPainter& Canvas) {
    PaintToolbarCaption(Button, Canvas, Button->rect());
}

void TToDosForm::MainTabBtnMouseEnter(QToolButton* Button) {
    Button->update();
}

void TToDosForm::NotesTSShow() {
    ToDosPreviewMoveToolbar(TagToolBarFrame1, NotesTS);
}

void TToDosForm::UserFieldsTSShow() {
    ToDosPreviewMoveToolbar(TagToolBarFrame1, UserFieldsTS);
    ArrangeUserFields();
}

void TToDosForm::UserFieldsTSResize() {
    SetFieldColumnWidths();
    ArrangeUserFields();
}

// ---- The preview splitter -----------------------------------------------------------------

namespace {

// The splitter's length along its orientation, less its handle.
int ToDosPreviewSplitArea(const QSplitter* Splitter) {
    const int length = Splitter->orientation() == Qt::Horizontal ? Splitter->width() : Splitter->height();
    return length - Splitter->handleWidth();
}

} // namespace

bool TToDosForm::Splitter1CanResize(int NewSize) {
    const int keep = Settings::ToDos::SplitVert ? 200 : 150;
    return ToDosPreviewSplitArea(Splitter1) - NewSize > keep;
}

void TToDosForm::Splitter1Dragged() {
    const QList<int> sizes = Splitter1->sizes();
    if (sizes.size() < 2) return;
    const int area = ToDosPreviewSplitArea(Splitter1);
    int preview = sizes.at(1);
    // A size that leaves the task view too little stops at the last one that does not.
    if (!Splitter1CanResize(preview)) preview = area - (Settings::ToDos::SplitVert ? 200 : 150) - 1;
    // A low preview below the tasks collapses.
    if (!Settings::ToDos::SplitVert && preview < ScaleByDPI(60)) preview = 1;
    preview = std::max(preview, 1);
    if (preview != sizes.at(1)) Splitter1->setSizes({std::max(area - preview, 0), preview});
    // The size the user gave is the one the preview keeps.
    if (Settings::ToDos::SplitVert) Settings::Layout::ToDosWidth = preview;
    else Settings::Layout::ToDosHeight = preview;
    Splitter1Moved();
}

void TToDosForm::Splitter1Moved() {
    if (Settings::ToDos::SplitVert) return;
    PreviewPnl->setContentsMargins(0, 0, 0, 0);
    // The pages show only where the page buttons leave them room.
    PageControl1->setVisible(PreviewPnl->height() - ToDoTabBtnsPnl->sizeHint().height() > 0);
}

void TToDosForm::Splitter1Paint(QPainter& Canvas, const QRect& Rect) {
    Canvas.fillRect(Rect, ToQColor(clWindow));
    Canvas.setPen(ToQColor(clScrollBar));
    Canvas.drawLine(Rect.topLeft(), Rect.topRight());
    if (Settings::ToDos::SplitVert) Canvas.drawLine(Rect.topLeft(), Rect.bottomLeft());
}

// ---- Creation -----------------------------------------------------------------------------

void TToDosForm::InstallPreviewHandlers() {
    auto* watch = new TToDosPreviewWatch(this);
    for (QToolButton* button : {MainTabBtn, UserFieldsTabBtn, AttachmTabBtn, ReferencesTabBtn})
        button->installEventFilter(watch);
    UserFieldsTS->installEventFilter(watch);
    ToDoTabBtnsPnl->installEventFilter(watch);
    if (Splitter1->count() > 1) Splitter1->handle(1)->installEventFilter(watch);
    // The preview may collapse to a line below the tasks.
    PreviewPnl->setMinimumSize(1, 1);
    // The tag strip is placed by the window, beside the page buttons.
    if (QLayout* tabs = ToDoTabBtnsPnl->layout()) tabs->removeWidget(ForTagsPnl);
    ForTagsPnl->hide();
    // The page buttons with handlers of their own; the related-items one
    // keeps its page switch.
    const std::pair<QToolButton*, void (TToDosForm::*)()> clicks[] = {
        {MainTabBtn, &TToDosForm::MainTabBtnClick},
        {AttachmTabBtn, &TToDosForm::AttachmTabBtnClick},
        {UserFieldsTabBtn, &TToDosForm::UserFieldsTabBtnClick}};
    for (const auto& [button, handler] : clicks) {
        disconnect(button, &QToolButton::clicked, this, nullptr);
        connect(button, &QToolButton::clicked, this, handler);
    }
    connect(PageControl1, &QStackedWidget::currentChanged, this, [this] { PageControl1Change(); });
    InstallFieldsGridHandlers();
    UpdatePreviewTabButtons();
}

void TToDosForm::DonePreviewHandlers() {
    // Pages and buttons go one by one with the window: nothing may call back.
    delete findChild<QObject*>(QStringLiteral("ToDosPreviewWatch"), Qt::FindDirectChildrenOnly);
    PageControl1->disconnect(this);
    UserFieldsSG->disconnect(this);
    TToDoFieldsGrid& grid = *UserFieldsSG;
    grid.OnSelectCell = nullptr;
    grid.OnCellSelected = nullptr;
    grid.OnClick = nullptr;
    grid.OnTopLeftChanged = nullptr;
    grid.OnResize = nullptr;
    grid.OnExit = nullptr;
    grid.OnDblClick = nullptr;
    grid.OnMouseMove = nullptr;
    grid.OnMouseUp = nullptr;
    grid.OnDrawCell = nullptr;
    grid.OnGetEditMask = nullptr;
    grid.OnKeyDown = nullptr;
    grid.OnKeyUp = nullptr;
    grid.OnSetEditText = nullptr;
    for (int row = 0; row < grid.RowCount(); ++row)
        if (QWidget* control = grid.Fields().Control(row)) {
            control->disconnect(this);
            if (auto* editor = dynamic_cast<TTagEditFrame*>(control)) {
                editor->RichViewEdit()->disconnect(this);
                editor->OnInputTag = nullptr;
                editor->FOnKeyDown = nullptr;
                delete editor->findChild<QObject*>(QStringLiteral("FieldEditorWatch"), Qt::FindDirectChildrenOnly);
            } else if (auto* frame = dynamic_cast<TDateFieldFrame*>(control)) {
                frame->OnDateChange = nullptr;
            }
        }
}
