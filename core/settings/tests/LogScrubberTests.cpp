// The log scrubber: each kind of secret, what must stay readable, secrets
// split over two texts of one writer, the tail limit, and the unchanged text
// handed back without a copy.

#include "core/settings/LogScrubber.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

namespace {

#define BYTES(literal) QByteArray(literal, sizeof(literal) - 1)

std::string Show(const QByteArray& b) {
    return b.toPercentEncoding(" :;=/?&@<>\"{},").toStdString();
}

QByteArray Scan(const QByteArray& text, QByteArray* tail = nullptr) {
    QByteArray newTail;
    const QByteArray out = ScanText(QByteArray(), text, newTail);
    if (tail) *tail = newTail;
    return out;
}

TEST(LogScrubberScan, masksOnlyTheSecretValues) {
    struct TCase {
        const char* What;
        QByteArray Text;
        QByteArray Masked;
    };
    const TCase cases[] = {
        {"bearer header", "Authorization: Bearer ya29.a0Af-x\r\n", "Authorization: Bearer ***\r\n"},
        {"lone word value", "authorization:Basic\r\n", "authorization:***\r\n"},
        {"proxy header, tab after scheme", "Proxy-Authorization: basic\t dXNlcjpwdw==\r\n",
         "Proxy-Authorization: basic\t ***\r\n"},
        {"unknown scheme masked too", "Authorization: Token abc def\r\n", "Authorization: ***\r\n"},
        {"blank before colon", "Authorization : Bearer t\r\n", "Authorization : Bearer ***\r\n"},
        {"header after a line break and after >", "HTTP/1.1 200\r\n>Set-Cookie: a=b\r\nok",
         "HTTP/1.1 200\r\n>Set-Cookie: a=***\r\nok"},
        {"header value ends at <", "Cookie: a=1<br>", "Cookie: a=***<br>"},
        {"cookie pairs", "Cookie: a=1; b=2\r\n", "Cookie: a=***; b=***\r\n"},
        {"cookie pair without value", "Cookie: flag; sid=9\r\n", "Cookie: flag; sid=***\r\n"},
        {"set-cookie first pair only", "Set-Cookie: sid=xyz; Path=/\r\n", "Set-Cookie: sid=***; Path=/\r\n"},
        {"header name inside a line is no header", "see Authorization: Bearer t\r\n",
         "see Authorization: Bearer t\r\n"},
        {"query code keeps its slash", "GET /cb?code=4/0Ab&state=9 HTTP/1.1\r\n",
         "GET /cb?code=***&state=9 HTTP/1.1\r\n"},
        {"longer name and letter before name", "codes=1 xcode=1\r\n", "codes=1 xcode=1\r\n"},
        {"form body", "grant_type=refresh_token&refresh_token=1//0g&client_secret=GOC-x\r\n",
         "grant_type=refresh_token&refresh_token=***&client_secret=***\r\n"},
        {"code_verifier before code", "code_verifier=abc&x=1\r\n", "code_verifier=***&x=1\r\n"},
        {"sync profile token lines", "RefreshToken=1//0g\r\nAccessToken=ya29.x\r\nTokenType=Bearer\r\n",
         "RefreshToken=***\r\nAccessToken=***\r\nTokenType=Bearer\r\n"},
        {"parameter value ends at quotes and comma", "\"id_token=e.y\" tempauth=q,r&code=z'w\r\n",
         "\"id_token=***\" tempauth=***,r&code=***'w\r\n"},
        {"empty parameter value", "password=&x\r\n", "password=&x\r\n"},
        {"url password", "open https://ann:pw@dav.example.com/x\r\n",
         "open https://ann:***@dav.example.com/x\r\n"},
        {"url with port", "open https://dav.example.com:8443/x\r\n",
         "open https://dav.example.com:8443/x\r\n"},
        {"url user only", "open https://ann@dav.example.com/x\r\n", "open https://ann@dav.example.com/x\r\n"},
        {"json escaped quote", "{\"refresh_token\":\"a\\\"b\",\"n\":1}\r\n",
         "{\"refresh_token\":\"***\",\"n\":1}\r\n"},
        {"json password key", "{\"user\":\"ann\",\"Password\" : \"s3\"}\r\n",
         "{\"user\":\"ann\",\"Password\" : \"***\"}\r\n"},
        {"json password key of a connect line",
         "connect {\"password\":\"pw\",\"url\":\"https://ai.example/v1\"}",
         "connect {\"password\":\"***\",\"url\":\"https://ai.example/v1\"}"},
        // The address's user name runs up to the key's colon, and the data
        // ends in what may be its password: masked to the end.
        {"json password key after an address", "connect {\"url\":\"https://ai.example\",\"password\":\"pw\"}",
         "connect {\"url\":\"https://ai.example\",\"password\":***"},
        {"json value ends at a line break", "{\"id_token\":\"ab\r\n\"client_secret\":\"cd\"}",
         "{\"id_token\":\"***\r\n\"client_secret\":\"***\"}"},
        {"json value ending at < resumes there", "{\"access_token\":\"a<checktext>b</checktext>",
         "{\"access_token\":\"***<checktext>***</checktext>"},
        {"json value not a string", "{\"access_token\": null}\r\n", "{\"access_token\": null}\r\n"},
        {"json other key", "{\"accessible\":\"x\",\"reason\":\"y\"}\r\n",
         "{\"accessible\":\"x\",\"reason\":\"y\"}\r\n"},
        {"checktext", "<CheckText>secret</checktext>\r\n", "<CheckText>***</checktext>\r\n"},
        {"checktext keeps a lone <", "<checktext>a<b</checktext>x", "<checktext>***</checktext>x"},
        {"checktext ends at a line break", "<checktext>ab\r\nc\n<checktext>d\ne",
         "<checktext>***\r\nc\n<checktext>***\ne"},
        {"invalid UTF-8 and NUL pass through",
         BYTES("\xff\0 code=a\0\xfe"
               "b \xc3\0"),
         BYTES("\xff\0 code=*** \xc3\0")},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Show(Scan(c.Text)), Show(c.Masked)) << c.What;
}

// The first text ends inside a construct; the second is scanned joined to
// the tail but only its own bytes are written.
TEST(LogScrubberScan, masksSecretsSplitOverTwoTexts) {
    struct TCase {
        const char* What;
        QByteArray First;
        QByteArray Second;
        QByteArray Masked1;
        QByteArray Masked2;
        QByteArray FinalTail;
    };
    const TCase cases[] = {
        {"scheme cut", "Authorization: Bear", "er ya29.tok\r\n", "Authorization: ***", "er ***\r\n", ""},
        {"url password", "get https://ann:sec", "ret@host/x", "get https://ann:***", "***@host/x", ""},
        {"url user name", "get https://an", "n:pw@host/x", "get https://an", "n:***@host/x", ""},
        {"json value", "{\"access_token\":\"ab", "cd\",\"n\":1}", "{\"access_token\":\"***", "***\",\"n\":1}",
         ""},
        {"json key", "{\"refresh_to", "ken\":\"v\"}", "{\"refresh_to", "ken\":\"***\"}", ""},
        {"json escape at the join", "{\"access_token\":\"ab\\", "\"cd\"}", "{\"access_token\":\"***",
         "***\"}", ""},
        {"json quote ends the text", "{\"", "access_token\":\"v\"}", "{\"", "access_token\":\"***\"}", ""},
        {"url cut after the colon", "get https:", "//ann:pw@host/", "get https:", "//ann:***@host/", ""},
        {"element cut after <", "x <", "checktext>s</checktext>", "x <", "checktext>***</checktext>", ""},
        {"json password value", "{\"password\":\"s", "3\"}", "{\"password\":\"***", "***\"}", ""},
        {"parameter name", "acc", "ess_token=x y", "acc", "ess_token=*** y", ""},
        {"parameter value", "?code=4/0", "Ab&state=9", "?code=***", "***&state=9", ""},
        {"checktext ends in <", "<checktext>a<", "b</checktext>", "<checktext>***", "***</checktext>", ""},
        // The new text starts a line of its own: a name right at the join is
        // a header or parameter whatever the tail ends with.
        {"header right at the join", "get https://an", "Cookie: a=1\r\n", "get https://an",
         "Cookie: a=***\r\n", ""},
        {"parameter right at the join", "get https://an", "code=1 x", "get https://an", "code=*** x", ""},
        // Kept as designed: the texts are joined without a line break, so a
        // header value that ends its text runs on into the next one.
        {"header line then next line", "Authorization: Bearer tok", "next line\r\nmore",
         "Authorization: Bearer ***", "***\r\nmore", ""},
        {"cookie line then text with <", "Cookie: a=1", "b c<br>", "Cookie: a=***", "***<br>", ""},
        {"nothing new", "Cookie: a=1", "", "Cookie: a=***", "", "Cookie: a=1"},
    };
    for (const TCase& c : cases) {
        QByteArray tail;
        EXPECT_EQ(Show(ScanText(QByteArray(), c.First, tail)), Show(c.Masked1)) << c.What;
        EXPECT_FALSE(tail.isEmpty()) << c.What;
        EXPECT_TRUE(c.First.endsWith(tail)) << c.What;
        // The caller's tail is passed in and out as one object, as the log does.
        EXPECT_EQ(Show(ScanText(tail, c.Second, tail)), Show(c.Masked2)) << c.What;
        EXPECT_EQ(Show(tail), Show(c.FinalTail)) << c.What;
    }
}

TEST(LogScrubberScan, tailStartsAtTheOpenConstruct) {
    QByteArray tail;
    EXPECT_EQ(Scan("ok\r\nAuthorization: Bear", &tail), "ok\r\nAuthorization: ***");
    EXPECT_EQ(tail, "Authorization: Bear");
    EXPECT_EQ(Scan("x https://ann:sec", &tail), "x https://ann:***");
    EXPECT_EQ(tail, "://ann:sec");
    EXPECT_EQ(Scan("done\r\n", &tail), "done\r\n");
    EXPECT_TRUE(tail.isEmpty());
}

TEST(LogScrubberScan, tailKeepsOnlyItsLastBytes) {
    const QByteArray text = "Authorization: Bearer " + QByteArray(ScanTailLimit + 5000, 'x');
    QByteArray tail;
    EXPECT_EQ(Scan(text, &tail), "Authorization: Bearer ***");
    EXPECT_EQ(tail.size(), ScanTailLimit);
    EXPECT_EQ(tail, text.right(ScanTailLimit));
    // The capped tail has lost the construct's start; the next text is
    // scanned on its own terms.
    EXPECT_EQ(ScanText(tail, "\r\nCookie: a=1\r\n", tail), "\r\nCookie: a=***\r\n");
    EXPECT_TRUE(tail.isEmpty());
    // A construct open since before the cap keeps only the newest bytes.
    const QByteArray open = "x https://ann:" + QByteArray(ScanTailLimit, 'p');
    EXPECT_EQ(Scan(open, &tail), "x https://ann:***");
    EXPECT_EQ(tail, open.right(ScanTailLimit));
}

TEST(LogScrubberScan, unchangedTextIsTheSameData) {
    const QByteArray plain = "GET /x?start=1 HTTP/1.1\r\nHost: dav.example.com\r\n";
    const QByteArray tails[] = {QByteArray(), "Cookie: a=1\r\n", ":"};
    for (const QByteArray& tail : tails) {
        QByteArray newTail;
        EXPECT_EQ(ScanText(tail, plain, newTail).constData(), plain.constData()) << Show(tail);
    }
    const QByteArray binary = BYTES("\0\xff\xfe\x80 a=b\0");
    EXPECT_EQ(Scan(binary).constData(), binary.constData());
    // Shared, not copied, also when the quick words are there.
    const QByteArray words = "token count=3, code: none, https://host/x?password\r\n";
    EXPECT_TRUE(Scan(words).isSharedWith(words));
}

// Far more spans than the first allocation holds.
TEST(LogScrubberScan, masksEverySpanOfALongText) {
    QByteArray text, masked;
    for (int k = 0; k < 1000; ++k) {
        text += "code=" + QByteArray::number(k) + "&x=1;";
        masked += "code=***&x=1;";
    }
    EXPECT_EQ(Scan(text), masked);
}

TEST(LogScrubberQuickTest, findsEachWordFoldingOnlyAscii) {
    struct TCase {
        const char* Text;
        bool May;
    };
    const TCase cases[] = {
        {"", false},          {"a=b&c=d; e", false}, {"AUTHORIZation", true},
        {"set-Cookie", true}, {"x TOKEN", true},     {"client_Secret", true},
        {"Code", true},       {"TempAuth", true},    {"<CHECKTEXT>", true},
        {"http://", true},    {"PASSWORD", true},    {"passwor", false},
        {"authori", false},   {":/", false},         {"c\u00f6de token", true},
        {"c\u00f6de", false},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(MayHoldSecret(QString::fromUtf8(c.Text)), c.May) << c.Text;
        EXPECT_EQ(MayHoldSecret(QByteArray(c.Text)), c.May) << c.Text;
    }
}

TEST(LogScrubberText, masksAndKeepsTheStringWhenNothingIsMasked) {
    // The very characters, from a literal and from the heap: neither the
    // result nor the caller's own string is copied.
    const QString texts[] = {QStringLiteral("sum=12 & count=3"), QStringLiteral("token count=3"),
                             QString::fromUtf8("token count=%1 f\u00fcr Anna").arg(7)};
    for (const QString& text : texts) {
        const QChar* const data = text.constData();
        EXPECT_EQ(ScrubLogText(text).constData(), data) << text.toStdString();
        EXPECT_EQ(text.constData(), data) << text.toStdString();
    }
    const QString plain = QString::fromUtf8("sum=12 & count=3");
    EXPECT_TRUE(ScrubLogText(plain).isSharedWith(plain));
    const QString wordOnly = QString::fromUtf8("token count=3 f\u00fcr Anna");
    EXPECT_TRUE(ScrubLogText(wordOnly).isSharedWith(wordOnly));
    EXPECT_EQ(ScrubLogText(QStringLiteral("f\u00fcr https://ann:p\u00e4ss@h\u00f6st/ ok")),
              QStringLiteral("f\u00fcr https://ann:***@h\u00f6st/ ok"));
    // Whole texts: an unfinished construct is masked to the end, no tail kept.
    EXPECT_EQ(ScrubLogText(QStringLiteral("Authorization: Bearer tok")),
              QStringLiteral("Authorization: Bearer ***"));
}

} // namespace

