// The contacts printouts: groups and contacts as tables of the views'
// visible fields, or as framed cards in two columns.
#include "exchange/reports/ReportsDM.h"

#include "core/items/Contact.h"
#include "core/items/ModuleViews.h"
#include "core/items/View.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/TextHelpers.h"
#include "exchange/reports/PageSetup.h"
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportComponents.h"
#include "exchange/reports/ReportLayout.h"
#include "exchange/reports/ReportScripts.h"


namespace {

// AddStyledPage adds the header for these two styles, and both report builders ask again before
// they add the matching footer.
bool OrganizerStyle(TReportStyle Style) {
    return Style == rsOrganizerA5 || Style == rsOrganizerClassic;
}

// The page setup is applied here, so callers may read the paper width and margins from the page
// that comes back; CardColumnWidth depends on that.
TfrxReportPage* AddStyledPage(TfrxReport& Report, TReportStyle Style) {
    TfrxReportPage* page = Report.AddPage();
    page->Name = Report.UniqueName(QStringLiteral("Page"));
    ApplyPageSetup(*page, Style);
    page->Font.setFamily(ReportFontName);
    if (OrganizerStyle(Style)) AddOrganizerHeader(*page);
    return page;
}

// The card width of a page of two card columns, in report units.
double CardColumnWidth(const TfrxReportPage& Page) {
    // Two columns plus the band's ColumnGap of 10 fill the printable width exactly. With a paper
    // width of 210 and margins of 10 each column is 95 mm in report units, less 5, and the two
    // fives make up the gap.
    return (Page.PaperWidth - Page.LeftMargin - Page.RightMargin) / 2 * ReportUnitsPerMM - 5;
}

// The card script: each card's visible field lines stack from the top of
// the card; empty fields take no line and their captions are blank.
class TContScript : public TTasksScript {
public:
    // The handlers pass state to each other through the members below. A value handler leaves
    // FieldVisible and CaptionTop for the caption handler that follows it, so a value has to be
    // handled before its own caption, and the band handler has to come after all objects of the
    // card.
    TContScript() {
        Register(QStringLiteral("FieldOnAfterData"), [this](TfrxComponent& Sender) {
            auto& memo = static_cast<TfrxMemoView&>(Sender);
            // Text of nothing but white space counts as empty. FieldTop then stays put, so the
            // next field moves up into the free line.
            FieldVisible = !memo.Text.trimmed().isEmpty();
            memo.Visible = FieldVisible;
            if (!FieldVisible) return;
            memo.Top = FieldTop;
            CaptionTop = FieldTop;
            // The step is the taller of the designed height and the measured text. With FieldTop
            // at 28, a height of 20 and content of 34, the next field starts at 62.
            FieldTop += std::max(memo.Height, ReportContentHeight(memo));
        });
        Register(QStringLiteral("RVFieldOnAfterData"), [this](TfrxComponent& Sender) {
            auto& rich = static_cast<TfrxRichView&>(Sender);
            QString text;
            // One measuring call yields both the height and the plain text, since the emptiness
            // test can't be made on the RTF source, which has codes even without visible words.
            const double height = std::max(rich.Height, ReportContentHeight(rich, &text));
            FieldVisible = !text.trimmed().isEmpty();
            rich.Visible = FieldVisible;
            if (!FieldVisible) return;
            rich.Top = FieldTop;
            // FieldTop moves on in the next step, so the line's own top is kept apart for the
            // caption that is still to come.
            CaptionTop = FieldTop;
            FieldTop += height;
        });
        Register(QStringLiteral("FieldCaptionOnAfterData"), [this](TfrxComponent& Sender) {
            auto& memo = static_cast<TfrxMemoView&>(Sender);
            // The caption follows the value handled just before it: it goes to the same top, or
            // loses its text if that value was empty.
            if (FieldVisible) memo.Top = CaptionTop;
            else memo.Text.clear();
        });
        Register(QStringLiteral("PictureOnAfterData"), [this](TfrxComponent& Sender) {
            // The 3 units keep the text frame clear of the picture. At top 32 and height 80 this
            // gives 115.
            PicBottom = Sender.Top + Sender.Height + 3;
        });
        Register(QStringLiteral("MasterDataOnAfterCalcHeight"), [this](TfrxComponent& Sender) {
            auto& band = static_cast<TfrxBand&>(Sender);
            // A card with few fields must still enclose its picture. With one line of 20 the
            // fields end at 48, and a picture bottom of 115 raises that to 115, so the frame
            // becomes 119 high and the band 135.
            if (FieldTop < PicBottom) FieldTop = PicBottom;
            for (const auto& view : band.Objects)
                if (view->Name.startsWith(QLatin1String("GrMemo")) || view->Name.startsWith(QLatin1String("ContMemo"))) {
                    if (view->Name.contains(QLatin1String("Sub"))) continue;
                    // The frame is found by its name, so the names passed in ContactsCardReport
                    // have to keep these prefixes. It ends 4 units below the last line, and the
                    // band another 16 below that, which separates the cards of a column.
                    view->Height = FieldTop + 4;
                }
            band.Height = FieldTop + 20;
            // The next card must start afresh. Without this its fields would continue below the
            // height of this one, and a card without a picture would be stretched to the last
            // picture's bottom. The 28 equals the starting top given in AddCardFields.
            FieldTop = CaptionTop = 28;
            PicBottom = 0;
        });
    }
    // FieldTop is where the next visible value goes, CaptionTop where the last one went, and
    // PicBottom is 0 as long as the card has shown no picture.
    double FieldTop = 28, CaptionTop = 28, PicBottom = 0;
    bool FieldVisible = false;
};

} // namespace

