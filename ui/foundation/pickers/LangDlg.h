#pragma once
// The language chooser of a first run: the installed languages by name.
// Nothing in it is translated, as it may run before any language suits the
// user. User-interface thread only.

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

class TLanguagesDialog : public QDialog {
public:
    explicit TLanguagesDialog(QWidget* Parent = nullptr);

    QLabel* Label1;
    QComboBox* LanguagesCB;
    QPushButton* OKBtn;
};

// With at least two languages installed: shows the chooser and loads the
// chosen language on OK.
void ChooseLanguage();
