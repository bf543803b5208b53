// The filters of the message list: the quick-filter bar, the search box with
// its field menu and the lazy loading of the searched texts in time slices,
// the column filters of the table with their drop-down and their stored
// lines per folder, and the one combined test the list build runs for every
// loaded message.
#include "mail/window/MailFrm.h"

#include "mail/window/MailFields.h"
#include "mail/window/MailFolderNodes.h"
#include "mail/window/MessageListModel.h"

#include "core/db/schema/Database.h"
#include "core/items/BaseField.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/Template.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/FileUtils.h"
#include "core/utils/FindExpression.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/RecentSearches.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/widgets/FilterForm.h"
#include "ui/foundation/widgets/SearchEdit.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ToolsShell.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <cmath>

namespace {

// The tooltip is the text 10000 above the caption, so caption 6080 takes tooltip 16080. The Tag
// property keeps the caption's number negated.
QAction* NewFilterAction(QObject* Parent, const char* Name, int TextID, bool Checkable) {
    auto* a = new QAction(Parent);
    a->setObjectName(QString::fromLatin1(Name));
    a->setProperty("Tag", -TextID);
    a->setText(GetLangStr(TextID));
    a->setToolTip(GetLangStr(10000 + TextID));
    a->setCheckable(Checkable);
    return a;
}

// The field menu: caption text and the field id its help context carries,
// in menu order (the stored value is 2 minus the menu index).
struct TFindFieldItem {
    const char* Name;
    int Text;
    qint32 Field;
};
// Set on the search box while the mouse is over its pin.
constexpr char FindPinHotProperty[] = "vexaFindPinHot";

// The order is part of the stored setting. With two menu entries ahead of them, MenuItem1 sits at
// index 2 and stores 0, and MenuItem2 sits at index 3 and stores -1, the value that searches
// several fields. Moving an entry gives settings already stored another meaning.
constexpr TFindFieldItem FindFieldItems[] = {
    {"MenuItem1", 6085, 798}, {"MenuItem2", 208, 0},   {"MenuItem3", 1902, 706}, {"MenuItem4", 6001, 794},
    {"MenuItem5", 6002, 795}, {"MenuItem6", 6056, 796}, {"MenuItem7", 6010, 799}, {"TBXItem37", 225, 713},
};

// Mouse over and clicks on the search box's pin mark.
class TFindPinFilter : public QObject {
public:
    // The box is the QObject parent, so the filter is deleted together with the box it watches.
    TFindPinFilter(TMailForm* Form, TMySearchEdit* Box) : QObject(Box), FForm(Form), FBox(Box) {}

protected:
    // Only a left click on the pin is consumed, so the box does not also treat it as a click in
    // its text. Other events are watched and passed on. Moves without a pressed button arrive only
    // because CreateFilterComponents turns mouse tracking on.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched != FBox) return false;
        switch (Event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(Event);
            if (e->button() == Qt::LeftButton && FBox->AdditionalRect().contains(e->position().toPoint())) {
                FForm->FindPinClick();
                return true;
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(Event);
            const bool over = FBox->AdditionalRect().contains(e->position().toPoint());
            SetHot(over);
            if (over)
                QToolTip::showText(e->globalPosition().toPoint() + QPoint(8, 16), GetLangStr(521), FBox);
            else
                QToolTip::hideText();
            break;
        }
        case QEvent::Leave:
            SetHot(false);
            QToolTip::hideText();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void SetHot(bool Hot) {
        // Mouse moves come in quick succession, so the box is repainted only when the state
        // changes. A property not yet set reads as false.
        if (FBox->property(FindPinHotProperty).toBool() == Hot) return;
        FBox->setProperty(FindPinHotProperty, Hot);
        FBox->update();
    }

    TMailForm* FForm;
    TMySearchEdit* FBox;
};

// Expects a line of the status column and reads what follows the four characters "703=". "703=5"
// gives 5, while "703=~INCLUDE~" is no number and fails. The range check matters because the
// caller uses Value as an index into the 14 status flags.
bool ContainsStatus(const QString& Line, int& Value) {
    bool ok = false;
    Value = Line.mid(4).toInt(&ok);
    return ok && Value >= 0 && Value <= 13;
}

} // namespace

// ---- Components ----------------------------------------------------------------------

void TMailForm::CreateFilterComponents() {
    QFUnread = NewFilterAction(ActionList1, "QFUnread", 6080, true);
    QFCategorized = NewFilterAction(ActionList1, "QFCategorized", 6181, true);
    QFStarred = NewFilterAction(ActionList1, "QFStarred", 6081, true);
    QFContact = NewFilterAction(ActionList1, "QFContact", 6082, true);
    QFTags = NewFilterAction(ActionList1, "QFTags", 6180, true);
    QFAttachment = NewFilterAction(ActionList1, "QFAttachment", 6083, true);
    QFFollowUp = NewFilterAction(ActionList1, "QFFollowUp", 6070, true);
    const std::pair<QAction*, const char*> buttons[] = {
        {QFUnread, "QFUnreadBtn"},   {QFCategorized, "QFCategorizedBtn"}, {QFStarred, "QFStarredBtn"},
        {QFContact, "QFContactBtn"}, {QFTags, "QFTagsBtn"},               {QFAttachment, "QFAttachmentBtn"},
        {QFFollowUp, "QFFollowUpBtn"}};
    for (const auto& [action, name] : buttons) {
        QuickFilterTB->addAction(action);
        if (QWidget* w = QuickFilterTB->widgetForAction(action)) w->setObjectName(QString::fromLatin1(name));
        // The triggered signal comes from a user's action and not from setChecked, so
        // UpdateFilterActions can set the check marks without running the click handler again.
        QObject::connect(action, &QAction::triggered, this, [this, a = action] { QuickFilterClick(a); });
    }
    QuickFilterTB->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QuickFilterTB->addSeparator();
    QFPinBtn = new QToolButton(QuickFilterTB);
    QFPinBtn->setObjectName(QStringLiteral("QFPinBtn"));
    QFPinBtn->setCheckable(true);
    QFPinBtn->setProperty("Tag", -6079);
    QFPinBtn->setText(GetLangStr(6079));
    QFPinBtn->setToolTip(GetLangStr(16079));
    // The pin's help context is negative: it never gets its caption back.
    QFPinBtn->setProperty("HelpContext", -1);
    QuickFilterTB->addWidget(QFPinBtn);
    QObject::connect(QFPinBtn, &QToolButton::clicked, this, [this] { QFPinBtnClick(); });
    QuickFilterTB->installEventFilter(this);

    QFBar = NewFilterAction(ActionList1, "QFBar", 6078, true);
    QFBar->setChecked(Settings::Mail::ShowQFBar.Get());
    QObject::connect(QFBar, &QAction::triggered, this, [this] { QFBarExecute(); });
    FilterAction = NewFilterAction(ActionList1, "Filter", 6266, true);
    QObject::connect(FilterAction, &QAction::triggered, this, [this] { FilterExecute(); });
    ClearFilters = NewFilterAction(ActionList1, "ClearFilters", 1162, false);
    QObject::connect(ClearFilters, &QAction::triggered, this, [this] { ClearFiltersExecute(); });
    addActions({QFUnread, QFCategorized, QFStarred, QFContact, QFTags, QFAttachment, QFFollowUp, QFBar, FilterAction,
                ClearFilters});
    ViewMenu->addSeparator();
    ViewMenu->addAction(QFBar);
    ViewMenu->addAction(FilterAction);
    ViewMenu->addAction(ClearFilters);
    QObject::connect(ViewMenu, &QMenu::aboutToShow, this, [this] { UpdateFilterActions(); });

    // The field menu of the search box.
    RecentSMI = new QMenu(FindFieldsPM);
    RecentSMI->setObjectName(QStringLiteral("RecentSMI"));
    RecentSMI->setTitle(GetLangStr(10487));
    RecentSMI->menuAction()->setProperty("Tag", -10487);
    // This submenu and the separator after it take indexes 0 and 1 of the menu. The conversions
    // between menu index and stored setting count on exactly two entries before the first field,
    // so nothing may be added ahead of the fields.
    FindFieldsPM->addMenu(RecentSMI);
    FindFieldsPM->addSeparator();
    // The group makes the field items exclusive and also marks them: the menu's triggered handler
    // takes an item with a group as a field choice and ignores the rest, such as the advanced
    // search.
    auto* group = new QActionGroup(FindFieldsPM);
    for (const TFindFieldItem& item : FindFieldItems) {
        QAction* a = NewFilterAction(FindFieldsPM, item.Name, item.Text, true);
        a->setToolTip(QString());
        a->setData(item.Field);
        a->setProperty("HelpContext", item.Field);
        group->addAction(a);
        FindFieldsPM->addAction(a);
    }
    FindFieldsPM->addSeparator();
    QAction* advanced = NewFilterAction(FindFieldsPM, "AdvancedSearchMI", 3214, false);
    advanced->setToolTip(QString());
    FindFieldsPM->addAction(advanced);
    QObject::connect(advanced, &QAction::triggered, this, [] {
        if (IGlobalSearchShell* search = ShellInterface<IGlobalSearchShell>()) search->ShowGlobalSearch();
    });
    QObject::connect(FindFieldsPM, &QMenu::aboutToShow, this, [this] { FindFieldsPMPopup(); });
    QObject::connect(FindFieldsPM, &QMenu::triggered, this, [this](QAction* Item) {
        if (Item->actionGroup()) FindFieldClick(Item);
    });
    FindCB->SetPopup(FindFieldsPM);

    // The search box's events and its pin mark.
    QObject::connect(FindCB, &TMySearchEdit::Changed, this, [this] { FindCBChange(); });
    // Leaving the box moves its text to the front of the history and removes an earlier copy: with
    // "a", "b" stored, leaving on "b" gives "b", "a". Trimming only decides whether the text is
    // blank; the history gets it as typed.
    QObject::connect(FindCB, &TMySearchEdit::Exited, this, [this] {
        if (FindCB->text().trimmed().isEmpty()) return;
        QStringList history = Settings::Mail::MailFind.Get();
        history.removeAll(FindCB->text());
        history.prepend(FindCB->text());
        Settings::Mail::MailFind = history;
        FindCB->SetListItems(history);
    });
    // Enter cuts the typing delay short by running the pending search at once. With no search
    // pending the key is not accepted here and keeps its usual handling.
    FindCB->OnKeyDown = [this](TMySearchEdit*, QKeyEvent* Event) {
        if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && FindTimer->isActive()) {
            FindTimer->stop();
            FindTimerTimer();
            Event->accept();
        }
    };
    FindCB->SetAdditionalWidth(16);
    // The setting is read on each paint, so FindPinClick only has to change it and ask for a
    // repaint.
    FindCB->OnAdditionalDraw = [](TMySearchEdit* Sender, QPainter& Canvas, const QRect& Rect) {
        // A pin: filled while the search is kept across folders, on a light
        // square while the mouse is over it.
        const bool kept = Settings::Mail::KeepFind.Get();
        Canvas.save();
        if (Sender && Sender->property(FindPinHotProperty).toBool()) {
            QColor hot = Sender->palette().color(QPalette::Highlight);
            hot.setAlpha(60);
            Canvas.fillRect(Rect.adjusted(0, 1, 0, -1), hot);
        }
        Canvas.setRenderHint(QPainter::Antialiasing);
        const QColor ink = kept ? QColor(0x1E, 0x6E, 0xDC) : QColor(0x90, 0x90, 0x90);
        Canvas.setPen(QPen(ink, 1.2));
        Canvas.setBrush(kept ? QBrush(ink) : QBrush(Qt::NoBrush));
        const QPointF c = QRectF(Rect).center();
        Canvas.drawEllipse(QRectF(c.x() - 3, c.y() - 6, 6, 6));
        Canvas.drawLine(QPointF(c.x(), c.y()), QPointF(c.x(), c.y() + 6));
        Canvas.restore();
    };
    FindCB->installEventFilter(new TFindPinFilter(this, FindCB));
    FindCB->setMouseTracking(true);
    FindCB->SetListItems(Settings::Mail::MailFind.Get());
    UpdateFindPrompt();

