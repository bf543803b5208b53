#pragma once
// The answer of one AI tool call as the handlers write it: records that
// carry their id in one member, grouping objects, search summaries and the
// flags the pipeline turns into members of its own. The answer owns every
// node; handlers get references and never free them. The pipeline asks it
// for the final JSON object, the returned ids and the created ids.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <set>
#include <vector>

class TDateTime;
class TAIToolResponse;
class TAIToolObject;
class TAIToolRecord;
struct TAIConnectorCheck;

// How fresh the data of a read is, and where a write went, as the sync
// hooks found them.
enum TAIPreSyncResult { apsNotConfigured, apsDone, apsInProgress, apsFailed };
enum TAIPostSyncResult { aposNotConfigured, aposSynced, aposPending, aposLocalOnly };

// Inner storage of one JSON object of the answer (shared by the answer and
// the record AsRecord makes of it).
struct TAIToolNodeData;

class TAIToolNode {
public:
    TAIToolNode(const TAIToolNode&) = delete;
    TAIToolNode& operator=(const TAIToolNode&) = delete;
    virtual ~TAIToolNode() = default;

    void Int(const QString& Name, qint64 Value);
    void Bool(const QString& Name, bool Value);
    void DateTime(const QString& Name, const TDateTime& Value);
    // Value stands for the item RelatedId (a list, an account, a folder).
    void RelatedStr(const QString& Name, const QString& Value, qint64 RelatedId);

protected:
    TAIToolNode(TAIToolResponse* Response, TAIToolNodeData* Data, const QString& IdField);
    // Raises EAIToolContract when Name may not be written here.
    void CheckMember(const QString& Name) const;
    void Put(const QString& Name, const QJsonValue& Value);
    TAIToolNodeData* OpenArray(const QString& Name, bool AddObject);
    TAIToolNodeData* NewObjectMember(const QString& Name);

    TAIToolResponse* FResponse;
    TAIToolNodeData* FData;
    QString FIdField;
};

// The record of one item or one part of it; the only node that takes free text.
class TAIToolRecord : public TAIToolNode {
public:
    static constexpr qsizetype TextLimit = 50000;

    void Str(const QString& Name, const QString& Value);
    void OptStr(const QString& Name, const QString& Value);
    void StrList(const QString& Name, const QStringList& Values);
    // Cut to 50,000 code points; a cut marks the answer truncated.
    void Text(const QString& Name, const QString& Value);
    void MarkTruncated();
    void Snippet(const QString& Name, const QString& Value, const QString& Query);
    void RefId(const QString& Name, qint64 Id);
    // Items whose data went into the record without a member of their own.
    void SourceIds(const std::vector<qint64>& Ids);
    TAIToolRecord& Part(const QString& Name);
    TAIToolRecord& AddPart(const QString& ArrayName);

private:
    friend class TAIToolObject;
    friend class TAIToolResponse;
    using TAIToolNode::TAIToolNode;
};

// A grouping object: records, groups, numbers, flags, dates and codes.
class TAIToolObject : public TAIToolNode {
public:
    // Value must be 1 to 40 characters of a-z, 0-9, "_" and "-".
    void Code(const QString& Name, const QString& Value);
    // The same object for the same name.
    TAIToolObject& Group(const QString& Name);
    TAIToolObject& AddGroup(const QString& ArrayName);
    TAIToolRecord& Rec(const QString& Name, qint64 Id, const QString& IdField);
    TAIToolRecord& AddRec(const QString& ArrayName, qint64 Id, const QString& IdField);
    // The array is sent even when nothing was added.
    void RecList(const QString& ArrayName);

protected:
    friend class TAIToolResponse;
    using TAIToolNode::TAIToolNode;
};

class TAIToolResponse : public TAIToolObject {
public:
    // Longest comma-joined created-id list a call may declare.
    static constexpr qsizetype CreatedIdsLimit = 500;

    TAIToolResponse();
    ~TAIToolResponse() override;

    TAIToolRecord& AsRecord(qint64 Id, const QString& IdField);
    void CriterionParam(const QString& Name, const QString& Value);
    void CriterionDate(const QString& Name, const TDateTime& Value);
    void CriterionRecord(const QString& Name, const QString& Value, qint64 Id);
    void Summary(const QString& ArrayName, qint64 TotalFound);
    void ConnectorUpdate(const TAIConnectorCheck& Check);
    void AlreadyCompleted();
    void Created(qint64 Id);
    // A note of the handler in the answer's "message": after the summary's
    // text and "; ", or alone.
    void AddMessageNote(const QString& Note);
    // The fixed "content_warning" of answers that carry other people's text.
    void ContentWarning();

    // The pipeline's side.
    QJsonObject FinalObject(TAIPreSyncResult Fresh) const;
    QString ReturnedIdsText() const;
    QString CreatedIdsText() const;
    const std::vector<qint64>& CreatedList() const { return FCreated; }
    bool IsWritten(qint64 Id) const { return FWritten.count(Id) > 0; }
    void MarkWritten(qint64 Id) { FWritten.insert(Id); }
    bool Truncated() const { return FTruncated; }
    bool IsAlreadyCompleted() const { return FAlreadyCompleted; }

    // The connector notice for a check that is not current ("" otherwise).
    static QString ConnectorNotice(const TAIConnectorCheck& Check);

private:
    friend class TAIToolNode;
    friend class TAIToolRecord;
    friend class TAIToolObject;

    TAIToolNodeData* NewData(bool Top);
    template <class T> T& NewNode(TAIToolNodeData* Data, const QString& IdField, qint64 Id);
    void AddReturned(qint64 Id);

    std::deque<std::unique_ptr<TAIToolNodeData>> FStore;
    std::vector<std::unique_ptr<TAIToolNode>> FNodes;
    std::vector<qint64> FReturned;
    std::set<qint64> FReturnedSet;
    std::vector<qint64> FCreated;
    std::set<qint64> FWritten;
    QStringList FCriteria;
    bool FIsRecord = false;
    bool FTruncated = false;
    bool FAlreadyCompleted = false;
    bool FSummarised = false;
};
