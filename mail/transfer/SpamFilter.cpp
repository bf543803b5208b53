/*
 * Learns from messages marked as spam or OK and scores new ones by the words they contain.
 * AddMessage cuts a message into tokens and counts each word for its class, Reclassify shifts
 * those counts when a message changes class, and TestMessage combines the probabilities of the
 * most telling words. Load and Store keep both tables as text in the database, and GetSpamFilter
 * publishes one shared instance. Messages hold plain pointers into the word table, so the two are
 * replaced together. Locks are taken in one order: message list, word list, then the lock of the
 * counts.
 */
#include "mail/transfer/SpamFilter.h"

#include "core/db/DB.h"
#include "core/db/ItemServices.h"
#include "core/db/WriteTransaction.h"
#include "core/items/MailSeam.h"
#include "core/platform/VexaError.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/db/schema/Database.h"
#include "mail/model/MailAccount.h"
#include "mail/model/Message.h"
#include "mail/model/mime/MimeHeaderCoder.h"
#include "mail/transfer/MailThread.h"
#include "ui/foundation/MainServices.h"

#include <QElapsedTimer>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

namespace {

// --- The filter's log -----------------------------------------------------

std::atomic<TLog*> SpamLog{nullptr};

// Made on first use. When two threads get here together, compare_exchange_strong lets one publish
// its log and hands the other the winner's pointer through expected.
TLog* SpamFilterLog() {
    TLog* log = SpamLog.load();
    if (log) return log;
    auto made = std::make_unique<TLog>(QStringLiteral("SpamFilter"));
    TLog* expected = nullptr;
    if (SpamLog.compare_exchange_strong(expected, made.get())) return made.release();
    // Another thread published its log first; ours goes unused.
    return expected;
}

void FreeSpamFilterLog() {
    // The pointer is taken out before the log is freed, so a later call makes a new one. Pointers
    // handed out earlier die here, so writers have to be finished.
    std::unique_ptr<TLog> log(SpamLog.exchange(nullptr));
    log.reset();
}

// --- Tokens -----------------------------------------------------------------

bool IsSpamDelimiter(char16_t c) {
    // The stored form relies on this set: a word cannot contain "=", "," or a line end, so
    // "word=ok,spam" lines and comma lists can be split without escapes. Characters such as "@"
    // and "." are absent, which keeps addresses and host names in one piece.
    switch (c) {
    case u'\t': case u'\n': case u'\r': case u' ': case u';': case u',': case u':': case u'(': case u')':
    case u'{': case u'}': case u'"': case u'/': case u'\\': case u'<': case u'>': case u'!': case u'?':
    case u'[': case u']': case u'|': case 0x2018: case 0x2019: case 0x201C: case 0x201D: case u'+':
    case u'*': case u'=': case 0x201E: case 0x00AB: case 0x00BB: case 0x2026:
        return true;
    default:
        return false;
    }
}

bool IsSpamTokenEdge(char16_t c) {
    // These are trimmed at the ends of a token but kept inside: "-don't-" becomes "don't".
    return c == u'.' || c == u'\'' || c == u'_' || c == u'-';
}

bool IsSpamHeader(const QByteArray& Name, bool& Decoded) {
    static const char* const decoded[] = {"subject", "from", "to", "cc", "bcc"};
    static const char* const plain[] = {"received",  "delivered-to",     "x-received", "return-path",
                                        "x-mailer",  "x-originating-ip", "list-id",    "user-agent"};
    // Name must already be in lower case. Decoded is set on both paths and tells the caller which
    // values may hold MIME encoded words.
    for (const char* n : decoded)
        if (Name == n) return Decoded = true;
    Decoded = false;
    for (const char* n : plain)
        if (Name == n) return true;
    return false;
}

void AddSpamTokens(const QString& Text, std::set<QString>& Tokens) {
    const char16_t* p = reinterpret_cast<const char16_t*>(Text.constData());
    const qsizetype n = Text.size();
    qsizetype i = 0;
    // The cap is tested before each insert, so the set does not outgrow MaxTokens. Tokens are
    // taken in text order, so in a long message the words at the end are the ones left out.
    while (i < n && Tokens.size() < size_t(TSpamFilter::MaxTokens)) {
        while (i < n && IsSpamDelimiter(p[i])) ++i;
        while (i < n && IsSpamTokenEdge(p[i])) ++i;
        const qsizetype start = i;
        while (i < n && !IsSpamDelimiter(p[i])) ++i;
        qsizetype end = i;
        while (end > start && IsSpamTokenEdge(p[end - 1])) --end;
        const qsizetype length = end - start;
        // Length is counted in UTF-16 units. Example: "Hello, (world-) a.b" gives "hello" and
        // "world", while "a.b" with its 3 characters is dropped. Lower case makes "Offer" and
        // "OFFER" one word.
        if (length >= 4 && length <= 20) Tokens.insert(QStringView(p + start, length).toString().toLower());
    }
}

std::vector<QString> SpamTokenVector(std::set<QString>& Tokens) {
    std::vector<QString> result;
    result.reserve(Tokens.size());
    // Elements of a set are const, so each node is extracted to move its string out instead of
    // copying it. The iterator steps on before the extract invalidates it. Tokens ends up empty,
    // and the result is sorted and free of duplicates.
    for (auto it = Tokens.begin(); it != Tokens.end();) result.push_back(std::move(Tokens.extract(it++).value()));
    return result;
}

QString SpamClassDigit(bool Spam) {
    return Spam ? QStringLiteral("1") : QStringLiteral("0");
}

// Integers of stored text: what is not a number reads as 0.
qint32 SpamNumberOf(QByteArrayView Text) {
    const char* b = Text.data();
    const char* e = b + Text.size();
    while (b < e && (*b == ' ' || *b == '\t')) ++b;
    while (e > b && (e[-1] == ' ' || e[-1] == '\t')) --e;
    qint32 value = 0;
    const auto [end, error] = std::from_chars(b, e, value);
    // The number must fill the whole text: "12" gives 12, "12x" and a value too large for 32 bits
    // give 0. A minus sign is accepted.
    return error == std::errc() && end == e ? value : 0;
}

// Stored text may be cut or edited: the table is put back in order and
// repeated keys dropped (the first one stays).
template <class T, class Key> void RestoreSpamOrder(std::vector<std::unique_ptr<T>>& Items, Key KeyOf) {
    auto less = [&](const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) { return KeyOf(*a) < KeyOf(*b); };
    auto same = [&](const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) { return KeyOf(*a) == KeyOf(*b); };
    // The lookups use lower_bound and would miss entries in an unordered table. Text written by
    // Store is normally in order already, so the sort is skipped then.
    if (std::is_sorted(Items.begin(), Items.end(), less) &&
        std::adjacent_find(Items.begin(), Items.end(), same) == Items.end())
        return;
    // The sort has to be stable for the first of equal keys to stay first: b, a, b becomes a, b,
    // b, and unique keeps the earlier b.
    std::stable_sort(Items.begin(), Items.end(), less);
    Items.erase(std::unique(Items.begin(), Items.end(), same), Items.end());
}

// Splits UTF-8 text at line ends (CR LF, or a lone LF), skipping empty lines.
template <class F> void ForEachSpamLine(const QByteArray& Text, F f) {
    const char* p = Text.constData();
    const qsizetype n = Text.size();
    qsizetype start = 0;
    while (start < n) {
        const void* hit = std::memchr(p + start, '\n', size_t(n - start));
        // A last line without a line end is passed on too. The views handed to f point into Text
        // and must not outlive it.
        qsizetype end = hit ? static_cast<const char*>(hit) - p : n;
        qsizetype stop = end;
        if (stop > start && p[stop - 1] == '\r') --stop;
        if (stop > start) f(QByteArrayView(p + start, stop - start));
        start = end + 1;
    }
}

qsizetype SpamIndexOf(QByteArrayView Text, char c, qsizetype From = 0) {
    for (qsizetype i = From; i < Text.size(); ++i)
        if (Text[i] == c) return i;
    return -1;
}

} // namespace

