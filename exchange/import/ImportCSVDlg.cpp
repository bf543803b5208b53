/*
 * Runs a CSV import through one dialog that serves contacts, passwords, events and to-dos.
 * RunCSVImport reads the file's lines into the dialog and shows it; FormShow then fills the
 * controls, and DelimiterEdChange parses the lines into one table. The column captions of that
 * table are the mapping itself: grid, combo, templates and import all work on them, and an empty
 * caption means that the column is left out. OK turns table and captions into a checked batch,
 * which is stored only after the dialog has closed.
 */
#include "exchange/import/ImportCSVDlg.h"

#include "core/items/Calendar.h"
#include "core/items/ContactField.h"
#include "core/items/Template.h"
#include "core/items/ToDo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DateUtils.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "exchange/import/CSVImport.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/RowMetrics.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/forms/RBDlg.h"
#include "ui/foundation/forms/TemplatePanelFr.h"
#include "ui/foundation/widgets/Fillers.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// A first row that reads as this program's own field names, as its CSV export
// writes them: most of its values, and at least two, are offered names.
bool CSVDlgLooksLikeOwnHeader(const QStringList& Lines, QChar Delimiter, const QStringList& FieldNames) {
    // Reads the first row as captions and counts those that match an offered name. With 3 filled
    // captions 2 matches are enough (4 > 3), with 4 they are not (4 > 4 fails); empty captions do
    // not count.
    const TCSVTable table = LoadCSV(Lines, Delimiter, true);
    int values = 0, known = 0;
    for (const QString& caption : table.Captions) {
        if (caption.isEmpty()) continue;
        ++values;
        for (const QString& name : FieldNames)
            if (name.compare(caption, Qt::CaseInsensitive) == 0) {
                ++known;
                break;
            }
    }
    return known >= 2 && known * 2 > values;
}

} // namespace

// The grid's rows and columns straight from the dialog's table; the header
// shows each column's caption.
class TCSVGridModel : public QAbstractTableModel {
public:
    // Keeps a reference, not a copy, so the dialog can assign a new table to the same object; it
    // must do so between BeginReset and EndReset.
    TCSVGridModel(const TCSVTable& Table, QObject* Parent) : QAbstractTableModel(Parent), FTable(Table) {}

    int rowCount(const QModelIndex& Parent) const override {
        return Parent.isValid() ? 0 : int(FTable.Rows.size());
    }
    int columnCount(const QModelIndex& Parent) const override {
        return Parent.isValid() ? 0 : int(FTable.ColumnCount());
    }
    QVariant data(const QModelIndex& Index, int Role) const override {
        // The tooltip gives the full value, which the delegate may have cut with an ellipsis.
        if (!Index.isValid() || (Role != Qt::DisplayRole && Role != Qt::ToolTipRole)) return {};
        return FTable.Rows[size_t(Index.row())].Value(Index.column());
    }
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override {
        if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole || Section >= FTable.ColumnCount()) return {};
        return FTable.Captions[Section];
    }
    // Around every replacement of the table.
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    void CaptionsChanged() {
        if (FTable.ColumnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, int(FTable.ColumnCount()) - 1);
    }
    void CaptionChanged(int Column) { emit headerDataChanged(Qt::Horizontal, Column, Column); }

private:
    const TCSVTable& FTable;
};

namespace {

// Stands for the notes column in a template's lines, where other numbers are contact field ids.
constexpr int CSVNoteFieldID = 99;
// Written in a template for a column that is not imported, so that it differs from a column the
// template does not list.
const QString CSVNoImport = QStringLiteral("!_no_import_!");

int CSVDlgS(int N) { return ScaleByDPI(N); }

// Language texts carry "%s" and "%d" where the value goes.
QString CSVDlgFormat(int TextID, const QString& Value) {
    QString text = GetLangStr(TextID);
    text.replace(QStringLiteral("%s"), Value);
    text.replace(QStringLiteral("%d"), Value);
    return text;
}

bool CSVAskDuplicateChoice(QWidget* Owner, int PairCount, int& Choice) {
    Choice = 0;
    // The choices are the lines of one text (its bars become line breaks).
    QStringList choices = GetLangStr(682).split(QRegularExpression(QStringLiteral("[\r\n|]+")), Qt::SkipEmptyParts);
    return ExecuteRadioDialog(Owner, GetLangStr(1600), CSVDlgFormat(680, QString::number(PairCount)), GetLangStr(681),
                              choices, Choice);
}

QLabel* CSVDlgLabel(QWidget* Parent, const char* Name, int Tag) {
    auto* label = new QLabel(Parent);
    label->setObjectName(QLatin1String(Name));
    // A label created with tag 0 gets none; FormShow sets the text of those itself.
    if (Tag) SetTag(label, -Tag);
    return label;
}

// The cells as the import paints them: the focused column in the highlight
// colours, a silver line along each cell's right and bottom edge, the value
// on one line, vertically centred, without mnemonic processing.
class TCSVGridDelegate : public QStyledItemDelegate {
public:
    TCSVGridDelegate(TImportCSVDialog& Dialog, QObject* Parent) : QStyledItemDelegate(Parent), FDialog(Dialog) {}

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        // Asked at each paint, so the highlight follows the dialog's focused column without a
        // selection in the view, which is turned off.
        const bool focused = Index.column() == FDialog.FocusedColumn();
        const QPalette& palette = Option.palette;
        Painter->save();
        Painter->fillRect(Option.rect, focused ? palette.highlight() : palette.base());
        Painter->setPen(QColor(192, 192, 192));
        Painter->drawLine(Option.rect.topRight(), Option.rect.bottomRight());
        Painter->drawLine(Option.rect.bottomLeft(), Option.rect.bottomRight());
        const QRect textRect = Option.rect.adjusted(3, 0, -1, 0);
        Painter->setPen(focused ? palette.highlightedText().color() : palette.text().color());
        Painter->setFont(Option.font);
        const QString text = Index.data().toString();
        // One line: the breaks of a multi-line value are shown as blanks.
        QString line = text;
        // The pair goes first, or a CR LF would leave two blanks.
        line.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
        Painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          Option.fontMetrics.elidedText(line, Qt::ElideRight, textRect.width()));
        Painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        if (ProgramRowMetrics().ListRow > 0) size.setHeight(ProgramRowMetrics().ListRow);
        return size;
    }

