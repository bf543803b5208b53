// The tool answer model, its text helpers and the argument readers.
#include "ai/server/AIToolErrors.h"
#include "ai/server/AIToolParams.h"
#include "ai/server/AIToolResponse.h"
#include "ai/server/AIToolText.h"
#include "ai/server/AIConnectorCheck.h"
#include "ai/server/ArgumentException.h"
#include "core/db/client/IBError.h"
#include "core/utils/DateTime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Checks how tool answers are built, how their texts are cut and quoted, and how arguments are
// read, all on values made in memory. Most tests are tables: each row runs one call and compares
// the resulting JSON or error text. ContractText and ParamText turn an expected exception into a
// string, so refusals and accepted calls fit the same table. Contract errors report misuse of the
// answer model by a tool, while tool errors carry a code and a message about the call. An
// exception of another type passes through both helpers and fails the test.
QString ContractText(const std::function<void()>& Work) {
    try {
        Work();
    } catch (const EAIToolContract& E) {
        return E.Message();
    }
    return QStringLiteral("(no contract error)");
}

// Joins code and message with a bar so that one comparison covers both, for example
// "invalid_params|Invalid parameters: ...".
QString ParamText(const std::function<void()>& Work) {
    try {
        Work();
    } catch (const EAIToolError& E) {
        return E.Code() + u'|' + E.Message();
    }
    return QStringLiteral("(accepted)");
}

// Text that is not a JSON object or array becomes a plain string value, which lets a row pass
// arguments of the wrong shape. A typing error in a row's JSON ends up here too, and the reader
// then sees no members.
QJsonValue ParamsOf(const char* Json) {
    const QJsonDocument D = QJsonDocument::fromJson(QByteArray(Json));
    if (D.isObject()) return D.object();
    if (D.isArray()) return D.array();
    return QJsonValue(QString::fromUtf8(Json));
}

// A text of Count code points where the Count-th one is U+1D11E.
QString TextEndingInPair(qsizetype Count) {
    // The last character is a surrogate pair, so the string has Count code points but Count + 1
    // UTF-16 units.
    return QString(Count - 1, u'x') + QString::fromUcs4(U"\U0001D11E");
}

} // namespace

TEST(AIToolAnswer, searchSummaryMessages) {
    // A message appears when nothing was found or when the total exceeds the records listed, as
    // with 2 of 7. With 2 of 2 there is none. The criteria are named in the order they were added,
    // and the record id 9 does not show in the text.
    struct Case {
        int Records;
        qint64 Total;
        bool Criteria;
        const char* Message; // "" when none
    } Cases[] = {
        {0, 0, false, "No records found: no contacts."},
        {0, 0, true, "No records found: no contacts match query \"smith\", account \"Work\"."},
        {2, 2, false, ""},
        {2, 7, false, "showing first 2 of 7, refine the query"},
    };
    for (const Case& C : Cases) {
        TAIToolResponse R;
        if (C.Criteria) {
            R.CriterionParam(QStringLiteral("query"), QStringLiteral("smith"));
            R.CriterionRecord(QStringLiteral("account"), QStringLiteral("Work"), 9);
        }
        for (int I = 0; I < C.Records; ++I) R.AddRec(QStringLiteral("contacts"), 100 + I, QStringLiteral("id"));
        R.Summary(QStringLiteral("contacts"), C.Total);
        const QJsonObject O = R.FinalObject(apsDone);
        EXPECT_EQ(O.value("contacts").toArray().size(), C.Records);
        EXPECT_EQ(O.value("total_found").toInteger(), C.Total);
        EXPECT_EQ(O.value("message").toString(), QString::fromUtf8(C.Message)) << C.Total;
        // A missing member also reads as an empty string, so its absence needs its own check.
        EXPECT_EQ(O.contains("message"), *C.Message != 0);
    }
    TAIToolResponse R;
    R.AddRec(QStringLiteral("tasks"), 1, QStringLiteral("id"));
    EXPECT_EQ(ContractText([&] { R.Summary(QStringLiteral("tasks"), 0); }),
              "total_found is less than the records in the answer.");
    // This succeeds because the refused call above did not count as the one summary; the call
    // after it is the second.
    R.Summary(QStringLiteral("tasks"), 1);
    EXPECT_EQ(ContractText([&] { R.Summary(QStringLiteral("tasks"), 1); }), "The summary is written once.");
}