    ColumnFilterHandler = [this](qint32 Field) { OpenColumnFilter(Field); };
    QObject::connect(FindFillTimer, &QTimer::timeout, this, [this] { FindFillTimerTimer(); });
    // A slice that leaves work over starts the timer again itself, so slices cannot pile up while
    // one takes long.
    FindFillTimer->setSingleShot(true);

    // The stored column filters; any of them starts the mode.
    if (TDatabase* db = MainDatabase()) {
        FSavedFilters = std::make_unique<TTemplateList>(*db);
        FSavedFilters->Load(ttMailFilter);
        if (FSavedFilters->Count() > 0) FFilters = std::make_unique<QStringList>();
    }
    UpdateFilterActions();
}

void TMailForm::UpdateFilterActions() {
    // State flows one way, from the flags and settings to the actions. Code that changes a flag
    // calls this afterwards, and the check marks are not read back.
    const std::pair<QAction*, bool> flags[] = {{QFUnread, FUnreadQuickFilter}, {QFCategorized, FQFCategorized},
                                               {QFStarred, FQFStarred},       {QFContact, FQFContact},
                                               {QFTags, FQFTags},             {QFAttachment, FQFAttachment},
                                               {QFFollowUp, FQFFollowUp}};
    for (const auto& [action, on] : flags)
        if (action) action->setChecked(on);
    if (QFPinBtn) QFPinBtn->setChecked(FQFPin);
    if (QFBar) QFBar->setChecked(Settings::Mail::ShowQFBar.Get());
    if (FilterAction) {
        FilterAction->setChecked(FFilters != nullptr);
        FilterAction->setVisible(!Settings::Mail::CardView.Get());
    }
    if (ClearFilters) ClearFilters->setEnabled(ClearFiltersEnabled());
}

