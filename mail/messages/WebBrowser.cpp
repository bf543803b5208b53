/*
 * Shows and edits mail HTML in a QTextDocument behind a browser-like interface. Loading has two
 * halves: StartNavigation queues the completion, then NavigateComplete empties the document and
 * DocumentComplete sets the mode and hooks the change report, with FDocumentCompleteReason telling
 * what is under way. What the engine cannot hold (variable links, quotations, percentage widths,
 * signature comments) is encoded when HTML is written and restored when Source reads it back; the
 * page's head is kept aside in FHead for the same reason. GetDOM creates the document on demand
 * and may run the event loop meanwhile. Host callbacks get keys, clicks, links and changes, and
 * their exceptions are logged here.
 */
#include "mail/messages/WebBrowser.h"

#include "core/platform/AnsiCodePage.h"
#include "core/settings/ActionLog.h"
#include "mail/messages/TemplateVars.h"
#include "mail/messages/VariableLinks.h"
#include "mail/window/MailHTML.h"
#include "modules/editor/spelling/MSHTMLControlParser.h"
#include "ui/foundation/WindowUtils.h"

#include <QApplication>
#include <algorithm>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextImageFormat>

namespace {

// QTextDocument drops comments; the signature marks travel as named anchors
// and are written back as the comments they were.
const QString SignatureStartComment = QStringLiteral("<!--signature_start-->");
const QString SignatureEndComment = QStringLiteral("<!--signature_end-->");
// An empty anchor would be dropped too: each holds one zero-width space.
const QString SignatureStartAnchor = QStringLiteral("<a name=\"vexa-signature-start\">&#8203;</a>");
const QString SignatureEndAnchor = QStringLiteral("<a name=\"vexa-signature-end\">&#8203;</a>");
// The character that fills the two anchors; GetText takes it out of the plain text again.
constexpr char16_t MarkSpace = 0x200B;

// The lazy middle part ends the match at the first closing head tag.
const QRegularExpression& HeadPattern() {
    static const QRegularExpression R(QStringLiteral("<head\\b[^>]*>.*?</head\\s*>"),
                                      QRegularExpression::CaseInsensitiveOption |
                                          QRegularExpression::DotMatchesEverythingOption);
    return R;
}

// The anchors as QTextDocument writes them back (an anchor may get text or
// a span around it).
QString RestoreSignatureMarks(QString HTML) {
    // The zero-width space may come back inside the anchor or right behind it. Both places are
    // covered, so that loading and saving again does not pile up spaces.
    static const QRegularExpression Start(
        QStringLiteral("<a name=\"vexa-signature-start\"\\s*>\\x{200B}?</a>\\x{200B}?"));
    static const QRegularExpression End(QStringLiteral("<a name=\"vexa-signature-end\"\\s*>\\x{200B}?</a>\\x{200B}?"));
    HTML.replace(Start, SignatureStartComment);
    HTML.replace(End, SignatureEndComment);
    return HTML;
}

// Callbacks of the host are called from Qt signals and event handlers, and an exception must not
// travel through Qt's own code.
void CallGuarded(const std::function<void()>& Call) {
    try {
        Call();
    } catch (...) {
        LogCurrentException();
    }
}

// The Qt key for a virtual-key number a key handler put in place.
int QtKeyOfVirtualKey(int Key) {
    // Digits and capital letters have the same numbers in Qt: A is 65 in both.
    if ((Key >= '0' && Key <= '9') || (Key >= 'A' && Key <= 'Z')) return Key;
    switch (Key) {
    case 8: return Qt::Key_Backspace;
    case 9: return Qt::Key_Tab;
    case 13: return Qt::Key_Return;
    case 27: return Qt::Key_Escape;
    case 32: return Qt::Key_Space;
    case 33: return Qt::Key_PageUp;
    case 34: return Qt::Key_PageDown;
    case 35: return Qt::Key_End;
    case 36: return Qt::Key_Home;
    case 37: return Qt::Key_Left;
    case 38: return Qt::Key_Up;
    case 39: return Qt::Key_Right;
    case 40: return Qt::Key_Down;
    case 45: return Qt::Key_Insert;
    case 46: return Qt::Key_Delete;
    // Zero means no counterpart; keyPressEvent then carries on with the original key.
    default: return 0;
    }
}

bool DarkStyleActive() {
    const QColor W = QApplication::palette().color(QPalette::Window);
    // Weighted brightness from 0 to 1: a window colour of 50, 50, 50 gives about 0.2 and counts as
    // dark, white gives 1.
    return (0.299 * W.red() + 0.587 * W.green() + 0.114 * W.blue()) / 255.0 < 0.5;
}

} // namespace

