// The location field on the offscreen platform with the loopback place
// service: history suggestions, the waiting list and the online request
// after the typing pause, stale results, web addresses, the session token,
// the list editor, emptying the field and the map button.

#include "core/utils/LangText.h"
#include "modules/calendar/weather/GPComboBox.h"
#include "modules/calendar/weather/LocationField.h"
#include "modules/calendar/weather/tests/WeatherNetFixture.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {

using vexatest::PlacesService;

// Drives a real TLocationField, joined to a combo box and a button in a shown window, and compares
// its rows, flags and text with the requests the loopback place service has counted. Keys go in
// one at a time through Type, so the field reacts to each partial text on the way. Suggestions are
// chosen by highlighting a row and hiding the popup. Online results arrive later, so tests either
// run the event loop until they show or run it for a while before checking that no request was
// made.
class LocationFieldTest : public WeatherNetTest {
protected:
    // The base fixture is set up first and torn down last, so it outlives the window and the field
    // built on it. The three rows given to the box after FirstShow are the recent locations the
    // tests search, and Changes counts the calls of the field's change callback.
    void SetUp() override {
        WeatherNetTest::SetUp();
        SetLangTexts({{2012, QStringLiteral("Edit list...")}, {1938, QStringLiteral("Location")}});
        Window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(Window.get());
        Box = new TGPComboBox(Window.get());
        Box->setObjectName(QStringLiteral("LocationCB"));
        Button = new QToolButton(Window.get());
        layout->addWidget(Box);
        layout->addWidget(Button);
        Field = new TLocationField(Window.get(), Box, Button, [this] { ++Changes; });
        Field->FirstShow(nullptr, QString());
        Box->SetRows({QStringLiteral("Berlin Office"), QStringLiteral("bern station"), QStringLiteral("Hamburg")});
        Window->resize(300, 60);
        Window->show();
        // The answers are built from the query, so expected rows follow from what was typed: "Lyo"
        // gives "Lyo, France" with id A and "Lyo Lake" with id B.
        Places.SetPredictions([](const QString& Input) {
            return std::vector<PlacesService::Prediction>{{Input + QStringLiteral(", France"), QStringLiteral("A")},
                                                          {Input + QStringLiteral(" Lake"), QStringLiteral("B")}};
        });
        // The hook is static and outlives the window, so its value is kept here and put back in
        // TearDown; otherwise a handler set by one test would stay in place for the next.
        FSavedOpen = TLocationField::OpenLinkHook();
    }
    void TearDown() override {
        TLocationField::OpenLinkHook() = FSavedOpen;
        Window.reset();
        ClearLangTexts();
        WeatherNetTest::TearDown();
    }
    // Keystrokes into the field; letters beyond ASCII come as key events with their text.
    void Type(const QString& Text) {
        // Characters are sent singly, so typing "Par" also takes the field through "P" and "Pa".
        for (const QChar c : Text) {
            if (c.unicode() < 0x80) {
                QTest::keyClicks(Box->lineEdit(), QString(c));
            } else {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QApplication::sendEvent(Box->lineEdit(), &press);
            }
        }
    }
    QString Text() const { return Box->lineEdit()->text(); }
    // Waits for the suggestions of the online search to show.
    bool WaitForOnline() {
        // FLocGoogleFrom is the row where the online suggestions begin. Row 0 holds the typed
        // text, so 0 can stand for "none shown" and a value above 0 means that the results are in.
        // A timeout gives false, which callers assert on.
        return vexatest::ProcessUntil([this] { return Field->FLocGoogleFrom > 0; }, 20000);
    }

    std::unique_ptr<QWidget> Window;
    // Box and Button are children of Window and are deleted with it; these pointers must not be
    // used after Window.reset().
    TGPComboBox* Box = nullptr;
    QToolButton* Button = nullptr;
    TLocationField* Field = nullptr;
    int Changes = 0;
    std::function<void(const QString&)> FSavedOpen;
};

TEST_F(LocationFieldTest, aLetterThatBeginsRecentLocationsShowsThemWithoutARequest) {
    Type(QStringLiteral("b"));
    EXPECT_TRUE(Field->FLocManageItem);
    // Row 0 repeats the typed text and the editing entry closes the list. The match ignores case
    // and looks at the beginning only: "Hamburg" contains a b but is left out.
    EXPECT_EQ(Box->Rows(), (QStringList{QStringLiteral("b"), QStringLiteral("Berlin Office"),
                                        QStringLiteral("bern station"), QStringLiteral("Edit list...")}));
    EXPECT_TRUE(Box->DroppedDown());
    EXPECT_EQ(Text(), QStringLiteral("b"));
    EXPECT_TRUE(Field->FLocationChanged);
    EXPECT_EQ(Changes, 1);
    // A request would come after a pause, so the event loop has to run before a count of zero
    // means anything.
    vexatest::ProcessFor(300);
    EXPECT_EQ(Places.RequestCount(), 0);
}

