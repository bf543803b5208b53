// The calendar window's filters: the column filters of the event list with
// their drop-down and saved "_" filter, hide completed, the filter menus with
// their category and tag entries, the customized panel with its saved views,
// the tag commands of the selection and the due-date groups' switches.
#include "modules/calendar/TasksForm.h"

#include "core/items/Category.h"
#include "core/items/ModuleViews.h"
#include "core/items/Task.h"
#include "core/items/Template.h"
#include "core/items/ToDo.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/settings/FileServices.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/FindExpression.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/settings/Tags.h"
#include "core/utils/TagsList.h"
#include "core/utils/UserPrompts.h"
#include "modules/calendar/TasksData.h"
#include "modules/calendar/TasksList.h"
#include "modules/frames/SelCatDlg.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/AIFilterHook.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/TagEditing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SavedViews.h"
#include "ui/foundation/forms/InputTextDlg.h"
#include "ui/foundation/forms/TemplatesDlg.h"
#include "ui/foundation/widgets/FilterForm.h"
#include "ui/foundation/widgets/TagText.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QHeaderView>
#include <QMenu>
#include <QScreen>
#include <QToolButton>
#include <QTreeView>
#include <cmath>


namespace {

// The bar settings HideCustomViewBar and CustomViewBarForced hold one bit for each module, so the
// calendar reads and writes just this bit and has to leave the others as they are.
constexpr quint32 CalendarModuleBit = 1u << miCalendar;
// The one template that carries the current column filter. Its text is the lines of FFilters, and
// ReloadColumnFilters reads it back by this name, so code that changes the filter has to store it
// under the same name.
const QString TasksFilterTemplateName = QStringLiteral("_");
// The two markers stand in the filter lines in the place of a value, as in "202=~INCLUDE~".
// CompileColumnRules takes them out, so they are not compared with an item's text.
const QString ColumnIncludeMarker = QStringLiteral("~INCLUDE~");
const QString ColumnAndMarker = QStringLiteral("~AND~");

// A comma text that SplitCommaList reads back: entries with blanks, commas
// or quotes are quoted, a quote doubled.
QString FiltersCommaText(const QStringList& List) {
    // The entries a, to do and x"y give a,"to do","x""y". An empty entry is written as a pair of
    // quotes, so it keeps its place between the commas.
    QStringList parts;
    for (const QString& entry : List) {
        if (entry.isEmpty() || entry.contains(u',') || entry.contains(u'"') || entry.contains(u' ') ||
            entry.contains(u'\t'))
            parts << u'"' + QString(entry).replace(u'"', QStringLiteral("\"\"")) + u'"';
        else
            parts << entry;
    }
    return parts.join(u',');
}

// Only the entries that are whole numbers.
QStringList NumberEntries(const QStringList& Entries) {
    // Entries are trimmed before they are kept, and negative numbers pass: " 12", "x", "" and "-3"
    // give "12" and "-3". Saved view texts go through here, so a damaged entry is dropped instead
    // of reaching the view.
    QStringList out;
    for (const QString& e : Entries) {
        bool ok = false;
        e.trimmed().toLongLong(&ok);
        if (ok) out << e.trimmed();
    }
    return out;
}

} // namespace

// ---- The column filters -----------------------------------------------------------------

const QString& TTasksForm::CachedFieldText(TBaseTask& Item, qint32 idField) {
    // One look-up per item: the find fields and the column filters of an
    // item ask one after another.
    if (FTextsItem != &Item || !FTexts) {
        // FTexts points into FCellTexts, and an insertion may move the entries of the hash. That
        // does no harm because both pointers are set again after each insertion made here; an
        // insertion made elsewhere would have to reset them too.
        auto it = FCellTexts.find(&Item);
        if (it == FCellTexts.end()) {
            it = FCellTexts.insert(&Item, TItemFieldTexts());
            it->Texts.reserve(8);
        }
        FTextsItem = &Item;
        FTexts = &it.value();
    }
    // A linear search, meant for the handful of fields asked of one item. The result is a
    // reference into this list, which may move when the list grows, so a caller that goes on to
    // ask for other fields needs its own copy.
    for (const auto& [field, text] : FTexts->Texts)
        if (field == idField) return text;
    // Upper-cased texts of the find box are kept under the field id with bit 15 set.
    const qint32 field = idField & 0x7FFF;
    // Field 201 in upper case is asked for as 0x80C9. The mask gives 201 again, the inner call
    // fetches and keeps the plain text, and its upper-cased copy is then kept under 0x80C9. The
    // inner call is for the same item, so FTexts still points at the right list when the new entry
    // is added.
    QString text = field != idField ? QString(CachedFieldText(Item, field)).toUpper()
                                    : FView->GetFieldText(Item, field, false);
    FTexts->Texts.emplace_back(idField, std::move(text));
    return FTexts->Texts.back().second;
}

