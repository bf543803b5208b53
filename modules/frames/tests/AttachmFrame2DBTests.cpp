// The attachment tiles panel over a real database: names shortened in the
// middle, rows justified below and beside the command buttons, the scroll
// bar for more rows than fit, the splitter's whole rows, the modes by parent
// id, adding copies and links (a file that vanishes mid-folder leaves
// nothing half-added), removal, and save all writing only what holds data
// under names unique to the run.
#include "modules/frames/AttachmFrame2.h"

#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/AttachmentCommon.h"
#include "modules/frames/AttachmentOpen.h"
#include "modules/frames/AttachmentSave.h"
#include "core/settings/TempFiles.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/widgets/Dropper.h"
#include <QApplication>
#include <QDrag>
#include <QMouseEvent>

#include "core/db/DB.h"
#include "core/items/Attachment.h"
#include "core/items/Contact.h"
#include "core/items/MailSeam.h"
#include "core/settings/ErrorReport.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "testing/TestSupport.h"
#include "ui/foundation/tests/FormsDBFixture.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QDragEnterEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include "modules/frames/tests/LinkOrCopyAnswerer.h"

#include <gtest/gtest.h>

namespace {

// The platform's drag stands in: the target takes the drop at once and asks
// for the files.
class AttFr2TestDropper : public TDropper {
public:
    using TDropper::TDropper;
    // The counters are static because the panel makes its own dropper through the FNewDropper
    // hook, so a test never holds the instance that did the drag.
    static inline int Drags = 0;
    // Holds DragSourceItemID as it stood while the drag ran. It has to be caught here, because the
    // global is 0 again once the press has returned.
    static inline qint64 SourceDuring = 0;
    // Paths pile up over several drags, so after the second drag the newest path is the last one.
    static inline QStringList Handed;

protected:
    // Takes the place of the platform's drag loop, which would block until a real mouse release.
    // Returning the copy action tells the caller that a target accepted the files.
    Qt::DropAction ExecDrag(QDrag& Drag) override {
        ++Drags;
        SourceDuring = DragSourceItemID;
        for (const QUrl& url : Drag.mimeData()->urls()) Handed << url.toLocalFile();
        return Qt::CopyAction;
    }
};

// Gives each test its own file tree, with the program's temporary folder moved inside it, and a
// one-row panel setting. The tests therefore depend neither on files on the machine nor on row
// counts left by an earlier test.
class AttachmFrame2DBTest : public vexauitest::FormsDBTest {
protected:
    void SetUp() override {
        FormsDBTest::SetUp();
        // The choice text holds both answers parted by a bar, in the order the tests use for
        // LinkOrCopy.Choice: 0 for copies, 1 for links.
        SetLangTexts({{2322, QStringLiteral("Attach files")}, {2324, QStringLiteral("Copies|Links")},
                      {7200, QStringLiteral("Attachment manager")},
                      {59, QStringLiteral("Save all")},
                      {103, QStringLiteral("Save")}});
        ASSERT_TRUE(Files.isValid());
        // TempDir is a global that outlives the test, so its old value is kept for TearDown. The
        // new one ends in a slash because names are appended to it directly.
        OldTemp = TempDir;
        TempDir = Files.filePath(QStringLiteral("tmp")) + u'/';
        QDir().mkpath(TempDir);
        // Several tests change this row count; the splitter test, for one, relies on starting from
        // one row.
        Settings::Layout::AttRowsCount[4] = 1;
        Settings::Layout::AttFullMode = 0;
    }
    void TearDown() override {
        TempDir = OldTemp;
        // A commit hook captures variables of a test body that has ended by now, so it is dropped
        // before the base class tears down.
        Main->OnCommitTransaction = nullptr;
        FormsDBTest::TearDown();
    }

    // Returns the id rather than the contact, since the local list goes out of scope here.
    qint64 NewContact(const QString& Name) {
        TContactList list(*Main);
        TContact* c = list.AddNew();
        c->SetFieldByID(1, Name);
        list.Store(false);
        return c->idItem();
    }
    // Creates missing parent folders and hands back the full path. The file object closes on
    // return, so the bytes are on disk before a caller passes the path on.
    QString WriteFile(const QString& Relative, const QByteArray& Data) {
        const QString path = Files.filePath(Relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Data);
        return path;
    }
    // Writes through a list of its own, not the panel's, so a panel must be loaded afterwards to
    // show the row. Two calls with one name reuse the same source file under src, yet give two
    // rows, each with the data present at its own call.
    void AddStored(qint64 Parent, const QString& Name, const QByteArray& Data) {
        TAttachmentList list(*Main, Parent);
        TAttachment* a = list.AddNew();
        a->StoreFromFile(WriteFile(QStringLiteral("src/") + Name, Data));
        // The stored name is the one asked for, whatever the source's.
        a->SetFileName(Name);
        // The name goes to the database as a step of its own, after the data.
        a->StoreFileName();
    }
    // Counts in the database, not in the panel, so a test can tell a stored row from an attachment
    // that is merely shown.
    int RowsOf(qint64 Parent) {
        return Main->ReadFieldAsInteger(QStringLiteral("select count(*) from AttachmentEditView where idParent=:P0"), Parent);
    }

