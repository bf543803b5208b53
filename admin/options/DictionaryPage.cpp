/*
 * Installs and removes spell-checking dictionaries from the options dialog and builds the spelling
 * page around them. An in-memory table drives it: FillAvailDicts derives each row's state from the
 * installed list, ticking a row moves the state, and the button's handler carries out the pending
 * states, removals first. A download runs on a worker thread while the dialog's thread keeps
 * serving events; the archive is then unpacked from memory, and the dictionary counts as installed
 * once both its .aff and .dic files exist. Table access moves one shared record position, so a row
 * has to be selected again before each field is read or written. Removed files stay on disk,
 * listed in DeleteOnStartup, and ticking the same dictionary again takes them off that list.
 */
#include "admin/options/DictionaryPage.h"

#include "admin/options/OptionsDlg.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/LangText.h"
#include "core/utils/LanguageNames.h"
#include "core/utils/Status.h"
#include "core/utils/TextDB.h"
#include "core/utils/UserPrompts.h"
#include "core/web/HTTPClient.h"
#include "core/web/InetUtils.h"
#include "modules/editor/spelling/VexaHunSpell.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/WindowUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QStyledItemDelegate>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <limits>
#include <sys/stat.h>
#include <thread>
#include <zip.h>

namespace {

// The one watch shared by the setter and the unpacking loop. It starts empty, and calling an empty
// std::function throws, so the loop tests it before each call.
std::function<void(const QString&, qint64)>& ExtractWatch() {
    static std::function<void(const QString&, qint64)> watch;
    return watch;
}

void DictLog(const QString& Text) {
    LogDiagnosticLine(QStringLiteral("Dictionaries"), Text);
}

// An entry name that stays below the folder it is unpacked into: relative,
// without ".." steps or drive letters.
bool SafeEntryName(const QString& Name) {
    // An entry without a readable name arrives here as an empty text and is refused too.
    // Backslashes are refused because only "/" is treated as a separator below.
    if (Name.isEmpty() || Name.startsWith(u'/') || Name.contains(u'\\') || Name.contains(QChar(0))) return false;
    // "C:x" fails here; so does "a:b", since only the second character is looked at.
    if (Name.size() >= 2 && Name[1] == u':') return false;
    // Whole steps are compared, not substrings: "a/../b" is refused while "a..b/c" passes.
    for (const QString& part : Name.split(u'/'))
        if (part == QLatin1String("..")) return false;
    return true;
}

// The kind of an entry by its Unix mode, when the archive recorded one.
enum class TEntryKind { File, Folder, Refused };
// The recorded mode comes first and the name is only the fallback. Refused is possible solely for
// an entry whose Unix mode names a type other than folder or plain file.
TEntryKind EntryKind(zip_t* Zip, zip_uint64_t Index, const QString& Name) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(Zip, Index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
        // The Unix mode sits in the upper 16 bits: 0x81A40000 gives 0x81A4, octal 100644, a plain
        // file.
        const mode_t mode = mode_t(attributes >> 16);
        // A mode holding permissions but no type bits says nothing about the kind, so the name
        // decides then.
        if ((mode & S_IFMT) != 0) {
            if (S_ISDIR(mode)) return TEntryKind::Folder;
            if (!S_ISREG(mode)) return TEntryKind::Refused; // links, devices, pipes
        }
    }
    return Name.endsWith(u'/') ? TEntryKind::Folder : TEntryKind::File;
}

// The state words drawn at 60 % of the row, after a line in the frame colour.
class TAvailDictsDelegate : public QStyledItemDelegate {
public:
    TAvailDictsDelegate(TDictionaryPage& Page, QObject* Parent) : QStyledItemDelegate(Parent), FPage(Page) {}

