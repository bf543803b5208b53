#include "sync/android/AndroidSheetConvert.h"

#include "core/platform/richtext/RVNative.h"
#include "core/platform/richtext/RVRtf.h"
#include "core/settings/SettingsItems.h"
#include "sync/android/AndroidNotes.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/forms/HyperlinkConverter.h"

#include <QDebug>
#include <QImage>

#include <algorithm>
#include <cstring>

namespace {

// What the app writes for a tab, and what it stands for here.
constexpr char SheetTabRun[] = " &nbsp; &nbsp; &nbsp; &nbsp;";
constexpr qsizetype SheetTabRunLength = sizeof(SheetTabRun) - 1;

const QLatin1StringView SheetIdPrefix("id:");

bool SheetIsJpeg(const QByteArray& Data) {
    return Data.size() >= 3 && quint8(Data[0]) == 0xFF && quint8(Data[1]) == 0xD8 && quint8(Data[2]) == 0xFF;
}

TRVIOHooks SheetHooks() {
    TRVIOHooks hooks;
    THyperlinkConverter::Attach(hooks);
    return hooks;
}

} // namespace

namespace {

// Every run of the app's tab, left to right without overlap, as Replacement.
QByteArray SheetReplaceRuns(const QByteArray& Html, const QByteArray& Replacement) {
    if (!Html.contains(SheetTabRun)) return Html;
    QByteArray out;
    out.reserve(Html.size());
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = Html.indexOf(SheetTabRun, from);
        if (at < 0) break;
        out.append(Html.constData() + from, at - from);
        out.append(Replacement);
        from = at + SheetTabRunLength;
    }
    out.append(Html.constData() + from, Html.size() - from);
    return out;
}

// A character of the private use area, standing for a tab while the HTML is read.
constexpr char SheetTabMarkUtf8[] = "\xEE\x80\x89"; // U+E009
constexpr char16_t SheetTabMark = 0xE009;

void SheetMarksToTabs(TRVBody& Body) {
    for (TRVBlockData& b : Body) {
        if (b.IsTable) {
            if (b.Table)
                for (TRVCellData& cell : b.Table->Cells) SheetMarksToTabs(cell.Body);
            continue;
        }
        for (TRVItemData& it : b.Para.Items)
            if (it.Kind == rvikText && it.Text.contains(QChar(SheetTabMark))) it.Text.replace(QChar(SheetTabMark), u'\t');
    }
}

} // namespace

QByteArray AnSSheetSpacesToTabs(const QByteArray& Html) { return SheetReplaceRuns(Html, QByteArrayLiteral("\t")); }

QByteArray AnSSheetTabsToSpaces(const QByteArray& Html) {
    const qsizetype tabs = Html.count('\t');
    if (tabs == 0) return Html;
    // The text between tabs goes over in one piece, into room made once.
    QByteArray out;
    out.reserve(Html.size() + tabs * (SheetTabRunLength - 1));
    const char* const begin = Html.constData();
    const char* const end = begin + Html.size();
    for (const char* from = begin; from < end;) {
        const char* tab = static_cast<const char*>(std::memchr(from, '\t', size_t(end - from)));
        if (!tab) tab = end;
        out.append(from, tab - from);
        if (tab == end) break;
        out.append(SheetTabRun, SheetTabRunLength);
        from = tab + 1;
    }
    return out;
}

// -- Pictures -----------------------------------------------------------------

bool TSheetImageImport::ImageRequired(const QString& Src, QByteArray& Data) const {
    if (!FSheet) return false;
    const QString src = Src.trimmed();
    if (!src.startsWith(SheetIdPrefix, Qt::CaseInsensitive)) return false;
    bool ok = false;
    const qint64 id = QStringView(src).mid(SheetIdPrefix.size()).toLongLong(&ok);
    if (!ok || id == 0) return false;
    const TAnSNoteImage* image = FSheet->ImageWithID(id);
    if (!image) return false;
    // Only what decodes as a picture goes into the tab.
    if (RVDecodePicture(image->Data()).isNull()) {
        const QString line = QStringLiteral("Picture %1 of the sheet %2 is no picture: left out").arg(id).arg(FSheet->ID());
        TAndroidServerExt* server = FSheet->Note() ? FSheet->Note()->AnServer() : nullptr;
        if (server) server->LogOut(line);
        else qWarning().noquote() << line;
        return false;
    }
    Data = image->Data();
    return true;
}

