#include "exchange/reports/massmail/MassMailProject.h"

#include "core/items/Attachment.h"
#include "core/items/Template.h"
#include "core/items/WriteTransaction.h"
#include "core/platform/VexaError.h"
#include "core/utils/LangText.h"

#include <QRegularExpression>
#include <QStringList>
#include <limits>

namespace {

constexpr int MassMailProjectNameText = 8579;

const QString& MassMailLineBreakCode() {
    static const QString code = QStringLiteral("&crlf;");
    return code;
}

// A value on one line: every line break (CR LF, or a lone CR or LF) as the code.
QString EncodeMassMailValue(QString Value) {
    Value.replace(QLatin1String("\r\n"), MassMailLineBreakCode());
    Value.replace(u'\n', MassMailLineBreakCode());
    Value.replace(u'\r', MassMailLineBreakCode());
    return Value;
}

QString DecodeMassMailValue(QString Value) {
    return Value.replace(MassMailLineBreakCode(), QLatin1String("\r\n"));
}

QStringList MassMailProjectLines(const TMassMailProject& Project) {
    QStringList lines;
    const auto add = [&lines](const char* Key, const QString& Value) {
        if (!Value.isEmpty()) lines << QLatin1String(Key) + u'=' + EncodeMassMailValue(Value);
    };
    add("Contacts", Project.Contacts);
    add("Sender", Project.idSender != 0 ? QString::number(Project.idSender) : QString());
    add("Name", Project.NameFormat);
    add("EMailField", Project.idEMailField != 0 ? QString::number(Project.idEMailField) : QString());
    add("Subject", Project.Subject);
    add("PlainText", Project.PlainText ? QStringLiteral("true") : QString());
    add("Body", Project.Body);
    return lines;
}

// Template ids are 32-bit; anything else names no template.
bool MassMailTemplateID(qint64 ID, qint32& Result) {
    if (ID <= 0 || ID > std::numeric_limits<qint32>::max()) return false;
    Result = qint32(ID);
    return true;
}

void DeleteMassMailProjectRows(TDB& DB, TTemplateList& Projects, qint32 ID) {
    TAttachmentList attachments(DB, ID);
    attachments.Load(false);
    while (attachments.Count() > 0) attachments.Delete(0, true);
    Projects.DeleteTemplate(ID, true);
}

} // namespace

QString MassMailProjectText(const TMassMailProject& Project) {
    return MassMailProjectLines(Project).join(QLatin1String("\r\n"));
}

TMassMailProject ParseMassMailProject(const QString& Text) {
    TMassMailProject result;
    QStringList seen;
    static const QRegularExpression LineBreak(QStringLiteral("\r\n|\n|\r"));
    for (const QString& line : Text.split(LineBreak)) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed().toLower();
        // The first line of a key counts, as a repeated one is no edit of ours.
        if (seen.contains(key)) continue;
        seen << key;
        const QString value = DecodeMassMailValue(line.mid(eq + 1));
        if (key == QLatin1String("contacts")) {
            QStringList ids;
            for (const QString& part : value.split(u',', Qt::SkipEmptyParts)) {
                bool ok = false;
                const qint64 id = part.trimmed().toLongLong(&ok);
                if (ok && id != 0) ids << QString::number(id);
            }
            result.Contacts = ids.join(u',');
        } else if (key == QLatin1String("sender")) {
            bool ok = false;
            const qint64 id = value.trimmed().toLongLong(&ok);
            result.idSender = ok ? id : 0;
        } else if (key == QLatin1String("name")) {
            result.NameFormat = value;
        } else if (key == QLatin1String("emailfield")) {
            bool ok = false;
            const qint32 id = value.trimmed().toInt(&ok);
            result.idEMailField = ok ? id : 0;
        } else if (key == QLatin1String("subject")) {
            result.Subject = value;
        } else if (key == QLatin1String("plaintext")) {
            result.PlainText = !value.isEmpty();
        } else if (key == QLatin1String("body")) {
            result.Body = value;
        }
    }
    return result;
}

QString ProposeMassMailProjectName(TDB& DB, qint64 idTemplate) {
    TTemplateList projects(DB);
    projects.Load(ttNewsletterProject);
    qint32 id = 0;
    if (MassMailTemplateID(idTemplate, id))
        if (const TTemplate* project = projects.FindTemplate(id)) return project->Name();
    const QString prefix = GetLangStr(MassMailProjectNameText) + u' ';
    for (qint64 number = 1;; ++number) {
        const QString name = prefix + QString::number(number);
        if (projects.IndexOfTemplate(name) < 0) return name;
    }
}

bool MassMailProjectExists(TDB& DB, const QString& Name) {
    TTemplateList projects(DB);
    projects.Load(ttNewsletterProject);
    return projects.IndexOfTemplate(Name) >= 0;
}

qint64 SaveMassMailProject(TDB& DB, const QString& Name, const TMassMailProject& Project,
                           const TAttachmentList& Attachments) {
    if (Name.isEmpty()) throw EVexaError(QStringLiteral("A mass mail project needs a name."));
    TTemplateList projects(DB);
    projects.Load(ttNewsletterProject);
    qint64 result = 0;
    InWriteTransaction(DB, false, [&] {
        for (qsizetype at = projects.IndexOfTemplate(Name); at >= 0; at = projects.IndexOfTemplate(Name))
            DeleteMassMailProjectRows(DB, projects, projects.Get(at)->idTemplate());
        TTemplate* project = projects.AddNew();
        project->SetTemplateType(ttNewsletterProject);
        project->SetName(Name);
        project->SetText(MassMailProjectLines(Project));
        project->Store(true);
        TAttachmentList copies(DB, project->idTemplate());
        copies.Assign(Attachments, false);
        copies.Store(true);
        result = project->idTemplate();
    });
    return result;
}

bool LoadMassMailProject(TDB& DB, qint64 idTemplate, TMassMailProject& Project, TAttachmentList& Attachments,
                         qint64 ParkedParent) {
    qint32 id = 0;
    if (!MassMailTemplateID(idTemplate, id)) return false;
    TTemplateList projects(DB);
    projects.Load(id);
    const TTemplate* project = projects.FindTemplate(id);
    if (!project || project->TemplateType() != ttNewsletterProject) return false;
    TMassMailProject read = ParseMassMailProject(project->Text().join(QLatin1String("\r\n")));

    TAttachmentList source(DB, id);
    source.Load(true);
    TAttachmentList copies(DB, ParkedParent);
    copies.Assign(source, false);
    QStringList replaced;
    for (qsizetype i = 0; i < Attachments.Count(); ++i) replaced << QString::number(Attachments.Get(i)->idAttachment);
    TAttachmentList parked(DB, ParkedParent);
    parked.Load(replaced.join(u','));
    InWriteTransaction(DB, false, [&] {
        while (parked.Count() > 0) parked.Delete(0, true);
        copies.Store(true);
    });
    // Only once the rows are written does the caller's list change.
    Attachments.SetidParent(ParkedParent);
    Attachments.Assign(copies, true);
    Project = read;
    return true;
}
