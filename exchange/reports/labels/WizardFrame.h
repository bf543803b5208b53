#pragma once
// What the label and envelope wizards share: the dialog frame (the step list
// beside the stacked pages, Back, Next and Cancel below), the contacts page,
// the printer controls, the merge field menu, the template files and printing
// the finished report. A wizard derives from QDialog and from TWizardFrame.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

class QAction;
class QByteArray;
class QCheckBox;
class QHBoxLayout;
class QComboBox;
class QDialog;
class QGridLayout;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QObject;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QVBoxLayout;
class QWidget;
class TContactView;
class QPixmap;
class TDB;
struct TFontInfo;
struct TRVItemData;
class TfrxReport;
class TfrxUserDataSet;
class TMemIniFile;
class TRichViewEdit;
template <class T> class TLockedSetting;

class TWizardFrame {
public:
    std::unique_ptr<TContactView> ContView;
    bool IgnoreChanges = false;
    QString TemplateName;
    // The active module's selection (comma-separated ids).
    std::function<QString()> Selection;
    // The merge fields offered: names and contact field ids, in the contact
    // view's field order (a merge field keeps its index here).
    QStringList FieldNames;
    QList<int> FieldIDs;

    QStackedWidget* pcPages = nullptr;
    QListWidget* LVActions = nullptr;
    QPushButton *BtBack = nullptr, *BtNext = nullptr, *BtCancel = nullptr;
    QRadioButton *rbAll = nullptr, *rbSelected = nullptr;
    QPushButton* tbLoadTemplate = nullptr;
    QPushButton *btInsField = nullptr, *btSaveTemplate = nullptr, *btPreview = nullptr;
    QPushButton *btnBold = nullptr, *btnItalic = nullptr, *btnUnderline = nullptr;
    QPushButton *btnLeft = nullptr, *btnCenter = nullptr, *btnRight = nullptr, *btnJustify = nullptr;
    QPushButton *btnFontColor = nullptr, *btnFontBackColor = nullptr;
    QPushButton *btnUndo = nullptr, *btnRedo = nullptr, *btPicture = nullptr;
    QComboBox *cmbFont = nullptr, *cmbFontSize = nullptr;
    QString FontName;
    int FontSize = 10;
    QMenu* pmFields = nullptr;
    // The editors' context menu: clipboard commands, the merge fields and
    // the two date and time entries (reached by their shortcuts).
    QMenu* ContMenu = nullptr;
    QMenu* Insertfield1 = nullptr;
    QAction *DeleteMI = nullptr, *InsDateTimeMI = nullptr, *InsDateTimeDialogMI = nullptr;
    QComboBox* cbPrinters = nullptr;
    QPushButton* btProps = nullptr;
    QLabel* CollateImg = nullptr;
    QSpinBox* CopiesUD = nullptr;
    QCheckBox* CollateCB = nullptr;
    QLabel* lbLabelsNum = nullptr;

    // Back shows the page before; Next goes on or, on the last page, prints.
    void BtBackClick();
    // The step the step list marks as the current one.
    int CurrentStep() const { return FStep; }
    virtual void BtNextClick() = 0;
    // Shows the summary of the printer page.
    virtual void CopiesEChange() = 0;
    // The editor the paragraph, clipboard, undo, picture and date and time
    // commands act on.
    virtual TRichViewEdit* CurrentEditor() const = 0;
    // Applies a text style change (450 to 456) to the design.
    virtual void ApplyTextStyle(int Code) = 0;

    // The paragraph alignment (TRVAlignment) the alignment buttons show, and
    // pushing the button of one.
    int GetAlignment() const;
    void SetAlignmentButtons(int Alignment);
    // The font box's name (453) or the size box's size (454) applied.
    void cmbFontClick();
    void cmbFontSizeClick();
    // Colour dialogs of the text (455) and background (456) colour buttons;
    // a cancelled dialog changes nothing.
    void btnFontColorClick();
    void btnFontBackColorClick();
    // Inserts the date and time text at the caret, the format chosen first with ShowDialog.
    void InsDateTimeMIClick(bool ShowDialog);
    // Inserts the picture chosen in the program's open dialog at the caret.
    void btPictureClick();
    // The printer's properties dialog for the chosen printer.
    void btPropsClick();
    // The collate picture follows the collate box.
    void CollateCBClick();
    // The tool bar shows the editor's current text and paragraph style.
    void ShowEditorStyle(TRichViewEdit* Editor);
    // The text style of the conversion Code made from Font: the attribute
    // toggled, or the chosen font, size or colour.
    void ConvertFont(TFontInfo& Font, int Code) const;

