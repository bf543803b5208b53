// The events pane's drawing on offscreen widgets: the day boxes' frames and
// gaps read back from the painted list, the time column, the title glyphs'
// order, the empty-week note of the side panel and the forecast on the
// headers for each provider kind. Geometry is compared with what the pane
// computes and colours are read away from text, so no font matters.
#include "modules/today/tests/TasksSubFixture.h"

#include "core/items/ToDo.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "modules/calendar/weather/WeatherData.h"
#include "modules/calendar/weather/WeatherService.h"
#include "modules/calendarviews/WeatherSymbols.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/widgets/ItemHint.h"

#include <QImage>

namespace vexatest {

class TasksSubPaintTest : public TasksSubTest {
protected:
    void SetUp() override {
        TasksSubTest::SetUp();
        SavedFormats = *FormatSettings();
        TFormatSettings fs = SavedFormats;
        fs.ShortTimeFormat = QStringLiteral("hh:nn");
        SetFormatSettings(fs);
        Settings::Tasks::ShowTimesType = 0;
        Settings::Tasks::WeatherTempUnits = 0;
        SetCurrentWeatherData(nullptr);
    }
    void TearDown() override {
        SetCurrentWeatherData(nullptr);
        SetItemHintDelays(0, 0);
        HideItemHint();
        Settings::Tasks::ShowTimesType.Reset();
        Settings::Tasks::WeatherTempUnits.Reset();
        Settings::Tasks::DisplCat.Reset();
        Settings::ToDos::DisplCat.Reset();
        SetFormatSettings(SavedFormats);
        TasksSubTest::TearDown();
    }
    QImage Shot() const { return Pane->TasksVT->viewport()->grab().toImage(); }
    QRect RowOf(const QModelIndex& node) const { return Pane->TasksVT->RowRect(node); }
    // Hourly slots from yesterday for ten days, updated an hour ago.
    std::unique_ptr<TWeatherData> Forecast(double updatedDaysAgo = 1.0 / 24) const {
        auto data = std::make_unique<TWeatherData>();
        data->FUpdatedAt = Now.Value() - updatedDaysAgo;
        for (int h = -24; h < 240; ++h) {
            TWeatherTimeData& s = *data->Add();
            s.FDateTime = Day.Value() + h / 24.0;
            s.FAirTemperature = 11;
            s.FNext1HourIcon = QStringLiteral("cloudy");
            s.FNext6HoursIcon = QStringLiteral("clearsky_day");
            s.FNext6HoursMinAirTemperature = 18;
            s.FNext6HoursMaxAirTemperature = 22;
            s.FIsDayTime = true;
        }
        return data;
    }

    TFormatSettings SavedFormats;
};

TEST_F(TasksSubPaintTest, todaysBoxIsFramedInBlueOthersInTheScrollBarColourAndOnlyTheyHaveAGapAbove) {
    Settings::Today::TasksPreviewPrior = 1;
    Settings::Today::TasksPreview = 2;
    const qint64 today = InsertEvent(QStringLiteral("Review"), At(0, 14), At(0, 15));
    OpenFilled();
    ASSERT_EQ(Days(), EventRows({"@-1", "@0", "  Review", "@1"}));
    const QImage shot = Shot();
    const QMargins m = Pane->ListMargins();
    ASSERT_GT(m.top(), 0);
    const QColor blue(0x36, 0x9C, 0xE2);
    const QColor other = ToQColor(clScrollBar);
    const QColor list = ToQColor(cl3DLight);
    ASSERT_NE(other, list);
    // The top edge is read right of the caption's start and left of the date.
    const int x = m.left() + 6;
    struct TCase {
        int Offset;
        QColor Frame;
        int Gap;
    };
    const TCase cases[] = {{-1, other, m.top()}, {0, blue, 0}, {1, other, m.top()}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Offset);
        const QRect row = RowOf(Pane->DayHeaderNode(c.Offset));
        ASSERT_TRUE(row.isValid());
        EXPECT_EQ(shot.pixelColor(x, row.top() + c.Gap), c.Frame);
        EXPECT_EQ(shot.pixelColor(m.left(), row.top() + c.Gap + 1), c.Frame); // the left side
        if (c.Gap > 0) {
            EXPECT_EQ(shot.pixelColor(x, row.top() + c.Gap - 1), list);
        }
        // The day end closes the box along its bottom.
        const QRect end = RowOf(Pane->DayHeaderNode(c.Offset).siblingAtRow(Pane->DayHeaderNode(c.Offset).row() + 1));
        ASSERT_TRUE(end.isValid());
        const bool last = Pane->DayHeaderNode(c.Offset).row() + 2 == Pane->FTasksModel->rowCount();
        EXPECT_EQ(shot.pixelColor(x, end.bottom() - (last && Pane->PaneFillsParent() ? m.bottom() : 0)), c.Frame);
    }
    // An item row carries today's frame on both sides, the margins outside in the list colour.
    const QRect item = RowOf(Node(today));
    const int y = item.top() + item.height() / 2;
    EXPECT_EQ(shot.pixelColor(m.left(), y), blue);
    EXPECT_EQ(shot.pixelColor(item.right() - m.right(), y), blue);
    EXPECT_EQ(shot.pixelColor(m.left() - 1, y), list);
    // Past days have their own background (inside the box, away from the caption).
    const QRect past = RowOf(Pane->DayHeaderNode(-1));
    EXPECT_EQ(shot.pixelColor(m.left() + 3, past.top() + m.top() + 3), QColor(0xF1, 0xF1, 0xF1));
}

