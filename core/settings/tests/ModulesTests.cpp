// The module tables: switched-off modules, the navigation order and the
// modules that hide private items, decoded from "Vexa.ini" and written back,
// and the questions the rest of the program asks of them.

#include "core/platform/SecretStore.h"
#include "core/settings/Folders.h"
#include "core/settings/Modules.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/LangText.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Switches all modules on first and then the listed ones off, so a case does not inherit the state
// of the one before it. An empty list means all on.
void SetEnabled(std::initializer_list<int> off) {
    for (int i = 0; i < ModuleCount; ++i)
        ModuleEnabled[i] = true;
    for (int i : off)
        ModuleEnabled[i] = false;
}

void SetHiding(std::initializer_list<int> hiding) {
    for (int i = 0; i < ModuleCount; ++i)
        HidePrivateInModule[i] = false;
    for (int i : hiding)
        HidePrivateInModule[i] = true;
}

QList<int> Order() {
    QList<int> order;
    for (int p = 0; p < ModuleCount; ++p)
        order << ModuleOrder[p];
    return order;
}

// Points the settings globals at a temporary folder and puts them back afterwards, for the tests
// that load and save a real file. The plain TEST cases change only the tables in memory.
class ModulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettingsForTesting();
        FSavedIni = IniFileName;
        FSavedTemp = TempDir;
        FSavedPortable = PortableMode;
        IniFileName = Dir.File("Vexa.ini");
        TempDir = Dir.File("temp/");
        QDir().mkpath(TempDir);
        PortableMode = true;
        TSecretStore::ResetForTests(Dir.File("secrets"));
    }
    void TearDown() override {
        ResetSettingsForTesting();
        TSecretStore::ResetForTests();
        // The tables are globals shared with the other tests of the process, so they go back to
        // all modules on, the default order and nothing hidden.
        DecodeDisabledModules(QString());
        DecodeModulesOrder(QString::fromLatin1(DefaultModulesOrder));
        DecodeHidePrivate(QString());
        IniFileName = FSavedIni;
        TempDir = FSavedTemp;
        PortableMode = FSavedPortable;
    }
    // The options text lands below [Options], so it should consist of complete key lines. A failed
    // ASSERT leaves just this helper; the calling test goes on.
    void Load(const QString& options) {
        QFile f(IniFileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("[Files]\nFileClosed=1\n[Options]\n%1").arg(options).toUtf8());
        f.close();
        LoadSettings();
    }
    // Saves, then parses the file into a new object, so the answer comes from the disk and not
    // from the settings in memory.
    static QString Saved(const char* key) {
        SaveSettings();
        TMemIniFile ini;
        ini.LoadFromFile(IniFileName);
        return ini.ReadString(QStringLiteral("Options"), QLatin1String(key));
    }

    vexatest::TempFolder Dir;

private:
    QString FSavedIni, FSavedTemp;
    bool FSavedPortable = false;
};

} // namespace

// An attachment has no module of its own and gives -1, as do values outside the enumeration on
// either side.
TEST(Modules, itemTypesBelongToTheirModules) {
    const std::pair<TItemType, int> cases[] = {
        {itContact, miContacts}, {itContGroup, miContacts},  {itNote, miNotes},
        {itTask, miCalendar},    {itToDo, miToDo},           {itAttachment, -1},
        {itNoteTab, miNotes},    {itMessage, miMail},        {itMailFolder, miMail},
        {itMailAccount, miMail}, {itPassEntry, miPasswords}, {itPassGroup, miPasswords},
        {itNoteTree, miNotes},   {itToDoList, miToDo},       {itMailIdentity, miMail},
        {itSMTPServer, miMail},  {itAnchor, miNotes},        {itCalendar, miCalendar},
        {TItemType(99), -1},     {TItemType(-1), -1},
    };
    for (const auto& [type, module] : cases)
        EXPECT_EQ(ItemTypeModule(type), module) << int(type);
}

