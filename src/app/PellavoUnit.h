#pragma once
// The main window: the two matrices side by side, each with its caption, surface view and spin
// grid, the menu, and the document that the window edits.

#include "app/FurtherFiles.h"
#include "app/RecentFiles.h"
#include "core/formats/AnyMatrixFile.h"
#include "core/model/Matrix.h"
#include "document/PairDocument.h"
#include "platform/Prompter.h"
#include "view/SurfaceView.h"

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QMenu;

namespace pellavo {

class TMainForm;
class TWheelSpinEdit;
class TScanOrderForm;
class TPreviewForm;
class TPairFileReader;
class TFootageForm;
class TNewDlgForm;
class TImportForm;
class TExportForm;
class TRegistryBackend;
class TRegistryStore;
class TImportOptionsForm;
class TExportOptionForm;

// One matrix's 8 x 8 grid of spin edits with its row and column numbers, placed on the main
// window's client area. It owns no widgets: the window does.
class TSpinGrid {
public:
    TSpinGrid(TMainForm& ownerForm, int originX, int originY, bool isIntra);

    // The cell's value brought into 1..255 (a text that is no number gives 1).
    [[nodiscard]] int CellValue(int row, int column) const;
    // All 64 cell values, row by row.
    [[nodiscard]] TMatrix CellValues() const;
    [[nodiscard]] TWheelSpinEdit* Edit(int row, int column) const {
        return Edits[CellIndex(row, column)];
    }

    std::array<TWheelSpinEdit*, 64> Edits{};
    TMainForm& OwnerForm;
    const int OriginX;
    const int OriginY;
    const bool IsIntra;
};

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // `arguments` are the command line's arguments after the program name.
    // `argumentPaths`, when given, are the arguments' own bytes: a file name that is not valid
    // text keeps them, and the file it names is the one read and saved.
    TMainForm(TPrompter& prompter, const QStringList& arguments,
              const std::vector<std::string>& argumentPaths = {});
    ~TMainForm() override;

    // The window's outer height: frame, caption bar, menu bar and client area.
    [[nodiscard]] int OuterHeight() const;

    // Document: the pair, where it came from and whether it has unsaved changes, with its
    // history. The windows read it and change it through its verbs only.
    TPairDocument* const Document;
    [[nodiscard]] const TMatrixPair& Matrices() const { return Document->Pair(); }
    [[nodiscard]] const QString& CurrentFile() const { return Document->Identity().File; }
    // CurrentFile's bytes as the system names the file; the shown name may have lost some.
    [[nodiscard]] const std::string& CurrentPath() const { return Document->Identity().Path; }
    [[nodiscard]] const QString& MatrixName() const { return Document->Identity().Name; }
    [[nodiscard]] bool Modified() const { return Document->Modified(); }
    // The installed manual, opened by Help > Documentation when the current folder has no help
    // file: share/doc/pellavo beside the program's bin folder.
    QString ManualFile;
    // True while code writes values into the grid cells, so SpinChanged only recolours.
    bool Updating = false;

    void SpinChanged(TWheelSpinEdit* sender);
    // Redraws the grids and the views from the document; no change of it.
    void RefreshAll();
    [[nodiscard]] bool ConfirmReject();
    [[nodiscard]] bool ConfirmClose();

    // Matrix files
    bool ReadMatrixFile(const QString& fileName);
    bool ReadMatrixPath(const std::string& path);
    bool WriteMatrixFile(const QString& fileName);
    bool WriteMatrixPath(const std::string& path);
    // The bytes of the current file's name.
    [[nodiscard]] std::string CurrentFilePath() const;
    void ExecuteSaveAs(const QString& fileName);

    // Surface views
    // Redraws a surface view from the grid's cells and the AutoScale check box.
    void DrawSurface(const TSpinGrid& grid, TSurfaceView* image);

