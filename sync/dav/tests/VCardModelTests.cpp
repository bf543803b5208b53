// The vCard card model of the address-book clients on card texts written
// here: line reading and writing, the card's simple properties, the typed
// records and the embedded objects, folding and the string list's bounds.
#include "core/platform/VexaError.h"
#include "core/formats/VCardContact.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

namespace {

// Body goes in unchanged, so each property in it must bring its own CRLF; without the last one
// END:VCARD would run into the final property line.
QString Card(const QString& Body) {
    return QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u1\r\nFN:Jo Ray\r\n") + Body + QStringLiteral("END:VCARD\r\n");
}

// The unfolded lines of a written card.
QStringList Lines(const QString& Text) {
    QString t = Text;
    // Only CRLF followed by a blank is taken as a fold, so a test that looks for a whole property
    // line also finds one the writer had to break up.
    t.replace(QStringLiteral("\r\n "), QString());
    QStringList lines = t.split(QStringLiteral("\r\n"));
    // The CRLF after END:VCARD leaves an empty last element. With it gone, back() is the END line
    // and out[size - 2] is the last property, which several tests count on.
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

struct VCardModelTest : ::testing::Test {
    TCDContactList Book;
    // Each call adds another contact to Book, and none is removed here. Tests hold the reference
    // from one call across the next, as when comparing c.Notes with again.Notes, so a contact must
    // stay where it is while the book grows.
    TCDContact& Read(const QString& Text) {
        TCDContact* c = Book.NewContact();
        c->SetvCard(Text);
        return *c;
    }
};

} // namespace

// The two ways of reading differ on purpose: an index past the end gives an empty string, so a
// property with too few components needs no length check by its reader, while a negative index is
// an error and throws.
TEST_F(VCardModelTest, theStringListReadsPastTheEndAsEmptyAndRefusesNegativeIndexes) {
    TVCStringList list;
    list.Add(QStringLiteral("a"));
    EXPECT_EQ(list[0], QStringLiteral("a"));
    EXPECT_EQ(list[1], QString());
    EXPECT_EQ(list[100], QString());
    EXPECT_THROW(list.Get(-1), EListError);
}

TEST_F(VCardModelTest, propertyLinesRoundTripThroughTheFieldCodec) {
    struct TCase {
        const char* What;
        QString Line, Written;
    };
    // Line is parsed and written straight back. Written differs from it where the writer has a
    // form of its own: the group in upper case, a bare parameter spelled out as TYPE=, and an
    // empty string for a property without a value.
    const TCase cases[] = {
        {"repeated parameters merge and are written one per item", QStringLiteral("X-TEST;TYPE=A;TYPE=B:1"),
         QStringLiteral("X-TEST;TYPE=A;TYPE=B:1")},
        {"a grouped property keeps its group", QStringLiteral("item2.X-ABLABEL:Gym"), QStringLiteral("ITEM2.X-ABLABEL:Gym")},
        {"an escaped semicolon stays in its component", QStringLiteral("NOTE:a\\;b"), QStringLiteral("NOTE:a\\;b")},
        {"a bare 2.1 parameter is a type", QStringLiteral("TEL;HOME;VOICE:1"), QStringLiteral("TEL;TYPE=HOME;TYPE=VOICE:1")},
        {"an empty value is not written", QStringLiteral("X-EMPTY:"), QString()},
    };
    for (const TCase& c : cases) {
        const TVCardField f(c.Line);
        EXPECT_EQ(f.vText(), c.Written) << c.What;
    }
    const TVCardField merged(QStringLiteral("X-TEST;TYPE=A;TYPE=B:1"));
    // In memory the two TYPE parameters are one item with a comma list; the writer splits it
    // again, which is why the line still comes out as TYPE=A;TYPE=B.
    EXPECT_EQ(merged.Attributes.Items, QStringList{QStringLiteral("TYPE=A,B")});
    // The two leading semicolons make components 0 and 1 empty, so the street is component 2 and
    // the town 3. The escaped semicolon does not split, and the trailing empty components must
    // survive writing, as the position alone tells what a component is.
    const TVCardField adr(QStringLiteral("ADR:;;Main St\\; Apt 4;Town;;;"));
    EXPECT_EQ(adr.Values.Get(2), QStringLiteral("Main St; Apt 4"));
    EXPECT_EQ(adr.Values.Get(3), QStringLiteral("Town"));
    EXPECT_EQ(adr.vText(), QStringLiteral("ADR:;;Main St\\; Apt 4;Town;;;"));
}

TEST_F(VCardModelTest, cardTextsReadAsThePeersMeantThem) {
    // This text ends in "==", and a trailing "=" is also how a quoted-printable line announces
    // that it continues. Were it taken for that here, the X-NEXT line after it would be swallowed
    // into the photo.
    const QString photo = QStringLiteral("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    TCDContact& c = Read(Card(QStringLiteral(
        "N:Doe;John;Paul Maria;Dr.;Jr.\r\n"
        "NOTE:folded with a\r\n\ttab\r\n"
        "NICKNAME:Jo\\,Joe\r\n"
        "CATEGORIES:Work\\,Home\r\n"
        "BDAY:19800517\r\n"
        "ANNIVERSARY:not a date\r\n"
        "GEO:12.5\r\n"
        "ORG:Acme;Sales;East\r\n"
        "PHOTO;ENCODING=B;TYPE=JPEG:") + photo + QStringLiteral("\r\n"
        "X-NEXT:after the photo\r\n"
        "TITLE:first\r\nTITLE:second\r\n")));
    EXPECT_EQ(c.LastName, QStringLiteral("Doe"));
    // The additional names are parted by a blank in the card but by a comma in the field; the N
    // line checked below has the blank again, so both directions convert.
    EXPECT_EQ(c.OtherNames, QStringLiteral("Paul,Maria"));
    EXPECT_EQ(c.Suffix, QStringLiteral("Jr."));
    // Unfolding drops the line break and the one tab after it and puts nothing in their place,
    // hence "a" and "tab" run together.
    EXPECT_EQ(c.Notes, QStringLiteral("folded with atab"));
    EXPECT_EQ(c.NickNames, QStringLiteral("Jo,Joe"));
    EXPECT_EQ(c.Categories, QStringLiteral("Work,Home"));
    EXPECT_EQ(c.BirthDay.Value(), TDateTime::EncodeDate(1980, 5, 17).Value());
    // A date that cannot be read leaves the field at 0.0, which also stands for no date: the
    // written card has no ANNIVERSARY line at all.
    EXPECT_EQ(c.Anniversary.Value(), 0.0);
    EXPECT_EQ(c.Latitude, QStringLiteral("12.5"));
    // A GEO with a single component still fills the latitude. The writer wants both, so the
    // property is left out of the output below.
    EXPECT_EQ(c.Longitude, QString());
    // The components of ORG after the first are joined with commas here and become separate
    // components again on writing.
    EXPECT_EQ(c.Divisions, QStringLiteral("Sales,East"));
    EXPECT_EQ(c.Title, QStringLiteral("second")) << "the later occurrence wins";
    ASSERT_NE(c.Photo(), nullptr);
    EXPECT_EQ(c.Photo()->Encoding, QStringLiteral("b"));
    EXPECT_EQ(c.Photo()->Stream().data(), QByteArray::fromBase64(photo.toLatin1())) << "base64 ending in = is not joined";
    // Just X-NEXT counts as an other field; the properties the model has fields for, NOTE or GEO
    // among them, are not listed there a second time.
    ASSERT_EQ(c.OtherFieldsCount(), 1);
    EXPECT_EQ(c.GetOtherField(0)->JoinedValues(), QStringLiteral("after the photo"));
    EXPECT_TRUE(c.Stored);

    const QStringList out = Lines(c.GetvCard());
    EXPECT_TRUE(out.contains(QStringLiteral("N:Doe;John;Paul Maria;Dr.;Jr.")));
    EXPECT_TRUE(out.contains(QStringLiteral("BDAY;VALUE=DATE:1980-05-17")));
    EXPECT_TRUE(out.contains(QStringLiteral("NICKNAME:Jo\\,Joe")));
    EXPECT_TRUE(out.contains(QStringLiteral("ORG:Acme;Sales;East")));
    EXPECT_EQ(out.filter(QStringLiteral("GEO")).size(), 0) << "one component only";
    EXPECT_EQ(out.filter(QStringLiteral("ANNIVERSARY")).size(), 0);
    // Both occurrences stay; the first carries the value that won.
    EXPECT_EQ(out.filter(QStringLiteral("TITLE:")), (QStringList{QStringLiteral("TITLE:second"), QStringLiteral("TITLE:second")}));
    EXPECT_TRUE(out.contains(QStringLiteral("PHOTO;ENCODING=b;TYPE=JPEG:") + photo));
    EXPECT_EQ(out.back(), QStringLiteral("END:VCARD"));
    EXPECT_EQ(out[out.size() - 2], QStringLiteral("X-NEXT:after the photo")) << "other properties last";
}

