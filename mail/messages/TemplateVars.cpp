/*
 * Holds the fixed table of template variable names and the text work around them: numbering,
 * replacing {{Name}} placeholders, and adding or removing the markup that shows variables as links
 * in HTML. The link class and the style id tie the functions together, as the removing patterns
 * must match what TemplateVariableLink and AddVariablesStyle write. The functions keep no state
 * beyond constant tables and patterns, and return new text.
 */
#include "mail/messages/TemplateVars.h"

#include <QRegularExpression>

// The order counts: TemplateVariableName indexes by position, the first 7 entries being the Email
// group and the next 10 the Message group.
const QStringList& TemplateVariableNames() {
    static const QStringList Names{
        QStringLiteral("Email.Subject"),        QStringLiteral("Email.To"),
        QStringLiteral("Email.Cc"),             QStringLiteral("Email.Bcc"),
        QStringLiteral("Email.SendUsingAccount"), QStringLiteral("Email.SenderName"),
        QStringLiteral("Email.SenderEmail"),    QStringLiteral("Message.Subject"),
        QStringLiteral("Message.Body"),         QStringLiteral("Message.HTMLBody"),
        QStringLiteral("Message.SenderName"),   QStringLiteral("Message.SenderEmail"),
        QStringLiteral("Message.QuotedText"),   QStringLiteral("Message.SentOn"),
        QStringLiteral("Message.Received"),     QStringLiteral("Message.To"),
        QStringLiteral("Message.Cc")};
    return Names;
}

QString TemplateVariableName(int Number) {
    const QStringList& N = TemplateVariableNames();
    if (Number >= 1 && Number <= 7) return N[Number - 1];
    // Number 100 maps to index 7 and 109 to 16, the last entry; numbers outside both ranges give
    // an empty name.
    if (Number >= 100 && Number <= 109) return N[7 + Number - 100];
    return {};
}

QString TemplateVariablePlaceholder(const QString& Name) {
    return QStringLiteral("{{") + Name + QStringLiteral("}}");
}

// Names must match exactly, including case and spaces. In "Hi {{Email.To}}, {{x}}!" the first
// match moves At to 15; {{x}} is unknown and leaves At alone, so the tail copies it unchanged.
// Inserted values are not searched again.
QString ExpandTemplateVariables(const QString& Text, const std::function<QString(const QString& Name)>& Value) {
    static const QRegularExpression Placeholder(QStringLiteral("\\{\\{([^{}]*)\\}\\}"));
    QString Result;
    Result.reserve(Text.size());
    qsizetype At = 0;
    auto It = Placeholder.globalMatch(Text);
    while (It.hasNext()) {
        const QRegularExpressionMatch M = It.next();
        const QString Name = M.captured(1);
        if (!TemplateVariableNames().contains(Name, Qt::CaseSensitive)) continue;
        Result += QStringView(Text).mid(At, M.capturedStart() - At);
        Result += Value(Name);
        At = M.capturedEnd();
    }
    Result += QStringView(Text).mid(At);
    return Result;
}

QString StripTemplateVariableMarkup(const QString& HTML) {
    const auto Options = QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;
    static const QRegularExpression Style(QStringLiteral("<style[^>]*id=[\"']?vexa_vars_css[\"']?[^>]*>.*?</style>"),
                                          Options);
    // The lazy group ends at the first closing tag, and only the text inside the link is kept,
    // still HTML-escaped.
    static const QRegularExpression Link(
        QStringLiteral("<a\\s+[^>]*class=[\"']?vexa-variable[\"']?[^>]*>(.*?)</a>"), Options);
    QString R = HTML;
    R.remove(Style);
    R.replace(Link, QStringLiteral("\\1"));
    return R;
}

QString ExtractBodyHTML(const QString& HTML) {
    static const QRegularExpression Body(QStringLiteral("<body\\b[^>]*>([\\s\\S]*?)<\\/body>"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch M = Body.match(HTML);
    // An empty body element gives an empty result; only text without a complete body element comes
    // back whole.
    return M.hasMatch() ? M.captured(1) : HTML;
}

QString TemplateVariablesCSS() {
    return QStringLiteral("a.vexa-variable { color: inherit; text-decoration: none; border-bottom: 1px dashed #808080; "
                          "cursor: default; }");
}

QString AddVariablesStyle(const QString& HTML) {
    // Makes repeated calls harmless: a text that already contains the id is returned unchanged.
    if (HTML.contains(QLatin1String("vexa_vars_css"))) return HTML;
    const QString Element = QStringLiteral("<style id=\"vexa_vars_css\">") + TemplateVariablesCSS() + QStringLiteral("</style>");
    QString R = HTML;
    const qsizetype Head = R.indexOf(QLatin1String("</head>"), 0, Qt::CaseInsensitive);
    // Without a closing head tag the style goes to the very start.
    R.insert(Head < 0 ? 0 : Head, Element);
    return R;
}

// Takes out the style only; the variable links stay, unlike in StripTemplateVariableMarkup.
QString RemoveVariablesStyle(const QString& HTML) {
    static const QRegularExpression Style(QStringLiteral("<style[^>]*id=[\"']?vexa_vars_css[\"']?[^>]*>.*?</style>"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    QString R = HTML;
    R.remove(Style);
    return R;
}

// Both parts are escaped, so a value "a < b" stays text. The two-argument arg fills both places in
// one pass, so a "%1" or "%2" inside the name or value is not replaced.
QString TemplateVariableLink(const QString& Name, const QString& Value) {
    return QStringLiteral("<a href=\"%1\" class=\"vexa-variable\" contenteditable=\"false\">%2</a>")
        .arg(Name.toHtmlEscaped(), Value.toHtmlEscaped());
}