// Answers the Groups data set for its current row. Name is either FormattedNotes or a field id in
// decimal digits; in every other case, as with a row outside the list, Value is left as it came.
void TReportsDM::GroupsGetValue(const QString& Name, QVariant& Value) {
    if (!FGrView) return;
    TVexaItemList* list = FGrView->GetDataList();
    const int row = Groups.RecNo();
    if (!list || row < 0 || row >= list->Count()) return;
    auto* group = dynamic_cast<TContact*>(list->Get(row));
    if (!group) return;
    if (Name == QLatin1String("FormattedNotes")) {
        // The rich text views need RTF, so the notes are converted here, while a request for plain
        // 99 further down gets the reduced markup.
        Value = HtmlToReportRTF(ReduceMarkup(group->GetFieldByIDHTML(99)), ReportFontName, 9);
        return;
    }
    bool ok = false;
    const int field = Name.toInt(&ok);
    // A name that isn't a number makes toInt fail, and an id of 0 is refused too.
    if (!ok || field == 0) return;
    Value = field == 99 ? ReduceMarkup(group->GetFieldByIDHTML(99)) : ShortenText(group->GetFieldByID(field), 1000);
}

// Adds one table of equally wide columns, one per visible field, and returns the top for whatever
// follows it. It reads visibility at the time of the call, so empty fields have to be hidden
// before.
double TReportsDM::AddFieldTable(TfrxReport& Report, TfrxReportPage& Page, const QString& DataSet, TView& View,
                                 double Top) {
    std::vector<int> fields;
    for (qsizetype i = 0; i < View.Fields().Count(); ++i) {
        TField* f = View.Fields()[i];
        // Fields 91 and 92 get no column even when they are visible; the cards leave them out as
        // well.
        if (f->Visible() && f->idField() != 91 && f->idField() != 92) fields.push_back(f->idField());
    }
    // Without a visible field there is no column to divide the width by.
    const int n = int(fields.size());
    // Returning Top unchanged lets the next table take this place.
    if (n == 0) return Top;
    TfrxBand* header = Page.AddBand(TfrxBandKind::Header);
    header->Name = Report.UniqueName(QStringLiteral("Header"));
    header->Top = Top;
    header->Height = 20;
    header->Font.setBold(true);
    header->Stretched = true;
    header->ReprintOnNewPage = true;
    TfrxBand* data = Page.AddBand(TfrxBandKind::MasterData);
    data->Name = Report.UniqueName(QStringLiteral("MasterData"));
    data->DataSet = DataSet;
    data->Top = Top + 20;
    data->Height = 18;
    data->Stretched = true;
    header->Master = data;
    int left = 0, percent = 0;
    for (int id : fields) {
        // No column has a fixed width, hence the zeros, and n shares the whole width out. The
        // variables left and percent carry the position from one column to the next.
        const QString tag = NextColumnTag(left, percent, 0, 0, n);
        // The id written as digits is the column name in both the data set and ContFields;
        // GroupsGetValue turns it back into a number.
        const QString name = QString::number(id);
        TfrxMemoView* caption = AddHeaderCaption(*header, 0, tag, name);
        caption->DataSet = QStringLiteral("ContFields");
        caption->Font.setFamily(ReportFontName);
        caption->StretchMode = TfrxStretchMode::MaxHeight;
        // FormattedNotes delivers RTF, which a plain memo would print as raw codes.
        if (id == 99) AddDataRichText(*data, 0, tag, QStringLiteral("FormattedNotes"), QString(), 2);
        else if (id == 98) {
            TfrxPictureView* picture = AddDataPicture(*data, 0, tag, QStringLiteral("[%1.\"Picture.Img\"]").arg(DataSet), QString());
            picture->OnAfterData = QStringLiteral("OnAfterData");
            picture->Stretched = false;
        } else {
            // A long value (an e-mail address) stays in its column.
            AddDataMemo(*data, 0, tag, name, QString())->Clipped = true;
        }
    }
    // The footer closing the table.
    TfrxBand* footer = Page.AddBand(TfrxBandKind::Footer);
    footer->Name = Report.UniqueName(QStringLiteral("Footer"));
    footer->Master = data;
    footer->Top = Top + 40;
    footer->Height = 40;
    return Top + 40;
}

