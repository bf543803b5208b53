/*
 * Cleans mail HTML for display, decides whether remote pictures may load, formats and stores mail
 * addresses as contacts, and routes clicked links. CleanMailHTML runs its passes in a fixed order;
 * each takes the whole text and returns it unchanged or rebuilt, and TImgReplacer reports through
 * a flag whether it disabled a picture. File-level variables hold the shared state: the tracking
 * host, two contact caches and the allowed Message-IDs. The contact caches fill on first use and
 * stay as they are until ResetMailContactCaches, so code that changes contacts has to call it
 * before later look-ups can see the change.
 */
#include "mail/window/MailHTML.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/LangText.h"
#include "core/utils/MailHeaders.h"
#include "core/platform/FormatText.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailWindowSeam.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/pickers/EditContactModal.h"
#include "ui/shell/ShellServices.h"

#include <QHash>
#include <QImageWriter>
#include <QRegularExpression>
#include <QSet>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

// ---- scanning helpers ----------------------------------------------------------------------
// The clean-up passes work tag by tag: a tag runs from "<" to the next ">",
// which every "<" between two ">" shares, so each pass is linear in the
// text even for hostile input (thousands of unclosed tags).

bool IsWordChar(QChar C) {
    // ASCII only: a letter with an accent, a hyphen or a slash ends a tag name here, so "<a-b"
    // counts as "<a" while "<abbr" does not.
    const char16_t u = C.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// The first "<Name" (any case) at or after From that ends the word there.
// Looks for "<" alone (a fast search) and compares the name at each.
qsizetype FindTagStart(const QString& Text, QStringView Name, qsizetype From) {
    // Name carries its leading "<", so len counts it and rest is the name without it. For "<a" in
    // "<abbr>" the name compares equal, but the "b" at index 2 is a word character, so the search
    // goes on.
    const qsizetype len = Name.size();
    const QStringView rest = Name.mid(1);
    while (true) {
        const qsizetype at = Text.indexOf(QLatin1Char('<'), From);
        // Positions only grow: when the name no longer fits at this "<", it cannot fit at a later
        // one either.
        if (at < 0 || at + len > Text.size()) return -1;
        if (QStringView(Text).mid(at + 1, len - 1).compare(rest, Qt::CaseInsensitive) == 0 &&
            (at + len == Text.size() || !IsWordChar(Text.at(at + len))))
            return at;
        // One step, not the length of the name, so that "<<a" still finds the tag at index 1.
        From = at + 1;
    }
}

// Every script element to its first closing tag.
QString RemoveScripts(const QString& Text) {
    // Kept text is gathered in stretches: copied is the end of the last removed part, and each
    // removal first appends what lies between it and the new start.
    QString out;
    qsizetype copied = 0, from = 0;
    while (true) {
        const qsizetype start = FindTagStart(Text, u"<script", from);
        if (start < 0) break;
        // 7 is the length of "<script". The closing tag is then looked for behind this ">", so
        // script text inside the opening tag's attributes does not end the element.
        const qsizetype gt = Text.indexOf(QLatin1Char('>'), start + 7);
        if (gt < 0) break;
        const qsizetype close = Text.indexOf(u"</script>", gt + 1, Qt::CaseInsensitive);
        // No closing tag after this one: none after any later one either.
        if (close < 0) break;
        out += QStringView(Text).mid(copied, start - copied);
        // 9 is the length of "</script>". In "a<script>x</script>b" start is 1 and close is 10, so
        // copying resumes at 19 and the result is "ab".
        copied = from = close + 9;
    }
    // A removal leaves copied above 0, so 0 means nothing was cut and the input goes back without
    // a rebuild.
    if (copied == 0) return Text;
    out += QStringView(Text).mid(copied);
    return out;
}

// Removes every tag "<Name…>" whose text after the name matches Rest
// anchored there (the whole tag up to its ">").
QString RemoveTags(const QString& Text, QStringView Name, const QRegularExpression& Rest) {
    // Name includes the "<", and Rest sees just the text between the name and the ">". A tag that
    // does not match stays inside the stretch not yet copied and is written out later with its
    // surroundings.
    QString out;
    qsizetype copied = 0, from = 0;
    bool changed = false;
    while (true) {
        // Rest begins with a blank: the name ends its word.
        const qsizetype start = FindTagStart(Text, Name, from);
        if (start < 0) break;
        // Rest holds no ">": it is matched within the tag alone, so no pass
        // reads the whole text again.
        const qsizetype gt = Text.indexOf(QLatin1Char('>'), start);
        if (gt < 0) break;
        // The anchor makes Rest match directly behind the name: <base target="_blank"> goes, while
        // a base tag with href as its first attribute stays.
        const QRegularExpressionMatch m =
            Rest.match(QStringView(Text).mid(start + Name.size(), gt - start - Name.size()), 0,
                       QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (!m.hasMatch()) {
            // Moves past this "<" alone; a further "<" before the same ">" is still tested as a
            // start of its own.
            from = start + 1;
            continue;
        }
        out += QStringView(Text).mid(copied, start - copied);
        copied = from = gt + 1;
        changed = true;
    }
    if (!changed) return Text;
    out += QStringView(Text).mid(copied);
    return out;
}

// Set through SetMailTrackingHost. While it is empty, RemoveTrackingPixels matches the path alone,
// whatever host stands before it.
QString TrackingHost;

// A tag holding the tracking host's open-pixel path.
QString RemoveTrackingPixels(const QString& Text) {
    static const QString path = QStringLiteral("/ae.edm.edm_open?tracelog");
    const QString needle = TrackingHost.isEmpty() ? path : TrackingHost + path;
    // Most of the work is skipped when the path occurs nowhere, which also spares the rebuild.
    if (!Text.contains(needle, Qt::CaseInsensitive)) return Text;
    QString out;
    // The position of the next path is kept in at: -2 means not looked up yet, -1 none left. It is
    // searched again only when the scan has passed it, which keeps the loop linear.
    qsizetype copied = 0, from = 0, at = -2;
    while (true) {
        const qsizetype lt = Text.indexOf(QLatin1Char('<'), from);
        if (lt < 0) break;
        const qsizetype gt = Text.indexOf(QLatin1Char('>'), lt + 1);
        if (gt < 0) break;
        // The tag is the first "<" of the stretch up to gt; at least one
        // character stands between it and the path.
        if (at != -1 && at < lt + 2) at = Text.indexOf(needle, lt + 2, Qt::CaseInsensitive);
        if (at < 0) break;
        // The path has to end before this ">" to belong to the tag. One that lies further on is
        // remembered in at for a later tag.
        if (at + needle.size() <= gt) {
            out += QStringView(Text).mid(copied, lt - copied);
            // Only a removal moves copied; from moves past every tag, so kept tags remain in the
            // pending stretch.
            copied = gt + 1;
        }
        from = gt + 1;
    }
    if (copied == 0) return Text;
    out += QStringView(Text).mid(copied);
    return out;
}

// The first target attribute of every link tag.
QString RemoveLinkTargets(const QString& Text) {
    if (!Text.contains(QLatin1StringView("target="), Qt::CaseInsensitive)) return Text;
    // The leading blank is part of the match, so it goes with the attribute and "data-target=" is
    // left alone. <a href="x" target="_blank"> becomes <a href="x">.
    static const QRegularExpression target(QStringLiteral("\\s+target=[\"']?[^\"' >]+[\"']?"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype copied = 0, from = 0;
    bool changed = false;
    while (true) {
        const qsizetype start = FindTagStart(Text, u"<a", from);
        if (start < 0) break;
        qsizetype end = Text.indexOf(QLatin1Char('>'), start);
        // An unclosed link tag is taken to run to the end of the text, so its target is still
        // removed.
        if (end < 0) end = Text.size();
        const QStringView tag = QStringView(Text).mid(start, end - start);
        const QRegularExpressionMatch m = target.match(tag);
        if (!m.hasMatch()) {
            // Every later "<a" of the same tag sees less of it: no match either.
            from = end;
            continue;
        }
        out += QStringView(Text).mid(copied, start + m.capturedStart() - copied);
        // Scanning resumes right behind the attribute, and the rest of the tag is copied with the
        // next stretch. As the next search wants a new "<a", a second target in the same tag
        // stays.
        copied = from = start + m.capturedEnd();
        changed = true;
    }
    if (!changed) return Text;
    out += QStringView(Text).mid(copied);
    return out;
}

// Each picture tag through the replacer.
QString ReplaceImages(const QString& Text, TImgReplacer& Replacer) {
    // The same Replacer sees each tag in turn, so its FHasHiddenImages sums up the whole text once
    // this returns.
    QString out;
    qsizetype copied = 0, from = 0;
    bool changed = false;
    while (true) {
        const qsizetype start = FindTagStart(Text, u"<img", from);
        if (start < 0) break;
        const qsizetype gt = Text.indexOf(QLatin1Char('>'), start + 4);
        if (gt < 0) break;
        const QString tag = Text.mid(start, gt + 1 - start);
        const QString replaced = Replacer.OnMatch(tag);
        // A tag the replacer hands back unchanged is not copied here; it goes out with the next
        // stretch or the tail.
        if (replaced != tag) {
            out += QStringView(Text).mid(copied, start - copied);
            out += replaced;
            copied = gt + 1;
            changed = true;
        }
        from = gt + 1;
    }
    if (!changed) return Text;
    out += QStringView(Text).mid(copied);
    return out;
}

// The style block that fits pictures to the view and, for a dark theme,
// forces light colours; added once.
QString AddStyleBlock(const QString& Text, bool ForceLight) {
    // The selector doubles as the marker that the block is already there. Renaming it in the block
    // below means renaming it here too, or a text cleaned twice gets two blocks.
    if (Text.contains(QLatin1StringView(".toggle-image.fit"))) return Text;
    QString block = QStringLiteral(
        "<style>  .toggle-image.fit { width: initial; height: auto; max-width: 100%; }  .toggle-image.full { "
        "width: auto; height: auto; max-width: none; }  mark { color-scheme: only light !important; }");
    if (ForceLight)
        block += QStringLiteral("  html, body { background-color: white !important; color: black !important; }");
    block += QStringLiteral("a.vexa-variable { color: inherit; text-decoration: none; border-bottom: 1px dashed "
                            "#808080; cursor: default; }</style>");
    QString result = Text;
    // Three places, tried in turn: the end of an existing head, the front of a text that has no
    // body tag, or a new head put before the body tag. At the end of the head the rules follow the
    // mail's own style blocks there, which counts between rules of equal weight.
    if (Text.contains(u"</head>")) {
        result.insert(Text.indexOf(u"</head>", 0, Qt::CaseInsensitive), block);
    } else if (!Text.contains(u"<body")) {
        result.prepend(block);
    } else {
        const qsizetype at = Text.indexOf(u"<body", 0, Qt::CaseInsensitive);
        // The 5 replaced characters are "<body", put back at the end of the new text, so the tag's
        // attributes stay attached to it: <body class="x"> only gains a head in front.
        result.replace(at, 5, QStringLiteral("<head>") + block + QStringLiteral("</head><body"));
    }
    return result;
}

// ---- contact caches -----------------------------------------------------------------------

// The lower-cased texts of the enabled fields of every ordinary contact,
// read once; null until the first look-up.
std::unique_ptr<QSet<QString>> ContactAddresses;
// Per address (lower-cased): whether it belongs to a contact.
QHash<QString, bool> ContactNames;
// Message-IDs whose remote pictures the user allowed.
std::unique_ptr<QSet<QString>> AllowedMessages;

// Builds the set aside and moves it into ContactAddresses at the end. With no contacts the pointer
// still becomes non-null, so an empty list is not read again at each look-up.
void LoadContactCache(TDB& DB) {
    auto addresses = std::make_unique<QSet<QString>>();
    TContactList contacts(DB);
    contacts.LoadAll();
    const qsizetype fields = contacts.Fields().EnabledCount();
    for (qsizetype i = 0; i < contacts.Count(); ++i)
        for (qsizetype f = 0; f < fields; ++f) {
            const QString value = contacts.Get(i)->GetField(f);
            // Any enabled field counts, not one fixed address field; the "@" test keeps names and
            // numbers out of the set.
            if (value.contains(QLatin1Char('@'))) addresses->insert(value.toLower());
        }
    ContactAddresses = std::move(addresses);
}

// Remembers both answers per address. A false one is kept too, also when MainDatabase() gave null,
// and lasts until ResetMailContactCaches.
bool AddressOfContact(const QString& Address) {
    const QString key = Address.toLower();
    const auto it = ContactNames.constFind(key);
    if (it != ContactNames.constEnd()) return it.value();
    TDatabase* db = MainDatabase();
    const bool known = db && IsContactAddress(*db, Address);
    ContactNames.insert(key, known);
    return known;
}

// Whether an enabled field of the contact equals the address (any case).
bool ContactHasAddress(TContact& Contact, const QString& Address) {
    const qsizetype fields = Contact.GetList().Fields().EnabledCount();
    for (qsizetype f = 0; f < fields; ++f)
        if (Contact.GetField(f).compare(Address, Qt::CaseInsensitive) == 0) return true;
    return false;
}

} // namespace

// ---- HTML ---------------------------------------------------------------------------------

QString TImgReplacer::OnMatch(const QString& Match) {
    // The back reference ends the value at the same kind of quote that opened it, so a
    // double-quoted source may hold an apostrophe. A tag with an unquoted src does not match and
    // is returned as it came.
    static const QRegularExpression src(QStringLiteral("src=([\"'])(.*?)\\1"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = src.match(Match);
    if (!m.hasMatch()) return Match;
    const QString quote = m.captured(1);
    const QString source = m.captured(2);
    QString changed = source;
    // Hiding puts DisabledImagePrefix before an http or https source. One that already has the
    // prefix is not given a second and does not set the flag; embedded sources such as "cid:" are
    // left alone.
    if (FHideImages) {
        if (source.startsWith(QLatin1StringView("http"), Qt::CaseInsensitive) &&
            !source.startsWith(DisabledImagePrefix)) {
            changed = DisabledImagePrefix.toString() + source;
            FHasHiddenImages = true;
        }
    } else if (source.startsWith(DisabledImagePrefix)) {
        // With hiding off the prefix is taken away again, so HTML that was cleaned with hidden
        // pictures can be run through once more to show them.
        changed = source.mid(DisabledImagePrefix.size());
    }
    if (changed == source) return Match;
    QString tag = Match;
    const QString attribute = m.captured(0);
    // Replaces the attribute as it was matched, with its own kind of quote; "SRC=" comes out as
    // "src=". The other attributes are not touched.
    tag.replace(tag.indexOf(attribute), attribute.size(), QStringLiteral("src=") + quote + changed + quote);
    return tag;
}

void SetMailTrackingHost(const QString& Host) {
    TrackingHost = Host;
}

// Empty HTML returns before HasHiddenImages is assigned, so the caller has to initialise it, as
// PrepareMailHTML does.
QString CleanMailHTML(const QString& HTML, bool HideImages, bool& HasHiddenImages, bool ForceLight) {
    if (HTML.isEmpty()) return QString();
    HasHiddenImages = false;
    static const QRegularExpression metaRest(QStringLiteral("\\s+http-equiv=[\"']?x-ua-compatible[\"']?"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression baseRest(QStringLiteral("\\s+target=[\"']?_blank[\"']?"),
                                             QRegularExpression::CaseInsensitiveOption);
    // Scripts go first so that tags quoted inside them are not treated as mail content by the
    // later passes. Tracking pixels go before ReplaceImages, so a removed pixel does not by itself
    // report hidden pictures.
    QString text = RemoveScripts(HTML);
    text = RemoveTrackingPixels(text);
    text = RemoveTags(text, u"<meta", metaRest);
    text = RemoveTags(text, u"<base", baseRest);
    text = RemoveLinkTargets(text);
    TImgReplacer replacer(HideImages);
    text = ReplaceImages(text, replacer);
    HasHiddenImages = replacer.FHasHiddenImages;
    text = AddStyleBlock(text, ForceLight);
    // Pictures of WebP show through the image plugin: no script is added.
    text.remove(QLatin1StringView("contenteditable=\"true\""), Qt::CaseInsensitive);
    // Both removals work on the whole text, not just inside tags, and take the double-quoted form
    // alone.
    text.remove(QLatin1StringView("contenteditable=\"false\""), Qt::CaseInsensitive);
    return text;
}

// For callers with no use for the hidden-picture flag, which is dropped here.
QString PrepareMailHTML(const QString& HTML, bool HideImages, bool ForceLight) {
    bool hidden = false;
    return CleanMailHTML(HTML, HideImages, hidden, ForceLight);
}

namespace {
// Removes every Name element (its content up to the first closing tag, or
// to the end when unclosed, as a parser reads raw text) and stray closing
// tags of Name.
QString RemoveRawTextElements(const QString& Text, QStringView Name) {
    // Name comes without "<" here, unlike in RemoveTagsNamed; both search texts are built from it
    // and then follow FindTagStart's word rule.
    const QString open = QLatin1Char('<') + Name.toString();
    const QString close = QStringLiteral("</") + Name.toString();
    QString out;
    // start is the next opening tag and stray the next closing one; -2 means not looked up yet, -1
    // none left.
    qsizetype copied = 0, from = 0, start = -2, stray = -2;
    bool changed = false;
    while (from < Text.size()) {
        // Each position is looked up again only once it has been passed.
        if (start != -1 && start < from) start = FindTagStart(Text, open, from);
        if (stray != -1 && stray < from) stray = FindTagStart(Text, close, from);
        if (start < 0 && stray < 0) break;
        qsizetype end;
        // A closing tag ahead of the next opening one has no element to end: the tag alone is cut,
        // and the text before it is kept.
        if (stray >= 0 && (start < 0 || stray < start)) {
            out += QStringView(Text).mid(copied, stray - copied);
            const qsizetype gt = Text.indexOf(QLatin1Char('>'), stray);
            end = gt < 0 ? Text.size() : gt + 1;
        } else {
            out += QStringView(Text).mid(copied, start - copied);
            const qsizetype gt = Text.indexOf(QLatin1Char('>'), start);
            // A closing tag found inside the opening tag's own attributes does not end the
            // element. In <style title="</style">x</style>y the ">" is at 22, so the hit at 14 is
            // dropped, the one at 24 is used, and "y" at 32 is kept.
            if (stray != -1 && gt >= 0 && stray <= gt) stray = FindTagStart(Text, close, gt + 1);
            const qsizetype closeGt = gt < 0 || stray < 0 ? -1 : Text.indexOf(QLatin1Char('>'), stray);
            end = closeGt < 0 ? Text.size() : closeGt + 1;
        }
        // end lies behind the tag just handled, so each round advances and the loop finishes.
        copied = from = end;
        changed = true;
    }
    if (!changed) return Text;
    out += QStringView(Text).mid(copied);
    return out;
}

// Removes the first Name element with its content (head), when present.
QString RemoveElement(const QString& Text, QStringView Name) {
    // The search follows the word rule, so "<header" is not taken for "<head".
    const QString open = QLatin1Char('<') + Name.toString();
    const qsizetype start = FindTagStart(Text, open, 0);
    if (start < 0) return Text;
    const qsizetype closeAt = Text.indexOf(QStringLiteral("</") + Name.toString(), start, Qt::CaseInsensitive);
    const qsizetype gt = closeAt < 0 ? -1 : Text.indexOf(QLatin1Char('>'), closeAt);
    // Without a complete closing tag everything from the opening tag on is dropped.
    if (gt < 0) return Text.left(start);
    return Text.left(start) + Text.mid(gt + 1);
}

// Name includes the "<" or "</". Just the tags go and the text between them stays; a last tag
// without ">" is left in place.
QString RemoveTagsNamed(const QString& Text, QStringView Name) {
    QString out;
    qsizetype copied = 0, from = 0;
    while (true) {
        const qsizetype start = FindTagStart(Text, Name, from);
        if (start < 0) break;
        const qsizetype gt = Text.indexOf(QLatin1Char('>'), start);
        if (gt < 0) break;
        out += QStringView(Text).mid(copied, start - copied);
        copied = from = gt + 1;
    }
    if (copied == 0) return Text;
    out += QStringView(Text).mid(copied);
    return out;
}
} // namespace

// Script and style go first because their raw text may contain "<body" or "</body", which the
// searches below would take for the real tags.
QString MailBodyInnerHTML(const QString& HTML) {
    if (HTML.isEmpty()) return QString();
    QString text = RemoveRawTextElements(HTML, u"script");
    text = RemoveRawTextElements(text, u"style");
    const qsizetype body = FindTagStart(text, u"<body", 0);
    if (body >= 0) {
        const qsizetype gt = text.indexOf(QLatin1Char('>'), body);
        // A body tag that never ends has no content to return.
        if (gt < 0) return QString();
        // The last closing tag counts, so text behind an earlier "</body" is still kept.
        qsizetype end = text.lastIndexOf(u"</body", -1, Qt::CaseInsensitive);
        // Covers both a missing closing tag (-1) and one that stands before the body tag: the
        // content then runs to the end of the text.
        if (end < gt) end = text.size();
        // For "<body>Hi</body>" gt is 5 and end is 8, so 2 characters from index 6 are taken:
        // "Hi".
        QString inner = text.mid(gt + 1, end - gt - 1);
        // What a parser keeps of the rest after a closing body tag.
        return RemoveTagsNamed(RemoveTagsNamed(inner, u"</html"), u"</body");
    }
    // No body tag: the body is what stands outside the head and the
    // document's own tags.
    text = RemoveElement(text, u"head");
    text = RemoveTagsNamed(text, u"<!doctype");
    text = RemoveTagsNamed(text, u"<html");
    text = RemoveTagsNamed(text, u"</html");
    return text;
}

// ---- remote pictures ----------------------------------------------------------------------

bool RemoteImagesBlocked(const QString& MessageID, const QString& Sender) {
    // Blocking applies only with this setting on. Then either a known sender, when ImagesCollected
    // is on, or a message the user allowed lifts it; the sender look-up is skipped when that
    // setting is off.
    if (!Settings::Mail::DontDownloadImages.Get()) return false;
    if (Settings::Mail::ImagesCollected.Get()) {
        TDatabase* db = MainDatabase();
        if (db && IsKnownSender(*db, Sender)) return false;
    }
    if (AllowedMessages && AllowedMessages->contains(MessageID)) return false;
    return true;
}

void AllowRemoteImages(const QString& MessageID) {
    // An empty ID would be shared by all messages that lack one, so allowing it would unblock them
    // together. The set is kept in memory, and ResetMailContactCaches does not clear it.
    if (MessageID.isEmpty()) return;
    if (!AllowedMessages) AllowedMessages = std::make_unique<QSet<QString>>();
    AllowedMessages->insert(MessageID);
}

// ---- addresses ----------------------------------------------------------------------------

bool IsContactAddress(TDB& DB, const QString& Address) {
    // The first call after a reset fills the cache from the DB it is given. Later calls use that
    // set whatever DB they pass.
    if (!ContactAddresses) LoadContactCache(DB);
    if (!IsPlainEmail(Address)) return false;
    return ContactAddresses->contains(Address.toLower());
}

// The two go together: ContactNames holds answers drawn from ContactAddresses and would keep stale
// ones if only the set were dropped. The next look-up reloads the contacts.
void ResetMailContactCaches() {
    ContactAddresses.reset();
    ContactNames.clear();
}

QString DisplayAddress(const QString& Text) {
    if (!IsEmail(Text)) return Text;
    const TEMailAddressList items = ParseEMailAddressList(Text);
    if (items.isEmpty()) return Text;
    const TEMailAddressItem& item = items.first();
    if (!IsPlainEmail(item.Address) || item.Name.trimmed().isEmpty()) return Text;
    const int form = Settings::Mail::ContactsShowType2.Get();
    QString result;
    if (form == 0)
        result = item.Name + QStringLiteral(" <") + item.Address + QLatin1Char('>');
    else if (form == 1)
        result = item.Name.trimmed();
    else
        result = item.Address;
    // Shortens forms 0 and 2 to the name when the address belongs to a contact; form 1 shows the
    // name already, so the contact look-up is spared.
    if (Settings::Mail::ContacsNameOnlyFor.Get() && (form == 0 || form == 2) && AddressOfContact(item.Address))
        result = item.Name;
    result.remove(QLatin1Char('"'));
    return result;
}

QString DisplayAddressList(const QString& Text) {
    QStringList parts = Text.split(QLatin1Char(','));
    for (QString& part : parts) part = DisplayAddress(part.trimmed());
    return parts.join(QStringLiteral(", "));
}

// Returns a contact only when a new one was made and kept. Null stands for an empty address, an
// address already in the list, or a cancelled editor, so a caller cannot tell these apart. The
// contact belongs to Contacts and must not outlive it.
TContact* AddContactFromAddress(TContactList& Contacts, const TEMailAddressItem& Address, bool Edit) {
    if (Address.Address.isEmpty()) return nullptr;
    if (const qsizetype found = Contacts.FindText(Address.Address); found >= 0) {
        if (Edit) EditContactModal(Contacts.DB(), Contacts.Get(found)->idItem(), Contacts.CollectedAdr());
        return nullptr;
    }
    TContact* contact = Contacts.AddNew();
    contact->SetFullName(Address.Name);
    contact->SetFieldByID(5, Address.Address);
    // Without Edit the contact is handed back unsaved, and the caller has to store it.
    if (!Edit) return contact;
    // Stored before editing because the editor is given the contact's ID and not the object.
    contact->Store(false);
    if (EditContactModal(Contacts.DB(), contact->idItem(), Contacts.CollectedAdr())) return contact;
    // The list frees a deleted contact: nothing is left to hand back.
    Contacts.DeleteItem(contact, true, false);
    return nullptr;
}

// Finds or creates the contact, then finds or creates the account's group, and links the two. The
// first contact with the address and the first group whose parent is idAccount are used.
void AddAddressToGroup(qint32 idAccount, const TEMailAddressItem& Address) {
    TDatabase* db = MainDatabase();
    if (!db) return;
    TContactList groups(*db, true, true);
    TContactList contacts(*db, false, true);
    groups.LoadAll();
    contacts.LoadAll();
    const QString name = Address.Name.isEmpty() ? Address.Address : Address.Name;
    TContact* contact = nullptr;
    for (qsizetype i = 0; i < contacts.Count() && !contact; ++i)
        if (ContactHasAddress(*contacts.Get(i), Address.Address)) contact = contacts.Get(i);
    if (contact) {
        const QString subject = contact->FullName();
        // Fills in a name only where there is none or where it merely repeats the address; a name
        // entered for the contact is not overwritten.
        if (subject.isEmpty() || subject == Address.Address) contact->SetFullName(name);
    } else {
        contact = contacts.AddNew();
        contact->SetFullName(name);
        contact->SetFieldByID(5, Address.Address);
    }
    // Saved before its idItem() is written into the group below.
    contact->Store(false);
    TContactGroup* group = nullptr;
    for (qsizetype i = 0; i < groups.Count() && !group; ++i)
        if (groups.Get(i)->idParent() == idAccount) group = static_cast<TContactGroup*>(groups.Get(i));
    if (!group) {
        // The cast is unchecked: it relies on this list, opened for groups, creating TContactGroup
        // objects.
        group = static_cast<TContactGroup*>(groups.AddNew());
        group->SetidParent(idAccount);
        group->Store(false);
    }
    group->AddContact(QString::number(contact->idItem()));
    group->StoreContacts(false);
}

// Uses the first address of the text and ignores the rest.
void AddContactFromAddressText(const QString& AddressText, bool EditMode) {
    TDatabase* db = MainDatabase();
    const TEMailAddressList items = ParseEMailAddressList(AddressText);
    if (!db || items.isEmpty()) return;
    TContactList contacts(*db);
    contacts.LoadAll();
    // With EditMode on, AddContactFromAddress has already stored or deleted the contact, so only
    // the other case is stored here.
    if (TContact* contact = AddContactFromAddress(contacts, items.first(), EditMode); contact && !EditMode)
        contact->Store(false);
    // Runs even after a null result, since an existing contact may have been changed in the
    // editor.
    ResetMailContactCaches();
}

// ---- the preview's document ---------------------------------------------------------------

bool IsInTable(const QTextCursor& Cursor) {
    return Cursor.currentTable() != nullptr;
}

bool IsInLink(const QTextCharFormat& Format) {
    // An anchor without an address is only a named place in the document, not a link.
    return Format.isAnchor() && !Format.anchorHref().isEmpty();
}

// "about:blank" has to be tested before "about:": "about:blank/tmp/a.png" gives "/tmp/a.png",
// while the shorter prefix would leave "blank/tmp/a.png". Text with none of these prefixes is
// returned as it is.
QString URLToFilePath(const QString& URL) {
    if (URL.startsWith(QLatin1StringView("file:"), Qt::CaseInsensitive)) return QUrl(URL).toLocalFile();
    if (URL.startsWith(QLatin1StringView("about:blank"))) return URL.mid(11);
    if (URL.startsWith(QLatin1StringView("about:"))) return URL.mid(6);
    return URL;
}

// A source starting with "about:" gives an empty path, although URLToFilePath would strip that
// prefix. A web address passes through unchanged, so the result need not name a local file.
QString GetImageFilePath(const QTextCharFormat& Format) {
    if (!Format.isImageFormat()) return QString();
    const QString source = Format.toImageFormat().name();
    if (source.startsWith(QLatin1StringView("about:"), Qt::CaseInsensitive)) return QString();
    return URLToFilePath(source);
}

// ---- small look-ups -----------------------------------------------------------------------

QString TemplateVarCaption(const QString& Name) {
    struct TVar {
        const char* Name;
        int Text;
    };
    // Pairs each variable name with the language text ID of its caption; a new variable needs just
    // a row here. Names compare in any case, and an unknown one gives an empty string.
    static constexpr TVar vars[] = {
        {"Email.Subject", 6900},       {"Email.To", 6901},           {"Email.Cc", 6902},
        {"Email.Bcc", 6903},           {"Email.SendUsingAccount", 6904}, {"Email.SenderName", 6905},
        {"Email.SenderEmail", 6906},   {"Message.Subject", 6950},    {"Message.Body", 6951},
        {"Message.HTMLBody", 6952},    {"Message.SenderName", 6953}, {"Message.SenderEmail", 6954},
        {"Message.QuotedText", 6955},  {"Message.SentOn", 6956},     {"Message.Received", 6957},
        {"Message.To", 6958},          {"Message.Cc", 6959},
    };
    for (const TVar& var : vars)
        if (Name.compare(QLatin1StringView(var.Name), Qt::CaseInsensitive) == 0) return GetLangStr(var.Text);
    return QString();
}

int GetFolderHighType(TMailAccount* Account, qint64 idFolder) {
    if (!Account) return 0;
    // Folders are loaded on first need. The result 0 also stands for a null account and for a
    // folder that is not found.
    if (Account->Folders().Count() == 0) Account->LoadFolders();
    TMailFolder* folder = Account->FindFolder(idFolder);
    return folder ? folder->GetHighFolderType() : 0;
}

// Returns the index of the type in Qt's list of writable types, or -1. On -1 Format keeps what the
// caller had in it, so the result has to be checked first.
int GetImageEncoderClsid(const QString& MimeType, QByteArray& Format) {
    const QList<QByteArray> types = QImageWriter::supportedMimeTypes();
    int result = -1;
    for (qsizetype i = 0; i < types.size(); ++i) {
        if (QString::fromLatin1(types.at(i)) != MimeType) continue;
        const QList<QByteArray> formats = QImageWriter::imageFormatsForMimeType(types.at(i));
        Format = formats.isEmpty() ? QByteArray() : formats.first();
        result = int(i);
    }
    return result;
}

// ---- links and address entries ------------------------------------------------------------

bool OpenMailLink(const QString& URL, QWidget* Owner) {
    const QString Link = URL.trimmed();
    if (Link.isEmpty()) return false;
    const QString Scheme = QUrl(Link).scheme().toLower();
    if (Scheme == QLatin1StringView("mailto"))
        return OpenMessageEditor(-1, -1, -1, -1, rtNone, Link.mid(Link.indexOf(QLatin1Char(':')) + 1));
    if (Scheme == QLatin1StringView("http") || Scheme == QLatin1StringView("https") ||
        Scheme == QLatin1StringView("ftp") || Scheme == QLatin1StringView("news"))
        return OpenLink(Link);
    // Anything else may start a program or open a local file: the user decides.
    const QString Question = Format(GetLangStr(6211), {Link});
    // The second button, No, is the default, and any answer other than Yes leaves the link
    // unopened.
    if (ShowMessageBoxOwned(Owner, Question, GetLangStr(82), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return false;
    return OpenLink(Link);
}

QStringList SplitAddressEntries(const QString& Addresses) {
    QStringList Entries;
    QString Entry;
    bool Quoted = false;
    bool SeenAt = false;
    for (qsizetype i = 0; i < Addresses.size(); ++i) {
        const QChar C = Addresses[i];
        // An escaped quote inside a quoted name is copied with its backslash and does not end the
        // quoting.
        if (Quoted && C == QLatin1Char('\\') && i + 1 < Addresses.size() && Addresses[i + 1] == QLatin1Char('"')) {
            Entry += C;
            Entry += Addresses[++i];
            continue;
        }
        if (C == QLatin1Char('"')) {
            Quoted = !Quoted;
        } else if (!Quoted && C == QLatin1Char('@')) {
            SeenAt = true;
        } else if (!Quoted && SeenAt && C == QLatin1Char(',')) {
            // The entry holds at least its "@" here, so it cannot be blank; the remainder after
            // the loop can be and is tested.
            Entries << Entry.trimmed();
            Entry.clear();
            Quoted = false;
            SeenAt = false;
            continue;
        }
        Entry += C;
    }
    if (const QString Rest = Entry.trimmed(); !Rest.isEmpty()) Entries << Rest;
    return Entries;
}

// The name is left empty. The returned contact can be ignored because with Edit on it has already
// been stored or deleted.
void AddAddressAsContact(const QString& Address) {
    TDatabase* db = MainDatabase();
    if (!db || Address.isEmpty()) return;
    TContactList contacts(*db);
    contacts.LoadAll();
    // A contact that has the address opens; otherwise a new one is stored
    // and opened, and deleted again when the editor is cancelled.
    AddContactFromAddress(contacts, TEMailAddressItem{QString(), Address}, true);
    // Reset whatever the editor's outcome, so that the next look-up sees contacts added or changed
    // there.
    ResetMailContactCaches();
}

// Writes from the default account, whereas a mailto link in OpenMailLink passes -1 for the
// account.
void ComposeMessageTo(const QString& Address) {
    TDatabase* db = MainDatabase();
    if (!db || Address.isEmpty()) return;
    OpenMessageEditor(GetDefAccountID(*db), -1, -1, -1, rtNone, Address);
}
