#pragma once
// Two program databases made by the creation scripts: the first (DB of the
// schema fixture, the run's own connection) and a second file with an
// identifier of its own, as two databases that never met.

#include "core/db/DB.h"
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

class DBSyncTest : public SchemaTest {
protected:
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
        db.StartTransaction(1);
        TSQL& sql = *db.PrepareWriteSQL(1, QStringLiteral("update DBParams set ID=:P0"));
        sql.Params()[0].SetAsInteger(id);
        sql.ExecQuery();
        db.CommitTransaction(1);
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

    TempFolder SecondFolder;
    QString SecondPath;
    std::unique_ptr<TDatabase> First;  // the run's own connection
    std::unique_ptr<TDatabase> Second; // the other database
};

} // namespace vexatest
