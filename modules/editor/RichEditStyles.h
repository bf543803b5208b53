#pragma once
// The note editor's named styles as files: the program-wide style set
// ("Styles4.dat", versioned UTF-8 JSON written atomically), the records of
// the three older style files (read only, little-endian, fixed size), and
// the eight styles a first start makes. No widgets here.

#include "core/platform/richtext/RVStyle.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace RichEditStyles {

// The valid-property bits of a template's text part (the named style
// dialog's bits).
constexpr quint64 TextFontName = 1 << 0, TextSize = 1 << 1, TextBold = 1 << 2, TextItalic = 1 << 3,
                  TextUnderline = 1 << 4, TextStrikeOut = 1 << 5, TextVShift = 1 << 6, TextColor = 1 << 7,
                  TextBackColor = 1 << 8, TextCharScale = 1 << 9, TextCharSpacing = 1 << 10,
                  TextUnderlineType = 1 << 11, TextUnderlineColor = 1 << 12;
// The valid-property bits of a template's paragraph part.
constexpr quint64 ParaFirstIndent = 1 << 0, ParaLeftIndent = 1 << 1, ParaRightIndent = 1 << 2,
                  ParaSpaceBefore = 1 << 3, ParaSpaceAfter = 1 << 4, ParaAlignment = 1 << 5,
                  ParaLineSpacing = 1 << 6, ParaLineSpacingType = 1 << 7, ParaBackground = 1 << 8;
// What the program's templates carry; the default style's text is only its font.
constexpr quint64 ProgramTextProperties = (TextUnderlineColor << 1) - 1,
                  DefaultTextProperties = TextFontName | TextSize;
constexpr quint64 ProgramParaProperties = (ParaBackground << 1) - 1;

QString DefaultStyleName(); // "%%default%%"
QString SampleStyleName();  // "%%samplestyle%%"
constexpr int SampleStyleObject = 2147483647;

// The folder of the settings file: where every style file lies.
QString Folder();

// A template's valid properties applied onto a style (a template that names
// none applies everything it holds); the style remembers the template.
void ApplyTemplate(const TRVStyleTemplate& T, TFontInfo& F);
void ApplyTemplate(const TRVStyleTemplate& T, TParaInfo& P);

// The style set as the file holds it.
QByteArray WriteSet(const std::vector<TRVStyleTemplate>& Templates);
// False (Templates untouched, Error set) when the data does not parse or
// comes from a newer program.
bool ReadSet(const QByteArray& Data, std::vector<TRVStyleTemplate>& Templates, QString* Error = nullptr);
// Written whole or not at all.
bool SaveSetFile(const QString& FileName, const std::vector<TRVStyleTemplate>& Templates);

// The three older layouts, newest first.
enum class TOlderLayout { Styles3, Styles2, Styles1 };
int OlderRecordSize(TOlderLayout Layout);
struct TOlderRecord {
    TFontInfo Text;
    TParaInfo Para;
    quint16 ShortCut = 0; // the stored key word, 0 none
    QString Name;
};
// Every whole record of an older file; a partial last one is ignored, and
// values past the editor's limits are held to them.
std::vector<TOlderRecord> ReadOlder(const QByteArray& Data, TOlderLayout Layout);

// The eight styles of a first start, named by Names (fewer names: empty),
// ids from FirstId on.
std::vector<TRVStyleTemplate> DefaultTemplates(const QStringList& Names, int FirstId);

// The next unused template id (ids start at 1).
int NextTemplateId(const std::vector<TRVStyleTemplate>& Templates);

} // namespace RichEditStyles
