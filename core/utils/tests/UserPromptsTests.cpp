// The questions to the user as core code sees them: with no user interface
// (the log and the default button, prompts refused), with scripted answers,
// and the free-disk-space check built on them.

#include "core/utils/UserPrompts.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QStringList>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

namespace {

// A Qt message handler is a plain function and cannot capture, so the list to fill is handed over
// through this global. Null means that messages are dropped.
QStringList* CapturedLog = nullptr;

void CaptureLog(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (CapturedLog) CapturedLog->append(message);
}

// Nothing installed for the test, whatever a program installed before.
class NoUserInterfaceTest : public ::testing::Test {
protected:
    // SetUserPromptsUI returns the interface it replaces. It is kept for TearDown, which gtest
    // also runs after a fatal failure in the test body.
    void SetUp() override { FSaved = SetUserPromptsUI({}); }
    void TearDown() override { SetUserPromptsUI(FSaved); }

private:
    TUserPromptsUI FSaved;
};

} // namespace

// The low bits choose the set of buttons and MB_DEFBUTTONn a position in it: MB_YESNO with
// MB_DEFBUTTON2 gives IDNO. A position beyond the set falls back to the first button, and so does
// one that lands on Help.
TEST(MessageBoxFlagsTest, buttonsAndDefaultButtonOfEveryKind) {
    struct Case {
        int Flags;
        QList<int> Buttons;
        int Default;
    } cases[] = {
        {MB_OK, {IDOK}, IDOK},
        {MB_OK | MB_DEFBUTTON3, {IDOK}, IDOK}, // beyond the buttons: the first
        {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {IDABORT, IDRETRY, IDIGNORE}, IDRETRY},
        {MB_YESNOCANCEL | MB_DEFBUTTON3 | MB_ICONQUESTION, {IDYES, IDNO, IDCANCEL}, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING, {IDYES, IDNO}, IDNO},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDRETRY},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, IDCONTINUE},
        {MB_OKCANCEL | MB_HELP | MB_DEFBUTTON3, {IDOK, IDCANCEL, IDHELP}, IDOK}, // Help never answers
        {0x7, {IDOK}, IDOK},                                                     // unknown kind
        {MB_YESNO | MB_DEFBUTTON4, {IDYES, IDNO}, IDYES},
    };
    for (const Case& c : cases) {
        // Hexadecimal output lets the flags of a failing row be matched to the MB_ constants.
        EXPECT_EQ(MessageBoxButtons(c.Flags), c.Buttons) << std::hex << c.Flags;
        EXPECT_EQ(MessageBoxDefaultButton(c.Flags), c.Default) << std::hex << c.Flags;
    }
    // The values callers and stored settings rely on.
    EXPECT_EQ(IDOK, 1);
    EXPECT_EQ(IDCANCEL, 2);
    EXPECT_EQ(IDYES, 6);
    EXPECT_EQ(IDNO, 7);
    EXPECT_EQ(MB_ICONERROR, 0x10);
    EXPECT_EQ(MB_DEFBUTTON2, 0x100);
}