// --- The carry against the carried tail ------------------------------------------

namespace {

// Texts of one writer, from fragments that open, continue and end every kind
// of construct at every kind of place.
class TCarrySequences {
public:
    explicit TCarrySequences(quint64 seed) : FState(seed) {}

    static const std::vector<QByteArray>& Fragments() {
        static const std::vector<QByteArray> all = [] {
            std::vector<QByteArray> v;
            for (const char* f : FragmentTexts)
                v.emplace_back(f);
            return v;
        }();
        return all;
    }

    QByteArray Text(int maxFragments) {
        QByteArray text;
        const int count = int(Next() % quint64(maxFragments + 1));
        for (int k = 0; k < count; ++k)
            text += Fragments()[Next() % Fragments().size()];
        return text;
    }

    quint64 Next() {
        FState = FState * 6364136223846793005ull + 1442695040888963407ull;
        return FState >> 33;
    }

private:
    static constexpr const char* FragmentTexts[] = {
            "Authorization:", "authorization: ", "Proxy-Authorization:\t", "Bearer ", "Bear", "er", "basic",
            "Negotiate  ", "Cookie: ", "cookie:", "Set-Cookie: ", "a=1", "; ", ";", "=", "b=2", "code=",
            "code", "_verifier=", "access_token", "=ya29", "password =", "tempauth=", "{\"access_token\":\"",
            "{\"refresh_", "token\" : \"", "\\", "\"", "https://", "http:/", "/", "ann", ":", "pw", "@host/x",
            "host:8080/", "<checktext>", "<", "/checktext>", "</checktext>", "\r\n", "\n", "\r", " ", "\t",
            "x", "&", "#", "?", ">", "<br>", "s3cr3t", "\xc3\xa4", "Zm9v"};
    quint64 FState;
};

// Runs one writer's texts both ways; every masked text and every tail agree.
void ExpectCarryMatchesTail(const std::vector<QByteArray>& texts, const char* what) {
    QByteArray tail;
    TScanCarry carry;
    for (size_t k = 0; k < texts.size(); ++k) {
        const QByteArray expected = ScanText(tail, texts[k], tail);
        const QByteArray got = ScanText(carry, texts[k]);
        ASSERT_EQ(Show(got), Show(expected)) << what << ", text " << k;
        ASSERT_EQ(Show(carry.Tail()), Show(tail)) << what << ", text " << k;
        ASSERT_EQ(carry.IsEmpty(), tail.isEmpty()) << what << ", text " << k;
    }
}

} // namespace