TEST_F(TasksSubPaintTest, anEventOverMidnightShowsItsTimesUnderBothDaysAsTheTimesTypeAllows) {
    const qint64 late = InsertEvent(QStringLiteral("Night shift"), At(0, 21), At(1, 1));
    OpenFilled();
    const QModelIndexList nodes = Nodes(late);
    ASSERT_EQ(nodes.size(), 2);
    struct TCase {
        int Type;
        const char* First;
        const char* Second;
    };
    // A value out of range counts as 0.
    const TCase cases[] = {{0, "21:00–23:59", "00:00–01:00"},
                           {1, "21:00", "00:00"},
                           {2, "", ""},
                           {7, "21:00–23:59", "00:00–01:00"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Type);
        Settings::Tasks::ShowTimesType = c.Type;
        EXPECT_EQ(Pane->TimeText(nodes[0]), QString::fromUtf8(c.First));
        EXPECT_EQ(Pane->TimeText(nodes[1]), QString::fromUtf8(c.Second));
    }
}

TEST_F(TasksSubPaintTest, titleGlyphsRunFromTheRightInTheOrderTaskAccessColourRepeatPriority) {
    Settings::Tasks::DisplCat = 1;
    Settings::ToDos::DisplCat = 1;
    auto list = Events();
    TTask* master = NewSerie(*list, 3, QStringLiteral("Stand-up"));
    const qint64 serie = master->idItem();
    const qint32 category = InsertCategory(QStringLiteral("Team"));
    Exec(QStringLiteral("update Tasks set ReadAccess=0, Priority=2, Category=%1 where idParent=%2")
             .arg(category)
             .arg(serie));
    const qint64 plain = InsertEvent(QStringLiteral("Plain"), At(0, 16), At(0, 17));
    OpenFilled();
    // A task shown in the calendar, private, of high priority, added to the pane's list.
    TBaseTask* task = Pane->View().Tasks().AddNew(itToDo);
    task->SetTitle(QStringLiteral("Call back"));
    task->SetStartTime(At(0, 12));
    task->SetEndTime(At(0, 13));
    task->SetidCalendar(Calendar);
    task->SetPriority(3);
    task->SetStatus(isPrivate);
    static_cast<TToDo*>(task)->SetShowInSchedule(true);
    Pane->LoadList(QString());
    // Tomorrow's stand-up is an occurrence of the series.
    const QModelIndex occurrence = Pane->FTasksModel->index(0, 0, Pane->DayHeaderNode(1));
    ASSERT_NE(Pane->ItemOfNode(occurrence), nullptr);
    EXPECT_NE(Pane->ItemOfNode(occurrence)->idItem(), serie);
    QModelIndex taskNode;
    for (int c = 0; c < Pane->FTasksModel->rowCount(Pane->DayHeaderNode(0)); ++c) {
        const QModelIndex node = Pane->FTasksModel->index(c, 0, Pane->DayHeaderNode(0));
        if (Pane->ItemOfNode(node) == task) taskNode = node;
    }
    ASSERT_TRUE(taskNode.isValid()) << Rows().join(u'|').toStdString();
    using G = TTasksSubForm;
    struct TCase {
        QModelIndex Node;
        std::vector<G::TTitleGlyphKind> Kinds;
    };
    const TCase cases[] = {{occurrence, {G::tgAccess, G::tgColor, G::tgRepeat, G::tgPriority}},
                           {taskNode, {G::tgTask, G::tgAccess, G::tgPriority}},
                           {Node(plain), {}}};
    const QRect plainTitle = Pane->TitleRect(Node(plain));
    for (const TCase& c : cases) {
        const QRect row = RowOf(c.Node);
        const QRect cell(Pane->TasksVT->columnWidth(0), row.top(), row.width() - Pane->TasksVT->columnWidth(0),
                         row.height());
        const auto glyphs = Pane->TitleGlyphs(c.Node, cell);
        std::vector<G::TTitleGlyphKind> kinds;
        for (const auto& glyph : glyphs) kinds.push_back(glyph.Kind);
        EXPECT_EQ(kinds, c.Kinds);
        for (size_t i = 1; i < glyphs.size(); ++i) EXPECT_LE(glyphs[i].Rect.right(), glyphs[i - 1].Rect.left());
        // The title ends left of the last glyph and is narrower by what they took.
        const QRect title = Pane->TitleRect(c.Node);
        if (!glyphs.empty()) {
            EXPECT_LT(title.right(), glyphs.back().Rect.left());
            EXPECT_LT(title.width(), plainTitle.width());
        } else {
            EXPECT_EQ(title, plainTitle.translated(0, row.top() - RowOf(Node(plain)).top()));
        }
    }
}

