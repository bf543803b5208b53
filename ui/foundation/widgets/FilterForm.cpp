/*
 * Lets the user tick which values of a column to show, in a popup with a searchable list or, for
 * dates, a year, month and day tree. LoadFromFilters reads the field's old lines, Loaded then
 * builds the rows, and OK or Cancel closes the form. closeEvent passes the result to OnClose, and
 * StoreFilterLines turns the choice back into lines. FNotSelected is the shared state: after
 * loading it holds the unticked values, or the ticked ones when FSelectedMode is set, and the
 * first list fill turns it into the ticked ones for good. The tree keeps its ticks in its nodes
 * until OK.
 */
#include "ui/foundation/widgets/FilterForm.h"

#include "core/utils/DateTextFunctions.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/SystemColors.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>

namespace {
// Tree nodes keep their year, month or day number in the first role; list rows keep their entry's
// Object in the second.
constexpr int FilterFormDataRole = Qt::UserRole;
constexpr int FilterFormObjectRole = Qt::UserRole + 1;
} // namespace

// A text is held once: adding it again changes nothing, and the Object it came with first stays.
void TFilterStrings::Add(const QString& Text, int Object) {
    if (!Sorted) {
        if (IndexOf(Text) < 0) FItems.push_back({Text, Object});
        return;
    }
    // Finds the first entry not less than Text, which is either the duplicate or the place to
    // insert: "b" goes to index 1 between "a" and "c". This works only while the entries really
    // are in text order.
    const auto at = std::lower_bound(
        FItems.begin(), FItems.end(), Text, [](const TEntry& E, const QString& T) { return E.Text < T; });
    if (at != FItems.end() && at->Text == Text) return;
    FItems.insert(at, TEntry{Text, Object});
}

qsizetype TFilterStrings::IndexOf(const QString& Text) const {
    for (size_t k = 0; k < FItems.size(); ++k)
        if (FItems[k].Text == Text) return qsizetype(k);
    return -1;
}

// Gives the first match; several entries may share an Object.
qsizetype TFilterStrings::IndexOfObject(int Object) const {
    for (size_t k = 0; k < FItems.size(); ++k)
        if (FItems[k].Object == Object) return qsizetype(k);
    return -1;
}

// An index out of range is ignored, including the -1 of a failed lookup.
void TFilterStrings::Delete(qsizetype Index) {
    if (Index >= 0 && Index < Count()) FItems.erase(FItems.begin() + Index);
}

void TFilterStrings::SortByObject() {
    // Switched off because the entries are no longer in text order, which the binary search in Add
    // relies on. Later additions go to the end.
    Sorted = false;
    // Stable, so entries with equal Object keep the order they had.
    std::stable_sort(FItems.begin(), FItems.end(), [](const TEntry& A, const TEntry& B) { return A.Object < B.Object; });
}

