#include "app/PellavoUnit.h"

#include "core/formats/MatrixFile.h"
#include "core/model/ValueColour.h"
#include "core/stores/RegistryStore.h"
#include "exchange/ExpOptFU.h"
#include "exchange/ExportFU.h"
#include "exchange/ImpOptFU.h"
#include "exchange/ImportFU.h"
#include "footage/FootageForm.h"
#include "newdlg/NewDlgUnit.h"
#include "paint/SurfacePainter.h"
#include "platform/FileNames.h"
#include "preview/PreviewForm.h"
#include "registry/UserRegistry.h"
#include "view/ScanForm.h"
#include "view/SurfaceView.h"
#include "widgets/WhlSpin.h"
#include "widgets/WindowPlace.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStyle>
#include <QUrl>

namespace pellavo {

namespace {
constexpr int ClientSize = 689;

QLabel* MakeLabel(QWidget* parent, const QString& text, const QRect& place) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setGeometry(place);
    return label;
}

QColor ToQColor(TColor color) {
    return QColor(ColorRed(color), ColorGreen(color), ColorBlue(color));
}

// Through the palette, not a style sheet: refilling 128 cells must stay cheap.
void SetCellColor(TWheelSpinEdit* edit, TColor color) {
    const QColor wanted = ToQColor(color);
    if (edit->palette().color(QPalette::Base) == wanted)
        return;
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, wanted);
    edit->setPalette(palette);
}

// The frame around the client area and menu before the window manager frames the window: the
// style's title bar and a two-pixel border.
QMargins FrameEstimate(const QWidget& window) {
    const int titleBar = window.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return {2, titleBar + 2, 2, 2};
}

// A dropped local file's name as bytes. A file manager percent-encodes the name's bytes, and
// QUrl keeps those that are not valid text encoded: decoding the URL's own text keeps them.
std::string DroppedPath(const QUrl& url) {
#ifdef Q_OS_WIN
    const bool plainPath = false; // "/C:/..." is no path there
#else
    const bool plainPath = url.host().isEmpty();
#endif
    if (!plainPath)
        return FileNameBytes(url.toLocalFile());
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

// The local files of a drag, taken as a copy and never as a move, so that the dragging program
// keeps them; links to elsewhere are left out. Nothing is taken when the drag has no file.
std::vector<std::string> TakeDroppedFiles(QDropEvent& event) {
    std::vector<std::string> files;
    if (event.possibleActions() & Qt::CopyAction)
        for (const QUrl& url : event.mimeData()->urls())
            if (url.isLocalFile())
                files.push_back(DroppedPath(url));
    if (!files.empty()) {
        event.setDropAction(Qt::CopyAction);
        event.accept();
    }
    return files;
}

// The screen rectangle that `first` and `last` of a grid's cells span.
QRect CellsArea(const QWidget& first, const QWidget& last) {
    return QRect(first.mapToGlobal(QPoint(0, 0)), last.mapToGlobal(last.rect().bottomRight()));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// TSpinGrid

TSpinGrid::TSpinGrid(TMainForm& ownerForm, int originX, int originY, bool isIntra)
    : OwnerForm(ownerForm), OriginX(originX), OriginY(originY), IsIntra(isIntra) {
    OwnerForm.Updating = true;
    QWidget* client = OwnerForm.ClientArea;
    for (int n = 0; n < 8; ++n)
        MakeLabel(client, QString::number(n), QRect(OriginX + 8 + 40 * n, OriginY + 12, 40, 13));
    for (int n = 0; n < 8; ++n)
        MakeLabel(client, QString::number(n), QRect(OriginX, OriginY + 28 + 40 * n, 8, 13));
    // Made row by row, so the Tab order runs along the rows.
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            auto* edit = new TWheelSpinEdit(OwnerForm.Prompter, client);
            edit->setObjectName(
                QStringLiteral("%1Edit%2%3").arg(IsIntra ? "Intra" : "Inter").arg(r).arg(c));
            edit->SetMinValue(1);
            edit->SetMaxValue(255);
            edit->Tag = c + 16 * r;
            edit->setGeometry(OriginX + 8 + 40 * c, OriginY + 24 + 40 * r, 40,
                              edit->sizeHint().height());
            QObject::connect(edit, &TWheelSpinEdit::Changed, &OwnerForm,
                             [this, edit] { OwnerForm.SpinChanged(edit); });
            // The intra DC entry is held at 8: its cell cannot be reached.
            if (IsIntra && r == 0 && c == 0)
                edit->setEnabled(false);
            Edits[CellIndex(r, c)] = edit;
        }
    }
    OwnerForm.Updating = false;
}

