/*
 * Checks the parts of translation that need no network: cutting HTML into translatable pieces and
 * merging the answers back, decoding character references, the language tables in the resources,
 * and the JSON of the requests. Splitting and merging depend on each other, as translations are
 * matched to pieces purely by their order. The language tests share one process-wide list, so the
 * test that parses other lists ends by loading the defaults again.
 */
#include "core/utils/DesktopServices.h"
#include "core/web/AzureTranslate.h"
#include "core/web/HTMLTextPieces.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Outside preformatted text a run of white space becomes one space and the ends are trimmed. Under
// pre, textarea or a white-space style of pre, pre-wrap or pre-line it stays as written. The style
// on a br has no effect, since that element has no content. Nested pre elements are counted: after
// the inner one closes, "  z z" still keeps its spaces.
TEST(HTMLPieces, textRunsOutsideMarkupScriptsStylesAndComments) {
    struct Case {
        QString HTML;
        // The expected texts in document order, with character references already decoded.
        QStringList Texts;
    };
    // A piece needs a letter and more than one code unit, so "x" and "42 -- !!" give nothing. A
    // "<" followed by a space is text. An unclosed comment or script hides everything up to the
    // end, "</scripts>" does not close a script, while "<!-->" and "<!--->" are complete comments
    // and the text after them shows. References to zero or a surrogate become U+FFFD, but unknown
    // names and numbers beyond Unicode stay as typed.
    const Case cases[] = {
        {QStringLiteral("<p>Hello world</p>"), {"Hello world"}},
        {QStringLiteral("<script>var a = 'text here';</script><style>p { color: red }</style>"
                        "<!-- a comment here --><p>x</p><p>42 -- !!</p>"),
         {}},
        {QStringLiteral("  Hello \n\t world  "), {"Hello world"}},
        {QStringLiteral("<a title=\"a > b\" href='x>y'>Link text</a>"), {"Link text"}},
        {QStringLiteral("a < b and c"), {"a < b and c"}},
        {QStringLiteral("<p>unclosed tag <b class=\"x"), {"unclosed tag"}},
        {QStringLiteral("<!-->Text<!--->More"), {"Text", "More"}},
        {QStringLiteral("<!-- never closed <p>hidden</p>"), {}},
        {QStringLiteral("<script>x</scripts>y</script>Real text"), {"Real text"}},
        {QStringLiteral("<SCRIPT>hidden</Script >Shown text"), {"Shown text"}},
        {QStringLiteral("<script>never closed text"), {}},
        {QStringLiteral("<pre>  keep   spaces\n here</pre> then  this"), {"  keep   spaces\n here", "then this"}},
        {QStringLiteral("<textarea>a  b</textarea>"), {"a  b"}},
        {QStringLiteral("<div style=\"white-space: pre-wrap\">a  b</div>c  d"), {"a  b", "c d"}},
        {QStringLiteral("<span style=\"WHITE-SPACE :pre-line\">e  f</span>"), {"e  f"}},
        {QStringLiteral("<br style=\"white-space:pre\">g  h"), {"g h"}},
        {QStringLiteral("<pre>x <pre>y</pre>  z z</pre>  after  text"), {"x ", "  z z", "after text"}},
        {QStringLiteral("caf&eacute; &amp; bar"), {"caf\u00e9 & bar"}},
        {QStringLiteral("&#0;ab &#xD800;cd"), {"\ufffdab \ufffdcd"}},
        {QStringLiteral("&#x110000;ab"), {"&#x110000;ab"}},
        {QStringLiteral("&notareference; word"), {"&notareference; word"}},
        {QStringLiteral("&averyverylongname; word"), {"&averyverylongname; word"}},
        {QStringLiteral("&#x1F600;ok &#128512;"), {"\U0001F600ok \U0001F600"}},
        {QStringLiteral("a\u200Bb and c \u200B d"), {"a\u200Bb and c d"}},
        // Two code units but no letter; with one letter it counts.
        {QStringLiteral("\U0001F600"), {}},
        {QStringLiteral("\U0001F600x"), {"\U0001F600x"}},
        {QStringLiteral("<p>a</p>"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.HTML.toStdString());
        EXPECT_EQ(TranslatableTexts(c.HTML), c.Texts);
    }
}

TEST(HTMLPieces, leadAndTrailKeepWhiteSpaceAndReferencesAsTheyStand) {
    const QString html = QStringLiteral("<td>&nbsp; Word &nbsp;</td>");
    const std::vector<TTextPiece> pieces = SplitHTMLForTranslation(html);
    ASSERT_EQ(pieces.size(), 1u);
    // Start counts from 1: "<td>" fills positions 1 to 4, so the text begins at 5. Len covers the
    // whole run as it stands in the source, with lead 7, core 4 and trail 7 making 18.
    EXPECT_EQ(pieces[0].Start, 5);
    EXPECT_EQ(pieces[0].Len, 18);
    EXPECT_EQ(pieces[0].Lead, QStringLiteral("&nbsp; "));
    EXPECT_EQ(pieces[0].Trail, QStringLiteral(" &nbsp;"));
    EXPECT_EQ(pieces[0].Core, QStringLiteral("Word"));
    // Only the core counts towards the length, not the references and spaces around it.
    EXPECT_EQ(TranslatableTextLength(html), 4);
    EXPECT_EQ(TranslatableTextLength(QString()), 0);
    // Only white space and invisible characters: no piece.
    EXPECT_TRUE(SplitHTMLForTranslation(QStringLiteral("<p>&nbsp;\u00ad\u2003</p>")).empty());
}

TEST(HTMLPieces, mergePutsEscapedTranslationsBetweenUntouchedMarkup) {
    // The title attribute also says "Hello" but is markup, so it is neither a piece nor changed by
    // the merge. The "!" is no piece either, as it has no letter.
    const QString html = QStringLiteral("<p title=\"Hello\">Hello <b>world</b>! <i>&nbsp;keep&nbsp;</i></p>");
    EXPECT_EQ(TranslatableTexts(html), QStringList({"Hello", "world", "keep"}));
    // The second translation shows that quotes and apostrophes are escaped along with "<", ">" and
    // "&". The empty third one means there is no translation, so "keep" and its references stay.
    EXPECT_EQ(MergeTranslations(html, {QStringLiteral("Hallo"), QStringLiteral("<Welt> & \"'"), QString()}),
              QStringLiteral("<p title=\"Hello\">Hallo <b>&lt;Welt&gt; &amp; &quot;&#39;</b>! <i>&nbsp;keep&nbsp;</i></p>"));
    // Fewer translations than pieces: the rest stays.
    EXPECT_EQ(MergeTranslations(html, {QStringLiteral("Hi")}),
              QStringLiteral("<p title=\"Hello\">Hi <b>world</b>! <i>&nbsp;keep&nbsp;</i></p>"));
    EXPECT_EQ(MergeTranslations(html, {}), html);
    // Inside pre the outer spaces belong to the core instead of lead and trail, so the translation
    // replaces them as well.
    EXPECT_EQ(MergeTranslations(QStringLiteral("<pre> a  b </pre>"), {QStringLiteral("c")}),
              QStringLiteral("<pre>c</pre>"));
}

// The function takes what stands between "&" and ";". An empty result means it is no valid
// reference, in which case the splitter leaves the source text alone. Names are matched by exact
// case: "amp" and "AMP" both exist, "Amp" does not.
TEST(HTMLPieces, referenceDecoding) {
    EXPECT_EQ(DecodeHTMLReference(QStringLiteral("amp")), QStringLiteral("&"));
    EXPECT_EQ(DecodeHTMLReference(QStringLiteral("AMP")), QStringLiteral("&"));
    EXPECT_EQ(DecodeHTMLReference(QStringLiteral("Amp")), QString());
    // One name can stand for two code points, so a result may be longer than one character.
    EXPECT_EQ(DecodeHTMLReference(QStringLiteral("NotEqualTilde")), QStringLiteral("\u2242\u0338"));
    EXPECT_EQ(DecodeHTMLReference(QStringLiteral("#65")), QStringLiteral("A"));
    EXPECT_EQ(DecodeHTMLReference(QStringLiteral("#X41")), QStringLiteral("A"));
    EXPECT_EQ(DecodeHTMLReference(QStringLiteral("#x")), QString());
    EXPECT_EQ(DecodeHTMLReference(QStringLiteral("#12a")), QString());
    // 1114112 is 0x110000, one past the last Unicode code point, and is refused. The surrogate
    // 0xDFFF lies within the range and is replaced by U+FFFD instead.
    EXPECT_EQ(DecodeHTMLReference(QStringLiteral("#1114112")), QString());
    EXPECT_EQ(DecodeHTMLReference(QStringLiteral("#xDFFF")), QStringLiteral("\ufffd"));
}

TEST(TranslatorLanguageTables, resourcesAreConsistent) {
    // One code per line. The order of this list is binding, because the name table below is
    // compared with it by index.
    const QStringList allowed = LoadResourceText(QString::fromLatin1(ALLOWED_LANGS)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(allowed.size(), 52);
    EXPECT_EQ(allowed.first(), QStringLiteral("af"));
    EXPECT_EQ(allowed.last(), QStringLiteral("vi"));
    const QStringList lines = LoadResourceText(QString::fromLatin1(LANG_NAMES)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 52);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].left(20).toStdString());
        // Each line is a code, "=", and then the names of that language as code=name pairs
        // separated by commas. The line's own prefix has to match before it is cut off by length
        // in the next step.
        ASSERT_TRUE(lines[i].startsWith(allowed[i] + u'='));
        const QStringList pairs = lines[i].mid(allowed[i].size() + 1).split(u',');
        ASSERT_EQ(pairs.size(), 52);
        for (qsizetype j = 0; j < pairs.size(); ++j) {
            const QStringList parts = pairs[j].split(u'=');
            // Exactly two parts means that no name may contain "=", just as the pair count above
            // rules out a comma inside a name.
            ASSERT_EQ(parts.size(), 2);
            EXPECT_EQ(parts[0], allowed[j]);
            EXPECT_FALSE(parts[1].trimmed().isEmpty());
        }
    }
    // The defaults have the shape of the service's own language answer, an object under
    // "translation" keyed by code, so ParseLangsJSon can read both.
    const QJsonObject defaults = QJsonDocument::fromJson(LoadResourceText(QString::fromLatin1(DEFAULT_LANGS)).toUtf8())
                                     .object()
                                     .value(QStringLiteral("translation"))
                                     .toObject();
    EXPECT_EQ(defaults.size(), 52);
    for (const QString& code : allowed) {
        const QJsonObject entry = defaults.value(code).toObject();
        EXPECT_FALSE(entry.value(QStringLiteral("name")).toString().isEmpty()) << code.toStdString();
        // Among the allowed codes only these three are written from right to left.
        const bool rtl = code == QLatin1String("ar") || code == QLatin1String("he") || code == QLatin1String("fa");
        EXPECT_EQ(entry.value(QStringLiteral("dir")).toString(), rtl ? QStringLiteral("rtl") : QStringLiteral("ltr"));
    }
}

