// The contacts window's detail pane: its pages, the refresh for the focused
// contact, the all-fields grid's rows with the control each kind embeds, and
// the event rules of the grid's parent panel, the grid and the card.
#include "modules/contacts/ContactsForm.h"
#include "modules/contacts/ContactsPane_p.h"

#include "modules/contacts/ContEditGrid.h"
#include "modules/contacts/ContGridParts.h"
#include "modules/contacts/ContactsList.h"
#include "modules/contacts/DateFieldFrame.h"
#include "modules/contacts/MaskedDateEdit.h"

#include "core/db/schema/Database.h"
#include "core/items/Calendar.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ItemHelpers.h"
#include "core/items/ModuleViews.h"
#include "core/items/Participant.h"
#include "core/settings/DateTimeFormats.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/LangText.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/AttachmentsFrame.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/LinksPanel.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/widgets/EditCommands.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QStackedWidget>
#include "core/settings/SettingsItems.h"
#include "core/utils/ShellServices.h"

using namespace ContactsPane;

namespace ContactsPane {

// Index counts widgets alone. A row's layout is among its children as well and would shift the
// numbers if it were counted. The numbering follows the order of the children, so adding a widget
// ahead of the others in a row changes what callers get. Null comes back for a missing row or an
// index past the last widget.
QWidget* CardRowChild(const QWidget* Row, int Index) {
    if (!Row) return nullptr;
    int n = 0;
    for (QObject* child : Row->children())
        if (auto* w = qobject_cast<QWidget*>(child)) {
            if (n == Index) return w;
            ++n;
        }
    return nullptr;
}

// Rows are recognised by their CardRow property, which keeps the section's heading and its layout
// out of the list. A row built without that property would be overlooked here.
QList<QWidget*> CardSectionRows(const QWidget* Section) {
    QList<QWidget*> rows;
    if (!Section) return rows;
    for (QObject* child : Section->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && w->property("CardRow").toBool()) rows << w;
    return rows;
}

int PaneScaled(int N) {
    return ScaleByDPI(N);
}

// Makes either the map button or the telephone button; Map also selects the tooltip. The button
// takes no focus, so a click leaves the focus where it was, for instance in the grid's in-place
// editor.
QToolButton* PaneFlatButton(QWidget* Parent, const char* Name, bool Map) {
    auto* button = new QToolButton(Parent);
    button->setObjectName(QString::fromLatin1(Name));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    if (Map) SetMapButtonFace(button);
    else button->setText(QStringLiteral("\u260E"));
    button->setToolTip(GetLangStr(Map ? 10365 : 10364));
    return button;
}

} // namespace ContactsPane

namespace {

// Hands the pane's events to the window, which keeps its own filter for
// the list and the search box.
class TContactsPaneFilter : public QObject {
public:
    // The form is the parent and also the target, so the filter is destroyed with the form and
    // FForm stays valid for as long as events can arrive.
    explicit TContactsPaneFilter(TContactsForm* Form) : QObject(Form), FForm(Form) {}

protected:
    // The answer is passed on unchanged: true from PaneEventFilter stops the event before the
    // watched widget sees it.
    bool eventFilter(QObject* Watched, QEvent* Event) override { return FForm->PaneEventFilter(Watched, Event); }

private:
    TContactsForm* FForm;
};

QWidget* PanePanel(QWidget* Parent, const char* Name) {
    auto* w = new QWidget(Parent);
    w->setObjectName(QString::fromLatin1(Name));
    return w;
}

} // namespace

// ---- The pages ----------------------------------------------------------------------------------

