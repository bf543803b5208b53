// The spelling dialog answered through its buttons, over both drivers.
#include "SpellTestSupport.h"

#include "modules/editor/spelling/MSHTMLControlParser.h"
#include "modules/editor/spelling/RVHunSpell.h"
#include "modules/editor/spelling/VexaSpellFrm.h"

#include "core/settings/SettingsLayout.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using spelltest::Change;
using spelltest::Click;

namespace {

// A file that cannot be opened reads as empty, so a missing dictionary shows up as a failed
// comparison.
QByteArray DriverReadFile(const QString& Path) {
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// Runs Fn once the dialog is on the screen.
void WhenShown(TVexaSpellFrm& Frm, std::function<void()> Fn) {
    // ShowModal blocks its caller, so the action has to come from a timer running in the dialog's
    // own event loop. This is why WhenShown is called before ShowModal.
    auto* T = new QTimer(&Frm);
    T->setInterval(5);
    QObject::connect(T, &QTimer::timeout, &Frm, [T, &Frm, Fn] {
        if (!Frm.isVisible()) return;
        // The timer stops before Fn runs, so an Fn that keeps the event loop busy is not started
        // twice. deleteLater puts off the deletion, which keeps the running lambda and its
        // captures alive.
        T->stop();
        T->deleteLater();
        Fn();
    });
    T->start();
}

struct DriverAction {
    QString Word, NewWord;
    TRVHunSpellFormAction Action;
};

} // namespace

TEST(SpellDrivers, richTextCheckCarriesOutEveryAction) {
    spelltest::ProgramSpell Spell;
    TRichViewEdit First;
    First.LoadText(QStringLiteral("teh quick brwn fox jumpd\nover the lazzy dog"));
    TRVHunSpell Driver;
    std::vector<DriverAction> Actions;
    Driver.FOnSpellFormAction = [&](TRVHunSpell*, const QString& W, const QString& N, TRVHunSpellFormAction A) {
        Actions.push_back({W, N, A});
    };
    {
        // The answers are matched to the questions in order: teh is changed everywhere, brwn
        // ignored once, jumpd ignored throughout, lazzy added to the dictionary. The block ends
        // the helper's life before the second run sets up its own.
        spelltest::DialogAnswers Answers({Change("btnChangeAll", "the"), Click("btnIgnore"),
                                          Click("btnIgnoreAll"), Click("btnAdd")});
        Driver.Check(&First, true);
        EXPECT_EQ(Answers.WordsAsked, (QStringList{"teh", "brwn", "jumpd", "lazzy"}));
    }
    EXPECT_FALSE(Driver.FCancelled);
    // Text loaded with a bare LF is saved with CR LF, so the expected string differs from the
    // input in its line break too.
    EXPECT_EQ(First.SaveText(), QStringLiteral("the quick brwn fox jumpd\r\nover the lazzy dog"));
    ASSERT_EQ(Actions.size(), 4u);
    EXPECT_EQ(Actions[0].Action, rvhsChangeAll);
    EXPECT_EQ(Actions[0].NewWord, QStringLiteral("the"));
    EXPECT_EQ(Actions[1].Action, rvhsIgnore);
    EXPECT_EQ(Actions[2].Action, rvhsIgnoreAll);
    EXPECT_EQ(Actions[3].Action, rvhsAdd);

    // A second editor in the same run: change all and ignore all reach it.
    TRichViewEdit Second;
    // The first teh is replaced without a question, and jumpd and lazzy pass. brwn is asked again
    // because btnIgnore covered a single occurrence. Cancelling at mor ends the run before the
    // last teh, which therefore stays.
    Second.LoadText(QStringLiteral("teh jumpd lazzy brwn and mor teh"));
    {
        spelltest::DialogAnswers Answers({Change("btnChange", "brown"), Click("btnCancel")});
        Driver.Check(&Second, true);
        EXPECT_EQ(Answers.WordsAsked, (QStringList{"brwn", "mor"}));
    }
    EXPECT_TRUE(Driver.FCancelled);
    // Cancelled in the middle: what was changed stays.
    EXPECT_EQ(Second.SaveText(), QStringLiteral("the jumpd lazzy brown and mor teh"));
    // The path is copied before FreeSpell and the file is read after it. lazzy alone is expected
    // there: ignoring and changing words must not write to the user dictionary.
    const QString Dict = Spell.Dict;
    FreeSpell();
    EXPECT_EQ(DriverReadFile(Dict + QStringLiteral("userdic.dat")), QByteArray("lazzy\r\n"));
}

TEST(SpellDrivers, noDialogWithoutMisspeltWords) {
    spelltest::ProgramSpell Spell;
    TRichViewEdit Edit;
    // The number, the abbreviation with dots and the mail address have to pass as well as the
    // ordinary words.
    Edit.LoadText(QStringLiteral("The quick brown fox, 42 times: e.g. me@example.org"));
    TRVHunSpell Driver;
    // With no answers prepared, a question would show up in WordsAsked; the same object watches
    // both checks.
    spelltest::DialogAnswers Answers({});
    Driver.Check(&Edit, true);
    EXPECT_TRUE(Answers.WordsAsked.isEmpty());
    EXPECT_FALSE(Driver.FCancelled);
    QPlainTextEdit Plain(QStringLiteral("All words here are fine."));
    TREHunSpell RE;
    RE.Check(&Plain);
    EXPECT_TRUE(Answers.WordsAsked.isEmpty());
    EXPECT_FALSE(RE.FCancelled);
}

TEST(SpellDrivers, editControlCheckCarriesOutEveryAction) {
    spelltest::ProgramSpell Spell;
    QPlainTextEdit Plain(QStringLiteral("teh quick brwn fox\njumpd over lazzy dogz"));
    TREHunSpell Driver;
    std::vector<DriverAction> Actions;
    Driver.FOnSpellFormAction = [&](TRVHunSpell*, const QString& W, const QString& N, TRVHunSpellFormAction A) {
        Actions.push_back({W, N, A});
    };
    {
        spelltest::DialogAnswers Answers({Change("btnChangeAll", "the"), Click("btnIgnore"), Click("btnIgnoreAll"),
                                          Click("btnAdd"), Change("btnChange", "dogs")});
        Driver.Check(&Plain);
        EXPECT_EQ(Answers.WordsAsked, (QStringList{"teh", "brwn", "jumpd", "lazzy", "dogz"}));
    }
    EXPECT_FALSE(Driver.FCancelled);
    // The line break has to survive replacements on both sides of it, in the first line and at the
    // end of the second.
    EXPECT_EQ(Plain.toPlainText(), QStringLiteral("the quick brwn fox\njumpd over lazzy dogs"));
    EXPECT_EQ(Actions.size(), 5u);
    // The HTML editor in the same run: the lists reach it, cancel keeps changes.
    QTextEdit Html;
    // The property is what marks a plain QTextEdit as the HTML editor, so it is set before the
    // check looks at the control.
    Html.setProperty(TMSHTMLControlParser::HtmlEditorProperty, true);
    // The empty paragraph lies in the walk's path: the check has to cross it to reach brwn.
    Html.setPlainText(QStringLiteral("teh jumpd\n\nbrwn wrld again"));
    {
        spelltest::DialogAnswers Answers({Change("btnChange", "brown"), Click("btnCancel")});
        Driver.Check(&Html);
        EXPECT_EQ(Answers.WordsAsked, (QStringList{"brwn", "wrld"}));
    }
    EXPECT_TRUE(Driver.FCancelled);
    EXPECT_EQ(Html.toPlainText(), QStringLiteral("the jumpd\n\nbrown wrld again"));
    const QString Dict = Spell.Dict;
    FreeSpell();
    EXPECT_EQ(DriverReadFile(Dict + QStringLiteral("userdic.dat")), QByteArray("lazzy\r\n"));
}

TEST(SpellDrivers, emptyHtmlEditorEndsAtOnce) {
    spelltest::ProgramSpell Spell;
    QTextEdit Html;
    Html.setProperty(TMSHTMLControlParser::HtmlEditorProperty, true);
    TREHunSpell Driver;
    spelltest::DialogAnswers Answers({});
    Driver.Check(&Html);
    // Finding nothing to check counts as a finished run and not as a cancelled one.
    EXPECT_FALSE(Driver.FCancelled);
    EXPECT_TRUE(Answers.WordsAsked.isEmpty());
}

TEST(SpellDrivers, dialogPositionKeptAndFittedToTheScreen) {
    spelltest::ProgramSpell Spell;
    // A single screen of known size makes the result independent of the machine the test runs on.
    SetScreenListProvider([] { return QList<QRect>{QRect(0, 0, 1024, 768)}; });
    Settings::Layout::SpellFormLeft = 5000;
    Settings::Layout::SpellFormTop = 4000;
    TVexaSpellFrm Frm;
    QPoint Seen;
    WhenShown(Frm, [&] {
        // The position is taken while the dialog is open, since that is where PlaceOnShow has to
        // have fitted it.
        Seen = Frm.pos();
        Frm.btnIgnore->click();
    });
    Frm.SetWord(QStringLiteral("wrld"));
    EXPECT_EQ(Frm.ShowModal(), mrNo);
    // The stored corner (5000, 4000) lies off the screen. For a dialog of 385 by 268 to fit, its
    // left edge may be at most 639 and its top at most 500.
    EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(QRect(Seen, Frm.size())));
    // Closing hides the dialog, and hideEvent writes the fitted position over the stored one.
    EXPECT_EQ(Settings::Layout::SpellFormLeft.Get(), Frm.x());
    EXPECT_EQ(Settings::Layout::SpellFormTop.Get(), Frm.y());
    // Moved and closed: the next dialog opens there.
    WhenShown(Frm, [&] {
        Frm.move(100, 120);
        Frm.btnCancel->click();
    });
    EXPECT_EQ(Frm.ShowModal(), mrCancel);
    EXPECT_EQ(Settings::Layout::SpellFormLeft.Get(), 100);
    WhenShown(Frm, [&] {
        Seen = Frm.pos();
        Frm.btnCancel->click();
    });
    Frm.ShowModal();
    EXPECT_EQ(Seen, QPoint(100, 120));
    // The provider and the settings are shared by the whole process. Left as they are, they would
    // move the dialogs of later tests; the pair 0, 0 brings back centring.
    SetScreenListProvider({});
    Settings::Layout::SpellFormLeft = 0;
    Settings::Layout::SpellFormTop = 0;
}

