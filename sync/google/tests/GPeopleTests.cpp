// The People API person and contact group: reading and writing their JSON,
// the change tracking of the fields and lists, memberships and photos.

#include "core/platform/VexaError.h"
#include "sync/google/GPeople.h"
#include "testing/ZoneScope.h"

#include <QBuffer>
#include <QDateTime>
#include <QTimeZone>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace gpeopletest {

using namespace GooglePeople;

QJsonObject Obj(const QString& Text) {
    return QJsonDocument::fromJson(Text.toUtf8()).object();
}

QString Text(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson());
}

QJsonObject Person() {
    return QJsonObject{
        {"resourceName", "people/c1"},
        {"etag", "%EgUBAi43PRoEAQIFByIMbW9yZQ=="},
        {"metadata", QJsonObject{{"sources", QJsonArray{QJsonObject{{"type", "CONTACT"},
                                                                    {"updateTime", "2026-03-01T10:20:30.5Z"}}}}}},
        {"names", QJsonArray{QJsonObject{{"givenName", "Ann"}, {"familyName", "Lee"}, {"displayName", "Ann Lee"}}}},
        {"genders", QJsonArray{QJsonObject{{"value", "female"}}}},
        {"relations", QJsonArray{QJsonObject{{"person", "Bob"}, {"type", "spouse"}}}},
        {"phoneNumbers",
         QJsonArray{QJsonObject{{"value", "+1 555 0100"}, {"type", "home"}, {"canonicalForm", "+15550100"}},
                    QJsonObject{{"value", "+1 555 0199"},
                                {"type", "work"},
                                {"metadata", QJsonObject{{"primary", true}}}},
                    QJsonObject{{"value", "+1 555 0123"}, {"type", "boat"}},
                    QJsonObject{{"value", "+1 555 0124"}}}},
        {"emailAddresses", QJsonArray{QJsonObject{{"value", "ann@example.org"}, {"type", "work"}}}},
        {"imClients", QJsonArray{QJsonObject{{"username", "ann"}, {"protocol", "matrix"}, {"type", "home"}},
                                 QJsonObject{{"username", "ann2"}, {"protocol", "skype"}}}},
        {"events", QJsonArray{QJsonObject{{"type", "anniversary"},
                                          {"date", QJsonObject{{"year", 2001}, {"month", 6}, {"day", 2}}}},
                              QJsonObject{{"type", "other"}}}},
        {"organizations", QJsonArray{QJsonObject{{"name", "Acme"}, {"title", "CTO"}, {"current", true},
                                                 {"startDate", QJsonObject{{"year", 2020}, {"month", 1}}}}}},
        {"birthdays", QJsonArray{QJsonObject{{"text", "spring"},
                                             {"date", QJsonObject{{"month", 4}, {"day", 9}}}}}},
        {"biographies", QJsonArray{QJsonObject{{"value", "Notes"}, {"contentType", "text_plain"}}}},
        {"photos", QJsonArray{QJsonObject{{"url", "https://photos.example.com/a.jpg"}}}},
        {"memberships",
         QJsonArray{QJsonObject{{"contactGroupMembership",
                                 QJsonObject{{"contactGroupResourceName", "contactGroups/myContacts"}}}},
                    QJsonObject{{"domainMembership", QJsonObject{{"inViewerDomain", true}}}},
                    QJsonObject{{"contactGroupMembership",
                                 QJsonObject{{"contactGroupResourceName", "contactGroups/abc"}}}}}}};
}

TEST(GPeopleFieldTypes, apiNamesFollowTheEnumerationOrder) {
    const char* expected[] = {"addresses", "ageRanges", "biographies", "birthdays", "calendarUrls", "clientData",
                              "coverPhotos", "emailAddresses", "events", "externalIds", "genders", "imClients",
                              "interests", "locales", "locations", "memberships", "metadata", "miscKeywords",
                              "names", "nicknames", "occupations", "organizations", "phoneNumbers", "photos",
                              "relations", "sipAddresses", "skills", "urls", "userDefined"};
    for (int t = 0; t < GFieldTypeCount; ++t) EXPECT_EQ(GFieldTypeName(TGFieldType(t)), QLatin1String(expected[t]));
}

