// The column filters of the task tree: the mode switch, the filter glyphs
// of the header, the pop-up listing a column's values and the saved filter
// per list (or one shared) that survives restarts.
#include "modules/todo/ToDosFrm.h"

#include "core/items/BaseField.h"
#include "core/items/ModuleViews.h"
#include "core/items/TaskField.h"
#include "core/items/Template.h"
#include "core/items/ToDo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FindExpression.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "modules/todo/ToDosTreeView.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/LocalizedAction.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/widgets/FilterForm.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/shell/ShellState.h"

#include <QAction>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSet>
#include <QStyleOptionHeader>
#include <cmath>
#include <exception>

namespace {

// The task tree's header: the shared sort marks, and in column filter mode
// the filter glyph at the right of every column.
class TToDosHeader : public TViewHeader {
public:
    TToDosHeader(TToDosForm* Form, QWidget* Parent) : TViewHeader(Parent), FForm(Form) {
        // As a tree view's own header.
        setSectionsClickable(false);
        setStretchLastSection(true);
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }

protected:
    void paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const override {
        if (!FForm->ToDosVTHeaderDrawQueryElements(LogicalIndex)) {
            TViewHeader::paintSection(Painter, Rect, LogicalIndex);
            return;
        }
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = Rect;
        option.section = LogicalIndex;
        option.state |= QStyle::State_Enabled;
        option.textAlignment = defaultAlignment();
        if (model()) {
            option.text = model()->headerData(LogicalIndex, orientation(), Qt::DisplayRole).toString();
            option.icon = model()->headerData(LogicalIndex, orientation(), Qt::DecorationRole).value<QIcon>();
        }
        Painter->save();
        style()->drawControl(QStyle::CE_HeaderSection, &option, Painter, this);
        QRect caption = Rect;
        FForm->ToDosVTAdvancedHeaderDraw(this, *Painter, caption, LogicalIndex);
        if (View()) HeaderAdvancedDraw(this, *Painter, caption, LogicalIndex, *View(), true);
        option.rect = caption;
        style()->drawControl(QStyle::CE_HeaderLabel, &option, Painter, this);
        Painter->restore();
    }

private:
    TToDosForm* FForm;
};

// A small funnel; filled when the column filters something.
QImage PaintFilterGlyph(bool Filtered, bool Dark) {
    const int size = ScaleByDPI(12);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = Dark ? QColor(220, 220, 220) : QColor(80, 80, 80);
    p.setPen(QPen(ink, 1));
    p.setBrush(Filtered ? QBrush(Dark ? QColor(120, 180, 255) : QColor(30, 110, 220)) : QBrush(Qt::NoBrush));
    const double s = size - 1;
    const QPolygonF funnel({QPointF(0.5, 1.5), QPointF(s - 0.5, 1.5), QPointF(s * 0.6, s * 0.5),
                            QPointF(s * 0.6, s - 0.5), QPointF(s * 0.4, s - 1.5), QPointF(s * 0.4, s * 0.5)});
    p.drawPolygon(funnel);
    return image;
}

bool HasFilterLine(const QStringList& Filters, qint32 FieldID) {
    const QString prefix = QString::number(FieldID) + u'=';
    for (const QString& line : Filters)
        if (line.startsWith(prefix)) return true;
    return false;
}

} // namespace

QHeaderView* TToDosForm::NewToDosHeader(TToDosForm* Form, QWidget* Parent) {
    return new TToDosHeader(Form, Parent);
}

QImage TToDosForm::ColumnFilterGlyph(int Index) {
    static QImage glyphs[4];
    const int i = std::clamp(Index, 0, 3);
    if (glyphs[i].isNull()) glyphs[i] = PaintFilterGlyph(i % 2 == 1, i >= 2);
    return glyphs[i];
}

void TToDosForm::InstallColumnFilters() {
    if (auto* header = dynamic_cast<TViewHeader*>(ToDosVT->header())) header->SetView(FView.get());
    FilterAction = NewLocalizedAction(this, "Filter", 6266);
    FilterAction->setCheckable(true);
    connect(FilterAction, &QAction::triggered, this, [this] { FilterSBClick(); });
    FilterTBPM->addAction(FilterAction);
    FilterMMSMI->addAction(FilterAction);
    for (QMenu* menu : {FilterTBPM, FilterMMSMI}) connect(menu, &QMenu::aboutToShow, this, [this] { FilterUpdate(); });
    ToDosVT->header()->setSectionsMovable(ToDosVTHeaderDragging());
    FilterUpdate();
}