int TSpinGrid::CellValue(int row, int column) const {
    return std::clamp(Edits[CellIndex(row, column)]->Value(), 1, 255);
}

TMatrix TSpinGrid::CellValues() const {
    TMatrix values{};
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            values[CellIndex(r, c)] = static_cast<std::uint8_t>(CellValue(r, c));
    return values;
}

// ---------------------------------------------------------------------------------------------
// TMainForm: creation and layout

TMainForm::TMainForm(TPrompter& prompter, const QStringList& arguments,
                     const std::vector<std::string>& argumentPaths)
    : Document(new TPairDocument(this)), Prompter(prompter) {
    setObjectName(QStringLiteral("MainForm"));
    connect(Document, &TPairDocument::Changed, this, &TMainForm::ShowDocument);
    ManualFile = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                 QStringLiteral("/../share/doc/pellavo/manual.html"));
    setWindowTitle(ApplicationTitle());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setAcceptDrops(true);
    BuildControls();
    BuildMenu();
    BuildFileDialogs();
    FormCreate(arguments, argumentPaths);
    OpenUserRegistry();
    CentreOnScreen(*this, FrameEstimate(*this));
}

TMainForm::~TMainForm() {
    // The preview and the footage window are windows of their own, not children: they go
    // with the editor.
    delete PreviewWindow;
    delete FootageWindow;
}

void TMainForm::OpenUserRegistry() {
    Registry = MakeUserRegistry();
    RegistryStore = std::make_unique<TRegistryStore>(*Registry);
}

TNewDlgForm& TMainForm::NewDialog() {
    if (!NewDlgForm)
        NewDlgForm = new TNewDlgForm(Prompter, this);
    return *NewDlgForm;
}

// The option dialogs first: the import and export dialogs show them.
TImportForm& TMainForm::ImportDialog() {
    if (!ImportOptionsForm)
        ImportOptionsForm = new TImportOptionsForm(this);
    if (!ImportForm)
        ImportForm = new TImportForm(Prompter, *ImportOptionsForm, RegistryStore.get(), this);
    return *ImportForm;
}

TExportForm& TMainForm::ExportDialog() {
    if (!ExportOptionForm)
        ExportOptionForm = new TExportOptionForm(this);
    if (!ExportForm)
        ExportForm = new TExportForm(Prompter, *ExportOptionForm, RegistryStore.get(), this);
    return *ExportForm;
}

