// The passwords printout: the entries of the entry view as a table, under
// a heading per password group when grouped.
#include "exchange/reports/ReportsDM.h"

#include "core/items/ModuleViews.h"
#include "core/items/PassEntry.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/LangText.h"
#include "exchange/reports/PageSetup.h"
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportComponents.h"
#include "exchange/reports/ReportLayout.h"
#include "exchange/reports/ReportScripts.h"

#include <QSet>

namespace {

// The list script with the procedures that leave out the heading and the
// column captions of a group without entries.
class TPasswordsScript : public TTasksScript {
public:
    // The procedures keep a reference to DM, so it has to outlive the script, which the report
    // owns.
    explicit TPasswordsScript(TReportsDM& DM) {
        // Fills the entry list for the current group itself, because whether the heading shows
        // depends on entries that belong to the detail band below it.
        Register(QStringLiteral("PassGroupOnBeforePrint"), [&DM](TfrxComponent& Sender) {
            DM.PasswordsFirst();
            Sender.Visible = !DM.FPassList.isEmpty();
        });
        // Only reads the list, relying on it having been filled for the current group before the
        // captions or the footer are reached.
        Register(QStringLiteral("PassHeaderOnBeforePrint"), [&DM](TfrxComponent& Sender) {
            Sender.Visible = !DM.FPassList.isEmpty();
        });
    }
};

// Without a group view the answer is no, whatever the setting says. PasswordsFirst asks again
// while printing, so the setting and the view must not change between building and preparing the
// report.
bool PrintsGrouped(const TReportsDM& DM) {
    return DM.FPassGrView && Settings::Passwords::PrintGroups.Get();
}

} // namespace

