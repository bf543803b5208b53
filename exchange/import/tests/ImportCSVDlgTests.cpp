// The CSV import dialog offscreen on the program database with the shipped
// English texts: header detection, re-parsing, the field mapping, the date
// formats and their checks, the contact templates, the duplicate question,
// and whole imports through the entry operations with the questions
// answered by hooks.
#include "core/items/Contact.h"
#include "core/items/ContactGroup.h"
#include "core/items/PassEntry.h"
#include "core/items/ToDo.h"
#include "core/items/ContactField.h"
#include "core/items/Template.h"
#include "core/items/tests/TaskTestFixture.h"
#include "core/settings/Languages.h"
#include "core/utils/DateUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "exchange/import/CSVImport.h"
#include "exchange/import/ImportCSVDlg.h"
#include "testing/TestSupport.h"
#include "testing/ZoneScope.h"
#include "ui/foundation/forms/TemplatePanelFr.h"
#include "ui/foundation/forms/TemplatesDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "exchange/import/tests/DuplicateChoiceAnswerer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeView>

namespace {

// The text comes from whichever language is loaded at the moment of the call, so T gives the
// English field names only after SetUp has chosen the language. The case tables are therefore
// built inside the test bodies, not as statics.
QString T(int ID) {
    return GetLangStr(ID);
}

// The fixture owns one dialog at a time in Dialog. The base supplies the database and the
// calendar; this class adds the English texts, a hook for the template name and helpers that drive
// the dialog through its own widgets.
class ImportCSVDlgTest : public vexatest::TaskDBTest {
protected:
    void SetUp() override {
        TaskDBTest::SetUp();
        // The shipped texts: the field names a header row is matched with.
        ClearLanguages();
        // An unset variable leaves the source path empty, so the language file is looked for from
        // the root directory. The assertions that follow then end SetUp, and googletest skips the
        // test body but still runs TearDown.
        const QString source = QString::fromLocal8Bit(qgetenv("VEXA_SOURCE_DIR"));
        const int index = AddLanguageFile(source + QStringLiteral("/core/resources/Languages/English.lng"));
        ASSERT_GE(index, 0);
        ASSERT_TRUE(SetLanguage(index));
        // The settings are copied, changed in one place and written back, so everything except the
        // decimal separator stays as the base fixture left it.
        TFormatSettings fs = *FormatSettings();
        fs.DecimalSeparator = u'.';
        SetFormatSettings(fs);
        // The hook stands in for the window that asks for a template name. It reads TemplateName
        // when called, so a test may set the name after opening the dialog; an empty name answers
        // as a refusal. It captures this and so must not outlive the fixture.
        SetTemplateNameInput([this](QWidget*, const QString&, const QString&, QString& Name, const QStringList&,
                                    QList<bool>&) {
            if (TemplateName.isEmpty()) return false;
            Name = TemplateName;
            return true;
        });
    }
    // The order matters: the hook that points into the fixture goes first, then the dialog, which
    // holds a raw pointer to the database, and only then does the base clean up.
    void TearDown() override {
        SetTemplateNameInput({});
        Dialog.reset();
        ClearLanguages();
        TaskDBTest::TearDown();
    }