void TContactsForm::BuildPaneGridAndCard() {
    // One filter object serves the whole pane. AddGridRow and PaneEventFilter find it again
    // through findChild by the name set here, so the name must stay the same in all of these
    // places.
    auto* filter = new TContactsPaneFilter(this);
    filter->setObjectName(QStringLiteral("ContactsPaneFilter"));

    // The all-fields page: photo and grid side by side, the tiles below.
    auto* allLayout = new QVBoxLayout(AllTS);
    allLayout->setContentsMargins(0, 0, 0, 0);
    allLayout->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    ContPhotoPan = PanePanel(AllTS, "ContPhotoPan");
    ContPhotoPan->setFixedWidth(80);
    ContAva2PB = PanePanel(ContPhotoPan, "ContAva2PB");
    ContAva2PB->setGeometry(8, 8, 64, 64);
    top->addWidget(ContPhotoPan, 0, Qt::AlignTop);
    AllSGPan = PanePanel(AllTS, "AllSGPan");
    auto* gridLayout = new QVBoxLayout(AllSGPan);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    AllSG = new TContGrid(2, AllSGPan);
    AllSG->setObjectName(QStringLiteral("AllSG"));
    AllSG->setFrameShape(QFrame::NoFrame);
    AllSG->setShowGrid(false);
    AllSG->setTabKeyNavigation(false);
    AllSG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AllSG->verticalHeader()->setDefaultSectionSize(PaneScaled(25));
    AllSG->verticalHeader()->setMinimumSectionSize(1);
    AllSG->verticalScrollBar()->setSingleStep(1);
    AllSG->EditorLeft = PaneScaled(14) - 3;
    AllSG->setFocusPolicy(Qt::StrongFocus);
    // Without tracking, mouse moves would arrive only while a button is held, and
    // ContVertSGMouseMove would not hear of plain hovering.
    AllSG->viewport()->setMouseTracking(true);
    // Like the panels around it, the grid asks for no height of its own.
    AllSG->setMinimumHeight(1);
    gridLayout->addWidget(AllSG);
    top->addWidget(AllSGPan, 1);
    allLayout->addLayout(top, 1);
    // This button and the notes editor belong to the panel, not to a layout or a grid row. They
    // are made once, start hidden and are used again for one contact after another, which is why
    // FreeGridControls leaves NotesMem alone.
    MembershBtn = new QToolButton(AllSGPan);
    MembershBtn->setObjectName(QStringLiteral("MembershBtn"));
    MembershBtn->setText(QStringLiteral("..."));
    MembershBtn->hide();
    NotesMem = new TTagEditFrame(AllSGPan);
    NotesMem->setObjectName(QStringLiteral("NotesMem"));
    NotesMem->hide();
    AttachmFrame2 = new TAttachmFrame2(AllTS);
    AttachmFrame2->setObjectName(QStringLiteral("AttachmFrame2"));
    allLayout->addWidget(AttachmFrame2);

    AllSG->FOnDrawCell = [this](QPainter& Canvas, const QStyleOptionViewItem& Option, int Col, int Row) {
        return ContVertSGDrawCell(Canvas, Option, Col, Row);
    };
    AllSG->FOnSetEditText = [this](TContGrid&, int Col, int Row, const QString& Text) {
        ContVertSGSetEditText(Col, Row, Text);
    };
    AllSG->FOnCreateEditor = [this, filter](QWidget* Parent, int Col, int Row) -> QWidget* {
        QWidget* editor = nullptr;
        // A cell with an edit mask gets the masked date editor, any other a plain line edit. Both
        // receive the same object name, by which PaneEventFilter knows the in-place editor, and
        // both are watched by the pane's filter.
        if (const QString mask = ContVertSGGetEditMask(Col, Row); !mask.isEmpty()) {
            auto* edit = new TMaskedDateEdit(Parent);
            edit->SetEditMask(mask);
            editor = edit;
        } else {
            editor = new QLineEdit(Parent);
        }
        editor->setObjectName(QStringLiteral("AllSGEditor"));
        editor->installEventFilter(filter);
        return editor;
    };
    // Qt reports the new row and column and then the previous ones; only the two rows are passed
    // on. PageShow blocks this signal while it builds the grid and makes the call itself
    // afterwards.
    connect(AllSG, &QTableWidget::currentCellChanged, this,
            [this](int Row, int, int Previous, int) { ContVertSGSelectCell(Row, Previous); });
    connect(AllSG, &QTableWidget::cellClicked, this, [this] { ContVertSGClick(); });
    connect(AllSG->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { ContVertSGTopLeftChanged(); });
    // The viewport is watched apart from the grid because Qt delivers a scroll area's mouse and
    // wheel events there, while keys and focus go to the grid.
    for (QObject* watched : {static_cast<QObject*>(AllSG), static_cast<QObject*>(AllSG->viewport()),
                             static_cast<QObject*>(AllSGPan), static_cast<QObject*>(PreviewPnl)})
        watched->installEventFilter(filter);

    // The card: a scroll box whose inner panel holds two column panels.
    auto* cardLayout = new QVBoxLayout(AllNewTS);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);
    ContNewSB = new QScrollArea(AllNewTS);
    ContNewSB->setObjectName(QStringLiteral("ContNewSB"));
    ContNewSB->setFrameShape(QFrame::NoFrame);
    // The scroll box does not resize its content, so the inner panel keeps whatever size the
    // card's arrangement gives it.
    ContNewSB->setWidgetResizable(false);
    ContNewSB->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent; setWidget below hands it over to the scroll box, which owns it
    // from then on.
    ContNewSBPan = PanePanel(nullptr, "ContNewSBPan");
    auto* columns = new QHBoxLayout(ContNewSBPan);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    ContNewCol1Pan = PanePanel(ContNewSBPan, "ContNewCol1Pan");
    ContNewCol2Pan = PanePanel(ContNewSBPan, "ContNewCol2Pan");
    for (QWidget* column : {ContNewCol1Pan, ContNewCol2Pan}) {
        auto* l = new QVBoxLayout(column);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        // The stretch at the end pushes the sections to the top. Sections must be inserted ahead
        // of it, as the loop further down does.
        l->addStretch(1);
        columns->addWidget(column, 1);
    }
    // All sections start out in the first column, so the second stays hidden until something is
    // placed in it.
    ContNewCol2Pan->hide();
    ContNewSB->setWidget(ContNewSBPan);
    // The order here is the order on the card, and the headings array below runs parallel to it: a
    // section added to one needs an entry at the same place in the other. A heading of 0 means a
    // section without one.
    const std::pair<QWidget**, const char*> sections[] = {
        {&ContNewNamesPan, "ContNewNamesPan"},     {&ContNewPhonesPan, "ContNewPhonesPan"},
        {&ContNewInternetPan, "ContNewInternetPan"}, {&ContNewAddressesPan, "ContNewAddressesPan"},
        {&ContNewAdditPan, "ContNewAdditPan"},     {&ContNewMembPan, "ContNewMembPan"},
        {&ContNewNotesPan, "ContNewNotesPan"}};
    const int headings[] = {0, 620, 621, 622, 623, 220, 226};
    int i = 0;
    for (const auto& [panel, name] : sections) {
        *panel = PanePanel(ContNewCol1Pan, name);
        auto* l = new QVBoxLayout(*panel);
        l->setContentsMargins(0, 0, 0, PaneScaled(5));
        l->setSpacing(0);
        if (headings[i] != 0) {
            auto* heading = new QLabel(*panel);
            // The heading is named after its panel, so "ContNewPhonesPan" gets "ContNewPhonesLbl".
            heading->setObjectName(QString::fromLatin1(name).replace(QStringLiteral("Pan"), QStringLiteral("Lbl")));
            SetTag(heading, -headings[i]);
            heading->setText(GetLangStr(headings[i]));
            heading->setContentsMargins(PaneScaled(10), PaneScaled(4), PaneScaled(10), PaneScaled(2));
            l->addWidget(heading);
        }
        // Inserting at count - 1 places the section just before the stretch. With only the stretch
        // present the first goes to 0, the next to 1, and so on, which keeps the array's order.
        static_cast<QVBoxLayout*>(ContNewCol1Pan->layout())->insertWidget(ContNewCol1Pan->layout()->count() - 1, *panel);
        ++i;
    }
    // The names section has no heading to keep it off the upper edge, so it gets a top margin of
    // its own.
    ContNewNamesPan->layout()->setContentsMargins(0, PaneScaled(6), 0, PaneScaled(5));
    cardLayout->addWidget(ContNewSB, 1);
    for (QObject* watched : {static_cast<QObject*>(ContNewSB), static_cast<QObject*>(ContNewSB->viewport())})
        watched->installEventFilter(filter);
    // The window's own rules see the scroll box's resizes.
    ContNewSB->installEventFilter(this);
}

