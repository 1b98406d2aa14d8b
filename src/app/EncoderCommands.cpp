// The main window's File menu items for the encoders' own files and for video files: import,
// export and ffmpeg's options on the clipboard. The formats are the core's; this is the window.
#include "app/PellavoUnit.h"
#include "core/formats/AnyMatrixFile.h"
#include "core/formats/MatrixFile.h"
#include "platform/FileNames.h"
#include "widgets/PairFileReader.h"

#include <QAction>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QToolTip>

namespace pellavo {

namespace {

struct TExportChoice {
    const char* Label;
    const char* Pattern;
    const char* Extension;
    TMatrixFormat Format;
};

// One filter per format, in the order of the save dialog.
constexpr TExportChoice ExportChoices[] = {
    {"x264 CQM file (*.cfg)", "*.cfg", "cfg", TMatrixFormat::X264},
    {"mpeg2enc matrix file (*.txt)", "*.txt", "txt", TMatrixFormat::Mpeg2enc},
    {"ffmpeg options (*.txt)", "*.txt", "txt", TMatrixFormat::Ffmpeg},
    {"Intra matrix, 64 values (*.txt)", "*.txt", "txt", TMatrixFormat::ValuesIntra},
    {"Inter matrix, 64 values (*.txt)", "*.txt", "txt", TMatrixFormat::ValuesInter},
    {"128-byte matrix file (*.xcm)", "*.xcm", "xcm", TMatrixFormat::Binary},
};

// How long a note (options copied, a pair pasted) stays (ms).
constexpr int NoteTime = 4000;

QString ReadError(const QString& fileName, const std::string& cause) {
    return QString::fromStdString(ReadErrorMessage(fileName.toStdString(), cause));
}

} // namespace

void TMainForm::BuildEncoderItems() {
    FileImportEncoderMItem = AddItem(
        FileMenu, QStringLiteral("Import from encoder or &video file..."),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I), &TMainForm::FileImportEncoderMItemClick);
    FileExportEncoderMItem = AddItem(FileMenu, QStringLiteral("Export to encode&r file..."),
                                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
                                     &TMainForm::FileExportEncoderMItemClick);
    FileCopyFfmpegMItem = AddItem(FileMenu, QStringLiteral("&Copy ffmpeg options"),
                                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
                                  &TMainForm::FileCopyFfmpegMItemClick);
    FileImportEncoderMItem->setObjectName(QStringLiteral("FileImportEncoderMItem"));
    FileExportEncoderMItem->setObjectName(QStringLiteral("FileExportEncoderMItem"));
    FileCopyFfmpegMItem->setObjectName(QStringLiteral("FileCopyFfmpegMItem"));

    EncoderOpenDialog.Title = QStringLiteral("Import from an encoder or video file");
    EncoderOpenDialog.Filters = {
        {QStringLiteral("Encoder and video files"),
         QStringLiteral("*.cfg;*.cqm;*.txt;*.csv;*.m2v;*.mpg;*.mpeg;*.vob;*.ts;*.m2ts;*.avi;"
                        "*.mp4;*.mkv;*.264;*.h264;*.m4v")},
        {QStringLiteral("Any file"), QStringLiteral("*.*")}};
    EncoderOpenDialog.InitialDir = QStringLiteral(".");
    EncoderOpenDialog.FileMustExist = true;
    EncoderOpenDialog.PathMustExist = true;

    EncoderSaveDialog.Title = QStringLiteral("Export to an encoder file");
    for (const TExportChoice& choice : ExportChoices)
        EncoderSaveDialog.Filters.push_back(
            {QString::fromUtf8(choice.Label), QString::fromUtf8(choice.Pattern)});
    EncoderSaveDialog.InitialDir = QStringLiteral(".");
    EncoderSaveDialog.OverwritePrompt = true;
}

bool TMainForm::ImportDespiteMismatch(const QString& fileName, const std::string& mismatch) {
    return Prompter.ShowMessage(TMsgKind::Warning,
                                "\"" + fileName + "\": " + QString::fromStdString(mismatch) +
                                    ".\r\rImport its values as delimited text anyway?",
                                {TMsgButton::Yes, TMsgButton::No}) == TMsgButton::Yes;
}

bool TMainForm::TakeImportedPair(const QString& file, const std::string& local,
                                 const TImportedPair& read) {
    const QString fileName = file; // the caller may pass CurrentFile, which changes here
    // Never leave an encoder's file as the document's file, where Save would write 128 bytes
    // over it (the command line sets it before reading).
    if (CurrentFile() == fileName) {
        TDocumentIdentity unnamed = Document->Identity();
        unnamed.File.clear();
        unnamed.Path.clear();
        Document->Rename(unnamed);
    }
    if (!read.Ok) {
        Prompter.Error(ReadError(fileName, read.Error));
        return false;
    }
    if (!read.Mismatch.empty() && !ImportDespiteMismatch(fileName, read.Mismatch))
        return false;
    TMatrixPair pair = read.Pair;
    if (read.OneMatrix) {
        const TMsgButton answer =
            Prompter.ShowMessage(TMsgKind::Confirmation,
                                 "\"" + fileName +
                                     "\" holds the 64 values of one matrix.\r\r"
                                     "Take them as the intra matrix? (No: as the inter matrix)",
                                 {TMsgButton::Yes, TMsgButton::No, TMsgButton::Cancel});
        if (answer == TMsgButton::Cancel)
            return false;
        // Only that matrix changes; the other is the document's.
        const std::size_t target = answer == TMsgButton::Yes ? IntraOffset : InterOffset;
        pair = Matrices();
        std::copy_n(read.Pair.begin() + IntraOffset, MatrixSize, pair.begin() + target);
    }
    TDocumentIdentity identity = Document->Identity();
    identity.Origin = TDocumentOrigin::Imported;
    identity.Shown = identity.Name = QString::fromStdString(BareFileName(fileName.toStdString()));
    identity.File.clear();
    identity.Path.clear();
    Document->Replace({pair, identity}, "import of " + identity.Name, TAfterReplace::AsBefore);
    RefreshAll();
    RememberFile(local);
    if (!read.Notes.empty()) {
        QString text =
            "Imported from \"" + fileName + "\" (" + QString::fromStdString(read.Format) + "):";
        for (const std::string& note : read.Notes)
            text += "\r" + QString::fromStdString(note);
        Prompter.ShowMessage(TMsgKind::Information, text, {TMsgButton::OK});
    }
    return true;
}