TEST_F(TasksSubPaintTest, aSidePanelWeekWithoutItemsShowsTheNoteWithSevenAndTheDate) {
    const TDateTime start(Day.Value() + 20);
    // An empty range brings no refresh result: the days are built at once.
    Open(false, start);
    EXPECT_EQ(Pane->EmptyWeekText(), QStringLiteral("No events in the next 7 days from ") + DateToStr(start));
    // Days without entries take no height.
    for (int offset = 0; offset < 7; ++offset) EXPECT_EQ(RowOf(Pane->DayHeaderNode(offset)).height(), 0) << offset;
    InsertEvent(QStringLiteral("Trip"), At(22, 9), At(22, 10));
    ASSERT_TRUE(Refreshed());
    EXPECT_TRUE(Pane->EmptyWeekText().isEmpty());
    EXPECT_GT(RowOf(Pane->DayHeaderNode(2)).height(), 0);
    EXPECT_EQ(RowOf(Pane->DayHeaderNode(3)).height(), 0);
}

TEST_F(TasksSubPaintTest, forecastsOlderThanNineDaysFromTheFutureOrWithoutSlotsAreDroppedOnArrival) {
    InsertEvent(QStringLiteral("Review"), At(0, 14), At(0, 15));
    OpenFilled();
    struct TCase {
        const char* Name;
        double UpdatedDaysAgo;
        bool Slots;
        bool Kept;
    };
    const TCase cases[] = {{"ten days old", 10, true, false},
                           {"from the future", -1.0 / 24, true, false},
                           {"without slots", 0.1, false, false},
                           {"a day old", 1, true, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A kept forecast first, so that dropping replaces it.
        Pane->WeatherArrived(Forecast());
        ASSERT_NE(CurrentWeatherData(), nullptr);
        auto data = Forecast(c.UpdatedDaysAgo);
        if (!c.Slots) data->Clear();
        Pane->WeatherArrived(std::move(data));
        EXPECT_EQ(CurrentWeatherData() != nullptr, c.Kept);
        Shot();
        ASSERT_FALSE(Pane->FWeatherIconRects.empty());
        EXPECT_EQ(!Pane->FWeatherIconRects[0].isEmpty(), c.Kept);
        EXPECT_EQ(!Pane->FTemperRect.isEmpty(), c.Kept);
    }
}

TEST_F(TasksSubPaintTest, todaysHeaderShowsEachProvidersIconAndTemperatureInTheChosenUnit) {
    InsertEvent(QStringLiteral("Review"), At(0, 14), At(0, 15));
    OpenFilled();
    struct TCase {
        const char* Name;
        bool German;
        bool UnitedStates;
        int Units;
        // The forecast's next-6-hours icon and air temperature (null, 11: as made).
        const char* SixHourIcon;
        double Air;
        // The expected icon (null: none) and temperature text.
        const char* Icon;
        const char* Temperature;
    };
    // Other providers: the next-6-hours icon and the mean of its range;
    // German: the day's icon and the temperature now; United States: the
    // temperature now, never converted. Unknown names and 999 draw nothing.
    const TCase cases[] = {{"other", false, false, 0, nullptr, 11, "clearsky_day", "20°"},
                           {"other in Fahrenheit", false, false, 1, nullptr, 11, "clearsky_day", "68°"},
                           {"German", true, false, 0, nullptr, 11, "cloudy", "11°"},
                           {"German in Fahrenheit", true, false, 1, nullptr, 11, "cloudy", "52°"},
                           {"United States", false, true, 1, nullptr, 11, "clearsky_day", "11°"},
                           {"German, temperature unknown", true, false, 0, nullptr, 999, "cloudy", ""},
                           {"icon not in the table", false, false, 0, "nosuchsky_day", 11, nullptr, ""}};
    const TImageList& icons = WeatherIconList(16);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Settings::Tasks::WeatherTempUnits = c.Units;
        auto data = Forecast();
        data->FIsDEData = c.German;
        data->FIsUSData = c.UnitedStates;
        for (int i = 0; i < data->Count(); ++i) {
            if (c.SixHourIcon) data->Items(i)->FNext6HoursIcon = QString::fromUtf8(c.SixHourIcon);
            data->Items(i)->FAirTemperature = c.Air;
        }
        Pane->WeatherArrived(std::move(data));
        const QImage shot = Shot();
        EXPECT_EQ(Pane->FTemperText, QString::fromUtf8(c.Temperature));
        EXPECT_EQ(Pane->FTemperRect.isEmpty(), !*c.Temperature);
        const QRect header = RowOf(Pane->DayHeaderNode(0));
        const QRect icon = Pane->FWeatherIconRects[0].translated(header.topLeft());
        if (!c.Icon) {
            EXPECT_TRUE(icon.isEmpty());
            EXPECT_TRUE(Pane->FWeatherIconRects[1].isEmpty());
            continue;
        }
        // The icon of the expected name is where the pane says it drew it.
        ASSERT_EQ(icon.size(), QSize(icons.Width(), icons.Height()));
        const QImage expected = icons.Image(WeatherSymbolIndex(QString::fromUtf8(c.Icon)));
        int compared = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                if (expected.pixelColor(x, y).alpha() == 255) {
                    EXPECT_EQ(shot.pixelColor(icon.left() + x, icon.top() + y), expected.pixelColor(x, y));
                    ++compared;
                }
        EXPECT_GT(compared, 0);
        // The temperature sits left of the icon; tomorrow has an icon but no temperature.
        if (*c.Temperature) {
            EXPECT_LT(Pane->FTemperRect.translated(header.topLeft()).right(), icon.left());
        }
        EXPECT_FALSE(Pane->FWeatherIconRects[1].isEmpty());
    }
}

