/*
 * Converts note bodies in both directions by loading them into a temporary TRichViewEdit and
 * saving them in the other format. The functions starting with AI put the arguments into a shared
 * call object and pass the work to AIRunInMainThread; the plain versions do the conversion and
 * check the thread themselves. On the way out, hooks put placeholders where pictures were. On the
 * way in, data: images are stripped or refused, link targets are filtered as they are read, and
 * the text of refused links loses its link style before plain text and RTF are saved.
 */
#include "ai/server/tools/AINoteBody.h"

#include "ai/server/AIMainThreadJob.h"
#include "ai/server/AIToolContext.h"
#include "ai/server/AIToolErrors.h"
#include "ai/server/AIToolParams.h"
#include "core/platform/richtext/RVDocument.h"
#include "core/platform/richtext/RVHtml.h"
#include "core/platform/richtext/RVNative.h"
#include "core/utils/ShellServices.h"
#include "modules/editor/NoteTextRules.h"
#include "modules/editor/RVNoteEditorHooks.h"
#include "modules/editor/RichEditFrame.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QCoreApplication>
#include <QImage>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>

#include <memory>

// --- hooks ---

QString TAINoteBodyHooks::SaveImage(const QByteArray&, const TRVItemData&) { return QString(); }

bool TAINoteBodyHooks::ImportPicture(QByteArray& Data) {
    // The two check-box pictures stay, so the boxes of a page written as RTF
    // are boxes again once loaded.
    QImage Img;
    // The byte limit is tested first, so larger pictures are not decoded here; only a 12 by 12
    // image gets as far as the digest.
    if (Data.size() < 4096 && Img.loadFromData(Data) && Img.size() == QSize(12, 12)) {
        // Brought to one pixel format first, so the digest does not depend on the colour depth the
        // picture was stored with.
        const qint64 Digest = CheckBoxDigest(Img.convertToFormat(QImage::Format_ARGB32));
        if (Digest == UncheckedBoxDigest() || Digest == CheckedBoxDigest()) return true;
    }
    Data = TRichEditFrame::PicturePlaceholderPng();
    return true;
}

void TAINoteBodyHooks::SaveItemToFile(TRVItemData& Item, TRVSaveFormat Format, QString& Out, bool& DoDefault) {
    // A check box is known by its tag, not its kind, so a box held as a picture still goes to the
    // note editors' hook.
    const bool Box = Item.Tag == CheckBoxChecked || Item.Tag == CheckBoxUnchecked;
    if (!Box && Format == rvsfMarkdown && (Item.Kind == rvikPicture || Item.Kind == rvikHotspot)) {
        Out = QStringLiteral("![Image](<>)");
        DoDefault = false;
        return;
    }
    TRVNoteEditorHooks::SaveItemToFile(Item, Format, Out, DoDefault);
}

// --- links ---

namespace {

// Refused anywhere in a target: control characters, quote and backslash, and invisible characters
// such as zero-width spaces, direction marks and the byte order mark. An ordinary space (0x20)
// passes.
bool NoteLinkRefusedChar(char16_t C) {
    return C <= 0x1F || C == u'"' || C == u'\\' || (C >= 0x7F && C <= 0x9F) || (C >= 0x200B && C <= 0x200F) ||
           (C >= 0x2028 && C <= 0x202E) || (C >= 0x2060 && C <= 0x2069) || C == 0xFEFF;
}

bool NoteLinkHasPrefix(const QString& Target, QLatin1String Prefix) {
    return Target.size() > Prefix.size() && Target.startsWith(Prefix, Qt::CaseInsensitive);
}

struct TNoteLinkModule {
    const char* Name;
    int MaxIds;
};

// MaxIds bounds the ids that may follow the module name: "notes/5/6/7" is accepted, "tasks/5/6" is
// refused.
constexpr TNoteLinkModule NoteLinkModules[] = {
    {"notes", 3}, {"contacts", 1}, {"tasks", 1}, {"todos", 1}, {"mails", 1}, {"passwords", 1},
};

// One parameter outside the list refuses the whole link instead of being dropped:
// "mailto:a?subject=x&attach=y" gives an empty result. Names are not percent-decoded, so an
// encoded name is not found in the list either. Empty names, as after a trailing "&", are ignored.
QString FilterMailto(const QString& Target) {
    const qsizetype Ask = Target.indexOf(u'?');
    if (Ask < 0) return Target;
    static const QStringList Allowed{QStringLiteral("subject"), QStringLiteral("body"), QStringLiteral("to"),
                                     QStringLiteral("cc"), QStringLiteral("bcc")};
    for (const QString& Param : Target.mid(Ask + 1).split(u'&')) {
        const QString Name = Param.section(u'=', 0, 0).toLower();
        if (!Name.isEmpty() && !Allowed.contains(Name)) return QString();
    }
    return Target;
}

QString FilterProgramLink(const QString& Target, const QString& DatabaseName) {
    const QStringList Parts = Target.mid(7).split(u'/');
    if (Parts.size() < 2 || DatabaseName.isEmpty()) return QString();
    const TNoteLinkModule* Module = nullptr;
    for (const TNoteLinkModule& M : NoteLinkModules)
        if (Parts.first().compare(QLatin1String(M.Name), Qt::CaseInsensitive) == 0) Module = &M;
    if (!Module || Parts.size() - 1 > Module->MaxIds) return QString();
    // Built from the table's module name and the parsed numbers, so nothing of the client's own
    // spelling is carried over.
    QString Out = QStringLiteral("vexa://") + DatabaseName + u'/' + QLatin1String(Module->Name);
    for (qsizetype I = 1; I < Parts.size(); ++I) {
        qint64 Id = 0;
        if (!AIParseRecordId(Parts.at(I), Id) || Id <= 0) return QString();
        Out += u'/' + QString::number(Id);
    }
    return Out;
}

} // namespace