TEST_F(VCardModelTest, hyphenatedAndBasicDatesReadAlikeAndAreWrittenAsDates) {
    // The last form carries a time of day, which is dropped: all three must come out as the same
    // plain date with VALUE=DATE.
    for (const char* form : {"BDAY:1980-05-17", "BDAY:19800517", "BDAY:1980-05-17T10:00:00"}) {
        TCDContact& c = Read(Card(QString::fromLatin1(form) + QStringLiteral("\r\n")));
        EXPECT_TRUE(Lines(c.GetvCard()).contains(QStringLiteral("BDAY;VALUE=DATE:1980-05-17"))) << form;
    }
}

TEST_F(VCardModelTest, quotedPrintableOverSoftBreaksKeepsItsCharset) {
    // A "=" at the end of a line is a soft break and vanishes together with the break, so three
    // lines make one value. The blank before it in "aus =" belongs to the text. The octets are
    // UTF-8: =C3=BC is ü, =C3=9F is ß and =C3=B6 is ö, so they must be decoded as pairs and not
    // one by one.
    TCDContact& c = Read(Card(QStringLiteral(
        "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Gr=C3=BC=\r\n"
        "=C3=9Fe aus =\r\n"
        "K=C3=B6ln\r\n")));
    EXPECT_EQ(c.Notes, QStringLiteral("Grüße aus Köln"));
    const QStringList out = Lines(c.GetvCard());
    const QStringList note = out.filter(QStringLiteral("NOTE"));
    ASSERT_EQ(note.size(), 1);
    // Only the start of the line is compared, because the encoder may choose which octets to
    // escape. That the value is intact is shown by reading the written card again.
    EXPECT_TRUE(note[0].startsWith(QStringLiteral("NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:"))) << note[0].toStdString();
    TCDContact& again = Read(c.GetvCard());
    EXPECT_EQ(again.Notes, c.Notes);
}