private:
    TImportCSVDialog& FDialog;
};

} // namespace

// Only builds and connects the controls. The database, the lines and the kind of import are set
// after construction, so what depends on them waits for FormShow.
TImportCSVDialog::TImportCSVDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("ImportCSVDialog"));
    SetTag(this, -1600);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    TopPanel = new QWidget(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    auto* top = new QHBoxLayout(TopPanel);
    top->setContentsMargins(CSVDlgS(8), CSVDlgS(6), CSVDlgS(8), CSVDlgS(6));
    top->setSpacing(CSVDlgS(16));
    CaptionsCB = new QCheckBox(TopPanel);
    CaptionsCB->setObjectName(QStringLiteral("CaptionsCB"));
    SetTag(CaptionsCB, -1605);
    DateFormatLab = CSVDlgLabel(TopPanel, "DateFormatLab", 0);
    DateFormatLab->setWordWrap(true);
    top->addWidget(CaptionsCB);
    top->addWidget(DateFormatLab, 1);
    outer->addWidget(TopPanel);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(CSVDlgS(8), 0, CSVDlgS(8), 0);
    middle->setSpacing(CSVDlgS(8));
    FieldsVT = new QTreeView(this);
    FieldsVT->setObjectName(QStringLiteral("FieldsVT"));
    FieldsVT->setRootIsDecorated(false);
    FieldsVT->setItemsExpandable(false);
    FieldsVT->setUniformRowHeights(true);
    FieldsVT->setAllColumnsShowFocus(false);
    FieldsVT->setSelectionMode(QAbstractItemView::NoSelection);
    // Cells, not rows: the arrow keys go from column to column.
    FieldsVT->setSelectionBehavior(QAbstractItemView::SelectItems);
    FieldsVT->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FieldsVT->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    FieldsVT->header()->setStretchLastSection(false);
    FieldsVT->header()->setSectionsClickable(true);
    FieldsVT->header()->setSectionsMovable(false);
    FieldsVT->header()->setDefaultSectionSize(CSVDlgS(80));
    FModel = new TCSVGridModel(FItems, this);
    FieldsVT->setModel(FModel);
    FieldsVT->setItemDelegate(new TCSVGridDelegate(*this, FieldsVT));
    middle->addWidget(FieldsVT, 1);

    RightPanel = new QWidget(this);
    RightPanel->setObjectName(QStringLiteral("RightPanel"));
    RightPanel->setFixedWidth(CSVDlgS(200));
    auto* right = new QVBoxLayout(RightPanel);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(CSVDlgS(6));
    auto* delimiterRow = new QHBoxLayout;
    Label1 = CSVDlgLabel(RightPanel, "Label1", 1603);
    DelimiterEd = new QLineEdit(RightPanel);
    DelimiterEd->setObjectName(QStringLiteral("DelimiterEd"));
    DelimiterEd->setMaxLength(1);
    DelimiterEd->setFixedWidth(CSVDlgS(32));
    Label1->setBuddy(DelimiterEd);
    delimiterRow->addWidget(Label1);
    delimiterRow->addWidget(DelimiterEd);
    delimiterRow->addStretch(1);
    right->addLayout(delimiterRow);

    GroupBox1 = new QGroupBox(RightPanel);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* group = new QVBoxLayout(GroupBox1);
    NoImportRB = new QRadioButton(GroupBox1);
    NoImportRB->setObjectName(QStringLiteral("NoImportRB"));
    SetTag(NoImportRB, -1601);
    NoImportRB->setChecked(true);
    ImportToRB = new QRadioButton(GroupBox1);
    ImportToRB->setObjectName(QStringLiteral("ImportToRB"));
    SetTag(ImportToRB, -1602);
    FieldNameCB = new QComboBox(GroupBox1);
    FieldNameCB->setObjectName(QStringLiteral("FieldNameCB"));
    FieldNameCB->setMaxVisibleItems(12);
    group->addWidget(NoImportRB);
    group->addWidget(ImportToRB);
    group->addWidget(FieldNameCB);
    right->addWidget(GroupBox1);

    DateTimeFormatGB = new QGroupBox(RightPanel);
    DateTimeFormatGB->setObjectName(QStringLiteral("DateTimeFormatGB"));
    SetTag(DateTimeFormatGB, -933);
    auto* formats = new QVBoxLayout(DateTimeFormatGB);
    DateTimeFormatCB = new QComboBox(DateTimeFormatGB);
    DateTimeFormatCB->setObjectName(QStringLiteral("DateTimeFormatCB"));
    DateTimeFormatCB->setMaxVisibleItems(12);
    Label73 = CSVDlgLabel(DateTimeFormatGB, "Label73", 0);
    Label73->setWordWrap(true);
    QFont small = Label73->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    Label73->setFont(small);
    formats->addWidget(DateTimeFormatCB);
    formats->addWidget(Label73);
    DateTimeFormatGB->hide();
    right->addWidget(DateTimeFormatGB);

    Label2 = CSVDlgLabel(RightPanel, "Label2", 121);
    CalendarsCB = new QComboBox(RightPanel);
    CalendarsCB->setObjectName(QStringLiteral("CalendarsCB"));
    Label2->setBuddy(CalendarsCB);
    Label2->hide();
    CalendarsCB->hide();
    right->addWidget(Label2);
    right->addWidget(CalendarsCB);
    right->addStretch(1);
    middle->addWidget(RightPanel);
    outer->addLayout(middle, 1);

    BottomPanel = new QWidget(this);
    BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    auto* bottom = new QHBoxLayout(BottomPanel);
    bottom->setContentsMargins(CSVDlgS(20), CSVDlgS(8), CSVDlgS(8), CSVDlgS(8));
    bottom->addStretch(1);
    OKBtn = NewDialogButton(BottomPanel, QStringLiteral("OKBtn"), -10, true);
    CancelBtn = NewDialogButton(BottomPanel, QStringLiteral("CancelBtn"), -11);
    OKBtn->setEnabled(false);
    bottom->addWidget(OKBtn);
    bottom->addWidget(CancelBtn);
    outer->addWidget(BottomPanel);

    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    connect(DelimiterEd, &QLineEdit::textChanged, this, [this] { DelimiterEdChange(); });
    // clicked comes from the user and not from setChecked, so code that sets the box must call
    // DelimiterEdChange itself when the table is to be read again.
    connect(CaptionsCB, &QCheckBox::clicked, this, [this] { DelimiterEdChange(); });
    connect(NoImportRB, &QRadioButton::clicked, this, [this] { ImportRBClick(); });
    connect(ImportToRB, &QRadioButton::clicked, this, [this] { ImportRBClick(); });
    connect(FieldNameCB, &QComboBox::currentTextChanged, this, [this] {
        // FUpdating marks changes made by the dialog itself, which must not be taken for a choice
        // by the user.
        if (!FUpdating) FieldNameCBChange();
    });
    connect(DateTimeFormatCB, qOverload<int>(&QComboBox::activated), this, [this] { DateTimeFormatCBChange(); });
    connect(CalendarsCB, qOverload<int>(&QComboBox::activated), this, [this] { CalendarsCBSelect(); });
    // Covers changes made by code too, such as filling the combo, so that a heading is stepped
    // over there as well.
    connect(CalendarsCB, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { CalendarsCBSelect(); });
    connect(FieldsVT->header(), &QHeaderView::sectionClicked, this, [this](int Column) { FieldsVTHeaderClick(Column); });
    connect(FieldsVT, &QTreeView::pressed, this, [this](const QModelIndex& Index) {
        if (Index.isValid()) SetFocusedColumn(Index.column());
    });
    // The arrow keys move the focused column too.
    connect(FieldsVT->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& Current) {
                if (Current.isValid()) SetFocusedColumn(Current.column());
            });

    resize(CSVDlgS(792), CSVDlgS(566));
}