TEST(LogScrubberCarry, givesWhatTheCarriedTailGivesOverRandomSequences) {
    for (quint64 seed = 1; seed <= 3000; ++seed) {
        TCarrySequences random(seed);
        std::vector<QByteArray> texts;
        const int calls = 1 + int(random.Next() % 12);
        for (int k = 0; k < calls; ++k)
            texts.push_back(random.Text(seed % 3 == 0 ? 1 : 6));
        ExpectCarryMatchesTail(texts, ("seed " + std::to_string(seed)).c_str());
        if (HasFatalFailure()) return;
    }
}

// Every construct opened, then each pair of fragments at the join.
TEST(LogScrubberCarry, givesWhatTheCarriedTailGivesAtEveryJoin) {
    const QByteArray openers[] = {"Authorization: ", "Authorization: Bear", "Cookie: a", "Set-Cookie: s=",
                                  "x code=", "{\"id_token\":\"a", "{\"id_token\":\"a\\", "get https://an",
                                  "get https://ann:p", "<checktext>a<", "<checktext>"};
    const auto& fragments = TCarrySequences::Fragments();
    for (const QByteArray& opener : openers)
        for (const QByteArray& first : fragments)
            for (const QByteArray& second : fragments) {
                ExpectCarryMatchesTail({opener, first, second + first, QByteArray(), "\r\n"}, opener.constData());
                if (HasFatalFailure()) return;
            }
}

