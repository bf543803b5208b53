/*
 * Turns a contact's photo into a round picture on a canvas, and leaves the rest to the icon
 * painter. DrawMailIcon asks FindPhoto for the contact behind an address and gets a description of
 * the photo with a deferred Load. DrawContactAva tries the picture cache first and calls Load only
 * on a miss, then ContactAvaImage crops and scales. A change of contacts empties the cache at
 * once, while the contact list itself is reloaded by the next ContactsWithText.
 */
#include "ui/shell/SenderPictures.h"

#include "core/db/DB.h"
#include "core/items/Contact.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/FindExpression.h"
#include "core/utils/Picture.h"
#include "ui/shell/ShellState.h"

#include <QHashFunctions>
#include <QPainter>
#include <QPainterPath>
#include <deque>
#include <unordered_map>

QImage ContactAvaImage(const QImage& Photo, const QRect& Crop, const QSize& Size) {
    if (Photo.isNull() || Size.width() <= 0 || Size.height() <= 0) return QImage();
    const int w = Photo.width(), h = Photo.height();
    QRect square(0, 0, w, h);
    // A 300 x 200 photo without a crop starts at (300 - 200) / 2 = 50; a crop starting at 150 is
    // clamped to 100, so the square stays inside the image. A photo that is already square skips
    // both branches and its crop is ignored.
    if (w > h) {
        const int left = Crop.isEmpty() ? (w - h) / 2 : Crop.left();
        square = QRect(std::clamp(left, 0, w - h), 0, h, h);
    } else if (h > w) {
        const int top = Crop.isEmpty() ? (h - w) / 2 : Crop.top();
        square = QRect(0, std::clamp(top, 0, h - w), w, w);
    }
    const QImage cut = Photo.copy(square).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage result(Size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, and the corners outside the circle are never painted,
    // so they must be cleared first.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, Size.width(), Size.height()));
    painter.setClipPath(circle);
    painter.drawImage(QRectF(0, 0, Size.width(), Size.height()), cut);
    painter.end();
    return result;
}

bool IsRelayAddress(const QString& Address, const QString& DisplayName) {
    return Address.startsWith(QStringLiteral("info@"), Qt::CaseInsensitive) &&
           DisplayName.toLower().contains(QStringLiteral("via info"));
}

QString AddressCommandText(const QString& Caption) {
    // The second trim catches a blank that stood before the comma: "Ann , " becomes "Ann ,", then
    // "Ann ", then "Ann". Of two trailing commas one stays.
    QString text = Caption.trimmed();
    if (text.endsWith(u',')) text.chop(1);
    return text.trimmed();
}

// The two bits are read independently: flags 3 give field 0 and also apply the rule to outgoing
// messages.
int AddressRuleField(int OriginFlags) { return (OriginFlags & 1) ? 0 : 1; }
bool AddressRuleApplyToOut(int OriginFlags) { return (OriginFlags & 2) != 0; }

// The drawn pictures by contact and size, at most Limit of them; the oldest
// added goes first when the cache is full. The key is three numbers, hashed:
// the look-up runs for every picture while a list scrolls.
class TSenderPictures::TAvaCache {
public:
    // One contact drawn at 32 x 32 and at 48 x 48 takes two entries.
    struct TKey {
        qint64 ID;
        int Width;
        int Height;
        bool operator==(const TKey&) const = default;
    };

    explicit TAvaCache(qsizetype Limit) : FLimit(Limit) {}

    // The pointer goes into the map and holds until its entry is evicted or the cache is cleared,
    // so use it before the next Add. A hit does not renew the entry's age.
    const QImage* Find(const TKey& Key) const {
        const auto it = FItems.find(Key);
        return it == FItems.end() ? nullptr : &it->second;
    }
    // A key already stored gets the new picture and keeps its age.
    void Add(const TKey& Key, const QImage& Image) {
        if (const auto it = FItems.find(Key); it != FItems.end()) {
            it->second = Image;
            return;
        }
        // FItems and FOrder hold the same keys, so both drop the oldest together. With a limit of
        // 500, the 501st new key pushes out the first.
        while (qsizetype(FItems.size()) >= FLimit && !FOrder.empty()) {
            FItems.erase(FOrder.front());
            FOrder.pop_front();
        }
        FItems.emplace(Key, Image);
        FOrder.push_back(Key);
    }
    void Clear() {
        FItems.clear();
        FOrder.clear();
    }
    qsizetype Count() const { return qsizetype(FItems.size()); }

private:
    struct THash {
        size_t operator()(const TKey& Key) const noexcept { return qHashMulti(0, Key.ID, Key.Width, Key.Height); }
    };
    std::unordered_map<TKey, QImage, THash> FItems;
    std::deque<TKey> FOrder; // oldest first
    qsizetype FLimit;
};

TSenderPictures::TSenderPictures(TDB* Main) : FMain(Main), FAvaCache(std::make_unique<TAvaCache>(500)) {}
// Defined here because the header only forward-declares the types its unique_ptrs delete. Members
// go in reverse order of declaration, so the contacts are freed before the clone they refer to.
TSenderPictures::~TSenderPictures() = default;

qsizetype TSenderPictures::CachedCount() const {
    return FAvaCache->Count();
}

void TSenderPictures::SetMain(TDB* Main) {
    if (Main == FMain) return;
    // The contacts refer to the clone: they go first.
    FFinder.reset();
    FContacts.reset();
    FDB.reset();
    FMain = Main;
    ContactsChanged();
}

void TSenderPictures::ContactsChanged() {
    FContactsChanged = true;
    FAvaCache->Clear();
}

TContact* TSenderPictures::ContactsWithText(const QString& Text) {
    if (!FMain) return nullptr;
    try {
        if (!FDB) {
            FDB = CloneDB(*FMain);
            FContacts = std::make_unique<TContactList>(*FDB);
            FContactsChanged = true;
        }
        // The flag is cleared only after LoadAll succeeds, so a load that throws is tried again at
        // the next look-up. The cache is emptied once more because pictures may have been drawn
        // between the change and this reload.
        bool reloaded = false;
        if (FContactsChanged) {
            FContacts->LoadAll();
            FContactsChanged = false;
            FAvaCache->Clear();
            reloaded = true;
        }
        bool made = false;
        if (!FFinder) {
            FFinder = std::make_unique<TFindTextCache>();
            made = true;
        }
        // The finder answers with a position that is used directly as an index into FContacts, so
        // its texts must be rebuilt whenever the list is reloaded or its count differs.
        if (made || reloaded || FFinder->Count() != FContacts->Count()) FFinder->Load(FContacts->FindTexts());
        const int index = FFinder->Find(Text);
        return index >= 0 && index < FContacts->Count() ? FContacts->Get(index) : nullptr;
    } catch (const std::exception& e) {
        ShellLog(QStringLiteral("sender contacts not loaded: %1").arg(QString::fromUtf8(e.what())));
        return nullptr;
    }
}

bool TSenderPictures::FindPhoto(const QString& Address, TContactPhoto& Photo) {
    if (Lookup) return Lookup(Address, Photo);
    TContact* contact = ContactsWithText(Address);
    if (!contact) return false;
    Photo.ID = contact->idItem();
    Photo.HasPhoto = contact->HasPicture();
    Photo.Crop = contact->ImageCropRect();
    // Load keeps a bare pointer to the contact, so call it before the contact list is reloaded or
    // dropped. A read that throws a standard exception becomes a null image.
    Photo.Load = [contact] {
        try {
            TPicture* picture = contact->GetPicture();
            return picture && picture->HasGraphic() ? picture->Image() : QImage();
        } catch (const std::exception&) {
            return QImage();
        }
    };
    return true;
}

bool TSenderPictures::DrawContactAva(QPainter& Canvas, const QRect& Rect, TContact* Contact, bool NoCache) {
    TContactPhoto photo;
    if (Contact) {
        photo.ID = Contact->idItem();
        photo.HasPhoto = Contact->HasPicture();
        photo.Crop = Contact->ImageCropRect();
        photo.Load = [Contact] {
            try {
                TPicture* picture = Contact->GetPicture();
                return picture && picture->HasGraphic() ? picture->Image() : QImage();
            } catch (const std::exception&) {
                return QImage();
            }
        };
    }
    // Without a contact the ID stays 0 and HasPhoto false, so nothing is drawn and the cache is
    // left alone.
    return DrawContactAva(Canvas, Rect, photo, NoCache || !Contact);
}

// The result tells whether the contact has a photo to show, not whether pixels were drawn: an
// empty rectangle simply returns HasPhoto. NoCache bypasses the cache both for reading and for
// storing.
bool TSenderPictures::DrawContactAva(QPainter& Canvas, const QRect& Rect, const TContactPhoto& Photo, bool NoCache) {
    if (Rect.width() <= 0 || Rect.height() <= 0) return Photo.HasPhoto;
    const TAvaCache::TKey key{Photo.ID, Rect.width(), Rect.height()};
    if (!NoCache && Photo.HasPhoto) {
        if (const QImage* cached = FAvaCache->Find(key)) {
            Canvas.drawImage(Rect.topLeft(), *cached);
            return true;
        }
    }
    if (!Photo.HasPhoto || !Photo.Load) return false;
    // An undecodable photo draws nothing but still counts as the contact's.
    const QImage image = ContactAvaImage(Photo.Load(), Photo.Crop, Rect.size());
    // The failure is not cached, so the next draw calls Load again.
    if (image.isNull()) return true;
    Canvas.drawImage(Rect.topLeft(), image);
    if (!NoCache) FAvaCache->Add(key, image);
    return true;
}

void TSenderPictures::DrawMailIcon(QPainter& Canvas, const QRect& Rect, const QString& Address, const QString& Name) {
    if (Rect.width() <= 0 || Rect.height() <= 0) return;
    // A relay skips the contact look-up altogether, and the same flag tells the icon painter to
    // use initials only.
    const bool relay = IsRelayAddress(Address, Name);
    if (!relay) {
        TContactPhoto photo;
        if (FindPhoto(Address, photo) && photo.HasPhoto && DrawContactAva(Canvas, Rect, photo, false)) return;
    }
    if (IconPainter) IconPainter(Canvas, Rect, Address, Name, relay);
}
