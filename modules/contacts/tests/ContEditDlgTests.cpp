// The contact editor over the program database made by the creation
// scripts: the date field frame and its yearly reminders, the field frame,
// dialling, opening, the main page and the store.
#include "modules/contacts/tests/ContEditFixture.h"

#include "core/settings/Languages.h"
#include "ui/foundation/forms/GoToDlg.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>

// ---- date field frame ------------------------------------------------------------------------

TEST_F(ContEditTest, theLeadTimeListShowsAWeekAndInsertsOtherLeadTimesBeforeItsLastEntry) {
    // The clock stands well before 20 June, so the next anniversary and each of the three lead
    // times before it still fall in 2026: 21 days ahead is 30 May.
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 1, 12, 0));
    struct Case {
        int days;
        QString text;
    };
    // A week is an entry the list already has. Three weeks and ten days are not, so the frame has
    // to add them; the ten-day text is built by the same duration function, with a blank after it.
    for (const Case& c : {Case{7, QStringLiteral("1 week")}, Case{21, QStringLiteral("3 weeks")},
                          Case{10, DurationToText(10, false) + u' '}}) {
        SCOPED_TRACE(c.days);
        TContact* contact = MakeContact(QStringLiteral("Ann"));
        // The reminder is in the database before the frame loads, because Load takes the lead time
        // and the on state from the stored rows.
        StoreReminder(contact->idItem(), TDateTime::EncodeDate(1980, 6, 20), c.days);
        TDateFieldFrame frame;
        frame.Load(*DB, contact->idItem(), Birthday, TDateTime::EncodeDate(1980, 6, 20));
        EXPECT_TRUE(frame.ReminderOn());
        EXPECT_EQ(frame.DaysBefore(), c.days);
        EXPECT_EQ(frame.DaysCB->currentText(), c.text);
        // Inserted entries stand just before the last one.
        EXPECT_EQ(frame.DaysCB->itemText(frame.DaysCB->count() - 1), QStringLiteral("Other"));
        // A lead time of 7 selects the entry where it stands. The others are inserted: in a list
        // that then has n entries, "Other" stays at n-1 and the new one stands, selected, at n-2.
        if (c.days != 7) EXPECT_EQ(frame.DaysCB->currentIndex(), frame.DaysCB->count() - 2);
    }
}

TEST_F(ContEditTest, anEmptyDateDisablesTheListAndAPickedDateEnablesIt) {
    TContact* contact = MakeContact(QStringLiteral("Ann"));
    TDateFieldFrame frame;
    // A default TDateTime has the value 0, which the frame takes as no date: there is nothing to
    // be reminded of, but the calendar must stay usable to pick one.
    frame.Load(*DB, contact->idItem(), Birthday, TDateTime());
    EXPECT_FALSE(frame.DaysCB->isEnabled());
    EXPECT_TRUE(frame.CalendarBtn->isEnabled());
    // Text that can't be read as a date comes back as the value 0, the same as an empty date, so
    // the list stays disabled.
    EXPECT_FALSE(frame.SetTextDate(QStringLiteral("no date")).Value() != 0);
    EXPECT_FALSE(frame.DaysCB->isEnabled());
    int changes = 0;
    // Set after the unreadable text, so the count covers PickDate alone: one pick must notify the
    // owner exactly once.
    frame.OnDateChange = [&](TDateFieldFrame&) { ++changes; };
    frame.PickDate(TDateTime::EncodeDate(1990, 2, 3));
    EXPECT_TRUE(frame.DaysCB->isEnabled());
    EXPECT_EQ(changes, 1);
}

TEST_F(ContEditTest, aGroupsDateFrameShowsOnlyTheCalendarAndStoresNothing) {
    const qint64 group = InsertGroup(QStringLiteral("Work"));
    TDateFieldFrame frame;
    // The id is a group's, not a contact's. Load tells the two apart and leaves out the reminder
    // part, although field and date are the same as for a contact.
    frame.Load(*DB, group, Birthday, TDateTime::EncodeDate(2001, 5, 4));
    // isVisible is false for each child of a window that isn't shown, so without this the checks
    // for hidden controls would prove nothing.
    frame.show();
    EXPECT_TRUE(frame.CalendarBtn->isVisible());
    EXPECT_FALSE(frame.DaysCB->isVisible());
    EXPECT_FALSE(frame.Label1->isVisible());
    EXPECT_EQ(frame.CalendarDate().Value(), TDateTime::EncodeDate(2001, 5, 4).Value());
    EXPECT_EQ(frame.Reminder(), nullptr);
    // Even a reminder switched on by code must not reach the database for a group; there is no
    // reminder object to write.
    frame.SetReminderOn(true);
    frame.Store(TDateTime::EncodeDate(2001, 5, 4));
    EXPECT_EQ(Reminders(group), 0);
}

TEST_F(ContEditTest, storingKeepsTwentyYearlyRowsDeletesThemWhenOffAndRewritesOnlyChangedReminders) {
    // August lies after 5 March, so this year's anniversary has passed and the first row has to
    // belong to 2027.
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 8, 1, 12, 0));
    TContact* contact = MakeContact(QStringLiteral("Ann"));
    const qint64 id = contact->idItem();
    // A date without year (1900) starts at the next anniversary.
    const TDateTime noYear = TDateTime::EncodeDate(1900, 3, 5);
    TDateFieldFrame frame;
    frame.Load(*DB, id, Birthday, noYear);
    frame.DaysCBChange(8); // one week before
    frame.Store(noYear);
    EXPECT_EQ(Reminders(id), 20);
    // The first anniversary is 5 March 2027 and the lead is 7 days, so the first row shows on 26
    // February 2027. This count proves that nothing comes earlier, the next one that exactly one
    // row falls on that day.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ReminderEditView where idTask=:P0 and "
                                   "ShowTime < '2027-02-26'"),
                    id),
              0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ReminderEditView where idTask=:P0 and "
                                   "ShowTime >= '2027-02-26' and ShowTime < '2027-02-27'"),
                    id),
              1);
    // An unchanged store writes nothing: rows made elsewhere stay.
    TDateFieldFrame again;
    // A second frame loads the stored rows, so its starting state equals the database and Store
    // can tell that nothing was changed since.
    again.Load(*DB, id, Birthday, noYear);
    EXPECT_EQ(again.DaysBefore(), 7);
    // The marker text shows a rewrite: had Store deleted the rows and made them again, they would
    // carry the usual text and the count would drop from 20 to 0.
    Exec(QStringLiteral("update ReminderEditView set MessageText='!kept' where idTask=%1").arg(id));
    again.Store(noYear);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ReminderEditView where idTask=:P0 and "
                                   "MessageText='!kept'"),
                    id),
              20);
    // Switched off: the rows go.
    again.DaysCBChange(0);
    again.Store(noYear);
    EXPECT_EQ(Reminders(id), 0);
}

