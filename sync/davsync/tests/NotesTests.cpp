// The notes worker and its pages pass in runs of two computers sharing one
// cloud folder, and the conversions of page text on the way.

#include "sync/davsync/tests/CloudSyncFixture.h"

#include "core/items/MemoryStream.h"
#include "core/items/Note.h"
#include "core/items/NoteIcon.h"
#include "core/items/NoteTab.h"
#include "core/items/Reminder.h"
#include "core/items/TreeInfo.h"
#include "core/utils/TagsList.h"
#include "core/platform/richtext/RVContent.h"
#include "sync/davsync/CloudTables.h"
#include "sync/davsync/ImageExportImport.h"
#include "sync/davsync/NoteIconsSyncThread.h"
#include "sync/davsync/NoteTabConversion.h"
#include "sync/davsync/NoteSyncLoad.h"
#include "sync/davsync/NoteTabText.h"
#include "sync/davsync/NotesSyncThread.h"
#include "sync/davsync/WDLinks.h"
#include "core/items/Links.h"
#include "core/platform/VexaError.h"
#include "sync/framework/ReconcilePass.h"

#include <QBuffer>
#include <QImage>
#include <QThread>
#include <map>

using namespace vexatest;
using namespace CloudSync;

namespace {

const TDateTime NoteBase = TDateTime::Encode(2026, 3, 2, 9, 0, 0);

QByteArray PngBytes() {
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(qRgb(20, 120, 220));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

class NotesTest : public CloudSyncTest {
protected:
    void SetUp() override {
        CloudSyncTest::SetUp();
        TDateTime::SetClockForTesting(NoteBase);
        RegisterNotesWorker();
        RegisterNoteIconsWorker();
        RegisterFakes({cwTemplates});
        SetLangTexts({{1031, QStringLiteral("Notes")}, {1037, QStringLiteral("Cloud login refused")}});
        Server->AddFolder(QStringLiteral("/n"));
        ProfileA = AddProfile(*DB, stOwnCloud, Server->Address() + QStringLiteral("/n"), ItemTypeBit(itNote));
        ProfileB = AddProfile(Second(), stOwnCloud, Server->Address() + QStringLiteral("/n"), ItemTypeBit(itNote));
    }
    void SetDeleteItems(TDB& Db, qint32 Profile, bool On) {
        TThreadParamList list(Db);
        list.Load(Profile);
        list.Get(0)->SetDeleteItems(On);
        list.Get(0)->Store(false);
    }
    // A note in the account's writable tree with one page.
    static qint64 AddNote(TDB& Db, const QString& Title, qint64 Parent = 0, const QString& Text = QString(),
                          const QByteArray& RTF = QByteArray()) {
        TNoteList list(Db);
        TNote* note = list.AddNew();
        note->SetidTree(GetWritableNoteTree(Db, 0, false, true));
        note->SetTitle(Title);
        if (Parent) note->SetidParent(Parent);
        TNoteTab* page = note->Tabs().AddNew();
        page->SetName(QStringLiteral("Page"));
        if (!Text.isEmpty()) page->SetText(Text);
        if (!RTF.isEmpty()) {
            page->FormatedText().Write(RTF.constData(), RTF.size());
            page->SetModified(true);
        }
        list.Store(false);
        return note->idItem();
    }
    // Title -> parent title ("" at the top) of the account's notes.
    static std::map<QString, QString> Tree(TDB& Db) {
        TNoteList list(Db);
        list.LoadAccount(1);
        std::map<qint64, QString> titles;
        for (qsizetype i = 0; i < list.Count(); ++i) titles[list.Get(i)->idItem()] = list.Get(i)->Title();
        std::map<QString, QString> out;
        for (qsizetype i = 0; i < list.Count(); ++i)
            out[list.Get(i)->Title()] = list.Get(i)->idParent() ? titles[list.Get(i)->idParent()] : QString();
        return out;
    }
    static TNoteTab* FirstPage(TNoteList& List, const QString& Title) {
        List.LoadAccount(1);
        for (qsizetype i = 0; i < List.Count(); ++i)
            if (List.Get(i)->Title() == Title) {
                List.Get(i)->LoadTabs(true);
                return List.Get(i)->Tabs().Count() ? List.Get(i)->Tabs().Get(0) : nullptr;
            }
        return nullptr;
    }
    QString Path(const QString& Name) const { return QStringLiteral("/n/VexaPlanner/") + Name; }
    std::vector<std::unique_ptr<TWDNote>> NotesTable() const { return ReadNotes(Server->Content(Path(QStringLiteral("Notes.csv")))); }
    std::vector<std::unique_ptr<TWDNoteTab>> TabsTable() const {
        return ReadNoteTabs(Server->Content(Path(QStringLiteral("NoteTabs.csv"))));
    }
    void WriteNotesTable(const std::vector<std::unique_ptr<TWDNote>>& Rows) {
        std::vector<const TWDNote*> rows;
        for (const auto& r : Rows) rows.push_back(r.get());
        Server->AddFile(Path(QStringLiteral("Notes.csv")), WriteNotes(rows));
    }
    QStringList PageFiles() const { return Server->Children(Path(QStringLiteral("Notes"))); }
    QString SyncA() { return Run(*DB, ProfileA, stOwnCloud)->Error(); }
    QString SyncB() { return Run(Second(), ProfileB, stOwnCloud)->Error(); }
    qint32 ProfileA = 0, ProfileB = 0;
};

const QByteArray LinkRTF = QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 See "
                                      "{\\field{\\*\\fldinst HYPERLINK \"vexa://Main/notes/42\"}{\\fldrslt the plan}}"
                                      " now\\par}");

} // namespace

// The depths found through one table of the rows are the depths NoteDepth
// finds row by row: chains, a loop, a row naming itself, a missing parent,
// and an id that two rows carry (the last one counts).
TEST(NoteDepthsTest, everyRowGetsTheDepthNoteDepthFinds) {
    const std::pair<qint64, qint64> rows[] = {
        {3, 2}, {2, 1}, {1, 0},   // a chain given leaf first
        {10, 11}, {11, 10},       // a loop
        {20, 20},                 // a row naming itself
        {30, 99},                 // a parent no row names
        {40, 3}, {40, 1},         // one id twice: the last row is the parent row
        {41, 40}, {42, 0},
    };
    std::vector<std::unique_ptr<TWDNote>> records;
    for (const auto& [id, parent] : rows) {
        auto r = std::make_unique<TWDNote>();
        r->ID = id;
        r->idParent = parent;
        records.push_back(std::move(r));
    }
    const auto depths = NoteDepths(records);
    ASSERT_EQ(depths.size(), records.size());
    for (const auto& r : records) EXPECT_EQ(depths.at(r.get()), NoteDepth(*r, records)) << r->ID;
    EXPECT_EQ(depths.at(records[0].get()), 2);  // 3 -> 2 -> 1
    EXPECT_EQ(depths.at(records[9].get()), 2);  // 41 -> 40 (the last, under 1) -> 1
}

TEST_F(NotesTest, cloudRowsInAnyOrderArriveParentsFirst) {
    const qint64 top = AddNote(*DB, QStringLiteral("Top"));
    const qint64 mid = AddNote(*DB, QStringLiteral("Mid"), top);
    AddNote(*DB, QStringLiteral("Leaf"), mid);
    ASSERT_EQ(SyncA(), QString());
    auto rows = NotesTable();
    ASSERT_EQ(rows.size(), 3u);
    std::reverse(rows.begin(), rows.end());
    WriteNotesTable(rows);
    ASSERT_EQ(SyncB(), QString());
    const auto tree = Tree(Second());
    EXPECT_EQ(tree.at(QStringLiteral("Top")), QString());
    EXPECT_EQ(tree.at(QStringLiteral("Mid")), QStringLiteral("Top"));
    EXPECT_EQ(tree.at(QStringLiteral("Leaf")), QStringLiteral("Mid"));
}

TEST_F(NotesTest, newNotesPairByTitleTreeAndParent) {
    const qint64 a = AddNote(*DB, QStringLiteral("Shared"));
    AddNote(*DB, QStringLiteral("Child"), a);
    AddNote(*DB, QStringLiteral("Loose"), a);
    const qint64 b = AddNote(Second(), QStringLiteral("Shared"));
    AddNote(Second(), QStringLiteral("Child"), b);   // same parent: pairs
    AddNote(Second(), QStringLiteral("Loose"));      // other parent: does not
    ASSERT_EQ(SyncA(), QString());
    ASSERT_EQ(SyncB(), QString());
    TNoteList list(Second());
    list.LoadAccount(1);
    QStringList titles;
    for (qsizetype i = 0; i < list.Count(); ++i) titles << list.Get(i)->Title();
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Child"), QStringLiteral("Loose"), QStringLiteral("Loose"),
                                   QStringLiteral("Shared")}));
    EXPECT_EQ(NotesTable().size(), 4u);
}

// New notes of one title pair one to one: two cloud rows take two of three
// local twins, the third goes up as a row of its own.
TEST_F(NotesTest, newNotesOfOneTitlePairOneToOne) {
    for (int i = 0; i < 2; ++i) AddNote(*DB, QStringLiteral("Twin"));
    for (int i = 0; i < 3; ++i) AddNote(Second(), QStringLiteral("Twin"));
    ASSERT_EQ(SyncA(), QString());
    ASSERT_EQ(NotesTable().size(), 2u);
    ASSERT_EQ(SyncB(), QString());
    EXPECT_EQ(NotesTable().size(), 3u);
    auto count = [](TDB& Database) {
        TNoteList list(Database);
        list.LoadAccount(1);
        return list.Count();
    };
    EXPECT_EQ(count(Second()), 3);
    ASSERT_EQ(SyncA(), QString());
    EXPECT_EQ(count(*DB), 3);
    ASSERT_EQ(SyncB(), QString());
    EXPECT_EQ(count(Second()), 3);
    EXPECT_EQ(NotesTable().size(), 3u);
}

TEST_F(NotesTest, iconCellsChangeTheLocalIconOnlyWhenTheyTellOne) {
    AddNote(*DB, QStringLiteral("Empty cell"));
    AddNote(*DB, QStringLiteral("Built-in"));
    AddNote(*DB, QStringLiteral("Unpaired custom"));
    ASSERT_EQ(SyncA(), QString());
    auto rows = NotesTable();
    for (auto& r : rows) {
        if (r->Title.contains(QStringLiteral("Empty"))) r->IconIndex = -2;
        else if (r->Title.contains(QStringLiteral("Built"))) r->IconIndex = 7;
        else r->IconIndex = 4711;
    }
    WriteNotesTable(rows);
    EXPECT_NE(Server->Content(Path(QStringLiteral("Notes.csv"))).indexOf(";;"), -1) << "an empty icon cell";
    ASSERT_EQ(SyncB(), QString());
    TNoteList list(Second());
    list.LoadAccount(1);
    ASSERT_EQ(list.Count(), 3);
    for (qsizetype i = 0; i < list.Count(); ++i) {
        const TNote* note = list.Get(i);
        SCOPED_TRACE(note->Title().toStdString());
        if (note->Title().contains(QStringLiteral("Built"))) EXPECT_EQ(note->IconIndex(), 7);
        else EXPECT_NE(note->IconIndex(), 4711);
    }
}

TEST_F(NotesTest, rowsOfAnUnpairedTreeStayOrGoWithDeleteItems) {
    AddNote(*DB, QStringLiteral("Kept"));
    ASSERT_EQ(SyncA(), QString());
    for (bool deleteItems : {false, true}) {
        SCOPED_TRACE(deleteItems);
        auto rows = NotesTable();
        auto stray = std::make_unique<TWDNote>();
        stray->ID = 999;
        stray->idTree = 12345; // no tree row pairs it
        stray->Title = QStringLiteral("Stray");
        rows.push_back(std::move(stray));
        WriteNotesTable(rows);
        SetDeleteItems(*DB, ProfileA, deleteItems);
        // A local change makes the run write the table back.
        TDateTime::SetClockForTesting(TDateTime(NoteBase.Value() + (deleteItems ? 2 : 1) / 24.0));
        AddNote(*DB, deleteItems ? QStringLiteral("Second") : QStringLiteral("First"));
        ASSERT_EQ(SyncA(), QString());
        bool strayLeft = false;
        for (const auto& r : NotesTable()) strayLeft |= r->ID == 999;
        EXPECT_EQ(strayLeft, !deleteItems);
        EXPECT_EQ(Tree(*DB).count(QStringLiteral("Stray")), 0u);
    }
}