    // The printer properties dialog (the page set-up of the print system
    // unless replaced; tests answer here).
    static std::function<void(QWidget* Owner, const QString& PrinterName)> PrinterPropertiesHook;
    virtual void SaveTemplate(const QString& FileName) = 0;
    // False (a message shown, the current design kept) when the file cannot be used.
    virtual bool LoadTemplate(const QString& FileName) = 0;
    // The report of the current state; Preview adds outlines.
    virtual void BuildReport(TfrxReport& Report, TfrxUserDataSet& Contacts, bool Preview) = 0;

protected:
    TWizardFrame();
    virtual ~TWizardFrame();
    TWizardFrame(const TWizardFrame&) = delete;
    TWizardFrame& operator=(const TWizardFrame&) = delete;

    // Names Dialog ObjectName with the title of caption Title, lays out the
    // step list and the pages and adds the contacts page (AddContactsPage);
    // returns the outer layout, which FinishFrame completes once the other
    // pages are added.
    QVBoxLayout* BuildFrame(QDialog& Dialog, const QString& ObjectName, int Title, int ContactsCaption);
    // Adds Back, Next and Cancel (which rejects) and the steps' captions.
    void FinishFrame(QVBoxLayout* Outer, std::initializer_list<int> Steps);
    // Shows the page of Index, marks its step and names Next for the last
    // page; the design page (the third) focuses the design editor, the last
    // page brings its summary up to date.
    void ShowPage(int Index);

    // The first page: all or the selected contacts (group caption Caption)
    // and the button that loads a template.
    void AddContactsPage(int Caption);
    // Checks rbSelected when Wanted and the selection holds more than one item, rbAll otherwise.
    void CheckSelection(bool Wanted);
    // Rows 0 to 2 of the printer page: the printer with its properties, the
    // copies (their change updates the summary) and collate with its picture.
    void AddPrinterControls(QGridLayout* Layout);
    // The formatting tool bar: font and size, bold, italic, underline, the two
    // colours, the alignment, undo and redo, and the picture button.
    void AddFormatBar(QHBoxLayout* Bar);
    // The context menu over Editor (with Delete when WithDelete); the merge
    // field submenu and the date and time entries.
    void AttachContextMenu(TRichViewEdit* Editor, bool WithDelete);
    // Called before the context menu shows over Editor.
    virtual void ContMenuPopup(TRichViewEdit* Editor);
    // The summary group: a caption and a value label a row.
    static QGroupBox* Summary(std::initializer_list<std::pair<int, QLabel**>> Rows);

    // The contact view over DB with its fields; none without DB.
    void OpenContacts(TDB* DB);
    // Loads the selected contacts when rbSelected is checked (and a selection is known), all otherwise.
    void LoadChosenContacts();
    int ContactRows() const;

    // One menu entry a merge field, calling Insert with the field's index.
    void FillFieldMenu(std::function<void(int)> Insert);
    // The field menu below btInsField, the preview (then Editor, the design
    // editor, gets the focus), and the template buttons: saving and loading
    // get the file chosen in a template file dialog ("*.Suffix" files named by
    // FilterCaption), which starts at TemplateName, else Folder, else the data
    // folder. A chosen file becomes TemplateName and its folder Folder.
    void ConnectButtons(TRichViewEdit* Editor, TLockedSetting<QString>& Folder, int FilterCaption,
                        const QString& Suffix);

    // A template is an ini file with the wizard's Section. Starting one keeps
    // the file's other sections and stores the contacts choice; reading one
    // fails (a message shown) for a file without Section; its contacts choice
    // is taken as far as the selection allows.
    void BeginTemplate(TMemIniFile& Ini, const QString& FileName, const QString& Section) const;
    bool ReadTemplate(TMemIniFile& Ini, const QString& FileName, const QString& Section);
    void ReadTemplateSelection(const TMemIniFile& Ini, const QString& Section);

    void Message(const QString& Text);
    // Prints the report of the current state and closes the wizard; a report
    // that does not prepare keeps it open, a failure is shown.
    void PrintAndAccept(const QString& Name, int Copies);

private:
    QDialog* FDialog = nullptr;
    TRichViewEdit* FEditor = nullptr;
    int FStep = 0;  // the step the step list marks
    QColor FColor; // the colour a colour conversion applies (invalid: none)
};

// Empties a design editor: one text style "Normal text" of FontName, 12
// points, black, and one paragraph style "Left".
void EmptyDesign(TRichViewEdit* Editor, const QString& FontName);
// A picture made into an item: drawn at the top-left of a bitmap one pixel
// wider and higher, baseline-aligned. False for data that is no picture.
bool MakeDesignPicture(const QByteArray& Data, TRVItemData& Item);
// The drawn "Collate" or "NonCollate" picture: three copies of pages 1 to 3.
QPixmap CollatePicture(bool Collate);

// Inserts "<Name>" tagged Tag at the caret, after a blank in the middle of a line.
void InsertMergeField(TRichViewEdit* Editor, const QString& Name, const QString& Tag);
// A design stored in a template as hex digits, and back; false for text that
// is no document.
QString TemplateContentText(const QByteArray& Data);
bool DecodeTemplateContent(const QString& Hex, QByteArray& Data);
// The active module's selection in the main window.
QString ActiveModuleSelection();