TEST(AIToolAnswer, controlCharacterInCriterionIsEscapedInMessage) {
    TAIToolResponse R;
    R.CriterionParam(QStringLiteral("query"), QStringLiteral("a") + QChar(0x1F) + QStringLiteral("/é"));
    R.Summary(QStringLiteral("notes"), 0);
    EXPECT_EQ(R.FinalObject(apsDone).value("message").toString(),
              QStringLiteral("No records found: no notes match query \"a\\u001f/é\"."));
}

TEST(AIToolAnswer, memberCheckRefusals) {
    TAIToolResponse R;
    TAIToolRecord& Rec = R.AddRec(QStringLiteral("items"), 5, QStringLiteral("id"));
    // The lambdas hold R and Rec by reference and run later in the loop, so they see the fields
    // written after this table.
    const struct {
        std::function<void()> Work;
        const char* Text;
    } Cases[] = {
        {[&] { Rec.Str(QString(), QStringLiteral("x")); }, "A field needs a name."},
        {[&] { Rec.Str(QStringLiteral("id"), QStringLiteral("6")); }, "The id field of a record is written by the pipeline."},
        {[&] { R.Int(QStringLiteral("message"), 1); }, "This field of the answer is written by the pipeline."},
        {[&] { R.Bool(QStringLiteral("sync_status"), true); }, "This field of the answer is written by the pipeline."},
        {[&] { Rec.Str(QStringLiteral("title"), QStringLiteral("b")); }, "A field is written twice."},
        {[&] { Rec.Part(QStringLiteral("title")); }, "A field is written twice."},
        {[&] { R.Code(QStringLiteral("state"), QStringLiteral("Open")); },
         "Not a code: a code is 1..40 characters of a-z, 0-9, \"_\" and \"-\"."},
        {[&] { R.Code(QStringLiteral("state"), QString(41, u'a')); },
         "Not a code: a code is 1..40 characters of a-z, 0-9, \"_\" and \"-\"."},
    };
    // Must precede the loop: the two title rows are refused only because the field already exists.
    Rec.Str(QStringLiteral("title"), QStringLiteral("a"));
    for (const auto& C : Cases) EXPECT_EQ(ContractText(C.Work), QString::fromUtf8(C.Text));
    // Reserved names are the top object's only; the same array or group opens twice.
    Rec.Str(QStringLiteral("message"), QStringLiteral("fine"));
    // Comparing addresses proves that the second call returns the same group and not an equal
    // copy.
    EXPECT_EQ(&R.Group(QStringLiteral("g")), &R.Group(QStringLiteral("g")));
    R.AddRec(QStringLiteral("items"), 6, QStringLiteral("id"));
    // 40 characters is the longest accepted code; 41 was refused above. That this name is still
    // free also shows that a refused write leaves no field behind.
    R.Code(QStringLiteral("state"), QString(40, u'a'));
    const QJsonObject O = R.FinalObject(apsNotConfigured);
    // Ids are written as strings. The value is still 5, so the refused attempt to write 6 changed
    // nothing.
    EXPECT_EQ(O.value("items").toArray().at(0).toObject().value("id").toString(), "5");
    EXPECT_EQ(O.value("items").toArray().size(), 2);
}