// Tells whether ClearFiltersExecute has something to clear. The search text does not count, as
// that command leaves the search box alone. Among the column lines a value such as "706=Hello"
// counts, while the two marker lines do not.
bool TMailForm::ClearFiltersEnabled() const {
    if (FView && !FView->ShowCategories().isEmpty()) return true;
    if (!FTagsFiltered.isEmpty()) return true;
    if (FUnreadQuickFilter || FQFCategorized || FQFStarred || FQFContact || FQFTags || FQFAttachment || FQFFollowUp)
        return true;
    if (FFilters)
        for (const QString& line : *FFilters)
            if (!line.endsWith(QLatin1String("=~INCLUDE~")) && !line.endsWith(QLatin1String("=~AND~"))) return true;
    return false;
}

// ---- The combined test ---------------------------------------------------------------

bool TMailForm::MessagePassesQuickFilters(TMessage& Message) const {
    // The menu's hide-read choice and the unread button share one test. A message in the kept-read
    // set passes although it is read by now, so it stays listed until ClearKeptRead empties the
    // set.
    const bool hideRead = HideReadMsg && HideReadMsg->isChecked();
    if ((hideRead || FUnreadQuickFilter) && !Message.Unread() && !IsKeptRead(Message.idItem())) return false;
    if (FQFCategorized && Message.idCategory() == 0) return false;
    if (FQFStarred && !Message.Flagged()) return false;
    // The addresses come from PrepareQuickFilters, which must have run since the contact filter
    // was switched on; with an empty set no message would pass.
    if (FQFContact && !FContactAddrs.contains(Message.GetFromAddress())) return false;
    if (FQFAttachment) {
        // The loaded names when there are; the row's count otherwise, so that
        // the test reads nothing from the database.
        if (Message.AttNamesLoaded() ? Message.GetAttachmentNames().isEmpty() : !Message.HasAttachmentsFlag())
            return false;
    }
    if (FQFFollowUp && (Message.FollowUp() == -2 || Message.FollowUp() == 100)) return false;
    if (FQFTags && Message.TagsRaw().isEmpty()) return false;
    // The view keeps the chosen categories as texts, so the id is turned into text for the lookup.
    // An empty choice sets no limit.
    if (FView && !FView->ShowCategories().isEmpty() &&
        !FView->ShowCategories().contains(QString::number(Message.idCategory())))
        return false;
    return true;
}

bool TMailForm::MatchesSearch(TMessage& Message, const QString& FindText) const {
    if (!FView) return true;
    TMessageView& view = *FView;
    const int mode = Settings::Mail::FindField.Get();
    // The field of the menu item, looked up once per choice.
    if (mode != FFindFieldMode) {
        FFindFieldMode = mode;
        FFindFieldID = mode == -1 ? 0 : const_cast<TMailForm*>(this)->GetFindFieldID();
    }
    const qint32 field = FFindFieldID;
    // Each searched text is read and upper-cased once for all the terms.
    QString texts[5];
    bool read[5] = {};
    // FindFillStep reads the same five fields ahead of the list build. A field added only here
    // would still be searched, but its text would be read during the build instead of in time
    // slices. The body comes last, so it is read only when the shorter texts miss.
    static constexpr qint32 AnyFields[5] = {706, 713, 794, 796, 0};
    // The flag is kept apart from the text because an empty text is a valid result and must not be
    // read again. With a single chosen field only slot 0 is used.
    auto textOf = [&](int Slot, qint32 Field) -> const QString& {
        if (!read[Slot]) {
            texts[Slot] = GetMessageFieldText(view, &Message, Field).toUpper();
            read[Slot] = true;
        }
        return texts[Slot];
    };
    // Each term is answered on its own, so in mode -1 one term may be found in the subject and
    // another in the body of the same message. The texts are upper-cased, and Term is compared as
    // it is passed in.
    const TFindMatcher matcher = [&](const QString& Term) {
        if (mode != -1) return textOf(0, field).contains(Term);
        for (int k = 0; k < 5; ++k)
            if (textOf(k, AnyFields[k]).contains(Term)) return true;
        return false;
    };
    return ItemMatchesFilter(FindText, matcher, false);
}

