// Mailing results of the global search window: events and to-dos as
// iCalendar files, contacts as vCards, messages as .eml files, and the
// items' texts as the body, headed by kind when several kinds go along.

#include "modules/search/GlobalSearchFrm.h"
#include "modules/search/GlobalSearchMail.h"
#include "modules/search/GlobalSearchResults.h"

#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/items/Contact.h"
#include "core/items/MemoryStream.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/PassEntry.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/ActionLog.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "modules/notes/NotesFrm.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/ProgramShell.h"
#include "ui/shell/ExportShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/MailAccountsShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QBuffer>
#include <QItemSelectionModel>
#include <QTreeView>

namespace {

// The bytes go in through a read-only buffer. QBuffer needs a pointer to a non-const array while
// Data is const, hence the local copy, which shares its bytes with Data as long as neither is
// written.
void AddAttachment(TAttachmentList& List, const QString& Name, const QByteArray& Data) {
    TAttachment* A = List.AddNew();
    A->SetFileName(Name);
    QByteArray Copy = Data;
    QBuffer B(&Copy);
    B.open(QIODevice::ReadOnly);
    A->LoadDataFromStream(B);
}

// Each note's title, then its pages (name, colon, line break, text).
QString NotesPlainText(TNoteList& Notes) {
    QStringList Parts;
    for (qsizetype i = 0; i < Notes.Count(); ++i) {
        TNote* N = Notes[i];
        N->LoadTabs(false);
        QString Text = N->Title();
        const QString Pages = N->AllTabsText();
        // A note whose pages hold no text gives its title alone, without a trailing blank line.
        if (!Pages.isEmpty()) Text += QStringLiteral("\r\n\r\n") + Pages;
        Parts << Text;
    }
    return Parts.join(QStringLiteral("\r\n\r\n"));
}

// The entries' texts with the password, its confirmation and every masked
// field written as the result columns show them.
QString PassEntriesText(TPassEntryList& Entries) {
    QStringList Texts;
    for (qsizetype i = 0; i < Entries.Count(); ++i) {
        auto* P = static_cast<TPassEntry*>(Entries[i]);
        QString Text;
        for (qsizetype f = 0; f < P->Fields().EnabledCount(); ++f) {
            const auto* Def = P->Fields().Get(f);
            QString V = P->GetField(f);
            // Empty values are skipped before the masking below; otherwise an empty password would
            // show as asterisks and look as if it were set.
            if (V.isEmpty()) continue;
            // Fields 803 and 804 are masked whatever their definition says, others by their Masked
            // flag. The mask has a fixed eight characters, so it does not give away the length of
            // the value.
            if (Def->idField() == 803 || Def->idField() == 804 || Def->Masked())
                V = QStringLiteral("********");
            Text += Def->GetName() + QStringLiteral(": ") + V + QStringLiteral("\r\n");
        }
        // The tags follow after a blank line. Without tags trimmed() takes the blank line away
        // again: "A: x" plus two line breaks becomes "A: x".
        Texts << (Text + QStringLiteral("\r\n") + P->GetTags()).trimmed();
    }
    return Texts.join(QStringLiteral("\r\n\r\n") + QString(25, u'-') + QStringLiteral("\r\n\r\n"));
}

} // namespace

