#include "ui/shell/SenderPictures.h"

#include "core/db/DB.h"
#include "core/items/Contact.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/FindExpression.h"
#include "core/utils/Picture.h"
#include "ui/shell/ShellState.h"

#include <QPainter>
#include <QPainterPath>

QImage ContactAvaImage(const QImage& Photo, const QRect& Crop, const QSize& Size) {
    if (Photo.isNull() || Size.width() <= 0 || Size.height() <= 0) return QImage();
    const int w = Photo.width(), h = Photo.height();
    QRect square(0, 0, w, h);
    if (w > h) {
        const int left = Crop.isEmpty() ? (w - h) / 2 : Crop.left();
        square = QRect(std::clamp(left, 0, w - h), 0, h, h);
    } else if (h > w) {
        const int top = Crop.isEmpty() ? (h - w) / 2 : Crop.top();
        square = QRect(0, std::clamp(top, 0, h - w), w, w);
    }
    const QImage cut = Photo.copy(square).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage result(Size, QImage::Format_ARGB32_Premultiplied);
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
    QString text = Caption.trimmed();
    if (text.endsWith(u',')) text.chop(1);
    return text.trimmed();
}

int AddressRuleField(int OriginFlags) { return (OriginFlags & 1) ? 0 : 1; }
bool AddressRuleApplyToOut(int OriginFlags) { return (OriginFlags & 2) != 0; }

TSenderPictures::TSenderPictures(TDB* Main) : FMain(Main) {}
TSenderPictures::~TSenderPictures() = default;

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
    FAvaCache.Clear();
}

TContact* TSenderPictures::ContactsWithText(const QString& Text) {
    if (!FMain) return nullptr;
    try {
        if (!FDB) {
            FDB = CloneDB(*FMain);
            FContacts = std::make_unique<TContactList>(*FDB);
            FContactsChanged = true;
        }
        bool reloaded = false;
        if (FContactsChanged) {
            FContacts->LoadAll();
            FContactsChanged = false;
            FAvaCache.Clear();
            reloaded = true;
        }
        bool made = false;
        if (!FFinder) {
            FFinder = std::make_unique<TFindTextCache>();
            made = true;
        }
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
    return DrawContactAva(Canvas, Rect, photo, NoCache || !Contact);
}

bool TSenderPictures::DrawContactAva(QPainter& Canvas, const QRect& Rect, const TContactPhoto& Photo, bool NoCache) {
    if (Rect.width() <= 0 || Rect.height() <= 0) return Photo.HasPhoto;
    // The key's text is written into a buffer on the stack and looked up
    // without a copy: no allocation, formatting or call per character on
    // the cached path, which runs for every picture while a list scrolls.
    char16_t text[3 * 21];
    qsizetype length = 0;
    const auto appendNumber = [&text, &length](qint64 Value) {
        char16_t digits[20];
        int n = 0;
        const bool negative = Value < 0;
        quint64 v = negative ? quint64(-(Value + 1)) + 1 : quint64(Value);
        do {
            digits[n++] = char16_t(u'0' + v % 10);
            v /= 10;
        } while (v);
        if (negative) text[length++] = u'-';
        while (n) text[length++] = digits[--n];
    };
    appendNumber(Photo.ID);
    text[length++] = u'_';
    appendNumber(Rect.width());
    text[length++] = u'_';
    appendNumber(Rect.height());
    const QString key = QString::fromRawData(reinterpret_cast<const QChar*>(text), length);
    if (!NoCache && Photo.HasPhoto) {
        if (const QImage* cached = FAvaCache.Find(key)) {
            Canvas.drawImage(Rect.topLeft(), *cached);
            return true;
        }
    }
    if (!Photo.HasPhoto || !Photo.Load) return false;
    // An undecodable photo draws nothing but still counts as the contact's.
    const QImage image = ContactAvaImage(Photo.Load(), Photo.Crop, Rect.size());
    if (image.isNull()) return true;
    Canvas.drawImage(Rect.topLeft(), image);
    if (!NoCache) FAvaCache.Add(QString(key.constData(), key.size()), std::make_unique<QImage>(image));
    return true;
}

void TSenderPictures::DrawMailIcon(QPainter& Canvas, const QRect& Rect, const QString& Address, const QString& Name) {
    if (Rect.width() <= 0 || Rect.height() <= 0) return;
    const bool relay = IsRelayAddress(Address, Name);
    if (!relay) {
        TContactPhoto photo;
        if (FindPhoto(Address, photo) && photo.HasPhoto && DrawContactAva(Canvas, Rect, photo, false)) return;
    }
    if (IconPainter) IconPainter(Canvas, Rect, Address, Name, relay);
}