void TMainForm::BuildControls() {
    ClientArea = new QWidget(this);
    ClientArea->setObjectName(QStringLiteral("ClientArea"));
    ClientArea->setFixedSize(ClientSize, ClientSize);
    setCentralWidget(ClientArea);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    FormBevel = new QFrame(ClientArea);
    FormBevel->setObjectName(QStringLiteral("FormBevel"));
    FormBevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    FormBevel->setGeometry(0, 0, ClientSize, ClientSize);

    SeparatorBevel = new QFrame(ClientArea);
    SeparatorBevel->setObjectName(QStringLiteral("SeparatorBevel"));
    SeparatorBevel->setFrameStyle(QFrame::VLine | QFrame::Raised);
    SeparatorBevel->setGeometry(344, 24, 3, 657);

    IntraLabel = MakeLabel(ClientArea, QStringLiteral("Intra-frame matrix"), {8, 8, 329, 13});
    IntraLabel->setObjectName(QStringLiteral("IntraLabel"));
    InterLabel = MakeLabel(ClientArea, QStringLiteral("Inter-frame matrix"), {352, 8, 329, 13});
    InterLabel->setObjectName(QStringLiteral("InterLabel"));

    auto makePanel = [this](const QString& prefix, int left, TPictureImage*& background,
                            TSurfaceView*& foreground) {
        auto* panel = new QFrame(ClientArea);
        panel->setObjectName(prefix + "Panel");
        panel->setFrameStyle(QFrame::Box | QFrame::Plain);
        panel->setLineWidth(1);
        panel->setGeometry(left, 24, 329, 329);
        // The base plane below, the columns above it; both transparent around what they show.
        background = new TPictureImage(prefix + "BGImage", QRect(2, 2, 321, 321), panel);
        background->SetPicture(BasePlanePicture());
        foreground = new TSurfaceView(prefix + "FGImage", QPoint(2, 2), panel);
        return panel;
    };
    IntraPanel = makePanel(QStringLiteral("Intra"), 8, IntraBGImage, IntraFGImage);
    InterPanel = makePanel(QStringLiteral("Inter"), 352, InterBGImage, InterFGImage);

    AutoScaleCheckBox = new QCheckBox(QStringLiteral("&AutoScale"), ClientArea);
    AutoScaleCheckBox->setObjectName(QStringLiteral("AutoScaleCheckBox"));
    // 73 pixels fit the caption in the original font; never clip it in a wider one.
    AutoScaleCheckBox->setGeometry(312, 6, std::max(73, AutoScaleCheckBox->sizeHint().width()), 17);
    // The hint's short part is the tooltip; its long part is shown nowhere.
    AutoScaleCheckBox->setToolTip(QStringLiteral("on: fit to image"));
    AutoScaleCheckBox->setStatusTip(QStringLiteral("off: 1 px / QF"));
    connect(AutoScaleCheckBox, &QCheckBox::clicked, this, &TMainForm::AutoScaleCheckBoxClick);
}

QAction* TMainForm::AddItem(QMenu* menu, const QString& caption, const QKeySequence& shortcut,
                            void (TMainForm::*handler)()) {
    QAction* item = menu->addAction(caption);
    item->setShortcut(shortcut);
    connect(item, &QAction::triggered, this, handler);
    return item;
}