    // Draws the row in two parts: the base class paints check box and name in a narrowed
    // rectangle, then the right part is filled and the state word drawn over it. The word is
    // looked up at paint time, so it isn't part of the item's data.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QStyleOptionViewItem option = Option;
        initStyleOption(&option, Index);
        // With a row starting at 0 and 200 wide, split is 120: the line stands at 115, the name
        // part ends at 113 and the word starts at 120.
        const int split = Option.rect.left() + Option.rect.width() * 60 / 100;
        // The text part ends before the line.
        QStyleOptionViewItem left = option;
        left.rect.setRight(split - 5 - 2);
        QStyledItemDelegate::paint(Painter, left, Index);
        Painter->save();
        // The width runs from split - 5 up to and including the row's right edge, which is why 6
        // is added.
        Painter->fillRect(QRect(split - 5, Option.rect.top(), Option.rect.right() - split + 6, Option.rect.height()),
                          (Option.state & QStyle::State_Selected) ? Option.palette.highlight() : Option.palette.base());
        Painter->setPen(Option.palette.color(QPalette::Mid));
        Painter->drawLine(split - 5, Option.rect.top(), split - 5, Option.rect.bottom());
        // The state number picks the word from text 738, so the order of its words must follow
        // TDictRowState. RowState moves the table's record position, so a repaint during event
        // processing can change the current record.
        const QString word = GetLangStrItem(738, FPage.RowState(Index.data(Qt::UserRole).toInt()));
        Painter->setPen(Option.palette.color((Option.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                      : QPalette::Text));
        Painter->drawText(QRect(split, Option.rect.top(), Option.rect.right() - split - 2, Option.rect.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, word);
        Painter->restore();
    }

private:
    TDictionaryPage& FPage;
};

// The running download, shared by the worker and the waiting thread.
struct TDictDownload {
    THTTPClient Client;
    // Written by the progress callback on the worker and read by the waiting thread, hence atomic,
    // like Total.
    std::atomic<qint64> Received{0};
    std::atomic<qint64> Total{0};
    // Set after Result, as the worker's last step; the waiting loop ends on it.
    std::atomic<bool> Done{false};
    // Not atomic: the worker writes it before Done, and Download reads it only after joining the
    // worker.
    THTTPError Result = THTTPError::Ok;
};

} // namespace

// Passing an empty function switches the watch off again.
void SetDictionaryExtractWatchForTesting(std::function<void(const QString& Path, qint64 Bytes)> Watch) {
    ExtractWatch() = std::move(Watch);
}

// Walks the entries in archive order and passes each through three gates: its name, its kind and
// its final path. An entry that fails is logged and skipped while the loop goes on, so true means
// only that the archive could be opened. The caller has to check Written or the disk for what it
// needs.
bool ExtractDictionaryArchive(const QByteArray& Archive, const QString& Target, const QString& DictFolder,
                              QStringList& Written, QString& Error) {
    zip_error_t zerror;
    zip_error_init(&zerror);
    // The 0 leaves the buffer with the caller: libzip reads straight from Archive, which must stay
    // unchanged until zip_close.
    zip_source_t* source = zip_source_buffer_create(Archive.constData(), zip_uint64_t(Archive.size()), 0, &zerror);
    zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zerror) : nullptr;
    if (!zip) {
        Error = QString::fromUtf8(zip_error_strerror(&zerror));
        // A successful zip_open_from_source takes the source over; after a failed one it still
        // belongs to this function and must be freed here.
        if (source) zip_source_free(source);
        zip_error_fini(&zerror);
        return false;
    }
    zip_error_fini(&zerror);
    // Both folders are made absolute and cleaned, so that the text comparison with an entry's
    // cleaned path below is meaningful.
    const QString root = QDir::cleanPath(QDir(Target).absolutePath());
    const QString inside = QDir::cleanPath(QDir(DictFolder).absolutePath());
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // libzip returns the name as UTF-8 whatever encoding it guessed, which is why fromUtf8
        // fits.
        const char* raw = zip_get_name(zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        if (!SafeEntryName(name)) {
            DictLog(QStringLiteral("archive entry refused (outside the folder): %1").arg(name));
            continue;
        }
        const TEntryKind kind = EntryKind(zip, zip_uint64_t(i), name);
        if (kind == TEntryKind::Refused) {
            DictLog(QStringLiteral("archive entry refused (no plain file): %1").arg(name));
            continue;
        }
        const QString path = QDir::cleanPath(root + u'/' + name);
        // The added "/" keeps sibling folders out: with "/x/dict" as the folder, "/x/dict/de.aff"
        // matches but "/x/dict2/de.aff" doesn't.
        const bool within = path == inside || path.startsWith(inside + u'/');
        if (!within) {
            DictLog(QStringLiteral("archive entry refused (outside the dictionary folder): %1").arg(name));
            continue;
        }
        if (kind == TEntryKind::Folder) {
            QDir().mkpath(path);
            continue;
        }
        // An archive may list a file without listing its folder, so the folder is made here as
        // well.
        QDir().mkpath(QFileInfo(path).absolutePath());
        zip_file_t* entry = zip_fopen_index(zip, zip_uint64_t(i), 0);
        if (!entry) {
            DictLog(QStringLiteral("archive entry skipped (unreadable): %1").arg(name));
            continue;
        }
        // A temporary file beside the target, renamed when complete.
        QSaveFile out(path);
        bool ok = out.open(QIODevice::WriteOnly);
        qint64 total = 0;
        QByteArray buffer(64 * 1024, Qt::Uninitialized);
        // zip_fread answers the bytes read, 0 at the end and a negative value on error. A short
        // write counts as an error too; either way ok turns false and the file isn't committed.
        while (ok) {
            const zip_int64_t n = zip_fread(entry, buffer.data(), zip_uint64_t(buffer.size()));
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0) break;
            if (out.write(buffer.constData(), n) != n) {
                ok = false;
                break;
            }
            total += n;
            // Pushes the buffered bytes into the temporary file before the watch is told of them.
            out.flush();
            if (ExtractWatch()) ExtractWatch()(path, total);
        }
        zip_fclose(entry);
        // commit() does the renaming, and can itself fail; only a path that got through it enters
        // Written.
        if (ok && out.commit()) {
            Written << path;
        } else {
            out.cancelWriting();
            DictLog(QStringLiteral("archive entry skipped (not written): %1").arg(name));
        }
    }
    zip_close(zip);
    return true;
}