TEST(GPeopleContact, readsEveryMemberWithPrimaryFirstAndCustomTypes) {
    TGContact c(nullptr);
    c.SetJSON(Text(Person()));
    EXPECT_EQ(c.ResourceName(), "people/c1");
    EXPECT_EQ(c.GivenName(), "Ann");
    EXPECT_EQ(c.DisplayName(), "Ann Lee");
    EXPECT_FALSE(c.UpdatedTime().IsEmpty());
    EXPECT_FALSE(c.GetChanged());
    ASSERT_EQ(c.PhoneNumbers().Count(), 4);
    EXPECT_EQ(c.PhoneNumbers().GetItem(0)->Value(), "+1 555 0199"); // the primary one first
    EXPECT_EQ(c.PhoneNumbers().GetItem(1)->CanonicalForm(), "+15550100");
    EXPECT_EQ(c.PhoneNumbers().GetItem(2)->ItemType(), gptCustom);
    EXPECT_EQ(c.PhoneNumbers().GetItem(2)->CustomTypeName(), "boat");
    EXPECT_EQ(c.PhoneNumbers().GetItem(3)->ItemType(), gptCustom);
    EXPECT_EQ(c.PhoneNumbers().GetItem(3)->CustomTypeName(), "");
    EXPECT_EQ(c.IMClients().GetItem(0)->Protocol(), gipCustom);
    EXPECT_EQ(c.IMClients().GetItem(0)->CustomProtocolName(), "matrix");
    EXPECT_EQ(c.IMClients().GetItem(1)->Protocol(), gipSkype);
    EXPECT_EQ(c.IMClients().GetItem(1)->ItemType(), gitCustom);
    EXPECT_EQ(c.Events().GetItem(0)->Date(), (TGDate{2, 6, 2001}));
    EXPECT_EQ(c.Events().GetItem(1)->Date(), TGDate());
    EXPECT_EQ(c.Organizations().GetItem(0)->StartDate(), (TGDate{0, 1, 2020}));
    EXPECT_TRUE(c.Organizations().GetItem(0)->Current());
    EXPECT_EQ(c.BirthdayDate(), (TGDate{9, 4, 0}));
    EXPECT_EQ(c.BirthdayText(), "spring");
    EXPECT_EQ(c.BiographyContentType(), gctPlain);
    EXPECT_EQ(c.PhotoURL(), "https://photos.example.com/a.jpg");
    EXPECT_EQ(c.GroupIDs(), (QStringList{"contactGroups/myContacts", "contactGroups/abc"}));
    EXPECT_TRUE(c.InGroup(QStringLiteral("CONTACTGROUPS/ABC")));
}

TEST(GPeopleContact, theSameTextTwiceKeepsPendingChanges) {
    TGContact c(nullptr);
    const QString text = Text(Person());
    c.SetJSON(text);
    c.SetGivenName(QStringLiteral("Anna"));
    c.SetJSON(text);
    EXPECT_EQ(c.GivenName(), "Anna");
    EXPECT_TRUE(c.ChangedFields().Contains(gftNames));
    c.SetJSON(text + QLatin1Char(' '));
    EXPECT_EQ(c.GivenName(), "Ann");
    EXPECT_FALSE(c.GetChanged());
}

TEST(GPeopleContact, writingKeepsUnknownMembersAndSendsOnlyChangedGroups) {
    TGContact c(nullptr);
    c.SetJSON(Text(Person()));
    c.NickNames().Add(QStringLiteral("Annie"));
    const QJsonObject o = Obj(c.GetJSON(false));
    EXPECT_EQ(o.value("etag").toString(), "%EgUBAi43PRoEAQIFByIMbW9yZQ==");
    EXPECT_EQ(o.value("nicknames").toArray().first().toObject().value("value").toString(), "Annie");
    for (const char* gone : {"names", "birthdays", "phoneNumbers", "emailAddresses", "urls", "imClients", "addresses",
                             "events", "userDefined", "organizations", "biographies", "memberships", "metadata",
                             "resourceName", "photos"})
        EXPECT_FALSE(o.contains(QLatin1String(gone))) << gone;
    EXPECT_EQ(o.value("genders"), Person().value("genders"));
    EXPECT_EQ(o.value("relations"), Person().value("relations"));
}