void TMainForm::BuildMenu() {
    FileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    FileNewMItem = AddItem(FileMenu, QStringLiteral("&New..."), QKeySequence(Qt::CTRL | Qt::Key_N),
                           &TMainForm::FileNewMItemClick);
    FileOpenMItem = AddItem(FileMenu, QStringLiteral("&Open..."),
                            QKeySequence(Qt::CTRL | Qt::Key_O), &TMainForm::FileOpenMItemClick);
    FileSaveMItem = AddItem(FileMenu, QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S),
                            &TMainForm::FileSaveMItemClick);
    FileSaveMItem->setEnabled(false);
    FileSaveAsMItem = AddItem(FileMenu, QStringLiteral("Save &as..."),
                              QKeySequence(Qt::CTRL | Qt::Key_A), &TMainForm::FileSaveAsMItemClick);
    FileMenu->addSeparator();
    FileImportMItem = AddItem(FileMenu, QStringLiteral("&Import..."),
                              QKeySequence(Qt::CTRL | Qt::Key_I), &TMainForm::FileImportMItemClick);
    FileExportMItem = AddItem(FileMenu, QStringLiteral("&Export..."),
                              QKeySequence(Qt::CTRL | Qt::Key_E), &TMainForm::FileExportMItemClick);
    BuildEncoderItems();
    BuildRecentFilesMenu();
    FileMenu->addSeparator();
    FileExitMItem = AddItem(FileMenu, QStringLiteral("E&xit"), QKeySequence(Qt::ALT | Qt::Key_F4),
                            &TMainForm::FileExitMItemClick);
    BuildEditMenu();

    ExtraMenu = menuBar()->addMenu(QStringLiteral("&Extra"));
    ExtraMenu->setObjectName(QStringLiteral("ExtraMenu"));
    ExtraScanMItem = AddItem(ExtraMenu, QStringLiteral("Show &scan order"),
                             QKeySequence(Qt::Key_F2), &TMainForm::ExtraScanMItemClick);
    ExtraScanMItem->setCheckable(true);
    ExtraPreviewMItem = AddItem(ExtraMenu, QStringLiteral("Show &preview"),
                                QKeySequence(Qt::Key_F3), &TMainForm::ExtraPreviewMItemClick);
    ExtraPreviewMItem->setCheckable(true);
    ExtraPreviewMItem->setObjectName(QStringLiteral("ExtraPreviewMItem"));
    ExtraFootageMItem = AddItem(ExtraMenu, QStringLiteral("Pair for &footage..."), QKeySequence(),
                                &TMainForm::ExtraFootageMItemClick);
    ExtraFootageMItem->setObjectName(QStringLiteral("ExtraFootageMItem"));

    HelpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    HelpDocMItem = AddItem(HelpMenu, QStringLiteral("&Documentation"),
                           QKeySequence(Qt::SHIFT | Qt::Key_F1), &TMainForm::HelpDocMItemClick);
    HelpAboutMItem = AddItem(HelpMenu, QStringLiteral("&About..."), QKeySequence(Qt::Key_F1),
                             &TMainForm::HelpAboutMItemClick);

    const std::pair<QAction*, const char*> names[] = {
        {FileNewMItem, "FileNewMItem"},       {FileOpenMItem, "FileOpenMItem"},
        {FileSaveMItem, "FileSaveMItem"},     {FileSaveAsMItem, "FileSaveAsMItem"},
        {FileImportMItem, "FileImportMItem"}, {FileExportMItem, "FileExportMItem"},
        {FileExitMItem, "FileExitMItem"},     {ExtraScanMItem, "ExtraScanMItem"},
        {HelpDocMItem, "HelpDocMItem"},       {HelpAboutMItem, "HelpAboutMItem"}};
    for (const auto& [item, name] : names)
        item->setObjectName(QString::fromLatin1(name));
}

void TMainForm::BuildFileDialogs() {
    OpenDialog.Title = QStringLiteral("Open custom matrix file");
    OpenDialog.Filters = {
        {QStringLiteral("Custom Quantization Matrix Files"),
         QStringLiteral("*.qmatrix;*.xcm;*.cqm;*.txt")},
        {QStringLiteral("XviD custom matrix (*.xcm)"), QStringLiteral("*.xcm")},
        {QStringLiteral("ffvfw quant matrix (*.qmatrix)"), QStringLiteral("*.qmatrix")},
        {QStringLiteral("Any file"), QStringLiteral("*.*")}};
    OpenDialog.InitialDir = QStringLiteral(".");
    OpenDialog.FileMustExist = true;
    OpenDialog.PathMustExist = true;

    SaveDialog.Title = QStringLiteral("Save custom matrix file");
    SaveDialog.Filters = {
        {QStringLiteral("XviD custom matrix (*.xcm)"), QStringLiteral("*.xcm")},
        {QStringLiteral("ffvfw quant matrix (*.qmatrix)"), QStringLiteral("*.qmatrix")},
        {QStringLiteral("Custom Quantization Matrix (*.cqm)"), QStringLiteral("*.cqm")}};
    SaveDialog.DefaultExt = QStringLiteral("xcm");
    SaveDialog.InitialDir = QStringLiteral(".");
    SaveDialog.OverwritePrompt = true;
}