void WriteSpamLog(const QString& Line) {
    // Nothing is written unless full logs are on. A log that cannot be written is reported to the
    // diagnostics and does not stop the filtering.
    if (!Settings::Sync::FullLogs.Get()) return;
    try {
        SpamFilterLog()->Add(Line);
    } catch (const std::exception& e) {
        LogDiagnosticLine(QStringLiteral("SpamFilter"),
                          QStringLiteral("The spam filter log cannot be written: %1").arg(QString::fromUtf8(e.what())));
    }
}

std::vector<QString> SpamFilterTextTokens(const QString& Text) {
    std::set<QString> tokens;
    AddSpamTokens(Text, tokens);
    return SpamTokenVector(tokens);
}

std::vector<QString> SpamFilterTokens(TMessage& Message) {
    QString text;
    const QByteArrayList& lines = Message.Headers().Lines();
    QString charset;
    bool charsetRead = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        // Continuation lines met here belong to headers that are not used; those of a used header
        // are consumed by the inner loop below.
        if (line.isEmpty() || line[0] == ' ' || line[0] == '\t') continue;
        const qsizetype colon = line.indexOf(": ");
        if (colon < 0) continue;
        bool decoded = false;
        if (!IsSpamHeader(line.left(colon).toLower(), decoded)) continue;
        QByteArray value = line.mid(colon + 2);
        // Unfolds the header: each continuation is trimmed and joined with one blank, and i moves
        // along so that the outer loop does not see it again.
        while (i + 1 < lines.size() && !lines[i + 1].isEmpty() && (lines[i + 1][0] == ' ' || lines[i + 1][0] == '\t')) {
            value += ' ';
            value += lines[++i].trimmed();
        }
        if (decoded) {
            // The charset is fetched once, and only when a header that needs decoding turns up.
            if (!charsetRead) {
                charset = Message.GetCharSet();
                charsetRead = true;
            }
            text += DecodeHeaderWords(value, charset);
        } else {
            text += QString::fromUtf8(value);
        }
        // The line end is a delimiter, so the last word of one header cannot grow together with
        // the first word of the next.
        text += QLatin1String("\r\n");
    }
    text += Message.GetBodyText();
    std::set<QString> tokens;
    AddSpamTokens(text, tokens);
    return SpamTokenVector(tokens);
}

