/*
 * Loads a ZIP of SVG drawings on a worker thread and serves them by index as characters, names and
 * pictures. LoadEmoji starts the thread, ReadEmojiArchive checks and unpacks the entries, and a
 * queued call brings the list back to the application's thread, where EmojiLoadEnded sorts it,
 * builds the renderers and calls the registered callback. All state sits in one TEmojiStore that
 * the worker never touches. Until FLoaded is set, Count and Emoji answer from the built-in table.
 * Free stops the worker and empties the store, after which loading can start again.
 */
#include "ui/foundation/EmojiDialog.h"

#include "core/settings/Diagnostics.h"

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QRect>
#include <QSvgRenderer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>
#include <zip.h>

namespace {

// The archive's layout: the code points of entries 0001 to 0040.
constexpr char32_t EmojiTable[] = {
    0x1F600, 0x1F601, 0x1F602, 0x1F605, 0x1F606, 0x1F607, 0x1F609, 0x1F610, 0x1F611, 0x1F615,
    0x1F616, 0x1F618, 0x1F620, 0x1F622, 0x1F624, 0x1F626, 0x1F631, 0x1F632, 0x1F633, 0x1F634,
    0x1F636, 0x1F637, 0x1F641, 0x1F642, 0x1F973, 0x1F44F, 0x1F91D, 0x1F44D, 0x1F44E, 0x1F44C,
    0x1F4AA, 0x1F34E, 0x1F3B5, 0x1F3C6, 0x1F3C0, 0x1F47D, 0x1F9E1, 0x1F6AB, 0x1F4A1, 0x1F4AF,
};
constexpr int EmojiTableSize = int(std::size(EmojiTable));

// Move-only because of Picture, which stays null until EmojiLoadEnded fills it.
struct TEmojiItem {
    QString Name;
    QByteArray Data;
    std::unique_ptr<QSvgRenderer> Picture; // made on the user-interface thread
};
using TEmojiItems = std::vector<TEmojiItem>;

// Reads every entry of the archive in archive order; false on any fault
// (not a ZIP, a truncated entry, a name without "_", a drawing that is not
// SVG), with the reason.
bool ReadEmojiArchive(const QByteArray& Archive, TEmojiItems& Items, QString& Reason,
                      const std::atomic<bool>& Stop) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. It is not copied either, so Archive must outlive
    // the zip handle; the thread's FArchive does.
    zip_source_t* source = zip_source_buffer_create(Archive.constData(), zip_uint64_t(Archive.size()), 0, &error);
    if (!source) {
        Reason = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        return false;
    }
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!zip) {
        Reason = QString::fromUtf8(zip_error_strerror(&error));
        // A successful open hands the source to the zip handle; after a failed one it still
        // belongs to this function.
        zip_source_free(source);
        zip_error_fini(&error);
        return false;
    }
    zip_error_fini(&error);
    // Closes the archive without writing on every return below.
    const std::unique_ptr<zip_t, void (*)(zip_t*)> guard(zip, [](zip_t* z) { zip_discard(z); });
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // Checked once per entry, so Free waits for the entry in progress at most, not for the
        // whole archive.
        if (Stop) {
            Reason = QStringLiteral("stopped");
            return false;
        }
        zip_stat_t stat;
        // The size must be known and at most 4 MiB (4194304 bytes) before it is used for the
        // buffer below.
        if (zip_stat_index(zip, zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
            stat.size > 4 * 1024 * 1024) {
            Reason = QStringLiteral("entry %1 unreadable").arg(i);
            return false;
        }
        const QString file = QString::fromUtf8(stat.name);
        TEmojiItem item;
        // Cuts a four-character ending such as ".svg": "smile_1f600.svg" becomes "smile_1f600".
        item.Name = file.left(file.size() - 4);
        if (!item.Name.contains(QLatin1Char('_')) || TEmojiDialog::CodePointOfName(item.Name) == 0) {
            Reason = QStringLiteral("entry name %1").arg(file);
            return false;
        }
        item.Data.resize(qsizetype(stat.size));
        zip_file_t* entry = zip_fopen_index(zip, zip_uint64_t(i), 0);
        // An entry that cannot be opened counts as -1 bytes, which never equals the expected size
        // and so ends in the same failure as a short read.
        const zip_int64_t got = entry ? zip_fread(entry, item.Data.data(), stat.size) : -1;
        if (entry) zip_fclose(entry);
        if (got != zip_int64_t(stat.size)) {
            Reason = QStringLiteral("entry %1 truncated").arg(file);
            return false;
        }
        // This renderer only tests the data and is dropped at once; the one used for drawing is
        // made later in EmojiLoadEnded.
        if (!QSvgRenderer(item.Data).isValid()) {
            Reason = QStringLiteral("entry %1 is no drawing").arg(file);
            return false;
        }
        Items.push_back(std::move(item));
    }
    if (Items.empty()) {
        Reason = QStringLiteral("empty archive");
        return false;
    }
    return true;
}