TEST(AIToolAnswer, asRecordMakesTheTopObjectTheRecord) {
    TAIToolResponse R;
    // The returned record writes straight into the top object, so names reserved there, such as
    // truncated, are refused on it as well, unlike on a record inside an array.
    TAIToolRecord& Rec = R.AsRecord(42, QStringLiteral("id"));
    Rec.Str(QStringLiteral("title"), QStringLiteral("t"));
    EXPECT_EQ(ContractText([&] { Rec.Str(QStringLiteral("truncated"), QStringLiteral("x")); }),
              "This field of the answer is written by the pipeline.");
    EXPECT_EQ(ContractText([&] { R.AsRecord(43, QStringLiteral("id")); }), "The answer is one record already.");
    const QJsonObject O = R.FinalObject(apsNotConfigured);
    EXPECT_EQ(O.value("id").toString(), "42");
    EXPECT_EQ(O.value("title").toString(), "t");
    // The record's own id counts as returned without a separate call.
    EXPECT_EQ(R.ReturnedIdsText(), "42");
}

TEST(AIToolAnswer, textCutAtFiftyThousandCodePoints) {
    // The limit counts code points, the sizes count UTF-16 units. 50000 points ending in a pair
    // are kept whole as 50001 units. With 50001 points the pair itself is dropped, leaving 50000
    // units. In the last row only the y goes and the pair stays whole, again 50001 units.
    const struct {
        QString Value;
        bool Truncated;
        qsizetype KeptUnits;
    } Cases[] = {
        {TextEndingInPair(50000), false, 50001},
        {TextEndingInPair(50001), true, 50000},
        {QString(49999, u'x') + QString::fromUcs4(U"\U0001D11E") + u'y', true, 50001},
    };
    for (const auto& C : Cases) {
        TAIToolResponse R;
        R.AsRecord(1, QStringLiteral("id")).Text(QStringLiteral("body"), C.Value);
        const QJsonObject O = R.FinalObject(apsNotConfigured);
        EXPECT_EQ(O.value("body").toString().size(), C.KeptUnits);
        EXPECT_EQ(O.value("truncated").toBool(), C.Truncated);
        // When nothing was cut the member is left out, not written as false; toBool alone could
        // not tell the two apart.
        EXPECT_EQ(O.contains("truncated"), C.Truncated);
    }
}

TEST(AIToolAnswer, returnedIdsOnceInFirstOrderAndCreatedBound) {
    TAIToolResponse R;
    TAIToolRecord& Top = R.AddRec(QStringLiteral("items"), 7, QStringLiteral("id"));
    Top.RefId(QStringLiteral("list_id"), 3);
    // 7 is already listed as the record's own id, so only 9 is new here.
    Top.SourceIds({9, 7});
    R.AddRec(QStringLiteral("items"), 3, QStringLiteral("id"));
    // Top is used after another record was added to the same array, so references from AddRec must
    // stay valid while the array grows. The related id 11 joins the list although the field holds
    // a name.
    Top.RelatedStr(QStringLiteral("account"), QStringLiteral("Work"), 11);
    EXPECT_EQ(R.ReturnedIdsText(), "7,3,9,11");
    EXPECT_THROW(Top.RefId(QStringLiteral("neg"), -1), EArgumentOutOfRangeException);

    // 100 ids of four digits and their commas: 499 characters; the next one is over.
    TAIToolResponse W;
    // 100 * 4 digits + 99 commas = 499.
    for (int I = 1000; I < 1100; ++I) W.Created(I);
    EXPECT_EQ(W.CreatedIdsText().size(), 499);
    try {
        // A comma and one digit would make the text 501 characters long, so even the shortest id
        // is refused.
        W.Created(1);
        // Without this a call that throws nothing would pass the test unnoticed.
        FAIL() << "no error";
    } catch (const EAIToolError& E) {
        EXPECT_EQ(E.Code(), "internal");
        EXPECT_EQ(E.Message(), "Too many records in one call.");
    }
}

TEST(AIToolAnswer, finalObjectMembersOfThePipeline) {
    // Only a sync that is still running or has failed adds a note that the data is local. No
    // configured sync is treated like a finished one.
    const struct {
        TAIPreSyncResult Fresh;
        const char* Freshness;
    } Cases[] = {{apsNotConfigured, ""}, {apsDone, ""}, {apsInProgress, "sync_in_progress, showing local data"},
                 {apsFailed, "sync_failed, showing local data"}};
    for (const auto& C : Cases) {
        TAIToolResponse R;
        R.AlreadyCompleted();
        const QJsonObject O = R.FinalObject(C.Fresh);
        EXPECT_EQ(O.value("data_freshness").toString(), QString::fromUtf8(C.Freshness));
        EXPECT_TRUE(O.value("already_completed").toBool());
    }
}

