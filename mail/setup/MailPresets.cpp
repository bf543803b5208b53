#include "mail/setup/MailPresets.h"

#include <QFile>
#include <map>
#include <mutex>

namespace {

struct TSection {
    QString Key;
    std::map<QString, QString> Values; // keys lower-cased
};

const std::vector<TSection>& Sections() {
    static const std::vector<TSection> sections = [] {
        std::vector<TSection> list;
        QFile file(QStringLiteral(":/mailsetup/MailPresets.ini"));
        if (!file.open(QIODevice::ReadOnly)) return list;
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromLatin1(raw).trimmed();
            if (line.isEmpty() || line.startsWith(u';')) continue;
            if (line.startsWith(u'[') && line.endsWith(u']')) {
                list.push_back({line.mid(1, line.size() - 2).trimmed(), {}});
                continue;
            }
            const qsizetype eq = line.indexOf(u'=');
            if (eq <= 0 || list.empty()) continue;
            list.back().Values[line.left(eq).trimmed().toLower()] = line.mid(eq + 1).trimmed();
        }
        return list;
    }();
    return sections;
}

int Number(const std::map<QString, QString>& Values, const char* Key, int Default) {
    const auto it = Values.find(QString::fromLatin1(Key).toLower());
    if (it == Values.end()) return Default;
    bool ok = false;
    const int value = it->second.toInt(&ok);
    return ok ? value : Default;
}

QString Host(const std::map<QString, QString>& Values, const char* Key, const QString& Prefix, const QString& Lookup) {
    const auto it = Values.find(QString::fromLatin1(Key).toLower());
    if (it == Values.end() || it->second.isEmpty()) return Prefix + Lookup;
    // A first label is completed with the lookup key.
    return it->second.contains(u'.') ? it->second : it->second + u'.' + Lookup;
}

} // namespace

int DefaultSMTPPort(int SSL) {
    return SSL == 2 ? 465 : SSL == 1 ? 587 : 25;
}

QString OutgoingHostOf(const QString& IncomingHost) {
    if (IncomingHost.startsWith(QLatin1String("pop3."), Qt::CaseInsensitive) ||
        IncomingHost.startsWith(QLatin1String("imap."), Qt::CaseInsensitive))
        return QStringLiteral("smtp.") + IncomingHost.mid(5);
    if (IncomingHost.startsWith(QLatin1String("pop."), Qt::CaseInsensitive))
        return QStringLiteral("smtp") + IncomingHost.mid(3);
    return IncomingHost;
}

QStringList MailPresetKeys() {
    QStringList keys;
    for (const TSection& s : Sections()) keys << s.Key;
    return keys;
}

bool FindMailPreset(const QString& Key, TMailPreset& Preset) {
    for (const TSection& s : Sections()) {
        if (s.Key.compare(Key, Qt::CaseInsensitive) != 0) continue;
        const QString key = s.Key.toLower();
        Preset = TMailPreset();
        Preset.SSL = qBound(0, Number(s.Values, "SSL", 2), 2);
        Preset.IMAPPort = Number(s.Values, "IMAPPort", Preset.SSL == 2 ? 993 : 143);
        Preset.POPPort = Number(s.Values, "POPPort", Preset.SSL == 2 ? 995 : 110);
        Preset.SMTPSSL = qBound(0, Number(s.Values, "SMTPSSL", Preset.SSL), 2);
        Preset.SMTPPort = Number(s.Values, "SMTPPort", DefaultSMTPPort(Preset.SMTPSSL));
        Preset.IMAPHost = Host(s.Values, "IMAP", QStringLiteral("imap."), key);
        Preset.POPHost = Host(s.Values, "POP", QStringLiteral("pop."), key);
        Preset.SMTPHost = Host(s.Values, "SMTP", QStringLiteral("smtp."), key);
        const auto in = s.Values.find(QStringLiteral("infulllogin"));
        Preset.InFullLogin = in == s.Values.end() || in->second != QLatin1String("0");
        const auto out = s.Values.find(QStringLiteral("outfulllogin"));
        Preset.OutFullLogin = out == s.Values.end() || out->second != QLatin1String("0");
        return true;
    }
    return false;
}

QString MailSetupFormat(QString Text, const QStringList& Args) {
    qsizetype from = 0;
    for (const QString& a : Args) {
        const qsizetype at = Text.indexOf(QLatin1String("%s"), from);
        if (at < 0) break;
        Text.replace(at, 2, a);
        from = at + a.size();
    }
    return Text;
}
