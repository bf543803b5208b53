#include "exchange/import/CSVImportServices.h"

#include "core/db/schema/Database.h"
#include "exchange/import/ImportCSVDlg.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/ShellServices.h"

void InstallCSVImportServices(TShellServices& Services) {
    Services.ImportCSV = [](const QString& FileName, qint64 idGroup, bool PassEntries, qint64 idAccount) {
        TDatabase* db = MainDatabase();
        return db && ImportCSVFile(*db, FileName, idGroup, PassEntries, idAccount);
    };
    Services.ImportEventsFromCSV = [](const QString& FileName, qint32 idCalendar) {
        TDatabase* db = MainDatabase();
        return db && ImportCSVEvents(*db, FileName, idCalendar);
    };
    Services.ImportToDosFromCSV = [](const QString& FileName, qint32 idList) {
        TDatabase* db = MainDatabase();
        return db && ImportCSVToDos(*db, FileName, idList);
    };
}