// The text an item shows in a column's filter, used both to fill the drop-down and to test the
// rules. Both sides must get exactly the same text, since a rule compares whole strings: a change
// of wording or date format here makes stored filter values stop matching. The first switch
// fetches the text, the second reduces or tidies it for some fields.
QString TTasksForm::ColumnFilterText(TBaseTask& Item, qint32 idField) {
    QString text;
    switch (idField) {
    // Four kinds: 1 a single event, 2 a repeating event, 3 a single to-do, 4 a repeating to-do.
    // OwnKind has to be asked first, as it decides which class the item may be cast to.
    case 201: {
        int kind = 1;
        if (Item.OwnKind() == itToDo) kind = static_cast<TToDo&>(Item).IsRepeating() ? 4 : 3;
        else if (static_cast<TTask&>(Item).Repeating() != 0) kind = 2;
        text = GetLangStrItem(1998, kind);
        break;
    }
    // The texts run against the priority numbers: priority 3 takes entry 0 and priority 1 takes
    // entry 2.
    case 202: text = GetLangStrItem(865, 3 - Item.Priority()); break;
    case 204:
        if (!Item.StartTime().IsEmpty()) text = DateToStr(Item.StartTime());
        break;
    case 205: {
        TDateTime end = Item.EndTime();
        // An all-day event on 5 May ends at 6 May 00:00; one day less gives 5 May, the day the
        // user expects to filter by. An event with times that ends at 6 May 00:00 is not all-day
        // and keeps 6 May.
        if (end.IsEmpty()) break;
        // An all-day event, or a to-do whose end has no time, ends at the following midnight.
        const bool bareDay = end.TimePart() == 0;
        if ((Item.OwnKind() == itTask && Item.AllDay()) || (Item.OwnKind() == itToDo && bareDay))
            end = TDateTime(end.Value() - 1);
        text = DateToStr(end);
        break;
    }
    case 210: text = GetLangStrItem(239, int(Item.GetStatus())); break;
    default: text = CachedFieldText(Item, idField); break;
    }
    // Fields 209, 216 and 217 are reduced to "has something" or empty, so their drop-down offers
    // one label and the empty entry rather than each separate content. For 217 a text of "0"
    // counts as empty.
    switch (idField) {
    case 209:
        if (!text.isEmpty()) text = GetLangStr(2304);
        break;
    case 216:
        // The text carries a menu's shortcut mark, which has no place in a list of values.
        if (!text.isEmpty()) text = GetLangStr(8532).remove(u'&');
        break;
    case 217: text = text == u"0" || text.isEmpty() ? QString() : GetLangStr(844); break;
    // A filter value is kept as one line of the form field=value, so line breaks have to go. The
    // pair "\r\n" is replaced first; otherwise it would turn into two blanks.
    case 299: text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' '); break;
    default: break;
    }
    return text;
}

void TTasksForm::CompileColumnRules() {
    FColumnRules.clear();
    FColumnRulesTags = false;
    // The copy of the lines is what ColumnFiltersPass compares with, so a change made straight in
    // *FFilters is noticed without anyone clearing FColumnRulesValid.
    FColumnRulesOf = *FFilters;
    FColumnRulesValid = true;
    // The returned reference is good until the next call, as adding a rule may move the others.
    const auto ruleOf = [this](qint32 Field) -> TColumnRule& {
        for (TColumnRule& r : FColumnRules)
            if (r.Field == Field) return r;
        FColumnRules.push_back(TColumnRule{Field, false, {}});
        return FColumnRules.back();
    };
    for (const QString& line : FColumnRulesOf) {
        const qsizetype eq = line.indexOf(u'=');
        // A line without "=" or with nothing before it is skipped. The first "=" ends the field
        // number, so a value may itself contain that sign.
        if (eq <= 0) continue;
        bool ok = false;
        const qint32 id = QStringView(line).left(eq).trimmed().toInt(&ok);
        // Lines whose name is no field id are passed over.
        if (!ok) continue;
        // Tags are no single value but a set, so their lines, markers included, stay as they are
        // and go to MatchesFilterList when an item is tested.
        if (id == 218) {
            FColumnRulesTags = true;
            continue;
        }
        // An empty value is kept: "204=" adds the empty string, which matches items whose start is
        // empty.
        const QString value = line.mid(eq + 1);
        TColumnRule& rule = ruleOf(id);
        if (value == ColumnIncludeMarker) rule.Include = true;
        else if (value != ColumnAndMarker) rule.Values << value;
    }
}

// An item has to pass the rules of all fields; the first rule that rejects it ends the test.
// SkipField leaves out one column's own rule, so that its drop-down can still offer the values
// that rule hides. FFilters must be set before the call, as it is read without a check.
bool TTasksForm::ColumnFiltersPass(TBaseTask& Item, qint32 SkipField) {
    // The lines are read into rules once for as long as they stay the same.
    if (!FColumnRulesValid || FColumnRulesOf != *FFilters) CompileColumnRules();
    for (const TColumnRule& rule : FColumnRules) {
        // A rule without values lets the item through, even with the include marker; otherwise a
        // lone marker line would empty the whole list.
        if (rule.Field == SkipField || rule.Values.isEmpty()) continue;
        // A field with "~INCLUDE~" keeps only its listed values; otherwise its values are hidden.
        const bool listed = rule.Values.contains(ColumnFilterText(Item, rule.Field));
        if (rule.Include ? !listed : listed) return false;
    }
    if (FColumnRulesTags && SkipField != 218) return MatchesFilterList(Item.GetTags(), QStringLiteral("218"), *FFilters);
    return true;
}

TFilterForm* TTasksForm::ColumnFilterForm() const {
    return FFilterForm.data();
}

