// Saved queries of the global search window: the query record (key=value
// lines), saving the query on screen under a name and rebuilding the window
// from a saved one.

#include "modules/search/GlobalSearchQuery.h"
#include "modules/search/GlobalSearchFrm.h"
#include "modules/search/LoadQryDlg.h"

#include "core/db/schema/Database.h"
#include "core/items/Category.h"
#include "core/items/ContactField.h"
#include "core/items/Template.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/forms/InputTextDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <climits>

// --- The record -------------------------------------------------------------------

void AddQueryLine(QStringList& Lines, const QString& Key, const QString& Value) {
    // An empty value leaves no line at all, so on loading a cleared field and a missing key look
    // the same: QueryValue gives an empty string for both.
    if (Value.isEmpty()) return;
    // A line break inside a value would end its line and start a key of its own.
    QString OneLine = Value;
    // Each break character becomes its own space, so a CR LF pair turns into two spaces and the
    // original breaks are not restored on loading.
    OneLine.replace(u'\r', u' ').replace(u'\n', u' ');
    Lines << Key + u'=' + OneLine;
}

// The line is split at its first equals sign, so a value may contain more of them: "SearchFor=a=b"
// gives "a=b". When a key occurs twice the first line wins, and lines without an equals sign are
// passed over.
QString QueryValue(const QStringList& Lines, const QString& Key) {
    for (const QString& Line : Lines) {
        const qsizetype Eq = Line.indexOf(u'=');
        if (Eq < 0) continue;
        if (QStringView(Line).left(Eq).compare(Key, Qt::CaseInsensitive) == 0) return Line.mid(Eq + 1);
    }
    return {};
}

// A stored 0, a missing key, text and a number too large for int all come back as 0. Callers that
// must tell these apart read the text with QueryValue first, as ApplyQueryRecord does for
// TimeField and the Tag lines.
int QueryNumber(const QStringList& Lines, const QString& Key) {
    bool Ok = false;
    const int N = QueryValue(Lines, Key).trimmed().toInt(&Ok);
    return Ok ? N : 0;
}

// Fifteen significant digits keep the time of day: a day number of five digits leaves ten decimals
// for the fraction. Noon on day 45000 is written as 45000.5.
QString QueryDateTimeText(TDateTime Value) {
    // The saved queries are shared by every user of a database: always a full stop.
    return QString::number(Value.Value(), 'g', 15);
}

// Both "45000.5" and "45000,5" give 45000.5. Text with a thousands separator, such as "45.000,5",
// ends up with two full stops, cannot be read and gives 0.
TDateTime QueryDateTime(const QString& Text) {
    QString T = Text.trimmed();
    T.replace(u',', u'.');
    bool Ok = false;
    const double V = QLocale::c().toDouble(T, &Ok);
    return TDateTime(Ok ? V : 0.0);
}

// QueryRecord and ApplyQueryRecord both choose the form of a value by this answer, so moving an id
// to another table changes how records already stored are read. A field moved from Texts to
// Positions, for example, would have its stored words read as position 0. An id found nowhere
// gives qvNone, and then only the field and its operator are kept.
TQueryValueKind QueryValueKind(int FieldID) {
    static const int Texts[] = {1,   2,   3,   80,  90,  92,  95,  200,  206,  209,  211, 218, 299, 300,
                                306, 309, 311, 313, 318, 319, 320, 398,  399,  500,  506, 509, 510, 598,
                                599, 600, 601, 602, 603, 605, 606, 699,  700,  702,  704, 705, 706, 713,
                                750, 751, 790, 798, 799, 890, 895, 1002, 1006, 1007, 1010};
    static const int Positions[] = {98, 202, 207, 210, 216, 217, 281, 282, 302, 307, 310, 316, 317, 701, 703};
    static const int Dates[] = {204, 205, 304, 305, 707, 1003, 1008};
    const auto in = [FieldID](const auto& L) {
        return std::find(std::begin(L), std::end(L), FieldID) != std::end(L);
    };
    // The limit itself is not a custom field: 10001 gives qvCustom, while 10000 runs through the
    // tables and ends as qvNone.
    if (FieldID > 10000) return qvCustom;
    if (in(Texts)) return qvText;
    if (in(Positions)) return qvPosition;
    if (FieldID == 203 || FieldID == 303 || FieldID == 714) return qvCategory;
    if (in(Dates)) return qvDate;
    if (FieldID == 709) return qvNumber;
    if (FieldID == 711) return qvAccount;
    return qvNone;
}