TEST(GPeopleContact, allFieldsWriteTheTablesValues) {
    TGContact c(nullptr);
    c.SetJSON(Text(Person()));
    c.SetBiography(QStringLiteral("one\r\ntwo\rthree"));
    c.SetBirthdayDate(TGDate());
    const QJsonObject o = Obj(c.GetJSON(true));
    const QJsonArray phones = o.value("phoneNumbers").toArray();
    EXPECT_EQ(phones.at(0).toObject().value("type").toString(), "work");
    EXPECT_TRUE(phones.at(0).toObject().value("metadata").toObject().value("primary").toBool());
    EXPECT_EQ(phones.at(1).toObject().value("canonicalForm").toString(), "+15550100");
    EXPECT_EQ(phones.at(2).toObject().value("type").toString(), "boat");
    EXPECT_TRUE(phones.at(3).toObject().contains("type"));
    EXPECT_EQ(phones.at(3).toObject().value("type").toString(), "");
    EXPECT_EQ(o.value("imClients").toArray().at(0).toObject().value("protocol").toString(), "matrix");
    // A birthday of text only has no date; an organisation without end date loses it.
    const QJsonObject birthday = o.value("birthdays").toArray().first().toObject();
    EXPECT_EQ(birthday.value("text").toString(), "spring");
    EXPECT_FALSE(birthday.contains("date"));
    const QJsonObject org = o.value("organizations").toArray().first().toObject();
    EXPECT_FALSE(org.contains("endDate"));
    EXPECT_EQ(org.value("startDate").toObject(), (QJsonObject{{"year", 2020}, {"month", 1}, {"day", 0}}));
    const QJsonObject event = o.value("events").toArray().at(1).toObject();
    EXPECT_EQ(event.value("date").toObject(), (QJsonObject{{"year", 0}, {"month", 0}, {"day", 0}}));
    const QJsonObject bio = o.value("biographies").toArray().first().toObject();
    EXPECT_EQ(bio.value("value").toString(), "one\ntwo\nthree");
    EXPECT_EQ(bio.value("contentType").toString(), "TEXT_PLAIN");
    const QJsonObject names = o.value("names").toArray().first().toObject();
    EXPECT_FALSE(names.contains("displayName"));
    EXPECT_TRUE(names.contains("honorificSuffix"));
    // The domain membership stays; both group memberships stay.
    const QJsonArray m = o.value("memberships").toArray();
    ASSERT_EQ(m.size(), 3);
    EXPECT_TRUE(m.at(1).toObject().contains("domainMembership"));
}

TEST(GPeopleContact, membershipsMergeAndTheLastGroupLeavesMyContacts) {
    TGContact c(nullptr);
    c.SetJSON(Text(Person()));
    TGGroup abc(nullptr), fresh(nullptr), other(nullptr);
    abc.SetJSON(Text(QJsonObject{{"resourceName", "contactGroups/abc"}}));
    fresh.SetJSON(Text(QJsonObject{{"resourceName", "contactGroups/new1"}}));
    other.SetJSON(Text(QJsonObject{{"resourceName", "contactGroups/zzz"}}));
    // Not a member: nothing happens, not even the store (no client here to store through).
    EXPECT_NO_THROW(c.RemoveFromGroup(&other, true, false));
    EXPECT_FALSE(c.GetChanged());
    c.RemoveFromGroup(&abc, false, false);
    c.AddToGroup(&fresh, false, false);
    EXPECT_TRUE(c.ChangedFields().Contains(gftMemberships));
    const QJsonArray m = Obj(c.GetJSON(false)).value("memberships").toArray();
    ASSERT_EQ(m.size(), 3);
    EXPECT_EQ(m.at(0).toObject().value("contactGroupMembership").toObject().value("contactGroupResourceName"),
              "contactGroups/myContacts");
    EXPECT_TRUE(m.at(1).toObject().contains("domainMembership"));
    EXPECT_EQ(m.at(2).toObject().value("contactGroupMembership").toObject().value("contactGroupResourceName"),
              "contactGroups/new1");

    TGContact single(nullptr);
    single.SetJSON(Text(QJsonObject{
        {"resourceName", "people/c2"},
        {"memberships", QJsonArray{QJsonObject{
                            {"contactGroupMembership", QJsonObject{{"contactGroupResourceName", "contactGroups/abc"}}}}}}}));
    single.RemoveFromGroup(&abc, false, false);
    EXPECT_EQ(single.GroupIDs(), QStringList{"contactGroups/myContacts"});
}

