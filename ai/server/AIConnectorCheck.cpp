/*
 * Reads dotted version numbers, compares a connector's version with a minimum, and works out its
 * place and application from executable paths. The version functions share one strict parser and
 * work on text alone; the place look-up also asks the disk which files lie beside the executable.
 * Nothing is kept between calls.
 */
#include "ai/server/AIConnectorCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <vector>

namespace {

// Numbers may be left half filled on failure, so callers use it only after true. The split keeps
// empty parts, so "1..3" has three parts and fails on the middle one.
bool ReadConnectorParts(const QString& Text, std::vector<qint64>& Numbers) {
    const QStringList Parts = Text.split(QLatin1Char('.'));
    if (Parts.size() != 3 && Parts.size() != 4) return false;
    Numbers.clear();
    for (const QString& Part : Parts) {
        // Nine digits keep the value at or below 999999999, so the sum below cannot overflow.
        if (Part.isEmpty() || Part.size() > 9) return false;
        qint64 Value = 0;
        for (const QChar C : Part) {
            // A plain range test, because QChar::isDigit would also let digits of other scripts
            // through.
            if (C < QLatin1Char('0') || C > QLatin1Char('9')) return false;
            Value = Value * 10 + (C.unicode() - '0');
        }
        Numbers.push_back(Value);
    }
    return true;
}

QString NormalConnectorVersion(const std::vector<qint64>& Numbers) {
    QStringList Parts;
    for (const qint64 N : Numbers) Parts << QString::number(N);
    return Parts.join(QLatin1Char('.'));
}

bool IsConnectorPlace(const QString& Place) {
    return Place == QLatin1String("claude_extension") || Place == QLatin1String("vexa_folder") ||
           Place == QLatin1String("other");
}

} // namespace

bool ReadAIConnectorVersion(const QString& Text, QString& Normal, int& Parts) {
    std::vector<qint64> Numbers;
    if (!ReadConnectorParts(Text, Numbers)) return false;
    Normal = NormalConnectorVersion(Numbers);
    Parts = int(Numbers.size());
    return true;
}

TAIConnectorCheck CheckAIConnector(const QString& Version, const QString& Place, const QString& Minimum) {
    TAIConnectorCheck Check;
    std::vector<qint64> Have, Need;
    const bool HaveOk = ReadConnectorParts(Version, Have);
    const bool NeedOk = ReadConnectorParts(Minimum, Need);
    // Without a usable three-part minimum nothing can be called old, so even an unreadable version
    // passes as current.
    if (!NeedOk || Need.size() != 3) {
        Check.State = acsCurrent;
    } else if (HaveOk && Have.size() == 3) {
        Check.State = acsCurrent;
        // The first differing part decides, compared as numbers: 1.10.0 against 1.9.5 is current
        // because 10 > 9, though as text it would sort lower. Equal versions keep the state set
        // above.
        for (size_t i = 0; i < 3; ++i)
            if (Have[i] != Need[i]) {
                Check.State = Have[i] > Need[i] ? acsCurrent : acsProcessOld;
                break;
            }
    } else {
        Check.State = acsUnknownOld;
    }
    // Comes after the comparison because it replaces either old state; a current extension is left
    // alone.
    if (Check.State != acsCurrent && Place == QLatin1String("claude_extension")) Check.State = acsExtensionOld;
    // A four-part version is still reported here, although its state was settled as unknown.
    Check.Version = HaveOk ? NormalConnectorVersion(Have) : QString();
    Check.Minimum = NeedOk ? NormalConnectorVersion(Need) : QString();
    Check.Place = IsConnectorPlace(Place) ? Place : QString();
    Check.App = acaUnknown;
    return Check;
}

QString AIConnectorPlaceOf(const QString& ClientImage) {
    if (ClientImage.isEmpty()) return {};
    const QFileInfo Image(ClientImage);
    const QDir Folder = Image.dir();
    // The folder's path is treated as a file name to get its parent: for "/x/Claude
    // Extensions/abc/conn" the folder is abc and Above is "Claude Extensions". One level deeper no
    // longer matches.
    const QString Above = QFileInfo(Folder.absolutePath()).dir().dirName();
    if (Above.compare(QLatin1String("Claude Extensions"), Qt::CaseInsensitive) == 0) return QStringLiteral("claude_extension");
    if (QFileInfo::exists(Folder.filePath(QStringLiteral("VexaPro"))) ||
        QFileInfo::exists(Folder.filePath(QStringLiteral("VexaMail"))))
        return QStringLiteral("vexa_folder");
    return QStringLiteral("other");
}

TAIConnectorApp AIConnectorAppOf(const QString& ClientImage, const QString& ParentImage) {
    // The slashes make it match a whole folder name, at any depth. It is tested first, so it wins
    // over the parent names below.
    const QLatin1String Claude("/Claude Extensions/");
    if (ClientImage.contains(Claude, Qt::CaseInsensitive) || ParentImage.contains(Claude, Qt::CaseInsensitive))
        return acaClaude;
    // "codex" must be the whole file name, while the other two names may stand anywhere in the
    // parent's path.
    if (!ParentImage.isEmpty() &&
        (QFileInfo(ParentImage).fileName().compare(QLatin1String("codex"), Qt::CaseInsensitive) == 0 ||
         ParentImage.contains(QLatin1String("ChatGPT"), Qt::CaseInsensitive) ||
         ParentImage.contains(QLatin1String("OpenAI"), Qt::CaseInsensitive)))
        return acaChatGPT;
    return acaUnknown;
}