TEST_F(VCardModelTest, textWithCommasLineBreaksAndSemicolonsSurvivesARoundTrip) {
    struct TCase {
        QString Line;
        QString Notes;
    };
    // In the last case the first backslash escapes the second, so the semicolon after them is a
    // real separator. The value has the components "x\" and "y", and Notes joins them with a
    // semicolon to "x\;y". The round trip must give that same text, not "x;y".
    const TCase cases[] = {
        {QStringLiteral("NOTE:a\\, b\\nc"), QStringLiteral("a, b\nc")},
        {QStringLiteral("NOTE:a\\;b"), QStringLiteral("a;b")},
        {QStringLiteral("NOTE:x\\\\;y"), QStringLiteral("x\\;y")},
    };
    for (const TCase& t : cases) {
        TCDContact& c = Read(Card(t.Line + QStringLiteral("\r\n")));
        EXPECT_EQ(c.Notes, t.Notes) << t.Line.toStdString();
        TCDContact& again = Read(c.GetvCard());
        EXPECT_EQ(again.Notes, t.Notes) << t.Line.toStdString();
    }
    TCDContact& c = *Book.NewContact();
    c.FormattedName = QStringLiteral("X");
    // The CRLF is one line break and must be written as a single \n escape; a raw break in the
    // output would end the property and make "three" a line of its own.
    c.Notes = QStringLiteral("one, two\r\nthree");
    EXPECT_TRUE(Lines(c.GetvCard()).contains(QStringLiteral("NOTE:one\\, two\\nthree")));
    c.NickNames = QStringLiteral("a,b");
    EXPECT_TRUE(Lines(c.GetvCard()).contains(QStringLiteral("NICKNAME:a\\,b")));
}

