#pragma once
// The data of drags inside the tasks window: its MIME types and the first
// line every such drag carries, which names the view the drag left and the
// process it runs in, so that a drop can tell its own drags from another
// copy of the program's.

#include <QCoreApplication>
#include <QMimeData>
#include <QObject>
#include <QString>
#include <QStringList>

// Drags inside the program. Both carry the identity of the view they left
// on the first line, then the ids: lists ("l" + id) and accounts ("a" + id)
// of the lists tree, tasks of the task tree or the board.
inline constexpr const char* ToDoListsMimeType = "application/x-vexa-todo-lists";
inline constexpr const char* ToDoNodesMimeType = "application/x-vexa-todo-nodes";

// The first line of a drag: the view it left, within this process.
inline QString ToDosDragIdentity(const QObject* View) {
    return QStringLiteral("%1:%2:%3")
        .arg(View ? View->objectName() : QString())
        .arg(QCoreApplication::applicationPid())
        .arg(quintptr(View), 0, 16);
}

// The lines of a drag's data of the type; none when the type is absent.
inline QStringList ToDosDragLines(const QMimeData* Data, const char* Type) {
    if (!Data || !Data->hasFormat(QString::fromLatin1(Type))) return {};
    return QString::fromUtf8(Data->data(QString::fromLatin1(Type))).split(u'\n', Qt::SkipEmptyParts);
}
