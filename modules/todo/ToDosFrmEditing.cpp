// In-place editing of the cells of the task tree and of the quick-add row:
// which cells may be edited, the editor each field gets, how a new value
// reaches the task, the Tab walk through the quick-add row's columns, and
// the quick-add tree kept over the first row of the task tree.
#include "modules/todo/ToDosFrm.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/BaseField.h"
#include "core/items/Category.h"
#include "core/items/Invitations.h"
#include "core/items/ModuleViews.h"
#include "core/items/TaskField.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "modules/todo/ToDosTreeDelegate.h"
#include "modules/todo/ToDosTreeView.h"
#include "ui/foundation/RowMetrics.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/widgets/DateTimeFrame.h"
#include "ui/foundation/widgets/VTEditors.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>

namespace {

// Cells of these fields are edited in place (custom fields too, except the
// ones a click toggles).
bool ToDoEditEditableField(qint32 Field) {
    switch (Field) {
    case 302: case 303: case 304: case 305: case 306: case 307: case 310: case 311: case 315: case 318:
    case 319: case 320:
        return true;
    default:
        return Field >= 1000;
    }
}

// The fields whose new value may concern invited participants.
bool ToDoEditInvitationField(qint32 Field) {
    switch (Field) {
    case 302: case 304: case 305: case 306: case 307: case 311: case 315: return true;
    default: return false;
    }
}

// The visible columns of a header, in the order they are shown.
QList<int> ToDoEditVisibleColumns(const QHeaderView* Header) {
    QList<int> columns;
    for (int v = 0; v < Header->count(); ++v) {
        const int logical = Header->logicalIndex(v);
        if (!Header->isSectionHidden(logical)) columns << logical;
    }
    return columns;
}

// The date-time frame's own move among its controls (a protected member of
// every widget); true when the focus moved inside it.
struct TToDoEditFocusMover : QWidget {
    static bool Move(QWidget* Frame, bool Next) {
        return (Frame->*(&TToDoEditFocusMover::focusNextPrevChild))(Next);
    }
};

// Keeps the quick-add tree over the first row when the task tree's size changes.
class TToDoEditResizeWatch : public QObject {
public:
    explicit TToDoEditResizeWatch(TToDosForm* Form) : QObject(Form), FForm(Form) {}
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Resize && Watched == FForm->ToDosVT) FForm->ToDosVTResize();
        return QObject::eventFilter(Watched, Event);
    }

private:
    TToDosForm* FForm;
};

} // namespace

// ---- Which cells ------------------------------------------------------------------------

bool TToDosForm::ToDosVTEditing(const QAbstractItemView* Tree, const QModelIndex& Node, int Column) {
    if (!Node.isValid() || IsSelectedListReadOnly()) return false;
    const QModelIndex first = Node.siblingAtColumn(0);
    if (IsGroupHeaderNode(first)) return false;
    if (Tree == ToDosAddNewVT) {
        if (!IsAddNewNode(first) || !FAddNewList || FAddNewList->Count() == 0) return false;
    } else {
        // The placeholder row hands its edits to the quick-add tree.
        TToDo* task = ToDoOfNode(first);
        if (!task || task->GetReadOnly()) return false;
        if (TToDo* focused = GetFocusedToDo(); focused && focused->GetReadOnly()) return false;
    }
    if (Column < 0 || Column >= FView->Fields().Count()) return false;
    const qint32 field = FView->Fields().Get(Column)->idField();
    if (!ToDoEditEditableField(field)) return false;
    const int type = GetColumnFieldType(Column);
    return field < 1000 || (type != ftYesNo && type != ftCheckBox);
}

// ---- The editor ---------------------------------------------------------------------------

