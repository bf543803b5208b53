// Messages as files: ".eml" files imported into a folder, one message saved
// as an ".eml" or PDF file, several messages printed into one PDF document.
#include "mail/window/MailImportEML.h"
#include "mail/window/MessageFiles.h"
#include "mail/window/MessagePrintDocument.h"
#include "mail/window/tests/MailWindowFixture.h"
#include "testing/DialogAnswerer.h"

#include "core/platform/VexaError.h"
#include "core/settings/Folders.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/MailAccount.h"
#include "mail/model/Message.h"
#include "testing/TestSupport.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/MailWindowShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QUrl>
#include <QFile>
#include <QRegularExpression>
#include <QAbstractTextDocumentLayout>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

using vexatest::MailWindowBaseTest;

// The page objects of a PDF file ("/Type /Page", not the "/Pages" tree).
int PDFPageCount(const QByteArray& PDF) {
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    return int(QString::fromLatin1(PDF).count(page));
}

QByteArray ReadAll(const QString& Name) {
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class MessageFilesTest : public MailWindowBaseTest {
protected:
    void SetUp() override {
        MailWindowBaseTest::SetUp();
        if (HasFatalFailure()) return;
        Account = AddAccount(QStringLiteral("Files"), 1, false);
        ASSERT_NE(Account, nullptr);
        Inbox = Account->GetSpecialFolders(mftInbox);
        ASSERT_TRUE(Dir.isValid());
        SavedBuilder = MessageFiles::PrintDocumentBuilder();
        Settings::Mail::LastSaveFormat.Reset();
        TUserPromptsUI ui = UserPromptsUI();
        ui.MessageBox = [this](QObject*, const QString& Text, const QString& Caption, int Flags) {
            Boxes.push_back({Text, Caption, Flags});
            return IDOK;
        };
        SavedUI = SetUserPromptsUI(ui);
    }
    void TearDown() override {
        MessageFiles::PrintDocumentBuilder() = SavedBuilder;
        SetUserPromptsUI(SavedUI);
        SetStatusWindow(SavedStatus);
        Settings::Mail::LastSaveFormat.Reset();
        CloseForm();
        MailWindowBaseTest::TearDown();
    }
    QString Write(const QString& Name, const QByteArray& Content) {
        const QString path = Dir.filePath(Name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Content);
        return path;
    }
    static QByteArray Eml(const QString& Subject, const QString& Body = QStringLiteral("Body")) {
        return QByteArray("From: Ann <a@example.org>\r\nTo: b@example.org\r\nSubject: ") + Subject.toUtf8() +
               "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + Body.toUtf8() + "\r\n";
    }
    int CountIn(qint64 Folder) {
        return DB->ReadFieldAsInteger(QStringLiteral("select count(*) from MessageView where idFolder=:P0"), Folder);
    }
    qint64 Add(const QString& Subject) {
        vexatest::TFixtureMessageShape shape;
        shape.Folder = Inbox;
        shape.Subject = Subject;
        shape.Date = FixedNow();
        return AddMessage(shape).ID;
    }
    std::unique_ptr<TMessageList> Load(const QList<qint64>& IDs) {
        auto list = std::make_unique<TMessageList>(*Program);
        QStringList ids;
        for (qint64 id : IDs) ids << QString::number(id);
        list->Load(ids.join(u','));
        return list;
    }
    struct TBox {
        QString Text, Caption;
        int Flags = 0;
    };
    TMailAccount* Account = nullptr;
    qint64 Inbox = 0;
    QTemporaryDir Dir;
    std::function<QString(TMessage&, QStringList&)> SavedBuilder;
    TUserPromptsUI SavedUI;
    TStatusWindow SavedStatus = SetStatusWindow(TStatusWindow{});
    std::vector<TBox> Boxes;
    // The save dialog's questions, each answered in turn (none left: cancelled).
    TDialogAnswerer Dialogs;
    const TFileQuestion& Request(int I) const { return Dialogs.Calls.at(I).File; }
};

TEST_F(MessageFilesTest, threeMessagesMakeAPDFOfThreePagesEachStartingOnItsOwnPage) {
    const QList<qint64> ids = {Add(QStringLiteral("First letter")), Add(QStringLiteral("Second letter")),
                               Add(QStringLiteral("Third letter"))};
    const QString name = Dir.filePath(QStringLiteral("three.pdf"));
    auto list = Load(ids);
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(MessagesToPDF(*list, name), 3);
    EXPECT_EQ(list->Count(), 0) << "the list is consumed";
    const QByteArray pdf = ReadAll(name);
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_EQ(PDFPageCount(pdf), 3);
    // Every message after the first follows a page break of its own.
    const QString html = MessageFiles::LastPrintedHTML();
    const QString pageBreak = QStringLiteral("<div style=\"page-break-before:always\">&nbsp;</div>");
    const QStringList pages = html.split(pageBreak);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_TRUE(pages[0].contains(QLatin1String("First letter")));
    EXPECT_TRUE(pages[1].contains(QLatin1String("Second letter")));
    EXPECT_TRUE(pages[2].contains(QLatin1String("Third letter")));
    EXPECT_FALSE(pages[1].contains(QLatin1String("First letter")));
    // Laid out in pages, each subject is on a page of its own, in order.
    QTextDocument laidOut;
    laidOut.setHtml(html);
    const QSizeF page(1000, 1400);
    laidOut.setPageSize(page);
    int previous = -1;
    for (const char* subject : {"First letter", "Second letter", "Third letter"}) {
        const QTextCursor at = laidOut.find(QLatin1String(subject));
        ASSERT_FALSE(at.isNull()) << subject;
        const QRectF box = laidOut.documentLayout()->blockBoundingRect(at.block());
        const int onPage = int(box.top() / page.height());
        EXPECT_EQ(onPage, previous + 1) << subject;
        previous = onPage;
    }
    // The shell's entry prints the same.
    const QString viaEntry = Dir.filePath(QStringLiteral("entry.pdf"));
    InstallMessageFileEntries();
    IMessageFilesShell* files = ShellInterface<IMessageFilesShell>();
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->ExportMessagesPDF(*Program, ids, viaEntry), 3);
    EXPECT_EQ(PDFPageCount(ReadAll(viaEntry)), 3);
}