TEST_F(NoUserInterfaceTest, boxLogsAndAnswersItsDefaultPromptsRefuseAndChangeNothing) {
    QStringList log;
    // The list is set before the handler goes in and cleared after the handler is taken out, so
    // every message in between finds it.
    CapturedLog = &log;
    const QtMessageHandler previous = qInstallMessageHandler(CaptureLog);
    const int answer = ShowMessageBox(QStringLiteral("Delete the item?"), QStringLiteral("Confirm"),
                                      MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION);
    const int owned = ShowMessageBoxOwned(nullptr, QStringLiteral("Done"), QStringLiteral("Info"), MB_OK);

    // The values start non-empty, and remember starts true, so that a refused prompt that wrote
    // something back would show.
    QString password = QStringLiteral("initial");
    bool remember = true;
    const bool full = InputPassword(nullptr, QStringLiteral("Data password"), password, QString(), true,
                                    QString(), &remember);
    const bool shorter = InputPassword(QStringLiteral("p"), password, QString(), true, QString());
    const bool shortest = InputPassword(password, QStringLiteral("c"));
    QString login = QStringLiteral("user"), secret = QStringLiteral("pw");
    const bool withRemember = InputLogin(QStringLiteral("c"), QStringLiteral("g"), login, secret, remember);
    const bool withoutRemember = InputLogin(QStringLiteral("c"), QStringLiteral("g"), login, secret);
    // The old handler returns before the first check. ASSERT_EQ below leaves the test at once, and
    // the handler would otherwise stay installed with a pointer to a list that is gone.
    qInstallMessageHandler(previous);
    CapturedLog = nullptr;

    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(owned, IDOK);
    EXPECT_FALSE(full || shorter || shortest || withRemember || withoutRemember);
    EXPECT_EQ(password, QStringLiteral("initial"));
    EXPECT_TRUE(remember);
    EXPECT_EQ(login, QStringLiteral("user"));
    EXPECT_EQ(secret, QStringLiteral("pw"));
    // Two boxes were shown and five prompts refused, so two entries prove that the prompts logged
    // nothing. It is an ASSERT because log[0] is read next.
    ASSERT_EQ(log.size(), 2) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log[0].contains(QLatin1String("Confirm")) &&
                log[0].contains(QLatin1String("Delete the item?")));
    // A prompt leaves nothing in the log, least of all what it held.
    for (const QString& line : log)
        EXPECT_FALSE(line.contains(QLatin1String("initial")));
}

