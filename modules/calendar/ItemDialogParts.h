#pragma once
// The parts of the window the event and the to-do editor build alike: the
// two panels, the top bar with the new-item box, quick print and the page
// buttons, the page control with the attachment and references pages, the
// tag and customised-template panels, the location and completion rows, the
// repeat, reminder and more-options sections, the title and text column and
// the bottom bar with its buttons. Each builder fills the editor's members of
// the same names; what differs between the editors stays with each editor.
// Included only by the two editors' own sources.

#include "core/items/RepeatInfo.h"
#include "modules/calendar/weather/GPComboBox.h"
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/AttachmFrame2.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/frames/TagToolBarFrame.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/LinksPanel.h"
#include "ui/foundation/TagEditing.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <initializer_list>
#include <utility>

class TBaseTask;
class TMyTimeCombo;
class TReminder;

// The delete button's text: restore (deleted), delete the cancelled
// meeting, cancel the meeting (invited participants) or delete.
int DeleteButtonTextId(bool Deleted, TBaseTask* Item);
// The time boxes' texts of hours, minutes, OK and now.
void LocalizeTimeBoxes(std::initializer_list<TMyTimeCombo*> Boxes);
// The completion box's first entry says "none" in the program's language;
// a typed percentage stays.
void LocalizeCompletionBox(QComboBox* Box);
// Box's entries again, Count items of text TextId, without change signals;
// the entry chosen then is Current of the old index (empty: the old index,
// the first entry when there was none).
void RefillTextEntries(QComboBox* Box, int TextId, int Count, const std::function<int(int Old)>& Current = {});
// Enables or disables the child widgets of Parent down to Depth levels
// (windows of their own left alone).
void SetChildrenEnabled(QWidget* Parent, bool Enabled, int Depth);
// The completion box's percentage (a sign or blanks allowed); -1 for none.
int CompletionOfBox(const QComboBox* Box);
// A bare number typed into the completion box gets its percent sign.
void AddPercentSign(QComboBox* Box);
// Shows the editor application-modal until it hides (Modal set, kept after
// closing) and answers its modal result.
int RunEditorModal(TAppWindowForm& Window, bool& Modal, const int& Result);
// The repeat type box's entry of a rule's type (daily, weekly, monthly,
// yearly) and the type an entry starts a rule with.
int RepeatTypeEntry(TRepeatType Type);
TRepeatType RepeatEntryType(int Entry);
// The reminder a reminder row stands for (its pointer in the row's Property)
// while it is still one of Item's; null otherwise.
TReminder* ReminderOfRow(QWidget* Row, TBaseTask* Item, const char* Property);
// A reminder row's options ("…") or delete ("×") button at X.
QToolButton* NewReminderRowButton(QWidget* Row, bool Delete, int X);

// MainPan over the hidden SecondPan (the host of an embedded editor), the top
// bar on MainPan (the new-item box and quick print, then the page buttons:
// Home, the editor's CustomBtn where it has one, Attachments and Related)
// with their handlers. Answers MainPan's column.
template <class TEditor> QVBoxLayout* BuildEditorFrame(TEditor& E) {
    auto* top = new QVBoxLayout(&E);
    top->setContentsMargins(0, 0, 0, 0);
    E.MainPan = new QWidget(&E);
    E.MainPan->setObjectName(QStringLiteral("MainPan"));
    E.SecondPan = new QWidget(&E);
    E.SecondPan->setObjectName(QStringLiteral("SecondPan"));
    E.SecondPan->hide();
    (new QVBoxLayout(E.SecondPan))->setContentsMargins(0, 0, 0, 0);
    top->addWidget(E.MainPan);
    top->addWidget(E.SecondPan);
    auto* main = new QVBoxLayout(E.MainPan);
    main->setContentsMargins(0, 0, 0, 0);

    E.TopPan = new QWidget(E.MainPan);
    E.TopPan->setObjectName(QStringLiteral("TopPan"));
    auto* topRow = new QHBoxLayout(E.TopPan);
    topRow->setContentsMargins(4, 2, 4, 2);
    E.TopTB = new QToolBar(E.TopPan);
    E.TopTB->setObjectName(QStringLiteral("TopTB"));
    E.NewItemCB = new QComboBox(E.TopTB);
    E.NewItemCB->setObjectName(QStringLiteral("NewItemCB"));
    E.TopTB->addWidget(E.NewItemCB);
    E.QuickPrintTBI = E.TopTB->addAction(QString(), &E, [&E] { E.QuickPrintTBIClick(); });
    E.QuickPrintTBI->setObjectName(QStringLiteral("QuickPrintTBI"));
    topRow->addWidget(E.TopTB);
    topRow->addStretch(1);
    auto pageButton = [&](QToolButton*& B, const char* Name, auto Click) {
        B = new QToolButton(E.TopPan);
        B->setObjectName(QLatin1String(Name));
        B->setCheckable(true);
        B->setAutoRaise(true);
        topRow->addWidget(B);
        QObject::connect(B, &QToolButton::clicked, &E, [&E, Click] { (E.*Click)(); });
    };
    pageButton(E.HomeBtn, "HomeBtn", &TEditor::HomeBtnClick);
    if constexpr (requires { E.CustomBtn; }) pageButton(E.CustomBtn, "CustomBtn", &TEditor::CustomBtnClick);
    pageButton(E.AttachmentsBtn, "AttachmentsBtn", &TEditor::AttachmentsBtnClick);
    pageButton(E.RelatedBtn, "RelatedBtn", &TEditor::RelatedBtnClick);
    main->addWidget(E.TopPan);
    QObject::connect(E.NewItemCB, &QComboBox::activated, &E, [&E] { E.NewItemCBChange(); });
    return main;
}

