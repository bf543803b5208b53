#include "sync/davsync/CloudLayout.h"

#include "core/settings/SettingsOther.h"

namespace CloudLayout {

namespace {
// In the order of TCloudKind.
constexpr TCloudTable GTables[ckCloudKindCount] = {
    {"Categories.csv", "", false, -5},
    {"ToDoLists.csv", "", false, -2},
    {"TaskFields.csv", "", false, -3},
    {"TaskLinks.csv", "", false, 0},
    {"TaskAttachments.csv", "TaskAttachments", false, -103},
    {"ToDoLinks.csv", "", false, 0},
    {"ToDoAttachments.csv", "ToDoAttachments", false, -104},
    {"NoteTrees.csv", "", false, -10},
    {"NoteIcons.csv", "NoteIcons", false, -13},
    {"Notes.csv", "Notes", false, -11},
    {"NoteTabs.csv", "Notes", false, -12},
    {"NoteLinks.csv", "", false, 0},
    {"NoteAttachments.csv", "NoteAttachments", false, -102},
    {"ContFields.csv", "", false, -6},
    {"GroupFields.csv", "", false, -8},
    {"ContLinks.csv", "", false, 0},
    {"ContAttachments.csv", "ContAttachments", false, -100},
    {"ContGroupAttachments.csv", "ContGroupAttachments", false, -101},
    {"PassGroups.csv", "", true, -16},
    {"PassEntries.csv", "", true, -15},
    {"PassFields.csv", "", false, -14},
    {"PassLinks.csv", "", true, 0},
    {"PassAttachments.csv", "PassAttachments", false, -110},
    {"Templates.csv", "", false, -18},
};
} // namespace

const TCloudTable& Table(TCloudKind Kind) {
    return GTables[Kind];
}

QString MakerServer() {
    QString host = Settings::Backup::VCServer.Get().trimmed();
    while (host.endsWith(u'/')) host.chop(1);
    if (!host.contains(QLatin1String("://"))) host.prepend(QLatin1String("https://"));
    return host;
}

QString MakerWebDAVRoot() {
    return MakerServer() + QLatin1String("/remote.php/webdav/");
}

QString MakerCalDAVBase() {
    return MakerServer() + QLatin1String("/vexa/remote.php/caldav/");
}

QString MakerCardDAVBase() {
    return MakerServer() + QLatin1String("/vexa/");
}

QString OwnCloudWDBaseURL(const QString& ProfileURL) {
    const QString u = ProfileURL.trimmed();
    const QString lower = u.toLower();
    const QString folder = QLatin1String(ProgramFolder) + u'/';
    const QLatin1String remote("remote.php");
    const qsizetype at = lower.indexOf(remote);
    if (at >= 0) return u.left(at + remote.size()) + QLatin1String("/webdav/") + folder;
    // O: the scheme, "://" and the host.
    const qsizetype scheme = lower.indexOf(QLatin1String("://"));
    const qsizetype slash = u.indexOf(u'/', scheme < 0 ? 0 : scheme + 3);
    const QString origin = slash < 0 ? u : u.left(slash);
    if (u.size() > origin.size() + 1) return (u.endsWith(u'/') ? u : u + u'/') + folder;
    return origin + QLatin1String("/remote.php/webdav/") + folder;
}

} // namespace CloudLayout
