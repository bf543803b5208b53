// The RTF link coder of note pages, without a database.
#include "core/items/NoteTab.h"

#include <QHash>
#include <gtest/gtest.h>

namespace {

// The target goes between the quotes exactly as given, so a caller must pass it already escaped: a
// bare quote followed by a closing brace would end the field early. The same wrapper serves links
// and row ids, which lets a test state its expected page by swapping the target alone.
QByteArray NoteTabTestField(const QByteArray& target) {
    return "{\\field{\\*\\fldinst HYPERLINK \"" + target + "\"}{\\fldrslt \\plain Ann}}";
}

// Each case makes a full round: the stored target is encoded to row id 4711, resolved back to a
// target, and encoded once more. The third step compares links and not bytes, because resolving
// writes one fixed spelling that may differ from what the editor wrote. A hex fallback such as
// \'c7, for instance, comes back as a question mark.
TEST(NoteTabLinkCoder, encodesItemLinksToRowIdsAndResolvesThemBack) {
    struct Case {
        const char* name;
        QByteArray stored;   // the field target as the editor wrote it
        QString link;        // the link it names
        QByteArray resolved; // the target as resolving writes it back
    } cases[] = {
        {"contact link", "vexa://db/contacts/123", QStringLiteral("vexa://db/contacts/123"),
         "vexa://db/contacts/123"},
        {"unicode escape with a hex fallback", "vexa://\\u1047 \\'c7db/notes/5",
         QStringLiteral("vexa://") + QChar(0x0417) + QStringLiteral("db/notes/5"), "vexa://\\u1047 ?db/notes/5"},
        {"unicode escape with a one-character fallback and \\uc1", "vexa://\\uc1\\u1047 ?db/notes/5",
         QStringLiteral("vexa://") + QChar(0x0417) + QStringLiteral("db/notes/5"), "vexa://\\u1047 ?db/notes/5"},
        {"Windows-1252 byte", "vexa://caf\xe9.vexa/notes/1", QStringLiteral("vexa://caf\u00e9.vexa/notes/1"),
         "vexa://caf\xe9.vexa/notes/1"},
        {"doubled backslashes", "vexa://C:\\\\data\\\\a.vexa/notes/1", QStringLiteral("vexa://C:\\data\\a.vexa/notes/1"),
         "vexa://C:\\\\data\\\\a.vexa/notes/1"},
        {"runs of four backslashes", "vexa://C:\\\\\\\\data\\\\\\\\a.vexa/notes/1",
         QStringLiteral("vexa://C:\\data\\a.vexa/notes/1"), "vexa://C:\\\\data\\\\a.vexa/notes/1"},
        {"braces and a quote in the database name", "vexa:///home/a\\{b\\}%22c.vexa/notes/1",
         QStringLiteral("vexa:///home/a{b}\"c.vexa/notes/1"), "vexa:///home/a\\{b\\}%22c.vexa/notes/1"},
        {"encoded blank", "vexa:///home/my%20notes.vexa/notes/1", QStringLiteral("vexa:///home/my notes.vexa/notes/1"),
         "vexa:///home/my notes.vexa/notes/1"},
        {"escape without digits stays", "vexa:///a\\ub/notes/1", QStringLiteral("vexa:///a\\ub/notes/1"),
         "vexa:///a\\\\ub/notes/1"},
        {"negative escape is a character above 32767", "vexa:///a\\u-3?/notes/1",
         QStringLiteral("vexa:///a\uFFFD/notes/1"), "vexa:///a\\u65533 ?/notes/1"},
        {"fallback after \\uc2 and a hex fallback", "vexa:///\\uc2\\u8364 EU\\u233\\'e9?x/notes/1",
         QStringLiteral("vexa:///\u20AC\u00E9x/notes/1"), "vexa:///\x80\xe9x/notes/1"},
        {"escape above 65535 stays as written", "vexa:///a\\u70000/notes/1",
         QStringLiteral("vexa:///a\\u70000/notes/1"), "vexa:///a\\\\u70000/notes/1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Text on both sides of the field shows that the bytes before it stay put and the bytes
        // after it move by the right distance when the target changes length.
        QByteArray rtf = "{\\rtf1 before " + NoteTabTestField(c.stored) + " after}";
        QStringList asked;
        // The coder knows nothing of rows: the callback gets the decoded link and answers the id
        // to write in its place. Collecting the links shows both how often it was asked and what
        // the decoder made of the escapes.
        ASSERT_TRUE(EncodeRTFLinkText(rtf, [&](const QString& link) {
            asked << link;
            return qint64(4711);
        }));
        // Stops the test here if no link was asked for, since front() on an empty list is
        // undefined.
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked.front(), c.link);
        EXPECT_EQ(rtf, "{\\rtf1 before " + NoteTabTestField("4711") + " after}");
        // An empty string is the resolver's answer for an id without a link, so a wrong id would
        // leave the field as it is and make the call return false.
        ASSERT_TRUE(ResolveRTFLinkText(rtf, [&](qint64 id) { return id == 4711 ? c.link : QString(); }));
        EXPECT_EQ(rtf, "{\\rtf1 before " + NoteTabTestField(c.resolved) + " after}");
        // What resolving wrote reads back as the same link.
        QByteArray again = rtf;
        EncodeRTFLinkText(again, [&](const QString& link) {
            EXPECT_EQ(link, c.link);
            return qint64(1);
        });
    }
}

// These inputs must pass through both directions byte for byte, with false as the result. The two
// truncated openings also check that the search for the closing quote and brace stops at the end
// of the text.
TEST(NoteTabLinkCoder, leavesOtherFieldsAndDamagedTextAlone) {
    struct Case {
        const char* name;
        QByteArray rtf;
    } cases[] = {
        {"web address", NoteTabTestField("http://127.0.0.1/page")},
        {"file link", NoteTabTestField("file:///tmp/a.txt")},
        {"opening without its closing quote and brace", "{\\field{\\*\\fldinst HYPERLINK \"vexa://db/notes/1"},
        {"opening at the very end", "text {\\field{\\*\\fldinst HYPERLINK \""},
        {"row id naming no row", NoteTabTestField("999")},
        {"zero row id", NoteTabTestField("0")},
        {"no fields", "{\\rtf1 plain}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray rtf = c.rtf;
        const bool encoded = EncodeRTFLinkText(rtf, [](const QString&) { return qint64(5); });
        if (!QByteArray(c.rtf).contains("\"vexa://") || !QByteArray(c.rtf).contains("\"}")) {
            EXPECT_FALSE(encoded);
            EXPECT_EQ(rtf, c.rtf);
        }
        QByteArray resolved = c.rtf;
        // With a resolver that knows no id, 999 is asked for and left standing. The return value
        // tells whether anything was replaced, not whether a field was found.
        EXPECT_FALSE(ResolveRTFLinkText(resolved, [](qint64) { return QString(); }));
        EXPECT_EQ(resolved, c.rtf);
    }
}

// Fifty fields with different targets, so a position that is not carried forward correctly from
// one replacement to the next would damage a later field.
TEST(NoteTabLinkCoder, encodesManyLinksInOnePass) {
    QByteArray rtf;
    for (int i = 0; i < 50; ++i)
        rtf += "x" + NoteTabTestField("vexa://db/contacts/" + QByteArray::number(i)) + "\\par\n";
    QHash<QString, qint64> rows;
    ASSERT_TRUE(EncodeRTFLinkText(rtf, [&](const QString& link) {
        // The count of links seen so far makes the ids consecutive, 1000 to 1049. They must differ
        // from one another, because the map is turned round below to look up links by id.
        const qint64 id = 1000 + rows.size();
        rows.insert(link, id);
        return id;
    }));
    EXPECT_EQ(rows.size(), 50);
    EXPECT_FALSE(rtf.contains("vexa://"));
    QHash<qint64, QString> back;
    for (auto it = rows.begin(); it != rows.end(); ++it) back.insert(it.value(), it.key());
    // value() gives an empty string for an id that was not handed out, which the resolver takes as
    // no link, so a garbled id would show as a missing address below.
    ASSERT_TRUE(ResolveRTFLinkText(rtf, [&](qint64 id) { return back.value(id); }));
    // The closing quote and brace belong to the searched text: without them contacts/1 would also
    // be found inside contacts/10 and a lost link could go unnoticed.
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(rtf.contains("vexa://db/contacts/" + QByteArray::number(i) + "\"}"));
}

// QByteArray shares its bytes between copies until one of them is written to. Code that edits the
// buffer directly must therefore work in place on bytes it owns alone and leave those of other
// holders as they were; the test checks the result and the other holders in both situations.
TEST(NoteTabLinkCoder, rewritesItsOwnBytesInPlaceAndNeverSharedOnes) {
    // Replacements that shrink the text, grow it, or first grow and then
    // shrink it; each on bytes the caller shares and on bytes it owns alone.
    const QString shortLink = QStringLiteral("vexa://a");
    // The lengths make the direction of each change plain. The short link has 8 characters and
    // gets an id of 18 digits, growing by 10; this one has 44 characters and gets a single digit,
    // shrinking by 43.
    const QString longLink = QStringLiteral("vexa://db/contacts/1234567890123456789012345");
    const qint64 shortId = 7, longId = 123456789012345678;
    // The pairing is crossed on purpose: the short link gets the long id and the long link the
    // short one. Paired by length, the changes in size would be much smaller.
    const auto idOf = [&](const QString& link) { return link == shortLink ? longId : shortId; };
    const auto linkOf = [&](qint64 id) { return id == longId ? shortLink : longLink; };
    // Builds the page from scratch on each call, so a page made later shares no bytes with an
    // earlier one and can serve as an independent reference.
    const auto page = [](const QList<QByteArray>& targets) {
        QByteArray rtf = "{\\rtf1 ";
        for (const QByteArray& t : targets) rtf += "text " + NoteTabTestField(t) + "\\par ";
        return rtf + "}";
    };
    const QByteArray s = shortLink.toLatin1(), l = longLink.toLatin1();
    const QByteArray si = QByteArray::number(shortId), li = QByteArray::number(longId);
    // The mixed orders matter for work in place. With one short link and two long ones the text
    // first needs 10 bytes more than it had and then ends 76 bytes shorter, so writing could
    // overtake reading even though the final text would fit. In the reverse order it stays below
    // its old length throughout.
    struct Case {
        const char* name;
        QList<QByteArray> links; // the targets with links
        QList<QByteArray> ids;   // the same targets with row ids
    } cases[] = {
        {"every link shorter as an id", {l, l, l}, {si, si, si}},
        {"every link longer as an id", {s, s, s}, {li, li, li}},
        {"longer first, then shorter", {s, l, l}, {li, si, si}},
        {"shorter first, then longer", {l, s, s}, {si, li, li}},
    };
    for (const Case& c : cases) {
        for (const bool shared : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (shared ? ", shared" : ", own bytes"));
            const QByteArray links = page(c.links), ids = page(c.ids);
            // Plain copying shares the buffer with links, while building from a pointer and a size
            // makes a separate buffer that rtf holds alone.
            QByteArray rtf = shared ? links : QByteArray(links.constData(), links.size());
            ASSERT_TRUE(EncodeRTFLinkText(rtf, idOf));
            EXPECT_EQ(rtf, ids);
            // Compared with a freshly built page, because links itself would be the thing damaged
            // if the shared buffer had been written to.
            EXPECT_EQ(links, page(c.links));
            // This copy shares the buffer with rtf, which turns rtf into shared bytes for the
            // resolving step.
            const QByteArray encoded = rtf;
            // Gives rtf a buffer of its own again; without this the own-bytes round would resolve
            // shared bytes, as encoded still holds the old ones.
            if (!shared) rtf = QByteArray(encoded.constData(), encoded.size());
            ASSERT_TRUE(ResolveRTFLinkText(rtf, linkOf));
            EXPECT_EQ(rtf, links);
            EXPECT_EQ(encoded, ids);
        }
    }
}

TEST(NoteTabLinkCoder, targetEscapesEveryCharacterThatWouldBreakTheField) {
    EXPECT_EQ(EncodeRTFLinkTarget(QStringLiteral("a{b}\"c\\d")), QByteArray("a\\{b\\}%22c\\\\d"));
    EXPECT_EQ(EncodeRTFLinkTarget(QString(QChar(0x20AC))), QByteArray("\x80"));
    EXPECT_EQ(EncodeRTFLinkTarget(QString(QChar(0x4E2D))), QByteArray("\\u20013 ?"));
    EXPECT_EQ(DecodeRTFLinkTarget("\x80"), QString(QChar(0x20AC)));
}

// Every character that needs escaping, at every place of targets long
// enough to be read many characters at a time: the target is each
// character's own escape in turn, and decoding gives the link back.
TEST(NoteTabLinkCoder, targetEscapesCharactersAtEveryPlaceOfLongLinks) {
    // The list holds characters with a meaning in the field, control characters and characters
    // beyond ASCII. U+0080 is there beside U+20AC because byte 0x80 decodes to U+20AC, so the
    // control character needs a different spelling to come back as itself.
    const QString specials[] = {QStringLiteral("\""), QStringLiteral("%"), QStringLiteral("\\"),
                                QStringLiteral("{"),   QStringLiteral("}"), QString(QChar(0x0A)),
                                QString(QChar(0x1F)),  QString(QChar(0xE9)), QString(QChar(0x20AC)),
                                QString(QChar(0x4E2D)), QString(QChar(0x7F)), QString(QChar(0x80))};
    for (const QString& special : specials)
        for (int length : {7, 8, 15, 16, 17, 31, 40})
            for (int at = 0; at <= length; ++at) {
                QString link;
                // Steps of 5 through the alphabet give a, f, k, p and so on, with no repeat within
                // 26 letters, so a letter that is lost, doubled or moved changes the result.
                for (int k = 0; k < length; ++k) link += QChar(char16_t(u'a' + (k * 5) % 26));
                // Position 0 puts the special character in front and position length puts it at
                // the end, so the link is one character longer than length.
                link.insert(at, special);
                QByteArray expected;
                // Encoding one character at a time gives the reference for the long run. That
                // holds because the backslash occurs once per link: its spelling depends on
                // whether another backslash stands before it.
                for (const QChar c : link) expected += EncodeRTFLinkTarget(QString(c));
                ASSERT_EQ(EncodeRTFLinkTarget(link), expected) << special.toStdString() << " at " << at << " of " << length;
                ASSERT_EQ(DecodeRTFLinkTarget(expected), link) << special.toStdString() << " at " << at << " of " << length;
            }
    // A backslash behind another is written as its escape, wherever the two lie.
    for (int at = 0; at < 20; ++at) {
        // The pair moves through a link of 22 characters, so it falls at even and odd places and
        // across the border of any block of up to 16 characters.
        const QString link = QString(at, u'x') + QStringLiteral("\\\\") + QString(20 - at, u'y');
        // Two doubled backslashes would be a run of four, which decoding reads as a single
        // backslash, as the first test shows. The second one is therefore written by its code, 92,
        // and both survive the round trip.
        const QByteArray expected = QByteArray(at, 'x') + "\\\\\\u92 ?" + QByteArray(20 - at, 'y');
        ASSERT_EQ(EncodeRTFLinkTarget(link), expected) << at;
        ASSERT_EQ(DecodeRTFLinkTarget(expected), link) << at;
    }
}

} // namespace

