/*
 * Converts a page by loading one format into the caller's document and saving it in the other,
 * under the same PageHooks rules both ways. An upload runs PageLinksToNumbers on the RTF before
 * PageRTFToHTML; a download needs only CloudTextToPageRTF, which turns the numbers back into links
 * as its last step. The document is emptied before and after each conversion, so one page's
 * content does not reach the next.
 */
#include "sync/davsync/NoteTabConversion.h"

#include "core/items/NoteTab.h"
#include "core/platform/richtext/RVContent.h"
#include "core/platform/richtext/RVHtml.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/settings/SettingsItems.h"
#include "sync/davsync/ImageExportImport.h"
#include "sync/davsync/WebDAVEvents.h"

namespace {

TRVIOHooks PageHooks() {
    TRVIOHooks hooks;
    // Item links travel with blanks, not "%20".
    hooks.ReadHyperlink = [](QString& Target) {
        if (Target.startsWith(QLatin1String("vexa://"), Qt::CaseInsensitive))
            Target.replace(QLatin1String("%20"), QLatin1String(" "));
    };
    // Pictures above the limit, or bytes that hold no picture, are dropped.
    hooks.ImportPicture = [](QByteArray& Data) {
        return Data.size() <= CloudPictureLimit && !TImageExportImport::PictureExtension(Data).isEmpty();
    };
    // Pictures come only from data URLs; files and addresses are never read.
    hooks.ImportPictureFrom = [](const QString& Location, int, int, QByteArray& Data) {
        return TImageExportImport::ImageRequired(Location, Data);
    };
    return hooks;
}

} // namespace

bool PageLinksToNumbers(QByteArray& RTF, const std::function<qint64(const QString& Link)>& AddLink) {
    return EncodeRTFLinkText(RTF, [&](const QString& Link) -> qint64 {
        // Other links get 0 without a call to AddLink, so they take no number.
        if (Link.isEmpty() || !Link.startsWith(QLatin1String("vexa://"), Qt::CaseInsensitive)) return 0;
        return AddLink(Link);
    });
}

QByteArray PageRTFToHTML(const QByteArray& RTF, TRVContent& Document) {
    const TRVIOHooks hooks = PageHooks();
    Document = TRVContent();
    RVLoadRtf(RTF, Document, hooks);
    const QByteArray html = RVSaveHtml(Document, hooks, &TImageExportImport::OnSaveImage2);
    Document = TRVContent();
    return html;
}

QByteArray CloudTextToPageRTF(const QByteArray& Data, TRVContent& Document,
                              const std::function<QString(qint64 LinkNumber)>& GetLink) {
    if (Data.isEmpty()) return Data;
    QByteArray rtf = Data;
    // A file that is already RTF skips the HTML reader and goes straight to the link step.
    if (!Data.startsWith("{\\rtf1")) {
        QByteArray html = Data;
        // Pairs go first: in the other order "a\r\nb" would become "a\rb" and keep a stray return.
        html.replace("\r\n", "");
        html.replace("\n", "");
        // A tab that the reader's blank folding keeps.
        html.replace(" &nbsp; &nbsp; &nbsp; &nbsp;", "<span style=\"white-space:pre\">\t</span>");
        TFontInfo font;
        const QString name = Settings::NotesDefFont::Name.Get();
        if (!name.isEmpty()) font.FontName = name;
        // Points become half points, so 11 is stored as 22; zero or less keeps TFontInfo's own
        // size.
        if (const int size = Settings::NotesDefFont::Size.Get(); size > 0) font.SizeHalfPoints = size * 2;
        TRVHtmlReadOptions options;
        // The options only point at the font, so it must outlive the RVLoadHtml call.
        options.DefaultFont = &font;
        const TRVIOHooks hooks = PageHooks();
        Document = TRVContent();
        RVLoadHtml(QString::fromUtf8(html), Document, hooks, &TImageExportImport::ImageRequired, options);
        rtf = RVSaveRtf(Document, hooks);
        Document = TRVContent();
    }
    ResolveRTFLinkText(rtf, [&](qint64 Number) -> QString { return GetLink(Number); });
    return rtf;
}
