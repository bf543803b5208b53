// Marks for attention: the star (the flagged state, mirrored to the server
// as "\Flagged" on each message's own account), the pin that keeps messages
// at the top of the list, and the follow-up flag, a to-do linked to the
// message that the follow-up menus create, re-date, complete and delete.
#include "mail/window/MailFrm.h"

#include "mail/window/FollowFrm.h"
#include "mail/window/MessageListModel.h"

#include "core/db/schema/Database.h"
#include "core/items/Category.h"
#include "core/items/Reminder.h"
#include "core/items/ToDo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/TagsList.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "mail/transfer/MailAccountOps.h"
#include "modules/frames/TagMarkup.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QItemSelectionModel>
#include <QMenu>
#include <QRegularExpression>
#include <QTreeView>
#include <cmath>

namespace {

// Stores the text ID negated as the tag, so a handler gets the ID back with -TagOf(a).
// PinMessageUpdate() later swaps the tag and the text together, which keeps the two in step.
// Parent owns the action.
QAction* NewMarkAction(QObject* Parent, const char* Name, int TextID) {
    auto* a = new QAction(Parent);
    a->setObjectName(QString::fromLatin1(Name));
    SetTag(a, -TextID);
    a->setText(GetLangStr(TextID));
    return a;
}

// The follow-up menus' items by their tags.
constexpr int FollowUpItems[] = {4702, 4703, 4704, 4705, 4706, 0, 4707, 4708, 0, 4715, 4716};

// Divides a follow-up title into its prefix and the link to the message. FollowUpLinkPart() writes
// it, while FollowUpBannerText() and FollowUpDialogValues() search for it to cut the prefix out
// again. Change it, and titles already stored are no longer split: both readers fall back to the
// default prefix.
const QString LinkPrefix = QStringLiteral(": <a href=");

} // namespace

// Builds the actions, both follow-up menus and the contents of the bar. MessageMenu, ActionList1
// and FollowPan must exist by then, since they are used here without a check.
void TMailForm::CreateFollowUpCommands() {
    MarkAsStarredMI = NewMarkAction(ActionList1, "MarkAsStarredMI", 6067);
    MarkAsUnstarredMI = NewMarkAction(ActionList1, "MarkAsUnstarredMI", 6065);
    PinMessage = NewMarkAction(ActionList1, "PinMessage", 6310);
    QObject::connect(MarkAsStarredMI, &QAction::triggered, this, [this] { MarkAsStarredMIClick(MarkAsStarredMI); });
    QObject::connect(MarkAsUnstarredMI, &QAction::triggered, this,
                     [this] { MarkAsStarredMIClick(MarkAsUnstarredMI); });
    QObject::connect(PinMessage, &QAction::triggered, this, [this] { PinMessageExecute(); });
    addActions({MarkAsStarredMI, MarkAsUnstarredMI, PinMessage});
    FollowUpSMI = new QMenu(GetLangStr(4700), this);
    FollowUpSMI->setObjectName(QStringLiteral("FollowUpSMI"));
    FollowUpCSMI = new QMenu(GetLangStr(4700), this);
    FollowUpCSMI->setObjectName(QStringLiteral("FollowUpCSMI"));
    // Both menus get the same entries from one table, where a 0 stands for a separator. Each has
    // actions of its own, so the check marks of one menu don't carry over to the other.
    for (QMenu* menu : {FollowUpSMI, FollowUpCSMI}) {
        SetTag(menu->menuAction(), -4700);
        for (const int tag : FollowUpItems) {
            if (!tag) {
                menu->addSeparator();
                continue;
            }
            QAction* a = menu->addAction(GetLangStr(tag));
            SetTag(a, -tag);
            // The date entries 4702 to 4706 can show a check mark; the dialog entries, the
            // completion and the deletion can't.
            a->setCheckable(tag <= 4706);
            QObject::connect(a, &QAction::triggered, this, [this, a] { FolTodayCMIClick(a); });
            // FollowUpHook below passes these two remembered actions as the sender, so that a
            // click in the list takes the same path as the menu entry.
            if (menu == FollowUpCSMI && tag == 4702) FolTodayCMI = a;
            if (menu == FollowUpCSMI && tag == 4715) MarkCompleteCMI = a;
        }
        // Checks and enabled states are worked out each time the menu opens, because they depend
        // on the message it is opened for.
        QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu] { FollowUpSMIPopup(menu); });
    }
    MessageMenu->addSeparator();
    MessageMenu->addAction(MarkAsStarredMI);
    MessageMenu->addAction(MarkAsUnstarredMI);
    MessageMenu->addAction(PinMessage);
    MessageMenu->addMenu(FollowUpSMI);
    QObject::connect(MessageMenu, &QMenu::aboutToShow, this, [this] { PinMessageUpdate(); });
    // The list's hot spots.
    PinMessageHook = [this] { PinMessageExecute(); };
    // An Entry other than 4702 and 4715 passes null, which FolTodayCMIClick() turns into tag 0.
    // That creates no follow-up and changes no dates, but it reopens a completed one.
    FollowUpHook = [this](int Entry) {
        FolTodayCMIClick(Entry == 4702 ? FolTodayCMI : Entry == 4715 ? MarkCompleteCMI : nullptr);
    };
    PinMessageUpdate();

    // The follow-up bar.
    auto* bar = new QHBoxLayout(FollowPan);
    bar->setContentsMargins(7, 2, 0, 2);
    bar->setSpacing(0);
    FollowBtn = new QToolButton(FollowPan);
    FollowBtn->setObjectName(QStringLiteral("FollowBtn"));
    FollowBtn->setAutoRaise(true);
    FollowBtn->setFixedSize(20, 20);
    FollowLab = new QLabel(FollowPan);
    FollowLab->setObjectName(QStringLiteral("FollowLab"));
    FollowLab->setContentsMargins(5, 0, 5, 0);
    FollowLab->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The text starts with a piece of the to-do's HTML title; as plain text the label doesn't
    // interpret markup in it.
    FollowLab->setTextFormat(Qt::PlainText);
    bar->addWidget(FollowBtn);
    bar->addWidget(FollowLab, 1);
    // Without the fill the panel wouldn't paint the white window colour set in the palette below.
    FollowPan->setAutoFillBackground(true);
    QPalette p = FollowPan->palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, Qt::black);
    FollowPan->setPalette(p);
}