void TTasksForm::OpenColumnFilter(qint32 idField) {
    // One drop-down at a time: FFilterForm stays set while a form is open, and ColumnFilterClosed
    // clears it.
    if (!FFilters || FFilterForm || !EventList) return;
    // Owned by the application: it outlives a refill of the list it filters.
    auto* form = new TFilterForm(nullptr);
    FFilterForm = form;
    form->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    form->OnClose = [this](TFilterForm* Sender, int Result) { ColumnFilterClosed(Sender, Result); };
    form->FFieldID = idField;
    form->Dates = idField == 204 || idField == 205 || idField == 213 || idField == 214 || idField == 215;
    form->Durations = idField == 212;
    form->AndVisible = idField == 218;
    form->FVariants.Clear();
    const QString find = EventList->FindText();
    TTaskList& tasks = Tasks();
    // The variants come from the items that pass the find text and the match test for this field,
    // not from the whole module list, so the drop-down follows the other filters in force.
    for (qsizetype i = 0; i < tasks.Count(); ++i) {
        TBaseTask* item = tasks.Get(i);
        if (!ItemMatches(item, find, false, idField)) continue;
        if (idField == 218) {
            // Each tag of an item becomes a variant of its own. An item without tags adds the
            // empty one, so untagged items can be chosen too.
            const QStringList tags = SplitCommaList(item->GetTags());
            for (const QString& tag : tags)
                if (!tag.trimmed().isEmpty()) form->FVariants.Add(tag.trimmed());
            if (tags.isEmpty()) form->FVariants.Add(QString());
        } else if (idField == 212) {
            // Dates count in days, so the difference times 1440 is minutes: 0.0625 days give 90.
            // Rounding takes away the small error of the floating-point dates, and the whole
            // number travels with the text as the variant's object.
            const double minutes = (item->EndTime().Value() - item->StartTime().Value()) * 1440.0;
            form->FVariants.Add(ColumnFilterText(*item, idField), int(std::lround(minutes)));
        } else {
            form->FVariants.Add(ColumnFilterText(*item, idField));
        }
    }
    // An empty line could not be read in the list, so it is replaced by a label that keeps its
    // object number. ColumnFilterClosed turns the label back into an empty value before the lines
    // are stored.
    if (const qsizetype empty = form->FVariants.IndexOf(QString()); empty >= 0) {
        const int object = form->FVariants[empty].Object;
        form->FVariants.Delete(empty);
        form->FVariants.Add(GetLangStr(1981), object);
    }
    form->LoadFromFilters(*FFilters, QString::number(idField));
    form->Loaded();
    // Under the header, its right edge at the column's right edge.
    QTreeView* tree = EventList->Tree();
    QHeaderView* header = tree->header();
    // The column is -1 when the field is not shown; the form then lines up with the right edge of
    // the list.
    const int column = EventListColumnOfField(EventList->Model().Fields(), idField);
    const int right = column >= 0 ? header->sectionViewportPosition(column) + header->sectionSize(column)
                                  : tree->viewport()->width();
    const QPoint topRight = tree->viewport()->mapToGlobal(QPoint(right, 0));
    int x = topRight.x() - form->width();
    // A form that would straddle the left edge at 0 is moved to it, while one wholly to the left
    // stays, since a second screen may lie there. With a width of 300, a right edge at 200 gives
    // -100 and is moved to 0; a right edge at -500 gives -800 and is kept.
    if (x < 0 && x + form->width() > 0) x = 0;
    form->move(x, topRight.y());
    form->show();
}

void TTasksForm::ColumnFilterClosed(TFilterForm* Sender, int ModalResult) {
    // Noted for a cancelled form as well, since it comes before the test of the result.
    FLastFilteredField = Sender->FFieldID;
    if (ModalResult == mrOk && FFilters) {
        const QString id = QString::number(Sender->FFieldID);
        Sender->StoreFilterLines(*FFilters, id);
        // The empty values' entry stands for an empty field.
        const QString emptyLine = id + u'=' + GetLangStr(1981);
        // The label is in the user's language and would match no item, as ColumnFilterText gives
        // an empty string for an empty field. "204=" is the form that CompileColumnRules
        // understands.
        for (QString& line : *FFilters)
            if (line == emptyLine) line = id + u'=';
        // A failed write is logged and goes no further, because the lines below still have to run:
        // as long as FFilterForm is set, OpenColumnFilter returns at once.
        try {
            if (!FSavedFilters) FSavedFilters = std::make_unique<TTemplateList>(TasksDB());
            if (TTemplate* t = FSavedFilters->FindTemplate(TasksFilterTemplateName, true)) {
                t->SetTemplateType(ttTasksFilter);
                t->SetText(*FFilters);
                t->Store(false);
            }
        } catch (const std::exception& E) {
            AddLog(QStringLiteral("The column filter was not stored: %1").arg(QString::fromUtf8(E.what())));
        }
        if (EventList) EventList->Tree()->header()->viewport()->update();
        // The filters no longer match the chosen saved view, so its id is dropped.
        // UpdateCustomizedPnl turns the 0 into -1 if some filter is still active.
        FCurCustTemplateID = 0;
        LoadItems(false, false, QString(), true);
    }
    FFilterForm = nullptr;
    if (EventList) EventList->ColumnFilterClosedTick = QDateTime::currentMSecsSinceEpoch();
}

// Brings the filter in memory in line with the stored template. The lines in *FFilters are
// overwritten, so a change has to be stored before this runs or it is lost. A null FFilters means
// that column filtering is off and stays so; an empty list means that it is on without any rule.
void TTasksForm::ReloadColumnFilters() {
    // The texts of the last reload went with the cell-text cache.
    FTextsItem = nullptr;
    FTexts = nullptr;
    // Room for all items is taken just when a filter or a find text is going to ask for their
    // texts.
    if (FView && (FFilters || (EventList && !EventList->FindText().isEmpty()))) FCellTexts.reserve(Tasks().Count());
    FColumnRulesValid = false;
    if (!FFilters) return;
    if (!FSavedFilters) FSavedFilters = std::make_unique<TTemplateList>(TasksDB());
    FSavedFilters->Load(ttTasksFilter);
    const qsizetype i = FSavedFilters->IndexOfTemplate(TasksFilterTemplateName);
    if (i >= 0) *FFilters = FSavedFilters->Get(i)->Text();
    else FFilters->clear();
}

// Removes the templates of the column filter type. CreateFilterControls switches the filter on
// when it finds one, so switching it off for good includes this step.
void TTasksForm::DeleteSavedFilters() {
    if (!FSavedFilters) FSavedFilters = std::make_unique<TTemplateList>(TasksDB());
    FSavedFilters->Load(ttTasksFilter);
    FSavedFilters->DeleteAllTemplates();
}

void TTasksForm::FilterExecute() {
    // Column filters belong to the table view, which is mode 4; FilterUpdate disables the action
    // in the other modes for the same reason.
    if (FTasksViewMode != 4 || !FView) return;
    NotesMemExit();
    // Widths the user has dragged live in the header until they are copied to the view, so this
    // comes before the reload.
    if (EventList) SaveColumnsToView(EventList->Tree()->header(), *FView);
    if (FFilters) {
        FFilters.reset();
        DeleteSavedFilters();
    } else {
        // Switching on stores a template with no lines. It hides nothing, but its mere existence
        // is what makes the filter start switched on the next time.
        FFilters = std::make_unique<QStringList>();
        if (!FSavedFilters) FSavedFilters = std::make_unique<TTemplateList>(TasksDB());
        if (TTemplate* t = FSavedFilters->FindTemplate(TasksFilterTemplateName, true)) {
            t->SetTemplateType(ttTasksFilter);
            t->SetText({});
            t->Store(false);
        }
    }
    FCurCustTemplateID = 0;
    if (FilterAct) FilterAct->setChecked(FFilters != nullptr);
    if (EventList) EventList->Tree()->header()->viewport()->update();
    LoadItems(false, false, QString(), true);
}