TEST_F(MessageFilesTest, aFailingRenderKeepsTheExistingFileAndIsReportedAsAFailure) {
    const qint64 one = Add(QStringLiteral("Good one"));
    const qint64 two = Add(QStringLiteral("Broken one"));
    const QString name = Write(QStringLiteral("old.pdf"), "the earlier file");
    MessageFiles::PrintDocumentBuilder() = [this](TMessage& M, QStringList& Temp) -> QString {
        if (M.GetSubject() == QLatin1String("Broken one")) throw EVexaError(QStringLiteral("cannot render"));
        return SavedBuilder(M, Temp);
    };
    auto list = Load({one, two});
    try {
        MessagesToPDF(*list, name);
        ADD_FAILURE() << "no error";
    } catch (const EVexaError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("cannot render\r\nBroken one"));
    }
    EXPECT_EQ(ReadAll(name), QByteArray("the earlier file"));

    // Through the save command: the error is shown, not the saved text.
    auto single = Load({two});
    Dialogs.AnswerFile(name);
    SaveMessageAsFile(*single->Get(0));
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_NE(Boxes[0].Text, GetLangStr(6678));
    EXPECT_TRUE(Boxes[0].Text.contains(QLatin1String("cannot render")));
    EXPECT_EQ(ReadAll(name), QByteArray("the earlier file"));

    // A file that cannot be written is a failure too.
    MessageFiles::PrintDocumentBuilder() = SavedBuilder;
    Boxes.clear();
    Dialogs.AnswerFile(Dir.filePath(QStringLiteral("no such folder/x.pdf")));
    SaveMessageAsFile(*single->Get(0));
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_NE(Boxes[0].Text, GetLangStr(6678));
    EXPECT_EQ(Boxes[0].Flags & MB_ICONERROR, MB_ICONERROR);
}

TEST_F(MessageFilesTest, theSaveDialogProposesSubjectOrSenderAndOffersTheFormatSavedLast) {
    vexatest::TFixtureMessageShape shape;
    shape.Folder = Inbox;
    shape.Subject = QString();
    shape.From = QStringLiteral("Mary Major <mary@example.org>");
    const qint64 nameless = AddMessage(shape).ID;
    const qint64 titled = Add(QStringLiteral("Plans: a/b"));
    auto list = Load({nameless, titled});
    TMessage* a = list->FindMessage(nameless);
    TMessage* b = list->FindMessage(titled);
    SaveMessageAsFile(*a); // cancelled
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Kind, TDialogKind::SaveFile);
    EXPECT_EQ(Request(0).FileName, QStringLiteral("Mary Major.eml"));
    EXPECT_EQ(Request(0).DefaultExt, QStringLiteral("eml"));
    EXPECT_EQ(Request(0).Filter, GetLangStr(3245) + QStringLiteral("|*.eml|") + GetLangStr(3244) + QStringLiteral("|*.pdf"));
    EXPECT_TRUE(Boxes.empty()) << "a cancel says nothing";

    vexatest::TempFolder folder;
    const QString savedIni = IniFileName, savedOlder = OlderIniFileName;
    const bool savedAllowed = StartAllowed.load();
    IniFileName = folder.File(QStringLiteral("Vexa.ini"));
    OlderIniFileName.clear();
    LoadSettings();
    const QString plans = Dir.filePath(QStringLiteral("plans.PDF"));
    Dialogs.AnswerFile(plans);
    SaveMessageAsFile(*b);
    ASSERT_EQ(Dialogs.Calls.size(), 2);
    EXPECT_EQ(Request(1).FileName, QStringLiteral("Plans_ a_b.eml"));
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, GetLangStr(6678));
    EXPECT_EQ(Boxes[0].Caption, GetLangStr(6680));
    EXPECT_EQ(PDFPageCount(ReadAll(plans)), 1);
    // The format chosen last is offered first, also after a restart.
    SaveSettings();
    Settings::Mail::LastSaveFormat.Reset();
    LoadSettings();
    IniFileName = savedIni;
    OlderIniFileName = savedOlder;
    StartAllowed = savedAllowed;
    SaveMessageAsFile(*b);
    ASSERT_EQ(Dialogs.Calls.size(), 3);
    EXPECT_EQ(Request(2).DefaultExt, QStringLiteral("pdf"));
    EXPECT_EQ(Request(2).FileName, QStringLiteral("Plans_ a_b.pdf"));
    EXPECT_TRUE(Request(2).Filter.startsWith(GetLangStr(3244) + QStringLiteral("|*.pdf|")));
}