TEST_F(NotesTest, pagesTravelAsHtmlOnlyTextOnlyOrNoFile) {
    AddNote(*DB, QStringLiteral("Rich"), 0, QStringLiteral("See the plan now"), LinkRTF);
    AddNote(*DB, QStringLiteral("Plain"), 0, QStringLiteral("Grüße € 1"));
    AddNote(*DB, QStringLiteral("Cyrillic"), 0, QStringLiteral("Привет 世界"));
    AddNote(*DB, QStringLiteral("Blank"));
    ASSERT_EQ(SyncA(), QString());
    std::map<QString, QStringList> filesOf;
    const QStringList files = PageFiles();
    std::map<qint64, QString> noteTitle;
    for (const auto& n : NotesTable()) noteTitle[n->ID] = TagTextToPlain(n->Title);
    for (const auto& t : TabsTable())
        for (const QString& f : files)
            if (f.startsWith(QString::number(t->ID) + u'.')) filesOf[noteTitle[t->idNote]] << f.section(u'.', 1);
    EXPECT_EQ(filesOf[QStringLiteral("Rich")], QStringList{QStringLiteral("html")});
    EXPECT_EQ(filesOf[QStringLiteral("Plain")], QStringList{QStringLiteral("txt")});
    EXPECT_EQ(filesOf[QStringLiteral("Blank")], QStringList());
    for (const auto& t : TabsTable()) {
        const QString title = noteTitle[t->idNote];
        const QByteArray txt = Server->Content(Path(QStringLiteral("Notes/%1.txt").arg(t->ID)));
        if (title == QStringLiteral("Plain")) EXPECT_EQ(txt, QByteArray("Gr\xFC\xDF" "e \x80 1"));
        if (title == QStringLiteral("Cyrillic")) EXPECT_TRUE(txt.startsWith("\xEF\xBB\xBF"));
        if (title == QStringLiteral("Rich")) {
            const QByteArray html = Server->Content(Path(QStringLiteral("Notes/%1.html").arg(t->ID)));
            EXPECT_EQ(html.indexOf("vexa://"), -1) << "item links travel as link numbers";
            EXPECT_NE(html.indexOf("the plan"), -1);
        }
    }
    ASSERT_EQ(SyncB(), QString());
    TNoteList list(Second());
    TNoteTab* rich = FirstPage(list, QStringLiteral("Rich"));
    ASSERT_TRUE(rich);
    EXPECT_NE(rich->FormatedText().Data().indexOf("vexa://Main/notes/42"), -1)
        << rich->FormatedText().Data().toStdString();
    TNoteList plainList(Second());
    TNoteTab* plain = FirstPage(plainList, QStringLiteral("Plain"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->Text(), QStringLiteral("Grüße € 1"));
    EXPECT_TRUE(plain->FormatedText().Data().isEmpty());
    TNoteList cyrList(Second());
    TNoteTab* cyr = FirstPage(cyrList, QStringLiteral("Cyrillic"));
    ASSERT_TRUE(cyr);
    EXPECT_EQ(cyr->Text(), QStringLiteral("Привет 世界"));
}

// The run's clients, on the threads of all its workers, take turns on kept
// connections: a run of many requests opens a few.
TEST_F(NotesTest, aRunsRequestsTakeTurnsOnKeptConnections) {
    for (int i = 0; i < 20; ++i)
        AddNote(*DB, QStringLiteral("Note %1").arg(i), 0, QStringLiteral("Page of note %1").arg(i));
    const int before = Server->ConnectionCount();
    Server->ClearRecords();
    ASSERT_EQ(SyncA(), QString());
    const std::vector<WebDAVServer::TRecord> requests = Server->Records();
    ASSERT_GE(Server->RecordsOf("PUT").size(), 20u);
    for (const WebDAVServer::TRecord& r : requests) {
        QByteArray connection;
        for (const auto& [name, value] : r.Headers)
            if (name.compare("Connection", Qt::CaseInsensitive) == 0) connection = value;
        EXPECT_EQ(connection, QByteArray("keep-alive")) << r.Method.constData() << " " << qPrintable(r.Path);
    }
    const int opened = Server->ConnectionCount() - before;
    EXPECT_LT(opened, int(requests.size()) / 3) << requests.size() << " requests";
    EXPECT_EQ(PageFiles().size(), 20) << "every page arrived";
}

TEST_F(NotesTest, aPageThatGainsFormattingLosesItsTextFile) {
    AddNote(*DB, QStringLiteral("Grows"), 0, QStringLiteral("plain"));
    ASSERT_EQ(SyncA(), QString());
    ASSERT_EQ(TabsTable().size(), 1u);
    const qint64 id = TabsTable()[0]->ID;
    ASSERT_TRUE(Server->Exists(Path(QStringLiteral("Notes/%1.txt").arg(id))));
    TDateTime::SetClockForTesting(TDateTime(NoteBase.Value() + 1 / 24.0));
    {
        TNoteList list(*DB);
        TNoteTab* page = FirstPage(list, QStringLiteral("Grows"));
        ASSERT_TRUE(page);
        page->SetText(QStringLiteral("See the plan now"));
        page->FormatedText().Write(LinkRTF.constData(), LinkRTF.size());
        page->SetModified(true);
        page->GetList().Store(false);
    }
    ASSERT_EQ(SyncA(), QString());
    EXPECT_TRUE(Server->Exists(Path(QStringLiteral("Notes/%1.html").arg(id))));
    EXPECT_FALSE(Server->Exists(Path(QStringLiteral("Notes/%1.txt").arg(id))));
}

TEST_F(NotesTest, anOldRtfFileIsRewrittenAsHtmlOnceAndKept) {
    AddNote(*DB, QStringLiteral("Old"), 0, QStringLiteral("See the plan now"), LinkRTF);
    ASSERT_EQ(SyncA(), QString());
    const qint64 id = TabsTable()[0]->ID;
    const QString htmlPath = Path(QStringLiteral("Notes/%1.html").arg(id));
    const QString rtfPath = Path(QStringLiteral("Notes/%1.rtf").arg(id));
    // An older copy left the page as RTF.
    Server->Remove(htmlPath);
    const QByteArray rtf("{\\rtf1\\ansi Old words\\par}");
    Server->AddFile(rtfPath, rtf);
    ASSERT_EQ(SyncA(), QString());
    EXPECT_TRUE(Server->Exists(htmlPath));
    EXPECT_EQ(Server->Content(rtfPath), rtf);
    // Once: the next run finds the HTML file and sends nothing.
    Server->ClearRecords();
    ASSERT_EQ(SyncA(), QString());
    for (const auto& record : Server->RecordsOf("PUT"))
        EXPECT_FALSE(record.Path.contains(QStringLiteral("/Notes/"))) << record.Path.toStdString();
}

TEST_F(NotesTest, aCancelBeforeTheCommitStoresNothing) {
    AddNote(*DB, QStringLiteral("One"), 0, QStringLiteral("text"));
    ASSERT_EQ(SyncA(), QString());
    TBaseOwnCloudThread::CheckpointHook() = [](TBaseOwnCloudThread& W, int Step) {
        if (Step == 9 && dynamic_cast<TNotesSyncThread*>(&W)) W.ThreadManager().Terminate();
    };
    bool stored = true;
    Run(Second(), ProfileB, stOwnCloud, [&](TOwnCloudSyncThread&) {});
    TBaseOwnCloudThread::CheckpointHook() = nullptr;
    EXPECT_TRUE(Tree(Second()).empty());
    TSyncInfoList pairs(Second(), stOwnCloud);
    pairs.Load(ProfileB, -11);
    EXPECT_EQ(pairs.Count(), 0);
    Q_UNUSED(stored);
}

namespace {

TNote* NoteByID(TNoteList& List, qint64 ID) {
    List.LoadAccount(1);
    for (qsizetype i = 0; i < List.Count(); ++i)
        if (List.Get(i)->idItem() == ID) return List.Get(i);
    return nullptr;
}

// The note's title and its first page's text, as stored.
std::pair<QString, QString> NoteAndPage(TDB& Db, qint64 ID) {
    TNoteList list(Db);
    TNote* note = NoteByID(list, ID);
    if (!note) return {QStringLiteral("<none>"), QString()};
    note->LoadTabs(true);
    return {note->Title(), note->Tabs().Count() ? note->Tabs().Get(0)->Text() : QString()};
}

void EditNote(TDB& Db, qint64 ID, const QString& Title, const QString& Text) {
    TNoteList list(Db);
    TNote* note = NoteByID(list, ID);
    ASSERT_TRUE(note);
    if (!Title.isEmpty()) {
        note->SetTitle(Title);
        note->Store(false);
    }
    if (!Text.isEmpty()) {
        note->LoadTabs(true);
        ASSERT_GT(note->Tabs().Count(), 0);
        note->Tabs().Get(0)->SetText(Text);
        note->Tabs().Store(false);
    }
}

} // namespace

// The user edits a note or its page in the program while the run holds the
// other computer's change for both: the edit stays, a page left alone takes
// the change on the next run, and the edit goes on to the other computer.
TEST_F(NotesTest, aNoteOrPageEditedWhileTheRunHoldsTheServersChangeKeepsTheEdit) {
    struct TCase {
        QString Title, Text; // edited on the second computer during its run
        std::pair<QString, QString> Kept, AtLast;
    };
    const TCase cases[] = {
        {QStringLiteral("Local"), QString(), {QStringLiteral("Local"), QStringLiteral("first")},
         {QStringLiteral("Local"), QStringLiteral("server")}},
        {QString(), QStringLiteral("local"), {QStringLiteral("Server"), QStringLiteral("local")},
         {QStringLiteral("Server"), QStringLiteral("local")}},
    };
    int round = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(round);
        const qint64 onA = AddNote(*DB, QStringLiteral("One %1").arg(++round), 0, QStringLiteral("first"));
        ASSERT_EQ(SyncA(), QString());
        ASSERT_EQ(SyncB(), QString());
        qint64 onB = 0;
        {
            TNoteList list(Second());
            list.LoadAccount(1);
            for (qsizetype i = 0; i < list.Count(); ++i)
                if (list.Get(i)->Title() == QStringLiteral("One %1").arg(round)) onB = list.Get(i)->idItem();
        }
        ASSERT_NE(onB, 0);
        TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 1 / 24.0));
        EditNote(*DB, onA, QStringLiteral("Server"), QStringLiteral("server"));
        ASSERT_EQ(SyncA(), QString());
        TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 1 / 24.0));
        const auto edited = EditDuringRun<TNotesSyncThread>(7, Second().DatabaseName(), [&](TDB& Other) {
            EditNote(Other, onB, c.Title, c.Text);
        });
        ASSERT_EQ(SyncB(), QString());
        TBaseOwnCloudThread::CheckpointHook() = nullptr;
        ASSERT_TRUE(*edited);
        EXPECT_EQ(NoteAndPage(Second(), onB), c.Kept);
        TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 1 / 24.0));
        ASSERT_EQ(SyncB(), QString());
        TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 1 / 24.0));
        ASSERT_EQ(SyncA(), QString());
        EXPECT_EQ(NoteAndPage(Second(), onB), c.AtLast);
        EXPECT_EQ(NoteAndPage(*DB, onA), c.AtLast);
    }
}

// ---- conversions -----------------------------------------------------------------------------

TEST(NoteTabConversion, plainTextFilesKeepEveryCharacter) {
    struct TCase {
        QString Text;
        bool Ansi;
    };
    for (const TCase& c : {TCase{QStringLiteral("plain"), true}, TCase{QStringLiteral("café €"), true},
                           TCase{QStringLiteral("Привет"), false}, TCase{QStringLiteral("日本 \U0001F600"), false}}) {
        const QByteArray bytes = EncodePageText(c.Text);
        EXPECT_EQ(bytes.startsWith("\xEF\xBB\xBF"), !c.Ansi) << c.Text.toStdString();
        EXPECT_EQ(DecodePageText(bytes), c.Text);
    }
}