TEST(GPeopleContact, itemSettersFollowTheirRules) {
    TGContact c(nullptr);
    c.SetJSON(Text(QJsonObject{
        {"resourceName", "people/c3"},
        {"phoneNumbers", QJsonArray{QJsonObject{{"value", "1"}, {"type", "boat"}, {"formattedType", "Boat"},
                                                {"canonicalForm", "+1"}}}},
        {"imClients", QJsonArray{QJsonObject{{"username", "x"}, {"protocol", "matrix"}}}}}));
    TGPhoneNumber* p = c.PhoneNumbers().GetItem(0);
    p->SetItemType(gptWork);
    EXPECT_EQ(p->CustomTypeName(), "");
    EXPECT_EQ(p->FormattedType(), "");
    EXPECT_TRUE(c.ChangedFields().Contains(gftPhoneNumbers));
    c.ClearChanged();
    p->SetItemType(gptWork);
    EXPECT_FALSE(c.GetChanged());
    p->SetValue(QStringLiteral("2"));
    EXPECT_EQ(p->CanonicalForm(), "");
    p->SetCustomTypeName(QStringLiteral("yacht"));
    EXPECT_EQ(p->ItemType(), gptCustom);
    TGIMClient* im = c.IMClients().GetItem(0);
    im->SetProtocol(gipJabber);
    EXPECT_EQ(im->CustomProtocolName(), "");
    im->SetCustomProtocolName(QStringLiteral("xmpp2"));
    EXPECT_EQ(im->Protocol(), gipCustom);
    EXPECT_TRUE(c.ChangedFields().Contains(gftImClients));
    // Lists: Move only signals when the index moves; NewItem(Primary) goes first.
    c.ClearChanged();
    c.PhoneNumbers().Move(0, 0);
    EXPECT_FALSE(c.GetChanged());
    c.PhoneNumbers().NewItem(true)->SetValue(QStringLiteral("9"));
    EXPECT_EQ(c.PhoneNumbers().GetItem(0)->Value(), "9");
    c.ClearChanged();
    TGOrganization* org = c.Organizations().NewItem(true);
    EXPECT_EQ(c.Organizations().GetItem(0), org);
    c.ClearChanged();
    org->SetStartDate(TGDate{1, 2, 2003});
    EXPECT_TRUE(c.ChangedFields().Contains(gftOrganizations));
    c.ClearChanged();
    org->SetStartDate(TGDate{1, 2, 2003});
    EXPECT_FALSE(c.GetChanged());
    c.Organizations().Clear();
    EXPECT_TRUE(c.ChangedFields().Contains(gftOrganizations));
}

TEST(GPeopleContact, badTextsReadAsEmptyAndAMalformedTimeRaises) {
    TGContact c(nullptr);
    c.SetGivenName(QStringLiteral("x"));
    c.SetJSON(QStringLiteral("<html>not json</html>"));
    EXPECT_EQ(c.GivenName(), "");
    EXPECT_EQ(c.JSON(), "<html>not json</html>");
    EXPECT_FALSE(c.GetChanged());

    c.SetGivenName(QStringLiteral("y"));
    QJsonObject bad = Person();
    bad["metadata"] = QJsonObject{{"sources", QJsonArray{QJsonObject{{"updateTime", "yesterday"}}}}};
    EXPECT_THROW(c.SetJSON(Text(bad)), EConvertError);
    EXPECT_FALSE(c.GetChanged());
}

