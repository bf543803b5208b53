/*
 * Registers the font file with Qt, caches its family name for later calls and stores it in
 * ReportFontName, which reports use.
 */
#include "exchange/reports/tests/ReportFonts.h"

#include "exchange/reports/ReportsDM.h"

#include <QFile>
#include <QFontDatabase>
#include <gtest/gtest.h>

QString RegisterReportTestFont() {
    static QString family;
    // After a failure the cache stays empty, so the next call tries again and fails its own test
    // too.
    if (!family.isEmpty()) return family;
    const QString file = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (!QFile::exists(file)) {
        ADD_FAILURE() << "the report tests need " << file.toStdString() << " (package fonts-dejavu-core)";
        return QString();
    }
    const int id = QFontDatabase::addApplicationFont(file);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        ADD_FAILURE() << "the font file " << file.toStdString() << " could not be registered";
        return QString();
    }
    family = families.front();
    ReportFontName = family;
    return family;
}