TEST(NoteTabConversion, htmlSourceBreaksGoAndNbspRunsBecomeTabs) {
    TRVContent doc;
    const QByteArray html("<html><body><p>one\r\ntwo &nbsp; &nbsp; &nbsp; &nbsp;three</p></body></html>");
    const QByteArray rtf = CloudTextToPageRTF(html, doc, [](qint64) { return QString(); });
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_NE(rtf.indexOf("onetwo"), -1) << rtf.toStdString();
    EXPECT_NE(rtf.indexOf("\\tab"), -1) << rtf.toStdString();
    EXPECT_TRUE(CloudTextToPageRTF(QByteArray(), doc, [](qint64) { return QString(); }).isEmpty());
    // No body, an empty file's neighbour: read without a crash.
    EXPECT_FALSE(CloudTextToPageRTF(QByteArray("just words"), doc, [](qint64) { return QString(); }).isEmpty());
}

TEST(NoteTabConversion, aPictureAndAnItemLinkSurviveTheTripThroughHtml) {
    const QByteArray png = PngBytes();
    TRVContent doc;
    // A document with a picture and an item link, as RTF.
    const QByteArray start = QByteArray("{\\rtf1\\ansi {\\field{\\*\\fldinst HYPERLINK \"vexa://Main/notes/7\"}"
                                        "{\\fldrslt plan}} {\\pict\\pngblip\\picw3\\pich2 ") +
                             png.toHex() + "}\\par}";
    QByteArray rtf = start;
    QString added;
    PageLinksToNumbers(rtf, [&](const QString& Link) {
        added = Link;
        return qint64(555);
    });
    EXPECT_EQ(added, QStringLiteral("vexa://Main/notes/7"));
    const QByteArray html = PageRTFToHTML(rtf, doc);
    EXPECT_NE(html.indexOf("data:image/png;base64,"), -1) << html.left(400).toStdString();
    EXPECT_NE(html.indexOf("555"), -1);
    const QByteArray back = CloudTextToPageRTF(html, doc, [](qint64 Number) {
        return Number == 555 ? QStringLiteral("vexa://Main/notes/7") : QString();
    });
    EXPECT_NE(back.indexOf("vexa://Main/notes/7"), -1) << back.toStdString();
    EXPECT_NE(back.indexOf("pngblip"), -1);
}

TEST(NoteTabConversion, linksWithAnyCharacterRoundTripThroughTheRtfCoder) {
    for (const QString& link : {QStringLiteral("vexa://Main/notes/1?t=€"), QStringLiteral("vexa://Café/notes/2"),
                                QStringLiteral("vexa://数据/notes/3"), QStringLiteral("vexa://A{b}\\c/notes/\U0001F600")}) {
        SCOPED_TRACE(link.toStdString());
        EXPECT_EQ(DecodeRTFLinkTarget(EncodeRTFLinkTarget(link)), link);
        // Resolved into a page and read back by the encoder.
        QByteArray rtf("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"9\"}{\\fldrslt x}}}");
        ResolveRTFLinkText(rtf, [&](qint64 N) { return N == 9 ? link : QString(); });
        QString read;
        EncodeRTFLinkText(rtf, [&](const QString& L) {
            read = L;
            return qint64(1);
        });
        EXPECT_EQ(read, link);
    }
}

TEST(NoteTabConversion, unicodeEscapesOfOtherWritersAreReadWhole) {
    struct TCase {
        const char* Target;
        QString Link;
    };
    for (const TCase& c : {TCase{"vexa://caf\\u233?/n", QStringLiteral("vexa://caf\u00E9/n")},
                           TCase{"vexa://p\\u8364\\'80x", QStringLiteral("vexa://p\u20ACx")},
                           TCase{"vexa://\\u-10179?\\u-8704?", QStringLiteral("vexa://\U0001F600")},
                           TCase{"vexa://\\u26085?", QStringLiteral("vexa://\u65E5")}}) {
        SCOPED_TRACE(c.Target);
        QByteArray rtf = QByteArray("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"") + c.Target +
                         "\"}{\\fldrslt x}}}";
        QString read;
        PageLinksToNumbers(rtf, [&](const QString& L) {
            read = L;
            return qint64(3);
        });
        EXPECT_EQ(read, c.Link);
    }
}

TEST(NoteTabConversion, dataUrlsAreTheOnlyPictureSources) {
    QByteArray data;
    EXPECT_FALSE(TImageExportImport::ImageRequired(QStringLiteral("file:///etc/passwd"), data));
    EXPECT_FALSE(TImageExportImport::ImageRequired(QStringLiteral("http://127.0.0.1/x.png"), data));
    EXPECT_FALSE(TImageExportImport::ImageRequired(QStringLiteral("data:image/png;base64,bm90IGEgcGljdHVyZQ=="), data));
    const QString url = TImageExportImport::OnSaveImage2(PngBytes(), TRVItemData());
    EXPECT_TRUE(url.startsWith(QStringLiteral("data:image/png;base64,")));
    ASSERT_TRUE(TImageExportImport::ImageRequired(url, data));
    EXPECT_EQ(data, PngBytes());
}

TEST_F(NotesTest, aRemovedNonTextLinkLeavesTheLinkTable) {
    const qint64 id = AddNote(*DB, QStringLiteral("Linked"));
    {
        TNoteList list(*DB);
        list.Load(QString::number(id));
        list.Get(0)->GetNonTextLinks().AddNew()->SetLink(QStringLiteral("vexa://Main/contacts/5"));
        list.Get(0)->SetModified(true);
        list.Get(0)->Store(false);
    }
    auto nonTextRows = [&] {
        TWDLinkList table(QStringLiteral("Main"));
        table.LoadFromBytes(Server->Content(Path(QStringLiteral("NoteLinks.csv"))));
        int rows = 0;
        for (qsizetype i = 0; i < table.Count(); ++i) rows += table.Get(i)->NonText;
        return rows;
    };
    ASSERT_EQ(SyncA(), QString());
    EXPECT_EQ(nonTextRows(), 1);
    TDateTime::SetClockForTesting(TDateTime(NoteBase.Value() + 1 / 24.0));
    {
        TNoteList list(*DB);
        list.Load(QString::number(id));
        list.LoadNonTextLinks();
        TNote* note = list.Get(0);
        ASSERT_EQ(note->GetNonTextLinks().Count(), 1);
        note->GetNonTextLinks().Delete(0);
        note->SetTitle(QStringLiteral("Linked again"));
        note->Store(false);
    }
    ASSERT_EQ(SyncA(), QString());
    EXPECT_EQ(nonTextRows(), 0);
}

// Large tables are written in parts on several threads: every size around
// a part's bounds reads back whole, in order, with one header.
TEST(NoteTablesTest, aTableOfAnySizeReadsBackRowByRowInOrder) {
    for (const size_t count : {size_t(0), size_t(1), size_t(2500), size_t(2501), size_t(7501), size_t(10003)}) {
        std::vector<std::unique_ptr<TWDNoteTab>> tabs;
        std::vector<std::unique_ptr<TWDNote>> notes;
        for (size_t i = 0; i < count; ++i) {
            auto t = std::make_unique<TWDNoteTab>();
            t->ID = qint64(i) * 7 + 1;
            t->idNote = qint64(i / 3) + 1;
            t->LastChanged = TDateTime(46000.0 + double(i) / 1440.0);
            t->Name = i % 5 == 0 ? QStringLiteral("a;\"b\" %1").arg(i) : QStringLiteral("Page %1").arg(i);
            t->Color = int(i % 17);
            t->Index = int(i % 4);
            t->ReadOnly = i % 2 == 1;
            tabs.push_back(std::move(t));
            auto n = std::make_unique<TWDNote>();
            n->ID = qint64(i) + 1;
            n->LastChanged = tabs.back()->LastChanged;
            n->Title = QStringLiteral("Title %1").arg(i);
            n->IconIndex = i % 3 == 0 ? -2 : int(i % 100);
            notes.push_back(std::move(n));
        }
        std::vector<const TWDNoteTab*> tabRows;
        for (const auto& t : tabs) tabRows.push_back(t.get());
        std::vector<const TWDNote*> noteRows;
        for (const auto& n : notes) noteRows.push_back(n.get());
        const QByteArray tabTable = WriteNoteTabs(tabRows);
        EXPECT_EQ(tabTable.count("ID;idNote;"), 1) << count;
        const auto tabsBack = ReadNoteTabs(tabTable);
        ASSERT_EQ(tabsBack.size(), count);
        for (size_t i = 0; i < count; ++i) {
            const TWDNoteTab& a = *tabs[i];
            const TWDNoteTab& b = *tabsBack[i];
            ASSERT_TRUE(a.ID == b.ID && a.idNote == b.idNote && a.Name == b.Name && a.Color == b.Color &&
                        a.Index == b.Index && a.ReadOnly == b.ReadOnly &&
                        std::abs(a.LastChanged.Value() - b.LastChanged.Value()) < 1e-6)
                << count << " rows, row " << i;
        }
        const auto notesBack = ReadNotes(WriteNotes(noteRows));
        ASSERT_EQ(notesBack.size(), count);
        for (size_t i = 0; i < count; ++i)
            ASSERT_TRUE(notesBack[i]->ID == notes[i]->ID && notesBack[i]->Title == notes[i]->Title &&
                        notesBack[i]->IconIndex == notes[i]->IconIndex)
                << count << " rows, row " << i;
    }
}

TEST_F(NotesTest, anOrphanPageStaysWithItsFilesWhenDeletionsAreOff) {
    AddNote(*DB, QStringLiteral("Host"), 0, QStringLiteral("words"));
    ASSERT_EQ(SyncA(), QString());
    auto tabs = TabsTable();
    ASSERT_EQ(tabs.size(), 1u);
    const qint64 id = tabs[0]->ID;
    tabs[0]->idNote = 424242; // a note no pairing names
    std::vector<const TWDNoteTab*> rows{tabs[0].get()};
    const QByteArray table = WriteNoteTabs(rows);
    Server->AddFile(Path(QStringLiteral("NoteTabs.csv")), table);
    SetDeleteItems(*DB, ProfileA, false);
    ASSERT_EQ(SyncA(), QString());
    EXPECT_EQ(Server->Content(Path(QStringLiteral("NoteTabs.csv"))), table);
    EXPECT_TRUE(Server->Exists(Path(QStringLiteral("Notes/%1.txt").arg(id))));
    TNoteList list(*DB);
    EXPECT_TRUE(FirstPage(list, QStringLiteral("Host"))) << "the local page stays too";
}

// The page pairings are written beside the tables' uploads: a refused
// notes table after the pages went up stores none of them.
TEST_F(NotesTest, aRefusedNotesTableLeavesThePagePairingsUnstored) {
    AddNote(*DB, QStringLiteral("First"), 0, QStringLiteral("one"));
    AddNote(*DB, QStringLiteral("Second"), 0, QStringLiteral("two"));
    Server->Fail("PUT", QStringLiteral("/VexaPlanner/Notes.csv"), 1, 403);
    const QString error = SyncA();
    EXPECT_TRUE(error.contains(QStringLiteral("403"))) << error.toStdString();
    EXPECT_TRUE(Server->Exists(Path(QStringLiteral("NoteTabs.csv")))) << "the pages went up first";
    for (const qint32 subKey : {-11, -12}) {
        TSyncInfoList pairs(*DB, stOwnCloud);
        pairs.Load(ProfileA, subKey);
        EXPECT_EQ(pairs.Count(), 0) << subKey;
    }
    // The next run pairs both pages once.
    ASSERT_EQ(SyncA(), QString());
    TSyncInfoList pages(*DB, stOwnCloud);
    pages.Load(ProfileA, -12);
    EXPECT_EQ(pages.Count(), 2);
    EXPECT_EQ(TabsTable().size(), 2u);
}

TEST_F(NotesTest, aRefusedPagesFolderFailsWithTheStatusLine) {
    AddNote(*DB, QStringLiteral("Any"), 0, QStringLiteral("words"));
    Server->Fail("MKCOL", QStringLiteral("/VexaPlanner/Notes"), 1, 403);
    const QString error = SyncA();
    EXPECT_TRUE(error.startsWith(QStringLiteral("HTTP/1.1 403"))) << error.toStdString();
    TSyncInfoList pairs(*DB, stOwnCloud);
    pairs.Load(ProfileA, -11);
    EXPECT_EQ(pairs.Count(), 0);
    EXPECT_FALSE(Server->Exists(Path(QStringLiteral("Notes.csv"))));
}

namespace {

// Every value a loaded note holds, as text, by note id.
std::map<qint64, std::string> NoteValues(TNoteList& List) {
    std::map<qint64, std::string> out;
    for (qsizetype i = 0; i < List.Count(); ++i) {
        TNote* n = List.Get(i);
        const TReminder& r = n->Reminder();
        out[n->idItem()] = QStringList{QString::number(n->idParent()), QString::number(n->idTree()),
                                       QString::number(n->Created().Value(), 'g', 17),
                                       QString::number(n->LastChanged().Value(), 'g', 17), n->TitleHTML(),
                                       QString::number(n->Expanded()), QString::number(n->IconIndex()),
                                       QString::number(n->SelectedTab()), QString::number(n->Index()),
                                       QString::number(n->idEditor()), QString::number(n->Access()),
                                       QString::number(n->WriteAccess()), n->GetTags(), QString::number(n->Favorite()),
                                       QString::number(n->LastViewed().Value(), 'g', 17),
                                       // A note without a reminder holds a fresh id for a new one.
                                       r.Time().IsEmpty() ? QString() : QString::number(r.idReminder()),
                                       QString::number(r.Time().Value(), 'g', 17),
                                       QString::number(r.SoundType()), r.SoundFile(), QString::number(r.MessageType()),
                                       r.MessageText(), r.RunProgram(), QString::number(r.Modified()),
                                       QString::number(n->Modified())}
                                .join(u'|')
                                .toStdString();
    }
    return out;
}

} // namespace

// The run's own load of the account's notes gives what the list's account
// load through the views gives, for a reader with full access, one with a
// read mask only, and one without a user row: deleted notes and notes of
// other accounts left out, private ones by the list's rule, masked rows
// shown by mask or to their editor, the reader's note data and the first
// pending reminder.
TEST_F(NotesTest, theRunsNoteLoadGivesWhatTheViewsGive) {
    TDB& db = *DB;
    const qint64 plain = AddNote(db, QStringLiteral("Plain"));
    const qint64 child = AddNote(db, QStringLiteral("Child"), plain);
    const qint64 reminded = AddNote(db, QStringLiteral("Reminded"));
    const qint64 gone = AddNote(db, QStringLiteral("Gone"));
    const qint64 hidden = AddNote(db, QStringLiteral("Hidden"));
    const qint64 byMask = AddNote(db, QStringLiteral("By mask"));
    const qint64 edited = AddNote(db, QStringLiteral("Edited"));
    AddNote(db, QStringLiteral("Private"));
    {
        TNoteList list(db);
        list.LoadAccount(1);
        for (qsizetype i = 0; i < list.Count(); ++i) {
            TNote* n = list.Get(i);
            if (n->idItem() == plain) {
                n->SetExpanded(true);
                n->SetIndex(4);
                n->SetFavorite(true);
                n->SetIconIndex(7);
                n->SetTags(QStringLiteral("red"));
            } else if (n->idItem() == reminded) {
                n->Reminder().SetTime(TDateTime::Encode(2026, 3, 3, 9, 0, 0));
                n->Reminder().SetMessageText(QStringLiteral("Call"));
            } else if (n->Title() == QLatin1String("Private")) {
                n->SetStatus(isPrivate);
            }
            n->Store(false);
        }
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->idItem() == gone) {
                list.DeleteItem(list.Get(i), true, false);
                break;
            }
    }
    {
        // A note of another account.
        db.ExecWriteSQL(1, QStringLiteral("insert into Accounts (idAccount,Name) values(:P0,'Other')"), 7, false);
        TNoteList list(db);
        TNote* note = list.AddNew();
        note->SetidTree(GetWritableNoteTree(db, 7, false, true));
        note->SetTitle(QStringLiteral("Other account"));
        list.Store(false);
        TNoteList other(db);
        other.LoadAccount(7);
        ASSERT_EQ(other.Count(), 1);
    }
    const qint32 me = db.ReadFieldAsInteger(QStringLiteral("select idUser from Users where Name=current_user"));
    db.ExecWriteSQL(1, QStringLiteral("update Notes set ReadAccess=4 where idNote=:P0"), hidden, false);
    db.ExecWriteSQL(1, QStringLiteral("update Notes set ReadAccess=6 where idNote=:P0"), byMask, false);
    db.ExecWriteSQL(1, QStringLiteral("update Notes set ReadAccess=4 where idNote=:P0"), edited, false);

    auto compare = [&](const char* Reader, size_t Expected) {
        SCOPED_TRACE(Reader);
        TNoteList views(db), run(db);
        views.LoadAccount(1);
        LoadAccountNotesForSync(db, run, 1);
        const auto want = NoteValues(views);
        EXPECT_EQ(want.size(), Expected);
        EXPECT_EQ(NoteValues(run), want);
        EXPECT_EQ(run.DefaultidAccount(), 1);
        EXPECT_EQ(want.count(gone), 0u);
        if (want.count(reminded)) {
            EXPECT_NE(want.at(reminded).find("|Call|"), std::string::npos);
        }
        if (want.count(child)) {
            EXPECT_EQ(want.at(child).rfind(std::to_string(plain) + '|', 0), 0u);
        }
    };
    // Full access (the reader also edited every note): every note of the
    // account but the deleted one and the one of the other account.
    compare("full access", 7);
    // Read mask 2 as another user: the notes with mask 4 and the private
    // one are gone, and so is the note data of the editor.
    db.ExecWriteSQL(1, QStringLiteral("update Users set idUser=%1,FullAccess=0,ReadAccessMask=2 where idUser=:P0")
                           .arg(me + 50),
                    me, false);
    compare("read mask", 4);
    // No user row: only the notes everyone may read.
    db.ExecWriteSQL(1, QStringLiteral("update Users set Name='NOBODY' where idUser=:P0"), me + 50, false);
    compare("no user row", 3);
}

