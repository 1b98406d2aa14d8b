// The footage window: a clip measured with every candidate pair, the ranking and plot it shows,
// and a pair designed on a worker thread that reaches the editor as one unsaved change.
#include "footage/FootageForm.h"
#include "../media/MediaTestTools.h"
#include "MainFormFixture.h"
#include "PlotTools.h"
#include "core/rd/CandidatePairs.h"
#include "media/MediaLayer.h"

#include <QAbstractAxis>
#include <QChart>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QValueAxis>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>

namespace pellavo::testing {
namespace {

constexpr int ClipFrames = 12;
constexpr int JobTimeout = 180000;

class FootageFormTest : public MainFormTest {
protected:
    // Twelve frames of a moving pattern, made once by the real ffmpeg.
    static void SetUpTestSuite() {
        ClipDir = new TTempDir;
        const std::string path = ClipDir->File("clip.mkv");
        int status = -1;
        const std::string output = RunCommand(
            "ffmpeg -v error -y -f lavfi -i testsrc2=size=176x144:rate=25 -frames:v " +
                std::to_string(ClipFrames) + " -pix_fmt yuv420p -c:v ffv1 '" + path + "'",
            &status);
        ASSERT_EQ(status, 0) << output;
        ClipPath = QString::fromStdString(path);
    }

    static void TearDownTestSuite() {
        delete ClipDir;
        ClipDir = nullptr;
    }

    void SetUp() override { Start(); }

    // The footage window with the clip chosen and measured; nothing after a failure.
    TFootageForm* OpenWithClip() {
        Form->ExtraFootageMItemClick();
        TFootageForm* footage = Form->FootageWindow;
        EXPECT_NE(footage, nullptr);
        if (!footage)
            return nullptr;
        footage->FramesSpin->setValue(ClipFrames);
        ChooseClip(*footage);
        return HasFailure() ? nullptr : footage;
    }

    // Starts a design of at most `minutes`, the window busy with it.
    static void StartDesign(TFootageForm& footage, double minutes) {
        footage.MinutesSpin->setValue(minutes);
        footage.DesignButton->click();
        EXPECT_TRUE(footage.Busy());
        EXPECT_TRUE(footage.CancelButton->isEnabled());
        EXPECT_FALSE(footage.DesignButton->isEnabled());
    }

    // Chooses the clip through the window's file dialog and waits for its measurement.
    void ChooseClip(TFootageForm& footage) {
        Prompter.AnswerFile(ClipPath);
        footage.VideoButton->click();
        ASSERT_TRUE(WaitUntil([&footage] { return !footage.Busy(); }, JobTimeout));
        const std::vector<TPromptCall> dialogs = Prompter.CallsOf(TPromptCall::TKind::OpenFile);
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].File.Title, QStringLiteral("Open video"));
    }

    // The clip measured here, apart from the window: the built-in candidates, then `document`.
    static std::vector<TRdCurve> MeasureIndependently(const TMatrixPair& document) {
        const media::TClip clip =
            media::MediaLayer().ReadClip(ClipPath.toStdString(), std::nullopt, ClipFrames);
        EXPECT_TRUE(clip.Ok) << clip.Error;
        std::vector<TMatrixPair> pairs;
        for (const TCandidateTable& table : BuiltInCandidates)
            pairs.push_back(table.Pair);
        pairs.push_back(document);
        const TClipMeasurement measured =
            media::MediaLayer().MeasureFrames(AllFrames(clip.Frames), pairs, TClipSettings{}, {});
        EXPECT_TRUE(measured.Ok) << measured.Error;
        return measured.Curves;
    }

    // Whether `shown` names candidate `index`: a built-in one, or the editor's pair after
    // them, with the time it was measured.
    static bool NamesCandidate(const QString& shown, std::size_t index) {
        if (index < BuiltInCandidates.size())
            return shown == QString::fromLatin1(BuiltInCandidates[index].Name);
        return QRegularExpression(QStringLiteral("^pair in the editor, measured at \\d\\d:\\d\\d$"))
            .match(shown)
            .hasMatch();
    }

