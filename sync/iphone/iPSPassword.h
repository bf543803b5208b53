#pragma once
// The program's password groups and entries as the iPhone app keeps them.
// The extended server's lists own both; a group refers to its parent and an
// entry to its group without owning them. Texts the user typed travel
// enciphered under the server's master password and are plain in memory.

#include "core/utils/DateTime.h"

#include <QString>

class TiPhoneServerExt;
class TXMLNode;

class TiPSPassGroup {
public:
    explicit TiPSPassGroup(TiPhoneServerExt* Server);

    int GetLevel() const;
    void LoadFromNode(TXMLNode* Node);
    QString XML() const;
    void Store(bool Batch);
    // With Batch false a group the phone has never seen takes its unsent
    // entries with it and is freed at once.
    void Delete(bool Batch);

    const QString& ID() const { return FID; }
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& Value) { FTitle = Value; }
    TiPSPassGroup* Parent() const { return FParent; }
    // A parent that would close a loop puts the group at the top level.
    void SetParent(TiPSPassGroup* Value);
    TDateTime UpdatedTime() const { return FUpdatedTime; }
    bool Updated() const { return FUpdated; }
    bool Deleted() const { return FDeleted; }
    qint32 Error() const { return FError; }

private:
    friend class TiPhoneServerExt;

    TiPhoneServerExt* FiPServer;
    QString FID;
    QString FTitle;
    TiPSPassGroup* FParent = nullptr;
    bool FUpdated = false;
    bool FDeleted = false;
    qint32 FError = 0;
    TDateTime FUpdatedTime;
    QString FParentRef;
    bool FRefsPending = false;
};

class TiPSPassword {
public:
    explicit TiPSPassword(TiPhoneServerExt* Server);

    void LoadFromNode(TXMLNode* Node);
    QString XML() const;
    void Store(bool Batch);
    // With Batch false an entry the phone has never seen is freed at once.
    void Delete(bool Batch);

    const QString& ID() const { return FID; }
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& Value) { FTitle = Value; }
    const QString& Username() const { return FUsername; }
    void SetUsername(const QString& Value) { FUsername = Value; }
    const QString& Password() const { return FPassword; }
    void SetPassword(const QString& Value) { FPassword = Value; }
    const QString& URL() const { return FURL; }
    void SetURL(const QString& Value) { FURL = Value; }
    const QString& Notes() const { return FNotes; }
    void SetNotes(const QString& Value) { FNotes = Value; }
    TiPSPassGroup* Group() const { return FGroup; }
    void SetGroup(TiPSPassGroup* Value) { FGroup = Value; }
    TDateTime UpdatedTime() const { return FUpdatedTime; }
    bool Updated() const { return FUpdated; }
    bool Deleted() const { return FDeleted; }
    qint32 Error() const { return FError; }

private:
    friend class TiPhoneServerExt;

    TiPhoneServerExt* FiPServer;
    QString FID;
    QString FTitle;
    QString FNotes;
    bool FUpdated = false;
    bool FDeleted = false;
    qint32 FError = 0;
    QString FPassword;
    QString FURL;
    QString FUsername;
    TiPSPassGroup* FGroup = nullptr;
    TDateTime FUpdatedTime;
    QString FGroupRef;
    bool FRefsPending = false;
};
