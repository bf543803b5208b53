#pragma once
// The done handler of the background transfers the cloud workers queue on
// their folder clients. It runs on the client's transfer thread; the user
// data of a transfer says what the downloaded bytes fill: a note page for
// a ".txt" file, a note icon for a ".ico" file. The workers own the
// streams and free them with their run.

#include <QString>

class TWDObject;

class TWebDAVEvents {
public:
    static void ProgressDone(const TWDObject* Sender, const QString& ErrorMessage);
};

// Pictures above this many bytes (an icon file, a data URL) give no picture.
inline constexpr qsizetype CloudPictureLimit = 16 * 1024 * 1024;
