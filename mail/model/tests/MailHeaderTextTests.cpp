// The header and address text routines and the reply subject: tables of
// header values, dates, subjects and bodies with what each must give.
#include "core/items/MailSeam.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DateTime.h"
#include "mail/model/MailHeaderText.h"
#include "testing/ZoneScope.h"

#include <QByteArrayList>
#include <gtest/gtest.h>

namespace {

std::string Std(const QString& Text) {
    return Text.toStdString();
}

TEST(MailHeaderTextTest, replySubjectStripsAndBuildsReplyMarks) {
    struct Case {
        const char* Subject;
        bool Numbers;
        const char* Stripped;
        const char* Reply;
    };
    const Case cases[] = {
        {"Budget", true, "Budget", "Re: Budget"},
        {"Re: Budget", true, "Budget", "Re[2]: Budget"},
        {"Re: Budget", false, "Budget", "Re: Budget"},
        {"RE: re:  Budget", true, "Budget", "Re[3]: Budget"},
        {"Re: Re: Budget", false, "Budget", "Re: Budget"},
        {"Res: AW: Budget", true, "Budget", "Re[3]: Budget"},
        {"Re[4]: Budget", true, "Budget", "Re[5]: Budget"},
        {"Res[2]: Budget", true, "Budget", "Re[3]: Budget"},
        {"Fw: Budget", true, "Budget", "Re: Fw: Budget"},
        {"FWD:Budget", false, "Budget", "Re: Fw: Budget"},
        {"Re: Fw: Budget", true, "Budget", "Re[2]: Fw: Budget"},
        {"Fw: Re: Budget", true, "Budget", "Fw: Re[2]: Budget"},
        {"Fw: Re: Budget", false, "Budget", "Fw: Re: Budget"},
        // Not prefixes: a blank before the colon, under three characters, other words.
        {"Re : Budget", true, "Re : Budget", "Re: Re : Budget"},
        {"A: Budget", true, "A: Budget", "Re: A: Budget"},
        {"Meeting: Re: x", true, "Meeting: Re: x", "Re: Meeting: Re: x"},
        // A numbered prefix that is zero, negative or no number ends the scan.
        {"Re: Re[0]: Budget", true, "Re[0]: Budget", "Re[2]: Re[0]: Budget"},
        {"Re[-1]: Budget", true, "Re[-1]: Budget", "Re: Re[-1]: Budget"},
        {"Re[x]: Budget", true, "Re[x]: Budget", "Re: Re[x]: Budget"},
        {"Re[2]x]: Budget", true, "Re[2]x]: Budget", "Re: Re[2]x]: Budget"},
        {"", true, "", "Re: "},
        {"Re:", true, "", "Re[2]: "},
    };
    for (const Case& c : cases) {
        Settings::Mail::ReplyNumbers = c.Numbers;
        const QString subject = QString::fromUtf8(c.Subject);
        EXPECT_EQ(Std(ReplySubject(subject, true)), c.Stripped) << c.Subject;
        EXPECT_EQ(Std(ReplySubject(subject, false)), c.Reply) << c.Subject << " numbers " << c.Numbers;
    }
    Settings::Mail::ReplyNumbers.Reset();
}

TEST(MailHeaderTextTest, mailDatesReadAsLocalTimeOfTheirDate) {
    vexatest::TZoneScope zone("Europe/Berlin");
    struct Case {
        const char* Text;
        int Y, Mo, D, H, Mi, S; // local; Y 0: unreadable
    };
    const Case cases[] = {
        {"Mon, 15 Jul 2024 10:20:30 +0000", 2024, 7, 15, 12, 20, 30},     // summer: +2
        {"Wed, 15 Jan 2025 10:20:30 +0000", 2025, 1, 15, 11, 20, 30},     // winter: +1
        {"15 Jan 2025 10:20:30 -0130", 2025, 1, 15, 12, 50, 30},
        {"Wed, 15 Jan 2025 10:20 GMT", 2025, 1, 15, 11, 20, 0},           // no seconds
        {"Wed, 15 Jan 25 10:20:30 EST", 2025, 1, 15, 16, 20, 30},         // two-digit year
        {"Fri, 3 Dec 99 23:00:00 UT", 1999, 12, 4, 0, 0, 0},
        {"Sun, 7 Jul 2024 08:00:00 PDT", 2024, 7, 7, 17, 0, 0},
        {"Tue, 1 Oct 2024 (a comment) 09:00:00 +0200 (CEST)", 2024, 10, 1, 9, 0, 0},
        {"  1  Mar   2024   12:00:00   +0100  ", 2024, 3, 1, 12, 0, 0},
        {"Thu, 01 Feb 118 06:00:00 +0000", 2018, 2, 1, 7, 0, 0},         // three-digit year
        {"", 0, 0, 0, 0, 0, 0},
        {"yesterday", 0, 0, 0, 0, 0, 0},
        {"Mon, 32 Jan 2024 10:00:00 +0000", 0, 0, 0, 0, 0, 0},
        {"Mon, 15 Foo 2024 10:00:00 +0000", 0, 0, 0, 0, 0, 0},
        {"Mon, 15 Jan 2024 25:00:00 +0000", 0, 0, 0, 0, 0, 0},
        {"Mon, 15 Jan 2024 10:00:00 +zz00", 0, 0, 0, 0, 0, 0},
        {"Mon, 15 Jan 2024 (unclosed 10:00:00", 0, 0, 0, 0, 0, 0},
        {",,,,", 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const TDateTime got = ParseMailDate(QString::fromUtf8(c.Text));
        if (c.Y == 0) {
            EXPECT_EQ(got.Value(), 0.0) << c.Text;
            continue;
        }
        const TDateTime want = TDateTime::Encode(c.Y, c.Mo, c.D, c.H, c.Mi, c.S);
        EXPECT_NEAR(got.Value(), want.Value(), 0.5 / 86400.0) << c.Text;
    }
}

TEST(MailHeaderTextTest, headerValuesAndParameters) {
    const QByteArray text = "Subject: first\r\n part\n\tsecond\rX-Empty:\r\nContent-Type: text/plain\r\n\r\n"
                            "Subject: in the body\r\n";
    EXPECT_EQ(HeaderValueFromText("subject", text), QByteArray("first part second"));
    EXPECT_EQ(HeaderValueFromText("Content-Type", text), QByteArray("text/plain"));
    EXPECT_EQ(HeaderValueFromText("X-Empty", text), QByteArray());
    EXPECT_EQ(HeaderValueFromText("Body", "\r\nBody: no\r\n"), QByteArray()) << "the body is not searched";
    EXPECT_EQ(HeaderValueFromText("Subject", QByteArray()), QByteArray());

    struct Case {
        const char* Value;
        const char* Name;
        const char* Want;
    };
    const Case cases[] = {
        {"multipart/mixed; boundary=\"--=_abc\"", "boundary", "--=_abc"},
        {"text/plain; charset = utf-8; format=flowed", "charset", "utf-8"},
        {"text/plain; CHARSET=iso-8859-1", "charset", "iso-8859-1"},
        {"text/plain; xcharset=a; charset=b", "charset", "a"},
        {"text/plain; name=\"unterminated", "name", "unterminated"},
        {"text/plain; name=", "name", ""},
        {"text/plain", "charset", ""},
        {"", "charset", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Std(GetHeaderParam(QString::fromUtf8(c.Value), QString::fromUtf8(c.Name))), c.Want) << c.Value;

    // Message-ID brackets: one leading "<" and one trailing ">" go.
    struct Brackets {
        const char* Value;
        const char* Want;
    };
    for (const Brackets& b : {Brackets{"<id@example.org>", "id@example.org"}, Brackets{"<<id>>", "<id>"},
                              Brackets{"id>", "id"}, Brackets{"<id", "id"}, Brackets{"<>", ""}, Brackets{"", ""},
                              Brackets{"a<b>c", "a<b>c"}}) {
        EXPECT_EQ(Std(StripAngleBrackets(QString::fromUtf8(b.Value))), b.Want) << b.Value;
        EXPECT_EQ(StripAngleBrackets(QByteArray(b.Value)), QByteArray(b.Want)) << b.Value;
    }
}

TEST(MailHeaderTextTest, wrapLinesBreaksAtBlanksOutsideFaceNames) {
    const QString word9 = QStringLiteral("abcdefgh ");
    QString hundred;
    while (hundred.size() < 100) hundred += word9;
    hundred.truncate(100);
    const QString wrapped = WrapLines(hundred, false, 78);
    const QStringList lines = wrapped.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 2) << Std(wrapped);
    EXPECT_EQ(lines.at(0), hundred.left(71)) << "the last blank within the first 79 characters";
    EXPECT_EQ(lines.at(1), hundred.mid(72));
    EXPECT_EQ(WrapLines(hundred, true, 78).split(QStringLiteral("\r\n")).at(1), hundred.mid(71))
        << "the blank kept at the start";

    struct Case {
        QString Text;
        bool KeepBlank;
        QString Want;
    };
    const QString longWord = QString(120, u'x');
    const QString face = QStringLiteral("<font face=\"Times New Roman\">") + QString(60, u'y') +
                         QStringLiteral(" tail");
    const Case cases[] = {
        {longWord, false, longWord},
        {longWord + QStringLiteral(" end"), false, longWord + QStringLiteral("\r\nend")},
        {QStringLiteral("a\r\n\r\nb\n"), false, QStringLiteral("a\r\n\r\nb")},
        {QStringLiteral("a\rb"), false, QStringLiteral("a\r\nb")},
        {face, false,
         QStringLiteral("<font\r\nface=\"Times New Roman\">") + QString(60, u'y') + QStringLiteral("\r\ntail")},
        {QStringLiteral("<font face='A B'>x"), false, QStringLiteral("<font face='A B'>x")},
        {QStringLiteral("face=\"open"), false, QStringLiteral("face=\"open")},
        {QString(), false, QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(Std(WrapLines(c.Text, c.KeepBlank, 78)), Std(c.Want)) << Std(c.Text);
}

TEST(MailHeaderTextTest, addressesAsHTMLAndTheFirstAddress) {
    struct Case {
        const char* Header;
        const char* HTML;
        const char* First;
    };
    const Case cases[] = {
        {"Ann <ann@example.org>", "Ann &lt;<a href=\"mailto:ann@example.org\">ann@example.org</a>&gt;",
         "ann@example.org"},
        {"bob@example.org", "&lt;<a href=\"mailto:bob@example.org\">bob@example.org</a>&gt;", "bob@example.org"},
        {"\"A&B <x>\" <ab@example.org>",
         "A&amp;B &lt;x&gt; &lt;<a href=\"mailto:ab@example.org\">ab@example.org</a>&gt;", "ab@example.org"},
        {"Undisclosed recipients, c@example.org",
         "Undisclosed recipients , &lt;<a href=\"mailto:c@example.org\">c@example.org</a>&gt;", "c@example.org"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const TEMailAddressList list = ParseEMailAddressList(QString::fromUtf8(c.Header));
        EXPECT_EQ(Std(AddressListToHTML(list)), c.HTML) << c.Header;
        EXPECT_EQ(Std(FirstEMailAddress(QString::fromUtf8(c.Header))), c.First) << c.Header;
    }
    // A second item with a name only gives the name and a blank, nothing of the first.
    const TEMailAddressList list = {{QStringLiteral("Ann"), QStringLiteral("ann@example.org")},
                                    {QStringLiteral("Team \"Q\""), QString()}};
    EXPECT_EQ(Std(AddressListToHTML(list)),
              "Ann &lt;<a href=\"mailto:ann@example.org\">ann@example.org</a>&gt;, Team &quot;Q&quot; ");
    // Unbalanced quotes and brackets read without throwing.
    for (const char* bad : {"\"Ann <ann@example.org>", "Ann <ann@example.org", "<<>>,,\"", "(((", "a@"})
        EXPECT_NO_THROW(AddressListToHTML(ParseEMailAddressList(QString::fromUtf8(bad)))) << bad;
}

} // namespace
