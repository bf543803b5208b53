// Message bodies built for sending, judged by Python's email package: every
// line within the mail limit and the text read back as written. Here with a
// GUI application, since turning HTML into text lays out fonts.
#include "core/db/DB.h"
#include "mail/model/Message.h"
#include "mail/model/tests/MailModelDBFixture.h"
#include "testing/OutsideJudge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

std::string BodyStd(const QString& Text) {
    return Text.toStdString();
}

class MessageBodyUITest : public vexatest::MailModelDBTest {
protected:
    void SetUp() override {
        MailModelDBTest::SetUp();
        Accounts = std::make_unique<TMailAccountList>(*DB);
        Account = NewAccount(*Accounts, 0, QStringLiteral("Home"));
        Account->CreateDefaultFolders();
        Account->StoreFolders(false);
        Account->Store(false);
    }
    TMessage* NewMessage(TMessageList& List, const QByteArray& Raw) {
        TMessage* m = List.AddNew();
        m->SetSourceText(Raw);
        m->SetidFolder(Account->GetSpecialFolders(mftDrafts));
        m->SetidAccount(Account->GetidAccount());
        return m;
    }
    std::unique_ptr<TMailAccountList> Accounts;
    TMailAccount* Account = nullptr;
};

// Mail lines may hold at most 998 octets; a paragraph without blanks (a
// long link, text in a script written without spaces) must still go out in
// lines a server passes on unchanged, and read back as written.
TEST_F(MessageBodyUITest, builtBodiesKeepEveryLineWithinTheMailLimit) {
    const QString cjk = QString(400, QChar(0x6F22)) + u"。"_qs;
    const QString link = QStringLiteral("https://example.test/") + QString(1500, u'a');
    struct Case {
        const char* Name;
        bool HTML;
        QString Body;
    };
    const Case cases[] = {
        {"plain text without blanks", false, u"Hello\r\n"_qs + cjk + u"\r\nBye"_qs},
        {"plain long link", false, link},
        {"plain ordinary text", false, u"Grüße\r\nshort lines stay as they are"_qs},
        {"HTML without blanks", true, u"<p>"_qs + cjk + u"</p>"_qs},
        // Preformatted text shows every line break: none may be added.
        {"HTML with preformatted text", true,
         u"<p>Quoted:</p><pre>"_qs + QStringLiteral("word ").repeated(40) + u"</pre>"_qs},
        // The form the composer writes: its style sheet keeps paragraphs pre-wrap.
        {"HTML with a pre-wrap style sheet", true,
         u"<html><head><style type=\"text/css\">\np, li { white-space: pre-wrap; }\n</style></head><body><p>"_qs +
             QStringLiteral("word ").repeated(40) + u"</p></body></html>"_qs},
        {"HTML with a pre-wrap style", true,
         u"<div style=\"white-space: pre-wrap\">"_qs + QStringLiteral("word ").repeated(40) + u"</div>"_qs},
    };
    TMessageList list(*DB);
    for (const Case& c : cases) {
        TMessage* m = NewMessage(list, "From: a@x.org\r\nTo: b@x.org\r\nSubject: s\r\n\r\n");
        if (c.HTML) m->SetBodyHTML(c.Body);
        else m->SetBodyText(c.Body);
        m->Store(false, true, true);
        const vexatest::TJudgeResult r = vexatest::RunPythonJudge(QStringLiteral(R"PY(
import sys, json, email, email.policy
data = sys.stdin.buffer.read()
longest = max(len(l) for l in data.split(b"\r\n"))
m = email.message_from_bytes(data, policy=email.policy.default)
part = m.get_body(preferencelist=("html", "plain") if sys.argv[1] == "1" else ("plain",))
print(json.dumps({"longest": longest, "defects": [repr(d) for d in m.defects],
                  "cte": part["content-transfer-encoding"] or "", "body": part.get_content()}, ensure_ascii=False))
)PY"),
                                                                  {c.HTML ? QStringLiteral("1") : QStringLiteral("0")},
                                                                  m->SourceText());
        ASSERT_TRUE(r.Ok()) << c.Name << r.Describe().toStdString();
        const QJsonObject o = QJsonDocument::fromJson(r.Out).object();
        EXPECT_LE(o.value(QStringLiteral("longest")).toInt(), 998) << c.Name;
        EXPECT_TRUE(o.value(QStringLiteral("defects")).toArray().isEmpty()) << c.Name << r.Out.constData();
        QString body = o.value(QStringLiteral("body")).toString();
        body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        while (body.endsWith(u'\n')) body.chop(1);
        QString want = c.Body;
        want.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_EQ(BodyStd(body), BodyStd(want)) << c.Name;
        // Short lines keep the readable form.
        if (QByteArray(c.Name) == "plain ordinary text")
            EXPECT_EQ(BodyStd(o.value(QStringLiteral("cte")).toString()), "8bit");
    }
}

} // namespace