namespace {

// Every value a page load gives, in the order of its note's pages.
std::vector<std::string> PageValues(TNoteList& List, bool WithTexts) {
    std::vector<std::string> out;
    for (qsizetype n = 0; n < List.Count(); ++n) {
        TNote* note = List.Get(n);
        for (qsizetype i = 0; i < note->Tabs().Count(); ++i) {
            TNoteTab* p = note->Tabs().Get(i);
            out.push_back(QStringList{QString::number(note->idItem()), QString::number(p->idItem()), p->Name(),
                                      QString::number(p->LastChanged().Value(), 'g', 17),
                                      WithTexts ? p->Text() : QString(), WithTexts ? p->ResizedImages() : QString(),
                                      QString::fromLatin1(p->FormatedText().Data().toHex()),
                                      QString::number(p->CarPos()), QString::number(p->Color()),
                                      QString::number(p->Index()), QString::number(p->idEditor()),
                                      QString::number(p->Access()), QString::number(p->WriteAccess()),
                                      QString::number(p->BackColor()), QString::number(p->MarginsValue()),
                                      QString::number(p->Modified())}
                              .join(u'|')
                              .toStdString());
        }
    }
    return out;
}

} // namespace

// The run's page load gives the pages the note list gives, in the same
// order, without their texts; a page read whole again is the page the list
// gives (with its formatted text when asked, as the page loads it).
TEST_F(NotesTest, theRunsPageLoadGivesThePagesWithoutTheirTexts) {
    TDB& db = *DB;
    const QString longText = QString(4100, u'ä') + QStringLiteral(" end");
    AddNote(db, QStringLiteral("Long"), 0, longText, LinkRTF);
    AddNote(db, QStringLiteral("Empty"));
    const qint64 many = AddNote(db, QStringLiteral("Many"), 0, QStringLiteral("first"));
    {
        TNoteList list(db);
        list.LoadAccount(1);
        list.LoadTabs(true);
        for (qsizetype n = 0; n < list.Count(); ++n) {
            TNote* note = list.Get(n);
            if (note->idItem() != many) continue;
            for (int k = 0; k < 3; ++k) {
                TNoteTab* page = note->Tabs().AddNew();
                page->SetName(QStringLiteral("Extra %1").arg(k));
                page->SetText(QStringLiteral("extra %1").arg(k));
            }
            // Places out of the order of the rows.
            note->Tabs().Get(0)->SetIndex(9);
            note->Tabs().Get(2)->SetIndex(-1);
            note->Tabs().Get(1)->SetResizedImages(QStringLiteral("1=20x30"));
            note->Tabs().Get(1)->SetBackColor(0x336699);
            note->Tabs().Get(1)->SetMargin(0, 12);
            note->Tabs().Get(1)->SetCarPos(5);
            note->Tabs().Get(3)->SetStatus(isPrivate);
        }
        list.Store(false);
    }
    TNoteList views(db), run(db);
    views.LoadAccount(1);
    views.LoadTabs(false);
    LoadAccountNotesForSync(db, run, 1);
    LoadNoteTabsForSync(db, run);
    ASSERT_EQ(PageValues(views, false).size(), 6u);
    EXPECT_EQ(PageValues(run, false), PageValues(views, false));
    for (qsizetype n = 0; n < run.Count(); ++n)
        for (qsizetype i = 0; i < run.Get(n)->Tabs().Count(); ++i) {
            EXPECT_TRUE(run.Get(n)->Tabs().Get(i)->Text().isEmpty());
            EXPECT_TRUE(LoadNoteTabInFull(db, *run.Get(n)->Tabs().Get(i), false));
        }
    EXPECT_EQ(PageValues(run, true), PageValues(views, true));

    // With the formatted text: as the page's own load of it gives it.
    TNoteList withRTF(db);
    LoadAccountNotesForSync(db, withRTF, 1);
    LoadNoteTabsForSync(db, withRTF);
    for (qsizetype n = 0; n < withRTF.Count(); ++n)
        for (qsizetype i = 0; i < withRTF.Get(n)->Tabs().Count(); ++i) {
            TNoteTab& page = *withRTF.Get(n)->Tabs().Get(i);
            ASSERT_TRUE(LoadNoteTabInFull(db, page, true));
            TNoteTab& same = *views.Get(n)->Tabs().Get(i);
            same.LoadFormatedText();
            EXPECT_EQ(page.FormatedText().Data(), same.FormatedText().Data());
            EXPECT_EQ(page.Text(), same.Text());
        }
    EXPECT_EQ(views.Get(0)->Tabs().Get(0)->Text().size(), longText.size());
    // A page whose row is gone stays as it is.
    TNoteTab& first = *withRTF.Get(0)->Tabs().Get(0);
    db.ExecWriteSQL(1, QStringLiteral("update NoteTabs set Status=1 where idNoteTab=:P0"), first.idItem(), false);
    const QString before = first.Name();
    EXPECT_FALSE(LoadNoteTabInFull(db, first, false));
    EXPECT_EQ(first.Name(), before);
}