TFilterForm::TFilterForm(QWidget* Owner) : QWidget(Owner, Qt::Popup | Qt::FramelessWindowHint) {
    // The form deletes itself once closed, so its pointer must not be used after that; OnClose
    // runs while it still exists.
    setAttribute(Qt::WA_DeleteOnClose);
    // Move events are needed with no button down too, to change the cursor at the edges.
    setMouseTracking(true);
    Shape1 = new QFrame(this);
    Shape1->setFrameShape(QFrame::Box);
    // The frame covers the whole form, so the mouse has to pass through it to reach the form's own
    // handlers, which do the resizing.
    Shape1->setAttribute(Qt::WA_TransparentForMouseEvents);
    Shape2 = new QFrame(this);
    Shape2->setAutoFillBackground(true);
    WaitLBL = new QLabel(this);
    WaitLBL->setAlignment(Qt::AlignCenter);
    Label1 = new QLabel(this);
    CancelBtn = new QPushButton(this);
    OKBtn = new QPushButton(this);
    OKBtn->setDefault(true);
    OKBtn->setEnabled(false);
    SearchEd = new QLineEdit(this);
    SearchEd->setFrame(false);
    SearchEd->setEnabled(false);
    VariantsLB = new QListWidget(this);
    VariantsVT = new QTreeWidget(this);
    VariantsVT->setHeaderHidden(true);
    VariantsVT->hide();
    LogicCB = new QComboBox(this);
    LogicCB->hide();
    Label1->hide();
    SearchEd->installEventFilter(this);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    // textEdited comes from typing only, so the setText and clear calls of the focus handlers do
    // not refill the list.
    connect(SearchEd, &QLineEdit::textEdited, this, [this] { SearchEdKeyUp(); });
    // FUpdating tells the program's own check changes from the user's; without it each row set by
    // code would come back here as a click.
    connect(VariantsLB, &QListWidget::itemChanged, this, [this](QListWidgetItem* Item) {
        if (!FUpdating) VariantsLBClickCheck(Item);
    });
    connect(VariantsVT, &QTreeWidget::itemChanged, this, [this] {
        if (!FUpdating) VariantsVTChecked();
    });
    connect(LogicCB, &QComboBox::currentIndexChanged, this, [this] { UpdateButtons(); });
    // Runs after the connections: adding the first LogicCB entry already calls UpdateButtons,
    // which has to cope with an empty list.
    FormCreate();
}

TFilterForm::~TFilterForm() {
    FormDestroy();
}

void TFilterForm::FormCreate() {
    if (DarkStyleActive()) {
        const QColor dark(54, 54, 54);
        QPalette p = Shape2->palette();
        p.setColor(QPalette::Window, dark);
        p.setColor(QPalette::WindowText, ToQColor(clWindowFrame));
        Shape2->setPalette(p);
        for (QWidget* w : {static_cast<QWidget*>(SearchEd), static_cast<QWidget*>(VariantsLB),
                 static_cast<QWidget*>(VariantsVT)}) {
            QPalette wp = w->palette();
            wp.setColor(QPalette::Base, dark);
            w->setPalette(wp);
        }
    } else {
        QPalette p = Shape2->palette();
        p.setColor(QPalette::Window, Qt::white);
        Shape2->setPalette(p);
    }
    WaitLBL->setText(GetLangStr(6664));
    Label1->setText(GetLangStr(2026));
    CancelBtn->setText(GetLangStr(11));
    OKBtn->setText(GetLangStr(10));
    SearchEd->setPlaceholderText(GetLangStr(1982));
    LogicCB->addItem(GetLangStrItem(2027, 0));
    LogicCB->addItem(GetLangStrItem(2027, 1));
    setMinimumSize(ScaleByDPI(201), ScaleByDPI(290));
    using namespace UIValues::WindowSizes;
    // The stored size is raised to the minimum, so a missing or small value still gives a usable
    // window.
    resize(qMax(minimumWidth(), FilterWindowWidth.Get()), qMax(minimumHeight(), FilterWindowHeight.Get()));
}

// Called from the destructor, so the size is remembered after Cancel as well as after OK.
void TFilterForm::FormDestroy() {
    using namespace UIValues::WindowSizes;
    FilterWindowWidth.Set(width());
    FilterWindowHeight.Set(height());
}

void TFilterForm::LayoutControls() {
    const int w = width(), h = height();
    Shape1->setGeometry(0, 0, w, h);
    Shape2->setGeometry(8, 8, w - 16, 24);
    SearchEd->setGeometry(12, 12, w - 24, 16);
    WaitLBL->setGeometry(8, 40, w - 16, h - 81);
    Label1->setGeometry(8, 38, w - 16, 16);
    LogicCB->setGeometry(8, 56, w - 16, 22);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. The combo at 56 with
    // height 22 has bottom 77, so the list starts at 86 after a gap of 8.
    const int top = AndVisible ? LogicCB->geometry().bottom() + 1 + 8 : FListTop;
    // The 41 pixels kept free at the bottom are a gap of 8, the buttons' 25 and a margin of 8.
    VariantsLB->setGeometry(8, top, w - 16, h - top - 41);
    VariantsVT->setGeometry(8, top, w - 16, h - top - 41);
    // The 24 pixels are two margins and the gap between the buttons. At width 201 each button gets
    // 88, and the odd pixel goes to the right margin.
    const int bw = (w - 24) / 2;
    OKBtn->setGeometry(8, h - 33, bw, 25);
    CancelBtn->setGeometry(16 + bw, h - 33, bw, 25);
}