void TTasksForm::FilterUpdate() {
    if (!FilterAct) return;
    FilterAct->setEnabled(FTasksViewMode == 4);
    FilterAct->setChecked(FFilters != nullptr);
}

// ---- Hide completed, the filter menus ---------------------------------------------------

void TTasksForm::HideComplExecute() {
    NotesMemExit();
    // A toggle, not a setter: callers that want one definite state have to look at FHideCompleted
    // first.
    FHideCompleted = !FHideCompleted;
    FCurCustTemplateID = 0;
    HideComplUpdate();
    LoadItems(false, false, QString(), true);
}

void TTasksForm::HideComplUpdate() {
    if (HideComplAct) HideComplAct->setChecked(FHideCompleted);
}

void TTasksForm::FilterSMIPopup(QMenu* Menu) {
    if (!Menu) return;
    const bool table = FTasksViewMode == 4;
    const int type = Settings::Tasks::FilterType.Get();
    // Entries are found by object name, so the toolbar and the menu bar version share this code.
    // The names are those given in CreateFilterControls and have to be changed in both places
    // together; an entry with another name is left alone.
    for (QAction* a : Menu->actions()) {
        const QString name = a->objectName();
        if (name == QLatin1String("DateRangeMI")) {
            a->setText(GetLangStrItem(990, 2));
            a->setEnabled(table);
            a->setChecked(type == 2);
        } else if (name == QLatin1String("DurationMI")) {
            a->setText(GetLangStrItem(990, 1));
            a->setEnabled(table);
            a->setChecked(type == 1);
        } else if (name == QLatin1String("ShowComplMI")) {
            // The entry speaks of showing and the flag of hiding, hence the negation.
            a->setChecked(!FHideCompleted);
        } else if (name == QLatin1String("ClearFilterMI")) {
            // Covers the things ClearFilterTBMIClick resets. A filter added to one of the two
            // places needs the other as well, or the entry stays grey while something is still
            // filtered.
            a->setEnabled(!FShowCategories.isEmpty() || !FTagsFiltered.isEmpty() || FHideCompleted ||
                          (FFilters && !FFilters->isEmpty()) || HidePrivateInModule[miCalendar] ||
                          AIFilterActive(FAIFilter.get()));
        }
    }
    FilterUpdate();
    if (FAIFilterMenu) FAIFilterMenu->Sync();
}

void TTasksForm::ClearFilterTBMIClick() {
    if (FAIFilter) FAIFilter->Clear();
    HidePrivateInModule[miCalendar] = false;
    if (FView) {
        FView->SetShowCategories({});
        // Read back from the view instead of being emptied by hand, so the form's copy equals what
        // the view holds.
        FShowCategories = FView->ShowCategories();
    }
    FTagsFiltered.clear();
    FHideCompleted = false;
    DeleteSavedFilters();
    // The lines go but FFilters stays, so the column filter remains switched on with nothing in
    // it.
    if (FFilters) FFilters->clear();
    FCurCustTemplateID = 0;
    LoadItems(false, false, QString(), true);
}

void TTasksForm::UnselectCatTBMIClick() {
    if (FView) {
        FView->SetShowCategories({NoCategoryFilterKey});
        FShowCategories = FView->ShowCategories();
    }
    FCurCustTemplateID = 0;
    LoadItems(false, false, QString(), true);
}

void TTasksForm::UnselectTagsTBMIClick() {
    FTagsFiltered = QStringList{UntaggedFilterKey};
    FCurCustTemplateID = 0;
    LoadItems(false, false, QString(), true);
}

void TTasksForm::TagsTBSMIPopup(QMenu* Menu) {
    FillTagFilterMenu(Menu, [this, Menu](QAction* Item) { TagFilterItemClick(Menu, Item); }, FTagsFiltered);
}

void TTasksForm::TagFilterItemClick(QMenu* Menu, QAction* Item) {
    if (!Item) return;
    ToggleTagFilterEntry(FTagsFiltered, Menu, Item);
    FCurCustTemplateID = 0;
    LoadItems(false, false, QString(), true);
}

void TTasksForm::ShowTagSelTBMIClick() {
    // The dialog works on a copy, so cancelling leaves the active tags as they were.
    QStringList tags = FTagsFiltered;
    const bool ok = SelectTags(TasksDB(), tags);
    if (!ok) return;
    tags.removeDuplicates();
    tags.sort();
    FTagsFiltered = tags;
    FCurCustTemplateID = 0;
    LoadItems(false, false, QString(), true);
}

// ---- The customized panel and saved views -----------------------------------------------

bool TTasksForm::ViewIsCustomized() {
    // FCurCustTemplateID has three ranges: above 0 it is the id of a saved view, 0 is the plain
    // view, and -1 marks filters set by hand. Just the first counts as customized by itself, so a
    // saved view without any filter still shows as one. An empty FFilters list does not count.
    return (FFilters && !FFilters->isEmpty()) || FHideCompleted || !FShowCategories.isEmpty() ||
           HidePrivateInModule[miCalendar] || FCurCustTemplateID > 0 || !FTagsFiltered.isEmpty();
}