std::vector<QRect> TMainForm::GridAreas() const {
    return {CellsArea(*IntraGrid->Edit(0, 0), *IntraGrid->Edit(7, 7)),
            CellsArea(*InterGrid->Edit(0, 0), *InterGrid->Edit(7, 7))};
}

void TMainForm::Cascade(int step) {
    if (step <= 0 || !screen())
        return;
    const QSize outer = size().grownBy(FrameEstimate(*this));
    move(CascadedTopLeft(screen()->availableGeometry(), pos(), outer, step));
}

int TMainForm::OuterHeight() const {
    const QMargins frame = FrameEstimate(*this);
    return ClientSize + menuBar()->sizeHint().height() + frame.top() + frame.bottom();
}

void TMainForm::FormCreate(const QStringList& arguments,
                           const std::vector<std::string>& argumentPaths) {
    IntraGrid = std::make_unique<TSpinGrid>(*this, 8, 352, true);
    InterGrid = std::make_unique<TSpinGrid>(*this, 352, 352, false);
    // A file named on the command line; further arguments are ignored. CurrentFile keeps the
    // path even when the read fails, so Save writes there.
    if (!arguments.isEmpty()) {
        TDocumentIdentity named = Document->Identity();
        named.Path =
            argumentPaths.empty() ? FileNameBytes(arguments.front()) : argumentPaths.front();
        named.File = FileNameText(named.Path);
        Document->Rename(named);
        ReadMatrixPath(named.Path);
    }
    Document->StartHistory();
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!Shown) {
        Shown = true;
        FormShow();
    }
}

void TMainForm::FormShow() {
    RefreshAll();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // FormCloseQuery
    const bool canClose = !Modified() || ConfirmClose();
    if (!canClose) {
        event->ignore();
        return;
    }
    event->accept();
    // The preview is a top-level window of its own: it closes with the editor.
    if (PreviewWindow)
        PreviewWindow->close();
    if (FootageWindow)
        FootageWindow->close();
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    TakeDroppedFiles(*event);
}

void TMainForm::dropEvent(QDropEvent* event) {
    const std::vector<std::string> files = TakeDroppedFiles(*event);
    if (files.empty())
        return;
    // Opened once the drop is over: the dragging program is not kept waiting on a question.
    QMetaObject::invokeMethod(
        this, [this, files] { OpenDroppedFiles(files); }, Qt::QueuedConnection);
}

void TMainForm::OpenDroppedFiles(const std::vector<std::string>& files) {
    if (!Modified() || ConfirmReject()) {
        // The file opened is a document of its own, with a history of its own. A failed read
        // keeps the document, its unsaved changes and its history included.
        if (OpenDroppedFile(files.front()))
            Document->StartHistory();
        RefreshAll();
    }
    OpenFurtherFiles(Prompter, files, OwnProgramPath(), StartProcess);
}

bool ScreenCheck(TPrompter& prompter, const TMainForm& mainForm) {
    const int needed = mainForm.OuterHeight();
    if (prompter.ScreenHeight() >= needed)
        return true;
    prompter.Error(QStringLiteral("Screen resolution too small for this huge window (%1 px); "
                                  "aborting.")
                       .arg(needed));
    return false;
}

// ---------------------------------------------------------------------------------------------
// Document state

void TMainForm::ShowModified() {
    for (QLabel* label : {IntraLabel, InterLabel}) {
        QFont font = label->font();
        font.setItalic(Modified());
        label->setFont(font);
    }
}

void TMainForm::SpinChanged(TWheelSpinEdit* sender) {
    const int value = std::clamp(sender->Value(), 1, 255);
    SetCellColor(sender, CellColor(static_cast<std::uint8_t>(value)));
    if (Updating)
        return;
    const int r = sender->Tag / 16;
    const int c = sender->Tag % 16;
    // Both matrices are taken at that position, whichever grid changed.
    Document->SetCell(r, c, static_cast<std::uint8_t>(IntraGrid->CellValue(r, c)),
                      static_cast<std::uint8_t>(InterGrid->CellValue(r, c)), CellStepText(*sender),
                      CellStepKey(*sender));
}