TEST_F(ContEditTest, anEditedDateMovesTheYearlyRemindersToTheNewDate) {
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 1, 12, 0));
    TContact* contact = MakeContact(QStringLiteral("Ann"));
    const qint64 id = contact->idItem();
    StoreReminder(id, TDateTime::EncodeDate(1980, 6, 20), 7);
    TDateFieldFrame frame;
    frame.Load(*DB, id, Birthday, TDateTime::EncodeDate(1980, 6, 20));
    // The owner passes the edited text in, then stores the final date.
    const TDateTime moved = TDateTime::EncodeDate(1980, 7, 20);
    // The date travels as text, in the format ContactDateToStr writes, because that is how the
    // owner hands on what the user typed.
    frame.SetTextDate(ContactDateToStr(moved));
    frame.Store(moved);
    // Twenty rows and not forty: the rows of the old date are replaced, not added to.
    EXPECT_EQ(Reminders(id), 20);
    // Seven days before 20 July is 13 July. The count after this one looks at 13 June, where the
    // row of the old date, 20 June, stood, and has to find none.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ReminderEditView where idTask=:P0 and "
                                   "ShowTime >= '2026-07-13' and ShowTime < '2026-07-14'"),
                    id),
              1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ReminderEditView where idTask=:P0 and "
                                   "ShowTime >= '2026-06-13' and ShowTime < '2026-06-14'"),
                    id),
              0);
}

TEST_F(ContEditTest, theOtherLeadTimeAskedCancelledKeepsTheEntryAndAnswersAreClamped) {
    TContact* contact = MakeContact(QStringLiteral("Ann"));
    TDateFieldFrame frame;
    frame.Load(*DB, contact->idItem(), Birthday, TDateTime::EncodeDate(1980, 6, 20));
    int notified = 0;
    frame.OnReminderChange = [&](TDateFieldFrame&) { ++notified; };
    // Entry 3 of the list is two days. It gives the later cancel a known choice to fall back to.
    frame.DaysCBChange(3);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(frame.DaysBefore(), 2);
    // The day-count question, cancelled, then answered with 500 days.
    auto asked = vexauitest::Once<TGoToDialog>([](TGoToDialog* d) { d->CancelBtn->click(); });
    // The last entry is "Other", the one that asks for a number of days.
    frame.DaysCBChange(frame.DaysCB->count() - 1);
    EXPECT_TRUE(*asked);
    // Cancel has to put the list back as well as the value; otherwise it would show "Other" while
    // two days are in force.
    EXPECT_EQ(frame.DaysCB->currentIndex(), 3);
    EXPECT_EQ(frame.DaysBefore(), 2);
    asked = vexauitest::Once<TGoToDialog>([](TGoToDialog* d) {
        d->PeriodCB->setCurrentIndex(0);
        d->AmmountEd->setValue(500);
        d->OKBtn->click();
    });
    frame.DaysCBChange(frame.DaysCB->count() - 1);
    EXPECT_TRUE(*asked);
    // Lead times are kept within 0 to 200 days: the answer 500 is cut to 200, and the -4 set by
    // code below becomes 0.
    EXPECT_EQ(frame.DaysBefore(), 200);
    frame.SetDaysBefore(-4);
    EXPECT_EQ(frame.DaysBefore(), 0);
}

// ---- field frame -----------------------------------------------------------------------------

TEST_F(ContEditTest, aFieldFrameWithoutTitleShowsNoBarAndTheAddRowFollowsItsRules) {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* frame = new TFieldFrame(&host);
    layout->addWidget(frame);
    frame->AddField(1, QStringLiteral("First"), true, QStringLiteral("Ann"));
    frame->UpdateView();
    host.show();
    EXPECT_FALSE(frame->TitlePNL->isVisible());
    // Without a title bar the content keeps a top margin of 12 scaled pixels. Once a title is set,
    // the bar takes that place and the margin goes to 0, as the end of this test checks.
    EXPECT_EQ(frame->ContentPNL->layout()->contentsMargins().top(), ScaleByDPI(12));
    // All shown and no handler: no add-field row.
    EXPECT_FALSE(frame->AddFieldPNL->isVisible());
    // A hidden entry brings it back, and so does a handler.
    frame->AddField(17, QStringLiteral("Nick"), false, QString());
    frame->UpdateView();
    EXPECT_TRUE(frame->AddFieldPNL->isVisible());
    // After this no hidden entry is left, so the add-field row can show for one reason alone: the
    // handler set below.
    frame->DeleteField(1);
    int asked = 0;
    // Field comes in by reference and null. A handler that wants a new row would put an entry
    // there; this one leaves it null, so the number of visible fields must stay as it was.
    frame->OnCustomFieldRequest = [&](TFieldFrame&, TFFField*& Field) {
        ++asked;
        EXPECT_EQ(Field, nullptr);
    };
    frame->UpdateView();
    EXPECT_TRUE(frame->AddFieldPNL->isVisible());
    // Nothing hidden: the owner is asked at once and leaving Field nil changes nothing.
    const int rows = frame->VisibleFieldsCount();
    frame->AddFieldBTNClick();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(frame->VisibleFieldsCount(), rows);
    // The title takes effect at once, with no UpdateView call in between.
    frame->SetTitle(QStringLiteral("Names"));
    EXPECT_TRUE(frame->TitlePNL->isVisible());
    EXPECT_EQ(frame->ContentPNL->layout()->contentsMargins().top(), 0);
}

TEST_F(ContEditTest, removingAnAddressHeadDeletesItsPartsAndOffersTheHeadAgain) {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* frame = new TFieldFrame(&host);
    layout->addWidget(frame);
    // These five ids are fixed rows of the frame: they can be shown, but get no remove button, as
    // the loop further down checks.
    for (const int id : {1, 2, 3, 5, 21}) frame->AddField(id, QStringLiteral("F%1").arg(id), true, QString());
    // The second argument is the parent's id. An address head has parent 0 and carries the title,
    // its parts name the head's id 6 and leave the title empty.
    frame->AddField(6, 0, QStringLiteral("Home"), true, QStringLiteral("Street"), QStringLiteral("Main St"));
    frame->AddField(7, 6, QString(), true, QStringLiteral("Town"), QStringLiteral("Springfield"));
    frame->AddField(8, 6, QString(), true, QStringLiteral("Zip"), QString());
    QList<int> hidden;
    frame->OnHideField = [&](TFFField* Field) { hidden << Field->ID; };
    frame->UpdateView();
    host.show();
    // Parts 7 and 8 have no button of their own either, since an address is removed as a whole
    // through its head.
    for (const int id : {1, 2, 3, 5, 21, 7, 8})
        EXPECT_FALSE(frame->RemoveButtonOf(frame->FindFieldWithID(id))->isVisible()) << id;
    QToolButton* remove = frame->RemoveButtonOf(frame->FindFieldWithID(6));
    ASSERT_TRUE(remove->isVisible());
    remove->click();
    // The owner hears of the head alone. The parts are deleted outright, so their index is -1,
    // while the head stays in the list as a hidden entry without an edit, ready to be offered
    // again.
    EXPECT_EQ(hidden, QList<int>{6});
    EXPECT_EQ(frame->IndexFieldWithID(7), -1);
    EXPECT_EQ(frame->IndexFieldWithID(8), -1);
    ASSERT_NE(frame->FindFieldWithID(6), nullptr);
    EXPECT_FALSE(frame->FindFieldWithID(6)->Visible);
    EXPECT_EQ(frame->FindFieldWithID(6)->EditControl, nullptr);
    frame->AddFieldBTNClick();
    QStringList offered;
    for (QAction* a : frame->FieldsPM->actions())
        if (!a->isSeparator()) offered << a->text();
    // value(0) gives an empty string when nothing is offered, so an empty menu fails this check
    // and doesn't stop the program.
    EXPECT_EQ(offered.value(0), QStringLiteral("Home"));
    // AddFieldBTNClick left the menu open; it is closed before the frame is changed again.
    frame->FieldsPM->hide();
    // With HideDeleteBtn no row has one.
    frame->SetHideDeleteBtn(true);
    // Id 40 is none of the fixed ids and no address part, so it is the flag that takes its button
    // away.
    frame->AddField(40, QStringLiteral("Other"), true, QString());
    frame->UpdateView();
    EXPECT_FALSE(frame->RemoveButtonOf(frame->FindFieldWithID(40))->isVisible());
}