namespace {

// Only direct children are looked at, so a control nested deeper inside the row is not found. A
// null row gives null, and callers test the result before using it.
QWidget* Child(const QFrame* Row, const char* Name) {
    return Row ? Row->findChild<QWidget*>(QLatin1String(Name), Qt::FindDirectChildrenOnly) : nullptr;
}

QString Flag(bool On) {
    return On ? QStringLiteral("1") : QStringLiteral("0");
}

// A null widget or another kind of control gives an empty string, which AddQueryLine then leaves
// out of the record.
QString ControlText(QWidget* W) {
    if (auto* E = qobject_cast<QLineEdit*>(W)) return E->text();
    if (auto* C = qobject_cast<QComboBox*>(W)) return C->currentText();
    return {};
}

// The custom field's type of a row or entry; -1 for fields without a
// contact field definition.
int CustomType(const QVariant& V) {
    // An unset property is an invalid QVariant, and toInt() would turn it into 0, which could pass
    // for a type number; -1 keeps the two apart.
    return V.isValid() ? V.toInt() : -1;
}

// "SearchIn" keeps positions 3 and 4 exchanged.
int SearchInCode(int Position) {
    // The exchange is its own inverse, so saving and loading share this function: position 3 is
    // written as 4, and a stored 4 is read back as position 3.
    return Position == 3 ? 4 : Position == 4 ? 3 : Position;
}

// Throws instead of returning null, so LoadTemplates can dereference the result at once.
TDatabase* QueryDB() {
    TDatabase* DB = MainDatabase();
    if (!DB) throw std::runtime_error("no database is open");
    return DB;
}

} // namespace

// --- Saving -----------------------------------------------------------------------

