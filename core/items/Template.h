#pragma once
// The current user's named texts for one purpose each (to-do and event
// templates, saved searches, filters and views, CSV mappings, mass-mail
// projects, canned responses with their shortcut). TTemplateList owns its
// templates and loads and stores them through TemplateView.

#include "core/utils/DateTime.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>
#include <vector>

class TDB;
class TSQL;
class TTemplateList;

enum TTemplateType : int {
    ttToDo = 0,
    ttTask = 1,
    ttSearch = 2,
    ttToDosFilter = 3,
    ttContactsFilter = 4,
    ttMailFilter = 5,
    ttContactsCSVImport = 6,
    ttCannedResponse = 7,
    ttNewsletterProject = 8,
    ttTasksFilter = 9,
    ttTasksView = 10,
    ttToDosView = 11,
    ttContactsView = 12,
    ttMailView = 13,
    ttDRIP = 14,
    ttNotesFilter = 15,
};

// Column TemplateDefault holds Default (1/0) for every kind but canned
// responses, which keep their shortcut there minus 32768 (0: none).
qint16 TemplateDefaultValue(TTemplateType Type, bool Default, quint16 Shortcut);
// Reads the column back: Default for the other kinds, the shortcut for
// canned responses (the other one of the pair comes back false/0).
void ReadTemplateDefault(TTemplateType Type, qint16 Value, bool& Default, quint16& Shortcut);

class TTemplate {
public:
    explicit TTemplate(TTemplateList* List);
    TTemplate(const TTemplate&) = delete;
    TTemplate& operator=(const TTemplate&) = delete;

    TTemplateList* List() const { return FList; }
    qint32 idTemplate() const { return FidTemplate; }
    TDateTime LastChanged() const { return FLastChanged; }
    void SetLastChanged(TDateTime Value);
    bool Modified() const { return FModified; }
    TTemplateType TemplateType() const { return FTemplateType; }
    void SetTemplateType(TTemplateType Value);
    const QString& Name() const { return FName; }
    void SetName(const QString& Value);
    // The template's lines; what they mean is the owning window's business.
    const QStringList& Text() const { return FText; }
    void SetText(const QStringList& Value);
    void AddLine(const QString& Line);
    qint32 Index() const { return FIndex; }
    void SetIndex(qint32 Value);
    bool Default() const { return FDefault; }
    // Making one template the default clears the flag on the others of its kind.
    void SetDefault(bool Value);
    quint16 CannedResponseShortcut() const { return FCannedResponseShortcut; }
    void SetCannedResponseShortcut(quint16 Value);

    // Columns in the list's load order.
    void LoadFromSQL(TSQL& Query);
    // Binds P0 … P6 and runs the update or insert.
    void StoreToSQL(TSQL& Statement);
    void Store(bool InTransaction);

private:
    friend class TTemplateList;
    void Stamp();

    TTemplateList* FList;
    qint32 FidTemplate = 0;
    TDateTime FLastChanged;
    bool FModified = false;
    // The identifier drawn here when the template was made; a template read
    // from the database has another (or the same, when stored).
    qint32 FFreshID = 0;
    bool FStored = false;
    TTemplateType FTemplateType = ttToDo;
    QString FName;
    QStringList FText;
    qint32 FIndex = 0;
    bool FDefault = false;
    quint16 FCannedResponseShortcut = 0;
};

class TTemplateList {
public:
    explicit TTemplateList(TDB& DB);
    ~TTemplateList();
    TTemplateList(const TTemplateList&) = delete;
    TTemplateList& operator=(const TTemplateList&) = delete;

    TDB& DB() const { return *FDB; }
    qsizetype Count() const { return qsizetype(FItems.size()); }
    TTemplate* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }
    TTemplate* operator[](qsizetype Index) const { return Get(Index); }

    // Searching from the end; -1 when absent. Names compare exactly.
    qsizetype IndexOfTemplate(qint32 ID) const;
    qsizetype IndexOfTemplate(const QString& Name) const;
    TTemplate* FindTemplate(qint32 ID) const;
    // Null for an empty name; a new template of that name when AllowAdd.
    TTemplate* FindTemplate(const QString& Name, bool AllowAdd);
    // Appended, with the number of templates before it as its index.
    TTemplate* AddNew();

    void DeleteTemplate(qint32 ID, bool InTransaction);
    void DeleteAllTemplates();
    void Clear() { FItems.clear(); }

    void LoadAll();
    void Load(TTemplateType TemplateType);
    void Load(qint32 ID);
    void Store(bool InTransaction);

    static const QString FLoadFields;

private:
    void LoadRows(TSQL& Query);

    TDB* FDB;
    std::vector<std::unique_ptr<TTemplate>> FItems;
};