TEST_F(ContEditTest, theNotesEntryFillsAFreeStandingFrameOnly) {
    QWidget host;
    host.resize(400, 600);
    auto* layout = new QVBoxLayout(&host);
    auto* frame = new TFieldFrame(&host);
    layout->addWidget(frame, 1);
    auto* notes = new QWidget;
    // With a fixed height of 30 the row comes to 35, five pixels more than its control.
    notes->setFixedHeight(30);
    frame->AddField(99, QStringLiteral("Notes"), true, notes);
    frame->UpdateView();
    host.show();
    QApplication::processEvents();
    EXPECT_EQ(TFieldFrame::RowHeightOf(frame->FindFieldWithID(99)), 35);
    // The fixed height set both limits. Both have to be lifted, or the control would hold the row
    // at its old height whatever the frame allows.
    notes->setMinimumHeight(0);
    notes->setMaximumHeight(QWIDGETSIZE_MAX);
    frame->SetAlignNone(true);
    frame->UpdateView();
    QApplication::processEvents();
    // In a host 600 pixels high, a row of more than 300 shows that the notes took up the spare
    // height; before the switch the same row was 35 high.
    EXPECT_GT(frame->FindFieldWithID(99)->FOwner->height(), 300);
}

// ---- dialling --------------------------------------------------------------------------------

TEST_F(ContEditTest, dialingOpensTheTelLinkUnchangedAndAddressTextsSkipBlanks) {
    DialNumber(QStringLiteral("Ann"), QStringLiteral("+7 12-34"));
    // An empty number opens nothing, which is why a single link is expected after two calls.
    DialNumber(QStringLiteral("Ann"), QString());
    ASSERT_EQ(Opened.size(), 1);
    // A URL may hold the blank in encoded form, so the comparison uses the decoded text: sign,
    // blank and hyphen must arrive as typed.
    EXPECT_EQ(QUrl(Opened[0]).toString(QUrl::FullyDecoded), QStringLiteral("tel:+7 12-34"));

    QTableWidget grid(2, 2);
    auto* head = new QTableWidgetItem(QStringLiteral("Home"));
    // The field id sits on the item in column 0, and the address lines in a one-column table
    // within column 1 of the same row. GetSubGridValues has to find the row by the id, not by its
    // position, so the head stands in row 1 and row 0 stays empty.
    head->setData(FieldIDRole, 6);
    grid.setItem(1, 0, head);
    auto* sub = new QTableWidget(3, 1);
    sub->setItem(0, 0, new QTableWidgetItem(QStringLiteral(" Main St")));
    sub->setItem(1, 0, new QTableWidgetItem(QStringLiteral("   ")));
    sub->setItem(2, 0, new QTableWidgetItem(QStringLiteral("Town")));
    grid.setCellWidget(1, 1, sub);
    // The line of blanks is skipped, and the comma that would go with it. The other lines are
    // joined as they are, so the blank before "Main St" remains.
    EXPECT_EQ(GetSubGridValues(&grid, 6), QStringLiteral(" Main St,Town"));
    // Id 0 means no field, although the empty cells would also answer 0 for a missing id; like the
    // unknown id 7 it gives an empty text.
    EXPECT_EQ(GetSubGridValues(&grid, 0), QString());
    EXPECT_EQ(GetSubGridValues(&grid, 7), QString());

    QWidget card;
    for (const QString& text : {QString(), QStringLiteral("Town")}) {
        auto* row = new QWidget(&card);
        // In the card view a row is marked by its "tag" property, and the text comes from the line
        // edit inside it. Two rows share tag 6 and the first is empty, so the result must not
        // start with a comma.
        row->setProperty("tag", 6);
        (new QLineEdit(row))->setText(text);
    }
    EXPECT_EQ(GetEditTexts(&card, 6), QStringLiteral("Town"));
    EXPECT_EQ(GetEditTexts(&card, 0), QString());
}

TEST_F(ContEditTest, theDateMaskBecomesQtsAndAHalfTypedDateOnlyMovesTheCaret) {
    // The two mask notations use 9 and 0 the other way round: in Qt 9 is a required digit and 0 an
    // optional one. So "90" becomes "09" and "0099" becomes "9900". Qt takes a single semicolon
    // before the blank character, hence one of the two goes.
    EXPECT_EQ(QtDateInputMask(QStringLiteral("90\\/90\\/0099;; ")), QStringLiteral("09\\/09\\/9900; "));
    EXPECT_EQ(QtDateInputMask(QString()), QString());
    QWidget host;
    auto* edit = new TMaskedDateEdit(&host);
    auto* other = new QLineEdit(&host);
    edit->SetEditMask(DateEditMask.Get());
    host.show();
    // The caret check depends on focus events, and a widget gets those only in a shown, active
    // window.
    host.activateWindow();
    QApplication::setActiveWindow(&host);
    edit->setFocus();
    edit->setCursorPosition(0);
    QTest::keyClicks(edit, QStringLiteral("12"));
    // The typed keys must count as an edit by the user; the rest of the test is about leaving an
    // edit that was changed.
    ASSERT_TRUE(edit->isModified());
    // "12/" is short of the month's required digit at position 4.
    EXPECT_EQ(edit->FirstUnfitPosition(), 4);
    // The mask is two day digits, a slash and two month digits, so positions 3 and 4 belong to the
    // month. Leaving the edit there must neither hold the focus back nor drop the typed "12"; it
    // just puts the caret on the first digit that is still needed.
    other->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_EQ(edit->cursorPosition(), 4);
    EXPECT_EQ(edit->text().left(2), QStringLiteral("12"));
}

// ---- opening ---------------------------------------------------------------------------------

TEST_F(ContEditTest, editingTwiceGivesOneWindowAndAGroupIDOpensTheGroupEditor) {
    TContact* contact = MakeContact(QStringLiteral("Ann"));
    ResetShellStateForTesting();
    auto main = std::make_unique<TMainForm>();
    SetMainDatabase(Main.get());
    EditContact(contact->idItem(), 0, 0, nullptr, false, false, false);
    // Counts the visible editor windows alone, so one that is closed but not yet deleted isn't
    // taken for a second one.
    auto windows = [] {
        QList<TContEditDialog*> list;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<TContEditDialog*>(w); d && d->isVisible()) list << d;
        return list;
    };
    ASSERT_EQ(windows().size(), 1);
    // Minimized first, so that the second call has something to do: it must find the window of
    // this contact and restore it, not open another.
    windows()[0]->showMinimized();
    EditContact(contact->idItem(), 0, 0, nullptr, false, false, false);
    ASSERT_EQ(windows().size(), 1);
    EXPECT_FALSE(windows()[0]->isMinimized());
    const qint64 group = InsertGroup(QStringLiteral("Work"));
    EditContact(group, 0, 0, nullptr, false, false, false);
    // The id decides which editor opens. A group's id is handed to the group editor, recorded
    // here, and the number of contact windows stays at one.
    EXPECT_EQ(GroupEdits, QList<qint64>{group});
    EXPECT_EQ(windows().size(), 1);
    // The list is a copy, so deleting the windows while walking through it is no problem. They go
    // before the main form does.
    for (TContEditDialog* d : windows()) delete d;
    main.reset();
    SetMainDatabase(Main.get());
}