// --- TSFWord ------------------------------------------------------------------

float TSFWord::Probability() const {
    // Words seen in one class only get 0.1 or 0.9 rather than 0 or 1, since a factor of 0 would
    // wipe out the whole product in TestMessage. Words seen fewer than 10 times in both classes
    // stay neutral at 0.5.
    const qint32 spam = SpamCount();
    const qint32 ok = OKCount();
    if (spam <= 0) return 0.1f;
    if (ok <= 0) return 0.9f;
    if (spam < 10 && ok < 10) return 0.5f;
    const qint32 spamMessages = FList->SpamFilter().SpamMessageCount();
    const qint32 okMessages = FList->SpamFilter().OKMessageCount();
    // Counts read back from storage may disagree with the messages kept.
    if (spamMessages <= 0 || okMessages <= 0) return 0.5f;
    // Counts are taken relative to the messages of their class, so a larger class does not
    // outweigh the other. Example: 20 of 100 spam and 5 of 200 OK messages give 0.2 / (0.025 +
    // 0.2), about 0.89.
    const float s = float(double(spam) / spamMessages);
    const float o = float(double(ok) / okMessages);
    return float(double(s) / (double(o) + double(s)));
}

void TSFWord::IncCount(bool Spam) {
    // Store holds the same lock while it sets the counts to zero, so an increment cannot fall into
    // the middle of that.
    std::lock_guard lock(FList->FCriticalSection);
    (Spam ? FSpamCount : FOKCount).fetch_add(1, std::memory_order_relaxed);
}

void TSFWord::ChangeCount(bool Spam) {
    // Spam is the new class: one message leaves the old count and joins the new one. OK 3, spam 1
    // becomes OK 2, spam 2 for true. The message must have been counted under the old class
    // before.
    std::lock_guard lock(FList->FCriticalSection);
    (Spam ? FOKCount : FSpamCount).fetch_sub(1, std::memory_order_relaxed);
    (Spam ? FSpamCount : FOKCount).fetch_add(1, std::memory_order_relaxed);
}

// --- TSFWordList ----------------------------------------------------------------

TSFWord* TSFWordList::FindWord(const QString& Word, bool AllowAdd) {
    std::lock_guard lock(FLock);
    return FindWordLocked(Word, AllowAdd);
}

TSFWord* TSFWordList::FindWordLocked(const QString& Word, bool AllowAdd) {
    // The caller holds FLock. The list is sorted by word, so lower_bound yields either the word or
    // the place where it has to be inserted to keep the order.
    auto it = std::lower_bound(FItems.begin(), FItems.end(), Word,
                               [](const std::unique_ptr<TSFWord>& w, const QString& key) { return w->Word() < key; });
    if (it != FItems.end() && (*it)->Word() == Word) return it->get();
    if (!AllowAdd) return nullptr;
    // Each word is a heap object of its own, so the pointers that messages keep stay valid when
    // the vector grows or shifts.
    it = FItems.insert(it, std::make_unique<TSFWord>(*this, Word));
    FSpamFilter->SetModified(true);
    return it->get();
}

void TSFWordList::Clear() {
    // Frees the words that messages point to, so the message list has to be emptied along with it,
    // as Load and Reset do.
    std::lock_guard lock(FLock);
    FItems.clear();
    FSpamFilter->SetModified(true);
}

int TSFWordList::Count() {
    std::lock_guard lock(FLock);
    return int(FItems.size());
}

// --- TSFMessage / TSFMessageList --------------------------------------------------

