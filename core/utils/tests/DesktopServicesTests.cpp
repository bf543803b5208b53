// Link routing and the mailto builder, with the program's hooks and the
// desktop replaced by recorders.
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QObject>
#include <QUrlQuery>

namespace {

// These rows pin the rule for where a file name ends: a dot, three letters and then one blank.
// "a.b1c x" stays whole because of the digit, and "archive.tar.gz x" because "gz" has two letters.
// Only one blank is dropped, so the second one in "tool.EXE  two" stays in the parameters.
TEST(LinkTargetTest, parametersFollowAThreeLetterExtensionAndOneBlank) {
    const struct {
        const char* Text;
        const char* Params;
        const char* File;
    } cases[] = {
        {"notes.txt", "", "notes.txt"},
        {"report.pdf page=3", "page=3", "report.pdf"},
        {"C:\\Tools\\viewer.exe -r file.txt", "-r file.txt", "C:\\Tools\\viewer.exe"},
        {"C:\\My Files\\a b", "", "C:\\My Files\\a b"},
        {"/usr/bin/tool.EXE  two", " two", "/usr/bin/tool.EXE"},
        {"a.b1c x", "", "a.b1c x"},
        {"archive.tar.gz x", "", "archive.tar.gz x"},
        {"", "", ""},
        {".abc", "", ".abc"},
    };
    // Both halves are checked on the same text. For "report.pdf page=3" the separating blank
    // belongs to neither half.
    for (const auto& c : cases) {
        EXPECT_EQ(TextAfterFileName(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Params)) << c.Text;
        EXPECT_EQ(FileNamePart(QString::fromUtf8(c.Text)), QString::fromUtf8(c.File)) << c.Text;
    }
}

// Display names are dropped, and both "," and ";" separate addresses, but the comma inside the
// quoted "Lee, Ann" does not. An empty subject or body gets no parameter, so a lone body follows
// the "?" directly. A line feed is sent as %0D%0A.
TEST(MailtoTest, carriesSeveralAddressesAndEncodesTheTexts) {
    const struct {
        const char* To;
        const char* Subject;
        const char* Body;
        const char* Expected;
    } cases[] = {
        {"Ann <ann@example.org>, bob@example.org", "", "", "mailto:ann@example.org,bob@example.org"},
        {"\"Lee, Ann\" <ann@example.org>; x+y@example.org", "Hi", "",
         "mailto:ann@example.org,x+y@example.org?subject=Hi"},
        {"a@example.org", "Q&A = ?#", "line 1\nline 2",
         "mailto:a@example.org?subject=Q%26A%20%3D%20%3F%23&body=line%201%0D%0Aline%202"},
        {"", "", "Grüße 😀", "mailto:?body=Gr%C3%BC%C3%9Fe%20%F0%9F%98%80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailtoURL(QString::fromUtf8(c.To), QString::fromUtf8(c.Subject), QString::fromUtf8(c.Body)),
                  QString::fromUtf8(c.Expected))
            << c.To;
}

// One round of the text is four UTF-16 units but 22 characters once encoded: 1 for "a", 9 for "€"
// and 12 for the emoji. The cut must therefore be measured on the encoded link, not on the body.
TEST(MailtoTest, aLongBodyIsCutToTheLimitBetweenCharacters) {
    QString body;
    for (int i = 0; i < 20000; ++i)
        body += QString::fromUtf8("a€😀");
    const QString url = MailtoURL(QStringLiteral("a@example.org"), QStringLiteral("Long"), body);
    EXPECT_LE(url.size(), MaxMailtoURLLength);
    // The longest encoded character takes 12 places. A cut made only when the next character no
    // longer fits leaves at most 11 places unused.
    EXPECT_GT(url.size(), MaxMailtoURLLength - 12);
    const QUrl parsed(url);
    const QString decoded = QUrlQuery(parsed).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    // Decoding must give back an exact beginning of the body. An empty text would pass this too,
    // hence the next check.
    EXPECT_TRUE(body.startsWith(decoded));
    EXPECT_FALSE(decoded.isEmpty());
    // A high surrogate at the end would mean that the emoji was cut in half.
    EXPECT_FALSE(decoded.back().isHighSurrogate());
    EXPECT_EQ(QUrlQuery(parsed).queryItemValue(QStringLiteral("subject")), QStringLiteral("Long"));
}

// The program's side of links: a main window, the questions and the
// openers, all recording.
class OpenLinkTest : public ::testing::Test {
protected:
    // The recorders capture this fixture, so TearDown has to take them out again before the
    // fixture is destroyed.
    void SetUp() override {
        SetMainForm(&MainWindow);
        // URLs and started programs go into the same list, and both recorders report success. A
        // test that finds Opened empty thus knows that neither way was used.
        SetDesktopHandOff({[this](const QUrl& url) {
                               Opened << url.toString();
                               return true;
                           },
                           [this](const QString& program, const QStringList&) {
                               Opened << program;
                               return true;
                           }});
        // HasAccount is read at the time of the question, so a test can change it between two
        // links. The second answer looks only at the prefix: a link that has it always yields
        // module 3, item 12 and sub-anchor "5/7".
        SetLinkQuestions([this] { return HasAccount; },
                         [](const QString& link, TItemLinkTarget& target) {
                             if (!link.startsWith(QLatin1String("vexa://here.vexa/"))) return false;
                             target.Module = 3;
                             target.ID = 12;
                             target.SubAnchor = QStringLiteral("5/7");
                             return true;
                         });
        // The leading word shows which opener ran. Only "select" gets the module.
        SetLinkOpeners(
            [this](int module, qint64 id, const QString& sub) {
                Calls << QStringLiteral("select %1 %2 %3").arg(module).arg(id).arg(sub);
            },
            [this](qint64 id, const QString& sub) {
                Calls << QStringLiteral("edit %1 %2").arg(id).arg(sub);
            });
        SetAltKeyQuery([this] { return Alt; });
        SetNewMessageHandler([this](const TNewMessage& m) {
            Calls << QStringLiteral("compose ") + m.To;
            return true;
        });
        // Text 2321 is the question about a dead link, with the path put in for %s. Text 80 is its
        // caption.
        SetLangTexts({{80, QStringLiteral("Error")}, {2321, QStringLiteral("Gone: %s")}});
    }
    void TearDown() override {
        SetMainForm(nullptr);
        SetDesktopHandOff({});
        SetLinkQuestions({}, {});
        SetLinkOpeners({}, {});
        SetAltKeyQuery({});
        SetNewMessageHandler({});
        ClearLangTexts();
    }
    // Only its presence as the main form matters here, so a bare QObject is enough.
    QObject MainWindow;
    bool HasAccount = false;
    bool Alt = false;
    QStringList Opened;
    QStringList Calls;
};

// The upper-case scheme must be recognised too. The composer gets everything after "mailto:",
// query included, as To.
TEST_F(OpenLinkTest, mailtoGoesToTheComposerOnlyWithAnAccount) {
    EXPECT_TRUE(OpenLink(QStringLiteral("mailto:ann@example.org?subject=Hi")));
    EXPECT_EQ(Opened, QStringList({"mailto:ann@example.org?subject=Hi"}));
    EXPECT_TRUE(Calls.isEmpty());
    HasAccount = true;
    EXPECT_TRUE(OpenLink(QStringLiteral("MAILTO:ann@example.org?subject=Hi")));
    EXPECT_EQ(Calls, QStringList({"compose ann@example.org?subject=Hi"}));
    EXPECT_EQ(Opened.size(), 1);
    // Without the main window the desktop's mail program takes it.
    SetMainForm(nullptr);
    // HasAccount is still true, so the missing main form alone changes the route.
    EXPECT_TRUE(OpenLink(QStringLiteral("mailto:bob@example.org")));
    EXPECT_EQ(Opened.size(), 2);
}

// The same link is opened twice: without Alt it goes to the edit opener, with Alt to the select
// opener.
TEST_F(OpenLinkTest, itemLinksOfThisDatabaseOpenInsideTheProgram) {
    EXPECT_TRUE(OpenLink(QStringLiteral("vexa://here.vexa/notes/12/5/7")));
    Alt = true;
    EXPECT_TRUE(OpenLink(QStringLiteral("vexa://here.vexa/notes/12/5/7")));
    EXPECT_EQ(Calls, QStringList({"edit 12 5/7", "select 3 12 5/7"}));
    EXPECT_TRUE(Opened.isEmpty());
    // Another database's item: the desktop hands it to the copy registered for it.
    EXPECT_TRUE(OpenLink(QStringLiteral("vexa://other.vexa/notes/12")));
    EXPECT_EQ(Opened, QStringList({"vexa://other.vexa/notes/12"}));
    EXPECT_EQ(Calls.size(), 2);
}

// The answer to the question leaves OpenLink as an exception, for "no" as well as for "yes".
TEST_F(OpenLinkTest, aDeadFilePathAsksWhetherToRemoveTheLink) {
    vexatest::TempFolder temp;
    const QString dead = temp.File(QStringLiteral("gone.txt"));
    for (const int answer : {IDYES, IDNO}) {
        // A new answerer for each round makes the count of one question below apply to that round
        // alone.
        TPromptAnswerer answers;
        answers.AnswerButton(answer);
        try {
            OpenLink(dead, QString(), true);
            // Reached only if OpenLink returned normally. ADD_FAILURE does not end the test, so
            // the prompt is still checked.
            ADD_FAILURE() << "no decision raised";
        } catch (const EDeadLinkDecision& e) {
            EXPECT_EQ(e.Remove(), answer == IDYES);
            EXPECT_EQ(e.Message(), answer == IDYES ? QStringLiteral("remove") : QStringLiteral("dontremove"));
        }
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Gone: ") + dead);
        EXPECT_EQ(answers.Calls()[0].Caption, QStringLiteral("Error"));
    }
    // Not asked: without AskRemove, or when the file exists.
    TPromptAnswerer answers;
    // Without AskRemove a dead path gives a plain false, with no question and no exception.
    EXPECT_FALSE(OpenLink(dead));
    QFile file(temp.File(QStringLiteral("here.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(OpenLink(file.fileName(), QString(), true));
    EXPECT_TRUE(answers.Calls().isEmpty());
    // The path reaches the desktop as a file URL. The dead path left no entry, so this is the only
    // one.
    EXPECT_EQ(Opened, QStringList({QUrl::fromLocalFile(file.fileName()).toString()}));
    EXPECT_TRUE(Opened.size() == 1 && Calls.isEmpty());
}

TEST_F(OpenLinkTest, composeMailFallsBackToTheDesktopWhenTheComposerDeclines) {
    // Replaces the accepting handler from SetUp. The declined message must then leave as a mailto
    // link with its subject and body intact.
    SetNewMessageHandler([](const TNewMessage&) { return false; });
    EXPECT_TRUE(
        ComposeMail(QStringLiteral("Subject"), QStringLiteral("Body"), QStringLiteral("a@example.org")));
    EXPECT_EQ(Opened, QStringList({"mailto:a@example.org?subject=Subject&body=Body"}));
}

} // namespace
