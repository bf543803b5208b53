#pragma once
// The circular pictures of senders and contacts in the mail views: a
// contact's photo cut to a square (from its crop rectangle's edge or the
// centre) and to a circle, kept in a cache of 500 drawn pictures by
// contact and size; otherwise the sender icon of the mail model (a fetched
// image or initials). Contacts are looked up on a connection of their own.
// Owned by the main window, freed with the database's lists.

#include <QImage>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

class QPainter;
class TContact;
class TContactList;
class TDB;
class TFindTextCache;

// The picture of a photo for a target size: a landscape image cut to a
// square of its height from Crop's left edge (centred when Crop is empty),
// a portrait one to a square of its width from Crop's top, clamped to the
// image; filled into a circle and scaled to Size, antialiased. Null for an
// empty photo or size.
QImage ContactAvaImage(const QImage& Photo, const QRect& Crop, const QSize& Size);
// "info@…" whose display name contains "via info" (any case): a relay,
// drawn as initials only.
bool IsRelayAddress(const QString& Address, const QString& DisplayName);
// An address button's caption as the menu commands take it: one trailing
// comma removed (blanks around it too).
QString AddressCommandText(const QString& Caption);
// The new rule's condition field from the origin flags: 0 the sender
// (bit 0), else 1 the recipients; its ApplyToOutMessages is bit 1.
int AddressRuleField(int OriginFlags);
bool AddressRuleApplyToOut(int OriginFlags);

class TSenderPictures {
public:
    // What a look-up found of a contact: whether it has a photo, and how to
    // read it (only when no drawn picture is cached).
    struct TContactPhoto {
        qint64 ID = 0;
        bool HasPhoto = false;
        QRect Crop;
        std::function<QImage()> Load;
    };
    using TLookup = std::function<bool(const QString& Address, TContactPhoto& Photo)>;
    // Draws the mail model's sender icon of an address.
    using TIconPainter = std::function<void(QPainter& Canvas, const QRect& Rect, const QString& Address,
                                            const QString& Name, bool InitialsOnly)>;

    // Contacts of Main's database, on a clone made at the first look-up.
    explicit TSenderPictures(TDB* Main);
    // Another main connection (or none): the clone, the contacts and the
    // cache of the old one are dropped.
    void SetMain(TDB* Main);
    TDB* Main() const { return FMain; }
    ~TSenderPictures();
    TSenderPictures(const TSenderPictures&) = delete;
    TSenderPictures& operator=(const TSenderPictures&) = delete;

    // The contact of an address text, nullptr when none.
    TContact* ContactsWithText(const QString& Text);
    // The contact's photo as a circle; false (nothing drawn) when it has none.
    bool DrawContactAva(QPainter& Canvas, const QRect& Rect, TContact* Contact, bool NoCache);
    bool DrawContactAva(QPainter& Canvas, const QRect& Rect, const TContactPhoto& Photo, bool NoCache);
    void DrawMailIcon(QPainter& Canvas, const QRect& Rect, const QString& Address, const QString& Name);
    // A contact changed: the list reloads at the next look-up, the cache empties.
    void ContactsChanged();
    qsizetype CachedCount() const;

    // Tests and benchmarks: the look-up in place of the database's, the icon painter.
    TLookup Lookup;
    TIconPainter IconPainter;

private:
    bool FindPhoto(const QString& Address, TContactPhoto& Photo);
    TDB* FMain;
    std::unique_ptr<TDB> FDB;
    std::unique_ptr<TContactList> FContacts;
    std::unique_ptr<TFindTextCache> FFinder;
    bool FContactsChanged = true;
    class TAvaCache;
    std::unique_ptr<TAvaCache> FAvaCache;
};