TImportCSVDialog::~TImportCSVDialog() {
    FormDestroy();
    // The grid's model reads the table, which goes before the widgets do.
    FieldsVT->setModel(nullptr);
}

// The entry functions set at most one of these flags; with none set it is a contact import.
TCSVImportKind TImportCSVDialog::Kind() const {
    if (FPassImport) return TCSVImportKind::Passwords;
    if (FTasksImport) return TCSVImportKind::Events;
    if (FToDosImport) return TCSVImportKind::ToDos;
    return TCSVImportKind::Contacts;
}

void TImportCSVDialog::showEvent(QShowEvent* Event) {
    // A window can be shown more than once, and a second FormShow would add another template panel
    // and discard the mapping.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
    TParentModalForm::showEvent(Event);
}

qint32 TImportCSVDialog::SelectedTarget() const {
    // With no entry chosen the result is 0; a heading without data also converts to 0.
    const int index = CalendarsCB->currentIndex();
    return index < 0 ? 0 : CalendarsCB->itemData(index).toInt();
}

// The order matters: the field names are fetched before the first parse, because DelimiterEdChange
// already needs them to recognise a header row and to spell the captions.
void TImportCSVDialog::FormShow() {
    LocalizeComponent(this);
    Label73->setText(GetLangStr(1586) + u'\n' + GetLangStr(1587));
    FDateTimeFormatsForFields.Clear();

    QFont font = this->font();
    font.setPointSize(qMin(Settings::Layout::FontSize.Get(), 12));
    setFont(font);
    // The dark grey text reads on the light style; the dark style keeps its
    // own light text.
    if (!IsDarkTheme()) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, QColor(51, 51, 51));
        palette.setColor(QPalette::Text, QColor(51, 51, 51));
        setPalette(palette);
    }

    // Created here and not in the constructor, so it does not exist when the dialog was never
    // shown; FormDestroy tests for that.
    TemplatePanelFrame1 = new TTemplatePanelFrame(BottomPanel);
    static_cast<QHBoxLayout*>(BottomPanel->layout())->insertWidget(0, TemplatePanelFrame1);
    TemplatePanelFrame1->setMinimumWidth(CSVDlgS(302 - 20));
    TemplatePanelFrame1->OnTemplateChange = [this] { TemplatePanelFrame1TemplatesCBChange(); };
    connect(TemplatePanelFrame1->SaveBtn, &QToolButton::clicked, this, [this] { TemplatePanelFrame1SaveBtnClick(); });
    TemplatePanelFrame1->LanguageChanged();

    DateFormatLab->setText(CSVDlgFormat(1606, FormatSettings()->ShortDateFormat));

    // FidCalendar holds a calendar id for events, a list id for to-dos and an account id for
    // contacts and passwords, depending on the entry function that set it.
    switch (Kind()) {
    case TCSVImportKind::Events:
        FCalendars = std::make_unique<TCalendarList>(*FDB);
        FillCalendarCombo(FCalendars.get(), CalendarsCB, qint32(FidCalendar), false);
        CalendarsCB->setItemDelegate(new TCalendarComboDelegate(CalendarsCB));
        DateFormatLab->setText(GetLangStr(1609));
        // Only the offered names: the import knows no other event field.
        DateTimeFormatGB->show();
        Label2->show();
        CalendarsCB->show();
        break;
    case TCSVImportKind::ToDos:
        FLists = std::make_unique<TToDoListInfoList>(*FDB);
        FillToDoListCombo(FLists.get(), CalendarsCB, qint32(FidCalendar), false);
        CalendarsCB->setItemDelegate(new TCategoryComboDelegate(CalendarsCB));
        DateFormatLab->setText(GetLangStr(1609));
        DateTimeFormatGB->show();
        Label2->setText(GetLangStr(1926));
        Label2->show();
        CalendarsCB->show();
        break;
    default:
        break;
    }
    // Other kinds take typed names too: a new field of that name.
    if (!EventsImport()) {
        FieldNameCB->setEditable(true);
        FieldNameCB->setInsertPolicy(QComboBox::NoInsert);
    }
    CalendarsCB->setMinimumHeight(FieldNameCB->sizeHint().height());
    CalendarsCBSelect();

    FFieldNames = CSVTargetFieldNames(*FDB, Kind());
    {
        const QSignalBlocker blocker(FieldNameCB);
        FieldNameCB->clear();
        FieldNameCB->addItems(FFieldNames);
        // A combo selects its first item when it is filled, so that choice is taken back here.
        FieldNameCB->setCurrentIndex(-1);
        if (FieldNameCB->isEditable()) FieldNameCB->setEditText(QString());
    }

    {
        // The detected delimiter parses the file once, below.
        const QSignalBlocker blocker(DelimiterEd);
        DelimiterEd->setText(QString(DetectDelimiter(FLines)));
    }
    DelimiterEdChange();

    if (Kind() == TCSVImportKind::Contacts) {
        // Templates are offered for contacts only. Loading follows the first parse, so a table is
        // there when a template gets applied.
        TemplatePanelFrame1->Load(*FDB, ttContactsCSVImport, true, false);
    } else {
        TemplatePanelFrame1->hide();
    }
}

