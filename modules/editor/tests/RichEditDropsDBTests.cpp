// Files dropped on a real note editor frame with and without a chosen drop
// zone, the zones during the drag, and a page copied or cut to the
// clipboard as a one-note list that the item model reads back.
#include "core/db/DBEvents.h"
#include "core/items/MemoryStream.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "modules/editor/DocAnchors.h"
#include "modules/editor/tests/EditorFixture.h"
#include "ui/foundation/EditorAttachments.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Drives the note frame's drop and page clipboard handlers directly, so no real drag takes place.
// A drop is two calls in a fixed order: SRichViewEditOleDrop turns the active overlay into one of
// three flags, and RichViewEditDropFiles then spends that flag on the given files. The attachment
// view records what it was told, and the tests compare that record with the editor's text. The
// clipboard and the drag mouse probe are shared by the whole process, so TearDown resets both.
class RichEditDropsDBTest : public vexatest::EditorDBTest {
protected:
    void TearDown() override {
        QGuiApplication::clipboard()->clear();
        TRichEditFrame::DragMouseProbe() = [] { return QCursor::pos(); };
        EditorDBTest::TearDown();
    }
    // Uses EXPECT because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns a pointer. The editor is made writable so that a drop may change its
    // text.
    TRichEditFrame* Page() {
        TNote* note = StoredNote(QStringLiteral("Drops"), {Rtf({Block(Para({Text(QStringLiteral("text"))}))})});
        TRichEditFrame* F = NewFrame();
        F->Load(note);
        EXPECT_NE(F->CurrentTab(), nullptr);
        F->RichViewEdit->setReadOnly(false);
        return F;
    }
    static TEmptyDropOverlay* Zone(const std::unique_ptr<IDropOverlay>& Form) {
        return dynamic_cast<TEmptyDropOverlay*>(Form.get());
    }
    static TEmptyAttachmentView* View(TRichEditFrame* F) {
        return dynamic_cast<TEmptyAttachmentView*>(F->AttachmFilesFrame1.get());
    }
    // The destructor of f closes and flushes the file on return, so the bytes are on disk before a
    // caller hands the path to the frame.
    QString File(const QString& name, const QByteArray& data) {
        const QString path = Dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path;
    }
    QTemporaryDir Dir;
};