// A picture's width in percent of the page: QTextDocument keeps widths in
// pixels only (a "96%" would read as a broken number), so the percentage
// travels in a property of the picture's format and is written back.
namespace {
// User properties on one character format must not share a number; the variable links hold 210 and
// 211.
constexpr int RelativeWidthProperty = QTextFormat::UserProperty + 140;

const QRegularExpression& ImgTagPattern() {
    static const QRegularExpression R(QStringLiteral("<img\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    return R;
}

const QRegularExpression& WidthAttrPattern() {
    // The blank in front keeps names such as data-width from matching; which group holds the value
    // depends on the quoting.
    static const QRegularExpression R(QStringLiteral("\\swidth\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>/]+))"),
                                      QRegularExpression::CaseInsensitiveOption);
    return R;
}

} // namespace

// The percentage of each picture tag of HTML in order; 0 for a tag
// without one, -1 for a width no page could use.
QList<int> RelativeImageWidths(const QString& HTML) {
    QList<int> Result;
    bool Any = false;
    auto It = ImgTagPattern().globalMatch(HTML);
    while (It.hasNext()) {
        const QRegularExpressionMatch Tag = It.next();
        const QRegularExpressionMatch W = WidthAttrPattern().match(Tag.captured(0));
        int Percent = 0;
        if (W.hasMatch()) {
            // The groups that took no part are empty, so joining the three gives the value however
            // it was quoted.
            const QString V = (W.captured(1) + W.captured(2) + W.captured(3)).trimmed();
            bool OK = false;
            if (V.endsWith(u'%')) {
                const double D = V.chopped(1).trimmed().toDouble(&OK);
                // Rounded to whole percents and at least 1: 33.5% becomes 34 and 0.2% becomes 1.
                // Zero, a negative number or more than 1000 gives -1.
                if (OK && D > 0 && D <= 1000) Percent = qMax(1, int(D + 0.5));
                else Percent = -1;
            } else if (V.toDouble(&OK) < 0 || !OK) {
                // No width the page could use: the picture's own size.
                Percent = -1;
            }
        }
        Any |= Percent != 0;
        Result << Percent;
    }
    // An empty list tells the caller that there is nothing to do. Otherwise every tag has its
    // entry, zeros included, because the pairing with the document's pictures goes by order.
    return Any ? Result : QList<int>();
}

namespace {
// The pictures of [From, To) of the document, as one position each.
QList<int> ImagePositions(const QTextDocument* Document, int From, int To) {
    QList<int> Result;
    for (QTextBlock B = Document->findBlock(From); B.isValid() && B.position() < To; B = B.next())
        for (auto It = B.begin(); !It.atEnd(); ++It) {
            const QTextFragment F = It.fragment();
            if (!F.charFormat().isImageFormat()) continue;
            // Equal pictures side by side share one fragment with one character each, and a
            // fragment may reach over the edge of the range, so each position is tested.
            for (int i = 0; i < F.length(); ++i)
                if (F.position() + i >= From && F.position() + i < To) Result << F.position() + i;
        }
    return Result;
}

} // namespace

namespace {
// These differ from the markers of the variable links, U+E000 and U+E001, because both kinds stand
// in the same text while it is parsed.
constexpr char16_t QuoteOpenMark = 0xE010;
constexpr char16_t QuoteCloseMark = 0xE011;
// The left margin of the quotation style, in pixels.
constexpr int QuotationLeftMargin = 5;

// Where the paragraph tag that Out ends inside begins; -1 for none.
qsizetype LastParagraphTag(const QString& Out) {
    // The character after the match tells a paragraph from a pre tag, which begins the same way.
    // The search stops at 0, since a start of -1 would mean the end of the text again.
    for (qsizetype At = Out.lastIndexOf(QLatin1String("<p")); At >= 0; At = At > 0 ? Out.lastIndexOf(QLatin1String("<p"), At - 1) : -1) {
        const QChar After = At + 2 < Out.size() ? Out[At + 2] : QChar();
        if (After == u' ' || After == u'>') return At;
    }
    return -1;
}
} // namespace

// Puts an open mark at the start of a quotation's first paragraph and a close mark at the end of
// its last. They go inside the block tags, because a mark between the tags would become a
// paragraph of its own. A quotation with the single paragraph "Hi" thus reads: paragraph tag, open
// mark, Hi, close mark, end tag. ApplyQuotationMarks turns the marks into paragraph levels after
// the parse.
QString MarkQuotations(const QString& HTML) {
    static const QRegularExpression Tags(QStringLiteral("<(/?)blockquote\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    // The first paragraph a quotation opens, and the last one it closes.
    static const QRegularExpression OpenBlock(QStringLiteral("\\s*<(?:p|div|pre|h[1-6])\\b[^>]*>"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression CloseBlock(QStringLiteral("</(?:p|div|pre|h[1-6])\\s*>\\s*$"),
                                               QRegularExpression::CaseInsensitiveOption);
    if (!HTML.contains(QLatin1String("blockquote"), Qt::CaseInsensitive)) return HTML;
    QString Out;
    Out.reserve(HTML.size() + 64);
    qsizetype Last = 0;
    auto It = Tags.globalMatch(HTML);
    while (It.hasNext()) {
        const QRegularExpressionMatch M = It.next();
        if (M.capturedStart(0) < Last) continue;
        if (M.captured(1).isEmpty()) {
            Out += QStringView(HTML).mid(Last, M.capturedEnd(0) - Last);
            Last = M.capturedEnd(0);
            // The block must follow the quotation tag directly, hence the match anchored at this
            // offset.
            const QRegularExpressionMatch Block = OpenBlock.match(HTML, Last, QRegularExpression::NormalMatch,
                                                                  QRegularExpression::AnchorAtOffsetMatchOption);
            if (Block.hasMatch()) {
                Out += Block.captured(0);
                Last = Block.capturedEnd(0);
            }
            Out += QChar(QuoteOpenMark);
        } else {
            QString Before = HTML.mid(Last, M.capturedStart(0) - Last);
            // Looks at the text since the last copied place and finds a block's end tag only at
            // its very end; without one the mark goes behind the text.
            const QRegularExpressionMatch Block = CloseBlock.match(Before);
            if (Block.hasMatch()) Before.insert(Block.capturedStart(0), QChar(QuoteCloseMark));
            else Before += QChar(QuoteCloseMark);
            Out += Before + M.captured(0);
            Last = M.capturedEnd(0);
        }
    }
    Out += QStringView(HTML).mid(Last);
    return Out;
}

void ApplyQuotationMarks(QTextDocument* Document) {
    const QString Raw = Document->toRawText();
    const qsizetype Opens = Raw.count(QChar(QuoteOpenMark)), Closes = Raw.count(QChar(QuoteCloseMark));
    if (Opens == 0 && Closes == 0) return;
    // Depths only when every mark arrived (a quotation inside something the
    // document drops loses its marks): else the document's own depths.
    if (Opens == Closes) {
        int Depth = 0;
        for (QTextBlock B = Document->begin(); B.isValid(); B = B.next()) {
            const QString Text = B.text();
            // Open marks count for their own paragraph, close marks from the next one on. With one
            // open mark in the first paragraph, and one open and two close marks in the second,
            // the levels are 1, 2 and then 0.
            const int Level = Depth + int(Text.count(QChar(QuoteOpenMark)));
            if (Level != B.blockFormat().intProperty(QTextFormat::BlockQuoteLevel)) {
                // setBlockFormat replaces the whole format, so the change starts from the
                // paragraph's present one.
                QTextBlockFormat F = B.blockFormat();
                if (Level > 0) F.setProperty(QTextFormat::BlockQuoteLevel, Level);
                else F.clearProperty(QTextFormat::BlockQuoteLevel);
                QTextCursor(B).setBlockFormat(F);
            }
            Depth = std::max(0, Level - int(Text.count(QChar(QuoteCloseMark))));
        }
    }
    // This runs for unequal counts too, as the marks must not stay in the visible text.
    for (const QChar Mark : {QChar(QuoteOpenMark), QChar(QuoteCloseMark)})
        for (QTextCursor C = Document->find(QString(Mark)); !C.isNull(); C = Document->find(QString(Mark), C))
            C.removeSelectedText();
}

// Write produces the HTML and receives either the document itself or a marked clone, so it has to
// work from its argument. Without quotations, its result is returned unchanged.
QString WriteQuotations(const QTextDocument* Document, const std::function<QString(const QTextDocument*)>& Write) {
    // The quotation depth of each paragraph of the page itself (lists and
    // tables keep their own form and count as outside).
    std::vector<int> Levels, Starts, Ends;
    bool Any = false;
    for (QTextBlock B = Document->begin(); B.isValid(); B = B.next()) {
        int Level = 0;
        if (!B.textList()) {
            const QTextCursor C(B);
            if (C.currentFrame() == Document->rootFrame()) Level = B.blockFormat().intProperty(QTextFormat::BlockQuoteLevel);
        }
        Levels.push_back(std::max(0, Level));
        Starts.push_back(B.position());
        // length() counts the paragraph separator, so this is the place right behind the last
        // character.
        Ends.push_back(B.position() + B.length() - 1);
        Any |= Level > 0;
    }
    if (!Any) return Write(Document);
    const QString Raw = Document->toRawText();
    // Marks already in the text could not be told from those inserted below.
    if (Raw.contains(QChar(QuoteOpenMark)) || Raw.contains(QChar(QuoteCloseMark))) {
        AddLog(QStringLiteral("Quotations written as indented paragraphs: the text holds the marks"));
        return Write(Document);
    }
    // Marks at the start and end of each quotation's paragraphs of a copy,
    // one per level opened or closed there.
    std::unique_ptr<QTextDocument> Copy(Document->clone());
    const int Count = int(Levels.size());
    // Going backwards keeps the collected positions valid, and for the same reason the close marks
    // go in before the open ones. Levels 0, 1, 2, 0 give the third paragraph two close marks and
    // one open mark, and the second paragraph one open mark.
    for (int i = Count - 1; i >= 0; --i) {
        const int Level = Levels[size_t(i)];
        if (Level <= 0) continue;
        const int Next = i + 1 < Count ? Levels[size_t(i + 1)] : 0;
        const int Prev = i > 0 ? Levels[size_t(i - 1)] : 0;
        QTextCursor C(Copy.get());
        if (Level > Next) {
            C.setPosition(Ends[size_t(i)]);
            C.insertText(QString(Level - Next, QChar(QuoteCloseMark)));
        }
        if (Level > Prev) {
            C.setPosition(Starts[size_t(i)]);
            C.insertText(QString(Level - Prev, QChar(QuoteOpenMark)));
        }
    }
    const QString HTML = Write(Copy.get());
    // The left margin in this style must equal QuotationLeftMargin, which the last pass below
    // takes off again for each level.
    static const QString Open = QStringLiteral("<blockquote style=\"PADDING-RIGHT:0px;PADDING-LEFT:5px;MARGIN-LEFT:5px;"
                                               "BORDER-LEFT:#0000ff 2px solid;MARGIN-RIGHT:0px\">");
    static const QString Close = QStringLiteral("</blockquote>");
    QString Out;
    Out.reserve(HTML.size() + 128);
    int PendingClose = 0;
    for (qsizetype i = 0; i < HTML.size(); ++i) {
        const QChar Ch = HTML[i];
        if (Ch == QuoteOpenMark) {
            int N = 0;
            while (i < HTML.size() && HTML[i] == QuoteOpenMark) {
                ++N;
                ++i;
            }
            // The for loop steps on by itself, so the index goes back to the last mark of the run.
            --i;
            // The marks stand at the start of their paragraph.
            const qsizetype Tag = LastParagraphTag(Out);
            // The paragraph tag was copied before its mark came up, so the quotation tag is
            // inserted in front of it afterwards.
            Out.insert(Tag >= 0 ? Tag : Out.size(), Open.repeated(N));
            continue;
        }
        if (Ch == QuoteCloseMark) {
            // Closing waits for the paragraph's end tag, so that the quotation encloses the whole
            // paragraph; the marks of several levels add up until then.
            ++PendingClose;
            continue;
        }
        Out += Ch;
        if (PendingClose > 0 && Out.endsWith(QLatin1String("</p>"))) {
            Out += Close.repeated(PendingClose);
            PendingClose = 0;
        }
    }
    // Marks that met no paragraph end are closed before the end of the body, which keeps opening
    // and closing tags balanced.
    if (PendingClose > 0) {
        const qsizetype Body = Out.lastIndexOf(QLatin1String("</body>"));
        Out.insert(Body >= 0 ? Body : Out.size(), Close.repeated(PendingClose));
    }
    // A reader adds each quotation's own left margin to its paragraphs'
    // margins, which already hold it: they are written without it, so a
    // document read back has the margins it was written with.
    static const QRegularExpression Token(QStringLiteral("(<blockquote\\b[^>]*>)|(</blockquote>)|(<p\\b[^>]*>)"));
    static const QRegularExpression LeftMargin(QStringLiteral("margin-left:(\\d+)px"));
    QString Final;
    Final.reserve(Out.size());
    qsizetype Last = 0;
    int Depth = 0;
    auto It = Token.globalMatch(Out);
    while (It.hasNext()) {
        const QRegularExpressionMatch M = It.next();
        Final += QStringView(Out).mid(Last, M.capturedStart(0) - Last);
        Last = M.capturedEnd(0);
        QString Tag = M.captured(0);
        // The group that matched tells which tag this is: an opening quotation, a closing one or a
        // paragraph.
        if (M.capturedLength(1) > 0) ++Depth;
        else if (M.capturedLength(2) > 0) Depth = std::max(0, Depth - 1);
        else if (Depth > 0) {
            const QRegularExpressionMatch Margin = LeftMargin.match(Tag);
            if (Margin.hasMatch()) {
                // A paragraph two quotations deep with a margin of 50 pixels is written with 50 -
                // 5 * 2 = 40. The result does not go below zero.
                const int Own = std::max(0, Margin.captured(1).toInt() - QuotationLeftMargin * Depth);
                Tag.replace(Margin.capturedStart(1), Margin.capturedLength(1), QString::number(Own));
            }
        }
        Final += Tag;
    }
    Final += QStringView(Out).mid(Last);
    return Final;
}

// Gives the pictures of [From, To) the percentages of the tags they were
// read from (when the two counts agree) and a width after the page's.
void ApplyRelativeImageWidths(QTextDocument* Document, int From, int To, const QList<int>& Percents, int PageWidth) {
    if (Percents.isEmpty()) return;
    const QList<int> Positions = ImagePositions(Document, From, To);
    // Pairing is by order alone: if the engine dropped or added a picture, percentages would land
    // on the wrong ones, so nothing is changed.
    if (Positions.size() != Percents.size()) return;
    for (qsizetype i = 0; i < Positions.size(); ++i) {
        // Zero stands for a tag with a pixel width or none at all, which the engine has read by
        // itself.
        if (Percents[i] == 0) continue;
        QTextCursor C(Document);
        C.setPosition(Positions[i]);
        C.setPosition(Positions[i] + 1, QTextCursor::KeepAnchor);
        QTextImageFormat F = C.charFormat().toImageFormat();
        if (Percents[i] > 0) F.setProperty(RelativeWidthProperty, Percents[i]);
        // A picture of 50 percent in a page 600 wide gets 300. For -1, or without a page width,
        // the stored width goes and the picture shows in its own size.
        if (Percents[i] > 0 && PageWidth > 0) F.setWidth(PageWidth * Percents[i] / 100.0);
        else F.clearProperty(QTextFormat::ImageWidth);
        C.setCharFormat(F);
    }
}

// The document's HTML with each relative picture's width written back as
// its percentage.
QString WriteRelativeImageWidths(const QTextDocument* Document, const QString& HTML) {
    QList<int> Percents;
    bool Any = false;
    for (int At : ImagePositions(Document, 0, Document->characterCount())) {
        // A cursor takes a document that is not const, although this one only reads.
        QTextCursor C(const_cast<QTextDocument*>(Document));
        // charFormat describes the character before the cursor, hence one position further.
        C.setPosition(At + 1);
        const int P = C.charFormat().intProperty(RelativeWidthProperty);
        Any |= P > 0;
        Percents << P;
    }
    if (!Any) return HTML;
    QString Out;
    qsizetype Last = 0, Index = 0;
    auto It = ImgTagPattern().globalMatch(HTML);
    QList<QRegularExpressionMatch> Tags;
    while (It.hasNext()) Tags << It.next();
    // With unequal counts a percentage could reach the wrong tag, so the HTML stays as the engine
    // wrote it.
    if (Tags.size() != Percents.size()) return HTML;
    for (const QRegularExpressionMatch& Tag : Tags) {
        const int P = Percents[Index++];
        if (P <= 0) continue;
        QString Text = Tag.captured(0);
        // The second percent sign is literal: 50 gives a width of "50%".
        const QString Width = QStringLiteral(" width=\"%1%\"").arg(P);
        // The match includes the blank in front of the attribute, as does the replacement. A tag
        // without a width gets it at offset 4, right behind the tag name.
        const QRegularExpressionMatch W = WidthAttrPattern().match(Text);
        if (W.hasMatch()) Text.replace(W.capturedStart(0), W.capturedLength(0), Width);
        else Text.insert(4, Width);
        Out += QStringView(HTML).mid(Last, Tag.capturedStart(0) - Last);
        Out += Text;
        Last = Tag.capturedEnd(0);
    }
    Out += QStringView(HTML).mid(Last);
    return Out;
}


// --- the change sink ------------------------------------------------------------

void TDHTMLEditChangeSink::Notify() {
    // Changes made to the document by CheckColor or the callback would raise this notification
    // again; the flag ends that recursion.
    if (FCalling) return;
    FCalling = true;
    CallGuarded([this] {
        FOwner->CheckColor();
        if (FOwner->OnChange) FOwner->OnChange();
    });
    // Reached after an exception as well, because CallGuarded catches it.
    FCalling = false;
}

// --- TWebBrowser ------------------------------------------------------------------

TWebBrowser::TWebBrowser(QWidget* Parent) : TMailBrowser(Parent) {
    FDefFontColor = palette().color(QPalette::WindowText);
    setAcceptDrops(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& Url) {
        QString URL = Url.toString();
        // A link within the page gets the form BeforeNavigate knows: "#top" becomes
        // "about:blank#top".
        if (URL.startsWith(QLatin1Char('#'))) URL.prepend(QLatin1String("about:blank"));
        if (!BeforeNavigate(URL)) StartNavigation(URL);
    });
    auto DisplayChanged = [this] {
        // Selection and caret also move while a load runs, and those moves are not reported.
        if (FDocumentCompleteReason == dcrUndefined && OnDisplayChanged) CallGuarded(OnDisplayChanged);
    };
    connect(this, &QTextEdit::selectionChanged, this, DisplayChanged);
    connect(this, &QTextEdit::cursorPositionChanged, this, DisplayChanged);
}

TWebBrowser::~TWebBrowser() {
    // The lambda behind this connection uses FChangeSink, which is destroyed before the base class
    // and its document; a late change must not reach it.
    disconnect(FChangeConnection);
}

// Returns the document, creating the empty one if there is none, and false while a load is under
// way. Creation processes events until it is finished, so other handlers can run and even delete
// the view before this returns.
bool TWebBrowser::GetDOM(QTextDocument*& Document) {
    Document = nullptr;
    if (Busy()) return false;
    try {
        if (FHasDocument) {
            Document = document();
            return true;
        }
        // Set before the navigation, as NavigateComplete and DocumentComplete tell a creation from
        // other loads by it.
        FDocumentCompleteReason = dcrCreate;
        Navigate(QStringLiteral("about:blank"));
        // The engine finishes the new document on its own; other events run meanwhile.
        QPointer<TWebBrowser> Self(this);
        while (Self && Self->Busy()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // The view was deleted while events ran, so no member may be touched any more.
        if (!Self) return false;
        QTextDocument* Created = nullptr;
        const bool Ok = FHasDocument && !Busy() && (Created = document());
        // The body SaveBodyForRecreation put aside returns with the new document, and once only,
        // as the saved text is cleared.
        if (Ok && !FLastHTML.isEmpty()) {
            WriteDocument(FLastHTML);
            FLastHTML.clear();
        }
        Document = Created;
        return Ok;
    } catch (...) {
        LogCurrentException();
        Document = nullptr;
        return false;
    }
}

void TWebBrowser::Navigate(const QString& URL) {
    // Marks a navigation started by code; BeforeNavigate uses the flag up and lets it pass, where
    // a clicked link would be handled there.
    FDoNavigate = true;
    if (!BeforeNavigate(URL)) StartNavigation(URL);
}

// True means the address was dealt with here and is not to be loaded; false lets the caller go on
// to StartNavigation.
bool TWebBrowser::BeforeNavigate(const QString& URL) {
    if (FDocumentCompleteReason == dcrLoadURL) return false;
    if (FDoNavigate) {
        FDoNavigate = false;
        return false;
    }
    if (FDisableShellExecuteOnURL) return false;
    if (URL.startsWith(QLatin1String("about:blank#"))) {
        // The prefix "about:blank#" is 12 characters long, so what remains is the anchor's name.
        scrollToAnchor(URL.mid(12));
    } else if (!URL.contains(QLatin1String("about:blank")) && !URL.contains(QLatin1String("http:///")) &&
               GetBrowseMode()) {
        CallGuarded([&] {
            if (OnOpenLink) OnOpenLink(URL);
            else OpenMailLink(URL, window());
        });
    }
    // This also holds for a link clicked while editing: nothing opens, and nothing is loaded over
    // the text.
    return true;
}

void TWebBrowser::StartNavigation(const QString& URL) {
    FLastNavigation = URL;
    if (URL.startsWith(QLatin1String("about:blank#")) && FHasDocument) {
        scrollToAnchor(URL.mid(12));
        return;
    }
    // Only the empty document is loaded here: mail views fetch no pages.
    FNavigationError = URL != QLatin1String("about:blank");
    // A creation keeps its reason, because the two completion steps still have to finish it as
    // one.
    if (FNavigationError && FDocumentCompleteReason != dcrCreate) FDocumentCompleteReason = dcrLoadURLError;
    // Queued, so that completion runs from the event loop after the caller has returned. With the
    // view as context, the call is dropped if the view is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            NavigateComplete();
            DocumentComplete();
        },
        Qt::QueuedConnection);
}

void TWebBrowser::NavigateComplete() {
    if (FDocumentCompleteReason == dcrCreate) FEngineVersion = GetIEVersion(WebBrowserUserAgent());
    // A failed navigation leaves an existing document and its head as they were; otherwise the
    // page starts empty.
    if (!FHasDocument || !FNavigationError) {
        FHasDocument = true;
        clear();
        FHead.clear();
    }
    // For a browse view the creation ends here. With the reason reset, DocumentComplete, which
    // follows directly, finds nothing left to do.
    if (FDocumentCompleteReason == dcrCreate && FBrowseMode) {
        SetDesignMode(false);
        FDocumentCompleteReason = dcrUndefined;
    }
}

void TWebBrowser::DocumentComplete() {
    switch (FDocumentCompleteReason) {
    case dcrCreate:
        FEngineVersion = GetIEVersion(WebBrowserUserAgent());
        if (FBrowseMode) {
            FDocumentCompleteReason = dcrUndefined;
            SetDesignMode(false);
        } else {
            SetDesignMode(true);
            // The fixed user agent yields 11, so an editor's creation ends here and its changes
            // are reported from now on.
            if (FEngineVersion >= 11) {
                FDocumentCompleteReason = dcrUndefined;
                HookChangeLog();
            }
        }
        break;
    case dcrLoadURL:
    case dcrLoadFromFile:
    case dcrStop:
    case dcrLoadURLError:
        FDocumentCompleteReason = dcrUndefined;
        HookChangeLog();
        break;
    default: break;
    }
}

void TWebBrowser::SetDesignMode(bool Edit) {
    setReadOnly(!Edit);
    setUndoRedoEnabled(Edit);
    // Has to follow setReadOnly, which sets interaction flags of its own; this adds reaching links
    // by keyboard.
    if (Edit) setTextInteractionFlags(Qt::TextEditorInteraction | Qt::LinksAccessibleByKeyboard);
    FMode = Edit ? TMailViewMode::Edit : TMailViewMode::Browse;
    // The spell checker's parser serves the editor only.
    setProperty(TMSHTMLControlParser::HtmlEditorProperty, Edit ? QVariant(true) : QVariant());
}

void TWebBrowser::HookChangeLog() {
    // The old connection goes first, or one change would be reported once for every earlier hook.
    disconnect(FChangeConnection);
    FChangeConnection = {};
    if (GetBrowseMode()) {
        FChangeSink.reset();
        return;
    }
    FChangeSink = std::make_unique<TDHTMLEditChangeSink>(this);
    FChangeConnection = connect(document(), &QTextDocument::contentsChanged, this, [this] {
        if (FChangeSink) FChangeSink->Notify();
    });
}

// Before a document exists the stored wish counts, afterwards the actual read-only state of the
// widget.
bool TWebBrowser::GetBrowseMode() const {
    if (!FHasDocument) return FBrowseMode;
    return isReadOnly();
}

void TWebBrowser::SetBrowseMode(bool Value) {
    // During creation the wish is just stored; DocumentComplete reads it when it sets the mode.
    if (FDocumentCompleteReason == dcrCreate) {
        FBrowseMode = Value;
        return;
    }
    if (Busy()) return;
    if (!FHasDocument) {
        FBrowseMode = Value;
        return;
    }
    if (Value == GetBrowseMode()) return;
    // The HTML survives the switch: read, written back, then the mode.
    const QString HTML = Source();
    WriteDocument(HTML);
    SetDesignMode(!Value);
    HookChangeLog();
}

// Replaces the exact spelling of the two comments; RestoreSignatureMarks is the way back.
QString TWebBrowser::DocumentHTML(const QString& HTML) const {
    QString Out = HTML;
    Out.replace(SignatureStartComment, SignatureStartAnchor);
    Out.replace(SignatureEndComment, SignatureEndAnchor);
    return Out;
}

// Loads HTML in a fixed order: links and quotations are marked before the parse, links are
// restored right after it, then the quotation levels, then the picture widths. SetSource,
// SetBrowseMode and GetDOM's restoring of a saved body all come through here.
void TWebBrowser::WriteDocument(const QString& HTML) {
    const QRegularExpressionMatch Head = HeadPattern().match(HTML);
    // The engine writes a head of its own, so the original is kept for Source to put back.
    FHead = Head.hasMatch() ? Head.captured(0) : QString();
    // A default style sheet affects only content read after it is set, so it comes before the
    // text.
    document()->setDefaultStyleSheet(HostStyleSheet());
    // Variable links become one object each after the engine read the rest.
    std::vector<TVariableLink> Links;
    const QString Encoded = EncodeVariableLinks(HTML, Links);
    // The text holds no quotation marks of its own: else they would be read as such.
    const bool Quotes = !Encoded.contains(QChar(QuoteOpenMark)) && !Encoded.contains(QChar(QuoteCloseMark));
    TMailBrowser::SetSource(Quotes ? MarkQuotations(Encoded) : Encoded);
    DecodeVariableLinks(document(), Links);
    // Taken from the HTML as given; the widths are matched later to the pictures the document
    // really has.
    const QList<int> Percents = RelativeImageWidths(HTML);
    if (!Percents.isEmpty() || Quotes) {
        // A fresh document: the fix-ups are no step to undo.
        const bool Modified = document()->isModified();
        document()->setUndoRedoEnabled(false);
        if (Quotes) ApplyQuotationMarks(document());
        ApplyRelativeImageWidths(document(), 0, document()->characterCount(), Percents, viewport()->width());
        document()->setUndoRedoEnabled(true);
        // The fix-ups count as edits to the document, so the flag goes back to its value from
        // before them.
        document()->setModified(Modified);
    }
}

bool TWebBrowser::HasVariablesStyle() const {
    return FHead.contains(QLatin1String("vexa_vars_css"));
}

void TWebBrowser::SetVariablesStyle(bool Value) {
    if (!FHasDocument || Value == HasVariablesStyle()) return;
    // Without a head from the last load, the engine's own serves as the base, so that the style
    // element lands in a complete head.
    if (FHead.isEmpty()) FHead = HeadPattern().match(document()->toHtml()).captured(0);
    FHead = Value ? ::AddVariablesStyle(FHead) : ::RemoveVariablesStyle(FHead);
}

void TWebBrowser::SetSource(const QString& HTML) {
    QTextDocument* D = nullptr;
    // Creates the document if needed, and gives up while a load is under way.
    if (!GetDOM(D)) return;
    try {
        WriteDocument(HTML);
        CheckColor();
        HookChangeLog();
    } catch (...) {
        LogCurrentException();
    }
}

QString TWebBrowser::Source() {
    if (!FHasDocument) return QString();
    try {
        // Works from the inside out: links become anchors while the HTML is made, then follow the
        // quotations, the picture widths and the signature comments.
        QString HTML = RestoreSignatureMarks(WriteRelativeImageWidths(
            document(), WriteQuotations(document(), [](const QTextDocument* D) { return VariableLinksHTML(D); })));
        if (!FHead.isEmpty()) HTML.replace(HeadPattern(), FHead);
        // Reading counts as saving: GetModified is false until the next edit.
        document()->setModified(false);
        // Saved as the engine saves it: UTF-8 with its mark.
        return DecodeSavedHTML(QByteArray("\xEF\xBB\xBF") + HTML.toUtf8());
    } catch (...) {
        LogCurrentException();
        return QString();
    }
}

QString TWebBrowser::GetText() const {
    return FHasDocument ? VariableLinksPlainText(document()).remove(QChar(MarkSpace)) : QString();
}

bool TWebBrowser::GetModified() const {
    return FHasDocument && document()->isModified();
}

void TWebBrowser::SetModified(bool Value) {
    if (FHasDocument && !Busy() && document()->isModified() != Value) document()->setModified(Value);
}

QString TWebBrowser::GetBackground() const {
    return document()->rootFrame()->frameFormat().property(QTextFormat::BackgroundImageUrl).toString();
}

void TWebBrowser::SetBackground(const QString& URL) {
    QTextDocument* D = nullptr;
    // GetDOM may have to create the document before its background can be asked for. An equal
    // address makes no edit.
    if (!GetDOM(D) || GetBackground() == URL) return;
    QTextFrameFormat F = D->rootFrame()->frameFormat();
    F.setProperty(QTextFormat::BackgroundImageUrl, URL);
    D->rootFrame()->setFrameFormat(F);
}

QString TWebBrowser::GetBgColor() const {
    const QBrush B = document()->rootFrame()->frameFormat().background();
    // No brush means that no colour was set, which must not be reported as black.
    return B.style() == Qt::NoBrush ? QString() : ColorToHTMLColor(B.color());
}

QString TWebBrowser::HostStyleSheet() const {
    // An empty sheet leaves the colours to the page and the engine.
    if (!FForcedBWColors) return QString();
    QString Sheet = QStringLiteral("BODY {color:%1}").arg(ColorToHTMLColor(FDefFontColor));
    if (DarkStyleActive()) Sheet += QStringLiteral("\r\na:visited{color:#800080}");
    return Sheet;
}

int TWebBrowser::GetCurrentScale() const {
    return FHasDocument ? TMailBrowser::GetCurrentScale() : 0;
}

// Waits for a running load while events go on, hence the guarded pointer. The result is the scale
// in effect, or 0 when the view is gone or the change was refused.
int TWebBrowser::ScaleSet(int Percent) {
    QPointer<TWebBrowser> Self(this);
    while (Self && Self->Busy()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (!Self || !TMailBrowser::ScaleSet(Percent)) return 0;
    return TMailBrowser::GetCurrentScale();
}

bool TWebBrowser::Focused() const {
    // The viewport is a widget of its own and can hold the focus instead of the view.
    return hasFocus() || viewport()->hasFocus();
}

QString TWebBrowser::ImgAtPoint(int X, int Y) const {
    if (!FHasDocument) return QString();
    QTextCursor C = cursorForPosition(QPoint(X, Y));
    // The picture may lie just after the position the point falls on.
    for (int Step = 0; Step < 2; ++Step) {
        // charFormat describes the character before the cursor; the second round steps over the
        // next character to test that one.
        const QTextCharFormat F = C.charFormat();
        if (F.isImageFormat()) return F.toImageFormat().name();
        if (!C.movePosition(QTextCursor::NextCharacter)) break;
    }
    return QString();
}

void TWebBrowser::SaveBodyForRecreation() {
    if (!FHasDocument) return;
    FLastHTML = MailBodyInnerHTML(RestoreSignatureMarks(WriteRelativeImageWidths(
        document(), WriteQuotations(document(), [](const QTextDocument* D) { return D->toHtml(); }))));
    FHasDocument = false;
    // Disconnected before the clearing below, so that emptying the document is not reported as a
    // change by the user.
    disconnect(FChangeConnection);
    FChangeConnection = {};
    FChangeSink.reset();
    clear();
}

bool TWebBrowser::event(QEvent* Event) {
    // A new parent re-creates the view: the body survives, the history does not.
    if (Event->type() == QEvent::ParentChange) SaveBodyForRecreation();
    return TMailBrowser::event(Event);
}

// Up to two callbacks see a key: OnKeyDown gets its virtual-key number, then OnKeyUp the character
// it types. Each may alter the number it is handed, where 0 swallows the key and another value
// replaces it.
void TWebBrowser::keyPressEvent(QKeyEvent* Event) {
    const int VirtualKey = VirtualKeyOfEvent(*Event);
    if (OnKeyDown && VirtualKey) {
        int Key = VirtualKey;
        try {
            OnKeyDown(Key, Event->modifiers());
        } catch (...) {
            LogCurrentException();
        }
        FCharCode = Key;
        if (Key == 0) {
            Event->accept();
            return;
        }
        // With B put in place of A, a new event with key 66 and the text "b" goes to the base
        // class, and OnKeyUp is not asked. A number without a Qt key falls through to the
        // character part.
        if (Key != VirtualKey && QtKeyOfVirtualKey(Key)) {
            const int QtKey = QtKeyOfVirtualKey(Key);
            const QString Text = (Key >= '0' && Key <= 'Z') ? QString(QChar(Key)).toLower() : QString();
            QKeyEvent Replaced(QEvent::KeyPress, QtKey, Event->modifiers(), Text);
            TMailBrowser::keyPressEvent(&Replaced);
            // Qt looks at the original event to decide whether the parent gets the key, so it
            // takes over the replacement's answer.
            Event->setAccepted(Replaced.isAccepted());
            return;
        }
    }
    const QString Typed = Event->text();
    // Keys without printable text, such as Return or the arrows, do not get this far.
    if (OnKeyUp && !Typed.isEmpty() && Typed[0].isPrint()) {
        int Char = Typed[0].unicode();
        try {
            OnKeyUp(Char, Event->modifiers());
        } catch (...) {
            LogCurrentException();
        }
        FCharCode = Char;
        if (Char == 0) {
            Event->accept();
            return;
        }
        if (Char != Typed[0].unicode()) {
            QKeyEvent Replaced(QEvent::KeyPress, Event->key(), Event->modifiers(), QString(QChar(Char)));
            TMailBrowser::keyPressEvent(&Replaced);
            Event->setAccepted(Replaced.isAccepted());
            return;
        }
    }
    TMailBrowser::keyPressEvent(Event);
}

void TWebBrowser::keyReleaseEvent(QKeyEvent* Event) {
    const int VirtualKey = VirtualKeyOfEvent(*Event);
    // A held key sends repeated releases; just the real one is reported. Here 0 swallows the
    // release, while another number does not replace the key.
    if (OnKeyPress && VirtualKey && !Event->isAutoRepeat()) {
        int Key = VirtualKey;
        try {
            OnKeyPress(Key, Event->modifiers());
        } catch (...) {
            LogCurrentException();
        }
        FCharCode = Key;
        if (Key == 0) {
            Event->accept();
            return;
        }
    }
    TMailBrowser::keyReleaseEvent(Event);
}

void TWebBrowser::mousePressEvent(QMouseEvent* Event) {
    // The host is called before the base class, so it still finds the caret and selection from
    // before the click.
    if (OnMouseDown && Event->position().x() >= 0 && Event->position().y() >= 0)
        CallGuarded([&] { OnMouseDown(Event->button(), Event->modifiers(), Event->position().toPoint()); });
    TMailBrowser::mousePressEvent(Event);
}

void TWebBrowser::mouseReleaseEvent(QMouseEvent* Event) {
    if (OnMouseUp && Event->position().x() >= 0 && Event->position().y() >= 0)
        CallGuarded([&] { OnMouseUp(Event->button(), Event->modifiers(), Event->position().toPoint()); });
    TMailBrowser::mouseReleaseEvent(Event);
}

void TWebBrowser::mouseMoveEvent(QMouseEvent* Event) {
    // While a button is held, moves arrive from outside the view as well. Those to the left or
    // above are kept from the host but still reach the base class.
    if (OnMouseMove && Event->position().x() >= 0 && Event->position().y() >= 0)
        CallGuarded([&] { OnMouseMove(Event->modifiers(), Event->position().toPoint()); });
    TMailBrowser::mouseMoveEvent(Event);
}

// A set drop target gets the very same event object, so its acceptance is what Qt sees.
void TWebBrowser::dragEnterEvent(QDragEnterEvent* Event) {
    if (FDropTarget) QCoreApplication::sendEvent(FDropTarget, Event);
    else TMailBrowser::dragEnterEvent(Event);
}

void TWebBrowser::dropEvent(QDropEvent* Event) {
    if (FDropTarget) QCoreApplication::sendEvent(FDropTarget, Event);
    else TMailBrowser::dropEvent(Event);
}

// --- stand-alone functions ---------------------------------------------------------

QString WebBrowserUserAgent() {
    return QStringLiteral("Mozilla/5.0 (X11; Linux x86_64; Trident/7.0; rv:11.0) like Gecko");
}

double GetIEVersion(const QString& UserAgent) {
    // Two forms are read: the number after "MSIE " and, failing that, the one after "rv:". The
    // agent above gives 11.
    qsizetype Start = UserAgent.indexOf(QLatin1String("MSIE "));
    if (Start >= 0) {
        Start += 5;
    } else {
        Start = UserAgent.indexOf(QLatin1String("rv:"));
        if (Start < 0) return 0;
        Start += 3;
    }
    // The number ends at the next semicolon, or at a closing bracket if none follows; without
    // either the version is 0.
    qsizetype End = UserAgent.indexOf(QLatin1Char(';'), Start);
    if (End < 0) End = UserAgent.indexOf(QLatin1Char(')'), Start);
    if (End < 0) return 0;
    bool Ok = false;
    const double V = UserAgent.mid(Start, End - Start).trimmed().toDouble(&Ok);
    return Ok ? V : 0;
}

QString ColorToHTMLColor(const QColor& Color) {
    // Transparency is dropped: 255, 128, 0 gives #FF8000.
    return QString::asprintf("#%02X%02X%02X", Color.red(), Color.green(), Color.blue());
}

QColor HTMLColorToColor(const QString& Text) {
    if (Text.isEmpty() || !Text.startsWith(QLatin1Char('#'))) return QColor();
    bool Ok = false;
    const uint V = Text.mid(1).toUInt(&Ok, 16);
    // An invalid QColor stands for text that is no colour, a lone "#" included.
    if (!Ok || Text.size() == 1) return QColor();
    // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so FF8000 gives 255, 128, 0.
    return QColor(int((V >> 16) & 0xFF), int((V >> 8) & 0xFF), int(V & 0xFF));
}

QString DecodeSavedHTML(const QByteArray& Bytes) {
    // The mark takes two bytes, which is one character less in the count: 10 bytes give 10 / 2 - 1
    // = 4 characters.
    if (Bytes.size() >= 2 && uchar(Bytes[0]) == 0xFF && uchar(Bytes[1]) == 0xFE)
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(Bytes.constData() + 2), Bytes.size() / 2 - 1);
    if (Bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(Bytes.mid(3));
    // Bytes without a mark are taken to be in the ANSI code page.
    return FromAnsi(Bytes);
}