class TEmojiLoadThread : public QThread {
public:
    TEmojiLoadThread(QByteArray Archive, std::function<void(std::shared_ptr<TEmojiItems>)> OnDone)
        : FArchive(std::move(Archive)), FOnDone(std::move(OnDone)) {}
    // Set by Free on another thread while run is reading, hence atomic.
    std::atomic<bool> FStop{false};

protected:
    void run() override {
        auto list = std::make_shared<TEmojiItems>();
        QString reason;
        // An exception leaving run would end the program, so it is turned into a failed load. The
        // partly filled list is dropped in either case of failure.
        try {
            if (!ReadEmojiArchive(FArchive, *list, reason, FStop)) list.reset();
        } catch (const std::exception& e) {
            reason = QString::fromUtf8(e.what());
            list.reset();
        }
        if (!list && !FStop) LogDiagnosticLine(QStringLiteral("Emoji"), QStringLiteral("Loading failed: ") + reason);
        // The receiver of the list gets a non-null pointer, which EmojiLoadEnded relies on when it
        // dereferences it. A requested stop is not logged as a failure.
        if (list) FOnDone(std::move(list));
    }

private:
    QByteArray FArchive;
    std::function<void(std::shared_ptr<TEmojiItems>)> FOnDone;
};

struct TEmojiStore {
    TEmojiItems FEmojiList;
    bool FLoading = false;
    bool FLoaded = false;
    // QPointer turns null when the receiver is destroyed; HasReceiver remembers that there was
    // one, which tells "gone" from "none given".
    QPointer<QObject> Receiver;
    bool HasReceiver = false;
    std::function<void()> FOnLoadResult;
    std::unique_ptr<TEmojiLoadThread> Thread;
    // Hand-overs of a thread that was stopped are dropped.
    int Generation = 0;
    QByteArray TestArchive;
    bool HasTestArchive = false;
    bool PostRoutine = false;
};

TEmojiStore& Store() {
    static TEmojiStore S;
    return S;
}

// The load ended (user-interface thread).
void EmojiLoadEnded(int Generation, std::shared_ptr<TEmojiItems> List) {
    TEmojiStore& s = Store();
    // Free raises the number, so a hand-over still queued from an earlier load no longer matches
    // and leaves the store alone.
    if (Generation != s.Generation) return;
    if (s.Thread) {
        // The hand-over is posted from inside run, so the thread may not have finished yet, and
        // destroying a running QThread is fatal.
        s.Thread->wait();
        s.Thread.reset();
    }
    s.FEmojiList = std::move(*List);
    // The sorted position is the index that Emoji, Name and DrawEmoji use once loaded. It need not
    // match the position in EmojiTable, so an index taken before loading may mean another emoji
    // afterwards.
    std::sort(s.FEmojiList.begin(), s.FEmojiList.end(),
              [](const TEmojiItem& A, const TEmojiItem& B) { return A.Name < B.Name; });
    // Every item gets its renderer before FLoaded is set, so DrawEmoji can use Picture without a
    // null check.
    for (TEmojiItem& item : s.FEmojiList) item.Picture = std::make_unique<QSvgRenderer>(item.Data);
    s.FLoaded = !s.FEmojiList.empty();
    s.FLoading = false;
    // A destroyed receiver silences the callback, but the list is loaded all the same.
    if (s.HasReceiver && !s.Receiver) return;
    if (s.FOnLoadResult) s.FOnLoadResult();
}

} // namespace

int TEmojiDialog::Count() {
    const TEmojiStore& s = Store();
    return s.FLoaded ? int(s.FEmojiList.size()) : EmojiTableSize;
}

QString TEmojiDialog::Emoji(int Index) {
    // Count follows the same FLoaded flag as the next line, so the limit fits whichever list is
    // read.
    if (Index < 0 || Index >= Count()) return QString();
    const char32_t code = Store().FLoaded ? CodePointOfName(Store().FEmojiList[size_t(Index)].Name) : EmojiTable[Index];
    return code ? QString::fromUcs4(&code, 1) : QString();
}