void TContactsForm::FinishPaneGridAndCard() {
    // The card's notes: a jump on a plain click, set back into the card.
    ContNewNotesTEF->ImmediateJump = true;
    // Both statements below need the notes editor of the card to exist already, so this has to run
    // after the editor has been created.
    ContNewNotesTEF->setContentsMargins(PaneScaled(10), 0, PaneScaled(10), 0);
    connect(ContNewNotesTEF->RichViewEdit(), &QTextEdit::textChanged, this, [this] { CardNotesChange(); });
}

// ---- Showing a contact ----------------------------------------------------------------------------

void TContactsForm::SetDetailPage(QWidget* Page) {
    // A null page leaves the current one showing.
    if (Page) ContactEditPC->setCurrentWidget(Page);
}

QWidget* TContactsForm::ActiveDetailPage() const {
    return ContactEditPC->currentWidget();
}

void TContactsForm::ShowContact(bool Force) {
    FCurContactEMail.clear();
    // On the quick-add row the pane keeps showing what it had, and a pending timer is left
    // running.
    if (const QModelIndex node = ContactsVT->currentIndex(); node.isValid() && IsQuickAddNode(node)) return;
    // The pending delayed refresh would only repeat the work done from here on.
    ShowContactTimer->stop();
    TContact* contact = GetCurrentItem();
    ContPhotoPan->setVisible(!Settings::Contacts::NoPicture && contact);
    // A hidden window loads nothing and does not count the contact as used. LastShownContactID is
    // left as it was, so a later call still sees the contact as new.
    if (!isVisible()) return;
    SelectAttachmentsView(PreviewPnl, vmContacts, false);
    if (contact) contact->SetLastUsed(TDateTime::Now());
    ContactEditPC->setVisible(contact);
    ContTabBtnsPnl->setVisible(contact);
    // The pane's own caption shows only while no page covers it.
    const bool finding = !contact && !FindCB->text().isEmpty();
    PreviewPnl->setProperty("Caption", finding ? QString() : GetLangStr(206));
    PreviewPnl->setProperty("CaptionColor", finding ? int(QPalette::Base) : int(QPalette::Midlight));
    PreviewPnl->update();
    const int layout = LayoutMode();
    if (QLayout* l = PreviewPnl->layout())
        l->setContentsMargins(0, layout % 2 != 0 && (!contact || layout == 1) ? 1 : 0, 0, 0);
    Splitter1->update();
    const bool group = contact && ItemTypeOfID(contact->idItem()) == itContGroup;
    // The card's header belongs to layout 3 and to single contacts; a group is shown on the
    // all-fields page even in that layout.
    ContNewPnl->setVisible(contact && layout == 3 && !group);
    const qint64 id = contact ? contact->idItem() : 0;
    // Showing the same contact again stops here unless Force is set. What stands above has to run
    // regardless, because the layout or the search text may have changed while the contact stayed
    // the same.
    if (id == LastShownContactID && !Force) return;

    // -2 means no such row. -1 would not do, because the table reports -1 as its current row when
    // it has none, and the two would then compare as equal.
    FMembershRow = -2;
    LastShownContactID = id;
    // While this flag is set, GridEditorChanged and DateReminderChanged ignore what reaches them,
    // so filling the controls is not mistaken for input and written back. The guard clears it on
    // every way out, exceptions included.
    FUpdatingContact = true;
    TPaneFinally done([this] { FUpdatingContact = false; });
    if (!ContNewPnl->isHidden()) RefreshCardHeader(contact);
    const bool card = layout == 3 && contact && !group;
    SetPageTabVisible(AllNewTS, card);
    SetPageTabVisible(AllTS, !card);
    Splitter1Moved();
    QWidget* main = card ? AllNewTS : AllTS;
    // There is one attachment frame for both pages, and it moves to whichever page is about to
    // show. When it is there already, its place in the layout is left alone.
    if (AttachmFrame2->parentWidget() != main) {
        AttachmFrame2->setParent(main);
        main->layout()->addWidget(AttachmFrame2);
    }
    SetDetailPage(main);
    AllSG->setVisible(!card && contact);
    if (!contact) MembershBtn->hide();
    // The grid is rebuilt only for the all-fields page; the card is filled by FillCardSections
    // further down.
    if (!card) PageShow();
    // PageShow clears the flag when it returns, so it is set again for the rest of the loading.
    FUpdatingContact = true;

    if (contact) {
        TContactFieldList& fields = contact->GetList().Fields();
        for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
            TContactField* field = fields.Get(i);
            // The first enabled internet field that holds a plain e-mail address wins. Web
            // addresses and other text in such fields are passed over, and the loop ends at the
            // first match.
            if (field->GetFieldType() != ftInternet) continue;
            const QString address = contact->GetFieldByID(field->idField()).trimmed();
            if (!IsPlainEmail(address)) continue;
            // The name as a phrase: a comma, a quote or angle brackets in it
            // stay one recipient.
            FCurContactEMail = FormatMailboxAddress(contact->Subject().trimmed(), address);
            break;
        }
        const bool readOnly = contact->GetReadOnly();
        AttachmFrame1->LoadHidden(contact->DB(), id, readOnly, false);
        AttachmFrame2->Load(*contact, readOnly, false);
        if (auto* mainForm = ShellMainWindow()) mainForm->ItemsHistoryAdd(id);
    } else if (TDatabase* db = MainDatabase()) {
        // Id 0 with the read-only flag loads the frames for no item, so the previous contact's
        // attachments do not stay on display.
        AttachmFrame1->LoadHidden(*db, 0, true, false);
        AttachmFrame2->Load(*db, 0, true, false);
    }
    SendEmailACI->setEnabled(!FCurContactEMail.isEmpty());
    if (!ContPhotoPan->isHidden()) {
        if (contact && contact->HasPicture()) {
            ContAva2PB->update();
            PhotoSaveMI->setEnabled(true);
        } else {
            PhotoClearMIClick();
        }
    }
    if (card) FillCardSections();
    // Stopped before the related items are loaded, so a count still pending for the previous
    // contact cannot fire. The timer starts again only when the new contact's count is not exact
    // yet, and FLinksCountID records which contact that count is for.
    LinksCountTimer->stop();
    LoadRelatedItems(2);
    if (contact && LinksFrame1 && !LinksFrame1->PanelCountExact()) {
        FLinksCountID = id;
        LinksCountTimer->start();
    }
    UpdateTagsStrip();
    UpdateTabButtons();
}