void TImportCSVDialog::FormDestroy() {
    if (TemplatePanelFrame1) TemplatePanelFrame1->Done();
    // The combo's entries point into the lists.
    CalendarsCB->clear();
    FCalendars.reset();
    FLists.reset();
    FBatch.reset();
}

// Mouse, arrow keys, header clicks and a new table all come through here. Too high a number is cut
// to the last column, and -1 means none. Setting the same column again does nothing, so a caller
// that needs a refresh has to reset the field first.
void TImportCSVDialog::SetFocusedColumn(int Column) {
    if (Column >= FItems.ColumnCount()) Column = int(FItems.ColumnCount()) - 1;
    if (Column == FFocusedColumn) return;
    FFocusedColumn = Column;
    // The highlight is drawn by the delegate, so the old and the new column need a repaint.
    FieldsVT->viewport()->update();
    if (Column >= 0) FieldsVT->scrollTo(FModel->index(0, Column));
    FieldsVTFocusChanged();
}

void TImportCSVDialog::FieldsVTHeaderClick(int Column) {
    SetFocusedColumn(Column);
}

QString TImportCSVDialog::ChosenFieldName() const {
    // A fixed list with nothing selected counts as no name; an editable combo gives the typed
    // text, whether it is in the list or not.
    if (!FieldNameCB->isEditable()) return FieldNameCB->currentIndex() < 0 ? QString() : FieldNameCB->currentText();
    return FieldNameCB->currentText();
}

