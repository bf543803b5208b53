// The icon picker over the icon set of a real database: the recent group,
// adding from each kind of picture file (fixtures made here), deleting,
// the reorder rules, Cancel putting the set back, the mail case and the
// default icon of new notes.

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/NoteIcon.h"
#include "core/utils/Picture.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "testing/TestSupport.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/ItemImages.h"
#include "ui/foundation/pickers/SelIconDlg.h"
#include "ui/foundation/pickers/SelIconResourceDlg.h"
#include "ui/foundation/tests/FormsDBFixture.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "testing/DialogAnswerer.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImageWriter>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

using vexauitest::Once;

QImage SelIconTestImage(int Size, QColor Color) {
    QImage image(Size, Size, QImage::Format_ARGB32);
    image.fill(Color);
    return image;
}

QByteArray SelIconTestEncode(const QImage& Image, const char* Format) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, Format);
    EXPECT_TRUE(writer.write(Image)) << Format << writer.errorString().toStdString();
    return data;
}

// An icon file of several images: the single-image files the writer makes,
// joined under one directory.
QByteArray SelIconTestMultiIco(const QList<QImage>& Images) {
    QList<QByteArray> entries, payloads;
    for (const QImage& image : Images) {
        const QByteArray one = SelIconTestEncode(image, "ico");
        entries << one.mid(6, 16);
        payloads << one.mid(qFromLittleEndian<quint32>(one.constData() + 18));
    }
    QByteArray result(6, '\0');
    result[2] = 1;
    result[4] = char(Images.size());
    quint32 offset = 6 + 16 * quint32(Images.size());
    for (int i = 0; i < Images.size(); ++i) {
        QByteArray entry = entries[i];
        qToLittleEndian<quint32>(quint32(payloads[i].size()), entry.data() + 8);
        qToLittleEndian<quint32>(offset, entry.data() + 12);
        offset += quint32(payloads[i].size());
        result += entry;
    }
    for (const QByteArray& payload : payloads)
        result += payload;
    return result;
}

class SelIconDlgDBTest : public vexauitest::FormsDBTest {
protected:
    void SetUp() override {
        FormsDBTest::SetUp();
        SetLangTexts({{484, QStringLiteral("No icon here")}, {80, QStringLiteral("Error")},
                      {2514, QStringLiteral("New notes|Always")}, {58, QStringLiteral("Default")}});
        std::vector<QImage> builtIn;
        for (int i = 0; i < NoteIconBuiltInCount; ++i)
            builtIn.push_back(SelIconTestImage(16, QColor(i, 0, 0)));
        NotesIL.SetImages(16, 16, builtIn);
        // The built-in rows a new database is made with.
        TWriteTransaction tr(*Main);
        TSQL* rows = Main->PrepareWriteSQL(
            1, QStringLiteral("insert into NoteIcons (idNoteIcon,LastChanged,IconIndex) values(:P0,'1.1.1',:P0)"));
        for (int i = 0; i < NoteIconBuiltInCount; ++i) {
            rows->Params()[0].SetAsInteger(i);
            rows->ExecQuery();
        }
        tr.Commit();
        Icons = std::make_unique<TNoteIconList>(*Main);
        Icons->LoadAll();
        Icons->SortByIndex();
        TImageListItemImages images(NotesIL);
        Icons->StoreToImageList(images);
        UIValues::Notes::IconIndex.Set(0);
    }
    void TearDown() override {
        Icons.reset();
        FormsDBTest::TearDown();
    }
    QString Write(const QString& Name, const QByteArray& Data) {
        const QString path = Folder.File(Name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Data);
        return path;
    }
    std::vector<qint32> Order() const {
        std::vector<qint32> ids;
        for (qsizetype i = 0; i < Icons->Count(); ++i)
            ids.push_back(Icons->Get(i)->idNoteIcon);
        return ids;
    }
    // A picker on the set, shown but not run.
    std::unique_ptr<TSelIconDialog> Picker(int IconId = -1, bool Mail = false) {
        auto d = std::make_unique<TSelIconDialog>();
        d->FIconList = &NotesIL;
        d->FNoteIcons = Icons.get();
        d->FidNoteIcon = IconId;
        d->FIsMailList = Mail;
        d->show();
        return d;
    }
    // The next file question answers with Path.
    void OpenFile(const QString& Path) { Dialogs.AnswerFile(Path); }

    TDialogAnswerer Dialogs;
    vexatest::TempFolder Folder;
    TImageList NotesIL;
    std::unique_ptr<TNoteIconList> Icons;
};