void TContactsForm::PageShow() {
    ++FPageShows;
    // Unstored notes go to the item they were typed for before the grid
    // shows another.
    NotesMemExit();
    // Set only after the unstored notes have been dealt with, since that step handles real input
    // and what follows does not.
    FUpdatingContact = true;
    TContact* contact = GetCurrentItem();
    {
        TPaneFinally done([this] { FUpdatingContact = false; });
        // Rows and the current cell change many times while the grid is built. Without the block
        // each change would call ContVertSGSelectCell on a half-filled grid.
        const QSignalBlocker block(AllSG);
        AllSG->CloseEditor();
        NotesMem->hide();
        // Must come before the rows are cleared and reduced, because the controls are found
        // through the rows they belong to. Rows dropped first would leave their controls behind on
        // the panel.
        FreeGridControls(AllSG);
        FContVertHeights = true;
        AllSG->clearContents();
        // The grid keeps one blank row from the start. The first entry fills it and later ones add
        // a row, which is why the code asks whether count is above 0 before it grows the grid. Two
        // fields and a group line take rows 0 to 2 and the notes row 3; with neither, the notes
        // take row 0.
        AllSG->setRowCount(1);
        AllSG->setRowHeight(0, AllSG->DefaultRowHeight());
        FMembershRow = FNotesRow = -2;
        NotesMem->SetTextToFind(FindCB->text().trimmed());
        int count = 0;
        if (contact) {
            TContactFieldList& fields = contact->GetList().Fields();
            for (qsizetype i = 0; i < fields.EnabledCount() && isVisible(); ++i) {
                TContactField* field = fields.Get(i);
                AddGridRow(contact, field, contact->GetFieldByIDHTML(field->idField()), count);
            }
            if (const QString names = contact->GetGroupNames(); !names.isEmpty()) {
                if (count > 0) AllSG->setRowCount(AllSG->rowCount() + 1);
                const int row = AllSG->rowCount() - 1;
                const TAccount* account = FAccounts ? FAccounts->FindAccount(contact->idAccount()) : nullptr;
                // The account's name stands before the group names. Account 1, and an account that
                // cannot be found, show text 237 instead.
                const QString accountName =
                    account && contact->idAccount() != 1 ? account->GetName() : GetLangStr(237);
                AllSG->SetCell(0, row, GetLangStr(220));
                AllSG->SetCell(1, row, accountName + QStringLiteral(": ") + names);
                AllSG->setRowHeight(row, AllSG->DefaultRowHeight());
                FMembershRow = row;
                ++count;
            }
            AllSG->EditorReadOnly = contact->GetReadOnly();
            SetGridEditing(AllSG, FindCB->text().trimmed().isEmpty(), false);
            if (count > 0) AllSG->setRowCount(AllSG->rowCount() + 1);
            // The notes are the last row and exist for every contact, even with empty notes. The
            // cell's text stays empty, as the text lives in NotesMem; the row gets at least 100
            // pixels to make room for that editor.
            FNotesRow = AllSG->rowCount() - 1;
            AllSG->SetCell(0, FNotesRow, GetLangStr(123));
            AllSG->SetCell(1, FNotesRow, QString());
            AllSG->setRowHeight(FNotesRow, std::max(100, AllSG->DefaultRowHeight()));
            NotesMem->SetText(contact->GetNotesHTML());
            NotesMem->RichViewEdit()->setReadOnly(contact->GetReadOnly());
            // Marks the text just loaded as unedited, so that the modified flag from here on tells
            // only of changes made after loading.
            NotesMem->RichViewEdit()->document()->setModified(false);
        } else {
            NotesMem->SetText(QString());
            NotesMem->RichViewEdit()->document()->setModified(false);
        }
        FitGridColumns();
        // Column 0 of the first row holds a label as soon as there is a contact, so an empty one
        // means nothing to show and the grid is disabled.
        AllSG->setEnabled(!AllSG->Cell(0, 0).isEmpty());
        if (FNotesRow >= 0) AllSG->setCurrentCell(FNotesRow, 0);
    }
    // The selection made above sent no signal, so the handler is called by hand. This happens
    // after the block, when the grid's signals work again and the updating flag is cleared. -1
    // says that there was no previous row.
    if (FNotesRow >= 0) ContVertSGSelectCell(FNotesRow, -1);
}

