#pragma once
// The pictures of commands, navigation entries and editor buttons. The
// program draws few pictures of its own; the others come from the desktop's
// icon theme by their freedesktop names, with the Adwaita theme (installed
// with the program) behind any theme that lacks a name. A name no theme
// knows gives a drawn placeholder, a rounded square with the command's first
// letter, so that no button is ever blank. User-interface thread only.

#include <QIcon>
#include <QPixmap>
#include <QString>

class QAbstractButton;
class QAction;
class QWidget;

// The icon theme that stands behind the desktop's.
inline constexpr const char* ProgramFallbackIconTheme = "Adwaita";

// Puts the program's fallback theme behind the desktop's icon theme and the
// system's icon folders on the search path; a platform without an icon
// theme of its own (offscreen, a bare X server) uses the fallback theme
// itself. Runs once; ProgramIcon calls it first.
void InstallIconTheme();

// The theme's picture for ThemeName, else the placeholder for Caption.
QIcon ProgramIcon(const QString& ThemeName, const QString& Caption);
// A rounded square with the first letter or digit of Caption (mnemonic
// ampersands skipped), drawn at the usual sizes.
QIcon PlaceholderIcon(const QString& Caption);
// Icon's picture at exactly Side × Side pixels: a theme that lacks the size
// gives a smaller picture, which this draws from a larger one instead.
QPixmap ProgramIconPixmap(const QIcon& Icon, int Side);
// The letter PlaceholderIcon draws for Caption; empty when it has none.
QString PlaceholderLetter(const QString& Caption);

// The freedesktop name for a command or button by its object name (the
// program's commands keep their names across modules and editors); empty
// for a name the table does not hold.
QString ProgramIconName(const QString& ObjectName);

// Gives Action the picture for its object name (placeholder with its
// caption's letter when none) unless it holds one; a placeholder follows
// later caption changes.
void GiveActionIcon(QAction* Action, const QString& ThemeName = QString());
// The same for a button, with its text or, failing that, its hint as the caption.
void GiveButtonIcon(QAbstractButton* Button, const QString& ThemeName = QString());
// Every toolbar command and tool button under Root (Root included) without a
// picture gets one; placeholders are redrawn for their current captions.
void GiveToolbarIcons(QWidget* Root);