// The run's page load lets through the pages the page views let through,
// for a reader with full access, one with a read mask only, and one
// without a user row: pages by everyone's access, by mask or to their
// editor, deleted pages left out, and the reader's own page data (caret
// and place) only for a known reader.
TEST_F(NotesTest, theRunsPageLoadLetsThroughWhatThePageViewsLetThrough) {
    TDB& db = *DB;
    const qint64 note = AddNote(db, QStringLiteral("Rights"), 0, QStringLiteral("first"));
    AddNote(db, QStringLiteral("Other"), 0, QStringLiteral("other"));
    std::vector<qint64> pages;
    {
        TNoteList list(db);
        list.LoadAccount(1);
        list.LoadTabs(true);
        for (qsizetype n = 0; n < list.Count(); ++n) {
            TNote* owner = list.Get(n);
            if (owner->idItem() != note) continue;
            for (int k = 0; k < 4; ++k) {
                TNoteTab* page = owner->Tabs().AddNew();
                page->SetName(QStringLiteral("Extra %1").arg(k));
                page->SetCarPos(k + 3);
            }
            owner->Tabs().Get(0)->SetIndex(7);
        }
        list.Store(false);
        for (qsizetype n = 0; n < list.Count(); ++n)
            if (list.Get(n)->idItem() == note) {
                pages.clear();
                for (qsizetype i = 0; i < list.Get(n)->Tabs().Count(); ++i)
                    pages.push_back(list.Get(n)->Tabs().Get(i)->idItem());
            }
    }
    ASSERT_EQ(pages.size(), 5u);
    const qint32 me = db.ReadFieldAsInteger(QStringLiteral("select idUser from Users where Name=current_user"));
    // Page 1 for mask 4 only, page 2 for masks 2 and 4, page 3 for mask 4
    // but edited by nobody, page 4 deleted.
    db.ExecWriteSQL(1, QStringLiteral("update NoteTabs set ReadAccess=4 where idNoteTab=:P0"), pages[1], false);
    db.ExecWriteSQL(1, QStringLiteral("update NoteTabs set ReadAccess=6 where idNoteTab=:P0"), pages[2], false);
    db.ExecWriteSQL(1, QStringLiteral("update NoteTabs set ReadAccess=4,idEditor=null where idNoteTab=:P0"),
                    pages[3], false);
    db.ExecWriteSQL(1, QStringLiteral("update NoteTabs set Status=1 where idNoteTab=:P0"), pages[4], false);

    struct TReader {
        const char* Name;
        QString Change; // applied before the reader's loads
        size_t Pages;   // of all notes
    };
    const TReader readers[] = {
        {"full access", QString(), 5},
        {"read mask", QStringLiteral("update Users set idUser=%1,FullAccess=0,ReadAccessMask=2 where idUser=%2")
                          .arg(me + 50)
                          .arg(me),
         3},
        {"no user row", QStringLiteral("update Users set Name='NOBODY' where idUser=%1").arg(me + 50), 2},
    };
    for (const TReader& reader : readers) {
        SCOPED_TRACE(reader.Name);
        if (!reader.Change.isEmpty()) db.ExecWriteSQL(1, reader.Change, false);
        TNoteList views(db), run(db);
        views.LoadAccount(1);
        LoadAccountNotesForSync(db, run, 1);
        ASSERT_EQ(run.Count(), views.Count());
        views.LoadTabs(false);
        LoadNoteTabsForSync(db, run);
        const auto want = PageValues(views, false);
        EXPECT_EQ(want.size(), reader.Pages);
        EXPECT_EQ(PageValues(run, false), want);
    }
}

// Pages sent and replaced are read whole first: a long text travels whole,
// a replaced page keeps what the cloud does not carry (resized pictures,
// background, margins, caret), and a page changed on both sides takes the
// later change on both computers.
TEST_F(NotesTest, sentAndReplacedPagesAreReadWhole) {
    const QString longText = QString(4100, u'ü') + QStringLiteral(" tail");
    AddNote(*DB, QStringLiteral("Shared"), 0, QStringLiteral("start"));
    ASSERT_EQ(SyncA(), QString());
    ASSERT_EQ(SyncB(), QString());
    {
        TNoteList list(Second());
        TNoteTab* page = FirstPage(list, QStringLiteral("Shared"));
        ASSERT_TRUE(page);
        page->SetResizedImages(QStringLiteral("1=20x30"));
        page->SetBackColor(0x336699);
        page->SetMargin(0, 12);
        page->GetList().Store(false);
    }
    ASSERT_EQ(SyncB(), QString());
    TDateTime::SetClockForTesting(TDateTime(NoteBase.Value() + 1 / 24.0));
    {
        TNoteList list(*DB);
        TNoteTab* page = FirstPage(list, QStringLiteral("Shared"));
        ASSERT_TRUE(page);
        page->SetText(longText);
        page->GetList().Store(false);
    }
    ASSERT_EQ(SyncA(), QString());
    ASSERT_EQ(TabsTable().size(), 1u);
    const QByteArray sent = Server->Content(Path(QStringLiteral("Notes/%1.txt").arg(TabsTable()[0]->ID)));
    EXPECT_EQ(DecodePageText(sent), longText);
    ASSERT_EQ(SyncB(), QString());
    {
        TNoteList list(Second());
        TNoteTab* page = FirstPage(list, QStringLiteral("Shared"));
        ASSERT_TRUE(page);
        EXPECT_EQ(page->Text(), longText);
        EXPECT_EQ(page->ResizedImages(), QStringLiteral("1=20x30"));
        EXPECT_EQ(page->BackColor(), 0x336699);
        EXPECT_EQ(page->GetMargin(0), 12);
    }
    // Both change the page; the later change, made after the cloud's, wins
    // on both sides.
    auto at = [](double Hours) { TDateTime::SetClockForTesting(TDateTime(NoteBase.Value() + Hours / 24.0)); };
    at(2);
    {
        TNoteList list(*DB);
        TNoteTab* page = FirstPage(list, QStringLiteral("Shared"));
        ASSERT_TRUE(page);
        page->SetText(QStringLiteral("from A"));
        page->GetList().Store(false);
    }
    at(2.5);
    ASSERT_EQ(SyncA(), QString());
    at(3);
    {
        TNoteList list(Second());
        TNoteTab* page = FirstPage(list, QStringLiteral("Shared"));
        ASSERT_TRUE(page);
        page->SetText(QStringLiteral("from B"));
        page->GetList().Store(false);
    }
    at(3.5);
    ASSERT_EQ(SyncB(), QString());
    at(4);
    ASSERT_EQ(SyncA(), QString());
    for (TDB* db : {&*DB, &Second()}) {
        TNoteList list(*db);
        TNoteTab* page = FirstPage(list, QStringLiteral("Shared"));
        ASSERT_TRUE(page);
        EXPECT_EQ(page->Text(), QStringLiteral("from B"));
    }
}

// The two-step page read gives the rows of the pages the run's page load
// gives, in its order, and a page read whole is the page the note list
// gives, in the list's order of its pages, however the pages are asked for:
// places out of the order of the rows, a page without a place of the
// reader's, a private page, a long text; with the formatted text only when
// asked.
TEST_F(NotesTest, theTwoStepPageReadGivesThePagesTheListGives) {
    TDB& db = *DB;
    const QString longText = QString(4100, u'ö') + QStringLiteral(" end");
    AddNote(db, QStringLiteral("Long"), 0, longText, LinkRTF);
    AddNote(db, QStringLiteral("Empty"));
    const qint64 many = AddNote(db, QStringLiteral("Many"), 0, QStringLiteral("first"));
    {
        TNoteList list(db);
        list.LoadAccount(1);
        list.LoadTabs(true);
        for (qsizetype n = 0; n < list.Count(); ++n) {
            TNote* note = list.Get(n);
            if (note->idItem() != many) continue;
            for (int k = 0; k < 4; ++k) {
                TNoteTab* page = note->Tabs().AddNew();
                page->SetName(QStringLiteral("Extra %1").arg(k));
                page->SetText(QStringLiteral("extra %1").arg(k));
            }
            note->Tabs().Get(0)->SetIndex(9);
            note->Tabs().Get(2)->SetIndex(-1);
            note->Tabs().Get(1)->SetResizedImages(QStringLiteral("1=20x30"));
            note->Tabs().Get(3)->SetStatus(isPrivate);
        }
        list.Store(false);
    }
    // One page without the reader's page data: no place of its own.
    const qint64 unplaced =
        db.ReadFieldAsInt64(QStringLiteral("select max(idNoteTab) from NoteTabs where idNote=:P0"), many);
    db.ExecWriteSQL(1, QStringLiteral("delete from NoteTabUserData where idNoteTab=:P0"), unplaced, false);

    TNoteList views(db), rowsOf(db);
    views.LoadAccount(1);
    views.LoadTabs(false);
    LoadAccountNotesForSync(db, rowsOf, 1);
    LoadNoteTabsForSync(db, rowsOf);
    std::vector<qint64> want;
    for (qsizetype n = 0; n < rowsOf.Count(); ++n)
        for (qsizetype i = 0; i < rowsOf.Get(n)->Tabs().Count(); ++i)
            want.push_back(rowsOf.Get(n)->Tabs().Get(i)->idItem());
    ASSERT_EQ(want.size(), 7u);

    enum TRows { rOwn, rScan, rScanOfAnotherSelection };
    struct TCase {
        const char* Name;
        bool Reversed;   // asked for last page first
        bool InTwoSteps; // half first, then all
        TRows Rows;      // read by the pages, taken from a scan of all rows
    };
    for (const TCase& c : {TCase{"in order", false, false, rOwn}, TCase{"reversed", true, false, rOwn},
                           TCase{"in two steps", true, true, rOwn}, TCase{"from a scan", true, false, rScan},
                           TCase{"from a scan of deleted pages", false, true, rScanOfAnotherSelection}}) {
        SCOPED_TRACE(c.Name);
        TNoteList run(db);
        LoadAccountNotesForSync(db, run, 1);
        const QString selection = run.Get(0)->Tabs().FSelectStr;
        std::unique_ptr<TSyncPages> made;
        if (c.Rows == rOwn)
            made = std::make_unique<TSyncPages>(db, run);
        else
            made = std::make_unique<TSyncPages>(
                db, run,
                ScanNoteTabRowsForSync(db, c.Rows == rScan ? selection : QStringLiteral("Status+0=1")));
        TSyncPages& pages = *made;
        std::vector<qint64> ids;
        for (const TSyncPageRow& row : pages.Rows()) {
            ids.push_back(row.idNoteTab);
            ASSERT_TRUE(pages.Row(row.idNoteTab));
            EXPECT_EQ(pages.Row(row.idNoteTab)->idNote, row.idNote);
        }
        // The rows come in the order of the run's page load, before any
        // page is built.
        std::vector<qint64> sorted = ids, wantSorted = want;
        std::sort(sorted.begin(), sorted.end());
        std::sort(wantSorted.begin(), wantSorted.end());
        EXPECT_EQ(sorted, wantSorted);
        for (qsizetype n = 0; n < run.Count(); ++n)
            EXPECT_EQ(run.Get(n)->Tabs().Count(), 0);
        if (c.Reversed) std::reverse(ids.begin(), ids.end());
        if (c.InTwoSteps) {
            pages.Load(std::vector<qint64>(ids.begin(), ids.begin() + qsizetype(ids.size() / 2)), {});
            EXPECT_FALSE(pages.Page(ids.back()));
        }
        pages.Load(ids, {});
        EXPECT_EQ(PageValues(run, true), PageValues(views, true));
        for (const qint64 id : ids) {
            ASSERT_TRUE(pages.Page(id));
            EXPECT_EQ(pages.Page(id)->idItem(), id);
            EXPECT_EQ(pages.Row(id)->LastChanged, pages.Page(id)->LastChanged());
            EXPECT_FALSE(pages.FormatedTextRead(pages.Page(id)));
        }
    }

    // Only some pages, one of them with its formatted text: the lists hold
    // those alone, in the list's order, the formatted one as the page's own
    // read of it gives it.
    TNoteList run(db);
    LoadAccountNotesForSync(db, run, 1);
    TSyncPages pages(db, run);
    const qint64 withLink = views.Get(0)->Tabs().Get(0)->idItem();
    pages.Load({want[6], withLink, want[3]}, {withLink});
    ASSERT_TRUE(pages.Page(withLink));
    EXPECT_TRUE(pages.FormatedTextRead(pages.Page(withLink)));
    EXPECT_FALSE(pages.FormatedTextRead(pages.Page(want[3])));
    TNoteTab& same = *views.Get(0)->Tabs().Get(0);
    same.LoadFormatedText();
    EXPECT_FALSE(same.FormatedText().Data().isEmpty());
    EXPECT_EQ(pages.Page(withLink)->FormatedText().Data(), same.FormatedText().Data());
    EXPECT_EQ(pages.Page(withLink)->Text(), longText);
    std::vector<qint64> held;
    for (qsizetype n = 0; n < run.Count(); ++n)
        for (qsizetype i = 0; i < run.Get(n)->Tabs().Count(); ++i)
            held.push_back(run.Get(n)->Tabs().Get(i)->idItem());
    std::vector<qint64> expected;
    for (const qint64 id : want)
        if (id == want[6] || id == withLink || id == want[3]) expected.push_back(id);
    EXPECT_EQ(held, expected);
    // A page whose row went since the rows were read is not built.
    db.ExecWriteSQL(1, QStringLiteral("update NoteTabs set Status=1 where idNoteTab=:P0"), want[1], false);
    pages.Load({want[1]}, {});
    EXPECT_FALSE(pages.Page(want[1]));
}