const std::vector<TSFWord*>& TSFMessage::Words() {
    // Loaded messages keep their words as text until someone needs them. The caller holds the lock
    // of the message list, which guards FWordsParsed and FWords; the lock of the word list is
    // taken here. Words missing from the table are added, so each entry gets a valid pointer.
    if (!FWordsParsed) {
        FWordsParsed = true;
        TSFWordList& words = FList->SpamFilter().Words();
        std::lock_guard lock(words.Lock());
        for (QStringView w : QStringView(FWordsStr).split(u',', Qt::SkipEmptyParts))
            FWords.push_back(words.FindWordLocked(w.toString(), true));
        FWordsStr.clear();
    }
    return FWords;
}

TSFMessage* TSFMessageList::FindMessage(const QString& MessageID, bool AllowAdd) {
    std::lock_guard lock(FLock);
    return FindMessageLocked(MessageID, AllowAdd);
}

TSFMessage* TSFMessageList::FindMessageLocked(const QString& MessageID, bool AllowAdd) {
    // The caller holds FLock. The list is sorted by Message-ID, not by number.
    auto it = std::lower_bound(FItems.begin(), FItems.end(), MessageID,
                               [](const std::unique_ptr<TSFMessage>& m, const QString& key) { return m->MessageID() < key; });
    if (it != FItems.end() && (*it)->MessageID() == MessageID) return it->get();
    if (!AllowAdd) return nullptr;
    // Numbers only rise as messages are added, so a higher FID means a later training. Store uses
    // this to keep the newest ones.
    it = FItems.insert(it, std::make_unique<TSFMessage>(*this, ++FLastID, MessageID));
    FSpamFilter->SetModified(true);
    return it->get();
}

void TSFMessageList::Clear() {
    std::lock_guard lock(FLock);
    FItems.clear();
    FLastID = 0;
    FSpamFilter->SetModified(true);
}

int TSFMessageList::Count() {
    std::lock_guard lock(FLock);
    return int(FItems.size());
}

// --- TSpamFilter ------------------------------------------------------------------

TSpamFilter::TSpamFilter(TDB& Source) : FDB(CloneDB(Source)), FMessages(*this), FWords(*this) {}

TSpamFilter::~TSpamFilter() {
    try {
        // Training not yet stored is written here. An exception must not leave a destructor, so a
        // failure is only logged.
        if (FModified.load()) Store(false);
    } catch (const std::exception& e) {
        LogDiagnosticLine(QStringLiteral("SpamFilter"),
                          QStringLiteral("The spam filter could not be stored: %1").arg(QString::fromUtf8(e.what())));
    }
}

float TSpamFilter::TestMessage(TMessage& Message) {
    // Without trained messages of both classes there is nothing to compare, and the answer is 0.
    // No words in the table or an empty body give 0 as well.
    if (FSpamMessageCount.load() <= 0 || FOKMessageCount.load() <= 0) return 0;
    if (FWords.Count() == 0) return 0;
    if (Message.GetBodyText().isEmpty()) return 0;
    const std::vector<QString> tokens = SpamFilterTokens(Message);

    struct TUsed {
        char Key[16];
        TSFWord* Word;
        float P;
    };
    std::vector<TUsed> used;
    used.reserve(tokens.size());
    const bool logging = Settings::Sync::FullLogs.Get();
    QStringList lines;
    float P = 1, Q = 1;
    {
        // Held until the product is done, because used keeps pointers to words that Load or Reset
        // could free.
        std::lock_guard lock(FWords.Lock());
        for (const QString& t : tokens) {
            // Testing does not add words: the table grows through training, not through the mail
            // that is checked.
            TSFWord* w = FWords.FindWordLocked(t, false);
            if (!w) continue;
            TUsed u;
            u.Word = w;
            u.P = w->Probability();
            // The distance lies between 0 and 0.5, so each key has the form "0.ddddd" with equal
            // width, and comparing as text gives the numeric order.
            std::snprintf(u.Key, sizeof u.Key, "%.5f", std::fabs(0.5 - double(u.P)));
            used.push_back(u);
        }
        // The keys sort as text, which orders them by distance from 0.5:
        // the last 15 are the words that say the most.
        constexpr size_t Count = 15;
        const size_t keep = std::min(Count, used.size());
        auto byKey = [](const TUsed& a, const TUsed& b) { return std::strcmp(a.Key, b.Key) < 0; };
        // Only splits the list: the keep largest keys move to the end in no particular order. With
        // 40 known words, entries 25 to 39 are used; with fewer than 15, all of them.
        std::nth_element(used.begin(), used.begin() + ptrdiff_t(used.size() - keep), used.end(), byKey);
        for (size_t i = used.size() - keep; i < used.size(); ++i) {
            const TUsed& u = used[i];
            P = float(double(P) * double(u.P));
            Q = float(double(Q) * (1.0 - double(u.P)));
            if (logging)
                lines << QString::asprintf("%.5f %s %d %d", double(u.P), u.Word->Word().toUtf8().constData(),
                                           u.Word->OKCount(), u.Word->SpamCount());
        }
    }
    // P is the product of the probabilities, Q that of their complements. For 0.9, 0.9 and 0.1
    // they are 0.081 and 0.009, which gives 0.9. When no word is known both stay 1 and the result
    // is 0.5.
    const float result = float(double(P) / (double(P) + double(Q)));
    if (logging) {
        // Lines are collected under the lock and written after it, so the log does not hold up
        // other threads.
        for (const QString& l : lines) WriteSpamLog(l);
        WriteSpamLog(QStringLiteral("Test  ") + Message.GetSubject() + QString::asprintf("  %.4f", double(result)));
    }
    return result;
}