// Shows the mapping of the column that just got the focus. The combo is changed under FUpdating
// and a blocker, so this does not act as a choice by the user; the two calls at the end then bring
// the format box and the OK button up to date.
void TImportCSVDialog::FieldsVTFocusChanged() {
    const QString caption = FFocusedColumn >= 0 ? FItems.Captions[FFocusedColumn] : QString();
    {
        FUpdating = true;
        const QSignalBlocker blocker(FieldNameCB);
        if (!FieldNameCB->isEditable())
            FieldNameCB->setCurrentIndex(FieldNameCB->findText(caption, Qt::MatchExactly));
        else
            FieldNameCB->setEditText(caption);
        const bool named = !ChosenFieldName().isEmpty();
        ImportToRB->setChecked(named);
        NoImportRB->setChecked(!named);
        FUpdating = false;
    }
    ImportRBClick();
    FieldNameCBChange();
}

// Choosing no import empties the name, and FieldNameCBChange carries the blank into the caption.
// The other button changes no caption yet; it moves the input focus to the combo, where the name
// is picked.
void TImportCSVDialog::ImportRBClick() {
    if (!NoImportRB->isChecked()) {
        if (ImportToRB->isChecked() && !FUpdating) FieldNameCB->setFocus();
        return;
    }
    {
        FUpdating = true;
        const QSignalBlocker blocker(FieldNameCB);
        if (!FieldNameCB->isEditable())
            FieldNameCB->setCurrentIndex(-1);
        else
            FieldNameCB->setEditText(QString());
        FUpdating = false;
    }
    FieldNameCBChange();
}

// Takes the name in the combo over into the focused column, then brings the format box, the two
// radio buttons and the OK button in line with it. Without a valid column it does nothing.
void TImportCSVDialog::FieldNameCBChange() {
    if (FFocusedColumn < 0 || FFocusedColumn >= FItems.ColumnCount()) return;
    const QString name = ChosenFieldName();
    if (DatedImport()) {
        const bool dated = IsDateTimeField(name);
        DateTimeFormatGB->setEnabled(dated);
        const QSignalBlocker blocker(DateTimeFormatCB);
        DateTimeFormatCB->clear();
        if (dated) {
            QStringList candidates;
            FillDateTimeFormats(name, candidates);
            DateTimeFormatCB->addItems(candidates);
            // Formats are kept by field name, not by column, so a choice made before comes back
            // when the field is shown again.
            QString chosen = FDateTimeFormatsForFields.Values(name);
            if (chosen.isEmpty()) {
                // The first candidate that reads every value of the column.
                for (const QString& format : candidates) {
                    bool all = true;
                    for (const TCSVRow& row : FItems.Rows) {
                        const QString value = row.Value(FFocusedColumn);
                        // StrToDateTimeFmt reports an unreadable value as -1. Empty values are
                        // passed over, so a column with nothing but empty values takes the first
                        // candidate.
                        if (!value.isEmpty() && double(StrToDateTimeFmt(value, format)) == -1) {
                            all = false;
                            break;
                        }
                    }
                    if (all) {
                        chosen = format;
                        // Stored as well as shown, so the import uses what the box displays.
                        FDateTimeFormatsForFields.SetValue(name, format);
                        break;
                    }
                }
            }
            // When no candidate reads the whole column, the box is left without a choice.
            DateTimeFormatCB->setCurrentIndex(chosen.isEmpty() ? -1 : DateTimeFormatCB->findText(chosen));
        }
    }
    {
        const QSignalBlocker noImport(NoImportRB), importTo(ImportToRB);
        ImportToRB->setChecked(!name.isEmpty());
        NoImportRB->setChecked(name.isEmpty());
    }
    if (FItems.Captions[FFocusedColumn] != name) {
        FItems.Captions[FFocusedColumn] = name;
        FModel->CaptionChanged(FFocusedColumn);
    }
    UpdateOKBtn();
}

void TImportCSVDialog::DateTimeFormatCBChange() {
    const QString name = ChosenFieldName();
    if (name.isEmpty() || DateTimeFormatCB->currentIndex() < 0) return;
    // From here on FieldNameCBChange finds this entry first and no longer tests the candidates for
    // that field.
    FDateTimeFormatsForFields.SetValue(name, DateTimeFormatCB->currentText());
}