TEST_F(VCardModelTest, newPropertiesGoBeforeEndAndEmptyNamesWriteNoNLine) {
    TCDContact& c = *Book.NewContact();
    EXPECT_FALSE(c.Stored);
    // A contact that was never read gets its UID on creation, and its address is built from that
    // UID.
    EXPECT_TRUE(c.HRef().endsWith(c.UID + QStringLiteral(".vcf")));
    c.FormattedName = QStringLiteral("Jo");
    c.Title = QStringLiteral("Boss");
    // The whole property line is passed, group included, and it is parsed like one from a card:
    // the group comes out in upper case.
    c.NewOtherField(QStringLiteral("item1.X-ABLABEL:Gym"));
    const QStringList out = Lines(c.GetvCard());
    // The pattern is anchored because "N:" also occurs at the end of "VERSION:", which every
    // written card here contains.
    EXPECT_EQ(out.filter(QRegularExpression(QStringLiteral("^N:"))).size(), 0);
    EXPECT_EQ(out.front(), QStringLiteral("BEGIN:VCARD"));
    EXPECT_EQ(out.mid(out.size() - 3),
              (QStringList{QStringLiteral("TITLE:Boss"), QStringLiteral("ITEM1.X-ABLABEL:Gym"), QStringLiteral("END:VCARD")}));
}

// A property written again goes into the first field of its name (a
// grouped one too), an emptied one takes every field of its name along,
// and one the card lacks is added before END.
TEST_F(VCardModelTest, writtenPropertiesFindTheirFirstFieldAndEmptiedOnesLeaveWhole) {
    // Reading and writing choose different fields when a name is repeated. The last TITLE gives
    // the value "b", but the new value "c" goes into the first one, so ITEM1.TITLE changes and
    // TITLE:b stays as it was. The two NOTE fields both have to go, or the one left would bring
    // the cleared text back on the next read.
    TCDContact& c = Read(Card(QStringLiteral("item1.TITLE:a\r\nTITLE:b\r\nNOTE:x\r\nX-A:1\r\nNOTE:y\r\n")));
    EXPECT_EQ(c.Title, QStringLiteral("b"));
    c.Title = QStringLiteral("c");
    c.Notes.clear();
    c.Role = QStringLiteral("r");
    const QStringList out = Lines(c.GetvCard());
    EXPECT_EQ(out.filter(QRegularExpression(QStringLiteral("^NOTE"))).size(), 0) << out.join(u'|').toStdString();
    EXPECT_EQ(out.filter(QStringLiteral("ITEM1.TITLE:c")).size(), 1) << out.join(u'|').toStdString();
    EXPECT_EQ(out.filter(QStringLiteral("TITLE:b")).size(), 1) << out.join(u'|').toStdString();
    // ROLE is new to this card and lands ahead of X-A, since the other properties are written
    // after the ones the model knows.
    EXPECT_EQ(out.mid(out.size() - 3),
              (QStringList{QStringLiteral("ROLE:r"), QStringLiteral("X-A:1"), QStringLiteral("END:VCARD")}));
}