void TMainForm::RefreshAll() {
    ShowPair(true);
    if (ExtraScanMItem->isChecked() && ScanOrderWindow)
        ScanOrderWindow->UpdateImages();
}

void TMainForm::ShowDocument(TDocumentParts parts) {
    if (parts.testFlag(TDocumentPart::Pair))
        ShowPair(false);
    if (parts.testFlag(TDocumentPart::Modified))
        ShowModified();
    if (parts.testFlag(TDocumentPart::Identity)) {
        setWindowTitle(ApplicationTitle() + Document->CaptionSuffix());
        FileSaveMItem->setEnabled(Document->SaveOffered());
    }
}

void TMainForm::ShowPair(bool everyCell) {
    // A cell being typed in already shows its value, perhaps as typed ("300" for 255): only a
    // cell that shows another value is written, unless every cell is.
    const TMatrixPair& pair = Matrices();
    Updating = true;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            const std::pair<TSpinGrid*, std::size_t> grids[] = {{IntraGrid.get(), IntraOffset},
                                                                {InterGrid.get(), InterOffset}};
            for (const auto& [grid, offset] : grids) {
                const int value = pair[offset + CellIndex(j, i)];
                if (everyCell || grid->CellValue(j, i) != std::clamp(value, 1, 255))
                    grid->Edit(j, i)->SetValue(value);
            }
        }
    }
    Updating = false;
    DrawSurface(*IntraGrid, IntraFGImage);
    DrawSurface(*InterGrid, InterFGImage);
}

bool TMainForm::ConfirmReject() {
    Prompter.Beep(TBeepKind::Question);
    return Prompter.Confirm(QStringLiteral("You have unsaved changes - reject?"));
}

bool TMainForm::ConfirmClose() {
    Prompter.Beep(TBeepKind::Question);
    return Prompter.Confirm(QStringLiteral("You have unsaved changes - close anyway?"));
}

void TMainForm::DrawSurface(const TSpinGrid& grid, TSurfaceView* image) {
    image->DrawSurface(grid.CellValues(), AutoScaleCheckBox->isChecked());
}

// ---------------------------------------------------------------------------------------------
// Matrix files

bool TMainForm::ReadMatrixFile(const QString& fileName) {
    return ReadMatrixPath(FileNameBytes(fileName));
}

bool TMainForm::ReadMatrixPath(const std::string& path) {
    return OpenReadFile(path, ReadPairFromAnyFile(path));
}

bool TMainForm::OpenReadFile(const std::string& path, const TImportedPair& read) {
    const QString fileName = FileNameText(path);
    // An encoder's text file is imported, never taken as 128 raw bytes.
    if (read.Recognised && read.Format != "binary")
        return TakeImportedPair(fileName, path, read);
    TMatrixPair pair = read.Pair;
    if (!read.Recognised) {
        // Read into a copy: a missing or short file leaves the document as it was.
        pair = Matrices();
        const TMatrixReadResult block = ReadMatrixBlock(path, pair);
        if (!block.Ok) {
            Prompter.Error(
                QString::fromStdString(ReadErrorMessage(fileName.toStdString(), block.Error)));
            return false;
        }
    }
    // The callers start the document's history here.
    Document->Replace({pair, FileIdentity(fileName, path)}, QStringLiteral("Open"),
                      TAfterReplace::Unmodified);
    RememberFile(path);
    return true;
}

TDocumentIdentity TMainForm::FileIdentity(const QString& fileName, const std::string& path) const {
    TDocumentIdentity identity;
    identity.Origin = TDocumentOrigin::File;
    identity.Shown = fileName;
    identity.Name = QString::fromStdString(BareFileName(fileName.toStdString()));
    identity.File = fileName;
    identity.Path = path;
    identity.SaveOffered = true;
    return identity;
}