// One queue serves boxes, password prompts and login prompts, so the calls below must come in the
// order in which the answers were scripted.
TEST(PromptAnswererTest, answersInOrderRecordsTheQuestionsAndWritesValuesOnlyOnOK) {
    TPromptAnswerer answers;
    answers.AnswerButton(IDNO);
    answers.AnswerPassword(QStringLiteral("s3cret"), true);
    // A cancel fits every kind of question: this one ends a password prompt, the next a login
    // prompt, and the last gives IDCANCEL to a box.
    answers.AnswerCancel();
    answers.AnswerLogin(QStringLiteral("anna"), QStringLiteral("pw2"), true);
    answers.AnswerCancel();
    answers.AnswerCancel();
    EXPECT_EQ(answers.Pending(), 6);

    EXPECT_EQ(ShowMessageBox(QStringLiteral("Save?"), QStringLiteral("Q"), MB_YESNOCANCEL), IDNO);

    QString password = QStringLiteral("old");
    bool remember = false;
    // The address of remember gives the prompt its remember box. On OK both the password and the
    // flag are written back through the caller's variables.
    EXPECT_TRUE(InputPassword(nullptr, QStringLiteral("Prompt"), password, QStringLiteral("Cap"), false,
                              QStringLiteral("Note"), &remember));
    EXPECT_EQ(password, QStringLiteral("s3cret"));
    EXPECT_TRUE(remember);

    // Cancel leaves everything as it was.
    EXPECT_FALSE(
        InputPassword(nullptr, QStringLiteral("Again"), password, QString(), false, QString(), &remember));
    EXPECT_EQ(password, QStringLiteral("s3cret"));
    EXPECT_TRUE(remember);

    QString login = QStringLiteral("old"), secret;
    bool keep = false;
    EXPECT_TRUE(InputLogin(QStringLiteral("Server"), QStringLiteral("Account"), login, secret, keep));
    EXPECT_EQ(login, QStringLiteral("anna"));
    EXPECT_EQ(secret, QStringLiteral("pw2"));
    EXPECT_TRUE(keep);

    // This overload has no remember argument, which calls[4] below shows as HasRemember false. The
    // cancelled prompt leaves login at "anna".
    EXPECT_FALSE(InputLogin(QStringLiteral("Server"), QStringLiteral("Account"), login, secret));
    EXPECT_EQ(login, QStringLiteral("anna"));
    EXPECT_EQ(ShowMessageBox(QStringLiteral("Go on?"), QString(), MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(answers.Unanswered(), 0);

    // The record is checked at the end, one entry for each of the six questions, including those
    // that were cancelled.
    const QList<TPromptAnswerer::TCall> calls = answers.Calls();
    ASSERT_EQ(calls.size(), 6);
    EXPECT_EQ(calls[0].Kind, TPromptAnswerer::pkBox);
    EXPECT_EQ(calls[0].Text, QStringLiteral("Save?"));
    EXPECT_EQ(calls[0].Flags, MB_YESNOCANCEL);
    // Answer holds the button id for a box, but 1 for OK and 0 for Cancel in a prompt.
    EXPECT_EQ(calls[0].Answer, IDNO);
    EXPECT_EQ(calls[1].Kind, TPromptAnswerer::pkPassword);
    EXPECT_EQ(calls[1].Text, QStringLiteral("Prompt"));
    EXPECT_EQ(calls[1].Caption, QStringLiteral("Cap"));
    EXPECT_EQ(calls[1].Note, QStringLiteral("Note"));
    EXPECT_TRUE(calls[1].HasRemember);
    EXPECT_EQ(calls[1].Answer, 1);
    EXPECT_EQ(calls[2].Answer, 0);
    EXPECT_EQ(calls[3].Kind, TPromptAnswerer::pkLogin);
    // A login prompt carries its second text, here "Account", in Note.
    EXPECT_EQ(calls[3].Note, QStringLiteral("Account"));
    EXPECT_TRUE(calls[3].HasRemember);
    EXPECT_FALSE(calls[4].HasRemember);
    EXPECT_EQ(calls[5].Answer, IDCANCEL);
}

TEST(PromptAnswererTest, unfittingOrMissingAnswersGiveTheDefaultsAndStayQueued) {
    TPromptAnswerer answers;
    // The login answer stays at the head of the queue. Neither the box nor the password prompt may
    // take it, so both fall back to their defaults: IDNO through MB_DEFBUTTON2, and a refusal.
    answers.AnswerLogin(QStringLiteral("a"), QStringLiteral("b"));
    // A box does not take a login answer.
    EXPECT_EQ(ShowMessageBox(QStringLiteral("x"), QString(), MB_YESNO | MB_DEFBUTTON2), IDNO);
    QString password = QStringLiteral("kept");
    EXPECT_FALSE(InputPassword(password, QStringLiteral("c")));
    EXPECT_EQ(password, QStringLiteral("kept"));
    // Both questions count as unanswered, and the login answer is still pending because nothing
    // consumed it.
    EXPECT_EQ(answers.Unanswered(), 2);
    EXPECT_EQ(answers.Pending(), 1);

    // A prompt that does not allow an empty password is not confirmed empty.
    TPromptAnswerer inner;
    // The inner answerer takes over the questions from here, although the outer one still exists
    // with its login answer queued.
    inner.AnswerPassword(QString());
    inner.AnswerPassword(QString());
    EXPECT_FALSE(InputPassword(password, QStringLiteral("c")));
    EXPECT_EQ(password, QStringLiteral("kept"));
    // The fourth argument allows an empty password, so the same kind of answer that was refused
    // above is now confirmed and replaces "kept".
    EXPECT_TRUE(InputPassword(QStringLiteral("p"), password, QString(), true, QString()));
    EXPECT_EQ(password, QString());
    // No remember box: a scripted Remember goes nowhere, the prompt says so.
    EXPECT_FALSE(inner.Calls().last().HasRemember);
}

TEST(PromptAnswererTest, restoresThePreviousInterfaceAndAnswersOtherThreads) {
    // Starting from an empty interface makes the state known that the answerer has to put back
    // when its block ends.
    const TUserPromptsUI saved = SetUserPromptsUI({});
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDRETRY);
        int answer = 0;
        // The box is asked from a second thread but answered by the queue made on this one. The
        // join orders the write to answer before the read below.
        std::thread thread([&] { answer = ShowMessageBox(QStringLiteral("t"), QString(), MB_RETRYCANCEL); });
        thread.join();
        EXPECT_EQ(answer, IDRETRY);
    }
    // With the answerer gone the function is empty again, and the same box gives its default
    // button, IDCANCEL through MB_DEFBUTTON2, instead of the scripted IDRETRY.
    EXPECT_FALSE(UserPromptsUI().MessageBox);
    EXPECT_EQ(ShowMessageBox(QStringLiteral("t"), QString(), MB_RETRYCANCEL | MB_DEFBUTTON2), IDCANCEL);
    SetUserPromptsUI(saved);
}