namespace {

// Note title -> "page name=page text" of its pages, in the note's order.
std::map<QString, QStringList> PageTexts(TDB& Db) {
    TNoteList list(Db);
    list.LoadAccount(1);
    list.LoadTabs(false);
    std::map<QString, QStringList> out;
    for (qsizetype n = 0; n < list.Count(); ++n) {
        QStringList& pages = out[list.Get(n)->Title()];
        for (qsizetype i = 0; i < list.Get(n)->Tabs().Count(); ++i)
            pages << list.Get(n)->Tabs().Get(i)->Name() + u'=' + list.Get(n)->Tabs().Get(i)->Text();
    }
    return out;
}

} // namespace

// Among unchanged pages, which the run does not build, every page to handle
// is still found: changed on this computer or on the other, deleted here
// or there, and new on both; the unchanged pages keep their texts on both
// computers and in the cloud.
TEST_F(NotesTest, everyChangedPageIsFoundAmongTheUnchangedOnes) {
    SetDeleteItems(*DB, ProfileA, true);
    SetDeleteItems(Second(), ProfileB, true);
    for (int i = 0; i < 6; ++i)
        AddNote(*DB, QStringLiteral("Note %1").arg(i), 0, QStringLiteral("text %1").arg(i));
    auto edit = [](TDB& Db, const QString& Title, const std::function<void(TNoteTab&)>& Change) {
        TNoteList list(Db);
        TNoteTab* page = FirstPage(list, Title);
        ASSERT_TRUE(page);
        Change(*page);
    };
    edit(*DB, QStringLiteral("Note 0"), [](TNoteTab& Page) {
        TNoteTab* second = Page.GetList().AddNew();
        second->SetName(QStringLiteral("Second"));
        second->SetText(QStringLiteral("second text"));
        Page.GetList().Store(false);
    });
    ASSERT_EQ(SyncA(), QString());
    ASSERT_EQ(SyncB(), QString());
    ASSERT_EQ(PageTexts(Second()), PageTexts(*DB));
    ASSERT_EQ(TabsTable().size(), 7u);

    auto at = [](double Hours) { TDateTime::SetClockForTesting(TDateTime(NoteBase.Value() + Hours / 24.0)); };
    at(1);
    auto change = [](const QString& Text) {
        return [Text](TNoteTab& Page) {
            Page.SetText(Text);
            Page.GetList().Store(false);
        };
    };
    auto remove = [](TNoteTab& Page) { Page.GetList().DeleteItem(&Page, true, false); };
    auto add = [](const QString& Name) {
        return [Name](TNoteTab& Page) {
            TNoteTab* added = Page.GetList().AddNew();
            added->SetName(Name);
            added->SetText(Name + QStringLiteral(" text"));
            Page.GetList().Store(false);
        };
    };
    edit(*DB, QStringLiteral("Note 1"), change(QStringLiteral("changed on A")));
    edit(*DB, QStringLiteral("Note 2"), remove);
    edit(*DB, QStringLiteral("Note 3"), add(QStringLiteral("New A")));
    edit(Second(), QStringLiteral("Note 4"), change(QStringLiteral("changed on B")));
    edit(Second(), QStringLiteral("Note 5"), remove);
    edit(Second(), QStringLiteral("Note 0"), add(QStringLiteral("New B")));
    at(1.5);
    ASSERT_EQ(SyncA(), QString());
    at(2);
    ASSERT_EQ(SyncB(), QString());
    at(2.5);
    ASSERT_EQ(SyncA(), QString());

    const std::map<QString, QStringList> want = {
        {QStringLiteral("Note 0"),
         {QStringLiteral("Page=text 0"), QStringLiteral("Second=second text"),
          QStringLiteral("New B=New B text")}},
        {QStringLiteral("Note 1"), {QStringLiteral("Page=changed on A")}},
        {QStringLiteral("Note 2"), {}},
        {QStringLiteral("Note 3"), {QStringLiteral("Page=text 3"), QStringLiteral("New A=New A text")}},
        {QStringLiteral("Note 4"), {QStringLiteral("Page=changed on B")}},
        {QStringLiteral("Note 5"), {}},
    };
    EXPECT_EQ(PageTexts(*DB), want);
    EXPECT_EQ(PageTexts(Second()), want);
    // The cloud holds the same pages, each with its text.
    const auto rows = TabsTable();
    EXPECT_EQ(rows.size(), 7u);
    QStringList texts;
    for (const auto& r : rows)
        texts << DecodePageText(Server->Content(Path(QStringLiteral("Notes/%1.txt").arg(r->ID))));
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("New A text"), QStringLiteral("New B text"),
                                  QStringLiteral("changed on A"), QStringLiteral("changed on B"),
                                  QStringLiteral("second text"), QStringLiteral("text 0"),
                                  QStringLiteral("text 3")}));
    // Another run with nothing changed leaves everything as it is.
    at(3);
    ASSERT_EQ(SyncA(), QString());
    ASSERT_EQ(SyncB(), QString());
    EXPECT_EQ(PageTexts(*DB), want);
    EXPECT_EQ(PageTexts(Second()), want);
}

// The run's light read of the notes gives the rows of the list's account
// load in the order the list's level sort gives them, ties of level and
// place included, under either private-row rule; the notes read whole from
// those rows are the notes the full load gives, kept in that order with the
// run's own new notes after them.
TEST_F(NotesTest, theLightNoteReadGivesTheListsNotesInItsOrder) {
    TDB& db = *DB;
    std::vector<qint64> ids;
    for (int i = 0; i < 4; ++i) ids.push_back(AddNote(db, QStringLiteral("Top %1").arg(i)));
    for (int i = 0; i < 6; ++i) ids.push_back(AddNote(db, QStringLiteral("Child %1").arg(i), ids[size_t(i % 2)]));
    ids.push_back(AddNote(db, QStringLiteral("Grandchild"), ids[5]));
    AddNote(db, QStringLiteral("Private"));
    {
        TNoteList list(db);
        list.LoadAccount(1);
        for (qsizetype i = 0; i < list.Count(); ++i) {
            TNote* n = list.Get(i);
            // Places with ties, so that the sort's order among equals counts.
            n->SetIndex(qint32((n->idItem() * 7) % 3));
            if (n->Title() == QLatin1String("Private")) n->SetStatus(isPrivate);
            if (n->Title() == QLatin1String("Top 2")) {
                n->Reminder().SetTime(TDateTime::Encode(2026, 3, 3, 9, 0, 0));
                n->Reminder().SetMessageText(QStringLiteral("Call"));
            }
            n->Store(false);
        }
    }
    for (const bool loadPrivate : {true, false}) {
        SCOPED_TRACE(loadPrivate ? "private rows read" : "private rows left out");
        TNoteList full(db);
        full.SetLoadPrivate(loadPrivate);
        LoadAccountNotesForSync(db, full, 1);
        full.SortByLevel(false);
        const TSyncNoteRows rows = ReadAccountNoteRowsForSync(db, 1, loadPrivate);
        ASSERT_TRUE(rows.Ordered);
        std::vector<qint64> want, got;
        for (qsizetype i = 0; i < full.Count(); ++i) want.push_back(full.Get(i)->idItem());
        for (const TSyncNoteRow& row : rows.Rows) got.push_back(row.idNote);
        EXPECT_EQ(got, want);
        EXPECT_EQ(want.size(), loadPrivate ? 12u : 11u);
        for (qsizetype i = 0; i < full.Count(); ++i) {
            const TSyncNoteRow& row = rows.Rows[size_t(i)];
            EXPECT_EQ(row.idParent, full.Get(i)->idParent());
            EXPECT_EQ(row.idTree, full.Get(i)->idTree());
            EXPECT_EQ(row.LastChanged, full.Get(i)->LastChanged());
        }

        // Some notes whole, in two reads, with one the run made in between.
        TNoteList some(db);
        some.SetLoadPrivate(loadPrivate);
        LoadAccountNotesInFull(db, some, 1, rows, {want[9], want[2], 424242});
        TNote* added = some.AddNew();
        LoadAccountNotesInFull(db, some, 1, rows, {want[5], want[0], want[9], want[5]});
        std::vector<qint64> order;
        for (qsizetype i = 0; i < some.Count(); ++i) order.push_back(some.Get(i)->idItem());
        EXPECT_EQ(order, (std::vector<qint64>{want[0], want[2], want[5], want[9], added->idItem()}));
        some.Delete(some.Count() - 1);
        auto all = NoteValues(full), part = NoteValues(some);
        for (const auto& [id, values] : part) EXPECT_EQ(values, all.at(id)) << id;
        EXPECT_EQ(part.size(), 4u);
    }
}