void TImportCSVDialog::ClearUnofferedCaptions() {
    // Compared without letter case; a match takes the offered spelling, as
    // the import compares captions exactly.
    for (QString& caption : FItems.Captions) {
        if (caption.isEmpty()) continue;
        QString offered;
        for (const QString& name : FFieldNames)
            if (name.compare(caption, Qt::CaseInsensitive) == 0) {
                offered = name;
                break;
            }
        // Where EventsImport holds, a caption without a match is emptied; otherwise it stays, as
        // it can name a new field.
        if (EventsImport() || !offered.isEmpty()) caption = offered;
    }
}

// Reads the stored lines again with the present delimiter and header setting. This replaces the
// whole table, so a mapping made by hand is lost and the captions start anew.
void TImportCSVDialog::DelimiterEdChange() {
    const QString delimiter = DelimiterEd->text();
    // The field is empty for a moment while its character is being replaced; the old table stays
    // until there is a new delimiter.
    if (delimiter.isEmpty()) return;
    // When the header row is recognised the box is ticked and locked, since reading that row as
    // data would import the names themselves.
    if (DatedImport() && DetectHeaderRow(FLines, delimiter.at(0), FFieldNames)) {
        CaptionsCB->setChecked(true);
        CaptionsCB->setEnabled(false);
    } else if (!DatedImport() && !FHeaderGuessed && !FFieldNames.isEmpty()) {
        // A file of the program's own export is read with its header row;
        // the box stays free to untick.
        FHeaderGuessed = true;
        // Tried once per dialog, so a later change of delimiter does not tick the box again after
        // the user has cleared it.
        if (CSVDlgLooksLikeOwnHeader(FLines, delimiter.at(0), FFieldNames)) CaptionsCB->setChecked(true);
    }
    FModel->BeginReset();
    FItems = LoadCSV(FLines, delimiter.at(0), CaptionsCB->isChecked());
    FModel->EndReset();
    // Names of a header row take the offered spelling, as the import compares
    // them exactly.
    if (DatedImport() || CaptionsCB->isChecked()) ClearUnofferedCaptions();
    // Needs the final captions, as the formats are stored under them.
    if (DatedImport()) GuessDateTimeFormats(FItems, FDateTimeFormatsForFields);
    CaptionsChanged();
}

void TImportCSVDialog::CaptionsChanged() {
    FModel->CaptionsChanged();
    // Reset first, since SetFocusedColumn ignores an unchanged number, and column 0 of the new
    // table would then not be loaded into the combo.
    FFocusedColumn = -1;
    SetFocusedColumn(FItems.ColumnCount() > 0 ? 0 : -1);
    // Without columns the call above had nothing to change, so the combo and the buttons are
    // cleared here.
    if (FFocusedColumn < 0) FieldsVTFocusChanged();
    UpdateOKBtn();
}

void TImportCSVDialog::UpdateOKBtn() {
    bool any = false;
    for (const QString& caption : FItems.Captions) any = any || !caption.isEmpty();
    OKBtn->setEnabled(any);
}

// setCurrentIndex raises currentIndexChanged, which is connected to this method, so several
// headings in a row are stepped over one by one.
void TImportCSVDialog::CalendarsCBSelect() {
    const int index = CalendarsCB->currentIndex();
    // An account heading carries no id: the entry after it is meant.
    if (index >= 0 && !CalendarsCB->itemData(index).isValid() && index + 1 < CalendarsCB->count())
        CalendarsCB->setCurrentIndex(index + 1);
}

// Describes the mapping as name=value lines: header flag, delimiter, then one line per column,
// such as 0=99 for notes or 1=!_no_import_! for a column left out. Columns are stored by position
// and fields by id, so a field is still found after it was renamed.
QStringList TImportCSVDialog::TemplateLines() {
    TContactFieldList fields(*FDB, false);
    QStringList lines{QStringLiteral("FirstRowIsHeader=") + QLatin1String(CaptionsCB->isChecked() ? "-1" : "0"),
                      QStringLiteral("Delimiter=") + DelimiterEd->text()};
    const QString notes = GetLangStr(226);
    for (qsizetype column = 0; column < FItems.ColumnCount(); ++column) {
        const QString& caption = FItems.Captions[column];
        QString value = CSVNoImport;
        if (caption == notes) {
            value = QString::number(CSVNoteFieldID);
        } else if (!caption.isEmpty()) {
            qsizetype at = fields.IndexOfFieldByName(caption);
            // A typed name without a field gets one here, so that the template has an id to hold;
            // Store below keeps the new fields.
            if (at < 0) at = fields.AddField(caption, ftText);
            // Without the right to add fields the column is kept unmapped.
            if (at >= 0) value = QString::number(fields.Get(at)->idField());
        }
        lines << QString::number(column) + u'=' + value;
    }
    fields.Store(false);
    return lines;
}