TEST_F(VCardModelTest, typedRecordsReadAndWriteTheirParameters) {
    TCDContact& c = Read(Card(QStringLiteral(
        "TEL:111\r\n"
        "item2.TEL;TYPE=WORK;TYPE=VOICE:222\r\n"
        "item2.X-ABLABEL:Desk\r\n"
        "ADR:;;Street;City;;;\r\n"
        "LABEL:Street\r\n"
        "item1.EMAIL;TYPE=INTERNET,pref:a@b.c\r\n"
        "item1.X-ABLABEL:Mail\r\n"
        "EMAIL;TYPE=bogus:x@y.z\r\n"
        "URL;TYPE=pref,WORK:https://w.example\r\n"
        "IMPP;X-SERVICE-TYPE=skype;TYPE=pref:skype:joe\r\n"
        "IMPP:joe-plain\r\n")));
    ASSERT_EQ(c.PhoneNumbersCount(), 2);
    // A TEL without any TYPE is read as a home number; the address and its label below get the
    // same default.
    EXPECT_EQ(c.GetPhoneNumber(0)->PhoneAttributes, VCardBit(tpaHome));
    EXPECT_EQ(c.GetPhoneNumber(1)->PhoneAttributes, VCardBit(tpaWork) | VCardBit(tpaVoice));
    EXPECT_EQ(c.GetPhoneNumber(1)->FieldPrefix, QStringLiteral("ITEM2"));
    EXPECT_EQ(c.GetAddress(0)->AddressAttributes, VCardBit(tatHome));
    EXPECT_EQ(c.GetAddress(0)->City, QStringLiteral("City"));
    EXPECT_EQ(c.GetAddressLabel(0)->AddressAttributes, VCardBit(tatHome));
    // "pref" stands in the same comma list as the type but is kept apart: it sets Preferred and
    // adds no bit to EMailTypes.
    EXPECT_TRUE(c.GetEMailAddress(0)->Preferred);
    EXPECT_EQ(c.GetEMailAddress(0)->EMailTypes, VCardBit(ematInternet));
    EXPECT_EQ(c.GetEMailAddress(1)->EMailTypes, VCardBit(ematInternet)) << "unknown types read as INTERNET";
    EXPECT_EQ(c.GetURL(0)->URLType, utWork);
    EXPECT_TRUE(c.GetURL(0)->Preferred);
    const TVCardIM& skype = *c.GetIM(0);
    EXPECT_EQ(skype.OCIMServiceType, imstSkype);
    EXPECT_EQ(skype.Protocol, QStringLiteral("skype"));
    // The part before the first colon of the IMPP value becomes the protocol and is cut from the
    // value. "joe-plain" has no colon, so its protocol stays empty and the line is written back
    // without one.
    EXPECT_EQ(skype.Value, QStringLiteral("joe"));
    EXPECT_TRUE(skype.Preferred);
    EXPECT_EQ(c.GetIM(1)->Protocol, QString());
    // item1 and item2 are taken by the card, so the next free group is item3. It comes in lower
    // case, although prefixes read from a card are held in upper case.
    EXPECT_EQ(c.NewFieldPrefix(), QStringLiteral("item3"));

    QStringList out = Lines(c.GetvCard());
    // Types are written in lower case whatever the card had, one parameter for each. The mark for
    // the preferred entry is "pref" on an e-mail address but "PREF" on URL and IMPP.
    EXPECT_TRUE(out.contains(QStringLiteral("ITEM2.TEL;TYPE=work;TYPE=voice:222")));
    EXPECT_TRUE(out.contains(QStringLiteral("ITEM1.EMAIL;TYPE=internet;TYPE=pref:a@b.c")));
    EXPECT_TRUE(out.contains(QStringLiteral("URL;TYPE=work;TYPE=PREF:https://w.example")));
    EXPECT_TRUE(out.contains(QStringLiteral("IMPP;TYPE=PREF;X-SERVICE-TYPE=skype:skype:joe")));
    EXPECT_TRUE(out.contains(QStringLiteral("IMPP:joe-plain")));

    // A phone's group label goes with it; an e-mail address's stays.
    c.DeletePhoneNumber(1);
    c.DeleteEMailAddress(qsizetype(0));
    out = Lines(c.GetvCard());
    EXPECT_EQ(out.filter(QStringLiteral("X-ABLABEL")), QStringList{QStringLiteral("ITEM1.X-ABLABEL:Mail")});
    EXPECT_THROW(c.GetPhoneNumber(5), EListError);
}

TEST_F(VCardModelTest, embeddedObjectsThatDoNotDecodeAreDroppedAndURIsKept) {
    // The "@" signs are outside the base64 alphabet, so there is no photo object, and the writer
    // then leaves the PHOTO line out instead of passing the text on. The LOGO is a reference: it
    // keeps its URL and is written back without its data ever being needed.
    TCDContact& c = Read(Card(QStringLiteral("PHOTO;ENCODING=b;TYPE=PNG:@@not base64@@\r\n"
                                             "LOGO;VALUE=uri:https://example.invalid/logo.png\r\n")));
    EXPECT_EQ(c.Photo(), nullptr);
    ASSERT_NE(c.Logo(), nullptr);
    EXPECT_EQ(c.Logo()->ObjectURL, QStringLiteral("https://example.invalid/logo.png"));
    const QStringList out = Lines(c.GetvCard());
    EXPECT_EQ(out.filter(QStringLiteral("PHOTO")).size(), 0);
    EXPECT_TRUE(out.contains(QStringLiteral("LOGO;VALUE=uri:https://example.invalid/logo.png")));
    // Without a server the reference cannot be fetched.
    EXPECT_THROW(c.Logo()->DataStream(), EVexaError);
}