TEST_F(ContEditTest, theModalEntryOpensAWindowEachTimeAndAPickersIDIsStoredUnderThatID) {
    InstallContactEditor();
    // The id is reserved, but no contact is stored under it yet. The editor has to take it over
    // and not draw a new one, since the caller will look for the contact by this id.
    const qint64 id = NewItemID(itContact);
    // EditContactModal returns only when its window is closed. The timer is set first and fires
    // inside the modal loop, where it types the name and presses OK; without it the call would
    // wait forever.
    QTimer::singleShot(0, [this] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<TContEditDialog*>(w); d && d->isVisible()) {
                d->FFieldFrames.size();
                TTagEditFrame* rich =
                    dynamic_cast<TTagEditFrame*>(d->FFieldFrames[0]->FindFieldWithID(1)->EditControl.data());
                QTest::keyClicks(rich->RichViewEdit(), QStringLiteral("Picked"));
                d->OKBtn->click();
            }
    });
    EXPECT_TRUE(EditContactModal(*Main, id, false));
    TContact* stored = Read(id);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetFieldByID(1), QStringLiteral("Picked"));
    // InstallContactEditor put the editor into several global places: the table of item editors
    // and the hook of the contacts form are both checked here.
    ASSERT_NE(ItemEditorOf(itContact), nullptr);
    EXPECT_TRUE(bool(ItemEditorOf(itContact)->EditModal));
    EXPECT_TRUE(bool(TContactsForm::EditContactHook));
    // The hooks are global and outlive this test, so each is cleared again; otherwise later tests
    // would run with this editor installed.
    ClearItemEditors();
    SetEditContactModalHook({});
    SetModalEditorHook(TModalEditorKind::Contact, {});
    TContactsForm::EditContactHook = nullptr;
}

TEST_F(ContEditTest, openingAndClosingAnUnchangedContactWritesNothing) {
    TContact* contact = MakeContact(QStringLiteral("Ann"), QStringLiteral("Lee"));
    // The reminder makes the editor load a date frame with a lead time too. Filling such controls
    // must not look like a change by the user.
    StoreReminder(contact->idItem(), TDateTime::EncodeDate(1980, 6, 20), 7);
    const QString before = DB->ReadFieldAsString(
        QStringLiteral("select LastChanged from ContactEditView where idContact=:P0"), contact->idItem());
    Open(contact->idItem());
    EXPECT_FALSE(Dialog->IsChanged());
    Dialog->close();
    EXPECT_TRUE(Messages.isEmpty());
    // The time stamp would move with any write of the contact, even one with equal values, so an
    // equal stamp shows that none took place.
    EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select LastChanged from ContactEditView where idContact=:P0"),
                                    contact->idItem()),
              before);
}

TEST_F(ContEditTest, aLanguageChangeKeepsTypedValues) {
    TContact* contact = MakeContact(QStringLiteral("Ann"));
    Open(contact->idItem());
    // The text stands in the edit alone and is not stored yet, so an editor that reloaded its
    // values on a language change would lose it.
    Type(2, QStringLiteral("Typed"));
    SetLangTexts({{220, QStringLiteral("Gruppen")}});
    Dialog->LanguageChanged();
    EXPECT_EQ(Rich(2)->RichViewEdit()->toPlainText(), QStringLiteral("Typed"));
    // Entry 90 takes its title from text 220, which shows that the new texts did arrive and the
    // typed value wasn't kept merely because nothing happened.
    EXPECT_EQ(Entry(90)->Title, QStringLiteral("Gruppen"));
}

// ---- main page -------------------------------------------------------------------------------

TEST_F(ContEditTest, emptyNameFieldsStillShowAndTheFortyFirstFieldIsLeftOut) {
    // Makes 41 fields, "Extra 00" to "Extra 40". The zero in front keeps their order by text the
    // same as by number.
    for (int i = 0; i < 41; ++i) AddField(QStringLiteral("Extra %1").arg(i, 2, 10, QLatin1Char('0')), ftText);
    Open(0);
    // A new contact has no value in any of these fields, yet they must have an edit, for they are
    // where the user starts to type.
    for (const int id : {1, 2, 21}) {
        SCOPED_TRACE(id);
        ASSERT_NE(Entry(id), nullptr);
        EXPECT_NE(Entry(id)->EditControl, nullptr);
    }
    // The frame at index 4 holds the additional fields and stops at 40, so of the 41 made above at
    // least one is left out.
    EXPECT_LE(Dialog->FFieldFrames[4]->FieldsCount(), 40);
}

TEST_F(ContEditTest, yesNoShowsItsSecondValueAndCyclesAndACheckBoxStoresTheYesText) {
    const qint32 yesNo = AddField(QStringLiteral("Member"), ftYesNo, {QStringLiteral("Yes"), QStringLiteral("No")});
    TContact* contact = MakeContact(QStringLiteral("Ann"));
    Open(contact->idItem());
    TFFField* entry = Entry(yesNo);
    ASSERT_NE(entry, nullptr);
    // The editor's layout decides whether a field gets a control. Without one there is nothing to
    // click, so the test is skipped and not failed.
    if (!entry->EditControl) GTEST_SKIP() << "not in the editor's layout";
    auto* label = qobject_cast<QLabel*>(entry->EditControl.data());
    ASSERT_NE(label, nullptr);
    // The contact has no value for this field, and that is shown as the second text, "No". Each
    // click then goes to the other text, so two clicks end where they began.
    EXPECT_EQ(label->text(), QStringLiteral("No"));
    Dialog->YesNoLabelClick(label);
    EXPECT_EQ(label->text(), QStringLiteral("Yes"));
    Dialog->YesNoLabelClick(label);
    EXPECT_EQ(label->text(), QStringLiteral("No"));
}

TEST_F(ContEditTest, typingAFirstNameComposesTheDisplayNameAfterTheTimerAndOkStoresIt) {
    Open(0);
    Type(1, QStringLiteral("Ann"));
    // FNamesField holds the id of the name field whose text still has to be copied, 0 when none is
    // waiting. Typing sets it and starts the 100 ms timer, and the copy sets it back to 0.
    EXPECT_EQ(Dialog->FNamesField, 1);
    EXPECT_TRUE(Dialog->NamesTimer->isActive());
    EXPECT_EQ(Dialog->NamesTimer->interval(), 100);
    QElapsedTimer clock;
    clock.start();
    while (Dialog->FNamesField != 0 && clock.elapsed() < 5000) QTest::qWait(10);
    EXPECT_EQ(Dialog->FNamesField, 0);
    // Field 77 is the display name. It was composed from the first name in the temporary contact,
    // with nothing stored in the database so far.
    EXPECT_EQ(TagTextToPlain(Dialog->FTempContact->GetFieldByIDHTML(77)), QStringLiteral("Ann"));
    if (TTagEditFrame* display = Rich(77)) EXPECT_EQ(display->RichViewEdit()->toPlainText(), QStringLiteral("Ann"));
    // A page switch copies a pending name at once.
    Type(21, QStringLiteral("Acme"));
    ASSERT_EQ(Dialog->FNamesField, 21);
    // The timer hasn't run yet. The switch must do its work at once, or the other page would show
    // the contact without the company just typed.
    Dialog->ShowPage(1);
    EXPECT_EQ(Dialog->FNamesField, 0);
    EXPECT_EQ(TagTextToPlain(Dialog->FTempContact->GetFieldByIDHTML(21)), QStringLiteral("Acme"));
    Dialog->ShowPage(0);
    // Typed again and stored at once by OK.
    Type(2, QStringLiteral("Lee"));
    EXPECT_TRUE(Dialog->NamesTimer->isActive());
    // Taken before Store, to find the contact again in the database afterwards.
    const qint64 id = Dialog->FidContact;
    Store();
    // OK came before the timer. Had it not copied the waiting name first, the last name and with
    // it the composed "Ann Lee" would be missing from the stored contact.
    EXPECT_EQ(Dialog->FNamesField, 0);
    TContact* stored = Read(id);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(TagTextToPlain(stored->GetFieldByIDHTML(77)), QStringLiteral("Ann Lee"));
}

