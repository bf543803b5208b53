#include "sync/android/AndroidSheetConvert.h"

#include "core/platform/richtext/RVRtf.h"
#include "core/settings/SettingsItems.h"
#include "sync/android/AndroidNotes.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/framework/HyperlinkConverter.h"

#include <QDebug>
#include <QImage>

#include <algorithm>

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

QByteArray AnSSheetSpacesToTabs(const QByteArray& Html) {
    if (!Html.contains(SheetTabRun)) return Html;
    QByteArray out;
    out.reserve(Html.size());
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = Html.indexOf(SheetTabRun, from);
        if (at < 0) break;
        out.append(Html.constData() + from, at - from);
        out.append('\t');
        from = at + SheetTabRunLength;
    }
    out.append(Html.constData() + from, Html.size() - from);
    return out;
}

QByteArray AnSSheetTabsToSpaces(const QByteArray& Html) {
    if (!Html.contains('\t')) return Html;
    QByteArray out;
    out.reserve(Html.size() + 64);
    for (char c : Html) {
        if (c == '\t') out.append(SheetTabRun, SheetTabRunLength);
        else out.append(c);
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
    if (RVLoadRtf(Rtf, Content, hooks)) {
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
    // The HTML reader folds white space, so each tab stands in a span that keeps it.
    QByteArray html = AnSSheetSpacesToTabs(Sheet.CodedText());
    html.replace('\t', QByteArrayLiteral("<span style=\"white-space:pre\">\t</span>"));
    RVLoadHtml(QString::fromUtf8(html), Content, hooks, images.Hook(), options);
    QByteArray rtf = RVSaveRtf(Content, hooks);
    Content = TRVContent();
    return rtf;
}

TAnSRichView::TAnSRichView() : FDefaultFont(AnSNotesDefaultFont()) {}
TAnSRichView::TAnSRichView(const TFontInfo& DefaultFont) : FDefaultFont(DefaultFont) {}

void TAnSRichView::TabToSheet(const QByteArray& Rtf, TAnSNoteSheet& Sheet) { AnSTabRtfToSheetHtml(FContent, Rtf, Sheet); }

QByteArray TAnSRichView::SheetToTab(const TAnSNoteSheet& Sheet) { return AnSSheetHtmlToTabRtf(FContent, Sheet, FDefaultFont); }
