// The spelling page's dictionaries against a loopback HTTPS download
// server: the table, ticking and unticking, one click that removes and
// downloads, dictionaries already on disk, the failures that leave the
// installed ones alone, crafted archives and an extraction killed halfway.

#include "admin/options/DictionaryPage.h"
#include "admin/options/OptionsDlg.h"
#include "core/settings/Folders.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/LangText.h"
#include "core/utils/LanguageNames.h"
#include "core/utils/Status.h"
#include "core/utils/TextDB.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "core/web/HTTPClient.h"
#include "modules/editor/spelling/VexaHunSpell.h"
#include "testing/LoopbackPeers.h"
#include "testing/TestSupport.h"
#include "testing/WaitBounds.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

namespace {

using vexatest::HttpRequest;
using vexatest::HttpResponse;

// One archive member. Name goes into the archive unchanged, so it may hold ".." or start with a
// slash. With Symlink set, Data is the path the link points to, not file content.
struct TEntry {
    QByteArray Name;
    QByteArray Data;
    bool Symlink = false;
};

// A ZIP archive built in code.
QByteArray MakeZip(const QString& Folder, const std::vector<TEntry>& Entries) {
    // Every call reuses the same file name in Folder, so the old file goes first. The caller gets
    // the bytes only and never depends on the file staying there.
    const QString file = Folder + QStringLiteral("/made.zip");
    QFile::remove(file);
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(zip, nullptr);
    std::vector<QByteArray> keep; // the buffers live until the archive is written
    for (const TEntry& e : Entries) {
        // The last argument 0 below leaves the buffer with the caller, and libzip reads it only in
        // zip_close. When the vector grows it moves the QByteArray objects but not their character
        // data, so pointers handed over earlier stay valid.
        keep.push_back(e.Data);
        zip_source_t* source = zip_source_buffer(zip, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        const zip_int64_t index = zip_file_add(zip, e.Name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        EXPECT_GE(index, 0) << e.Name.constData();
        // The upper 16 bits of the external attributes hold the Unix mode. S_IFLNK | 0777 is
        // 0xA1FF, so the stored value is 0xA1FF0000 and a reader sees a symbolic link.
        if (e.Symlink)
            zip_file_set_external_attributes(zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    // The members are read and written here, which is why a bad source shows up at this check and
    // not at the calls that added it.
    EXPECT_EQ(zip_close(zip), 0);
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

QByteArray Aff() {
    return "SET UTF-8\n";
}
// The first line gives the word count, then one word follows per line: Dic(2) is
// "2\nword0\nword1\n", 14 bytes. A larger count is the way to get an archive that takes several
// reads or writes.
QByteArray Dic(int Words = 2) {
    QByteArray text = QByteArray::number(Words) + "\n";
    for (int i = 0; i < Words; ++i) text += "word" + QByteArray::number(i) + "\n";
    return text;
}

// A dictionary archive as the download server holds them: the files in the
// dictionary folder's name.
QByteArray DictionaryZip(const QString& Folder, const QByteArray& Name, int Words = 2) {
    return MakeZip(Folder, {{"Dict/" + Name + ".aff", Aff()}, {"Dict/" + Name + ".dic", Dic(Words)}});
}

class DictionaryPageTest : public ::testing::Test {
protected:
    // Points the process-wide settings, texts, data folder, spell checker and CA file at this
    // test's own values. Whatever is replaced here has to be put back in TearDown, or it leaks
    // into the next test.
    void SetUp() override {
        ResetSettingsForTesting();
        UIValues::Proxy::Type = 0;
        OptionsPageHooks() = TOptionsPageHooks();
        // The words in text 738 are picked by a row's state value, so their order has to match the
        // drs states. Text 739 supplies the opening words that the failure test looks for in the
        // prompt.
        SetLangTexts({{738, QStringLiteral("Not installed|Installed|Will be removed|Will be downloaded")},
                      {739, QStringLiteral("The dictionary %s could not be installed.")},
                      {740, QStringLiteral("No dictionary in the archive.")},
                      {735, QStringLiteral("Downloading dictionaries")}});
        FSavedDataDir = DataDir;
        // The trailing slash belongs to the value. DataDir is switched before MakeSpell so that
        // the checker is built with the test's folder in place.
        DataDir = FFolder.Path() + u'/';
        QDir().mkpath(FFolder.File(QStringLiteral("system")));
        MakeSpell();
        Identity = vexatest::TlsIdentity::Make(FFolder.Path());
        FSavedCA = THTTPClient::DefaultCAFile();
        THTTPClient::SetDefaultCAFile(Identity.CAFile);
        // The handler runs on the server's threads while the test thread may be calling Serve, so
        // both sides reach Archives through FLock.
        Server = std::make_unique<vexatest::HttpServer>(Identity, [this](const HttpRequest& R) { return Answer(R); });
        Settings::WebServices::Dictionaries = Server->URL(QString());
    }
    void TearDown() override {
        // The dialog goes before the server it downloads from. The server has to be stopped here
        // and not left to the destructor: Archives and FLock are declared after Server, so they
        // would be destroyed first while a handler could still use them.
        Dialog.reset();
        Server.reset();
        // An empty function takes the watch out. A watch left in place would cancel or kill the
        // extraction of a later test.
        SetDictionaryExtractWatchForTesting({});
        THTTPClient::SetDefaultCAFile(FSavedCA);
        DataDir = FSavedDataDir;
        // Later tests find the spell checker the program would make.
        SetSpellForTesting(std::make_unique<TSpell>(SpellDictionaryFolder()));
        OptionsPageHooks() = TOptionsPageHooks();
        Settings::WebServices::Dictionaries.Reset();
        ClearLangTexts();
        ResetSettingsForTesting();
    }
    // The spell checker over the test's dictionary folder, nothing of the system's.
    void MakeSpell() {
        // The second folder is the empty "system" one made in SetUp, so dictionaries installed on
        // the machine running the tests cannot turn up in the lists.
        SetSpellForTesting(std::make_unique<TSpell>(SpellDictionaryFolder(), FFolder.File(QStringLiteral("system"))));
    }
    // Writes a complete pair straight to disk without telling the spell checker. Called before
    // Show, the dictionary is found as installed; called after it, the files are there but not
    // listed yet. A failed ASSERT leaves only this helper, and the test goes on.
    void PutFiles(const QString& Name) {
        for (const auto& [ext, data] : {std::pair{".aff", Aff()}, std::pair{".dic", Dic()}}) {
            QFile f(Dict(Name + QLatin1String(ext)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(data);
        }
    }
    QString Dict(const QString& File) const { return SpellDictionaryFolder() + File; }
    // The path must match a Serve key exactly, otherwise the answer is 404. The response is copied
    // while the lock is held, so a later Serve for the same path cannot change it midway.
    HttpResponse Answer(const HttpRequest& R) {
        std::lock_guard lock(FLock);
        const auto it = Archives.find(R.Path());
        if (it == Archives.end()) return HttpResponse{404, {}, "not here"};
        return it->second;
    }
    void Serve(const QByteArray& Path, HttpResponse Response) {
        std::lock_guard lock(FLock);
        Archives[Path] = std::move(Response);
    }
    // Each call builds a new dialog and then destroys the previous one, so a page reference or
    // list item from an earlier Show must not be used afterwards.
    TDictionaryPage& Show() {
        Dialog = std::make_unique<TOptionsDialog>();
        Dialog->FormShow();
        TDictionaryPage* page = DictionaryPage(*Dialog);
        EXPECT_NE(page, nullptr);
        return *page;
    }
    // The available list's item of the dictionary name (field 1).
    QListWidgetItem* Available(TDictionaryPage& Page, const QString& Name) {
        for (int i = 0; i < Page.AvailDictsLB->count(); ++i) {
            QListWidgetItem* item = Page.AvailDictsLB->item(i);
            // The item carries its table row number in UserRole. Looking the name up through that
            // number keeps the tests independent of the order in which the list shows its rows.
            if (Page.RowField(item->data(Qt::UserRole).toInt(), 1) == Name) return item;
        }
        ADD_FAILURE() << "no row " << Name.toStdString();
        return nullptr;
    }
    int StateOf(TDictionaryPage& Page, const QString& Name) {
        return Page.RowState(Available(Page, Name)->data(Qt::UserRole).toInt());
    }
    // Gives the installed list as names with "+" for ticked and "-" for unticked, as in "eo-". The
    // name comes from UserRole because the visible text is a language name.
    QStringList Listed(TDictionaryPage& Page) {
        QStringList out;
        for (int i = 0; i < Page.DictionariesLB->count(); ++i) {
            QListWidgetItem* item = Page.DictionariesLB->item(i);
            out << item->data(Qt::UserRole).toString() + (item->checkState() == Qt::Checked ? "+" : "-");
        }
        return out;
    }
    // Asks the spell checker itself, so a test can tell whether a change reached it and not just
    // the page's list.
    QStringList Spelled() {
        QStringList out;
        TDictionaries& d = GetSpell().Dictionaries();
        for (int i = 0; i < d.Count(); ++i) out << d.Get(i)->Language();
        return out;
    }

    vexatest::TempFolder FFolder;
    vexatest::TlsIdentity Identity;
    std::unique_ptr<vexatest::HttpServer> Server;
    std::unique_ptr<TOptionsDialog> Dialog;
    std::mutex FLock;
    // Keyed by request path, such as "/dict/gb.zip". Guarded by FLock.
    std::map<QByteArray, HttpResponse> Archives;
    QString FSavedDataDir, FSavedCA;
};

TEST_F(DictionaryPageTest, theTableHoldsTheSixtySevenRowsInOrder) {
    TDictionaryPage& page = Show();
    TTextDB& table = page.DictionaryTable();
    ASSERT_EQ(table.RecordCount(), 67);
    EXPECT_EQ(table.FieldCount(), 4);
    EXPECT_EQ((QStringList{page.RowField(0, 0), page.RowField(0, 1), page.RowField(0, 2)}),
              (QStringList{"af_ZA", "af-ZA", "za"}));
    // The first field is not always a language code: this row holds a readable name there, while
    // its second field is the name the other tests search by.
    EXPECT_EQ((QStringList{page.RowField(54, 0), page.RowField(54, 1), page.RowField(54, 2)}),
              (QStringList{"Serbian (Latinica)", "Srpski (Latinica)", "sr"}));
    EXPECT_EQ((QStringList{page.RowField(66, 0), page.RowField(66, 1), page.RowField(66, 2)}),
              (QStringList{"vi", "vi-DauCu", "vi"}));
    EXPECT_EQ(page.AvailDictsLB->count(), 67);
    EXPECT_EQ(page.AvailDictsLB->item(0)->text(), LanguageCodeToName(QStringLiteral("af_ZA")));
    EXPECT_FALSE(page.DictDownloadBtn->isEnabled());
}

TEST_F(DictionaryPageTest, untickingAndTickingAnInstalledDictionaryRestoresItsStateAndLeavesTheButtonOff) {
    PutFiles(QStringLiteral("de-DE"));
    TDictionaryPage& page = Show();
    EXPECT_EQ(Listed(page), QStringList{"de-DE+"});
    EXPECT_EQ(page.DictionariesLB->item(0)->text(), LanguageCodeToName(QStringLiteral("de-DE")));
    ASSERT_EQ(StateOf(page, "de-DE"), drsInstalled);
    QListWidgetItem* item = Available(page, "de-DE");
    EXPECT_EQ(item->checkState(), Qt::Checked);
    // Changing the check state is enough for the page to react. It only marks the row for removal;
    // nothing happens to the files or the installed list until the button is clicked.
    item->setCheckState(Qt::Unchecked);
    EXPECT_EQ(StateOf(page, "de-DE"), drsRemove);
    EXPECT_TRUE(page.DictDownloadBtn->isEnabled());
    item->setCheckState(Qt::Checked);
    EXPECT_EQ(StateOf(page, "de-DE"), drsInstalled);
    EXPECT_FALSE(page.DictDownloadBtn->isEnabled());
    // A row not installed goes to download and back.
    QListWidgetItem* other = Available(page, "en_GB");
    other->setCheckState(Qt::Checked);
    EXPECT_EQ(StateOf(page, "en_GB"), drsDownload);
    other->setCheckState(Qt::Unchecked);
    EXPECT_EQ(StateOf(page, "en_GB"), drsNotInstalled);
    // The button is on only while some row waits to be removed or downloaded. With both rows back
    // in their first state there is nothing left to do.
    EXPECT_FALSE(page.DictDownloadBtn->isEnabled());
}

TEST_F(DictionaryPageTest, oneClickRemovesTheUntickedAndDownloadsTheTicked) {
    PutFiles(QStringLiteral("de-DE"));
    Serve("/dict/gb.zip", HttpResponse{200, {{"Content-Type", "application/zip"}}, DictionaryZip(FFolder.Path(), "en_GB")});
    TDictionaryPage& page = Show();
    Available(page, "de-DE")->setCheckState(Qt::Unchecked);
    Available(page, "en_GB")->setCheckState(Qt::Checked);
    // The click returns when the whole run is over, so the checks below need no waiting.
    page.DictDownloadBtn->click();
    ASSERT_EQ(Server->RequestCount(), 1);
    EXPECT_EQ(Server->Requests()[0].Path(), QByteArray("/dict/gb.zip"));
    EXPECT_EQ(Listed(page), QStringList{"en_GB+"});
    EXPECT_EQ(Spelled(), QStringList{"en_GB"});
    EXPECT_TRUE(QFile::exists(Dict("en_GB.aff")) && QFile::exists(Dict("en_GB.dic")));
    // The removed files go at the next start.
    EXPECT_EQ(Settings::Files::DeleteOnStartup.Get(), (QStringList{Dict("de-DE.aff"), Dict("de-DE.dic")}));
    EXPECT_EQ(StateOf(page, "en_GB"), drsInstalled);
    EXPECT_EQ(StateOf(page, "de-DE"), drsNotInstalled);
    EXPECT_FALSE(page.DictDownloadBtn->isEnabled());
    // No progress status may stay registered once the run has ended.
    EXPECT_EQ(StatusCount(), 0);
}

TEST_F(DictionaryPageTest, aDictionaryWhoseFilesAreThereIsAddedWithoutADownload) {
    TDictionaryPage& page = Show();
    // The files arrive after the spell checker listed its folder, and were
    // marked for deletion by an earlier removal.
    PutFiles(QStringLiteral("sv_SE"));
    // The two sv_SE entries must leave this list when the dictionary is added again, or the next
    // start would delete files that are in use. "/other" belongs to nothing here and has to
    // survive.
    Settings::Files::DeleteOnStartup = QStringList{Dict("sv_SE.aff"), Dict("sv_SE.dic"), QStringLiteral("/other")};
    Available(page, "sv_SE")->setCheckState(Qt::Checked);
    page.DictDownloadBtn->click();
    EXPECT_EQ(Server->RequestCount(), 0);
    EXPECT_EQ(Listed(page), QStringList{"sv_SE+"});
    EXPECT_EQ(Spelled(), QStringList{"sv_SE"});
    EXPECT_EQ(Settings::Files::DeleteOnStartup.Get(), QStringList{"/other"});
}

TEST_F(DictionaryPageTest, aDictionaryOutsideTheTableIsListedUnderItsOwnCode) {
    PutFiles(QStringLiteral("eo"));
    PutFiles(QStringLiteral("fr-classique"));
    Settings::Options::SpellNotActiveDict = QStringLiteral("eo");
    TDictionaryPage& page = Show();
    ASSERT_EQ(page.DictionariesLB->count(), 2);
    EXPECT_EQ(page.DictionariesLB->item(0)->text(), LanguageCodeToName(QStringLiteral("eo")));
    // The label is the language name for "fr", while the item's own data keeps the full
    // "fr-classique". Code that needs the dictionary has to use the data, not the label.
    EXPECT_EQ(page.DictionariesLB->item(1)->text(), LanguageCodeToName(QStringLiteral("fr")));
    EXPECT_EQ(Listed(page), (QStringList{"eo-", "fr-classique+"}));
    EXPECT_EQ(StateOf(page, "fr-classique"), drsInstalled);
}

TEST_F(DictionaryPageTest, aFailedDownloadShowsTheErrorAndLeavesTheInstalledAlone) {
    // The same archive over plain HTTP, where a redirect must not lead.
    vexatest::HttpServer Plain([this](const HttpRequest&) {
        return HttpResponse{200, {}, DictionaryZip(FFolder.Path(), "en_GB")};
    });
    struct TCase {
        const char* Name;
        HttpResponse Response;
    };
    // The cases fail at different stages. The second redirect target has no entry in Archives and
    // ends in a 404, the HTML page arrives with a success status and fails only when read as an
    // archive, and the last one is a readable archive that lacks the ".dic".
    const TCase cases[] = {
        {"missing", HttpResponse{404, {}, "gone"}},
        {"redirected to nothing", HttpResponse::Redirect("/dict/elsewhere.zip")},
        {"no archive", HttpResponse::Text("<html>maintenance</html>", "text/html")},
        {"redirected to plain HTTP", HttpResponse::Redirect(Plain.URL(QStringLiteral("/dict/gb.zip")).toUtf8())},
        {"archive without the pair",
         HttpResponse{200, {}, MakeZip(FFolder.Path(), {{"Dict/en_GB.aff", Aff()}, {"readme.txt", "hi"}})}},
    };
    PutFiles(QStringLiteral("de-DE"));
    for (const TCase& c : cases) {
        Serve("/dict/gb.zip", c.Response);
        // Plain lives through all the cases, so its requests are counted from here. At most one
        // may reach it per case.
        const int plainBefore = Plain.RequestCount();
        TDictionaryPage& page = Show();
        // Answers the error prompt so that the click can return. It is made anew for each case,
        // which lets the check below expect exactly one call.
        TPromptAnswerer answers;
        answers.AnswerButton(IDOK);
        Available(page, "en_GB")->setCheckState(Qt::Checked);
        page.DictDownloadBtn->click();
        ASSERT_EQ(answers.Calls().size(), 1) << c.Name;
        EXPECT_TRUE(answers.Calls()[0].Text.startsWith(QStringLiteral("The dictionary "))) << c.Name;
        EXPECT_EQ(Listed(page), QStringList{"de-DE+"}) << c.Name;
        EXPECT_EQ(Spelled(), QStringList{"de-DE"}) << c.Name;
        EXPECT_FALSE(QFile::exists(Dict("en_GB.dic"))) << c.Name;
        EXPECT_EQ(StateOf(page, "en_GB"), drsNotInstalled) << c.Name;
        EXPECT_EQ(StatusCount(), 0) << c.Name;
        EXPECT_LE(Plain.RequestCount() - plainBefore, 1) << c.Name;
        // Clears a lone ".aff" that a case may have left, so the next one starts without any en_GB
        // file. Removing a file that is not there does no harm.
        QFile::remove(Dict("en_GB.aff"));
    }
}

TEST_F(DictionaryPageTest, aCancelDuringTheDownloadEndsTheRunWithoutAWord) {
    HttpResponse slow{200, {}, DictionaryZip(FFolder.Path(), "en_GB")};
    // The server sends the head and then holds the body back for two minutes, so the run is sure
    // to be waiting for data when the cancel comes.
    slow.StallAfterHeadMs = 120000;
    Serve("/dict/gb.zip", slow);
    TDictionaryPage& page = Show();
    TPromptAnswerer answers;
    Available(page, "en_GB")->setCheckState(Qt::Checked);
    // The timer fires inside the click below, because the download keeps handling events while it
    // waits. The status is looked up only then, since it does not exist before the run starts.
    QTimer::singleShot(300, [] {
        if (TStatusPtr status = FindStatus(StatusThreadID())) status->Cancel = true;
    });
    QElapsedTimer clock;
    clock.start();
    page.DictDownloadBtn->click();
    // Without the cancel the run would sit out the 120 second stall, so the elapsed time shows
    // that the wait was really cut short.
    EXPECT_LT(clock.elapsed(), vexatest::HangBoundMs);
    EXPECT_TRUE(answers.Calls().isEmpty());
    EXPECT_TRUE(Listed(page).isEmpty());
    EXPECT_FALSE(QFile::exists(Dict("en_GB.dic")));
    EXPECT_EQ(StatusCount(), 0);
}

TEST_F(DictionaryPageTest, theProgressWindowNamesEachDictionaryAndFollowsTheBytesRead) {
    const QByteArray archive = DictionaryZip(FFolder.Path(), "en_GB", 5000);
    Serve("/dict/gb.zip", HttpResponse{200, {}, archive});
    Serve("/dict/dk.zip", HttpResponse{200, {}, DictionaryZip(FFolder.Path(), "da_DK")});
    struct TSeen {
        QStringList Titles, Texts;
        int Steps = 0;
        int LastPos = 0, LastMax = 0;
        bool Closed = false;
    } seen;
    // Stands in for the real progress window and records what the run reports. The callbacks hold
    // references to locals of this test, so the saved window must be put back before they go out
    // of scope.
    TStatusWindow window;
    window.Open = [&](const TStatusPtr& S, bool) {
        seen.Titles << S->Title();
        seen.Steps = S->ProgressCount;
    };
    window.TextChanged = [&](const TStatusPtr& S) { seen.Texts << S->Text(); };
    // Each call overwrites the last, so after the run these hold the final report of the second
    // download.
    window.PosChanged = [&](const TStatusPtr& S) {
        seen.LastPos = S->Pos;
        seen.LastMax = S->Max;
    };
    window.Close = [&] { seen.Closed = true; };
    window.Visible = [] { return true; };
    const TStatusWindow saved = SetStatusWindow(window);
    TDictionaryPage& page = Show();
    // English is ticked first on purpose: the order of ticking must not decide the order of the
    // downloads.
    Available(page, "en_GB")->setCheckState(Qt::Checked);
    Available(page, "da_DK")->setCheckState(Qt::Checked);
    page.DictDownloadBtn->click();
    SetStatusWindow(saved);
    EXPECT_EQ(seen.Titles, QStringList{"Downloading dictionaries"});
    EXPECT_EQ(seen.Steps, 2);
    // In list order: Danish comes before English.
    EXPECT_EQ(seen.Texts, (QStringList{Available(page, "da_DK")->text() + "...", Available(page, "en_GB")->text() + "..."}));
    EXPECT_TRUE(seen.Closed);
    // The maximum is set anew for each download. English comes last, so its archive size is what
    // remains, and the position has to have reached it.
    EXPECT_EQ(page.FWorkMax, archive.size());
    EXPECT_EQ(seen.LastMax, archive.size());
    EXPECT_EQ(seen.LastPos, archive.size());
    EXPECT_EQ(Listed(page), (QStringList{"da_DK+", "en_GB+"}));
}

TEST_F(DictionaryPageTest, aCancelAfterTheExtractionTakesTheNewFilesAwayAgain) {
    Serve("/dict/gb.zip", HttpResponse{200, {}, DictionaryZip(FFolder.Path(), "en_GB")});
    // The watch runs during the extraction, when the download is already complete. That places the
    // cancel after the only request but before the dictionary is added.
    SetDictionaryExtractWatchForTesting([](const QString&, qint64) {
        if (TStatusPtr status = FindStatus(StatusThreadID())) status->Cancel = true;
    });
    TDictionaryPage& page = Show();
    TPromptAnswerer answers;
    Available(page, "en_GB")->setCheckState(Qt::Checked);
    page.DictDownloadBtn->click();
    EXPECT_EQ(Server->RequestCount(), 1);
    EXPECT_TRUE(answers.Calls().isEmpty());
    EXPECT_TRUE(Listed(page).isEmpty());
    // The pattern also catches any leftover whose name merely begins with "en_GB.", not just the
    // finished pair.
    EXPECT_TRUE(QDir(SpellDictionaryFolder()).entryList({QStringLiteral("en_GB.*")}, QDir::Files).isEmpty());
    EXPECT_EQ(StateOf(page, "en_GB"), drsNotInstalled);
}

TEST_F(DictionaryPageTest, eachAvailableRowShowsItsStateWordBehindALineAtSixtyPercent) {
    TDictionaryPage& page = Show();
    QListWidgetItem* item = Available(page, "en_GB");
    item->setCheckState(Qt::Checked);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 300, 20);
    option.palette = page.AvailDictsLB->palette();
    option.state = QStyle::State_Enabled;
    QImage canvas(300, 20, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        // The delegate paints straight into the image, so the row needs no visible window. The
        // painter's own scope ends the painting before pixels are read.
        page.AvailDictsLB->itemDelegate()->paint(&painter, option, page.AvailDictsLB->indexFromItem(item));
    }
    // The divider lies 5 pixels left of the 60 percent mark: 300 * 60 / 100 - 5 is 175. Row 10 is
    // the middle of the 20 pixel high item.
    EXPECT_EQ(canvas.pixelColor(300 * 60 / 100 - 5, 10).rgb(), option.palette.color(QPalette::Mid).rgb());
    EXPECT_EQ(GetLangStrItem(738, page.RowState(item->data(Qt::UserRole).toInt())), QStringLiteral("Will be downloaded"));
}

TEST_F(DictionaryPageTest, theDownloadAddressFollowsTheServerSetting) {
    Settings::WebServices::Dictionaries = QStringLiteral("https://dictionaries.example.test/");
    // The setting already ends with a slash, and the result must not double it.
    EXPECT_EQ(TDictionaryPage::ArchiveURL(QStringLiteral("gb")), QStringLiteral("https://dictionaries.example.test/dict/gb.zip"));
}

TEST_F(DictionaryPageTest, aCraftedArchiveWritesNothingOutsideTheDictionaryFolder) {
    // The root lies one level inside the temporary folder, so entries that climb out still land
    // where the test can look: "Dict/../../escaped.txt" would end up beside "root".
    const QString target = FFolder.File(QStringLiteral("root"));
    const QString dict = target + QStringLiteral("/Dict/");
    QDir().mkpath(dict);
    const QByteArray archive = MakeZip(FFolder.Path(), {
                                                           {"Dict/../../escaped.txt", "x"},
                                                           {"../up.txt", "x"},
                                                           {"/tmp/vexa-absolute-entry.txt", "x"},
                                                           {"beside.txt", "x"},
                                                           {"Dict/link.dic", "/etc/passwd", true},
                                                           {"Dict/en_GB.aff", Aff()},
                                                           {"Dict/en_GB.dic", Dic()},
                                                       });
    QStringList written;
    QString error;
    // Entries that do not belong are skipped and do not fail the archive. The good pair is still
    // written, and only its two files are reported, in archive order.
    ASSERT_TRUE(ExtractDictionaryArchive(archive, target, dict, written, error)) << error.toStdString();
    EXPECT_EQ(written, (QStringList{dict + "en_GB.aff", dict + "en_GB.dic"}));
    EXPECT_FALSE(QFile::exists(FFolder.File(QStringLiteral("escaped.txt"))));
    EXPECT_FALSE(QFile::exists(FFolder.File(QStringLiteral("up.txt"))));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/vexa-absolute-entry.txt")));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral("/beside.txt")));
    EXPECT_FALSE(QFileInfo(dict + QStringLiteral("link.dic")).exists());
    // exists() follows a link and is false for a dangling one, so the link itself needs this
    // second check.
    EXPECT_FALSE(QFileInfo(dict + QStringLiteral("link.dic")).isSymLink());
    QFile dic(dict + QStringLiteral("en_GB.dic"));
    ASSERT_TRUE(dic.open(QIODevice::ReadOnly));
    EXPECT_EQ(dic.readAll(), Dic());
    // No temporary file stays behind.
    EXPECT_EQ(QDir(dict).entryList(QDir::Files), (QStringList{"en_GB.aff", "en_GB.dic"}));
}

TEST_F(DictionaryPageTest, anExtractionKilledHalfwayLeavesTheOldFilesOrNone) {
    // The ".dic" comes to 388896 bytes against 14 for the old one, so a half written file can be
    // told from either complete version. It is built before the fork, which leaves the child only
    // the extraction.
    const QByteArray big = DictionaryZip(FFolder.Path(), "en_GB", 40000); // several pieces
    struct TCase {
        const char* Name;
        bool OldFiles;
    };
    for (const TCase& c : {TCase{"fresh", false}, TCase{"over old files", true}}) {
        // Starts each case with an empty folder, since the case before may have left dictionary
        // files in it.
        QDir(SpellDictionaryFolder()).removeRecursively();
        QDir().mkpath(SpellDictionaryFolder());
        if (c.OldFiles) PutFiles(QStringLiteral("en_GB"));
        // No server threads while the process forks; the child stops by itself if it hangs.
        Server.reset();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            alarm(30);
            // The run dies while the ".dic" is half written.
            SetDictionaryExtractWatchForTesting([](const QString& Path, qint64 Bytes) {
                if (Path.endsWith(QLatin1String(".dic")) && Bytes > 0) raise(SIGKILL);
            });
            QStringList written;
            QString error;
            // The target is the parent of the dictionary folder. cleanPath has to drop the
            // trailing slash first, because absolutePath of "x/Dict/" would otherwise be "x/Dict"
            // itself.
            ExtractDictionaryArchive(big, QFileInfo(QDir::cleanPath(SpellDictionaryFolder())).absolutePath(),
                                     SpellDictionaryFolder(), written, error);
            // Reached only if the watch never struck. _exit keeps the child from running the
            // fixture's TearDown or the remaining tests, and the normal exit makes the parent's
            // signal check fail.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // An alarm after a hang also ends the child by a signal, but by SIGALRM, so it does not
        // pass for the intended kill.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << c.Name;
        Server = std::make_unique<vexatest::HttpServer>(Identity, [this](const HttpRequest& R) { return Answer(R); });
        // The setting still holds the address of the server stopped before the fork, so it has to
        // follow the new one.
        Settings::WebServices::Dictionaries = Server->URL(QString());
        QFile dic(Dict(QStringLiteral("en_GB.dic")));
        if (c.OldFiles) {
            ASSERT_TRUE(dic.open(QIODevice::ReadOnly)) << c.Name;
            // The old content must be there in full: neither the large new text nor a part of it.
            EXPECT_EQ(dic.readAll(), Dic()) << c.Name;
        } else {
            EXPECT_FALSE(dic.exists()) << c.Name;
        }
        // The next run does not take a half dictionary as installed: it downloads.
        Serve("/dict/gb.zip", HttpResponse{200, {}, DictionaryZip(FFolder.Path(), "en_GB")});
        // A new checker reads the folder afresh, as it would after a restart, so anything the
        // killed run left behind would show here.
        MakeSpell();
        TDictionaryPage& page = Show();
        // With the old pair intact the dictionary counts as installed, so there is no download to
        // test.
        if (c.OldFiles) continue;
        const int before = Server->RequestCount();
        Available(page, "en_GB")->setCheckState(Qt::Checked);
        page.DictDownloadBtn->click();
        EXPECT_EQ(Server->RequestCount(), before + 1) << c.Name;
        EXPECT_EQ(Listed(page), QStringList{"en_GB+"}) << c.Name;
    }
}

} // namespace