    // A percentage as the table shows it ("-3.2 %", perhaps with a remark) as a fraction.
    static double Fraction(const QString& text) {
        bool ok = false;
        const double percent = text.section(QLatin1Char(' '), 0, 0).toDouble(&ok);
        EXPECT_TRUE(ok) << text.toStdString();
        return percent / 100;
    }

    static TTempDir* ClipDir;
    static QString ClipPath;
};

TTempDir* FootageFormTest::ClipDir = nullptr;
QString FootageFormTest::ClipPath;

TEST_F(FootageFormTest, TheExtraMenuItemsAccessKeysAreAllDifferent) {
    EXPECT_EQ(Form->ExtraFootageMItem->text(), QStringLiteral("Pair for &footage..."));
    std::set<QChar> keys;
    for (const QAction* item : Form->ExtraMenu->actions()) {
        const QString text = item->text();
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        if (item->isSeparator() || amp < 0)
            continue;
        EXPECT_TRUE(keys.insert(text.at(amp + 1).toLower()).second)
            << "access key used twice: " << text.toStdString();
    }
    EXPECT_EQ(keys.count(QLatin1Char('f')), 1u);
}

TEST_F(FootageFormTest, AChosenVideoIsRankedAsTheEngineRanksItIndependently) {
    TFootageForm* footage = OpenWithClip();
    ASSERT_NE(footage, nullptr);
    const std::vector<TRdCurve> curves = MeasureIndependently(Form->Matrices());
    ASSERT_EQ(curves.size(), BuiltInCandidates.size() + 1);

    struct TCase {
        int ComboIndex;
        TDesignMetric Metric;
        const char* AxisTitle;
    };
    for (const TCase& metric :
         {TCase{1, TDesignMetric::Psnr, "PSNR"}, TCase{0, TDesignMetric::Ssim, "SSIM"}}) {
        SCOPED_TRACE(metric.AxisTitle);
        footage->MetricCombo->setCurrentIndex(metric.ComboIndex);
        const TRanking expected = RankCurves(curves, Mpeg2DefaultsCandidate, metric.Metric);
        ASSERT_TRUE(expected.VsDefaults[expected.Best].Ssim.Ok) << "curves that compare";
        QTableWidget* table = footage->RankingTable;
        ASSERT_EQ(table->rowCount(), static_cast<int>(curves.size()));
        for (int row = 0; row < table->rowCount(); ++row) {
            const std::size_t index = expected.Order[static_cast<std::size_t>(row)];
            const QString name = table->item(row, TFootageForm::PairColumn)->text();
            EXPECT_TRUE(NamesCandidate(name, index)) << name.toStdString();
            const std::pair<int, TBdRate> cells[] = {
                {TFootageForm::BestSsimColumn, expected.VsBest[index].Ssim},
                {TFootageForm::BestPsnrColumn, expected.VsBest[index].Psnr},
                {TFootageForm::DefaultsSsimColumn, expected.VsDefaults[index].Ssim},
                {TFootageForm::DefaultsPsnrColumn, expected.VsDefaults[index].Psnr}};
            for (const auto& [column, rate] : cells) {
                const QString shown = table->item(row, column)->text();
                if (!rate.Ok)
                    EXPECT_EQ(shown, QString::fromStdString(rate.Error));
                else
                    EXPECT_NEAR(Fraction(shown), rate.Rate, 0.0005) << shown.toStdString();
                // A figure the ranking does not trust says why, and no figure is "-0.0 %".
                EXPECT_EQ(shown.contains(QStringLiteral("(ranked last: its curve covers less than "
                                                        "half of the ")),
                          rate.Ok && !Trusted(rate))
                    << shown.toStdString();
                EXPECT_FALSE(shown.startsWith(QStringLiteral("-0.0 "))) << shown.toStdString();
            }
        }
        // One line per pair, a point per scale, quality on the axis the chooser names.
        QChart* chart = ChartOf(footage->Plot);
        ASSERT_NE(chart, nullptr);
        ASSERT_EQ(chart->series().size(), static_cast<qsizetype>(curves.size()));
        for (std::size_t i = 0; i < curves.size(); ++i) {
            const auto* line = qobject_cast<QLineSeries*>(chart->series()[static_cast<int>(i)]);
            ASSERT_NE(line, nullptr);
            EXPECT_TRUE(NamesCandidate(line->name(), i)) << line->name().toStdString();
            EXPECT_EQ(line->count(), static_cast<int>(DefaultClipScales().size()));
        }
        const QList<QAbstractAxis*> vertical = chart->axes(Qt::Vertical);
        ASSERT_EQ(vertical.size(), 1);
        EXPECT_TRUE(vertical[0]->titleText().contains(QLatin1String(metric.AxisTitle)));
        // Bits as a rate: the clip's 12 frames at its 25 frames a second.
        const QList<QAbstractAxis*> horizontal = chart->axes(Qt::Horizontal);
        ASSERT_EQ(horizontal.size(), 1);
        EXPECT_EQ(horizontal[0]->titleText(), QStringLiteral("kbit/s at 25 frames/s"));
        const auto* first = qobject_cast<QLineSeries*>(chart->series()[0]);
        const std::vector<TRatePoint> points =
            RatePoints(curves[0], metric.Metric == TDesignMetric::Psnr ? TQualityMetric::Psnr
                                                                       : TQualityMetric::Ssim);
        ASSERT_FALSE(points.empty());
        EXPECT_NEAR(first->at(0).x(), points[0].Bits * 25 / ClipFrames / 1000, 1e-9);
        if (metric.Metric == TDesignMetric::Ssim) {
            EXPECT_LE(static_cast<QValueAxis*>(vertical[0])->max(), 1.0) << "SSIM ends at 1";
        }
        // The best named under the plot follows the ranking of the quality chosen.
        const QString status = footage->StatusLabel->text();
        const QString best = status.section(QStringLiteral("Best for this footage: "), 1);
        EXPECT_TRUE(NamesCandidate(best, expected.Best)) << status.toStdString();
    }
    EXPECT_FALSE(Form->Modified()) << "measuring leaves the document alone";
    Form->close();
    EXPECT_FALSE(footage->isVisible()) << "the footage window closes with the editor";
}