namespace {

// A page of fields whose targets are Targets, each behind a stretch of
// plain text of the length of the same index in Gaps, and one at the end.
QByteArray NoteTabTestPage(const QList<QByteArray>& Targets, const QList<int>& Gaps) {
    // Gaps needs one entry more than Targets: entry i stands before field i and the last one
    // follows the final field. An empty Gaps is not allowed, since back() is called on it.
    QByteArray rtf = "{\\rtf1 ";
    for (qsizetype i = 0; i < Targets.size(); ++i) {
        // The letters depend on the place and on the number of the gap, so a block copied from the
        // wrong offset or out of another gap does not match. The last stretch uses capitals, which
        // sets it apart from the others.
        for (int k = 0; k < Gaps[i]; ++k) rtf += char('a' + (k * 7 + int(i)) % 26);
        rtf += NoteTabTestField(Targets[i]);
    }
    for (int k = 0; k < Gaps.back(); ++k) rtf += char('A' + k % 26);
    return rtf + "}";
}

} // namespace

// The first set sits around 64 and 128 bytes, the second mixes stretches of thousands of bytes
// with tiny ones, and the third repeats one medium length. A zero gap puts a field directly behind
// the start of the page or in front of its end.
TEST(NoteTabLinkCoder, largePagesComeBackExactlyWhateverTheStretchesBetweenLinks) {
    // Stretches shorter and longer than the blocks the text is moved in,
    // with links that grow and shrink as ids, on shared and own bytes.
    const QList<int> gapSets[] = {
        {0, 1, 63, 64, 65, 127, 128, 129, 0},
        {4096, 5000, 1, 70000, 64, 3},
        {200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200},
    };
    for (const QList<int>& gaps : gapSets) {
        for (const bool longIds : {false, true}) {
            for (const bool shared : {true, false}) {
                SCOPED_TRACE(::testing::Message() << "gaps " << gaps.size() << (longIds ? ", long ids" : ", short ids")
                                                  << (shared ? ", shared" : ", own bytes"));
                QList<QByteArray> links, ids;
                QHash<QString, qint64> idOf;
                QHash<qint64, QString> linkOf;
                // One link fewer than there are gaps, because the last gap is the text behind the
                // final field.
                for (qsizetype i = 0; i + 1 < gaps.size(); ++i) {
                    // Alternately a short and a long link, so that the text
                    // both grows and shrinks along the page.
                    const QByteArray link = i % 2 ? "vexa://db/contacts/" + QByteArray(40, char('0' + i % 10))
                                                  : "vexa://n" + QByteArray::number(i);
                    // Long ids have 19 digits and still fit a qint64. The links are 9 and 59
                    // characters long, so with long ids they grow by 10 and shrink by 40 in turn,
                    // while with short ids they all shrink. Short ids start at 1 because 0 is not
                    // taken for a row id.
                    const qint64 id = longIds ? 1000000000000000000 + i : 1 + i;
                    links << link;
                    ids << QByteArray::number(id);
                    idOf.insert(QString::fromLatin1(link), id);
                    linkOf.insert(id, QString::fromLatin1(link));
                }
                const QByteArray page = NoteTabTestPage(links, gaps), encodedPage = NoteTabTestPage(ids, gaps);
                QByteArray rtf = shared ? page : QByteArray(page.constData(), page.size());
                QStringList asked;
                ASSERT_TRUE(EncodeRTFLinkText(rtf, [&](const QString& link) {
                    asked << link;
                    return idOf.value(link);
                }));
                EXPECT_EQ(rtf, encodedPage);
                // The count is checked apart from the order, as the loop below stops at the
                // shorter list and would pass over a link that is missing or asked for twice.
                EXPECT_EQ(asked.size(), links.size());
                for (qsizetype i = 0; i < asked.size() && i < links.size(); ++i)
                    EXPECT_EQ(asked[i], QString::fromLatin1(links[i])) << "in page order";
                // Keeps the encoded page for comparison after resolving. In the shared rounds it
                // is also the second holder of the bytes that resolving must not change.
                const QByteArray encoded = rtf;
                if (!shared) rtf = QByteArray(encoded.constData(), encoded.size());
                QList<qint64> resolved;
                ASSERT_TRUE(ResolveRTFLinkText(rtf, [&](qint64 id) {
                    resolved << id;
                    return linkOf.value(id);
                }));
                EXPECT_EQ(rtf, page);
                EXPECT_EQ(encoded, encodedPage);
                EXPECT_EQ(resolved.size(), ids.size());
                // The page is rebuilt for this check, since comparing it with a copy that shares
                // its buffer would show no difference.
                if (shared) {
                    EXPECT_EQ(page, NoteTabTestPage(links, gaps)) << "shared bytes never change";
                }
            }
        }
    }
}