void TContactsForm::AddGridRow(TContact* Contact, TContactField* Field, const QString& Value, int& Count) {
    const qint32 id = Field->idField();
    const TFieldType kind = Field->GetFieldType();
    // Ids 90 to 99 get no ordinary row; PageShow adds the group and notes rows itself.
    if (id == 99 || (id >= 90 && id <= 98)) return;
    // An address consists of several fields that share a parent id. Only the parent creates the
    // row, so the block appears once and not once for each of its parts.
    if (kind == ftAddress && Field->GetidParent() != id) return;
    TContactFieldList& fields = Contact->GetList().Fields();
    // Empty rows are left out: a check box shows only when set, yes/no
    // only with a value; an address block when any of its lines is filled.
    std::vector<TContactField*> lines;
    // Collects the filled parts of the block in field order. The parent's own Value is not asked,
    // so a block whose parent part is empty still appears when, say, another of its lines has
    // text.
    if (kind == ftAddress) {
        for (qsizetype i = 0; i < fields.EnabledCount(); ++i)
            if (TContactField* part = fields.Get(i); part->GetFieldType() == ftAddress && part->GetidParent() == id &&
                                                     !Contact->GetFieldByIDHTML(part->idField()).isEmpty())
                lines.push_back(part);
        if (lines.empty()) return;
    } else if (Value.isEmpty()) {
        return;
    }
    if (Count > 0) AllSG->setRowCount(AllSG->rowCount() + 1);
    const int row = AllSG->rowCount() - 1;
    AllSG->SetCell(0, row, Field->GetName());
    AllSG->SetFieldID(row, id);
    // A check box shows its state through the control, so its raw value is kept out of the cell.
    AllSG->SetCell(1, row, kind == ftCheckBox ? QString() : Value);
    AllSG->setRowHeight(row, AllSG->DefaultRowHeight());
    const bool readOnly = Contact->GetReadOnly();
    QWidget* control = nullptr;
    switch (kind) {
    case ftDate: {
        auto* frame = new TDateFieldFrame(AllSGPan);
        // Text that is not a date falls back to 0.0. The callbacks are set after loading, so
        // loading cannot reach them.
        frame->Load(Contact->DB(), Contact->idItem(), id, TextToDate(Value, TDateTime(0.0)));
        frame->OnDateChange = [this](TDateFieldFrame& Sender) { GridEditorChanged(&Sender); };
        frame->OnReminderChange = [this](TDateFieldFrame& Sender) { DateReminderChanged(Sender); };
        frame->setEnabled(!readOnly);
        control = frame;
        break;
    }
    case ftComboBox: {
        auto* combo = new QComboBox(AllSGPan);
        combo->addItems(Field->Values());
        // A value missing from the field's list gives index -1, and the box then shows no choice,
        // while the cell beside it still holds the stored text.
        combo->setCurrentIndex(int(Field->Values().indexOf(Value)));
        combo->setEnabled(!readOnly);
        // This signal comes from the user's choice alone, not from setCurrentIndex, so filling the
        // box stores nothing. The check box below relies on clicked for the same reason.
        connect(combo, &QComboBox::activated, this, [this, combo] { GridEditorChanged(combo); });
        control = combo;
        break;
    }
    case ftYesNo:
        // Any value other than the field's first one is shown as its second. An empty value does
        // not get this far, so no answer is not shown as the second one.
        if (Value != Field->Values().value(0)) AllSG->SetCell(1, row, Field->Values().value(1));
        break;
    case ftCheckBox: {
        auto* box = new QCheckBox(AllSGPan);
        box->setChecked(!Value.isEmpty());
        box->setEnabled(!readOnly);
        box->setFocusPolicy(Qt::NoFocus);
        connect(box, &QCheckBox::clicked, this, [this, box] { GridEditorChanged(box); });
        control = box;
        break;
    }
    case ftPhone: {
        QToolButton* button = PaneFlatButton(AllSGPan, "GridDialBtn", false);
        SetPaneRowTag(button, id);
        // The field's id is captured, not the field, so the click does not depend on the field
        // object still being there.
        connect(button, &QToolButton::clicked, this, [this, id] { DialButtonClick(id); });
        control = button;
        break;
    }
    case ftAddress: {
        AllSG->SetCell(0, row, Field->GetAddressName());
        // An address is shown as a grid within the grid: one column, one row per filled part, each
        // row carrying its own field id so that an edit can be matched to its field. It never
        // scrolls by itself, hence no scroll bars.
        auto* sub = new TContGrid(1, AllSGPan);
        sub->setObjectName(QStringLiteral("AddressGrid"));
        sub->setFrameShape(QFrame::NoFrame);
        sub->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        sub->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        sub->setShowGrid(false);
        sub->setTabKeyNavigation(false);
        sub->setFont(AllSG->font());
        sub->verticalHeader()->setDefaultSectionSize(AllSG->DefaultRowHeight());
        sub->verticalHeader()->setMinimumSectionSize(1);
        sub->setEditTriggers(QAbstractItemView::NoEditTriggers);
        sub->EditorLeft = AllSG->EditorLeft;
        sub->resize(0, sub->height());
        SetPaneRowTag(sub, id);
        int line = 0;
        for (TContactField* part : lines) {
            sub->setRowCount(line + 1);
            sub->SetFieldID(line, part->idField());
            sub->SetCell(0, line, Contact->GetFieldByIDHTML(part->idField()));
            sub->setRowHeight(line, AllSG->DefaultRowHeight());
            ++line;
        }
        // The map button is a child of the panel and not of the sub-grid, so it does not go away
        // with it. The sub-grid's MapBtn is the link by which FreeGridControls finds and deletes
        // it.
        QToolButton* map = PaneFlatButton(AllSGPan, "GridMapBtn", true);
        SetPaneRowTag(map, id);
        map->hide();
        connect(map, &QToolButton::clicked, this, [this, map] { MapButtonClick(map); });
        sub->MapBtn = map;
        // Each callback gets the sub-grid it belongs to, since one contact can have several
        // address blocks that share the same handlers.
        sub->FOnDrawCell = [this, sub](QPainter& Canvas, const QStyleOptionViewItem& Option, int, int Line) {
            return AddressesDrawCell(*sub, Canvas, Option, Line);
        };
        sub->FOnSetEditText = [this](TContGrid& Sender, int, int Line, const QString& Text) {
            AddressesSetEditText(Sender, Line, Text);
        };
        connect(sub, &QTableWidget::currentCellChanged, this,
                [this, sub](int Line, int, int, int) { AddressesSelectCell(*sub, Line); });
        if (QObject* filter = findChild<QObject*>(QStringLiteral("ContactsPaneFilter"))) {
            sub->installEventFilter(filter);
            sub->viewport()->installEventFilter(filter);
        }
        sub->FOnCreateEditor = [this](QWidget* Parent, int, int) -> QWidget* {
            auto* edit = new QLineEdit(Parent);
            // PaneEventFilter recognises this editor by its place below a sub-grid and not by its
            // name; watching it is what brings its keys and focus changes to the address rules.
            edit->setObjectName(QStringLiteral("AddressGridEditor"));
            if (QObject* filter = findChild<QObject*>(QStringLiteral("ContactsPaneFilter"))) edit->installEventFilter(filter);
            return edit;
        };
        {
            // Choosing the first line here is part of the setup. Without the block it would call
            // AddressesSelectCell before the sub-grid is attached to its row.
            const QSignalBlocker block(sub);
            sub->setCurrentCell(0, 0);
        }
        control = sub;
        break;
    }
    case ftCheckList: {
        auto* button = new QToolButton(AllSGPan);
        button->setObjectName(QStringLiteral("CheckListBtn"));
        button->setText(QStringLiteral("..."));
        button->setFocusPolicy(Qt::NoFocus);
        SetPaneRowTag(button, id);
        connect(button, &QToolButton::clicked, this, [this, button] { CheckListButtonClick(button); });
        control = button;
        break;
    }
    default:
        break;
    }
    if (control) {
        // The control starts hidden and is only attached to its row here. The grid does not place
        // it by itself, so it shows after the editors have been arranged.
        control->hide();
        AllSG->SetObject(row, control);
    }
    // Counts only rows really added; each early return above leaves it alone. Callers rely on this
    // to know whether the grid's first row is still free.
    ++Count;
}