void TSpamFilter::Reclassify(TSFMessage& Message, bool Spam) {
    // The caller holds the lock of the message list. Repeating the same class changes nothing, so
    // a message is not counted twice.
    if (Message.FSpam == Spam) return;
    WriteSpamLog(QStringLiteral("Move") + SpamClassDigit(Spam) + QStringLiteral("  ") + Message.FMessageID);
    Message.FSpam = Spam;
    (Spam ? FOKMessageCount : FSpamMessageCount).fetch_sub(1);
    (Spam ? FSpamMessageCount : FOKMessageCount).fetch_add(1);
    for (TSFWord* w : Message.Words()) w->ChangeCount(Spam);
    FModified.store(true);
}

void TSpamFilter::AddMessage(TMessage& Message, TMailAccount* Account, bool Spam) {
    // A message in Deleted Items says nothing about being wanted, so it is not learned as OK;
    // learning it as spam is still possible.
    if (!Spam && Account && Message.idFolder() != 0 &&
        Message.idFolder() == Account->GetSpecialFolders(mftDeletedItems))
        return;
    const QString messageID = Message.GetMessageID();
    // The Message-ID is the key of the list, so a message without one cannot be remembered or
    // moved later.
    if (messageID.isEmpty() || Message.GetBodyText().isEmpty()) return;
    {
        // First look: a known message only changes class and needs no tokens. The lock is released
        // before the message is cut into tokens, so others need not wait for that, and the lookup
        // is repeated afterwards.
        std::lock_guard lock(FMessages.Lock());
        if (TSFMessage* known = FMessages.FindMessageLocked(messageID, false)) {
            Reclassify(*known, Spam);
            return;
        }
    }
    // A message new to the filter that lies in the spam folder of its account is learned as spam
    // even when Spam is false.
    const bool spam =
        Spam || (Account && Message.idFolder() != 0 && Message.idFolder() == Account->GetSpecialFolders(mftSpam));
    const std::vector<QString> tokens = SpamFilterTokens(Message);
    int wordCount = 0;
    {
        std::lock_guard lock(FMessages.Lock());
        if (TSFMessage* known = FMessages.FindMessageLocked(messageID, false)) {
            // Another thread trained it meanwhile.
            Reclassify(*known, spam);
            return;
        }
        TSFMessage* m = FMessages.FindMessageLocked(messageID, true);
        m->FSpam = spam;
        m->FWords.reserve(tokens.size());
        {
            std::lock_guard words(FWords.Lock());
            // The tokens are distinct, so a word that occurs ten times in a message still counts
            // once. The counts are numbers of messages, which is what Probability divides by.
            for (const QString& t : tokens) {
                TSFWord* w = FWords.FindWordLocked(t, true);
                m->FWords.push_back(w);
                w->IncCount(spam);
            }
            wordCount = int(FWords.FItems.size());
        }
        (spam ? FSpamMessageCount : FOKMessageCount).fetch_add(1);
        FModified.store(true);
    }
    WriteSpamLog(QStringLiteral("Add") + SpamClassDigit(spam) + QStringLiteral("  ") + Message.GetSubject() +
                 QStringLiteral("  ") + QString::number(wordCount));
}

void TSpamFilter::OnMoveMessage(const QString& MessageID, bool ToSpam) {
    if (MessageID.isEmpty()) return;
    std::lock_guard lock(FMessages.Lock());
    // Messages that were never trained are passed over: an id alone gives no words to learn.
    if (TSFMessage* known = FMessages.FindMessageLocked(MessageID, false)) Reclassify(*known, ToSpam);
}

void TSpamFilter::OnMoveMessages(const QString& IDs, TMailAccount* Account, bool ToSpam) {
    if (IDs.trimmed().isEmpty()) return;
    // Moves to spam load the messages, since unknown ones are to be learned from their text. Moves
    // out of spam need just the Message-ID, to correct what was learned before.
    if (ToSpam) {
        TMessageList list(*FDB);
        list.Load(IDs);
        for (qsizetype i = 0; i < list.Count(); ++i) AddMessage(*list.Get(i), Account, true);
        return;
    }
    for (QStringView id : QStringView(IDs).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 value = id.trimmed().toLongLong(&ok);
        // Entries that are not numbers are skipped, and the rest of the list is still handled.
        if (!ok) continue;
        OnMoveMessage(FDB->ReadFieldAsString(QStringLiteral("select idMessageStr from MessageView where idMessage=:P0"),
                                             value),
                      false);
    }
}