const TMailForm::TColumnFilterPlan& TMailForm::ColumnPlan() const {
    // Parsing the lines for each message would be slow, so the plan is kept until they change.
    // QStringList shares its data between copies, and a write to FFilters must first split it from
    // the copy held in Source. Data no longer shared therefore means changed lines. FFilters must
    // not be null here, which MessagePassesFilters checks.
    TColumnFilterPlan& plan = FColumnPlan;
    // Any change of the lines detaches the list from the kept copy.
    if (plan.Source.isSharedWith(*FFilters) && !(plan.Source.isEmpty() && !FFilters->isEmpty())) return plan;
    plan = TColumnFilterPlan();
    plan.Source = *FFilters;
    // Read without detaching, so that the copy stays shared with the lines.
    for (const QString& line : std::as_const(plan.Source)) {
        // The first equals sign ends the field number, so "706=a=b" is field 706 with the value
        // "a=b". Lines without a number in front are skipped.
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) continue;
        bool ok = false;
        const qint32 field = line.left(eq).toInt(&ok);
        if (!ok) continue;
        const QString value = line.mid(eq + 1);
        // Tags are only noted here. A message can hold several, so PassesColumnFilters has the
        // original lines tested by MatchesFilterList instead of comparing one cell text.
        if (field == 713) {
            plan.HasTags = true;
            continue;
        }
        // For the status column only the numbers 0 to 13 have an effect. Its include marker is no
        // number and is ignored, since PassesStatusFilter takes its meaning from the pairs of
        // values.
        if (field == 703) {
            int status = 0;
            if (ContainsStatus(line, status)) {
                plan.Status[status] = true;
                plan.HasStatus = true;
            }
            continue;
        }
        // Unknown fields of older versions are passed over.
        if (!FindMailField(field)) continue;
        auto it = std::find_if(plan.Columns.begin(), plan.Columns.end(),
                               [&](const TColumnFilterPlan::TColumn& C) { return C.Field == field; });
        if (it == plan.Columns.end()) {
            plan.Columns.push_back({field, false, {}});
            // Adding to the list can move its storage, so the iterator is taken anew before it is
            // used below.
            it = plan.Columns.end() - 1;
        }
        if (value == u"~INCLUDE~") it->Include = true;
        else if (value != u"~AND~") it->Values.insert(value);
    }
    // A column with the marker and no value shows nothing; one without
    // either has no line left and is dropped.
    std::erase_if(plan.Columns, [](const TColumnFilterPlan::TColumn& C) { return !C.Include && C.Values.isEmpty(); });
    return plan;
}

// The 14 values form seven pairs, the even one for having a property and the odd one for lacking
// it. "703=0" alone keeps unread messages and "703=1" alone keeps read ones; both or neither put
// no limit on that property. A message must satisfy all the limited pairs.
bool TMailForm::PassesStatusFilter(TMessage& Message, const TColumnFilterPlan& Plan) const {
    for (int pair = 0; pair < 7; ++pair) {
        const bool even = Plan.Status[pair * 2], odd = Plan.Status[pair * 2 + 1];
        if (even == odd) continue;
        bool has = false;
        switch (pair) {
        // Kept-read messages count as unread only when unread ones are asked for. Under the
        // opposite choice they pass as the read messages they are.
        case 0: has = Message.Unread() || (even && IsKeptRead(Message.idItem())); break;
        case 1: has = Message.MessageStatus() == msReply; break;
        case 2: has = Message.MessageStatus() == msForward; break;
        case 3: has = Message.MessageStatus() == msDraft; break;
        case 4: has = Message.FullLoaded(); break;
        case 5: has = (Message.PGPFlags() & pfEncrypted) != 0; break;
        case 6: has = (Message.PGPFlags() & pfSigned) != 0; break;
        }
        if (has != even) return false;
    }
    return true;
}

// SkipFieldID leaves out one column's own filter. The drop-down needs this to offer the values
// that the other filters let through, including those its own column hides at present.
bool TMailForm::PassesColumnFilters(TMessage& Message, qint32 SkipFieldID) const {
    const TColumnFilterPlan& plan = ColumnPlan();
    for (const TColumnFilterPlan::TColumn& column : plan.Columns) {
        if (column.Field == SkipFieldID) continue;
        // OpenColumnFilter offers values made by the same function. Both must use the same form of
        // the text, or a chosen value would not match its messages.
        const QString text = GetMessageCellText(*FView, &Message, column.Field);
        const bool listed = column.Values.contains(text);
        // The include marker turns the meaning of the values round. "706=Hello" alone hides
        // messages with that subject; together with "706=~INCLUDE~" it shows only those.
        if (column.Include ? !listed : listed) return false;
    }
    if (plan.HasTags && SkipFieldID != 713 && !MatchesFilterList(Message.GetTags(), QStringLiteral("713"), *FFilters))
        return false;
    if (plan.HasStatus && SkipFieldID != 703 && !PassesStatusFilter(Message, plan)) return false;
    return true;
}

// The quick filters run first because the search may have to read bodies. FindFillStep relies on
// this order: it reads texts ahead only for messages that pass the quick filters, as the others
// never reach the search.
bool TMailForm::MessagePassesFilters(TMessage& Message, const QString& FindText, qint32 SkipFieldID) const {
    if (!MessagePassesQuickFilters(Message)) return false;
    if (!FindText.isEmpty() && !MatchesSearch(Message, FindText)) return false;
    // PassesColumnFilters uses both pointers without testing them, so this check has to stay in
    // front of the call.
    if (FFilters && FView && !PassesColumnFilters(Message, SkipFieldID)) return false;
    if (!FTagsFiltered.isEmpty() && !MatchesTagFilter(FTagsFiltered, Message.TagsRaw())) return false;
    if (FView && !FView->ShowCategories().isEmpty() &&
        !FView->ShowCategories().contains(QString::number(Message.idCategory())))
        return false;
    return true;
}