// The reverse of TemplateLines. Header flag and delimiter are set first and the lines parsed once;
// the captions follow, because a parse replaces them.
void TImportCSVDialog::ApplyTemplateLines(const QStringList& Lines) {
    const TStringList text(Lines);
    const bool header = !text.Values(QStringLiteral("FirstRowIsHeader")).isEmpty() &&
                        text.Values(QStringLiteral("FirstRowIsHeader")) != u"0";
    CaptionsCB->setChecked(header);
    const QString delimiter = text.Values(QStringLiteral("Delimiter"));
    if (!delimiter.isEmpty() && delimiter != DelimiterEd->text()) {
        const QSignalBlocker blocker(DelimiterEd);
        DelimiterEd->setText(delimiter.left(1));
    }
    DelimiterEdChange();
    TContactFieldList fields(*FDB, false);
    const QString notes = GetLangStr(226);
    for (qsizetype column = 0; column < FItems.ColumnCount(); ++column) {
        const qsizetype at = text.IndexOfName(QString::number(column));
        // A column the template does not list, as when the file has more columns, keeps the
        // caption from the parse.
        if (at < 0) continue;
        const QString value = text.ValueFromIndex(at);
        QString caption;
        if (value != CSVNoImport) {
            // An id that belongs to no field, for instance because the field was deleted, leaves
            // the caption empty, and the column is then not imported.
            const qint32 id = value.toInt();
            if (id == CSVNoteFieldID) {
                caption = notes;
            } else if (const TContactField* field = fields.FindField(id)) {
                caption = field->GetName();
            }
        }
        FItems.Captions[column] = caption;
    }
    CaptionsCB->setEnabled(!CaptionsCB->isChecked());
    CaptionsChanged();
}

bool TImportCSVDialog::SaveIntoTemplate() {
    TTemplate* chosen = TemplatePanelFrame1 ? TemplatePanelFrame1->GetSelected() : nullptr;
    // Tested before TemplateLines runs, so without a selected template no contact fields are added
    // either.
    if (!chosen) return false;
    chosen->SetText(TemplateLines());
    chosen->Store(false);
    return true;
}

void TImportCSVDialog::TemplatePanelFrame1SaveBtnClick() {
    try {
        if (!TemplatePanelFrame1->SaveAs()) return;
        SaveIntoTemplate();
    } catch (...) {
        AddLog(QStringLiteral("Saving the CSV import template failed: ") + CurrentExceptionText());
        ShowMessageBoxOwned(this, CurrentExceptionText(), GetLangStr(80), MB_OK | MB_ICONERROR);
    }
}

void TImportCSVDialog::TemplatePanelFrame1TemplatesCBChange() {
    if (!TemplatePanelFrame1 || TemplatePanelFrame1->GetIgnoreChanges()) return;
    if (TTemplate* chosen = TemplatePanelFrame1->GetSelected()) {
        ApplyTemplateLines(chosen->Text());
        return;
    }
    // No template: the plain defaults.
    CaptionsCB->setChecked(false);
    CaptionsCB->setEnabled(true);
    // setText sends textChanged only when the text differs, so with a semicolon already there the
    // parse has to be started directly.
    if (DelimiterEd->text() != u";")
        DelimiterEd->setText(QStringLiteral(";"));
    else
        DelimiterEdChange();
}

