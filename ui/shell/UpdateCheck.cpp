/*
 * Reads a page of pseudo-tags from the update service and decides from it whether to offer a newer
 * version. RunUpdateCheck drives the other functions: fetch the page, compare the offered version,
 * apply the rollout, fetch the history and cut it to the newer entries. The fetch turns its
 * failures into exceptions, and the one catch block sorts them into shown, ignored or counted.
 * Results leave through the callbacks and pointers of the context, which may be unset.
 */
#include "ui/shell/UpdateCheck.h"

#include "core/platform/VexaError.h"
#include "ui/shell/ShellState.h"
#include "core/utils/LangText.h"
#include "core/utils/VersionCompare.h"
#include "core/web/HTTPClient.h"

#include <QFileInfo>
#include <QUrl>

QString ExtractTag(const QString& Page, const QString& Name) {
    const QString open = u'<' + Name + u'>';
    // The closing bracket is part of the search, so Program_Version does not find the tag
    // Program_Version2.
    const qsizetype start = Page.indexOf(open);
    if (start < 0) return QString();
    const qsizetype from = start + open.size();
    const qsizetype end = Page.indexOf(QStringLiteral("</") + Name + u'>', from);
    return end < 0 ? QString() : Page.mid(from, end - from);
}

int RolloutPercent(const QString& Page) {
    bool ok = false;
    const int value = ExtractTag(Page, QStringLiteral("Rollout_Percent")).trimmed().toInt(&ok);
    // Text such as "30 %" does not convert and gives 100; a converted number is passed on without
    // a range check, so the caller handles values outside 0 to 100.
    return ok ? value : 100;
}

QString LocalizedHistoryURL(const QString& URL, const QString& WebCode, const QString& Languages) {
    if (WebCode.isEmpty() || !Languages.contains(WebCode)) return URL;
    // The extension of the path's last component, never a dot of the host.
    const qsizetype slash = URL.lastIndexOf(u'/');
    // With the code de, history.htm becomes history_de.htm. In v1.2/history the last dot lies
    // before the slash, so the code goes at the end: v1.2/history_de.
    const qsizetype dot = URL.lastIndexOf(u'.');
    if (dot <= slash) return URL + u'_' + WebCode;
    return URL.left(dot) + u'_' + WebCode + URL.mid(dot);
}

bool TrimVersionHistory(QStringList& Lines, const std::function<int(const QString& Version)>& Compare) {
    bool newer = false;
    // Starts at 1 so that the first line survives untested; UpdateNoticeSize takes a window size
    // from the first marker in the text.
    for (qsizetype i = 1; i < Lines.size(); ++i) {
        const QString line = Lines[i].trimmed();
        if (!line.startsWith(QStringLiteral("<!--"))) continue;
        // A marker not closed by "-->" still ends at its last three characters.
        const QString version = line.mid(4, std::max<qsizetype>(0, line.size() - 7)).trimmed();
        // Everything from this marker on is dropped, which relies on the history listing the
        // newest version first.
        if (Compare(version) < 1) {
            Lines.erase(Lines.begin() + i, Lines.end());
            break;
        }
        newer = true;
    }
    return newer;
}

QString FetchUpdatePage(THTTPClient& Client, const QString& URL) {
    Client.MaxBodySize = UpdatePageLimit;
    const THTTPError error = Client.Get(URL);
    // The exception types matter: IsUpdateServiceUnreached tells a lost connection from a wrong
    // answer by them. Codes not listed count as socket errors.
    switch (error) {
    case THTTPError::Ok:
        break;
    case THTTPError::Offline:
        throw EIdNotConnected(Client.ErrorText());
    case THTTPError::Timeout:
        throw EIdReadTimeout(Client.ErrorText().isEmpty() ? QStringLiteral("Read timed out") : Client.ErrorText());
    case THTTPError::TooLarge:
        throw EVexaError(QStringLiteral("The update page is too large"));
    default:
        throw EIdSocketError(Client.ErrorText().isEmpty() ? QStringLiteral("Connection failed") : Client.ErrorText());
    }
    if (Client.Status() != 200) throw EVexaError(QString::fromLatin1(Client.StatusLine()));
    return QString::fromUtf8(Client.ResponseBody());
}

