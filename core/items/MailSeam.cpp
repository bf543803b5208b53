/*
 * Mail functions for the rest of the program that reach their implementation through replaceable
 * callbacks. Each callback sits in a function-local static: a setter moves a new one in, and the
 * matching query copies it out and calls it, or returns a neutral default while none is set.
 * Setting an empty callback brings that default back. The code also keeps a list of message
 * windows that are told by posted events when message tags change, and it builds the subject of a
 * reply. Nothing here locks, so setters and queries must not run at the same time on different
 * threads.
 */
#include "core/items/MailSeam.h"

#include "core/items/VexaItem.h"
#include "core/settings/SettingsMail.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <utility>

namespace {

// Used on the user-interface thread only.
QList<QPointer<QObject>>& MailSeamWindows() {
    // Built on the first call, so a window or callback can be registered even while other static
    // objects are still being constructed.
    static QList<QPointer<QObject>> windows;
    return windows;
}

TMessageFlagsReplacer& MailSeamReplacer() {
    static TMessageFlagsReplacer replacer;
    return replacer;
}

TMailAccountCheck& MailSeamAccountCheck() {
    static TMailAccountCheck check;
    return check;
}

TForeignOrganizerCheck& MailSeamForeignCheck() {
    static TForeignOrganizerCheck check;
    return check;
}

TMessageTextReader& MailSeamSubjectReader() {
    static TMessageTextReader reader;
    return reader;
}

TMessageTextReader& MailSeamBodyReader() {
    static TMessageTextReader reader;
    return reader;
}

TMessageTextReader& MailSeamTagsReader() {
    static TMessageTextReader reader;
    return reader;
}

} // namespace

void SetForeignOrganizerCheck(TForeignOrganizerCheck Check) {
    MailSeamForeignCheck() = std::move(Check);
}

bool IsForeignOrganizer(TBaseTask& Item) {
    // A copy is called, not the stored object, so a callback that installs a replacement for
    // itself does not destroy the one still running. The other queries do the same.
    const TForeignOrganizerCheck check = MailSeamForeignCheck();
    return check && check(Item);
}

void SetMailAccountCheck(TMailAccountCheck Check) {
    MailSeamAccountCheck() = std::move(Check);
}

bool HasMailAccount(TDB& DB, bool ForSending) {
    const TMailAccountCheck check = MailSeamAccountCheck();
    return check && check(DB, ForSending);
}

// Registering a window twice has no effect, so it gets one event per change. The list does not own
// the windows; a destroyed one leaves a null pointer, which is dropped at the next registration or
// removal.
void RegisterMessageWindow(QObject* Window) {
    if (!Window) return;
    auto& windows = MailSeamWindows();
    windows.removeIf([](const QPointer<QObject>& w) { return w.isNull(); });
    for (const QPointer<QObject>& w : windows)
        if (w.data() == Window) return;
    windows << QPointer<QObject>(Window);
}

void UnregisterMessageWindow(QObject* Window) {
    MailSeamWindows().removeIf(
        [Window](const QPointer<QObject>& w) { return w.isNull() || w.data() == Window; });
}

void PostMessageTagsChanged() {
    // Posting only queues the event, so no window's handler runs inside this loop and changes the
    // list under it. Qt takes ownership of each event and deletes it after delivery.
    for (const QPointer<QObject>& w : MailSeamWindows())
        if (!w.isNull())
            QCoreApplication::postEvent(w.data(), new QEvent(QEvent::Type(MessageTagsChangedEventType)));
}

void SetMessageFlagsReplacer(TMessageFlagsReplacer Replacer) {
    MailSeamReplacer() = std::move(Replacer);
}

// An empty list does nothing, not even notify the windows. Otherwise the events are queued first
// and the replacer is then called directly.
void MessageTagsChanged(TDB& DB, const QList<qint64>& idMessages) {
    if (idMessages.isEmpty()) return;
    PostMessageTagsChanged();
    if (const TMessageFlagsReplacer replacer = MailSeamReplacer()) replacer(DB, idMessages);
}

void SetMessageTextReaders(TMessageTextReader Subject, TMessageTextReader BodyText) {
    MailSeamSubjectReader() = std::move(Subject);
    MailSeamBodyReader() = std::move(BodyText);
}

// Falls back to the item's own subject while no reader is set; the body text has no such fallback
// and comes back empty.
QString MessageSubject(TVexaItem& Message) {
    const TMessageTextReader reader = MailSeamSubjectReader();
    return reader ? reader(Message) : Message.Subject();
}

QString MessageBodyText(TVexaItem& Message) {
    const TMessageTextReader reader = MailSeamBodyReader();
    return reader ? reader(Message) : QString();
}

void SetMessageTagsReader(TMessageTextReader Tags) {
    MailSeamTagsReader() = std::move(Tags);
}

QString MessageTags(TVexaItem& Message) {
    const TMessageTextReader reader = MailSeamTagsReader();
    return reader ? reader(Message) : Message.GetTags();
}