TEST_F(RichEditDropsDBTest, theChosenZoneOrTheFilesDecideWhereADropGoes) {
    const QString jpg = File(QStringLiteral("photo.JPG"), Png(4, 3, Qt::red));
    const QString png = File(QStringLiteral("b.png"), Png(2, 2, Qt::blue));
    const QString pdf = File(QStringLiteral("paper.pdf"), QByteArray("%PDF-1.4"));
    struct Case {
        const char* name;
        QStringList files;
        int zone;           // -1 none, 0 inline, 1 attach, 2 link
        bool intoText;
        // -1 is passed when no zone was chosen, 0 for the attach zone and 1 for the link zone,
        // which leaves -2 as the value of a view that was not called.
        int forceLink;      // what the attachment view is told (-2 nothing)
    };
    // A chosen zone wins over the kind of file. Without one, a single picture goes into the text,
    // while two pictures or a pdf go to the attachments. photo.JPG also shows that the upper-case
    // extension counts as a picture.
    const std::vector<Case> cases = {
        {"one picture, no zone", {jpg}, -1, true, -2},
        {"two pictures, no zone", {jpg, png}, -1, false, -1},
        {"one pdf, no zone", {pdf}, -1, false, -1},
        {"a pdf on the inline zone", {pdf}, 0, true, -2},
        {"a picture on the attach zone", {jpg}, 1, false, 0},
        {"a picture on the link zone", {jpg}, 2, false, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TRichEditFrame* F = Page();
        ASSERT_NE(View(F), nullptr);
        const std::unique_ptr<IDropOverlay>* forms[] = {&F->FDropInlineForm, &F->FDropAttachForm, &F->FDropLinkForm};
        for (int z = 0; z < 3; ++z) Zone(*forms[z])->SetActive(z == k.zone);
        bool doDefault = false;
        F->SRichViewEditOleDrop(doDefault);
        EXPECT_TRUE(doDefault);
        EXPECT_EQ(F->FDropInline, k.zone == 0);
        EXPECT_EQ(F->FDropAttachment, k.zone == 1);
        EXPECT_EQ(F->FDropLink, k.zone == 2);
        // Read between the two handlers, so a difference can only come from the file handler.
        const QString before = F->RichViewEdit->toPlainText();
        bool engine = true;
        F->RichViewEditDropFiles(k.files, engine);
        // The frame inserts into the text itself; the editor adds nothing.
        EXPECT_FALSE(engine);
        EXPECT_EQ(View(F)->AddedForceLink, k.forceLink);
        if (k.forceLink != -2) EXPECT_EQ(View(F)->AddedFiles, k.files);
        if (k.intoText) EXPECT_NE(F->RichViewEdit->toPlainText(), before);
        else EXPECT_EQ(F->RichViewEdit->toPlainText(), before);
        // The pdf on the inline zone changes the text too, but must not bring in a picture.
        EXPECT_EQ(!DocPictures(F->RichViewEdit->document()).empty(), k.intoText && k.files.first() == jpg);
        // The choice is used once.
        EXPECT_FALSE(F->FDropInline || F->FDropAttachment || F->FDropLink);
    }
    // No files: nothing happens.
    TRichEditFrame* F = Page();
    // An empty list must leave the flag as it came in, where a handled drop sets it to false.
    bool doDefault = true;
    F->RichViewEditDropFiles({}, doDefault);
    EXPECT_TRUE(doDefault);
    EXPECT_EQ(View(F)->AddedForceLink, -2);
}

TEST_F(RichEditDropsDBTest, theZonesStayWhileTheDragIsOverTheEditorAndGoWhenItLeaves) {
    TRichEditFrame* F = Page();
    for (auto* form : {&F->FDropInlineForm, &F->FDropAttachForm, &F->FDropLinkForm}) (*form)->Widget()->show();
    QWidget* viewport = F->RichViewEdit->viewport();
    // The leave handler asks the probe and not the real cursor, so the test decides where the
    // mouse is.
    TRichEditFrame::DragMouseProbe() = [viewport] { return viewport->mapToGlobal(viewport->rect().center()); };
    // Offscreen there is no window under a point unless one is shown there.
    F->SRichViewEditOleDragLeave();
    const bool over = QApplication::widgetAt(viewport->mapToGlobal(viewport->rect().center())) != nullptr;
    EXPECT_EQ(F->FDropInlineForm->Widget()->isVisible(), over);
    TRichEditFrame::DragMouseProbe() = [viewport] { return viewport->mapToGlobal(QPoint(-500, -500)); };
    F->SRichViewEditOleDragLeave();
    EXPECT_FALSE(F->FDropInlineForm->Widget()->isVisible());
    EXPECT_FALSE(F->FDropAttachForm->Widget()->isVisible());
    EXPECT_FALSE(F->FDropLinkForm->Widget()->isVisible());
    // The drop hides them too.
    F->FDropLinkForm->Widget()->show();
    bool doDefault = false;
    F->SRichViewEditOleDrop(doDefault);
    EXPECT_FALSE(F->FDropLinkForm->Widget()->isVisible());
    // A drag from elsewhere is not the gutter's.
    EXPECT_FALSE(F->RichViewEditDragOver(F->RichViewEdit, QPoint(1, 1)));
    // Same point, other source: the source widget decides, and the frame's own RVLinesPB is
    // accepted.
    EXPECT_TRUE(F->RichViewEditDragOver(F->RVLinesPB, QPoint(1, 1)));
}

TEST_F(RichEditDropsDBTest, aCopiedPageIsAOneNoteListWithThatPageAndItsTextAndCutDeletesIt) {
    TNote* note = StoredNote(QStringLiteral("Trip"), {QByteArray(), QByteArray()},
                             {QStringLiteral("packing list"), QStringLiteral("hotel booking")});
    const qint64 second = note->Tabs().Get(1)->idItem();
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    // Page 1 is shown rather than page 0, so copying the first page by mistake would put the
    // packing list on the clipboard.
    F->SetStripIndex(1);
    ASSERT_EQ(F->CurrentTab()->idItem(), second);
    F->TabCopyMIClick();
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(m->hasFormat(QStringLiteral("application/x-vexa-note")));
    EXPECT_TRUE(m->text().contains(QStringLiteral("hotel booking")));
    EXPECT_TRUE(m->text().contains(QStringLiteral("Trip")));
    EXPECT_FALSE(m->text().contains(QStringLiteral("packing list")));
    TMemoryStream stream(m->data(QStringLiteral("application/x-vexa-note")));
    // The bytes are read into a fresh list, so title and text must have travelled in the stream.
    TNoteList back(*Program);
    back.LoadFromStream(stream);
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.Get(0)->Title(), QStringLiteral("Trip"));
    ASSERT_EQ(back.Get(0)->Tabs().Count(), 1);
    EXPECT_EQ(back.Get(0)->Tabs().Get(0)->Text(), QStringLiteral("hotel booking"));

    TPromptAnswerer answers;
    answers.AnswerButton(IDYES);
    F->TabCutMIClick();
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("application/x-vexa-note")));
    EXPECT_EQ(F->StripCount(), 1);
    // Counts rows with Status 0, so the result is 0 whether the row is gone or only has another
    // status.
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from NoteTabs where idNoteTab=:P0 and Status=0"),
                                   second),
              0);
}

TEST_F(RichEditDropsDBTest, theDatabasesAfterCloseEventEmptiesTheOpenEditorListAndIsRegisteredOnce) {
    Page();
    // Taken after the first frame, so a second one that registered again would raise the count.
    const int registered = TDBEvents::Count();
    TRichEditFrame* F = Page();
    EXPECT_EQ(TDBEvents::Count(), registered);
    ASSERT_NE(OpenEditors::List(), nullptr);
    EXPECT_NE(std::find(OpenEditors::List()->begin(), OpenEditors::List()->end(), F), OpenEditors::List()->end());
    TDBEvents::DoEvent(dbeAfterClose);
    EXPECT_EQ(OpenEditors::List(), nullptr);
}

} // namespace