QStringList TGlobalSearchFrm::QueryRecord() {
    // Only reads the controls. Every key written here is looked up by the same name in
    // ApplyQueryRecord, so a renamed key has to change in both and would no longer be found in
    // records already stored.
    QStringList L;
    const int Page = SearchPC->currentIndex();
    AddQueryLine(L, QStringLiteral("Modules"), QString::number(SelectedModule()));
    AddQueryLine(L, QStringLiteral("InclDeleted"), Flag(InclDeletedCB->isChecked()));
    AddQueryLine(L, QStringLiteral("InclPrivate"), Flag(InclPrivateCB->isChecked()));
    AddQueryLine(L, QStringLiteral("MatchWord"), Flag(MatchWordCB->isChecked()));
    AddQueryLine(L, QStringLiteral("MatchCase"), Flag(MatchCaseCB->isChecked()));
    AddQueryLine(L, QStringLiteral("SearchPage"), QString::number(Page));
    // These three lines are written only while the box is ticked; the loader takes the presence of
    // TimeField as the tick itself.
    if (TimeCB->isChecked()) {
        AddQueryLine(L, QStringLiteral("TimeField"), QString::number(TimeFieldCB->currentIndex()));
        AddQueryLine(L, QStringLiteral("TFDateFrom"),
                     QueryDateTimeText(TDateTime::FromQDate(FromDTP->date())));
        AddQueryLine(L, QStringLiteral("TFDateTo"), QueryDateTimeText(TDateTime::FromQDate(ToDTP->date())));
    }
    // Page 1 holds the condition rows. The other pages need only the text and the place to search,
    // and page 2 the replacement as well, so they finish here and no row is written.
    if (Page != 1) {
        AddQueryLine(L, QStringLiteral("SearchFor"), SearchForCB->currentText());
        AddQueryLine(L, QStringLiteral("SearchIn"),
                     QString::number(SearchInCode(SearchInCB->currentIndex())));
        if (Page == 2) AddQueryLine(L, QStringLiteral("ReplaceTo"), ReplaceToCB->currentText());
        return L;
    }
    AddQueryLine(L, QStringLiteral("MatchAll"), Flag(MatchAllRB->isChecked()));
    // Rows are numbered from 0 without a gap, because the loader stops at the first missing Tag. A
    // row whose field is 0 still writes "0", which is not empty, and so keeps the sequence whole.
    for (size_t i = 0; i < FRows.size(); ++i) {
        const QFrame* Row = FRows[i];
        const QString N = QString::number(i);
        const int Field = RowField(Row);
        AddQueryLine(L, QStringLiteral("Tag") + N, QString::number(Field));
        if (auto* Cond = qobject_cast<QComboBox*>(Child(Row, "Cond")))
            AddQueryLine(L, QStringLiteral("Cond") + N, QString::number(Cond->currentIndex()));
        QWidget* Value = Child(Row, "CondValue");
        // A row without a value control keeps just its Tag and Cond lines.
        if (!Value) continue;
        const QString Key = QStringLiteral("CondValue") + N;
        auto* Combo = qobject_cast<QComboBox*>(Value);
        switch (QueryValueKind(Field)) {
        case qvNone:
            break;
        case qvText:
            AddQueryLine(L, Key, ControlText(Value));
            break;
        case qvPosition:
            if (Combo) AddQueryLine(L, Key, QString::number(Combo->currentIndex()));
            break;
        case qvCategory:
            if (Combo) {
                // The category is kept by its id and not by its position, so the query still finds
                // it when the list is ordered differently. An entry without a category object is
                // written as 0.
                auto* Cat = Combo->currentData(ComboObjectRole).value<TCategory*>();
                AddQueryLine(L, Key, QString::number(Cat ? Cat->idCategory() : 0));
            }
            break;
        case qvDate:
            if (auto* D = qobject_cast<QDateEdit*>(Value))
                AddQueryLine(L, Key, QueryDateTimeText(TDateTime::FromQDate(D->date())));
            break;
        case qvNumber:
            if (auto* S = qobject_cast<QSpinBox*>(Value)) AddQueryLine(L, Key, QString::number(S->value()));
            break;
        case qvAccount:
            // The number stored in the entry's data is written, not the position. Without a
            // selection there is no line.
            if (Combo && Combo->currentIndex() >= 0)
                AddQueryLine(L, Key, QString::number(Combo->currentData().toLongLong()));
            break;
        case qvCustom:
            // The type is read from the row's property here, while loading takes it from the menu
            // entry's property of the same name; both have to carry it.
            switch (CustomType(Row->property("FieldType"))) {
            case ftDate:
                if (auto* D = qobject_cast<QDateEdit*>(Value))
                    AddQueryLine(L, Key, QueryDateTimeText(TDateTime::FromQDate(D->date())));
                break;
            case ftComboBox:
                AddQueryLine(L, Key, ControlText(Value));
                break;
            case ftYesNo:
            case ftCheckBox:
                if (Combo) AddQueryLine(L, Key, QString::number(Combo->currentIndex()));
                break;
            case ftCheckList:
                break;
            default:
                AddQueryLine(L, Key, ControlText(Value));
                break;
            }
            break;
        }
    }
    return L;
}

void TGlobalSearchFrm::LoadTemplates() {
    // The list is created once and then kept, but its contents are read again on every call, so a
    // name or id is checked against what is stored now.
    if (!FTemplates) FTemplates = std::make_unique<TTemplateList>(*QueryDB());
    FTemplates->Clear();
    FTemplates->Load(ttSearch);
}

void TGlobalSearchFrm::SaveQryBtnClick() {
    LoadTemplates();
    QString Name;
    // Proposes the lowest free number: with 1 and 3 taken the name ends in 2.
    for (int n = 1;; ++n) {
        Name = GetLangStr(1982) + u' ' + QString::number(n);
        if (FTemplates->IndexOfTemplate(Name) < 0) break;
    }
    // Leaves by return when the prompt is cancelled or the name is empty, and by break when the
    // name is free or overwriting is confirmed. Any other answer asks for a name again.
    for (;;) {
        if (!InputText(this, GetLangStr(8550), GetLangStr(8551), Name) || Name.isEmpty()) return;
        if (FTemplates->IndexOfTemplate(Name) < 0) break;
        if (ShowMessageBoxOwned(this, GetLangStr(8547), GetLangStr(82), MB_ICONQUESTION | MB_YESNO) == IDYES)
            break;
    }
    // The result is used without a test, so this call has to yield a record for a new name as well
    // as for an existing one. In an overwrite the text of the existing record is replaced.
    TTemplate* T = FTemplates->FindTemplate(Name, true);
    T->SetTemplateType(ttSearch);
    T->SetText(QueryRecord());
    T->SetDefault(false);
    T->Store(false);
    UpdateLoadQryBtn();
}

// --- Loading ----------------------------------------------------------------------