// Builds a master band over the groups, with the entries as its detail and the captions as the
// header of that detail. The columns are fixed here, while their contents are fetched through the
// callbacks during printing.
void TReportsDM::PasswordsReport(TfrxReport& Report, TPassEntryView& PassEntryView, TPassGroupView* GrView,
                                 TReportStyle Style) {
    // Acts on the caller's view itself, and comes before the columns are collected below because
    // those are chosen by field visibility.
    if (!Settings::Passwords::PrintEmptyFields.Get()) PassEntryView.HideEmptyFields();
    FPassEntryView = &PassEntryView;
    FPassGrView = GrView;
    // Drops the entry pointers of an earlier run, which may belong to another view.
    FPassList.clear();
    const bool grouped = PrintsGrouped(*this);
    Report.SetScript(std::make_unique<TPasswordsScript>(*this));
    // The number of entries differs from group to group, so the end is decided by
    // PasswordsCheckEOF instead of a fixed count.
    Passwords.RangeEnd = TfrxUserDataSet::reEOF;
    Passwords.OnFirst = [this] { PasswordsFirst(); };
    Passwords.OnCheckEOF = [this](bool& Eof) { PasswordsCheckEOF(Eof); };
    Passwords.OnGetValue = [this](const QString& Name, QVariant& Value) { PasswordsGetValue(Name, Value); };
    PassGroups.OnGetValue = [this](const QString& Name, QVariant& Value) { PassGroupsGetValue(Name, Value); };
    PassFields.OnGetValue = [this](const QString& Name, QVariant& Value) { PassFieldsGetValue(Name, Value); };
    // Record 0 stands for the entries without a group, so three groups make four records.
    // Ungrouped, the single record runs the detail band once over the whole list.
    PassGroups.RangeEndCount = grouped ? int(GrView->Groups().Count()) + 1 : 1;
    // PasswordsFirst tests the group names to find the entries without a group, so they are loaded
    // before printing starts.
    if (grouped) PassEntryView.Entries().LoadGroupNames();
    Report.ClearDataSets();
    Report.AddDataSet(&Passwords);
    Report.AddDataSet(&PassGroups);
    Report.AddDataSet(&PassFields);

    TfrxReportPage* page = Report.AddPage();
    page->Name = Report.UniqueName(QStringLiteral("Page"));
    ApplyPageSetup(*page, Style);
    page->Font.setFamily(ReportFontName);
    const bool organizer = Style == rsOrganizerA5 || Style == rsOrganizerClassic;
    if (organizer) AddOrganizerHeader(*page);

    TfrxBand* groups = page->AddBand(TfrxBandKind::MasterData);
    groups->Name = Report.UniqueName(QStringLiteral("MasterData"));
    groups->DataSet = QStringLiteral("PassGroups");
    groups->Top = 0;
    groups->Height = 0;
    if (grouped) {
        groups->Height = 24;
        groups->OnBeforePrint = QStringLiteral("PassGroupOnBeforePrint");
        auto* title = groups->Add<TfrxMemoView>();
        title->Name = Report.UniqueName(QStringLiteral("Memo"));
        title->DataSet = QStringLiteral("PassGroups");
        title->DataField = QStringLiteral("Title");
        title->Height = 24;
        title->TagStr = QStringLiteral("W=100%");
        title->Font = page->Font;
        title->Font.setPointSize(12);
        title->Font.setBold(true);
        title->VAlign = Qt::AlignVCenter;
        title->OnAfterData = QStringLiteral("OnAfterData");
    }
    TfrxBand* rows = page->AddBand(TfrxBandKind::DetailData);
    rows->Name = Report.UniqueName(QStringLiteral("DetailData"));
    rows->Master = groups;
    rows->DataSet = QStringLiteral("Passwords");
    rows->Top = 50;
    rows->Height = 18;
    rows->Stretched = true;
    TfrxBand* header = page->AddBand(TfrxBandKind::Header);
    header->Name = Report.UniqueName(QStringLiteral("Header"));
    header->Master = rows;
    header->Top = 28;
    header->Height = 20;
    header->Font.setBold(true);
    header->ReprintOnNewPage = true;
    header->Stretched = true;
    // Ungrouped, no handler is set and the captions are not hidden for an empty list.
    if (grouped) header->OnBeforePrint = QStringLiteral("PassHeaderOnBeforePrint");
    // The footer closing a group's table, left out with the group's heading.
    TfrxBand* footer = page->AddBand(TfrxBandKind::Footer);
    footer->Name = Report.UniqueName(QStringLiteral("Footer"));
    footer->Master = rows;
    footer->Top = 70;
    footer->Height = 40;
    // Copies the header's handler, or its absence, so this has to follow the assignment above.
    footer->OnBeforePrint = header->OnBeforePrint;

    std::vector<int> fields;
    TFieldList& columns = PassEntryView.Fields();
    for (qsizetype i = 0; i < columns.Count(); ++i) {
        TField* f = columns[i];
        // Fields 891 and 892 get no column even when they are visible.
        if (f->Visible() && f->idField() != 891 && f->idField() != 892) fields.push_back(f->idField());
    }
    // Without a visible field there is no table to print: only the
    // headings and the stamps remain.
    const int n = int(fields.size());
    int left = 0, percent = 0;
    for (int id : fields) {
        const QString tag = NextColumnTag(left, percent, 0, 0, n);
        // The field id written as text names the column, and both PassFieldsGetValue and
        // PasswordsGetValue turn it back into a number.
        const QString name = QString::number(id);
        TfrxMemoView* caption = AddHeaderCaption(*header, 0, tag, name);
        caption->DataSet = QStringLiteral("PassFields");
        caption->Font.setFamily(ReportFontName);
        caption->StretchMode = TfrxStretchMode::MaxHeight;
        // Field 899 is the exception: its cell is rich text and asks for "FormattedNotes" by name,
        // while its caption still uses "899".
        if (id == 899) AddDataRichText(*rows, 0, tag, QStringLiteral("FormattedNotes"), QString(), 2);
        else AddDataMemo(*rows, 0, tag, name, QString());
    }
    if (n == 0) {
        header->Visible = false;
        rows->Visible = false;
    }
    if (organizer) AddOrganizerFooter(*page);
    AddPageStamps(Report, organizer, Settings::Passwords::PrintDate.Get(), Settings::Passwords::PrintPageNum.Get());
}