    // Each call overwrites the same file, so only the text written last can be imported. The QFile
    // closes as it leaves scope, which flushes the text before the caller uses the path.
    QString WriteFile(const QString& Text) {
        const QString path = Files.File(QStringLiteral("import.csv"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(Text.toUtf8());
        return path;
    }

    // The dialog shown as the entry operations show it, over Text's lines.
    TImportCSVDialog& Open(TCSVImportKind Kind, const QString& Text) {
        // The assignment destroys the window of the previous Open, so a reference kept from that
        // call dangles from here on. Tests that open a second dialog must not touch the first
        // again.
        Dialog = std::make_unique<TImportCSVDialog>();
        Dialog->FDB = DB.get();
        Dialog->FLines = SplitCSVLines(Text);
        // Contacts are the case in which none of the three flags is set.
        Dialog->FPassImport = Kind == TCSVImportKind::Passwords;
        Dialog->FTasksImport = Kind == TCSVImportKind::Events;
        Dialog->FToDosImport = Kind == TCSVImportKind::ToDos;
        Dialog->FidCalendar = Kind == TCSVImportKind::Events ? Calendar : 0;
        // The lines and flags must be in place before this call: nothing else starts the parse,
        // and callers read the captions and rows as soon as Open returns. Processing the events
        // lets work queued by showing the window finish first.
        Dialog->show();
        QApplication::processEvents();
        return *Dialog;
    }

    // Maps the column to Name as a user does: the header clicked, the
    // radio button, the field chosen or typed.
    static void MapColumn(TImportCSVDialog& D, int Column, const QString& Name) {
        // The column must be focused first, because the radio buttons and the combo act on the
        // focused column. Emitting the header's signal directly avoids working out a mouse
        // position.
        D.FieldsVT->header()->sectionClicked(Column);
        // An empty name means the column is not imported; the combo is then left alone.
        if (Name.isEmpty()) {
            D.NoImportRB->click();
            return;
        }
        D.ImportToRB->click();
        // An editable combo takes any typed name, while a fixed list needs an index. There a name
        // that is not offered gives -1 from findText, which leaves nothing selected.
        if (D.FieldNameCB->isEditable())
            D.FieldNameCB->setEditText(Name);
        else
            D.FieldNameCB->setCurrentIndex(D.FieldNameCB->findText(Name));
    }

    // Reads the captions back from the model's horizontal header, one entry for each column, so an
    // unmapped column shows up as an empty string and positions still match the file.
    static QStringList Captions(const TImportCSVDialog& D) {
        QStringList captions;
        for (int i = 0; i < D.FieldsVT->model()->columnCount(); ++i)
            captions << D.FieldsVT->model()->headerData(i, Qt::Horizontal).toString();
        return captions;
    }

    // Collects the first field of each row in the order the query returns them, so a caller that
    // compares several values needs an order by. The statement is not deleted here, only closed.
    QStringList Column(const QString& SQL) {
        QStringList values;
        TSQL& q = *DB->PrepareReadSQL(SQL);
        q.ExecQuery();
        while (!q.Eof()) {
            values << q.Fields(0).AsUTF8String();
            q.Next();
        }
        q.Close();
        return values;
    }

    // The live contacts as "first last", sorted.
    QStringList ContactNames() {
        // A new list is loaded on each call, so the result reflects what was stored and not
        // objects still held by a test. Sorting makes the comparison independent of the load
        // order.
        TContactList list(*DB);
        list.LoadAll();
        QStringList names;
        for (qsizetype i = 0; i < list.Count(); ++i)
            names << list.Get(i)->GetFieldByID(1) + u' ' + list.Get(i)->GetFieldByID(2);
        names.sort();
        return names;
    }

    // Looks the name up in the database's own field list, because contact headers are matched with
    // those names. The name is returned by value since the list ends with the call; an unknown ID
    // gives an empty string.
    QString ContactFieldName(qint32 ID) {
        TContactFieldList fields(*DB, false);
        const TContactField* field = fields.FindField(ID);
        return field ? field->GetName() : QString();
    }

    // Held for the whole life of the fixture, so the event times compared at the end of an import
    // do not depend on the zone of the machine running the tests.
    vexatest::TZoneScope Zone{"UTC"};
    std::unique_ptr<TImportCSVDialog> Dialog;
    vexatest::TempFolder Files;
    QString TemplateName;
};

// ---- header row, re-parse, mapping -------------------------------------------------

TEST_F(ImportCSVDlgTest, aHeaderRowOfFieldNamesChecksAndLocksTheBoxAndMapsThoseColumns) {
    const struct {
        const char* Name;
        TCSVImportKind Kind;
        QString Text;
        // Locked stands for two things at once: the box is checked and the user cannot change it.
        // False means unchecked and still free to click.
        bool Locked;
        QStringList Captions;
        int Rows;
    } cases[] = {
        {"events, names as offered", TCSVImportKind::Events,
         T(1902) + u';' + T(8553) + u';' + T(1938) + QStringLiteral("\r\nLunch;13.05.2024;Cafe\r\nTalk;14.05.2024;Hall\r\n"),
         true, {T(1902), T(8553), T(1938)}, 2},
        // The import compares exactly: a match in other letters takes the
        // offered spelling; an event column of no offered name is cleared.
        {"events, other letter case and an unknown name", TCSVImportKind::Events,
         T(1902).toUpper() + QStringLiteral(";Colour\r\nLunch;red\r\n"), true, {T(1902), QString()}, 1},
        {"to-dos keep names that become custom fields", TCSVImportKind::ToDos,
         T(1902) + QStringLiteral(";Colour\r\nReport;red\r\n"), true, {T(1902), QStringLiteral("Colour")}, 1},
        {"no field name in the first line", TCSVImportKind::Events, QStringLiteral("Lunch;Cafe\r\nTalk;Hall\r\n"),
         false, {QString(), QString()}, 2},
        // Contacts look for no header: the box is the user's.
        {"contacts", TCSVImportKind::Contacts, T(226) + QStringLiteral(";x\r\nhello;y\r\n"), false,
         {QString(), QString()}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TImportCSVDialog& d = Open(c.Kind, c.Text);
        EXPECT_EQ(d.DelimiterEd->text(), QStringLiteral(";"));
        EXPECT_EQ(d.CaptionsCB->isChecked(), c.Locked);
        EXPECT_EQ(d.CaptionsCB->isEnabled(), !c.Locked);
        EXPECT_EQ(Captions(d), c.Captions);
        EXPECT_EQ(d.FieldsVT->model()->rowCount(), c.Rows);
        // Joining the captions tests whether at least one is set. A mapped column beside an empty
        // one joins to a non-empty text, so OK is on; two empty captions join to nothing and OK is
        // off.
        EXPECT_EQ(d.OKBtn->isEnabled(), !QStringList(c.Captions).join(QString()).isEmpty());
        // The first column has the focus and the combo shows its caption.
        EXPECT_EQ(d.FocusedColumn(), 0);
        EXPECT_EQ(d.FieldNameCB->currentText(), c.Captions.first());
        EXPECT_EQ(d.ImportToRB->isChecked(), !c.Captions.first().isEmpty());
    }
}

TEST_F(ImportCSVDlgTest, aContactOrPasswordFileWithTheProgramsOwnHeaderIsReadWithIt) {
    for (TCSVImportKind kind : {TCSVImportKind::Contacts, TCSVImportKind::Passwords}) {
        // The offered names are taken from a dialog opened on no text. The list is a copy, so it
        // survives the next Open, which destroys that dialog.
        const QStringList names = Open(kind, QString()).FieldNames();
        ASSERT_GE(names.size(), 3);
        SCOPED_TRACE(names.first().toStdString());
        const QString header = names[0] + u';' + names[1] + u';' + names[2];
        const struct {
            const char* Name;
            QString Text;
            // Unlike events and to-dos, these kinds only get the box ticked, never locked. A
            // single field name among values is not enough to count as a header.
            bool Checked;
            int Rows;
        } cases[] = {
            {"the export's own header", header + QStringLiteral("\r\nAnn;Smith;x\r\nBob;Jones;y\r\n"), true, 2},
            {"the header in other letters", header.toUpper() + QStringLiteral("\r\nAnn;Smith;x\r\n"), true, 1},
            {"one name among values", names[0] + QStringLiteral(";Smith;x\r\nBob;Jones;y\r\n"), false, 2},
            {"data only", QStringLiteral("Ann;Smith;x\r\nBob;Jones;y\r\n"), false, 2},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            TImportCSVDialog& d = Open(kind, c.Text);
            EXPECT_EQ(d.CaptionsCB->isChecked(), c.Checked);
            EXPECT_TRUE(d.CaptionsCB->isEnabled());
            EXPECT_EQ(d.FieldsVT->model()->rowCount(), c.Rows);
            // Without a header no column has a caption yet, so in these cases OK follows the box
            // exactly.
            EXPECT_EQ(d.OKBtn->isEnabled(), c.Checked);
            if (c.Checked) {
                EXPECT_EQ(Captions(d), (QStringList{names[0], names[1], names[2]}));
                // Unticked by the user, it stays unticked through the parse.
                d.CaptionsCB->click();
                EXPECT_FALSE(d.CaptionsCB->isChecked());
                // With the box unticked the header line is read as data again, which gives one row
                // more than before: 2 become 3 in the first case.
                EXPECT_EQ(d.FieldsVT->model()->rowCount(), c.Rows + 1);
            }
        }
    }
}

TEST_F(ImportCSVDlgTest, aNewDelimiterParsesAgainAndOnlyTheHeaderRowsCaptionsRemain) {
    // Events: the header names two columns, the third is mapped by hand.
    TImportCSVDialog& d = Open(TCSVImportKind::Events, T(1902) + u';' + T(1938) +
                                                           QStringLiteral(";x\r\nLunch;Cafe;note\r\nTalk;Hall;more\r\n"));
    MapColumn(d, 2, T(226));
    EXPECT_EQ(Captions(d), (QStringList{T(1902), T(1938), T(226)}));
    // The text holds no comma, so each line becomes a single field. The whole first line is no
    // field name, which leaves that one column without a caption and turns OK off.
    d.DelimiterEd->setText(QStringLiteral(","));
    EXPECT_EQ(d.FieldsVT->model()->columnCount(), 1);
    EXPECT_EQ(Captions(d), (QStringList{QString()}));
    EXPECT_FALSE(d.OKBtn->isEnabled());
    // Going back does not restore the old state: the captions are derived from the header row
    // again, so the first two return and the third, mapped by hand, is lost.
    d.DelimiterEd->setText(QStringLiteral(";"));
    EXPECT_EQ(Captions(d), (QStringList{T(1902), T(1938), QString()}));

    // Contacts: a typed name goes with the next parse too.
    TImportCSVDialog& c = Open(TCSVImportKind::Contacts, QStringLiteral("Ann;Smith\r\nBob;Jones\r\n"));
    // This name is not one of the offered ones; it works because the combo for contacts accepts
    // typed text.
    MapColumn(c, 1, QStringLiteral("Surname here"));
    EXPECT_EQ(Captions(c), (QStringList{QString(), QStringLiteral("Surname here")}));
    EXPECT_TRUE(c.OKBtn->isEnabled());
    // Ticking the box parses again and takes the first line as captions. The typed name is
    // replaced by Smith, and of the two lines one remains as data.
    c.CaptionsCB->click();
    EXPECT_EQ(Captions(c), (QStringList{QStringLiteral("Ann"), QStringLiteral("Smith")}));
    EXPECT_EQ(c.FieldsVT->model()->rowCount(), 1);
}

TEST_F(ImportCSVDlgTest, noImportClearsTheCaptionAndWithoutCaptionsOKIsOff) {
    TImportCSVDialog& d = Open(TCSVImportKind::Contacts, QStringLiteral("Ann;Smith;x\r\nBob;Jones;y\r\n"));
    EXPECT_FALSE(d.OKBtn->isEnabled());
    EXPECT_TRUE(d.NoImportRB->isChecked());
    MapColumn(d, 0, d.FieldNames().first());
    EXPECT_TRUE(d.OKBtn->isEnabled());
    EXPECT_TRUE(d.ImportToRB->isChecked());
    MapColumn(d, 2, T(226));
    // OK depends on the captions as a whole: clearing column 0 leaves it on because column 2 is
    // still mapped. Only when that one is cleared as well does it go off.
    MapColumn(d, 0, QString());
    EXPECT_EQ(Captions(d), (QStringList{QString(), QString(), T(226)}));
    EXPECT_TRUE(d.OKBtn->isEnabled());
    // Focus on a column shows its caption again.
    d.FieldsVT->header()->sectionClicked(2);
    EXPECT_EQ(d.FieldNameCB->currentText(), T(226));
    MapColumn(d, 2, QString());
    EXPECT_TRUE(d.FieldNameCB->currentText().isEmpty());
    EXPECT_FALSE(d.OKBtn->isEnabled());
    // The arrow keys move the focused column, and the combo follows.
    MapColumn(d, 1, T(226));
    d.FieldsVT->setCurrentIndex(d.FieldsVT->model()->index(0, 0));
    EXPECT_EQ(d.FocusedColumn(), 0);
    // The key event is sent straight to the view, so the test does not depend on the offscreen
    // window being active or holding the keyboard focus.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(d.FieldsVT, &right);
    EXPECT_EQ(d.FocusedColumn(), 1);
    EXPECT_EQ(d.FieldNameCB->currentText(), T(226));

    // A file with nothing in it: no column, OK stays off.
    TImportCSVDialog& empty = Open(TCSVImportKind::Contacts, QString());
    EXPECT_EQ(empty.FieldsVT->model()->columnCount(), 0);
    EXPECT_FALSE(empty.OKBtn->isEnabled());
}

TEST_F(ImportCSVDlgTest, eventFieldsArePickedFromTheListAndTheFormatGroupFollowsTheField) {
    // The slashes of the dates outnumber the semicolons: the delimiter is set.
    TImportCSVDialog& d = Open(TCSVImportKind::Events, QStringLiteral("Lunch;13/05/2024\r\nTalk;14/05/2024\r\n"));
    // Each line has one semicolon and two slashes, so the guess sees two against four.
    EXPECT_EQ(d.DelimiterEd->text(), QStringLiteral("/"));
    d.DelimiterEd->setText(QStringLiteral(";"));
    EXPECT_FALSE(d.FieldNameCB->isEditable());
    EXPECT_TRUE(d.DateTimeFormatGB->isVisible());
    EXPECT_TRUE(d.CalendarsCB->isVisible());
    // Open passed the calendar in before the window was shown, and the selection starts on it.
    EXPECT_EQ(d.SelectedTarget(), Calendar);
    EXPECT_FALSE(d.TemplatePanelFrame1->isVisible());
    MapColumn(d, 0, T(1902));
    EXPECT_FALSE(d.DateTimeFormatGB->isEnabled());
    // The first format that reads every value is shown and kept.
    MapColumn(d, 1, T(8553));
    EXPECT_TRUE(d.DateTimeFormatGB->isEnabled());
    EXPECT_EQ(d.DateTimeFormatCB->count(), 6);
    // In 13/05/2024 the first number cannot be a month, so M/d/yyyy fails on the column and
    // d/M/yyyy is the one that fits both values.
    EXPECT_EQ(d.DateTimeFormatCB->currentText(), QStringLiteral("d/M/yyyy"));
    // The format is remembered under the field's name, not under the column number.
    EXPECT_EQ(d.FDateTimeFormatsForFields.Values(T(8553)), QStringLiteral("d/M/yyyy"));

    TImportCSVDialog& contacts = Open(TCSVImportKind::Contacts, QStringLiteral("a;b\r\n"));
    EXPECT_TRUE(contacts.FieldNameCB->isEditable());
    EXPECT_FALSE(contacts.DateTimeFormatGB->isVisible());
    EXPECT_FALSE(contacts.CalendarsCB->isVisible());
    EXPECT_TRUE(contacts.TemplatePanelFrame1->isVisible());
}

// ---- the checks on OK -------------------------------------------------------------

TEST_F(ImportCSVDlgTest, aDateColumnWithoutAFormatOrWithUnreadableValuesKeepsTheWindowOpen) {
    // Each case maps a start-date column that cannot be read completely and expects exactly one
    // message. The answer given is always the one that does not go on with the import.
    const struct {
        const char* Name;
        TCSVImportKind Kind;
        QString Values;       // the start-date column
        QString ChosenFormat; // chosen by hand, empty: the guessed one
        int Answer;           // the answer to the question
        int Text;             // the text asked
    } cases[] = {
        {"no format reads the column", TCSVImportKind::Events, QStringLiteral("someday\r\nLunch;never"), QString(),
         IDOK, 936},
        {"events: a value the chosen format cannot read, No", TCSVImportKind::Events,
         QStringLiteral("13.05.2024"), QStringLiteral("M/d/yyyy"), IDNO, 937},
        {"to-dos: the same question in its own words", TCSVImportKind::ToDos, QStringLiteral("13.05.2024"),
         QStringLiteral("M/d/yyyy"), IDNO, 938},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Values is placed after the first semicolon and may bring a second line with it: the
        // first case becomes the rows Lunch;someday and Lunch;never, so both dates are unreadable.
        TImportCSVDialog& d = Open(c.Kind, QStringLiteral("Lunch;") + c.Values + QStringLiteral("\r\n"));
        // Set by hand so that the split into two columns does not rest on the guessed delimiter.
        d.DelimiterEd->setText(QStringLiteral(";"));
        MapColumn(d, 0, T(1902));
        MapColumn(d, 1, T(8553));
        if (!c.ChosenFormat.isEmpty()) {
            d.DateTimeFormatCB->setCurrentIndex(d.DateTimeFormatCB->findText(c.ChosenFormat));
            // Setting the index from code does not emit activated, which Qt sends only for a
            // choice by the user. Without this line the chosen format would not be stored for the
            // field.
            d.DateTimeFormatCB->activated(d.DateTimeFormatCB->currentIndex());
            EXPECT_EQ(d.FDateTimeFormatsForFields.Values(T(8553)), c.ChosenFormat);
        } else {
            // None of the offered formats reads the words in the column, so nothing is selected
            // and OK has no format to work with.
            EXPECT_EQ(d.DateTimeFormatCB->currentIndex(), -1);
        }
        // The answerer must exist before OK is clicked, because the question comes up inside that
        // click.
        TPromptAnswerer answers;
        answers.AnswerButton(c.Answer);
        d.OKBtn->click();
        ASSERT_EQ(answers.Calls().size(), 1);
        QString expected = T(c.Text);
        expected.replace(QStringLiteral("%s"), T(8553));
        EXPECT_EQ(answers.Calls()[0].Text, expected);
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(d.FBatch);
    }
}

TEST_F(ImportCSVDlgTest, columnsWithoutAFieldAreAskedAboutAndCancelKeepsTheWindow) {
    TImportCSVDialog& d = Open(TCSVImportKind::Contacts, QStringLiteral("Ann;x;y\r\n"));
    MapColumn(d, 0, T(226));
    TPromptAnswerer answers;
    answers.AnswerButton(IDCANCEL);
    d.OKBtn->click();
    ASSERT_EQ(answers.Calls().size(), 1);
    // Three columns with one mapped leave two without a field, and that number is put into the
    // text.
    EXPECT_EQ(answers.Calls()[0].Text, QString(T(1604)).replace(QStringLiteral("%d"), QStringLiteral("2")));
    EXPECT_EQ(answers.Calls()[0].Caption, T(82));
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(d.FBatch);
}

// ---- contact templates ------------------------------------------------------------

TEST_F(ImportCSVDlgTest, aSavedContactTemplateKeepsTheSettingsAndBringsThemBack) {
    const QString first = ContactFieldName(1), last = ContactFieldName(2);
    ASSERT_FALSE(first.isEmpty());
    const QString text = first + u'\t' + QStringLiteral("Shoe size\tx\t") + T(226) + QStringLiteral("\r\nAnn\t38\t-\thi\r\n");
    {
        TImportCSVDialog& d = Open(TCSVImportKind::Contacts, text);
        EXPECT_EQ(d.DelimiterEd->text(), QStringLiteral("\t"));
        d.CaptionsCB->click();
        // The column was captioned x by the header row. Clearing it gives the template one column
        // that is explicitly left out, beside two known fields and one new name.
        MapColumn(d, 2, QString());
        EXPECT_EQ(Captions(d), (QStringList{first, QStringLiteral("Shoe size"), QString(), T(226)}));
        TemplateName = QStringLiteral("From the old book");
        d.TemplatePanelFrame1->SaveBtn->click();
        EXPECT_EQ(d.TemplatePanelFrame1->TemplatesCB->currentText(), TemplateName);
    }
    // The field list is read only after the save, since saving the template is what creates the
    // field for Shoe size.
    TContactFieldList fields(*DB, false);
    const qsizetype shoe = fields.IndexOfFieldByName(QStringLiteral("Shoe size"));
    ASSERT_GE(shoe, 0) << "a caption without a field makes one";
    TTemplateList templates(*DB);
    templates.Load(ttContactsCSVImport);
    ASSERT_EQ(templates.Count(), 1);
    // The template holds the two settings first, then one line for each column as number=field ID.
    // Column 0 is field 1, column 1 the field just created, and column 2 carries the marker for no
    // import instead of an ID.
    EXPECT_EQ(templates[0]->Text(),
              (QStringList{QStringLiteral("FirstRowIsHeader=-1"), QStringLiteral("Delimiter=\t"),
                           QStringLiteral("0=1"), QStringLiteral("1=") + QString::number(fields.Get(shoe)->idField()),
                           QStringLiteral("2=!_no_import_!"), QStringLiteral("3=99")}));

    // A file of other captions and a comma: the template sets the box, the
    // delimiter and each column it names.
    templates[0]->SetText(templates[0]->Text().mid(0, 3) + QStringList{QStringLiteral("1=2")});
    // The changed template must be stored before the next dialog opens, as that dialog loads its
    // templates from the database. It now maps columns 0 and 1 and says nothing of column 2.
    templates[0]->Store(false);
    const QString other = QStringLiteral("a\tb\tc\r\nAnn\tSmith\tz\r\n");
    TImportCSVDialog& d = Open(TCSVImportKind::Contacts, other);
    EXPECT_FALSE(d.CaptionsCB->isChecked());
    auto& combo = *d.TemplatePanelFrame1->TemplatesCB;
    combo.setCurrentIndex(combo.findText(QStringLiteral("From the old book")));
    EXPECT_TRUE(d.CaptionsCB->isChecked());
    EXPECT_FALSE(d.CaptionsCB->isEnabled());
    // The template overrides a and b with fields 1 and 2. Column 2 is not named in it and so keeps
    // the caption c from the header row.
    EXPECT_EQ(Captions(d), (QStringList{first, last, QStringLiteral("c")}));
    EXPECT_EQ(d.FieldsVT->model()->rowCount(), 1);
    // No template: the box is the user's again and ";" the delimiter.
    combo.setCurrentIndex(0);
    EXPECT_FALSE(d.CaptionsCB->isChecked());
    EXPECT_TRUE(d.CaptionsCB->isEnabled());
    EXPECT_EQ(d.DelimiterEd->text(), QStringLiteral(";"));

    // The default template is applied as the window opens.
    templates[0]->SetDefault(true);
    templates[0]->Store(false);
    TImportCSVDialog& again = Open(TCSVImportKind::Contacts, other);
    EXPECT_EQ(again.TemplatePanelFrame1->TemplatesCB->currentText(), QStringLiteral("From the old book"));
    EXPECT_EQ(Captions(again), (QStringList{first, last, QStringLiteral("c")}));
}

// ---- whole imports through the entry operations -----------------------------------

TEST_F(ImportCSVDlgTest, eachKindIsImportedThroughItsEntryOperationAndReported) {
    // Only the ID leaves the lambda, because the list that holds the new group goes out of scope
    // with it. It is read after Store, when the group is in the database.
    const qint64 group = [&] {
        TContactList groups(*DB, true);
        TContact* g = groups.AddNew();
        g->SetFieldByID(80, QStringLiteral("Club"));
        groups.Store(false);
        return g->idItem();
    }();
    const qint32 list = TToDoList(*DB).GetDefaultidList();
    const struct {
        const char* Name;
        TCSVImportKind Kind;
        QString Text;
        bool CheckHeader;
        int Count;
        // Selects the wording in CountToText, so the expected report names the right sort of
        // entry: 0 for contacts, 10 for passwords, 3 for events and 4 for to-dos.
        int CountKind;
        QString Query;
        QStringList Stored;
    } cases[] = {
        {"contacts, with a group column and the target group", TCSVImportKind::Contacts,
         ContactFieldName(1) + u';' + ContactFieldName(2) + u';' + T(220) +
             QStringLiteral("\r\nAnn;One;Friends\r\nBob;Two;Friends, Work\r\n"),
         // A header of the program's own names is taken without a click.
         false, 2, 0, QString(), {}},
        {"password entries", TCSVImportKind::Passwords, T(226) + QStringLiteral(";x\r\nfor the printer;1\r\n"),
         true, 1, 10, QString(), {}},
        {"events, the header mapping the columns at once", TCSVImportKind::Events,
         T(1902) + u';' + T(8553) + u';' + T(1918) +
             QStringLiteral("\r\nLunch;5/13/2024;12:30 PM\r\nTalk;5/14/2024;9:00 AM\r\n"),
         false, 2, 3, QStringLiteral("select Title from TaskEditView order by Title"),
         {QStringLiteral("Lunch"), QStringLiteral("Talk")}},
        {"to-dos", TCSVImportKind::ToDos,
         T(1902) + u';' + T(934) + QStringLiteral("\r\nReport;5/20/2024\r\nCall back;\r\n"), false, 2, 4,
         QStringLiteral("select Title from ToDoEditView order by Title"),
         {QStringLiteral("Call back"), QStringLiteral("Report")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // What the handler sees is copied out, because the dialog belongs to the import call and
        // cannot be asked once that has returned.
        struct {
            bool Locked = false;
            QString Caption;
        } seen;
        // The handler has to be armed before the import starts: the import call returns only when
        // its dialog is finished, so nothing after it could click OK.
        auto handled = vexauitest::Once<TImportCSVDialog>([&](TImportCSVDialog* d) {
            seen = {!d->CaptionsCB->isEnabled(), d->windowTitle()};
            // The box is ticked before any column is mapped by hand, since the new parse would
            // discard that mapping.
            if (c.CheckHeader) d->CaptionsCB->click();
            // Password entries: the second column named as the first field.
            if (c.Kind == TCSVImportKind::Passwords) MapColumn(*d, 1, d->FieldNames().first());
            d->OKBtn->click();
        });
        TPromptAnswerer answers;
        const QString path = WriteFile(c.Text);
        bool imported = false;
        // Contacts and passwords share one operation, told apart by its bool argument; only
        // contacts pass a target group. Events take a calendar and to-dos a list.
        switch (c.Kind) {
        case TCSVImportKind::Contacts: imported = ImportCSVFile(*DB, path, group, false, 0); break;
        case TCSVImportKind::Passwords: imported = ImportCSVFile(*DB, path, 0, true, 0); break;
        case TCSVImportKind::Events: imported = ImportCSVEvents(*DB, path, Calendar); break;
        case TCSVImportKind::ToDos: imported = ImportCSVToDos(*DB, path, list); break;
        }
        ASSERT_TRUE(*handled);
        EXPECT_TRUE(imported);
        EXPECT_EQ(seen.Locked, c.Kind == TCSVImportKind::Events || c.Kind == TCSVImportKind::ToDos);
        EXPECT_EQ(seen.Caption, T(1600));
        // One call means that only the final report appeared. A question about unmapped columns,
        // unreadable dates or duplicates would have raised the count.
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls()[0].Text, T(1704) + u'\n' + T(1706) + u'\n' + CountToText(c.Count, c.CountKind));
        EXPECT_EQ(answers.Calls()[0].Caption, T(83));
        if (!c.Query.isEmpty()) EXPECT_EQ(Column(c.Query), c.Stored);
    }
    // The contacts joined the target group; the events went into the chosen
    // calendar with their times.
    EXPECT_EQ(ContactNames(), (QStringList{QStringLiteral("Ann One"), QStringLiteral("Bob Two")}));
    TContactList groups(*DB, true);
    groups.Load(QString::number(group));
    ASSERT_EQ(groups.Count(), 1);
    // The cast holds only because this list was created for groups, so its elements are group
    // objects and not plain contacts.
    EXPECT_EQ(static_cast<TContactGroup*>(groups.Get(0))->GetContacts().size(), 2);
    EXPECT_EQ(Column(QStringLiteral("select count(*) from PassEntryEditView")), QStringList{QStringLiteral("1")});
    TTaskList events(*DB);
    events.LoadAll();
    ASSERT_EQ(events.Count(), 2);
    // The load order is not assumed, so the event is found by its title. Its date 5/13/2024 and
    // its time 12:30 PM come from two columns and must end up in one start value.
    for (qsizetype i = 0; i < events.Count(); ++i) {
        EXPECT_EQ(events.Get(i)->idCalendar(), Calendar);
        if (events.Get(i)->Title() == u"Lunch")
            EXPECT_DOUBLE_EQ(events.Get(i)->StartTime().Value(), TDateTime::Encode(2024, 5, 13, 12, 30).Value());
    }
}

TEST_F(ImportCSVDlgTest, cancelInTheDuplicateQuestionKeepsTheWindowAndAChoiceThenImports) {
    // Ann One is stored before the import, so the first line of the file meets an existing contact
    // and the second does not.
    TContactList existing(*DB);
    TContact* ann = existing.AddNew();
    ann->SetFieldByID(1, QStringLiteral("Ann"));
    ann->SetFieldByID(2, QStringLiteral("One"));
    existing.Store(false);
    const QString text = ContactFieldName(1) + u';' + ContactFieldName(2) +
                         QStringLiteral("\r\nAnn;One\r\nBob;Two\r\n");
    QList<int> asked;
    bool cancelled = true;
    // Returning false cancels the question. The flag is captured by reference, so the dialog
    // handler can change the answer between its two clicks on OK.
    TDuplicateChoiceAnswerer choices([&](int Pairs, int& Choice) {
        asked << Pairs;
        Choice = 0;
        return !cancelled;
    });
    // Both values start as the opposite of what is expected, so the checks cannot pass if the
    // handler never fills them in.
    struct {
        bool OpenAfterCancel = false;
        bool BatchAfterCancel = true;
    } seen;
    auto handled = vexauitest::Once<TImportCSVDialog>([&](TImportCSVDialog* d) {
        // The header of field names is taken as it is.
        EXPECT_TRUE(d->CaptionsCB->isChecked());
        d->OKBtn->click();
        seen = {d->isVisible(), bool(d->FBatch)};
        cancelled = false;
        d->OKBtn->click();
    });
    TPromptAnswerer answers;
    EXPECT_TRUE(ImportCSVFile(*DB, WriteFile(text), 0, false, 0));
    ASSERT_TRUE(*handled);
    EXPECT_TRUE(seen.OpenAfterCancel);
    EXPECT_FALSE(seen.BatchAfterCancel);
    // Each click on OK raised the question anew, both times with one pair: the cancelled attempt
    // left nothing decided.
    EXPECT_EQ(asked, (QList<int>{1, 1}));
    // Choice 0 skips Ann, who is there already.
    EXPECT_EQ(ContactNames(), (QStringList{QStringLiteral("Ann One"), QStringLiteral("Bob Two")}));
    ASSERT_EQ(answers.Calls().size(), 1);
    // Only Bob is counted in the report, as the skipped contact was not imported.
    EXPECT_TRUE(answers.Calls()[0].Text.endsWith(CountToText(1, 0)));
}

TEST_F(ImportCSVDlgTest, aStoreThatFailsShowsTheErrorAndKeepsNothingOfTheRun) {
    // The exception has to exist before the trigger that raises it can be created.
    Exec(QStringLiteral("create exception ECSVDLGTEST 'refused by the test'"));
    // The trigger refuses only the title Boom and would accept Lunch. A count of zero at the end
    // therefore shows that the good row was dropped along with the refused one.
    Exec(QStringLiteral("create trigger CSVDLGTEST_BI for TASKS before insert as begin "
                        "if (new.TITLE = 'Boom') then exception ECSVDLGTEST; end"));
    auto handled = vexauitest::Once<TImportCSVDialog>([&](TImportCSVDialog* d) { d->OKBtn->click(); });
    TPromptAnswerer answers;
    EXPECT_FALSE(ImportCSVEvents(*DB, WriteFile(T(1902) + u';' + T(8553) +
                                                QStringLiteral("\r\nLunch;5/13/2024\r\nBoom;5/14/2024\r\n")),
                                 Calendar));
    ASSERT_TRUE(*handled);
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Caption, T(80));
    EXPECT_TRUE(answers.Calls()[0].Text.contains(QStringLiteral("refused by the test")));
    // A failed run must also end its transaction; one left open would carry over into later work
    // on the same database.
    EXPECT_FALSE(DB->InTransaction(1));
    EXPECT_EQ(Column(QStringLiteral("select count(*) from TaskEditView")), QStringList{QStringLiteral("0")});
}

TEST_F(ImportCSVDlgTest, aFileThatCannotBeReadShowsTheErrorAndOpensNoDialog) {
    bool opened = false;
    // This handler is expected not to run. If a dialog does open, it records that and cancels, so
    // the test fails on the check below instead of waiting in the dialog.
    auto handled = vexauitest::Once<TImportCSVDialog>([&](TImportCSVDialog* d) {
        opened = true;
        d->CancelBtn->click();
    }, 300);
    TPromptAnswerer answers;
    EXPECT_FALSE(ImportCSVEvents(*DB, Files.File(QStringLiteral("missing.csv")), Calendar));
    // The condition is never true, so this spins for the full 400, longer than the 300 given to
    // the handler. A dialog that appears late is noticed before opened is checked.
    vexauitest::SpinUntil([] { return false; }, 400);
    EXPECT_FALSE(opened);
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Caption, T(80));
    EXPECT_TRUE(answers.Calls()[0].Text.contains(QStringLiteral("missing.csv")));
    EXPECT_EQ(Column(QStringLiteral("select count(*) from TaskEditView")), QStringList{QStringLiteral("0")});
}

} // namespace