void TToDosForm::FilterUpdate() {
    FilterAction->setEnabled(!IsKanban());
    FilterAction->setChecked(FFilters != nullptr);
}

bool TToDosForm::ToDosVTHeaderDragging() const {
    return !FFilters;
}

QString TToDosForm::ColumnFilterTemplateName() const {
    return Settings::ToDos::ViewOptionsList == 1 ? QString::number(GetSelectedListID()) : QStringLiteral("0");
}

void TToDosForm::StoreColumnFilters() {
    if (!FFilters) return;
    try {
        TTemplate* saved = FSavedFilters->FindTemplate(ColumnFilterTemplateName(), true);
        saved->SetTemplateType(ttToDosFilter);
        saved->SetText(*FFilters);
        saved->Store(false);
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
    }
}

void TToDosForm::FilterSBClick() {
    NotesMemExit();
    if (!IsKanban()) SaveColumnsToView(ToDosVT->header(), *FView);
    if (FFilters) {
        FFilters.reset();
        DeleteStoredColumnFilters();
    } else {
        FFilters = std::make_unique<QStringList>();
        StoreColumnFilters();
    }
    FView->SetTemplateID(0);
    ToDosVT->header()->setSectionsMovable(ToDosVTHeaderDragging());
    ToDosVT->header()->viewport()->update();
    FilterUpdate();
    LoadToDos(false, QString());
    // The side pane's tasks follow the same filters.
    UpdateSideBar();
}

bool TToDosForm::ToDosVTHeaderDrawQueryElements(int Column) const {
    return FFilters && FView && Column >= 0 && Column < FView->Fields().Count();
}

void TToDosForm::ToDosVTAdvancedHeaderDraw(const QHeaderView* /*Header*/, QPainter& Canvas, QRect& PaintRect,
                                           int Column) const {
    if (!ToDosVTHeaderDrawQueryElements(Column)) return;
    const qint32 field = FView->Fields().Get(Column)->idField();
    const int index = (HasFilterLine(*FFilters, field) ? 1 : 0) + (UsesDarkStyle() ? 2 : 0);
    Canvas.drawImage(PaintRect.right() + 1 - ScaleByDPI(17), PaintRect.top() + 3, ColumnFilterGlyph(index));
    PaintRect.setRight(PaintRect.right() - ScaleByDPI(20));
}

bool TToDosForm::IsDateFilterField(qint32 FieldID) const {
    switch (FieldID) {
    case 304:
    case 305:
    case 313:
    case 314:
    case 315: return true;
    default: break;
    }
    if (FieldID < 1000 || !FView) return false;
    const TBaseField* field = FView->ToDos().Fields().FindField(FieldID);
    return field && field->GetFieldType() == ftDate;
}

QString TToDosForm::GetFilterFieldText(TToDo& Task, qint32 FieldID) {
    switch (FieldID) {
    case 302: return GetLangStrItem(865, 3 - Task.Priority());
    case 304: return Task.StartTime().IsEmpty() ? QString() : DateToStr(Task.StartTime());
    case 305: {
        TDateTime due = Task.EndTime();
        if (due.IsEmpty()) return QString();
        // A due day without time is stored as the following midnight.
        if (due.TimePart().Value() == 0) due = TDateTime(due.Value() - 1);
        return DateToStr(due);
    }
    case 310: return GetLangStrItem(239, int(Task.GetStatus()));
    case 397:
        if (Task.FollowUpID() == 0) return QString();
        return GetLangStr(Task.Completed().IsEmpty() ? 4700 : 1914);
    default: break;
    }
    QString text = FView->GetFieldText(Task, FieldID, false);
    switch (FieldID) {
    case 309: return text.isEmpty() ? QString() : GetLangStr(2304);
    case 316: return text.isEmpty() ? QString() : GetLangStr(8532).remove(u'&');
    case 317: return text.isEmpty() || text == u"0" ? QString() : GetLangStr(844);
    case 399: return text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    default: return text;
    }
}

