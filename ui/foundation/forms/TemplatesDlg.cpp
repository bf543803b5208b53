/*
 * Lets the user rename, reorder, delete and mark templates as default, and saves a template under
 * a name asked for. The dialog loads its template list in FormShow and puts the address of a
 * template into its row; names, order and deletions then live in the rows alone until StoreChanges
 * carries them back to the list within one write transaction. OK runs StoreChanges, and so does a
 * deletion in the two open modes. The free functions at the end set up the dialog for its uses,
 * and all of them run it through TemplatesDlgRun. SaveTemplateAs works without the dialog, on the
 * list its caller passes in.
 */
#include "ui/foundation/forms/TemplatesDlg.h"

#include "ui/foundation/forms/InputTextDlg.h"

#include "core/db/schema/Database.h"
#include "core/items/WriteTransaction.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QStyledItemDelegate>

namespace {

constexpr int TemplatesDlgCaptionText = 1305;
constexpr int TemplatesDlgProjectsCaptionText = 8582;
constexpr int TemplatesDlgUnsetDefText = 1306;
constexpr int TemplatesDlgSetDefText = 6428;
constexpr int TemplatesDlgDefaultText = 6429;
constexpr int TemplatesDlgDeleteProjectText = 8583;
constexpr int TemplatesDlgDeleteViewText = 2021;
constexpr int TemplatesDlgWarningText = 81;
constexpr int TemplatesDlgQuestionText = 82;
constexpr int TemplatesDlgNameCaptionText = 1300;
constexpr int TemplatesDlgDefaultBoxText = 1302;
constexpr int TemplatesDlgNamePrefixText = 1303;
constexpr int TemplatesDlgReplaceText = 1304;
constexpr int TemplatesDlgKeepStartText = 1310;
constexpr int TemplatesDlgKeepDurationText = 1311;
constexpr int TemplatesDlgKeepListText = 1312;
constexpr int TemplatesDlgNamePromptText = 652;
constexpr int TemplatesDlgTemplateRole = Qt::UserRole + 1;

// Holds the replaceable name prompt. It is empty until SetTemplateNameInput fills it, and
// SaveTemplateAs then falls back on its built-in one.
TTemplateNameInput& TemplatesDlgNameInput() {
    static TTemplateNameInput input;
    return input;
}

// Rows show the name 2 pixels in from the cell's top left, the default
// template's followed by " - default"; rows without a template draw
// nothing. In-place editing edits the name alone.
class TTemplatesDlgDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const bool selected = Option.state & QStyle::State_Selected;
        Painter->fillRect(Option.rect, Option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        // A row without the role data yields 0 and thus a null pointer, which marks the empty
        // placeholder row.
        const auto* item = reinterpret_cast<const TTemplate*>(Index.data(TemplatesDlgTemplateRole).value<quintptr>());
        if (!item) return;
        QString text = Index.data(Qt::DisplayRole).toString();
        // The suffix is added while painting and never enters the row's text, because StoreChanges
        // takes that text as the template's name.
        if (item->Default()) text += QStringLiteral(" - ") + GetLangStr(TemplatesDlgDefaultText);
        Painter->setPen(Option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        Painter->drawText(Option.rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    }
};

} // namespace

void SetTemplateNameInput(TTemplateNameInput Input) {
    TemplatesDlgNameInput() = std::move(Input);
}

TTemplatesDialog::TTemplatesDialog(QWidget* Owner, TDB& DB, TTemplateType TemplateType)
    : TParentModalForm(Owner), FDB(&DB), FTemplateType(TemplateType),
      FTemplates(std::make_unique<TTemplateList>(DB)) {
    setObjectName(QStringLiteral("TemplatesDialog"));
    SetTag(this, -TemplatesDlgCaptionText);
    resize(ScaleByDPI(360), ScaleByDPI(260));
    TemplatesSG = new QListWidget(this);
    TemplatesSG->setObjectName(QStringLiteral("TemplatesSG"));
    TemplatesSG->setItemDelegate(new TTemplatesDlgDelegate(TemplatesSG));
    TemplatesSG->setDragDropMode(QAbstractItemView::InternalMove);
    TemplatesSG->setDefaultDropAction(Qt::MoveAction);
    TemplatesSG->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::SelectedClicked);
    TemplatesSG->setGeometry(ScaleByDPI(8), ScaleByDPI(8), ScaleByDPI(228), ScaleByDPI(244));
    const auto button = [this](const char* Name, int Tag, int Top) {
        auto* result = new QPushButton(this);
        result->setObjectName(QLatin1String(Name));
        SetTag(result, -Tag);
        result->setGeometry(ScaleByDPI(244), ScaleByDPI(Top), ScaleByDPI(108), ScaleByDPI(26));
        return result;
    };
    UnsetDefBtn = button("UnsetDefBtn", TemplatesDlgUnsetDefText, 8);
    SetDefBtn = button("SetDefBtn", TemplatesDlgSetDefText, 38);
    MoveUpBtn = button("MoveUpBtn", 43, 76);
    MoveDownBtn = button("MoveDownBtn", 44, 106);
    DeleteBtn = button("DeleteBtn", 13, 144);
    OKBtn = button("OKBtn", 10, 196);
    OKBtn->setDefault(true);
    CancelBtn = button("CancelBtn", 11, 226);

