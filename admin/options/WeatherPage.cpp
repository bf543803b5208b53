#include "admin/options/WeatherPage.h"

#include "admin/options/OptionsDlg.h"
#include "core/platform/FormatText.h"
#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "core/web/Geolocation.h"
#include "modules/calendar/weather/GPComboBox.h"
#include "modules/calendar/weather/Places.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/shell/MainWindow.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QUuid>
#include <cmath>

namespace {

constexpr int AttributionHeight = 16; // at 96 dots per inch
constexpr double Unknown = 999;

bool Known(double Value) {
    return Value != Unknown;
}

} // namespace

double ReadSavedCoordinate(const QString& Text) {
    QString text = Text.trimmed();
    const QChar separator = FormatDecimalSeparator();
    if (separator != u'.') text.replace(separator, u'.');
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    return ok && std::isfinite(value) ? value : Unknown;
}

TWeatherPage* WeatherPage(const TOptionsDialog& Dialog) {
    return Dialog.findChild<TWeatherPage*>(QStringLiteral("WeatherPage"), Qt::FindDirectChildrenOnly);
}

void BuildWeatherPage(TOptionsDialog& Dialog, TOptionsPage& Page) {
    TOptionsDialog* dialog = &Dialog;
    QCheckBox* weatherCB = Page.AddCheck(QStringLiteral("WeatherCB"), 8201);
    auto* locationLbl = new QLabel(&Page);
    locationLbl->setObjectName(QStringLiteral("WeatherLocationLbl"));
    SetTag(locationLbl, -8202);
    Page.AddRow(locationLbl);
    auto* combo = new TGPComboBox(&Page);
    combo->setObjectName(QStringLiteral("WeatherLocationCB"));
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // The page completes typed names itself (as the saved places' list does).
    combo->setCompleter(nullptr);
    Page.AddRow(combo);
    auto* locBtn = new QPushButton(&Page);
    locBtn->setObjectName(QStringLiteral("WeatherLocBtn"));
    SetTag(locBtn, -8214);
    Page.AddRow(locBtn);
    for (const char* name : {"WeatherLatLbl", "WeatherLngLbl"}) {
        auto* label = new QLabel(&Page);
        label->setObjectName(QString::fromLatin1(name));
        Page.AddRow(label);
    }
    QComboBox* tempUnits = Page.AddList(QStringLiteral("WeatherTempRG"), GetLangStr(8209).split(u'\r'));
    auto* localGroup = new QGroupBox(&Page);
    localGroup->setObjectName(QStringLiteral("WeatherLocalGB"));
    Page.AddRow(localGroup);
    QCheckBox* localUS = Page.AddCheck(QStringLiteral("WeatherLocalUSCB"), 8224);
    QCheckBox* localDE = Page.AddCheck(QStringLiteral("WeatherLocalDECB"), 8225);
    // The two services stand in their group.
    auto* localLayout = new QVBoxLayout(localGroup);
    localLayout->addWidget(localUS);
    localLayout->addWidget(localDE);
    auto* provider = new QLabel(&Page);
    provider->setObjectName(QStringLiteral("WeatherProviderLbl"));
    provider->setText(QStringLiteral("<a href=\"https://www.met.no/en\">MET Norway</a>"));
    provider->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    Page.AddRow(provider);

    auto* page = new TWeatherPage(Dialog, combo);
    QObject::connect(weatherCB, &QCheckBox::clicked, page, [page] { page->WeatherCBClick(); });
    QObject::connect(locBtn, &QPushButton::clicked, page, [page, locBtn] { page->WeatherLocBtnClick(locBtn); });
    QObject::connect(provider, &QLabel::linkActivated, page, [page](const QString& Link) {
        page->WeatherProviderLblLinkClick(Link);
    });
    Page.OnFill([=] {
        dialog->FWeatherDescr = Settings::Tasks::WeatherLocation.Get();
        dialog->FWeatherLat = Settings::Tasks::WeatherWeatherLat;
        dialog->FWeatherLng = Settings::Tasks::WeatherWeatherLng;
        weatherCB->setChecked(Settings::Tasks::WeatherEnabled && !dialog->FWeatherDescr.isEmpty() &&
                              dialog->FWeatherDescr != QLatin1String("0"));
        tempUnits->setCurrentIndex(Settings::Tasks::WeatherTempUnits);
        const QString providers = Settings::Tasks::WeatherLocalProviders.Get();
        localUS->setChecked(providers.contains(QLatin1String("US")));
        localDE->setChecked(providers.contains(QLatin1String("DE")));
        page->WeatherCBClick();
    });
    OptionsPageHooks().SetWeatherLocation = [](TOptionsDialog& D, const QString& Descr, double Lat, double Lng) {
        if (TWeatherPage* p = WeatherPage(D)) p->SetWeatherLocation(Descr, Lat, Lng);
    };
}