QString FilterLinkTarget(const QString& Target, const QString& DatabaseName) {
    // Runs before the schemes are told apart, so the refused characters apply to web, mail and
    // program links alike. A target with any other scheme, or with none, falls through to the
    // empty result at the end.
    for (const QChar Ch : Target)
        if (NoteLinkRefusedChar(Ch.unicode())) return QString();
    if (NoteLinkHasPrefix(Target, QLatin1String("http://")) || NoteLinkHasPrefix(Target, QLatin1String("https://")))
        return Target;
    if (NoteLinkHasPrefix(Target, QLatin1String("mailto:"))) return FilterMailto(Target);
    if (NoteLinkHasPrefix(Target, QLatin1String("vexa://"))) return FilterProgramLink(Target, DatabaseName);
    return QString();
}

// The new handlers capture this and the destructor writes to the editor, so the filter must be
// destroyed before the editor is.
TAINoteLinkFilter::TAINoteLinkFilter(TRichViewEdit& Editor, const QString& DatabaseName)
    : FEditor(&Editor), FDatabaseName(DatabaseName), FSharedRead(Editor.Hooks.ReadHyperlink),
      FSharedWrite(Editor.Hooks.WriteHyperlink) {
    Editor.Hooks.ReadHyperlink = [this](QString& Target) {
        if (FSharedRead) FSharedRead(Target);
        // The check comes after the previous handler, so it judges the target as that handler left
        // it.
        Target = FilterLinkTarget(Target, FDatabaseName);
    };
    Editor.Hooks.WriteHyperlink = [this](int Id, const TRVItemData& Item, TRVSaveFormat Format, QString& Target,
                                         QString& Extras) {
        if (FSharedWrite) FSharedWrite(Id, Item, Format, Target, Extras);
        if (Item.Tag.isEmpty()) {
            Target.clear();
            Extras.clear();
        }
    };
}

TAINoteLinkFilter::~TAINoteLinkFilter() {
    FEditor->Hooks.ReadHyperlink = FSharedRead;
    FEditor->Hooks.WriteHyperlink = FSharedWrite;
}

// --- data: images ---

QString StripDataImages(const QString& Markdown) {
    // A cheap way out for bodies without the scheme. The pattern below matches only a lower-case
    // "data:"; other spellings and reference-style images pass through and are left for
    // TAIDataImageScan.
    if (!Markdown.toLower().contains(QLatin1String("data:"))) return Markdown;
    // Group 1 is the alt text. It may hold brackets only when they are escaped, so of nested
    // images the innermost matches first. The target may stand in angle brackets or bare, with an
    // optional title in quotes or parentheses after it.
    static const QRegularExpression Image(
        QStringLiteral("!\\[((?:[^\\[\\]\\\\\\r\\n]|\\\\[\\s\\S])*)\\]\\(\\s*"
                       "(?:<\\s*data:[^<>\\r\\n]*>|data:[^\\s()<>]*)"
                       "(?:\\s+(?:\"[^\"\\r\\n]*\"|'[^'\\r\\n]*'|\\([^)\\r\\n]*\\)))?"
                       "\\s*\\)"),
        QRegularExpression::MultilineOption);
    QString Text = Markdown;
    // Removing an inner image can complete an outer one: "![![a](data:x)](data:y)" becomes
    // "![a](data:y)" and then "a". The loop ends when a round changes nothing; the ninth round
    // that changes something throws, which bounds the work on deeply nested input.
    for (int Changed = 0;;) {
        QString Next = Text;
        Next.replace(Image, QStringLiteral("\\1"));
        if (Next == Text) return Text;
        Text = std::move(Next);
        if (++Changed == 9) throw AIParamError(QStringLiteral("body"), QStringLiteral("nests data: images too deeply."));
    }
}