// Reloads the follow-ups and shows the first one. While a menu message is set the bar stays
// hidden, because the loaded follow-up then belongs to that message and not to the focused one.
void TMailForm::UpdateFollowUpBar() {
    LoadFollowUps();
    const bool shown = FFollowUps && FFollowUps->Count() > 0 && !GetMenuMessage();
    FollowPan->setVisible(shown);
    if (!shown) return;
    // The last of the strips above the body.
    if (auto* strips = qobject_cast<QVBoxLayout*>(TextTS->layout())) {
        // The index is taken before FollowPan is removed, and that is what puts it last. With
        // FollowPan at 0 and two other strips at 1 and 2, last is 2; after the removal the others
        // sit at 0 and 1, and the insertion at 2 lands behind them.
        const int last = std::max({strips->indexOf(ShowImagesPan), strips->indexOf(TranslatePan),
                                   strips->indexOf(EventPnl), strips->indexOf(FollowPan)});
        strips->removeWidget(FollowPan);
        strips->insertWidget(last, FollowPan);
    }
    int image = 44;
    const QString text = FollowUpBannerText(*FFollowUps->Get(0), image);
    FollowLab->setText(text);
    FollowBtn->setProperty("ImageIndex", image);
    if (TImageList* images = MainImageList(TMainImageList::TableIL)) FollowBtn->setIcon(QIcon(images->Pixmap(image)));
}