void TFilterForm::resizeEvent(QResizeEvent* Event) {
    LayoutControls();
    QWidget::resizeEvent(Event);
}

void TFilterForm::LoadFromFilters(const QStringList& Filters, const QString& FieldID) {
    // The equals sign belongs to the prefix, so field 1 does not pick up the lines of field 12.
    const QString prefix = FieldID + u'=';
    for (const QString& line : Filters) {
        if (!line.startsWith(prefix)) continue;
        const QString value = line.mid(prefix.size());
        // An empty value is kept under its display text, the same text the list row for empty
        // values carries, so the two match.
        if (value.isEmpty())
            FNotSelected.Add(GetLangStr(1981));
        else if (value == u"~AND~")
            LogicCB->setCurrentIndex(1);
        else if (value == u"~INCLUDE~")
            FSelectedMode = true;
        else
            FNotSelected.Add(value);
    }
}

// Call once the variants and the old filter are in place. The controls are laid out again here
// because AndVisible moves the top of the list.
void TFilterForm::Loaded() {
    LogicCB->setVisible(AndVisible);
    Label1->setVisible(AndVisible);
    if (LogicCB->currentIndex() < 0) LogicCB->setCurrentIndex(0);
    LayoutControls();
    SearchEd->setEnabled(true);
    OKBtn->setEnabled(true);
    OKBtn->setFocus();
    SearchEdExit();
    FillVariants();
    // For dates FillVariants returns before it updates the buttons, so the OK state is set here.
    if (Dates)
        VariantsVTChecked();
    else
        UpdateButtons();
}

// Returns -1 when the entry is not held. Whether it counts as ticked depends on FSelectedMode.
qsizetype TFilterForm::KeptIndex(const QString& Text, int Object) const {
    return FByObject ? FNotSelected.IndexOfObject(Object) : FNotSelected.IndexOf(Text);
}

bool TFilterForm::KeptHas(const TFilterStrings::TEntry& Entry) const {
    return KeptIndex(Entry.Text, Entry.Object) >= 0;
}

// Level 1 is a year, 2 a month, 3 a day. Data 3 gives the third month name on level 2 and "03" on
// level 3. The values -1 and 0 are tested first, as they mean the top node and the node for empty
// dates on whatever level.
QString TFilterForm::VariantsVTGetText(int Data, int Level) const {
    if (Data == -1) return GetLangStr(1980);
    if (Data == 0) return GetLangStr(1981);
    if (Level == 2) {
        const QStringList& names = FormatSettings()->LongMonthNames;
        return Data >= 1 && Data <= names.size() ? names[Data - 1] : QString::number(Data);
    }
    if (Level == 3) return QStringLiteral("%1").arg(Data, 2, 10, QLatin1Char('0'));
    return QString::number(Data);
}