TWeatherPage::TWeatherPage(TOptionsDialog& Dialog, TGPComboBox* Combo)
    : QObject(&Dialog), WeatherLocationCB(Combo), FDialog(Dialog) {
    setObjectName(QStringLiteral("WeatherPage"));
    WeatherLocationTimer = new QTimer(this);
    WeatherLocationTimer->setObjectName(QStringLiteral("WeatherLocationTimer"));
    WeatherLocationTimer->setInterval(200);
    connect(WeatherLocationTimer, &QTimer::timeout, this, [this] { WeatherLocationTimerTimer(); });
    LocBugTimer = new QTimer(this);
    LocBugTimer->setInterval(10);
    connect(LocBugTimer, &QTimer::timeout, this, [this] { LocBugTimerTimer(); });
    connect(Combo, &QComboBox::editTextChanged, this, [this] {
        if (!FChangeDetached) WeatherLocationCBChange();
    });
    Combo->OnDropDown = [this] { WeatherLocationCBDropDown(); };
    Combo->OnCloseUp = [this](int Chosen) {
        if (FCloseUpDetached) return;
        if (!WeatherLocationCB->isVisible()) {
            // The page (or the dialog) went away under the open list: nothing was chosen.
            RemoveListFilter();
            if (Searching()) RestoreNormalItems();
            return;
        }
        WeatherLocationCBCloseUp(Chosen);
    };
    Combo->OnMeasureItem = [this](int Index, int& Height) { WeatherLocationCBMeasureItem(Index, Height); };
    Combo->OnDrawItem = [this](QPainter& Canvas, int Index, const QRect& Rect, bool Selected) {
        WeatherLocationCBDrawItem(Canvas, Index, Rect, Selected);
    };
    Combo->lineEdit()->installEventFilter(this);
}

TWeatherPage::~TWeatherPage() {
    // A request still out when the dialog goes takes its notice with it.
    HideNotice();
}

void TWeatherPage::ShowNotice() {
    ShowStatus(GetLangStr(8200), GetLangStr(8204), false);
    FNoticeShown = true;
}

void TWeatherPage::HideNotice() {
    if (!FNoticeShown) return;
    FNoticeShown = false;
    HideStatus();
}

bool TWeatherPage::Searching() const {
    return !FDialog.FWeatherSavedLocations.isEmpty();
}

void TWeatherPage::SetComboText(const QString& Text) {
    FPreviousText = Text;
    FChangeDetached = true;
    WeatherLocationCB->setEditText(Text);
    FChangeDetached = false;
}

void TWeatherPage::SetWeatherLocation(const QString& Descr, double Lat, double Lng) {
    FDialog.FWeatherDescr = Descr;
    const bool none = Descr.isEmpty() || Descr == QLatin1String("0");
    FDialog.FWeatherLat = none ? Unknown : Lat;
    FDialog.FWeatherLng = none ? Unknown : Lng;
    auto* latLbl = FDialog.Control<QLabel>(QStringLiteral("WeatherLatLbl"));
    auto* lngLbl = FDialog.Control<QLabel>(QStringLiteral("WeatherLngLbl"));
    const QString current = GetLangStr(8214);
    if (Known(FDialog.FWeatherLat) && Known(FDialog.FWeatherLng)) {
        latLbl->setText(GetLangStr(8206) + u' ' + Format(QStringLiteral("%.4n"), {FDialog.FWeatherLat}));
        lngLbl->setText(GetLangStr(8207) + u' ' + Format(QStringLiteral("%.4n"), {FDialog.FWeatherLng}));
    } else {
        const QString& d = FDialog.FWeatherDescr;
        if (d != QLatin1String("0") && d != current && d != QLatin1String("1")) FDialog.FWeatherDescr.clear();
        FDialog.FWeatherLat = FDialog.FWeatherLng = Unknown;
        latLbl->setText(GetLangStr(8206) + u' ' + GetLangStr(6666));
        lngLbl->setText(GetLangStr(8207) + u' ' + GetLangStr(6666));
    }
    const QString& d = FDialog.FWeatherDescr;
    const QString name = Settings::Tasks::WeatherCurrLocation.Get();
    QString text;
    if (d.isEmpty() || d == QLatin1String("0")) text.clear();
    else if (d == current || d == QLatin1String("1")) text = name.isEmpty() ? current : current + QStringLiteral(" (") + name + u')';
    else text = d;
    SetComboText(text);
    FDialog.UpdateButtons();
}

