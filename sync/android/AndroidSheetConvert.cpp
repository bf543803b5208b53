#include "sync/android/AndroidSheetConvert.h"

#include "sync/android/AndroidNotes.h"

QByteArray AnSSheetSpacesToTabs(const QByteArray& Html) { return Html; }

bool TSheetImageImport::ImageRequired(const QString&, QByteArray&) const { return false; }
TRVLoadPicture TSheetImageImport::Hook() const {
    return [this](const QString& Src, QByteArray& Data) { return ImageRequired(Src, Data); };
}

QString TSheetImageExport::OnSaveImage2(const QByteArray&, const TRVItemData&) { return {}; }
TRVSavePicture TSheetImageExport::Hook() {
    return [this](const QByteArray& Data, const TRVItemData& Item) { return OnSaveImage2(Data, Item); };
}

TFontInfo AnSNotesDefaultFont() { return {}; }

TAnSRichView::TAnSRichView() : FDefaultFont(AnSNotesDefaultFont()) {}
TAnSRichView::TAnSRichView(const TFontInfo& DefaultFont) : FDefaultFont(DefaultFont) {}
void TAnSRichView::TabToSheet(const QByteArray& Rtf, TAnSNoteSheet& Sheet) { AnSTabRtfToSheetHtml(FContent, Rtf, Sheet); }
QByteArray TAnSRichView::SheetToTab(const TAnSNoteSheet& Sheet) { return AnSSheetHtmlToTabRtf(FContent, Sheet, FDefaultFont); }

QByteArray AnSTabRtfToSheetHtml(TRVContent&, const QByteArray&, TAnSNoteSheet&) { return {}; }
QByteArray AnSSheetHtmlToTabRtf(TRVContent&, const TAnSNoteSheet&, const TFontInfo&) { return {}; }
