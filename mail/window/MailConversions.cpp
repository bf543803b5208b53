// Messages turned into other items of the program: an event, a to-do or a
// note whose title links back to the message; the senders of messages made
// contacts; and the item properties of a message.
#include "mail/window/MailFrm.h"
#include "mail/window/MailHTML.h"
#include "mail/window/MessageListModel.h"

#include "core/db/schema/Database.h"
#include "core/items/Contact.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Modules.h"
#include "core/utils/DateUtils.h"
#include "core/utils/HTMLText.h"
#include "core/utils/LangText.h"
#include "core/utils/MailHeaders.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/Message.h"
#include "modules/calendar/TaskDialog.h"
#include "modules/calendar/ToDoHooks.h"
#include "modules/frames/PropertiesDlg.h"
#include "ui/foundation/Localize.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/NotesShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>

namespace {

// Offers the menu commands that turn messages into events, to-dos, notes or contacts, and carries
// them out. CreateConversionCommands builds the actions once, and ConvertUpdate shows or greys
// them whenever one of the connected menus opens. A convert command passes its kind to
// ConvertMessages, which takes its messages from ConversionTargets and gives them one by one to
// ConvertMessage. The message a context menu was opened on takes precedence over the selection,
// and the commands for senders and properties keep to the same rule.
QAction* NewConversionAction(QObject* Parent, const char* Name, int TextID) {
    auto* a = new QAction(Parent);
    a->setObjectName(QString::fromLatin1(Name));
    SetTag(a, -TextID);
    a->setText(GetLangStr(TextID));
    return a;
}

// The kind of messages for CountToText.
constexpr int MessageCountKind = 7;
// More selected rows than this are not converted from the menus.
constexpr int MaxConvertedRows = 20;

} // namespace

// ActionList1 must exist before this runs, as it becomes the parent of the actions and Qt deletes
// them with it. The submenu belongs to the form instead. Both menus may be null, and are then left
// out.
void TMailForm::CreateConversionCommands() {
    ConvertToAppointment = NewConversionAction(ActionList1, "ConvertToAppointment", 131);
    ConvertToTask = NewConversionAction(ActionList1, "ConvertToTask", 132);
    ConvertToNote = NewConversionAction(ActionList1, "ConvertToNote", 133);
    AddSenterToCont = NewConversionAction(ActionList1, "AddSenterToCont", 6026);
    PropMI = NewConversionAction(ActionList1, "PropMI", 184);
    QObject::connect(ConvertToAppointment, &QAction::triggered, this, [this] { ConvertToAppointmentExecute(); });
    QObject::connect(ConvertToTask, &QAction::triggered, this, [this] { ConvertToTaskExecute(); });
    QObject::connect(ConvertToNote, &QAction::triggered, this, [this] { ConvertToNoteExecute(); });
    QObject::connect(AddSenterToCont, &QAction::triggered, this, [this] { AddSenderToContMIClick(); });
    QObject::connect(PropMI, &QAction::triggered, this, [this] { PropMIClick(); });
    ConvertToSMI = new QMenu(GetLangStr(6121), this);
    ConvertToSMI->setObjectName(QStringLiteral("ConvertToSMI"));
    SetTag(ConvertToSMI->menuAction(), -6121);
    ConvertToSMI->addActions({ConvertToAppointment, ConvertToTask, ConvertToNote});
    QObject::connect(ConvertToSMI, &QMenu::aboutToShow, this, [this] { ConvertUpdate(); });
    // The outer menus refresh the state too: the entry of the submenu and the actions beside it
    // have to be right before the submenu itself is ever opened.
    for (QMenu* menu : {MessagesPM, MessageMenu})
        if (menu) QObject::connect(menu, &QMenu::aboutToShow, this, [this] { ConvertUpdate(); });
    if (MessageMenu) {
        MessageMenu->addSeparator();
        MessageMenu->addMenu(ConvertToSMI);
        MessageMenu->addAction(AddSenterToCont);
    }
}

