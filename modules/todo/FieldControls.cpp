/*
 * Turns the short date format into the pattern shown over date cells, and builds the control that
 * a value row needs for its field type. The two functions share no state, and each control becomes
 * a child of the host widget passed in.
 */
#include "modules/todo/FieldControls.h"

#include "core/items/ItemHelpers.h"
#include "core/settings/DateTimeFormats.h"
#include "modules/contacts/DateFieldFrame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>

QString FieldsDatePattern() {
    const QString format = DateFormatNormal.Get();
    QString pattern;
    // Takes the format run by run, so the length of a run of letters does not matter: d.M.yy gives
    // dd.mm.yyyy.
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == c) ++run;
        const QChar lower = c.toLower();
        if (lower == u'd') pattern += QStringLiteral("dd");
        else if (lower == u'm') pattern += QStringLiteral("mm");
        else if (lower == u'y') pattern += QStringLiteral("yyyy");
        else if (c != u'\'') pattern += QString(run, c);
        i += run;
    }
    return pattern;
}

QWidget* NewFieldControl(TFieldType Type, QWidget* Host, qint32 idField, const QStringList& Values,
                         const QString& Value) {
    QWidget* control = nullptr;
    switch (Type) {
    case ftDate: {
        auto* frame = new TDateFieldFrame(Host);
        frame->Load(idField, StrToContactDate(Value));
        control = frame;
        break;
    }
    case ftComboBox: {
        auto* box = new QComboBox(Host);
        box->setObjectName(QStringLiteral("FieldComboBox"));
        box->addItems(Values);
        // A value missing from the list gives index -1, which clears the first entry that addItems
        // selected by itself.
        box->setCurrentIndex(int(Values.indexOf(Value)));
        control = box;
        break;
    }
    case ftCheckBox: {
        auto* check = new QCheckBox(Host);
        check->setObjectName(QStringLiteral("FieldCheckBox"));
        check->setChecked(!Value.isEmpty());
        control = check;
        break;
    }
    case ftCheckList: {
        auto* button = new QToolButton(Host);
        button->setObjectName(QStringLiteral("CheckListBtn"));
        button->setText(QStringLiteral("..."));
        button->setProperty("idField", idField);
        control = button;
        break;
    }
    default: break;
    }
    // An explicit hide keeps the control out of sight even when the host is shown later, until the
    // caller shows it.
    if (control) control->hide();
    return control;
}