QStringList TToDosForm::ColumnFilterValues(qint32 FieldID) {
    QStringList values;
    QSet<QString> seen;
    // One hash lookup per value: the set grows only by a new one, which the
    // list then shares; a value already seen is dropped uncopied.
    const auto add = [&](QString&& Value) {
        const qsizetype before = seen.size();
        const auto at = seen.insert(std::move(Value));
        if (seen.size() != before) values << *at;
    };
    // Every task is tested once against filters read once.
    const TToDoFilterPass filters = PrepareFilterPass(FindCB ? FindCB->text() : QString(), FieldID);
    TToDoList& tasks = FView->ToDos();
    const qsizetype count = tasks.Count();
    for (qsizetype i = 0; i < count; ++i) {
        // Every task's tags lie apart on the heap, and the pass reads them
        // first: those of a task a few further on are fetched meanwhile.
        if (i + 4 < count) __builtin_prefetch(tasks.Get(i + 4)->TagsRaw().constData());
        TToDo* task = tasks.Get(i);
        if (!ToDoPassesFilterPass(*task, filters)) continue;
        if (FieldID == 320) {
            const QStringList tags = SplitCommaList(task->GetTags());
            bool any = false;
            for (const QString& tag : tags)
                if (QString trimmed = tag.trimmed(); !trimmed.isEmpty()) {
                    add(std::move(trimmed));
                    any = true;
                }
            if (!any) add(QString());
        } else {
            add(GetFilterFieldText(*task, FieldID));
        }
    }
    return values;
}

void TToDosForm::ShowColumnFilter(qint32 FieldID) {
    if (!FFilters || FFilterForm) return;
    // Owned by the application: a reload of the tree leaves it alone.
    auto* form = new TFilterForm(nullptr);
    FFilterForm = form;
    form->OnClose = [this](TFilterForm* Sender, int Result) { ColumnFilterClose(Sender, Result); };
    form->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // A pop-up still open when the window goes is dropped unanswered.
    connect(this, &QObject::destroyed, form, [form] {
        form->OnClose = nullptr;
        form->deleteLater();
    });
    // The pop-up is filled with the values of the column.
    form->FFieldID = FieldID;
    form->FVariants.Clear();
    form->Dates = IsDateFilterField(FieldID);
    form->Durations = FieldID == 312;
    form->AndVisible = FieldID == 320;
    // 4, 5. Durations carry their minutes, so that the pop-up orders them by length.
    if (FieldID == 312) {
        const TToDoFilterPass filters = PrepareFilterPass(FindCB ? FindCB->text() : QString(), FieldID);
        TToDoList& tasks = FView->ToDos();
        for (qsizetype i = 0; i < tasks.Count(); ++i) {
            TToDo* task = tasks.Get(i);
            if (!ToDoPassesFilterPass(*task, filters)) continue;
            int minutes = 0;
            if (!task->StartTime().IsEmpty() && !task->EndTime().IsEmpty())
                minutes = int(std::lround((task->EndTime().Value() - task->StartTime().Value()) * 1440.0));
            const QString text = GetFilterFieldText(*task, FieldID);
            form->FVariants.Add(text.isEmpty() ? GetLangStr(1981) : text, minutes);
        }
    } else {
        for (const QString& value : ColumnFilterValues(FieldID))
            form->FVariants.Add(value.isEmpty() ? GetLangStr(1981) : value);
    }
    // The column's current filter lines are checked in the pop-up.
    form->LoadFromFilters(*FFilters, QString::number(FieldID));
    form->Loaded();
    // Under the column: its right edge at the column's right edge, one
    // pixel above the tree's client top.
    QHeaderView* header = ToDosVT->header();
    int right = ToDosVT->viewport()->width();
    for (int c = 0; c < header->count(); ++c)
        if (c < FView->Fields().Count() && FView->Fields().Get(c)->idField() == FieldID) {
            right = header->sectionViewportPosition(c) + header->sectionSize(c);
            break;
        }
    const QPoint corner = ToDosVT->viewport()->mapToGlobal(QPoint(right, -1));
    int x = corner.x() - form->width();
    // Clamped at the screen's left, unless it lies wholly on a screen further left.
    if (x < 0 && x > -form->width()) x = 0;
    form->move(x, corner.y());
    form->show();
}

void TToDosForm::ColumnFilterClose(TFilterForm* Sender, int ModalResult) {
    FFilterClosedField = Sender->FFieldID;
    if (ModalResult == mrOk && FFilters) {
        const QString id = QString::number(Sender->FFieldID);
        Sender->StoreFilterLines(*FFilters, id);
        // The entry of empty values stands for an empty field text.
        const QString emptyLine = id + u'=' + GetLangStr(1981);
        for (QString& line : *FFilters)
            if (line == emptyLine) line = id + u'=';
        StoreColumnFilters();
        ToDosVT->header()->viewport()->update();
        LoadToDos(false, QString());
        UpdateSideBar();
    }
    FFilterForm = nullptr;
    FFilterClosedTick = ShellTickCount();
}
