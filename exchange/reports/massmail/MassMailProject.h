#pragma once
// Mass mail projects: everything the mass mail window holds (recipients,
// sender, name format, address field, subject, mode, body, attachments)
// kept under a name for later. A project is a template of kind
// ttNewsletterProject whose text is "key=value" lines; its attachments are
// stored under the template's id. The window saves and opens projects
// through these functions on its own connection (user-interface thread).

#include <QString>
#include <QtGlobal>

class TAttachmentList;
class TDB;

struct TMassMailProject {
    QString Contacts;          // ids in list order joined by ","
    qint64 idSender = 0;       // identity id, 0 = none chosen
    QString NameFormat;
    qint32 idEMailField = 0;   // 0 = none chosen
    QString Subject;
    bool PlainText = false;
    QString Body;              // CR LF line breaks (the "&crlf;" coding is done inside)
};

// The key=value lines (Contacts, Sender, Name, EMailField, Subject,
// PlainText, Body, joined by CR LF); a line whose value is empty is left
// out, and a line break inside a value is written "&crlf;".
QString MassMailProjectText(const TMassMailProject& Project);
// Reads the lines back: missing keys give the defaults, non-numeric ids 0,
// Contacts keeps its numeric entries (ids of items deleted since stay; the
// window drops what it cannot load), "&crlf;" becomes CR LF.
TMassMailProject ParseMassMailProject(const QString& Text);
// The name to offer when saving: that project's name, else text 8579, a
// blank and the first number from 1 that no project is named with.
QString ProposeMassMailProjectName(TDB& DB, qint64 idTemplate);
bool MassMailProjectExists(TDB& DB, const QString& Name);
// Deletes the project of that name when there is one (with its
// attachments), adds a new ttNewsletterProject template with the text,
// stores copies of Attachments under its id; one write transaction; returns
// the new id.
qint64 SaveMassMailProject(TDB& DB, const QString& Name, const TMassMailProject& Project,
                           const TAttachmentList& Attachments);
// Loads the project (false when idTemplate names none) and replaces
// Attachments' entries by copies of the project's, parked under
// ParkedParent (the window passes -(user id)); the entries replaced are
// deleted from the database. One write transaction.
bool LoadMassMailProject(TDB& DB, qint64 idTemplate, TMassMailProject& Project, TAttachmentList& Attachments,
                         qint64 ParkedParent);