TEST_F(VCardModelTest, inlineObjectsAreWrittenAsTheirDatasCanonicalBase64) {
    // Read as given, written in the encoder's own form: the text as read
    // only where it is that form already and the data was not changed.
    const struct {
        const char* What;
        QString Text;
        QByteArray Data;
        QString Written;
    } cases[] = {
        {"canonical", QStringLiteral("QUJD"), "ABC", QStringLiteral("QUJD")},
        {"padded", QStringLiteral("QUI="), "AB", QStringLiteral("QUI=")},
        {"without padding", QStringLiteral("QUI"), "AB", QStringLiteral("QUI=")},
        {"stray low bits", QStringLiteral("QUJ="), "AB", QStringLiteral("QUI=")},
        {"folded", QStringLiteral("QU\r\n JD"), "ABC", QStringLiteral("QUJD")},
    };
    for (const auto& t : cases) {
        TCDContact& c = Read(Card(QStringLiteral("PHOTO;ENCODING=b;TYPE=PNG:") + t.Text + QStringLiteral("\r\n")));
        ASSERT_NE(c.Photo(), nullptr) << t.What;
        EXPECT_EQ(c.Photo()->Stream().data(), t.Data) << t.What;
        EXPECT_TRUE(Lines(c.GetvCard()).contains(QStringLiteral("PHOTO;ENCODING=b;TYPE=PNG:") + t.Written)) << t.What;
        // Once the data is replaced, the text remembered from the card must not be used again, not
        // even in the canonical case: "XYZ" encodes to "WFla".
        c.Photo()->SetData("XYZ");
        EXPECT_TRUE(Lines(c.GetvCard()).contains(QStringLiteral("PHOTO;ENCODING=b;TYPE=PNG:WFla"))) << t.What;
    }
    // A write into the stream is a change as well.
    TCDContact& c = Read(Card(QStringLiteral("PHOTO;ENCODING=b;TYPE=PNG:QUJD\r\n")));
    // The write has to hit the first byte, so the position is set before it. "ABC" becomes "XBC",
    // which encodes to "WEJD"; a writer that noticed SetData alone would still put out "QUJD".
    c.Photo()->Stream().seek(0);
    c.Photo()->Stream().write("X");
    EXPECT_TRUE(Lines(c.GetvCard()).contains(QStringLiteral("PHOTO;ENCODING=b;TYPE=PNG:WEJD")));
}

TEST_F(VCardModelTest, inlineObjectsDecodeAsTheStrictBase64DecoderDoes) {
    // Texts of the alphabet, "=" and a blank in every arrangement up to
    // six characters: the object holds what the strict decoder gives, or
    // is none where it refuses.
    const QString chars = QStringLiteral("QJ/=a ");
    QStringList texts{QString()};
    // Each round extends just the texts of the previous length by the six characters, giving 6^n
    // texts of length n, 55987 in all with the empty one. They are collected in longer and added
    // after the loop, so that texts does not change while it is being walked.
    for (int length = 1; length <= 6; ++length) {
        QStringList longer;
        for (const QString& t : texts)
            if (t.size() == length - 1)
                for (const QChar c : chars) longer << t + c;
        texts += longer;
    }
    for (const QString& t : texts) {
        if (t.trimmed() != t) continue; // the line reader trims values
        QByteArray bytes = t.toLatin1();
        // Qt's strict decoder refuses blanks, while the card reader is expected to pass over them
        // inside a value; they are removed here so that both judge the same characters.
        bytes.removeIf([](char c) { return c == ' '; });
        const auto expected = QByteArray::fromBase64Encoding(bytes, QByteArray::AbortOnBase64DecodingErrors);
        TCDContact& c = Read(Card(QStringLiteral("PHOTO;ENCODING=b:") + t + QStringLiteral("\r\n")));
        // A text that decodes to nothing counts like one that is refused: an object without data
        // is not created.
        if (!expected || (*expected).isEmpty()) {
            EXPECT_EQ(c.Photo(), nullptr) << t.toStdString();
            continue;
        }
        ASSERT_NE(c.Photo(), nullptr) << t.toStdString();
        EXPECT_EQ(c.Photo()->Stream().data(), *expected) << t.toStdString();
    }
}