// Fits column 0 to the widest label and gives column 1 the rest. With a viewport of 400 and a
// widest label of 100 they become 140 and 259, one pixel short of the full width, so that no
// sideways scrolling is needed. A grid without labels counts as width 0, and the value column
// never falls below 1.
void TContactsForm::FitGridColumns() {
    const QFontMetrics fm(AllSG->font());
    int widest = 0;
    if (!AllSG->Cell(0, 0).isEmpty())
        for (int row = 0; row < AllSG->rowCount(); ++row)
            widest = std::max(widest, fm.horizontalAdvance(AllSG->Cell(0, row)));
    AllSG->setColumnWidth(0, widest + 40);
    AllSG->setColumnWidth(1, std::max(1, AllSG->viewport()->width() - widest - 41));
}

void TContactsForm::FreeGridControls() {
    FreeGridControls(AllSG);
}

// Takes the embedded controls off the rows and destroys them, going into address sub-grids first.
// Null grids and rows without a control are passed over, so it can run on a grid that is already
// empty.
void TContactsForm::FreeGridControls(TContGrid* Grid) {
    if (!Grid) return;
    for (int row = 0; row < Grid->rowCount(); ++row) {
        QWidget* control = Grid->Object(row);
        if (!control) continue;
        // The row lets go of its control before anything is destroyed, so that no row is left
        // pointing at a deleted widget.
        Grid->SetObject(row, nullptr);
        if (auto* sub = dynamic_cast<TContGrid*>(control)) {
            FreeGridControls(sub);
            if (sub->MapBtn) delete sub->MapBtn.data();
        }
        // Shared editors are never a row's own.
        if (control == NotesMem) continue;
        control->hide();
        // The control may be the very one whose signal led here, so it is deleted only once
        // control returns to the event loop. Clearing the parent takes it off the panel at once.
        control->deleteLater();
        control->setParent(nullptr);
    }
}