TEST(Modules, namesAndCaptions) {
    const char* names[] = {"Today", "Calendar", "ToDo", "Notes", "Contacts", "Mail", "Passwords", "Trash"};
    const int captions[] = {803, 121, 122, 123, 124, 127, 128, 126};
    for (int i = 0; i < ModuleCount; ++i) {
        EXPECT_EQ(ModuleName(i), QLatin1String(names[i]));
        EXPECT_EQ(ModuleCaptionText(i), captions[i]);
    }
    EXPECT_EQ(ModuleName(8), QString());
    EXPECT_EQ(ModuleCaptionText(-1), 0);
    EXPECT_EQ(ModuleCaption(-1), QString());
}

TEST(Modules, switchedOffModulesHideTheirItemTypes) {
    DecodeDisabledModules(QStringLiteral("Mail,Trash"));
    for (int i = 0; i < ModuleCount; ++i)
        EXPECT_EQ(ModuleEnabled[i].load(), i != miMail && i != miTrash) << i;
    EXPECT_FALSE(IsModuleEnabled(itMessage));
    EXPECT_FALSE(IsModuleEnabled(itSMTPServer));
    // With module -1 there is nothing to switch off, so attachments stay enabled.
    EXPECT_TRUE(IsModuleEnabled(itAttachment));
    EXPECT_TRUE(IsModuleEnabled(itContact));
    EXPECT_EQ(EncodeDisabledModules(), "Mail,Trash");
    // A plain substring test with regard to case: "mail" switches nothing off.
    DecodeDisabledModules(QStringLiteral("mail,ToDoLists"));
    EXPECT_TRUE(ModuleEnabled[miMail]);
    EXPECT_FALSE(ModuleEnabled[miToDo]);
    DecodeDisabledModules(QString());
    EXPECT_EQ(EncodeDisabledModules(), "");
}

TEST(Modules, commandTagsNameTheirModules) {
    struct TCase {
        int tag;
        std::initializer_list<int> off;
        bool enabled;
    } cases[] = {
        {0, {0, 1, 2, 3, 4, 5, 6, 7}, true},
        {255, {0, 1, 2, 3, 4, 5, 6, 7}, true},
        {0x0600, {}, true},
        {0x0600, {miCalendar}, true},
        {0x0600, {miToDo}, true},
        {0x0600, {miCalendar, miToDo}, false},
        {0x2000, {miMail}, false},
        {0x2000 | 0x42, {miContacts}, true},
        {0x10000, {}, false}, // beyond the module bits: names no module that is on
        {0x10100, {}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.tag);
        SetEnabled(c.off);
        EXPECT_EQ(IsActionModuleEnabled(c.tag), c.enabled);
    }
    // A plain TEST has no TearDown, so the global table is put right here.
    SetEnabled({});
}

