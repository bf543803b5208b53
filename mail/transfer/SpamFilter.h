#pragma once
// The Bayesian spam filter: which words are typical of spam and which of
// wanted ("OK") mail, learned from the user's mail, and the spam probability
// of a message from them. One filter serves the whole program
// (GetSpamFilter); it keeps its word and message tables in memory, sorted
// by code unit, and stores them as three text settings of the database.
//
// Locks: the message list's lock before the word list's. Training and
// pruning hold the message lock while they look words up; testing takes
// only the word lock and holds it for the whole score. Word counts change
// only under the word list's count lock. The filter's own connection is
// used by the thread that made it (before it is published) and afterwards
// by the user-interface thread only (Load, Store, Reset, OnMoveMessages).

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class TDB;
class TMailAccount;
class TMessage;
class TSpamFilter;
class TSFWordList;
class TSFMessageList;

// A token with the numbers of trained OK and spam messages holding it.
class TSFWord {
public:
    TSFWord(TSFWordList& List, const QString& Word) : FList(&List), FWord(Word) {}
    const QString& Word() const { return FWord; }
    qint32 OKCount() const { return FOKCount.load(std::memory_order_relaxed); }
    qint32 SpamCount() const { return FSpamCount.load(std::memory_order_relaxed); }
    // 0.1 never in spam, 0.9 only in spam, 0.5 when both counts are below
    // 10, else the share of spam among the two message-relative rates.
    float Probability() const;
    // One more message of the class holds the word.
    void IncCount(bool Spam);
    // One message of the word moves to the class (from the other one).
    void ChangeCount(bool Spam);

private:
    friend class TSFWordList;
    friend class TSpamFilter;
    TSFWordList* FList;
    QString FWord;
    std::atomic<qint32> FOKCount{0};
    std::atomic<qint32> FSpamCount{0};
};

// The word table: sorted by Word in code-unit order, binary search.
class TSFWordList {
public:
    explicit TSFWordList(TSpamFilter& Filter) : FSpamFilter(&Filter) {}
    // Guards order and membership.
    std::mutex& Lock() { return FLock; }
    // Guards the counts of every word.
    std::mutex FCriticalSection;

    // Under the list lock; absent and AllowAdd: inserted at its place with
    // zero counts (the filter becomes modified); else null.
    TSFWord* FindWord(const QString& Word, bool AllowAdd);
    // The same with the list lock held by the caller.
    TSFWord* FindWordLocked(const QString& Word, bool AllowAdd);
    void Clear();
    int Count();
    // With the list lock held by the caller.
    const std::vector<std::unique_ptr<TSFWord>>& Items() const { return FItems; }
    TSpamFilter& SpamFilter() const { return *FSpamFilter; }

private:
    friend class TSpamFilter;
    TSpamFilter* FSpamFilter;
    std::mutex FLock;
    std::vector<std::unique_ptr<TSFWord>> FItems;
};

// A trained message: its Message-ID, class and words. Words read from
// storage stay as text until first needed.
class TSFMessage {
public:
    TSFMessage(TSFMessageList& List, qint32 ID, const QString& MessageID) : FList(&List), FID(ID), FMessageID(MessageID) {}
    qint32 ID() const { return FID; }
    const QString& MessageID() const { return FMessageID; }
    bool Spam() const { return FSpam; }
    // With the message lock held; the stored text is looked up (and
    // missing words created) on first use.
    const std::vector<TSFWord*>& Words();
    bool WordsParsed() const { return FWordsParsed; }

private:
    friend class TSFMessageList;
    friend class TSpamFilter;
    TSFMessageList* FList;
    qint32 FID;
    QString FMessageID;
    bool FSpam = false;
    std::vector<TSFWord*> FWords;
    QString FWordsStr;
    bool FWordsParsed = true;
};