// Loads the same id list into a list of each kind, so a mixed selection sorts itself by kind while
// files, texts and the item count are collected. A lone message is offered to the message editor
// as a forward; anything else goes to the composer if there is a mail account, and otherwise, or
// if the composer declines, to the desktop's mail program.
void TGlobalSearchFrm::SendMailMIClick() {
    TDatabase* DB = MainDatabase();
    if (!DB) return;
    TGlobalSearchMail* Mail = GlobalSearchMail();
    IMailAccountsShell* MailAccounts = ShellInterface<IMailAccountsShell>();
    const bool HasAccount = MailAccounts && MailAccounts->DefaultMailAccount(*DB) != 0;

    // The selected rows in tree order, or the focused one.
    QStringList IDList;
    const QList<QModelIndex> Rows = FResults->TreeOrder();
    for (const QModelIndex& Row : Rows)
        if (ResultVT->selectionModel()->isRowSelected(Row.row(), Row.parent()))
            if (TVexaItem* Item = FResults->ItemAt(Row)) IDList << QString::number(Item->idItem());
    // The focused row counts only when no selected row gave an item.
    if (IDList.isEmpty())
        if (TVexaItem* Item = FResults->ItemAt(ResultVT->currentIndex()))
            IDList << QString::number(Item->idItem());
    const QString IDs = IDList.join(u',');

    // Each kind below sets the subject when it has exactly one item, without regard to the other
    // kinds. With one event and one contact it is set twice, N ends at 2, and the check on N
    // clears it.
    QString Subject;
    TAttachmentList Attachments(*DB, 0);
    qsizetype N = 0;
    // The plain texts (events, to-dos, notes, contacts, collected
    // addresses, password entries); the notes' one is HTML with an account.
    QString Texts[6];
    bool NotesHTML = false;
    const auto missing = [](const char* Entry) {
        AddLog(QStringLiteral("The mail of search results goes without its %1: no writer is installed")
                   .arg(QLatin1String(Entry)));
    };
    IExportShell* Exports = ShellInterface<IExportShell>();
    // Exports is tested here before Write runs, so the Write lambdas may use it unchecked. Without
    // a writer only the file is left out: the caller still adds the text and the count.
    const auto stream = [&](auto& List, const auto& Write, const char* Name) {
        if (!Exports) {
            missing(Name);
            return;
        }
        QByteArray Data;
        QBuffer B(&Data);
        B.open(QIODevice::WriteOnly);
        Write(List, B);
        B.close();
        AddAttachment(Attachments, QLatin1String(Name), Data);
    };

    TTaskList Events(*DB);
    Events.Load(IDs);
    if (Events.Count() > 0) {
        stream(Events, [&](TTaskList& L, QIODevice& D) { Exports->EventsToICalStream(L, D); }, "Calendar.ics");
        if (Events.Count() == 1) Subject = Events[0]->Subject();
        Texts[0] = Events.GetFullText();
        N += Events.Count();
    }
    TToDoList ToDos(*DB);
    ToDos.Load(IDs);
    if (ToDos.Count() > 0) {
        stream(ToDos, [&](TToDoList& L, QIODevice& D) { Exports->ToDosToICalStream(L, D); }, "Tasks.ics");
        if (ToDos.Count() == 1) Subject = ToDos[0]->Subject();
        Texts[1] = ToDos.GetFullText();
        N += ToDos.Count();
    }
    TNoteList Notes(*DB);
    Notes.Load(IDs);
    if (Notes.Count() > 0) {
        if (Notes.Count() == 1) Subject = Notes[0]->Subject();
        if (const auto& ToBody = TNotesForm::NotesToMailBodyHook) {
            // The hook also gets the attachment list, so it can add files of its own besides
            // returning the body.
            QString Body = ToBody(IDs, HasAccount, &Attachments);
            // Raw line breaks mean nothing in HTML, so they go first; then each <br> becomes a
            // line break, as in the other texts. The composer branch turns them back: "a\r\n<br>b"
            // becomes "a<br>b", then "a\r\nb", and finally "a<br>b". In the reverse order the
            // breaks would be lost.
            Body.remove(QStringLiteral("\r\n"));
            Body.replace(QStringLiteral("<br>"), QStringLiteral("\r\n"));
            Texts[2] = Body;
            NotesHTML = HasAccount;
        } else {
            Texts[2] = NotesPlainText(Notes);
        }
        N += Notes.Count();
    }
    // Contacts and collected addresses are two views of one kind of list, so the loop runs once
    // for each and fills Texts[3] and then Texts[4].
    for (const bool Collected : {false, true}) {
        TContactView View(*DB, Collected, false);
        View.Contacts().Load(IDs);
        const qsizetype Count = View.Contacts().Count();
        if (Count == 0) continue;
        if (Exports)
            Exports->ContactsToVCardAttachments(View, Attachments);
        else
            missing("vCards");
        if (Count == 1) Subject = View.Contacts()[0]->Subject();
        Texts[Collected ? 4 : 3] = View.Contacts().GetFullText();
        N += Count;
    }
    bool SingleMessage = false;
    std::vector<TGlobalSearchMessageFile> Messages;
    if (Mail) Messages = Mail->MessageFiles(*DB, IDs);
    // A subject may hold characters that a file name must not, such as a slash, so it passes
    // through ValidFileName. Messages add a file and raise the count but give no body text.
    for (const TGlobalSearchMessageFile& M : Messages)
        AddAttachment(Attachments, ValidFileName(M.Subject) + QStringLiteral(".eml"), M.MIME);
    if (Messages.size() == 1) SingleMessage = true;
    N += qsizetype(Messages.size());
    TPassEntryList Entries(*DB);
    Entries.Load(IDs);
    if (Entries.Count() > 0) {
        if (Entries.Count() == 1) Subject = Entries[0]->Subject();
        Texts[5] = PassEntriesText(Entries);
        N += Entries.Count();
    }

    if (N > 1) {
        Subject.clear();
    } else if (SingleMessage) {
        const TGlobalSearchMessageFile& M = Messages.front();
        // N is at most 1 here, so the message is the sole item, and Mail is set because Messages
        // was filled through it. The .eml file is attached already, so a declined forward just
        // falls through to the ordinary sending.
        if (Mail->OpenMessageEditor(M.idAccount, -1, M.ID, 0, GlobalSearchForward, QString())) return;
        // No composer took the forward: the message goes as its file.
        Subject.clear();
    }

    // K counts the kinds that have text, N the items. Two events give N = 2 and K = 1: no subject,
    // but no heading either.
    int K = 0;
    for (const QString& T : Texts)
        K += T.isEmpty() ? 0 : 1;
    // The names must stay in the order of Texts, as join uses one index for both.
    const QString Names[6] = {GetLangStrItem(2409, 0), GetLangStrItem(2409, 1), GetLangStrItem(2409, 2),
                              GetLangStrItem(2409, 3), GetLangStr(207),         GetLangStrItem(2409, 5)};
    // The composer gets HTML: the plain texts are escaped, the notes'
    // HTML stays as it is.
    const auto join = [&](bool AsHTML) {
        QString Body;
        for (int i = 0; i < 6; ++i) {
            if (Texts[i].isEmpty()) continue;
            if (!Body.isEmpty()) Body += QStringLiteral("\r\n\r\n\r\n");
            if (K > 1) Body += QStringLiteral("+++++ ") + Names[i] + QStringLiteral(" +++++\r\n\r\n");
            Body += AsHTML && !(i == 2 && NotesHTML) ? Texts[i].toHtmlEscaped() : Texts[i];
        }
        return Body.trimmed();
    };
    if (HasAccount) {
        TNewMessage Message;
        Message.Subject = Subject;
        // Line breaks become <br> after join has escaped the texts; done earlier, the tags
        // themselves would be escaped and show as text.
        Message.Body = join(true).replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
        for (qsizetype i = 0; i < Attachments.Count(); ++i) {
            TAttachment* A = Attachments.Get(i);
            Message.Files << TMailFile{A->FileName(), QString(), A->GetDataStream().Data()};
        }
        // False means that no composer took the message, and the sending goes on to the desktop's
        // mail program.
        if (NewMessage(Message)) return;
    }
    if (IProgramShell* Program = ShellInterface<IProgramShell>())
        Program->SendMailMessage(Subject, join(false), &Attachments);
    else
        AddLog(QStringLiteral("The search results were not mailed: no mail program is installed"));
}