void TMailForm::PrepareQuickFilters() {
    if (QFPinBtn) QFPinBtn->setChecked(FQFPin);
    // Contacts are loaded only while their filter is on. With the filter off the old addresses
    // stay in the set, unused, and the next run with it on replaces them.
    if (!FQFContact) return;
    TDatabase* db = MainDatabase();
    if (!db) return;
    if (!FContacts) FContacts = std::make_unique<TContactList>(*db);
    // The list object is created once but loaded on each call, so contacts changed in the meantime
    // are taken in.
    FContacts->Load(QString());
    FContactAddrs.clear();
    const qint32 enabled = FContacts->Fields().EnabledCount();
    for (qsizetype i = 0; i < FContacts->Count(); ++i) {
        TContact* contact = FContacts->Get(i);
        // Values of all enabled fields go into the set, not only those of address fields. The
        // filter merely looks up the sender's address, so it does not matter which field holds it.
        for (qint32 f = 0; f < enabled; ++f) {
            const QString value = contact->GetField(f);
            if (!value.isEmpty()) FContactAddrs.insert(value, true);
        }
    }
}

// ---- Quick-filter commands ----------------------------------------------------------

void TMailForm::QuickFilterClick(QAction* Action) {
    // The flag is flipped rather than copied from the action's check mark, which
    // UpdateFilterActions then sets from the flag. Switching the unread filter also forgets the
    // kept-read messages, so the new state starts from what is really unread.
    if (Action == QFUnread) {
        FUnreadQuickFilter = !FUnreadQuickFilter;
        ClearKeptRead();
    } else if (Action == QFCategorized) FQFCategorized = !FQFCategorized;
    else if (Action == QFStarred) FQFStarred = !FQFStarred;
    else if (Action == QFContact) FQFContact = !FQFContact;
    else if (Action == QFTags) FQFTags = !FQFTags;
    else if (Action == QFAttachment) FQFAttachment = !FQFAttachment;
    else if (Action == QFFollowUp) FQFFollowUp = !FQFFollowUp;
    UpdateFilterActions();
    RebuildMessageList(false);
}

void TMailForm::QFPinBtnClick() {
    // The pin does not change which messages pass now, so the list is not rebuilt. It takes effect
    // in FiltersFolderChanged; the call below brings the button's check mark in line.
    FQFPin = !FQFPin;
    PrepareQuickFilters();
}

void TMailForm::QFBarExecute() {
    // The setting must change first, because UpdateFilterActions reads it back for the check mark.
    Settings::Mail::ShowQFBar = !Settings::Mail::ShowQFBar.Get();
    UpdateFilterActions();
    ArrangePanes();
}

void TMailForm::FiltersFolderChanged() {
    // A fill or delayed search still running belongs to the folder being left, so both are stopped
    // before the terms are rebuilt from the text in the box.
    StopFindFill();
    if (FindTimer) FindTimer->stop();
    BuildFindTerms();
    // Without the pin the quick filters end with the folder. Column filters are not touched here,
    // as they have stored lines of their own for each folder.
    if (!FQFPin) {
        FUnreadQuickFilter = FQFCategorized = FQFStarred = FQFContact = FQFTags = FQFAttachment = FQFFollowUp = false;
    }
    UpdateFilterActions();
}

