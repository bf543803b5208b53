/*
 * Defines the mail settings with their defaults and builds the rows that tie them to sections and
 * keys of the settings file. AddMailRows collects three groups: the large Mail section, several
 * small sections, and lists that each fill a section of their own. Most rows only pair a key with
 * a variable, while a few carry rules that correct a value after it is read or before it is saved.
 * Such a rule can change another row's variable, so the order of rows matters where that happens.
 */
#include "core/settings/SettingsMail.h"

#include "core/utils/UIValues.h"

#include <algorithm>

namespace Settings {

namespace Mail {
TIntSetting FindField(0);
TBoolSetting SendImmediately(true);
TBoolSetting CardView(true);
TBoolSetting SpaciousView(false);
// The rule on the View row turns the older codes 3 to 5 into 0 to 2, so code that runs after
// loading need not handle them.
TIntSetting View(2);
TBoolSetting DefTextFormat(false);
TBoolSetting ReplyFormat(true);
TBoolSetting CheckDefClient(true);
TBoolSetting PlaySound(true);
TTextSetting SoundFile;
TIntSetting MarkReadAfter(3);
TIntSetting AutoSaveAfter(3);
TBoolSetting ShowPreview(true);
TBoolSetting CardShowSize(false);
TBoolSetting ShowQFBar(true);
TBoolSetting CheckForMissingAttachments(true);
TBoolSetting CheckForEmptySubject(true);
TBoolSetting SendAllOnExit(false);
TBoolSetting DontSaveSubjects(false);
TBoolSetting DontDownloadImages(true);
TBoolSetting ImagesCollected(true);
TBoolSetting NeverSendReadReceipt(false);
TBoolSetting ReplyNumbers(true);
TBoolSetting ShowImagesInline(true);
TIntSetting CollapsedSections(0);
TBoolSetting ShowQuickReply(true);
TBoolSetting ShowIndividual(true);
TBoolSetting ShowToasts(true);
TTextSetting LastSaveFormat(QStringLiteral(".eml"));
TBoolSetting KeepFind(false);
TBoolSetting ShowNext(true);
TTextSetting DefEncoding;
TBoolSetting DontQuote(false);
TBoolSetting QuoteSelected(false);
TBoolSetting ShowAllInboxes(true);
TIntSetting DisplCat(0);
TBoolSetting ShowMessagesCount(true);
TBoolSetting ShowSenderIcons(true);
TBoolSetting ShowProgressDialog(false);
// White, whichever way round the red and blue bytes are taken.
TColorSetting BackColor(0xFFFFFF);
TTextSetting MainToolbarOrder;
TTextSetting MsgViewToolbarOrder;
TTextSetting MsgEditToolbarOrder;
TBoolSetting MainToolbarHideText(false);
TBoolSetting MsgViewToolbarHideText(false);
TBoolSetting MsgEditToolbarHideText(false);
TTextSetting TranslationNever;
TBoolSetting ShowPreviewText(true);
TBoolSetting EditSubject(false);
TBoolSetting FavoritesCompact(false);
TBoolSetting FavoritesBottom(false);
TIntSetting ContactsShowType2(1);
TBoolSetting ContacsNameOnlyFor(false);
TBoolSetting HideFolderIcons(false);
TBoolSetting CollapsedConvDontAsk(false);
TIntSetting QADelArch(1);
// Three positions with one digit each, where 0 may repeat but other digits may not;
// NormalizeQuickActions enforces this on loading and falls back to this same text.
TTextSetting QAActions(QStringLiteral("123"));
TBoolSetting PinnedCollapsed(false);
TIntSetting IMAPThreadCount(5);

// These lists start empty. Their length limits are not set here but in the rows built by
// AddMailListRows.
TListSetting MailFind;
TListSetting MailSubject;
TListSetting MailPinnedSubject;
TListSetting MailCollapsedAccounts;
TListSetting MailMoveFoldersHistory;
TListSetting MailAttachmentsKeywords;
TListSetting MassMailName;
TListSetting MailCollapsedFieldSections;
} // namespace Mail

namespace MassMail {
TBoolSetting PlainTextMode(false);
} // namespace MassMail

namespace MsgEdit {
TBoolSetting ShowCcField(false);
TBoolSetting ShowBccField(false);
TBoolSetting ShowStdBtn(true);
TBoolSetting ShowFormBar(true);
TBoolSetting ShowMenuBar(true);
TListSetting ToolbarHideItems;
TBoolSetting ToolbarMultiLine(false);
TBoolSetting PlainTextDontShow(false);
} // namespace MsgEdit

namespace MsgView {
TBoolSetting ShowButtons(true);
// Independent of Mail::ShowQuickReply: the two share a key name but are stored in different
// sections.
TBoolSetting ShowQuickReply(true);
TBoolSetting ShowMenuBar(true);
TBoolSetting ShowStatusBar(true);
} // namespace MsgView

namespace MailDefFont {
TTextSetting Name(QStringLiteral("Arial"));
TIntSetting Size(12);
TIntSetting Style(0);
TColorSetting Color(0);
// Groups the four settings above so that the font can be handed over as one object. It stands last
// because variables in one source file are initialised in the order of their definitions.
TFontKeys Keys{Name, Size, Style, Color};
} // namespace MailDefFont

namespace SpamFilter {
TBoolSetting ExclContacts(true);
TBoolSetting MarkRead(false);
TBoolSetting Delete(false);
} // namespace SpamFilter

} // namespace Settings