// GrView may be null, in which case the Groups data set gets no rows and its table is not built.
void TReportsDM::ContactsTableReport(TfrxReport& Report, TContactView& ContView, TGroupView* GrView,
                                     TReportStyle Style) {
    if (!Settings::Contacts::PrintEmptyFields.Get()) {
        // This changes the field visibility of the caller's views, and it has to happen before
        // AddFieldTable collects the columns.
        ContView.HideEmptyFields();
        if (GrView) GrView->HideEmptyFields();
    }
    FContView = &ContView;
    // The views are held by plain pointers and read when the report asks for values, so they must
    // stay alive until it has been prepared.
    FGrView = GrView;
    Report.SetScript(std::make_unique<TTasksScript>());
    Contacts.RangeEndCount = int(ContView.Contacts().Count());
    Groups.RangeEndCount = GrView ? int(GrView->Groups().Count()) : 0;
    Groups.OnGetValue = [this](const QString& Name, QVariant& Value) { GroupsGetValue(Name, Value); };
    Report.ClearDataSets();
    Report.AddDataSet(&Contacts);
    Report.AddDataSet(&Groups);
    Report.AddDataSet(&ContFields);
    TfrxReportPage* page = AddStyledPage(Report, Style);
    double top = 0;
    if (GrView && GrView->Groups().Count() > 0) top = AddFieldTable(Report, *page, QStringLiteral("Groups"), *GrView, top);
    // The contacts table starts at 0 when there are no groups, otherwise at the top that the
    // groups table returned.
    AddFieldTable(Report, *page, QStringLiteral("Contacts"), ContView, top);
    const bool organizer = OrganizerStyle(Style);
    if (organizer) AddOrganizerFooter(*page);
    AddPageStamps(Report, organizer, Settings::Contacts::PrintDate.Get(), Settings::Contacts::PrintPageNum.Get());
}

// Every field starts at top 28, one upon the other; the handlers of TContScript stack them when
// the card's data is known. The value is added before its caption because the caption handler
// relies on the value's result.
void TReportsDM::AddCardFields(TfrxReport& Report, TView& View, TfrxBand& Band, const QString& DataSet,
                               bool PrintFieldNames) {
    double indent = 0;
    if (TField* picture = View.Fields().FindField(98); picture && picture->Visible()) {
        auto* image = Band.Add<TfrxPictureView>();
        image->Name = Report.UniqueName(QStringLiteral("Picture"));
        image->Left = 10;
        image->Top = 32;
        image->Width = image->Height = 80;
        image->Stretched = true;
        image->FileLink = QStringLiteral("[%1.\"Picture.Img\"]").arg(DataSet);
        image->OnAfterData = QStringLiteral("PictureOnAfterData");
        // The picture takes 10 to 90, so values and captions shift right by that much.
        indent = 90;
    }
    for (qsizetype i = 0; i < View.Fields().Count(); ++i) {
        TField* f = View.Fields()[i];
        const int id = f->idField();
        // Fields 1, 2 and 80 already stand in the card titles, and 98 was placed above as the
        // picture.
        if (!f->Visible() || id == 1 || id == 2 || id == 80 || id == 98 || id == 91 || id == 92) continue;
        const double valueLeft = indent + (PrintFieldNames ? 126 : 6);
        // The width undoes the left offset and keeps a right margin. For a band of width W without
        // a picture, captions give a value from 126 to W - 18, and no captions one from 6 to W -
        // 12.
        const double valueWidth = Band.Width - (PrintFieldNames ? 132 : 6) - indent - 12;
        if (id == 99) {
            auto* rich = Band.Add<TfrxRichView>();
            rich->Name = Report.UniqueName(QStringLiteral("Rich"));
            rich->DataSet = DataSet;
            rich->DataField = QStringLiteral("FormattedNotes");
            rich->GapX = 4;
            rich->GapY = 2;
            rich->Left = valueLeft;
            rich->Top = 28;
            rich->Width = valueWidth;
            rich->Height = 20;
            rich->StretchMode = TfrxStretchMode::ActualHeight;
            rich->Frame.Color = QColor();
            rich->OnAfterData = QStringLiteral("RVFieldOnAfterData");
        } else {
            auto* memo = Band.Add<TfrxMemoView>();
            memo->Name = Report.UniqueName(QStringLiteral("Memo"));
            memo->DataSet = DataSet;
            memo->DataField = QString::number(id);
            memo->GapX = 4;
            memo->GapY = 2;
            memo->Left = valueLeft;
            memo->Top = 28;
            memo->Width = valueWidth;
            memo->Height = 20;
            memo->Font = Band.Font;
            memo->Font.setPointSizeF(9);
            // A long value (an e-mail address) stays on the card.
            memo->Clipped = true;
            memo->StretchMode = TfrxStretchMode::ActualHeight;
            memo->Frame.Color = QColor();
            memo->OnAfterData = QStringLiteral("FieldOnAfterData");
        }
        if (PrintFieldNames) {
            auto* caption = Band.Add<TfrxMemoView>();
            caption->Name = Report.UniqueName(QStringLiteral("Memo"));
            caption->Left = indent + 6;
            caption->Top = 28;
            // The caption spans indent + 6 to indent + 126, which is where the value begins.
            caption->Width = 120;
            caption->Height = 20;
            caption->GapX = 4;
            caption->GapY = 2;
            caption->Font = Band.Font;
            caption->Font.setPointSizeF(9);
            caption->Frame.Color = QColor();
            caption->Text = QStringLiteral("[ContFields.\"%1\"]:").arg(id);
            caption->OnAfterData = QStringLiteral("FieldCaptionOnAfterData");
        }
    }
}