// Strips the leading reply and forward marks, adding up the replies they stand for, then puts one
// combined mark in front. With ReplyNumbers on, "Re[2]: Fw: Hello" gives sum 2 and becomes "Re[3]:
// Fw: Hello", while "Fw: Re: Hello" becomes "Fw: Re[2]: Hello". StripOnly returns just "Hello" for
// both.
QString ReplySubject(const QString& Subject, bool StripOnly) {
    QString work = Subject.toLower();
    qsizetype start = 0;
    int sum = 0;
    bool fwd = false;
    bool fwdFirst = false;
    for (;;) {
        const qsizetype colon = work.indexOf(u':');
        // Covers a missing colon (-1) as well as one too early to end a two-letter mark.
        if (colon < 2) break;
        const QString prefix = work.left(colon + 1);
        bool forward = false;
        int count = 0;
        if (prefix == QLatin1String("fw:") || prefix == QLatin1String("fwd:")) {
            forward = true;
        } else if (prefix == QLatin1String("re:") || prefix == QLatin1String("res:") ||
                   prefix == QLatin1String("aw:")) {
            count = 1;
        } else {
            qsizetype open = -1;
            if (prefix.startsWith(QLatin1String("re[")) || prefix.startsWith(QLatin1String("aw[")))
                open = 3;
            else if (prefix.startsWith(QLatin1String("res[")))
                open = 4;
            // The first "]:" must be the end of the prefix, and the text between the brackets a
            // number above zero. "re[2]:" has size 6 and open 3, so one character, "2", is read.
            // Anything else, such as "re[0]:" or "Note:", belongs to the subject and ends the
            // loop.
            if (open < 0 || prefix.indexOf(QLatin1String("]:")) != prefix.size() - 2) break;
            bool ok = false;
            count = prefix.mid(open, prefix.size() - 2 - open).toInt(&ok);
            if (!ok || count <= 0) break;
        }
        qsizetype cut = colon + 1;
        while (cut < work.size() && work.at(cut) == u' ') ++cut;
        work.remove(0, cut);
        // Adds up what was removed from the lower-case copy, so the remainder can be cut from
        // Subject with its capitals intact.
        start += cut;
        // Decided at the first forward mark only, and before sum grows: true when no reply mark
        // came earlier.
        if (forward && !fwd) fwdFirst = sum == 0;
        fwd = fwd || forward;
        sum += count;
    }
    QString result = Subject.mid(start);
    if (StripOnly) return result;
    // A forward mark goes inside the reply mark unless it preceded counted replies; in that case
    // it is added last, outside. "Fw: Hello" has sum 0 and so becomes "Re: Fw: Hello".
    if (fwd && !(fwdFirst && sum > 0)) result.prepend(QLatin1String("Fw: "));
    if (Settings::Mail::ReplyNumbers && sum > 0)
        result.prepend(QStringLiteral("Re[%1]: ").arg(sum + 1));
    else
        result.prepend(QLatin1String("Re: "));
    if (fwdFirst && sum > 0) result.prepend(QLatin1String("Fw: "));
    return result;
}

namespace {

TLastMailDatesReader& MailSeamLastDates() {
    static TLastMailDatesReader reader;
    return reader;
}

TMessageSizeReader& MailSeamSizeReader() {
    static TMessageSizeReader reader;
    return reader;
}

TTemplateMessageCheck& MailSeamTemplateCheck() {
    static TTemplateMessageCheck check;
    return check;
}

} // namespace

void SetLastMailDatesReader(TLastMailDatesReader Reader) {
    MailSeamLastDates() = std::move(Reader);
}

void GetLastMailDates(TDB& DB, TVexaItem& Contact, TDateTime& LastSent, TDateTime& LastReceived,
                      qint64& SentMessage, qint64& ReceivedMessage) {
    // Cleared before the reader is looked up, so the caller never sees old values when none is
    // set.
    LastSent = 0;
    LastReceived = 0;
    SentMessage = 0;
    ReceivedMessage = 0;
    const TLastMailDatesReader reader = MailSeamLastDates();
    if (reader) reader(DB, Contact, LastSent, LastReceived, SentMessage, ReceivedMessage);
}

void SetMessageSizeReader(TMessageSizeReader Reader) {
    MailSeamSizeReader() = std::move(Reader);
}

qint64 MessageSize(TDB& DB, qint64 idMessage) {
    const TMessageSizeReader reader = MailSeamSizeReader();
    return reader ? reader(DB, idMessage) : 0;
}

void SetTemplateMessageCheck(TTemplateMessageCheck Check) {
    MailSeamTemplateCheck() = std::move(Check);
}

bool IsTemplateMessage(TDB& DB, qint64 idMessage) {
    const TTemplateMessageCheck check = MailSeamTemplateCheck();
    return check ? check(DB, idMessage) : false;
}

namespace {

std::shared_ptr<IMailMessageLoader>& MailSeamMessageLoader() {
    static std::shared_ptr<IMailMessageLoader> loader;
    return loader;
}

} // namespace

void SetMailMessageLoader(std::shared_ptr<IMailMessageLoader> Loader) {
    MailSeamMessageLoader() = std::move(Loader);
}

// Null until a loader is set. The returned pointer shares ownership, so a caller can finish with
// its loader even if another is installed meanwhile.
std::shared_ptr<IMailMessageLoader> MailMessageLoader() {
    return MailSeamMessageLoader();
}

namespace {

TAccountEMailsReader& MailSeamAccountEMails() {
    static TAccountEMailsReader reader;
    return reader;
}

TDefFromAddressReader& MailSeamDefFrom() {
    static TDefFromAddressReader reader;
    return reader;
}

} // namespace

void SetAccountEMailsReaders(TAccountEMailsReader EMails, TDefFromAddressReader DefFrom) {
    MailSeamAccountEMails() = std::move(EMails);
    MailSeamDefFrom() = std::move(DefFrom);
}

QString GetAccountEMails(TDB& DB) {
    const TAccountEMailsReader reader = MailSeamAccountEMails();
    return reader ? reader(DB) : QString();
}

// Without a reader the result is false and both strings are empty, whatever they held before.
bool MailDefFromAddress(TDB& DB, QString& Name, QString& Address) {
    Name.clear();
    Address.clear();
    const TDefFromAddressReader reader = MailSeamDefFrom();
    return reader ? reader(DB, Name, Address) : false;
}
