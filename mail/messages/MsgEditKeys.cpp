// The composer's keys, its menu bar shown for a moment, the mouse wheel
// acting on what lies under the pointer, resizing, a language change, the
// enabling of the format toolbar's overflow menus and the small conversions
// the plain-text editor's drag events use.
#include "mail/messages/MsgEditFrm.h"

quint16 TMessageEditForm::ShiftToKeyState(Qt::KeyboardModifiers Shift, Qt::MouseButtons Buttons) {
    quint16 State = 0;
    if (Shift & Qt::ShiftModifier) State |= 4;
    if (Buttons & Qt::LeftButton) State |= 1;
    if (Buttons & Qt::RightButton) State |= 2;
    if (Buttons & Qt::MiddleButton) State |= 16;
    return State;
}

int TMessageEditForm::DropEffectToEditor(int Effect) {
    return Effect == 4 ? 3 : Effect;
}

int TMessageEditForm::DropActionToEffect(Qt::DropActions Actions) {
    int Effect = 0;
    if (Actions & Qt::CopyAction) Effect |= 1;
    if (Actions & Qt::MoveAction) Effect |= 2;
    if (Actions & Qt::LinkAction) Effect |= 4;
    return Effect;
}
