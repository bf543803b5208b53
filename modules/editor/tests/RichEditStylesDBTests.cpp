// The note editor's named styles on a real frame: the style set of a first
// start and its file, the import of an older style file, a bad set file,
// the style dialog's new, modify and delete, applying a style to a caret
// and to a selection, and the style box's drawing font.
#include "modules/editor/dialogs/RVStyleDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include "core/platform/richtext/RVNative.h"
#include "core/settings/Folders.h"
#include "core/utils/LangText.h"
#include "modules/editor/RichEditStyles.h"
#include "modules/editor/tests/EditorFixture.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QMainWindow>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Gives each test a temporary folder to stand in for the program's settings folder: IniFileName is
// pointed into it, so the frame looks for its style files there and writes them there. A test that
// needs a style file must write it before calling Shown(), because the frame takes its styles
// while it is made and loaded. Line() and Choose() then work the style box as a user would, and
// StyleAt() and ParaAt() read back what the text really got.
class RichEditStylesDBTest : public vexatest::EditorDBTest {
protected:
    void SetUp() override {
        EditorDBTest::SetUp();
        // The tests find styles by their displayed names, so the texts are fixed here. Text 414
        // holds the eight default style names in one string, separated by bars.
        SetLangTexts({{179, QStringLiteral("Me")},
                      {410, QStringLiteral("New note")},
                      {419, QStringLiteral("Page")},
                      {414, QStringLiteral("Heading 1|Heading 2|Title|Subtitle|Emphasis|Strong|Quote|List")},
                      {432, QStringLiteral("Normal")},
                      {433, QStringLiteral("<Modify>")},
                      {434, QStringLiteral("<New>")},
                      {435, QStringLiteral("Sample")}});
        ASSERT_TRUE(Dir.isValid());
        // The ini path and the notes' default font are global and outlive the test. They are kept
        // here because editing the default style in the dialog writes the font settings.
        SavedIni = IniFileName;
        IniFileName = Dir.filePath(QStringLiteral("Vexa.ini"));
        SavedFont = Settings::NotesDefFont::Name.Get();
        SavedSize = Settings::NotesDefFont::Size.Get();
    }
    // The base class goes first, so the frames are gone before IniFileName points back to the real
    // place. In the other order a late store could write test styles there.
    void TearDown() override {
        EditorDBTest::TearDown();
        IniFileName = SavedIni;
        Settings::NotesDefFont::Name.Set(SavedFont);
        Settings::NotesDefFont::Size.Set(SavedSize);
    }
    QString File(const char* name) const { return Dir.filePath(QLatin1String(name)); }
    // The ASSERT needs a function returning void, and on failure it leaves this helper but not the
    // calling test. The file is truncated on open and closed when f goes out of scope.
    void Write(const char* name, const QByteArray& data) {
        QFile f(File(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // A file that cannot be opened gives an empty array, the same as an empty file, so tests that
    // care about the difference also ask QFile::exists.
    QByteArray Read(const char* name) {
        QFile f(File(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The note has one page with one paragraph, so the positions used in the tests are plain
    // character offsets into the text. The check on the tab is an EXPECT because an ASSERT cannot
    // be used in a function that returns a value.
    TRichEditFrame* Shown(const QString& text) {
        TRVBody body;
        body.push_back(Block(Para({Text(text)})));
        TNote* note = StoredNote(QStringLiteral("Styles"), {Rtf(body)});
        TRichEditFrame* F = NewFrame();
        F->Load(note);
        EXPECT_NE(F->CurrentTab(), nullptr);
        return F;
    }
    // Searches the style lines only. The two entries after them, for modifying and for a new
    // style, are not counted by StyleLineCount(), so they are never found. Returns -1 when no line
    // has the name.
    static int Line(TRichEditFrame* F, const QString& name) {
        for (int i = 0; i < F->StyleLineCount(); ++i)
            if (F->StyleCB->itemText(i) == name) return i;
        return -1;
    }
    // Setting the index from code does not emit the combo box's activated signal, so the click
    // handler is called directly. For the modify entry this call returns after the dialog has
    // closed.
    static void Choose(TRichEditFrame* F, int line) {
        F->StyleCB->setCurrentIndex(line);
        F->StyleCBItemClick();
    }
    // Goes from the position to its item, and from the item's style number, made valid first, to
    // the entry in the text style table. The reference points into the frame's own table, so read
    // it at once and do not keep it across an edit.
    static const TFontInfo& StyleAt(TRichEditFrame* F, int pos) {
        const TRVItemData d = TRVDocument::ItemAt(F->RichViewEdit->document(), pos);
        return F->RichViewEdit->Style().TextStyles[size_t(F->RichViewEdit->Style().ValidTextNo(d.StyleNo))];
    }
    // The same lookup for the paragraph holding the position; any position inside one paragraph
    // gives the same entry.
    static const TParaInfo& ParaAt(TRichEditFrame* F, int pos) {
        const TRVParaData p = TRVDocument::ParaOfBlock(F->RichViewEdit->document()->findBlock(pos));
        return F->RichViewEdit->Style().ParaStyles[size_t(F->RichViewEdit->Style().ValidParaNo(p.ParaNo))];
    }

    // Removed with its contents when the fixture is destroyed, which is after TearDown has
    // finished with the frames.
    QTemporaryDir Dir;
    QString SavedIni, SavedFont;
    int SavedSize = 0;
};

TEST_F(RichEditStylesDBTest, aFirstStartMakesTheDefaultAndEightStylesAndWritesTheSetAtTheNextStore) {
    TRichEditFrame* F = Shown(QStringLiteral("text"));
    const auto& set = F->RichViewEdit->Style().StyleTemplates;
    ASSERT_EQ(set.size(), 9u);
    EXPECT_EQ(set[0].Name, RichEditStyles::DefaultStyleName());
    ASSERT_EQ(F->StyleLineCount(), 9);
    EXPECT_EQ(F->StyleCB->itemText(0), QStringLiteral("Normal"));
    EXPECT_EQ(F->StyleCB->itemText(1), QStringLiteral("Heading 1"));
    EXPECT_EQ(F->StyleCB->itemText(7), QStringLiteral("Quoted"));
    EXPECT_EQ(F->StyleCB->itemText(9), QStringLiteral("Modify"));
    EXPECT_EQ(F->StyleCB->itemText(10), QStringLiteral("New"));
    // Made, not read: the set goes to "Styles4.dat" when the frame next stores.
    QFile::remove(File("Styles4.dat"));
    // Both marks are set by hand so that Store() has a changed style set and a changed page to
    // deal with; the flag must be down again afterwards.
    F->FStylesChanged = true;
    F->CurrentTab()->SetModified(true);
    F->Store();
    ASSERT_TRUE(QFile::exists(File("Styles4.dat")));
    EXPECT_FALSE(F->FStylesChanged);
    std::vector<TRVStyleTemplate> back;
    // A full round trip: what is read back from the file must equal the frame's own copy, template
    // by template.
    ASSERT_TRUE(RichEditStyles::ReadSet(Read("Styles4.dat"), back));
    EXPECT_TRUE(back == F->FStyleTemplates);
    // A second frame reads the same set from the file, unchanged.
    TRichEditFrame* G = Shown(QStringLiteral("more"));
    EXPECT_FALSE(G->FStylesChanged);
    EXPECT_TRUE(G->FStyleTemplates == back);
}

TEST_F(RichEditStylesDBTest, anOlderStyleFileImportsWithItsShortcutsAndIsNeverWritten) {
    // Builds one 828-byte record of the older format. Byte 0 is the length of the font name that
    // follows it, and numbers are little-endian. The style name starts at 316 in UTF-16 and is
    // ended by the zero fill.
    auto record = [](const QString& name, int size, quint16 shortcut, quint8 align) {
        QByteArray b(828, '\0');
        b[0] = 5;
        b.replace(1, 5, "Arial");
        qToLittleEndian<qint32>(size, b.data() + 256);
        b[304] = char(align);
        qToLittleEndian<qint32>(100, b.data() + 308);
        qToLittleEndian<quint16>(shortcut, b.data() + 314);
        for (int i = 0; i < name.size(); ++i)
            qToLittleEndian<quint16>(name[i].unicode(), b.data() + 316 + 2 * i);
        return b;
    };
    // Shortcuts are a key code with modifier bits: 0x4000 with 'D' must come back as Ctrl+D, and
    // 0x6000 with 'B' as Ctrl+Shift+B. The 300 bytes at the end are shorter than a record and must
    // not become a style.
    const QByteArray data = record(RichEditStyles::DefaultStyleName(), 10, 0x4000 | 'D', 0) +
                            record(RichEditStyles::SampleStyleName(), 12, 0, 0) +
                            record(QStringLiteral("Big"), 24, 0x6000 | 'B', rvaCenter) +
                            record(QStringLiteral("Right"), 9, 0x4000 | 'R', rvaRight) +
                            QByteArray(300, '\x7f');
    Write("Styles2.dat", data);
    TRichEditFrame* F = Shown(QStringLiteral("text"));
    const TRVStyle& St = F->RichViewEdit->Style();
    const TRVStyleTemplate* big = St.FindTemplateByName(QStringLiteral("Big"));
    const TRVStyleTemplate* right = St.FindTemplateByName(QStringLiteral("Right"));
    ASSERT_NE(big, nullptr);
    ASSERT_NE(right, nullptr);
    // The old file holds whole points and the template half points, so 24 becomes 48.
    EXPECT_EQ(big->TextStyle.SizeHalfPoints, 48);
    EXPECT_EQ(big->ParaStyle.Alignment, rvaCenter);
    EXPECT_EQ(big->ShortCut, QStringLiteral("Ctrl+Shift+B"));
    EXPECT_EQ(right->ShortCut, QStringLiteral("Ctrl+R"));
    // The file's default record is merged into the existing default style: it stays first and
    // takes over the Ctrl+D shortcut, with no second default added.
    EXPECT_EQ(St.StyleTemplates[0].Name, RichEditStyles::DefaultStyleName());
    EXPECT_EQ(St.StyleTemplates[0].ShortCut, QStringLiteral("Ctrl+D"));
    // The default, the eight defaults, the sample style and the two named styles.
    EXPECT_EQ(St.StyleTemplates.size(), 12u);
    // The record was written under SampleStyleName() but is looked up by the language text 435,
    // the name shown to the user.
    const TRVStyleTemplate* sample = St.FindTemplateByName(QStringLiteral("Sample"));
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->TextStyle.SizeHalfPoints, 24);
    EXPECT_GE(Line(F, QStringLiteral("Sample")), 0);
    EXPECT_GE(Line(F, QStringLiteral("Big")), 0);
    EXPECT_TRUE(F->FStylesShortCuts.isEmpty());
    F->CurrentTab()->SetModified(true);
    F->Store();
    // The old file must be unchanged byte for byte, the odd tail included; the imported set goes
    // to the new file instead.
    EXPECT_EQ(Read("Styles2.dat"), data);
    EXPECT_TRUE(QFile::exists(File("Styles4.dat")));
}

TEST_F(RichEditStylesDBTest, theNewestOlderFileWinsAndTheOldestCarriesNoShortcuts) {
    // The older formats differ in record size and in where the name and shortcut lie, so these are
    // parameters. A shortcutAt of -1 means the format has no shortcut field.
    auto record = [](int size, const QString& name, int nameAt, int shortcutAt, int recSize) {
        QByteArray b(recSize, '\0');
        qToLittleEndian<qint32>(size, b.data() + 256);
        if (shortcutAt >= 0) qToLittleEndian<quint16>(0x4000 | 'K', b.data() + shortcutAt);
        for (int i = 0; i < name.size(); ++i)
            qToLittleEndian<quint16>(name[i].unicode(), b.data() + nameAt + 2 * i);
        return b;
    };
    // The first record is the default style in every file.
    const QString def = RichEditStyles::DefaultStyleName();
    Write("Styles.dat", record(10, def, 314, -1, 828) + record(20, QStringLiteral("Oldest"), 314, -1, 828));
    {
        TRichEditFrame* F = Shown(QStringLiteral("text"));
        const TRVStyleTemplate* t = F->RichViewEdit->Style().FindTemplateByName(QStringLiteral("Oldest"));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->TextStyle.SizeHalfPoints, 40);
        EXPECT_TRUE(t->ShortCut.isEmpty());
    }
    // Removed so that the next frame has to import again and does not find a set already in the
    // current format. Styles.dat stays, so two older files now compete.
    QFile::remove(File("Styles4.dat"));
    Write("Styles3.dat",
          record(10, def, 330, 328, 844) + record(30, QStringLiteral("Newest"), 330, 328, 844));
    TRichEditFrame* G = Shown(QStringLiteral("text"));
    const TRVStyle& St = G->RichViewEdit->Style();
    // The files are not merged: once Styles3.dat is taken, nothing from Styles.dat may appear.
    EXPECT_EQ(St.FindTemplateByName(QStringLiteral("Oldest")), nullptr);
    const TRVStyleTemplate* t = St.FindTemplateByName(QStringLiteral("Newest"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->TextStyle.SizeHalfPoints, 60);
    EXPECT_EQ(t->ShortCut, QStringLiteral("Ctrl+K"));
}

TEST_F(RichEditStylesDBTest, drawingALongStyleLineWidensTheList) {
    TRichEditFrame* F = Shown(QStringLiteral("text"));
    TRVStyleTemplate wide;
    // A fresh id keeps the new template apart from those in the set. The template is put straight
    // into the frame's style, so StyleTemplatesChanged() must follow to give it a line in the box.
    wide.Id = RichEditStyles::NextTemplateId(F->RichViewEdit->Style().StyleTemplates);
    wide.Name = QString(60, u'W');
    F->RichViewEdit->Style().StyleTemplates.push_back(wide);
    F->StyleTemplatesChanged();
    const int line = Line(F, wide.Name);
    ASSERT_GE(line, 0);
    QImage img(800, 40, QImage::Format_ARGB32);
    QPainter p(&img);
    // The list is widened as a side effect of drawing, so the lines are painted into an image and
    // the view's minimum width is compared before and after.
    const int before = F->StyleCB->view()->minimumWidth();
    F->StyleCBDrawItem(p, QRect(0, 0, 800, F->StyleCBMeasureHeight()), line, true);
    // Then the short modify entry is drawn; it must not take back the width the long line needed.
    F->StyleCBDrawItem(p, QRect(0, 0, 800, F->StyleCBMeasureHeight()), F->StyleCB->count() - 2, false);
    p.end();
    const int w =
        QFontMetrics(F->StyleCBItemFont(line, F->StyleCBMeasureHeight())).horizontalAdvance(wide.Name);
    EXPECT_GE(F->StyleCB->view()->minimumWidth(), std::max(before, w + 30));
    // The maximum is held one pixel above the minimum, which practically fixes the list's width.
    EXPECT_EQ(F->StyleCB->view()->maximumWidth(), F->StyleCB->view()->minimumWidth() + 1);
}

TEST_F(RichEditStylesDBTest, aBadSetFileIsKeptBesideAndTheDefaultsAreUsed) {
    // Two ways to be bad: text that is not JSON at all, and well-formed JSON with a version the
    // reader does not accept.
    for (const QByteArray& bad :
         {QByteArray("{broken"),
          QByteArray("{\"format\":\"Vexa style set\",\"version\":7,\"templates\":[]}")}) {
        Write("Styles4.dat", bad);
        // Without this the second round could pass on the copy left by the first.
        QFile::remove(File("Styles4.dat.bad"));
        TRichEditFrame* F = Shown(QStringLiteral("text"));
        EXPECT_EQ(F->RichViewEdit->Style().StyleTemplates.size(), 9u);
        EXPECT_EQ(Read("Styles4.dat.bad"), bad);
        F->CurrentTab()->SetModified(true);
        // The store replaces the bad file with a readable set of the nine defaults, while the bad
        // content lives on in the copy.
        F->Store();
        std::vector<TRVStyleTemplate> back;
        EXPECT_TRUE(RichEditStyles::ReadSet(Read("Styles4.dat"), back));
        EXPECT_EQ(back.size(), 9u);
    }
}

TEST_F(RichEditStylesDBTest, deletingAStyleRemovesItsLineAndTemplateAndSelectsTheDefault) {
    TRichEditFrame* F = Shown(QStringLiteral("text"));
    const int strong = Line(F, QStringLiteral("Strong"));
    // Greater than 0 rules out both a missing line (-1) and the default style's line (0).
    ASSERT_GT(strong, 0);
    // The line's data is the template's id. It is taken now because the line is gone after the
    // delete, while the id can still be looked up.
    const int id = F->StyleCB->itemData(strong).toInt();
    Choose(F, strong);
    EXPECT_EQ(F->FOldStyle, strong);
    int offered = 0;
    // The handler must be set before the modify entry is chosen, since the dialog is modal and
    // Choose() does not return until it closes. *handled later proves that the dialog really came
    // up.
    auto handled = vexauitest::Once<TRVStyleDialog>([&offered](TRVStyleDialog* d) {
        offered = d->FIndex;
        d->RemoveBtn->click();
    });
    F->FStylesChanged = false;
    // The modify entry is second from the end: 11 entries, so index 9. It works on the style
    // remembered in FOldStyle, not on the entry just clicked.
    Choose(F, F->StyleCB->count() - 2);
    EXPECT_TRUE(*handled);
    EXPECT_EQ(offered, id);
    EXPECT_EQ(Line(F, QStringLiteral("Strong")), -1);
    EXPECT_EQ(F->RichViewEdit->Style().FindTemplate(id), nullptr);
    EXPECT_EQ(F->StyleCB->currentIndex(), 0);
    EXPECT_EQ(F->FOldStyle, 0);
    EXPECT_TRUE(F->FStylesChanged);
    EXPECT_EQ(F->FStyleTemplates.size(), 8u);
}

TEST_F(RichEditStylesDBTest, modifyingAStyleRenamesItsLineAndAppliesIt) {
    TRichEditFrame* F = Shown(QStringLiteral("text"));
    const int title = Line(F, QStringLiteral("Title"));
    ASSERT_GT(title, 0);
    Choose(F, title);
    // Renamed and made bold (the preview's style is what the font dialog sets).
    auto handled = vexauitest::Once<TRVStyleDialog>([](TRVStyleDialog* d) {
        d->StyleNameEd->setText(QStringLiteral("Big title"));
        d->RVS().TextStyles[1].Style = rvfsBold;
        d->OKBtn->click();
    });
    // A caret without a selection, so the changed style is applied to the whole paragraph and can
    // be read at position 1.
    F->RichViewEdit->SetSelection(2, 2);
    Choose(F, F->StyleCB->count() - 2);
    EXPECT_TRUE(*handled);
    EXPECT_EQ(F->StyleCB->itemText(title), QStringLiteral("Big title"));
    EXPECT_EQ(F->StyleCB->currentIndex(), title);
    EXPECT_EQ(F->FOldStyle, title);
    EXPECT_TRUE(StyleAt(F, 1).Bold());
    // 56 half points is 28 points, the size Title had before; making it bold in the dialog must
    // not lose it.
    EXPECT_EQ(StyleAt(F, 1).SizeHalfPoints, 56);
    EXPECT_TRUE(F->FStylesChanged);
}

TEST_F(RichEditStylesDBTest, editingTheDefaultStyleSetsTheNotesDefaultFont) {
    TRichEditFrame* F = Shown(QStringLiteral("text"));
    Choose(F, 0);
    auto handled = vexauitest::Once<TRVStyleDialog>([](TRVStyleDialog* d) {
        EXPECT_FALSE(d->StyleNameEd->isEnabled()) << "the base style keeps its name";
        d->RVS().TextStyles[1].FontName = QStringLiteral("Default Face");
        // 30 half points are stored as 15 in the settings, which count whole points.
        d->RVS().TextStyles[1].SizeHalfPoints = 30;
        d->OKBtn->click();
    });
    Choose(F, F->StyleCB->count() - 2);
    EXPECT_TRUE(*handled);
    EXPECT_EQ(Settings::NotesDefFont::Name.Get(), QStringLiteral("Default Face"));
    EXPECT_EQ(Settings::NotesDefFont::Size.Get(), 15);
    EXPECT_EQ(F->StyleCB->currentIndex(), 0);
    EXPECT_EQ(F->StyleCB->itemText(0), QStringLiteral("Normal"));
    // The new default also reaches text already on the page, not just the settings.
    EXPECT_EQ(StyleAt(F, 1).FontName, QStringLiteral("Default Face"));
}

TEST_F(RichEditStylesDBTest, modifyWithNoStyleChosenOpensTheDialogForANewStyle) {
    TRichEditFrame* F = Shown(QStringLiteral("text"));
    // -1 stands for no chosen style, so there is nothing for the modify entry to edit.
    F->FOldStyle = -1;
    bool asNew = false;
    // 99 lies outside the expected range of 0 and below, so the check fails if the handler never
    // read the list.
    int seed = 99;
    auto handled = vexauitest::Once<TRVStyleDialog>([&](TRVStyleDialog* d) {
        asNew = d->FNewStyle;
        // The seed is the base list's last entry.
        seed = d->BaseStyleCB->itemData(d->BaseStyleCB->count() - 1).toInt();
        d->StyleNameEd->setText(QStringLiteral("Fresh"));
        d->RVS().TextStyles[1].Style = rvfsBold;
        d->OKBtn->click();
    });
    Choose(F, F->StyleCB->count() - 2);
    EXPECT_TRUE(*handled);
    EXPECT_TRUE(asNew) << "not the editing of a style";
    EXPECT_LE(seed, 0); // the caret's text style, negated
    const int fresh = Line(F, QStringLiteral("Fresh"));
    ASSERT_EQ(fresh, F->StyleLineCount() - 1);
    EXPECT_EQ(F->StyleCB->currentIndex(), fresh);
    EXPECT_EQ(F->FOldStyle, fresh);
    EXPECT_TRUE(StyleAt(F, 1).Bold());
    // The styles submenu lists it, checked.
    F->StyleSMIPopup();
    ASSERT_EQ(F->StyleSMI->actions().size(), F->StyleLineCount());
    EXPECT_TRUE(F->StyleSMI->actions().last()->isChecked());
}

TEST_F(RichEditStylesDBTest, withoutASettingsFolderANewStyleSurvivesTheNextPage) {
    // With both the ini path and the settings folder empty there is no place to store the set, so
    // the new style has to survive the page change in memory.
    IniFileName.clear();
    const QString savedDir = SettingsDir;
    SettingsDir.clear();
    TNote* note = StoredNote(QStringLiteral("Two"), {QByteArray(), QByteArray()},
                             {QStringLiteral("a"), QStringLiteral("b")});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    TRVStyleTemplate t;
    t.Id = RichEditStyles::NextTemplateId(F->RichViewEdit->Style().StyleTemplates);
    t.Name = QStringLiteral("Kept");
    // The style is added to the page's style and to the frame's own copy, and the set is marked
    // changed, so the frame is left as if the style had been made by hand.
    F->RichViewEdit->Style().StyleTemplates.push_back(t);
    F->FStyleTemplates = F->RichViewEdit->Style().StyleTemplates;
    F->FStylesChanged = true;
    F->SetStripIndex(1);
    // TearDown does not restore SettingsDir, so it is put back here, before any check.
    SettingsDir = savedDir;
    EXPECT_NE(F->RichViewEdit->Style().FindTemplateByName(QStringLiteral("Kept")), nullptr);
    EXPECT_GE(Line(F, QStringLiteral("Kept")), 0);
}

TEST_F(RichEditStylesDBTest, aStylesShortcutAppliesItFromTheKeyboardWithoutOpeningAMenu) {
    TRVBody body;
    body.push_back(Block(Para({Text(QStringLiteral("alpha beta gamma"))})));
    TNote* note = StoredNote(QStringLiteral("Keys"), {Rtf(body)});
    // Key shortcuts need a window that is active and an editor with focus, so the frame sits in a
    // real main window here instead of coming from NewFrame().
    QMainWindow Window;
    auto* Central = new QWidget(&Window);
    auto* V = new QVBoxLayout(Central);
    auto* F = new TRichEditFrame(Central);
    V->addWidget(F, 1);
    Window.setCentralWidget(Central);
    Window.resize(900, 700);
    Window.show();
    Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    F->Load(note);
    const int quoted = Line(F, QStringLiteral("Quoted"));
    ASSERT_GT(quoted, 0);
    // The key the named style dialog gives the style.
    TRVStyle& St = F->RichViewEdit->Style();
    for (TRVStyleTemplate& T : St.StyleTemplates)
        if (T.Id == F->StyleCB->itemData(quoted).toInt()) T.ShortCut = QStringLiteral("Ctrl+Alt+J");
    F->FStyleTemplates = St.StyleTemplates;
    // Gives the shortcut to the menu's actions. StyleSMIPopup() is not called in this test, so the
    // key has to work before the submenu was ever opened.
    F->UpdateStylesMenu();
    F->RichViewEdit->setFocus();
    QTRY_VERIFY(F->RichViewEdit->hasFocus());
    F->RichViewEdit->SetSelection(0, 5);
    QTest::keyClick(F->RichViewEdit, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(StyleAt(F, 2).Italic());
    EXPECT_EQ(F->StyleCB->currentIndex(), quoted);
    // The frame was not made by NewFrame(), so the test finishes it itself while the window is
    // still there.
    F->Done();
}

TEST_F(RichEditStylesDBTest, aCaretTakesTheWholeParagraphATwoWordSelectionOnlyTheText) {
    TRichEditFrame* F = Shown(QStringLiteral("alpha beta gamma"));
    const int quoted = Line(F, QStringLiteral("Quoted"));
    ASSERT_GT(quoted, 0);
    // Two words inside the paragraph: the text only.
    F->RichViewEdit->SetSelection(0, 10);
    Choose(F, quoted);
    EXPECT_TRUE(StyleAt(F, 2).Italic());
    EXPECT_FALSE(StyleAt(F, 13).Italic());
    // Italic reached "alpha beta" but not "gamma", and the centring that belongs to the quoted
    // style was left out because part of a paragraph was selected.
    EXPECT_EQ(ParaAt(F, 2).Alignment, rvaLeft);
    int a = 0, c = 0;
    F->RichViewEdit->GetSelection(a, c);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(c, 10);
    // One undo step takes it back.
    F->RichViewEdit->undo();
    EXPECT_FALSE(StyleAt(F, 2).Italic());
    // A caret: the whole paragraph, text and paragraph.
    F->RichViewEdit->SetSelection(13, 13);
    Choose(F, quoted);
    EXPECT_TRUE(StyleAt(F, 2).Italic());
    EXPECT_TRUE(StyleAt(F, 13).Italic());
    EXPECT_EQ(ParaAt(F, 2).Alignment, rvaCenter);
    EXPECT_EQ(ParaAt(F, 2).LeftIndent, 40);
    // Applying to the whole paragraph must not leave it selected; the caret stays at 13.
    F->RichViewEdit->GetSelection(a, c);
    EXPECT_EQ(c, 13);
}

TEST_F(RichEditStylesDBTest, aStyleWithAVeryLargeFontIsDrawnShrunkToTheLine) {
    TRichEditFrame* F = Shown(QStringLiteral("text"));
    TRVStyleTemplate huge;
    huge.Id = RichEditStyles::NextTemplateId(F->RichViewEdit->Style().StyleTemplates);
    huge.Name = QStringLiteral("Huge");
    huge.TextStyle.SizeHalfPoints = 400;
    // Marks the size as the one text property this template sets.
    huge.ValidTextProperties = RichEditStyles::TextSize;
    F->RichViewEdit->Style().StyleTemplates.push_back(huge);
    F->StyleTemplatesChanged();
    const int line = Line(F, QStringLiteral("Huge"));
    ASSERT_GE(line, 0);
    const int h = F->StyleCBMeasureHeight();
    EXPECT_GT(h, 0);
    const QFont font = F->StyleCBItemFont(line, h);
    EXPECT_LT(font.pointSize(), 200);
    // The font shrinks until it fits the line height less 4 pixels, or stops at 1 point if even
    // that is too tall.
    EXPECT_TRUE(QFontMetrics(font).height() <= h - 4 || font.pointSize() == 1);
}

TEST_F(RichEditStylesDBTest, aPageWithTemplatesOfItsOwnBringsThemToTheBox) {
    // The font and size differ from those in the page's own default template, so the checks can
    // tell which of the two won.
    Settings::NotesDefFont::Name.Set(QStringLiteral("Note Font"));
    Settings::NotesDefFont::Size.Set(13);
    TRVContent c;
    TRVStyleTemplate def;
    def.Id = 4;
    def.Name = RichEditStyles::DefaultStyleName();
    def.TextStyle.FontName = QStringLiteral("Elsewhere");
    TRVStyleTemplate own;
    own.Id = 5;
    own.Name = QStringLiteral("Own style");
    own.Kind = 2;
    c.Style.StyleTemplates = {def, own};
    c.Body.push_back(Block(Para({Text(QStringLiteral("page"))})));
    TNote* note = StoredNote(QStringLiteral("Own"), {RVSaveNative(c)});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    // The page's two templates replace the nine of the frame's set; they are not added to them.
    ASSERT_EQ(F->StyleLineCount(), 2);
    EXPECT_EQ(F->StyleCB->itemText(0), QStringLiteral("Normal"));
    EXPECT_EQ(F->StyleCB->itemText(1), QStringLiteral("Own style"));
    EXPECT_EQ(F->StyleCB->itemData(1).toInt(), 5);
    const TRVStyle& St = F->RichViewEdit->Style();
    ASSERT_EQ(St.StyleTemplates.size(), 2u);
    // The default template takes the notes' font from the settings, not the page's "Elsewhere",
    // and 13 points become 26 half points.
    EXPECT_EQ(St.StyleTemplates[0].TextStyle.FontName, QStringLiteral("Note Font"));
    EXPECT_EQ(St.StyleTemplates[0].TextStyle.SizeHalfPoints, 26);
    EXPECT_EQ(St.StyleTemplates[0].ValidTextProperties, RichEditStyles::DefaultTextProperties);
    // The other template keeps its id and name, but its kind is reset from 2 to 0 and its valid
    // properties become the program's usual sets.
    EXPECT_EQ(St.StyleTemplates[1].Kind, 0);
    EXPECT_EQ(St.StyleTemplates[1].ValidTextProperties, RichEditStyles::ProgramTextProperties);
    EXPECT_EQ(St.StyleTemplates[1].ValidParaProperties, RichEditStyles::ProgramParaProperties);
    EXPECT_TRUE(F->FStyleTemplates == St.StyleTemplates);
}

} // namespace
