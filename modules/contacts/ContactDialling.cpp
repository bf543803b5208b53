#include "modules/contacts/ContactDialling.h"

#include "core/utils/DesktopServices.h"

#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>
#include <QUrl>

void DialNumber(const QString& /*Name*/, const QString& Number) {
    if (Number.isEmpty()) return;
    // The number goes unchanged; blanks are percent-encoded only so that the
    // link is a valid address. The link opener logs when the desktop has no
    // handler for "tel:".
    OpenLink(QUrl(QStringLiteral("tel:") + Number, QUrl::TolerantMode).toString(QUrl::FullyEncoded));
}

QString GetSubGridValues(const QTableWidget* Grid, int FieldID) {
    if (!Grid || FieldID == 0) return QString();
    for (int row = 0; row < Grid->rowCount(); ++row) {
        const QTableWidgetItem* head = Grid->item(row, 0);
        if (!head || head->data(FieldIDRole).toInt() != FieldID) continue;
        const QTableWidgetItem* value = Grid->item(row, 1);
        const QWidget* object = value ? value->data(GridObjectRole).value<QPointer<QWidget>>().data() : nullptr;
        const auto* sub = qobject_cast<const QTableWidget*>(object ? object : Grid->cellWidget(row, 1));
        if (!sub) return QString();
        QStringList lines;
        for (int line = 0; line < sub->rowCount(); ++line) {
            const QTableWidgetItem* cell = sub->item(line, 0);
            const QString text = cell ? cell->text() : QString();
            if (!text.trimmed().isEmpty()) lines << text;
        }
        return lines.join(u',');
    }
    return QString();
}

QString GetEditTexts(const QWidget* Parent, int Tag) {
    if (!Parent || Tag == 0) return QString();
    QString result;
    for (const QWidget* child : Parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->property("tag").toInt() != Tag) continue;
        const QList<QLineEdit*> edits = child->findChildren<QLineEdit*>();
        const QString text = edits.isEmpty() ? QString() : edits.last()->text();
        // A separator only after a text gathered so far.
        if (!result.isEmpty()) result += u',';
        result += text;
    }
    return result;
}