std::unique_ptr<TVTCustomEditor> TToDosForm::ToDosVTCreateEditor(QAbstractItemView* Tree, const QModelIndex& Node,
                                                                 int Column) {
    if (!ToDosVTEditing(Tree, Node, Column)) return nullptr;
    auto* tree = qobject_cast<QTreeView*>(Tree);
    if (!tree) return nullptr;
    const bool addNew = Tree == ToDosAddNewVT;
    // The quick-add row's indent follows the task tree's.
    if (addNew) ToDosAddNewVT->setIndentation(ScaleByDPI(2) + ToDosVT->indentation());
    TToDo* task = addNew ? FAddNewList->Get(0) : ToDoOfNode(Node);
    if (!task) return nullptr;
    const qint32 field = FView->Fields().Get(Column)->idField();

    // The cell's text rectangle to the column's right edge, one row high.
    const QModelIndex cell = Node.siblingAtColumn(Column);
    QStyleOptionViewItem option;
    option.initFrom(tree->viewport());
    option.rect = tree->visualRect(cell);
    option.font = tree->font();
    option.widget = tree;
    if (cell.flags() & Qt::ItemIsUserCheckable) {
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        option.checkState = Qt::CheckState(cell.data(Qt::CheckStateRole).toInt());
    }
    option.features |= QStyleOptionViewItem::HasDisplay;
    QRect rect = tree->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, tree);
    if (!rect.isValid()) rect = option.rect;
    const QHeaderView* header = tree->header();
    rect.setRight(header->sectionViewportPosition(Column) + header->sectionSize(Column) - 1);
    rect.setTop(option.rect.top());
    const QModelIndex top = tree->indexAt(QPoint(1, 1));
    if (top.isValid() && top.siblingAtColumn(0) == Node.siblingAtColumn(0)) rect.setTop(rect.top() + 2);
    const QList<int> visible = ToDoEditVisibleColumns(ToDosVT->header());
    if (!visible.isEmpty() && visible.last() == Column) rect.setRight(rect.right() - 3);
    rect.setLeft(rect.left() - TreeTextMargin(ToDosVT));
    const int rowHeight = ProgramRowMetrics().TreeRow > 0 ? ProgramRowMetrics().TreeRow : option.rect.height();
    rect.setHeight(rowHeight);

    // The editor by field; every editor reports to ToDosVTNewData.
    const TOnNewDataEvent report = [this](QAbstractItemView* Sender, const QVariant& Value) {
        ToDosVTNewData(Sender, Value);
    };
    const bool setTime = !Settings::ToDos::NoneTimeOnCheck.Get();
    std::unique_ptr<TVTCustomEditor> editor;
    switch (field) {
    case 302: editor = std::make_unique<TVTPriorityEdit>(qint8(task->Priority()), report); break;
    case 303:
        editor = std::make_unique<TVTCategoryEdit>(task->DB(), task->Category().idCategory(), report);
        break;
    case 304:
        FDuration = !task->StartTime().IsEmpty() && !task->EndTime().IsEmpty()
                        ? TDateTime(task->EndTime().Value() - task->StartTime().Value())
                        : TDateTime(-1);
        editor = std::make_unique<TVTDateTimeEdit>(task->StartTime(), report, true, true, TDateTime(), setTime);
        break;
    case 305:
        editor = std::make_unique<TVTDateTimeEdit>(task->GetDueDate(), report, true, true,
                                                   task->StartTime().DatePart(), setTime);
        break;
    case 306:
        editor = std::make_unique<TVTTagTextEdit>(task->TitleHTML(), report,
                                                  (Settings::Options::SpellCheckModules.Get() & (1 << 4)) != 0,
                                                  false, true, addNew);
        break;
    case 307: editor = std::make_unique<TVTCompletionEdit>(qint8(task->Completion()), report); break;
    case 311: editor = std::make_unique<TVTTextEdit>(task->Location(), report); break;
    case 315:
        editor = std::make_unique<TVTDateTimeEdit>(task->Completed(), report, true, true, TDateTime(), true);
        break;
    case 319: {
        QStringList names;
        int selected = -1;
        for (qsizetype i = 0; i < FLists->Count(); ++i) {
            TTreeInfo* list = FLists->Get(i);
            names << list->GetName();
            if (list->idItem() == task->idList()) selected = int(i);
        }
        editor = std::make_unique<TVTComboBoxEdit>(names.join(u'\n'), selected, report, !addNew, !addNew);
        break;
    }
    default:
        if (field >= 1000) {
            const TBaseField* definition = FView->ToDos().Fields().FindField(field);
            const int type = definition ? int(definition->GetFieldType()) : int(ftText);
            if (type == ftDate) {
                editor = std::make_unique<TVTDateTimeEdit>(TextToDate(task->GetFieldByID(field), TDateTime()),
                                                           report, false, false, TDateTime(), true);
            } else if (type == ftComboBox) {
                const QStringList values = definition ? definition->Values() : QStringList();
                editor = std::make_unique<TVTComboBoxEdit>(values.join(u'\n'),
                                                           int(values.indexOf(task->GetFieldByID(field))), report);
            } else if (type == ftText) {
                editor = std::make_unique<TVTTagTextEdit>(task->GetFieldByIDHTML(field), report);
                rect.setLeft(rect.left() - 3);
            } else {
                editor = std::make_unique<TVTTextEdit>(task->GetFieldByID(field), report);
            }
        }
        // The access, schedule and tags columns have no editor.
        break;
    }
    if (!editor) return nullptr;
    // The quick-add row's column; its editor hands Tab on and keeps the arrows.
    FAddNewEditColumn = addNew ? Column : -1;
    editor->WantTabs = FAddNewEditColumn != -1;
    editor->SetCustomBounds(rect);
    editor->DontEndOnUpDown = addNew;
    return editor;
}