void TContactsForm::GridEditorChanged(QWidget* Control) {
    // Changes made by the loading code itself must not be stored as if the user had made them.
    if (FUpdatingContact) return;
    int row = -1;
    // Finds the row by the control's identity, since rows shift with the fields each contact has.
    // A control that is no longer attached gives no row and the change is dropped.
    for (int r = 0; r < AllSG->rowCount() && row < 0; ++r)
        if (AllSG->Object(r) == Control) row = r;
    if (row < 0) return;
    if (auto* frame = dynamic_cast<TDateFieldFrame*>(Control)) {
        AllSG->SetCell(1, row, ContactDateToStr(frame->Date()));
        // Makes the edited row current, because the store at the end goes by the current row. The
        // cell's text is set before that, so the new value is in place when it runs.
        AllSG->setCurrentCell(row, 1);
    } else if (auto* combo = qobject_cast<QComboBox*>(Control)) {
        AllSG->SetCell(1, row, combo->currentText());
        AllSG->setCurrentCell(row, 1);
    }
    StoreCardGridRow(AllSG, AllSG->currentRow());
}

void TContactsForm::DateReminderChanged(TDateFieldFrame& Frame) {
    if (FUpdatingContact) return;
    TContact* current = GetCurrentItem();
    if (!current) return;
    try {
        // The reminder is stored together with the date the contact holds now, not the one in the
        // frame. Failures are reported here, so that no exception escapes into the event loop.
        Frame.Store(StrToContactDate(current->GetFieldByID(Frame.idField())));
    } catch (const std::exception& e) {
        WriteFailed(e);
    }
}

void TContactsForm::RefreshCardHeader(TContact* Contact) {
    // A hidden header is not refreshed; ShowContact therefore sets its visibility first and fills
    // it afterwards.
    if (ContNewPnl->isHidden()) return;
    ContAvaPB->update();
    FContNewNameLblText = Contact ? GetDisplayName(Contact) : QString();
    ContNewNameLbl->update();
    UpdateTagsStrip();
}

void TContactsForm::SendEmailACIClick() {
    // The address already carries the contact's name, as put together by ShowContact; without an
    // address the command does nothing.
    if (!FCurContactEMail.isEmpty()) ComposeMail(QString(), QString(), FCurContactEMail);
}

QString TContactsForm::FieldFindWords() const {
    return FindCB->text().trimmed();
}

// ---- The pane's event rules -------------------------------------------------------------------------