bool IsUpdateServiceUnreached(const std::exception& Error) {
    return dynamic_cast<const EIdNotConnected*>(&Error) || dynamic_cast<const EIdReadTimeout*>(&Error) ||
           dynamic_cast<const EIdConnectTimeout*>(&Error) || dynamic_cast<const EIdSocketError*>(&Error);
}

bool RunUpdateCheck(const TUpdateCheckContext& Context, bool ShowError) {
    const auto compare = [&](const QString& Version) {
        return CompareVersion(Version, Context.RunningVersion, Context.RunningBuild);
    };
    bool result = false;
    try {
        THTTPClient client;
        if (Context.SetupClient) Context.SetupClient(client);
        client.ConnectTimeoutMs = ShowError ? 4000 : 1000;
        client.ReadTimeoutMs = ShowError ? 4000 : 1000;
        const QString pagePath =
            Context.BetaChannel ? QStringLiteral("/beta/vexa_pro_beta.htm") : QStringLiteral("/vexa_pro.htm");
        QString page = FetchUpdatePage(client, Context.UpdateHost + pagePath);
        page.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        QString offered = ExtractTag(page, QStringLiteral("Program_Version2"));
        if (offered.isEmpty()) offered = ExtractTag(page, QStringLiteral("Program_Version"));
        bool offer = compare(offered) >= 1;
        // With Rollout_Percent 30, the draws 0 to 29 are offered the version and 30 to 99 are not.
        // Without Random the draw is 0, which passes for any percentage above 0.
        if (offer && !ShowError) {
            const int percent = RolloutPercent(page);
            if (percent <= 0)
                offer = false;
            else if (percent < 100)
                offer = (Context.Random ? Context.Random() : 0) < percent;
        }
        if (offer) {
            const QString historyURL = LocalizedHistoryURL(ExtractTag(page, QStringLiteral("Update_File_History")),
                                                           Context.LanguageWebCode,
                                                           ExtractTag(page, QStringLiteral("Languages")));
            QStringList lines = FetchUpdatePage(client, historyURL).split(u'\n');
            for (QString& line : lines)
                if (line.endsWith(u'\r')) line.chop(1);
            // The history has the last word: without a newer marker in it no notice appears, even
            // though the page offered a version.
            result = TrimVersionHistory(lines, compare);
            if (result) {
                // Only the download page is offered; nothing fetched here is run.
                const QString download = ExtractTag(
                    page, Context.Portable ? QStringLiteral("Update_File_Portable") : QStringLiteral("Update_File"));
                if (Context.ShowNotice) Context.ShowNotice(lines.join(QStringLiteral("\r\n")), download);
            }
        }
        // Reached only when nothing above threw, so a failed check leaves the old date.
        if (Context.LastCheck) *Context.LastCheck = Context.Today;
        if (Context.CheckError) *Context.CheckError = 0;
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        ShellLog(QStringLiteral("CheckNewVersion: ") + message);
        result = true;
        if (ShowError) {
            if (Context.ShowErrorBox) Context.ShowErrorBox(message);
        } else if (IsUpdateServiceUnreached(e)) {
            // Offline or cut off: nothing is known about the service, and
            // nobody asked; the next start tries again.
        } else if (Context.CheckError) {
            ++*Context.CheckError;
            // Only a completed check or this message sets the count back to 0; failures to reach
            // the service leave it as it is.
            if (*Context.CheckError >= 3) {
                if (Context.ShowErrorBox) Context.ShowErrorBox(GetLangStr(2619));
                if (Context.OpenLink) Context.OpenLink(Context.WebsiteURL + QStringLiteral("get-vexa"));
                *Context.CheckError = 0;
            }
        }
    }
    return result;
}