TEST(AIToolAnswer, connectorNoticeTexts) {
    // The expected messages are put together from these parts, because the advice for an unknown
    // state contains both the restart and the install text.
    const QString Tail = QStringLiteral(" Until then, Vexa shows a dot on its green AI icon. Everything else works as usual.");
    const QString Restart =
        QStringLiteral("restart the AI app (Claude Desktop or the ChatGPT desktop app) to use the new connector");
    const QString Install = QStringLiteral(
        "install the Vexa AI Connector again - in Claude Desktop, Settings > Desktop app > Manage next to Extensions > "
        "Advanced settings > Install Extension..., then select vexa-mcp.mcpb (the file is saved with the button "
        "\"Save Extension File...\" in the window that Vexa opens when the user clicks the AI icon in its status bar)");
    // The state selects the advice: restart for an old process, install for an old extension, and
    // restart first, then install, when the cause is unknown. An empty version drops the brackets
    // from the sentence. A current connector gives no notice at all.
    const struct {
        TAIConnectorState State;
        const char* Version;
        QString Text;
    } Cases[] = {
        {acsCurrent, "1.0.0", QString()},
        {acsProcessOld, "1.0.0",
         "The Vexa connector this AI app runs (1.0.0) is older than this Vexa needs (1.2.0 or later). Tell the user once: " +
             Restart + "." + Tail},
        {acsExtensionOld, "1.0.0",
         "The Vexa connector this AI app runs (1.0.0) is older than this Vexa needs (1.2.0 or later). Tell the user once: " +
             Install + "." + Tail},
        {acsUnknownOld, "",
         "The Vexa connector this AI app runs is older than this Vexa needs (1.2.0 or later). Tell the user once: " + Restart +
             ". If this is Claude Desktop and this note comes back after the restart, " + Install + "." + Tail},
    };
    for (const auto& C : Cases) {
        TAIConnectorCheck Check;
        Check.State = C.State;
        Check.Version = QString::fromUtf8(C.Version);
        Check.Minimum = QStringLiteral("1.2.0");
        TAIToolResponse R;
        R.ConnectorUpdate(Check);
        // FinalObject is called twice on one response, so building the object must not use up the
        // notice.
        EXPECT_EQ(R.FinalObject(apsDone).value("connector_update").toString(), C.Text);
        EXPECT_EQ(R.FinalObject(apsDone).contains("connector_update"), !C.Text.isEmpty());
    }
}