QString TEmojiDialog::Name(int Index) {
    const TEmojiStore& s = Store();
    return s.FLoaded && Index >= 0 && Index < int(s.FEmojiList.size()) ? s.FEmojiList[size_t(Index)].Name : QString();
}

// Reads the hex digits after the first "_": "smile_1F600" gives "1F600", padded to "01F600", hence
// 0x1F600. The result is 0 when there is no "_", when the rest is empty or not hex, as in
// "a_b_1F600", or when the value exceeds 0x10FFFF.
char32_t TEmojiDialog::CodePointOfName(const QString& Name) {
    const qsizetype at = Name.indexOf(QLatin1Char('_'));
    if (at < 0) return 0;
    QString digits = Name.mid(at + 1);
    if (digits.size() % 2 == 1) digits.prepend(QLatin1Char('0'));
    bool ok = false;
    const uint code = digits.toUInt(&ok, 16);
    return ok && code > 0 && code <= 0x10FFFF ? char32_t(code) : 0;
}

void TEmojiDialog::DrawEmoji(QPainter& Canvas, const QRect& Rect, int Index) {
    const TEmojiStore& s = Store();
    // Nothing is drawn before loading has finished, because the built-in table has characters but
    // no pictures.
    if (!s.FLoaded || Index < 0 || Index >= int(s.FEmojiList.size()) || Rect.isEmpty()) return;
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing);
    Canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    s.FEmojiList[size_t(Index)].Picture->render(&Canvas, QRectF(Rect));
    Canvas.restore();
}

// Only stores the callback, so a load that has already ended does not trigger it. With a null
// Receiver the callback runs without a lifetime check, and whatever it captures must stay valid.
void TEmojiDialog::SetOnLoaded(QObject* Receiver, std::function<void()> Callback) {
    TEmojiStore& s = Store();
    s.Receiver = Receiver;
    s.HasReceiver = Receiver != nullptr;
    s.FOnLoadResult = std::move(Callback);
}

void TEmojiDialog::LoadEmoji() {
    TEmojiStore& s = Store();
    // Repeated calls are harmless while a load is running or after it has succeeded.
    if (s.FLoaded || s.FLoading) return;
    s.FLoading = true;
    if (!s.PostRoutine) {
        // The thread must not outlive the program's objects.
        qAddPostRoutine([] { TEmojiDialog::Free(); });
        s.PostRoutine = true;
    }
    QByteArray archive = s.TestArchive;
    if (!s.HasTestArchive) {
        QFile file(QStringLiteral(":/emoji/EMOJI"));
        if (file.open(QIODevice::ReadOnly)) archive = file.readAll();
    }
    // Copied into the callback, so the hand-over carries the number valid at the start, not the
    // one at its arrival.
    const int generation = s.Generation;
    s.Thread = std::make_unique<TEmojiLoadThread>(std::move(archive), [generation](std::shared_ptr<TEmojiItems> List) {
        // Called on the worker thread; the queued call moves the work to the application's thread.
        // The list travels in a shared_ptr because its move-only items could not be copied along
        // with the lambdas.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [generation, List] { EmojiLoadEnded(generation, List); },
            Qt::QueuedConnection);
    });
    s.Thread->start();
}

bool TEmojiDialog::Loaded() {
    return Store().FLoaded;
}

bool TEmojiDialog::Loading() {
    return Store().FLoading;
}

void TEmojiDialog::Free() {
    TEmojiStore& s = Store();
    // Raised before waiting: a worker that finishes just now may still queue its list, say with
    // number 0, and EmojiLoadEnded then finds 1 and drops it.
    ++s.Generation;
    if (s.Thread) {
        s.Thread->FStop = true;
        s.Thread->wait();
        s.Thread.reset();
    }
    s.FEmojiList.clear();
    s.FLoaded = false;
    s.FLoading = false;
}

void TEmojiDialog::SetArchiveForTesting(const QByteArray& Archive) {
    // Frees first, so the next LoadEmoji really reads the new archive instead of returning early.
    // A null array switches back to the built-in resource, while an empty one that is not null
    // counts as a test archive.
    Free();
    TEmojiStore& s = Store();
    s.HasTestArchive = !Archive.isNull();
    s.TestArchive = Archive;
}
