// The copy between Google persons of the loopback service and local
// contacts of an embedded program database, both ways.

#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/settings/ActionLog.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/Picture.h"
#include "sync/google/GContacts.h"
#include "sync/google/GoogleContactConvert.h"
#include "testing/GoogleDriveServer.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace googlecontactconverttest {

using namespace GooglePeople;
using GoogleSync::GoogleContactToLocal;
using GoogleSync::LocalContactToGoogle;
using vexatest::GoogleDriveServer;

QJsonObject Phone(const char* Value, const char* Type) {
    QJsonObject o{{"value", Value}};
    if (Type) o.insert("type", Type);
    return o;
}

class GoogleContactConvertTest : public vexatest::SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        Client.SetEndpoints(Server.URL(), Server.URL());
        Client.ClientID = QStringLiteral("drive-client");
        Client.ClientSecret = QStringLiteral("drive-secret");
        Client.SetRefreshToken(QStringLiteral("1//refresh-0"));
        List = std::make_unique<TContactList>(*DB);
        Local = List->AddNew();
    }

    TGContact* Person(const QJsonObject& Json) {
        TGContact* p = Client.NewContact();
        QJsonObject o = Json;
        o.insert("resourceName", "people/c1");
        p->SetJSON(QString::fromUtf8(QJsonDocument(o).toJson()));
        return p;
    }

    qsizetype Custom(const QString& Name, TFieldType Kind) { return List->Fields().IndexOfField(Name, Kind, true); }

    GoogleDriveServer Server;
    TGContacts Client;
    std::unique_ptr<TContactList> List;
    TContact* Local = nullptr;
};

TEST_F(GoogleContactConvertTest, googleToLocalJoinsOnceDropsEmptiesAndNeedsAFullBirthday) {
    TGContact* p = Person(QJsonObject{
        {"names", QJsonArray{QJsonObject{{"givenName", "Ann"}, {"familyName", "Lee"}, {"middleName", "M"}}}},
        {"phoneNumbers", QJsonArray{Phone("111", "mobile"), Phone("111", "mobile"), Phone("", "mobile"),
                                    Phone("", "home"), Phone("222", "home"), Phone("333", "workPager")}},
        {"emailAddresses", QJsonArray{QJsonObject{{"value", "ann@example.org"}, {"type", "work"}}}},
        {"imClients", QJsonArray{QJsonObject{{"username", "ann.s"}, {"protocol", "skype"}}}},
        {"urls", QJsonArray{QJsonObject{{"value", "https://ann.example.org"}, {"type", "homePage"}}}},
        {"addresses", QJsonArray{QJsonObject{{"type", "work"}, {"streetAddress", "1 Main St"}, {"city", "Springfield"},
                                             {"postalCode", "12345"}, {"country", "US"}}}},
        {"birthdays", QJsonArray{QJsonObject{{"date", QJsonObject{{"month", 4}, {"day", 9}}}}}},
        {"organizations", QJsonArray{QJsonObject{{"name", "Uni"}, {"title", "Student"}, {"type", "school"}}}},
        {"biographies", QJsonArray{QJsonObject{{"value", "Likes tea"}, {"contentType", "TEXT_PLAIN"}}}}});
    Local->SetFieldByID(15, DateToStr(TDateTime::EncodeDate(1980, 2, 29)));
    GoogleContactToLocal(*p, *Local, Client, nullptr, nullptr);
    const struct {
        qint32 ID;
        const char* Value;
    } expected[] = {{1, "Ann"},  {2, "Lee"},  {16, "M"}, {3, "111"}, {4, "222"}, {25, "ann@example.org"},
                    {14, "https://ann.example.org"}, {27, "1 Main St"}, {28, "Springfield"},
                    {29, ""},    {30, "12345"}, {31, "US"}, {6, ""},    {15, ""},   {21, "Uni"}, {22, "Student"},
                    {99, "Likes tea"}};
    for (const auto& e : expected) EXPECT_EQ(Local->GetFieldByID(e.ID), QString::fromUtf8(e.Value)) << e.ID;
    // Skype's field keeps a value only where the definitions enable it.
    const TContactField* skype = List->Fields().FindField(36);
    EXPECT_EQ(Local->GetFieldByID(36), skype && skype->Enabled() > 0 ? QStringLiteral("ann.s") : QString());
}