TEST(AIToolText, cutsCountsAndSpaces) {
    const QString Clef = QString::fromUcs4(U"\U0001D11E");
    // The four characters take 1, 2, 3 and 4 bytes in UTF-8, ten in all. A limit of 6 therefore
    // ends exactly after the third, and a limit of 9 drops the whole last character instead of
    // splitting it.
    const QString Four = QStringLiteral("aé€") + Clef;
    EXPECT_EQ(AICutToUtf8Bytes(Four, 6), QStringLiteral("aé€"));
    EXPECT_EQ(AICutToUtf8Bytes(Four, 10), Four);
    EXPECT_EQ(AICutToUtf8Bytes(Four, 9), QStringLiteral("aé€"));
    // A lone surrogate is counted as three bytes, so a limit of 3 leaves no room for the letter
    // after it.
    EXPECT_EQ(AICutToUtf8Bytes(QString(QChar(0xD800)) + u'a', 3), QString(QChar(0xD800)));
    // Four code points in five UTF-16 units; a lone surrogate, as below, counts as one point.
    EXPECT_EQ(AICodePointCount(Four), 4);
    EXPECT_EQ(AICodePointCount(QString(QChar(0xD800)) + u'a'), 2);
    bool Cut = false;
    // Two code points are three units here, so the pair is kept whole and Cut reports the lost b.
    EXPECT_EQ(AICutToCodePoints(u'a' + Clef + u'b', 2, Cut), u'a' + Clef);
    EXPECT_TRUE(Cut);
    // No-break and ideographic spaces count as spaces too; a run becomes one space and both ends
    // are trimmed.
    EXPECT_EQ(AICollapseSpaces(QStringLiteral("\t a \u00A0\u3000 b\n")), QStringLiteral("a b"));
    // Case is ignored and spaces are collapsed on both sides before the search; a blank search
    // text matches any text.
    EXPECT_TRUE(AIContainsText(QStringLiteral("Hello   World"), QStringLiteral(" hello world ")));
    EXPECT_TRUE(AIContainsText(QStringLiteral("x"), QStringLiteral(" \t")));
    EXPECT_FALSE(AIContainsText(QStringLiteral("x"), QStringLiteral("y")));
    // Milliseconds are dropped, not rounded: 3.999 seconds gives 03.
    EXPECT_EQ(AIDateTimeText(TDateTime::Encode(2024, 2, 9, 7, 5, 3, 999)), QStringLiteral("2024-02-09T07:05:03"));
    // The plain form keeps DEL, "/" and whole characters; a lone surrogate,
    // which UTF-8 cannot carry, keeps its escape.
    EXPECT_EQ(AIJsonQuote(QStringLiteral("\u007f/\b\"\\") + QChar(0xD800) + Clef),
              QStringLiteral("\"\u007f/\\b\\\"\\\\\\ud800") + Clef + u'"');
    EXPECT_EQ(AIJsonCompact(QJsonDocument::fromJson(R"({"a":[1,2.5,true,null],"b":"x/é\n"})").object()),
              QStringLiteral("{\"a\":[1,2.5,true,null],\"b\":\"x/é\\n\"}"));
}

TEST(AIToolText, snippetWindows) {
    // The search ignores case, but the snippet keeps the spelling of the text. Dots mark each side
    // on which something was left out.
    const QString Long = QString(400, u'a') + QStringLiteral("NEEDLE") + QString(400, u'b');
    const QString Around = AISnippetOf(Long, QStringLiteral("needle"));
    // H = (300 - 6) / 2 = 147 code points before the match, 300 in all.
    EXPECT_EQ(Around, "..." + QString(147, u'a') + "NEEDLE" + QString(147, u'b') + "...");
    // Without a match the snippet is the start of the text, after its spaces were collapsed.
    EXPECT_EQ(AISnippetOf(QStringLiteral("  short   text "), QStringLiteral("zzz")), QStringLiteral("short text"));
    EXPECT_EQ(AISnippetOf(QString(301, u'c'), QString()), QString(300, u'c') + "...");
    // The match starts at 0, so nothing comes before it and there are no leading dots; the window
    // is filled after it: 6 + 294 = 300.
    EXPECT_EQ(AISnippetOf(QStringLiteral("Needle") + QString(400, u'b'), QStringLiteral("needle")),
              QStringLiteral("Needle") + QString(294, u'b') + "...");
    // Near the end the window is not moved back: it stops at the text's end.
    EXPECT_EQ(AISnippetOf(QString(400, u'b') + QStringLiteral("end"), QStringLiteral("END")),
              "..." + QString(148, u'b') + "end");
}