// A disabled module rules its kind out first. An event needs nothing more, a to-do needs its
// creation hook to be set, and a note needs a shell that offers note windows. Any other kind is
// refused.
bool TMailForm::ConversionAvailable(int Kind) {
    if (!IsModuleEnabled(TItemType(Kind))) return false;
    switch (Kind) {
    case itTask: return true;
    case itToDo: return bool(ToDoHooks().CreateToDoFrom);
    case itNote: return ShellInterface<INoteWindowsShell>() != nullptr;
    default: return false;
    }
}

// Link goes into the attribute as it is, so it must not hold a double quote. In the subject "R&D"
// the ampersand is written as an entity and shows as typed.
QString TMailForm::ConversionTitle(const QString& Link, const QString& Subject) {
    // The subject is text: "<" or "&" in it must not become markup.
    return QStringLiteral("<a href=\"") + Link + QStringLiteral("\">") + Subject.toHtmlEscaped() +
           QStringLiteral("</a>");
}

// OnMenuMessage is set on both paths, so the caller need not prepare it. The pointers are borrowed
// from the list and must not be deleted or kept.
std::vector<TMessage*> TMailForm::ConversionTargets(bool& OnMenuMessage) {
    std::vector<TMessage*> targets;
    if (TMessage* menu = GetMenuMessage()) {
        OnMenuMessage = true;
        targets.push_back(menu);
        return targets;
    }
    OnMenuMessage = false;
    QItemSelectionModel* selection = MessagesVT ? MessagesVT->selectionModel() : nullptr;
    if (!selection || !FListModel) return targets;
    // Walking the model gives the messages in the order of its rows, not in the order they were
    // selected. Group headings and rows without a message are passed over.
    FListModel->ForEach([&](TMsgRow* Row) {
        if (IsGroupRow(Row) || !selection->isSelected(NodeOf(Row))) return;
        if (TMessage* message = MessageOf(Row)) targets.push_back(message);
    });
    return targets;
}

void TMailForm::ConvertMessages(int Kind) {
    if (!ConversionAvailable(Kind)) return;
    bool onMenu = false;
    const std::vector<TMessage*> targets = ConversionTargets(onMenu);
    if (targets.empty()) return;
    // Three selected messages are converted with Silent set and reported in one box at the end. A
    // single message, or the one under the menu, goes through with Silent off and no summary.
    const bool silent = !onMenu && targets.size() > 1;
    // The first exception ends the loop: messages before it have already been handed over, later
    // ones are not tried, and the summary is not shown.
    try {
        for (TMessage* message : targets) ConvertMessage(Kind, *message, silent);
    } catch (const std::exception& e) {
        AddLog(QStringLiteral("Converting messages: %1").arg(QString::fromUtf8(e.what())));
        ShowMessageBoxOwned(this, QString::fromUtf8(e.what()), GetLangStr(80), MB_OK | MB_ICONERROR);
        return;
    }
    if (silent)
        ShowMessageBoxOwned(this,
                            GetLangStr(1972) + u'\n' + GetLangStr(1973) + u' ' +
                                CountToText(qint64(targets.size()), MessageCountKind),
                            GetLangStr(83), MB_OK | MB_ICONINFORMATION);
}