void TWeatherPage::WeatherCBClick() {
    FDialog.UpdateButtons();
    const bool on = FDialog.Control<QCheckBox>(QStringLiteral("WeatherCB"))->isChecked();
    for (const char* name : {"WeatherLocationLbl", "WeatherLocationCB", "WeatherLocBtn", "WeatherLatLbl",
                             "WeatherLngLbl", "WeatherTempRG", "WeatherLocalGB", "WeatherLocalUSCB",
                             "WeatherLocalDECB"})
        if (auto* w = FDialog.Control<QWidget>(QString::fromLatin1(name))) w->setEnabled(on);
}

void TWeatherPage::SaveNormalItems() {
    if (Searching()) return;
    FSavedItems.clear();
    QStringList texts;
    for (int i = 0; i < WeatherLocationCB->count(); ++i) {
        FSavedItems.append({WeatherLocationCB->itemText(i), WeatherLocationCB->itemData(i)});
        texts << WeatherLocationCB->itemText(i);
    }
    FDialog.FWeatherSavedLocations = texts.isEmpty() ? QStringList{QStringLiteral(" ")} : texts;
}

void TWeatherPage::RestoreNormalItems() {
    QLineEdit* edit = WeatherLocationCB->lineEdit();
    const QString text = edit->text();
    {
        const QSignalBlocker blocker(WeatherLocationCB);
        WeatherLocationCB->clear();
        for (const auto& [itemText, data] : FSavedItems) WeatherLocationCB->addItem(itemText, data);
        WeatherLocationCB->setCurrentIndex(-1);
    }
    FSavedItems.clear();
    FDialog.FWeatherSavedLocations.clear();
    SetComboText(text);
}

void TWeatherPage::ShowItems(const QStringList& Texts) {
    QLineEdit* edit = WeatherLocationCB->lineEdit();
    const QString text = edit->text();
    const int cursor = edit->cursorPosition();
    const int selStart = edit->selectionStart();
    const int selLength = edit->selectionLength();
    {
        const QSignalBlocker blocker(WeatherLocationCB);
        WeatherLocationCB->clear();
        WeatherLocationCB->addItems(Texts);
    }
    SetComboText(text);
    const QSignalBlocker blocker(edit);
    if (selStart >= 0) edit->setSelection(selStart, selLength);
    else edit->setCursorPosition(cursor);
}