// The page control (its pages without tabs) under the top bar: the editor's
// own pages (the first one shown), then the attachments page with its file
// list and the references page with the links panel, where there is one.
template <class TEditor>
void BuildEditorPages(TEditor& E, QVBoxLayout* Main, std::initializer_list<std::pair<QWidget**, const char*>> OwnPages) {
    E.PageControl1 = new QStackedWidget(E.MainPan);
    E.PageControl1->setObjectName(QStringLiteral("PageControl1"));
    for (const auto& [page, name] : OwnPages) {
        *page = new QWidget(E.PageControl1);
        (*page)->setObjectName(QLatin1String(name));
    }
    E.AttachmTS = new QWidget(E.PageControl1);
    E.AttachmTS->setObjectName(QStringLiteral("AttachmTS"));
    E.ReferencesTS = new QWidget(E.PageControl1);
    E.ReferencesTS->setObjectName(QStringLiteral("ReferencesTS"));
    for (const auto& own : OwnPages) E.PageControl1->addWidget(*own.first);
    E.PageControl1->addWidget(E.AttachmTS);
    E.PageControl1->addWidget(E.ReferencesTS);
    E.PageControl1->setCurrentWidget(*OwnPages.begin()->first);
    Main->addWidget(E.PageControl1, 1);
    E.AttachmFilesFrame2 = new TAttachmFilesFrame(E.AttachmTS);
    E.AttachmFilesFrame2->setObjectName(QStringLiteral("AttachmFilesFrame2"));
    (new QVBoxLayout(E.AttachmTS))->addWidget(E.AttachmFilesFrame2);
    E.AttachmTS->layout()->setContentsMargins(0, 0, 0, 0);
    (new QVBoxLayout(E.ReferencesTS))->setContentsMargins(0, 0, 0, 0);
    E.LinksFrame1 = CreateLinksPanel(E.ReferencesTS);
    if (E.LinksFrame1) {
        E.LinksFrame1->PanelWidget()->setObjectName(QStringLiteral("LinksFrame1"));
        E.ReferencesTS->layout()->addWidget(E.LinksFrame1->PanelWidget());
    }
}

// The hidden line that names the template the item was made from.
template <class TEditor> void AddCustomizedPanel(TEditor& E, QWidget* Page, QVBoxLayout* PageLayout) {
    E.CustomizedPnl = new QWidget(Page);
    E.CustomizedPnl->setObjectName(QStringLiteral("CustomizedPnl"));
    E.CustomizedLbl = new QLabel(E.CustomizedPnl);
    E.CustomizedLbl->setObjectName(QStringLiteral("CustomizedLbl"));
    (new QHBoxLayout(E.CustomizedPnl))->addWidget(E.CustomizedLbl);
    E.CustomizedPnl->hide();
    PageLayout->addWidget(E.CustomizedPnl);
}

// The item's tags above the columns.
template <class TEditor> void AddTagsPanel(TEditor& E, QWidget* Page, QVBoxLayout* PageLayout) {
    E.ForTagsPan = new QWidget(Page);
    E.ForTagsPan->setObjectName(QStringLiteral("ForTagsPan"));
    E.TagsFrameNew = CreateTagsFrame(E.ForTagsPan);
    E.TagsFrameNew->Widget()->setObjectName(QStringLiteral("TagsFrameNew"));
    (new QHBoxLayout(E.ForTagsPan))->addWidget(E.TagsFrameNew->Widget(), 1);
    E.ForTagsPan->layout()->setContentsMargins(0, 0, 0, 0);
    PageLayout->addWidget(E.ForTagsPan);
}

