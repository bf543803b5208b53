#include "modules/frames/TagEditFrame.h"

#include "core/utils/TagsList.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/markup/EditHelpers.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QVBoxLayout>

namespace {

// Link colours get no colour tag where a link starts: the reader gives
// every link its colour again.
bool TagEditIsLinkColor(const QColor& Color) {
    const QRgb rgb = Color.rgb() & 0xFFFFFF;
    return rgb == 0x0000FF || rgb == 0xFF0000;
}

// Disc, circle and square lists are bulleted; the others numbered.
bool TagEditBulleted(const QTextList& List) {
    return List.format().style() >= QTextListFormat::ListSquare;
}

QString TagEditHex(const QColor& Color) {
    return QStringLiteral("#%1").arg(Color.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

QString TagEditEscaped(const QString& Text) {
    QString out;
    out.reserve(Text.size());
    for (const QChar c : Text) {
        if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>')
            out += QStringLiteral("&gt;");
        else if (c == QChar(0x2028))
            out += QStringLiteral("\r\n"); // a line break inside a paragraph
        else if (c == QChar(0x00A0))
            out += u' ';
        else if (c == QChar(0xFFFC))
            continue; // objects have no markup
        else
            out += c;
    }
    return out;
}

// One run of the document in tags of its own; the normalisation merges
// neighbouring runs afterwards.
QString TagEditRun(const QString& Text, const QTextCharFormat& Format) {
    QString open, close;
    auto wrap = [&](const QString& name, const QString& attrs = QString()) {
        open += u'<' + name + attrs + u'>';
        close.prepend(QStringLiteral("</") + name + u'>');
    };
    const bool link = Format.isAnchor() && !Format.anchorHref().isEmpty();
    if (Format.fontWeight() > QFont::Medium) wrap(QStringLiteral("b"));
    if (Format.fontItalic()) wrap(QStringLiteral("i"));
    if (Format.fontUnderline() && !link) wrap(QStringLiteral("u"));
    if (Format.fontStrikeOut()) wrap(QStringLiteral("s"));
    if (Format.hasProperty(QTextFormat::ForegroundBrush) && Format.foreground().style() != Qt::NoBrush) {
        const QColor c = Format.foreground().color();
        // Black is the field's base colour: never written.
        if ((c.rgb() & 0xFFFFFF) != 0 && !(link && TagEditIsLinkColor(c)))
            wrap(QStringLiteral("font"), QStringLiteral(" color=\"%1\"").arg(TagEditHex(c)));
    }
    if (Format.hasProperty(QTextFormat::BackgroundBrush) && Format.background().style() != Qt::NoBrush)
        wrap(QStringLiteral("fb"), QStringLiteral(" color=\"%1\"").arg(TagEditHex(Format.background().color())));
    if (link) {
        QString href = Format.anchorHref();
        href.replace(u'"', QLatin1String("\"\""));
        wrap(QStringLiteral("a"), QStringLiteral(" href=\"%1\"").arg(href));
    }
    return open + TagEditEscaped(Text) + close;
}

void TagEditMoveBreaksBehindList(QString& Text, const QString& From, const QString& To) {
    QString before;
    do {
        before = Text;
        Text.replace(From, To);
    } while (Text != before);
}

QTextCharFormat TagEditFormatOf(const TTagsList& Tags, const TTag& Tag) {
    QTextCharFormat f;
    if (Tag.Style & fsBold) f.setFontWeight(QFont::Bold);
    if (Tag.Style & fsItalic) f.setFontItalic(true);
    if (Tag.Style & fsUnderline) f.setFontUnderline(true);
    if (Tag.Style & fsStrikeOut) f.setFontStrikeOut(true);
    if (!Tag.URL.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(Tags.TagURL(Tag));
    }
    if (Tag.Color != 0) f.setForeground(ToQColor(Tag.Color));
    if (Tag.BgColor != TagsClNone) f.setBackground(ToQColor(Tag.BgColor));
    return f;
}

} // namespace

QString DocumentToTagText(const QTextDocument& Document) {
    QString out;
    const QTextList* openList = nullptr;
    for (QTextBlock block = Document.begin(); block.isValid(); block = block.next()) {
        const QTextList* list = block.textList();
        if (list != openList) {
            if (openList) out += TagEditBulleted(*openList) ? u"</ul>" : u"</ol>";
            if (list) out += TagEditBulleted(*list) ? u"<ul>" : u"<ol>";
            openList = list;
        }
        if (list) out += QStringLiteral("<li>");
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid()) out += TagEditRun(fragment.text(), fragment.charFormat());
        }
        if (list) out += QStringLiteral("</li>");
        const QTextBlock next = block.next();
        if (!next.isValid()) break;
        // List items are delimited by their tags alone; a break behind a
        // list's last item follows the list.
        if (list && next.textList() == list) continue;
        if (list && next.textList() != list) {
            out += TagEditBulleted(*list) ? u"</ul>" : u"</ol>";
            openList = nullptr;
        }
        out += QStringLiteral("\r\n");
    }
    if (openList) out += TagEditBulleted(*openList) ? u"</ul>" : u"</ol>";
    QString text = NormalizeTagText(out, false);
    TagEditMoveBreaksBehindList(text, QStringLiteral("\r\n</li></ul>"), QStringLiteral("</li></ul>\r\n"));
    TagEditMoveBreaksBehindList(text, QStringLiteral("\r\n</li></ol>"), QStringLiteral("</li></ol>\r\n"));
    return text;
}

