#pragma once
// TParticipantsField: the participants field of the event and to-do
// editors: the address box with completion from the contacts, the rows of
// the item's participants with their answer and role, and what the store
// mails (invitations, updates, replies, cancellations). One implementation
// serves both editors; EventEditor names where they differ. The editor
// window owns it; its widgets belong to the editor's left column.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QMenu;
class QAction;
class QScrollArea;
class QToolButton;
class QWidget;
class TACEdit;
class TBaseTask;
class TDB;
class TParticipantList;
class TVexaItem;

class TParticipantsField {
public:
    TParticipantsField(QWidget* Window, QWidget* Column, bool EventEditor);
    ~TParticipantsField();

    void SetDB(TDB* DB) { FDB = DB; }
    void SetEnabled(bool Enabled);
    void LanguageChanged();

    // ---- state
    QStringList FContEmails;
    // FContEmails upper-cased once, for the matching on every keystroke.
    QStringList FContEmailsUpper;
    QList<qint64> FAllContIDs;
    QList<qint64> FContIDs;
    std::unique_ptr<TParticipantList> FExclParticipants;
    QString FMyPartAddresses;
    QList<QPair<QString, int>> FMyPartStatuses;
    bool FInviteProcessing = false;
    // The window was changed by the field.
    std::function<void()> OnModified;
    // The contacts' completion entries (name <address>) with their contact
    // ids; empty: read from the database.
    std::function<void(TDB& DB, QStringList& Entries, QList<qint64>& ContactIDs)> LoadAddressEntries;

    // ---- components
    QWidget* ParticPan = nullptr;
    TACEdit* ParticEd = nullptr;
    QToolButton* ParticBtn = nullptr;
    QScrollArea* ParticSB = nullptr;
    QWidget* ParticRows = nullptr;
    QMenu* ParticPM = nullptr;
    QMenu* ParticStatPM = nullptr;
    QAction *ParticReqMI = nullptr, *ParticOptMI = nullptr;

    // ---- operations
    void ParticEdGetStrings(const QString& Fragment, QStringList& Strings);
    // The entry (upper-cased) has a word beginning with the fragment (upper-cased).
    static bool MatchesWordStart(const QString& EntryUpper, const QString& FragmentUpper);
    // Index: the completion entry, -1 for typed text. FromBox: called from
    // the participants box (the no-account warning may show).
    void AddParticipant(const QString& Text, int Index, bool FromBox = true);
    void ParticLabClick();
    void RebuildParticipantRows();
    void RemoveParticipantClick(int Index);
    void SetParticipantStatus(int Index, int Status);
    void SetParticipantOptional(int Index, bool Optional);
    void FirstShow(TBaseTask* Item);
    // A contact as the first participant (a meeting made from a contact).
    void AddContactAsFirst(TBaseTask& Item, TVexaItem& Contact);
    bool HasFocusOrList() const;
    bool ListOpen() const;
    // The rows shown, first to last.
    int RowCount() const;

    enum TStoreStep { ssGoOn, ssStop, ssDeleted };
    // The participant steps before the item is written. OneOccurrence
    // limits replies to this occurrence (event editor only).
    TStoreStep StoreSteps(TBaseTask& Item, bool StoredAndChanged, bool WholeSeries);
    // After the store: cancellations to the removed, then the invitations.
    void MailAfterStore(TBaseTask& Item, bool OneOccurrence);
    // An occurrence the edit is copied to gains the event's new
    // participants and loses the removed ones.
    void SpreadToOccurrence(TBaseTask& Occurrence, TBaseTask& Event);
    // The item model's cancellation before a delete; false: do not delete.
    bool CancelBeforeDelete(TBaseTask* Item, bool OneOccurrence);

    // The no-account warning shows once per run for both editors.
    static bool& NoAccountWarningShown();

private:
    void Modified();
    void Warn();
    void BuildAddressList();

    QWidget* FWindow;
    bool FEventEditor;
    TDB* FDB = nullptr;
    TBaseTask* FItem = nullptr;
    bool FSendInvites = false;
    QString FInvitees;
    bool FAddressesBuilt = false;
};