// Builds the sentences of the bar and sets Image to 45 for a completed to-do, else to 44. A title
// such as "Reply: <a href=..." gives "Reply."; a title without the link gives the default prefix.
QString TMailForm::FollowUpBannerText(TToDo& ToDo, int& Image) {
    const QString title = ToDo.TitleHTML();
    const qsizetype at = title.indexOf(LinkPrefix);
    QString text = (at >= 0 ? title.left(at) : GetLangStrItem(4701, 2)) + u'.';
    const auto fs = FormatSettings();
    const auto dateText = [&](TDateTime T) { return FormatDateTime(fs->LongDateFormat, T); };
    const auto dateTimeText = [&](TDateTime T) {
        return FormatDateTime(fs->LongDateFormat, T) + u' ' + FormatDateTime(fs->ShortTimeFormat, T);
    };
    Image = 44;
    // A completed follow-up shows its completion time alone. An open one shows start, due date and
    // reminder, each left out when empty, so one without dates shows just the prefix.
    if (ToDo.Completion() == 100) {
        Image = 45;
        text += QStringLiteral("  ") + GetLangStr(4717).replace(QStringLiteral("%s"), dateTimeText(ToDo.Completed())) +
                u'.';
    } else {
        if (!ToDo.StartTime().IsEmpty())
            text += QStringLiteral("  ") + GetLangStr(4713) + u' ' + dateText(ToDo.StartTime()) + u'.';
        if (!ToDo.GetDueDate().IsEmpty())
            text += QStringLiteral("  ") + GetLangStr(4714) + u' ' + dateText(ToDo.GetDueDate()) + u'.';
        if (!ToDo.Reminder().Time().IsEmpty())
            text += QStringLiteral("  ") + GetLangStr(866).remove(u'&') + QStringLiteral(": ") +
                    dateTimeText(ToDo.Reminder().Time()) + u'.';
    }
    return text;
}

// Returns 4 for a cancellation, 1, 2 or 3 when the attendee with this address has accepted,
// tentatively accepted or declined, and 0 otherwise. UID receives the event's key, or stays empty
// if the part has none.
int TMailForm::ClassifyCalendarPart(const QString& Address, const QByteArray& Part, QString& UID) {
    UID.clear();
    QStringList lines = QString::fromUtf8(Part).split(QRegularExpression(QStringLiteral("\\r\\n|\\n|\\r")));
    // Long iCalendar lines are folded over several physical ones. They must be joined first, or
    // PARTSTAT and the mailto address of one attendee could end up on different lines and not
    // match.
    UnfoldLines(lines);
    const QString mailto = QStringLiteral("mailto:") + Address.toLower();
    int result = 0;
    // The scan runs from the bottom up, so where several lines match, the topmost one decides. A
    // cancellation outranks any answer: it overwrites one found earlier, and the test for result 4
    // keeps later ATTENDEE lines from replacing it.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString upper = lines[i].toUpper();
        if (upper.startsWith(QLatin1String("METHOD:CANCEL"))) {
            result = 4;
        } else if (upper.startsWith(QLatin1String("UID"))) {
            UID = lines[i].mid(4);
        } else if (result != 4 && upper.startsWith(QLatin1String("ATTENDEE")) &&
                   lines[i].toLower().contains(mailto)) {
            if (upper.contains(QLatin1String("PARTSTAT=ACCEPTED"))) result = 1;
            else if (upper.contains(QLatin1String("PARTSTAT=TENTATIVE"))) result = 2;
            else if (upper.contains(QLatin1String("PARTSTAT=DECLINED"))) result = 3;
        }
    }
    // One occurrence of a series shares its UID with the others, so its recurrence ID goes in
    // front to tell them apart. "UID:abc" with "RECURRENCE-ID:R1" gives "R1abc"; the 14 skips the
    // name and the character after it.
    if (!UID.isEmpty())
        for (qsizetype i = lines.size() - 1; i >= 0; --i)
            if (lines[i].toUpper().startsWith(QLatin1String("RECURRENCE-ID"))) {
                UID.prepend(lines[i].mid(14));
                break;
            }
    return result;
}

// ---- Star ------------------------------------------------------------------------------

void TMailForm::MarkAsStarredMIClick(QObject* Sender) {
    if (!FView) return;
    // Any sender other than MarkAsStarredMI removes the star.
    const bool star = Sender == MarkAsStarredMI;
    // One request for each folder, to the server of its own account: with
    // all inboxes shown the selected one may be another's, whose server
    // never holds the message.
    const std::vector<TFolderGroup> groups = GroupSelectedByFolder();
    const QHash<qint64, TMsgRow*> rows = MessageRowsByID();
    std::vector<TMsgRow*> changed;
    for (const TFolderGroup& g : groups)
        for (const QString& id : g.IDs.split(u',', Qt::SkipEmptyParts)) {
            // An ID that isn't in the view is passed over here but stays in g.IDs, so the request
            // to the server below still includes it.
            TMessage* m = FView->Messages().FindMessage(id.toLongLong());
            if (!m) continue;
            m->SetFlagged(star);
            if (TMsgRow* row = rows.value(m->idItem())) changed.push_back(row);
        }
    // The rows are redrawn before the server requests go out, so the star shows without waiting
    // for them.
    RedrawRows(std::move(changed));
    for (const TFolderGroup& g : groups) {
        TMailFolder* folder = FFolderView ? FFolderView->FAccounts.FindFolder(g.idFolder) : nullptr;
        // The selected account serves as a fallback when the folder or its account can't be found.
        TMailAccount* account = folder && folder->Account() ? folder->Account() : GetSelectedAccount(false);
        if (account) ChangeFlags(*account, g.idFolder, g.IDs, QStringLiteral("\\Flagged"), star, false);
    }
    FView->Messages().Store(false);
}