TEST(TranslatorLanguageTables, theListStartsFromTheDefaultsSortedByNativeName) {
    TTranslatorLanguages& languages = TranslatorLanguages();
    {
        std::lock_guard lock(languages.Lock());
        ASSERT_EQ(languages.List().size(), 52u);
        // The comparison is strict, so native names must be unique as well as sorted.
        for (size_t i = 1; i < languages.List().size(); ++i)
            EXPECT_LT(languages.List()[i - 1]->NatName(), languages.List()[i]->NatName());
    }
    // The lookup ignores case, while ID() keeps the spelling of the entry.
    const TATLanguage* german = FindTranslatorLanguage(QStringLiteral("DE"));
    ASSERT_NE(german, nullptr);
    EXPECT_EQ(german->ID(), QStringLiteral("de"));
    EXPECT_EQ(german->Name(), QStringLiteral("German"));
    EXPECT_EQ(german->NatName(), QStringLiteral("Deutsch"));
    EXPECT_EQ(german->NatNameOn(QStringLiteral("fr")), QStringLiteral("allemand"));
    // For a language without a name table, the English name is the fallback.
    EXPECT_EQ(german->NatNameOn(QStringLiteral("xx")), QStringLiteral("German"));
    ASSERT_NE(FindTranslatorLanguage(QStringLiteral("he")), nullptr);
    EXPECT_TRUE(FindTranslatorLanguage(QStringLiteral("he"))->RTL());
    EXPECT_EQ(FindTranslatorLanguage(QStringLiteral("bn")), nullptr);
}

