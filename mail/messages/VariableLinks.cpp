/*
 * Swaps template-variable anchors for single object characters of a QTextDocument and writes them
 * back. On the way in, the anchors of the HTML become numbered markers before the parse, and the
 * markers found in the parsed document then become link characters; the number in a marker is the
 * link's index in the shared vector. On the way out, a clone of the document gets markers in place
 * of its links, is written as HTML, and the markers in that text become anchors. Name and value
 * are kept in the character format, so drawing, lookup and writing read them from there.
 */
#include "mail/messages/VariableLinks.h"

#include "mail/messages/TemplateVars.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextObjectInterface>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// Both values sit in the format of the object character, so a clone of the document carries them
// along.
constexpr int NameProperty = QTextFormat::UserProperty + 210;
constexpr int ValueProperty = QTextFormat::UserProperty + 211;
// Private-use characters, which pass through the HTML parser and writer as plain text: link 3
// travels as U+E000, the digit 3, U+E001.
constexpr char16_t MarkerOpen = 0xE000;
constexpr char16_t MarkerClose = 0xE001;

// One line of text: a value with line breaks shows them as blanks.
QString Shown(const QString& Value) {
    QString S = Value;
    // The pair has to go first, or a Windows line break would become two blanks.
    S.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\r', u' ').replace(u'\n', u' ');
    return S;
}

// What the link's own format sets wins; the rest of the font comes from the document's default.
QFont LinkFont(QTextDocument* Doc, const QTextFormat& Format) {
    return Format.toCharFormat().font().resolve(Doc->defaultFont());
}

// Measures and paints links for the text layout. It keeps no state: both calls read the value from
// the format they are handed, so one handler serves a whole layout.
class TVariableLinkHandler : public QObject, public QTextObjectInterface {
public:
    explicit TVariableLinkHandler(QObject* Parent) : QObject(Parent) {}
    // The layout finds the interface by qobject_cast; this answers it
    // without a meta-object of its own.
    void* qt_metacast(const char* Name) override {
        // The interface is the second base class and has its own address inside the object, hence
        // the cast before it leaves as an untyped pointer.
        if (Name && std::strcmp(Name, qobject_interface_iid<QTextObjectInterface*>()) == 0)
            return static_cast<QTextObjectInterface*>(this);
        return QObject::qt_metacast(Name);
    }
    // Size and drawing must use the same font and the same one-line text, or the value would not
    // fit its box.
    QSizeF intrinsicSize(QTextDocument* Doc, int, const QTextFormat& Format) override {
        const QFontMetricsF M(LinkFont(Doc, Format));
        return {M.horizontalAdvance(Shown(Format.property(ValueProperty).toString())) + 1, M.height()};
    }
    void drawObject(QPainter* Painter, const QRectF& Rect, QTextDocument* Doc, int, const QTextFormat& Format) override {
        const QFont Font = LinkFont(Doc, Format);
        const QFontMetricsF M(Font);
        // The painter also draws the text around the link, so the font and pen set here have to be
        // undone at the end.
        Painter->save();
        Painter->setFont(Font);
        const QTextCharFormat CF = Format.toCharFormat();
        // A format without a foreground keeps the pen the painter came with.
        if (CF.foreground().style() != Qt::NoBrush) Painter->setPen(CF.foreground().color());
        // drawText wants the baseline, which lies one ascent below the top of the box.
        const qreal Base = Rect.top() + M.ascent();
        Painter->drawText(QPointF(Rect.left(), Base), Shown(Format.property(ValueProperty).toString()));
        QPen Dash(QColor(0x80, 0x80, 0x80));
        Dash.setStyle(Qt::DashLine);
        Painter->setPen(Dash);
        const qreal Under = Rect.bottom() - 0.5;
        Painter->drawLine(QPointF(Rect.left(), Under), QPointF(Rect.right(), Under));
        Painter->restore();
    }
};

// Qt's own parser resolves the entities and drops nested tags, leaving the bare text.
QString Unescaped(const QString& HTML) {
    return QTextDocumentFragment::fromHtml(HTML).toPlainText();
}

QString Marker(qsizetype Index) {
    return QChar(MarkerOpen) + QString::number(Index) + QChar(MarkerClose);
}

const QRegularExpression& MarkerPattern() {
    static const QRegularExpression R(QStringLiteral("\\x{E000}(\\d+)\\x{E001}"));
    return R;
}