void TWeatherPage::WeatherLocationCBChange() {
    QLineEdit* edit = WeatherLocationCB->lineEdit();
    const QString text = edit->text();
    const bool grew = text.size() > FPreviousText.size();
    FPreviousText = text;
    // Typing the beginning of an item completes it, the rest selected.
    if (grew && !Searching() && !text.trimmed().isEmpty() && edit->cursorPosition() == text.size()) {
        for (int i = 0; i < WeatherLocationCB->count(); ++i) {
            const QString item = WeatherLocationCB->itemText(i);
            if (item.size() <= text.size() || !item.startsWith(text, Qt::CaseInsensitive)) continue;
            SetComboText(item);
            FPreviousText = text; // what was typed: the next letter replaces the rest
            const QSignalBlocker blocker(edit);
            edit->setSelection(item.size(), text.size() - item.size());
            return;
        }
    }
    if (text.isEmpty()) {
        const bool searching = Searching();
        SetWeatherLocation(QString(), Unknown, Unknown);
        if (searching) {
            FCloseUpDetached = true;
            WeatherLocationCB->hidePopup();
            FCloseUpDetached = false;
            FWLocText.clear();
            return;
        }
    }
    if (text.trimmed().isEmpty() || WeatherLocationCB->findText(text, Qt::MatchExactly) >= 0) return;
    if (OfflineMode) {
        IMainWindow* main = ShellMainWindow();
        if (!main || !main->CheckOnline(&FDialog, false)) {
            SetComboText(QString());
            return;
        }
    }
    SaveNormalItems();
    QStringList items{text};
    for (int i = 0; i < 5; ++i) items << QString();
    ShowItems(items);
    if (!WeatherLocationCB->DroppedDown()) {
        QLineEdit* edit = WeatherLocationCB->lineEdit();
        const int cursor = edit->cursorPosition();
        WeatherLocationCB->showPopup();
        const QSignalBlocker blocker(edit);
        edit->setCursorPosition(cursor);
    }
    WeatherLocationCB->SetHighlightedRow(0);
    WeatherLocationTimer->stop();
    WeatherLocationTimer->start();
}

void TWeatherPage::WeatherLocationTimerTimer() {
    WeatherLocationTimer->stop();
    QLineEdit* edit = WeatherLocationCB->lineEdit();
    ++FSuggestionRequests;
    FWeatherLastThread = TGooglePlacesAutocompleteThread::Create(
        this, [this](TPlacesRequestThread* Sender) { PlaceSuggestionsReceived(Sender); },
        FDialog.FWeatherGoogleSessionID, edit->text(), edit->cursorPosition(), true);
}

void TWeatherPage::PlaceSuggestionsReceived(TPlacesRequestThread* Sender) {
    auto* request = static_cast<TGooglePlacesAutocompleteThread*>(Sender);
    const QString text = WeatherLocationCB->lineEdit()->text();
    // An answer to an older text comes too late.
    if (text.isEmpty() || request->FQuery != text) return;
    SaveNormalItems();
    FWeatherPlaces = request->FResult;
    FWeatherPlaceIDs = request->FResultIDs;
    const QStringList places = FWeatherPlaces.isEmpty() ? QStringList() : FWeatherPlaces.split(QStringLiteral("\r\n"));
    ShowItems(places);
    // The last item carries the attribution footer.
    if (!places.isEmpty()) WeatherLocationCB->setItemData(int(places.size()) - 1, 1);
    WeatherLocationCB->Remeasure();
    SetComboText(request->FQuery);
}

void TWeatherPage::WeatherLocationCBDropDown() {
    FWSaveText = WeatherLocationCB->lineEdit()->text();
    if (!FFilterInstalled) {
        WeatherLocationCB->view()->installEventFilter(this);
        WeatherLocationCB->view()->viewport()->installEventFilter(this);
        WeatherLocationCB->view()->viewport()->setMouseTracking(true);
        FFilterInstalled = true;
    }
    if (!Searching()) {
        WeatherLocationCB->view()->doItemsLayout();
        const int index = WeatherLocationCB->findText(FWSaveText, Qt::MatchExactly);
        if (index >= 0) WeatherLocationCB->SetHighlightedRow(index);
    }
}

QString TWeatherPage::SavedValue(int ItemIndex) const {
    const int wanted = WeatherLocationCB->itemData(ItemIndex).toInt();
    int value = 0;
    // The items count the history lines the list shows ("name=value", a
    // ";" in the value).
    for (const QString& entry : Settings::Tasks::WeatherLocHistory.Get()) {
        const qsizetype eq = entry.indexOf(u'=');
        if (eq <= 0 || entry.indexOf(u';', eq) < 0) continue;
        if (++value == wanted) return entry.mid(eq + 1);
    }
    return QString();
}

void TWeatherPage::RemoveListFilter() {
    if (!FFilterInstalled) return;
    WeatherLocationCB->view()->removeEventFilter(this);
    WeatherLocationCB->view()->viewport()->removeEventFilter(this);
    FFilterInstalled = false;
}