    // Menu commands
    void FileNewMItemClick();
    void FileOpenMItemClick();
    void FileSaveMItemClick();
    void FileSaveAsMItemClick();
    void FileImportMItemClick();
    void FileExportMItemClick();
    // Encoder files: import from one (or from a video file), export to one, and ffmpeg's
    // options on the clipboard.
    void FileImportEncoderMItemClick();
    void FileExportEncoderMItemClick();
    void FileCopyFfmpegMItemClick();
    // Imports an encoder text, 128-byte or video file as the Import item does: true when the
    // document now holds its pair. A file no matrix format describes is read as a video off
    // the GUI thread, and imported when that read ends (false here); with `asOpened` the pair
    // is then taken as a dropped file's, leaving the document unmodified.
    bool ImportAnyFile(const QString& fileName, const std::string& path, bool asOpened);
    // Reads the video files of ImportAnyFile.
    TPairFileReader* EncoderReader = nullptr;
    // Asks whether to import a file that its encoder would not read, saying why.
    bool ImportDespiteMismatch(const QString& fileName, const std::string& mismatch);
    void FileExitMItemClick();
    // Edit menu: undo and redo of the document's steps, the pair through the clipboard.
    void EditCopyPairMItemClick();
    void EditPastePairMItemClick();
    // A short note beside the grids that goes by itself: what a copy or a paste did.
    void ShowNote(const QString& text);
    // Recent files: opens one as File > Open does; a file no longer there leaves the list.
    void OpenRecentFile(const std::string& path);
    // Reads a file as File > Open does and starts the document's history there.
    bool OpenDocumentPath(const std::string& path);
    void ExtraScanMItemClick();
    void ExtraPreviewMItemClick();
    void ExtraFootageMItemClick();
    void HelpDocMItemClick();
    void HelpAboutMItemClick();
    void AutoScaleCheckBoxClick();

    TPrompter& Prompter;
    // Starts the editors of further files, dropped or named on the command line.
    TProcessStarter StartProcess = StartDetachedProcess;

    // The two grids on the screen: what a window beside this one should leave in sight.
    [[nodiscard]] std::vector<QRect> GridAreas() const;
    // Moves the window, centred by its creation, to the `step`th place of a cascade of editors.
    void Cascade(int step);
    // Opens a dropped matrix, encoder or video file as File > Open opens a matrix file: true
    // when the document now holds its pair.
    bool OpenDroppedFile(const std::string& path);

    // Controls, at their places in the 689 x 689 client area
    QWidget* ClientArea = nullptr;
    QFrame* FormBevel = nullptr;
    QFrame* SeparatorBevel = nullptr;
    QLabel* IntraLabel = nullptr;
    QLabel* InterLabel = nullptr;
    QFrame* IntraPanel = nullptr;
    QFrame* InterPanel = nullptr;
    TPictureImage* IntraBGImage = nullptr;
    TSurfaceView* IntraFGImage = nullptr;
    TPictureImage* InterBGImage = nullptr;
    TSurfaceView* InterFGImage = nullptr;
    QCheckBox* AutoScaleCheckBox = nullptr;

    QMenu* FileMenu = nullptr;
    QAction* FileNewMItem = nullptr;
    QAction* FileOpenMItem = nullptr;
    QAction* FileSaveMItem = nullptr;
    QAction* FileSaveAsMItem = nullptr;
    QAction* FileImportMItem = nullptr;
    QAction* FileExportMItem = nullptr;
    QAction* FileImportEncoderMItem = nullptr;
    QAction* FileExportEncoderMItem = nullptr;
    QAction* FileCopyFfmpegMItem = nullptr;
    QAction* FileExitMItem = nullptr;
    QMenu* RecentFilesMenu = nullptr;
    QAction* RecentClearMItem = nullptr;
    QMenu* EditMenu = nullptr;
    QAction* EditUndoMItem = nullptr;
    QAction* EditRedoMItem = nullptr;
    QAction* EditCopyPairMItem = nullptr;
    QAction* EditPastePairMItem = nullptr;
    QMenu* ExtraMenu = nullptr;
    QAction* ExtraScanMItem = nullptr;
    QAction* ExtraPreviewMItem = nullptr;
    QAction* ExtraFootageMItem = nullptr;
    QMenu* HelpMenu = nullptr;
    QAction* HelpDocMItem = nullptr;
    QAction* HelpAboutMItem = nullptr;

    TFileDialogSettings OpenDialog;
    TFileDialogSettings SaveDialog;
    TFileDialogSettings EncoderOpenDialog;
    TFileDialogSettings EncoderSaveDialog;

