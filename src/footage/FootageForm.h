#pragma once
// Which pair for a piece of footage: the rate-distortion curves of the candidate pairs and of
// the document's pair on a clip of a video, their ranking by BD-rate, and a pair designed for
// the clip. Every measurement and the design run in the window's worker; the window only asks
// and shows.

#include "core/model/Matrix.h"
#include "core/rd/PairDesign.h"
#include "document/PairDocument.h"
#include "footage/FootageWorker.h"
#include "platform/Prompter.h"
#include "widgets/RdPlot.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QTime>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace pellavo {

class TFootageForm : public QWidget {
    Q_OBJECT
public:
    // A window of its own beside `owner`, measuring `document`'s pair and putting the pair a
    // design chooses into it.
    TFootageForm(QWidget* owner, TPrompter& prompter, TPairDocument& document);

    enum TRankingColumn {
        PairColumn,
        BestSsimColumn,
        BestPsnrColumn,
        DefaultsSsimColumn,
        DefaultsPsnrColumn
    };

    // Measures the candidates on the clip of `path` that the start and frame boxes name.
    void Measure(const QString& path);
    [[nodiscard]] bool Busy() const { return Worker->Busy(); }
    // The metric the plot and the ranking use now.
    [[nodiscard]] TDesignMetric Metric() const;

    // The candidates measured: the built-in pairs, then the document's pair.
    std::vector<TCandidatePair> Candidates;
    std::vector<TRdCurve> Curves;
    TRanking Ranking;
    std::optional<TDesignResult> LastDesign;
    QString VideoPath;
    // What the window should leave in sight when it first opens: the editor's grids and its
    // preview.
    std::function<std::vector<QRect>()> OwnerAreasToKeep;

    QPushButton* VideoButton;
    QLabel* SourceLabel;
    QDoubleSpinBox* StartSpin; // its minimum stands for the frames about the middle
    QSpinBox* FramesSpin;
    QPushButton* MeasureButton;
    QComboBox* MetricCombo;        // SSIM, PSNR
    QComboBox* CodecCombo;         // in the order of TCodec
    QLineEdit* EncoderOptionsEdit; // as ffmpeg takes them: "-trellis 1 -mbd rd"
    QLineEdit* RateEdit;           // "q:2,4,8" or "bitrate:2M,5M"; empty for the default scales
    QLabel* EncodeLabel;           // the encode the figures shown come from
    TRdPlot* Plot;
    QTableWidget* RankingTable;
    QDoubleSpinBox* MinutesSpin;
    QPushButton* DesignButton;
    QProgressBar* ProgressBar;
    QLabel* TimeLeftLabel;
    QPushButton* CancelButton;
    QLabel* StatusLabel;
    TFileDialogSettings VideoDialog;

signals:
    // A design put the pair it chose for the clip into the document, as one step.
    void PairDesigned(const TMatrixPair& pair);
    // A measurement or design ended (finished, failed or cancelled).
    void JobEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void MakeControls();
    void LayOutControls();
    void ConnectControls();
    void PlaceBesideOwner();
    void VideoButtonClick();
    void DesignButtonClick();
    void CancelButtonClick();
    void MetricChanged();
    void DocumentChanged(TDocumentParts parts);
    // The status line's last words: how the clip was read and the best pair in the ranking.
    [[nodiscard]] QString BestText() const;
    // The plot's horizontal axis: a rate at the clip's frame rate.
    [[nodiscard]] TRateAxis RateAxis() const;
    // A candidate's name in the table and the plot; the editor's pair says when it was
    // measured and whether it changed since.
    [[nodiscard]] QString CandidateName(std::size_t index) const;
    void ShowRanking();
    void ShowProgress(double fraction, double secondsLeft, const QString& phase);
    void RankingArrived(const TFootageRanking& outcome);
    void DesignArrived(const TFootageDesign& outcome);
    // The pair a design chose, as one step of the document named `stepText`.
    void PutIntoDocument(const TMatrixPair& pair, const QString& stepText);
    void StartJob(const QString& phase);
    void EndJob(const QString& status);
    void ReadCandidates();
    // The frames the start and frame boxes name, of the video chosen.
    [[nodiscard]] TClipRequest ClipRequest() const;
    [[nodiscard]] TDesignSettings DesignSettings(const TClipSettings& clip) const;
    // The encode the controls ask for, checked by the encoder; nothing after telling the user
    // what it refuses, in libavcodec's words where they are its.
    [[nodiscard]] std::optional<TClipSettings> EncodeSettings();
    void ShowEncode(const TClipSettings& settings);

    QPointer<QWidget> Owner;
    TPrompter& Prompter;
    TPairDocument& Document;
    TFootageWorker* Worker;
    QElapsedTimer JobTimer;
    bool Placed = false;
    // The editor's pair as the last measurement measured it, and when.
    TMatrixPair MeasuredPair{};
    QTime MeasuredAt;
    QString ClipNote;                     // how the clip of the last measurement was read
    TCodec MeasuredCodec = TCodec::Mpeg2; // of the curves shown
    double ClipFramesPerSecond = 0;
    int ClipFrameCount = 0;
};

} // namespace pellavo