// ---- The new value --------------------------------------------------------------------------

void TToDosForm::ToDosVTNewData(QAbstractItemView* Tree, const QVariant& Value) {
    // An editor still open while the window goes writes nothing.
    if (FInDestroy) return;
    // The task and the field.
    const bool addNew = Tree == ToDosAddNewVT;
    TToDo* task = nullptr;
    int column = -1;
    if (addNew) {
        if (FAddNewEditColumn == -1 || !FAddNewList || FAddNewList->Count() == 0) return;
        task = FAddNewList->Get(0);
        column = FAddNewEditColumn;
    } else {
        task = GetFocusedToDo();
        column = ToDosVT->currentIndex().column();
    }
    if (!task || column < 0 || column >= FView->Fields().Count()) return;
    const qint32 field = FView->Fields().Get(column)->idField();
    // A report for the field being applied is the same edit again.
    if (field == FLastNewDataField) return;
    FLastNewDataField = field;
    FAddNewEditColumn = -1;
    // The guard goes whatever happens below.
    struct TGuard {
        int& Field;
        ~TGuard() { Field = -1; }
    } guard{FLastNewDataField};
    try {
        // The value into the task.
        std::vector<TToDo*> changed{task};
        switch (field) {
        case 302: task->SetPriority(Value.toInt()); break;
        case 303:
            if (TCategory* chosen = Value.value<TCategory*>()) task->Category().Assign(chosen, false);
            else task->Category().SetidCategory(0);
            if (!task->GetReadOnly()) task->SetModified(true);
            break;
        case 304:
            task->SetStartTime(TDateTime(Value.toDouble()));
            if (!task->StartTime().IsEmpty() && !task->EndTime().IsEmpty() && FDuration.Value() != -1)
                task->SetEndTime(TDateTime(task->StartTime().Value() + FDuration.Value()));
            break;
        case 305: task->SetDueDate(TDateTime(Value.toDouble())); break;
        case 306: task->SetTitleHTML(Value.toString()); break;
        case 307: task->SetCompletion(Value.toInt()); break;
        case 311: task->SetLocation(Value.toString()); break;
        case 315: task->SetCompleted(TDateTime(Value.toDouble())); break;
        case 319: {
            const int index = Value.toInt();
            if (index < 0 || index >= FLists->Count()) break;
            const qint32 idList = qint32(FLists->Get(index)->idItem());
            if (idList == task->idList()) break;
            if (addNew) {
                task->SetidList(idList);
                break;
            }
            // The whole branch goes, deepest last, and the task leaves its parent.
            changed.clear();
            std::function<void(TToDo*)> move = [&](TToDo* Node) {
                Node->SetidList(idList);
                changed.push_back(Node);
                for (qsizetype i = 0; i < FView->ToDos().Count(); ++i) {
                    TToDo* child = FView->ToDos().Get(i);
                    if (child != Node && child->idParent() == Node->idItem() &&
                        std::find(changed.begin(), changed.end(), child) == changed.end())
                        move(child);
                }
            };
            move(task);
            task->SetidParent(0);
            break;
        }
        default:
            if (field >= 1000) {
                const TBaseField* definition = FView->ToDos().Fields().FindField(field);
                const int type = definition ? int(definition->GetFieldType()) : int(ftText);
                if (type == ftDate) {
                    const double date = Value.toDouble();
                    task->SetFieldByID(field, date == 0 ? QString() : DateToStr(TDateTime(date)));
                } else if (type == ftComboBox) {
                    const int index = Value.toInt();
                    const QStringList values = definition ? definition->Values() : QStringList();
                    task->SetFieldByID(field, index >= 0 && index < values.size() ? values.at(index) : QString());
                } else {
                    task->SetFieldByIDHTML(field, Value.toString());
                }
            }
            break;
        }
        // The quick-add row commits on Enter and when the edit ended
        // because the focus went elsewhere (a click outside the row).
        if (addNew) {
            ToDosAddNewVT->viewport()->update();
            bool inside = false;
            for (const QWidget* w = QApplication::focusWidget(); w && !inside; w = w->parentWidget())
                inside = w == ToDosAddNewVT;
            if (TreeEditDoneWithEnterKey(Tree) || (!FAddNewTabbing && !inside)) CommitQuickAdd(false);
            return;
        }
        // The task tree: invitations, the store, the reload.
        QString addresses;
        if (task->Modified() && ToDoEditInvitationField(field) && AskSendInvitations(task, false) == 6)
            addresses = GetParticipantAddresses(task, false);
        TDB& db = task->DB();
        TWriteTransaction tr(db);
        for (TToDo* t : changed)
            t->Store(true);
        tr.Commit();
        if (!addresses.isEmpty()) MailICalendarUpdate(task, addresses, false);
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_TODOS_RELOAD)));
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
    }
}