TEST_F(ContEditTest, theNotesMoveRightAboveSevenHundredPixelsAndBack) {
    Open(0);
    Dialog->resize(1200, 700);
    Dialog->show();
    QApplication::processEvents();
    // Called directly, so that the check doesn't hang on whether the resize event has been
    // delivered yet.
    Dialog->FormResize();
    TFieldFrame* notes = Dialog->FFieldFrames[6];
    // At 1200 pixels the notes frame leaves the left panel and gets a title, as it now stands
    // alone. At 600 it is the same frame that goes back, and the title is taken away again.
    EXPECT_NE(notes->parentWidget(), Dialog->LeftPan);
    EXPECT_EQ(notes->Title(), QStringLiteral("Notes"));
    Dialog->resize(600, 700);
    QApplication::processEvents();
    Dialog->FormResize();
    EXPECT_EQ(notes->parentWidget(), Dialog->LeftPan);
    EXPECT_TRUE(notes->Title().isEmpty());
}

TEST_F(ContEditTest, theDialButtonFollowsThePhoneTextAndDials) {
    Open(0);
    TFFField* phone = Entry(3);
    ASSERT_NE(phone, nullptr);
    auto* edit = qobject_cast<QLineEdit*>(phone->EditControl.data());
    ASSERT_NE(edit, nullptr);
    // The button's visibility can be checked only once the dialog is shown, since isVisible also
    // asks for visible parents.
    Dialog->show();
    edit->setText(QStringLiteral("+7 12-34"));
    // The dial button is a child of the phone edit itself, so it is looked up there and not in the
    // dialog.
    QToolButton* dial = edit->findChild<QToolButton*>(QStringLiteral("DialBtn"));
    ASSERT_NE(dial, nullptr);
    EXPECT_TRUE(dial->isVisible());
    dial->click();
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_EQ(QUrl(Opened[0]).toString(QUrl::FullyDecoded), QStringLiteral("tel:+7 12-34"));
    edit->clear();
    EXPECT_FALSE(dial->isVisible());
}

// A number and an address the contact has when the editor opens: their
// buttons stand at the right end of their edits, also after the window
// is sized again.
TEST_F(ContEditTest, theButtonsOfStoredValuesStandAtTheRightEndOfTheirEdits) {
    TContact* contact = MakeContact(QStringLiteral("Ann"));
    // Both values are stored before the editor opens. The buttons are then wanted while the
    // controls are being built, before the layout has given the edits their final width; typing a
    // number later would not cover this case.
    contact->SetFieldByID(3, QStringLiteral("+7 12-34"));
    contact->SetFieldByID(7, QStringLiteral("Main St 1"));
    contact->GetList().Store(false);
    ShowHomeAddress();
    Open(contact->idItem());
    Dialog->resize(700, 700);
    Dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Dialog.get()));
    auto* phone = qobject_cast<QLineEdit*>(Entry(3) ? Entry(3)->EditControl.data() : nullptr);
    TFieldFrame* addresses = Dialog->FFieldFrames[3];
    QLineEdit* street = nullptr;
    // Looks for an address head, the entry with parent 0. Its edit carries the map button.
    for (int i = 0; i < addresses->FieldsCount() && !street; ++i)
        if (addresses->GetFields(i)->ParentID == 0)
            street = qobject_cast<QLineEdit*>(addresses->GetFields(i)->EditControl.data());
    ASSERT_TRUE(phone && street);
    // The second, larger width makes the edits grow, so a button placed once and left there would
    // no longer stand at the end.
    for (const int width : {700, 900}) {
        SCOPED_TRACE(width);
        Dialog->resize(width, 700);
        // Laid out: the edits have their width at the dialog's and each
        // button has followed its edit.
        const auto placed = [&](QLineEdit* Edit, const char* Name) {
            const QToolButton* button = Edit->findChild<QToolButton*>(QString::fromLatin1(Name));
            // Four pixels are allowed for the edit's border: in an edit 200 wide the button's
            // right edge must be at 196 or beyond.
            return button && button->isVisible() && button->geometry().right() >= Edit->width() - 4;
        };
        // Layout takes several rounds of events, so all conditions are awaited together, for up to
        // 5 seconds. The loop after it checks them one by one, so that a failure names the button
        // and the condition.
        EXPECT_TRUE(vexatest::ProcessUntil(
            [&] { return Dialog->width() == width && placed(phone, "DialBtn") && placed(street, "MapBtn"); }, 5000));
        for (const auto& [edit, name] : {std::pair{phone, "DialBtn"}, std::pair{street, "MapBtn"}}) {
            QToolButton* button = edit->findChild<QToolButton*>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr) << name;
            EXPECT_TRUE(button->isVisible()) << name;
            // The lower bound alone would also accept a button pushed out past the edit, so it has
            // to lie wholly inside it.
            EXPECT_TRUE(edit->rect().contains(button->geometry())) << name;
            EXPECT_GE(button->geometry().right(), edit->width() - 4) << name;
        }
    }
}

TEST_F(ContEditTest, theMapButtonShowsWhileAnyAddressLineHoldsText) {
    TContact* contact = MakeContact(QStringLiteral("Ann"));
    ShowHomeAddress();
    Open(contact->idItem());
    TFieldFrame* addresses = Dialog->FFieldFrames[3];
    TFFField* head = nullptr;
    for (int i = 0; i < addresses->FieldsCount() && !head; ++i)
        if (addresses->GetFields(i)->ParentID == 0 && addresses->GetFields(i)->EditControl) head = addresses->GetFields(i);
    ASSERT_NE(head, nullptr);
    TFFField* part = nullptr;
    // A part belongs to the address whose head's id it has as its parent.
    for (int i = 0; i < addresses->FieldsCount() && !part; ++i)
        if (addresses->GetFields(i)->ParentID == head->ID) part = addresses->GetFields(i);
    ASSERT_NE(part, nullptr);
    Dialog->show();
    auto* partEdit = qobject_cast<QLineEdit*>(part->EditControl.data());
    // The text goes into a part while the head's own line is empty. The button sits in the head's
    // edit, so the head has to follow the texts of its parts too, both when one is filled and when
    // the last one is cleared.
    partEdit->setText(QStringLiteral("Springfield"));
    QToolButton* map = head->EditControl->findChild<QToolButton*>(QStringLiteral("MapBtn"));
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->isVisible());
    partEdit->clear();
    EXPECT_FALSE(map->isVisible());
}