// Run by PlotModuleTest in a copy of this program without a whole plot module: the clip is
// measured and ranked as ever, and where its curves would be drawn a line says why they are not.
TEST_F(FootageFormTest, DISABLED_WithoutThePlotModuleTheClipIsRankedAndALineSaysWhy) {
    TFootageForm* footage = OpenWithClip();
    ASSERT_NE(footage, nullptr);
    EXPECT_EQ(footage->RankingTable->rowCount(), static_cast<int>(BuiltInCandidates.size() + 1));
    EXPECT_TRUE(footage->StatusLabel->text().contains(QStringLiteral("Best for this footage: ")))
        << footage->StatusLabel->text().toStdString();
    ExpectPlotUnavailable(footage->Plot);
}

// An encode the encoder refuses is refused in libavcodec's words before a file is asked for.
TEST_F(FootageFormTest, AnEncodeTheEncoderRefusesIsRefusedBeforeAnyWork) {
    Form->ExtraFootageMItemClick();
    TFootageForm* footage = Form->FootageWindow;
    ASSERT_NE(footage, nullptr);
    const struct {
        const char* Options;
        const char* Rate;
        int Codec;
        const char* Error;
    } cases[] = {
        {"-trellis 1 -nosuch 2", "", 0, "The encoder refuses -nosuch 2: Option not found"},
        {"trellis 1", "", 0, "Encoder options: an encoder option is -NAME VALUE, not 'trellis'"},
        {"", "q:2", 0,
         "Rate control: q: takes two or more scales 1 to 31 separated by commas, not '2'"},
        {"-bf 1", "", 2, XvidBFramesText},
    };
    // The new controls' access keys are the window's own.
    std::set<QChar> keys;
    for (const QWidget* control : footage->findChildren<QWidget*>()) {
        const auto* label = qobject_cast<const QLabel*>(control);
        const auto* button = qobject_cast<const QPushButton*>(control);
        const QString text = label ? label->text() : button ? button->text() : QString();
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        if (amp >= 0) {
            EXPECT_TRUE(keys.insert(text.at(amp + 1).toLower()).second) << text.toStdString();
        }
    }
    for (const char key : {'o', 'p', 'a'})
        EXPECT_EQ(keys.count(QLatin1Char(key)), 1u) << key;
    for (const auto& c : cases) {
        Prompter.Clear();
        footage->EncoderOptionsEdit->setText(QString::fromLatin1(c.Options));
        footage->RateEdit->setText(QString::fromLatin1(c.Rate));
        footage->CodecCombo->setCurrentIndex(c.Codec);
        Prompter.AnswerMessage(TMsgButton::OK);
        footage->VideoButton->click();
        const std::vector<TPromptCall> messages = Prompter.Messages();
        ASSERT_EQ(messages.size(), 1u) << c.Error;
        EXPECT_EQ(messages[0].MsgKind, TMsgKind::Error);
        EXPECT_EQ(messages[0].Text, QString::fromLatin1(c.Error));
        EXPECT_TRUE(Prompter.CallsOf(TPromptCall::TKind::OpenFile).empty());
        EXPECT_FALSE(footage->Busy());
        EXPECT_TRUE(footage->VideoPath.isEmpty());
    }
}

