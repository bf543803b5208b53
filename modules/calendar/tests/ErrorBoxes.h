#pragma once
// The message boxes of a window's tests, installed while it lives: the
// window's errors (the error icon under the window's error caption) go to
// the errors list the case names; every other box and notice is recorded
// and takes the next queued answer, else its default button (Yes to a
// question).

#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"

#include <QList>
#include <QString>
#include <QStringList>

class TErrorBoxes {
public:
    struct TCall {
        QString Text;
        QString Caption;
        int Flags = 0;
    };
    QList<TCall> Calls;

    // ErrorCaption: the language text of the window's error caption.
    TErrorBoxes(QStringList& Errors, int ErrorCaption) : FErrors(Errors) {
        TUserPromptsUI ui;
        ui.MessageBox = [this, ErrorCaption](QObject*, const QString& Text, const QString& Caption, int Flags) {
            if ((Flags & MB_ICONMASK) == MB_ICONERROR && Caption == GetLangStr(ErrorCaption)) {
                FErrors << Text;
                return IDOK;
            }
            Calls.append({Text, Caption, Flags});
            return FQueued.isEmpty() ? MessageBoxDefaultButton(Flags) : FQueued.takeFirst();
        };
        ui.CaptionedMessageDialog = [this](const QString& Caption, const QString& Text, bool&, int, int, int) {
            Calls.append({Text, Caption, 0});
            return FQueued.isEmpty() || FQueued.takeFirst() != IDCANCEL;
        };
        ui.MessageDialog = [this](const QString& Text, bool&, int, int, int) {
            Calls.append({Text, QString(), 0});
            return FQueued.isEmpty() || FQueued.takeFirst() != IDCANCEL;
        };
        FPrevious = SetUserPromptsUI(std::move(ui));
    }
    ~TErrorBoxes() { SetUserPromptsUI(std::move(FPrevious)); }
    TErrorBoxes(const TErrorBoxes&) = delete;
    TErrorBoxes& operator=(const TErrorBoxes&) = delete;

    // The next boxes answer with Buttons, in order; the calls recorded so
    // far are forgotten.
    void Answer(std::initializer_list<int> Buttons) {
        Calls.clear();
        FQueued = QList<int>(Buttons);
    }
    QStringList Asked() const {
        QStringList texts;
        for (const TCall& call : Calls) texts << call.Text;
        return texts;
    }

private:
    QStringList& FErrors;
    QList<int> FQueued;
    TUserPromptsUI FPrevious;
};