// The left column Panel1 on Page; Times is its grid of dates and times.
template <class TEditor> QVBoxLayout* AddLeftColumn(TEditor& E, QWidget* Page, QGridLayout*& Times) {
    E.Panel1 = new QWidget(Page);
    E.Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* left = new QVBoxLayout(E.Panel1);
    left->setContentsMargins(0, 0, 0, 0);
    Times = new QGridLayout;
    left->addLayout(Times);
    return left;
}

// The location box with its button, then the completion box (empty, 0% to
// 100% in quarters, or any percentage typed) behind its label.
template <class TEditor> void AddLocationAndCompletion(TEditor& E, QVBoxLayout* Left) {
    auto* locRow = new QHBoxLayout;
    E.LocationCB = new TGPComboBox(E.Panel1);
    E.LocationCB->setObjectName(QStringLiteral("LocationCB"));
    E.LocationCB->setEditable(true);
    E.LocationBtn = new QToolButton(E.Panel1);
    E.LocationBtn->setObjectName(QStringLiteral("LocationBtn"));
    locRow->addWidget(E.LocationCB, 1);
    locRow->addWidget(E.LocationBtn);
    Left->addLayout(locRow);
    auto* complRow = new QHBoxLayout;
    E.Label6 = new QLabel(E.Panel1);
    E.CompletionCB = new QComboBox(E.Panel1);
    E.CompletionCB->setObjectName(QStringLiteral("CompletionCB"));
    E.CompletionCB->setEditable(true);
    E.CompletionCB->addItems({QString(), QStringLiteral("0%"), QStringLiteral("25%"), QStringLiteral("50%"),
                              QStringLiteral("75%"), QStringLiteral("100%")});
    E.Label6->setBuddy(E.CompletionCB);
    complRow->addWidget(E.Label6);
    complRow->addWidget(E.CompletionCB, 1);
    Left->addLayout(complRow);
}

// The repeat section: the check, the interval and its unit, the advanced
// button; the end (never, on a date, after a count) below.
template <class TEditor> void AddRepeatSection(TEditor& E, QVBoxLayout* Left) {
    E.RepeatPan = new QWidget(E.Panel1);
    E.RepeatPan->setObjectName(QStringLiteral("RepeatPan"));
    auto* rep = new QGridLayout(E.RepeatPan);
    rep->setContentsMargins(0, 0, 0, 0);
    E.RepeatCB = new QCheckBox(E.RepeatPan);
    E.RepeatCB->setObjectName(QStringLiteral("RepeatCB"));
    E.RepeadUD = new QSpinBox(E.RepeatPan);
    E.RepeadUD->setObjectName(QStringLiteral("RepeadUD"));
    E.RepeadUD->setRange(1, 250);
    E.RepeatTypeCB = new QComboBox(E.RepeatPan);
    E.RepeatTypeCB->setObjectName(QStringLiteral("RepeatTypeCB"));
    E.RepeatAdvBtn = new QToolButton(E.RepeatPan);
    E.RepeatAdvBtn->setObjectName(QStringLiteral("RepeatAdvBtn"));
    E.Label11 = new QLabel(E.RepeatPan);
    E.NeverOnAfterCB = new QComboBox(E.RepeatPan);
    E.NeverOnAfterCB->setObjectName(QStringLiteral("NeverOnAfterCB"));
    E.ExpiresDTP = new QDateEdit(E.RepeatPan);
    E.ExpiresDTP->setObjectName(QStringLiteral("ExpiresDTP"));
    E.ExpiresDTP->setCalendarPopup(true);
    E.OccurUD = new QSpinBox(E.RepeatPan);
    E.OccurUD->setObjectName(QStringLiteral("OccurUD"));
    E.OccurUD->setRange(1, 250);
    E.OccurLbl = new QLabel(E.RepeatPan);
    rep->addWidget(E.RepeatCB, 0, 0);
    rep->addWidget(E.RepeadUD, 0, 1);
    rep->addWidget(E.RepeatTypeCB, 0, 2);
    rep->addWidget(E.RepeatAdvBtn, 0, 3);
    rep->addWidget(E.Label11, 1, 0);
    rep->addWidget(E.NeverOnAfterCB, 1, 1);
    rep->addWidget(E.ExpiresDTP, 1, 2);
    rep->addWidget(E.OccurUD, 1, 2);
    rep->addWidget(E.OccurLbl, 1, 3);
    Left->addWidget(E.RepeatPan);
}