// Every link position of a document, each object character on its own.
template <typename F>
void ForEachLink(const QTextDocument* Doc, F&& Visit) {
    for (QTextBlock B = Doc->begin(); B.isValid(); B = B.next())
        for (auto It = B.begin(); !It.atEnd(); ++It) {
            const QTextFragment Fr = It.fragment();
            if (!Fr.isValid() || Fr.charFormat().objectType() != VariableLinkObjectType) continue;
            const QString Text = Fr.text();
            // Neighbouring links with equal formats share one fragment: one at position 10 with
            // two object characters gives positions 10 and 11.
            for (qsizetype i = 0; i < Text.size(); ++i)
                if (Text[i] == QChar::ObjectReplacementCharacter) Visit(Fr.position() + int(i), Fr.charFormat());
        }
}

// A copy of the document with each link replaced by Replace(link).
std::unique_ptr<QTextDocument> Replaced(const QTextDocument* Doc,
                                        const std::function<QString(const TVariableLink&)>& Replace) {
    // Working on a clone leaves the caller's document, its undo history and its modified flag
    // alone.
    std::unique_ptr<QTextDocument> Copy(Doc->clone());
    // The positions are collected first, because inserting text would upset the walk over the
    // fragments.
    std::vector<std::pair<int, TVariableLink>> Links;
    ForEachLink(Copy.get(), [&](int Pos, const QTextCharFormat& F) {
        Links.push_back({Pos, {F.property(NameProperty).toString(), F.property(ValueProperty).toString()}});
    });
    // From the end, so the earlier positions stay where they are.
    for (auto It = Links.rbegin(); It != Links.rend(); ++It) {
        QTextCursor C(Copy.get());
        C.setPosition(It->first);
        C.setPosition(It->first + 1, QTextCursor::KeepAnchor);
        // The replacement keeps the link's font and colour but must lose its object type, or the
        // new text would still be marked as a link.
        QTextCharFormat Plain = C.charFormat();
        Plain.setObjectType(QTextFormat::NoObject);
        Plain.clearProperty(NameProperty);
        Plain.clearProperty(ValueProperty);
        C.insertText(Replace(It->second), Plain);
    }
    return Copy;
}

} // namespace

// The layout is the handler's parent and deletes it; a document given another layout needs this
// call again.
void InstallVariableLinks(QTextDocument* Document) {
    QAbstractTextDocumentLayout* L = Document ? Document->documentLayout() : nullptr;
    if (!L || L->handlerForObject(VariableLinkObjectType)) return;
    L->registerHandler(VariableLinkObjectType, new TVariableLinkHandler(L));
}

void InsertVariableLink(QTextCursor& Cursor, const QString& Name, const QString& Value) {
    if (QTextDocument* D = Cursor.document()) InstallVariableLinks(D);
    QTextCharFormat F = Cursor.charFormat();
    // The link is written as an anchor of its own, so it must not inherit one it is inserted into.
    F.setAnchor(false);
    F.clearProperty(QTextFormat::AnchorHref);
    F.setObjectType(VariableLinkObjectType);
    F.setProperty(NameProperty, Name);
    F.setProperty(ValueProperty, Value);
    // Taken before the insertion, after which the cursor would report the link's format.
    const QTextCharFormat Typing = Cursor.charFormat();
    Cursor.insertText(QString(QChar::ObjectReplacementCharacter), F);
    // What is typed after it is ordinary text again.
    Cursor.setCharFormat(Typing);
}