// Resolving has to go on after a field it cannot use. In the nested case the outer target starts
// with "a {" and is no number; continuing behind the next closing quote and brace would skip the
// inner field with id 2, so the search resumes inside the rejected target.
TEST(NoteTabLinkCoder, resolvingPassesOverUnknownIdsAndReadsIntoTargetsThatAreNoIds) {
    struct Case {
        const char* name;
        QByteArray rtf;
        QList<qint64> asked; // the ids asked for, in page order
        QByteArray resolved;
    } cases[] = {
        {"unknown id between known ones",
         NoteTabTestField("1") + "x" + NoteTabTestField("99") + "y" + NoteTabTestField("2"),
         {1, 99, 2},
         NoteTabTestField("vexa://one") + "x" + NoteTabTestField("99") + "y" + NoteTabTestField("vexa://two")},
        {"a target that is no id holds a field of its own",
         "{\\field{\\*\\fldinst HYPERLINK \"a {\\field{\\*\\fldinst HYPERLINK \"2\"}{\\fldrslt x}}",
         {2},
         "{\\field{\\*\\fldinst HYPERLINK \"a {\\field{\\*\\fldinst HYPERLINK \"vexa://two\"}{\\fldrslt x}}"},
        {"zero and a number with blanks", NoteTabTestField("0") + NoteTabTestField(" 1"), {1},
         NoteTabTestField("0") + NoteTabTestField("vexa://one")},
    };
    // Blanks around a number are accepted, so " 1" is asked for as 1, whereas 0 is rejected before
    // the callback is reached and is missing from the expected ids.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray rtf = c.rtf;
        QList<qint64> asked;
        // True is expected throughout, because each case has at least one id that resolves, even
        // beside others that do not.
        EXPECT_TRUE(ResolveRTFLinkText(rtf, [&](qint64 id) {
            asked << id;
            return id == 1 ? QStringLiteral("vexa://one") : id == 2 ? QStringLiteral("vexa://two") : QString();
        }));
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(rtf, c.resolved);
    }
}

