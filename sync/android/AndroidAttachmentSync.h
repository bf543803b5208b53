#pragma once
// The attachments of the program's own item kinds against the phone's,
// through the reconcile engine. An attachment follows the copy of the item
// it belongs to: the item copies name the owners (TAnSAttachments::Owner),
// and once the owning items' pass has stored, one pass per direction pairs
// the owners' attachments:
// - to the phone (owners copied to the phone), one-way from the program:
//   each upload goes at once, the deletions with the attachments' batch
//   just before the kind's own; an upload or deletion the phone refused
//   keeps the pairing as it was, so it goes again next run;
// - from the phone (owners copied from it), one-way to the program, in two
//   round trips: the first reads the owners' attachments and answers the
//   phone attachments whose data is needed, the second (once the data came)
//   runs the engine and stores the attachments with their pairings in one
//   transaction; an attachment edited in the program meanwhile keeps the
//   edit.
// Pairing rows per kind: idRecord the owning item, idLocalRecord the
// database attachment, IDStr the phone attachment.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TAndroidServerExt;
class TAnSAttachment;
class TAnSVexaItem;
class TAttachment;
class TDB;
class TSyncInfoList;
class TVexaItem;

// Attachments above this size take no part in the synchronisation.
inline constexpr qint32 AnSMaxAttachmentSize = 10485760;

// The name an attachment from the phone is kept under: the last path
// component, control characters made blanks.
QString AnSAttachmentFileName(const QString& Title);

// To the phone at once; the data goes with it.
void CopyAttachments1(TAttachment& Attachment, TAnSAttachment& Phone);
// From the phone into the attachment (stored with the pass's store).
void CopyAttachments2(TAnSAttachment& Phone, TAttachment& Attachment);
// Drops every attachment row whose owning item lost its pairing.
void DropOrphanAttachmentPairs(TSyncInfoList* AttSyncInfo, const TSyncInfoList& ItemSyncInfo);

struct TAnSAttachmentRows;

// The attachments of one kind in a run (its pairing rows under Device and Key).
class TAnSAttachments {
public:
    TAnSAttachments(TAndroidServerExt& Server, TDB& DB, qint32 Device, qint32 Key);
    ~TAnSAttachments();
    TAnSAttachments(const TAnSAttachments&) = delete;
    TAnSAttachments& operator=(const TAnSAttachments&) = delete;

    // The item was copied to the phone (ToPhone) or from it with Phone: its
    // attachments follow. The item and the record outlive the pass.
    void Owner(TVexaItem& Item, TAnSVexaItem& Phone, bool ToPhone);
    // The rows whose owning item lost its pairing go (inside the caller's
    // transaction).
    void DropOrphans(const TSyncInfoList& ItemPairs);
    // Owners copied from the phone wait for their pass.
    bool HasFromPhone() const;

    // The pass to the phone over the owners named since the last one, after
    // the owning items' store and before their batch: the owners' records
    // name their attachments as the phone will hold them. Batch sends the
    // attachments' batch (the deletions, uploads to try again). The
    // pairings are stored on the caller's transaction.
    void ToPhone(const std::function<void()>& Batch);

    // The first round trip from the phone: the owners' attachments as they
    // are now, and the phone attachments whose data the pass needs.
    QStringList FromPhoneLoad();
    // The second: the data came (the phone attachments read in full); the
    // pass stores the attachments with their pairings in one transaction.
    void FromPhoneStore();

private:
    std::unique_ptr<TSyncInfoList> LoadPairs(const QSet<qint64>& Owners) const;
    TAndroidServerExt& FServer;
    TDB& FDB;
    qint32 FDevice, FKey;
    struct TOwner {
        TVexaItem* Item;
        TAnSVexaItem* Phone;
        // From the phone: its attachments as the record named them.
        QStringList PhoneIDs;
    };
    std::vector<TOwner> FToPhone, FFromPhone;
    // The first round trip from the phone until the second.
    std::unique_ptr<TAnSAttachmentRows> FFromRows;
    std::unique_ptr<TSyncInfoList> FFromPairs;
    QSet<qint64> FFetched;
};