// A note moved in the cloud under a note that changed on neither side
// arrives under it, and notes that changed on neither side stay as they
// were, stamps and all, while only some notes are read whole.
TEST_F(NotesTest, aNoteMovedUnderAnUnchangedNoteArrivesThere) {
    const qint64 home = AddNote(*DB, QStringLiteral("Home"), 0, QStringLiteral("home text"));
    AddNote(*DB, QStringLiteral("Mover"), 0, QStringLiteral("mover text"));
    for (int i = 0; i < 5; ++i) AddNote(*DB, QStringLiteral("Still %1").arg(i), i ? 0 : home);
    ASSERT_EQ(SyncA(), QString());
    ASSERT_EQ(SyncB(), QString());
    auto stamps = [](TDB& Db) {
        TNoteList list(Db);
        list.LoadAccount(1);
        std::map<QString, double> out;
        for (qsizetype i = 0; i < list.Count(); ++i) out[list.Get(i)->Title()] = list.Get(i)->LastChanged().Value();
        return out;
    };
    const auto before = stamps(*DB);
    TDateTime::SetClockForTesting(TDateTime(NoteBase.Value() + 1 / 24.0));
    {
        TNoteList list(Second());
        list.LoadAccount(1);
        TNote* mover = nullptr;
        qint64 target = 0;
        for (qsizetype i = 0; i < list.Count(); ++i) {
            if (list.Get(i)->Title() == QLatin1String("Mover")) mover = list.Get(i);
            if (list.Get(i)->Title() == QLatin1String("Home")) target = list.Get(i)->idItem();
        }
        ASSERT_TRUE(mover && target);
        mover->SetidParent(target);
        mover->Store(false);
    }
    TDateTime::SetClockForTesting(TDateTime(NoteBase.Value() + 1.5 / 24.0));
    ASSERT_EQ(SyncB(), QString());
    TDateTime::SetClockForTesting(TDateTime(NoteBase.Value() + 2 / 24.0));
    ASSERT_EQ(SyncA(), QString());
    const auto tree = Tree(*DB);
    EXPECT_EQ(tree.at(QStringLiteral("Mover")), QStringLiteral("Home"));
    EXPECT_EQ(tree.at(QStringLiteral("Still 0")), QStringLiteral("Home"));
    EXPECT_EQ(tree.at(QStringLiteral("Still 1")), QString());
    auto after = stamps(*DB);
    EXPECT_NE(after.at(QStringLiteral("Mover")), before.at(QStringLiteral("Mover")));
    after.erase(QStringLiteral("Mover"));
    auto unchanged = before;
    unchanged.erase(QStringLiteral("Mover"));
    EXPECT_EQ(after, unchanged);
    EXPECT_EQ(Tree(Second()), tree);
    TNoteList list(*DB);
    TNoteTab* page = FirstPage(list, QStringLiteral("Mover"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Text(), QStringLiteral("mover text"));
}

// ---- runs broken off in the notes' store -----------------------------------------------------

namespace {

// The notes' pass of a run broken off once the notes it made from the table
// were committed (1), or once the table went up (2), as a run killed there
// ends.
class NotesStorePointTest : public NotesTest, public ::testing::WithParamInterface<int> {
protected:
    void TearDown() override {
        Reconcile::SetStorePointHookForTesting({});
        Reconcile::SetStorePointPassForTesting(QString());
        NotesTest::TearDown();
    }
    // The pages' pass stores inside the notes' store: only the points of
    // the pass named reach the hook.
    static void BreakOffAt(int Point, const QString& Pass = QStringLiteral("SyncNotes")) {
        Reconcile::SetStorePointPassForTesting(Pass);
        Reconcile::SetStorePointHookForTesting([Point](int At) {
            if (At == Point && dynamic_cast<TNotesSyncThread*>(QThread::currentThread()))
                throw EVexaError(QStringLiteral("broken off"));
        });
    }
    static void PassAnHour() { TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 1 / 24.0)); }
    // The account's note titles, sorted, each with its page count.
    static QStringList Notes(TDB& Db) {
        TNoteList list(Db);
        list.LoadAccount(1);
        QStringList out;
        for (qsizetype i = 0; i < list.Count(); ++i) {
            list.Get(i)->LoadTabs(true);
            out << QStringLiteral("%1/%2").arg(list.Get(i)->Title()).arg(list.Get(i)->Tabs().Count());
        }
        out.sort();
        return out;
    }
    static qint64 NoteNamed(TDB& Db, const QString& Title) {
        TNoteList list(Db);
        list.LoadAccount(1);
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->Title() == Title) return list.Get(i)->idItem();
        return 0;
    }
    static int NotePairs(TDB& Db, qint32 Profile) {
        TSyncInfoList pairs(Db, stOwnCloud);
        pairs.Load(Profile, -11);
        return int(pairs.Count());
    }
    static void AddPage(TDB& Db, qint64 Note, const QString& Name) {
        TNoteList list(Db);
        TNote* note = NoteByID(list, Note);
        ASSERT_TRUE(note);
        note->LoadTabs(true);
        TNoteTab* page = note->Tabs().AddNew();
        page->SetName(Name);
        page->SetText(Name + QStringLiteral(" text"));
        note->Tabs().Store(false);
    }
    static void RenamePage(TDB& Db, qint64 Note, const QString& From, const QString& To) {
        TNoteList list(Db);
        TNote* note = NoteByID(list, Note);
        ASSERT_TRUE(note);
        note->LoadTabs(true);
        for (qsizetype i = 0; i < note->Tabs().Count(); ++i)
            if (note->Tabs().Get(i)->Name() == From) {
                note->Tabs().Get(i)->SetName(To);
                note->Tabs().Store(false);
                return;
            }
        FAIL() << "no page " << From.toStdString();
    }
    // The names of the note's pages, sorted, joined by ",".
    static std::string PageNames(TDB& Db, qint64 Note) {
        TNoteList list(Db);
        TNote* note = NoteByID(list, Note);
        if (!note) return "<none>";
        note->LoadTabs(true);
        QStringList out;
        for (qsizetype i = 0; i < note->Tabs().Count(); ++i) out << note->Tabs().Get(i)->Name();
        out.sort();
        return out.join(u',').toStdString();
    }
    std::string TablePageNames() const {
        QStringList out;
        for (const auto& r : TabsTable()) out << r->Name;
        out.sort();
        return out.join(u',').toStdString();
    }
};

} // namespace

// A note made from the table is committed with its pairing: renamed before
// the next run it stays one note; a note sent is paired on the next run by
// its title. No note, row or page comes twice.
TEST_P(NotesStorePointTest, aRunBrokenOffInTheNotesStoreLeavesNoNoteTwice) {
    AddNote(*DB, QStringLiteral("Top"), 0, QStringLiteral("top text"));
    ASSERT_EQ(SyncA(), QString());
    PassAnHour();
    AddNote(Second(), QStringLiteral("Mine"), 0, QStringLiteral("mine text"));
    BreakOffAt(GetParam());
    EXPECT_FALSE(SyncB().isEmpty());
    Reconcile::SetStorePointHookForTesting({});
    ASSERT_EQ(Notes(Second()), (QStringList{QStringLiteral("Mine/1"), QStringLiteral("Top/1")}));
    // The sent note's pairing waits until the table went up.
    EXPECT_EQ(NotePairs(Second(), ProfileB), 1);
    PassAnHour();
    const qint64 top = NoteNamed(Second(), QStringLiteral("Top"));
    ASSERT_NE(top, 0);
    EditNote(Second(), top, QStringLiteral("Top2"), QString());
    PassAnHour();
    ASSERT_EQ(SyncB(), QString());
    const QStringList expected{QStringLiteral("Mine/1"), QStringLiteral("Top2/1")};
    EXPECT_EQ(Notes(Second()), expected);
    EXPECT_EQ(NotePairs(Second(), ProfileB), 2);
    PassAnHour();
    ASSERT_EQ(SyncA(), QString());
    EXPECT_EQ(Notes(*DB), expected);
    EXPECT_EQ(NotesTable().size(), 2u);
    EXPECT_EQ(TabsTable().size(), 2u);
}

// A note deleted here loses its row with the table that goes up, and its
// pairing only once the table went: broken off before, the next run deletes
// the row again instead of bringing the note back.
TEST_P(NotesStorePointTest, aNoteDeletedHereStaysDeletedThoughTheRunBrokeOff) {
    AddNote(*DB, QStringLiteral("Keep"), 0, QStringLiteral("kept"));
    AddNote(*DB, QStringLiteral("Gone"), 0, QStringLiteral("gone"));
    ASSERT_EQ(SyncA(), QString());
    ASSERT_EQ(SyncB(), QString());
    PassAnHour();
    {
        TNoteList list(Second());
        TNote* gone = NoteByID(list, NoteNamed(Second(), QStringLiteral("Gone")));
        ASSERT_TRUE(gone);
        list.DeleteItem(gone, true, false);
    }
    BreakOffAt(GetParam());
    EXPECT_FALSE(SyncB().isEmpty());
    Reconcile::SetStorePointHookForTesting({});
    PassAnHour();
    ASSERT_EQ(SyncB(), QString());
    const QStringList expected{QStringLiteral("Keep/1")};
    EXPECT_EQ(Notes(Second()), expected);
    EXPECT_EQ(NotePairs(Second(), ProfileB), 1);
    ASSERT_EQ(NotesTable().size(), 1u);
    EXPECT_EQ(NotesTable()[0]->Title, QStringLiteral("Keep"));
    PassAnHour();
    ASSERT_EQ(SyncA(), QString());
    EXPECT_EQ(Notes(*DB), expected);
}

// The pages a run makes from the table, and those it sends of a note paired
// before, are committed with their pairings: renamed before the next run,
// each stays one page and its new name goes up to the other computer.
TEST_P(NotesStorePointTest, aPageRenamedAfterTheRunBrokeOffStaysOnePage) {
    const qint64 onA = AddNote(*DB, QStringLiteral("Top"), 0, QStringLiteral("top text"));
    ASSERT_EQ(SyncA(), QString());
    ASSERT_EQ(SyncB(), QString());
    const qint64 onB = NoteNamed(Second(), QStringLiteral("Top"));
    ASSERT_NE(onB, 0);
    PassAnHour();
    AddPage(*DB, onA, QStringLiteral("FromA"));
    ASSERT_EQ(SyncA(), QString());
    PassAnHour();
    AddPage(Second(), onB, QStringLiteral("FromB"));
    BreakOffAt(GetParam());
    EXPECT_FALSE(SyncB().isEmpty());
    Reconcile::SetStorePointHookForTesting({});
    ASSERT_EQ(PageNames(Second(), onB), "FromA,FromB,Page");
    {
        TSyncInfoList pages(Second(), stOwnCloud);
        pages.Load(ProfileB, -12);
        EXPECT_EQ(pages.Count(), 3) << "every page is committed with its pairing";
    }
    PassAnHour();
    RenamePage(Second(), onB, QStringLiteral("FromA"), QStringLiteral("FromA2"));
    RenamePage(Second(), onB, QStringLiteral("FromB"), QStringLiteral("FromB2"));
    PassAnHour();
    ASSERT_EQ(SyncB(), QString());
    const std::string expected = "FromA2,FromB2,Page";
    EXPECT_EQ(PageNames(Second(), onB), expected);
    EXPECT_EQ(TablePageNames(), expected);
    PassAnHour();
    ASSERT_EQ(SyncA(), QString());
    EXPECT_EQ(PageNames(*DB, onA), expected);
}

INSTANTIATE_TEST_SUITE_P(BothPoints, NotesStorePointTest, ::testing::Values(1, 2));

// ---- the notes' change and deletion rules ----------------------------------------------------

namespace {

// One note on both computers, then a change on either side or both (the
// later one last) and the runs of A, then B, then A again.
struct TNoteRuleCase {
    const char* Name;
    TSyncDirection DirectionB;
    bool DeleteB;
    // What happens after the first meeting: "renameA", "renameB", "deleteA",
    // "deleteB", in that order of time.
    QStringList Steps;
    // The title on each computer at the end ("" for none).
    QString OnA, OnB;
};

class NoteRulesTest : public NotesTest, public ::testing::WithParamInterface<TNoteRuleCase> {
protected:
    void SetProfile(TDB& Db, qint32 Profile, TSyncDirection Direction, bool DeleteItems) {
        TThreadParamList list(Db);
        list.Load(Profile);
        list.Get(0)->SetDirection(Direction);
        list.Get(0)->SetDeleteItems(DeleteItems);
        list.Get(0)->Store(false);
    }
    static QStringList Titles(TDB& Db) {
        TNoteList list(Db);
        list.LoadAccount(1);
        QStringList out;
        for (qsizetype i = 0; i < list.Count(); ++i) out << list.Get(i)->Title();
        out.sort();
        return out;
    }
    static void PassAnHour() { TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 1 / 24.0)); }
};

} // namespace