// ---- The quick-add row's Tab walk ------------------------------------------------------------

void TToDosForm::MoveAddNewEdit(bool Backwards) {
    // A date-time editor moves among its own parts first.
    if (auto* dates = dynamic_cast<TVTDateTimeEdit*>(FAddNewDelegate->CurrentEditor()))
        if (dates->Frame() && TToDoEditFocusMover::Move(dates->Frame(), !Backwards)) return;
    const QList<int> visible = ToDoEditVisibleColumns(ToDosVT->header());
    if (visible.isEmpty()) return;
    int current = FAddNewEditColumn >= 0 ? FAddNewEditColumn : ToDosAddNewVT->currentIndex().column();
    // From column to column until one opens an editor; each is tried once.
    for (qsizetype tries = 0; tries < visible.size(); ++tries) {
        if (TVTCustomEditor* editor = FAddNewDelegate->CurrentEditor()) {
            FAddNewTabbing = true;
            FAddNewDelegate->EndEdit(editor);
            FAddNewTabbing = false;
        }
        // The commit of a value may have taken the row away.
        if (!FAddNewModel->rowCount()) return;
        const qsizetype at = std::max<qsizetype>(visible.indexOf(current), 0);
        const qsizetype last = visible.size() - 1;
        qsizetype target = 0, focus = 0;
        if (Backwards) {
            target = at == 0 ? last : at - 1;
            focus = at == 0 ? target : (target > 0 ? target - 1 : target);
        } else {
            target = at == last ? 0 : at + 1;
            focus = at == last ? 0 : (target < last ? target + 1 : target);
        }
        current = visible.at(target);
        // The task tree's focused column is the one after the target, scrolled into view.
        const int shown = visible.at(focus);
        const QModelIndex focused = ToDosVT->currentIndex();
        if (focused.isValid() && !IsAddNewNode(focused.siblingAtColumn(0)))
            ToDosVT->selectionModel()->setCurrentIndex(focused.siblingAtColumn(shown), QItemSelectionModel::NoUpdate);
        QHeaderView* header = ToDosVT->header();
        QScrollBar* bar = ToDosVT->horizontalScrollBar();
        const int x = header->sectionPosition(shown), width = header->sectionSize(shown);
        const int client = ToDosVT->viewport()->width();
        if (x < bar->value()) bar->setValue(x);
        else if (x + width > bar->value() + client) bar->setValue(x + width - client);
        ToDosVT->viewport()->update();
        FAddNewEditColumn = -1;
        const QModelIndex next = FAddNewModel->index(0, current);
        ToDosAddNewVT->setCurrentIndex(next);
        ToDosAddNewVT->edit(next);
        if (FAddNewEditColumn != -1) return;
    }
}

void TToDosForm::ToDosAddNewVTEditCancelled() {
    CancelQuickAdd();
}

// ---- The quick-add tree's place --------------------------------------------------------------

void TToDosForm::ToDosVTResize() {
    if (!ToDosAddNewVT->isVisible()) return;
    const int left = -ToDosVT->horizontalScrollBar()->value();
    ToDosAddNewVT->setGeometry(left, ToDosVT->header()->height(), ToDosVT->viewport()->width() - left,
                               ToDosAddNewVT->height());
}

void TToDosForm::ToDosVTScroll() {
    ToDosVTResize();
}

void TToDosForm::InstallCellEditing() {
    for (TToDosTreeView* tree : {ToDosVT, ToDosAddNewVT}) {
        // Cells are drawn, not plain strings: the editors keep their rectangles.
        tree->setProperty("string tree", false);
        tree->setProperty("text margin", ScaleByDPI(4));
    }
    ToDosVT->installEventFilter(new TToDoEditResizeWatch(this));
    connect(ToDosVT->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { ToDosVTScroll(); });
}