TEST_F(MessageFilesTest, theSavedEmlFileReloadsAsTheSameMessage) {
    const QString source = Write(QStringLiteral("in.eml"), Eml(QStringLiteral("Round trip ✓"), QStringLiteral("Grüße, line one")));
    ASSERT_EQ(ImportEMLFiles({source}, Inbox), 1);
    const qint64 id = DB->ReadFieldAsInt64(QStringLiteral("select max(idMessage) from MessageView where idFolder=:P0"), Inbox);
    auto list = Load({id});
    ASSERT_EQ(list->Count(), 1);
    EXPECT_TRUE(list->Get(0)->SourceText().contains("Subject: Round trip")) << "the import stores the source";
    const QString out = Dir.filePath(QStringLiteral("out.eml"));
    Dialogs.AnswerFile(out);
    SaveMessageAsFile(*list->Get(0));
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, GetLangStr(6678));
    EXPECT_EQ(Settings::Mail::LastSaveFormat.Get(), QStringLiteral(".eml"));
    ASSERT_EQ(ImportEMLFiles({out}, Inbox), 1);
    TMessageList both(*Program);
    both.LoadFromFolder(Inbox);
    ASSERT_EQ(both.Count(), 2);
    TMessage* first = both.FindMessage(id);
    ASSERT_NE(first, nullptr);
    TMessage* second = both.Get(0) == first ? both.Get(1) : both.Get(0);
    EXPECT_EQ(second->GetSubject(), QStringLiteral("Round trip ✓"));
    EXPECT_EQ(second->GetSubject(), first->GetSubject());
    EXPECT_EQ(second->GetFromAddress(), first->GetFromAddress());
    EXPECT_EQ(second->GetBodyText().trimmed(), first->GetBodyText().trimmed());
    EXPECT_TRUE(second->GetBodyText().contains(QStringLiteral("Grüße, line one")));
}

TEST_F(MessageFilesTest, aTemporaryFolderWithBlanksStillGivesThePDF) {
    QTemporaryDir base;
    const QString blanks = base.filePath(QStringLiteral("my temp folder"));
    ASSERT_TRUE(QDir().mkpath(blanks));
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", blanks.toLocal8Bit());
    auto list = Load({Add(QStringLiteral("Blank path"))});
    const QString name = blanks + QStringLiteral("/out file.pdf");
    EXPECT_EQ(MessagesToPDF(*list, name), 1);
    qputenv("TMPDIR", saved);
    EXPECT_EQ(PDFPageCount(ReadAll(name)), 1);
    EXPECT_EQ(QDir(blanks).entryList(QDir::Files), QStringList{QStringLiteral("out file.pdf")})
        << "no temporary file is left";
}

class MessageFilesEmptyTest : public MailWindowBaseTest {};

TEST_F(MessageFilesEmptyTest, aDropWithNoAccountReturnsZero) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("a.eml"));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("From: a@example.org\r\nSubject: x\r\n\r\nBody\r\n");
    f.close();
    EXPECT_EQ(ImportEMLFiles({name}, 0), 0);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from MessageView")), 0);
}