void TWeatherPage::WeatherLocationCBCloseUp(int ChosenIndex) {
    RemoveListFilter();
    FWLocText.clear();
    if (Searching()) {
        const QString chosen = ChosenIndex >= 0 ? WeatherLocationCB->itemText(ChosenIndex) : QString();
        FWLocText = chosen.isEmpty() ? WeatherLocationCB->lineEdit()->text() : chosen;
        RestoreNormalItems();
        LocBugTimer->stop();
        LocBugTimer->start();
        if (FWLocText.isEmpty()) SetComboText(FWLocText);
        const QStringList places = FWeatherPlaces.isEmpty() ? QStringList() : FWeatherPlaces.split(QStringLiteral("\r\n"));
        const QStringList ids = FWeatherPlaceIDs.isEmpty() ? QStringList() : FWeatherPlaceIDs.split(QStringLiteral("\r\n"));
        const qsizetype at = places.indexOf(FWLocText);
        if (at >= 0 && at < ids.size() && !ids[at].isEmpty()) {
            ShowNotice();
            TGooglePlacesGetDetailsThread::Create(
                this, [this](TPlacesRequestThread* Sender) { PlaceDetailsReceived(Sender); },
                FDialog.FWeatherGoogleSessionID, ids[at]);
        } else {
            SetWeatherLocation(QString(), Unknown, Unknown);
        }
        return;
    }
    if (ChosenIndex < 0) {
        SetComboText(FWSaveText);
        return;
    }
    if (ChosenIndex < WeatherLocationCB->count() - 1) {
        const QString value = SavedValue(ChosenIndex);
        const qsizetype semicolon = value.indexOf(u';');
        if (semicolon < 0) {
            SetWeatherLocation(QString(), Unknown, Unknown);
            return;
        }
        SetWeatherLocation(WeatherLocationCB->itemText(ChosenIndex), ReadSavedCoordinate(value.left(semicolon)),
                           ReadSavedCoordinate(value.mid(semicolon + 1)));
        return;
    }
    WeatherLocBtnClick(nullptr);
}

void TWeatherPage::LocBugTimerTimer() {
    LocBugTimer->stop();
    SetComboText(FWLocText);
    WeatherLocationCB->lineEdit()->selectAll();
}

void TWeatherPage::PlaceDetailsReceived(TPlacesRequestThread* Sender) {
    auto* request = static_cast<TGooglePlacesGetDetailsThread*>(Sender);
    HideNotice();
    SetWeatherLocation(FWLocText, request->FResultLat, request->FResultLng);
    if (Known(request->FResultLat) && Known(request->FResultLng)) {
        // A search session ends with the coordinates of its place.
        FDialog.FWeatherGoogleSessionID = QUuid::createUuid().toString();
    } else {
        ShowMessageBoxOwned(&FDialog, GetLangStr(8205), GetLangStr(8200), MB_OK | MB_ICONERROR);
    }
    WeatherLocationCB->lineEdit()->selectAll();
}

void TWeatherPage::WeatherLocBtnClick(QObject* Sender) {
    const QString oldDescr = FDialog.FWeatherDescr;
    const double oldLat = FDialog.FWeatherLat;
    const double oldLng = FDialog.FWeatherLng;
    ShowNotice();
    double lat = Unknown;
    double lng = Unknown;
    if (!GetGeoPositionWait(lat, lng) || !Known(lat) || !Known(lng)) {
        lat = lng = Unknown;
        TIPInfo& info = IPInfo();
        if (info.Query() && Known(info.lat) && Known(info.lon)) {
            lat = info.lat;
            lng = info.lon;
        }
    }
    if (!Known(lat) || !Known(lng)) {
        HideNotice();
        ShowMessageBoxOwned(&FDialog, GetLangStr(8220), GetLangStr(80), MB_OK | MB_ICONERROR);
        if (Sender) SetWeatherLocation(oldDescr, oldLat, oldLng);
        else SetWeatherLocation(QStringLiteral("1"), Unknown, Unknown);
        return;
    }
    SetWeatherLocation(QStringLiteral("1"), lat, lng);
    const double lastLat = Settings::Tasks::WeatherWeatherCurrLat;
    const double lastLng = Settings::Tasks::WeatherWeatherCurrLng;
    if (std::abs(lat - lastLat) <= 0.1 && std::abs(lng - lastLng) <= 0.1 &&
        !Settings::Tasks::WeatherCurrLocation.Get().isEmpty()) {
        HideNotice();
        return;
    }
    ++FReverseRequests;
    const QString cache = GeoCacheFileName.isEmpty() ? DataDir + QStringLiteral("GeoCache.dat") : GeoCacheFileName;
    TGooglePlacesReverseThread::Create(
        this, [this](TPlacesRequestThread* Sender) { CurrentPlaceNameReceived(Sender); }, lat, lng, cache);
}