TEST_F(TasksSubPaintTest, theWeatherHintShowsOverTheDrawnIconAndTemperatureOnly) {
    InsertEvent(QStringLiteral("Review"), At(0, 14), At(0, 15));
    OpenFilled();
    Pane->WeatherArrived(Forecast());
    Shot();
    const QRect header = RowOf(Pane->DayHeaderNode(0));
    const QRect icon = Pane->FWeatherIconRects[0].translated(header.topLeft());
    const QRect temper = Pane->FTemperRect.translated(header.topLeft());
    ASSERT_FALSE(icon.isEmpty());
    ASSERT_FALSE(temper.isEmpty());
    const QMargins m = Pane->ListMargins();
    // A hint waits long enough that only the pane can end it.
    SetItemHintDelays(60000, 60000);
    struct TCase {
        const char* Name;
        QPoint Pos;
        bool Hint;
    };
    const TCase cases[] = {{"icon", icon.center(), true},
                           {"left of the caption", QPoint(m.left() + 3, header.bottom() - 1), false},
                           {"temperature", temper.center(), true},
                           {"below the list", QPoint(m.left() + 3, Pane->TasksVT->viewport()->height() - 1), false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QTest::mouseMove(Pane->TasksVT->viewport(), c.Pos);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ItemHintPending() == c.Hint; }, 2000));
        EXPECT_EQ(Pane->TasksVT->viewport()->cursor().shape(), Qt::ArrowCursor);
    }
}