void TTasksForm::UpdateCustomizedPnl() {
    if (!FView || !CustomizedPnl) return;
    const bool pinned = Settings::Options::CustomViewBarForced.Get() & CalendarModuleBit;
    // The pin button.
    if (TImageList* images = MainImageList(TMainImageList(0))) {
        const int image = pinned ? 39 : 30;
        if (image < int(images->Images().size())) CustomizedPinBtn->setIcon(images->Icon(image));
    }
    CustomizedPinBtn->setToolTip(GetLangStr(pinned ? 12024 : 12023));
    CustomizedPinBtn->setCheckable(true);
    CustomizedPinBtn->setChecked(pinned);
    // The saved view id follows the filters.
    const bool customized = ViewIsCustomized();
    // A saved view's id makes the window customized, so this line meets 0 or -1 and turns a
    // left-over -1 back into 0. In the other direction, filters set by hand move 0 to -1.
    if (!customized) FCurCustTemplateID = 0;
    else if (FCurCustTemplateID == 0) FCurCustTemplateID = -1;
    // Shown while customized or pinned, unless the user closed it for the module.
    const bool keep = !CustomizedPnl->isHidden() && FPreventCustomizedHide;
    // The module's hide bit wins over both the pin and active filters. The one exception is a
    // panel already on screen while FPreventCustomizedHide is set.
    const bool show = keep || (!(Settings::Options::HideCustomViewBar.Get() & CalendarModuleBit) &&
                               (pinned || customized));
    CustomizedPnl->setVisible(show);
    // One link per active filter.
    QString parts;
    // The link target is the word that CustomizedLblURLClick compares, so the two lists of names
    // must agree. Each part starts with a comma, and mid(1) below takes off the first one. The
    // captions are escaped because the label reads markup.
    const auto part = [&](const char* Target, int Text) {
        parts += QStringLiteral(", <a href=\"%1\">%2</a>").arg(QLatin1String(Target), GetLangStr(Text).toHtmlEscaped());
    };
    if (FFilters && !FFilters->isEmpty()) part("filtered", 2010);
    if (!FShowCategories.isEmpty()) part("categories", 2005);
    if (!FTagsFiltered.isEmpty()) part("tags", 2034);
    if (HidePrivateInModule[miCalendar]) part("private", 2006);
    if (FHideCompleted) part("completed", 2007);
    CustomizedLbl->SetCaption(parts.isEmpty() ? GetLangStr(2004).toHtmlEscaped()
                                              : GetLangStr(2004).toHtmlEscaped() + QStringLiteral(": ") + parts.mid(1));
    // The saved views.
    const bool ignoring = FIgnoreChanges;
    // Clearing and refilling the box changes its current index, which calls ViewTemplatesCBChange.
    // Without this flag the refill would load a view by itself.
    FIgnoreChanges = true;
    // The destructor puts the flag back on each way out, also when loading the templates throws.
    // It restores the earlier value instead of false, so a caller that had already set the flag
    // keeps it set.
    struct TRestore {
        bool& Flag;
        bool Was;
        ~TRestore() { Flag = Was; }
    } restore{FIgnoreChanges, ignoring};
    if (!FCustomizedViewTemplates) FCustomizedViewTemplates = std::make_unique<TTemplateList>(TasksDB());
    FCustomizedViewTemplates->Load(ttTasksView);
    ViewTemplatesCB->clear();
    // The first entry is the plain view and carries 0; saved views follow with their ids, and -3
    // at the end opens the manager. If no id matches, as with -1, the first entry stays selected.
    ViewTemplatesCB->addItem(GetLangStr(1308), 0);
    ViewTemplatesCB->setCurrentIndex(0);
    for (qsizetype i = 0; i < FCustomizedViewTemplates->Count(); ++i) {
        TTemplate* t = FCustomizedViewTemplates->Get(i);
        ViewTemplatesCB->addItem(t->Name(), t->idTemplate());
        if (t->idTemplate() == FCurCustTemplateID) ViewTemplatesCB->setCurrentIndex(ViewTemplatesCB->count() - 1);
    }
    if (FCustomizedViewTemplates->Count() > 0) ViewTemplatesCB->addItem(GetLangStr(1309), -3);
}

// The column filter lines come first, then the named keys. Filter lines begin with a field number,
// so they do not clash with the keys, and ApplySavedViewText can pick the keys out and leave the
// rest as the filter. A new key has to be added to both methods. FView must be set.
QStringList TTasksForm::SavedViewText() {
    QStringList text;
    if (FFilters) text = *FFilters;
    const auto flag = [](bool V) { return V ? QStringLiteral("1") : QStringLiteral("0"); };
    text << QStringLiteral("HideCompleted=") + flag(FHideCompleted);
    text << QStringLiteral("HidePrivate=") + flag(HidePrivateInModule[miCalendar]);
    text << QStringLiteral("ShowCategories=") + FiltersCommaText(FShowCategories);
    text << QStringLiteral("Tags=") + FiltersCommaText(FTagsFiltered);
    text << QStringLiteral("SortFields=") + FView->SortFields().join(u',');
    // Without an event list the key is written with an empty value, which ApplySavedViewText takes
    // as "keep the present columns".
    const QString fields = EventList ? ColumnWidthsToText(EventList->Tree()->header(), *FView) : QString();
    text << QStringLiteral("Fields=") + fields;
    text << QStringLiteral("InGroups=") + flag(Settings::Tasks::InGroups.Get());
    return text;
}

// Takes the known keys out of Text, so what is left for the caller is the column filter. With
// 202=High, HideCompleted=1 and Tags=home, the method sets the flag and the tag and leaves
// 202=High. The view is changed in memory; the caller stores it and reloads.
void TTasksForm::ApplySavedViewText(QStringList& Text) {
    bool found = false;
    FHideCompleted = ViewKeyInt(TakeViewKey(Text, QStringLiteral("HideCompleted"), found), 0) != 0;
    HidePrivateInModule[miCalendar] = ViewKeyInt(TakeViewKey(Text, QStringLiteral("HidePrivate"), found), 0) != 0;
    // The value is not used, but the line has to leave the text: anything that remains is taken
    // for column filter lines and would switch the filter on.
    TakeViewKey(Text, QStringLiteral("HideCategories"), found);
    const QString categories = TakeViewKey(Text, QStringLiteral("ShowCategories"), found);
    FView->SetShowCategories(NumberEntries(SplitCommaList(categories)));
    FShowCategories = FView->ShowCategories();
    QStringList tags = SplitCommaList(TakeViewKey(Text, QStringLiteral("Tags"), found));
    // An empty entry is no tag and would otherwise count as an active tag filter.
    tags.removeAll(QString());
    tags.removeDuplicates();
    tags.sort();
    FTagsFiltered = tags;
    const QString sort = TakeViewKey(Text, QStringLiteral("SortFields"), found);
    // A view without this key keeps the current sort order, while a key with an empty value clears
    // it.
    if (found) FView->SetSortFields(NumberEntries(sort.split(u',', Qt::SkipEmptyParts)));
    const QString fields = TakeViewKey(Text, QStringLiteral("Fields"), found);
    if (found && !fields.trimmed().isEmpty()) {
        // A text the field list cannot read keeps the current columns.
        try {
            FView->Fields().LoadFromStr(fields);
        } catch (const std::exception& E) {
            AddLog(QStringLiteral("A saved view's columns were not read: %1").arg(QString::fromUtf8(E.what())));
        }
    }
    // Unlike the two hide flags, a missing key here means on.
    Settings::Tasks::InGroups.Set(ViewKeyInt(TakeViewKey(Text, QStringLiteral("InGroups"), found), 1) != 0);
}