void TSpamFilter::ParseWords(const QByteArray& Text) {
    std::lock_guard lock(FWords.Lock());
    FWords.FItems.clear();
    ForEachSpamLine(Text, [&](QByteArrayView line) {
        const qsizetype eq = SpamIndexOf(line, '=');
        // Drops lines without "=" or without a word before it. Example: "offer=2,31" means OK 2
        // and spam 31; "offer=2" means OK 2 and spam 0.
        if (eq <= 0) return;
        const QByteArrayView counts = line.sliced(eq + 1);
        const qsizetype comma = SpamIndexOf(counts, ',');
        auto w = std::make_unique<TSFWord>(FWords, QString::fromUtf8(line.first(eq)));
        w->FOKCount = SpamNumberOf(comma < 0 ? counts : counts.first(comma));
        w->FSpamCount = comma < 0 ? 0 : SpamNumberOf(counts.sliced(comma + 1));
        // Appended as read, without the search of FindWordLocked; the order is restored once at
        // the end.
        FWords.FItems.push_back(std::move(w));
    });
    RestoreSpamOrder(FWords.FItems, [](const TSFWord& w) -> const QString& { return w.Word(); });
}

void TSpamFilter::ParseMessages(const QByteArray& Text) {
    // The caller holds the lock of the message list. A line has the form
    // number;Message-ID;class,words: "17;abc;1,offer,price" is training 17 of message abc, spam,
    // with two words.
    FMessages.FItems.clear();
    FMessages.FLastID = 0;
    std::vector<TSFMessage*> numberless;
    ForEachSpamLine(Text, [&](QByteArrayView line) {
        const qsizetype p1 = SpamIndexOf(line, ';');
        if (p1 < 0) return;
        const qsizetype p2 = SpamIndexOf(line, ';', p1 + 1);
        qint32 number = 0;
        QByteArrayView id, rest;
        // A 32-bit number has at most 10 digits, so a longer first field has to be a Message-ID of
        // the older form.
        if (p2 >= 0 && p1 <= 10) {
            number = SpamNumberOf(line.first(p1));
            id = line.sliced(p1 + 1, p2 - p1 - 1);
            rest = line.sliced(p2 + 1);
        } else {
            // The older form: Message-ID;rest.
            id = line.first(p1);
            rest = line.sliced(p1 + 1);
        }
        if (id.isEmpty() || rest.isEmpty()) return;
        auto m = std::make_unique<TSFMessage>(FMessages, number, QString::fromUtf8(id));
        m->FSpam = rest[0] == '1';
        // The class digit and its comma take two characters; the words after them stay text until
        // Words splits them, which keeps loading quick.
        m->FWordsStr = rest.size() > 2 ? QString::fromUtf8(rest.sliced(2)) : QString();
        m->FWordsParsed = false;
        // Lines without a usable number get the next free one. FLastID stays at the highest number
        // seen, so later trainings are numbered after the loaded ones.
        if (number <= 0) {
            m->FID = ++FMessages.FLastID;
        } else {
            FMessages.FLastID = std::max(FMessages.FLastID, number);
        }
        FMessages.FItems.push_back(std::move(m));
    });
    RestoreSpamOrder(FMessages.FItems, [](const TSFMessage& m) -> const QString& { return m.MessageID(); });
}

void TSpamFilter::Load() {
    const QByteArray words = ReadParam2Bytes(*FDB, QStringLiteral("SpamFilterWords"), 0);
    const QByteArray messages = ReadParam2Bytes(*FDB, QStringLiteral("SpamFilterMessages"), 0);
    qint64 wordsTime, messagesTime;
    qint32 ok = 0, spam = 0;
    {
        // The messages point into the word table: both go together.
        std::lock_guard lock(FMessages.Lock());
        QElapsedTimer clock;
        clock.start();
        ParseWords(words);
        wordsTime = clock.restart();
        ParseMessages(messages);
        messagesTime = clock.elapsed();
        // The totals are not stored but counted again from the messages read.
        for (const auto& m : FMessages.FItems) ++(m->FSpam ? spam : ok);
    }
    WriteSpamLog(QStringLiteral("TSFWordList.Load  ") + QString::number(wordsTime));
    WriteSpamLog(QStringLiteral("TSFMessageList.Load  ") + QString::number(messagesTime));
    FOKMessageCount = ok;
    FSpamMessageCount = spam;
    // The tables now match the stored text, so there is nothing to write back.
    FModified = false;
    WriteSpamLog(QStringLiteral("OKCount  ") + QString::number(ok));
    WriteSpamLog(QStringLiteral("SpamCount  ") + QString::number(spam));
    WriteSpamLog(QStringLiteral("WordsCount  ") + QString::number(FWords.Count()));
}

