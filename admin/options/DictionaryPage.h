#pragma once
// The spelling page's dictionaries: the spell checker's dictionaries with
// their switches, every dictionary the maker's download server offers
// (ticked = installed), and the button that removes the unticked ones and
// downloads the ticked ones. Archives come over HTTPS into memory and are
// unpacked into the spell checker's dictionary folder. The page object is a
// child of the options dialog.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QListWidget;
class QPushButton;
class TOptionsDialog;
class TOptionsPage;
class TTextDB;

// Builds the spelling page's controls and its dictionaries part.
void BuildSpellingPage(TOptionsDialog& Dialog, TOptionsPage& Page);

// A row's state in field 3 of the table.
enum TDictRowState { drsNotInstalled = 0, drsInstalled = 1, drsRemove = 2, drsDownload = 3 };

// The largest archive the page takes.
inline constexpr qint64 MaxDictionaryArchiveSize = 64 * 1024 * 1024;

// Unpacks Archive (a ZIP held in memory) into Target with the entries'
// folders; only what lands inside DictFolder (a folder below Target, or
// Target itself) is written. Entries with absolute names, ".." steps,
// symbolic links or other special kinds are refused (logged, skipped), as
// is any entry that cannot be read. Each file goes to a temporary name in
// its own folder first and is renamed when complete, so an interrupted run
// leaves the old file or none. False when the archive cannot be opened
// (Error says why); Written gets the files written.
bool ExtractDictionaryArchive(const QByteArray& Archive, const QString& Target, const QString& DictFolder,
                              QStringList& Written, QString& Error);
// Tests: called after each piece of an entry was written to its temporary
// file, with the entry's final path and the bytes written so far.
void SetDictionaryExtractWatchForTesting(std::function<void(const QString& Path, qint64 Bytes)> Watch);

class TDictionaryPage : public QObject {
public:
    TDictionaryPage(TOptionsDialog& Dialog, QListWidget* Dictionaries, QListWidget* Available,
                    QPushButton* DownloadBtn);
    ~TDictionaryPage() override;

    // The table of downloadable dictionaries, made on first use from the
    // program's resource: field 0 the shown code, 1 the dictionary's name,
    // 2 the archive's base name, 3 the state.
    TTextDB& DictionaryTable();
    int RowState(int Row);
    void SetRowState(int Row, int State);
    QString RowField(int Row, int Field);

    void FillDictionaries();
    void FillAvailDicts();
    void AvailDictsLBClickCheck();
    void DictDownloadBtnClick();
    // Progress of the running download: its expected size, then the bytes read.
    void HTTPWorkBegin(qint64 WorkCountMax);
    void HTTPWork(qint64 WorkCount);

    // The download server's address of an archive.
    static QString ArchiveURL(const QString& ArchiveName);

    QListWidget* DictionariesLB;
    QListWidget* AvailDictsLB;
    QPushButton* DictDownloadBtn;
    qint32 FWorkMax = 0;

private:
    // Downloads the archive on a worker thread while this thread serves its
    // events; false on failure or cancel (Error empty for a cancel).
    bool Download(const QString& ArchiveName, QByteArray& Data, QString& Error);
    void AddInstalled(const QString& Name, const QString& Text);
    void DeleteRowFiles(const QString& Name);

    TOptionsDialog& FDialog;
    std::unique_ptr<TTextDB> FAvListDB;
};

// The dialog's dictionaries part; null before the page was built.
TDictionaryPage* DictionaryPage(const TOptionsDialog& Dialog);
