#pragma once
// TLocationField: the location field of the event and to-do editors: the
// recent locations of the database as the normal list, suggestions from
// that list while typing and, after a 200 ms pause, from the online place
// search, the list editor and the map button. One implementation serves
// both editors; Change is the editor's own change notification. The editor
// owns it (a child object of the window); the box and the button are the
// editor's.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QPainter;
class QRect;
class QTimer;
class QToolButton;
class TDB;
class TGPComboBox;
class TPlacesRequestThread;

class TLocationField : public QObject {
public:
    TLocationField(QWidget* Window, TGPComboBox* Box, QToolButton* Button, std::function<void()> Change);

    // ---- state
    bool FLocationChanged = false;
    QString FGoogleSessionID;
    QString FSavedLocations; // the normal list while suggestions show; " " an empty one
    QString FLocText;
    bool FLocManageItem = false;
    int FLocGoogleFrom = 0;
    bool FLocRedrop = false;
    QTimer* LocationTimer = nullptr;
    QTimer* LocBugTimer = nullptr;
    TGPComboBox* LocationCB;
    QToolButton* LocationBtn;

    // ---- the editor's steps
    // First showing: a new session token, the normal list ("Locations" of
    // the database, else its recent locations) and the item's location.
    void FirstShow(TDB* DB, const QString& Location);
    // The item was saved: a changed text that is no row becomes the first
    // row and the rows are stored as the database's recent locations.
    void ItemSaved(TDB* DB);
    void LanguageChanged();

    // ---- handlers
    void LocationCBChange();
    void LocationTimerTimer();
    void LocationCBCloseUp(int ChosenIndex);
    void LocBugTimerTimer();
    void LocationCBDropDown();
    void LocationCBMeasureItem(int Index, int& Height);
    void LocationCBDrawItem(QPainter& Canvas, int Index, const QRect& Rect, bool Selected);
    void LocationBtnClick();
    void CloseLocationList(const QString& Text, int SelStart, int SelLength);
    void EditLocationList();
    void LocationSuggestionsReceived(TPlacesRequestThread* Sender);

    bool SuggestionsShown() const { return !FSavedLocations.isEmpty(); }

    // Seams: the autocompletion request and the opening of a link.
    static std::function<void(TLocationField& Field, const QString& Query, int Offset)>& StartAutocomplete();
    static std::function<void(const QString& URL)>& OpenLinkHook();

private:
    QStringList SavedNormalList() const;
    void SaveNormalList(const QStringList& Rows);
    void ShowRows(const QStringList& Rows);
    void RestoreSelection(int SelStart, int SelLength);
    void UpdateButton();
    int AttributionRow() const;
    QWidget* FWindow;
    TDB* FDB = nullptr;
    std::function<void()> FChange;
    bool FLastRowMarked = false; // the last row of an online list carries the attribution
};