TEST_F(GoogleContactConvertTest, localToGoogleReusesSplitsAndDeletesEntries) {
    TGContact* p = Person(QJsonObject{
        {"phoneNumbers", QJsonArray{Phone("1", "mobile"), Phone("2", "mobile"), Phone("3", "mobile"),
                                    Phone("9", "home")}},
        {"organizations", QJsonArray{QJsonObject{{"name", "Uni"}, {"type", "school"}}}}});
    Local->SetFieldByID(1, QStringLiteral("Bob"));
    Local->SetFieldByID(3, QStringLiteral("10, 20"));
    Local->SetFieldByID(6, QStringLiteral("5 Elm St"));
    Local->SetFieldByID(7, QStringLiteral("Shelbyville"));
    Local->SetFieldByID(15, DateToStr(TDateTime::EncodeDate(1990, 7, 14)));
    LocalContactToGoogle(*Local, *p, Client, nullptr, nullptr);
    EXPECT_EQ(p->GivenName(), "Bob");
    QStringList mobiles;
    for (int i = 0; i < p->PhoneNumbers().Count(); ++i)
        if (p->PhoneNumbers().GetItem(i)->ItemType() == gptMobile) mobiles << p->PhoneNumbers().GetItem(i)->Value();
    EXPECT_EQ(mobiles, (QStringList{"10", "20"}));
    EXPECT_EQ(p->PhoneNumbers().Count(), 2); // field 4 is empty: the home number goes too
    ASSERT_EQ(p->Addresses().Count(), 1);
    EXPECT_EQ(p->Addresses().GetItem(0)->ItemType(), gatHome);
    EXPECT_EQ(p->Addresses().GetItem(0)->FormattedValue(), "5 Elm St, Shelbyville");
    EXPECT_EQ(p->BirthdayDate(), (TGDate{14, 7, 1990}));
    // The only organisation (a school) goes with empty company and title.
    EXPECT_EQ(p->Organizations().Count(), 0);
    EXPECT_EQ(p->BiographyContentType(), gctPlain);
}

TEST_F(GoogleContactConvertTest, customFieldsByNameAndKindAndOnlyGoogleKindsAreEmptied) {
    const qsizetype yesNo = List->Fields().AddField(QStringLiteral("Member"), ftYesNo);
    const qsizetype combo = List->Fields().AddField(QStringLiteral("Size"), ftComboBox);
    const qsizetype text = List->Fields().AddField(QStringLiteral("Shoe"), ftText);
    ASSERT_GE(yesNo, 0);
    ASSERT_GE(combo, 0);
    ASSERT_GE(text, 0);
    List->Fields().Get(combo)->SetValues({QStringLiteral("S"), QStringLiteral("M")});
    Local->SetField(yesNo, QStringLiteral("1"));
    Local->SetField(combo, QStringLiteral("M"));
    Local->SetField(text, QStringLiteral("42"));
    const QString yesNoBefore = Local->GetField(yesNo);
    TGContact* p = Person(QJsonObject{
        {"phoneNumbers", QJsonArray{Phone("555", "boat")}},
        {"userDefined", QJsonArray{QJsonObject{{"key", "Pet"}, {"value", "cat"}}}},
        {"events", QJsonArray{QJsonObject{{"type", "Wedding"},
                                          {"date", QJsonObject{{"year", 2010}, {"month", 5}, {"day", 1}}}}}},
        {"addresses", QJsonArray{QJsonObject{{"type", "Cottage"}, {"city", "Lakeside"}}}}});
    GoogleContactToLocal(*p, *Local, Client, nullptr, nullptr);
    EXPECT_EQ(Local->GetField(yesNo), yesNoBefore);
    EXPECT_EQ(Local->GetField(combo), "M");
    EXPECT_EQ(Local->GetField(text), ""); // a text field Google did not set is emptied
    const qsizetype boat = Custom(QStringLiteral("boat"), ftPhone);
    ASSERT_GE(boat, 0);
    EXPECT_EQ(Local->GetField(boat), "555");
    ASSERT_GE(Custom(QStringLiteral("Pet"), ftText), 0);
    EXPECT_EQ(Local->GetField(Custom(QStringLiteral("Pet"), ftText)), "cat");
    ASSERT_GE(Custom(QStringLiteral("Wedding"), ftDate), 0);
    EXPECT_EQ(TextToDate(Local->GetField(Custom(QStringLiteral("Wedding"), ftDate)), TDateTime(0.0)),
              TDateTime::EncodeDate(2010, 5, 1));
    const qsizetype cottage = Custom(QStringLiteral("Cottage"), ftAddress);
    ASSERT_GE(cottage, 0);
    EXPECT_EQ(Local->GetFieldByID(List->Fields().Get(cottage)->idField() + 1), "Lakeside");

    // Back to Google: the custom phone stays while its definition does, and
    // an internet field holding an address goes as an e-mail of its name.
    const qsizetype web = List->Fields().AddField(QStringLiteral("Private"), ftInternet);
    Local->SetField(web, QStringLiteral("me@example.org"));
    const qsizetype chat = List->Fields().AddField(QStringLiteral("Chat"), ftInternet);
    Local->SetField(chat, QStringLiteral("xmpp:me@example.org"));
    LocalContactToGoogle(*Local, *p, Client, nullptr, nullptr);
    bool privateMail = false;
    for (int i = 0; i < p->EMailAddresses().Count(); ++i)
        privateMail = privateMail || (p->EMailAddresses().GetItem(i)->CustomTypeName() == u"Private" &&
                                      p->EMailAddresses().GetItem(i)->Value() == u"me@example.org");
    EXPECT_TRUE(privateMail);
    QStringList keys;
    for (int i = 0; i < p->UserFields().Count(); ++i) keys << p->UserFields().GetItem(i)->Key();
    EXPECT_EQ(keys, QStringList{"Pet"}); // "Chat" is no text field: deleted again
    EXPECT_EQ(p->PhoneNumbers().Count(), 1);
    List->Fields().DeleteField(List->Fields().Get(boat)->idField(), true, false);
    LocalContactToGoogle(*Local, *p, Client, nullptr, nullptr);
    EXPECT_EQ(p->PhoneNumbers().Count(), 0);
}