TEST_P(NoteRulesTest, changesAndDeletionsTravelByDirectionAndTheLaterChangeWins) {
    const TNoteRuleCase& c = GetParam();
    const qint64 onA = AddNote(*DB, QStringLiteral("Note"), 0, QStringLiteral("text"));
    AddNote(*DB, QStringLiteral("Other"), 0, QStringLiteral("other"));
    ASSERT_EQ(SyncA(), QString());
    ASSERT_EQ(SyncB(), QString());
    qint64 onB = 0;
    {
        TNoteList list(Second());
        list.LoadAccount(1);
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->Title() == QLatin1String("Note")) onB = list.Get(i)->idItem();
    }
    ASSERT_NE(onB, 0);
    SetProfile(Second(), ProfileB, c.DirectionB, c.DeleteB);
    for (const QString& step : c.Steps) {
        PassAnHour();
        TDB& db = step.endsWith(u'A') ? *DB : Second();
        const qint64 id = step.endsWith(u'A') ? onA : onB;
        TNoteList list(db);
        list.LoadAccount(1);
        for (qsizetype i = 0; i < list.Count(); ++i) {
            TNote* note = list.Get(i);
            if (note->idItem() != id) continue;
            if (step.startsWith(QLatin1String("rename"))) {
                note->SetTitle(QStringLiteral("Note ") + step.right(1));
                note->Store(false);
            } else {
                list.DeleteItem(note, true, false);
            }
            break;
        }
    }
    for (int run = 0; run < 3; ++run) {
        PassAnHour();
        ASSERT_EQ(run == 1 ? SyncB() : SyncA(), QString()) << run;
    }
    auto expected = [](const QString& Title) {
        QStringList out{QStringLiteral("Other")};
        if (!Title.isEmpty()) out << Title;
        out.sort();
        return out;
    };
    EXPECT_EQ(Titles(*DB), expected(c.OnA));
    EXPECT_EQ(Titles(Second()), expected(c.OnB));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoteRulesTest,
    ::testing::Values(
        TNoteRuleCase{"renamedOnA", sd2Way, true, {QStringLiteral("renameA")}, QStringLiteral("Note A"),
                      QStringLiteral("Note A")},
        TNoteRuleCase{"renamedOnB", sd2Way, true, {QStringLiteral("renameB")}, QStringLiteral("Note B"),
                      QStringLiteral("Note B")},
        TNoteRuleCase{"bothTheLaterOnB", sd2Way, true, {QStringLiteral("renameA"), QStringLiteral("renameB")},
                      QStringLiteral("Note B"), QStringLiteral("Note B")},
        TNoteRuleCase{"bothTheLaterOnA", sd2Way, true, {QStringLiteral("renameB"), QStringLiteral("renameA")},
                      QStringLiteral("Note A"), QStringLiteral("Note A")},
        TNoteRuleCase{"deletedOnA", sd2Way, true, {QStringLiteral("deleteA")}, QString(), QString()},
        TNoteRuleCase{"deletedOnB", sd2Way, true, {QStringLiteral("deleteB")}, QString(), QString()},
        TNoteRuleCase{"deletedOnAKeptWithoutDeletions", sd2Way, false, {QStringLiteral("deleteA")}, QString(),
                      QStringLiteral("Note")},
        TNoteRuleCase{"renamedOnBTowardsTheProgramComesBack", sdToVexa, true, {QStringLiteral("renameB")},
                      QStringLiteral("Note"), QStringLiteral("Note")},
        TNoteRuleCase{"renamedOnBFromTheProgramGoesUp", sdFromVexa, true, {QStringLiteral("renameB")},
                      QStringLiteral("Note B"), QStringLiteral("Note B")},
        TNoteRuleCase{"deletedOnBTowardsTheProgramComesBack", sdToVexa, true, {QStringLiteral("deleteB")},
                      QStringLiteral("Note"), QStringLiteral("Note")}),
    [](const ::testing::TestParamInfo<TNoteRuleCase>& Info) { return std::string(Info.param.Name); });

// The user edits a note in the program after the run read it, before its
// pass began: the version read goes up, and the edit on the next run.
TEST_F(NotesTest, aNoteEditedAfterTheRunReadItGoesUpOnTheNextRun) {
    auto passAnHour = [] { TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 1 / 24.0)); };
    const qint64 onA = AddNote(*DB, QStringLiteral("Note"), 0, QStringLiteral("text"));
    ASSERT_EQ(SyncA(), QString());
    ASSERT_EQ(SyncB(), QString());
    qint64 onB = 0;
    {
        TNoteList list(Second());
        list.LoadAccount(1);
        ASSERT_EQ(list.Count(), 1);
        onB = list.Get(0)->idItem();
    }
    passAnHour();
    EditNote(Second(), onB, QStringLiteral("Read"), QString());
    passAnHour();
    const auto edited = EditDuringRun<TNotesSyncThread>(2, Second().DatabaseName(), [&](TDB& Other) {
        EditNote(Other, onB, QStringLiteral("Edited"), QString());
    });
    ASSERT_EQ(SyncB(), QString());
    TBaseOwnCloudThread::CheckpointHook() = nullptr;
    ASSERT_TRUE(*edited);
    ASSERT_EQ(NotesTable().size(), 1u);
    EXPECT_EQ(NotesTable()[0]->Title, QStringLiteral("Read"));
    EXPECT_EQ(NoteAndPage(Second(), onB).first, QStringLiteral("Edited"));
    passAnHour();
    ASSERT_EQ(SyncB(), QString());
    EXPECT_EQ(NotesTable()[0]->Title, QStringLiteral("Edited"));
    passAnHour();
    ASSERT_EQ(SyncA(), QString());
    EXPECT_EQ(NoteAndPage(*DB, onA).first, QStringLiteral("Edited"));
}

// ---- runs broken off in the pages' store -----------------------------------------------------

namespace {

// The pages' pass of a run broken off once the notes and pages were stored
// in the notes' transaction (1), or once the pages' table went up (2),
// before that transaction was committed, as a run killed there ends.
class PagesStorePointTest : public NotesStorePointTest {
protected:
    static void BreakOffAt(int Point) { NotesStorePointTest::BreakOffAt(Point, QStringLiteral("SyncNoteTabs")); }
    static void DeletePage(TDB& Db, qint64 Note, const QString& Name) {
        TNoteList list(Db);
        TNote* note = NoteByID(list, Note);
        ASSERT_TRUE(note);
        note->LoadTabs(true);
        for (qsizetype i = 0; i < note->Tabs().Count(); ++i)
            if (note->Tabs().Get(i)->Name() == Name) {
                note->Tabs().DeleteItem(note->Tabs().Get(i), true, false);
                return;
            }
        FAIL() << "no page " << Name.toStdString();
    }
    static int PagePairs(TDB& Db, qint32 Profile) {
        TSyncInfoList pairs(Db, stOwnCloud);
        pairs.Load(Profile, -12);
        return int(pairs.Count());
    }
};

} // namespace

// A page made here, one made there, one deleted on either side and one
// renamed here, all in the run broken off: the next runs bring each change
// across once, no page comes twice or back, and every page is paired once.
TEST_P(PagesStorePointTest, aRunBrokenOffInThePagesStoreLeavesNoPageTwiceOrBack) {
    const qint64 onA = AddNote(*DB, QStringLiteral("Top"), 0, QStringLiteral("top text"));
    for (const char* name : {"GoneHere", "GoneThere", "Renamed"}) AddPage(*DB, onA, QString::fromLatin1(name));
    ASSERT_EQ(SyncA(), QString());
    ASSERT_EQ(SyncB(), QString());
    const qint64 onB = NoteNamed(Second(), QStringLiteral("Top"));
    ASSERT_NE(onB, 0);
    ASSERT_EQ(PageNames(Second(), onB), "GoneHere,GoneThere,Page,Renamed");
    PassAnHour();
    AddPage(*DB, onA, QStringLiteral("FromA"));
    DeletePage(*DB, onA, QStringLiteral("GoneThere"));
    ASSERT_EQ(SyncA(), QString());
    PassAnHour();
    AddPage(Second(), onB, QStringLiteral("FromB"));
    DeletePage(Second(), onB, QStringLiteral("GoneHere"));
    RenamePage(Second(), onB, QStringLiteral("Renamed"), QStringLiteral("RenamedB"));
    const int pairsBefore = PagePairs(Second(), ProfileB);

    BreakOffAt(GetParam());
    EXPECT_FALSE(SyncB().isEmpty());
    Reconcile::SetStorePointHookForTesting({});
    // Nothing of the run was committed.
    EXPECT_EQ(PageNames(Second(), onB), "FromB,GoneThere,Page,RenamedB");
    EXPECT_EQ(PagePairs(Second(), ProfileB), pairsBefore);

    PassAnHour();
    ASSERT_EQ(SyncB(), QString());
    const std::string expected = "FromA,FromB,Page,RenamedB";
    EXPECT_EQ(PageNames(Second(), onB), expected);
    EXPECT_EQ(TablePageNames(), expected);
    EXPECT_EQ(PagePairs(Second(), ProfileB), 4);
    PassAnHour();
    ASSERT_EQ(SyncA(), QString());
    EXPECT_EQ(PageNames(*DB, onA), expected);
    EXPECT_EQ(PagePairs(*DB, ProfileA), 4);
    PassAnHour();
    ASSERT_EQ(SyncB(), QString());
    EXPECT_EQ(PageNames(Second(), onB), expected);
    EXPECT_EQ(TablePageNames(), expected);
}

INSTANTIATE_TEST_SUITE_P(PagePoints, PagesStorePointTest, ::testing::Values(1, 2));

// A page deleted here whose row the refused pages' table would have dropped
// keeps its pairing: the next run drops the row again, and the page stays
// deleted on both computers.
TEST_F(NotesTest, aPageDeletionTheServerRefusedKeepsItsPairing) {
    const qint64 onA = AddNote(*DB, QStringLiteral("Top"), 0, QStringLiteral("top text"));
    {
        TNoteList list(*DB);
        TNote* note = NoteByID(list, onA);
        ASSERT_TRUE(note);
        note->LoadTabs(true);
        note->Tabs().AddNew()->SetName(QStringLiteral("Gone"));
        note->Tabs().Store(false);
    }
    ASSERT_EQ(SyncA(), QString());
    ASSERT_EQ(SyncB(), QString());
    ASSERT_EQ(TabsTable().size(), 2u);
    TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 1 / 24.0));
    {
        TNoteList list(Second());
        list.LoadAccount(1);
        ASSERT_EQ(list.Count(), 1);
        list.Get(0)->LoadTabs(true);
        TNoteTabList& tabs = list.Get(0)->Tabs();
        for (qsizetype i = 0; i < tabs.Count(); ++i)
            if (tabs.Get(i)->Name() == QStringLiteral("Gone")) {
                tabs.DeleteItem(tabs.Get(i), true, false);
                break;
            }
    }
    auto pagePairs = [&] {
        TSyncInfoList pairs(Second(), stOwnCloud);
        pairs.Load(ProfileB, -12);
        return int(pairs.Count());
    };
    ASSERT_EQ(pagePairs(), 2);
    // Refused, and refused again when tried once more.
    Server->Fail("PUT", QStringLiteral("/VexaPlanner/NoteTabs.csv"), 2, 403);
    const QString error = SyncB();
    EXPECT_TRUE(error.contains(QStringLiteral("403"))) << error.toStdString();
    EXPECT_EQ(pagePairs(), 2) << "the deletion did not go: its pairing stays";
    EXPECT_EQ(TabsTable().size(), 2u);
    TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 1 / 24.0));
    ASSERT_EQ(SyncB(), QString());
    EXPECT_EQ(pagePairs(), 1);
    ASSERT_EQ(TabsTable().size(), 1u);
    EXPECT_EQ(TabsTable()[0]->Name, QStringLiteral("Page"));
    TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 1 / 24.0));
    ASSERT_EQ(SyncA(), QString());
    TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 1 / 24.0));
    ASSERT_EQ(SyncB(), QString());
    for (TDB* db : {DB.get(), &Second()}) {
        TNoteList list(*db);
        list.LoadAccount(1);
        ASSERT_EQ(list.Count(), 1);
        list.Get(0)->LoadTabs(true);
        EXPECT_EQ(list.Get(0)->Tabs().Count(), 1);
    }
}

// The user edits a page in the program while the run sends the version it
// read: that version goes up, the edit stays, and the edit goes up on the
// next run and on to the other computer.
TEST_F(NotesTest, aPageEditedWhileTheRunSendsItGoesUpOnTheNextRun) {
    const qint64 onA = AddNote(*DB, QStringLiteral("Top"), 0, QStringLiteral("first"));
    ASSERT_EQ(SyncA(), QString());
    ASSERT_EQ(SyncB(), QString());
    TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 1 / 24.0));
    EditNote(*DB, onA, QString(), QStringLiteral("sent"));
    TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 1 / 24.0));
    const auto edited = EditDuringRun<TNotesSyncThread>(7, DB->DatabaseName(), [&](TDB& Other) {
        EditNote(Other, onA, QString(), QStringLiteral("edited"));
    });
    ASSERT_EQ(SyncA(), QString());
    TBaseOwnCloudThread::CheckpointHook() = nullptr;
    ASSERT_TRUE(*edited);
    ASSERT_EQ(TabsTable().size(), 1u);
    const QString file = Path(QStringLiteral("Notes/%1.txt").arg(TabsTable()[0]->ID));
    EXPECT_EQ(Server->Content(file), QByteArray("sent"));
    EXPECT_EQ(NoteAndPage(*DB, onA).second, QStringLiteral("edited"));
    TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 1 / 24.0));
    ASSERT_EQ(SyncA(), QString());
    EXPECT_EQ(Server->Content(file), QByteArray("edited"));
    TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 1 / 24.0));
    ASSERT_EQ(SyncB(), QString());
    TNoteList list(Second());
    TNoteTab* page = FirstPage(list, QStringLiteral("Top"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Text(), QStringLiteral("edited"));
}