void TagTextToDocument(const QString& Markup, QTextDocument& Document, bool SingleLine) {
    Document.clear();
    if (Markup.isEmpty()) return;
    TTagsList tags;
    tags.SetTagText(Markup);
    const QString& text = tags.Text();
    if (tags.Count() == 0) return;
    const TTagsLine& line = tags.Get(0);
    QTextCursor cursor(&Document);
    cursor.beginEditBlock();
    int item = 0, listNo = 0;
    QTextList* list = nullptr;
    for (qsizetype k = 0; k < text.size() && k < line.Count(); ++k) {
        const QChar ch = text[k];
        const TTag& tag = line.Get(k);
        if (ch == u'\r' || ch == u'\n') {
            if (ch == u'\r' && k + 1 < text.size() && text[k + 1] == u'\n') ++k;
            if (SingleLine) {
                cursor.insertText(QStringLiteral(" "), TagEditFormatOf(tags, tag));
            } else {
                cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
                item = 0;
                list = nullptr;
            }
            continue;
        }
        const int id = tag.ListItemID;
        if (id != item) {
            // A fresh empty paragraph takes the item; otherwise one is started.
            if (!cursor.block().text().isEmpty() || cursor.block().textList())
                cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
            if (id != 0) {
                const int no = id / 65536;
                if (list && no == listNo) {
                    list->add(cursor.block());
                } else {
                    list = cursor.createList(id < 0 ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal);
                    listNo = no;
                }
            } else {
                list = nullptr;
            }
            item = id;
        }
        cursor.insertText(QString(ch), TagEditFormatOf(tags, tag));
    }
    cursor.endEditBlock();
}

// --- TTagRichViewEdit ------------------------------------------------------------

TTagRichViewEdit::TTagRichViewEdit(TTagEditFrame* Frame) : QTextEdit(Frame), FFrame(Frame) {
    setAcceptRichText(true);
    setTabChangesFocus(true);
}

void TTagRichViewEdit::keyPressEvent(QKeyEvent* Event) {
    if (FFrame->FOnKeyDown && FFrame->FOnKeyDown(Event)) return;
    const bool enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
    if (enter && FFrame->FSingleLine) return;
    const QString typed = Event->text();
    if (FFrame->FCapitalizeable && typed.size() == 1 && typed[0].isLetter() &&
        !(Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QChar key = typed[0];
        if (AutoCapitalizeEditKey(this, key)) {
            textCursor().insertText(QString(key));
            return;
        }
    }
    QTextEdit::keyPressEvent(Event);
}

void TTagRichViewEdit::insertFromMimeData(const QMimeData* Source) {
    if (FFrame->FSingleLine && Source && Source->hasText()) {
        QString text = Source->text();
        text.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(u'\r', u' ').replace(u'\n', u' ');
        textCursor().insertText(text);
        return;
    }
    QTextEdit::insertFromMimeData(Source);
}

// --- TTagEditFrame ---------------------------------------------------------------

TTagEditFrame::TTagEditFrame(QWidget* Owner) : TTagEditFrameBase(Owner) {
    FEditor = new TTagRichViewEdit(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FEditor);
    setFocusProxy(FEditor);
}

void TTagEditFrame::SetText(const QString& Markup) {
    FText = Markup;
    QTextDocument* doc = FEditor->document();
    {
        const QSignalBlocker block(doc);
        TagTextToDocument(Markup, *doc, FSingleLine);
    }
    FEditor->moveCursor(QTextCursor::Start);
    doc->clearUndoRedoStacks();
    doc->setModified(false);
    // Listeners see the new content once.
    emit FEditor->textChanged();
}

QString TTagEditFrame::GetText() const {
    QTextDocument* doc = FEditor->document();
    if (!doc->isModified()) return FText;
    FText = DocumentToTagText(*doc);
    doc->setModified(false);
    return FText;
}

void TTagEditFrame::InstallFactory() {
    SetTagEditFrameFactory([](QWidget* Parent) -> TTagEditFrameBase* { return new TTagEditFrame(Parent); });
}