void TMailForm::ConvertMessage(int Kind, TMessage& Message, bool Silent) {
    TMessage* message = &Message;
    const QString title = ConversionTitle(message->GetLink(), message->GetSubject());
    const QString html = message->GetBodyHTML();
    TAttachmentList* attachments = &message->GetAttachments();
    if (Kind == itNote) {
        QString body = html;
        // The note reads HTML from the body tag on; line breaks between tags
        // would become empty paragraphs.
        if (!body.isEmpty()) {
            // With the tag at position 120 the first 120 characters are dropped. At 0 there is
            // nothing before it, and at -1 there is no tag, so the text stays whole in both cases.
            const qsizetype at = body.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
            if (at > 0) body = body.mid(at);
            body.remove(QStringLiteral("\r\n"));
        } else {
            body = message->GetBodyText();
        }
        // The fourth argument is true when there was no HTML, which tells the shell that body
        // holds the plain text.
        if (INoteWindowsShell* notes = ShellInterface<INoteWindowsShell>())
            notes->CreateNoteFrom(title, body, attachments, html.isEmpty(), QString(), message, Silent);
        return;
    }
    const QString body = html.isEmpty() ? message->GetBodyText() : CleanHTMLForView(html, false, false);
    // Every kind but an event or a note ends up at the to-do hook. That holds because
    // ConvertMessages has let only available kinds through, and a to-do is available only while
    // the hook is set.
    if (Kind == itTask) CreateTaskFrom(title, body, attachments, message, Silent, false);
    else ToDoHooks().CreateToDoFrom(title, body, attachments, message, Silent);
}

// Mind the names: the appointment command uses itTask, while the task command below uses itToDo.
void TMailForm::ConvertToAppointmentExecute() { ConvertMessages(itTask); }
void TMailForm::ConvertToTaskExecute() { ConvertMessages(itToDo); }
void TMailForm::ConvertToNoteExecute() { ConvertMessages(itNote); }

void TMailForm::ConvertUpdate() {
    const bool event = ConversionAvailable(itTask), todo = ConversionAvailable(itToDo),
               note = ConversionAvailable(itNote);
    ConvertToAppointment->setVisible(event);
    ConvertToTask->setVisible(todo);
    ConvertToNote->setVisible(note);
    ConvertToSMI->menuAction()->setVisible(event || todo || note);
    const int selected =
        MessagesVT && MessagesVT->selectionModel() ? int(MessagesVT->selectionModel()->selectedRows().size()) : 0;
    // The limit is kept only here, by greying the commands: 20 selected rows pass, 21 do not. A
    // menu message enables them whatever the selection is.
    const bool enabled = GetMenuMessage() || (selected >= 1 && selected <= MaxConvertedRows);
    for (QAction* a : {ConvertToAppointment, ConvertToTask, ConvertToNote}) a->setEnabled(enabled);
    ConvertToSMI->menuAction()->setEnabled(enabled);
    TMessage* menu = GetMenuMessage();
    // Without a menu message exactly one row must be selected and a message focused, since
    // PropMIClick then shows the focused one.
    PropMI->setVisible(menu || (selected == 1 && GetFocusedMessage()));
    AddSenterToCont->setEnabled(menu || selected > 0);
}

void TMailForm::AddSenderToContMIClick() {
    TDatabase* db = MainDatabase();
    if (!db) return;
    bool onMenu = false;
    const std::vector<TMessage*> targets = ConversionTargets(onMenu);
    if (targets.empty()) return;
    // The contacts are loaded once and stored once, after the last sender. An exception on the way
    // skips both the storing and the reset of the caches.
    try {
        TContactList contacts(*db);
        contacts.LoadAll();
        // One sender opens in the editor; several are added without one.
        const bool edit = targets.size() == 1;
        for (TMessage* message : targets) {
            // Only the first address of the sender field is used. A message whose field yields
            // none is skipped without a word, and the others still go on.
            const TEMailAddressList from = ParseEMailAddressList(message->GetFromFull());
            if (from.isEmpty()) continue;
            AddContactFromAddress(contacts, from.first(), edit);
        }
        contacts.Store(false);
        ResetContactCaches();
    } catch (const std::exception& e) {
        AddLog(QStringLiteral("Adding senders to the contacts: %1").arg(QString::fromUtf8(e.what())));
        ShowMessageBoxOwned(this, QString::fromUtf8(e.what()), GetLangStr(80), MB_OK | MB_ICONERROR);
    }
}

void TMailForm::PropMIClick() {
    TMessage* message = GetMenuMessage();
    if (!message) message = GetFocusedMessage();
    if (message) ShowItemProperties(*message);
}
