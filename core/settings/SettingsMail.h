#pragma once
// Keys of the mail module and the message windows ([Mail], [MsgEdit],
// [MsgView], [MailDefFont]), mass mailing ([MassMail]) and the spam filter
// ([SpamFilter]), with the numbered lists of mail.

#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"

#include <vector>

namespace Settings {

// [Mail] Threads is declared with the catalogue; TranslationEnabled and
// TranslationLanguage are UIValues::Mail's.
namespace Mail {
extern TIntSetting FindField;
extern TBoolSetting SendImmediately;
extern TBoolSetting CardView;
extern TBoolSetting SpaciousView;
extern TIntSetting View; // layout; older values 3-5 also set CardView
extern TBoolSetting DefTextFormat;
extern TBoolSetting ReplyFormat;
extern TBoolSetting CheckDefClient;
extern TBoolSetting PlaySound;
extern TTextSetting SoundFile;
extern TIntSetting MarkReadAfter;
extern TIntSetting AutoSaveAfter;
extern TBoolSetting ShowPreview;
extern TBoolSetting CardShowSize;
extern TBoolSetting ShowQFBar;
extern TBoolSetting CheckForMissingAttachments;
extern TBoolSetting CheckForEmptySubject;
extern TBoolSetting SendAllOnExit;
extern TBoolSetting DontSaveSubjects;
extern TBoolSetting DontDownloadImages;
extern TBoolSetting ImagesCollected;
extern TBoolSetting NeverSendReadReceipt;
extern TBoolSetting ReplyNumbers;
extern TBoolSetting ShowImagesInline;
extern TIntSetting CollapsedSections;
extern TBoolSetting ShowQuickReply;
extern TBoolSetting ShowIndividual;
extern TBoolSetting ShowToasts;
extern TTextSetting LastSaveFormat;
extern TBoolSetting KeepFind;
extern TBoolSetting ShowNext;
extern TTextSetting DefEncoding;
extern TBoolSetting DontQuote;
extern TBoolSetting QuoteSelected;
extern TBoolSetting ShowAllInboxes;
extern TIntSetting DisplCat;
extern TBoolSetting ShowMessagesCount;
extern TBoolSetting ShowSenderIcons;
extern TBoolSetting ShowProgressDialog;
extern TColorSetting BackColor;
extern TTextSetting MainToolbarOrder;
extern TTextSetting MsgViewToolbarOrder;
extern TTextSetting MsgEditToolbarOrder;
extern TBoolSetting MainToolbarHideText;
extern TBoolSetting MsgViewToolbarHideText;
extern TBoolSetting MsgEditToolbarHideText;
extern TTextSetting TranslationNever;
extern TBoolSetting ShowPreviewText;
extern TBoolSetting EditSubject;
extern TBoolSetting FavoritesCompact;
extern TBoolSetting FavoritesBottom;
extern TIntSetting ContactsShowType2;
extern TBoolSetting ContacsNameOnlyFor;
extern TBoolSetting HideFolderIcons;
extern TBoolSetting CollapsedConvDontAsk;
extern TIntSetting QADelArch;
extern TTextSetting QAActions; // three digits, see NormalizeQuickActions
extern TBoolSetting PinnedCollapsed;
extern TIntSetting IMAPThreadCount; // read only

// Numbered lists.
extern TListSetting MailFind;
extern TListSetting MailSubject;
extern TListSetting MailPinnedSubject;
extern TListSetting MailCollapsedAccounts; // sorted, without duplicates
extern TListSetting MailMoveFoldersHistory;
extern TListSetting MailAttachmentsKeywords;
extern TListSetting MassMailName;
// Read from the file once; the database settings keep it from then on.
extern TListSetting MailCollapsedFieldSections;
} // namespace Mail

namespace MassMail {
extern TBoolSetting PlainTextMode;
} // namespace MassMail

namespace MsgEdit {
extern TBoolSetting ShowCcField;
extern TBoolSetting ShowBccField;
extern TBoolSetting ShowStdBtn;
extern TBoolSetting ShowFormBar;
extern TBoolSetting ShowMenuBar;
extern TListSetting ToolbarHideItems;
extern TBoolSetting ToolbarMultiLine;
extern TBoolSetting PlainTextDontShow;
} // namespace MsgEdit

namespace MsgView {
extern TBoolSetting ShowButtons;
extern TBoolSetting ShowQuickReply;
extern TBoolSetting ShowMenuBar;
extern TBoolSetting ShowStatusBar;
} // namespace MsgView

namespace MailDefFont {
extern TTextSetting Name;
extern TIntSetting Size;
extern TIntSetting Style;
extern TColorSetting Color;
extern TFontKeys Keys;
} // namespace MailDefFont

namespace SpamFilter {
extern TBoolSetting ExclContacts;
extern TBoolSetting MarkRead;
extern TBoolSetting Delete;
} // namespace SpamFilter

} // namespace Settings

// The quick actions of the message list as three digits: a shorter text is
// padded with "0" in front; two equal non-zero digits give "123". Longer
// texts are not cut.
QString NormalizeQuickActions(QString actions);

// Rows of the mail sections and their numbered lists.
void AddMailRows(std::vector<TSettingRow>& rows);
