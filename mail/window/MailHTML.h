#pragma once
// Stand-alone services on mail HTML and addresses that the mail window, the
// message reader, the composer and the mail threads call: the clean-up of a
// message's HTML before any view gets it, the remote-picture policy, the
// display form of addresses, adding an address as a contact or a collected
// address, and small look-ups on the preview's document. No widget of its
// own. Everything runs on the user-interface thread except IsKnownSender
// (mail/model), which takes the caller's connection.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>

class QTextCharFormat;
class QTextCursor;
class TContact;
class TContactList;
class TDB;
class TMailAccount;
struct TEMailAddressItem;

// Put in front of a remote picture's source to stop any view loading it;
// the preview's picture commands look for the same text.
inline constexpr QStringView DisabledImagePrefix = u"about:disabled_";

// The evaluator of the picture pass of one CleanMailHTML: disables remote
// sources when hiding, restores disabled ones otherwise.
class TImgReplacer {
public:
    explicit TImgReplacer(bool AHideImages) : FHideImages(AHideImages) {}
    // The picture tag Match with its quoted source changed, or as it was.
    QString OnMatch(const QString& Match);

    bool FHideImages;
    bool FHasHiddenImages = false;
};

// The displayable HTML: scripts, the tracking pixel, compatibility meta
// tags, the base target and link targets removed, remote picture sources
// disabled (HideImages) or restored, the picture style block added (with a
// forced white page when ForceLight) and editability attributes removed.
// HasHiddenImages is written only for a non-empty HTML. Never adds scripts.
QString CleanMailHTML(const QString& HTML, bool HideImages, bool& HasHiddenImages, bool ForceLight);
QString PrepareMailHTML(const QString& HTML, bool HideImages, bool ForceLight);
// The host whose open-tracking pixels the clean-up removes; empty (the
// default) removes that pixel whatever host serves it.
void SetMailTrackingHost(const QString& Host);

// The inner HTML of the body without script and style elements, the rest as
// it was; nothing is loaded or fetched.
QString MailBodyInnerHTML(const QString& HTML);

// Whether the remote pictures of the message stay blocked ([Mail]
// DontDownloadImages, ImagesCollected and the allowed messages).
bool RemoteImagesBlocked(const QString& MessageID, const QString& Sender);
// The message's remote pictures show for the rest of the run.
void AllowRemoteImages(const QString& MessageID);

// An address of the ordinary contacts, from a list read once and kept.
bool IsContactAddress(TDB& DB, const QString& Address);
// Forgets the kept contacts and the per-address answers (the folder tree's
// reload and the main window's contact alert call it).
void ResetMailContactCaches();

// The list form of an address as [Mail] ContactsShowType2 and
// ContacsNameOnlyFor say; texts without a name or no address unchanged.
QString DisplayAddress(const QString& Text);
// Split at every comma, each piece trimmed and shown, joined with ", ".
QString DisplayAddressList(const QString& Text);

// Adds the address to Contacts (null when its address is empty or a contact
// already has it: that one is opened in the editor when Edit). Without Edit
// the new contact is returned unsaved; with Edit it is stored and edited,
// and a cancelled editor deletes it to the trash again (then null).
TContact* AddContactFromAddress(TContactList& Contacts, const TEMailAddressItem& Address, bool Edit);
// The address becomes (or stays) a collected address and a member of the
// account's collected-address group, made when missing.
void AddAddressToGroup(qint32 idAccount, const TEMailAddressItem& Address);
// The body menus' address entries: the address opened in the contact
// editor (a new contact stored first, deleted again when the editor is
// cancelled), and a new message to it from the default account.
void AddAddressAsContact(const QString& Address);
void ComposeMessageTo(const QString& Address);
// A new contact from an address text ("Name <address>"), in its editor when
// EditMode, stored with the contact list (the main window's address
// command, through the mail window's interface).
void AddContactFromAddressText(const QString& AddressText, bool EditMode);

// Look-ups on the preview's document: inside a table, on a link, the local
// file of a picture (empty for disabled or "about:" sources).
bool IsInTable(const QTextCursor& Cursor);
bool IsInLink(const QTextCharFormat& Format);
QString GetImageFilePath(const QTextCharFormat& Format);
// The local path of a "file:" URL; any other URL without a leading
// "about:blank", or else "about:" (both compared with case).
QString URLToFilePath(const QString& URL);

// The caption of a template variable ("Email.…", "Message.…"), any case;
// empty for an unknown name.
QString TemplateVarCaption(const QString& Name);
// The high folder type of the account's folder (0 without an account or
// folder).
int GetFolderHighType(TMailAccount* Account, qint64 idFolder);
// The index of the picture writer for MimeType (exact case) among
// QImageWriter's MIME types, -1 without one; Format gets its format name.
int GetImageEncoderClsid(const QString& MimeType, QByteArray& Format);

class QWidget;

// Opens a link clicked in a received message: http, https, ftp and news
// addresses through the desktop, mailto addresses in the composer; any
// other scheme (file:, custom handlers) only after the user agreed to a
// question showing the address (owned by Owner). True when it was handed on.
bool OpenMailLink(const QString& URL, QWidget* Owner = nullptr);

// The entries of an address header as the header rows show them: split at
// each comma outside double quotes once an "@" was seen in the entry (a
// quote escaped with a backslash does not count), each trimmed; the
// trimmed rest is the last entry when not empty.
QStringList SplitAddressEntries(const QString& Addresses);
