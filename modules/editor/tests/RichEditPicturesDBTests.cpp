// Pictures of the note editor: inserted from files in the dialog's order,
// unreadable files skipped, and a picture saved in its own format.
#include "modules/editor/tests/EditorFixture.h"
#include "testing/TestSupport.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAction>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RichEditPicturesDBTest : public vexatest::EditorDBTest {
protected:
    void TearDown() override {
        TRichEditFrame::OpenPicturesHook() = OpenBefore;
        TRichEditFrame::SavePictureHook() = SaveBefore;
        EditorDBTest::TearDown();
    }
    std::function<QStringList(QWidget*)> OpenBefore = TRichEditFrame::OpenPicturesHook();
    std::function<QString(QWidget*, const QString&, const QString&)> SaveBefore = TRichEditFrame::SavePictureHook();
    QTemporaryDir Dir;
    QString Write(const QString& name, const QByteArray& data) {
        const QString path = Dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path;
    }
    static QByteArray Encoded(int w, int h, const char* format) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QByteArray data;
        QBuffer buf(&data);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, format);
        return data;
    }
};

TEST_F(RichEditPicturesDBTest, threeFilesGoInInTheDialogsOrderAndAnUnreadableOneIsSkipped) {
    TNote* note = StoredNote(QStringLiteral("Pics"), {QByteArray()}, {QStringLiteral("x")});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    F->RichViewEdit->setReadOnly(false);
    const QStringList files{Write("a.png", Png(10, 10, Qt::red)), Write("broken.png", "not a picture"),
                            Write("b.png", Png(20, 10, Qt::green)), Write("c.jpg", Encoded(30, 10, "JPG"))};
    TRichEditFrame::OpenPicturesHook() = [&](QWidget*) { return files; };
    F->RichViewEdit->SetSelection(0, 0);
    F->InsImageExecute();
    std::vector<int> widths;
    const TRVContent c = F->RichViewEdit->RVData().ToContent();
    for (const TRVBlockData& b : c.Body)
        for (const TRVItemData& i : b.Para.Items)
            if (i.Kind == rvikPicture) widths.push_back(i.Picture.Width);
    EXPECT_EQ(widths, (std::vector<int>{10, 20, 30}));
    // A cancelled dialog inserts nothing.
    TRichEditFrame::OpenPicturesHook() = [](QWidget*) { return QStringList(); };
    const QString before = F->RichViewEdit->SaveText();
    F->InsImageExecute();
    EXPECT_EQ(F->RichViewEdit->SaveText(), before);
}

TEST_F(RichEditPicturesDBTest, aPictureIsSavedInItsOwnFormat) {
    TRVBody body;
    TRVItemData pic;
    pic.Kind = rvikPicture;
    pic.Picture.Data = Encoded(16, 8, "JPG");
    pic.Picture.Width = 16;
    pic.Picture.Height = 8;
    body.push_back(Block(Para({pic})));
    TNote* note = StoredNote(QStringLiteral("Save"), {Rtf(body)});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    F->RichViewEdit->SetSelection(0, 1);
    F->ImageSaveUpdate();
    ASSERT_TRUE(F->ImageSave->isEnabled());
    QString askedExt;
    const QString target = Dir.filePath(QStringLiteral("saved.jpg"));
    TRichEditFrame::SavePictureHook() = [&](QWidget*, const QString& ext, const QString&) {
        askedExt = ext;
        return target;
    };
    F->ImageSaveExecute();
    EXPECT_EQ(askedExt, QStringLiteral("jpg"));
    QImageReader reader(target);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), QSize(16, 8));
    F->RichViewEdit->SetSelection(2, 2);
}

} // namespace