// Unlike the table, this form does not hide empty fields in the views. A field may be empty on one
// card and filled on the next, so TContScript decides card by card.
void TReportsDM::ContactsCardReport(TfrxReport& Report, TContactView& ContView, TGroupView& GrView,
                                    bool PrintFieldNames, TReportStyle Style) {
    FContView = &ContView;
    FGrView = &GrView;
    // The handler names set on the card objects are registered by this class, so the script and
    // AddCardFields have to change together.
    Report.SetScript(std::make_unique<TContScript>());
    Contacts.RangeEndCount = int(ContView.Contacts().Count());
    Groups.RangeEndCount = int(GrView.Groups().Count());
    Groups.OnGetValue = [this](const QString& Name, QVariant& Value) { GroupsGetValue(Name, Value); };
    Report.ClearDataSets();
    Report.AddDataSet(&Contacts);
    Report.AddDataSet(&Groups);
    Report.AddDataSet(&ContFields);
    TfrxReportPage* page = AddStyledPage(Report, Style);
    const double width = CardColumnWidth(*page);
    auto cards = [&](const QString& DataSet, const QString& Frame, const QString& Title, const QString& Text,
                     TView& View, double Top) {
        TfrxBand* band = page->AddBand(TfrxBandKind::MasterData);
        band->Name = Report.UniqueName(QStringLiteral("MasterData"));
        band->DataSet = DataSet;
        band->Top = Top;
        band->Height = 60;
        band->Columns = 2;
        band->ColumnGap = 10;
        band->ColumnWidth = width;
        // AddCardFields works out its widths from Band.Width and copies Band.Font, so both must be
        // set before it is called.
        band->Width = width;
        band->Stretched = true;
        band->OnAfterCalcHeight = QStringLiteral("MasterDataOnAfterCalcHeight");
        band->Font = page->Font;
        auto* frame = band->Add<TfrxMemoView>();
        frame->Name = Frame;
        frame->Width = width;
        frame->Height = 50;
        frame->Frame.SetAll(true);
        frame->Frame.Color = QColor(0xAC, 0xA8, 0x99);
        auto* title = band->Add<TfrxMemoView>();
        title->Name = Title;
        title->Left = title->Top = 6;
        // The title leaves 6 units on either side and ends at 26, just above the first field line
        // at 28.
        title->Width = width - 12;
        title->Height = 20;
        title->FillColor = QColor(0xEC, 0xE9, 0xD8);
        title->GapX = 4;
        title->GapY = 2;
        title->Font = page->Font;
        title->Font.setFamily(ReportFontName);
        title->Font.setPointSizeF(9);
        title->Font.setBold(true);
        title->Frame.Color = QColor();
        title->Text = Text;
        AddCardFields(Report, View, *band, DataSet, PrintFieldNames);
    };
    if (GrView.Groups().Count() > 0)
        cards(QStringLiteral("Groups"), QStringLiteral("GrMemo"), QStringLiteral("GrSubMemo"),
              QStringLiteral("[Groups.\"80\"]"), GrView, 0);
    cards(QStringLiteral("Contacts"), QStringLiteral("ContMemo"), QStringLiteral("ContSubMemo"),
          QStringLiteral("[Contacts.\"1\"]  [Contacts.\"2\"]"), ContView, 100);
    const bool organizer = OrganizerStyle(Style);
    if (organizer) AddOrganizerFooter(*page);
    AddPageStamps(Report, organizer, Settings::Contacts::PrintDate.Get(), Settings::Contacts::PrintPageNum.Get());
}