TEST(PromptSeamTest, loginRemembersExactlyWhenAPasswordWasSavedAndInitialValuesArrive) {
    QList<TLoginPrompt> seen;
    TUserPromptsUI ui;
    // The prompt is copied because its checks come after the call. Returning false cancels, so
    // nothing is written back between the calls.
    ui.Login = [&](TLoginPrompt& prompt) {
        seen.append(prompt);
        return false;
    };
    TPasswordPrompt passwordSeen;
    ui.Password = [&](TPasswordPrompt& prompt) {
        passwordSeen = prompt;
        return false;
    };
    const TUserPromptsUI saved = SetUserPromptsUI(ui);
    QString login = QStringLiteral("bob"), password;
    // The caller asks for remember, but the password is still empty, so the prompt starts with the
    // box off. The second call has "pw" and starts with it on, although it offers no box.
    bool remember = true;
    InputLogin(QStringLiteral("C"), QStringLiteral("G"), login, password, remember);
    password = QStringLiteral("pw");
    InputLogin(QStringLiteral("C"), QStringLiteral("G"), login, password);
    QString secret = QStringLiteral("start");
    InputPassword(secret, QStringLiteral("Cap"));
    // The installed functions refer to the local variables seen and passwordSeen, so they must be
    // taken out before the test ends.
    SetUserPromptsUI(saved);

    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].Login, QStringLiteral("bob"));
    EXPECT_TRUE(seen[0].HasRemember);
    EXPECT_FALSE(seen[0].Remember); // no saved password
    EXPECT_FALSE(seen[1].HasRemember);
    EXPECT_TRUE(seen[1].Remember);
    EXPECT_EQ(passwordSeen.Password, QStringLiteral("start"));
    EXPECT_EQ(passwordSeen.Caption, QStringLiteral("Cap"));
    EXPECT_TRUE(passwordSeen.Prompt.isEmpty());
    EXPECT_FALSE(passwordSeen.AllowEmpty);
    EXPECT_FALSE(passwordSeen.HasRemember);
}

TEST(CheckDiskSpaceTest, asksWhileSpaceIsShortAndGivesFalseOnlyOnCancel) {
    TPromptAnswerer answers;
    // Enough room (and unreadable places) ask nothing.
    EXPECT_TRUE(CheckDiskSpace(QDir::tempPath(), 1));
    EXPECT_TRUE(
        CheckDiskSpace(QStringLiteral("/no/such/folder/anywhere"), std::numeric_limits<qint64>::max()));
    EXPECT_TRUE(answers.Calls().isEmpty());

    // No disk has the largest qint64 value free, so OK leads to a second look and the same
    // question again. The scripted cancel ends the loop, which makes exactly two calls.
    answers.AnswerButton(IDOK); // "I freed some space": look again
    answers.AnswerCancel();
    EXPECT_FALSE(CheckDiskSpace(QDir::tempPath(), std::numeric_limits<qint64>::max()));
    const QList<TPromptAnswerer::TCall> calls = answers.Calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].Flags, MB_ICONERROR | MB_OKCANCEL);
    EXPECT_EQ(answers.Unanswered(), 0);
}

TEST(CheckDiskSpaceTest, aFileStillToBeMadeIsMeasuredOnItsFolder) {
    // Copies and restored databases are checked before they exist: the
    // room that counts is that of the folder they will be made in.
    vexatest::TempFolder folder;
    TPromptAnswerer answers;
    answers.AnswerCancel();
    // The file is missing but its folder can be measured, so the shortage is noticed and asked
    // about. A path whose folder is missing as well asked nothing in the test above.
    EXPECT_FALSE(CheckDiskSpace(folder.File(QStringLiteral("not-made-yet.vexa")),
                                std::numeric_limits<qint64>::max()));
    ASSERT_EQ(answers.Calls().size(), 1);
    // One byte fits, so the same path passes without a question and the number of calls stays at
    // one.
    EXPECT_TRUE(CheckDiskSpace(folder.File(QStringLiteral("not-made-yet.vexa")), 1));
    EXPECT_EQ(answers.Calls().size(), 1);
}