// Header values that run on through many texts, past the tail's limit, with
// constructs inside them and texts that end them.
TEST(LogScrubberCarry, givesWhatTheCarriedTailGivesOverLongHeaderChains) {
    const QByteArray openers[] = {"Authorization: Bearer tok", "Authorization: Bear", "Cookie: a=1; b",
                                  "Set-Cookie: s=1", "x code=4/0", "{\"id_token\":\"ab", "get https://ann:p",
                                  "get https://an", "<checktext>a"};
    for (const QByteArray& opener : openers) {
        for (quint64 seed = 1; seed <= 12; ++seed) {
            TCarrySequences random(seed * 7919);
            std::vector<QByteArray> texts{opener};
            const int calls = 20 + int(random.Next() % 40);
            for (int k = 0; k < calls; ++k) {
                // Mostly plain line bodies of up to 2,000 bytes; now and then
                // fragments that open or end something.
                QByteArray text(qsizetype(random.Next() % 2000), 'a' + char(random.Next() % 26));
                if (random.Next() % 4 == 0) text += random.Text(4);
                if (random.Next() % 5 == 0) text.prepend(random.Text(3));
                texts.push_back(text);
            }
            ExpectCarryMatchesTail(texts, opener.constData());
            if (HasFatalFailure()) return;
        }
    }
}

TEST(LogScrubberCarry, resumesAValueWithoutTheCarriedBytes) {
    TScanCarry carry;
    EXPECT_EQ(ScanText(carry, "Authorization: Bear"), "Authorization: ***");
    EXPECT_EQ(ScanText(carry, "er tok"), "er ***");
    EXPECT_EQ(ScanText(carry, " more\r\nnext"), "***\r\nnext");
    EXPECT_TRUE(carry.IsEmpty());
    // A value longer than the tail keeps only the tail's last bytes.
    EXPECT_EQ(ScanText(carry, "Cookie: a=" + QByteArray(ScanTailLimit, 'v')), "Cookie: a=***");
    EXPECT_EQ(carry.Tail().size(), ScanTailLimit);
    carry.Clear();
    EXPECT_TRUE(carry.IsEmpty());
    EXPECT_EQ(ScanText(carry, "plain"), "plain");
}