TEST_F(VCardModelTest, foldingCountsOctetsAndNeverCutsACharacter) {
    TCDContact& c = *Book.NewContact();
    c.FormattedName = QStringLiteral("F");
    // The four characters in the middle take 14 octets but 6 UTF-16 units. Behind a plain "NOTE:"
    // and one filler character, a line cut at 75 units would be 83 octets long, which the limit
    // below catches. The fillers shift the text by one octet each time.
    for (const QString& filler : {QStringLiteral("x"), QStringLiteral("xx"), QStringLiteral("xxx")}) {
        c.Notes = filler + QString(30, u'a') + QStringLiteral("😀漢字😀") + QString(40, u'b') + QStringLiteral("字😀");
        const QByteArray bytes = c.GetvCard().toUtf8();
        for (const QByteArray& line : bytes.split('\n')) {
            // Splitting at "\n" leaves the "\r" on the line; it is part of the break and does not
            // count towards the 75 octets.
            EXPECT_LE(line.size() - (line.endsWith('\r') ? 1 : 0), 75);
            // Decoding puts a replacement character where a sequence is incomplete, so the bytes
            // encoded again differ from the line if a fold went through a character.
            EXPECT_TRUE(QString::fromUtf8(line).toUtf8() == line) << "a character cut";
        }
        EXPECT_EQ(Read(QString::fromUtf8(bytes)).Notes, c.Notes);
    }
}

TEST_F(VCardModelTest, aCardWithoutLinesCannotBeWritten) {
    // Reading an empty text is accepted and leaves a card with no lines; only writing it fails, as
    // there is no END line to put properties before.
    TCDContact& c = Read(QString());
    EXPECT_THROW(c.GetvCard(), EListError);
}

TEST_F(VCardModelTest, otherValuesAndTheGroupCardsName) {
    // The N line is empty and the KIND property makes this a group. The blank at the end of X-A is
    // trimmed, the name is found whatever its case, and the components come back joined with a
    // semicolon.
    TCDContact& c = Read(Card(QStringLiteral("N:;;;;\r\nX-ADDRESSBOOKSERVER-KIND:group\r\nX-A:1;2 \r\n")));
    EXPECT_EQ(c.GetOtherValue(QStringLiteral("x-a")), QStringLiteral("1;2"));
    EXPECT_EQ(c.GetOtherValue(QStringLiteral("X-NONE")), QString());
    c.FormattedName = QStringLiteral("Team");
    // A group card carries its name as N.
    EXPECT_TRUE(Lines(c.GetvCard()).contains(QStringLiteral("N:Team")));
    // Setting an empty value removes the field rather than leaving an empty one; setting a value
    // for a missing name creates the field and splits the value at its semicolons.
    c.SetOtherValue(QStringLiteral("X-A"), QString());
    EXPECT_EQ(c.FindOtherField(QStringLiteral("X-A")), nullptr);
    c.SetOtherValue(QStringLiteral("X-B"), QStringLiteral("p;q"));
    ASSERT_NE(c.FindOtherField(QStringLiteral("X-B")), nullptr);
    EXPECT_EQ(c.FindOtherField(QStringLiteral("X-B"))->Values.Items, (QStringList{QStringLiteral("p"), QStringLiteral("q")}));
    // The last segment of the address, extension included, becomes the ID and also replaces the
    // UID "u1" from the card. Code that holds the old UID must not expect it to survive this call.
    c.SetHRef(QStringLiteral("https://dav.example.invalid/book/abc.vcf"));
    EXPECT_EQ(c.ID(), QStringLiteral("abc.vcf"));
    EXPECT_EQ(c.UID, QStringLiteral("abc.vcf"));
    EXPECT_EQ(c.LastModifiedInLocalTZ().Value(), 0.0);
}

TEST_F(VCardModelTest, componentsSplitAtUnescapedSemicolonsOnly) {
    struct TCase {
        const char* What;
        QString Line;
        QStringList Values;
    };
    // In the last case the real separators are at offsets 16 and 35 of the value and the escaped
    // one is at 28, so the scan must find separators, and the backslash that cancels one, far into
    // the text as well as near its start.
    const TCase cases[] = {
        {"plain", QStringLiteral("X-A:a;b;;c"), {"a", "b", "", "c"}},
        {"escaped separators and line breaks", QStringLiteral("X-A:a\\;b;c\\,d\\ne\\Nf"), {"a;b", "c,d\ne\nf"}},
        {"an escaped backslash before a separator", QStringLiteral("X-A:x\\\\;y"), {"x\\", "y"}},
        {"an unknown escape stays as written", QStringLiteral("X-A:p\\qr;s"), {"p\\qr", "s"}},
        {"a backslash at the end stays", QStringLiteral("X-A:t;u\\"), {"t", "u\\"}},
        {"separators past the first eight characters",
         QStringLiteral("X-A:0123456789abcdef;0123456789\\;abcdef;z"),
         {"0123456789abcdef", "0123456789;abcdef", "z"}},
    };
    for (const TCase& c : cases) {
        const TVCardField f(c.Line);
        EXPECT_EQ(f.Values.Items, c.Values) << c.What;
    }
}

