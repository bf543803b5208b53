#include "ui/foundation/SavedViews.h"

#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/forms/InputTextDlg.h"

QString TakeViewKey(QStringList& Text, const QString& Key, bool& Found) {
    const QString prefix = Key + u'=';
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (!Text[i].startsWith(prefix, Qt::CaseInsensitive)) continue;
        const QString value = Text[i].mid(prefix.size());
        Text.removeAt(i);
        Found = true;
        return value;
    }
    Found = false;
    return QString();
}

int ViewKeyInt(const QString& Value, int Default) {
    bool ok = false;
    const int v = Value.trimmed().toInt(&ok);
    return ok ? v : Default;
}

qint64 StoreNamedView(QWidget* Owner, TTemplateList& Templates, TTemplateType Kind, const QStringList& Text,
                      const std::function<bool(QString&)>& AskName) {
    Templates.Load(Kind);
    int n = 1;
    while (Templates.IndexOfTemplate(GetLangStr(805) + u' ' + QString::number(n)) >= 0) ++n;
    QString name = GetLangStr(805) + u' ' + QString::number(n);
    for (;;) {
        const bool ok = AskName ? AskName(name) : InputText(Owner, GetLangStr(1300), GetLangStr(1112), name);
        if (!ok) return 0;
        name = name.trimmed();
        if (name.isEmpty()) continue;
        if (Templates.IndexOfTemplate(name) < 0) break;
        if (ShowMessageBox(GetLangStr(2019), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) == IDYES) break;
    }
    if (const qsizetype old = Templates.IndexOfTemplate(name); old >= 0)
        Templates.DeleteTemplate(Templates.Get(old)->idTemplate(), false);
    TTemplate* t = Templates.AddNew();
    t->SetTemplateType(Kind);
    t->SetName(name);
    t->SetText(Text);
    t->Store(false);
    return t->idTemplate();
}