void TTasksForm::CustomizedSaveMIClick() {
    if (!FView) return;
    if (!FCustomizedViewTemplates) FCustomizedViewTemplates = std::make_unique<TTemplateList>(TasksDB());
    const qint64 id = StoreNamedView(this, *FCustomizedViewTemplates, ttTasksView, SavedViewText(), nullptr);
    // No view was stored, so the current id and the panel stay as they are.
    if (id == 0) return;
    FCurCustTemplateID = id;
    UpdateCustomizedPnl();
}

void TTasksForm::ViewTemplatesCBChange(int Index) {
    // The box reports index changes made by code too, and an index of -1 when it is emptied;
    // neither is a choice of the user.
    if (FIgnoreChanges || Index < 0 || !ViewTemplatesCB || !FView) return;
    const qint64 object = ViewTemplatesCB->itemData(Index).toLongLong();
    if (object == -3) {
        // The manager may have changed the list, and the box now stands on its own "manage" entry.
        // Updating the panel refills the box and selects the current view again. The flag keeps
        // the panel on screen meanwhile, even if nothing is customized any more.
        ManageTemplates(this, ttTasksView);
        FPreventCustomizedHide = true;
        UpdateCustomizedPnl();
        FPreventCustomizedHide = false;
        return;
    }
    if (Index == 0) {
        // The plain view: the columns kept before the first saved view.
        FView->SetPersistentWidths(nullptr);
        // Parent -1 is the place where the columns were put aside before the first saved view.
        // They are loaded from there, the parent goes back to 0, and storing then makes them the
        // view's own columns. Storing before the switch back would write to the put-aside copy
        // instead.
        FView->SetidParent(-1);
        FView->Fields().Load();
        FView->SetidParent(0);
        FView->Fields().Store();
        FHideCompleted = false;
        FView->SetShowCategories({});
        FShowCategories.clear();
        FTagsFiltered.clear();
        HidePrivateInModule[miCalendar] = false;
        FCurCustTemplateID = 0;
        LoadItems(false, true, QString(), true);
        return;
    }
    if (!FCustomizedViewTemplates) return;
    TTemplate* t = FCustomizedViewTemplates->FindTemplate(qint32(object));
    if (!t) return;
    // The columns before the first saved view, for the first entry.
    if (FCurCustTemplateID <= 0) {
        if (EventList && FTasksViewMode == 4) SaveColumnsToView(EventList->Tree()->header(), *FView);
        FView->SetidParent(-1);
        FView->Fields().Store();
        FView->SetidParent(0);
    }
    FCurCustTemplateID = t->idTemplate();
    QStringList text = t->Text();
    ApplySavedViewText(text);
    FView->Store();
    // Whatever ApplySavedViewText did not take is the saved view's column filter. It becomes the
    // new filter and is also stored under the "_" name, because ReloadColumnFilters reads it from
    // there; with nothing left, the filter is switched off and its template removed.
    const QString rest = text.join(u'\n').trimmed();
    if (!rest.isEmpty()) {
        FFilters = std::make_unique<QStringList>(rest.split(u'\n'));
        if (!FSavedFilters) FSavedFilters = std::make_unique<TTemplateList>(TasksDB());
        FSavedFilters->Load(ttTasksFilter);
        if (TTemplate* f = FSavedFilters->FindTemplate(TasksFilterTemplateName, true)) {
            f->SetTemplateType(ttTasksFilter);
            f->SetText(*FFilters);
            f->Store(false);
        }
    } else {
        FFilters.reset();
        DeleteSavedFilters();
    }
    if (EventList) EventList->Tree()->header()->viewport()->update();
    LoadItems(false, true, QString(), true);
    SaveData();
    SendAnaliticsEvent(QStringLiteral("Calendar"), QStringLiteral("CustomizedViewLoad"));
}

void TTasksForm::CustomizedLblURLClick(const QString& URL) {
    // Categories and tags share one menu entry, so the target is kept for CustomizedClearMIClick
    // to tell them apart. The other targets have an entry of their own, and one entry is visible
    // at a time.
    FCustomizedTarget = URL;
    CustomizedClearMI->setVisible(URL == u"categories" || URL == u"tags");
    CustomizedShowMI->setVisible(URL == u"private");
    CustomizedShowComplMI->setVisible(URL == u"completed");
    CustomizedClearFilterMI->setVisible(URL == u"filtered");
    CustomizedPM->popup(QCursor::pos());
}

void TTasksForm::CustomizedClearMIClick() {
    if (FCustomizedTarget == u"tags") {
        FTagsFiltered.clear();
    } else {
        FView->SetShowCategories({});
        FShowCategories.clear();
        // The category choice is part of the view and is stored with it; the tag filter in the
        // other branch is a field of the form.
        FView->Store();
    }
    LoadItems(false, false, QString(), true);
}

void TTasksForm::CustomizedClearFilterMIClick() {
    // FFilters is not touched here: its lines go when ReloadColumnFilters finds no template, and
    // the filter itself stays switched on.
    DeleteSavedFilters();
    LoadItems(false, false, QString(), true);
}