// ---- Pin --------------------------------------------------------------------------------

void TMailForm::PinMessageExecute() {
    if (!FView) return;
    TMessage* menu = GetMenuMessage();
    TMessage* focused = menu ? menu : GetFocusedMessage();
    // One message decides for the whole selection: if the focused one is pinned, all the selected
    // ones are unpinned, even those that weren't pinned. Without a focused message the selection
    // gets pinned.
    const bool pin = focused ? !focused->IsPinned() : true;
    // A menu message is changed by itself, and the selection is left alone.
    if (menu) {
        menu->SetIsPinned(pin);
        menu->Store(false);
        RebuildMessageList(false);
        return;
    }
    // The IDs are collected before the list is rebuilt and handed to the rebuild, since pinning
    // changes the order of the rows.
    const QString ids = GetSelectedIDs(MessagesVT, false, true);
    for (const QString& id : ids.split(u',', Qt::SkipEmptyParts))
        if (TMessage* m = FView->Messages().FindMessage(id.toLongLong())) m->SetIsPinned(pin);
    FView->Messages().Store(false);
    RebuildMessageList(false, ids);
    // Read after the rebuild, because the current row may have moved far from where it was.
    const QModelIndex current = MessagesVT->currentIndex();
    if (current.isValid()) MessagesVT->scrollTo(current, QAbstractItemView::PositionAtCenter);
}

// Makes the command the opposite of the message's state: image 50 and text 6311 when it is pinned,
// 51 and 6310 when it isn't. It follows the same message as PinMessageExecute(), the menu message
// before the focused one.
void TMailForm::PinMessageUpdate() {
    if (!PinMessage) return;
    TMessage* menu = GetMenuMessage();
    const bool enabled = menu || (MessagesVT && MessagesVT->selectionModel() &&
                                  MessagesVT->selectionModel()->hasSelection());
    TMessage* m = menu ? menu : (enabled ? GetFocusedMessage() : nullptr);
    const bool pinned = enabled && m && m->IsPinned();
    PinMessage->setEnabled(enabled);
    PinMessage->setProperty("ImageIndex", pinned ? 50 : 51);
    SetTag(PinMessage, pinned ? -6311 : -6310);
    PinMessage->setText(GetLangStr(pinned ? 6311 : 6310));
}

// ---- Follow-ups ---------------------------------------------------------------------------

QString TMailForm::FollowUpLinkPart(TMessage& Message) {
    // The subject is text, not markup: a "<" or "&" of it stays a character.
    return LinkPrefix + u'"' + Message.GetLink() + QStringLiteral("\">") + Message.GetSubject().toHtmlEscaped() +
           QStringLiteral("</a>");
}

// Works out the dates of a menu entry in whole days. False means the entry sets no dates and the
// caller keeps those it has; true with zero dates means they are to be cleared.
bool TMailForm::FollowUpItemDates(int Tag, TDateTime Today, TDateTime& Start, TDateTime& Due) {
    const TDateTime today = Today.DatePart();
    // The Monday of the current week, with Sunday as its last day: on a Wednesday two days back,
    // on a Sunday six.
    const double monday = double(today) - (today.ISODayOfWeek() - 1);
    const double friday = monday + 4;
    switch (Tag) {
    case 4702: Start = Due = today; return true;
    case 4703: Start = Due = TDateTime(double(today) + 1); return true;
    case 4704:
        // From Friday on the week has no later working day left. Before that the start is two days
        // ahead but at most Friday: Tuesday gives Thursday to Friday, Thursday gives Friday to
        // Friday.
        if (today.ISODayOfWeek() >= 5) return false;
        Start = TDateTime(std::min(double(today) + 2, friday));
        Due = TDateTime(friday);
        return true;
    case 4705:
        // Monday to Friday of the next week; on a Sunday the start is therefore tomorrow.
        Start = TDateTime(monday + 7);
        Due = TDateTime(friday + 7);
        return true;
    case 4706: Start = Due = TDateTime(0); return true;
    default: return false;
    }
}