// Checks the mapping, asks about doubtful points and builds the batch. Each early return leaves
// the dialog open with the mapping still there for another try. The imported records are not
// stored here; RunCSVImport does that.
void TImportCSVDialog::OKBtnClick() {
    if (EventsImport()) {
        ClearUnofferedCaptions();
        FModel->CaptionsChanged();
    }
    if (DatedImport()) {
        // Fields whose format box was never shown can still get a format here, before the values
        // are checked.
        GuessDateTimeFormats(FItems, FDateTimeFormatsForFields);
        const TDateTimeCheck check = CheckDateTimeValues(FItems, FDateTimeFormatsForFields, Kind());
        // This result is an error and stops the import; any other non-zero one is a warning that
        // the user may accept.
        if (check.TextId == 936) {
            ShowMessageBoxOwned(this, CSVDlgFormat(936, check.FieldName), GetLangStr(80), MB_OK | MB_ICONERROR);
            return;
        }
        if (check.TextId != 0 &&
            ShowMessageBoxOwned(this, CSVDlgFormat(check.TextId, check.FieldName), GetLangStr(81),
                                MB_YESNO | MB_ICONWARNING) != IDYES)
            return;
    }
    int unmapped = 0;
    // Counts the columns without a caption, which the user has to accept as not imported.
    for (const QString& caption : FItems.Captions) unmapped += caption.isEmpty() ? 1 : 0;
    if (unmapped > 0 && ShowMessageBoxOwned(this, CSVDlgFormat(1604, QString::number(unmapped)), GetLangStr(82),
                                            MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    try {
        // With a template selected, pressing OK also updates it to the present mapping.
        if (Kind() == TCSVImportKind::Contacts) SaveIntoTemplate();
        auto batch = std::make_unique<TCSVImportBatch>(*FDB, Kind());
        TCSVImportTargets targets;
        // The chosen entry of the combo counts here, not the id the dialog was opened with.
        targets.idCalendar = FTasksImport ? SelectedTarget() : 0;
        targets.idList = FToDosImport ? SelectedTarget() : 0;
        // An account is passed for contacts only, and 0 when the given number is not positive.
        targets.idAccount = Kind() == TCSVImportKind::Contacts && FidCalendar > 0 ? FidCalendar : 0;
        targets.idGroup = FidGroup;
        batch->Apply(FItems, FDateTimeFormatsForFields, targets);
        // The search needs the rows that Apply took in, and ResolveDuplicates acts on the pairs
        // found here, so the three calls keep this order.
        if (const int pairs = batch->FindDuplicates(); pairs > 0) {
            int choice = 0;
            // Cancel leaves the mapping open for another try.
            if (!CSVAskDuplicateChoice(this, pairs, choice)) return;
            batch->ResolveDuplicates(choice);
        }
        // Handed over only when the steps above have passed; after an exception or a cancel the
        // local batch is freed and FBatch stays as it was.
        FBatch = std::move(batch);
    } catch (...) {
        AddLog(QStringLiteral("CSV import of %1 failed: %2").arg(FFileName, CurrentExceptionText()));
        ShowMessageBoxOwned(this, CurrentExceptionText(), GetLangStr(80), MB_OK | MB_ICONERROR);
        return;
    }
    SetModalResult(mrOk);
}

// ---- entry operations ---------------------------------------------------------

namespace {

// Hides the status window when its scope ends, also when Store throws.
struct TCSVStatusCloser {
    ~TCSVStatusCloser() { HideStatus(); }
};

// Gives the number that tells CountToText what is being counted; contacts take the default.
int CSVCountKind(TCSVImportKind Kind) {
    switch (Kind) {
    case TCSVImportKind::Passwords: return 10;
    case TCSVImportKind::Events: return 3;
    case TCSVImportKind::ToDos: return 4;
    default: return 0;
    }
}

// Returns true only after the batch was stored. False covers a cancelled dialog as well as an
// error, which has then been logged and shown.
bool RunCSVImport(TDB& DB, const QString& FileName, TImportCSVDialog& Dialog) {
    try {
        Dialog.FDB = &DB;
        Dialog.FFileName = FileName;
        Dialog.FLines = ReadCSVLines(FileName);
        if (Dialog.ShowParentModal() != mrOk || !Dialog.FBatch) return false;
        int count = 0;
        {
            // The inner scope ends before the result message, so the status is already hidden when
            // that box appears.
            ShowStatus(GetLangStr(1714), 1, false);
            TCSVStatusCloser closer;
            Dialog.FBatch->Store();
            count = Dialog.FBatch->Count();
        }
        QString result = GetLangStr(1704) + u'\n' + GetLangStr(1706) + u'\n' +
                         CountToText(count, CSVCountKind(Dialog.Kind()));
        // What was cut or left out, the first few by their rows.
        if (Dialog.FBatch->Skipped() > 0)
            result += u'\n' + GetLangStr(5206).replace(QLatin1String("%d"), QString::number(Dialog.FBatch->Skipped()));
        const QStringList& notes = Dialog.FBatch->Notes();
        // Up to five notes are listed: of 7, the first 5 appear, followed by a line with an
        // ellipsis.
        for (qsizetype i = 0; i < notes.size() && i < 5; ++i) result += QStringLiteral("\n  ") + notes[i];
        if (notes.size() > 5) result += QStringLiteral("\n  …");
        ShowMessageBox(result, GetLangStr(83), MB_OK | MB_ICONINFORMATION);
        return true;
    } catch (...) {
        AddLog(QStringLiteral("CSV import of %1 failed: %2").arg(FileName, CurrentExceptionText()));
        ShowMessageBox(CurrentExceptionText(), GetLangStr(80), MB_OK | MB_ICONERROR);
        return false;
    }
}

} // namespace

// idAccount travels in FidCalendar, and OKBtnClick passes it on as an account for contacts only.
// With PassImport the same dialog imports passwords.
bool ImportCSVFile(TDB& DB, const QString& FileName, qint64 idGroup, bool PassImport, qint64 idAccount) {
    TImportCSVDialog dialog(QApplication::activeWindow());
    dialog.FidGroup = idGroup;
    dialog.FPassImport = PassImport;
    dialog.FidCalendar = idAccount;
    return RunCSVImport(DB, FileName, dialog);
}

// idCalendar is the entry preselected in the combo; the user may choose another.
bool ImportCSVEvents(TDB& DB, const QString& FileName, qint32 idCalendar) {
    TImportCSVDialog dialog(QApplication::activeWindow());
    dialog.FTasksImport = true;
    dialog.FidCalendar = idCalendar;
    return RunCSVImport(DB, FileName, dialog);
}

// As for events, but FidCalendar carries the id of a to-do list.
bool ImportCSVToDos(TDB& DB, const QString& FileName, qint32 idList) {
    TImportCSVDialog dialog(QApplication::activeWindow());
    dialog.FToDosImport = true;
    dialog.FidCalendar = idList;
    return RunCSVImport(DB, FileName, dialog);
}