TEST(TranslatorLanguageTables, parsingKeepsAllowedCodesOnly) {
    // The result is dropped; the call makes sure the list exists, with its defaults, before the
    // parse replaces it.
    TranslatorLanguages();
    // "xx" is not allowed and falls out. "DE" is accepted despite its case and keeps it as its ID.
    // The Arabic name is a JSON escape here, decoded by the parser and not by the compiler.
    ParseLangsJSon(QStringLiteral(R"({"translation":{"xx":{"name":"X","nativeName":"X","dir":"ltr"},)"
                                  R"("DE":{"name":"German","nativeName":"Deutsch","dir":"ltr"},)"
                                  R"("ar":{"name":"Arabic","nativeName":"\u0627","dir":"rtl"}}})"));
    {
        std::lock_guard lock(TranslatorLanguages().Lock());
        ASSERT_EQ(TranslatorLanguages().List().size(), 2u);
        EXPECT_EQ(TranslatorLanguages().List()[0]->ID(), QStringLiteral("DE")); // "D" before Arabic letters
    }
    ParseLangsJSon(QStringLiteral("not json")); // a failed answer changes nothing
    EXPECT_NE(FindTranslatorLanguage(QStringLiteral("de")), nullptr);
    // Valid JSON without a "translation" object is not treated like a broken answer: it does
    // replace the list, so German is gone afterwards.
    ParseLangsJSon(QStringLiteral("{\"other\":1}"));
    EXPECT_EQ(FindTranslatorLanguage(QStringLiteral("de")), nullptr);
    ParseLangsJSon(LoadResourceText(QString::fromLatin1(DEFAULT_LANGS)));
    EXPECT_NE(FindTranslatorLanguage(QStringLiteral("de")), nullptr);
}