TRVLoadPicture TSheetImageImport::Hook() const {
    return [this](const QString& Src, QByteArray& Data) { return ImageRequired(Src, Data); };
}

QString TSheetImageExport::OnSaveImage2(const QByteArray& Data, const TRVItemData&) {
    if (!FSheet) return {};
    TAnSNoteImage* image = FSheet->NewImage();
    const QString id = QString::number(image->ID());
    // The engine hands pictures over as PNG (bitmaps included) or JPEG.
    image->SetFilename(id + (SheetIsJpeg(Data) ? QStringLiteral(".jpg") : QStringLiteral(".png")));
    image->Data() = Data;
    return SheetIdPrefix + id;
}

TRVSavePicture TSheetImageExport::Hook() {
    return [this](const QByteArray& Data, const TRVItemData& Item) { return OnSaveImage2(Data, Item); };
}

// -- Conversions --------------------------------------------------------------

TFontInfo AnSNotesDefaultFont() {
    TFontInfo f;
    const QString name = Settings::NotesDefFont::Name.Get();
    if (!name.isEmpty()) f.FontName = name;
    f.SizeHalfPoints = std::clamp(Settings::NotesDefFont::Size.Get(), 1, 200) * 2;
    return f;
}

QByteArray AnSTabRtfToSheetHtml(TRVContent& Content, const QByteArray& Rtf, TAnSNoteSheet& Sheet) {
    // The sheet carries exactly the pictures its new HTML refers to.
    Sheet.ClearImages();
    Sheet.CodedText().clear();
    if (Rtf.isEmpty()) return {};
    const TRVIOHooks hooks = SheetHooks();
    Content = TRVContent();
    // A page is stored as RTF or in the editor's own format, as the editor
    // saved it; whatever else it holds is read as far as RTF goes.
    const bool loaded = Rtf.startsWith("{\\rtf") ? RVLoadRtf(Rtf, Content, hooks)
                                                 : (RVLoadNative(Rtf, Content) || RVLoadRtf(Rtf, Content, hooks));
    if (loaded) {
        TSheetImageExport images(&Sheet);
        Sheet.CodedText() = AnSSheetTabsToSpaces(RVSaveHtml(Content, hooks, images.Hook()));
    }
    Content = TRVContent();
    return Sheet.CodedText();
}

QByteArray AnSSheetHtmlToTabRtf(TRVContent& Content, const TAnSNoteSheet& Sheet, const TFontInfo& DefaultFont) {
    if (Sheet.CodedText().isEmpty()) return {};
    const TRVIOHooks hooks = SheetHooks();
    const TSheetImageImport images(&Sheet);
    TRVHtmlReadOptions options;
    options.DefaultFont = &DefaultFont;
    // Pictures come from the sheet alone, never from inside the HTML either.
    options.DataUris = false;
    Content = TRVContent();
    // The spacing rule. The HTML reader folds white space, so each tab it
    // makes travels through the reader as a character of no meaning there
    // and becomes a tab in the document; tabs of the markup stay white space.
    // HTML that holds that character already has its tabs kept by spans.
    const QByteArray& coded = Sheet.CodedText();
    const bool marked = !coded.contains(SheetTabMarkUtf8);
    // The replaced bytes go as soon as they are decoded: only the text is
    // held while the reader builds its document.
    const QString html = QString::fromUtf8(SheetReplaceRuns(
        coded, marked ? QByteArray(SheetTabMarkUtf8) : QByteArrayLiteral("<span style=\"white-space:pre\">\t</span>")));
    RVLoadHtml(html, Content, hooks, images.Hook(), options);
    if (marked) SheetMarksToTabs(Content.Body);
    QByteArray rtf = RVSaveRtf(Content, hooks);
    Content = TRVContent();
    return rtf;
}

TAnSRichView::TAnSRichView() : FDefaultFont(AnSNotesDefaultFont()) {}
TAnSRichView::TAnSRichView(const TFontInfo& DefaultFont) : FDefaultFont(DefaultFont) {}

void TAnSRichView::TabToSheet(const QByteArray& Rtf, TAnSNoteSheet& Sheet) { AnSTabRtfToSheetHtml(FContent, Rtf, Sheet); }

QByteArray TAnSRichView::SheetToTab(const TAnSNoteSheet& Sheet) { return AnSSheetHtmlToTabRtf(FContent, Sheet, FDefaultFont); }