TEST(AIToolParams, readersTable) {
    // The readers write their results into these variables, which the rows share by reference.
    TDateTime D;
    qint64 Id = 0;
    QString Str;
    const QString IdText = "invalid_params|Invalid parameters: id must be a record id: a string of decimal digits.";
    const QString DateText = "invalid_params|Invalid parameters: due must be a local date YYYY-MM-DD or date-time "
                             "YYYY-MM-DDTHH:MM:SS, without milliseconds or a time zone.";
    const QString LimitText = "invalid_params|Invalid parameters: limit must be an integer from 1 to 100.";
    // An id must be a string in its plain decimal form: no sign, space or leading zero, and at
    // most 9223372036854775807, the largest qint64. Arguments that are not an object read as if
    // the member were missing. A limit is judged by value, so 1e2 is 100, while "10" in quotes is
    // refused; without one the reader returns 25. Dates must exist in the calendar, so 30 February
    // and hour 24 are refused.
    const struct {
        const char* Params;
        std::function<void(const QJsonValue&)> Read;
        QString Expected;
    } Cases[] = {
        {R"({"id":"007"})", [&](const QJsonValue& P) { AIReadId(P, "id", true, Id); }, IdText},
        {R"({"id":"-5"})", [&](const QJsonValue& P) { AIReadId(P, "id", true, Id); }, IdText},
        {R"({"id":"+5"})", [&](const QJsonValue& P) { AIReadId(P, "id", true, Id); }, IdText},
        {R"({"id":" 5"})", [&](const QJsonValue& P) { AIReadId(P, "id", true, Id); }, IdText},
        {R"({"id":"12345678901234567890"})", [&](const QJsonValue& P) { AIReadId(P, "id", true, Id); }, IdText},
        {R"({"id":"9223372036854775808"})", [&](const QJsonValue& P) { AIReadId(P, "id", true, Id); }, IdText},
        {R"({"id":""})", [&](const QJsonValue& P) { AIReadId(P, "id", true, Id); }, IdText},
        {R"({"id":5})", [&](const QJsonValue& P) { AIReadId(P, "id", true, Id); }, IdText},
        {R"({"id":"0"})", [&](const QJsonValue& P) { AIReadId(P, "id", true, Id); }, "(accepted)"},
        {R"({"id":"9223372036854775807"})", [&](const QJsonValue& P) { AIReadId(P, "id", true, Id); }, "(accepted)"},
        {R"([1])", [&](const QJsonValue& P) { AIReadId(P, "id", true, Id); },
         "invalid_params|Invalid parameters: id is required."},
        {"text", [&](const QJsonValue& P) { AIReadString(P, "title", true, Str); },
         "invalid_params|Invalid parameters: title is required."},
        {R"({})", [&](const QJsonValue& P) { EXPECT_EQ(AIReadLimit(P), 25); }, "(accepted)"},
        {R"({"limit":0})", [&](const QJsonValue& P) { AIReadLimit(P); }, LimitText},
        {R"({"limit":101})", [&](const QJsonValue& P) { AIReadLimit(P); }, LimitText},
        {R"({"limit":2.5})", [&](const QJsonValue& P) { AIReadLimit(P); }, LimitText},
        {R"({"limit":"10"})", [&](const QJsonValue& P) { AIReadLimit(P); }, LimitText},
        {R"({"limit":100})", [&](const QJsonValue& P) { EXPECT_EQ(AIReadLimit(P), 100); }, "(accepted)"},
        {R"({"limit":1e2})", [&](const QJsonValue& P) { EXPECT_EQ(AIReadLimit(P), 100); }, "(accepted)"},
        {R"({"due":"2024-02-30"})", [&](const QJsonValue& P) { AIReadDateTime(P, "due", true, adbLower, D); }, DateText},
        {R"({"due":"2024-02-29T24:00:00"})", [&](const QJsonValue& P) { AIReadDateTime(P, "due", true, adbLower, D); },
         DateText},
        {R"({"due":"2024-02-29 10:00:00"})", [&](const QJsonValue& P) { AIReadDateTime(P, "due", true, adbLower, D); },
         DateText},
        {R"({"due":"2024-02-29T10:00:00Z"})", [&](const QJsonValue& P) { AIReadDateTime(P, "due", true, adbLower, D); },
         DateText},
        {R"({"due":"2024-02-29"})",
         [&](const QJsonValue& P) {
             // A date without a time, read as an upper bound, means the last millisecond of that
             // day, so the whole day falls within the range.
             AIReadDateTime(P, "due", true, adbUpper, D);
             EXPECT_EQ(AICompareDateTimes(D, TDateTime::Encode(2024, 2, 29, 23, 59, 59, 999)), 0);
         },
         "(accepted)"},
        {R"({"due":"2024-02-29T10:11:12"})",
         [&](const QJsonValue& P) {
             // A value that carries a time is taken as written; the upper bound does not extend
             // it.
             AIReadDateTime(P, "due", true, adbUpper, D);
             EXPECT_EQ(AICompareDateTimes(D, TDateTime::Encode(2024, 2, 29, 10, 11, 12)), 0);
         },
         "(accepted)"},
        {R"({"mode":"All"})", [&](const QJsonValue& P) { AIReadChoice(P, "mode", {"all", "open"}, "all"); },
         "invalid_params|Invalid parameters: mode must be one of: all, open."},
        {R"({"mode":3})", [&](const QJsonValue& P) { AIReadChoice(P, "mode", {"all", "open"}, "all"); },
         "invalid_params|Invalid parameters: mode must be one of: all, open."},
        {R"({"done":"true"})", [&](const QJsonValue& P) { AIReadBool(P, "done", false); },
         "invalid_params|Invalid parameters: done must be true or false."},
        {R"({"title":5})", [&](const QJsonValue& P) { AIReadString(P, "title", false, Str); },
         "invalid_params|Invalid parameters: title must be a string."},
    };
    // Checks inside a row's lambda report their own failure, so a row can test both the value read
    // and that it was accepted.
    for (const auto& C : Cases) EXPECT_EQ(ParamText([&] { C.Read(ParamsOf(C.Params)); }), C.Expected) << C.Params;
    // A missing member gives the default, while a value that is present wins over it.
    EXPECT_EQ(AIReadChoice(QJsonObject(), "mode", {"all"}, "all"), "all");
    EXPECT_TRUE(AIReadBool(QJsonObject{{"done", true}}, "done", false));
}