void TMailForm::QuickFilterTBResize() {
    if (!QuickFilterTB) return;
    // The buttons in bar order with their current style.
    std::vector<QToolButton*> items;
    // The cast leaves out the separator, whose widget is no tool button. The pin button does
    // belong to the list and takes part in the shrinking.
    for (QAction* a : QuickFilterTB->actions())
        if (auto* b = qobject_cast<QToolButton*>(QuickFilterTB->widgetForAction(a)); b && a->isVisible()) items.push_back(b);
    // Measured anew on each use, because a button's size hint changes with its style.
    auto needed = [&] {
        int w = 0;
        for (QToolButton* b : items) w += b->sizeHint().width();
        return w + 8;
    };
    const int width = QuickFilterTB->width();
    // Each pass changes one button: captions go from the right end first and come back from the
    // left. The limit of 32 passes ends the loop even if the sizes should never settle.
    for (int guard = 0; guard < 32; ++guard) {
        if (width < needed()) {
            auto it = std::find_if(items.rbegin(), items.rend(),
                                   [](QToolButton* b) { return b->toolButtonStyle() != Qt::ToolButtonIconOnly; });
            if (it == items.rend()) break;
            (*it)->setToolButtonStyle(Qt::ToolButtonIconOnly);
        } else {
            auto it = std::find_if(items.begin(), items.end(), [](QToolButton* b) {
                // A button without the HelpContext property reads as 0 and qualifies; the pin,
                // with -1, does not.
                return b->toolButtonStyle() == Qt::ToolButtonIconOnly && b->property("HelpContext").toInt() >= 0;
            });
            if (it == items.end()) break;
            const int caption = (*it)->fontMetrics().horizontalAdvance((*it)->text());
            // The caption must fit with 12 pixels to spare, or the next pass would take it away
            // again. With 200 pixels needed now and a caption of 40, the bar must be at least 252
            // wide.
            if (width < needed() + caption + 12) break;
            (*it)->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
    }
}

// ---- Column filters -------------------------------------------------------------------

QString TMailForm::ColumnFilterTemplateName() {
    // The name is the only link between a selection and its stored lines. Loading, storing and
    // clearing all take it from here, so a change to these texts would leave lines already stored
    // unfound.
    if (TMailFolder* folder = GetSelectedFolder()) return QString::number(folder->idItem());
    if (IsAllInboxesSelected()) return QStringLiteral("2");
    if (TMailAccount* account = GetSelectedAccount(true)) return QString::number(account->GetidAccount());
    return QStringLiteral("0");
}

void TMailForm::LoadColumnFilterLines() {
    if (!FFilters) return;
    // Cleared before the lookup, so that a folder without stored lines does not go on with those
    // of the folder before it.
    FFilters->clear();
    if (!FSavedFilters) return;
    if (TTemplate* saved = FSavedFilters->FindTemplate(ColumnFilterTemplateName(), false)) *FFilters = saved->Text();
}

void TMailForm::StoreColumnFilterLines() {
    if (!FFilters || !FSavedFilters) return;
    // Passing true, the code counts on getting a template back, unlike the load, which tests for
    // null. The lines are stored even when empty, and that matters: CreateFilterComponents turns
    // the mode on when it finds any stored template.
    TTemplate* saved = FSavedFilters->FindTemplate(ColumnFilterTemplateName(), true);
    saved->SetTemplateType(ttMailFilter);
    saved->SetText(*FFilters);
    saved->Store(false);
}

void TMailForm::OpenColumnFilter(qint32 FieldID) {
    if (!FFilters || !FView) return;
    // The earlier form is closed before FFilterForm is set again. Its close handler sets that
    // member to null and would otherwise wipe out the pointer to the new form.
    if (FFilterForm) FFilterForm->close();
    auto* form = new TFilterForm(nullptr);
    // Events are processed while the values are gathered, and the user may close the form
    // meanwhile. This pointer turns null once the form is deleted and is tested after each such
    // break.
    QPointer<TFilterForm> alive(form);
    FFilterForm = form;
    form->OnClose = [this](TFilterForm* Sender, int Result) { ColumnFilterClosed(Sender, Result); };
    form->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // The form has no parent, so it must be removed when this window goes. Its handler is dropped
    // first because it refers to the window.
    QObject::connect(this, &QObject::destroyed, form, [form] {
        form->OnClose = nullptr;
        form->deleteLater();
    });
    // Placed under the column, its right edge at the column's right edge.
    QHeaderView* header = MessagesVT->header();
    // The right edge of the view serves when the field has no column of its own.
    int right = MessagesVT->viewport()->width();
    const qsizetype column = FColumnFields.indexOf(FieldID);
    if (column >= 0) right = header->sectionViewportPosition(int(column)) + header->sectionSize(int(column));
    const QPoint corner = MessagesVT->viewport()->mapToGlobal(QPoint(right, 0));
    int x = corner.x() - form->width();
    // A form partly past the left edge is moved to 0: a right edge at 150 and a width of 200 give
    // -50, which becomes 0. One wholly at negative positions stays, as a screen left of the main
    // one has such coordinates.
    if (x < 0 && x > -form->width()) x = 0;
    form->move(x, corner.y() - 1);

    form->FFieldID = FieldID;
    form->Dates = FieldID == 707 || FieldID == 708 || FieldID == 710;
    form->AndVisible = FieldID == 713;
    form->FVariants.Clear();
    form->FVariants.Sorted = true;
    form->show();
    // Lets the empty form appear before the gathering, which can take time in a long list.
    QApplication::processEvents();
    if (!alive) return;

    TMessageList& messages = FView->Messages();
    if (FieldID == 703) {
        // Both values of every property some message does not share with
        // the first one.
        TMessage* reference = messages.Count() > 0 ? messages.Get(0) : nullptr;
        // When the account has a drafts folder, messages in it do not bring up the draft values
        // merely by differing from the first message. Without an account the id is 0 and that
        // exception is off.
        TMailAccount* account = GetSelectedAccount(false);
        const qint64 drafts = account ? account->GetSpecialFolders(mftDrafts) : 0;
        // The order has to match the pairs in PassesStatusFilter and the captions below: property
        // p has the values 2p for true and 2p + 1 for false.
        auto props = [this](TMessage& M, bool Values[7]) {
            Values[0] = M.Unread() || IsKeptRead(M.idItem());
            Values[1] = M.MessageStatus() == msReply;
            Values[2] = M.MessageStatus() == msForward;
            Values[3] = M.MessageStatus() == msDraft;
            Values[4] = M.FullLoaded();
            Values[5] = (M.PGPFlags() & pfEncrypted) != 0;
            Values[6] = (M.PGPFlags() & pfSigned) != 0;
        };
        // Captions of the values in their number order.
        const int captions[14][2] = {{8563, 3}, {8563, 2}, {8563, 0}, {6686, 0}, {8563, 1}, {6686, 1}, {6686, 2},
                                     {6686, 3}, {6686, 4}, {6686, 5}, {6686, 6}, {6686, 7}, {6686, 8}, {6686, 9}};
        if (reference) {
            bool ref[7];
            props(*reference, ref);
            // Comparing with the first message is enough, since a property equal to it everywhere
            // cannot split the list. If the first message is unread and a later one is read,
            // values 0 and 1 are both offered.
            for (qsizetype i = 1; i < messages.Count(); ++i) {
                TMessage* m = messages.Get(i);
                bool own[7];
                props(*m, own);
                for (int p = 0; p < 7; ++p) {
                    if (own[p] == ref[p]) continue;
                    if (p == 3 && drafts && m->idFolder() == drafts) continue;
                    for (int v = p * 2; v <= p * 2 + 1; ++v)
                        form->FVariants.Add(GetLangStrItem(captions[v][0], captions[v][1]), v);
                }
            }
        }
        form->FVariants.SortByObject();
    } else {
        const QString find = FindCB ? FindCB->text() : QString();
        for (qsizetype i = 0; i < messages.Count(); ++i) {
            // Every 50 messages, first at index 49, the window gets to handle its events; the form
            // may be gone afterwards.
            if (i % 50 == 49) {
                QApplication::processEvents();
                if (!alive) return;
            }
            TMessage* m = messages.Get(i);
            if (!MessagePassesFilters(*m, find, FieldID)) continue;
            if (FieldID == 713) {
                // Each tag becomes a choice of its own. A message without tags adds an empty one,
                // so that untagged messages can be chosen too.
                const QStringList tags = SplitCommaList(m->GetTags());
                if (tags.isEmpty()) form->FVariants.Add(QString());
                for (const QString& tag : tags) form->FVariants.Add(tag.trimmed());
            } else {
                form->FVariants.Add(GetMessageCellText(*FView, m, FieldID));
            }
        }
        // An empty entry would be unreadable in the list, so a caption takes its place.
        const qsizetype empty = form->FVariants.IndexOf(QString());
        if (empty >= 0) {
            form->FVariants.Delete(empty);
            form->FVariants.Add(GetLangStr(1981));
        }
    }
    if (!alive) return;
    // The column's current lines; status values by their number.
    const QString prefix = QString::number(FieldID) + u'=';
    QStringList own;
    for (const QString& line : *FFilters)
        if (line.startsWith(prefix)) own << line;
    if (FieldID == 703) {
        form->FByObject = true;
        for (const QString& line : own) {
            const QString value = line.mid(prefix.size());
            bool ok = false;
            const int v = value.toInt(&ok);
            if (value == u"~INCLUDE~") form->FSelectedMode = true;
            else if (ok && v >= 0 && v < 14) {
                // A stored value may be missing from the choices when the listed messages no
                // longer differ in it. It is then kept under its number instead of being dropped.
                const qsizetype at = form->FVariants.IndexOfObject(v);
                form->FNotSelected.Add(at >= 0 ? form->FVariants[at].Text : value, v);
            }
        }
    } else {
        form->LoadFromFilters(own, QString::number(FieldID));
    }
    form->Loaded();
}

void TMailForm::ColumnFilterClosed(TFilterForm* Window, int Action) {
    FFilterClosedField = Window->FFieldID;
    // The filter mode can be switched off while the form is open, so FFilters is tested before the
    // lines are written.
    if (Action == mrOk && FFilters) {
        const QString id = QString::number(Window->FFieldID);
        if (Window->FFieldID == 703) ClearKeptRead();
        // The lines go into FFilters first, because both the storing and the rebuild below work
        // from that list.
        Window->StoreFilterLines(*FFilters, id);
        StoreColumnFilterLines();
        MessagesVT->header()->viewport()->update();
        // The form is hidden and forgotten before the rebuild, as FindFillTimerTimer holds back
        // its slices while a filter form is visible.
        Window->hide();
        FFilterForm = nullptr;
        FFilterClosedTick = MailTickCount();
        RebuildMessageList(false);
        UpdateFilterActions();
        return;
    }
    FFilterForm = nullptr;
    FFilterClosedTick = MailTickCount();
}

void TMailForm::FilterExecute() {
    if (!FView) return;
    if (!Settings::Mail::CardView.Get()) SaveColumnsToView(MessagesVT->header(), *FView);
    ClearKeptRead();
    // Switching the mode off drops the list itself rather than emptying it, since null is what
    // marks the mode as off.
    if (FFilters) {
        FFilters.reset();
        if (FSavedFilters) {
            // Every folder's stored filter goes, also those another window stored.
            FSavedFilters->Load(ttMailFilter);
            FSavedFilters->DeleteAllTemplates();
        }
    } else {
        FFilters = std::make_unique<QStringList>();
        // Storing the new, still empty list leaves a template behind, which turns the mode on
        // again at the next start.
        StoreColumnFilterLines();
    }
    FCurCustTemplateID = 0;
    // Columns can be dragged only while the filter mode is off.
    MessagesVT->header()->setSectionsMovable(!FFilters);
    MessagesVT->header()->viewport()->update();
    UpdateFilterActions();
    RebuildMessageList(false);
}

void TMailForm::ClearFiltersExecute() {
    if (FView) FView->SetShowCategories({});
    FTagsFiltered.clear();
    FUnreadQuickFilter = FQFCategorized = FQFStarred = FQFContact = FQFTags = FQFAttachment = FQFFollowUp = false;
    ClearKeptRead();
    // The list is emptied but kept, so the filter mode stays on. Only the lines stored for the
    // current selection are deleted below, whereas FilterExecute deletes those of all folders.
    if (FFilters) FFilters->clear();
    if (FSavedFilters) {
        const QString name = ColumnFilterTemplateName();
        // Runs backwards, so that a deletion does not shift the entries still to be looked at.
        for (qsizetype i = FSavedFilters->Count() - 1; i >= 0; --i)
            if (FSavedFilters->Get(i)->Name() == name) FSavedFilters->DeleteTemplate(FSavedFilters->Get(i)->idTemplate(), false);
        FSavedFilters->Store(false);
    }
    FCurCustTemplateID = 0;
    if (MessagesVT) MessagesVT->header()->viewport()->update();
    UpdateFilterActions();
    RebuildMessageList(false);
}

// ---- The search box ------------------------------------------------------------------

void TMailForm::UpdateFindPrompt() {
    if (!FindCB) return;
    const QList<QAction*> items = FindFieldsPM->actions();
    // Turns the stored value back into a menu index: -2 gives 4, the third field item. The range
    // check below keeps a setting outside the menu from reading past its end.
    const int at = 2 - Settings::Mail::FindField.Get();
    QString prompt = GetLangStr(209);
    if (at >= 2 && at < items.size()) prompt += u' ' + items[at]->text().remove(u'&');
    const QKeySequence key = ShortCutToKeySequence(GetShortCut(701, true));
    if (!key.isEmpty()) prompt += QStringLiteral("  <") + key.toString(QKeySequence::NativeText) + u'>';
    FindCB->SetGrayText(prompt);
}

void TMailForm::FindFieldsPMPopup() {
    const QList<QAction*> items = FindFieldsPM->actions();
    const int at = 2 - Settings::Mail::FindField.Get();
    for (int i = 0; i < items.size(); ++i)
        if (items[i]->isCheckable()) items[i]->setChecked(i == at);
    FillRecentSearchMenu(RecentSMI, Settings::Mail::MailFind.Get(), [this](int Position) {
        QStringList history = Settings::Mail::MailFind.Get();
        // The history is read again at the click and may be shorter than when the menu was filled,
        // so the position is checked.
        if (Position < 0 || Position >= history.size()) return;
        const QString text = history.takeAt(Position);
        history.prepend(text);
        Settings::Mail::MailFind = history;
        FindCB->SetListItems(history);
        FindCB->setText(text);
        // Setting the text may have started the typing delay through FindCBChange. It is stopped
        // so that the search runs once, right away.
        FindTimer->stop();
        StopFindFill();
        StartFindFill();
    });
}

void TMailForm::FindFieldClick(QAction* Item) {
    const qsizetype index = FindFieldsPM->actions().indexOf(Item);
    if (index < 0) return;
    Settings::Mail::FindField = int(2 - index);
    UpdateFindPrompt();
    FindCB->setFocus();
    // Without text a new field changes nothing in the list, so only the prompt is renewed.
    if (!FindCB->text().isEmpty()) {
        FindTimer->stop();
        StopFindFill();
        StartFindFill();
    }
}

void TMailForm::FindPinClick() {
    Settings::Mail::KeepFind = !Settings::Mail::KeepFind.Get();
    FindCB->update();
}

void TMailForm::FindCBChange() {
    FindTimer->stop();
    StopFindFill();
    FRebuildByFindTimer = false;
    // Typing waits for a pause, and each change restarts that wait. An emptied box skips it, and
    // StartFindFill then goes straight to the rebuild that brings the full list back.
    if (!FindCB->text().isEmpty()) FindTimer->start();
    else StartFindFill();
}

void TMailForm::FindTimerTimer() {
    // While the list is loading the search is put off by another timer period, not dropped.
    if (FLoading) {
        FindTimer->start();
        return;
    }
    FindTimer->stop();
    if (!isVisible() || !MainDatabase() || !MainDatabase()->Connected()) return;
    if (ShowMessagesTimer && ShowMessagesTimer->isActive()) BuildFindTerms();
    else StartFindFill();
}

void TMailForm::BuildFindTerms() {
    FTextToFind.clear();
    const QString text = FindCB ? FindCB->text() : QString();
    if (text.isEmpty()) return;
    // The three operators become one separator, so "A&&B" ends as the terms "A" and "B". How the
    // terms combine is lost, so this list cannot replace the expression that MatchesSearch
    // evaluates.
    QString expr = ParseFindExpression(text, false);
    expr.replace(QLatin1String("||"), QLatin1String("|"))
        .replace(QLatin1String("&&"), QLatin1String("|"))
        .replace(QLatin1String("^^"), QLatin1String("|"));
    expr = expr.toUpper();
    if (expr.contains(u'|')) FTextToFind = expr.split(u'|');
    else FTextToFind << expr;
}

void TMailForm::StartFindFill() {
    if (!isVisible()) return;
    BuildFindTerms();
    FindFillTimer->stop();
    // With nothing to look for, or a list still loading, there are no texts to read ahead, and the
    // rebuild follows directly.
    if (FindCB->text().isEmpty() || FLoading) {
        FinishFindFill();
        return;
    }
    FFindFillIndex = 0;
    FindFillStep(true);
}

// Reads the searched texts ahead of the list build, as many as fit into one time slice.
// FFindFillIndex carries the position from slice to slice, so StartFindFill must reset it before
// the first one.
void TMailForm::FindFillStep(bool FirstSlice) {
    QElapsedTimer clock;
    clock.start();
    TMessageList& messages = FView->Messages();
    const qsizetype count = messages.Count();
    const int mode = Settings::Mail::FindField.Get();
    const qint32 field = GetFindFieldID();
    const qsizetype start = FFindFillIndex;
    while (FFindFillIndex < count) {
        TMessage* m = messages.Get(FFindFillIndex++);
        if (MessagePassesQuickFilters(*m)) {
            if (mode == -1)
                for (const qint32 f : {706, 713, 794, 796, 0}) GetMessageFieldText(*FView, m, f);
            else
                GetMessageFieldText(*FView, m, field);
        }
        // The clock is checked after the work, so even a slow message moves the fill forward by
        // one.
        if (clock.elapsed() >= FindFillSlice) break;
    }
    FLastFillSliceCount = FFindFillIndex - start;
    if (FFindFillIndex >= count) {
        FFindFillUnfinished = false;
        FinishFindFill();
        return;
    }
    if (FirstSlice) {
        const qsizetype done = std::max<qsizetype>(1, FFindFillIndex - start);
        // Estimates the whole run from the first slice: 50 of 1000 messages in 100 ms project to
        // 2000 ms and go on by timer, while 50 of 300 project to 600 ms and are finished by the
        // build.
        const double projected = double(clock.elapsed()) * double(count) / double(done);
        // An earlier fill that was broken off also leads to slices. Texts it already read make the
        // first slice quick, so the estimate alone would be too low.
        if (FFindFillUnfinished || projected >= 1000.0) {
            FFindFilling = true;
            FFindFillUnfinished = true;
            QPalette p = FindCB->palette();
            p.setColor(QPalette::Text, palette().color(QPalette::WindowText));
            FindCB->setPalette(p);
            SetFindResultLabel(FindLbl, QString(), 0, true);
            FindFillTimer->start();
        } else {
            // Short enough: the build reads the rest itself.
            FinishFindFill();
        }
        return;
    }
    FindFillTimer->start();
}

void TMailForm::FindFillTimerTimer() {
    FindFillTimer->stop();
    TDatabase* db = MainDatabase();
    // These states pass, so the slice is retried later from the same index. A hidden window or a
    // lost connection below ends the fill instead.
    if (FLoading || MainWriteOpen() || (FFilterForm && FFilterForm->isVisible())) {
        FindFillTimer->start();
        return;
    }
    if (!isVisible() || !db || !db->Connected()) {
        StopFindFill();
        return;
    }
    try {
        FindFillStep(false);
    } catch (...) {
        // Clears the filling state before the error travels on, so that the window is not left
        // marked as still searching.
        StopFindFill();
        throw;
    }
}

void TMailForm::FinishFindFill() {
    FindFillTimer->stop();
    // Cleared before the rebuild, so that the list is not built with the fill still marked as
    // running.
    FFindFilling = false;
    RebuildMessageList(false);
    const QModelIndex focused = MessagesVT->currentIndex();
    if (focused.isValid()) MessagesVT->scrollTo(focused);
    if (LastShownMessageID) HighlightFindText();
}

void TMailForm::StopFindFill() {
    // FFindFillUnfinished is left as it is. A fill stopped halfway is thereby remembered, and the
    // next one goes on by timer if its first slice does not finish the work.
    if (FindFillTimer) FindFillTimer->stop();
    FFindFilling = false;
}
