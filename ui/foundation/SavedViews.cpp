/*
 * Reads values out of a saved view's text, lists the saved views in a combo box and stores a new
 * view under a name the user settles on. Filling and storing both reload the caller's template
 * list for the kind first, so indexes and pointers taken from that list earlier must not be kept
 * across these calls.
 */
#include "ui/foundation/SavedViews.h"

#include "core/items/WriteTransaction.h"
#include "core/settings/ActionLog.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/forms/InputTextDlg.h"

#include <QComboBox>
#include <exception>

QString TakeViewKey(QStringList& Text, const QString& Key, bool& Found) {
    const QString prefix = Key + u'=';
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (!Text[i].startsWith(prefix, Qt::CaseInsensitive)) continue;
        const QString value = Text[i].mid(prefix.size());
        // Only this first match goes; a second line with the same key stays for the next call.
        Text.removeAt(i);
        Found = true;
        return value;
    }
    Found = false;
    return QString();
}

// Spaces around the number are allowed: " 12 " gives 12, while "12px", an empty text or a number
// too large for int gives Default.
int ViewKeyInt(const QString& Value, int Default) {
    bool ok = false;
    const int v = Value.trimmed().toInt(&ok);
    return ok ? v : Default;
}

void FillSavedViewsBox(QComboBox* Box, TTemplateList& Templates, TTemplateType Kind, qint64 CurrentID) {
    Templates.Load(Kind);
    Box->clear();
    Box->addItem(GetLangStr(1308), qint64(0));
    Box->setCurrentIndex(0);
    for (qsizetype i = 0; i < Templates.Count(); ++i) {
        const TTemplate* t = Templates.Get(i);
        Box->addItem(t->Name(), qint64(t->idTemplate()));
        if (t->idTemplate() == CurrentID) Box->setCurrentIndex(Box->count() - 1);
    }
    if (Templates.Count() > 0) Box->addItem(GetLangStr(1309), SavedViewsManageEntry);
}

qint64 StoreNamedView(QWidget* Owner, TTemplateList& Templates, TTemplateType Kind, const QStringList& Text,
                      const std::function<bool(QString&)>& AskName) {
    Templates.Load(Kind);
    // With names 1 and 2 taken, the loop stops at 3; a gap left by a deleted view is filled first.
    int n = 1;
    while (Templates.IndexOfTemplate(GetLangStr(805) + u' ' + QString::number(n)) >= 0) ++n;
    QString name = GetLangStr(805) + u' ' + QString::number(n);
    for (;;) {
        const bool ok = AskName ? AskName(name) : InputText(Owner, GetLangStr(1300), GetLangStr(1112), name);
        if (!ok) return 0;
        name = name.trimmed();
        if (name.isEmpty()) continue;
        if (Templates.IndexOfTemplate(name) < 0) break;
        // Any answer but yes asks again, starting from the name just entered.
        if (ShowMessageBox(GetLangStr(2019), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) == IDYES) break;
    }
    // Looked up before anything is written; 0 means there is no view to replace.
    const qsizetype old = Templates.IndexOfTemplate(name);
    const qint32 replaced = old >= 0 ? Templates.Get(old)->idTemplate() : 0;
    qint64 id = 0;
    try {
        // The old view goes only together with the new one's store.
        InWriteTransaction(Templates.DB(), false, [&] {
            if (replaced != 0) Templates.DeleteTemplate(replaced, true);
            TTemplate* t = Templates.AddNew();
            t->SetTemplateType(Kind);
            t->SetName(name);
            t->SetText(Text);
            t->Store(true);
            id = t->idTemplate();
        });
    } catch (...) {
        // Rolled back: the list holds again what the database holds.
        try {
            Templates.Load(Kind);
        } catch (const std::exception& E) {
            AddLog(QStringLiteral("The saved views were not read again: %1").arg(QString::fromUtf8(E.what())));
        }
        throw;
    }
    return id;
}
