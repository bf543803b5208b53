#pragma once
// The weather symbols of the day captions: the two code tables (the base
// codes that index the weather descriptions, the symbol codes that index the
// pictures), the pictures themselves, drawn by our own code from the parts
// of a code, in the three sizes of the captions, and the placement of a
// symbol and today's temperature in a planner's day caption.

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>

class QImage;
class QPainter;
class TImageList;

// 43 base codes; the index selects an item of the weather descriptions text.
const QStringList& WeatherBaseCodes();
// 83 symbol codes; the index is the picture's index in the weather image lists.
const QStringList& WeatherSymbolCodes();
// The position of a code in WeatherSymbolCodes (exact, case-insensitive); -1 when absent.
int WeatherSymbolIndex(const QString& Code);

// A picture of the symbol code at Size x Size pixels: sun or moon, cloud
// cover, fog, light or heavy rain, sleet or snow, showers, thunder, polar
// twilight. An unknown code gives a transparent picture.
QImage DrawWeatherSymbol(const QString& Code, int Size);
// The image lists of 12, 16 and 20 pixels (any other size: 16) with all
// symbols at their table index; made on first use, program-wide.
TImageList& WeatherIconList(int Size);

// How the symbol sits in a caption; one kind per planner.
enum class TWeatherCaptionKind { Month, WeekAgenda, Day, Year };

// Draws the symbol Index (of WeatherIconList) into the caption Rect and,
// when Temperature is not empty, that text beside it in TextColor. Rect is
// narrowed to the space left for the caption text; IconRect gets the
// symbol's place (the planner's hit area). Scale is the screen's scale factor.
void DrawWeatherCaption(TWeatherCaptionKind Kind, QPainter& Canvas, QRect& Rect, QRect& IconRect, int Index,
                        const QString& Temperature, const QColor& TextColor, double Scale = 1.0);