TEST_F(SelIconDlgDBTest, eachKindOfPictureFileLoadsAndOthersAnswerText484) {
    const QImage red = SelIconTestImage(20, Qt::red);
    // A one-pixel GIF (the writer makes none): a red entry in a two-colour table.
    const QByteArray gif = QByteArray::fromHex(
        "474946383961010001008000" "00ff0000000000" "2c00000000010001000002024401003b");
    const struct {
        const char* Name;
        QByteArray Data;
    } pictures[] = {{"a.bmp", SelIconTestEncode(red, "bmp")},
                    {"a.JPG", SelIconTestEncode(red, "jpeg")},
                    {"a.png", SelIconTestEncode(red, "png")},
                    {"a.gif", gif},
                    {"a.ico", SelIconTestEncode(red, "ico")}};
    for (const auto& p : pictures) {
        TPicture picture;
        ASSERT_TRUE(LoadIconPicture(Write(QLatin1String(p.Name), p.Data), picture)) << p.Name;
        EXPECT_TRUE(picture.HasGraphic()) << p.Name;
    }
    TPicture ico;
    ASSERT_TRUE(LoadIconPicture(Write(QStringLiteral("b.ico"), SelIconTestEncode(red, "ico")), ico));
    EXPECT_EQ(ico.Image().size(), QSize(16, 16)) << "an icon file's image is a 16 x 16 entry";
    EXPECT_EQ(ico.Format(), QByteArray("PNG"));

    TPromptAnswerer answers;
    for (const char* bad : {"notes.txt", "broken.png", "empty.ico"}) {
        TPicture picture;
        const QByteArray data = QByteArray(bad) == "notes.txt" ? QByteArray("just text\n") : QByteArray("\x89PNG junk");
        EXPECT_FALSE(LoadIconPicture(Write(QLatin1String(bad), QByteArray(bad) == "empty.ico" ? QByteArray() : data),
                                     picture))
            << bad;
        EXPECT_FALSE(picture.HasGraphic());
    }
    ASSERT_EQ(answers.Calls().size(), 3);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("No icon here"));
    EXPECT_EQ(answers.Calls()[0].Caption, QStringLiteral("Error"));
    EXPECT_EQ(answers.Calls()[0].Flags & MB_ICONMASK, MB_ICONERROR);
}

TEST_F(SelIconDlgDBTest, anIconFileWithSeveralImagesOffersTheChooser) {
    const QString path = Write(QStringLiteral("multi.ico"),
                               SelIconTestMultiIco({SelIconTestImage(16, Qt::red), SelIconTestImage(32, Qt::blue),
                                                    SelIconTestImage(48, Qt::green)}));
    auto handled = Once<TSelIconResourceDialog>([](TSelIconResourceDialog* d) {
        EXPECT_EQ(d->IconsLV->count(), 3);
        EXPECT_FALSE(d->OKBtn->isEnabled()) << "nothing chosen yet";
        d->IconsLV->item(1)->setSelected(true);
        EXPECT_TRUE(d->OKBtn->isEnabled());
        d->OKBtn->click();
    });
    TPicture picture;
    ASSERT_TRUE(LoadIconPicture(path, picture));
    EXPECT_TRUE(*handled);
    EXPECT_EQ(picture.Image().size(), QSize(16, 16));
    EXPECT_EQ(picture.Image().pixelColor(8, 8), QColor(Qt::blue));
    handled = Once<TSelIconResourceDialog>([](TSelIconResourceDialog* d) { d->CancelBtn->click(); });
    EXPECT_FALSE(LoadIconPicture(path, picture));
    EXPECT_TRUE(*handled);
}

TEST_F(SelIconDlgDBTest, theRecentGroupHoldsTheTwelveNewestUsedIconsButNoSiteIcons) {
    auto d = Picker();
    EXPECT_EQ(d->RecentLV->count(), 0);
    EXPECT_FALSE(d->AllLabel->isVisible()) << "no header without recent icons";
    EXPECT_EQ(d->IconsLV->count(), NoteIconBuiltInCount);
    d.reset();
    for (int i = 0; i < 13; ++i)
        Icons->Get(i)->SetLastUsed(TDateTime(45000.0 + i));
    Icons->Get(20)->SetLastUsed(TDateTime(1.0));
    d = Picker(Icons->Get(12)->idNoteIcon);
    ASSERT_EQ(d->RecentLV->count(), 12);
    EXPECT_TRUE(d->AllLabel->isVisible());
    EXPECT_EQ(d->IconOf(d->RecentLV->item(0)), Icons->Get(12)) << "newest first";
    EXPECT_TRUE(d->RecentLV->item(0)->isSelected());
    EXPECT_TRUE(d->IconsLV->selectedItems().isEmpty()) << "one selection across both groups";
    for (int i = 0; i < 12; ++i)
        EXPECT_NE(d->IconOf(d->RecentLV->item(i)), Icons->Get(0)) << "the oldest of thirteen is dropped";
    for (int i = 0; i < 12; ++i)
        EXPECT_NE(d->IconOf(d->RecentLV->item(i)), Icons->Get(20)) << "a site icon never";
}

