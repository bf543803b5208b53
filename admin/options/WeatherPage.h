#pragma once
// The weather page of the options dialog: the forecast switch, the
// location (typed with live suggestions from the place search, one of the
// saved places, or the computer's current location), the temperature unit
// and the local weather services. The handlers live in one object, a child
// of the dialog; the location list's mouse and key handling is an event
// filter on the combo's drop-down list.

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>

class QEvent;
class QPainter;
class QRect;
class QTimer;
class TGPComboBox;
class TOptionsDialog;
class TOptionsPage;
class TPlacesRequestThread;

void BuildWeatherPage(TOptionsDialog& Dialog, TOptionsPage& Page);

// A coordinate of a saved place: "." or the current decimal separator;
// 999 when the text is no number.
double ReadSavedCoordinate(const QString& Text);

class TWeatherPage : public QObject {
public:
    TWeatherPage(TOptionsDialog& Dialog, TGPComboBox* Combo);
    ~TWeatherPage() override;

    void SetWeatherLocation(const QString& Descr, double Lat, double Lng);
    void WeatherCBClick();
    void WeatherLocationCBChange();
    void WeatherLocationTimerTimer();
    void PlaceSuggestionsReceived(TPlacesRequestThread* Sender);
    void PlaceDetailsReceived(TPlacesRequestThread* Sender);
    void CurrentPlaceNameReceived(TPlacesRequestThread* Sender);
    void WeatherLocationCBDropDown();
    void WeatherLocationCBCloseUp(int ChosenIndex);
    // True when the key was handled (Escape during a search).
    bool WeatherLocationCBKeyDown(int Key);
    void WeatherLocationCBMeasureItem(int Index, int& Height);
    void WeatherLocationCBDrawItem(QPainter& Canvas, int Index, const QRect& Rect, bool Selected);
    // Sender: the button (null when the list's last item was picked).
    void WeatherLocBtnClick(QObject* Sender);
    void WeatherProviderLblLinkClick(const QString& Link);
    void LocBugTimerTimer();

    bool Searching() const;
    // Left edge of a saved place's remove button in a row of Width pixels.
    int RemoveButtonLeft(const QRect& Row) const;
    static int RemoveImageWidth();

    TGPComboBox* WeatherLocationCB;
    QTimer* WeatherLocationTimer;
    QTimer* LocBugTimer;
    TPlacesRequestThread* FWeatherLastThread = nullptr;
    QString FWeatherPlaces;
    QString FWeatherPlaceIDs;
    QString FWLocText;
    QString FWSaveText;
    int FWDelBtnLeft = 0;
    // Requests started by the page (for the diagnostics and the tests).
    int FSuggestionRequests = 0;
    int FReverseRequests = 0;

protected:
    // The drop-down list's window procedure.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void SaveNormalItems();
    // The progress notice of a position or place request.
    void ShowNotice();
    void HideNotice();
    void RemoveListFilter();
    void RestoreNormalItems();
    void ShowItems(const QStringList& Texts);
    void SetComboText(const QString& Text);
    // "latitude;longitude" of the saved place the item stands for.
    QString SavedValue(int ItemIndex) const;

    TOptionsDialog& FDialog;
    QList<QPair<QString, QVariant>> FSavedItems;
    bool FChangeDetached = false;
    bool FCloseUpDetached = false;
    bool FFilterInstalled = false;
    bool FSwallowRelease = false;
    bool FNoticeShown = false;
    QString FPreviousText;
};

TWeatherPage* WeatherPage(const TOptionsDialog& Dialog);