// An update time names an instant: its "Z" or offset is honoured, whatever
// the local zone.
TEST(GPeopleContact, updateTimesAreReadAsTheInstantTheyNameInLocalTime) {
    // The zones' offsets on 1 July.
    const struct {
        const char* Zone;
        int Hours;
    } zones[] = {{"UTC", 0}, {"America/Los_Angeles", -7}, {"Pacific/Auckland", 12}};
    const qint64 instant = QDateTime(QDate(2026, 7, 1), QTime(10, 20, 30, 250), QTimeZone::utc()).toMSecsSinceEpoch();
    for (const auto& [zone, hours] : zones) {
        vexatest::TZoneScope scope(zone);
        const TDateTime expected = TDateTime::FromEpochMSecs(instant + hours * 3600000LL);
        for (const char* text : {"2026-07-01T10:20:30.250Z", "2026-07-01T10:20:30.250+00:00",
                                 "2026-07-01T12:20:30.250+02:00", "2026-07-01T10:20:30.250481Z"}) {
            TGContact c(nullptr);
            QJsonObject p = Person();
            p["metadata"] = QJsonObject{{"sources", QJsonArray{QJsonObject{{"updateTime", text}}}}};
            c.SetJSON(Text(p));
            EXPECT_EQ(c.UpdatedTime().ToEpochMSecs(), expected.ToEpochMSecs()) << zone << ' ' << text;
            TGGroup g(nullptr);
            g.SetJSON(Text(QJsonObject{{"resourceName", "contactGroups/g1"},
                                       {"name", "G"},
                                       {"metadata", QJsonObject{{"updateTime", text}}}}));
            EXPECT_EQ(g.UpdatedTime().ToEpochMSecs(), expected.ToEpochMSecs()) << zone << ' ' << text;
        }
    }
}

TEST(GPeopleContact, aPngPhotoBecomesAJpegAndIsMarkedEveryTime) {
    TGContact c(nullptr);
    QImage png(8, 6, QImage::Format_ARGB32);
    png.fill(qRgba(0, 0, 255, 0)); // fully transparent: drawn onto white
    c.SetPhoto(&png);
    ASSERT_NE(c.Photo(), nullptr);
    EXPECT_TRUE(c.ChangedFields().Contains(gftPhotos));
    EXPECT_TRUE(c.PhotoData().startsWith("\xFF\xD8\xFF"));
    EXPECT_EQ(c.Photo()->size(), QSize(8, 6));
    EXPECT_GT(qRed(c.Photo()->pixel(3, 3)), 240);
    c.ClearChanged();
    c.SetPhoto(&png);
    EXPECT_TRUE(c.ChangedFields().Contains(gftPhotos));
    // Deleting marks photos changed only when a photo URL is held.
    c.ClearChanged();
    c.DeletePhoto();
    EXPECT_EQ(c.Photo(), nullptr);
    EXPECT_FALSE(c.GetChanged());
    c.SetJSON(Text(Person()));
    c.DeletePhoto();
    EXPECT_TRUE(c.ChangedFields().Contains(gftPhotos));
}

TEST(GPeopleGroup, readsWritesAndGuardsSystemGroups) {
    TGGroup g(nullptr);
    g.SetJSON(Text(QJsonObject{{"resourceName", "contactGroups/starred"},
                               {"groupType", "SYSTEM_CONTACT_GROUP"},
                               {"name", "starred"},
                               {"formattedName", "Starred"},
                               {"memberCount", 4},
                               {"metadata", QJsonObject{{"updateTime", "2026-01-02T03:04:05Z"}}}}));
    EXPECT_EQ(g.GroupType(), gtSystem);
    EXPECT_EQ(g.MemberCount(), 4);
    EXPECT_FALSE(g.UpdatedTime().IsEmpty());
    try {
        g.SetName(QStringLiteral("Fav"));
        ADD_FAILURE() << "renamed a system group";
    } catch (const EVexaError& e) {
        EXPECT_STREQ(e.what(), "Can not modify system group");
    }
    EXPECT_EQ(Obj(g.GetJSON()).value("formattedName").toString(), "Starred");

    TGGroup u(nullptr);
    u.SetJSON(Text(QJsonObject{{"resourceName", "contactGroups/a1"}, {"groupType", "USER_CONTACT_GROUP"},
                               {"name", "Friends"}}));
    EXPECT_EQ(u.GroupType(), gtUser);
    u.SetName(QStringLiteral("Friends"));
    EXPECT_FALSE(u.Changed());
    u.SetName(QStringLiteral("Pals"));
    EXPECT_TRUE(u.Changed());
    const QJsonObject o = Obj(u.GetJSON());
    EXPECT_EQ(o.value("name").toString(), "Pals");
    EXPECT_EQ(o.value("formattedName").toString(), "Pals");
    EXPECT_EQ(o.value("resourceName").toString(), "contactGroups/a1");
}

} // namespace gpeopletest
