// The option dialogs of the import and export commands offscreen: the
// iCalendar source with its histories, the note import placement, the note
// and contact selections and the Outlook module choice.
#include "exchange/import/ExchangeDialogs.h"

#include "core/items/BaseTask.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/LangText.h"
#include "ui/shell/ExchangeDialogsShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"
#include "testing/DialogAnswerer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

// Answers every dialog of the Show functions with Act's result.
class DialogAnswer {
public:
    // ExchangeDialogExecHook() returns a reference to a single slot, so only one answer is in
    // force at a time. Making a second DialogAnswer while one lives replaces the first.
    explicit DialogAnswer(std::function<int(QDialog&)> Act) { ExchangeDialogExecHook() = std::move(Act); }
    // Clears the slot instead of putting back an earlier answer, so two overlapping objects would
    // leave the survivor without effect. The tests therefore close one answer's block or loop pass
    // before they create the next.
    ~DialogAnswer() { ExchangeDialogExecHook() = nullptr; }
};

// Language texts and settings are global to the process, so the fixture brings those used here to
// a known state before each test. There is no TearDown: what a test writes stays until the next
// SetUp.
class ExchangeDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Texts with bars hold the captions of several options in one string. The contact form,
        // for example, shows "All contacts", the first part of 7003, on AllRB.
        SetLangTexts({{10, QStringLiteral("OK")},
                      {11, QStringLiteral("Cancel")},
                      {1756, QStringLiteral("Select Contacts")},
                      {1773, QStringLiteral("All passwords|Displayed passwords|Selected passwords")},
                      {7003, QStringLiteral("All contacts|Selected contacts")},
                      {1774, QStringLiteral("With the groups")},
                      {1650, QStringLiteral("Import from Outlook")},
                      {1651, QStringLiteral("Export to Outlook")},
                      {8821, QStringLiteral("A|B|C")}});
        Settings::Files::LastImportDir.Reset();
        // Two loops are needed because a braced list in a range for must have one element type,
        // and the numeric and the on/off settings differ in type.
        for (auto* s : {&Settings::Notes::ExpScope, &Settings::Notes::ExpNaming}) s->Reset();
        for (auto* s : {&Settings::Notes::ExpInclLeafs, &Settings::Notes::ExpSepFiles, &Settings::Notes::ExpSplitLeafs,
                        &Settings::Notes::ExpInclHeaders})
            s->Reset();
    }
};

// The queued answers are used in order: the first browse is cancelled, the second gets the file.
// The web option is checked beforehand so that both outcomes show: it must survive the cancel and
// give way to the local option after the pick.
TEST_F(ExchangeDialogTest, browsingChecksTheLocalOptionAndTypingTheWebOne) {
    TFileNameDialog d;
    EXPECT_TRUE(d.LocalRB->isChecked());
    EXPECT_FALSE(d.OKBtn->isEnabled());
    TDialogAnswerer dialogs;
    dialogs.AnswerCancel();
    dialogs.AnswerFile(QStringLiteral("/data/cal/work.ics"));
    // Browsing starts in this folder and, after a pick, stores the folder of the chosen file:
    // /data/old becomes /data/cal.
    Settings::Files::LastImportDir = QStringLiteral("/data/old");
    d.WebRB->setChecked(true);
    // A cancelled question changes nothing.
    d.BrowseBtnClick();
    EXPECT_TRUE(d.WebRB->isChecked());
    EXPECT_TRUE(d.LocalCB->currentText().isEmpty());
    d.BrowseBtnClick();
    // An ASSERT, because the checks below index Calls[1].
    ASSERT_EQ(dialogs.Calls.size(), 2);
    EXPECT_EQ(dialogs.Calls[1].Kind, TDialogKind::OpenFile);
    EXPECT_EQ(dialogs.Calls[1].File.Folder, QStringLiteral("/data/old"));
    EXPECT_EQ(dialogs.Calls[1].File.Filter, QStringLiteral("*.ics|*.ics"));
    EXPECT_TRUE(d.LocalRB->isChecked());
    EXPECT_TRUE(d.OKBtn->isEnabled());
    EXPECT_EQ(d.LocalCB->currentText(), QStringLiteral("/data/cal/work.ics"));
    EXPECT_EQ(Settings::Files::LastImportDir.Get(), QStringLiteral("/data/cal"));
    // setText sends textChanged but not textEdited, so the change of option must not depend on
    // textEdited alone.
    d.WebCB->lineEdit()->setText(QStringLiteral("https://x"));
    EXPECT_TRUE(d.WebRB->isChecked());
    // Both fields are emptied, so OK must be off whichever option the clearing leaves checked.
    d.LocalCB->setEditText(QString());
    d.WebCB->setEditText(QString());
    EXPECT_FALSE(d.OKBtn->isEnabled());
}