TEST_F(TasksSubPaintTest, theMenuButtonSitsAtTheTopPanelsRightEdgeOnTheLightColour) {
    OpenFilled();
    Pane->TopPan->show();
    // Its first painting places it.
    Pane->MorePB->grab();
    const QImage button = Pane->MorePB->grab().toImage();
    ASSERT_GT(Pane->MorePB->width(), ScaleByDPI(4));
    EXPECT_EQ(Pane->MorePB->geometry().right(), Pane->TopPan->width() - 1);
    // The glyph is drawn from the top left; the bottom right stays the fill.
    EXPECT_EQ(button.pixelColor(button.width() - 1, button.height() - 1), ToQColor(cl3DLight));
}

TEST_F(TasksSubPaintTest, hintsAreMadeAgainOnlyForAnotherItemStampOrLink) {
    const qint64 id = InsertEvent(QStringLiteral("Review"), At(0, 14), At(0, 15));
    OpenFilled();
    TBaseTask* item = Pane->ItemOfNode(Node(id));
    ASSERT_NE(item, nullptr);
    const QString hint = Pane->ItemHintText(*item);
    EXPECT_FALSE(hint.isEmpty());
    // The same stamp answers what was made for it.
    Pane->FHintText = QStringLiteral("kept");
    EXPECT_EQ(Pane->ItemHintText(*item), QStringLiteral("kept"));
    // A change a minute later stamps the item: the hint is made anew.
    TDateTime::SetClockForTesting(TDateTime(Now.Value() + 1.0 / 1440));
    item->SetTitle(QStringLiteral("Review 2"));
    EXPECT_NE(Pane->ItemHintText(*item), QStringLiteral("kept"));
    const QString link = QStringLiteral("vexa:item?id=1");
    Pane->LinkHintText(link);
    Pane->FHintURLText = QStringLiteral("kept");
    EXPECT_EQ(Pane->LinkHintText(link), QStringLiteral("kept"));
    EXPECT_NE(Pane->LinkHintText(link + u'2'), QStringLiteral("kept"));
    // Leaving every node empties both caches.
    QTest::mouseMove(Pane->TasksVT->viewport(), QPoint(2, Pane->TasksVT->viewport()->height() - 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Pane->FHintURL.isEmpty(); }, 2000));
    EXPECT_NE(Pane->ItemHintText(*item), QStringLiteral("kept"));
}

TEST_F(TasksSubPaintTest, sidePanelCaptionsNameTheNearDaysAndDateTheOthersWithACapitalFirstLetter) {
    TFormatSettings fs = *FormatSettings();
    fs.LongDayNames = EventRows({"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"});
    SetFormatSettings(fs);
    const auto date = [this](int days) { return DateToStr(TDateTime(Day.Value() + days)); };
    struct TCase {
        int From; // the side-bar date, in days from today
        QStringList Captions;
    };
    const TCase cases[] = {
        {-3, {date(-3), date(-2), QStringLiteral("Yesterday"), QStringLiteral("Today"), QStringLiteral("Saturday"),
              QStringLiteral("Sunday"), QStringLiteral("Monday")}},
        {4, {QStringLiteral("Tuesday"), QStringLiteral("Wednesday"), QStringLiteral("Thursday"), date(7), date(8),
             date(9), date(10)}}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.From);
        Open(false, TDateTime(Day.Value() + c.From));
        QStringList captions;
        for (int offset = 0; offset < 7; ++offset) captions << Pane->HeaderCaption(Pane->DayHeaderNode(offset));
        EXPECT_EQ(captions, c.Captions);
    }
}

} // namespace vexatest