bool TMainForm::WriteMatrixFile(const QString& fileName) {
    return WriteMatrixPath(FileNameBytes(fileName));
}

bool TMainForm::WriteMatrixPath(const std::string& path) {
    const QString fileName = FileNameText(path);
    TDocumentIdentity identity = Document->Identity();
    identity.File = fileName;
    identity.Path = path;
    Document->Rename(identity);
    const TWriteResult written = WriteMatrixBlock(path, Matrices());
    if (!written.Ok) {
        // Nothing was saved: the document stays modified and closing still asks.
        Prompter.Error(
            QString::fromStdString(WriteErrorMessage(fileName.toStdString(), written.Error)));
        return false;
    }
    identity.Origin = TDocumentOrigin::File;
    identity.Shown = fileName;
    Document->Rename(identity);
    Document->MarkSaved();
    RememberFile(path);
    return true;
}

std::string TMainForm::CurrentFilePath() const {
    // A name set without its bytes (a dialog's answer) is its own encoding.
    return FileNameText(CurrentPath()) == CurrentFile() ? CurrentPath()
                                                        : FileNameBytes(CurrentFile());
}

void TMainForm::ExecuteSaveAs(const QString& fileName) {
    SaveDialog.FileName = fileName;
    const std::optional<QString> chosen = Prompter.SaveFile(SaveDialog);
    if (!chosen)
        return;
    TDocumentIdentity identity = Document->Identity();
    identity.File = *chosen;
    identity.Name = QString::fromStdString(BareFileName(chosen->toStdString()));
    identity.SaveOffered = false;
    Document->Rename(identity);
    WriteMatrixFile(*chosen);
}

// ---------------------------------------------------------------------------------------------
// Menu commands

void TMainForm::FileNewMItemClick() {
    if (!Modified() || ConfirmReject()) {
        if (Prompter.RunModal(NewDialog()) == QDialog::Accepted) {
            TMatrixPair pair = Matrices();
            NewDlgForm->ApplyResults(pair);
            // The pair is a new document, whatever the tabs handed over.
            TDocumentIdentity identity;
            identity.Origin = TDocumentOrigin::New;
            Document->Replace({pair, identity}, QStringLiteral("New"), TAfterReplace::Unmodified);
        }
    }
    RefreshAll();
}

void TMainForm::FileOpenMItemClick() {
    if (!Modified() || ConfirmReject()) {
        if (const std::optional<QString> chosen = Prompter.OpenFile(OpenDialog))
            OpenDocumentPath(FileNameBytes(*chosen));
    }
    RefreshAll();
}

bool TMainForm::OpenDocumentPath(const std::string& path) {
    // A failed read keeps the document, its unsaved changes and its history included.
    if (!ReadMatrixPath(path))
        return false;
    Document->StartHistory();
    return true;
}

void TMainForm::FileSaveMItemClick() {
    if (!CurrentFile().isEmpty())
        WriteMatrixPath(CurrentFilePath());
    else
        ExecuteSaveAs(QString());
}

void TMainForm::FileSaveAsMItemClick() {
    ExecuteSaveAs(CurrentFile());
}

void TMainForm::FileImportMItemClick() {
    // No question about unsaved changes: the imported pair simply replaces the document.
    ImportDialog().FormShow();
    if (Prompter.RunModal(*ImportForm) != QDialog::Accepted)
        return;
    TDocumentIdentity identity = Document->Identity();
    identity.Origin = TDocumentOrigin::Imported;
    identity.Shown = identity.Name = ImportForm->EntryName;
    identity.File.clear();
    identity.Path.clear();
    Document->Replace({ImportForm->Matrices, identity}, "import of " + identity.Name,
                      TAfterReplace::AsBefore);
    RefreshAll();
}