QString EncodeVariableLinks(const QString& HTML, std::vector<TVariableLink>& Links) {
    // The lazy group ends at the first closing tag, so two links in a row stay two matches; the
    // dot also takes line breaks, for values over several lines.
    static const QRegularExpression Anchor(
        QStringLiteral("<a\\s+[^>]*class=[\"']?vexa-variable[\"']?[^>]*>(.*?)</a>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression Href(QStringLiteral("\\bhref\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
                                         QRegularExpression::CaseInsensitiveOption);
    // No entry is added in this case, so with an empty vector DecodeVariableLinks returns at once
    // and leaves marker characters of the text as they are.
    if (!HTML.contains(QLatin1String("vexa-variable"), Qt::CaseInsensitive)) return HTML;
    // Marker characters of the text itself would pass for links.
    const QString Source = QString(HTML).remove(QChar(MarkerOpen)).remove(QChar(MarkerClose));
    QString Out;
    qsizetype Last = 0;
    auto It = Anchor.globalMatch(Source);
    while (It.hasNext()) {
        const QRegularExpressionMatch M = It.next();
        // Just the opening tag, so that an address inside the value is not taken for the name.
        const QString Tag = Source.mid(M.capturedStart(0), M.capturedStart(1) - M.capturedStart(0));
        const QRegularExpressionMatch H = Href.match(Tag);
        QString Name;
        // One of the three quoting forms matched and the other groups are empty, so the sum is the
        // address.
        if (H.hasMatch()) Name = Unescaped(H.captured(1) + H.captured(2) + H.captured(3));
        Out += QStringView(Source).mid(Last, M.capturedStart(0) - Last);
        Out += Marker(qsizetype(Links.size()));
        Links.push_back({Name, Unescaped(M.captured(1))});
        Last = M.capturedEnd(0);
    }
    Out += QStringView(Source).mid(Last);
    return Out;
}

void DecodeVariableLinks(QTextDocument* Document, const std::vector<TVariableLink>& Links) {
    if (!Document || Links.empty()) return;
    InstallVariableLinks(Document);
    QTextCursor C(Document);
    // One edit block makes the whole conversion a single undo step.
    C.beginEditBlock();
    for (QTextCursor Found = Document->find(MarkerPattern()); !Found.isNull();
         Found = Document->find(MarkerPattern(), Found)) {
        const QString Text = Found.selectedText();
        // Cuts off the marker character at both ends, leaving the digits.
        const qsizetype Index = Text.mid(1, Text.size() - 2).toLongLong();
        // A number without an entry leaves its text in place; the next search starts behind it, so
        // the loop moves on.
        if (Index < 0 || Index >= qsizetype(Links.size())) continue;
        InsertVariableLink(Found, Links[size_t(Index)].Name, Links[size_t(Index)].Value);
    }
    C.endEditBlock();
}

std::vector<int> VariableLinkPositions(const QTextDocument* Document) {
    std::vector<int> R;
    if (Document) ForEachLink(Document, [&](int Pos, const QTextCharFormat&) { R.push_back(Pos); });
    return R;
}

bool VariableLinkAt(const QTextDocument* Document, int Position, TVariableLink& Link) {
    if (!Document) return false;
    const QTextBlock B = Document->findBlock(Position);
    for (auto It = B.begin(); !It.atEnd(); ++It) {
        const QTextFragment Fr = It.fragment();
        // A fragment covers its start but not its end, so a position right behind a link is not on
        // it.
        if (Position < Fr.position() || Position >= Fr.position() + Fr.length()) continue;
        const QTextCharFormat F = Fr.charFormat();
        if (F.objectType() != VariableLinkObjectType) return false;
        Link = {F.property(NameProperty).toString(), F.property(ValueProperty).toString()};
        return true;
    }
    return false;
}

// Merging changes the two properties and keeps object type, font and colour. The position is not
// checked: it has to be that of a link, as VariableLinkPositions gives it.
void SetVariableLink(QTextDocument* Document, int Position, const TVariableLink& Link) {
    QTextCursor C(Document);
    C.setPosition(Position);
    C.setPosition(Position + 1, QTextCursor::KeepAnchor);
    QTextCharFormat F;
    F.setProperty(NameProperty, Link.Name);
    F.setProperty(ValueProperty, Link.Value);
    C.mergeCharFormat(F);
}

QString VariableLinksHTML(const QTextDocument* Document) {
    if (!Document) return QString();
    if (VariableLinkPositions(Document).empty()) return Document->toHtml();
    std::vector<TVariableLink> Links;
    // Replaced works from the end, so of three links the last gets marker 0 and the first marker
    // 2. The number ties marker and link together, not the order.
    const auto Copy = Replaced(Document, [&](const TVariableLink& L) {
        Links.push_back(L);
        return Marker(qsizetype(Links.size()) - 1);
    });
    // The anchors go in after the writing, since markup inserted as document text would come out
    // escaped.
    QString HTML = Copy->toHtml();
    if (Links.empty()) return HTML;
    QString Out;
    qsizetype Last = 0;
    auto It = MarkerPattern().globalMatch(HTML);
    while (It.hasNext()) {
        const QRegularExpressionMatch M = It.next();
        const qsizetype Index = M.captured(1).toLongLong();
        Out += QStringView(HTML).mid(Last, M.capturedStart(0) - Last);
        if (Index >= 0 && Index < qsizetype(Links.size()))
            Out += TemplateVariableLink(Links[size_t(Index)].Name, Links[size_t(Index)].Value);
        Last = M.capturedEnd(0);
    }
    Out += QStringView(HTML).mid(Last);
    return Out;
}

QString VariableLinksPlainText(const QTextDocument* Document) {
    if (!Document) return QString();
    if (VariableLinkPositions(Document).empty()) return Document->toPlainText();
    // The raw value goes in, line breaks included, unlike the one-line form that is drawn.
    return Replaced(Document, [](const TVariableLink& L) { return L.Value; })->toPlainText();
}