TEST(NoteTabLinkCoder, findsFieldsAtEveryPlaceOfThePageAndNoNearMisses) {
    // A field behind every length of text around the blocks the page is
    // searched in, with a few bytes or none behind it, and a near miss
    // (same first and last bytes) before it that must be passed over; by
    // the widest search the processor has and by the narrower one.
    const QByteArray field = NoteTabTestField("vexa://db/notes/1");
    // HYPERLINX differs from the real keyword in its last letter. The link inside names note 2, so
    // taking this text for a field would add a second entry to the links asked for.
    const QByteArray nearMiss = "{\\field{\\*\\fldinst HYPERLINX \"vexa://db/notes/2\"}}";
    // The setting outlives the test, and a failed ASSERT returns from the middle of the loops. The
    // destructor turns the wide search on again on that way out too, so later tests do not run
    // with the narrow one.
    struct TRestore {
        ~TRestore() { SetNoteTabWideSearchForTesting(true); }
    } restore;
    for (const bool wide : {true, false}) {
        SetNoteTabWideSearchForTesting(wide);
        SCOPED_TRACE(wide ? "wide search" : "narrow search");
        for (int before = 0; before < 140; ++before) {
            for (int after = 0; after < 4; ++after) {
                for (const bool withMiss : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << before << " bytes before, " << after << " after"
                                                      << (withMiss ? ", near miss" : ""));
                    // The near miss comes first and the filler follows it, so before is also the
                    // distance between the miss and the real field. At 0 the field starts on the
                    // very next byte.
                    const QByteArray head = (withMiss ? nearMiss : QByteArray()) + QByteArray(before, 'x');
                    const QByteArray tail(after, 'y');
                    QByteArray rtf = head + field + tail;
                    QStringList asked;
                    ASSERT_TRUE(EncodeRTFLinkText(rtf, [&](const QString& link) {
                        asked << link;
                        return qint64(42);
                    }));
                    // The whole list is compared, so this fails when the field is overlooked as
                    // well as when the near miss is taken for a link.
                    EXPECT_EQ(asked, QStringList{QStringLiteral("vexa://db/notes/1")});
                    EXPECT_EQ(rtf, head + NoteTabTestField("42") + tail);
                    ASSERT_TRUE(ResolveRTFLinkText(rtf, [](qint64 id) {
                        return id == 42 ? QStringLiteral("vexa://db/notes/1") : QString();
                    }));
                    // Replacing the target changed the length of the page between the two
                    // searches, so this also finds the field with a different number of bytes
                    // behind it.
                    EXPECT_EQ(rtf, head + field + tail);
                }
            }
        }
    }
}
