#include "exchange/reports/massmail/MassMailMerge.h"

#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/HTMLText.h"

#include <QSet>
#include <functional>

namespace {

// Shelters of the HTML merge: private-use characters, taken out of the
// input first, so no text of the message or of a value can turn into them.
constexpr QChar ShelterLT(0xE000);
constexpr QChar ShelterGT(0xE001);
// Marks of a field's place in a body template: start, list index, end.
constexpr QChar FieldStart(0xE002);
constexpr QChar FieldEnd(0xE003);

QString WithoutShelters(QString Text) {
    for (QChar C : {ShelterLT, ShelterGT, FieldStart, FieldEnd}) Text.remove(C);
    return Text;
}

// & < > " as entities (what Qt's escaping covers).
QString EscapedValue(const QString& Value) {
    return Value.toHtmlEscaped();
}

// Walks the text once from left to right. The most recent "<" opens a
// candidate name; a ">" closes it. A found name's placeholder is replaced
// and the walk goes on behind the inserted value, so a value is never
// looked at again. OnName answers the replacement, or nothing for a name of
// no field.
void WalkPlaceholders(QString& Text, const std::function<bool(const QString& Name, QString& Value)>& OnName) {
    qsizetype Open = -1;
    qsizetype I = 0;
    while (I < Text.size()) {
        const QChar C = Text.at(I);
        if (C == u'<') {
            Open = I;
        } else if (C == u'>' && Open >= 0) {
            QString Value;
            const bool Found = OnName(Text.mid(Open + 1, I - Open - 1), Value);
            if (Found) {
                Text.replace(Open, I - Open + 1, Value);
                I = Open + Value.size();
                Open = -1;
                continue;
            }
            Open = -1;
        }
        ++I;
    }
}

// Value answers what goes in for the field at a list index.
QString Merge(const TContactFieldList& Fields, QString Text, const std::function<QString(qsizetype)>& Value) {
    WalkPlaceholders(Text, [&](const QString& Name, QString& Inserted) {
        // "<>" names nothing, even where a field has no name.
        const qsizetype At = Name.isEmpty() ? -1 : Fields.IndexOfFieldByName(Name);
        if (At < 0) return false;
        Inserted = Value(At);
        return true;
    });
    return Text;
}

QString EscapedFieldValue(const TContact& Contact, qsizetype At) {
    return EscapedValue(WithoutShelters(Contact.GetField(At)));
}

// The HTML merge with Value inserted for each placeholder of a field.
QString MergeHTML(const TContactFieldList& Fields, const QString& HTML, const std::function<QString(qsizetype)>& Value) {
    QString S = WithoutShelters(HTML);
    S.remove(QLatin1String("\r\n"));
    // The tags go into shelters; placeholders typed as text become brackets.
    S.replace(u'<', ShelterLT).replace(u'>', ShelterGT);
    S.replace(QLatin1String("&lt;"), QLatin1String("<"), Qt::CaseInsensitive);
    S.replace(QLatin1String("&gt;"), QLatin1String(">"), Qt::CaseInsensitive);
    S = Merge(Fields, S, Value);
    // Brackets left are text that named no field: shown as typed.
    S.replace(u'>', QLatin1String("&gt;")).replace(u'<', QLatin1String("&lt;"));
    S.replace(ShelterGT, u'>').replace(ShelterLT, u'<');
    return S;
}

bool HasValidAddress(const TContactList& List, qsizetype FieldIndex) {
    for (qsizetype I = 0; I < List.Count(); ++I)
        if (IsValidMassMailAddress(List.Get(I)->GetField(FieldIndex))) return true;
    return false;
}

} // namespace

QString ReplaceFieldPlaceholders(const TContact* Contact, const QString& Text) {
    if (!Contact) return QString();
    return Merge(Contact->GetList().Fields(), Text, [Contact](qsizetype At) { return Contact->GetField(At); });
}

QString ReplaceFieldPlaceholdersHTML(const TContact* Contact, const QString& HTML) {
    if (!Contact) return QString();
    return MergeHTML(Contact->GetList().Fields(), HTML,
                     [Contact](qsizetype At) { return EscapedFieldValue(*Contact, At); });
}

TMassMailBody::TMassMailBody(const TContactFieldList& Fields, const QString& BodyHTML) {
    FHTML = MergeHTML(Fields, BodyHTML, [](qsizetype At) { return FieldStart + QString::number(At) + FieldEnd; });
    FText = CleanHTMLForView(FHTML, false, true);
}

QString TMassMailBody::Filled(const QString& Template, const TContact& Contact, bool Escape) const {
    QString Out;
    Out.reserve(Template.size());
    qsizetype From = 0;
    while (true) {
        const qsizetype Start = Template.indexOf(FieldStart, From);
        const qsizetype End = Start < 0 ? -1 : Template.indexOf(FieldEnd, Start);
        if (End < 0) break;
        Out += QStringView(Template).mid(From, Start - From);
        const qsizetype At = QStringView(Template).mid(Start + 1, End - Start - 1).toLongLong();
        Out += Escape ? EscapedFieldValue(Contact, At) : Contact.GetField(At);
        From = End + 1;
    }
    Out += QStringView(Template).mid(From);
    return Out;
}

QString TMassMailBody::HTML(const TContact& Contact) const {
    return Filled(FHTML, Contact, true);
}

QString TMassMailBody::Text(const TContact& Contact) const {
    return Filled(FText, Contact, false);
}

QString MassMailHeaderLine(const QString& Text) {
    QString S = Text;
    S.replace(QLatin1String("\r\n"), QLatin1String(" "));
    S.replace(u'\r', u' ').replace(u'\n', u' ');
    return S;
}

void CollectUsedFields(const QString& Text, const TContactFieldList& Fields, qint32 idAddressField,
                       QList<qint32>& FFields) {
    QSet<QString> Names;
    QString Scan = Text;
    WalkPlaceholders(Scan, [&](const QString& Name, QString&) {
        if (!Name.isEmpty() && Fields.IndexOfFieldByName(Name) >= 0) Names.insert(Name);
        return false;
    });
    FFields.clear();
    for (qsizetype I = 0; I < Fields.EnabledCount(); ++I) {
        const TContactField* F = Fields.Get(I);
        if (Names.contains(F->GetName()) || F->idField() == idAddressField) FFields << F->idField();
    }
}

bool IsValidMassMailAddress(const QString& Value) {
    return IsPlainEmail(Value.trimmed());
}

QString MassMailAddressOf(const TContact& Contact, qint32 idAddressField) {
    const qsizetype At = Contact.GetList().Fields().IndexOfField(idAddressField, false);
    return At < 0 ? QString() : Contact.GetField(At).trimmed();
}

TMassMailAddressFields FillEMailFields(const TContactList& Contacts, const TContactList& Collected,
                                       qint32 idRemembered) {
    TMassMailAddressFields Out;
    QSet<qint32> Listed;
    for (const TContactList* List : {&Contacts, &Collected}) {
        const TContactFieldList& Fields = List->Fields();
        for (qsizetype I = 0; I < Fields.EnabledCount(); ++I) {
            const TContactField* F = Fields.Get(I);
            if (Listed.contains(F->idField()) || !HasValidAddress(*List, I)) continue;
            Listed.insert(F->idField());
            if (F->idField() == idRemembered) Out.Chosen = Out.Entries.size();
            Out.Entries.append({F->GetName(), F->idField()});
        }
    }
    if (Out.Chosen < 0 && !Out.Entries.isEmpty()) Out.Chosen = 0;
    return Out;
}