    // The folder and all below it are deleted when the fixture is destroyed, which is after
    // TearDown.
    QTemporaryDir Files;
    QString OldTemp;
    // The attach-files choice, answered in its own dialog.
    TLinkOrCopyAnswerer LinkOrCopy;
};

// The width limits are measured from the expected strings with the same font metrics, so the
// results do not hang on the fonts of the machine.
TEST_F(AttachmFrame2DBTest, shortensNamesInTheMiddleAndNeverShortBaseNames) {
    const QFont font;
    const QFontMetrics fm(font);
    // A base of five characters or fewer stays, even when too wide.
    EXPECT_EQ(TAttachmFrame2::EllipsizeFileName(QStringLiteral("abcde.txt"), fm, 1), QStringLiteral("abcde.txt"));
    // A fitting name stays whole.
    const QString ten = QStringLiteral("abcdefghij.txt");
    // The limit is inclusive: a name exactly as wide as the space is not shortened.
    EXPECT_EQ(TAttachmFrame2::EllipsizeFileName(ten, fm, fm.horizontalAdvance(ten)), ten);
    // Too wide: three characters go from the middle at once, first three and
    // last four kept.
    const QString first = QStringLiteral("abc...ghij.txt");
    // The base abcdefghij has ten letters; taking out def leaves abc and ghij around the dots, and
    // the extension is not touched.
    EXPECT_EQ(TAttachmFrame2::EllipsizeFileName(ten, fm, fm.horizontalAdvance(first)), first);
    // Narrower still: the longer side (the tail, not shorter than the head) loses first.
    EXPECT_EQ(TAttachmFrame2::EllipsizeFileName(ten, fm, fm.horizontalAdvance(first) - 1), QStringLiteral("abc...hij.txt"));
    // Never below one tail character and a head of one.
    const QString least = TAttachmFrame2::EllipsizeFileName(ten, fm, 1);
    // A limit of one pixel cannot be met, so the result may be wider than asked. By the rule above
    // the sides shrink from 3 and 3 letters to 3 and 2, 2 and 2, 2 and 1, and stop at 1 and 1.
    EXPECT_EQ(least, QStringLiteral("a...j.txt"));
}

TEST_F(AttachmFrame2DBTest, snapsTheSplitterToWholeRowsBetweenOneAndFive) {
    struct TCase {
        // The quotient is rounded first and then held within 1 to 5. With rows of 20, a height of
        // 45 gives 2.25 and so 2, 75 gives 3.75 and so 4, 1000 gives 50 and is cut to 5, and -40
        // gives -2 and is raised to 1.
        int Height, Rows;
    } cases[] = {{0, 1}, {10, 1}, {20, 1}, {30, 2}, {50, 2}, {45, 2}, {75, 4}, {1000, 5}, {-40, 1}};
    // Halves go to the even row count: 30 / 20 = 1.5 -> 2, 50 / 20 = 2.5 -> 2.
    for (const TCase& c : cases) EXPECT_EQ(TAttachmFrame2::SnappedRows(c.Height, 20), c.Rows) << c.Height;
}

TEST_F(AttachmFrame2DBTest, anItemWithoutAttachmentsHidesThePanelAndIdZeroIsReadOnly) {
    QWidget host;
    auto* panel = new TAttachmFrame2(&host);
    const qint64 contact = NewContact(QStringLiteral("Empty"));
    panel->Load(*Main, contact, false, false);
    // The host is never shown, so isVisible would be false in any case. isVisibleTo tells whether
    // the panel would appear if its host did.
    EXPECT_FALSE(panel->isVisibleTo(&host));
    EXPECT_TRUE(panel->Tiles().empty());

    // The read-only argument is false here; the id of zero alone makes the panel read-only, which
    // also turns off the attach button and drops.
    panel->Load(*Main, 0, false, false);
    EXPECT_TRUE(panel->GetReadOnly());
    EXPECT_FALSE(panel->isVisibleTo(&host));
    EXPECT_FALSE(panel->AddButton()->isEnabled());
    EXPECT_FALSE(panel->acceptDrops());
}

TEST_F(AttachmFrame2DBTest, justifiesEveryRowAndEndsTheFirstBeforeTheButtons) {
    const qint64 contact = NewContact(QStringLiteral("Many"));
    // Twelve long names are more than one row of 700 pixels can hold, so both the first row and
    // the rows below it get checked.
    for (int i = 0; i < 12; ++i)
        AddStored(contact, QStringLiteral("document-number-%1.txt").arg(i), QByteArray(100 + i, 'x'));
    QWidget host;
    host.resize(700, 400);
    auto* panel = new TAttachmFrame2(&host);
    Settings::Layout::AttRowsCount[4] = 5;
    panel->Load(*Main, contact, false, false);
    // Keeps the height that Load chose and fixes only the width. Qt holds back resize events for a
    // hidden widget, so the layout is asked for by hand in the next step.
    panel->setGeometry(0, 0, 700, panel->height());
    panel->ArrangeTiles();
    ASSERT_EQ(panel->Tiles().size(), 12u);
    ASSERT_GT(panel->RowCount(), 1);
    // The first row shares its line with the command buttons and must end where the attachment
    // manager button begins.
    const int firstRight = panel->AttManButton()->x();
    // Keyed by the top edge, so the map's first entry is the top row. Within a row the tiles keep
    // the panel's order, which the abutting check below needs to be left to right.
    std::map<int, std::vector<TAttTile*>> rows;
    for (TAttTile* t : panel->Tiles()) rows[t->y()].push_back(t);
    EXPECT_EQ(int(rows.size()), panel->RowCount());
    for (auto& [top, tiles] : rows) {
        // Rows below the first have no buttons beside them and may use the whole width of the
        // files panel.
        const int right = top == 0 ? firstRight : panel->FilesPanel()->width();
        for (size_t i = 0; i < tiles.size(); ++i) {
            TAttTile* t = tiles[i];
            EXPECT_GE(t->width(), t->MinWidth);
            // A short name can have a full width smaller than the minimum width; the minimum wins
            // then, hence the larger of the two as the bound.
            EXPECT_LE(t->width(), std::max(t->MinWidth, t->MaxWidth));
            if (i > 0) {
                EXPECT_EQ(t->x(), tiles[i - 1]->x() + tiles[i - 1]->width()) << "tiles of a row abut";
            }
        }
        TAttTile* last = tiles.back();
        EXPECT_LE(last->x() + last->width(), right);
        // Justified: what is left is less than one pixel per tile, unless a
        // tile reached its full width.
        const bool anyFull = std::any_of(tiles.begin(), tiles.end(), [](TAttTile* t) { return t->width() == t->MaxWidth; });
        // Spare pixels are shared out whole: 10 spare pixels over 4 tiles give 2 each and leave 2,
        // which is less than 4. A tile that is already at its full width takes no more, so such a
        // row may end earlier.
        if (!anyFull) {
            EXPECT_LT(right - (last->x() + last->width()), int(tiles.size()));
        }
    }
    const TAttTile* first = rows.begin()->second.front();
    // The allowance of one pixel lets the tile's edge overlap the button's edge.
    EXPECT_GE(first->x(), panel->AddButton()->width() - 1) << "the first tile follows the attach button";
}

TEST_F(AttachmFrame2DBTest, showsTheScrollBarWhenRowsOverflow) {
    const qint64 contact = NewContact(QStringLiteral("Overflow"));
    for (int i = 0; i < 20; ++i) AddStored(contact, QStringLiteral("overflowing-name-%1.dat").arg(i), QByteArray(10, 'y'));
    QWidget host;
    auto* panel = new TAttachmFrame2(&host);
    Settings::Layout::AttRowsCount[4] = 1;
    panel->Load(*Main, contact, false, false);
    // Twenty names in 400 pixels need several rows while the setting allows one, which is what
    // forces the scroll bar.
    panel->setGeometry(0, 0, 400, panel->height());
    panel->ArrangeTiles();
    EXPECT_GT(panel->RowCount(), 1);
    EXPECT_EQ(panel->ScrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // One step of the scroll bar moves by exactly one row, so tiles are not left cut in half.
    EXPECT_EQ(panel->ScrollArea()->verticalScrollBar()->singleStep(), panel->RowHeight());
}

TEST_F(AttachmFrame2DBTest, theSplitterRemembersTheRowsOfTheModule) {
    const qint64 contact = NewContact(QStringLiteral("Rows"));
    AddStored(contact, QStringLiteral("a.txt"), "a");
    QWidget host;
    auto* panel = new TAttachmFrame2(&host);
    panel->Load(*Main, contact, false, false);
    const int one = panel->height();
    // A negative offset is a move upwards and enlarges the panel: one row plus two gives three.
    panel->SplitterMoved(-2 * panel->RowHeight());
    EXPECT_EQ(Settings::Layout::AttRowsCount[4].Get(), 3);
    EXPECT_EQ(panel->height(), one + 2 * panel->RowHeight());
    // From 3 rows this asks for 103 and is held at 5; the move back then asks for 5 - 100 = -95
    // and is held at 1.
    panel->SplitterMoved(-100 * panel->RowHeight());
    EXPECT_EQ(Settings::Layout::AttRowsCount[4].Get(), 5);
    panel->SplitterMoved(100 * panel->RowHeight());
    EXPECT_EQ(Settings::Layout::AttRowsCount[4].Get(), 1);
}

TEST_F(AttachmFrame2DBTest, addsAFileOnceAndFolderFilesWithoutSubfolders) {
    const qint64 contact = NewContact(QStringLiteral("Adds"));
    QWidget host;
    auto* panel = new TAttachmFrame2(&host);
    panel->Load(*Main, contact, false, false);
    const QString one = WriteFile(QStringLiteral("in/one.txt"), "one");
    WriteFile(QStringLiteral("dir/two.txt"), "two");
    WriteFile(QStringLiteral("dir/three.txt"), "three");
    WriteFile(QStringLiteral("dir/sub/deep.txt"), "deep");
    LinkOrCopy.Choice = 0;
    // The same path is given twice in one call, so the second entry has to be recognised against
    // one added only a moment before.
    panel->AddFiles(QStringList{one, one}, -1, false);
    EXPECT_EQ(RowsOf(contact), 1) << "the same name and size is added once";
    panel->AddFiles(QStringList{Files.filePath(QStringLiteral("dir"))}, -1, false);
    // The one file from before plus two.txt and three.txt make three; deep.txt lies in a subfolder
    // and is passed over.
    EXPECT_EQ(RowsOf(contact), 3);
    EXPECT_EQ(panel->Tiles().size(), 3u);
    // The panel was hidden while the contact had no attachments and has to show itself after the
    // first add.
    EXPECT_TRUE(panel->isVisibleTo(&host));
    EXPECT_TRUE(Settings::Options::AddAttachmentByDefault.Get()) << "the copy answer is kept";
}

TEST_F(AttachmFrame2DBTest, filesOfTheTemporaryFolderAreCopiedWithoutAsking) {
    const qint64 contact = NewContact(QStringLiteral("Temp"));
    QWidget host;
    auto* panel = new TAttachmFrame2(&host);
    panel->Load(*Main, contact, false, false);
    QFile f(TempDir + QStringLiteral("dragged.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    // Closing flushes the byte to disk before AddFiles reads the file.
    f.close();
    // The prepared answer is a link, so a copied attachment at the end proves that the answer was
    // not used. A link into a temporary folder would lose its target once that folder is cleared.
    LinkOrCopy.Choice = 1;
    panel->AddFiles(QStringList{f.fileName()}, -1, false);
    EXPECT_EQ(LinkOrCopy.Asked, 0);
    EXPECT_EQ(RowsOf(contact), 1);
    EXPECT_FALSE(panel->GetAttachments()->Get(0)->IsLink());
}

TEST_F(AttachmFrame2DBTest, aFolderFileThatVanishesLeavesNothingHalfAdded) {
    const qint64 contact = NewContact(QStringLiteral("Vanish"));
    QWidget host;
    auto* panel = new TAttachmFrame2(&host);
    panel->Load(*Main, contact, false, false);
    // The outcome depends on a.txt being added before b.txt: the first must be committed for the
    // hook below to run.
    WriteFile(QStringLiteral("gone/a.txt"), "first");
    const QString second = WriteFile(QStringLiteral("gone/b.txt"), "second");
    // The first file's commit takes the second away before it is read.
    Main->OnCommitTransaction = [second](TObject*) { QFile::remove(second); };
    LinkOrCopy.Choice = 0;
    // The error comes out of AddFiles to its caller. The files added before it are kept, so a
    // folder is not added as all or nothing.
    EXPECT_ANY_THROW(panel->AddFiles(QStringList{Files.filePath(QStringLiteral("gone"))}, -1, false));
    Main->OnCommitTransaction = nullptr;
    EXPECT_EQ(RowsOf(contact), 1);
    // The row count above speaks for the database and this one for the list in memory; both have
    // to be free of the failed file.
    ASSERT_EQ(panel->GetAttachments()->Count(), 1) << "the failed file's attachment is gone again";
    EXPECT_EQ(panel->GetAttachments()->Get(0)->FileName(), QStringLiteral("a.txt"));
    EXPECT_EQ(panel->Tiles().size(), 1u) << "the file added before stays shown";
}

TEST_F(AttachmFrame2DBTest, linksAreStoredInOneBatchAndFilesOnDiskStayLinks) {
    const qint64 contact = NewContact(QStringLiteral("Links"));
    QWidget host;
    auto* panel = new TAttachmFrame2(&host);
    panel->Load(*Main, contact, false, false);
    const QString a = WriteFile(QStringLiteral("l/a.txt"), "a");
    LinkOrCopy.Choice = 1;
    // The second path does not exist. A link needs only the name, so it is accepted all the same,
    // whereas a copy would have to read the file.
    panel->AddFiles(QStringList{a, QStringLiteral("/nowhere/missing.txt")}, -1, false);
    EXPECT_EQ(RowsOf(contact), 2);
    EXPECT_EQ(LinkOrCopy.Asked, 1) << "asked once for both files";
    // The answer is remembered as the new default: links set it to false, just as copies set it to
    // true in the test for adding files.
    EXPECT_FALSE(Settings::Options::AddAttachmentByDefault.Get());

    auto* onDisk = new TAttachmFrame2(&host);
    // A parent id of -1 selects the mode for files on disk, as 0 selects the read-only one.
    onDisk->Load(*Main, -1, false, false);
    onDisk->AddFiles(QStringList{a}, 0, false);
    ASSERT_EQ(onDisk->GetAttachments()->Count(), 1);
    EXPECT_TRUE(onDisk->GetAttachments()->Get(0)->IsLink()) << "files on disk never copy";
    ASSERT_EQ(onDisk->Tiles().size(), 1u);
    EXPECT_EQ(onDisk->Tiles()[0]->FullName, QStringLiteral("a.txt"));
    // A size label is present although the attachment is a link, as the linked file exists.
    EXPECT_NE(onDisk->Tiles()[0]->SizeLab, nullptr);
}

TEST_F(AttachmFrame2DBTest, removingAsksEachTimeAndNoKeepsTheAttachment) {
    const qint64 contact = NewContact(QStringLiteral("Remove"));
    AddStored(contact, QStringLiteral("a.txt"), "a");
    AddStored(contact, QStringLiteral("b.txt"), "b");
    QWidget host;
    auto* panel = new TAttachmFrame2(&host);
    panel->Load(*Main, contact, false, false);
    TPromptAnswerer answers;
    answers.AnswerButton(IDNO);
    // The argument is a position in the attachment list, not an id.
    panel->DeleteExecute(0);
    EXPECT_EQ(RowsOf(contact), 2);
    answers.AnswerButton(IDYES);
    panel->DeleteExecute(0);
    EXPECT_EQ(RowsOf(contact), 1);
    // Two removals give two questions, so neither a No nor a Yes is carried over to the next one.
    EXPECT_EQ(answers.Calls().size(), 2);
}

// Stored removals used to leave the old tiles until the database's change
// event came, so a second remove button named the list position of another
// attachment (or none at all).
TEST_F(AttachmFrame2DBTest, eachRemoveButtonRemovesItsOwnAttachmentAfterAnEarlierRemoval) {
    const qint64 contact = NewContact(QStringLiteral("Remove twice"));
    AddStored(contact, QStringLiteral("a.txt"), "a");
    AddStored(contact, QStringLiteral("b.txt"), "bb");
    AddStored(contact, QStringLiteral("c.txt"), "ccc");
    QWidget host;
    host.resize(900, 200);
    auto* panel = new TAttachmFrame2(&host);
    panel->resize(900, 80);
    panel->Load(*Main, contact, false, false);
    // A precondition for this test: removals must go to the database at once, not just to a list
    // in memory.
    ASSERT_TRUE(panel->StoreInDB());
    TPromptAnswerer answers;
    answers.AnswerButton(IDYES);
    // Looks the tile up by name at each call, since a removal rebuilds the tiles and pointers from
    // before it may be stale.
    auto removeTile = [&](const QString& Name) {
        for (TAttTile* t : panel->Tiles())
            if (t->FullName == Name && t->RemoveBtn) {
                // The click can replace the very tiles being looped over, so the lambda returns at
                // once and does not touch the tile or the loop again.
                t->RemoveBtn->click();
                return true;
            }
        return false;
    };
    ASSERT_TRUE(removeTile(QStringLiteral("a.txt")));
    // Lets queued events, such as change notices, be handled before the next button is looked up.
    QCoreApplication::processEvents();
    ASSERT_TRUE(removeTile(QStringLiteral("b.txt")));
    QCoreApplication::processEvents();
    // A list freshly loaded from the database shows which attachment is truly left, independent of
    // the panel's own copy.
    TAttachmentList rows(*Main, contact);
    rows.Load(false);
    ASSERT_EQ(rows.Count(), 1);
    EXPECT_EQ(rows.Get(0)->FileName(), QStringLiteral("c.txt"));
    ASSERT_EQ(panel->Tiles().size(), 1u);
    EXPECT_EQ(panel->Tiles().front()->FullName, QStringLiteral("c.txt"));
}

TEST_F(AttachmFrame2DBTest, saveAllWritesOnlyStoredDataUnderNamesUniqueToTheRun) {
    const qint64 contact = NewContact(QStringLiteral("Save"));
    AddStored(contact, QStringLiteral("report.pdf"), "first");
    // Same name but other contents, so the test can tell whether one of the two overwrote the
    // other.
    AddStored(contact, QStringLiteral("report.pdf"), "second!");
    {
        TAttachmentList list(*Main, contact);
        TAttachment* link = list.AddNew();
        // This link's target is not created anywhere, so it has a name but no data that could be
        // saved.
        link->SetFileName(Files.filePath(QStringLiteral("elsewhere/linked.txt")));
        link->Store(false);
    }
    QWidget host;
    auto* panel = new TAttachmFrame2(&host);
    panel->Load(*Main, contact, true, true);
    const QString target = Files.filePath(QStringLiteral("out"));
    QDir().mkpath(target);
    // An old file of the name is overwritten; the second of the run gets "-1".
    QFile old(target + QStringLiteral("/report.pdf"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    int asked = 0;
    // Only the folder chooser is replaced. It hands back a folder ending in a slash, and true
    // means that the user confirmed.
    SetAttachmentSaveDialogs({}, [&](QWidget*, const QString&, QString& Folder) {
        ++asked;
        Folder = target + u'/';
        return true;
    });
    panel->SaveBtnClick();
    SetAttachmentSaveDialogs({}, {});
    EXPECT_EQ(asked, 1);
    // Sorted by name, report-1.pdf comes first because the hyphen sorts before the dot.
    QStringList written = QDir(target).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(written, (QStringList{QStringLiteral("report-1.pdf"), QStringLiteral("report.pdf")}));
    QStringList contents;
    for (const QString& n : written) {
        QFile f(target + u'/' + n);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        contents << QString::fromLatin1(f.readAll());
    }
    // Which of the two files got which data is left open. Sorting makes the check ask only that
    // both contents are there and that the old one is gone.
    contents.sort();
    EXPECT_EQ(contents, (QStringList{QStringLiteral("first"), QStringLiteral("second!")}));
    EXPECT_FALSE(QFileInfo::exists(Files.filePath(QStringLiteral("elsewhere/linked.txt"))));
}

TEST_F(AttachmFrame2DBTest, aTemplateMessageNeverAsksAndKeepsNewAttachmentsInMemory) {
    // Only an id is made and no message is stored; the check installed next is what declares this
    // id a template.
    const qint64 message = NewItemID(itMessage);
    SetTemplateMessageCheck([message](TDB&, qint64 id) { return id == message; });
    QWidget host;
    auto* panel = new TAttachmFrame2(&host);
    panel->Load(*Main, message, false, false);
    EXPECT_FALSE(panel->StoreInDB());
    int changes = 0;
    panel->OnDataChange = [&changes] { ++changes; };
    const QString file = WriteFile(QStringLiteral("mail/offer.pdf"), "offer");
    LinkOrCopy.Choice = 1; // a link, were it asked
    panel->AddFiles(QStringList{file}, -1, false);
    // The check is a global hook, so it is reset before the assertions below can end the test
    // early.
    SetTemplateMessageCheck({});
    EXPECT_EQ(LinkOrCopy.Asked, 0);
    ASSERT_EQ(panel->GetAttachments()->Count(), 1);
    TAttachment* a = panel->GetAttachments()->Get(0);
    EXPECT_FALSE(a->IsLink());
    // No row exists to read from later, so the file's bytes must be in memory already.
    EXPECT_TRUE(a->DataLoaded());
    EXPECT_EQ(changes, 1);
    // Reads the table itself to show that nothing was written for this parent.
    EXPECT_EQ(Main->ReadFieldAsInteger(QStringLiteral("select count(*) from Attachments where idParent=:P0"), message), 0);
}

TEST_F(AttachmFrame2DBTest, takesDroppedFilesAndRefusesDropsWithoutFiles) {
    const qint64 contact = NewContact(QStringLiteral("Drops"));
    QWidget host;
    auto* panel = new TAttachmFrame2(&host);
    panel->Load(*Main, contact, false, false);
    ASSERT_TRUE(panel->acceptDrops());
    const QString file = WriteFile(QStringLiteral("drop/dropped.txt"), "dropped");

    QMimeData text;
    text.setText(QStringLiteral("no files here"));
    QDragEnterEvent enterText(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once through Qt's normal dispatch, so the accepted state can be read
    // right after it.
    QCoreApplication::sendEvent(panel, &enterText);
    EXPECT_FALSE(enterText.isAccepted()) << "without a text target, data without files is refused";

    // The events keep only a pointer to this object, so it has to outlive the enter, move and drop
    // sent below.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDragMoveEvent move(QPoint(6, 6), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &move);
    EXPECT_TRUE(move.isAccepted());
    LinkOrCopy.Choice = 0;
    // Sent last, after enter and move, in the order in which the platform delivers them.
    QDropEvent drop(QPointF(6, 6), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &drop);
    EXPECT_EQ(RowsOf(contact), 1);
    ASSERT_EQ(panel->Tiles().size(), 1u);
    EXPECT_EQ(panel->Tiles()[0]->FullName, QStringLiteral("dropped.txt"));

    // A read-only panel takes no drops at all.
    panel->Load(*Main, contact, true, false);
    EXPECT_FALSE(panel->acceptDrops());
}

// A file that cannot be read raises inside the drop; the drop event keeps
// it: the user is told, and nothing is attached.
TEST_F(AttachmFrame2DBTest, aDroppedFileThatCannotBeReadIsToldAndNothingLeavesTheDropEvent) {
    const qint64 contact = NewContact(QStringLiteral("Unreadable"));
    QWidget host;
    auto* panel = new TAttachmFrame2(&host);
    panel->Load(*Main, contact, false, false);
    // Unreadable by mode; the super-user reads any such file, and a
    // write-only kernel attribute stands in for it then.
    QString file = WriteFile(QStringLiteral("drop/locked.txt"), "locked");
    // An empty set of permissions takes reading away from everyone, the owner included.
    QFile::setPermissions(file, QFileDevice::Permissions());
    // If the file still opens, the mode does not bind this user and the path is exchanged for the
    // kernel attribute.
    if (QFile probe(file); probe.open(QIODevice::ReadOnly)) file = QStringLiteral("/sys/bus/pci/rescan");
    // Checks whichever path was chosen. It must be a regular file that refuses to open, or the
    // test would prove nothing and is skipped.
    if (QFile probe(file); !QFileInfo(file).isFile() || probe.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no file here that cannot be read";
    QStringList shown;
    TErrorReportWindow window;
    // Collects the messages instead of opening a window, which would wait for a user.
    window.ShowErrorMessage = [&shown](const QString& Message) { shown << Message; };
    SetErrorReportWindow(window);
    LinkOrCopy.Choice = 0; // a copy, which reads the file
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(file)});
    QDropEvent drop(QPointF(6, 6), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    bool escaped = false;
    try {
        // Called directly and not by sendEvent, because Qt does not support exceptions passing
        // through its event dispatch. An escape is noted here rather than ending the test before
        // the report window is reset.
        panel->Drop(&drop);
    } catch (...) {
        escaped = true;
    }
    SetErrorReportWindow({});
    EXPECT_FALSE(escaped);
    ASSERT_EQ(shown.size(), 1);
    // The message has to name the file, so that the user knows which of several dropped files
    // failed.
    EXPECT_TRUE(shown[0].contains(QFileInfo(file).fileName())) << shown[0].toStdString();
    EXPECT_EQ(RowsOf(contact), 0);
    EXPECT_TRUE(panel->Tiles().empty());
}

TEST_F(AttachmFrame2DBTest, theTileMenuOffersWhatTheAttachmentAndThePanelAllow) {
    const qint64 contact = NewContact(QStringLiteral("Menu"));
    AddStored(contact, QStringLiteral("stored.txt"), "s");
    {
        TAttachmentList list(*Main, contact);
        TAttachment* link = list.AddNew();
        link->SetFileName(Files.filePath(QStringLiteral("outside/linked.txt")));
        link->Store(false);
    }
    QWidget host;
    auto* panel = new TAttachmFrame2(&host);
    panel->Load(*Main, contact, false, false);
    ASSERT_EQ(panel->Tiles().size(), 2u);
    // Finds a menu entry by the number of its text, whether it still shows the bare number or
    // already the translated words. The callers use the result unchecked, so each number asked for
    // must have an entry.
    auto action = [panel](int Text) {
        for (QAction* a : panel->TileMenu()->actions())
            if (a->text() == QString::number(Text) || a->text() == GetLangStr(Text)) return a;
        return static_cast<QAction*>(nullptr);
    };
    SetLangTexts({{45, QStringLiteral("Open")}, {104, QStringLiteral("Save as")}, {46, QStringLiteral("Add")},
                  {34, QStringLiteral("Delete")}});
    // The texts were set after the panel was built, so the menu has to fetch them again.
    panel->LanguageChanged();
    for (TAttTile* t : panel->Tiles()) {
        // One menu serves all tiles; its entries reflect the tile of the last PrepareMenu call, so
        // this comes before each check.
        panel->PrepareMenu(t);
        const bool link = t->IsLinkTile;
        EXPECT_EQ(action(104)->isEnabled(), !link) << "save as only for data the program holds";
        EXPECT_TRUE(action(34)->isVisible());
        EXPECT_NE(t->RemoveBtn, nullptr);
    }
    panel->PrepareMenu(nullptr);
    EXPECT_FALSE(action(45)->isVisible()) << "the empty strip offers only the sort order";
    EXPECT_FALSE(action(34)->isVisible());

    // Loading again as read-only builds new tiles, which is why they are fetched anew for the loop
    // below.
    panel->Load(*Main, contact, true, false);
    for (TAttTile* t : panel->Tiles()) {
        EXPECT_EQ(t->RemoveBtn, nullptr) << "a read-only panel has no remove buttons";
        panel->PrepareMenu(t);
        EXPECT_FALSE(action(34)->isVisible());
    }
    EXPECT_FALSE(panel->AddButton()->isEnabled());
}

TEST_F(AttachmFrame2DBTest, theHideButtonSwitchesTheModuleToTheListFrame) {
    const qint64 contact = NewContact(QStringLiteral("Switch"));
    AddStored(contact, QStringLiteral("a.txt"), "a");
    // Neither view is given a pointer to the other; the form they share is what ties them
    // together.
    QWidget form;
    auto* list = new TAttachmFilesFrame(&form);
    auto* tiles = new TAttachmFrame2(&form);
    // The owner loads both views; the list frame's copy is replaced at the switch.
    list->Load(*Main, contact, false, false);
    // Emptied on purpose, so that the one attachment found after the switch can only have been put
    // there by the switch.
    list->GetAttachments()->Clear();
    tiles->Load(*Main, contact, false, false);
    // The form is really shown here, so that isVisible can be used for both views.
    form.show();
    ASSERT_TRUE(tiles->isVisible());
    tiles->HideBtnClick();
    EXPECT_TRUE(AttachmentListMode(4));
    EXPECT_FALSE(tiles->isVisible());
    EXPECT_TRUE(list->isVisible());
    ASSERT_NE(list->GetAttachments(), nullptr);
    ASSERT_EQ(list->GetAttachments()->Count(), 1);
    EXPECT_EQ(list->GetAttachments()->Get(0)->FileName(), QStringLiteral("a.txt"));
    // In list mode the attachment event leaves the tiles alone.
    QEvent changed(QEvent::Type(1225));
    QCoreApplication::sendEvent(tiles, &changed);
    EXPECT_FALSE(tiles->isVisible());
    // The list mode is a setting outside the fixture, so it is switched back for the tests that
    // follow.
    SetAttachmentListMode(4, false);
}

TEST_F(AttachmFrame2DBTest, aPressDragsOutAndTheSecondPressOfADoubleClickOpens) {
    const qint64 contact = NewContact(QStringLiteral("Drag"));
    const QString linked = WriteFile(QStringLiteral("linked/plan.txt"), "plan");
    {
        TAttachmentList list(*Main, contact);
        TAttachment* link = list.AddNew();
        link->SetFileName(linked);
        link->Store(false);
    }
    AddStored(contact, QStringLiteral("stored.txt"), "stored");
    QStringList opened;
    // Takes the place of the desktop, so no outside program starts. The first function notes the
    // file to open; both return true for success.
    SetDesktopHandOff({[&opened](const QUrl& Url) {
                           opened << Url.toLocalFile();
                           return true;
                       },
                       [](const QString&, const QStringList&) { return true; }});
    TAttachmFrame2::FNewDropper = [](QObject* Owner) { return std::make_unique<AttFr2TestDropper>(Owner); };
    const int interval = QApplication::doubleClickInterval();
    // A whole minute, so that even on a slow machine the second press still counts as part of a
    // double click.
    QApplication::setDoubleClickInterval(60000);
    AttFr2TestDropper::Drags = 0;
    AttFr2TestDropper::Handed.clear();

    QWidget host;
    host.resize(800, 200);
    auto* panel = new TAttachmFrame2(&host);
    panel->Load(*Main, contact, false, false);
    host.show();
    TAttTile* linkTile = nullptr;
    TAttTile* storedTile = nullptr;
    // The condition picks which pointer is assigned, so one pass fills both whatever the order of
    // the tiles.
    for (TAttTile* t : panel->Tiles()) (t->IsLinkTile ? linkTile : storedTile) = t;
    ASSERT_TRUE(linkTile && storedTile);

    auto press = [](QWidget* Part, QEvent::Type Type) {
        QMouseEvent e(Type, QPointF(2, 2), Part->mapToGlobal(QPointF(2, 2)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Part, &e);
    };
    // The press goes to the name label, a child of the tile, and no mouse move follows: the press
    // alone starts the drag.
    press(linkTile->NameLab, QEvent::MouseButtonPress);
    EXPECT_EQ(AttFr2TestDropper::Drags, 1);
    EXPECT_EQ(AttFr2TestDropper::SourceDuring, contact) << "the drag names the item it comes from";
    EXPECT_EQ(qint64(DragSourceItemID), 0);
    EXPECT_EQ(AttFr2TestDropper::Handed, QStringList{linked}) << "a link hands out its own file";
    press(linkTile->NameLab, QEvent::MouseButtonDblClick);
    EXPECT_EQ(AttFr2TestDropper::Drags, 1) << "the second press opens instead of dragging";
    // The file is opened from a thread of its own, so the test waits for the result instead of
    // reading it at once.
    EXPECT_TRUE(vexauitest::SpinUntil([&] { return !opened.isEmpty(); }));
    // The running threads must finish before this test returns, since the hand-off writes to a
    // local list.
    TFileRunThread::WaitForAll(60000);
    EXPECT_EQ(opened, QStringList{linked});

    // A stored attachment is handed out as a copy in the temporary folder,
    // deleted when the program ends.
    press(storedTile->Icon, QEvent::MouseButtonPress);
    EXPECT_EQ(AttFr2TestDropper::Drags, 2);
    // One path from each drag: the link's own file first and the stored attachment's copy second.
    ASSERT_EQ(AttFr2TestDropper::Handed.size(), 2);
    const QString copy = AttFr2TestDropper::Handed.last();
    EXPECT_TRUE(copy.startsWith(TempDir));
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_TRUE(TempFilesToDelete().contains(copy));

    // The interval and both hooks are shared by the whole program. The hand-off also refers to
    // local variables here, so it must not outlast the test.
    QApplication::setDoubleClickInterval(interval);
    TAttachmFrame2::FNewDropper = nullptr;
    SetDesktopHandOff({});
}

TEST_F(AttachmFrame2DBTest, theNoteEditorsPanelBelowTheTextIsTheTilesPanel) {
    // InstallFactory changes a global hook, so the earlier factory is kept and put back at the
    // end.
    const TAttachmentViewFactory before = AttachmentViewFactoryHook();
    TAttachmFrame2::InstallFactory();
    QWidget host;
    std::unique_ptr<IAttachmentView> below = CreateAttachmentView(&host, false);
    // The caller sees only the interface; the cast of its widget shows which class was really
    // made.
    EXPECT_NE(dynamic_cast<TAttachmFrame2*>(below->Widget()), nullptr);
    below->SetNoteTabID(42);
    EXPECT_EQ(below->NoteTabID(), 42);
    // The files page keeps what was installed before (here the stand-in).
    std::unique_ptr<IAttachmentView> page = CreateAttachmentView(&host, true);
    EXPECT_EQ(dynamic_cast<TAttachmFrame2*>(page->Widget()), nullptr);
    below.reset();
    // The hook is returned by reference, so assigning to the call restores it. The factory for the
    // tiles view is a separate hook and is cleared on its own.
    AttachmentViewFactoryHook() = before;
    SetAttachmentTilesViewFactory({});
}

} // namespace
