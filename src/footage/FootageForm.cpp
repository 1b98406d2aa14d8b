/*
 * A separate window measures candidate quantiser pairs (the chosen codec's candidate tables plus
 * the editor's pair) on a clip of a video through a background worker. It plots their rate–quality
 * curves and ranks them. It can also design a pair within a time budget and put either that pair
 * or the best candidate into the document. Jobs start in Measure and DesignButtonClick through
 * StartJob. The worker's Progress, Measured and Designed signals arrive in ShowProgress,
 * RankingArrived and DesignArrived, and the last two end the job through EndJob. Candidates,
 * Curves and the ranking's indices all share one order, in which the editor's pair is last.
 * CandidateName uses MeasuredPair to mark that entry when the editor's pair has since changed.
 */
#include "footage/FootageForm.h"

#include "core/rd/CandidatePairs.h"
#include "document/PairDocument.h"
#include "media/MediaLayer.h"
#include "platform/FileNames.h"
#include "widgets/RdPlot.h"
#include "widgets/WindowPlace.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace pellavo {

namespace {

// The name given to the last candidate. CandidateName compares against it to recognise the
// editor's pair.
const QString DocumentPairName = QStringLiteral("pair in the editor");

// Why a figure resting on too little of `reference`'s curve puts its pair last.
QString RankedLastText(const QString& reference) {
    return QStringLiteral("ranked last: its curve covers less than half of %1 quality range")
        .arg(reference);
}

// A BD-rate as a signed percentage; a figure that rounds to nothing has no sign.
QString PercentText(double rate) {
    // The rate is rounded to tenths of a percent: 0.1234 gives 123.4, then 123, then 12.3. A rate
    // of -0.00004 rounds to -0.0, which compares equal to 0 and so prints without a sign.
    const double percent = std::round(1000 * rate) / 10;
    // The + flag forces a sign, so 12.3 prints as "+12.3 %".
    return percent == 0 ? QStringLiteral("0.0 %") : QString::asprintf("%+.1f %%", percent);
}

// `reference`: whose curve the figure is measured against ("the best's").
QString RateText(const TBdRate& bd, const QString& reference) {
    // A comparison that failed shows its error text in place of a figure.
    if (!bd.Ok)
        return QString::fromStdString(bd.Error);
    const QString rate = PercentText(bd.Rate);
    // The ranking does not trust such a figure: it puts the pair last.
    return !Trusted(bd) ? rate + " (" + RankedLastText(reference) + ")" : rate;
}

QString TimeText(double seconds) {
    // Partial seconds round up, and negatives count as zero: 61.2 s gives 62, shown as "1:02
    // left", while -3 s gives "0:00 left".
    const int whole = static_cast<int>(std::ceil(std::max(0.0, seconds)));
    return QStringLiteral("%1:%2 left").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QPushButton* MakeButton(const QString& caption, const char* name, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

// With no parent and Qt::Window the form is a top-level window of its own; Owner is used only to
// place it.
TFootageForm::TFootageForm(QWidget* owner, TPrompter& prompter, TPairDocument& document)
    : QWidget(nullptr, Qt::Window), Owner(owner), Prompter(prompter), Document(document),
      Worker(new TFootageWorker(this)) {
    setObjectName(QStringLiteral("FootageForm"));
    setWindowTitle(QStringLiteral("Pair for footage"));
    BuildControls();
    connect(Worker, &TFootageWorker::Progress, this, &TFootageForm::ShowProgress);
    connect(Worker, &TFootageWorker::Measured, this, &TFootageForm::RankingArrived);
    connect(Worker, &TFootageWorker::Designed, this, &TFootageForm::DesignArrived);
    // A change to the editor's pair must refresh the names in the table and plot, which say
    // whether the measured pair is stale.
    connect(&Document, &TPairDocument::Changed, this, &TFootageForm::DocumentChanged);
    VideoDialog.Title = QStringLiteral("Open video");
    VideoDialog.Filters = {
        {QStringLiteral("Video files"),
         QStringLiteral("*.mpg;*.mpeg;*.m2v;*.vob;*.ts;*.mp4;*.mkv;*.avi;*.mov;*.webm;*.ogv")},
        {QStringLiteral("Any file"), QStringLiteral("*.*")}};
    VideoDialog.FileMustExist = true;
    VideoDialog.PathMustExist = true;
}

void TFootageForm::showEvent(QShowEvent* event) {
    // Only the first showing is placed beside the owner; later showings keep wherever the user
    // moved the window.
    if (!Placed && Owner)
        PlaceBesideOwner();
    Placed = true;
    QWidget::showEvent(event);
}

void TFootageForm::PlaceBesideOwner() {
    // Beside the editor where it covers the least of what the owner keeps in sight.
    const QRect owner = Owner->frameGeometry();
    const QScreen* screen = Owner->screen();
    if (!screen) {
        // Without a screen to measure, the window simply goes one pixel right of the owner's
        // frame.
        move(owner.topRight() + QPoint(1, 0));
        return;
    }
    const QRect area = screen->availableGeometry();
    // Before the first showing the frame may be no bigger than the widget. expandedTo takes the
    // larger value of each side, so at least 8 by 32 is allowed for the frame.
    const QSize outer = frameGeometry().size().expandedTo(size() + QSize(8, 32));
    // The callback is optional; without it no area of the owner is kept clear.
    const std::vector<QRect> keep = OwnerAreasToKeep ? OwnerAreasToKeep() : std::vector<QRect>{};
    move(LeastCoveringTopLeft(area, outer, keep, BesideTopLeft(area, owner, outer)));
}

void TFootageForm::keyPressEvent(QKeyEvent* event) {
    // Escape without modifiers closes the window, and closeEvent then cancels any running job.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFootageForm::BuildControls() {
    MakeControls();
    LayOutControls();
    ConnectControls();
}

void TFootageForm::MakeControls() {
    VideoButton = MakeButton(QStringLiteral("&Video..."), "VideoButton", this);
    SourceLabel = new QLabel(QStringLiteral("No video chosen"), this);
    SourceLabel->setObjectName(QStringLiteral("SourceLabel"));
    StartSpin = new QDoubleSpinBox(this);
    StartSpin->setObjectName(QStringLiteral("StartSpin"));
    // The minimum, -1, is shown as "the middle", and ClipRequest treats it as no start time given.
    StartSpin->setRange(-1, 360000);
    StartSpin->setDecimals(1);
    StartSpin->setSuffix(QStringLiteral(" s"));
    StartSpin->setSpecialValueText(QStringLiteral("the middle"));
    StartSpin->setValue(-1);
    FramesSpin = new QSpinBox(this);
    FramesSpin->setObjectName(QStringLiteral("FramesSpin"));
    FramesSpin->setRange(4, 480);
    FramesSpin->setValue(DefaultClipFrames);
    MeasureButton = MakeButton(QStringLiteral("&Measure"), "MeasureButton", this);
    MetricCombo = new QComboBox(this);
    MetricCombo->setObjectName(QStringLiteral("MetricCombo"));
    MetricCombo->addItems({QStringLiteral("SSIM"), QStringLiteral("PSNR")});
    CodecCombo = new QComboBox(this);
    CodecCombo->setObjectName(QStringLiteral("CodecCombo"));
    CodecCombo->addItems({QStringLiteral("MPEG-2 (libavcodec mpeg2video)"),
                          QStringLiteral("MPEG-4 part 2 (libavcodec mpeg4)"),
                          QStringLiteral("MPEG-4 part 2 (libxvid)")});
    EncoderOptionsEdit = new QLineEdit(this);
    EncoderOptionsEdit->setObjectName(QStringLiteral("EncoderOptionsEdit"));
    EncoderOptionsEdit->setPlaceholderText(
        QStringLiteral("as ffmpeg takes them, e.g. -trellis 1 -mbd rd"));
    RateEdit = new QLineEdit(this);
    RateEdit->setObjectName(QStringLiteral("RateEdit"));
    RateEdit->setPlaceholderText(QStringLiteral("q:2,4,8,12,16 or bitrate:2M,3.5M,5M,8M"));
    for (QLineEdit* edit : {EncoderOptionsEdit, RateEdit})
        edit->setMinimumWidth(360);
    EncodeLabel = new QLabel(this);
    EncodeLabel->setObjectName(QStringLiteral("EncodeLabel"));
    EncodeLabel->setWordWrap(true);
    Plot = new TRdPlot(this);
    // There are five columns, the pair's name and four comparisons; the column constants index
    // them.
    RankingTable = new QTableWidget(0, 5, this);
    RankingTable->setObjectName(QStringLiteral("RankingTable"));
    RankingTable->setHorizontalHeaderLabels({QStringLiteral("Pair"),
                                             QStringLiteral("Bits vs best\nat equal SSIM"),
                                             QStringLiteral("Bits vs best\nat equal PSNR"),
                                             QStringLiteral("Bits vs MPEG-2\nat equal SSIM"),
                                             QStringLiteral("Bits vs MPEG-2\nat equal PSNR")});
    RankingTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab moves on to the next control, not from cell to cell.
    RankingTable->setTabKeyNavigation(false);
    for (int column = BestSsimColumn; column <= DefaultsPsnrColumn; ++column)
        RankingTable->horizontalHeaderItem(column)->setToolTip(
            QStringLiteral("The pair's bits against the other curve's at equal quality; "
                           "negative: fewer bits at equal quality"));
    RankingTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    RankingTable->setMinimumHeight(200);
    MinutesSpin = new QDoubleSpinBox(this);
    MinutesSpin->setObjectName(QStringLiteral("MinutesSpin"));
    MinutesSpin->setRange(0.1, 120);
    MinutesSpin->setDecimals(1);
    MinutesSpin->setValue(5);
    MinutesSpin->setSuffix(QStringLiteral(" min"));
    DesignButton = MakeButton(QStringLiteral("&Design"), "DesignButton", this);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    // A range of 0 to 1000 lets ShowProgress show the fraction in tenths of a percent.
    ProgressBar->setRange(0, 1000);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    TimeLeftLabel = new QLabel(this);
    TimeLeftLabel->setObjectName(QStringLiteral("TimeLeftLabel"));
    CancelButton = MakeButton(QStringLiteral("&Cancel"), "CancelButton", this);
    // Cancel is enabled only while a job runs.
    CancelButton->setEnabled(false);
    StatusLabel = new QLabel(QStringLiteral("Choose a video to measure the pairs on."), this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setWordWrap(true);
}

void TFootageForm::LayOutControls() {
    auto* clipRow = new QHBoxLayout;
    clipRow->addWidget(VideoButton);
    clipRow->addWidget(SourceLabel, 1);
    auto* form = new QFormLayout;
    auto* startLabel = new QLabel(QStringLiteral("S&tart:"), this);
    startLabel->setBuddy(StartSpin);
    auto* framesLabel = new QLabel(QStringLiteral("F&rames:"), this);
    framesLabel->setBuddy(FramesSpin);
    auto* metricLabel = new QLabel(QStringLiteral("&Quality:"), this);
    metricLabel->setBuddy(MetricCombo);
    auto* minutesLabel = new QLabel(QStringLiteral("T&ime for a design:"), this);
    minutesLabel->setBuddy(MinutesSpin);
    form->addRow(startLabel, StartSpin);
    form->addRow(framesLabel, FramesSpin);
    form->addRow(metricLabel, MetricCombo);
    form->addRow(minutesLabel, MinutesSpin);
    auto* codecLabel = new QLabel(QStringLiteral("C&odec:"), this);
    codecLabel->setBuddy(CodecCombo);
    auto* optionsLabel = new QLabel(QStringLiteral("Encoder o&ptions:"), this);
    optionsLabel->setBuddy(EncoderOptionsEdit);
    auto* rateLabel = new QLabel(QStringLiteral("R&ate control:"), this);
    rateLabel->setBuddy(RateEdit);
    form->addRow(codecLabel, CodecCombo);
    form->addRow(optionsLabel, EncoderOptionsEdit);
    form->addRow(rateLabel, RateEdit);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(MeasureButton);
    buttons->addWidget(DesignButton);
    buttons->addStretch();
    auto* settingsRow = new QHBoxLayout;
    settingsRow->addLayout(form);
    settingsRow->addLayout(buttons);
    settingsRow->addStretch();
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(ProgressBar, 1);
    progressRow->addWidget(TimeLeftLabel);
    progressRow->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(clipRow);
    layout->addLayout(settingsRow);
    layout->addWidget(EncodeLabel);
    // The stretch factors 3 and 2 share any extra height between the plot and the table.
    layout->addWidget(Plot, 3);
    layout->addWidget(RankingTable, 2);
    layout->addLayout(progressRow);
    layout->addWidget(StatusLabel);
    resize(720, 820);
}

void TFootageForm::ConnectControls() {
    connect(VideoButton, &QPushButton::clicked, this, &TFootageForm::VideoButtonClick);
    // Measure re-measures the present VideoPath with the present settings; an empty path is
    // ignored.
    connect(MeasureButton, &QPushButton::clicked, this, [this] { Measure(VideoPath); });
    connect(DesignButton, &QPushButton::clicked, this, &TFootageForm::DesignButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TFootageForm::CancelButtonClick);
    connect(MetricCombo, &QComboBox::currentIndexChanged, this, &TFootageForm::MetricChanged);
    // Both buttons stay disabled until the first job ends with a video path set.
    MeasureButton->setEnabled(false);
    DesignButton->setEnabled(false);
}

TDesignMetric TFootageForm::Metric() const {
    // Index 1 means PSNR; any other index means SSIM.
    return MetricCombo->currentIndex() == 1 ? TDesignMetric::Psnr : TDesignMetric::Ssim;
}

TClipRequest TFootageForm::ClipRequest() const {
    // Start stays empty at the spin box's minimum; a value of 12.5 is passed as 12.5 s.
    TClipRequest request{FileNameBytes(VideoPath), std::nullopt, FramesSpin->value()};
    if (StartSpin->value() > StartSpin->minimum())
        request.Start = StartSpin->value();
    return request;
}

TDesignSettings TFootageForm::DesignSettings(const TClipSettings& clip) const {
    TDesignSettings settings;
    settings.Clip = clip;
    // Minutes become seconds, so 5 gives 300.
    settings.Seconds = MinutesSpin->value() * 60;
    return settings;
}

std::optional<TClipSettings> TFootageForm::EncodeSettings() {
    TClipSettings settings;
    // The combo box's item order stands for TCodec's values, so the items and the enumerators must
    // keep the same order.
    settings.Codec = static_cast<TCodec>(CodecCombo->currentIndex());
    // libxvid's B-frames do not decode frame for frame: without -bf it codes none.
    if (settings.Codec == TCodec::Xvid)
        settings.BFrames = 0;
    // Each error is prefixed with the field it came from, and a later step runs only when no error
    // came before it.
    std::string error =
        ParseEncoderOptions(EncoderOptionsEdit->text().toStdString(), settings.EncoderOptions);
    if (!error.empty())
        error = "Encoder options: " + error;
    const std::string rate = RateEdit->text().trimmed().toStdString();
    // Empty rate-control text is not parsed, so the settings keep their defaults.
    if (error.empty() && !rate.empty())
        if (error = ParseRateControl(rate, settings); !error.empty())
            error = "Rate control: " + error;
    if (error.empty()) {
        // The check can change GopSize and BFrames, and the values it settled on are the ones that
        // get used.
        const media::TEncodeCheck check = media::MediaLayer().CheckEncode(settings);
        error = check.Error;
        settings.GopSize = check.GopSize;
        settings.BFrames = check.BFrames;
    }
    if (error.empty())
        return settings;
    Prompter.Error(QString::fromStdString(error));
    return std::nullopt;
}

void TFootageForm::ShowEncode(const TClipSettings& settings) {
    EncodeLabel->setText(QStringLiteral("Encode: ") +
                         QString::fromStdString(EncodeDescription(settings)));
}

void TFootageForm::ReadCandidates() {
    // The editor's pair is read at this moment and appended last, so its index is always
    // Candidates.size() - 1.
    Candidates = CandidatePairsOf(CandidateTables(static_cast<TCodec>(CodecCombo->currentIndex())));
    Candidates.push_back({DocumentPairName.toStdString(), Document.Pair()});
}

void TFootageForm::VideoButtonClick() {
    // An encode the encoder refuses is said before a file is asked for.
    if (!EncodeSettings())
        return;
    if (const std::optional<QString> chosen = Prompter.OpenFile(VideoDialog))
        Measure(*chosen);
}

void TFootageForm::Measure(const QString& path) {
    // Only one job runs at a time.
    if (path.isEmpty() || Busy())
        return;
    const std::optional<TClipSettings> settings = EncodeSettings();
    if (!settings)
        return;
    // VideoPath changes only after the settings pass, so a refused encode keeps the previous
    // video.
    VideoPath = path;
    SourceLabel->setText(QFileInfo(path).fileName());
    ReadCandidates();
    std::vector<TMatrixPair> pairs;
    // The pairs follow Candidates' order, so curve i belongs to candidate i.
    for (const TCandidatePair& candidate : Candidates)
        pairs.push_back(candidate.Pair);
    StartJob(QStringLiteral("Measuring the pairs on the clip..."));
    Worker->Measure(ClipRequest(), pairs, *settings);
}

void TFootageForm::RankingArrived(const TFootageRanking& outcome) {
    if (!outcome.Ok) {
        // A failure ends the job without touching the curves of the last good measurement.
        EndJob(outcome.Cancelled
                   ? QStringLiteral("Measuring cancelled.")
                   : QStringLiteral("The clip could not be measured: ") + outcome.Error);
        return;
    }
    // ShowRanking names the defaults after this codec.
    MeasuredCodec = outcome.Encode.Codec;
    ShowEncode(outcome.Encode);
    Curves = outcome.Curves;
    // A snapshot of the editor's pair as it was measured. CandidateName compares the document's
    // present pair against it.
    MeasuredPair = Candidates.back().Pair;
    MeasuredAt = QTime::currentTime();
    ClipNote = outcome.Note;
    ClipFramesPerSecond = outcome.FramesPerSecond;
    ClipFrameCount = outcome.FrameCount;
    ShowRanking();
    EndJob(BestText());
}

TRateAxis TFootageForm::RateAxis() const {
    // A clip's bits as the rate they are at the clip's frame rate, where the file names it.
    if (ClipFramesPerSecond <= 0 || ClipFrameCount <= 0)
        return {QStringLiteral("kbit for the clip"), 1.0 / 1000};
    return {QStringLiteral("kbit/s at %1 frames/s").arg(ClipFramesPerSecond, 0, 'g', 4),
            ClipFramesPerSecond / ClipFrameCount / 1000};
}

QString TFootageForm::BestText() const {
    const QString best = QStringLiteral("Best for this footage: ") + CandidateName(Ranking.Best);
    // A note about the clip, when there is one, goes on its own line above the best pair.
    return ClipNote.isEmpty() ? best : ClipNote + "\n" + best;
}

QString TFootageForm::CandidateName(std::size_t index) const {
    const QString name = QString::fromStdString(Candidates[index].Name);
    // Only the last candidate with the editor's name gets the measuring time and the stale mark.
    if (index + 1 != Candidates.size() || Candidates[index].Name != DocumentPairName.toStdString())
        return name;
    // The editor's pair as it was measured, which it may no longer be.
    const QString measured =
        name + QStringLiteral(", measured at ") + MeasuredAt.toString(QStringLiteral("HH:mm"));
    return Document.Pair() == MeasuredPair
               ? measured
               : measured + QStringLiteral(" (stale: the editor's pair changed since)");
}

void TFootageForm::MetricChanged() {
    // Before any measurement there is nothing to rank.
    if (Curves.empty())
        return;
    ShowRanking();
    // The best follows the ranking under it; a running job keeps its own words.
    if (!Busy())
        StatusLabel->setText(BestText());
}

void TFootageForm::DocumentChanged(TDocumentParts parts) {
    // Only a change of the pair affects the ranking's names; other changes of the document are
    // ignored.
    if (parts.testFlag(TDocumentPart::Pair) && !Curves.empty())
        ShowRanking();
}

void TFootageForm::ShowRanking() {
    // Order, VsBest and VsDefaults are indexed by candidate index, in the same order as Curves.
    Ranking = RankCurves(Curves, DefaultsCandidate, Metric());
    // The defaults the curves were measured against: the codec's standard's.
    const bool mpeg2 = MeasuredCodec == TCodec::Mpeg2;
    const QString standard = mpeg2 ? QStringLiteral("MPEG-2") : QStringLiteral("MPEG-4");
    RankingTable->horizontalHeaderItem(DefaultsSsimColumn)
        ->setText(QStringLiteral("Bits vs %1\nat equal SSIM").arg(standard));
    RankingTable->horizontalHeaderItem(DefaultsPsnrColumn)
        ->setText(QStringLiteral("Bits vs %1\nat equal PSNR").arg(standard));
    std::vector<TNamedCurve> named;
    for (std::size_t i = 0; i < Curves.size(); ++i)
        named.push_back({CandidateName(i), Curves[i]});
    Plot->ShowCurves(named,
                     Metric() == TDesignMetric::Psnr ? TQualityMetric::Psnr : TQualityMetric::Ssim,
                     RateAxis());
    // Rows follow the ranking's order, not the candidates' order.
    RankingTable->setRowCount(static_cast<int>(Ranking.Order.size()));
    int row = 0;
    for (const std::size_t index : Ranking.Order) {
        const TCurveComparison& best = Ranking.VsBest[index];
        const TCurveComparison& defaults = Ranking.VsDefaults[index];
        const QString bestCurve = QStringLiteral("the best's");
        const QString defaultsCurve = QStringLiteral("the %1 defaults'").arg(standard);
        const QString texts[] = {
            CandidateName(index), RateText(best.Ssim, bestCurve), RateText(best.Psnr, bestCurve),
            RateText(defaults.Ssim, defaultsCurve), RateText(defaults.Psnr, defaultsCurve)};
        // Why a pair is last where its figure rests on too little overlap, as a tooltip too.
        const TBdRate& ranked = Metric() == TDesignMetric::Psnr ? best.Psnr : best.Ssim;
        const QString why = ranked.Ok && !Trusted(ranked) ? RankedLastText(bestCurve) : QString();
        // texts is indexed by column, so the constants from PairColumn to DefaultsPsnrColumn must
        // follow the array's order.
        for (int column = PairColumn; column <= DefaultsPsnrColumn; ++column) {
            auto* item = new QTableWidgetItem(texts[column]);
            item->setToolTip(why);
            RankingTable->setItem(row, column, item);
        }
        ++row;
    }
}

void TFootageForm::DesignButtonClick() {
    // A design needs a video that has already been chosen.
    if (VideoPath.isEmpty() || Busy())
        return;
    const std::optional<TClipSettings> clipSettings = EncodeSettings();
    if (!clipSettings)
        return;
    // Candidates are read again, so the editor's present pair competes.
    ReadCandidates();
    StartJob(QStringLiteral("Designing a pair for the clip..."));
    Worker->Design(ClipRequest(), Candidates, DesignSettings(*clipSettings));
}

void TFootageForm::DesignArrived(const TFootageDesign& outcome) {
    const TDesignResult& result = outcome.Result;
    // The encode is shown only for a successful design; LastDesign keeps even a cancelled or
    // failed result.
    if (result.Ok)
        ShowEncode(outcome.Encode);
    LastDesign = result;
    if (result.Cancelled) {
        EndJob(QStringLiteral("Design cancelled; the pair in the editor stays as it was."));
        return;
    }
    if (!result.Ok) {
        EndJob(QStringLiteral("No pair could be designed: ") +
               QString::fromStdString(result.Error));
        return;
    }
    const std::size_t best = result.TrainRanking.Best;
    // Best indexes both Candidates and TestVsCandidates, so it must lie inside each of them before
    // either is read.
    if (best >= Candidates.size() || best >= result.TestVsCandidates.size()) {
        EndJob(QStringLiteral("No pair could be designed: the candidates were not compared."));
        return;
    }
    const QString bestName = QString::fromStdString(Candidates[best].Name);
    // The figures compare against the winner of the training ranking on frames held out from the
    // search.
    const TCurveComparison& heldOut = result.TestVsCandidates[best];
    const QString figures = QStringLiteral("%1 bits at equal SSIM and %2 at equal PSNR against %3 "
                                           "on the frames the search did not see")
                                .arg(RateText(heldOut.Ssim, bestName + "'s"),
                                     RateText(heldOut.Psnr, bestName + "'s"), bestName);
    // A design that beats the best candidate goes into the editor; otherwise the best candidate
    // goes in under its own name.
    if (result.Beats) {
        EndJob(QStringLiteral("Designed a pair for this clip: ") + figures +
               QStringLiteral(". The editor has it now. ") +
               QString::fromStdString(result.EncodeNote));
        // The gain's source becomes the status tooltip, and the next StartJob clears it.
        StatusLabel->setToolTip(QString::fromStdString(result.GainSource));
        PutIntoDocument(result.Designed, tr("designed pair"));
    } else {
        const QString refusal =
            result.Refusal.empty()
                ? QString()
                : QStringLiteral(" Refused by %1.").arg(QString::fromStdString(result.Refusal));
        EndJob(QStringLiteral("No pair beat %1 by enough (the best found: %2), so the editor has "
                              "%1 now.")
                   .arg(bestName, figures) +
               refusal);
        PutIntoDocument(Candidates[best].Pair, bestName + tr(" from Pair for footage"));
    }
}

void TFootageForm::PutIntoDocument(const TMatrixPair& pair, const QString& stepText) {
    Document.ReplacePair(pair, stepText);
    // Listeners hear of the pair only after the document has taken it.
    emit PairDesigned(pair);
}

void TFootageForm::CancelButtonClick() {
    // Cancelling does not end the job here: the worker's result signal arrives with Cancelled set
    // and calls EndJob. Disabling Cancel prevents a second request.
    Worker->Cancel();
    CancelButton->setEnabled(false);
    StatusLabel->setText(QStringLiteral("Cancelling..."));
}

void TFootageForm::StartJob(const QString& phase) {
    // The timer serves the time-left estimate in ShowProgress.
    JobTimer.start();
    for (QWidget* control :
         std::initializer_list<QWidget*>{VideoButton, MeasureButton, DesignButton})
        control->setEnabled(false);
    CancelButton->setEnabled(true);
    ProgressBar->setValue(0);
    TimeLeftLabel->clear();
    StatusLabel->setText(phase);
    StatusLabel->setToolTip(QString()); // the last design's words go with it
}

void TFootageForm::EndJob(const QString& status) {
    VideoButton->setEnabled(true);
    // Measure and Design come back only once a video path has been set.
    MeasureButton->setEnabled(!VideoPath.isEmpty());
    DesignButton->setEnabled(!VideoPath.isEmpty());
    CancelButton->setEnabled(false);
    ProgressBar->setValue(0);
    TimeLeftLabel->clear();
    StatusLabel->setText(status);
    emit JobEnded();
}

void TFootageForm::ShowProgress(double fraction, double secondsLeft, const QString& phase) {
    const double part = std::clamp(fraction, 0.0, 1.0);
    // The fraction is clamped first, so 0.25 gives 250 and values outside 0 to 1 give 0 or 1000.
    ProgressBar->setValue(static_cast<int>(1000 * part));
    // Without an estimate from the work itself, the time so far tells the time left.
    const double elapsed = JobTimer.elapsed() / 1000.0;
    // With no estimate from the worker and 30 s spent at 0.25, the estimate is 30 × 0.75 / 0.25 =
    // 90 s, shown as "1:30 left". With no progress yet the label stays blank.
    const double left = secondsLeft >= 0 ? secondsLeft
                        : part > 0       ? elapsed * (1 - part) / part
                                         : -1;
    TimeLeftLabel->setText(left >= 0 ? TimeText(left) : QString());
    if (!phase.isEmpty())
        StatusLabel->setText(phase.left(1).toUpper() + phase.mid(1) + QStringLiteral("..."));
}

void TFootageForm::closeEvent(QCloseEvent* event) {
    // A closed window does no work in the background, and lets go of the frames it kept.
    Worker->Cancel();
    Worker->ForgetClip();
    QWidget::closeEvent(event);
}

} // namespace pellavo
