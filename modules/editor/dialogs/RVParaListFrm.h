#pragma once
// The list level editor: edits one multi-level list style level by level
// (marker kind, bullet character and font, number format with placeholders
// for the numbers of higher levels, start number, marker and text positions,
// how many levels are shown), with a preview whose lines select their level.
// Six bullet characters are kept for the program's run and shared by every
// editor. The caller owns the dialog: SetListStyle, ShowModal, GetListStyle.

#include "core/platform/richtext/RVStyle.h"
#include "modules/editor/dialogs/RVBaseFrm.h"

#include <QColor>
#include <QString>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TRichViewEdit;
class TRVSpinEdit;

// The font of a list marker.
struct TRVListFont {
    QString Name = QStringLiteral("Arial");
    int SizeHalfPoints = 24;
    quint8 Style = 0;               // TRVFontStyle bits
    QColor Color = QColor(0, 0, 0);
    int Charset = 1;
    bool operator==(const TRVListFont& O) const = default;
};

// One of the six bullet characters offered: a code of its font (Text) or a
// Unicode character (TextW), as Unicode says.
struct TBulletCharacter {
    QString Text;
    QString TextW;
    bool Unicode = false;
    TRVListFont Font;
};

// The program-wide six slots; changes last for the run.
std::array<TBulletCharacter, 6>& BulletCharacters();
// Back to the slots of a fresh start (tests).
void ResetBulletCharacters();

class TfrmRVParaList : public TfrmRVBase {
public:
    TfrmRVParaList(QWidget* Owner, TRVAControlPanel* ControlPanel = nullptr, bool UseThemeColors = false);
    ~TfrmRVParaList() override;

    // Number formats: in a level's format string the number of level k is
    // "%k:s" and a percent sign is "%%"; the edit field shows "<Lk+1>".
    // Only the placeholders of levels 0 to Level convert, both ways.
    static QString FormatStringToEditText(const QString& Format, int Level);
    static QString EditTextToFormatString(const QString& Edit, int Level);
    static QString EditPlaceholder(int Level) { return QStringLiteral("<L%1>").arg(Level + 1); }

    // Loads a copy of List (lengths in pixels, the program's units).
    void SetListStyle(const TRVListInfo& List);
    // The edited list, with its one-level-at-a-time flag from the check box.
    void GetListStyle(TRVListInfo& List) const;

    // The level being edited and the level count shown.
    int CurrentLevel() const;
    int ShownLevels() const;
    TRVListLevel& Level();

    QString FStoredBullet;
    QString FStoredNumber = QStringLiteral("%0:s.");
    QString FStoredBulletFontName;
    int FStoredBulletCharset = 1;
    QString FStoredNumberFontName = QStringLiteral("Arial");
    int FStoredNumberCharset = 0;
    int FStoredBulletIndex = 5;
    bool FBulletUnicode = false;
    bool FUpdating = false;
    bool IgnoreLevelsClick = false;

    TRVStyle rvs;                   // the edited list as its only list style
    TRVStyle rvs2;                  // the preview's style sheet

    QGroupBox *gbLevels = nullptr, *gbListProperties = nullptr, *gbNumber = nullptr, *gbListTextPos = nullptr,
              *gbTextPos = nullptr, *gbPreview = nullptr, *rgBullet = nullptr;
    QListWidget* lstLevels = nullptr;
    QLabel *lblLevelCount = nullptr, *lblNumber = nullptr, *lblNumFormat = nullptr, *lblStartAt = nullptr,
           *lblAt = nullptr, *lblLI = nullptr, *lblFI = nullptr, *lblFLI = nullptr, *img = nullptr;
    TRVSpinEdit *seLevels = nullptr, *seStartAt = nullptr, *seMarkerIndent = nullptr, *seLeftIndent = nullptr,
                *seFirstIndent = nullptr;
    QComboBox *cmbNumbers = nullptr, *cmbLevel = nullptr, *cmbMarkerAlign = nullptr;
    QStackedWidget* nb = nullptr;
    std::array<QToolButton*, 6> rgBulletItems{};
    QPushButton *btnBullet = nullptr, *btnFont = nullptr, *btnInsert = nullptr, *btnNumberFont = nullptr,
                *btnImage = nullptr, *btnOk = nullptr, *btnCancel = nullptr;
    QLineEdit* txtNumbers = nullptr;
    QCheckBox* cbOneLevelPreview = nullptr;
    TRichViewEdit* rv = nullptr;

    // The bullet slot chosen (-1 none).
    int BulletIndex() const;
    void SetBulletIndex(int Index);

    void FillLevel();
    void btnInsertClick();
    void seLevelsChange();
    void lstLevelsClick();
    void cmbNumbersClick();
    void rgBulletClick();
    void btnFontClick();
    void btnBulletClick();
    void rgBulletCustomDraw();
    void seStartAtChange();
    void btnNumberFontClick();
    void btnImageClick();
    void txtNumbersChange();
    void cmbMarkerAlignClick();
    void seMarkerIndentChange();
    void seLeftIndentChange();
    void seFirstIndentChange();
    void UpdatePreview();
    void rvJump(const QString& Tag);

    // The font dialog (in and out; true on OK); tests answer it.
    static std::function<bool(QWidget* Owner, TRVListFont& Font)>& FontDialogHook();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void Localize() override;

private:
    void SetPage(int Page, int CaptionId);
    void ShowPicture();
    int FLevelCount = 1;
};
