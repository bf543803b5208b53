#pragma once
// Sender icons: one per e-mail address, a picture fetched in the background
// (the avatar service, else the web site of the address's domain) or, until
// one is found, a coloured circle with initials. The store owns its icons,
// keeps them in the per-user MailIconView and writes the changed ones when
// it is destroyed. Everything but the fetches runs on the user-interface
// thread; fetches run on the store's own pool, at most 10 at a time, and are
// tried at most once every 3 days per address.

#include "core/utils/DateTime.h"

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>

class QPainter;
class QRect;
class QThreadPool;
class QTimer;
class TDB;
class TMailIconList;

// The width of the stored address column: longer addresses stay in memory.
inline constexpr int MailIconEMailWidth = 200;

class TMailIcon {
public:
    explicit TMailIcon(TMailIconList& List);
    ~TMailIcon();
    TMailIcon(const TMailIcon&) = delete;
    TMailIcon& operator=(const TMailIcon&) = delete;

    qint32 idMailIcon() const { return FidMailIcon; }
    TDateTime LastChanged() const { return FLastChanged; }
    bool Modified() const { return FModified; }
    const QString& EMail() const { return FEMail; }
    const QString& Source() const { return FSource; }
    QRgb Color() const { return FColor; }
    const QImage& Icon() const { return FIcon; }
    bool ToTryToFetch() const { return FToTryToFetch; }
    bool Fetching() const { return FFetching; }

    // At most two upper-cased characters: the first letter or digit of the
    // first word of Source and the first character of the first later word
    // that begins with a letter or digit.
    QString Initials() const;
    // Draws into Rect; NoImage: always the initials circle. Asks for a
    // fetch when the last try is more than 3 days old.
    void DrawIcon(QPainter& Canvas, const QRect& Rect, bool NoImage);
    // A fetch attempt that found nothing: not tried again for 3 days.
    void MarkTried();
    // Takes a fetched picture; false (the icon marked tried) when the bytes
    // are not a usable picture.
    bool ApplyPicture(const QByteArray& Data);

private:
    friend class TMailIconList;
    TMailIconList* FList;
    qint32 FidMailIcon = 0;
    TDateTime FLastChanged;
    bool FModified = true;
    QImage FIcon;
    QString FEMail;
    QString FSource;
    QRgb FColor = 0;
    bool FFetching = false;
    bool FToTryToFetch = false;
    std::map<QString, QPixmap> FCache;
};

// What a fetch needs to know besides the address.
struct TMailIconFetchSettings {
    // "host" or "host:port" of the avatar service.
    QString AvatarHost;
    // Free mail domains that have no company site.
    QStringList NoSiteDomains;
};

// The [MailIcons] AvatarHost and NoSiteDomains settings with their defaults.
TMailIconFetchSettings MailIconSettings();

class TMailIconList : public QObject {
public:
    // Loads every stored icon of the user. The connection must outlive the
    // store (the program gives it a connection of its own).
    explicit TMailIconList(TDB& DB, QObject* Parent = nullptr);
    // Stops the fetches and waits for them, then stores every modified icon
    // in one write transaction.
    ~TMailIconList() override;

    TDB& DB() const { return *FDB; }
    qsizetype Count() const { return qsizetype(FItems.size()); }
    // In address order.
    TMailIcon* Get(qsizetype Index) const;
    // The icon of the address (made when missing); its Source becomes the
    // words of Name (else of the address).
    TMailIcon* FindIcon(const QString& EMail, const QString& Name);
    // Without making one.
    TMailIcon* Peek(const QString& EMail) const;

    // Fires on the user-interface thread after a fetched picture was taken.
    std::function<void(TMailIcon& Icon)> OnIconLoaded;
    TMailIconFetchSettings Settings;

    // The fetches running and waiting.
    int RunningFetches() const { return FRunning; }
    qsizetype PendingFetches() const { return qsizetype(FPending.size()); }
    // The timer's step, also called by tests.
    void Tick();
    // A fetch ended (user-interface thread): its bytes, empty for none.
    void FetchDone(const QString& EMail, const QByteArray& Data);

    // The address test of the fetch: true when the site's icon is wanted
    // rather than a personal picture.
    static bool IsServiceAddress(const QString& EMail);
    static constexpr int MaxFetches = 10;

private:
    friend class TMailIcon;
    void Enqueue(TMailIcon& Icon);
    void Store();

    TDB* FDB;
    std::map<QString, std::unique_ptr<TMailIcon>> FItems;
    std::deque<QString> FPending;
    QTimer* FTimer;
    std::unique_ptr<QThreadPool> FPool;
    std::shared_ptr<std::atomic<bool>> FStop;
    int FRunning = 0;
};

// The program's store: made on first use on a clone of the main connection,
// freed with it when the main window stops its threads.
TMailIconList* ProgramMailIcons();
void FreeProgramMailIcons();
// The shell's sender-icon painter.
void DrawProgramSenderIcon(QPainter& Canvas, const QRect& Rect, const QString& Address, const QString& Name,
                           bool InitialsOnly);
// Told when a fetched picture arrived (the main window repaints the senders).
void SetProgramMailIconLoaded(std::function<void()> Loaded);
// Registers the freeing with the program's database events.
void RegisterProgramMailIcons();