void TTasksForm::CustHideBtnClick() {
    // Closing the panel also unpins it. Both lines change the calendar's bit and keep those of the
    // other modules: with a module bit of 4, a value of 6 becomes 2 when it is cleared.
    Settings::Options::HideCustomViewBar.Set(Settings::Options::HideCustomViewBar.Get() | CalendarModuleBit);
    Settings::Options::CustomViewBarForced.Set(Settings::Options::CustomViewBarForced.Get() & ~CalendarModuleBit);
    CustomizedPnl->hide();
}

void TTasksForm::CustomizedPinBtnClick() {
    // The exclusive or flips the calendar's bit alone; the panel is then shown or hidden by the
    // new value.
    Settings::Options::CustomViewBarForced.Set(Settings::Options::CustomViewBarForced.Get() ^ CalendarModuleBit);
    UpdateCustomizedPnl();
}

// ---- Tags of the selection and the focused item -----------------------------------------

void TTasksForm::AddTag(const QString& TagName) {
    // Works on the whole selection, though a focused item is required as well. The change is made
    // through the module list and stored once, then the list is loaded again, since the new tag
    // may change what passes the tag filter.
    if (!FocusedEvent() || TagName.isEmpty()) return;
    NotesMemExit();
    const QString ids = GetSelection(true);
    if (ids.isEmpty()) return;
    Tasks().AddTag(TagName, ids);
    Tasks().Store(false, false);
    LoadItems(true, false, QString(), true);
}

void TTasksForm::SelectTagsBtnClick() {
    TBaseTask* item = FocusedEvent();
    if (!item) return;
    if (CallEditItemTags(this, QCursor::pos(), *item, true)) LoadItems(true, false, QString(), true);
}

void TTasksForm::AddTagToFocused(const QString& Tag) {
    TBaseTask* item = FocusedEvent();
    // Read-only items are turned away before anything changes. The method deals with the focused
    // item alone and repaints the tag frame, the list and the planner instead of loading the items
    // again.
    if (!item || Tag.isEmpty() || item->GetReadOnly()) return;
    NotesMemExit();
    item->AddTag(Tag);
    item->Store(false);
    if (TagsFrameNew) TagsFrameNew->UpdateTags(item, item->GetReadOnly(), PreviewPnl, false);
    if (EventList) EventList->Tree()->viewport()->update();
    if (FActivePlanner) ActivePlannerWidget()->update();
}

// ---- Due-date groups ---------------------------------------------------------------------

void TTasksForm::InGroupsExecute() {
    Settings::Tasks::InGroups.Set(!Settings::Tasks::InGroups.Get());
    InGroupsUpdate();
    LoadItems(true, true, QString(), true);
}

void TTasksForm::InGroupsUpdate() {
    if (InGroupsAct) InGroupsAct->setChecked(Settings::Tasks::InGroups.Get());
}

bool TTasksForm::IsGroupCollapsed(int Group) const {
    // One bit for each group: a value of 5 is binary 101, so groups 0 and 2 are collapsed. The
    // limit of 31 keeps the shift inside a 32-bit integer and off its sign bit.
    return Group >= 0 && Group < 31 && ((Settings::Tasks::CollapsedSections.Get() >> Group) & 1);
}

void TTasksForm::SetGroupCollapsed(int Group, bool Collapsed) {
    if (Group < 0 || Group > 9) return;
    // An existing list takes the change itself; the setting is written directly just when there is
    // none. From 5, collapsing group 1 gives 7, and expanding group 0 after that gives 6.
    if (EventList) EventList->SetGroupCollapsed(Group, Collapsed);
    else {
        int bits = Settings::Tasks::CollapsedSections.Get();
        bits = Collapsed ? bits | (1 << Group) : bits & ~(1 << Group);
        Settings::Tasks::CollapsedSections.Set(bits);
    }
}

// ---- The controls -------------------------------------------------------------------------