bool TContactsForm::PaneEventFilter(QObject* Watched, QEvent* Event) {
    const QEvent::Type type = Event->type();
    // The pane's caption, seen while no page covers it.
    if (Watched == PreviewPnl) {
        // Draws the caption from the properties set by ShowContact, and only while the pages are
        // hidden. The event is passed on in any case, so the panel still does its own painting.
        if (type == QEvent::Paint && !ContactEditPC->isVisible()) {
            QPainter painter(PreviewPnl);
            const auto role = QPalette::ColorRole(PreviewPnl->property("CaptionColor").toInt());
            painter.fillRect(PreviewPnl->rect(), PreviewPnl->palette().color(role));
            painter.setPen(PreviewPnl->palette().color(QPalette::Text));
            painter.drawText(PreviewPnl->rect(), Qt::AlignCenter, PreviewPnl->property("Caption").toString());
        }
        return false;
    }
    // The grid's parent panel: the deferred arrangement, size, the wheel.
    if (Watched == AllSGPan) {
        if (int(type) == WM_CONT_ARRANGE) {
            // The flag goes down before the work, so that a request raised during the arrangement
            // can be posted again instead of being taken for one already waiting.
            FContVertPosted = false;
            ArrangeFieldEditors(-1, true);
            return true;
        }
        if (type == QEvent::Resize) {
            // Columns first: the editors are placed over the value column and would otherwise take
            // their positions from the old widths.
            FitGridColumns();
            ArrangeFieldEditors(-1, false);
        }
        // A wheel event over the panel falls through to the block below, which treats it like one
        // over the grid.
        if (type != QEvent::Wheel) return false;
    }
    if (type == QEvent::Wheel && (Watched == AllSGPan || Watched == AllSG->viewport())) {
        // While a combo box has the focus the wheel is left to the normal handling, so it does not
        // move the grid's row at the same time.
        if (!AllSG->isVisible() || qobject_cast<QComboBox*>(QApplication::focusWidget())) return false;
        FContVertWheel += static_cast<QWheelEvent*>(Event)->angleDelta().y();
        // Each notch moves the current row: towards the user down.
        while (std::abs(FContVertWheel) >= 120) {
            const int step = FContVertWheel < 0 ? 1 : -1;
            // Fine-grained wheels and touchpads send less than a notch at a time, so the remainder
            // is kept for the next event. A sum of -300 moves two rows down, through -180, and
            // leaves -60.
            FContVertWheel += step * 120;
            // Stops at the first and last row. The selection is set only when the row really
            // changes, which spares the handlers at either end.
            const int row = std::clamp(AllSG->currentRow() + step, 0, std::max(0, AllSG->rowCount() - 1));
            if (row != AllSG->currentRow()) AllSG->setCurrentCell(row, 1);
        }
        return true;
    }
    if (Watched == AllSG->viewport()) {
        // The cast stands before the type is known, so the pointer may be used only in the
        // branches that have checked for a mouse event.
        const auto* mouse = static_cast<QMouseEvent*>(Event);
        if (type == QEvent::MouseMove) ContVertSGMouseMove(mouse->position().toPoint());
        else if (type == QEvent::MouseButtonRelease) ContVertSGMouseUp(mouse->position().toPoint(), mouse->button());
        else if (type == QEvent::MouseButtonDblClick) {
            ContVertSGDblClick(mouse->position().toPoint());
            // Double clicks are used up here, so the table's own handling does not see them.
            return true;
        } else if (type == QEvent::Leave) {
            HideItemHint();
        }
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(Watched);
    // The grid and its in-place editor.
    const bool gridEditor = widget && widget->objectName() == QLatin1String("AllSGEditor");
    if (Watched == AllSG || gridEditor) {
        // The handler decides whether the key goes on to the grid; a key release, in contrast, is
        // always passed on.
        if (type == QEvent::KeyPress) return ContVertSGKeyDown(static_cast<QKeyEvent*>(Event));
        if (type == QEvent::KeyRelease) ContVertSGKeyUp(static_cast<QKeyEvent*>(Event));
        if (type == QEvent::Resize && Watched == AllSG) FitGridColumns();
        if (type == QEvent::FocusIn && gridEditor) {
            // The delegate's key filter came after ours: ours goes first again.
            widget->removeEventFilter(findChild<QObject*>(QStringLiteral("ContactsPaneFilter")));
            widget->installEventFilter(findChild<QObject*>(QStringLiteral("ContactsPaneFilter")));
        }
        if (type == QEvent::FocusOut) {
            QWidget* focus = QApplication::focusWidget();
            // Moving between the grid and its in-place editor is not leaving. The exit rule runs
            // only when the focus goes outside the grid or to no widget at all.
            if (!(focus && (focus == AllSG || AllSG->isAncestorOf(focus)))) ContVertSGExit();
        }
        return false;
    }
    // An address block's sub-grid, its viewport and its in-place editor.
    TContGrid* sub = nullptr;
    // Climbs from the watched object to the nearest grid, so the sub-grid, its viewport and its
    // editor are all treated as one. It stops at the main grid, whose own events have been dealt
    // with above.
    for (QObject* o = Watched; o && !sub; o = o->parent()) {
        if (o == AllSG) break;
        if (auto* grid = dynamic_cast<TContGrid*>(o); grid && grid != AllSG) sub = grid;
    }
    if (sub) {
        if (type == QEvent::KeyPress) return AddressesKeyDown(*sub, static_cast<QKeyEvent*>(Event));
        if (type == QEvent::Wheel) {
            const bool down = static_cast<QWheelEvent*>(Event)->angleDelta().y() < 0;
            // The handler's answer tells whether the wheel event is used up. A step upwards and an
            // event without vertical movement both take the second branch.
            return down ? AddressesMouseWheelDown(sub) : AddressesMouseWheelUp(sub);
        }
        if (type == QEvent::FocusIn && Watched == sub) AddressesEnter(sub);
        if (type == QEvent::FocusOut) {
            QWidget* focus = QApplication::focusWidget();
            // As with the main grid, focus that stays within the sub-grid does not end the work on
            // the address.
            if (!(focus && (focus == sub || sub->isAncestorOf(focus)))) AddressesExit(*sub);
        }
        // The sub-grid's editor needs the same renewal as the main one: Qt asks the filter
        // installed last first, so taking ours off and putting it back gives it the keys ahead of
        // the delegate.
        if (type == QEvent::FocusIn && Watched != sub && widget) {
            widget->removeEventFilter(findChild<QObject*>(QStringLiteral("ContactsPaneFilter")));
            widget->installEventFilter(findChild<QObject*>(QStringLiteral("ContactsPaneFilter")));
        }
        return false;
    }
    // The card's editors.
    if (widget && type == QEvent::FocusIn && widget->property("CardRichEnter").toBool()) {
        // The event arrives at a widget inside the rich-text frame, so the parents are searched
        // for the frame itself and the search ends at the nearest one.
        for (QObject* o = widget; o; o = o->parent())
            if (auto* rich = dynamic_cast<TTagEditFrame*>(o)) {
                CardRichFieldEnter(rich);
                break;
            }
        return false;
    }
    if (type == QEvent::MouseButtonRelease && widget && widget->objectName() == QLatin1String("CardYesNo")) {
        if (static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) CardYesNoClick(static_cast<QLabel*>(widget));
        return false;
    }
    // The rows' rich-text editors.
    for (QObject* o = Watched; o; o = o->parent()) {
        auto* rich = dynamic_cast<TTagEditFrame*>(o);
        if (!rich) continue;
        // Only frames that sit directly on the grid's panel as row editors follow the rules below.
        // The two notes editors are left out, so their wheel and focus events pass through
        // untouched.
        if (rich == NotesMem || rich == ContNewNotesTEF || rich->parentWidget() != AllSGPan) return false;
        if (type == QEvent::FocusIn) AddressesEnter(rich);
        if (type == QEvent::Wheel) {
            const bool down = static_cast<QWheelEvent*>(Event)->angleDelta().y() < 0;
            return down ? AddressesMouseWheelDown(rich) : AddressesMouseWheelUp(rich);
        }
        return false;
    }
    // The card's scroll box: shown again after a pass found it hidden.
    if (Watched == ContNewSB) {
        // An arrangement that found the card hidden is made up for when the scroll box appears;
        // without the flag, showing it asks for no new one.
        if (type == QEvent::Show && FContNewHidden) PostCardArrange();
        return false;
    }
    return false;
}