// Makes sure there are three positions and that no action appears twice. "12" becomes "012", and
// "000" is accepted; "11" becomes "011", which repeats the 1 and is therefore replaced by "123" as
// a whole rather than mended digit by digit.
QString NormalizeQuickActions(QString actions) {
    // Pads on the left, which restores zeros lost when the text went through a number. It also
    // makes positions 0 to 2 valid for the comparisons below, even for empty input.
    while (actions.size() < 3)
        actions.prepend(u'0');
    // A zero is exempt, so two or three positions may hold it at once.
    auto repeated = [&](int a, int b) { return actions[a] == actions[b] && actions[a] != u'0'; };
    if (repeated(0, 1) || repeated(0, 2) || repeated(1, 2)) actions = QStringLiteral("123");
    return actions;
}

namespace {

using E = TSettingEncoding;
using SettingsRows::Row;

// A row needs a variable to point to; this one serves a key whose value is not used anywhere in
// the code here.
TTextSetting MailOlderKeyHolder;

// Lists the keys of the Mail section. Keep CardView ahead of View when adding or sorting rows,
// because the rule on View may overwrite what the CardView row has just read.
void AddMailSectionRows(std::vector<TSettingRow>& rows) {
    using namespace Settings::Mail;
    const QString s = QStringLiteral("Mail");
    // Returns a reference to the new row so that a rule can be attached in the same statement. It
    // must not be kept: the next push_back may move the vector's storage and leave it dangling.
    auto add = [&](const char* key, E encoding, TSettingVariable variable,
                   unsigned flags = 0) -> TSettingRow& {
        rows.push_back(Row(s, QString::fromLatin1(key), encoding, variable, flags));
        return rows.back();
    };
    add("FindField", E::seInteger, &FindField);
    add("SendImmediately", E::seBoolean, &SendImmediately);
    // CardView first: the older View values 3 to 5 decide it as well.
    add("CardView", E::seBoolean, &CardView);
    add("SpaciousView", E::seBoolean, &SpaciousView);
    add("View", E::seInteger, &View).AfterRead = [](const TSettingRow&, TMemIniFile&) {
        // Splits an older combined code into a view and a card flag. A file with View 4 and
        // CardView on ends up with View 0 and CardView off, since the older code decides both.
        // Once the new pair has been saved, the older code is gone and the rule changes nothing.
        switch (View.Get()) {
        case 3:
            View = 2;
            CardView = true;
            break;
        case 4:
            View = 0;
            CardView = false;
            break;
        case 5:
            View = 1;
            CardView = false;
            break;
        // Values 0 to 2 land here and leave CardView as the file gave it. Other numbers also pass
        // unchanged.
        default:
            break;
        }
    };
    add("DefTextFormat", E::seBoolean, &DefTextFormat);
    add("ReplyFormat", E::seBoolean, &ReplyFormat);
    add("CheckDefClient", E::seBoolean, &CheckDefClient);
    add("PlaySound", E::seBoolean, &PlaySound);
    add("SoundFile", E::seText, &SoundFile);
    add("MarkReadAfter", E::seInteger, &MarkReadAfter);
    add("AutoSaveAfter", E::seInteger, &AutoSaveAfter);
    add("ShowPreview", E::seBoolean, &ShowPreview);
    add("CardShowSize", E::seBoolean, &CardShowSize);
    add("ShowQFBar", E::seBoolean, &ShowQFBar);
    add("CheckForMissingAttachments", E::seBoolean, &CheckForMissingAttachments);
    add("CheckForEmptySubject", E::seBoolean, &CheckForEmptySubject);
    add("SendAllOnExit", E::seBoolean, &SendAllOnExit);
    add("Threads", E::seInteger, &Threads);
    add("DontSaveSubjects", E::seBoolean, &DontSaveSubjects);
    add("DontDownloadImages", E::seBoolean, &DontDownloadImages);
    add("ImagesCollected", E::seBoolean, &ImagesCollected);
    add("NeverSendReadReceipt", E::seBoolean, &NeverSendReadReceipt);
    add("ReplyNumbers", E::seBoolean, &ReplyNumbers);
    add("ShowImagesInline", E::seBoolean, &ShowImagesInline);
    add("CollapsedSections", E::seInteger, &CollapsedSections);
    add("ShowQuickReply", E::seBoolean, &ShowQuickReply);
    add("ShowIndividual", E::seBoolean, &ShowIndividual);
    add("ShowToasts", E::seBoolean, &ShowToasts);
    add("LastSaveFormat", E::seText, &LastSaveFormat);
    add("KeepFind", E::seBoolean, &KeepFind);
    add("ShowNext", E::seBoolean, &ShowNext);
    add("DefEncoding", E::seText, &DefEncoding);
    add("DontQuote", E::seBoolean, &DontQuote);
    add("QuoteSelected", E::seBoolean, &QuoteSelected);
    add("ShowAllInboxes", E::seBoolean, &ShowAllInboxes);
    add("DisplCat", E::seInteger, &DisplCat);
    add("ShowMessagesCount", E::seBoolean, &ShowMessagesCount);
    add("ShowSenderIcons", E::seBoolean, &ShowSenderIcons);
    add("ShowProgressDialog", E::seBoolean, &ShowProgressDialog);
    add("BackColor", E::seColor, &BackColor);
    add("MainToolbarOrder", E::seText, &MainToolbarOrder);
    add("MsgViewToolbarOrder", E::seText, &MsgViewToolbarOrder);
    add("MsgEditToolbarOrder", E::seText, &MsgEditToolbarOrder);
    add("MainToolbarHideText", E::seBoolean, &MainToolbarHideText);
    add("MsgViewToolbarHideText", E::seBoolean, &MsgViewToolbarHideText);
    add("MsgEditToolbarHideText", E::seBoolean, &MsgEditToolbarHideText);
    // The two translation values belong to UIValues rather than to this namespace, so BoundRow
    // links the key to them instead of to a variable defined above.
    rows.push_back(SettingsRows::BoundRow<TBoolSetting>(s, QStringLiteral("TranslationEnabled"), E::seBoolean,
                                                        UIValues::Mail::TranslationEnabled));
    rows.push_back(SettingsRows::BoundRow<TTextSetting>(s, QStringLiteral("TranslationLanguage"), E::seText,
                                                        UIValues::Mail::TranslationLanguage));
    add("TranslationNever", E::seText, &TranslationNever);
    add("ShowPreviewText", E::seBoolean, &ShowPreviewText);
    add("EditSubject", E::seBoolean, &EditSubject);
    add("FavoritesCompact", E::seBoolean, &FavoritesCompact);
    add("FavoritesBottom", E::seBoolean, &FavoritesBottom);
    add("ContactsShowType2", E::seInteger, &ContactsShowType2);
    add("ContacsNameOnlyFor", E::seBoolean, &ContacsNameOnlyFor);
    add("HideFolderIcons", E::seBoolean, &HideFolderIcons);
    add("CollapsedConvDontAsk", E::seBoolean, &CollapsedConvDontAsk);
    add("QADelArch", E::seInteger, &QADelArch);
    // Stored as a number, so leading zeros are lost in the file.
    add("QAActions", E::seText, &QAActions).AfterRead = [](const TSettingRow& row, TMemIniFile& ini) {
        // Reads the key again as a number, because the text alone may have lost its zeros: 12 in
        // the file becomes "12" and then "012". A missing key gives 123. The row's own Section can
        // be used directly, as it is a real section name and not a placeholder.
        const int value = ReadIniInteger(ini.ReadString(row.Section, row.Key), 123);
        QAActions = NormalizeQuickActions(QString::number(value));
    };
    add("PinnedCollapsed", E::seBoolean, &PinnedCollapsed);
    add("IMAPThreadCount", E::seInteger, &IMAPThreadCount, sfReadOnly);
    // Keeps the older key in the table only so that the sfDeleteAtSave flag can apply to it; its
    // value goes to the holder, not to ContactsShowType2.
    add("ContactsShowType", E::seText, &MailOlderKeyHolder, sfDeleteAtSave);
}

// Each section has its own block with its own using directive. The blocks are needed: ShowMenuBar
// exists in both MsgEdit and MsgView, and with both namespaces open at once the name would be
// ambiguous.
void AddMailOtherRows(std::vector<TSettingRow>& rows) {
    rows.push_back(Row(QStringLiteral("MassMail"), QStringLiteral("PlainTextMode"), E::seBoolean,
                       &Settings::MassMail::PlainTextMode));
    {
        using namespace Settings::MsgEdit;
        const QString s = QStringLiteral("MsgEdit");
        rows.push_back(Row(s, QStringLiteral("ShowCcField"), E::seBoolean, &ShowCcField));
        rows.push_back(Row(s, QStringLiteral("ShowBccField"), E::seBoolean, &ShowBccField));
        rows.push_back(Row(s, QStringLiteral("ShowStdBtn"), E::seBoolean, &ShowStdBtn));
        rows.push_back(Row(s, QStringLiteral("ShowFormBar"), E::seBoolean, &ShowFormBar));
        rows.push_back(Row(s, QStringLiteral("ShowMenuBar"), E::seBoolean, &ShowMenuBar));
        // Stored as one comma-separated value under a single key, unlike the numbered lists
        // further down, which take a whole section each.
        rows.push_back(Row(s, QStringLiteral("ToolbarHideItems"), E::seCommaList, &ToolbarHideItems));
        rows.push_back(Row(s, QStringLiteral("ToolbarMultiLine"), E::seBoolean, &ToolbarMultiLine));
        rows.push_back(Row(s, QStringLiteral("PlainTextDontShow"), E::seBoolean, &PlainTextDontShow));
    }
    {
        using namespace Settings::MsgView;
        // From here the short names mean the MsgView settings; ShowQuickReply and ShowMenuBar have
        // namesakes in other namespaces.
        const QString s = QStringLiteral("MsgView");
        rows.push_back(Row(s, QStringLiteral("ShowButtons"), E::seBoolean, &ShowButtons));
        rows.push_back(Row(s, QStringLiteral("ShowQuickReply"), E::seBoolean, &ShowQuickReply));
        rows.push_back(Row(s, QStringLiteral("ShowMenuBar"), E::seBoolean, &ShowMenuBar));
        rows.push_back(Row(s, QStringLiteral("ShowStatusBar"), E::seBoolean, &ShowStatusBar));
    }
    {
        using namespace Settings::MailDefFont;
        const QString s = QStringLiteral("MailDefFont");
        rows.push_back(Row(s, QStringLiteral("Name"), E::seText, &Name));
        rows.push_back(Row(s, QStringLiteral("Size"), E::seInteger, &Size));
        rows.push_back(Row(s, QStringLiteral("Style"), E::seInteger, &Style));
        rows.push_back(Row(s, QStringLiteral("Color"), E::seColor, &Color));
    }
    {
        using namespace Settings::SpamFilter;
        const QString s = QStringLiteral("SpamFilter");
        rows.push_back(Row(s, QStringLiteral("ExclContacts"), E::seBoolean, &ExclContacts));
        rows.push_back(Row(s, QStringLiteral("MarkRead"), E::seBoolean, &MarkRead));
        rows.push_back(Row(s, QStringLiteral("Delete"), E::seBoolean, &Delete));
    }
}

// Adds a list that owns a whole section, which is why the key is left empty. The returned
// reference is valid only until the next row is added, so attach rules before calling this again.
TSettingRow& NumberedRow(std::vector<TSettingRow>& rows, const char* section, TListSetting& variable,
                         int maximum) {
    TSettingRow row = Row(QString::fromLatin1(section), QString(), E::seNumberedList, &variable);
    row.MaxItems = maximum;
    rows.push_back(std::move(row));
    return rows.back();
}

// The last argument of each call becomes MaxItems: the recent-entry lists pass 6 to 15, the others
// 0.
void AddMailListRows(std::vector<TSettingRow>& rows) {
    using namespace Settings::Mail;
    NumberedRow(rows, "MailFind", MailFind, 15);
    NumberedRow(rows, "MailSubject", MailSubject, 10);
    NumberedRow(rows, "MailPinnedSubject", MailPinnedSubject, 0);
    // Sorts the accounts and drops repeats, so b, a, b becomes a, b. The comparison is
    // case-sensitive, so names that differ only in case both stay.
    auto sortedUnique = [](const TSettingRow&, TMemIniFile&) {
        QStringList accounts = MailCollapsedAccounts.Get();
        accounts.sort();
        accounts.removeDuplicates();
        MailCollapsedAccounts = accounts;
    };
    TSettingRow& collapsed = NumberedRow(rows, "MailCollapsedAccounts", MailCollapsedAccounts, 0);
    // The rule runs on both sides: after reading it tidies what the file held, and before writing
    // it tidies what was added while the program ran. Both assignments must come before the next
    // NumberedRow call, which may move the row.
    collapsed.AfterRead = sortedUnique;
    collapsed.BeforeWrite = sortedUnique;
    NumberedRow(rows, "MailMoveFoldersHistory", MailMoveFoldersHistory, 6);
    NumberedRow(rows, "MailAttachmentsKeywords", MailAttachmentsKeywords, 0).AfterRead =
        [](const TSettingRow&, TMemIniFile&) {
            // A section that is missing and a list that was saved empty look the same here, so
            // both end up with these four keywords.
            if (MailAttachmentsKeywords.Get().isEmpty())
                MailAttachmentsKeywords =
                    QStringList{QStringLiteral("file"), QStringLiteral("attach"), QStringLiteral("CV"),
                                QStringLiteral("application letter")};
        };
    NumberedRow(rows, "MassMailName", MassMailName, 10);
    TSettingRow& fieldSections =
        NumberedRow(rows, "MailCollapsedFieldSections", MailCollapsedFieldSections, 0);
    // This list is still read, but a save removes its section from the file, so the stored entries
    // are available for one last load.
    fieldSections.BeforeWrite = [](const TSettingRow& row, TMemIniFile& ini) {
        ini.EraseSection(row.Section);
    };
    // Without this the normal write would follow the erasing and put the list back.
    fieldSections.WriteWhen = [] { return false; };
}

} // namespace

// No rule in one group touches a variable of another, so the order that matters, CardView before
// View, lies wholly within the first group.
void AddMailRows(std::vector<TSettingRow>& rows) {
    AddMailSectionRows(rows);
    AddMailOtherRows(rows);
    AddMailListRows(rows);
}