// The trained messages: sorted by Message-ID in code-unit order.
class TSFMessageList {
public:
    explicit TSFMessageList(TSpamFilter& Filter) : FSpamFilter(&Filter) {}
    std::mutex& Lock() { return FLock; }
    // Under the list lock; absent and AllowAdd: inserted with training
    // number FLastID + 1 (the filter becomes modified); else null.
    TSFMessage* FindMessage(const QString& MessageID, bool AllowAdd);
    TSFMessage* FindMessageLocked(const QString& MessageID, bool AllowAdd);
    void Clear();
    int Count();
    qint32 LastID() const { return FLastID; }
    const std::vector<std::unique_ptr<TSFMessage>>& Items() const { return FItems; }
    TSpamFilter& SpamFilter() const { return *FSpamFilter; }

private:
    friend class TSpamFilter;
    TSpamFilter* FSpamFilter;
    std::mutex FLock;
    std::vector<std::unique_ptr<TSFMessage>> FItems;
    qint32 FLastID = 0;
};

class TSpamFilter {
public:
    // Works on a clone of Source.
    explicit TSpamFilter(TDB& Source);
    // Stores a modified filter (an error is logged), then frees its tables.
    ~TSpamFilter();
    TSpamFilter(const TSpamFilter&) = delete;
    TSpamFilter& operator=(const TSpamFilter&) = delete;

    // The spam probability of the message: 0 before both classes were
    // trained, without words or without body text; 0.5 without a known word.
    float TestMessage(TMessage& Message);
    // Trains with the message (Account: where it lies; may be null).
    void AddMessage(TMessage& Message, TMailAccount* Account, bool Spam);
    // Re-classifies a trained message; an untrained one is not learned.
    void OnMoveMessage(const QString& MessageID, bool ToSpam);
    // The same for a comma list of message ids; to spam, unknown ones are
    // learned as spam.
    void OnMoveMessages(const QString& IDs, TMailAccount* Account, bool ToSpam);

    void Load();
    // Nothing for an unmodified filter without Optimize. The three settings
    // are written in one transaction: a failure leaves the stored ones as
    // they were and the filter modified.
    void Store(bool Optimize);
    // Empties the tables and deletes the three settings.
    void Reset();

    bool Modified() const { return FModified.load(); }
    void SetModified(bool Value) { FModified.store(Value); }
    qint32 OKMessageCount() const { return FOKMessageCount.load(); }
    qint32 SpamMessageCount() const { return FSpamMessageCount.load(); }
    TSFWordList& Words() { return FWords; }
    TSFMessageList& Messages() { return FMessages; }
    TDB& DB() { return *FDB; }

    // Storage and pruning limits.
    static constexpr int MaxTokens = 500;
    static constexpr int StoredTrainings = 40000;
    static constexpr int PruneEvery = 2000;

private:
    // With the message lock held.
    void Reclassify(TSFMessage& Message, bool Spam);
    // With the message lock held.
    void ParseWords(const QByteArray& Text);
    void ParseMessages(const QByteArray& Text);

    std::unique_ptr<TDB> FDB;
    TSFMessageList FMessages;
    TSFWordList FWords;
    std::atomic<bool> FModified{false};
    std::atomic<qint32> FOKMessageCount{0};
    std::atomic<qint32> FSpamMessageCount{0};
};

// The distinct tokens of a message in code-unit order (at most 500): the
// used header values, then the body text, split at the delimiters.
std::vector<QString> SpamFilterTokens(TMessage& Message);
// The tokens of a text alone.
std::vector<QString> SpamFilterTextTokens(const QString& Text);

// The program's filter, made and loaded on first use from a clone of the
// main window's connection (one filter however many threads race for it).
// A failed load raises and leaves no filter.
TSpamFilter* GetSpamFilter();
// The filter when one was made, else null (no filter is made).
TSpamFilter* SpamFilterIfAny();
// The program's filter for learning from arriving mail; nullptr instead of
// an error while there is no filter and no open database.
TSpamFilter* SpamFilterForTraining();
// Stores the filter when one exists (no forced pruning).
void SaveSpamFilter();
void ResetSpamFilter();
// Stores with forced pruning (the database optimise step).
void OptimizeSpamFilter(bool Prune);
// The stop-threads step of the mail engine: the check and send-later
// managers, the mail workers, then the filter (stored when modified) and
// the filter's log.
void StopMailEngine();

// A line of the "SpamFilter" log while [Sync] FullLogs is on.
void WriteSpamLog(const QString& Line);