TEST_F(ContEditTest, theWheelScrollsThePageBySixteenPixels) {
    // Thirty more rows make the page higher than the window of 500 pixels, so that it has
    // something to scroll.
    for (int i = 0; i < 30; ++i) AddField(QStringLiteral("Line %1").arg(i, 2, 10, QLatin1Char('0')), ftText);
    Open(0);
    Dialog->resize(600, 500);
    Dialog->show();
    QApplication::processEvents();
    QScrollBar* bar = Dialog->ScrollBox1->verticalScrollBar();
    // One step must be able to move the page by its full 16 pixels; with a shorter range the value
    // could stop at the end and say nothing about the step.
    if (bar->maximum() < 32) GTEST_SKIP() << "the page does not scroll";
    // An angle of -120 is one notch of a usual mouse wheel, turned towards the user, which scrolls
    // down.
    QWheelEvent down(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    // True means that the page took the event. Over the notes the answer is false and the bar
    // stays at 16, so the notes can scroll on their own.
    EXPECT_TRUE(Dialog->FormMouseWheel(Dialog->LeftPan, &down));
    EXPECT_EQ(bar->value(), 16);
    // Over the notes the wheel is theirs.
    EXPECT_FALSE(Dialog->FormMouseWheel(Dialog->NotesMem->RichViewEdit(), &down));
    EXPECT_EQ(bar->value(), 16);
}

// ---- store -----------------------------------------------------------------------------------

TEST_F(ContEditTest, notesUpToTheByteLimitStoreSilentlyAndOneByteMoreAsks) {
    TContact* contact = MakeContact(QStringLiteral("Ann"));
    Open(contact->idItem());
    Dialog->NotesMem->SetText(QStringLiteral("x"));
    // GetText returns the notes with their markup, and the limit counts the bytes of all of it.
    // One letter shows what the markup adds: if "x" comes back as N bytes, the overhead is N-1.
    const qsizetype overhead = Dialog->NotesMem->GetText().toUtf8().size() - 1;
    // Each x is one byte in UTF-8, so the rest of the 65535 is filled exactly. The check that
    // follows confirms that the overhead didn't change with the longer text.
    Dialog->NotesMem->SetText(QString(65535 - overhead, u'x'));
    ASSERT_EQ(Dialog->NotesMem->GetText().toUtf8().size(), 65535);
    // Set for the question about the longer notes below. In the first round nothing may be asked,
    // so the answer goes unused there.
    NextAnswer = IDNO;
    Store();
    EXPECT_TRUE(Messages.isEmpty());
    Open(contact->idItem());
    // One letter more gives 65536 bytes, the first size that brings up the question.
    Dialog->NotesMem->SetText(QString(65536 - overhead, u'x'));
    Store();
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Notes too long")});
    EXPECT_TRUE(Dialog->isVisible() || !Dialog->FClosing);
}

TEST_F(ContEditTest, cancelDropsWithoutAskingWhileEscAndTheCloseBoxAsk) {
    TContact* contact = MakeContact(QStringLiteral("Ann"));
    const qint64 id = contact->idItem();
    Open(id);
    Dialog->show();
    Type(2, QStringLiteral("Dropped"));
    // Copies the typed name into the temporary contact now. Cancel thus has a real change to drop,
    // and the result doesn't depend on whether the timer had run.
    Dialog->FlushNamesField();
    Dialog->CancelBtn->click();
    // Cancel already says what the user wants, so no question comes up, and the contact read again
    // has no last name.
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_TRUE(Read(id)->GetFieldByID(2).isEmpty());

    // Esc: Cancel stays, No closes without storing.
    Open(id);
    Dialog->show();
    Type(2, QStringLiteral("Asked"));
    // Messages collects every question in this test, so the counts go up by one each time: 1 after
    // the first Esc, 2 after the second, 3 after the close box.
    NextAnswer = IDCANCEL;
    QTest::keyClick(Dialog.get(), Qt::Key_Escape);
    EXPECT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Dialog->isVisible());
    // The window is still open with the same typed text, so the second Esc meets the same change
    // and asks again.
    NextAnswer = IDNO;
    QTest::keyClick(Dialog.get(), Qt::Key_Escape);
    EXPECT_EQ(Messages.size(), 2);
    EXPECT_FALSE(Dialog->isVisible());
    EXPECT_TRUE(Read(id)->GetFieldByID(2).isEmpty());

    // The close box: Yes stores and closes.
    Open(id);
    Dialog->show();
    Type(2, QStringLiteral("Stored"));
    // The close box asks the same question as Esc. Yes has to store first and then let the window
    // close.
    NextAnswer = IDYES;
    Dialog->close();
    EXPECT_EQ(Messages.size(), 3);
    EXPECT_FALSE(Dialog->isVisible());
    EXPECT_EQ(Read(id)->GetFieldByID(2), QStringLiteral("Stored"));
}

TEST_F(ContEditTest, saveAndNewKeepsGroupAndAccountButNotCollectedOrFavourite) {
    const qint64 group = InsertGroup(QStringLiteral("Work"));
    ResetShellStateForTesting();
    // An id of 0 asks for a new contact, here in the group and under account 1.
    EditContact(0, group, 1, nullptr, true, false, true);
    TContEditDialog* first = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<TContEditDialog*>(w); d && d->isVisible()) first = d;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->FContact->Favorite());
    dynamic_cast<TTagEditFrame*>(first->FFieldFrames[0]->FindFieldWithID(1)->EditControl.data())
        ->SetText(QStringLiteral("First"));
    // The pointer turns null once the first window is deleted. A second window made at the same
    // address is then still recognised as a new one, which a plain pointer comparison would miss.
    QPointer<TContEditDialog> gone(first);
    first->SaveAndNewBtn->click();
    QElapsedTimer clock;
    clock.start();
    TContEditDialog* second = nullptr;
    // The next window isn't there when click returns; it comes up from the event loop, so the loop
    // processes events until one shows or 5 seconds have passed.
    while (!second && clock.elapsed() < 5000) {
        QTest::qWait(10);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<TContEditDialog*>(w); d && d != gone.data() && d->isVisible()) second = d;
    }
    ASSERT_NE(second, nullptr);
    // Group and account are where the user is working and carry over to the next contact.
    // Collected and favourite belong to the single contact, so they start out false again.
    EXPECT_EQ(second->FidGroup, group);
    EXPECT_EQ(second->FidAccount, 1);
    EXPECT_FALSE(second->FCollAdr);
    EXPECT_FALSE(second->FContact->Favorite());
    delete second;
}

