#pragma once
// The shared icon set of notes, password entries and mail folders: the 73
// built-in images (ids 0 to 72, no picture stored) and the pictures users
// add (ids of 100 or more). TNoteIcon is one row of NoteIcons with the
// user's order and the time it was last picked; TNoteIconList owns the set
// and fills the program's image list through TItemImageList.

#include "core/utils/Picture.h"
#include "core/utils/DateTime.h"

#include <QByteArray>
#include <QImage>
#include <QtGlobal>
#include <memory>
#include <vector>

class TDB;
class TSQL;
class TNoteIconList;

// The built-in icons come first in every image list.
inline constexpr int NoteIconBuiltInCount = 73;

// What the icon set needs of an image list; the user interface implements
// it over its own image lists.
class TItemImageList {
public:
    virtual ~TItemImageList() = default;
    virtual int Count() const = 0;
    virtual void Delete(int Index) = 0;
    // Adds the image scaled to the list's size; answers its position.
    virtual int AddImage(const QImage& Image) = 0;
};

// A custom icon's picture: the bytes of its file as read, so that a store
// writes the same file back, and the image decoded from them.

class TNoteIcon {
public:
    explicit TNoteIcon(TNoteIconList& List);
    TNoteIcon(const TNoteIcon&) = delete;
    TNoteIcon& operator=(const TNoteIcon&) = delete;

    TNoteIconList& List() const { return *FList; }
    qint32 idNoteIcon = 0;
    TDateTime LastChanged;
    bool Modified = true;
    qint32 ImageListIndex = -1;

    bool HasIcon() const { return FIcon != nullptr; }
    // Made on first use.
    const TPicture& Icon();
    // A new picture stamps the icon.
    void SetIconData(const QByteArray& Data);
    TDateTime LastUsed() const { return FLastUsed; }
    void SetLastUsed(TDateTime Value);
    qint32 Index() const { return FIndex; }
    void SetIndex(qint32 Value);

    void LoadFromSQL(TSQL& Query);
    void StoreToSQL(TSQL& Statement);
    // Nothing unless modified and the user may edit icons.
    void Store(bool InTransaction);

private:
    TNoteIconList* FList;
    std::unique_ptr<TPicture> FIcon;
    TDateTime FLastUsed;
    qint32 FIndex = 0;
};

class TNoteIconList {
public:
    explicit TNoteIconList(TDB& DB);
    ~TNoteIconList();
    TNoteIconList(const TNoteIconList&) = delete;
    TNoteIconList& operator=(const TNoteIconList&) = delete;

    TDB& DB() const { return *FDB; }
    qsizetype Count() const { return qsizetype(FItems.size()); }
    TNoteIcon* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }
    TNoteIcon* AddNew();
    void Clear() { FItems.clear(); }
    // Memory only, as the icon picker rearranges the set before OK: moves
    // an icon to another position, orders the set by Index (stable), and
    // takes an icon out without touching its row.
    void Move(qsizetype From, qsizetype To);
    void SortByIndex();
    void Forget(qsizetype Index);

    // Searched from the end; -1 or null when absent.
    qsizetype IndexOfIcon(qint32 ID) const;
    TNoteIcon* FindIcon(qint32 ID) const;
    TNoteIcon* FindByImageListIndex(qint32 Index) const;
    qint32 GetImageListIndex(qint32 idNoteIcon) const;

    // Whether the connection's user may change the icon set.
    bool CanEdit() const;
    void LoadAll();
    void Store(bool InTransaction);
    void DeleteIcon(qint32 idNoteIcon, bool InTransaction);
    void StoreToImageList(TItemImageList& ImageList);

private:
    TDB* FDB;
    std::vector<std::unique_ptr<TNoteIcon>> FItems;
};