// ---- The page ------------------------------------------------------------------

void BuildSpellingPage(TOptionsDialog& Dialog, TOptionsPage& Page) {
    // One bit of the module mask per box.
    const std::pair<const char*, std::pair<int, int>> spellBits[] = {
        {"SpChContCB", {124, 1}},   {"SpChNotesCB", {123, 4}}, {"SpChTasksCB", {121, 8}},
        {"SpChToDosCB", {122, 16}}, {"SpChMailsCB", {127, 128}}, {"SpChPassCB", {128, 1024}}};
    // Each box owns one bit of SpellCheckModules. With the mask at 12, the boxes for 4 and 8 are
    // ticked; unticking the one for 8 stores 12 & ~8 = 4. The mask is read afresh in every store
    // step, so the boxes don't overwrite each other's bits or the bits without a box.
    for (const auto& [name, bit] : spellBits) {
        QCheckBox* box = Page.AddCheck(QString::fromLatin1(name), bit.first);
        const int value = bit.second;
        Page.OnFill([box, value] { box->setChecked(Settings::Options::SpellCheckModules & value); });
        Page.OnStore([box, value] {
            const int bits = Settings::Options::SpellCheckModules;
            Settings::Options::SpellCheckModules = box->isChecked() ? bits | value : bits & ~value;
        });
    }
    QCheckBox* capitalize = Page.AddCheck(QStringLiteral("CapitalizeFirstCB"), 1490);
    Page.OnFill([capitalize] { capitalize->setChecked(Settings::Options::CapitalizeFirstLetter); });
    Page.OnStore([capitalize] { Settings::Options::CapitalizeFirstLetter = capitalize->isChecked(); });
    // One checkable item per dictionary, its language as the item's data.
    auto* dictionaries = new QListWidget(&Page);
    dictionaries->setObjectName(QStringLiteral("DictionariesLB"));
    Page.AddRow(dictionaries);
    QObject::connect(dictionaries, &QListWidget::itemChanged, &Dialog, [&Dialog] { Dialog.UpdateButtons(); });
    auto* available = new QListWidget(&Page);
    available->setObjectName(QStringLiteral("AvailDictsLB"));
    Page.AddRow(available);
    auto* download = new QPushButton(&Page);
    download->setObjectName(QStringLiteral("DictDownloadBtn"));
    SetTag(download, -2622);
    Page.AddRow(download);
    // The constructor makes the dialog the owner, so the pointer needn't be kept; DictionaryPage
    // finds the object again by its name.
    auto* page = new TDictionaryPage(Dialog, dictionaries, available, download);
    // The hook captures nothing and looks the page up in the dialog it is given, so it holds no
    // pointer to a particular page.
    OptionsPageHooks().FillDictionaries = [](TOptionsDialog& D) {
        if (TDictionaryPage* p = DictionaryPage(D)) p->FillDictionaries();
    };
    Q_UNUSED(page);
}