// Both histories are passed in and written back, so each run starts from the lists the previous
// one left.
TEST_F(ExchangeDialogTest, theSameAddressTwiceLeavesOneEntryAtTheTopAndHistoriesStayClean) {
    QStringList local;
    // The list ends up with 16 entries: 14 different files, an empty one and a second /f0.ics.
    // Dropping the last two leaves 14, which the limit cuts to 10.
    for (int i = 0; i < 14; ++i) local << QStringLiteral("/f%1.ics").arg(i);
    local.insert(3, QString());
    local.insert(5, QStringLiteral("/f0.ics"));
    QStringList web{QStringLiteral("https://a"), QStringLiteral("https://b")};
    QString source;
    {
        DialogAnswer answer([](QDialog& D) {
            // The hook hands over a plain QDialog, so the cast is right only while the function
            // called below opens this very type.
            auto& d = static_cast<TFileNameDialog&>(D);
            EXPECT_EQ(d.LocalCB->count(), 10) << "read tolerantly, at most ten";
            d.WebCB->setEditText(QStringLiteral("https://b"));
            d.CBChange(d.WebCB);
            return int(QDialog::Accepted);
        });
        for (int run = 0; run < 2; ++run) {
            ASSERT_TRUE(ShowFileNameDialog(local, web, source));
            EXPECT_EQ(source, QStringLiteral("https://b"));
            EXPECT_EQ(web, (QStringList{QStringLiteral("https://b"), QStringLiteral("https://a")}));
        }
    }
    EXPECT_EQ(local.size(), 10);
    EXPECT_FALSE(local.contains(QString()));
    EXPECT_EQ(local.count(QStringLiteral("/f0.ics")), 1);
    DialogAnswer cancel([](QDialog&) { return int(QDialog::Rejected); });
    EXPECT_FALSE(ShowFileNameDialog(local, web, source));
}