TEST_F(LocationFieldTest, oneOrTwoLettersWithoutHistoryShowNothing) {
    // No recent location begins with P, and two letters are too few for an online search.
    Type(QStringLiteral("Pa"));
    EXPECT_FALSE(Field->SuggestionsShown());
    EXPECT_FALSE(Box->DroppedDown());
    vexatest::ProcessFor(300);
    EXPECT_EQ(Places.RequestCount(), 0);
}

TEST_F(LocationFieldTest, threeLettersWaitThenAskOnceAfterThePause) {
    Type(QStringLiteral("Par"));
    EXPECT_TRUE(Field->SuggestionsShown());
    EXPECT_EQ(Box->count(), 7); // the text and six empty rows
    EXPECT_TRUE(Field->LocationTimer->isActive());
    // Typed while the timer is still waiting. The single request must carry "Paris" with offset 5,
    // its length; a request for "Par" or "Pari" would raise the count.
    Type(QStringLiteral("is"));
    ASSERT_TRUE(WaitForOnline());
    ASSERT_EQ(Places.RequestCount(), 1);
    EXPECT_EQ(PlacesService::QueryValue(Places.Requests()[0], "input"), QStringLiteral("Paris"));
    EXPECT_EQ(PlacesService::QueryValue(Places.Requests()[0], "offset"), QStringLiteral("5"));
    EXPECT_EQ(PlacesService::QueryValue(Places.Requests()[0], "sessiontoken"), Field->FGoogleSessionID);
    EXPECT_EQ(Box->Rows(), (QStringList{QStringLiteral("Paris"), QStringLiteral("Paris, France"),
                                        QStringLiteral("Paris Lake")}));
    EXPECT_EQ(Field->FLocGoogleFrom, 1);
    EXPECT_EQ(Text(), QStringLiteral("Paris"));
}

TEST_F(LocationFieldTest, aResultForAnEarlierTextIsIgnored) {
    Type(QStringLiteral("Hamb"));
    // "Hamb" begins a recent location: the history list shows.
    ASSERT_TRUE(Field->FLocManageItem);
    const QStringList rows = Box->Rows();
    // A result object filled by hand and passed straight to the receiving method. Its query "Ham"
    // differs from the field's "Hamb", so neither the rows nor FLocGoogleFrom may change.
    TGooglePlacesAutocompleteThread stale(nullptr, {});
    stale.FQuery = QStringLiteral("Ham");
    stale.FResult = QStringLiteral("Hamilton, Canada");
    Field->LocationSuggestionsReceived(&stale);
    EXPECT_EQ(Box->Rows(), rows);
    EXPECT_EQ(Field->FLocGoogleFrom, 0);
}

TEST_F(LocationFieldTest, webAddressesAndMeetingLinksMakeNoRequest) {
    for (const char* text : {"https://example.test/room", "meet.google.com/abc-defg-hij"}) {
        // Without this the second address would be appended to the first.
        Box->lineEdit()->clear();
        Type(QString::fromLatin1(text));
        // Checked after the whole address only: on the way there a first "h" still matches
        // "Hamburg".
        EXPECT_FALSE(Field->SuggestionsShown()) << text;
    }
    vexatest::ProcessFor(300);
    EXPECT_EQ(Places.RequestCount(), 0);
}

TEST_F(LocationFieldTest, choosingAnOnlineSuggestionRenewsTheSessionToken) {
    Type(QStringLiteral("Lyo"));
    ASSERT_TRUE(WaitForOnline());
    const QString session = Field->FGoogleSessionID;
    // Highlighting a row and then hiding the popup stands for the user's choice. The token changes
    // at once, while the chosen text reaches the field later, hence the wait below.
    Box->SetHighlightedRow(Field->FLocGoogleFrom);
    Box->hidePopup();
    EXPECT_NE(Field->FGoogleSessionID, session);
    ASSERT_TRUE(vexatest::ProcessUntil([this] { return Text() == QStringLiteral("Lyo, France"); }, 5000));
    // The normal list is back.
    EXPECT_EQ(Box->Rows(), (QStringList{QStringLiteral("Berlin Office"), QStringLiteral("bern station"),
                                        QStringLiteral("Hamburg")}));
    // The typed text does not renew it.
    Box->lineEdit()->clear();
    Type(QStringLiteral("Nic"));
    ASSERT_TRUE(WaitForOnline());
    const QString second = Field->FGoogleSessionID;
    // Row 0 is the typed text, not a suggestion, so closing on it keeps the token.
    Box->SetHighlightedRow(0);
    Box->hidePopup();
    EXPECT_EQ(Field->FGoogleSessionID, second);
}

