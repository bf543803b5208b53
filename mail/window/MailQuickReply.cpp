// The quick reply's text as it is handed to the composer, and the canned
// responses as shortcut actions.

#include "mail/window/MailFrm.h"

#include "core/db/schema/Database.h"
#include "core/items/Template.h"
#include "core/utils/FileUtils.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/MainServices.h"

#include <QAction>
#include <QRegularExpression>
#include <QSet>

QString TMailForm::QuickReplyText(const QString& Text) {
    static const QRegularExpression white(QStringLiteral("<FONT color=\"#ffffff\""),
                                          QRegularExpression::CaseInsensitiveOption);
    QString out = Text;
    out.replace(white, QStringLiteral("<FONT color=\"#000000\""));
    return out;
}

void TMailForm::UpdateCannedShortcuts(QWidget* Owner) {
    TDatabase* db = MainDatabase();
    if (!db) return;
    if (!Owner) Owner = qobject_cast<QWidget*>(MainForm());
    if (!Owner) Owner = this;
    TTemplateList templates(*db);
    templates.Load(ttCannedResponse);
    QSet<qint32> done;
    for (QAction* a : Owner->actions()) {
        if (!a->objectName().startsWith(QLatin1String("CRAction"))) continue;
        const qint32 id = a->property("Tag").toInt();
        TTemplate* t = templates.FindTemplate(id);
        if (!t) {
            Owner->removeAction(a);
            delete a;
            continue;
        }
        a->setText(t->Name());
        a->setShortcut(ShortCutToKeySequence(t->CannedResponseShortcut()));
        done.insert(id);
    }
    for (qsizetype i = 0; i < templates.Count(); ++i) {
        TTemplate* t = templates.Get(i);
        if (done.contains(t->idTemplate())) continue;
        auto* a = new QAction(t->Name(), Owner);
        a->setObjectName(QStringLiteral("CRAction") + QString::number(t->idTemplate()));
        a->setProperty("Tag", t->idTemplate());
        a->setShortcut(ShortCutToKeySequence(t->CannedResponseShortcut()));
        a->setShortcutContext(Qt::WindowShortcut);
        const qint32 id = t->idTemplate();
        QObject::connect(a, &QAction::triggered, Owner, [id] {
            // The response may have gone since the action was made.
            TDatabase* db = MainDatabase();
            if (!db) return;
            TTemplateList check(*db);
            check.Load(ttCannedResponse);
            if (check.FindTemplate(id) && ReplyWithCannedResponseHook) ReplyWithCannedResponseHook(id);
        });
        Owner->addAction(a);
    }
}
