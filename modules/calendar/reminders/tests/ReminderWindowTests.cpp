// What the reminder window shows without a database: the due texts, the
// row heights, and the default chime the build writes beside the program.
#include "modules/calendar/reminders/ReminderForm.h"
#include "modules/calendar/reminders/ReminderView.h"
#include "modules/calendar/reminders/sound/DefaultSound.h"
#include "modules/calendar/reminders/tests/ReminderWindowFixture.h"

#include "core/db/DB.h"
#include "core/db/ItemServices.h"
#include "core/db/client/IBDatabase.h"
#include "core/items/BaseTask.h"
#include "core/items/Note.h"
#include "core/items/Reminder.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "testing/TestSupport.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/tests/FormsDBFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

using Reminders::TReminder;
using Reminders::TReminderForm;
using Reminders::TReminderScheduler;
using Reminders::TReminderWindowHost;

using reminderwindowtest::At;
using reminderwindowtest::SetWindowLangTexts;
using reminderwindowtest::TestNow;

// ---- Texts and metrics without a database ---------------------------------------------

class ReminderTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetWindowLangTexts();
        // The cases below are offsets from TestNow, so "Now" and "1 minute" come out the same
        // however long the test takes.
        TDateTime::SetClockForTesting(TestNow);
    }
    // Clock and texts outlive the fixture object, so both are given back here or later tests would
    // run on them.
    void TearDown() override {
        TDateTime::ReleaseClockForTesting();
        ClearLangTexts();
    }
};

// Units are cut, not rounded: 200 minutes is 3 hours 20 and reads "3 hours". From tomorrow on,
// days count from today's midnight: 11 March 09:00 is only 21 hours after the test clock's noon
// but 33 hours after midnight, so it reads "1 day". Overdue time runs from the start, not the end:
// started 120 and ended 60 minutes ago gives "2 hours overdue".
TEST_F(ReminderTextTest, dueTextCountsWholeUnitsFromNowOrToday) {
    // Date values count in days, so one minute is 1/1440.
    const double minute = 1.0 / 1440;
    struct Case {
        const char* What;
        double Start, End;
        const char* Text;
    } cases[] = {
        {"starts now", TestNow, TestNow + 60 * minute, "Now"},
        {"running since half an hour", TestNow - 30 * minute, TestNow + 30 * minute, "Now"},
        {"one minute ahead", TestNow + minute, TestNow + 30 * minute, "1 minute"},
        {"five minutes ahead, seconds cut", TestNow + 5.5 * minute, TestNow + 60 * minute, "5 minutes"},
        {"one hour ahead", TestNow + 61 * minute, TestNow + 120 * minute, "1 hour"},
        {"three hours ahead", TestNow + 200 * minute, TestNow + 240 * minute, "3 hours"},
        {"ended two hours ago", TestNow - 120 * minute, TestNow - 60 * minute, "2 hours overdue"},
        {"tomorrow morning counts from today's midnight", At(2026, 3, 11, 9), At(2026, 3, 11, 10), "1 day"},
        {"three days ahead", At(2026, 3, 13, 10), At(2026, 3, 13, 11), "3 days"},
        {"midnight only, today", At(2026, 3, 10), At(2026, 3, 10), "Today"},
        {"midnight only, in two days", At(2026, 3, 12), At(2026, 3, 13), "2 days"},
        {"midnight only, yesterday", At(2026, 3, 9), At(2026, 3, 10), "1 day overdue"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Reminders::ReminderDueText(c.Start, c.End), QString::fromLatin1(c.Text)) << c.What;
}

TEST_F(ReminderTextTest, rowHeightFitsTheSubjectUpToTwiceTheDefault) {
    // With a default of 24, a text of 10 keeps the default, while 20 already needs 27 because the
    // row adds room around the text. The cap is 2 * 24 = 48, reached at 38 and still held at 300.
    struct Case {
        int TextHeight, Default, Height;
    } cases[] = {{10, 24, 24}, {20, 24, 27}, {24, 24, 31}, {30, 24, 40}, {38, 24, 48}, {300, 24, 48}};
    for (const Case& c : cases)
        EXPECT_EQ(Reminders::ReminderRowHeight(c.TextHeight, c.Default), c.Height) << c.TextHeight;
}

TEST_F(ReminderTextTest, defaultChimeIsAShortPlayableWaveBesideTheProgram) {
    const std::vector<std::uint8_t> wave = DefaultSound::WaveFile();
    // Must stop the test on failure: the reads below use fixed offsets within the 44 header bytes.
    ASSERT_GT(wave.size(), 44u);
    const QByteArray bytes(reinterpret_cast<const char*>(wave.data()), qsizetype(wave.size()));
    EXPECT_EQ(bytes.left(4), QByteArray("RIFF"));
    EXPECT_EQ(bytes.mid(8, 8), QByteArray("WAVEfmt "));
    // Joins four bytes with the lowest first, as RIFF stores numbers. The step through quint8
    // matters because a signed char of 0x80 or more would otherwise spread its sign over the
    // higher bytes.
    auto u32 = [&](int at) {
        return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8 |
               quint32(quint8(bytes[at + 2])) << 16 | quint32(quint8(bytes[at + 3])) << 24;
    };
    // The RIFF size leaves out the four-letter tag and the size field itself, hence 8 less than
    // the file.
    EXPECT_EQ(u32(4), quint32(bytes.size() - 8));
    EXPECT_EQ(u32(24), quint32(DefaultSound::SampleRate));
    // In the plain 44-byte header the length of the sample data stands at offset 40. Header plus
    // data must give the whole file, so no further chunk may follow.
    const quint32 dataBytes = u32(40);
    EXPECT_EQ(dataBytes + 44, quint32(bytes.size()));
    // Two bytes per sample, one channel: the data length divided by twice the rate gives seconds.
    const double seconds = double(dataBytes) / (DefaultSound::SampleRate * 2);
    EXPECT_GT(seconds, 0.3);
    EXPECT_LT(seconds, 2.0) << "a chime, not a song";
    // Audible, and it ends on silence.
    int loudest = 0;
    // Each pair is put together low byte first and cast to qint16 to regain its sign: FF FF
    // becomes -1, loudness 1. Widening to int before abs lets -32768 count as 32768, which then
    // fails the clipping check.
    for (quint32 i = 44; i + 1 < quint32(bytes.size()); i += 2)
        loudest = std::max(
            loudest, std::abs(int(qint16(quint16(quint8(bytes[i])) | quint16(quint8(bytes[i + 1])) << 8))));
    EXPECT_GT(loudest, 8000);
    EXPECT_LT(loudest, 32767) << "no clipping";
    EXPECT_EQ(bytes.right(2), QByteArray(2, '\0'));

    // The build wrote the same bytes beside the program.
    QFile built(vexatest::BuiltFile("../../../../app/DefaultSound.wav"));
    // Needs the wave file written by the build; without it the test ends here instead of comparing
    // against nothing.
    ASSERT_TRUE(built.open(QIODevice::ReadOnly)) << vexatest::S(built.fileName());
    EXPECT_EQ(built.readAll(), bytes);
}

} // namespace