void TSpamFilter::Store(bool Optimize) {
    // Optimize goes ahead even when nothing has changed.
    if (!Optimize && !FModified.load()) return;
    const qint32 optimized = SpamNumberOf(ReadParam2Bytes(*FDB, QStringLiteral("SpamFilterOptimized"), 0));
    QByteArray messagesText, wordsText;
    bool prune = false;
    qint64 total = 0;
    QElapsedTimer clock;
    clock.start();
    {
        std::lock_guard lock(FMessages.Lock());
        total = qint64(FOKMessageCount.load()) + FSpamMessageCount.load();
        // optimized is the total at the last pruning, so pruning comes round again once more than
        // PruneEvery messages have been added to it.
        prune = Optimize || total - optimized > PruneEvery;
        // With -1 every word is kept, since even a count of 0 is greater.
        qint32 minOK = -1, minSpam = -1;
        if (prune) {
            WriteSpamLog(QStringLiteral("Optimization"));
            {
                // Counts are rebuilt from the messages themselves. Both locks end with this block,
                // because Words and IncCount in the loop below take them again.
                std::lock_guard words(FWords.Lock());
                std::lock_guard counts(FWords.FCriticalSection);
                for (const auto& w : FWords.FItems) {
                    w->FOKCount = 0;
                    w->FSpamCount = 0;
                }
            }
            for (const auto& m : FMessages.FItems)
                for (TSFWord* w : m->Words()) w->IncCount(m->FSpam);
            // The limits grow with the mail learned. If minOK is 2 and minSpam is 4, a word needs
            // at least 3 OK or 5 spam messages to be stored; one of the two is enough.
            minOK = FOKMessageCount.load() / PruneEvery;
            minSpam = FSpamMessageCount.load() / PruneEvery;
        }
        auto kept = [&](const TSFWord& w) { return w.OKCount() > minOK || w.SpamCount() > minSpam; };
        // Cleared under the lock, before the texts are built: a training that comes in after the
        // lock is released sets it again and is stored next time.
        FModified = false;
        // Only the newest StoredTrainings numbers stay in the window. If that were 1000 and
        // FLastID 1200, numbers 1 to 200 would drop out.
        const qint32 oldest = FMessages.FLastID - StoredTrainings;
        for (const auto& m : FMessages.FItems) {
            if (m->FID <= oldest) {
                // Out of the window: not stored, and its words are let go.
                m->FWords.clear();
                m->FWords.shrink_to_fit();
                m->FWordsStr.clear();
                m->FWordsParsed = true;
                continue;
            }
            QByteArray words;
            // Words never split since loading go back as the text they came from, which saves the
            // lookups. When pruning, each word has to pass the limits, so the list is walked
            // instead.
            if (!m->FWordsParsed && !prune) {
                if (!m->FWordsStr.isEmpty()) words = ',' + m->FWordsStr.toUtf8();
            } else {
                int n = 0;
                for (TSFWord* w : m->Words()) {
                    if (n++ >= MaxTokens) break;
                    if (!kept(*w)) continue;
                    words += ',';
                    words += w->Word().toUtf8();
                }
            }
            // A message with no words left is not written, so the next Load will not know it.
            if (words.isEmpty()) continue;
            messagesText += QByteArray::number(m->FID);
            messagesText += ';';
            messagesText += m->FMessageID.toUtf8();
            messagesText += m->FSpam ? ";1" : ";0";
            messagesText += words;
            messagesText += "\r\n";
        }
        // Taken only now, because the loop above calls Words, which takes this lock itself. The
        // message lock is still held, so both texts describe the same state.
        std::lock_guard words(FWords.Lock());
        for (const auto& w : FWords.FItems) {
            if (!kept(*w)) continue;
            wordsText += w->Word().toUtf8();
            wordsText += '=';
            wordsText += QByteArray::number(w->OKCount());
            wordsText += ',';
            wordsText += QByteArray::number(w->SpamCount());
            wordsText += "\r\n";
        }
    }
    try {
        // Both lists go out in one transaction, so the stored messages and word counts cannot come
        // from different states. The list locks are already released, so training goes on while
        // the database writes.
        TWriteTransaction tr(*FDB);
        WriteParam2InTransaction(*FDB, QStringLiteral("SpamFilterMessages"), messagesText, 0);
        const qint64 messagesTime = clock.restart();
        WriteParam2InTransaction(*FDB, QStringLiteral("SpamFilterWords"), wordsText, 0);
        const qint64 wordsTime = clock.restart();
        // Written only after pruning: it is the mark from which the next PruneEvery messages are
        // counted.
        if (prune) WriteParam2InTransaction(*FDB, QStringLiteral("SpamFilterOptimized"), QByteArray::number(total), 0);
        tr.Commit();
        WriteSpamLog(QStringLiteral("TSFMessageList.Store  ") + QString::number(messagesTime));
        WriteSpamLog(QStringLiteral("TSFWordList.Store  ") + QString::number(wordsTime));
    } catch (...) {
        // Rolled back on leaving the scope; the lists are still to be stored.
        FModified = true;
        throw;
    }
    WriteSpamLog(QStringLiteral("OKCount  ") + QString::number(FOKMessageCount.load()));
    WriteSpamLog(QStringLiteral("SpamCount  ") + QString::number(FSpamMessageCount.load()));
    WriteSpamLog(QStringLiteral("WordsCount  ") + QString::number(FWords.Count()));
}

