#pragma once
// The program database of the vCard tests: day-first dates (the cards'
// dates are compared as text), the texts the mapping and the file import
// show, and a temporary folder of the test's own for the files written.

#include "core/formats/VCardContact.h"
#include "core/formats/VCardMapping.h"
#include "core/formats/tests/VCardDocumentChecks.h"
#include "core/items/Contact.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <string>

namespace vexatest {

// A 4×3 picture of one colour as PNG bytes.
inline QByteArray TinyPng(QRgb Color = qRgb(200, 30, 60)) {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline std::string Errors(const TVCardDocument& Doc) { return Doc.Errors.join(u'\n').toStdString(); }

class VCardDBTest : public ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        SetLangTexts({{179, QStringLiteral("Me")},
                      {83, QStringLiteral("Information")},
                      {1010, QStringLiteral("Importing contacts...")},
                      {1020, QStringLiteral("Exporting contacts...")},
                      {1704, QStringLiteral("Import is complete.")},
                      {1745, QStringLiteral("Import the contacts of %s?")},
                      {1706, QStringLiteral("Imported:")}});
        FOldFormat = *FormatSettings();
        TFormatSettings fs = FOldFormat;
        fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
        fs.NoYearFormat = QStringLiteral("dd/mm");
        fs.DateSeparator = QLatin1Char('/');
        SetFormatSettings(fs);
        ASSERT_TRUE(FDir.isValid());
    }
    void TearDown() override {
        SetFormatSettings(FOldFormat);
        ItemDBTest::TearDown();
    }

    QString WriteFile(const QString& Name, const QByteArray& Bytes) {
        const QString path = FDir.filePath(Name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Bytes);
        return path;
    }
    // A contact read from the card text through the mapping.
    TContact* Read(TContactList& List, const QString& Text) {
        TCDContactList book;
        book.LoadFromText(Text);
        EXPECT_EQ(book.ContactCount(), 1);
        TContact* contact = List.AddNew();
        if (book.ContactCount() > 0) VCardToContact(*book.GetContact(0), *contact, nullptr, VCardSyncPlain);
        return contact;
    }

    TFormatSettings FOldFormat;
    QTemporaryDir FDir;
};

} // namespace vexatest
