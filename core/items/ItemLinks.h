#pragma once
// Item links in their two text forms. The full form names the database:
// "vexa://" database "/" module word "/" id, a note page adds "/" page and
// an anchor "/" anchor; the short form, which the link rows keep for links
// into the open database, starts at the "/" before the module word. Here
// are the builder, the parsers (which never raise on a malformed link), the
// lookup of the full text an item link names, and the title search that
// offers link targets while a link is typed.

#include "core/utils/DateTime.h"
#include "core/utils/ItemID.h"
#include "core/utils/LinkPaths.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TDB;
class TVexaItem;

QString GetItemLink(TDB& DB, int ItemType, qint64 ID, qint64 idParent = 0);
bool IsItemLinkOfDatabase(const QString& Link, TDB& DB);
// The database part as written; empty when the link has none.
QString GetItemLinkDatabase(const QString& Link);
// 1-based position of the module word.
int GetItemLinkPathStart(const QString& Link);
int GetItemLinkType(const QString& Link);
qint64 GetItemLinkID(const QString& Link);
QString GetItemLinkSubID(const QString& Link);
QString GetItemLinkAnchorID(const QString& Link);
// The short form of a link into the database DB, or the link unchanged.
QString GetItemLinkStored(const QString& Link, TDB& DB);

QString GetItemLinkText(TDB& DB, const QString& Link);
// ItemType -1: the kind carried by ID.
QString GetItemFullText(TDB& DB, qint64 ID, int ItemType, qint64 SubID, bool Deleted);
QString GetVisibleFullText(TVexaItem& Item);

// The full text of one item of a kind, read by identifier (Deleted: from
// the trash). Each kind's list registers its reader at start-up; a kind
// without one gives the empty text.
using TItemFullTextReader = std::function<QString(TDB& DB, qint64 ID, qint64 SubID, bool Deleted)>;
void RegisterItemFullTextReader(TItemType ItemType, TItemFullTextReader Reader);

// What the item model uses of the mail object model's message list, which
// implements it and registers it at start-up; with none no message loads.
class IMailMessageSource {
public:
    struct TMessageText {
        qint64 idItem = 0;
        qint64 idAccount = 0;
        qint64 idFolder = 0;
        QString FullText;
    };
    virtual ~IMailMessageSource() = default;
    virtual std::vector<TMessageText> LoadMessages(TDB& DB, const QString& IDs, bool Deleted) = 0;
};
void SetMailMessageSource(std::shared_ptr<IMailMessageSource> Source);
std::shared_ptr<IMailMessageSource> MailMessageSource();

// One hit of the title search.
struct TVexaSearchInfo {
    qint64 idItem = 0;
    // Events: the series master (0 single); anchors: the page; others 0.
    qint64 idParent = 0;
    QString Subject;
    // Events and to-dos: the period and two blanks; anchors: the path.
    QString TimeStr;
    TDateTime StartTime;
};

class TVexaSearchInfoList {
public:
    qsizetype Count() const { return qsizetype(FItems.size()); }
    TVexaSearchInfo* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }
    TVexaSearchInfo* Add();
    void Delete(qsizetype Index) { FItems.erase(FItems.begin() + Index); }
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TVexaSearchInfo>> FItems;
};

// Link targets whose title begins with Prefix (lower-cased); an empty
// prefix finds nothing. Today is the given day (tests), else the clock's.
void FindItemsByTitle(TDB& DB, const QString& Prefix, TVexaSearchInfoList& List);
void FindItemsByTitle(TDB& DB, const QString& Prefix, TVexaSearchInfoList& List, TDateTime Today);