// Rebuilds the list of entries for the current group record, keeping the order of the entry view.
// The list is cleared first, so each early return leaves it empty or complete for that record.
void TReportsDM::PasswordsFirst() {
    FPassList.clear();
    if (!FPassEntryView) return;
    TPassEntryList& entries = FPassEntryView->Entries();
    if (!PrintsGrouped(*this)) {
        for (qsizetype i = 0; i < entries.Count(); ++i) FPassList << entries.Get(i);
        return;
    }
    const int record = PassGroups.RecNo();
    if (record == 0) {
        // Names made only of spaces count as no group.
        for (qsizetype i = 0; i < entries.Count(); ++i)
            if (entries.Get(i)->GetGroupNames().trimmed().isEmpty()) FPassList << entries.Get(i);
        return;
    }
    TPassGroupList& groups = FPassGrView->Groups();
    // Records are one ahead of the groups, because record 0 is taken: record 1 reads group 0. A
    // record past the last group leaves the list empty.
    if (record - 1 >= groups.Count()) return;
    const QStringList& members = groups.Get(record - 1)->GetPassEntries();
    // Group members are ids as text, so entry ids are converted before the lookup. An entry that
    // belongs to two groups is printed under both, but only once in each, even if its id is listed
    // twice.
    const QSet<QString> ids(members.begin(), members.end());
    for (qsizetype i = 0; i < entries.Count(); ++i)
        if (ids.contains(QString::number(entries.Get(i)->idItem()))) FPassList << entries.Get(i);
}

void TReportsDM::PasswordsCheckEOF(bool& Eof) {
    // Records count from 0: with three entries, records 0 to 2 are printed and 3 ends the band; an
    // empty list ends at once.
    Eof = Passwords.RecNo() >= FPassList.size();
}

void TReportsDM::PasswordsGetValue(const QString& VarName, QVariant& Value) {
    const int row = Passwords.RecNo();
    // Outside the list Value keeps what the caller put in.
    if (row < 0 || row >= FPassList.size()) return;
    // The cast relies on the list being filled only by PasswordsFirst, from the entry list.
    auto* entry = static_cast<TPassEntry*>(FPassList[row]);
    if (VarName == QLatin1String("FormattedNotes")) {
        Value = HtmlToReportRTF(ReduceMarkup(entry->GetNotesHTML()), ReportFontName, 9);
        return;
    }
    bool ok = false;
    const int field = VarName.toInt(&ok);
    // A name that is not a number, or is 0, is no field id and leaves Value unchanged.
    if (!ok || field == 0) return;
    Value = field == 899 ? ReduceMarkup(entry->GetNotesHTML()) : entry->GetFieldByID(field);
}

// Any variable name yields the group's title, since the data set has nothing else to offer. Record
// 0 takes its title from the language texts.
void TReportsDM::PassGroupsGetValue(const QString& VarName, QVariant& Value) {
    Q_UNUSED(VarName);
    const int record = PassGroups.RecNo();
    if (record == 0) {
        Value = GetLangStr(6801);
        return;
    }
    if (!FPassGrView || record - 1 >= FPassGrView->Groups().Count()) return;
    Value = FPassGrView->Groups().Get(record - 1)->Title();
}

// Gives the caption for a column named by its field id. An unknown or hidden field leaves Value
// unchanged.
void TReportsDM::PassFieldsGetValue(const QString& VarName, QVariant& Value) {
    bool ok = false;
    const int field = VarName.toInt(&ok);
    if (!ok || !FPassEntryView) return;
    if (TField* f = FPassEntryView->Fields().FindField(field); f && f->Visible()) Value = f->Name();
}