void TWeatherPage::CurrentPlaceNameReceived(TPlacesRequestThread* Sender) {
    auto* request = static_cast<TGooglePlacesReverseThread*>(Sender);
    Settings::Tasks::WeatherCurrLocation = request->FResult;
    Settings::Tasks::WeatherWeatherCurrLat = request->FLat;
    Settings::Tasks::WeatherWeatherCurrLng = request->FLng;
    HideNotice();
    // The current location's item names the place found.
    if (!Searching() && WeatherLocationCB->count() > 0) {
        QString current = GetLangStr(8214);
        if (!request->FResult.isEmpty()) current += QStringLiteral(" (") + request->FResult + u')';
        const QSignalBlocker blocker(WeatherLocationCB);
        WeatherLocationCB->setItemText(WeatherLocationCB->count() - 1, current);
    }
    SetWeatherLocation(FDialog.FWeatherDescr, FDialog.FWeatherLat, FDialog.FWeatherLng);
}

bool TWeatherPage::WeatherLocationCBKeyDown(int Key) {
    if (Key != Qt::Key_Escape) return false;
    const bool searching = Searching();
    if (!searching && !WeatherLocationCB->DroppedDown()) return false;
    FCloseUpDetached = true;
    WeatherLocationCB->hidePopup();
    RemoveListFilter();
    if (searching) RestoreNormalItems();
    WeatherLocationTimer->stop();
    SetWeatherLocation(FDialog.FWeatherDescr, FDialog.FWeatherLat, FDialog.FWeatherLng);
    FCloseUpDetached = false;
    WeatherLocationCB->lineEdit()->selectAll();
    return true;
}

int TWeatherPage::RemoveImageWidth() {
    return ScaleByDPI(12);
}

int TWeatherPage::RemoveButtonLeft(const QRect& Row) const {
    return Row.right() + 1 - RemoveImageWidth() - ScaleByDPI(8);
}

void TWeatherPage::WeatherLocationCBMeasureItem(int Index, int& Height) {
    const QFontMetrics fm(WeatherLocationCB->font());
    Height = fm.height() + ScaleByDPI(2) + 2;
    if (Searching() && Index == std::max(WeatherLocationCB->count() - 1, 4) &&
        !WeatherLocationCB->itemText(Index).isEmpty())
        Height += ScaleByDPI(AttributionHeight);
}