TEST(SpellDrivers, dialogKeysSuggestionsAndControls) {
    TVexaSpellFrm Frm;
    EXPECT_EQ(Frm.size(), QSize(385, 268));
    EXPECT_TRUE(Frm.btnIgnore->isDefault());
    EXPECT_EQ(Frm.btnDicts->isEnabled(), HasOptionsDialog());
    // The edit line stays empty after this call; it is filled on showing, which is why NewWord is
    // tested inside WhenShown.
    Frm.SetSuggestions({QStringLiteral("world"), QStringLiteral("word")});
    int Result = -1;
    WhenShown(Frm, [&] {
        // The first suggestion fills the edit line; a double click changes.
        EXPECT_EQ(Frm.NewWord(), QStringLiteral("world"));
        // Emitting the signal by hand leaves the current row at 0, so this step tests the result
        // and not the replacement text.
        emit Frm.cmbList->itemDoubleClicked(Frm.cmbList->item(1));
    });
    Result = Frm.ShowModal();
    EXPECT_EQ(Result, mrYes);
    // The same form is shown again, so the earlier mrYes must not leak into this answer. The key
    // goes to cmbEdit because the event filter watches that control.
    WhenShown(Frm, [&] { QTest::keyClick(Frm.cmbEdit, Qt::Key_Escape); });
    EXPECT_EQ(Frm.ShowModal(), mrCancel);
    WhenShown(Frm, [&] { QTest::keyClick(Frm.cmbEdit, Qt::Key_Return); });
    EXPECT_EQ(Frm.ShowModal(), mrNo);
}