// The figures come from the encode the controls name, and say so; MPEG-4 brings its own
// candidates and defaults.
TEST_F(FootageFormTest, TheFiguresNameTheirEncodeAndFollowTheCodec) {
    Form->ExtraFootageMItemClick();
    TFootageForm* footage = Form->FootageWindow;
    ASSERT_NE(footage, nullptr);
    footage->FramesSpin->setValue(ClipFrames);
    footage->CodecCombo->setCurrentIndex(1);
    footage->EncoderOptionsEdit->setText(QStringLiteral("-trellis 1"));
    footage->RateEdit->setText(QStringLiteral("q:3,8"));
    ChooseClip(*footage);
    EXPECT_EQ(footage->EncodeLabel->text(),
              QStringLiteral("Encode: MPEG-4 part 2 (libavcodec mpeg4, -mpeg_quant 1), closed "
                             "groups of 12 frames with 2 B-frames, encoder options -trellis 1, "
                             "fixed quantiser scales 3 8"));
    ASSERT_EQ(footage->Candidates.size(), Mpeg4Candidates.size() + 1);
    for (std::size_t i = 0; i < Mpeg4Candidates.size(); ++i)
        EXPECT_EQ(footage->Candidates[i].Name, Mpeg4Candidates[i].Name);
    EXPECT_EQ(footage->RankingTable->horizontalHeaderItem(TFootageForm::DefaultsSsimColumn)->text(),
              QStringLiteral("Bits vs MPEG-4\nat equal SSIM"));
    // The curves are those of that encode, measured here apart from the window.
    const media::TClip clip =
        media::MediaLayer().ReadClip(ClipPath.toStdString(), std::nullopt, ClipFrames);
    ASSERT_TRUE(clip.Ok) << clip.Error;
    TClipSettings settings;
    settings.Codec = TCodec::Mpeg4;
    settings.Scales = {3, 8};
    ASSERT_EQ(ParseEncoderOptions("-trellis 1", settings.EncoderOptions), "");
    const TClipMeasurement measured = media::MediaLayer().MeasureFrames(
        AllFrames(clip.Frames), {Mpeg4Candidates[0].Pair}, settings, {});
    ASSERT_TRUE(measured.Ok) << measured.Error;
    ASSERT_EQ(footage->Curves[0].Points.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(footage->Curves[0].Points[i].Bits, measured.Curves[0].Points[i].Bits);
        EXPECT_EQ(footage->Curves[0].Points[i].PsnrY, measured.Curves[0].Points[i].PsnrY);
    }
}