TEST_F(GoogleContactConvertTest, aPhoto404KeepsTheLocalPictureAndLogsBothLines) {
    QImage image(3, 3, QImage::Format_RGB32);
    image.fill(Qt::blue);
    TPicture picture;
    picture.SetImage(image);
    Local->SetPicture(&picture);
    Local->SetFieldByID(1, QStringLiteral("Pat"));
    TGContact* p = Person(QJsonObject{{"photos", QJsonArray{QJsonObject{{"url", Server.URL() + "/people-photos/none-1"}}}}});
    GoogleContactToLocal(*p, *Local, Client, nullptr, nullptr);
    ASSERT_NE(Local->GetPicture(), nullptr);
    EXPECT_TRUE(Local->GetPicture()->HasGraphic());
    const QString log = ActionLogText();
    EXPECT_TRUE(log.contains("LoadPhoto error ")) << log.toStdString();
    EXPECT_TRUE(log.contains("Photo not loaded, local photo kept. Contact: ")) << log.toStdString();
}


// A login that may not edit the field definitions fills the definitions
// that exist and makes no new ones.
TEST_F(GoogleContactConvertTest, withReadOnlyDefinitionsOnlyExistingCustomFieldsAreFilled) {
    ASSERT_GE(List->Fields().AddField(QStringLiteral("Pet"), ftText), 0);
    List->Fields().Store(false);
    ConnectSecondLogin();
    ASSERT_TRUE(User->ContFieldReadOnly());
    TContactList list(*User);
    TContact* local = list.AddNew();
    local->SetFieldByID(1, QStringLiteral("Ro"));
    TGContact* p = Person(QJsonObject{
        {"names", QJsonArray{QJsonObject{{"givenName", "Ro"}}}},
        {"phoneNumbers", QJsonArray{Phone("555", "boat"), Phone("777", "mobile")}},
        {"userDefined", QJsonArray{QJsonObject{{"key", "Pet"}, {"value", "cat"}},
                                   QJsonObject{{"key", "Shoe"}, {"value", "42"}}}},
        {"addresses", QJsonArray{QJsonObject{{"type", "Cottage"}, {"city", "Lakeside"}}}}});
    GoogleContactToLocal(*p, *local, Client, nullptr, nullptr);
    const qsizetype pet = list.Fields().IndexOfField(QStringLiteral("Pet"), ftText, true);
    ASSERT_GE(pet, 0);
    EXPECT_EQ(local->GetField(pet), "cat");
    EXPECT_FALSE(local->GetFieldByID(1).isEmpty());
    bool mobile = false;
    for (qsizetype i = 0; i < list.Fields().Count(); ++i)
        mobile = mobile || local->GetField(i) == u"777";
    EXPECT_TRUE(mobile); // the standard fields are written as ever
    for (TContactList* l : {&list, List.get()}) {
        EXPECT_LT(l->Fields().IndexOfField(QStringLiteral("boat"), ftPhone, false), 0);
        EXPECT_LT(l->Fields().IndexOfField(QStringLiteral("Shoe"), ftText, false), 0);
        EXPECT_LT(l->Fields().IndexOfField(QStringLiteral("Cottage"), ftAddress, false), 0);
    }
    TContactList reread(*DB);
    EXPECT_LT(reread.Fields().IndexOfField(QStringLiteral("boat"), ftPhone, false), 0);
}

} // namespace googlecontactconverttest