QAction* TGlobalSearchFrm::FindFieldMenuItem(int GroupNumber) const {
    // Searches the direct entries of visible submenus only. A saved field whose submenu is hidden
    // gives null, and ApplyQueryRecord then leaves its row out.
    for (QAction* Sub : FieldsPM->actions()) {
        QMenu* M = Sub->menu();
        if (!M || !Sub->isVisible()) continue;
        for (QAction* A : M->actions())
            if (!A->menu() && A->data().isValid() && A->data().toInt() == GroupNumber) return A;
    }
    return nullptr;
}

void TGlobalSearchFrm::LoadQryBtnClick() {
    const qint32 ID = ShowLoadQueryDialog(this);
    UpdateLoadQryBtn();
    if (ID < 0) return;
    // Asked only when the window already holds a query, and before ResetQuery, so that declining
    // leaves the window's query as it is.
    if (HasQuery() &&
        ShowMessageBoxOwned(this, GetLangStr(8525), GetLangStr(81), MB_ICONWARNING | MB_OKCANCEL) != IDOK)
        return;
    ResetQuery();
    LoadTemplates();
    const TTemplate* T = FTemplates->FindTemplate(ID);
    if (!T) return;
    ApplyQueryRecord(T->Text());
}

// Expects a window that has just been reset: the first condition row is reused and further rows
// are added, but none is removed here. Module, page and time range are set before the page's own
// values.
void TGlobalSearchFrm::ApplyQueryRecord(const QStringList& L) {
    const auto value = [&L](const QString& Key) { return QueryValue(L, Key); };
    const auto number = [&L](const QString& Key) { return QueryNumber(L, Key); };

    // The module by its number; the first entry when none has it.
    const QString Module = value(QStringLiteral("Modules"));
    int At = 0;
    for (int i = 0; i < ModulesCB->count(); ++i)
        if (QString::number(ModulesCB->itemData(i).toInt()) == Module) {
            At = i;
            break;
        }
    ModulesCB->setCurrentIndex(At);
    // Called directly because setting the index from code sends no change signal when the index
    // stays the same.
    ModulesCBChange();
    InclDeletedCB->setChecked(value(QStringLiteral("InclDeleted")) == u"1");
    InclPrivateCB->setChecked(value(QStringLiteral("InclPrivate")) == u"1");
    MatchWordCB->setChecked(value(QStringLiteral("MatchWord")) == u"1");
    MatchCaseCB->setChecked(value(QStringLiteral("MatchCase")) == u"1");

    // A page number beyond the last tab opens the last one, and a missing number reads as 0 and
    // opens the first.
    const int Page = std::clamp(number(QStringLiteral("SearchPage")), 0, SearchPC->count() - 1);
    {
        // With the tab's signal held back, SearchPCChange runs exactly once from here, whether or
        // not the page differs from the current one.
        const QSignalBlocker B(SearchPC);
        SearchPC->setCurrentIndex(Page);
    }
    SearchPCChange();

    const QString TimeField = value(QStringLiteral("TimeField"));
    // The text is tested and not the number, since "0" is a valid position in the field list.
    TimeCB->setChecked(!TimeField.isEmpty());
    TimeCBClick();
    if (TimeCB->isChecked()) {
        TimeFieldCB->setCurrentIndex(
            std::clamp(number(QStringLiteral("TimeField")), 0, TimeFieldCB->count() - 1));
        // Runs before the dates are set, so the saved dates have the last word over anything it
        // does to the pickers.
        TimeFieldCBChange();
        // Each picker keeps its rule: From never after To.
        FromDTP->setDate(QueryDateTime(value(QStringLiteral("TFDateFrom"))).ToQDate());
        ToDTP->setDate(QueryDateTime(value(QStringLiteral("TFDateTo"))).ToQDate());
    }

    if (Page != 1) {
        SearchForCB->setEditText(value(QStringLiteral("SearchFor")));
        const int Pos = SearchInCode(number(QStringLiteral("SearchIn")));
        SearchInCB->setCurrentIndex(Pos >= 0 && Pos < SearchInCB->count() ? Pos : 0);
        if (Page == 2) ReplaceToCB->setEditText(value(QStringLiteral("ReplaceTo")));
        return;
    }

    // Comes before the first FindFieldMenuItem call, whose result depends on which submenus are
    // visible.
    FieldsPMPopup();
    const bool All = value(QStringLiteral("MatchAll")) == u"1";
    MatchAllRB->setChecked(All);
    MatchAnyRB->setChecked(!All);
    QFrame* Last = nullptr;
    // The counter follows the numbers in the record, not the rows on screen. If Tag1 names a field
    // that is not found, Tag2 still gets Cond2 and CondValue2 but becomes the second row.
    for (int i = 0;; ++i) {
        const QString N = QString::number(i);
        const QString Tag = value(QStringLiteral("Tag") + N);
        if (Tag.isEmpty()) break;
        bool Ok = false;
        const int Field = Tag.trimmed().toInt(&Ok);
        QAction* Entry = Ok && Field != 0 ? FindFieldMenuItem(Field) : nullptr;
        if (!Entry) continue;
        if (Last)
            if (QWidget* Add = Child(Last, "AddCondBtn")) Add->setEnabled(false);
        // The first usable condition takes the row already there; later ones, or the first when no
        // row exists, get a new row at the end.
        QFrame* Row = Last || FRows.empty() ? InsertConditionRow(INT_MAX) : FRows.front();
        // The menu handler receives only the entry, so the row it works on must be set here first.
        // The row's controls are looked up after it has run.
        FActivePanel = Row;
        Row->setProperty("Tag", Field);
        FieldsMIClick(Entry);
        Last = Row;
        if (auto* Cond = qobject_cast<QComboBox*>(Child(Row, "Cond"))) {
            const int Op = number(QStringLiteral("Cond") + N);
            Cond->setCurrentIndex(Op >= 0 && Op < Cond->count() ? Op : 0);
        }
        QWidget* Value = Child(Row, "CondValue");
        if (!Value) continue;
        const QString Text = value(QStringLiteral("CondValue") + N);
        const int Number = number(QStringLiteral("CondValue") + N);
        auto* Combo = qobject_cast<QComboBox*>(Value);
        const auto setText = [&] {
            if (auto* E = qobject_cast<QLineEdit*>(Value))
                E->setText(Text);
            else if (Combo && Combo->isEditable())
                Combo->setEditText(Text);
        };
        const auto setPosition = [&] {
            // A position outside the list clears the selection, unlike an operator out of range,
            // which falls back to entry 0. A missing line reads as 0 and selects the first entry.
            if (Combo) Combo->setCurrentIndex(Number >= 0 && Number < Combo->count() ? Number : -1);
        };
        const auto setDate = [&] {
            if (auto* D = qobject_cast<QDateEdit*>(Value)) D->setDate(QueryDateTime(Text).ToQDate());
        };
        switch (QueryValueKind(Field)) {
        case qvNone:
            break;
        case qvText:
            setText();
            break;
        case qvPosition:
            setPosition();
            break;
        case qvCategory:
            if (Combo) {
                // A deleted category gives the entry without a category.
                int Pos = 0;
                // Starts at 1 because entry 0 stands for no category; a stored 0 therefore stays
                // on it.
                for (int c = 1; c < Combo->count(); ++c) {
                    auto* Cat = Combo->itemData(c, ComboObjectRole).value<TCategory*>();
                    if (Cat && Number != 0 && Cat->idCategory() == Number) {
                        Pos = c;
                        break;
                    }
                }
                Combo->setCurrentIndex(Pos);
            }
            break;
        case qvDate:
            setDate();
            break;
        case qvNumber:
            if (auto* S = qobject_cast<QSpinBox*>(Value)) S->setValue(Number);
            break;
        case qvAccount:
            // findData gives -1 for an entry that is no longer listed, and max turns that into the
            // first entry.
            if (Combo) Combo->setCurrentIndex(std::max(0, Combo->findData(Text.trimmed().toLongLong())));
            break;
        case qvCustom:
            switch (CustomType(Entry->property("FieldType"))) {
            case ftDate:
                setDate();
                break;
            case ftComboBox:
                // The match is exact and case-sensitive; a text no longer among the choices gives
                // -1 and leaves the box without a selection.
                if (Combo)
                    Combo->setCurrentIndex(Combo->findText(Text, Qt::MatchExactly | Qt::MatchCaseSensitive));
                break;
            case ftYesNo:
            case ftCheckBox:
                setPosition();
                break;
            case ftCheckList:
                break;
            default:
                setText();
                break;
            }
            break;
        }
    }
    UpdateCondButtons();
}