// The reminder section: its head (made by MakeHead on the section), the rows
// (built in code) and the add button.
template <class TEditor, class THead> void AddReminderSection(TEditor& E, QVBoxLayout* Left, THead MakeHead) {
    E.ReminderPan = new QWidget(E.Panel1);
    E.ReminderPan->setObjectName(QStringLiteral("ReminderPan"));
    auto* remLayout = new QVBoxLayout(E.ReminderPan);
    remLayout->setContentsMargins(0, 0, 0, 0);
    remLayout->setSpacing(0);
    remLayout->addWidget(MakeHead(E.ReminderPan));
    E.ReminderRows = new QWidget(E.ReminderPan);
    E.ReminderRows->setObjectName(QStringLiteral("ReminderRows"));
    auto* rows = new QVBoxLayout(E.ReminderRows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    remLayout->addWidget(E.ReminderRows);
    E.ReminderAddBtn = new QToolButton(E.ReminderPan);
    E.ReminderAddBtn->setObjectName(QStringLiteral("ReminderAddBtn"));
    remLayout->addWidget(E.ReminderAddBtn);
    Left->addWidget(E.ReminderPan);
}

// The flat button that shows or hides the more fields.
template <class TEditor> void AddMoreOptions(TEditor& E, QVBoxLayout* Left) {
    E.MoreOptPan = new QWidget(E.Panel1);
    E.MoreOptPan->setObjectName(QStringLiteral("MoreOptPan"));
    E.MoreOptBtn = new QPushButton(E.MoreOptPan);
    E.MoreOptBtn->setObjectName(QStringLiteral("MoreOptBtn"));
    E.MoreOptBtn->setFlat(true);
    (new QHBoxLayout(E.MoreOptPan))->addWidget(E.MoreOptBtn);
    E.MoreOptPan->layout()->setContentsMargins(0, 0, 0, 0);
    Left->addWidget(E.MoreOptPan);
}

// The right column's tag bar, single-line title and text on Pan; the title
// and text go into the column's layout at the editor's place.
template <class TEditor> void AddTitleAndText(TEditor& E, QWidget* Pan, QVBoxLayout* Notes) {
    E.TagToolBarFrame1 = new TTagToolBarFrame(Pan);
    E.TagToolBarFrame1->setObjectName(QStringLiteral("TagToolBarFrame1"));
    Notes->addWidget(E.TagToolBarFrame1);
    E.TitleEd = new TTagEditFrame(Pan);
    E.TitleEd->setObjectName(QStringLiteral("TitleEd"));
    E.TitleEd->FSingleLine = true;
    E.TitleEd->SetCapitalizeable(true);
    E.TextMem = new TTagEditFrame(Pan);
    E.TextMem->setObjectName(QStringLiteral("TextMem"));
    E.TextMem->SetCapitalizeable(true);
}

// Both attachment views report their changes through Changed; the tag
// selection's action on the tag bar.
template <class TEditor, class TChanged> void ConnectNotesColumn(TEditor& E, TChanged Changed) {
    E.AttachmFilesFrame2->FOnDataChange = Changed;
    E.AttachmFilesFrame1->OnDataChange = Changed;
    E.SelectTagsAC = new QAction(&E);
    E.SelectTagsAC->setObjectName(QStringLiteral("SelectTagsAC"));
    QObject::connect(E.SelectTagsAC, &QAction::triggered, &E, [&E] { E.SelectTagsACExecute(); });
    E.TagToolBarFrame1->SetSelectTagsAction(E.SelectTagsAC);
}

// The bottom bar (delete at the left; save-and-new, OK and cancel at the
// right) with its handlers: each button sets the modal result before its
// handler runs.
template <class TEditor> void BuildEditorBottomBar(TEditor& E, QVBoxLayout* Main) {
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(6, 4, 6, 6);
    E.DeleteBtn = new QPushButton(E.MainPan);
    E.DeleteBtn->setObjectName(QStringLiteral("DeleteBtn"));
    E.SaveAndNewBtn = new QPushButton(E.MainPan);
    E.SaveAndNewBtn->setObjectName(QStringLiteral("SaveAndNewBtn"));
    E.OKBtn = new QPushButton(E.MainPan);
    E.OKBtn->setObjectName(QStringLiteral("OKBtn"));
    E.CancelBtn = new QPushButton(E.MainPan);
    E.CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    for (QPushButton* b : {E.DeleteBtn, E.SaveAndNewBtn, E.OKBtn, E.CancelBtn}) b->setAutoDefault(false);
    bottom->addWidget(E.DeleteBtn);
    bottom->addStretch(1);
    bottom->addWidget(E.SaveAndNewBtn);
    bottom->addWidget(E.OKBtn);
    bottom->addWidget(E.CancelBtn);
    Main->addLayout(bottom);
}

template <class TEditor> void ConnectEditorButtons(TEditor& E) {
    QObject::connect(E.OKBtn, &QPushButton::clicked, &E, [&E] {
        E.FModalResult = mrOk;
        E.OKBtnClick(E.OKBtn);
    });
    QObject::connect(E.CancelBtn, &QPushButton::clicked, &E, [&E] {
        E.FModalResult = mrNo;
        E.CancelBtnClick();
    });
    QObject::connect(E.DeleteBtn, &QPushButton::clicked, &E, [&E] {
        E.FModalResult = mrOk;
        E.DeleteBtnClick(QApplication::keyboardModifiers() & Qt::ShiftModifier);
    });
    QObject::connect(E.SaveAndNewBtn, &QPushButton::clicked, &E, [&E] { E.SaveAndNewBtnClick(); });
}

// Tab and Backtab between the boxes and the title and text: from the last
// box of the left column (the read-only check, or the more-options button
// while the template panel is hidden) to the title, the title to the text,
// and back; from OK back to the text. True when the focus was moved.
template <class TEditor> bool EditorFocusStep(TEditor& E, bool Next) {
    QWidget* focus = QApplication::focusWidget();
    auto canFocus = [](QWidget* W) { return W && W->isVisible() && W->isEnabled(); };
    QWidget* title = E.TitleEd->RichViewEdit();
    QWidget* text = E.TextMem->RichViewEdit();
    if (Next) {
        if (focus == E.ReadOnlyCB || (focus == E.MoreOptBtn && !canFocus(E.TemplatePanelFrame1))) {
            title->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (focus == title) {
            text->setFocus(Qt::TabFocusReason);
            return true;
        }
        return false;
    }
    if (focus == E.OKBtn && canFocus(text)) {
        text->setFocus(Qt::BacktabFocusReason);
        return true;
    }
    if (focus == text) {
        title->setFocus(Qt::BacktabFocusReason);
        return true;
    }
    if (focus == title) {
        QWidget* box = canFocus(E.ReadOnlyCB) ? static_cast<QWidget*>(E.ReadOnlyCB) : E.MoreOptBtn;
        box->setFocus(Qt::BacktabFocusReason);
        return true;
    }
    return false;
}

class TAttachmentList;
class TVexaItem;

// A new item's editor filled from a message or another item; Setup sets what
// is the editor's own. Not silent: the shown editor is answered (it frees
// itself). Silent: stored at once without showing and freed here; a store
// that stopped leaves the window shown to the user. Answers null then.
template <class TEditor, class TSetup>
TEditor* CreateEditorFrom(const QString& Subject, const QString& Body, TAttachmentList* Attachments,
                          TVexaItem* FromItem, bool Silent, TSetup Setup) {
    auto* dlg = new TEditor(nullptr);
    dlg->FSubject = Subject;
    dlg->FBody = Body;
    dlg->FMessageAttachments = Attachments;
    dlg->FFromItem = FromItem;
    Setup(*dlg);
    dlg->SaveAndNewBtn->setEnabled(false);
    if (!Silent) {
        dlg->Show();
        return dlg;
    }
    dlg->setAttribute(Qt::WA_DeleteOnClose, false);
    dlg->LanguageChanged();
    try {
        dlg->FormShow();
        dlg->FModalResult = mrOk;
        dlg->OKBtnClick(dlg->OKBtn);
    } catch (...) {
        delete dlg;
        throw;
    }
    if (dlg->FModalResult == mrNone) {
        dlg->setAttribute(Qt::WA_DeleteOnClose, true);
        dlg->Show();
    } else {
        delete dlg;
    }
    return nullptr;
}

// The frames' ends before the window goes: the links panel, both attachment
// views, the template panel and the participants field.
template <class TEditor> void DoneEditorFrames(TEditor& E) {
    if (E.LinksFrame1) E.LinksFrame1->DonePanel();
    E.AttachmFilesFrame2->Done();
    E.AttachmFilesFrame1->Done();
    E.TemplatePanelFrame1->Done();
    E.Partic.reset();
}