// Folder and extension play no part in the lookup. Several files may lead to a code that differs
// from their name, as Belarusian does with "ru", and an unknown or empty name gives "en".
TEST(TranslatorLanguageTables, languageOfTheUserInterfaceFile) {
    EXPECT_EQ(UILanguageCodes().size(), 35);
    EXPECT_EQ(LanguageOfUIFile(QStringLiteral("/opt/vexa/Languages/Belarusian.lng")), QStringLiteral("ru"));
    EXPECT_EQ(LanguageOfUIFile(QStringLiteral("chinese_simpl.lng")), QStringLiteral("zh-Hans"));
    EXPECT_EQ(LanguageOfUIFile(QStringLiteral("PortuguesePT.lng")), QStringLiteral("pt-PT"));
    EXPECT_EQ(LanguageOfUIFile(QStringLiteral("Klingon.lng")), QStringLiteral("en"));
    EXPECT_EQ(LanguageOfUIFile(QString()), QStringLiteral("en"));
}

TEST(TranslatorRequests, bodiesAreCompactWithEveryNonAsciiUnitEscaped) {
    const QJsonArray array{QJsonObject{{QStringLiteral("Text"), QStringLiteral("Gr\u00fc\u00dfe \U0001F600 \"x\"")}}};
    EXPECT_EQ(TranslatorJSON(QJsonDocument(array)), QByteArray(R"([{"Text":"Gr\u00FC\u00DFe \uD83D\uDE00 \"x\""}])"));
}

} // namespace