    connect(TemplatesSG, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    // A drag can change the current row's place without a change of current item, and the move
    // buttons depend on that place.
    connect(TemplatesSG->model(), &QAbstractItemModel::rowsMoved, this, [this] { UpdateButtons(); });
    connect(SetDefBtn, &QPushButton::clicked, this, [this] { SetDefBtnClick(); });
    connect(UnsetDefBtn, &QPushButton::clicked, this, [this] { UnsetDefBtnClick(); });
    connect(MoveUpBtn, &QPushButton::clicked, this, [this] { MoveUpBtnClick(); });
    connect(MoveDownBtn, &QPushButton::clicked, this, [this] { MoveDownBtnClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    // StoreChanges has to run before done, while the rows still hold the edits. Cancel closes
    // without it, so edited names and a new order are dropped.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        StoreChanges();
        done(mrOk);
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

TTemplatesDialog::~TTemplatesDialog() = default;

void TTemplatesDialog::MakePickerLayout(bool HideMoveButtons) {
    SetDefBtn->hide();
    UnsetDefBtn->hide();
    if (HideMoveButtons) {
        MoveUpBtn->hide();
        MoveDownBtn->hide();
    }
    // Takes the place at the top that the hidden default buttons leave free, level with the list.
    DeleteBtn->move(DeleteBtn->x(), TemplatesSG->y());
}

// Has to run before the dialog is shown and after its caption tag is set, since the texts are
// localised here. Signals of the list are blocked during the fill, hence the closing
// UpdateButtons.
void TTemplatesDialog::FormShow() {
    LocalizeComponent(this);
    FTemplates->Load(FTemplateType);
    const QSignalBlocker blocker(TemplatesSG);
    TemplatesSG->clear();
    const int rowHeight = QFontMetrics(TemplatesSG->font()).boundingRect(QStringLiteral("0")).height() + 3;
    for (qsizetype i = 0; i < FTemplates->Count(); ++i) {
        TTemplate* item = FTemplates->Get(i);
        auto* row = new QListWidgetItem(item->Name(), TemplatesSG);
        // The row only borrows the address, so it is good for as long as FTemplates keeps that
        // object.
        row->setData(TemplatesDlgTemplateRole, QVariant::fromValue(quintptr(item)));
        row->setFlags(row->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
        row->setSizeHint(QSize(0, rowHeight));
    }
    // An empty list gets one row without a template and is disabled; StoreChanges recognises this
    // state and skips the rows.
    if (FTemplates->Count() == 0) new QListWidgetItem(QString(), TemplatesSG);
    TemplatesSG->setEnabled(FTemplates->Count() > 0);
    if (FTemplates->Count() > 0) TemplatesSG->setCurrentRow(0);
    UpdateButtons();
}

// Accepts any row number: for -1 or one past the end the widget has no item, and the result is
// null, as for the placeholder row.
TTemplate* TTemplatesDialog::RowTemplate(int Row) const {
    QListWidgetItem* row = TemplatesSG->item(Row);
    return row ? reinterpret_cast<TTemplate*>(row->data(TemplatesDlgTemplateRole).value<quintptr>()) : nullptr;
}

TTemplate* TTemplatesDialog::SelectedTemplate() const {
    return RowTemplate(TemplatesSG->currentRow());
}

// Derives the buttons' state from the current row. With 3 rows, row 0 allows only moving down, row
// 2 only moving up and row 1 both. It has to be called after each change made while the list's
// signals are blocked.
void TTemplatesDialog::UpdateButtons() {
    const int row = TemplatesSG->currentRow();
    const int last = TemplatesSG->count() - 1;
    TTemplate* selected = SelectedTemplate();
    DeleteBtn->setEnabled(row >= 0 && selected && FTemplates->Count() > 0);
    MoveUpBtn->setEnabled(DeleteBtn->isEnabled() && row > 0);
    MoveDownBtn->setEnabled(DeleteBtn->isEnabled() && row < last);
    SetDefBtn->setEnabled(selected && !selected->Default());
    // The test of selected is needed: without a template SetDefBtn is disabled too, and its state
    // alone would enable this button.
    UnsetDefBtn->setEnabled(selected && !SetDefBtn->isEnabled());
}

void TTemplatesDialog::SetDefBtnClick() {
    if (TTemplate* item = SelectedTemplate()) item->SetDefault(true);
    // The default mark belongs to the template and not to the row's data, so the view does not
    // notice the change and is repainted by hand.
    TemplatesSG->viewport()->update();
    UpdateButtons();
}

void TTemplatesDialog::UnsetDefBtnClick() {
    if (TTemplate* item = SelectedTemplate()) item->SetDefault(false);
    TemplatesSG->viewport()->update();
    UpdateButtons();
}

// Swaps two rows and leaves the current row to the caller, as taking items out can move it.
// Numbers outside the list change nothing.
void TTemplatesDialog::SwapRows(int A, int B) {
    if (A < 0 || B < 0 || A >= TemplatesSG->count() || B >= TemplatesSG->count()) return;
    const int low = qMin(A, B);
    const int high = qMax(A, B);
    const QSignalBlocker blocker(TemplatesSG);
    // The higher row is taken first so that the lower number stays valid, and put back in the
    // opposite order. For A B C D and rows 1 and 2, C and B are taken, then C goes to 1 and B to
    // 2, giving A C B D.
    QListWidgetItem* upper = TemplatesSG->takeItem(high);
    QListWidgetItem* lower = TemplatesSG->takeItem(low);
    TemplatesSG->insertItem(low, upper);
    TemplatesSG->insertItem(high, lower);
}

void TTemplatesDialog::MoveUpBtnClick() {
    const int row = TemplatesSG->currentRow();
    if (row <= 0) return;
    SwapRows(row, row - 1);
    TemplatesSG->setCurrentRow(row - 1);
    UpdateButtons();
}

void TTemplatesDialog::MoveDownBtnClick() {
    const int row = TemplatesSG->currentRow();
    if (row < 0 || row + 1 >= TemplatesSG->count()) return;
    SwapRows(row, row + 1);
    TemplatesSG->setCurrentRow(row + 1);
    UpdateButtons();
}

// Removes the row only; the template itself goes when StoreChanges finds that no row refers to it.
// In the two open modes that happens at once, after a confirmation, so a later Cancel does not
// bring it back.
void TTemplatesDialog::DeleteBtnClick() {
    const int row = TemplatesSG->currentRow();
    if (row < 0 || !RowTemplate(row)) return;
    if (FIsProjectOpenDlg || FIsViewTemplateOpenDlg) {
        const int text = FIsProjectOpenDlg ? TemplatesDlgDeleteProjectText : TemplatesDlgDeleteViewText;
        const int icon = FIsProjectOpenDlg ? MB_ICONWARNING : 0;
        if (ShowMessageBoxOwned(this, GetLangStr(text), GetLangStr(TemplatesDlgWarningText), MB_YESNO | icon) !=
            IDYES)
            return;
    }
    {
        const QSignalBlocker blocker(TemplatesSG);
        if (TemplatesSG->count() > 1) {
            delete TemplatesSG->takeItem(row);
        } else {
            // The last row is emptied instead of removed, which gives the same placeholder as
            // FormShow makes for an empty list. It must not be editable, as there is no template
            // to name.
            QListWidgetItem* only = TemplatesSG->item(0);
            only->setText(QString());
            only->setData(TemplatesDlgTemplateRole, QVariant());
            only->setFlags(only->flags() & ~Qt::ItemIsEditable);
        }
        // Keeps the position, or steps back at the end: deleting row 2 of 3 selects row 1,
        // deleting row 0 selects the new row 0.
        TemplatesSG->setCurrentRow(qMin(row, TemplatesSG->count() - 1));
    }
    TemplatesSG->setEnabled(RowTemplate(0) != nullptr);
    if (FIsProjectOpenDlg || FIsViewTemplateOpenDlg) StoreChanges();
    UpdateButtons();
}

// Brings the list in line with the rows. With templates 5, 7 and 9 and rows showing 9, 5, template
// 7 is deleted, 9 gets index 0 and 5 gets index 1.
void TTemplatesDialog::StoreChanges() {
    QSet<const TTemplate*> kept;
    for (int row = 0; row < TemplatesSG->count(); ++row)
        if (TTemplate* item = RowTemplate(row)) kept.insert(item);
    // The numbers are collected before anything is deleted, so that the loop does not walk a list
    // that changes under it.
    std::vector<qint32> gone;
    for (qsizetype i = 0; i < FTemplates->Count(); ++i)
        if (!kept.contains(FTemplates->Get(i))) gone.push_back(FTemplates->Get(i)->idTemplate());
    InWriteTransaction(*FDB, false, [&] {
        for (qint32 id : gone)
            FTemplates->DeleteTemplate(id, true);
        if (TemplatesSG->isEnabled()) {
            for (int row = 0; row < TemplatesSG->count(); ++row) {
                TTemplate* item = RowTemplate(row);
                if (!item) continue;
                item->SetIndex(row);
                // In-place editing changes the row's text alone; here the new name reaches the
                // template.
                item->SetName(TemplatesSG->item(row)->text());
            }
        }
        FTemplates->Store(true);
    });
    UpdateActiveFormData();
    UpdateSideBar();
}

// Proposes the prefix with a number one above the largest in use: beside names ending in 3 and 7
// it proposes 8, and gaps are not filled. Names whose rest is not a number are passed over, and
// with no numbered name the result ends in 1.
QString SuggestedTemplateName(const TTemplateList& List) {
    const QString prefix = GetLangStr(TemplatesDlgNamePrefixText);
    qint64 largest = 0;
    for (qsizetype i = 0; i < List.Count(); ++i) {
        const QString& name = List.Get(i)->Name();
        if (!name.startsWith(prefix)) continue;
        bool ok = false;
        const qint64 number = name.mid(prefix.size()).trimmed().toLongLong(&ok);
        if (ok && number > largest) largest = number;
    }
    return prefix + u' ' + QString::number(largest + 1);
}

// Asks for a name, then creates or overwrites the template of that name in List. ID names the
// template whose name is proposed; on success it receives the stored template's number, and on
// cancel it stays as it was.
bool SaveTemplateAs(QWidget* Owner, TTemplateList& List, TTemplateType Kind, qint32& ID) {
    // Works on a copy, so the built-in prompt assigned below does not become the installed one.
    TTemplateNameInput input = TemplatesDlgNameInput();
    if (!input)
        input = [](QWidget* Owner, const QString& Caption, const QString& Prompt, QString& Name,
                   const QStringList& CheckTexts, QList<bool>& Checked) {
            bool c[3] = {Checked.value(0), Checked.value(1), Checked.value(2)};
            if (!InputTextWithChecks(Owner, Caption, Prompt, CheckTexts.value(0), CheckTexts.value(1),
                                     CheckTexts.value(2), Name, c[0], c[1], c[2]))
                return false;
            // Copies back no more entries than the caller passed: a to-do has two boxes, so the
            // third value is dropped.
            for (qsizetype i = 0; i < Checked.size() && i < 3; ++i)
                Checked[i] = c[i];
            return true;
        };
    TTemplate* existing = List.FindTemplate(ID);
    QString name = existing ? existing->Name() : SuggestedTemplateName(List);
    QStringList checks;
    // The order of the texts fixes the meaning of the entries in checked, which are read by number
    // below; the default box comes last for both kinds. Other kinds have no boxes.
    if (Kind == ttTask)
        checks = {GetLangStr(TemplatesDlgKeepStartText), GetLangStr(TemplatesDlgKeepDurationText),
                  GetLangStr(TemplatesDlgDefaultBoxText)};
    else if (Kind == ttToDo)
        checks = {GetLangStr(TemplatesDlgKeepListText), GetLangStr(TemplatesDlgDefaultBoxText)};
    QList<bool> checked(checks.size(), false);
    for (;;) {
        if (!input(Owner, GetLangStr(TemplatesDlgNameCaptionText), GetLangStr(TemplatesDlgNamePromptText), name,
                   checks, checked))
            return false;
        // An installed prompt may return a list of another length; the indexed reads below need
        // one entry per box.
        checked.resize(checks.size());
        // An empty name, or a No to replacing, asks again with the name and boxes as last entered.
        if (name.isEmpty()) continue;
        // The proposed name of an existing template is found here as well, so saving under it also
        // asks whether to replace.
        if (List.IndexOfTemplate(name) < 0) break;
        if (ShowMessageBoxOwned(Owner, GetLangStr(TemplatesDlgReplaceText), GetLangStr(TemplatesDlgQuestionText),
                                MB_ICONQUESTION | MB_YESNO) == IDYES)
            break;
    }
    // Gives the template to be replaced, or with true one for the new name; the result is used
    // without a null test.
    TTemplate* item = List.FindTemplate(name, true);
    item->SetTemplateType(Kind);
    QStringList text;
    bool isDefault = false;
    if (Kind == ttTask) {
        if (checked[0]) text << QStringLiteral("StartTime=0");
        if (checked[1]) text << QStringLiteral("Duration=0");
        isDefault = checked[2];
    } else if (Kind == ttToDo) {
        if (checked[0]) text << QStringLiteral("idList=0");
        isDefault = checked[1];
    }
    // Sets the whole text, so lines of a replaced template whose boxes are now unticked disappear.
    // The default mark is likewise set to the box's state.
    item->SetText(text);
    item->SetDefault(isDefault);
    List.Store(false);
    // Read after Store, so the caller gets the number the template has once it is saved.
    ID = item->idTemplate();
    return true;
}

namespace {

// Fills the dialog before showing it. The dialog belongs to the caller and still exists
// afterwards, so its selection can be read after OK.
bool TemplatesDlgRun(TTemplatesDialog& Dialog) {
    Dialog.FormShow();
    return Dialog.ShowParentModal() == mrOk;
}

} // namespace

bool EditTemplates(QWidget* Owner, TTemplateType TemplateType) {
    TDatabase* db = MainDatabase();
    if (!db) return false;
    TTemplatesDialog dialog(Owner, *db, TemplateType);
    return TemplatesDlgRun(dialog);
}

bool ManageTemplates(QWidget* Owner, TTemplateType ViewKind) {
    TDatabase* db = MainDatabase();
    if (!db) return false;
    TTemplatesDialog dialog(Owner, *db, ViewKind);
    dialog.MakePickerLayout(false);
    // In this mode a deletion asks first and is stored immediately.
    dialog.SetViewTemplateOpenMode(true);
    return TemplatesDlgRun(dialog);
}

// Returns the number of the project selected on OK, or 0 after Cancel or when no row with a
// template is selected.
qint64 ChooseNewsletterProject(TDB& DB, QWidget* Owner) {
    TTemplatesDialog dialog(Owner, DB, ttNewsletterProject);
    // Replaces the caption tag set by the constructor; this has to come before the run, which
    // localises the dialog.
    SetTag(&dialog, -TemplatesDlgProjectsCaptionText);
    dialog.MakePickerLayout(true);
    dialog.SetProjectOpenMode(true);
    if (!TemplatesDlgRun(dialog)) return 0;
    TTemplate* chosen = dialog.SelectedTemplate();
    return chosen ? chosen->idTemplate() : 0;
}

qint32 PickNewsletterProject(QWidget* Owner) {
    TDatabase* db = MainDatabase();
    return db ? qint32(ChooseNewsletterProject(*db, Owner)) : 0;
}