// The messages a follow-up command works on: the menu message alone if there is one, else the
// selected ones found in the view. The result can be empty.
std::vector<TMessage*> TMailForm::FollowUpTargets() {
    std::vector<TMessage*> out;
    if (TMessage* menu = GetMenuMessage()) {
        out.push_back(menu);
        return out;
    }
    if (!FView) return out;
    for (const QString& id : GetSelectedIDs(MessagesVT, false, false).split(u',', Qt::SkipEmptyParts))
        if (TMessage* m = FView->Messages().FindMessage(id.toLongLong())) out.push_back(m);
    return out;
}

void TMailForm::LoadFollowUps() {
    TDatabase* db = MainDatabase();
    // Without a database FFollowUps stays as it was, possibly null, which is why its users test it
    // first.
    if (!db) return;
    if (!FFollowUps) FFollowUps = std::make_unique<TToDoList>(*db);
    TMessage* m = GetMenuMessage();
    if (!m) m = GetFocusedMessage();
    // With no message the list is emptied, so that the bar doesn't go on showing the follow-up of
    // an earlier one.
    if (m) FFollowUps->LoadFollowUpFor(m->idItem());
    else FFollowUps->Clear();
}

void TMailForm::FollowUpSMIPopup(QMenu* Menu) {
    // Must come first: it loads FFollowUps for the current message, and the checks below are read
    // from it.
    UpdateFollowUpBar();
    TToDo* first = FFollowUps && FFollowUps->Count() > 0 ? FFollowUps->Get(0) : nullptr;
    UpdateFollowUpChecks(Menu, first ? double(first->GetDueDate()) : 0.0, first ? first->Completion() : 0,
                         first != nullptr);
    // FFollowUps covers a single message. With several rows selected the deletion is therefore
    // offered without looking, and ApplyFollowUp() skips the messages that have no follow-up.
    const bool several = !GetMenuMessage() && SelectedRowCount() > 1;
    for (QAction* a : Menu->actions())
        if (TagOf(a) == -4716) a->setEnabled(several || (FFollowUps && FFollowUps->Count() > 0));
}

// Handles every entry of both menus and the hot spots of the list, told apart by the sender's tag.
void TMailForm::FolTodayCMIClick(QAction* Sender) {
    TDatabase* db = MainDatabase();
    if (!db || !FView) return;
    const int tag = Sender ? -TagOf(Sender) : 0;
    const std::vector<TMessage*> targets = FollowUpTargets();
    if (targets.empty()) return;
    const TDateTime today = TDateTime::Today();
    const bool dialog = tag == 4707 || tag == 4708;
    TFollowUpValues values;
    if (dialog) {
        // The dialog opens once for all targets, before anything is changed, so cancelling leaves
        // every message as it was. It starts from an existing follow-up just for a single target;
        // for several, ID 0 asks for the defaults.
        FollowUpDialogValues(*db, targets.size() == 1 ? targets.front()->idItem() : 0, tag, today, values);
        if (!EditFollowUp(this, values.Prefix, values.Start, values.Due, values.Reminder)) return;
    }
    for (TMessage* m : targets) ApplyFollowUp(*db, *m, tag, today, dialog ? &values : nullptr);
    // These steps come after all targets are stored, as the list marks and the bar are to show the
    // new state.
    FToDosChanged = true;
    FView->Messages().UpdateFollowUp();
    MessagesVT->viewport()->update();
    UpdateFollowUpBar();
}

