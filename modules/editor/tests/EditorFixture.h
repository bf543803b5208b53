/*
 * Runs note editor tests against a real database file through two connections: Program, installed
 * as the main database, and the inherited DB. SetUp opens Program before it builds Host on it, and
 * TearDown lets go in the opposite order, frames first. Tests describe a page with the small
 * content helpers, turn it into RTF, store it through Host and load the note into a frame.
 * StoredRtf reads back through DB with a list of its own, so it reports what reached the database
 * and not what Host holds in memory.
 */
#pragma once
// The note editor frame on a real program database: the main connection
// the frame uses (with its event alerts), the fixture's second connection
// as another writer, and pages built in code.

#include "core/db/schema/Database.h"
#include "core/items/MemoryStream.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/platform/richtext/RVContent.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "modules/editor/OpenEditors.h"
#include "modules/editor/RichEditFrame.h"
#include "testing/TestSupport.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/pickers/SelUsersDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QBuffer>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

namespace vexatest {

class EditorDBTest : public ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        SetLangTexts({{179, QStringLiteral("Me")}, {410, QStringLiteral("New note")},
                      {419, QStringLiteral("Page")}, {8911, QStringLiteral("%s is encrypted")}});
        Program = std::make_unique<TDatabase>();
        Program->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        // The cast makes the name lookup start in TDB, so its Open with a file path is found even
        // where TDatabase declares an Open of its own.
        static_cast<TDB&>(*Program).Open(DatabaseFile());
        SetMainDatabase(Program.get());
        // Zoom and word wrap feed the frame's layout, so both are fixed here whatever an earlier
        // test left in the settings.
        Settings::Layout::NotesScalePercent.Set(100);
        Settings::Notes::WordWrap.Set(true);
        Host = std::make_unique<TNoteList>(*Program);
        Host->SetDefaultidTree(Tree);
    }
    void TearDown() override {
        // Frames go while Host and the main database still exist, since the notes loaded into them
        // come from there.
        Frames.clear();
        OpenEditors::Free();
        OpenEditors::Refreshing = false;
        OpenEditors::RefreshPending = false;
        TRichEditFrame::TestHookTabLoad() = nullptr;
        TRichEditFrame::TestHookStore() = nullptr;
        Host.reset();
        // The main database is unset before Program is destroyed, so that no dangling pointer
        // stays behind.
        SetMainDatabase(nullptr);
        Program.reset();
        ItemDBTest::TearDown();
    }

    // Another active user of the database, with its user bit and full name
    // (the test's own constants).
    void AddUser(const char* Name, int Mask, const char* FullName) {
        // QString::arg fills each %2 with the same number, so Mask 4 becomes the user's bit and
        // both access masks.
        Program->ExecWriteSQL(
            1,
            QStringLiteral("insert into USERS (IDUSER, LASTCHANGED, NAME, USERMASK, READACCESSMASK, WRITEACCESSMASK, "
                           "FULLACCESS, EDITCATEGORY, EDITCONTFIELD, EDITNOTEICON, FULLNAME, USERACTIVE) values "
                           "(GEN_ID(GEN_USERS_ID, 1), current_timestamp, '%1', %2, %2, %2, 0, 0, 0, 0, '%3', 1)")
                .arg(QLatin1String(Name))
                .arg(Mask)
                .arg(QLatin1String(FullName)),
            false);
        Program->ResetRights();
    }
    // Answers the next users picker through its widgets: with no names
    // Cancel, else the named users chosen and OK. Handled is set when it showed.
    static std::shared_ptr<bool> ChooseUsersOnce(const QStringList& Names) {
        // Call this before the action that opens the picker, and check the returned flag after it.
        // Names is captured by value because the answer runs after this function has returned.
        return vexauitest::Once<TSelUsersDialog>([Names](TSelUsersDialog* Dialog) {
            if (Names.isEmpty()) {
                Dialog->CancelBtn->click();
                return;
            }
            Dialog->SelectedRB->click();
            Dialog->AllUsersLB->clearSelection();
            // A name that is not in the list finds no item and is passed over without a failure.
            for (const QString& name : Names)
                for (QListWidgetItem* item : Dialog->AllUsersLB->findItems(name, Qt::MatchExactly))
                    item->setSelected(true);
            Dialog->SelectBtn->click();
            Dialog->OKBtn->click();
        });
    }

    TRichEditFrame* NewFrame() {
        // Frames owns the frame, so the pointer holds until TearDown. Later calls may move the
        // vector's storage but not the frames themselves.
        Frames.push_back(std::make_unique<TRichEditFrame>());
        TRichEditFrame* F = Frames.back().get();
        F->resize(800, 600);
        F->show();
        return F;
    }

    // A stored note with pages of the given RTF (empty: plain text only).
    TNote* StoredNote(const QString& title, const QList<QByteArray>& pages, const QStringList& texts = {}) {
        TNote* note = Host->AddNew();
        note->SetTitle(title);
        for (qsizetype i = 0; i < pages.size(); ++i) {
            TNoteTab* page = note->Tabs().AddNew();
            // With fewer texts than pages the title stands in: title "Grab" without texts gives
            // the page "Grab text". Texts beyond the last page are ignored.
            page->SetText(i < texts.size() ? texts[i] : title + QStringLiteral(" text"));
            page->FormatedText().Write(pages[i].constData(), pages[i].size());
            // The RTF goes straight into the page's stream, so the page is marked as changed by
            // hand before the store.
            page->SetModified(true);
        }
        Host->Store(false);
        return note;
    }

    // Looks up the note of the page first, because the list loads by note. An empty result means
    // either that the page was not found or that it has no formatted text.
    QByteArray StoredRtf(qint64 page) {
        TNoteList list(*DB);
        list.SetDefaultidTree(Tree);
        TNoteTab* tab = nullptr;
        const qint64 note =
            DB->ReadFieldAsInt64(QStringLiteral("select idNote from NoteTabs where idNoteTab=:P0"), page);
        list.Load(QString::number(note));
        list.LoadTabs(true);
        tab = list.FindTab(page);
        return tab ? tab->FormatedText().Data() : QByteArray();
    }

    static TRVParaData Para(std::initializer_list<TRVItemData> items) {
        TRVParaData p;
        p.Items = items;
        return p;
    }
    static TRVItemData Text(const QString& text, int style = 0) {
        TRVItemData i;
        i.Text = text;
        i.StyleNo = style;
        return i;
    }
    static TRVItemData Checkpoint(const QString& name, const QString& tag = QString()) {
        TRVItemData i;
        i.Kind = rvikCheckpoint;
        i.Name = name;
        i.Tag = tag;
        return i;
    }
    static QByteArray Png(int w, int h, QColor c) {
        QImage img(w, h, QImage::Format_ARGB32);
        img.fill(c);
        QByteArray data;
        QBuffer buf(&data);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        return data;
    }
    static TRVItemData Picture(int w, int h) {
        TRVItemData i;
        i.Kind = rvikPicture;
        i.Picture.Data = Png(w, h, Qt::red);
        i.Picture.Width = w;
        i.Picture.Height = h;
        return i;
    }
    static TRVBlockData Block(const TRVParaData& p) {
        TRVBlockData b;
        b.Para = p;
        return b;
    }
    // One row with a column for each paragraph: two paragraphs give a 1 x 2 table.
    static TRVBlockData Table(const std::vector<TRVParaData>& cells) {
        TRVBlockData b;
        b.IsTable = true;
        b.Table = std::make_shared<TRVTableData>();
        b.Table->Rows = 1;
        b.Table->Cols = int(cells.size());
        for (size_t c = 0; c < cells.size(); ++c) {
            TRVCellData cell;
            cell.Row = 0;
            cell.Col = int(c);
            cell.Body.push_back(Block(cells[c]));
            b.Table->Cells.push_back(cell);
        }
        return b;
    }
    static QByteArray Rtf(const TRVBody& body, TRVStyle style = TRVStyle()) {
        TRVContent c;
        c.Style = std::move(style);
        c.Body = body;
        return RVSaveRtf(c);
    }

    // Members are destroyed from the last to the first, so this order also releases frames, then
    // Host, then Program.
    std::unique_ptr<TDatabase> Program;
    std::unique_ptr<TNoteList> Host;
    std::vector<std::unique_ptr<TRichEditFrame>> Frames;
};

} // namespace vexatest