// Searches only the dialog's direct children, for the object name given in the constructor; the
// two texts must stay equal.
TDictionaryPage* DictionaryPage(const TOptionsDialog& Dialog) {
    return Dialog.findChild<TDictionaryPage*>(QStringLiteral("DictionaryPage"), Qt::FindDirectChildrenOnly);
}

TDictionaryPage::TDictionaryPage(TOptionsDialog& Dialog, QListWidget* Dictionaries, QListWidget* Available,
                                 QPushButton* DownloadBtn)
    : QObject(&Dialog), DictionariesLB(Dictionaries), AvailDictsLB(Available), DictDownloadBtn(DownloadBtn),
      FDialog(Dialog) {
    setObjectName(QStringLiteral("DictionaryPage"));
    // The delegate belongs to the list but refers to this page, whose table it reads while
    // painting.
    AvailDictsLB->setItemDelegate(new TAvailDictsDelegate(*this, AvailDictsLB));
    // itemChanged also fires for changes made by code, so FillAvailDicts blocks the list's signals
    // while it fills.
    connect(AvailDictsLB, &QListWidget::itemChanged, this, [this] { AvailDictsLBClickCheck(); });
    connect(DictDownloadBtn, &QPushButton::clicked, this, [this] { DictDownloadBtnClick(); });
}

// Defined here because the unique_ptr member needs the complete TTextDB, which the header only
// declares.
TDictionaryPage::~TDictionaryPage() = default;

TTextDB& TDictionaryPage::DictionaryTable() {
    if (!FAvListDB) {
        FAvListDB = std::make_unique<TTextDB>();
        FAvListDB->LoadFromResource(QStringLiteral(":/options/DictionaryTable.txt"), false);
    }
    return *FAvListDB;
}

// Moves the table to Row and leaves it there. Row isn't checked, unlike in RowState, so callers
// pass rows known to exist.
QString TDictionaryPage::RowField(int Row, int Field) {
    TTextDB& table = DictionaryTable();
    table.SetRecordNumber(Row);
    return table.GetField(Field)->AsString();
}

int TDictionaryPage::RowState(int Row) {
    TTextDB& table = DictionaryTable();
    // A row outside the table reads as not installed, and the record position stays as it was.
    if (Row < 0 || Row >= table.RecordCount()) return drsNotInstalled;
    table.SetRecordNumber(Row);
    return table.GetField(3)->AsInteger();
}

void TDictionaryPage::SetRowState(int Row, int State) {
    TTextDB& table = DictionaryTable();
    table.SetRecordNumber(Row);
    table.GetField(3)->SetAsInteger(State);
}

// Trailing slashes of the configured base are dropped so that exactly one precedes "dict". The
// name "a b" becomes "/dict/a%20b.zip" after the base.
QString TDictionaryPage::ArchiveURL(const QString& ArchiveName) {
    QString base = Settings::WebServices::Dictionaries.Get();
    while (base.endsWith(u'/')) base.chop(1);
    return base + QStringLiteral("/dict/") + QString::fromLatin1(QUrl::toPercentEncoding(ArchiveName)) +
           QStringLiteral(".zip");
}

// Lists what the spell checker holds, then calls FillAvailDicts, which reads this very list; the
// order can't be swapped.
void TDictionaryPage::FillDictionaries() {
    TTextDB& table = DictionaryTable();
    const QSignalBlocker blocker(DictionariesLB);
    DictionariesLB->clear();
    TDictionaries& dictionaries = GetSpell().Dictionaries();
    const QStringList offList = DecodeCommaText(Settings::Options::SpellNotActiveDict.Get());
    for (int i = 0; i < dictionaries.Count(); ++i) {
        TDictionary* dictionary = dictionaries.Get(i);
        const QString language = dictionary->Language();
        // The dictionary's name is looked up in field 1 to get the shown code in field 0. One that
        // isn't in the table is shown by its own language text.
        const int row = table.FindRecord(1, language);
        const QString code = row >= 0 ? RowField(row, 0) : language;
        auto* item = new QListWidgetItem(LanguageCodeToName(code), DictionariesLB);
        item->setData(Qt::UserRole, language);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Before the first check the off-list says which are switched off.
        const bool off = dictionaries.Active() ? dictionary->FSwitchedOff : offList.contains(language, Qt::CaseInsensitive);
        item->setCheckState(off ? Qt::Unchecked : Qt::Checked);
    }
    FillAvailDicts();
}