TEST(Modules, navigationOrderAndItsInverse) {
    DecodeModulesOrder(QStringLiteral("01234567"));
    EXPECT_EQ(Order(), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    for (int i = 0; i < ModuleCount; ++i)
        EXPECT_EQ(ModulePosition[i], i);
    // Position 1 now holds module 5, so ModulePosition[5] is 1, and Calendar, module 1, moves to
    // position 2.
    DecodeModulesOrder(QStringLiteral("05123467"));
    EXPECT_EQ(Order(), (QList<int>{0, 5, 1, 2, 3, 4, 6, 7}));
    EXPECT_EQ(ModulePosition[miMail], 1);
    EXPECT_EQ(ModulePosition[miCalendar], 2);
    EXPECT_EQ(EncodeModulesOrder(), "05123467");
    DecodeModulesOrder(QStringLiteral("76543210"));
    EXPECT_EQ(ModulePosition[7], 0);
    EXPECT_EQ(EncodeModulesOrder(), "76543210");
}

// The texts fail in turn by being too short, repeating a digit, holding a letter, being too long,
// naming module 8, being empty and holding a blank.
TEST(Modules, anOrderThatIsNoPermutationFallsBackToTheDefault) {
    for (const char* text : {"0512346", "00000000", "05123x67", "051234678", "05123468", "", "0512 467"}) {
        SCOPED_TRACE(text);
        // Starts from a valid order other than the default, so a decode that merely left the
        // tables alone would fail the check.
        DecodeModulesOrder(QStringLiteral("76543210"));
        DecodeModulesOrder(QLatin1String(text));
        EXPECT_EQ(EncodeModulesOrder(), "05123467");
        // The fallback has to rebuild both tables, or they would no longer be inverse to each
        // other.
        for (int p = 0; p < ModuleCount; ++p)
            EXPECT_EQ(ModulePosition[ModuleOrder[p]], p);
    }
}

// Mail (5) and Trash (7) count for neither question. Hiding in just those two still means none,
// and 0, 1, 2, 3, 4 and 6 together already mean all; the last case lacks 6, so it is neither.
TEST(Modules, privateHidingQuestions) {
    struct TCase {
        std::initializer_list<int> hiding;
        bool none, all;
    } cases[] = {
        {{}, true, false},
        {{miMail, miTrash}, true, false},
        {{miNotes}, false, false},
        {{0, 1, 2, 3, 4, 6}, false, true},
        {{0, 1, 2, 3, 4, 5, 6, 7}, false, true},
        {{0, 1, 2, 3, 4, 5, 7}, false, false},
    };
    for (const TCase& c : cases) {
        SetHiding(c.hiding);
        EXPECT_EQ(NoModuleHidesPrivate(), c.none);
        EXPECT_EQ(AllModulesHidePrivate(), c.all);
    }
    SetHiding({miPasswords});
    EXPECT_TRUE(HidePrivateItems(itPassEntry));
    EXPECT_FALSE(HidePrivateItems(itNote));
    EXPECT_FALSE(HidePrivateItems(itAttachment));
    SetHiding({});
}

TEST_F(ModulesTest, tablesAreReadFromTheFileAndWrittenBack) {
    // The digits of HidePrivate are module numbers: 136 means Calendar, Notes and Passwords, which
    // is why the task, the note tree and the password group below are hidden and the contact is
    // not.
    Load(QStringLiteral("DisabledViewModes=Mail,Trash\nModulesOrder=01234567\nHidePrivate=136\n"));
    EXPECT_FALSE(ModuleEnabled[miMail]);
    EXPECT_FALSE(ModuleEnabled[miTrash]);
    EXPECT_TRUE(ModuleEnabled[miNotes]);
    EXPECT_EQ(Order(), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(HidePrivateItems(itTask));
    EXPECT_TRUE(HidePrivateItems(itNoteTree));
    EXPECT_TRUE(HidePrivateItems(itPassGroup));
    EXPECT_FALSE(HidePrivateItems(itContact));

    // The tables are what the save writes.
    ModuleEnabled[miMail] = true;
    ModuleEnabled[miCalendar] = false;
    HidePrivateInModule[miCalendar] = false;
    HidePrivateInModule[miContacts] = true;
    EXPECT_EQ(Saved("DisabledViewModes"), "Calendar,Trash");
    EXPECT_EQ(Saved("HidePrivate"), "346");
    EXPECT_EQ(Saved("ModulesOrder"), "01234567");
}

TEST_F(ModulesTest, defaultsAndABrokenOrderInTheFile) {
    Load(QString());
    EXPECT_EQ(Order(), (QList<int>{0, 5, 1, 2, 3, 4, 6, 7}));
    EXPECT_TRUE(NoModuleHidesPrivate());
    for (int i = 0; i < ModuleCount; ++i)
        EXPECT_TRUE(ModuleEnabled[i]);
    Load(QStringLiteral("ModulesOrder=00000000\n"));
    EXPECT_EQ(Order(), (QList<int>{0, 5, 1, 2, 3, 4, 6, 7}));
    // The save writes the order in use, so the broken text in the file is replaced by the default.
    EXPECT_EQ(Saved("ModulesOrder"), "05123467");
}