// A hit ends both loops and stays set, because nothing here resets FFound; each body needs its own
// scan object.
void TAIDataImageScan::Scan(const QByteArray& Markdown) {
    // Read as the editor's Markdown reader reads it, so references resolve
    // the same way; nothing is loaded, only the image names are looked at.
    QTextDocument Doc;
    Doc.setUndoRedoEnabled(false);
    Doc.setMarkdown(QString::fromUtf8(Markdown), QTextDocument::MarkdownDialectGitHub);
    for (QTextBlock B = Doc.begin(); B.isValid() && !FFound; B = B.next())
        for (QTextBlock::iterator I = B.begin(); !I.atEnd() && !FFound; ++I) {
            const QTextCharFormat F = I.fragment().charFormat();
            if (F.isImageFormat() && F.toImageFormat().name().trimmed().toLower().startsWith(QLatin1String("data:")))
                FFound = true;
        }
}

// --- the conversions ---

void CheckNoteBodyThread() {
    QCoreApplication* App = QCoreApplication::instance();
    if (!App || QThread::currentThread() != App->thread())
        throw EAINoteBody(QStringLiteral("The note body conversion runs in the main thread only."));
    if (!MainForm() || QCoreApplication::closingDown()) throw EAIToolStopped(QStringLiteral("The main form is going away."));
}

namespace {

// The texts of links whose target was refused take the plain text style
// of their style.
void NoteBodyUnlinkRefused(TRichViewEdit& Editor) {
    QTextDocument* Doc = Editor.document();
    QTextCursor W(Doc);
    W.beginEditBlock();
    for (QTextBlock B = Doc->begin(); B.isValid(); B = B.next()) {
        // The runs are collected first and formatted afterwards, because setCharFormat can split
        // or merge the fragments the iterator is walking.
        std::vector<std::pair<int, int>> Runs;
        std::vector<int> Styles;
        for (QTextBlock::iterator I = B.begin(); !I.atEnd(); ++I) {
            const QTextFragment F = I.fragment();
            const QTextCharFormat CF = F.charFormat();
            // Pictures and other objects are skipped, and so is text with a tag, which still has
            // its link. What remains is changed only if its style is a link style.
            if (CF.objectType() != QTextFormat::NoObject || !CF.stringProperty(rvpTag).isEmpty()) continue;
            const int No = Editor.Style().ValidTextNo(CF.intProperty(rvpStyleNo));
            if (!Editor.Style().TextStyles[size_t(No)].Jump) continue;
            Runs.emplace_back(F.position(), F.length());
            Styles.push_back(No);
        }
        for (size_t R = 0; R < Runs.size(); ++R) {
            W.setPosition(Runs[R].first);
            W.setPosition(Runs[R].first + Runs[R].second, QTextCursor::KeepAnchor);
            W.setCharFormat(Editor.RVData().TextFormat(GetJumpStyleNo(&Editor, false, Styles[R])));
        }
    }
    W.endEditBlock();
}

// Must run after NoteBodyUnlinkRefused, so that link styles no text uses any more can go as well.
void NoteBodyDropUnusedStyles(TRichViewEdit& Editor) {
    TRVContent C = Editor.RVData().ToContent();
    RVDeleteUnusedStyles(C, true, true, true);
    Editor.RVData().FromContent(std::move(C));
}

} // namespace

QString NoteBodyToMarkdown(const QByteArray& Body, const QString& PlainText) {
    CheckNoteBodyThread();
    auto Editor = std::make_unique<TRichViewEdit>();
    TRichEditFrame::PrepareExportEditor(Editor.get());
    Editor->Hooks.ImportPicture = &TAINoteBodyHooks::ImportPicture;
    Editor->Hooks.SaveItem = &TAINoteBodyHooks::SaveItemToFile;
    bool Loaded = false;
    // A body of one byte or none counts as unformatted and leaves Loaded false, which leads to the
    // plain text below.
    if (Body.size() > 1) {
        if (Body.startsWith("{\\rtf1")) {
            Loaded = Editor->LoadRTF(Body);
        } else {
            TRVContent C;
            if (RVLoadNative(Body, C)) {
                Editor->InsertContent(std::move(C));
                Loaded = true;
            } else {
                // Not our native format: whatever else the engine reads.
                Loaded = Editor->LoadRTF(Body);
            }
        }
    }
    // A page without formatting, or one no reader takes: its plain text.
    if (!Loaded && !PlainText.isEmpty()) Editor->LoadText(PlainText);
    // Pictures of check boxes (as RTF keeps them) become check boxes.
    if (Loaded) RefreshCheckBoxes(Editor.get(), true, true, nullptr, false);

    TRVContent C = Editor->RVData().ToContent();
    C.Body.emplace_back();
    C.Body.emplace_back();
    RVDeleteUnusedStyles(C, true, true, true);
    Editor->SetColor(Qt::white);
    QString Markdown = RVSaveMarkdown(C, Editor->Hooks, &TAINoteBodyHooks::SaveImage);
    // A leading byte order mark would otherwise become the first character of the body.
    if (Markdown.startsWith(QChar(0xFEFF))) Markdown.remove(0, 1);
    return Markdown;
}