// Rebuilds the rows from DictionariesLB. Pending removals and downloads are forgotten, because
// every state is first reset and only the installed ones are set again.
void TDictionaryPage::FillAvailDicts() {
    TTextDB& table = DictionaryTable();
    const QSignalBlocker blocker(AvailDictsLB);
    AvailDictsLB->clear();
    for (int row = 0; row < table.RecordCount(); ++row) SetRowState(row, drsNotInstalled);
    for (int i = 0; i < DictionariesLB->count(); ++i) {
        const int row = table.FindRecord(1, DictionariesLB->item(i)->data(Qt::UserRole).toString());
        if (row >= 0) SetRowState(row, drsInstalled);
    }
    for (int row = 0; row < table.RecordCount(); ++row) {
        auto* item = new QListWidgetItem(LanguageCodeToName(RowField(row, 0)), AvailDictsLB);
        // The table row travels with the item, so the handlers need not assume that list position
        // and row agree.
        item->setData(Qt::UserRole, row);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(RowState(row) == drsInstalled ? Qt::Checked : Qt::Unchecked);
    }
    // After a refill the states are only installed or not installed, so there is nothing to carry
    // out.
    DictDownloadBtn->setEnabled(false);
}

// Runs over all rows whichever one changed. A tick moves 0 to 3 and 2 to 1, its removal 1 to 2 and
// 3 to 0; a state that already fits its tick stays. Unticking an installed row gives 2, and
// ticking it again returns to 1 with nothing pending.
void TDictionaryPage::AvailDictsLBClickCheck() {
    DictDownloadBtn->setEnabled(false);
    bool pending = false;
    for (int i = 0; i < AvailDictsLB->count(); ++i) {
        QListWidgetItem* item = AvailDictsLB->item(i);
        const int row = item->data(Qt::UserRole).toInt();
        const bool ticked = item->checkState() == Qt::Checked;
        int state = RowState(row);
        if (ticked && state == drsNotInstalled) state = drsDownload;
        else if (ticked && state == drsRemove) state = drsInstalled;
        else if (!ticked && state == drsInstalled) state = drsRemove;
        else if (!ticked && state == drsDownload) state = drsNotInstalled;
        SetRowState(row, state);
        pending = pending || state == drsRemove || state == drsDownload;
    }
    DictDownloadBtn->setEnabled(pending);
    // The state word is drawn by the delegate and isn't item data, so changing the state alone
    // repaints nothing.
    AvailDictsLB->viewport()->update();
}

void TDictionaryPage::HTTPWorkBegin(qint64 WorkCountMax) {
    // The status display counts in int, so larger sizes are cut to the largest 32-bit value.
    FWorkMax = qint32(std::min<qint64>(WorkCountMax, std::numeric_limits<qint32>::max()));
    SetStatusPos(0, FWorkMax);
}

void TDictionaryPage::HTTPWork(qint64 WorkCount) {
    SetStatusPos(int(std::min<qint64>(WorkCount, std::numeric_limits<qint32>::max())), FWorkMax);
}