TEST_F(VCardModelTest, linesEndAtAnyLineBreakWhereverItFalls) {
    // Line breaks of each kind at every position of a long first property.
    for (const char* brk : {"\r\n", "\n", "\r"}) {
        for (int length = 0; length < 40; ++length) {
            const QString note = QString(length, u'n');
            // No break follows END:VCARD, so the last line must be recognised by the end of the
            // text alone. At length 0 the NOTE is empty and has to read as empty without taking in
            // the TITLE line.
            const QString text = QStringLiteral("BEGIN:VCARD") + QLatin1String(brk) + QStringLiteral("FN:F") +
                                 QLatin1String(brk) + QStringLiteral("NOTE:") + note + QLatin1String(brk) +
                                 QStringLiteral("TITLE:t") + QLatin1String(brk) + QStringLiteral("END:VCARD");
            TCDContact& c = Read(text);
            EXPECT_EQ(c.Notes, note) << length;
            EXPECT_EQ(c.Title, QStringLiteral("t")) << length;
            EXPECT_EQ(c.FormattedName, QStringLiteral("F")) << length;
        }
    }
}

TEST_F(VCardModelTest, longObjectsDecodeAsQtsDecoderDoes) {
    // Every length up to a few groups of four and a long one, padded and not.
    for (int size : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 31, 32, 33, 1000, 20481}) {
        QByteArray data(size, '\0');
        // As 131 is odd, 256 consecutive bytes take every value once, so the long data brings in
        // the whole base64 alphabet; the size shifts the start, so that two sizes do not share a
        // beginning.
        for (int i = 0; i < size; ++i) data[i] = char((i * 131 + size * 7) & 0xff);
        for (bool padded : {true, false}) {
            QString text = QString::fromLatin1(data.toBase64(padded ? QByteArray::Base64Encoding : QByteArray::OmitTrailingEquals));
            TCDContact& c = Read(Card(QStringLiteral("PHOTO;ENCODING=b;TYPE=JPEG:") + text + QStringLiteral("\r\n")));
            ASSERT_NE(c.Photo(), nullptr) << size;
            EXPECT_EQ(c.Photo()->Stream().data(), data) << size << padded;
        }
    }
    // A stray character far into a long text refuses the strict path alike.
    QString text = QString::fromLatin1(QByteArray(3000, 'x').toBase64());
    // 3000 bytes make 4000 characters without padding, so position 2001 is the second character of
    // a group in the middle. A lenient decoder would skip the "!" and return shifted data; here
    // the whole object is refused.
    text[2001] = u'!';
    EXPECT_EQ(Read(Card(QStringLiteral("PHOTO;ENCODING=b:") + text + QStringLiteral("\r\n"))).Photo(), nullptr);
}

TEST_F(VCardModelTest, aValueKnownPlainIsEscapedAgainOnceChanged) {
    TVCardField f(QStringLiteral("X-A:"));
    f.SetPlainValue(QStringLiteral("QUJD"));
    EXPECT_EQ(f.vText(), QStringLiteral("X-A:QUJD"));
    // The item is changed directly, past any setter, so the field has to notice it when writing.
    // If it still took the value as plain, "a,b;c" would go out unescaped and be read back as two
    // components.
    f.Values.Items[0] = QStringLiteral("a,b;c");
    EXPECT_EQ(f.vText(), QStringLiteral("X-A:a\\,b\\;c"));
    f.SetPlainValue(QStringLiteral("QUJD"));
    // Setting values likewise ends the plain state: the semicolon inside "x;y" is escaped, and the
    // one between the two items is written bare as their separator.
    f.SetValues({QStringLiteral("x;y"), QStringLiteral("z")});
    EXPECT_EQ(f.vText(), QStringLiteral("X-A:x\\;y;z"));
}