TEST_F(SelIconDlgDBTest, okAfterAddingStoresTheNewIconFirstAndShowsItAsRecentNextTime) {
    OpenFile(Write(QStringLiteral("new.png"), SelIconTestEncode(SelIconTestImage(16, Qt::green), "png")));
    auto handled = Once<TSelIconDialog>([](TSelIconDialog* d) {
        d->AddBtnClick();
        d->OKBtn->click();
    });
    int id = 3;
    ASSERT_TRUE(SelectIcon(&NotesIL, *Icons, id, true, false, false, false));
    EXPECT_TRUE(*handled);
    EXPECT_GE(id, 100);
    EXPECT_EQ(Icons->Get(0)->idNoteIcon, id);
    EXPECT_EQ(NotesIL.Count(), NoteIconBuiltInCount + 1);
    EXPECT_EQ(NotesIL.Image(Icons->Get(0)->ImageListIndex).pixelColor(8, 8), QColor(Qt::green));
    TNoteIconList stored(*Main);
    stored.LoadAll();
    stored.SortByIndex();
    ASSERT_EQ(stored.Count(), NoteIconBuiltInCount + 1);
    EXPECT_EQ(stored.Get(0)->idNoteIcon, id);
    auto d = Picker(id);
    ASSERT_EQ(d->RecentLV->count(), 1);
    EXPECT_EQ(d->IconOf(d->RecentLV->item(0))->idNoteIcon, id);
}

TEST_F(SelIconDlgDBTest, dropsThatChangeNothingAndDragsFromTheRecentGroupAreRefused) {
    Icons->Get(5)->SetLastUsed(TDateTime(45000.0));
    auto d = Picker();
    d->StartDrag(d->RecentLV->item(0));
    EXPECT_FALSE(d->Dragging());
    QListWidget* all = d->IconsLV;
    const auto left = [all](int Row) { return all->visualItemRect(all->item(Row)).topLeft() + QPoint(2, 4); };
    const auto right = [all](int Row) { return all->visualItemRect(all->item(Row)).topRight() + QPoint(-2, 4); };
    d->StartDrag(all->item(3));
    ASSERT_TRUE(d->Dragging());
    EXPECT_FALSE(d->DragOver(left(3)));
    EXPECT_FALSE(d->DragOver(left(4))) << "just after itself";
    EXPECT_FALSE(d->DragOver(right(2))) << "just before itself";
    EXPECT_TRUE(d->DragOver(left(1)));
    const qint32 moved = Icons->Get(3)->idNoteIcon;
    d->EndDrag();
    EXPECT_EQ(Icons->Get(1)->idNoteIcon, moved);
    EXPECT_EQ(d->IconOf(all->selectedItems().value(0))->idNoteIcon, moved);
    // After a later one: lands just behind it.
    d->StartDrag(all->item(1));
    EXPECT_TRUE(d->DragOver(right(6)));
    d->EndDrag();
    EXPECT_EQ(Icons->Get(6)->idNoteIcon, moved);
}