TEST(AIToolParams, dateRangeAndComparison) {
    // The range starts with 1 January 1900 and ends before 31 December 9999; the last accepted
    // moment here is one millisecond before that day.
    const struct {
        TDateTime Value;
        bool Ok;
    } Cases[] = {{TDateTime::Encode(1899, 12, 31, 23, 59, 59), false},
                 {TDateTime::EncodeDate(1900, 1, 1), true},
                 {TDateTime::Encode(9999, 12, 30, 23, 59, 59, 999), true},
                 {TDateTime::EncodeDate(9999, 12, 31), false}};
    for (const auto& C : Cases)
        EXPECT_EQ(ParamText([&] { AICheckDateRange("start", C.Value); }) == "(accepted)", C.Ok) << C.Value.Value();
    const TDateTime A = TDateTime::Encode(2024, 1, 1, 10);
    // The value counts days, so 1 / 86400000 is one millisecond. A tenth of that must compare as
    // equal, because sums on doubles can leave such small differences; a full millisecond makes
    // the first value the smaller one.
    EXPECT_EQ(AICompareDateTimes(A, TDateTime(A.Value() + 0.1 / 86400000.0)), 0);
    EXPECT_EQ(AICompareDateTimes(A, TDateTime(A.Value() + 1 / 86400000.0)), -1);
}

TEST(AIToolParams, databaseExceptionMatchesWholeLinesOnly) {
    // The name must fill a line by itself; case, spaces around it and a leading dash are ignored.
    // This keeps user data quoted in a message, as in the third row, from passing as the
    // exception. The last row has a matching line but another error code, so it is refused.
    const struct {
        int Code;
        const char* Message;
        bool Match;
    } Cases[] = {
        {335544517, "exception 12\n-NORIGHTS\n-At trigger 'X'", true},
        {335544517, "exception 12\n  --norights  \n", true},
        {335544517, "violation\n-value \"-NORIGHTS\" stored by a client", false},
        {335544517, "exception 12\nNORIGHTSX", false},
        {335544321, "exception 12\n-NORIGHTS", false},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(AIIsDatabaseException(EIBError(-836, C.Code, QString::fromUtf8(C.Message)), "NORIGHTS"), C.Match)
            << C.Message;
    // The type of the exception counts as well: a matching text in an error that is not from the
    // database is no match.
    EXPECT_FALSE(AIIsDatabaseException(EAIToolContract("-NORIGHTS"), "NORIGHTS"));
}