TEST_F(FootageFormTest, ADesignCancelledLeavesTheDocumentAsItWas) {
    TFootageForm* footage = OpenWithClip();
    ASSERT_NE(footage, nullptr);
    const TMatrixPair before = Form->Matrices();
    QSignalSpy designed(footage, &TFootageForm::PairDesigned);
    StartDesign(*footage, 10);
    ASSERT_TRUE(WaitUntil([footage] { return footage->ProgressBar->value() > 0; }, JobTimeout))
        << "the design shows its progress while the window stays responsive";
    footage->CancelButton->click();
    ASSERT_TRUE(WaitUntil([footage] { return !footage->Busy(); }, JobTimeout));
    EXPECT_EQ(designed.count(), 0);
    EXPECT_EQ(Form->Matrices(), before);
    EXPECT_FALSE(Form->Modified());
    EXPECT_EQ(footage->StatusLabel->text(),
              QStringLiteral("Design cancelled; the pair in the editor stays as it was."));
    EXPECT_TRUE(footage->DesignButton->isEnabled());
}

TEST_F(FootageFormTest, ADesignedPairReachesTheEditorAsOneUnsavedChange) {
    TFootageForm* footage = OpenWithClip();
    ASSERT_NE(footage, nullptr);
    const TMatrixPair before = Form->Matrices();
    QSignalSpy designed(footage, &TFootageForm::PairDesigned);
    StartDesign(*footage, 0.1);
    ASSERT_TRUE(WaitUntil([footage] { return !footage->Busy(); }, JobTimeout));
    ASSERT_TRUE(footage->LastDesign.has_value());
    const TDesignResult& result = *footage->LastDesign;
    ASSERT_TRUE(result.Ok) << result.Error;
    ASSERT_EQ(designed.count(), 1);
    const TMatrixPair taken = designed[0][0].value<TMatrixPair>();
    // The designed pair when it wins on the frames the search never saw, else the best
    // candidate as it is built in.
    const std::size_t best = result.TrainRanking.Best;
    TMatrixPair expected = result.Beats                      ? result.Designed
                           : best < BuiltInCandidates.size() ? BuiltInCandidates[best].Pair
                                                             : before;
    EXPECT_EQ(taken, expected);
    expected[IntraOffset] = IntraDcValue; // the editor's intra DC entry is fixed
    EXPECT_EQ(Form->Matrices(), expected);
    // A step named after what arrived; none when the editor has that pair already.
    const bool changed = expected != before;
    EXPECT_EQ(Form->Modified(), changed);
    EXPECT_EQ(Italic(Form->IntraLabel), changed);
    if (changed) {
        EXPECT_EQ(Form->EditUndoMItem->text(),
                  result.Beats ? QStringLiteral("&Undo designed pair")
                               : "&Undo " + QString::fromStdString(footage->Candidates[best].Name) +
                                     " from Pair for footage");
    }
    for (const auto& [row, column] : {std::pair{0, 1}, {3, 5}, {7, 7}}) {
        EXPECT_EQ(Intra(row, column)->Value(), expected[IntraOffset + CellIndex(row, column)]);
        EXPECT_EQ(Inter(row, column)->Value(), expected[InterOffset + CellIndex(row, column)]);
    }
}