// Polls the worker's atomics from the calling thread and does the status display there. Events are
// served meanwhile, so other handlers of the dialog can run before this returns. Data is set only
// on success.
bool TDictionaryPage::Download(const QString& ArchiveName, QByteArray& Data, QString& Error) {
    auto job = std::make_shared<TDictDownload>();
    SetupHTTPClient(job->Client);
    job->Client.HandleRedirects = true;
    job->Client.MaxBodySize = MaxDictionaryArchiveSize;
    job->Client.ConnectTimeoutMs = 15000;
    job->Client.ReadTimeoutMs = 30000;
    // Captures a plain pointer: the callback lives inside the client, which lives inside the job,
    // and a shared pointer here would make the job own itself and never be freed.
    job->Client.ReceiveProgress = [raw = job.get()](qint64 Received, qint64 Total) {
        // Total goes first because the other thread reads it as soon as it sees Received above 0.
        raw->Total = Total;
        raw->Received = Received;
        return true;
    };
    const QString url = ArchiveURL(ArchiveName);
    std::thread worker([job, url] {
        job->Result = job->Client.Get(url);
        job->Done = true;
    });
    bool begun = false;
    // Starts at -1 so that the first count always differs and gets shown.
    qint64 shown = -1;
    const auto report = [&] {
        if (!begun && job->Received > 0) {
            begun = true;
            HTTPWorkBegin(job->Total);
        }
        if (begun && job->Received != shown) {
            shown = job->Received;
            HTTPWork(shown);
        }
    };
    while (!job->Done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        report();
        // Cancel is only a request; the loop goes on until the worker has set Done.
        if (StatusCancelled()) job->Client.Cancel();
        if (!job->Done) QThread::msleep(5);
    }
    worker.join();
    // The last bytes may have come in after the loop's final report.
    report();
    // A cancel wins even over a download that finished in the meantime. The empty Error is how the
    // caller tells it from a failure.
    if (job->Result == THTTPError::Cancelled || StatusCancelled()) {
        Error.clear();
        return false;
    }
    if (job->Result != THTTPError::Ok) {
        Error = job->Client.ErrorText();
        return false;
    }
    if (job->Client.Status() < 200 || job->Client.Status() > 299) {
        Error = QString::fromLatin1(job->Client.StatusLine());
        // Some replies carry no status line, and an empty Error would be taken for a cancel.
        if (Error.isEmpty()) Error = QStringLiteral("HTTP %1").arg(job->Client.Status());
        return false;
    }
    // A redirect must not take an HTTPS download to plain HTTP.
    if (url.startsWith(QLatin1String("https:"), Qt::CaseInsensitive) &&
        !job->Client.EffectiveURL().startsWith(QLatin1String("https:"), Qt::CaseInsensitive)) {
        Error = QStringLiteral("Redirected away from HTTPS: %1").arg(job->Client.EffectiveURL());
        return false;
    }
    Data = job->Client.ResponseBody();
    return true;
}

// Brings both the spell checker and the shown list up to date, leaving out whichever already has
// the name. It can thus be called for a dictionary that is known to one of them only.
void TDictionaryPage::AddInstalled(const QString& Name, const QString& Text) {
    TDictionaries& dictionaries = GetSpell().Dictionaries();
    if (dictionaries.IndexOfDictionary(Name) < 0) {
        TDictionary* dictionary = dictionaries.Add();
        // A dictionary that fails to load stays in the collection, with Name set as its language.
        if (!dictionary->Load(Name)) dictionary->FLanguage = Name;
    }
    // No change signal leaves the list here, so the caller has to refresh the dialog's buttons
    // itself.
    const QSignalBlocker blocker(DictionariesLB);
    for (int i = 0; i < DictionariesLB->count(); ++i)
        if (DictionariesLB->item(i)->data(Qt::UserRole).toString().compare(Name, Qt::CaseInsensitive) == 0) return;
    auto* item = new QListWidgetItem(Text, DictionariesLB);
    item->setData(Qt::UserRole, Name);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
}

// Removes the plain files called Name plus a dot and any ending, not just the .aff and .dic pair.
// It clears up after a cancel that is noticed once the archive has been unpacked.
void TDictionaryPage::DeleteRowFiles(const QString& Name) {
    const QDir folder(SpellDictionaryFolder());
    for (const QString& file : folder.entryList({Name + QStringLiteral(".*")}, QDir::Files))
        QFile::remove(folder.filePath(file));
}

