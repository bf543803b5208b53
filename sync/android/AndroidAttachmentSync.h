#pragma once
// The attachments of the program's own item kinds against the phone's:
// pairing rows per kind (idRecord the owning item, idLocalRecord the
// database attachment, IDStr the phone attachment), the data fetched apart
// from the items. With the pairing list null nothing here does anything.

#include <QStringList>

class TAndroidServerExt;
class TAnSAttachment;
class TAnSVexaItem;
class TAttachment;
class TSyncInfoList;
class TVexaItem;

// Attachments above this size take no part in the synchronisation.
inline constexpr qint32 AnSMaxAttachmentSize = 10485760;

// The name an attachment from the phone is kept under: the last path
// component, control characters made blanks.
QString AnSAttachmentFileName(const QString& Title);

void CopyAttachments1(TAttachment& Attachment, TAnSAttachment& Phone);
void CopyAttachments2(TAnSAttachment& Phone, TAttachment& Attachment);
void SyncAttachmentsToPhone(TVexaItem& Item, TAnSVexaItem& Phone, TSyncInfoList* AttSyncInfo);
void SyncAttachmentsFromPhone(TVexaItem& Item, TAnSVexaItem& Phone, TSyncInfoList* AttSyncInfo,
                              QStringList& AttLoadIDs);
// Drops every attachment row whose owning item lost its pairing.
void DropOrphanAttachmentPairs(TSyncInfoList* AttSyncInfo, const TSyncInfoList& ItemSyncInfo);