bool TMainForm::ImportAnyFile(const QString& fileName, const std::string& path, bool asOpened) {
    const TImportedPair read = ReadPairFromAnyFile(path);
    // A matrix or encoder file is small and read at once; any other may be a big video.
    if (read.Recognised)
        return TakeImportedPair(fileName, path, read);
    StartVideoRead(fileName, path, read, asOpened);
    return false;
}

void TMainForm::StartVideoRead(const QString& fileName, const std::string& path,
                               const TImportedPair& read, bool asOpened) {
    if (!EncoderReader) {
        EncoderReader = new TPairFileReader(this);
        connect(EncoderReader, &TPairFileReader::Finished, this, &TMainForm::EncoderFileRead);
    }
    EncoderRead = TEncoderRead{fileName, Document->State(), asOpened};
    EncoderReader->StartVideo(path, read);
    ShowReadingEncoderFile(true);
}

void TMainForm::EncoderFileRead(const std::string& path, const TImportedPair& read) {
    if (!EncoderRead)
        return;
    const TEncoderRead started = *EncoderRead;
    EncoderRead.reset();
    ShowReadingEncoderFile(false);
    // The user went on editing meanwhile: those edits are never replaced unasked.
    if (read.Ok && Document->State() != started.Before &&
        Prompter.ShowMessage(TMsgKind::Confirmation,
                             "The document changed while \"" + started.FileName +
                                 "\" was read.\r\rImport its matrices all the same?",
                             {TMsgButton::Yes, TMsgButton::No}) != TMsgButton::Yes)
        return;
    // A dropped video is opened as a file is: a document with a history of its own.
    if (TakeImportedPair(started.FileName, path, read) && started.AsOpened)
        Document->StartHistory();
    RefreshAll();
}

// The window stays in use while a video is read; the reader's cursor and a note say it is
// busy, and the import waits for the read to end.
void TMainForm::ShowReadingEncoderFile(bool reading) {
    FileImportEncoderMItem->setEnabled(!reading);
    if (!reading) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(ClientArea->mapToGlobal(QPoint(8, 8)),
                       "Reading the matrices of \"" + EncoderRead->FileName + "\"...", ClientArea);
}

void TMainForm::FileImportEncoderMItemClick() {
    // The imported pair replaces the document as File > Open's does: asked first.
    if (EncoderRead || (Modified() && !ConfirmReject()))
        return;
    if (const std::optional<QString> chosen = Prompter.OpenFile(EncoderOpenDialog))
        ImportAnyFile(*chosen, FileNameBytes(*chosen), false);
}

bool TMainForm::OpenDroppedFile(const std::string& path) {
    // What is no matrix or encoder file may be a video: never read as 128 raw bytes. The file
    // is read once; what it held opens it.
    const TImportedPair read = ReadPairFromAnyFile(path);
    if (read.Recognised)
        return OpenReadFile(path, read);
    if (EncoderRead) { // one video at a time
        Prompter.Beep(TBeepKind::Default);
        return false;
    }
    StartVideoRead(FileNameText(path), path, read, true);
    return false;
}

void TMainForm::FileExportEncoderMItemClick() {
    EncoderSaveDialog.FileName = MatrixName();
    const std::optional<QString> chosen = Prompter.SaveFile(EncoderSaveDialog);
    if (!chosen)
        return;
    const std::size_t index =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(EncoderSaveDialog.FilterIndex, 0)),
                              std::size(ExportChoices) - 1);
    const TExportChoice& choice = ExportChoices[index];
    QString path = *chosen;
    if (QFileInfo(path).suffix().isEmpty())
        path += "." + QString::fromUtf8(choice.Extension);
    const TWriteResult written = WritePairAs(FileNameBytes(path), Matrices(), choice.Format);
    if (!written.Ok) {
        Prompter.Error(
            QString::fromStdString(WriteErrorMessage(path.toStdString(), written.Error)));
        return;
    }
    Prompter.Beep(TBeepKind::Default);
}

void TMainForm::FileCopyFfmpegMItemClick() {
    QGuiApplication::clipboard()->setText(QString::fromStdString(FormatFfmpegOptions(Matrices())));
    ShowNote(QStringLiteral(
        "Copied to the clipboard: ffmpeg's -intra_matrix and -inter_matrix options"));
}

void TMainForm::ShowNote(const QString& text) {
    // Said where the user looks, and gone by itself: nothing to click away.
    QToolTip::showText(ClientArea->mapToGlobal(QPoint(8, 8)), text, ClientArea, QRect(), NoteTime);
}

} // namespace pellavo
