#pragma once
// Taking a contact's photo from a picture file and writing one to a file,
// for the contact editor and the contacts window alike. The file dialogs
// and the crop dialog are the editor services' (tests replace them).

#include <QRect>

class QWidget;
class TPicture;

// Runs the open-picture dialog, reads the file into Picture and asks for
// the square the avatar shows (a square picture is taken whole). False when
// the user cancelled either dialog; a file that does not decode raises
// EPictureError. Picture and Crop are set only on true.
bool ChooseContactPhoto(QWidget* Owner, TPicture& Picture, QRect& Crop);
// Writes the photo's own file (its format's extension offered, the crop not
// applied) through a save file; false when cancelled, a failed write raises.
bool SaveContactPhoto(QWidget* Owner, const TPicture& Picture);