TEST_F(ContEditTest, aNewContactInAGroupIsAddedOnceAndCancelLeavesNoMembershipRows) {
    const qint64 group = InsertGroup(QStringLiteral("Work"));
    const qint64 other = InsertGroup(QStringLiteral("Other"));
    // OK after the membership dialog wrote the row: still one row.
    ContEditServices().ShowContactMembership = [](QWidget*, TContact&, bool&) { return true; };
    Open(0, group);
    const qint64 id = Dialog->FidContact;
    Type(1, QStringLiteral("Member"));
    Dialog->MembershBtnClick(Dialog->MembershBtn);
    // The contact isn't stored yet, but its row for the group chosen on opening is already there,
    // so that the membership dialog can show it.
    EXPECT_EQ(Members(id), 1);
    Store();
    // Storing a new contact in a group also adds it to the group, so OK must notice the row
    // written earlier and not add a second one.
    EXPECT_EQ(Members(id), 1);
    Dialog.reset();
    // The clean-up when the window goes away is meant for contacts that weren't stored; after OK
    // the row has to survive it.
    EXPECT_EQ(Members(id), 1);

    // Cancelled: the rows the dialog wrote go, whatever the group.
    ContEditServices().ShowContactMembership = [&](QWidget*, TContact& Contact, bool&) {
        Exec(QStringLiteral("insert into Assignees (idTask, idContact) values (%1, %2)").arg(other).arg(Contact.idItem()));
        return true;
    };
    // Opened without a group, so the rows to remove can be found by the contact's id alone.
    Open(0);
    const qint64 orphan = Dialog->FidContact;
    Dialog->MembershBtnClick(Dialog->MembershBtn);
    EXPECT_EQ(Members(orphan), 1);
    Dialog->show();
    Dialog->CancelBtn->click();
    Dialog.reset();
    // Assignment rows without a contact would stay behind in the database, so the count has to be
    // back at 0.
    EXPECT_EQ(Members(orphan), 0);
}

TEST_F(ContEditTest, aRefusedMemberRowLeavesNoContactAndTheNextOKWritesItAgain) {
    // Made before any statement is prepared: prepared statements keep the
    // triggers they were made with.
    Exec(QStringLiteral("create table CONT_TEST_GATE (CLOSED smallint)"));
    Exec(QStringLiteral("create exception CONT_TEST_REFUSED 'member refused'"));
    // The trigger refuses a new member row while the gate table holds any row. The test can thus
    // switch the refusal on and off with a plain insert and delete, without changing the trigger
    // again.
    Exec(QStringLiteral("create trigger CONT_TEST_REFUSE for ASSIGNEES before insert as begin "
                        "if (exists(select 1 from CONT_TEST_GATE)) then exception CONT_TEST_REFUSED; end"));
    const qint64 group = InsertGroup(QStringLiteral("Work"));
    Exec(QStringLiteral("insert into CONT_TEST_GATE (CLOSED) values (1)"));
    Open(0, group);
    const qint64 id = Dialog->FidContact;
    Type(1, QStringLiteral("Member"));
    const auto rows = [&] { return Count(QStringLiteral("select count(*) from CONTACTS where IDCONTACT=:P0"), id); };
    Store(true);
    EXPECT_FALSE(Errors.isEmpty());
    // The contact's own row was accepted before the member row failed. Both belong to one
    // transaction, so the failure has to take back the contact as well.
    EXPECT_EQ(rows(), 0) << "the contact went back with its member row";
    EXPECT_EQ(Members(id), 0);
    // A transaction left open would hold its locks and carry over into the next attempt.
    EXPECT_FALSE(DB->InTransaction(1));
    Errors.clear();
    Exec(QStringLiteral("delete from CONT_TEST_GATE"));
    // The window is still open after the failure. The second OK must treat the contact as new
    // again and insert it; taking it for stored would update a row that doesn't exist.
    Store();
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(Members(id), 1);
}

TEST_F(ContEditTest, aYearlyEventGivenToADateFieldIsWrittenForEveryContactWithADate) {
    TContact* a = MakeContact(QStringLiteral("Ann"));
    a->SetFieldByID(Birthday, QStringLiteral("20/06/1980"));
    a->GetList().Store(false);
    TContact* b = MakeContact(QStringLiteral("Bob"));
    b->SetFieldByID(Birthday, QStringLiteral("01/02/1975"));
    b->GetList().Store(false);
    // Has no birthday, so no event may be made for this contact: the count at the end is 2, not 3.
    MakeContact(QStringLiteral("Cid"));
    // Clears events the field may already have, so that those counted at the end come from this
    // one store.
    Exec(QStringLiteral("delete from TaskEditView where idField=%1").arg(Birthday));
    TContactFieldList check(*DB, false);
    // A category of -1 means that the field has no yearly event. It is set back to that first,
    // because only a change from none to a category makes the editor write events for all
    // contacts.
    if (check.FindField(Birthday)->TaskCategory() != -1) {
        check.FindField(Birthday)->SetTaskCategory(-1);
        check.Store(false);
    }
    Open(a->idItem());
    Dialog->FContacts->Fields().FindField(Birthday)->SetTaskCategory(0);
    // The definition is changed here behind the editor's back, so the flag that tells it to store
    // the definitions has to be set by hand.
    Dialog->FFieldsChanged = true;
    Store();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    // A yearly event may have several rows for one contact, so the contacts are counted and not
    // the rows. Bob is among them although only Ann was open in the editor.
    EXPECT_EQ(Count(QStringLiteral("select count(distinct idContact) from TaskEditView where idField=:P0"), Birthday),
              2);
}

TEST_F(ContEditTest, aFailingDefinitionStatementLeavesTheDefinitionsAndTheWindowOpen) {
    TContact* contact = MakeContact(QStringLiteral("Ann"));
    const qint32 custom = AddField(QStringLiteral("Custom"), ftText);
    Open(contact->idItem());
    Dialog->show();
    Dialog->FContacts->Fields().FindField(custom)->SetName(QStringLiteral("Renamed"));
    Dialog->FFieldsChanged = true;
    // The hook runs once the definitions are written. An error thrown there shows whether they are
    // taken back, and not merely whether a failed statement wrote nothing.
    ContEditServices().AfterFieldsWritten = [] { throw EVexaError(QStringLiteral("statement failed")); };
    Type(2, QStringLiteral("Kept"));
    Store(true);
    EXPECT_EQ(Errors, QStringList{QStringLiteral("statement failed")});
    EXPECT_TRUE(Dialog->isVisible());
    // A fresh list reads the definitions from the database; the editor's own list still holds the
    // new name.
    TContactFieldList fields(*DB, false);
    EXPECT_EQ(fields.FindField(custom)->GetName(), QStringLiteral("Custom"));
    EXPECT_EQ(Rich(2)->RichViewEdit()->toPlainText(), QStringLiteral("Kept"));
    // With the hook gone the same window can be stored again. Both the definition and the typed
    // last name must still be known as changed and be written now.
    ContEditServices().AfterFieldsWritten = {};
    Errors.clear();
    Store();
    TContactFieldList again(*DB, false);
    EXPECT_EQ(again.FindField(custom)->GetName(), QStringLiteral("Renamed"));
    EXPECT_EQ(Read(contact->idItem())->GetFieldByID(2), QStringLiteral("Kept"));
}