    QPointer<TScanOrderForm> ScanOrderWindow;
    QPointer<TPreviewForm> PreviewWindow;
    QPointer<TFootageForm> FootageWindow;
    // The dialogs (children of this window), each made on its first use and kept from then on,
    // so that what the user set in one is there the next time: building them all at start-up
    // would cost the editor's start as much again as its own window does.
    TNewDlgForm* NewDlgForm = nullptr;
    TImportForm* ImportForm = nullptr;
    TExportForm* ExportForm = nullptr;
    TImportOptionsForm* ImportOptionsForm = nullptr;
    TExportOptionForm* ExportOptionForm = nullptr;
    [[nodiscard]] TNewDlgForm& NewDialog();
    [[nodiscard]] TImportForm& ImportDialog();
    [[nodiscard]] TExportForm& ExportDialog();
    std::unique_ptr<TSpinGrid> IntraGrid;
    std::unique_ptr<TSpinGrid> InterGrid;
    // The current user's registry (a Wine prefix's user.reg outside Windows) and the encoder's
    // matrix lists in it.
    std::unique_ptr<TRegistryBackend> Registry;
    std::unique_ptr<TRegistryStore> RegistryStore;
    // The files last opened or saved, kept in the user's settings.
    TRecentFiles RecentFiles;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FormCreate(const QStringList& arguments, const std::vector<std::string>& argumentPaths);
    void FormShow();
    void BuildControls();
    void BuildMenu();
    void BuildFileDialogs();
    void BuildEncoderItems();
    // Opens the file at `path` as File > Open does, given what reading it as any matrix file
    // gave: an encoder's text is imported, 128 bytes become the document and its file; any
    // other file is read for its first 128 bytes.
    bool OpenReadFile(const std::string& path, const TImportedPair& read);
    // Takes the pair read from an encoder, matrix or video file into the document.
    bool TakeImportedPair(const QString& fileName, const std::string& path,
                          const TImportedPair& read);
    // Reads a file that is no matrix or encoder file off the GUI thread, as a video; `read` is
    // what reading it as a matrix file gave.
    void StartVideoRead(const QString& fileName, const std::string& path, const TImportedPair& read,
                        bool asOpened);
    // A video's pair read for ImportAnyFile, taken when the document did not change meanwhile
    // or the user says so.
    void EncoderFileRead(const std::string& path, const TImportedPair& read);
    void ShowReadingEncoderFile(bool reading);
    // The import read off the GUI thread: the file, the document as it stood, and whether the
    // pair is taken as a dropped file's.
    struct TEncoderRead {
        QString FileName;
        TDocumentState Before;
        bool AsOpened = false;
    };
    std::optional<TEncoderRead> EncoderRead;
    void OpenUserRegistry();
    // The first file opens here, after the question about unsaved changes; each further one in
    // an editor of its own.
    void OpenDroppedFiles(const std::vector<std::string>& files);
    QAction* AddItem(QMenu* menu, const QString& caption, const QKeySequence& shortcut,
                     void (TMainForm::*handler)());
    void BuildEditMenu();
    void BuildRecentFilesMenu();
    void FillRecentFilesMenu();
    void RememberFile(const std::string& path);
    // Shows what of the document changed: grids and surfaces, captions, title and Save.
    void ShowDocument(TDocumentParts parts);
    // Writes the pair into the cells: every cell, or only those that show another value.
    void ShowPair(bool everyCell);
    void ShowModified();
    // The identity of a document read from or written to `fileName`.
    [[nodiscard]] TDocumentIdentity FileIdentity(const QString& fileName,
                                                 const std::string& path) const;
    // The step a cell's edit makes, and the key under which edits of that cell merge.
    [[nodiscard]] QString CellStepText(const TWheelSpinEdit& edit) const;
    [[nodiscard]] int CellStepKey(const TWheelSpinEdit& edit) const;

    bool Shown = false;
};

// The start-up screen check: false, after telling the user, when the screen is lower than the
// main window.
[[nodiscard]] bool ScreenCheck(TPrompter& prompter, const TMainForm& mainForm);

} // namespace pellavo