TEST_F(LocationFieldTest, theListEditingEntryOpensTheListEditorWithAnEmptyField) {
    // The list editor, answered as the user would: the rows it shows, then
    // the rows typed (blank lines dropped) and OK, or Cancel.
    QStringList given;
    bool fieldEmpty = false;
    // Must be called before the popup is hidden: the dialog runs inside hidePopup, so its answer
    // has to be waiting already. The returned flag tells whether a dialog was really met.
    const auto answer = [&](const QString& Typed, bool Ok) {
        return vexauitest::Once<QDialog>([&given, &fieldEmpty, this, Typed, Ok](QDialog* d) {
            auto* edit = d->findChild<QPlainTextEdit*>();
            auto* buttons = d->findChild<QDialogButtonBox*>();
            ASSERT_TRUE(edit && buttons);
            given = edit->toPlainText().split(u'\n');
            fieldEmpty = Text().isEmpty();
            edit->setPlainText(Typed);
            buttons->button(Ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
    };
    auto handled = answer(QStringLiteral("Home\n \nWork"), true);
    Type(QStringLiteral("Ber"));
    ASSERT_TRUE(Field->FLocManageItem);
    Box->SetHighlightedRow(Box->count() - 1);
    Box->hidePopup();
    EXPECT_TRUE(*handled);
    EXPECT_TRUE(fieldEmpty);
    // The editor receives all three recent locations although the popup listed just those
    // beginning with "Ber".
    EXPECT_EQ(given, (QStringList{QStringLiteral("Berlin Office"), QStringLiteral("bern station"),
                                  QStringLiteral("Hamburg")}));
    EXPECT_EQ(Box->Rows(), (QStringList{QStringLiteral("Home"), QStringLiteral("Work")}));
    EXPECT_TRUE(Text().isEmpty());
    // From the normal list too.
    given.clear();
    handled = answer(QStringLiteral("Home\nWork"), true);
    Box->showPopup();
    // Opening the normal list adds the editing entry as its last row, which is why the last row is
    // highlighted next.
    EXPECT_EQ(Box->Rows().last(), QStringLiteral("Edit list..."));
    Box->SetHighlightedRow(Box->count() - 1);
    Box->hidePopup();
    EXPECT_TRUE(*handled);
    EXPECT_EQ(given.size(), 2);
    // A cancelled editor only empties the field.
    handled = answer(QStringLiteral("Other"), false);
    // Gives the field a text, so that the emptying after Cancel can be seen.
    Box->lineEdit()->setText(QStringLiteral("Work"));
    Box->showPopup();
    Box->SetHighlightedRow(Box->count() - 1);
    Box->hidePopup();
    EXPECT_TRUE(*handled);
    EXPECT_TRUE(Text().isEmpty());
    EXPECT_FALSE(Button->isEnabled());
    // The typed "Other" is dropped, and the editing entry is gone again once the popup has closed.
    EXPECT_EQ(Box->Rows(), (QStringList{QStringLiteral("Home"), QStringLiteral("Work")}));
}

TEST_F(LocationFieldTest, emptyingTheFieldClosesTheSuggestionsAndRestoresTheNormalList) {
    Type(QStringLiteral("Par"));
    ASSERT_TRUE(Field->SuggestionsShown());
    Box->lineEdit()->selectAll();
    // With everything selected, one Backspace goes from "Par" to empty without passing through
    // "Pa".
    QTest::keyClick(Box->lineEdit(), Qt::Key_Backspace);
    EXPECT_FALSE(Field->SuggestionsShown());
    EXPECT_FALSE(Box->DroppedDown());
    EXPECT_EQ(Box->Rows(), (QStringList{QStringLiteral("Berlin Office"), QStringLiteral("bern station"),
                                        QStringLiteral("Hamburg")}));
    EXPECT_FALSE(Button->isEnabled());
}

TEST_F(LocationFieldTest, withoutRecentLocationsTheListIsEmptyAgainAfterTheCloseUp) {
    Box->SetRows({});
    Type(QStringLiteral("Zur"));
    // An empty list is saved as one space. It must not come back as a row, so the count after
    // closing is 0.
    EXPECT_EQ(Field->FSavedLocations, QStringLiteral(" "));
    Box->hidePopup();
    EXPECT_EQ(Box->count(), 0);
    EXPECT_FALSE(Field->SuggestionsShown());
}

TEST_F(LocationFieldTest, theMapButtonOpensTheSearchForTheEncodedText) {
    QString opened;
    TLocationField::OpenLinkHook() = [&](const QString& URL) { opened = URL; };
    Box->lineEdit()->setText(QStringLiteral("   "));
    // Called directly because QLineEdit::setText emits no textEdited signal. A text of blanks
    // counts as empty for the button.
    Field->LocationCBChange();
    EXPECT_FALSE(Button->isEnabled());
    Box->lineEdit()->clear();
    Type(QStringLiteral("Main St 1, Köln"));
    EXPECT_TRUE(Button->isEnabled());
    Button->click();
    // The space becomes %20, the comma %2C and the ö its two UTF-8 bytes, C3 B6. Just the end is
    // compared, so the base address may change.
    EXPECT_TRUE(opened.endsWith(QStringLiteral("query=Main%20St%201%2C%20K%C3%B6ln"))) << opened.toStdString();
}

} // namespace