void TTasksForm::CreateFilterControls() {
    TDB& db = TasksDB();
    // The saved column filter: when one exists the filter starts switched on.
    FSavedFilters = std::make_unique<TTemplateList>(db);
    // A failed read is logged and the window still gets its controls.
    try {
        FSavedFilters->Load(ttTasksFilter);
        if (FSavedFilters->Count() > 0) {
            // The list has to exist before the reload, which returns early while FFilters is null.
            FFilters = std::make_unique<QStringList>();
            ReloadColumnFilters();
        }
    } catch (const std::exception& E) {
        AddLog(QStringLiteral("The column filters were not read: %1").arg(QString::fromUtf8(E.what())));
    }
    if (EventList) {
        // Three answers for the header: -1 while column filtering is off, 0 when this column has
        // no line, 1 when it has one. The "=" belongs to the prefix so that field 20 does not
        // match a line such as "201=".
        EventList->ColumnFilterState = [this](qint32 idField) {
            if (!FFilters) return -1;
            const QString prefix = QString::number(idField) + u'=';
            for (const QString& line : *FFilters)
                if (line.startsWith(prefix)) return 1;
            return 0;
        };
        EventList->OpenColumnFilter = [this](qint32 idField) { OpenColumnFilter(idField); };
    }

    // The actions of the View menu.
    connect(HideComplAct, &QAction::triggered, this, [this] { HideComplExecute(); });
    FilterAct = TaskViewMI->addAction(GetLangStr(6266));
    FilterAct->setObjectName(QStringLiteral("FilterAct"));
    FilterAct->setCheckable(true);
    SetTag(FilterAct, -6266);
    connect(FilterAct, &QAction::triggered, this, [this] { FilterExecute(); });
    InGroupsAct = TaskViewMI->addAction(GetLangStr(6262));
    InGroupsAct->setObjectName(QStringLiteral("InGroupsAct"));
    InGroupsAct->setCheckable(true);
    SetTag(InGroupsAct, -6262);
    connect(InGroupsAct, &QAction::triggered, this, [this] { InGroupsExecute(); });
    // FHideCompleted and FFilters also change without these actions, for example when a saved view
    // is loaded, so the check marks are brought up to date each time the menu opens.
    connect(TaskViewMI, &QMenu::aboutToShow, this, [this] {
        HideComplUpdate();
        FilterUpdate();
        InGroupsUpdate();
    });

    // Both filter menus: the period items, completed, the column filters, tags, clear.
    for (QMenu* m : {FilterTBSMI ? FilterTBSMI->menu() : nullptr, FilterMenuBarSMI}) {
        if (!m) continue;
        m->addSeparator();
        QAction* duration = m->addAction(GetLangStrItem(990, 1));
        duration->setObjectName(QStringLiteral("DurationMI"));
        duration->setCheckable(true);
        connect(duration, &QAction::triggered, this, [this] { DurationTBMIClick(); });
        QAction* range = m->addAction(GetLangStrItem(990, 2));
        range->setObjectName(QStringLiteral("DateRangeMI"));
        range->setCheckable(true);
        connect(range, &QAction::triggered, this, [this] { DateRangeMIClick(); });
        m->addSeparator();
        QAction* completed = m->addAction(GetLangStr(14120));
        completed->setObjectName(QStringLiteral("ShowComplMI"));
        completed->setCheckable(true);
        connect(completed, &QAction::triggered, this, [this] { HideComplExecute(); });
        // The same action object sits in both menus and in the View menu, so its check mark and
        // enabled state are shared.
        m->addAction(FilterAct);
        QMenu* tags = m->addMenu(GetLangStr(225));
        tags->setObjectName(m == FilterMenuBarSMI ? QStringLiteral("TagsMBSMI") : QStringLiteral("TagsTBSMI"));
        connect(tags->addAction(GetLangStr(1939)), &QAction::triggered, this, [this] { ShowTagSelTBMIClick(); });
        tags->addSeparator();
        tags->addSeparator();
        connect(tags->addAction(GetLangStr(1934)), &QAction::triggered, this, [this] { UnselectTagsTBMIClick(); });
        connect(tags, &QMenu::aboutToShow, this, [this, tags] { TagsTBSMIPopup(tags); });
        m->addSeparator();
        QAction* clear = m->addAction(GetLangStr(1162));
        clear->setObjectName(QStringLiteral("ClearFilterMI"));
        connect(clear, &QAction::triggered, this, [this] { ClearFilterTBMIClick(); });
        connect(m, &QMenu::aboutToShow, this, [this, m] { FilterSMIPopup(m); });
    }

    // The customized panel, directly under the top of the window.
    CustomizedPnl = new QWidget(this);
    CustomizedPnl->setObjectName(QStringLiteral("CustomizedPnl"));
    auto* row = new QHBoxLayout(CustomizedPnl);
    row->setContentsMargins(4, 1, 4, 1);
    CustomizedLbl = new TTagText(CustomizedPnl);
    CustomizedLbl->setObjectName(QStringLiteral("CustomizedLbl"));
    CustomizedLbl->OnURLClick = [this](TTagText*, const QString& URL) { CustomizedLblURLClick(URL); };
    row->addWidget(CustomizedLbl, 1);
    ViewTemplatesCB = new QComboBox(CustomizedPnl);
    ViewTemplatesCB->setObjectName(QStringLiteral("ViewTemplatesCB"));
    // The signal comes for changes by code as well as by the user; FIgnoreChanges holds it back
    // while the box is refilled.
    connect(ViewTemplatesCB, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int Index) { ViewTemplatesCBChange(Index); });
    row->addWidget(ViewTemplatesCB);
    const auto button = [this, row](const char* Name, int Hint) {
        auto* b = new QToolButton(CustomizedPnl);
        b->setObjectName(QString::fromLatin1(Name));
        b->setAutoRaise(true);
        b->setToolTip(GetLangStr(Hint));
        row->addWidget(b);
        return b;
    };
    CustomizedSaveBtn = button("CustomizedSaveBtn", 1300);
    CustomizedSaveBtn->setText(GetLangStr(1300));
    connect(CustomizedSaveBtn, &QToolButton::clicked, this, [this] { CustomizedSaveMIClick(); });
    CustomizedPinBtn = button("CustomizedPinBtn", 2023);
    connect(CustomizedPinBtn, &QToolButton::clicked, this, [this] { CustomizedPinBtnClick(); });
    CustHideBtn = button("CustHideBtn", 2022);
    CustHideBtn->setText(QStringLiteral("×"));
    connect(CustHideBtn, &QToolButton::clicked, this, [this] { CustHideBtnClick(); });
    // Hidden until UpdateCustomizedPnl decides otherwise.
    CustomizedPnl->hide();
    // Takes the top place if the window is laid out by a box layout; with another kind of layout
    // the panel is not inserted.
    if (auto* root = qobject_cast<QBoxLayout*>(layout())) root->insertWidget(0, CustomizedPnl);

    CustomizedPM = new QMenu(this);
    CustomizedPM->setObjectName(QStringLiteral("CustomizedPM"));
    // Both clear entries show one text and both show entries another, but each has its own
    // handler. CustomizedLblURLClick picks the one that fits the clicked link.
    CustomizedClearMI = CustomizedPM->addAction(GetLangStr(17));
    connect(CustomizedClearMI, &QAction::triggered, this, [this] { CustomizedClearMIClick(); });
    CustomizedShowMI = CustomizedPM->addAction(GetLangStr(64));
    connect(CustomizedShowMI, &QAction::triggered, this, [this] {
        HidePrivateInModule[miCalendar] = false;
        LoadItems(false, false, QString(), true);
    });
    CustomizedShowComplMI = CustomizedPM->addAction(GetLangStr(64));
    connect(CustomizedShowComplMI, &QAction::triggered, this, [this] {
        // HideComplExecute toggles, so without this test a call with completed items already shown
        // would hide them.
        if (FHideCompleted) HideComplExecute();
    });
    CustomizedClearFilterMI = CustomizedPM->addAction(GetLangStr(17));
    connect(CustomizedClearFilterMI, &QAction::triggered, this, [this] { CustomizedClearFilterMIClick(); });

    CreateFindControls();
}