TEST_F(SelIconDlgDBTest, cancelPutsTheOrderBackDropsAddedIconsAndDeletionMarks) {
    const std::vector<qint32> before = Order();
    OpenFile(Write(QStringLiteral("new.png"), SelIconTestEncode(SelIconTestImage(16, Qt::green), "png")));
    TPromptAnswerer answers;
    answers.AnswerButton(IDYES);
    auto handled = Once<TSelIconDialog>([](TSelIconDialog* d) {
        d->AddBtnClick();
        EXPECT_EQ(d->IconsLV->count(), NoteIconBuiltInCount + 1);
        d->SelectIconItem(d->IconsLV, 10);
        d->DeleteBtnClick();
        EXPECT_EQ(d->IconsLV->count(), NoteIconBuiltInCount);
        d->StartDrag(d->IconsLV->item(4));
        d->DragOver(d->IconsLV->visualItemRect(d->IconsLV->item(1)).topLeft() + QPoint(2, 4));
        d->EndDrag();
        d->CancelBtn->click();
    });
    int id = 2;
    EXPECT_FALSE(SelectIcon(&NotesIL, *Icons, id, true, false, false, false));
    EXPECT_TRUE(*handled);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(Order(), before);
    EXPECT_EQ(NotesIL.Count(), NoteIconBuiltInCount) << "the image list is rebuilt from the set";
    for (qsizetype i = 0; i < Icons->Count(); ++i)
        EXPECT_FALSE(Icons->Get(i)->Modified);
    EXPECT_EQ(Main->ReadFieldAsInt64(QStringLiteral("select count(*) from NoteIcons")), NoteIconBuiltInCount);
    // The site-icon button closes as cancelled, with the same restoring.
    handled = Once<TSelIconDialog>([](TSelIconDialog* d) {
        d->StartDrag(d->IconsLV->item(4));
        d->DragOver(d->IconsLV->visualItemRect(d->IconsLV->item(1)).topLeft() + QPoint(2, 4));
        d->EndDrag();
        d->FavIconBtnClick();
    });
    EXPECT_FALSE(SelectIcon(&NotesIL, *Icons, id, true, true, true, false));
    EXPECT_TRUE(FavIconRequested);
    EXPECT_EQ(Order(), before);
}

TEST_F(SelIconDlgDBTest, okDeletesMarkedIconsAndTheMailNoIconClosesWithMinusOne) {
    TPromptAnswerer answers;
    answers.AnswerButton(IDYES);
    const qint32 doomed = Icons->Get(7)->idNoteIcon;
    auto handled = Once<TSelIconDialog>([](TSelIconDialog* d) {
        d->SelectIconItem(d->IconsLV, 7);
        d->DeleteBtnClick();
        EXPECT_FALSE(d->DeleteBtn->isEnabled());
        d->NoIconBtnClick();
        EXPECT_TRUE(d->isVisible()) << "outside the mail case it only clears the selection";
        d->OKBtn->click();
    });
    int id = 1;
    ASSERT_TRUE(SelectIcon(&NotesIL, *Icons, id, true, false, false, false));
    EXPECT_TRUE(*handled);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(Icons->FindIcon(doomed), nullptr);
    EXPECT_EQ(Main->ReadFieldAsInt64(QStringLiteral("select count(*) from NoteIcons where idNoteIcon=%1").arg(doomed)), 0);

    handled = Once<TSelIconDialog>([](TSelIconDialog* d) {
        EXPECT_EQ(d->NoIconBtn->text(), QStringLiteral("Default"));
        EXPECT_TRUE(d->NoIconBtn->isEnabled());
        d->NoIconBtnClick();
    });
    id = 4;
    UIValues::Notes::IconIndex.Set(-5);
    ASSERT_TRUE(SelectIcon(&NotesIL, *Icons, id, true, false, false, true));
    EXPECT_EQ(id, -1);
    EXPECT_EQ(UIValues::Notes::IconIndex.Get(), -5) << "the mail case never touches the default";
}

TEST_F(SelIconDlgDBTest, theDefaultOfNewNotesFollowsTheTickAndTheChoice) {
    const struct {
        int Setting;
        bool Ticked;
        int Choice;
        int Expected;
    } cases[] = {{0, true, 0, 9}, {0, true, 1, -12}, {-7, false, 1, 4}, {-7, false, 0, -7}, {2, false, 0, 2}};
    for (const auto& c : cases) {
        UIValues::Notes::IconIndex.Set(c.Setting);
        auto handled = Once<TSelIconDialog>([&](TSelIconDialog* d) {
            EXPECT_EQ(d->DefaultCB->isChecked(), c.Setting < -1) << "the sticky form ticks the box";
            d->DefaultCB->setChecked(c.Ticked);
            d->DefaultChoiceCB->setCurrentIndex(c.Choice);
            d->SelectIconItem(d->IconsLV, 9);
            d->OKBtn->click();
        });
        int id = 0;
        ASSERT_TRUE(SelectIcon(&NotesIL, *Icons, id, false, false, false, false));
        EXPECT_EQ(id, Icons->FindIcon(id)->idNoteIcon);
        const int expected = c.Expected == 9 ? id : c.Expected == -12 ? -id - 3 : c.Expected;
        EXPECT_EQ(UIValues::Notes::IconIndex.Get(), expected) << c.Setting << " " << c.Ticked << " " << c.Choice;
    }
    UIValues::Notes::IconIndex.Set(0);
}

} // namespace
