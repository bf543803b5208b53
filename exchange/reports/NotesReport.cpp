// The notes printout: each note's title (and in quick print its tags),
// then its pages as formatted text.
#include "exchange/reports/ReportsDM.h"

#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/settings/SettingsItems.h"
#include "exchange/reports/PageSetup.h"
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportComponents.h"
#include "exchange/reports/ReportLayout.h"
#include "exchange/reports/ReportScripts.h"

void TReportsDM::NotesReport(TfrxReport& Report, TNoteView& View, bool PrintHeaders, bool LeafsOnPages,
                             bool ForOrganizer, bool QP) {
    // FNotes keeps the address of the view's list, not a copy, so that list has to stay alive for
    // as long as FNotes is used.
    FNotes = &View.Notes();
    Report.SetScript(std::make_unique<TToDosScript>());
    RegisterFunctions(Report, {QStringLiteral("CheckForCheckboxes")});
    // The record count is taken once here, so a change to the list after this point does not alter
    // how many notes the data set runs over.
    Notes.RangeEndCount = int(FNotes->Count());
    Report.ClearDataSets();
    Report.AddDataSet(&Notes);
    Report.AddDataSet(&NoteTabs);
    Report.AddDataSet(&Captions);

    TfrxReportPage* page = Report.AddPage();
    page->Name = Report.UniqueName(QStringLiteral("Page"));
    ApplyPageSetup(*page, rsStandart);
    page->Font.setFamily(ReportFontName);
    // Quick print forces the titles on and the sheet breaks off, whatever PrintHeaders and
    // LeafsOnPages say.
    const bool titles = PrintHeaders || QP;
    const bool newSheets = LeafsOnPages && !QP;

    TfrxBand* notes = page->AddBand(TfrxBandKind::MasterData);
    notes->Name = Report.UniqueName(QStringLiteral("MasterData"));
    notes->DataSet = QStringLiteral("Notes");
    // Room for title and tags in quick print, for the title alone otherwise. Without titles the
    // band is 0 high but still exists, because the detail and footer bands take it as their
    // master.
    notes->Height = titles ? (QP ? 40 : 20) : 0;
    notes->Stretched = true;
    // Adds one stretching text line to a band. The font is copied from the page, so the page's
    // font family has to be set before the first call; only size and weight differ per memo.
    auto memo = [&](TfrxBand& Band, double Top, double Height, double Points, bool Bold) {
        auto* m = Band.Add<TfrxMemoView>();
        m->Name = Report.UniqueName(QStringLiteral("Memo"));
        m->Top = Top;
        m->Height = Height;
        m->TagStr = QStringLiteral("W=100%");
        m->Font = page->Font;
        m->Font.setPointSizeF(Points);
        m->Font.setBold(Bold);
        m->StretchMode = TfrxStretchMode::ActualHeight;
        m->Frame.Color = QColor();
        m->OnAfterData = QStringLiteral("OnAfterData");
        return m;
    };
    if (titles) {
        TfrxMemoView* name = memo(*notes, 0, 20, 12, true);
        name->DataSet = QStringLiteral("Notes");
        name->DataField = QStringLiteral("Name");
        if (QP) {
            TfrxMemoView* tags = memo(*notes, 20, 18, 10, false);
            tags->DataSet = QStringLiteral("Notes");
            tags->DataField = QStringLiteral("Tags");
        }
    }
    TfrxBand* tabs = page->AddBand(TfrxBandKind::DetailData);
    tabs->Name = Report.UniqueName(QStringLiteral("DetailData"));
    tabs->Master = notes;
    tabs->DataSet = QStringLiteral("NoteTabs");
    // Each value lies clear below the master band: 40 + 18 in quick print, 20 + 20 with titles, 0
    // + 20 without.
    tabs->Top = titles ? (QP ? 58 : 40) : 20;
    tabs->Height = 60;
    tabs->Stretched = true;
    tabs->AllowSplit = true;
    tabs->StartNewPage = newSheets;
    // The page heading takes the first 20 units of the band, which is why the text below starts at
    // 20 with titles and at 0 without.
    if (titles) memo(*tabs, 0, 20, 9, true)->Text = QStringLiteral("[NoteTabs.\"Name\"]:");
    auto* text = tabs->Add<TfrxRichView>();
    text->Name = Report.UniqueName(QStringLiteral("Rich"));
    text->DataSet = QStringLiteral("NoteTabs");
    text->DataField = QStringLiteral("FormatedText");
    text->Top = titles ? 20 : 0;
    text->Height = 20;
    text->GapY = 8;
    text->TagStr = QStringLiteral("W=100%");
    text->StretchMode = TfrxStretchMode::ActualHeight;
    text->Frame.Color = QColor();
    text->OnAfterData = QStringLiteral("OnAfterData");
    text->OnBeforePrint = QStringLiteral("NoteTextOnBeforePrint");
    TfrxBand* footer = page->AddBand(TfrxBandKind::Footer);
    footer->Name = Report.UniqueName(QStringLiteral("Footer"));
    footer->Master = notes;
    footer->Height = 20;
    // Quick print drops the date and forces the page numbers; otherwise both follow the notes
    // settings.
    AddPageStamps(Report, ForOrganizer, !QP && Settings::Notes::PrintDate.Get(),
                  QP || Settings::Notes::PrintPageNum.Get());
}