void TFilterForm::FillVariants() {
    FUpdating = true;
    if (Dates) {
        VariantsVT->show();
        VariantsLB->hide();
        SearchEd->hide();
        Shape2->hide();
        // Object becomes the day number, with 0 for a text that yields no date. Sorting by it puts
        // the entries in date order, so new years, months and days can simply be appended.
        for (qsizetype k = 0; k < FVariants.Count(); ++k)
            FVariants[k].Object = int(std::nearbyint(double(TextToDate(FVariants[k].Text, TDateTime(0)))));
        FVariants.SortByObject();
        VariantsVT->clear();
        FDayNodes.clear();
        auto makeNode = [this](QTreeWidgetItem* Parent, int Data, int Level, int InsertAt) {
            auto* node = new QTreeWidgetItem();
            node->setData(0, FilterFormDataRole, Data);
            node->setText(0, VariantsVTGetText(Data, Level));
            // With auto-tristate Qt derives a parent's check state from its children and passes a
            // click on a parent down to them, so only the days need handling.
            node->setFlags(node->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
            node->setCheckState(0, Qt::Checked);
            if (InsertAt >= 0)
                Parent->insertChild(InsertAt, node);
            else
                Parent->addChild(node);
            return node;
        };
        auto childWith = [](QTreeWidgetItem* Parent, int Data) -> QTreeWidgetItem* {
            for (int k = 0; k < Parent->childCount(); ++k)
                if (Parent->child(k)->data(0, FilterFormDataRole).toInt() == Data) return Parent->child(k);
            return nullptr;
        };
        auto* top = new QTreeWidgetItem();
        top->setData(0, FilterFormDataRole, -1);
        top->setText(0, VariantsVTGetText(-1, 0));
        top->setFlags(top->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        top->setCheckState(0, Qt::Checked);
        VariantsVT->addTopLevelItem(top);
        for (qsizetype k = 0; k < FVariants.Count(); ++k) {
            const int day = FVariants[k].Object;
            QTreeWidgetItem* node;
            if (day == 0) {
                node = childWith(top, 0);
                // Empty dates go to the top, before the years already added.
                if (!node) node = makeNode(top, 0, 1, 0);
            } else {
                // Day 0 of a TDateTime is 30 December 1899. Day 45000 is 15 March 2023, so it
                // lands under 2023, then the third month, then "15".
                const QDate date = QDate(1899, 12, 30).addDays(day);
                QTreeWidgetItem* year = childWith(top, date.year());
                if (!year || year->data(0, FilterFormDataRole).toInt() == 0) year = makeNode(top, date.year(), 1, -1);
                QTreeWidgetItem* month = childWith(year, date.month());
                if (!month) month = makeNode(year, date.month(), 2, -1);
                node = childWith(month, date.day());
                if (!node) node = makeNode(month, date.day(), 3, -1);
            }
            // In selected mode the held entries are the ticked ones, otherwise the unticked ones.
            const bool kept = FSelectedMode ? KeptHas(FVariants[k]) : !KeptHas(FVariants[k]);
            node->setCheckState(0, kept ? Qt::Checked : Qt::Unchecked);
            // One node per entry, at the entry's own index: OKBtnClick reads the ticks by that
            // index, so FVariants must keep its order from here on.
            FDayNodes.push_back(node);
        }
        // Days of two entries share a node: a node unchecked by one entry
        // stays unchecked.
        for (qsizetype k = 0; k < FVariants.Count(); ++k) {
            const bool kept = FSelectedMode ? KeptHas(FVariants[k]) : !KeptHas(FVariants[k]);
            if (!kept) FDayNodes[size_t(k)]->setCheckState(0, Qt::Unchecked);
        }
        top->setExpanded(true);
        // FNotSelected and FSelectedMode are left as loaded; OKBtnClick collects the ticks from
        // the nodes.
        FUpdating = false;
        return;
    }
    VariantsVT->hide();
    // Durations go by length; in text order "10" would come before "9".
    if (Durations) FVariants.SortByObject();
    VariantsLB->clear();
    std::vector<TFilterStrings::TEntry> rows;
    // Both sides are put in upper case, so the search ignores case.
    const QString search = FSearchText.toUpper();
    if (!FSearchText.isEmpty()) {
        for (qsizetype k = 0; k < FVariants.Count(); ++k)
            if (FVariants[k].Text.toUpper().contains(search)) rows.push_back(FVariants[k]);
    } else {
        for (qsizetype k = 0; k < FVariants.Count(); ++k) rows.push_back(FVariants[k]);
        // An empty text sorts first; its row is moved to the end and given a readable caption.
        if (!rows.empty() && rows.front().Text.isEmpty()) {
            rows.erase(rows.begin());
            rows.push_back({GetLangStr(1981), -1});
        }
    }
    if (!rows.empty()) {
        // Row 0 is the check-all row, not a value, which is why the loops over the list start at
        // 1. Its caption depends on whether all variants are listed. A search without a match
        // leaves the list empty, without this row.
        const bool all = qsizetype(rows.size()) == FVariants.Count();
        rows.insert(rows.begin(), TFilterStrings::TEntry{GetLangStr(all ? 1980 : 2025), all ? -2 : -3});
    }
    for (size_t k = 0; k < rows.size(); ++k) {
        auto* item = new QListWidgetItem(rows[k].Text, VariantsLB);
        item->setData(FilterFormObjectRole, rows[k].Object);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        bool checked = false;
        if (k > 0) {
            if (FSelectedMode) {
                checked = KeptHas(rows[k]);
            } else {
                // First fill of a filter that names the unticked values: each row's entry is
                // flipped, so the list ends up naming the ticked ones. With rows A, B, C and B
                // held, A and C are added and B is deleted.
                const qsizetype at = KeptIndex(rows[k].Text, rows[k].Object);
                checked = at < 0;
                if (checked)
                    FNotSelected.Add(rows[k].Text, rows[k].Object);
                else
                    FNotSelected.Delete(at);
            }
        }
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    // From now on FNotSelected holds the ticked values. A second fill, as after typing a search,
    // must only look them up; flipping again would invert the choice.
    FSelectedMode = true;
    Shape2->show();
    SearchEd->show();
    VariantsLB->show();
    FUpdating = false;
    UpdateButtons();
}

void TFilterForm::ApplyRow(QListWidgetItem* Item) {
    const QString text = Item->text();
    const int object = Item->data(FilterFormObjectRole).toInt();
    // Looked up first, so applying the same state twice changes nothing.
    const qsizetype at = KeptIndex(text, object);
    if (Item->checkState() == Qt::Checked) {
        if (at < 0) FNotSelected.Add(text, object);
    } else if (at >= 0) {
        FNotSelected.Delete(at);
    }
}

void TFilterForm::VariantsLBClickCheck(QListWidgetItem* Item) {
    if (!Item) return;
    // Keeps the check changes below from calling this handler again through itemChanged.
    FUpdating = true;
    if (VariantsLB->row(Item) == 0) {
        const Qt::CheckState state = Item->checkState() == Qt::Unchecked ? Qt::Unchecked : Qt::Checked;
        Item->setCheckState(state);
        // Only listed rows are changed, so during a search the ticks of the rows it hides stay as
        // they are.
        for (int k = 1; k < VariantsLB->count(); ++k) {
            VariantsLB->item(k)->setCheckState(state);
            ApplyRow(VariantsLB->item(k));
        }
    } else {
        ApplyRow(Item);
    }
    FUpdating = false;
    UpdateButtons();
}

void TFilterForm::UpdateButtons() {
    if (Dates) {
        VariantsVTChecked();
        return;
    }
    int checked = 0;
    // Is -1 for an empty list, so row 0 is touched only when it exists.
    const int rows = VariantsLB->count() - 1;
    for (int k = 1; k < VariantsLB->count(); ++k)
        if (VariantsLB->item(k)->checkState() == Qt::Checked) ++checked;
    if (rows > 0) {
        // The earlier value is put back rather than false, so a call made during an update does
        // not end that update's protection.
        const bool was = FUpdating;
        FUpdating = true;
        // With three rows, three ticks give a full check, one or two a partial one and none an
        // empty box.
        VariantsLB->item(0)->setCheckState(checked == rows ? Qt::Checked : checked > 0 ? Qt::PartiallyChecked : Qt::Unchecked);
        FUpdating = was;
    }
    // Once the list is filled this holds the ticked values, so OK needs at least one.
    OKBtn->setEnabled(FNotSelected.Count() > 0);
}

void TFilterForm::VariantsVTChecked() {
    QTreeWidgetItem* top = VariantsVT->topLevelItem(0);
    // The top node is unchecked only when no day is ticked; a partial check is enough for OK.
    // Without any dates OK stays off.
    OKBtn->setEnabled(top && top->childCount() > 0 && top->checkState(0) != Qt::Unchecked);
}

void TFilterForm::SearchEdEnter() {
    QPalette p = SearchEd->palette();
    p.setColor(QPalette::Text, ToQColor(clWindowText));
    SearchEd->setPalette(p);
    SearchEd->setText(FSearchText);
}

void TFilterForm::SearchEdExit() {
    // The placeholder of the edit shows while the search text is empty.
    if (FSearchText.isEmpty()) SearchEd->clear();
}

void TFilterForm::SearchEdKeyUp() {
    // Stored apart from the edit and used by the refill. Ticks survive the rebuilt rows because
    // they live in FNotSelected.
    FSearchText = SearchEd->text();
    FillVariants();
    UpdateButtons();
}

// Only watches the focus of the search edit; the event itself goes on as usual.
bool TFilterForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == SearchEd) {
        if (Event->type() == QEvent::FocusIn) SearchEdEnter();
        if (Event->type() == QEvent::FocusOut) SearchEdExit();
    }
    return QWidget::eventFilter(Watched, Event);
}

void TFilterForm::OKBtnClick() {
    if (Dates) {
        // The loaded values are dropped and replaced by the entries whose day is ticked. Entries
        // that share a day are taken together.
        FNotSelected.Clear();
        for (qsizetype k = 0; k < FVariants.Count() && k < qsizetype(FDayNodes.size()); ++k)
            if (FDayNodes[size_t(k)]->checkState(0) == Qt::Checked) FNotSelected.Add(FVariants[k].Text, FVariants[k].Object);
    } else {
        // Drops held values that have no row now, such as those a search hides or old filter
        // values no longer among the variants. It runs backwards because a deletion shifts the
        // entries after it.
        for (qsizetype k = FNotSelected.Count() - 1; k >= 0; --k) {
            bool listed = false;
            for (int r = 1; r < VariantsLB->count() && !listed; ++r) {
                const QListWidgetItem* item = VariantsLB->item(r);
                listed = FByObject ? item->data(FilterFormObjectRole).toInt() == FNotSelected[k].Object
                                   : item->text() == FNotSelected[k].Text;
            }
            if (!listed) FNotSelected.Delete(k);
        }
    }
    // Everything ticked means no filter: the empty list makes StoreFilterLines write no line for
    // the field.
    if (FNotSelected.Count() == FVariants.Count()) {
        FNotSelected.Clear();
    } else {
        // The markers keep their place after the values.
        FNotSelected.Sorted = false;
        // Tells LoadFromFilters that the values are the ticked ones. With A and C ticked out of
        // three, the list becomes A, C, ~INCLUDE~.
        FNotSelected.Add(QStringLiteral("~INCLUDE~"));
        if (AndVisible && LogicCB->currentIndex() == 1) FNotSelected.Add(QStringLiteral("~AND~"));
    }
    // Set before close(), as closeEvent would otherwise report a cancel.
    FModalResult = mrOk;
    close();
}

// Ticks already made in the list are not undone in FNotSelected, so its content counts only after
// mrOk.
void TFilterForm::CancelBtnClick() {
    FModalResult = mrCancel;
    close();
}

void TFilterForm::StoreFilterLines(QStringList& Filters, const QString& FieldID) const {
    const QString prefix = FieldID + u'=';
    // Removes the field's old lines, backwards so that the indexes stay right; lines of other
    // fields are untouched. The new ones go to the end, for example "5=A", "5=C", "5=~INCLUDE~"
    // for field 5.
    for (qsizetype k = Filters.size() - 1; k >= 0; --k)
        if (Filters[k].startsWith(prefix)) Filters.removeAt(k);
    const QString empty = GetLangStr(1981);
    for (qsizetype k = 0; k < FNotSelected.Count(); ++k) {
        const TFilterStrings::TEntry& e = FNotSelected[k];
        // The caption for empty values is turned back into a line with nothing after the equals
        // sign, the form LoadFromFilters expects.
        if (e.Text == empty)
            Filters << prefix;
        else if (FByObject && e.Text != u"~INCLUDE~" && e.Text != u"~AND~")
            Filters << prefix + QString::number(e.Object);
        else
            Filters << prefix + e.Text;
    }
}

void TFilterForm::closeEvent(QCloseEvent* Event) {
    // Closing in any way other than the buttons counts as a cancel.
    if (FModalResult == mrNone) FModalResult = mrCancel;
    if (OnClose) {
        // Taken out and cleared before the call, so the handler runs once even if it closes the
        // form again.
        auto handler = std::move(OnClose);
        OnClose = nullptr;
        handler(this, FModalResult);
    }
    QWidget::closeEvent(Event);
}

bool TFilterForm::event(QEvent* Event) {
    // A click outside the popup cancels it. The mrNone test keeps the deactivation that follows OK
    // or Cancel from closing it a second time.
    if (Event->type() == QEvent::WindowDeactivate && isVisible() && FModalResult == mrNone) {
        CancelBtnClick();
        return true;
    }
    return QWidget::event(Event);
}

// The outer five pixels at the left, right and bottom count as grips: at width 201 that is x 0 to
// 4 and 196 to 200. Two bits together mean a corner; the top edge does not resize.
unsigned TFilterForm::HitTest(QPoint Pos) const {
    unsigned modes = 0;
    if (Pos.x() < 5) modes |= rsLeft;
    if (Pos.x() > width() - 6) modes |= rsWidth;
    if (Pos.y() > height() - 6) modes |= rsHeight;
    return modes;
}

void TFilterForm::Shape1MouseDown(Qt::MouseButton Button, QPoint Pos) {
    // The grip is fixed at the press and holds for the whole drag, wherever the mouse goes.
    if (Button == Qt::LeftButton) FResizeModes = HitTest(Pos);
}

void TFilterForm::Shape1MouseMove(QPoint Pos, QPoint GlobalPos, bool ButtonDown) {
    if (FResizeModes != 0 && ButtonDown) {
        QRect g = geometry();
        if (FResizeModes & rsLeft) {
            const int right = g.right();
            // The right edge stays put while the left one follows the mouse. right() is the last
            // pixel inside, hence the + 1: with right at 300 and the mouse at 80 the width is 221.
            // At or below the minimum width the left edge does not move.
            const int newWidth = right - GlobalPos.x() + 1;
            if (newWidth > minimumWidth()) g.setLeft(GlobalPos.x());
            setGeometry(g);
        }
        // The position is relative to the form, so it is the new width or height directly, held at
        // the minimum.
        if (FResizeModes & rsWidth) resize(qMax(minimumWidth(), Pos.x()), height());
        if (FResizeModes & rsHeight) resize(width(), qMax(minimumHeight(), Pos.y()));
        return;
    }
    // No drag is running, so only the cursor is set to show what a press here would resize.
    const unsigned modes = HitTest(Pos);
    const bool side = modes & (rsLeft | rsWidth), bottom = modes & rsHeight;
    if (side && bottom)
        setCursor((modes & rsLeft) ? Qt::SizeBDiagCursor : Qt::SizeFDiagCursor);
    else if (side)
        setCursor(Qt::SizeHorCursor);
    else if (bottom)
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
}

void TFilterForm::Shape1MouseUp() {
    FResizeModes = 0;
}

void TFilterForm::mousePressEvent(QMouseEvent* Event) {
    Shape1MouseDown(Event->button(), Event->position().toPoint());
    QWidget::mousePressEvent(Event);
}

void TFilterForm::mouseMoveEvent(QMouseEvent* Event) {
    // A move event names no single button, so the held ones are asked for with buttons().
    Shape1MouseMove(Event->position().toPoint(), Event->globalPosition().toPoint(), Event->buttons() & Qt::LeftButton);
    QWidget::mouseMoveEvent(Event);
}

void TFilterForm::mouseReleaseEvent(QMouseEvent* Event) {
    Shape1MouseUp();
    QWidget::mouseReleaseEvent(Event);
}