// The editor's row says when it was measured, and that it is stale once the editor's pair
// changes; the window is left by Tab and closed by Esc.
TEST_F(FootageFormTest, TheEditorsRowGoesStaleAndTheWindowIsLeftByTabAndEsc) {
    TFootageForm* footage = OpenWithClip();
    ASSERT_NE(footage, nullptr);
    const auto editorsRow = [footage] {
        QTableWidget* table = footage->RankingTable;
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, TFootageForm::PairColumn)->text().startsWith("pair in the editor"))
                return table->item(row, TFootageForm::PairColumn)->text();
        return QString();
    };
    EXPECT_FALSE(editorsRow().contains(QStringLiteral("stale")));
    Type(Inter(2, 2), "40");
    EXPECT_TRUE(editorsRow().endsWith(QStringLiteral(" (stale: the editor's pair changed since)")))
        << editorsRow().toStdString();
    Form->EditUndoMItem->trigger();
    EXPECT_FALSE(editorsRow().contains(QStringLiteral("stale"))) << "the pair measured again";

    EXPECT_FALSE(footage->RankingTable->tabKeyNavigation());
    EXPECT_EQ(footage->RankingTable->horizontalHeaderItem(TFootageForm::BestSsimColumn)->toolTip(),
              QStringLiteral("The pair's bits against the other curve's at equal quality; "
                             "negative: fewer bits at equal quality"));
    footage->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(footage));
    footage->RankingTable->setFocus();
    QTest::keyClick(footage->RankingTable, Qt::Key_Escape);
    EXPECT_FALSE(footage->isVisible()) << "Esc closes the window";
}

// A design takes the frames the measurement read while they are the same frames of the same
// file: the file is overwritten here with as many bytes that are no video, and then given back
// its time of modification or not.
TEST_F(FootageFormTest, ADesignReadsTheClipAgainOnlyWhenTheFileOrTheFramesChanged) {
    struct TCase {
        const char* Name;
        bool KeepTime;
        int DesignFrames;
        bool CloseBetween;
        bool Reused;
    };
    for (const TCase& c :
         {TCase{"the same frames of the unchanged file", true, ClipFrames, false, true},
          TCase{"a file modified since", false, ClipFrames, false, false},
          TCase{"other frames", true, ClipFrames - 2, false, false},
          TCase{"the window closed and opened again", true, ClipFrames, true, false}}) {
        SCOPED_TRACE(c.Name);
        const TTempDir dir;
        const std::string path = dir.File("copy.mkv");
        const std::string video = ReadBytes(ClipPath.toStdString());
        WriteBytes(path, video);
        Form->ExtraFootageMItemClick();
        TFootageForm* footage = Form->FootageWindow;
        ASSERT_NE(footage, nullptr);
        footage->FramesSpin->setValue(ClipFrames);
        footage->Measure(QString::fromStdString(path));
        ASSERT_TRUE(WaitUntil([footage] { return !footage->Busy(); }, JobTimeout));
        ASSERT_FALSE(footage->Curves.empty()) << footage->StatusLabel->text().toStdString();

        struct stat measured {};
        ASSERT_EQ(stat(path.c_str(), &measured), 0);
        WriteBytes(path, std::string(video.size(), '\x5a'));
        timespec times[2] = {measured.st_atim, measured.st_mtim};
        if (!c.KeepTime)
            times[1].tv_sec += 10;
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        if (c.CloseBetween) { // a closed window lets go of the frames it read
            footage->close();
            Form->ExtraFootageMItemClick();
            ASSERT_EQ(Form->FootageWindow, footage);
        }
        footage->FramesSpin->setValue(c.DesignFrames);
        StartDesign(*footage, 0.1);
        ASSERT_TRUE(WaitUntil([footage] { return !footage->Busy(); }, JobTimeout));
        ASSERT_TRUE(footage->LastDesign.has_value());
        EXPECT_EQ(footage->LastDesign->Ok, c.Reused) << footage->LastDesign->Error;
        EXPECT_EQ(
            footage->StatusLabel->text().startsWith(QStringLiteral("No pair could be designed: ")),
            !c.Reused)
            << footage->StatusLabel->text().toStdString();
        footage->close();
    }
}

} // namespace
} // namespace pellavo::testing