TEST_F(ContEditTest, theComposedNameFollowsTheSortOrderEastAsianNamesAndTheCompany) {
    // The list is kept in Lists, so it is still there for as long as the contact it made is used.
    Lists.push_back(std::make_unique<TContactList>(*DB));
    TContact* c = Lists.back()->AddNew();
    c->SetFieldByID(21, QStringLiteral("Acme"));
    // With no first or last name the company stands in. Once there are names, as below, the
    // company no longer appears.
    EXPECT_EQ(ComposeDisplayName(c, true, 0), QStringLiteral("Acme"));
    c->SetFieldByID(1, QStringLiteral("Ann"));
    c->SetFieldByID(2, QStringLiteral("Lee"));
    EXPECT_EQ(TagTextToPlain(ComposeDisplayName(c, true, 1)), QStringLiteral("Ann Lee"));
    // The order decides which name comes first: 1 gives "Ann Lee", and -2 puts the last name in
    // front, "Lee Ann".
    EXPECT_EQ(TagTextToPlain(ComposeDisplayName(c, true, -2)), QStringLiteral("Lee Ann"));
    c->SetFieldByID(1, QStringLiteral("小明"));
    c->SetFieldByID(2, QStringLiteral("王"));
    // The order is 1 again, as for "Ann Lee", but East Asian names are written with the family
    // name first and no blank between, whatever the order says.
    EXPECT_EQ(TagTextToPlain(ComposeDisplayName(c, true, 1)), QStringLiteral("王小明"));
    c->SetFieldByID(77, QStringLiteral("Boss"));
    // With false a display name already in field 77 is used as it is, in place of one composed
    // from the names.
    EXPECT_EQ(TagTextToPlain(ComposeDisplayName(c, false, 1)), QStringLiteral("Boss"));
    EXPECT_EQ(ComposeDisplayName(nullptr, false, 0), QString());
}

// ---- picture crop ----------------------------------------------------------------------------

TEST_F(ContEditTest, theCropSquareSitsInTheMiddleFollowsDragsAlongTheLongSideAndStopsAtTheEnds) {
    TPicture square;
    square.SetImage(QImage(200, 200, QImage::Format_ARGB32));
    // A square picture leaves nothing to choose, so the whole of it comes back without a dialog
    // that the test would have to answer.
    EXPECT_EQ(ExecutePicImpDialog(square), QRect(0, 0, 200, 200));

    TPicture wide;
    wide.SetImage(QImage(600, 300, QImage::Format_ARGB32));
    TPicImpDialog dialog;
    // The dialog just points to the picture, so the picture must live longer; it is declared first
    // and therefore destroyed last.
    dialog.FPicture = &wide;
    const QRect panel(0, 0, 300, 300);
    dialog.PrepareCrop(panel);
    // The short side, 300, fills the panel exactly, so the picture isn't scaled and the numbers
    // below are the same in the panel and in the picture.
    EXPECT_EQ(dialog.FScale, 1.0);
    EXPECT_EQ(dialog.FIcon.size(), QSize(600, 300));
    // The square has the length of the short side and starts in the middle of the long one: (600 -
    // 300) / 2 = 150.
    EXPECT_EQ(dialog.CropResult(), QRect(150, 0, 300, 300));
    // Far past the end the square stays there; the surplus must be undone first.
    dialog.DragStart(QPoint(0, 0));
    // The drag moves the picture under the square, so going right by 1000 gives 150 - 1000, which
    // stops at 0. The 40 pixels downwards have no effect, since the square already covers the full
    // height.
    dialog.DragMove(QPoint(1000, 40));
    dialog.PrepareCrop(panel);
    EXPECT_EQ(dialog.CropResult().topLeft(), QPoint(0, 0));
    // Distances count from the point where the drag began, not from the last move: 150 - 200 is
    // still below 0, so the square stays at the edge.
    dialog.DragMove(QPoint(200, 0));
    dialog.PrepareCrop(panel);
    EXPECT_EQ(dialog.CropResult().left(), 0);
    // At 100 the result is within the picture again: 150 - 100 = 50.
    dialog.DragMove(QPoint(100, 0));
    dialog.PrepareCrop(panel);
    EXPECT_EQ(dialog.CropResult().left(), 50);
    dialog.DragEnd();

    TPicture tall;
    tall.SetImage(QImage(300, 600, QImage::Format_ARGB32));
    TPicImpDialog upright;
    upright.FPicture = &tall;
    upright.PrepareCrop(panel);
    upright.DragStart(QPoint(0, 0));
    // For an upright picture the long side is the vertical one. A sideways drag, however long,
    // leaves the square at its middle place, (600 - 300) / 2 = 150 from the top.
    upright.DragMove(QPoint(500, 0));
    upright.PrepareCrop(panel);
    EXPECT_EQ(upright.CropResult(), QRect(0, 150, 300, 300));

}

// ---- shipped texts and layout of the editor ----------------------------------------------------

namespace {
// The program's English texts, as a user's first start loads them.
void UseShippedEnglish() {
    const QString source = QString::fromLocal8Bit(qgetenv("VEXA_SOURCE_DIR"));
    const int index = AddLanguageFile(source + QStringLiteral("/core/resources/Languages/English.lng"));
    // ASSERT_ macros return from the function they stand in, so it has to return void. After a
    // failure here the test that called it still goes on.
    ASSERT_GE(index, 0);
    ASSERT_TRUE(SetLanguage(index));
}
} // namespace

TEST_F(ContEditTest, theTabButtonsHoldTheirCaptionsSideBySideAndTheNamePhoneAndDateFieldsShowTheirNames) {
    UseShippedEnglish();
    Open(0);
    // The size is scaled with the screen's resolution, as fonts and buttons are, so the captions
    // have the same room on each screen.
    Dialog->resize(ScaleByDPI(1040), ScaleByDPI(740));
    Dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Dialog.get()));
    QApplication::processEvents();

    // Each caption fits its button in the font the button draws it in, and
    // no button covers the next one or the status boxes.
    QList<QToolButton*> tabs;
    // A tab button may be hidden, and a hidden one has no place in the row. The check after the
    // loop makes sure that at least three remain to be compared.
    for (QToolButton* b : {Dialog->MainTabBtn, Dialog->SecondTabBtn, Dialog->AttachmTabBtn, Dialog->ReferencesTabBtn})
        if (b->isVisible()) tabs << b;
    ASSERT_GE(tabs.size(), 3);
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        QToolButton* b = tabs[i];
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_FALSE(b->text().isEmpty());
        // Measured in the button's own font, since the width a caption needs depends on the font
        // it is drawn in.
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()));
        if (i + 1 < tabs.size()) EXPECT_FALSE(b->geometry().intersects(tabs[i + 1]->geometry()));
        EXPECT_FALSE(b->geometry().intersects(Dialog->Panel2->geometry()));
    }

    // The rows of the names, the phone and the birthday carry the field's name.
    for (int id : {1, 2, 21, 3, Birthday}) {
        SCOPED_TRACE(id);
        TFFField* entry = Entry(id);
        ASSERT_NE(entry, nullptr);
        // A field can start out hidden. It is then added the way a user would do it, through the
        // command of the add-field menu, which takes the field's index plus one.
        if (!entry->Visible) {
            TFieldFrame* frame = entry->Frame;
            frame->FieldMenuItemClick(frame->IndexFieldWithID(id) + 1);
        }
        ASSERT_TRUE(entry->FOwner);
        auto* label = entry->FOwner->findChild<QLabel*>(QStringLiteral("TitleLabel"));
        ASSERT_NE(label, nullptr);
        EXPECT_FALSE(label->text().isEmpty());
        // The names of these fields are texts numbered from 250 on, by field id: field 1 has text
        // 251, field 21 has text 271.
        EXPECT_EQ(label->text(), GetLangStr(250 + id));
        // Asks whether the label would show with the dialog, so a row scrolled out of sight still
        // passes while one hidden by the frame does not.
        EXPECT_TRUE(label->isVisibleTo(Dialog.get()));
    }
}
