#pragma once
// The user's mail rules: a rule holds conditions on a message and actions
// run when they hold. Rules live in the per-user views MailRuleView,
// MailRuleConditionView and MailRuleActionView; the rules dialog exports
// and imports them as ".vmr" files. A TMailRuleList owns its rules, a rule
// owns its conditions and actions. Lists are short-lived: each dialog and
// each transfer run makes its own.

#include "core/utils/DateTime.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

class TDB;
class TSQL;
class TMemoryStream;
class TMessage;
class TMailRuleList;
class TMailRuleAddressBook;

// What a condition tests (the stored numbers).
enum TMailRuleField : qint32 {
    rfFrom = 0,
    rfTo = 1,
    rfSubject = 2,
    rfBody = 3,
    rfAccount = 4,
    rfCc = 5,
    rfAttachment = 6,
    rfCustomHeader = 7,
};

// How it is tested. For the account: 0 is, other not. For attachments: 0 a
// name contains, 1 no name contains, 2 one is larger, 3 one is smaller
// than the number of kilobytes.
enum TMailRuleCheck : qint32 {
    rcContains = 0,
    rcNotContains = 1,
    rcEquals = 2,
    rcNotEquals = 3,
    rcInAddressBook = 4,
    rcNotInAddressBook = 5,
    rcLargerThan = 2,
    rcSmallerThan = 3,
};

// What an action does (the stored numbers).
enum TMailRuleActionCode : qint32 {
    raMove = 0,
    raCopy = 1,
    raDelete = 2,
    raMarkRead = 3,
    raAddTags = 4,
    raPrefixSubject = 5,
    raSetPriority = 6,
    raMarkUnread = 7,
    raFlag = 8,
    raForward = 9,
    raSaveAttachments = 10,
    raDoNotNotify = 11,
    raSetCategory = 12,
};

// The widths of the stored columns.
inline constexpr int MailRuleNameWidth = 100;
inline constexpr int MailRuleConditionTextWidth = 100;
inline constexpr int MailRuleActionTextWidth = 1000;

// The name prefixes that carry the two flags without a column.
inline constexpr char MailRuleOutPrefix[] = "^^^^^";
inline constexpr char MailRuleNoSpamPrefix[] = "~~~~~";

// A custom-header operand: "name" + "&!&!&" + "text"; both empty without
// the separator.
QString GetCustomHeaderName(const QString& Text);
QString GetCustomHeaderText(const QString& Text);

// Codes outside the tables are kept as stored and never match.
struct TMailRuleCondition {
    qint32 idCondition = 0;
    qint32 Field = rfFrom;
    qint32 Check = rcContains;
    QString Text;
};

struct TMailRuleAction {
    qint32 Action = raMove;
    qint32 idFolder = 0;
    QString Text;
};

class TMailRule {
public:
    explicit TMailRule(TMailRuleList& List);
    ~TMailRule();
    TMailRule(const TMailRule&) = delete;
    TMailRule& operator=(const TMailRule&) = delete;

    TMailRuleList& List() const { return *FList; }

    qint32 idRule() const { return FidRule; }
    void SetidRule(qint32 Value);
    TDateTime LastChanged() const { return FLastChanged; }
    // A copy from another database keeps that database's stamp.
    void SetLastChanged(TDateTime Value) {
        FLastChanged = Value;
        FModified = true;
    }
    const QString& Name() const { return FName; }
    void SetName(const QString& Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    bool ApplyAll() const { return FApplyAll; }
    void SetApplyAll(bool Value);
    qint32 Index() const { return FIndex; }
    void SetIndex(qint32 Value);
    bool ApplyToOutMessages() const { return FApplyToOut; }
    void SetApplyToOutMessages(bool Value);
    bool ApplySpamFilter() const { return FApplySpamFilter; }
    void SetApplySpamFilter(bool Value);
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }

    TMailRuleCondition* AddNewCondition();
    TMailRuleAction* AddNewAction();
    qsizetype ConditionsCount() const { return qsizetype(FConditions.size()); }
    qsizetype ActionsCount() const { return qsizetype(FActions.size()); }
    void ConditionsClear() { FConditions.clear(); }
    void ActionsClear() { FActions.clear(); }
    TMailRuleCondition* GetCondition(qsizetype Index) const { return FConditions.at(size_t(Index)).get(); }
    TMailRuleAction* GetAction(qsizetype Index) const { return FActions.at(size_t(Index)).get(); }

    // False without actions, or when a move or copy names a folder that is
    // missing or lies directly in its account's Deleted Items.
    bool IsValid();
    // The name and flags through the setters, then copies of the source's
    // conditions and actions as stored.
    void Assign(TMailRule& MailRule);

