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

// The valid-property bits of a template's text part.
constexpr quint64 TextFontName = 1, TextSize = 2, TextFontStyle = 4, TextColor = 8, TextBackColor = 16,
                  TextVShift = 32, TextCharScale = 64, TextCharSpacing = 128, TextUnderlineType = 256,
                  TextUnderlineColor = 512;
// The valid-property bits of a template's paragraph part.
constexpr quint64 ParaAlignment = 1, ParaFirstIndent = 2, ParaLeftIndent = 4, ParaRightIndent = 8,
                  ParaSpaceBefore = 16, ParaSpaceAfter = 32, ParaBackground = 64, ParaLineSpacing = 128,
                  ParaLineSpacingType = 256;
// What the program's templates carry; the default style's text is only its font.
constexpr quint64 ProgramTextProperties = 1023, DefaultTextProperties = TextFontName | TextSize;
constexpr quint64 ProgramParaProperties = 511;

QString DefaultStyleName();         // "%%default%%"
QString SampleStyleName();          // "%%samplestyle%%"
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
    quint16 ShortCut = 0;           // the stored key word, 0 none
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