void TSpamFilter::Reset() {
    {
        // Both locks are held together, so no thread sees messages whose words are already gone.
        std::lock_guard lock(FMessages.Lock());
        {
            std::lock_guard words(FWords.Lock());
            FWords.FItems.clear();
        }
        FMessages.FItems.clear();
        FMessages.FLastID = 0;
        FOKMessageCount = 0;
        FSpamMessageCount = 0;
        // The empty state is written below, so the flag need not ask Store for it.
        FModified = false;
    }
    TWriteTransaction tr(*FDB);
    for (const char* name : {"SpamFilterWords", "SpamFilterMessages", "SpamFilterOptimized"})
        WriteParam2InTransaction(*FDB, QString::fromLatin1(name), QByteArray(), 0);
    tr.Commit();
}

// --- The program's filter -------------------------------------------------------

namespace {
// Owns the shared filter through a plain pointer; StopMailEngine takes it back and frees it.
std::atomic<TSpamFilter*> GlobalSpamFilter{nullptr};
} // namespace

TSpamFilter* GetSpamFilter() {
    // The usual path is this one atomic read. Otherwise a filter is made and loaded completely
    // before it is published, so other threads do not meet a half-loaded one.
    if (TSpamFilter* filter = GlobalSpamFilter.load()) return filter;
    TDatabase* db = MainDatabase();
    if (!db || !db->Connected())
        throw EVexaError(QStringLiteral("The spam filter needs an open database"));
    auto made = std::make_unique<TSpamFilter>(*db);
    try {
        made->Load();
    } catch (...) {
        // Not stored: what was loaded is incomplete.
        made->SetModified(false);
        throw;
    }
    TSpamFilter* expected = nullptr;
    if (GlobalSpamFilter.compare_exchange_strong(expected, made.get())) return made.release();
    // Another thread won the race: ours is freed without storing.
    made->SetModified(false);
    return expected;
}

TSpamFilter* SpamFilterIfAny() {
    return GlobalSpamFilter.load();
}

TSpamFilter* SpamFilterForTraining() {
    if (TSpamFilter* filter = GlobalSpamFilter.load()) return filter;
    TDatabase* db = MainDatabase();
    // Gives null where GetSpamFilter would raise, so training can be left out while no database is
    // open.
    if (!db || !db->Connected()) return nullptr;
    return GetSpamFilter();
}

void SaveSpamFilter() {
    // Does not create a filter: one that was never loaded has nothing to save.
    if (TSpamFilter* filter = GlobalSpamFilter.load()) filter->Store(false);
}

void ResetSpamFilter() {
    // Makes and loads the filter when there is none yet, so this raises without an open database.
    GetSpamFilter()->Reset();
}

void OptimizeSpamFilter(bool Prune) {
    // With no filter and no open database it returns quietly instead of letting GetSpamFilter
    // raise. With Prune false, Store writes only if something has changed.
    if (!GlobalSpamFilter.load()) {
        TDatabase* db = MainDatabase();
        if (!db || !db->Connected()) return;
    }
    GetSpamFilter()->Store(Prune);
}

void StopMailEngine() {
    // The order matters: first the managers, which could start new work, then the threads that may
    // be using the filter, and the filter last.
    if (MailEngineHooks().StopMailManagers) MailEngineHooks().StopMailManagers();
    StopMailThreads();
    // The pointer is cleared before the filter goes, so no thread finds a
    // filter being freed.
    std::unique_ptr<TSpamFilter> filter(GlobalSpamFilter.exchange(nullptr));
    filter.reset();
    // After the filter, since its destructor may call Store, which writes to this log.
    FreeSpamFilterLog();
}