void TDictionaryPage::DictDownloadBtnClick() {
    DictDownloadBtn->setEnabled(false);
    QCoreApplication::processEvents();
    TTextDB& table = DictionaryTable();
    TDictionaries& dictionaries = GetSpell().Dictionaries();
    const QString folder = SpellDictionaryFolder();
    // The names are simply joined, so the folder text must end in a separator.
    const auto paths = [&folder](const QString& Name) {
        return QStringList{folder + Name + QStringLiteral(".aff"), folder + Name + QStringLiteral(".dic")};
    };
    bool changed = false;

    // Removals: off the lists now, off the disk at the next start.
    for (int row = 0; row < table.RecordCount(); ++row) {
        if (RowState(row) != drsRemove) continue;
        const QString name = RowField(row, 1);
        const int index = dictionaries.IndexOfDictionary(name);
        if (index < 0) continue;
        // Runs backwards because taking an item shifts the later ones down. takeItem hands the
        // item over, so it must be deleted here.
        for (int i = DictionariesLB->count() - 1; i >= 0; --i)
            if (DictionariesLB->item(i)->data(Qt::UserRole).toString().compare(name, Qt::CaseInsensitive) == 0)
                delete DictionariesLB->takeItem(i);
        dictionaries.Delete(index);
        // The files are only noted for deletion; a path already on the list isn't added twice.
        QStringList pending = Settings::Files::DeleteOnStartup.Get();
        for (const QString& path : paths(name))
            if (!pending.contains(path)) pending << path;
        Settings::Files::DeleteOnStartup = pending;
        changed = true;
    }

    int downloads = 0;
    for (int row = 0; row < table.RecordCount(); ++row)
        if (RowState(row) == drsDownload) ++downloads;
    if (downloads > 0) {
        ShowStatus(GetLangStr(735), downloads, true);
        for (int i = 0; i < AvailDictsLB->count(); ++i) {
            const int row = AvailDictsLB->item(i)->data(Qt::UserRole).toInt();
            if (RowState(row) != drsDownload) continue;
            const QString text = AvailDictsLB->item(i)->text();
            const QString name = RowField(row, 1);
            SetStatusText(text + QStringLiteral("..."));
            // The spell checker already has it, so only the shown list may need the entry.
            if (dictionaries.IndexOfDictionary(name) >= 0) {
                AddInstalled(name, text);
                changed = true;
                continue;
            }
            // Removed earlier and now wanted again: its files may still be marked for deletion,
            // and without this the next start would delete a dictionary in use.
            QStringList pending = Settings::Files::DeleteOnStartup.Get();
            bool unpended = false;
            // removeAll stands left of the "||" so that it runs for both paths; the other way
            // round, a hit on the first would skip the second.
            for (const QString& path : paths(name)) unpended = pending.removeAll(path) > 0 || unpended;
            if (unpended) Settings::Files::DeleteOnStartup = pending;
            const auto bothThere = [&] { return QFile::exists(paths(name)[0]) && QFile::exists(paths(name)[1]); };
            // A dictionary whose two files are still on disk is taken back without a download.
            if (bothThere()) {
                AddInstalled(name, text);
                changed = true;
                continue;
            }
            QByteArray archive;
            QString error;
            const bool downloaded = Download(RowField(row, 2), archive, error);
            if (!downloaded && error.isEmpty()) break; // cancelled
            if (StatusCancelled()) break;
            QStringList written;
            // Unpacks into the folder above the dictionary folder, so the entries must carry that
            // folder's name: with "/x/dict/", the target is "/x" and an entry "dict/de.aff" lands
            // right. cleanPath drops the trailing slash first, without which absolutePath would
            // give "/x/dict".
            const bool opened =
                downloaded && ExtractDictionaryArchive(archive, QFileInfo(QDir::cleanPath(folder)).absolutePath(),
                                                       folder, written, error);
            if (opened && StatusCancelled()) {
                DeleteRowFiles(name);
                break;
            }
            // The archive opened but didn't bring both files, so there is no error text yet.
            if (opened && !bothThere()) error = GetLangStr(740);
            if (!opened || !bothThere()) {
                DictLog(QStringLiteral("%1 not installed: %2").arg(name, error));
                HideStatus();
                ShowMessageBoxOwned(&FDialog, GetLangStr(739).replace(QLatin1String("%s"), text) + u'\n' + error,
                                    GetLangStr(80), MB_OK | MB_ICONERROR);
                // The first failure ends the run. Dictionaries handled before it stay installed,
                // since each was added as soon as it was ready.
                break;
            }
            AddInstalled(name, text);
            changed = true;
        }
        HideStatus();
    }
    // One notice for the whole run, also after a cancel or failure that followed a successful
    // change.
    if (changed) NotifySpellChanged();
    // Works the states out again from what is really installed, so rows that weren't reached fall
    // back to not installed.
    FillAvailDicts();
    FDialog.UpdateButtons();
}