void NoteBodyFromMarkdown(const QString& Markdown, const QString& DatabaseName, QByteArray& Rtf, QString& PlainText) {
    Rtf.clear();
    PlainText.clear();
    // White space alone returns before the thread check, with both results already cleared.
    if (Markdown.trimmed().isEmpty()) return;
    CheckNoteBodyThread();
    const QByteArray Bytes = StripDataImages(Markdown).toUtf8();
    auto Editor = std::make_unique<TRichViewEdit>();
    TRichEditFrame::PrepareImportEditor(Editor.get());
    SetNotesDefaultFont(Editor->Style().TextStyles[0]);
    // The style table was changed directly, so the formats made from it are refreshed before
    // anything is loaded.
    Editor->RVData().RefreshFormats();
    Editor->Hooks.ImportPicture = &TAINoteBodyHooks::ImportPicture;
    // Declared after Editor, so it is destroyed first and can still put the old handlers back.
    TAINoteLinkFilter Filter(*Editor, DatabaseName);

    // Looks for what StripDataImages left behind, in the same bytes that are loaded below, and
    // before the editor reads them.
    TAIDataImageScan Scan;
    Scan.Scan(Bytes);
    if (Scan.Found())
        throw AIParamError(QStringLiteral("body"), QStringLiteral("has an image given as a data: URL; leave it out."));

    TRVContent C;
    // The content starts from the editor's styles, so the default font set above applies to the
    // loaded text.
    C.Style = Editor->Style();
    if (!RVLoadMarkdown(QString::fromUtf8(Bytes), C, Editor->Hooks))
        throw EAINoteBody(QStringLiteral("The Markdown could not be loaded."));
    Editor->RVData().FromContent(std::move(C));
    // Must follow FromContent, since it works on the editor's document, and must precede both
    // saves, or the RTF would keep link styling on text without a link.
    NoteBodyUnlinkRefused(*Editor);
    RefreshCheckBoxes(Editor.get(), true, false, nullptr, true);
    NoteBodyDropUnusedStyles(*Editor);

    PlainText = Editor->SaveText();
    Rtf = Editor->SaveRTF();
    // An empty body has returned long before, so an empty result here means that saving failed.
    if (Rtf.isEmpty()) throw EAINoteBody(QStringLiteral("The body could not be saved as RTF."));
}

namespace {

// Without a context the wait is never asked to stop.
std::function<bool()> NoteBodyStopping(const TAIToolContext* Context) {
    return [Context] { return Context && Context->Stopping(); };
}

// What a conversion takes and gives, shared with the queued work: a job
// that overran its time may still end after the caller gave up waiting.
struct TNoteBodyToMarkdownCall {
    QByteArray Body;
    QString PlainText;
    QString Markdown;
};

struct TNoteBodyFromMarkdownCall {
    QString Markdown;
    QString DatabaseName;
    QString PlainText;
    QByteArray Rtf;
};

} // namespace

QString AINoteBodyToMarkdown(const TAIToolContext* Context, const QByteArray& Body, const QString& PlainText) {
    auto Call = std::make_shared<TNoteBodyToMarkdownCall>();
    Call->Body = Body;
    Call->PlainText = PlainText;
    AIRunInMainThread([Call] { Call->Markdown = NoteBodyToMarkdown(Call->Body, Call->PlainText); },
                      NoteBodyStopping(Context), 30000, 10000);
    // Read only once AIRunInMainThread has returned; if it throws, no result is handed out.
    return Call->Markdown;
}

void AINoteBodyFromMarkdown(const TAIToolContext* Context, const QString& Markdown, const QString& DatabaseName,
                            QByteArray& Rtf, QString& PlainText) {
    Rtf.clear();
    PlainText.clear();
    if (Markdown.trimmed().isEmpty()) return;
    auto Call = std::make_shared<TNoteBodyFromMarkdownCall>();
    Call->Markdown = Markdown;
    Call->DatabaseName = DatabaseName;
    // The job captures only Call, never the caller's reference parameters. A job that ends late
    // therefore writes into the shared object and not into variables that are gone.
    AIRunInMainThread([Call] { NoteBodyFromMarkdown(Call->Markdown, Call->DatabaseName, Call->Rtf, Call->PlainText); },
                      NoteBodyStopping(Context), 30000, 10000);
    Rtf = Call->Rtf;
    PlainText = Call->PlainText;
}