    // The rule row when modified (update, else insert).
    void Store(bool InTransaction);
    // Both lists from the database, in the order they were stored.
    void LoadCondActions();
    // Rewrites every condition and action row.
    void StoreCondActions(bool InTransaction);
    // "idRule,LastChanged,Name,Enabled,ApplyAll,RuleIndex".
    void LoadFromSQL(TSQL& Query);
    // The stored name: the prefixes, then as much of the name as fits.
    QString StoredName() const;

    // Evaluates the rule on the message and, when it matches, runs the
    // actions. True when the rule fired.
    bool Apply(TMessage& Message);

private:
    void Stamp();
    bool ConditionHolds(const TMailRuleCondition& Condition, TMessage& Message);
    bool AttachmentConditionHolds(const TMailRuleCondition& Condition, TMessage& Message);
    void RunAction(const TMailRuleAction& Action, TMessage& Message, bool& SubjectChanged);
    void CopyMessage(const TMailRuleAction& Action, TMessage& Message);
    void SaveAttachments(const QString& Folder, TMessage& Message);

    TMailRuleList* FList;
    qint32 FidRule = 0;
    TDateTime FLastChanged;
    QString FName;
    bool FEnabled = true;
    bool FApplyAll = false;
    qint32 FIndex = 0;
    bool FModified = false;
    std::vector<std::unique_ptr<TMailRuleCondition>> FConditions;
    std::vector<std::unique_ptr<TMailRuleAction>> FActions;
    bool FApplyToOut = false;
    bool FApplySpamFilter = true;

    friend class TMailRuleList;
};

using TOnCopyMessageEvent = std::function<void(TMessage& Message, qint64 FromFolder, qint64 ToFolder)>;
using TOnMessageEvent = std::function<void(TMessage& Message)>;
using TOnForwardMessageEvent = std::function<void(TMessage& Message, const QString& Recipients)>;

class TMailRuleList {
public:
    explicit TMailRuleList(TDB& DB);
    ~TMailRuleList();
    TMailRuleList(const TMailRuleList&) = delete;
    TMailRuleList& operator=(const TMailRuleList&) = delete;

    TDB& DB() const { return *FDB; }
    qsizetype Count() const { return qsizetype(FItems.size()); }
    TMailRule* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }
    void Clear() { FItems.clear(); }

    // Each load clears the list first, rows by RuleIndex.
    void LoadAll();
    void LoadEnabled();
    // A comma list of ids; an empty list leaves the list as it is; a piece
    // that is not a whole number raises.
    void Load(const QString& IDs);
    void LoadCondActions();
    TMailRule* AddNew();
    qsizetype IndexOfRule(qint32 idRule) const;
    TMailRule* FindRule(qint32 idRule) const;
    void DeleteRule(qint32 idRule, bool InTransaction);
    void Store(bool InTransaction);
    void StoreCondActions(bool InTransaction);

    // The ".vmr" rule file.
    void StoreToStream(TMemoryStream& Stream);
    // Appends the rules of the stream; each whole record is read before
    // anything of it is kept, so a cut record adds and stores nothing and
    // raises the read error, the rules before it stay.
    void LoadFromStream(TMemoryStream& Stream, bool NewIDs);

    // Incoming mail: the invitation pass first when AApplySpamFilter is
    // false, then the incoming rules of that spam pass; true at the first
    // that fired.
    bool ProcessMessage(TMessage& Message, bool AApplySpamFilter);
    bool ProcessOutMessage(TMessage& Message);
    bool ProcessInOutMessage(TMessage& Message);

    // Whether any address of the list text belongs to a contact, a group
    // or a collected address; the three lists are read once per list.
    bool AddressInBook(const QString& Addresses);

    TOnCopyMessageEvent OnCopyMessage;
    TOnCopyMessageEvent OnMoveMessage;
    TOnMessageEvent OnMarkRead;
    TOnMessageEvent OnDeleteMessage;
    TOnMessageEvent OnTagMessage;
    TOnMessageEvent OnMarkUnRead;
    TOnMessageEvent OnChangedMessage;
    TOnMessageEvent OnFlagMessage;
    TOnForwardMessageEvent OnForwardMessage;
    TOnMessageEvent OnLoadMessage;

    static const char* const LoadFields;

private:
    void LoadQuery(TSQL& Query);

    TDB* FDB;
    std::vector<std::unique_ptr<TMailRule>> FItems;
    std::unique_ptr<TMailRuleAddressBook> FAddressBook;
};

// The enabled rules with an action on the folder are turned off (stamped):
// the folder is gone.
void DisableRulesOfFolder(TDB& DB, qint64 idFolder);
