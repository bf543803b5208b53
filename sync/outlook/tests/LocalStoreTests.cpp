// The local store behind the message-store interface: what is saved comes
// back from the file, large values go through streams, named ids start at
// 0x8000 and entry ids carry what the layer reads from them.
#include "sync/outlook/LocalMsgStore.h"
#include "sync/outlook/MAPIProps.h"
#include "testing/TestSupport.h"
#include "testing/outlook/OutlookStoreBuilder.h"

#include <QFile>
#include <gtest/gtest.h>

using vexatest::TOutlookTestStore;

namespace {

// Property set shared by the builder and by GetNamedPropTag in the named-id test, so both sides
// ask for the same name.
const char* const AddressSet = "{00062004-0000-0000-C000-000000000046}";

TEST(LocalMsgStore, savedMessagesComeBackFromTheFileInANewProvider) {
    vexatest::TempFolder dir;
    // These outlive the inner block. The builder is destroyed at its end, so what the second
    // provider finds can only come from the files in the folder.
    QByteArray id;
    QString file, catalogue;
    {
        TOutlookTestStore s(dir.Path());
        file = s.StoreFile;
        catalogue = s.Catalogue;
        id =
            s.AddMessage(s.FolderID(QStringLiteral("Contacts")),
                         {TOutlookTestStore::Text(PR_MESSAGE_CLASS_W, QStringLiteral("IPM.Contact")),
                          TOutlookTestStore::Text(PR_SUBJECT_W, QStringLiteral("Ann \"Quoted\" Lee")),
                          TOutlookTestStore::Long(0x0E1B0003, 7),
                          TOutlookTestStore::MVText(0x8000101F, {QStringLiteral("a"), QStringLiteral("b")})});
    }
    TLocalMsgStoreProvider provider(catalogue);
    std::shared_ptr<IMAPISession> session;
    // An empty profile name with MAPI_USE_DEFAULT logs on to the default profile; the named-id
    // test below gives the name instead.
    ASSERT_EQ(provider.MAPILogonEx(QString(), MAPI_USE_DEFAULT, session), S_OK);
    std::shared_ptr<IMAPITable> table;
    ASSERT_EQ(session->GetMsgStoresTable(table), S_OK);
    // The column order fixes the indexes used below: 0 entry id, 1 display name, 2 default-store
    // flag.
    table->SetColumns({PR_ENTRYID, PR_DISPLAY_NAME_W, PR_DEFAULT_STORE});
    TSRowSet rows;
    table->QueryRows(10, rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1].Text, QStringLiteral("Personal Folders"));
    EXPECT_EQ(rows[0][2].Int, 1);
    // The store's entry id ends in its path, as the layer reads it.
    EXPECT_EQ(HexLastWideStr(BinToHex(rows[0][0].Bytes)), file);
    std::shared_ptr<IMsgStore> store;
    ASSERT_EQ(session->OpenMsgStore(rows[0][0].Bytes, MAPI_BEST_ACCESS, store), S_OK);
    std::shared_ptr<IMAPIProp> msg;
    ASSERT_EQ(store->OpenEntry(id, MAPI_BEST_ACCESS, msg), S_OK);
    std::vector<TSPropValue> v;
    // Values come back in the order of the tags asked for. 0x0037001E is the subject's id 0x0037
    // with the 8-bit type 001E in place of 001F, and 0x0E1D001F was not set on the message.
    msg->GetProps({PR_SUBJECT_W, 0x0037001E, 0x0E1B0003, 0x8000101F, 0x0E1D001F}, v);
    EXPECT_EQ(v[0].Text, QStringLiteral("Ann \"Quoted\" Lee"));
    EXPECT_EQ(v[1].Bytes, QByteArray("Ann \"Quoted\" Lee")); // converted to 8-bit on request
    EXPECT_EQ(v[2].Int, 7);
    EXPECT_EQ(v[3].MVText, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    // A missing property doesn't shorten the result: its slot holds a PT_ERROR value with the code
    // in Int, so the indexes of the others stay right.
    EXPECT_EQ(v[4].Type(), PT_ERROR);
    EXPECT_EQ(v[4].Int, MAPI_E_NOT_FOUND);
    // Message ids end in the node id; the last 8 hex digits are the identity.
    EXPECT_EQ(id.size(), 24);
}

TEST(LocalMsgStore, largeValuesComeAsErrorsAndReadWholeThroughTheStream) {
    vexatest::TempFolder dir;
    TOutlookTestStore s(dir.Path());
    const QString body(20000, u'x');
    const QByteArray id =
        s.AddMessage(s.FolderID(QStringLiteral("Notes")), {TOutlookTestStore::Text(PR_BODY_W, body)});
    // The plain read gives only an error value for 20000 characters. The reader below takes that
    // value with the object and the tag, and fetches the text from the object.
    const TSPropValue v = s.Prop(id, PR_BODY_W);
    EXPECT_EQ(v.Type(), PT_ERROR);
    EXPECT_EQ(PropValueToLongWideStr(v, s.OpenMessage(id).get(), PR_BODY_W), body);
    // A body missing altogether gives empty text through the same path.
    EXPECT_EQ(PropValueToLongWideStr(s.Prop(id, 0x1001001F), s.OpenMessage(id).get(), 0x1001001F), QString());
}

TEST(LocalMsgStore, namedPropertiesGetIdsFromHexEightThousandAndKeepThem) {
    vexatest::TempFolder dir;
    TOutlookTestStore s(dir.Path());
    const quint32 email = s.Named(AddressSet, 0x8084, PT_UNICODE);
    // An id of -1 goes with a property that is named by text instead of by number.
    const quint32 keywords =
        s.Named("{00020329-0000-0000-C000-000000000046}", -1, PT_MV_UNICODE, QStringLiteral("Keywords"));
    // A tag holds the id in its upper 16 bits and the type in the lower 16: id 0x8000 with type
    // 001F gives 0x8000001F, and the next id 0x8001 with type 101F gives 0x8001101F.
    EXPECT_EQ(email, 0x8000001Fu);
    EXPECT_EQ(keywords, 0x8001101Fu);
    EXPECT_EQ(s.Named(AddressSet, 0x8084, PT_UNICODE), email);
    // The builder is still alive here, so the id has to be readable by a second provider before
    // the first one is closed.
    TLocalMsgStoreProvider again(s.Catalogue);
    std::shared_ptr<IMAPISession> session;
    ASSERT_EQ(again.MAPILogonEx(QStringLiteral("Outlook"), MAPI_EXTENDED, session), S_OK);
    std::shared_ptr<IMAPITable> table;
    session->GetMsgStoresTable(table);
    table->SetColumns({PR_ENTRYID});
    TSRowSet rows;
    table->QueryRows(1, rows);
    std::shared_ptr<IMsgStore> store;
    ASSERT_EQ(session->OpenMsgStore(rows.at(0).at(0).Bytes, 0, store), S_OK);
    EXPECT_EQ(GetNamedPropTag(store.get(), MAPIGuid(AddressSet), 0x8084, QString(), PT_UNICODE), email);
}

TEST(LocalMsgStore, contentsTableMayListNewestFirstAndCreationIsNotified) {
    vexatest::TempFolder dir;
    TOutlookTestStore s(dir.Path());
    QByteArray notified;
    quint32 connection = 0;
    // The callback writes to a local by reference. The checks follow each AddMessage directly, so
    // the notice has to arrive before that call returns.
    ASSERT_EQ(s.Store->Advise(
                  fnevObjectCreated,
                  [&](quint32, quint32 type, const QByteArray& id) {
                      if (type == MAPI_MESSAGE) notified = id;
                  },
                  connection),
              S_OK);
    const QByteArray tasks = s.FolderID(QStringLiteral("Tasks"));
    const QByteArray a = s.AddMessage(tasks, {TOutlookTestStore::Text(PR_SUBJECT_W, QStringLiteral("a"))});
    EXPECT_EQ(notified, a);
    const QByteArray b = s.AddMessage(tasks, {TOutlookTestStore::Text(PR_SUBJECT_W, QStringLiteral("b"))});
    EXPECT_EQ(notified, b);
    EXPECT_EQ(s.Messages(tasks), QList<QByteArray>({a, b}));
    // Only the listing order changes; the folder and its two messages stay the same, so {a, b}
    // turns into {b, a}.
    s.Provider->SetContentsNewestFirst(s.StoreFile, true);
    EXPECT_EQ(s.Messages(tasks), QList<QByteArray>({b, a}));
    // Ends the callback while the local it refers to still exists: notified is destroyed before s,
    // which was declared earlier.
    EXPECT_EQ(s.Store->Unadvise(connection), S_OK);
}

TEST(LocalMsgStore, aFileThatIsNoStoreIsNotAttachedAndStaysUntouched) {
    vexatest::TempFolder dir;
    TOutlookTestStore s(dir.Path());
    // The first content does not parse at all. The second is valid JSON with a format entry and
    // nothing else, so that entry alone must not be enough to attach the file.
    const QList<QByteArray> contents = {QByteArray("not json"),
                                        QByteArray("{\"format\":\"VexaPro local message store\"}")};
    for (const QByteArray& content : contents) {
        const QString bad = dir.File(QStringLiteral("bad.pst"));
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        std::shared_ptr<IMsgServiceAdmin> admin;
        ASSERT_EQ(s.Session->AdminServices(admin), S_OK);
        ASSERT_EQ(admin->CreateMsgService(QStringLiteral("MSUPST MS")), S_OK);
        std::shared_ptr<IMAPITable> services;
        admin->GetMsgServiceTable(services);
        services->SetColumns({PR_SERVICE_UID});
        TSRowSet rows;
        services->QueryRows(10, rows);
        // The builder's own service and the new one. The second round expects two again, so the
        // service of the first round must not add to the count.
        ASSERT_EQ(rows.size(), 2u);
        TSPropValue path = TOutlookTestStore::Text(PR_PST_PATH_W, bad);
        // The call reports S_OK even though the file is not attached, so the outcome is checked
        // through the stores table, which must still list just the builder's store.
        EXPECT_EQ(admin->ConfigureMsgService(rows[1][0].Bytes, 0, {path}), S_OK);
        std::shared_ptr<IMAPITable> stores;
        s.Session->GetMsgStoresTable(stores);
        quint32 count = 0;
        stores->GetRowCount(count);
        EXPECT_EQ(count, 1u);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), content);
        f.close();
    }
}

} // namespace
