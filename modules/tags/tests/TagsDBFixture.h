#pragma once
// A program database for the tag windows: contacts and notes made through
// their item lists, with helpers that read an item's stored tags back. The
// program-wide tag lists start empty for every test.

#include "core/items/Contact.h"
#include "core/items/Note.h"
#include "core/settings/Tags.h"
#include "ui/foundation/tests/FormsDBFixture.h"

#include <QString>

namespace vexatagstest {

class TagsDBTest : public vexauitest::FormsDBTest {
protected:
    void SetUp() override {
        FormsDBTest::SetUp();
        ClearTagLists();
    }
    void TearDown() override {
        ClearTagLists();
        FormsDBTest::TearDown();
    }
    // A stored contact carrying Tags (comma list).
    qint64 NewContact(const QString& Name, const QString& Tags) {
        TContactList List(*Main);
        TContact* C = List.AddNew();
        C->SetFieldByID(1, Name);
        C->SetTags(Tags);
        List.Store(false);
        return C->idItem();
    }
    QString ContactTags(qint64 ID) {
        return Main->ReadFieldAsUTF8String(QStringLiteral("select Tags from CONTACTS where IDCONTACT=:P0"), ID);
    }
};

} // namespace vexatagstest