TEST(SpellDrivers, dictionariesButtonRestartsTheCheckWhenTheyChanged) {
    spelltest::ProgramSpell Spell;
    TRichViewEdit Edit;
    Edit.LoadText(QStringLiteral("one wrld two"));
    // The hook takes the place of the options dialog and changes the ignore list meanwhile. The
    // button ends the dialog with mrRetry only if SpellChangeCount has moved by then.
    SetShowOptionsDialogHook([](const QString& Page) {
        EXPECT_EQ(Page, QStringLiteral("SpellingTS"));
        GetSpell().FIgnore.Add(QStringLiteral("wrld"));
    });
    TRVHunSpell Driver;
    // One click answers one question. A restart that still stopped at the word would ask a second
    // time and break the expected list.
    spelltest::DialogAnswers Answers({Click("btnDicts")});
    Driver.Check(&Edit, true);
    SetShowOptionsDialogHook({});
    // Asked once; after the restart the word passes.
    EXPECT_EQ(Answers.WordsAsked, QStringList{QStringLiteral("wrld")});
    EXPECT_FALSE(Driver.FCancelled);
}

TEST(SpellDrivers, editorWindowKeptOpenDuringTheCheck) {
    spelltest::ProgramSpell Spell;
    QWidget Window;
    auto* Edit = new TRichViewEdit(&Window);
    Edit->LoadText(QStringLiteral("wrld"));
    Window.show();
    // Closed starts as true so that the test fails unless close() really ran and was refused.
    bool Closed = true;
    // The timer needs a running event loop, and here the first one is the dialog's inside Check,
    // so the window is asked to close in the middle of the run.
    QTimer::singleShot(0, &Window, [&] { Closed = Window.close(); });
    TRVHunSpell Driver;
    spelltest::DialogAnswers Answers({Click("btnIgnore")});
    Driver.Check(Edit, true);
    EXPECT_FALSE(Closed);
    EXPECT_TRUE(Window.isVisible());
}