void TWeatherPage::WeatherLocationCBDrawItem(QPainter& Canvas, int Index, const QRect& Rect, bool Selected) {
    const QPalette& pal = WeatherLocationCB->palette();
    Canvas.fillRect(Rect, Selected ? pal.highlight() : pal.base());
    QRect textRect = Rect.adjusted(4, 0, 0, 0);
    const bool searching = Searching();
    const bool savedPlace = !searching && WeatherLocationCB->DroppedDown() && Index < WeatherLocationCB->count() - 1;
    if (savedPlace) {
        FWDelBtnLeft = RemoveButtonLeft(Rect);
        const int w = RemoveImageWidth();
        const QRect cross(FWDelBtnLeft + ScaleByDPI(4), Rect.top() + (Rect.height() - w) / 2, w, w);
        QWidget* viewport = WeatherLocationCB->view()->viewport();
        const QPoint mouse = viewport->mapFromGlobal(QCursor::pos());
        const bool hot = Selected && mouse.x() >= FWDelBtnLeft && mouse.x() < FWDelBtnLeft + w + ScaleByDPI(8) &&
                         Rect.contains(mouse);
        Canvas.save();
        Canvas.setRenderHint(QPainter::Antialiasing);
        Canvas.setPen(QPen(hot ? QColor(0x58, 0xB8, 0xFE) : pal.color(Selected ? QPalette::HighlightedText : QPalette::Mid), 1.5));
        Canvas.drawLine(cross.topLeft() + QPoint(2, 2), cross.bottomRight() - QPoint(2, 2));
        Canvas.drawLine(QPoint(cross.left() + 2, cross.bottom() - 2), QPoint(cross.right() - 2, cross.top() + 2));
        Canvas.restore();
        textRect.setRight(FWDelBtnLeft - 1);
    }
    const bool footer = searching && Index == WeatherLocationCB->count() - 1 && !WeatherLocationCB->itemText(Index).isEmpty() &&
                        Index == std::max(WeatherLocationCB->count() - 1, 4);
    const int strip = ScaleByDPI(AttributionHeight);
    if (footer) textRect.setBottom(Rect.bottom() - strip);
    if (Selected) {
        Canvas.save();
        Canvas.setBrush(Qt::NoBrush);
        Canvas.setPen(pal.color(QPalette::Highlight).darker(130));
        Canvas.drawRect(Rect.adjusted(0, 0, -1, footer ? -strip - 1 : -1));
        Canvas.restore();
    }
    Canvas.setPen(pal.color(Selected ? QPalette::HighlightedText : QPalette::Text));
    Canvas.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, WeatherLocationCB->itemText(Index));
    if (!footer) return;
    const QRect band(Rect.left(), Rect.bottom() + 1 - strip, Rect.width(), strip);
    Canvas.fillRect(band, pal.color(QPalette::Button));
    if (WeatherLocationCB->itemData(Index).toInt() != 1) return;
    Canvas.save();
    QFont f = Canvas.font();
    f.setPointSizeF(f.pointSizeF() * 0.8);
    Canvas.setFont(f);
    Canvas.setPen(pal.color(QPalette::PlaceholderText));
    Canvas.drawText(band.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                    QStringLiteral("powered by Google"));
    Canvas.restore();
}

void TWeatherPage::WeatherProviderLblLinkClick(const QString& Link) {
    OpenLink(Link);
}

bool TWeatherPage::eventFilter(QObject* Watched, QEvent* Event) {
    QAbstractItemView* view = WeatherLocationCB->view();
    if (Watched == WeatherLocationCB->lineEdit() || Watched == view) {
        // Escape may come as a shortcut first: the list's own popup would take it.
        if ((Event->type() == QEvent::KeyPress || Event->type() == QEvent::ShortcutOverride) &&
            WeatherLocationCBKeyDown(static_cast<QKeyEvent*>(Event)->key())) {
            Event->accept();
            return true;
        }
        return QObject::eventFilter(Watched, Event);
    }
    if (Watched != view->viewport() || Searching()) return QObject::eventFilter(Watched, Event);
    if (Event->type() == QEvent::MouseButtonRelease && FSwallowRelease) {
        // The release of a swallowed press picks nothing.
        FSwallowRelease = false;
        return true;
    }
    if (Event->type() == QEvent::MouseMove) {
        // The remove button follows the mouse.
        view->viewport()->update();
    } else if (Event->type() == QEvent::MouseButtonPress && WeatherLocationCB->DroppedDown()) {
        auto* mouse = static_cast<QMouseEvent*>(Event);
        if (mouse->button() != Qt::LeftButton) return false;
        const QPoint pos = mouse->position().toPoint();
        const QModelIndex index = view->indexAt(pos);
        if (!index.isValid()) { // below the last item
            FSwallowRelease = true;
            return true;
        }
        if (index.row() >= WeatherLocationCB->count() - 1) return false;
        const QRect row = view->visualRect(index);
        FWDelBtnLeft = RemoveButtonLeft(row);
        if (pos.x() < FWDelBtnLeft || pos.x() > FWDelBtnLeft + RemoveImageWidth() + ScaleByDPI(8)) return false;
        {
            const QSignalBlocker blocker(WeatherLocationCB);
            WeatherLocationCB->removeItem(index.row());
        }
        SetComboText(FWSaveText);
        // The list shrinks to the items left (or scrolls when they do not fit).
        WeatherLocationCB->Remeasure();
        FDialog.UpdateButtons();
        FSwallowRelease = true;
        return true;
    }
    return QObject::eventFilter(Watched, Event);
}