TEST_F(MessageFilesTest, cancellingAnImportOfTenFilesKeepsTheMessagesStoredBeforeIt) {
    QStringList files;
    for (int i = 1; i <= 10; ++i)
        files << Write(QStringLiteral("m%1.eml").arg(i), Eml(QStringLiteral("Message %1").arg(i)));
    TStatusWindow window;
    window.Open = [](const TStatusPtr&, bool) {};
    window.TextChanged = [](const TStatusPtr& Status) {
        if (Status->Text() == QLatin1String("m5.eml")) Status->Cancel = true;
    };
    window.Close = [] {};
    window.Visible = [] { return true; };
    SetStatusWindow(window);
    EXPECT_EQ(ImportEMLFiles(files, Inbox), -1);
    EXPECT_EQ(CountIn(Inbox), 4);
    TMessageList stored(*Program);
    stored.LoadFromFolder(Inbox);
    QStringList subjects;
    for (qsizetype i = 0; i < stored.Count(); ++i) subjects << stored.Get(i)->GetSubject();
    subjects.sort();
    EXPECT_EQ(subjects, (QStringList{QStringLiteral("Message 1"), QStringLiteral("Message 2"), QStringLiteral("Message 3"),
                                     QStringLiteral("Message 4")}));
}

TEST_F(MessageFilesTest, inlinePicturesGoToTemporaryFilesThatTheRunDeletes) {
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const QByteArray raw =
        "From: Ann <a@example.org>\r\nTo: b@example.org\r\nSubject: With picture\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/related; boundary=\"b1\"\r\n\r\n--b1\r\n"
        "Content-Type: text/html; charset=utf-8\r\n\r\n<html><body><p>Look</p><img src=\"cid:pic1@x\"></body></html>\r\n"
        "--b1\r\nContent-Type: image/png; name=\"p.png\"\r\nContent-Transfer-Encoding: base64\r\n"
        "Content-ID: <pic1@x>\r\nContent-Disposition: inline; filename=\"p.png\"\r\n\r\n" +
        png.toBase64() + "\r\n--b1--\r\n";
    ASSERT_EQ(ImportEMLFiles({Write(QStringLiteral("pic.eml"), raw)}, Inbox), 1);
    TMessageList stored(*Program);
    stored.LoadFromFolder(Inbox);
    ASSERT_EQ(stored.Count(), 1);
    QStringList temp;
    const QString html = PrintDocumentHTML(*stored.Get(0), &temp);
    ASSERT_EQ(temp.size(), 1);
    EXPECT_TRUE(QFile::exists(temp[0]));
    EXPECT_TRUE(html.contains(QUrl::fromLocalFile(temp[0]).toString()));
    EXPECT_FALSE(html.contains(QLatin1String("cid:pic1")));
    // The print document loads the run's own pictures and no other local file.
    const QString outside = Dir.filePath(QStringLiteral("private.png"));
    ASSERT_TRUE(picture.save(outside, "PNG"));
    const auto document = MessageFiles::NewPrintTextDocument(temp);
    document->setHtml(html + QStringLiteral("<img src=\"") + QUrl::fromLocalFile(outside).toString() + QStringLiteral("\">"));
    EXPECT_TRUE(document->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(temp[0])).isValid());
    EXPECT_FALSE(document->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(outside)).isValid());
    for (const QString& t : temp) QFile::remove(t);

    QStringList recorded;
    MessageFiles::PrintDocumentBuilder() = [&](TMessage& M, QStringList& Temp) {
        const QString out = SavedBuilder(M, Temp);
        recorded = Temp;
        return out;
    };
    auto list = Load({stored.Get(0)->idItem()});
    EXPECT_EQ(MessagesToPDF(*list, Dir.filePath(QStringLiteral("pic.pdf"))), 1);
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_FALSE(QFile::exists(recorded[0])) << "the run deletes its temporary files";
}

TEST_F(MessageFilesTest, filesThatAreNoProperMessagesAreStoredAsTheMessageLayerReadsThem) {
    const QByteArray garbage[] = {
        QByteArray("no headers at all, just words\r\n"),
        QByteArray("\xff\xfe\x80\x81 8-bit \x00 NUL \xc3\r\n\r\n\xe9t\xe9", 26),
        QByteArray("Subject: =?utf-8?B?broken?=\r\nContent-Type: multipart/mixed; boundary=\"x\"\r\n\r\n--x\r\n"),
    };
    QStringList files;
    int n = 0;
    for (const QByteArray& g : garbage) files << Write(QStringLiteral("bad%1.eml").arg(++n), g);
    EXPECT_EQ(ImportEMLFiles(files, Inbox), 3);
    EXPECT_EQ(CountIn(Inbox), 3);
    TMessageList stored(*Program);
    stored.LoadFromFolder(Inbox);
    for (qsizetype i = 0; i < stored.Count(); ++i) {
        (void)stored.Get(i)->GetSubject();
        (void)stored.Get(i)->GetBodyText();
        EXPECT_FALSE(stored.Get(i)->SourceText().isEmpty());
    }
}

} // namespace