// Each case gives whether a note is selected, the option to check, whether options two and three
// are enabled, and the number returned. The first option is preselected in every case.
TEST_F(ExchangeDialogTest, withoutASelectedNoteOnlyTheFirstImportOptionCanBeChosen) {
    struct Case {
        bool Selected;
        int Check; // 0, 1, 2
        bool Enabled;
        int Option;
    };
    const Case cases[] = {{false, 0, false, 0}, {true, 1, true, 1}, {true, 2, true, 2}};
    for (const Case& c : cases) {
        // Starts outside 0 to 2, so that even the result 0 proves that the dialog wrote it.
        int option = -5;
        DialogAnswer answer([&](QDialog& D) {
            auto& d = static_cast<TImpNotesDialog&>(D);
            EXPECT_TRUE(d.ImpOpt1->isChecked());
            EXPECT_EQ(d.ImpOpt2->isEnabled(), c.Enabled);
            EXPECT_EQ(d.ImpOpt3->isEnabled(), c.Enabled);
            (c.Check == 1 ? d.ImpOpt2 : c.Check == 2 ? d.ImpOpt3 : d.ImpOpt1)->setChecked(true);
            return int(QDialog::Accepted);
        });
        ASSERT_TRUE(ShowImpNotesDialog(c.Selected, option));
        EXPECT_EQ(option, c.Option);
    }
    int untouched = 7;
    DialogAnswer cancel([](QDialog& D) {
        static_cast<TImpNotesDialog&>(D).ImpOpt3->setChecked(true);
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(ShowImpNotesDialog(true, untouched));
    EXPECT_EQ(untouched, 7) << "set only on OK";
}

// The starting settings differ from what the edits choose, so a write on Cancel or a missing write
// on OK would show.
TEST_F(ExchangeDialogTest, theFullNoteSelectionWritesItsSettingsOnlyOnOK) {
    Settings::Notes::ExpScope = 2;
    Settings::Notes::ExpSepFiles = true;
    Settings::Notes::ExpNaming = 1;
    // Shared by the cancelled and the accepted run. Its opening checks expect the original
    // settings, so the second run also proves that the first one left nothing behind.
    auto change = [](QDialog& D) {
        auto& d = static_cast<TNotesSelectDialog&>(D);
        EXPECT_TRUE(d.SelectedRB->isChecked());
        EXPECT_TRUE(d.AsSingleRB->isChecked());
        EXPECT_TRUE(d.AllLeafsCB->isEnabled());
        EXPECT_TRUE(d.SepLeafsCB->isEnabled());
        EXPECT_EQ(d.NamingCB->currentIndex(), 1);
        // isHidden reads the widget's own hidden state, whereas isVisible would also be false
        // while the dialog itself is not shown.
        EXPECT_FALSE(d.GroupBox2->isHidden());
        // click() also sends clicked, which setChecked() does not, so handlers tied to either
        // signal run.
        d.AllRB->click();
        EXPECT_FALSE(d.AllLeafsCB->isEnabled());
        d.AsOneRB->click();
        EXPECT_FALSE(d.SepLeafsCB->isEnabled());
        d.HeadersCB->setChecked(true);
        d.NamingCB->setCurrentIndex(2);
    };
    // Reused by all three calls. As a cancelled call fills it too, callers must go by the return
    // value and not by its contents.
    TNotesSelection sel;
    {
        DialogAnswer cancel([&](QDialog& D) {
            change(D);
            return int(QDialog::Rejected);
        });
        EXPECT_FALSE(ShowNotesSelectDialog(false, sel));
    }
    EXPECT_EQ(Settings::Notes::ExpScope.Get(), 2);
    EXPECT_TRUE(Settings::Notes::ExpSepFiles.Get());
    EXPECT_FALSE(Settings::Notes::ExpInclHeaders.Get());
    EXPECT_EQ(Settings::Notes::ExpNaming.Get(), 1);
    EXPECT_EQ(sel.Scope, 1) << "delivered also on Cancel";
    {
        DialogAnswer ok([&](QDialog& D) {
            change(D);
            return int(QDialog::Accepted);
        });
        ASSERT_TRUE(ShowNotesSelectDialog(false, sel));
    }
    EXPECT_EQ(Settings::Notes::ExpScope.Get(), 1);
    EXPECT_FALSE(Settings::Notes::ExpSepFiles.Get());
    EXPECT_TRUE(Settings::Notes::ExpInclHeaders.Get());
    EXPECT_EQ(Settings::Notes::ExpNaming.Get(), 2);
    EXPECT_EQ(sel.Scope, 1);
    EXPECT_TRUE(sel.OneFile);
    EXPECT_FALSE(sel.SplitPages);
    EXPECT_TRUE(sel.Headers);
    EXPECT_EQ(sel.Naming, 2);

    // The short form touches no setting and always takes every page.
    Settings::Notes::ExpScope = 0;
    DialogAnswer shortForm([](QDialog& D) {
        auto& d = static_cast<TNotesSelectDialog&>(D);
        EXPECT_TRUE(d.AllLeafsCB->isHidden());
        EXPECT_TRUE(d.HeadersCB->isHidden());
        EXPECT_TRUE(d.GroupBox2->isHidden());
        // bottom() is the last pixel row inside the widget, hence the + 1. A button at y 40 with
        // height 20 has bottom 59, so the group would be 59 + 1 + 12 = 72 high.
        EXPECT_EQ(d.GroupBox1->height(), d.SelectedRB->geometry().bottom() + 1 + 12);
        EXPECT_EQ(d.height(), d.GroupBox1->geometry().bottom() + 1 + 18 + d.OKBtn->height());
        d.SelectedRB->click();
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(ShowNotesSelectDialog(true, sel));
    EXPECT_EQ(Settings::Notes::ExpScope.Get(), 0);
    // SelectedRB gives 0 here, although the setting stands at 2 for the same button in the full
    // form. The two numberings must not be mixed.
    EXPECT_EQ(sel.Scope, 0);
    EXPECT_TRUE(sel.AllPages);
    EXPECT_TRUE(sel.Headers);
    EXPECT_FALSE(sel.SplitPages);
}

// Contacts reuse the note selection dialog with other captions. AllLeafsCB, which picks pages for
// notes, here decides about the groups.
TEST_F(ExchangeDialogTest, theContactFormMovesItsOptionsUpAndGivesTheFlags) {
    struct Case {
        bool Several;
        bool ClickSelected, Groups;
        int Flags;
    };
    // AllRB contributes 1, SelectedRB 4 and the groups box 8. The first case leaves AllRB checked
    // with groups, 1 + 8 = 9; the second is selected contacts alone, 4; the third clicks
    // SelectedRB and keeps the groups, 12.
    const Case cases[] = {{false, false, true, 1 | 8}, {true, true, false, 4}, {false, true, true, 4 | 8}};
    for (const Case& c : cases) {
        int flags = 0;
        DialogAnswer answer([&](QDialog& D) {
            auto& d = static_cast<TNotesSelectDialog&>(D);
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Select Contacts"));
            EXPECT_TRUE(d.AllAllRB->isHidden());
            EXPECT_TRUE(d.HeadersCB->isHidden());
            // AllRB takes the place of the hidden first option and the rest follow. With that
            // option at y 20, the rows would lie at 20, 44 and 70.
            EXPECT_EQ(d.AllRB->y(), d.AllAllRB->y());
            EXPECT_EQ(d.SelectedRB->y(), d.AllRB->y() + 24);
            EXPECT_EQ(d.AllLeafsCB->y(), d.SelectedRB->y() + 26);
            EXPECT_EQ(d.AllRB->text(), QStringLiteral("All contacts"));
            EXPECT_EQ(d.AllLeafsCB->text(), QStringLiteral("With the groups"));
            EXPECT_TRUE(d.AllLeafsCB->isChecked());
            EXPECT_EQ(d.SelectedRB->isChecked(), c.Several);
            if (c.ClickSelected) d.SelectedRB->click();
            // In the full note form AllRB disables this box; here it must stay usable with either
            // option.
            EXPECT_TRUE(d.AllLeafsCB->isEnabled());
            d.AllLeafsCB->setChecked(c.Groups);
            return int(QDialog::Accepted);
        });
        ASSERT_TRUE(ShowContactsScopeDialog(c.Several, flags));
        EXPECT_EQ(flags, c.Flags);
    }
}

TEST_F(ExchangeDialogTest, theModuleChoiceOffersMessagesOnlyOnImportWithAnAccount) {
    TExpImpDialog exportForm;
    exportForm.Prepare(false);
    EXPECT_EQ(exportForm.windowTitle(), QStringLiteral("Export to Outlook"));
    EXPECT_EQ(exportForm.height(), 218);
    EXPECT_TRUE(exportForm.MessagesCB->isHidden());
    // addMonths falls back to the last day of a shorter month, so the test uses the same call
    // instead of counting days.
    EXPECT_EQ(exportForm.FromDateDTP->date(), QDate::currentDate().addMonths(-1));
    EXPECT_EQ(exportForm.ToDateDTP->date(), QDate::currentDate().addMonths(24));

    TExpImpDialog importForm;
    importForm.Prepare(true);
    EXPECT_EQ(importForm.windowTitle(), QStringLiteral("Import from Outlook"));
    EXPECT_FALSE(importForm.MessagesCB->isEnabled()) << "no mail account";
    EXPECT_FALSE(importForm.MessagesCB->isChecked());
    EXPECT_FALSE(importForm.Label3->isHidden());
    EXPECT_TRUE(importForm.AccountsCB->isHidden());

    // Unchecking all boxes disables OK; any one, the to-dos box included, enables it.
    for (QCheckBox* b : {importForm.TasksCB, importForm.ToDosCB, importForm.NotesCB, importForm.ContactsCB}) b->click();
    // The four boxes start checked, so one click each clears them. The messages box is disabled
    // and unchecked and cannot keep OK enabled.
    EXPECT_FALSE(importForm.OKBtn->isEnabled());
    EXPECT_FALSE(importForm.FromDateDTP->isEnabled());
    importForm.ToDosCB->click();
    EXPECT_TRUE(importForm.OKBtn->isEnabled());
    importForm.TasksCB->click();
    EXPECT_TRUE(importForm.FromDateDTP->isEnabled());

    TExpImpChoice choice;
    DialogAnswer answer([](QDialog& D) {
        auto& d = static_cast<TExpImpDialog&>(D);
        d.NotesCB->click();
        d.ContactsCB->click();
        return int(QDialog::Accepted);
    });
    // Kinds is a set of bits: with notes and contacts clicked off, tasks and to-dos remain.
    ASSERT_TRUE(ShowExpImpDialog(false, choice));
    EXPECT_EQ(choice.Kinds, ItemTypeSetOf(itTask) | ItemTypeSetOf(itToDo));
    EXPECT_EQ(choice.FromDate, QDate::currentDate().addMonths(-1));
    EXPECT_EQ(choice.idAccount, 0);
}

TEST_F(ExchangeDialogTest, theShellEntriesRunTheDialogsInTheEntriesTerms) {
    // The entries must be installed before the lookup below, which is asserted before the pointer
    // is used.
    InstallExchangeDialogEntries();
    IExchangeDialogsShell* dialogs = ShellInterface<IExchangeDialogsShell>();
    ASSERT_TRUE(dialogs);
    IExchangeDialogsShell& services = *dialogs;
    // The entry's scope counts 0 all, 1 displayed, 2 selected.
    const struct {
        int Click;
        int Scope;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}};
    for (const auto& c : cases) {
        // The entries run the same Show functions, so the hook answers their dialogs too.
        DialogAnswer answer([&](QDialog& D) {
            auto& d = static_cast<TNotesSelectDialog&>(D);
            (c.Click == 1 ? d.AllRB : c.Click == 2 ? d.SelectedRB : d.AllAllRB)->click();
            return int(QDialog::Accepted);
        });
        // The values checked below start out different from what is expected, so an output that is
        // never written fails the test.
        int scope = -1, naming = -1;
        bool all = false, headers = false, one = false, split = true;
        // With true as the last argument the outputs match the short form: all pages, headers, no
        // split.
        ASSERT_TRUE(services.ShowNotesExportOptions(scope, all, headers, one, split, naming, true));
        EXPECT_EQ(scope, c.Scope);
        EXPECT_TRUE(all);
        EXPECT_TRUE(headers);
        EXPECT_FALSE(split);
    }
    // Accepting without a click returns the defaults: all four kinds, 1 + 4 + 8 + 16 = 29, as a
    // plain number.
    DialogAnswer accept([](QDialog&) { return int(QDialog::Accepted); });
    int kinds = 0;
    double from = 0, to = 0;
    qint64 account = -1;
    ASSERT_TRUE(services.ShowOutlookOptions(false, kinds, from, to, account));
    EXPECT_EQ(kinds, int(ItemTypeSetOf(itContact) | ItemTypeSetOf(itNote) | ItemTypeSetOf(itTask) | ItemTypeSetOf(itToDo)));
    EXPECT_EQ(kinds, 1 | 4 | 8 | 16);
    EXPECT_GT(to, from);
    EXPECT_EQ(account, 0);
}

} // namespace
