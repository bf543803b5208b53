#pragma once
// Two program databases made by the creation scripts: the first (DB of the
// schema fixture, the run's own connection) and a second file with an
// identifier of its own, as two databases that never met.

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/Category.h"
#include "core/items/SyncInfo.h"
#include "core/utils/DateTime.h"
#include "sync/framework/dbsync/DBSyncKinds.h"

#include <QFile>
#include <QStringList>
#include <algorithm>

namespace vexatest {

// A day serial to set the clock to, and a minute of it.
inline constexpr double T0 = 46000.5;
inline constexpr double Minute = 1.0 / 1440;

class DBSyncTest : public SchemaTest {
protected:
    static void At(double t) { TDateTime::SetClockForTesting(TDateTime(t)); }
    void SetUp() override {
        SchemaTest::SetUp();
        SecondPath = SecondFolder.File(QStringLiteral("second.vexa"));
        ASSERT_TRUE(QFile::copy(TemplateFile(), SecondPath));
        Second = OpenFile(SecondPath);
        SetDatabaseID(*Second, 424242);
        First = OpenFile(DatabaseFile());
    }
    void TearDown() override {
        Second.reset();
        First.reset();
        TDateTime::ReleaseClockForTesting();
        SchemaTest::TearDown();
    }

    // A program database connection opened as a plain connection (no
    // questions, no schema upgrade).
    static std::unique_ptr<TDatabase> OpenFile(const QString& path, const QString& login = QStringLiteral("SYSDBA")) {
        auto db = std::make_unique<TDatabase>();
        db->DBParams().Assign(QStringList{QStringLiteral("user_name=") + login});
        static_cast<TDB&>(*db).Open(path);
        return db;
    }
    static void SetDatabaseID(TDB& db, qint32 id) {
        TWriteTransaction tr(db);
        TSQL& sql = *db.PrepareWriteSQL(1, QStringLiteral("update DBParams set ID=:P0"));
        sql.Params()[0].SetAsInteger(id);
        sql.ExecQuery();
        tr.Commit();
        db.SetidDB(id);
    }

    // Adds a custom category and answers its id.
    static qint32 AddCategory(TDB& db, const QString& name, qint32 color = 0x0000FF) {
        TCategoryList list(db);
        list.Load(CategoryTypeBit(ctCategory));
        TCategory& c = *list.AddNew();
        c.SetName(name);
        c.SetColor(color);
        list.Store(false);
        return c.idCategory();
    }
    static void RenameCategory(TDB& db, qint32 id, const QString& name) {
        TCategoryList list(db);
        list.Load(CategoryTypeBit(ctCategory));
        TCategory* c = list.FindCategory(id);
        ASSERT_NE(c, nullptr) << id;
        c->SetName(name);
        list.Store(false);
    }
    static qint32 CategoryID(TDB& db, const QString& name) {
        TCategoryList list(db);
        list.Load(CategoryTypeBit(ctCategory));
        const qsizetype i = list.IndexOfCategory(name);
        return i < 0 ? 0 : list.Get(i)->idCategory();
    }
    static void DeleteCategory(TDB& db, qint32 id) {
        TCategoryList list(db);
        list.Load(CategoryTypeBit(ctCategory));
        list.DeleteCategory(id, false);
    }
    // The custom categories (id 100 and above) as "name/colour", sorted.
    static QStringList CustomCategories(TDB& db) {
        TCategoryList list(db);
        list.Load(CategoryTypeBit(ctCategory));
        QStringList out;
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->idCategory() >= 100)
                out << list.Get(i)->GetName() + u'/' + QString::number(list.Get(i)->Color());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Stored pair rows of a kind in a database.
    static qint64 PairRows(TDB& db, qint32 kind) {
        TSQL& q = *db.PrepareReadSQL(QStringLiteral("select count(*) from SyncInfo where idDatabase=:P0"));
        q.Params()[0].SetAsInteger(kind);
        q.ExecQuery();
        const qint64 n = q.Fields(0).AsInt64();
        q.Close();
        return n;
    }
    qint64 AllPairRows(qint32 kind) { return PairRows(*First, kind) + PairRows(*Second, kind); }
    // Pair rows of custom categories (the built-in ones pair by id on every first meeting).
    static qint64 CustomCategoryPairs(TDB& db) {
        TSQL& q = *db.PrepareReadSQL(QStringLiteral(
            "select count(*) from SyncInfo where idDatabase=:P0 and (idRecord>=100 or idLocalRecord>=100)"));
        q.Params()[0].SetAsInteger(DBSyncKind::Categories);
        q.ExecQuery();
        const qint64 n = q.Fields(0).AsInt64();
        q.Close();
        return n;
    }
    qint64 CustomCategoryPairs() { return CustomCategoryPairs(*First) + CustomCategoryPairs(*Second); }

    // A USERS row (active, no edit rights) in any of the databases; answers its id.
    static qint32 InsertUserInto(TDB& db, const QString& login, qint64 mask, qint64 writeMask = -2) {
        if (writeMask == -2) writeMask = mask;
        TWriteTransaction tr(db);
        TSQL& sql = *db.PrepareWriteSQL(
            1, QStringLiteral(
                   "insert into USERS (IDUSER, LASTCHANGED, NAME, USERMASK, READACCESSMASK, WRITEACCESSMASK, "
                   "FULLACCESS, EDITCATEGORY, EDITCONTFIELD, EDITNOTEICON, USERACTIVE) values "
                   "(GEN_ID(GEN_USERS_ID, 1), '1.1.2025', :NAME, :MASK, :RMASK, :WMASK, 0, 0, 0, 0, 1) "
                   "/*$NoCr*/"));
        sql.ParamByName(QStringLiteral("NAME")).SetAsString(login);
        sql.ParamByName(QStringLiteral("MASK")).SetAsInt64(mask);
        sql.ParamByName(QStringLiteral("RMASK")).SetAsInt64(mask);
        sql.ParamByName(QStringLiteral("WMASK")).SetAsInt64(writeMask);
        sql.ExecQuery();
        tr.Commit();
        return db.ReadFieldAsInteger(QStringLiteral("select max(IDUSER) from USERS"));
    }
    static void MarkAIUser(TDB& db, qint32 id) {
        db.ExecWriteSQL(1,
                        QStringLiteral("insert into AIUSERS (IDUSER, CREATED, PASSWORDCHANGED) values (%1, "
                                       "'1.1.2025', '1.1.2025')")
                            .arg(id),
                        false);
    }
    // The user names of a database, sorted.
    static QStringList UserNames(TDB& db) {
        QStringList names = db.ReadFieldAsCommaString(QStringLiteral("select trim(NAME) from USERS /*$NoCr*/"))
                                .split(u',', Qt::SkipEmptyParts);
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder SecondFolder;
    QString SecondPath;
    std::unique_ptr<TDatabase> First;  // the run's own connection
    std::unique_ptr<TDatabase> Second; // the other database
};

} // namespace vexatest