// Fills the dialog's starting values: the default prefix and today, replaced by those of the
// message's own follow-up if it has exactly one.
void TMailForm::FollowUpDialogValues(TDB& DB, qint64 idMessage, int Tag, TDateTime Today, TFollowUpValues& Values) {
    Values.Prefix = GetLangStrItem(4701, 2);
    Values.Start = Values.Due = Today.DatePart();
    Values.Reminder = std::make_unique<TReminder>(nullptr);
    if (idMessage != 0) {
        TToDoList own(DB);
        own.LoadFollowUpFor(idMessage);
        if (own.Count() == 1) {
            TToDo* t = own.Get(0);
            const QString title = t->TitleHTML();
            const qsizetype at = title.indexOf(LinkPrefix);
            if (at >= 0) Values.Prefix = title.left(at);
            Values.Start = t->StartTime().DatePart();
            Values.Due = t->GetDueDate().DatePart();
            Values.Reminder->Assign(t->Reminder(), false);
        }
    }
    // Entry 4708 proposes a reminder at the end of work on the due day, unless one is set already.
    // Times are fractions of a day, so a WorkEnd of 0.75 gives 18:00.
    if (Tag == 4708 && Values.Reminder->Time().IsEmpty())
        Values.Reminder->SetTime(TDateTime(double(Values.Due.DatePart()) + Settings::Tasks::WorkEnd.Get()));
}

// Creates, changes, completes or deletes the follow-up of one message. It loads a list of its own,
// so FFollowUps is out of date afterwards until LoadFollowUps() runs again.
void TMailForm::ApplyFollowUp(TDB& DB, TMessage& Message, int Tag, TDateTime Today, const TFollowUpValues* Dialog) {
    TMessage* m = &Message;
    const int tag = Tag;
    const TDateTime today = Today.DatePart();
    const bool dialog = Dialog != nullptr;
    TToDoList list(DB);
    {
        list.LoadFollowUpFor(m->idItem());
        TToDo* todo = nullptr;
        double previousDue = 0;
        if (list.Count() == 0) {
            // Deleting, or a click without a known entry, must not create a follow-up first.
            if (tag == 4716 || tag == 0) return;
            todo = list.AddNew();
            todo->SetFollowUpID(m->idItem());
            todo->SetTitleHTML(GetLangStrItem(4701, 2) + FollowUpLinkPart(*m));
            const QString html = m->GetBodyHTML();
            // The HTML body is preferred and converted to tag text; the plain body is used when
            // there is no HTML.
            if (!html.isEmpty()) todo->SetTextHTML(NormalizeTagText(HTMLToTagTextMSHTML(html), false));
            else todo->SetText(m->GetBodyText());
            todo->Category().SetidCategory(m->idCategory());
            // Today is the starting point for entries that set no dates themselves, such as 4715,
            // or 4704 on a Friday.
            todo->SetStartTime(today);
            todo->SetDueDate(today);
            todo->SetShowInSchedule(Settings::ToDos::ShowInSchedule.Get());
        } else {
            todo = list.Get(0);
            // The due day without its time, for moving the reminder below. It stays 0 for a new
            // follow-up, which rules that move out.
            previousDue = std::floor(double(todo->GetDueDate()));
        }
        if (tag == 4716) {
            list.DeleteItem(todo, false, false);
            return;
        }
        if (dialog) {
            // The link is built afresh from the message, and the prefix from the dialog replaces
            // the one in the stored title.
            todo->SetTitleHTML(Dialog->Prefix + FollowUpLinkPart(*m));
            todo->SetStartTime(Dialog->Start);
            todo->SetDueDate(Dialog->Due);
            if (Dialog->Reminder) todo->Reminder().Assign(*Dialog->Reminder, false);
        } else {
            TDateTime s, d;
            if (FollowUpItemDates(tag, today, s, d)) {
                todo->SetStartTime(s);
                if (d.IsEmpty()) todo->SetEndTime(TDateTime(0));
                else todo->SetDueDate(d);
            }
        }
        // Completing clears the reminder, so the shift below has nothing to move. Any other entry
        // that gets here reopens a completed follow-up.
        if (tag == 4715) {
            todo->Reminder().SetTime(TDateTime(0));
            todo->SetCompletion(100);
        } else if (todo->Completion() == 100) {
            todo->SetCompletion(0);
        }
        const double newDue = std::floor(double(todo->GetDueDate()));
        // Keeps the reminder at the same distance from the due date: moved from day 10 to day 13,
        // a reminder at 9.75 becomes 12.75. Not done after the dialog, which supplies its own
        // reminder, nor when the end date has been cleared.
        if (!todo->Reminder().Time().IsEmpty() && previousDue != 0 && !todo->EndTime().IsEmpty() &&
            newDue != previousDue && !dialog)
            todo->Reminder().SetTime(TDateTime(double(todo->Reminder().Time()) + (newDue - previousDue)));
        todo->Store(false);
    }
}
