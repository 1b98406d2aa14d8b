#pragma once
// The preview window: what the document's matrices do to a picture, encoded with the MPEG-2
// encoder at a chosen quantiser scale, beside a pair to compare with. Every change re-encodes
// in the background; figures that are out of date say so until the new ones arrive.

#include "core/formats/AnyMatrixFile.h"
#include "core/model/Matrix.h"
#include "platform/Prompter.h"
#include "preview/PreviewWorker.h"

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTableWidget;

namespace pellavo {

class TPairDocument;
class TPairFileReader;
class TPictureOverview;
class TRdPlot;
class TZoomLens;

class TPreviewForm : public QWidget {
    Q_OBJECT
public:
    // A window of its own beside `owner`, which may cover it; closing it unchecks
    // `previewMItem`, the owner's menu item. The owner deletes it. It encodes `document`'s pair
    // and follows its changes while it is open.
    TPreviewForm(QWidget* owner, QAction* previewMItem, TPrompter& prompter,
                 const TPairDocument& document);
    ~TPreviewForm() override;

    // The document changed: read its pair and encode again. Costs the GUI thread only the
    // reading and the hand-over.
    void MatricesChanged();

    enum TView { OriginalView, DecodedView, DifferenceView };
    enum TFrame { IntraFrame, PredictedFrame };
    enum TShownPair { DocumentPair, ComparisonPair };
    enum TCompare { CompareMpeg, CompareFlat, CompareFile };
    enum TFigureRow {
        IntraBitsRow,
        PredictedBitsRow,
        IntraPsnrRow,
        IntraSsimRow,
        PredictedPsnrRow,
        PredictedSsimRow,
        TotalBitsRow,
        BitsDifferenceRow
    };
    enum TFigureColumn { DocumentColumn, ComparisonColumn, EqualBitsColumn };

    QPushButton* TestPictureButton;
    QPushButton* ImageButton;
    QPushButton* VideoButton;
    QLabel* SourceLabel;
    QSlider* TimeSlider;
    QLabel* TimeLabel;
    QSlider* ScaleSlider;
    QLabel* ScaleLabel;
    QComboBox* ViewCombo;
    QComboBox* FrameCombo;
    QComboBox* PairCombo;
    QSpinBox* ZoomSpin;
    QComboBox* CompareCombo;
    QCheckBox* EqualBitsCheckBox;
    QCheckBox* CurveCheckBox;
    QComboBox* CodecCombo;         // in the order of TCodec
    QLineEdit* EncoderOptionsEdit; // as ffmpeg takes them; applied when editing ends
    QLabel* EncodeLabel;           // the encode the figures shown come from
    TPictureOverview* Overview;
    TZoomLens* Lens;
    QTableWidget* FiguresTable;
    TRdPlot* CurvePlot; // the intra frame's curves of both pairs, below the table
    QLabel* StatusLabel;
    QLabel* NoteLabel;

    TPreviewWorker* Worker;
    // Reads the file of a pair to compare with, off the GUI thread.
    TPairFileReader* PairReader;
    TFileDialogSettings ImageDialog;
    TFileDialogSettings VideoDialog;
    TFileDialogSettings CompareDialog;

    // What is asked for now, and the newest result shown.
    TPreviewRequest Current;
    std::shared_ptr<const TPreviewOutcome> Shown;
    // Out of date: a new source is being opened, or the figures shown are not for the request.
    [[nodiscard]] bool Stale() const;
    // A source chosen and being read by the worker; it replaces the current one once it serves.
    std::optional<media::TPictureSource> Opening;

    // What of the owner must stay in sight (screen rectangles) where the preview cannot open
    // beside it.
    std::function<std::vector<QRect>()> OwnerAreasToKeep;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void BuildDialogs();
    void Encode();
    void OutcomeArrived(std::shared_ptr<const TPreviewOutcome> outcome);
    void ShowFigures();
    [[nodiscard]] QString NotesText() const;
    void ShowCurves();
    void ShowImages();
    void MarkStale();
    [[nodiscard]] QString BusyText() const;
    void ShowStatus();

    void TestPictureButtonClick();
    void ImageButtonClick();
    void VideoButtonClick();
    void UseFileSource(media::TPictureSourceKind kind, TFileDialogSettings& dialog);
    void SourceOpened(const media::TPictureSource& source, const QString& error);
    void TimeSliderChange(int tenths);
    void ScaleSliderChange(int scale);
    void CompareComboChange(int index);
    void ComparisonFileRead(const std::string& path, const TImportedPair& read);
    void ShowBusy(bool busy);
    // The codec and options the controls give, when the encoder takes them; otherwise the
    // controls go back to the encode in use, after the refusal in libavcodec's words.
    void EncodeChanged();
    void PlaceBesideOwner();
    [[nodiscard]] bool RestorePlace();
    void KeepPlace() const;

    QPointer<QWidget> Owner;
    QAction* PreviewMItem;
    TPrompter& Prompter;
    const TPairDocument& Document;
    int LastCompareIndex = CompareMpeg;
    QString SourceName = QStringLiteral("Test picture"); // of the source in use
    QString ComparisonFileName;                          // shown while its file is read
    QString AppliedOptionsText;                          // the encoder options in use, as typed
    bool ShowingBusy = false;
    quint64 NextGeneration = 1;
    bool Placed = false;
};

} // namespace pellavo