void TMainForm::FileExportMItemClick() {
    ExportDialog().Matrices = Matrices();
    ExportForm->EntryName = MatrixName();
    ExportForm->FormShow();
    if (Prompter.RunModal(*ExportForm) == QDialog::Accepted)
        Prompter.Beep(TBeepKind::Default);
}

void TMainForm::FileExitMItemClick() {
    close();
}

void TMainForm::ExtraScanMItemClick() {
    // The item has already toggled its check mark when this runs; the window tells what it was,
    // since the item is checked exactly while the window is open.
    if (ScanOrderWindow && ScanOrderWindow->isVisible()) {
        ScanOrderWindow->close();
        delete ScanOrderWindow;
        ExtraScanMItem->setChecked(false);
        return;
    }
    // A window the user closed is hidden and no longer used: let it go before making the next.
    delete ScanOrderWindow;
    ScanOrderWindow = new TScanOrderForm(this, ExtraScanMItem, *Document);
    // The main menu's shortcuts work while the scan order window has the focus, too.
    for (QMenu* menu : {FileMenu, EditMenu, ExtraMenu, HelpMenu})
        ScanOrderWindow->addActions(menu->actions());
    ScanOrderWindow->show();
    ExtraScanMItem->setChecked(true);
    RefreshAll();
}

void TMainForm::ExtraPreviewMItemClick() {
    // Toggled as the scan order window is; a closed window keeps its picture and settings.
    if (PreviewWindow && PreviewWindow->isVisible()) {
        PreviewWindow->close();
        return;
    }
    if (!PreviewWindow) {
        PreviewWindow = new TPreviewForm(this, ExtraPreviewMItem, Prompter, *Document);
        PreviewWindow->OwnerAreasToKeep = [this] { return GridAreas(); };
        for (QMenu* menu : {FileMenu, EditMenu, ExtraMenu, HelpMenu})
            PreviewWindow->addActions(menu->actions());
    }
    PreviewWindow->show();
    ExtraPreviewMItem->setChecked(true);
    PreviewWindow->MatricesChanged();
}

void TMainForm::ExtraFootageMItemClick() {
    if (!FootageWindow) {
        FootageWindow = new TFootageForm(this, Prompter, *Document);
        FootageWindow->OwnerAreasToKeep = [this] {
            std::vector<QRect> keep = GridAreas();
            if (PreviewWindow && PreviewWindow->isVisible())
                keep.push_back(PreviewWindow->frameGeometry());
            return keep;
        };
        for (QMenu* menu : {FileMenu, EditMenu, ExtraMenu, HelpMenu})
            FootageWindow->addActions(menu->actions());
    }
    FootageWindow->show();
    FootageWindow->raise();
    FootageWindow->activateWindow();
}

void TMainForm::AutoScaleCheckBoxClick() {
    RefreshAll();
}

void TMainForm::HelpDocMItemClick() {
    const QString helpFile = QDir::current().absoluteFilePath(QStringLiteral("Pellavo.chm"));
    if (QFileInfo(helpFile).isFile()) {
        Prompter.OpenDocument(helpFile, {});
        return;
    }
    if (!QFileInfo(ManualFile).isFile()) {
        Prompter.Error(QStringLiteral("Help file not found."));
        return;
    }
    // The desktop may tell only later that it could not show the manual; the editor may be gone
    // by then.
    const QString text = QStringLiteral("No program of the desktop could show the manual \"%1\".")
                             .arg(QDir::toNativeSeparators(ManualFile));
    Prompter.OpenDocument(ManualFile, [form = QPointer<TMainForm>(this), text](bool shown) {
        if (!shown && form)
            form->Prompter.Error(text);
    });
}

void TMainForm::HelpAboutMItemClick() {
    Prompter.ShowMessage(TMsgKind::Information,
                         QStringLiteral("Pellavo 1.0\r\rAn editor for the intra and inter "
                                        "quantization matrices of MPEG video encoders.\r\r"
                                        "Made by the Pellavo developers."),
                         {TMsgButton::OK});
}

} // namespace pellavo
