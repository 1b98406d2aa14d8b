/*
 * Drives the preview window the way a user would, through the editor's F3 key and the preview's
 * own controls, and checks each figure it shows against an encoding made directly through the
 * media layer from the same picture, pair, scale and encoder setup. Encodes and file reads run on
 * the preview's worker and arrive later through the event loop, so each test waits until the
 * window is no longer stale before reading its table or images. Answers to file and message
 * dialogs are queued on the prompter before the action that asks for them, and the messages it
 * recorded are checked afterwards. ZoomRegionTest, at the end, checks the lens's region arithmetic
 * on its own.
 */
#include "preview/PreviewForm.h"
#include "MainFormFixture.h"
#include "PlotTools.h"
#include "media/AnyPairFile.h"
#include "media/MediaLayer.h"
#include "paint/PictureImages.h"
#include "preview/PreviewViews.h"
#include "widgets/PairFileReader.h"

#include <QAbstractButton>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>

#include <algorithm>
#include <random>
#include <set>

namespace pellavo::testing {
namespace {

// Encodes take seconds in a debug build on a busy machine.
constexpr int EncodeTimeout = 60000;

// Builds on the editor fixture: Form is the editor, Prompter answers its dialogs, and each TEST_F
// gets a new fixture, so a new editor and a new preview.
class PreviewFormTest : public MainFormTest {
protected:
    // Starts the editor with no file. Tests that need a particular document call Form.reset() and
    // then Start again with a file before they open the preview.
    void SetUp() override { Start(); }

    // Uses F3, the same key a user presses, and reads the window that the editor keeps in
    // PreviewWindow. It returns null after a failed expectation, so the caller's ASSERT_NE ends
    // the test.
    TPreviewForm* OpenPreview() {
        QTest::keyClick(Form.get(), Qt::Key_F3);
        TPreviewForm* preview = Form->PreviewWindow;
        EXPECT_NE(preview, nullptr);
        // A null window would crash the wait, so the wait is skipped and the caller's assertion
        // reports the missing window instead.
        if (preview)
            WaitForFigures(preview);
        return preview;
    }

    // QTRY polls while spinning the event loop, which is what lets the worker's queued results
    // reach the window. It fails after EncodeTimeout, which is 60 s.
    static void WaitForFigures(TPreviewForm* preview) {
        QTRY_VERIFY_WITH_TIMEOUT(!preview->Stale(), EncodeTimeout);
    }

    // Lets the file of a pair to compare with be read off the GUI thread.
    static void WaitForFileRead(TPreviewForm* preview) {
        // A pair read is tracked apart from Stale(). Tests wait on this first and only then on the
        // figures that the new pair starts.
        QTRY_VERIFY_WITH_TIMEOUT(!preview->PairReader->Busy(), EncodeTimeout);
    }

    // item() is null for a cell the table never filled, so row and column must name a cell the
    // window has set.
    static QString Cell(TPreviewForm* preview, int row, int column) {
        return preview->FiguresTable->item(row, column)->text();
    }

    // The table's column against an encoding made here directly.
    static void ExpectColumn(TPreviewForm* preview, int column, const TPreviewEncoding& expected) {
        // A failed ASSERT here returns from this helper only; the test itself goes on.
        ASSERT_TRUE(expected.Ok) << expected.Error;
        // Bits are compared as plain integers, PSNR at 2 decimals and SSIM at 4, the precision the
        // table shows. A PsnrY of 38.456, for example, must appear as "38.46".
        EXPECT_EQ(Cell(preview, TPreviewForm::IntraBitsRow, column),
                  QString::number(expected.Intra.Bits));
        EXPECT_EQ(Cell(preview, TPreviewForm::PredictedBitsRow, column),
                  QString::number(expected.Predicted.Bits));
        EXPECT_EQ(Cell(preview, TPreviewForm::IntraPsnrRow, column),
                  QString::number(expected.Intra.PsnrY, 'f', 2));
        EXPECT_EQ(Cell(preview, TPreviewForm::PredictedSsimRow, column),
                  QString::number(expected.Predicted.SsimY, 'f', 4));
    }

    // Both encodings alike in every figure the window shows and in the stream they made.
    static void ExpectSameEncoding(const TPreviewEncoding& shown, const TPreviewEncoding& expected,
                                   const char* column) {
        // Compares the raw values, not text, so the window's figures must equal the fresh worker's
        // exactly. The column name tags each failure with the encoding it belongs to.
        EXPECT_EQ(shown.Ok, expected.Ok) << column;
        EXPECT_EQ(shown.QuantiserScale, expected.QuantiserScale) << column;
        EXPECT_EQ(shown.Intra.Bits, expected.Intra.Bits) << column;
        EXPECT_EQ(shown.Predicted.Bits, expected.Predicted.Bits) << column;
        EXPECT_EQ(shown.Intra.PsnrY, expected.Intra.PsnrY) << column;
        EXPECT_EQ(shown.Intra.SsimY, expected.Intra.SsimY) << column;
        EXPECT_EQ(shown.Predicted.PsnrY, expected.Predicted.PsnrY) << column;
        EXPECT_EQ(shown.Predicted.SsimY, expected.Predicted.SsimY) << column;
        EXPECT_EQ(shown.Stream, expected.Stream) << column;
        EXPECT_EQ(shown.Notes, expected.Notes) << column;
    }

    // What the window shows against the same request run by a new worker, which keeps nothing
    // from before.
    static void ExpectSameAsANewWorkerGives(TPreviewForm* preview) {
        // The worker answers through Finished, so the lambda stores the outcome in a local and
        // QTRY runs the event loop until it arrives. Worker and local both live on this frame, so
        // the wait must end before the helper returns.
        TPreviewWorker fresh;
        std::shared_ptr<const TPreviewOutcome> expected;
        QObject::connect(&fresh, &TPreviewWorker::Finished,
                         [&expected](std::shared_ptr<const TPreviewOutcome> outcome) {
                             expected = std::move(outcome);
                         });
        // Current is the newest request the window made; Shown is the outcome it displays.
        fresh.Request(preview->Current);
        QTRY_VERIFY_WITH_TIMEOUT(expected != nullptr, EncodeTimeout);
        const TPreviewOutcome& shown = *preview->Shown;
        // Only when Shown answers the Current request does a comparison with a new run of that
        // same request mean anything.
        ASSERT_EQ(shown.Request.Generation, preview->Current.Generation);
        ExpectSameEncoding(shown.Figures.Document, expected->Figures.Document, "document");
        ExpectSameEncoding(shown.Figures.Comparison, expected->Figures.Comparison, "compared");
        ExpectSameEncoding(shown.Figures.EqualBits, expected->Figures.EqualBits, "equal bits");
        EXPECT_EQ(shown.Figures.HasEqualBits, expected->Figures.HasEqualBits);
        EXPECT_EQ(shown.Figures.EqualBitsReach, expected->Figures.EqualBitsReach);
        EXPECT_EQ(shown.Figures.Ok, expected->Figures.Ok);
        EXPECT_EQ(shown.Error, expected->Error);
        // The two images of each kind: index 1 is the predicted frame, as the view test reads
        // Difference[1] for PredictedFrame.
        for (int frame = 0; frame < 2; ++frame) {
            EXPECT_EQ(shown.ComparisonImages.Decoded[frame],
                      expected->ComparisonImages.Decoded[frame]);
            EXPECT_EQ(shown.ComparisonImages.Difference[frame],
                      expected->ComparisonImages.Difference[frame]);
            EXPECT_EQ(shown.DocumentImages.Decoded[frame], expected->DocumentImages.Decoded[frame]);
        }
        // The sizes are checked first so that the loop below never indexes past the shorter list.
        ASSERT_EQ(shown.ComparisonCurve.Points.size(), expected->ComparisonCurve.Points.size());
        for (std::size_t i = 0; i < shown.ComparisonCurve.Points.size(); ++i) {
            EXPECT_EQ(shown.ComparisonCurve.Points[i].Bits,
                      expected->ComparisonCurve.Points[i].Bits);
            EXPECT_EQ(shown.ComparisonCurve.Points[i].SsimY,
                      expected->ComparisonCurve.Points[i].SsimY);
        }
    }

    // Two seconds of ffmpeg's moving test pattern, 25 frames a second, in an MPEG-4 file.
    QString MakeClip(const QString& name) {
        const QString video = TempFile(name);
        // ffmpeg must be on the PATH; QProcess::execute returns a negative value when it cannot be
        // started. At 25 frames a second, two seconds make 50 frames 0.04 s apart, which is why
        // 1.3 s shows the frame starting at 1.28 s and the last frame starts at 1.96 s. 64 x 48 is
        // already a multiple of 16 on both sides.
        EXPECT_EQ(
            QProcess::execute(QStringLiteral("ffmpeg"),
                              {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                               QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("testsrc2=size=64x48:rate=25:duration=2"),
                               QStringLiteral("-c:v"), QStringLiteral("mpeg4"), video}),
            0);
        return video;
    }

    // Made when the fixture is constructed, before SetUp, and used as the window's first source.
    const TPicture TestPicture = MakeTestPicture();

    // The preview's encoding of the picture, reached as the window reaches it.
    static TPreviewEncoding EncodePreview(const TPicture& picture, const TMatrixPair& pair,
                                          int scale, const TEncoderSetup& setup = {}) {
        // The predicted frame is PredictedSource(picture), derived from the same picture as the
        // window derives it. The default setup is the one the window starts with; the
        // refused-option test expects Current.Encode to equal TEncoderSetup{} while no option is
        // taken.
        return media::MediaLayer().EncodePreview(picture, PredictedSource(picture), pair, scale,
                                                 setup);
    }
    static TPictureResult ReadVideoPicture(const std::string& path, double seconds) {
        // Opens the file anew on each call, apart from the file the window keeps open, and so
        // gives independently the frame the window should show at those seconds.
        return media::MediaLayer().OpenVideoFile(path)->PictureAt(seconds);
    }
};

// At the start the document column encodes the editor's pair, which equals FlatTemplate, and the
// comparison column encodes MpegTemplate, both at scale 4. The overview shows the 720 x 576 test
// picture.
TEST_F(PreviewFormTest, F3OpensThePreviewBesideTheEditorWithFiguresAndF3ClosesIt) {
    TPreviewForm* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_TRUE(Form->ExtraPreviewMItem->isChecked());
    EXPECT_EQ(Form->ExtraPreviewMItem->text(), QStringLiteral("Show &preview"));
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("Preview"));
    // Beside the editor where the screen has room for it, and never off the screen.
    const QRect area = preview->screen()->availableGeometry();
    const QRect frame = preview->frameGeometry();
    EXPECT_TRUE(area.contains(frame.topLeft())) << frame.x() << "," << frame.y();
    // Example: an editor whose right edge is at 900 and a preview 500 wide on a screen ending at
    // 1919 give 1400 < 1919, so the preview must begin to the right of 900.
    if (Form->frameGeometry().right() + frame.width() < area.right()) {
        EXPECT_GT(frame.left(), Form->frameGeometry().right());
    }
    EXPECT_EQ(preview->StatusLabel->text(), QStringLiteral("Up to date"));
    EXPECT_TRUE(preview->FiguresTable->isEnabled());
    ExpectColumn(preview, TPreviewForm::DocumentColumn,
                 EncodePreview(TestPicture, FlatTemplate, 4));
    ExpectColumn(preview, TPreviewForm::ComparisonColumn,
                 EncodePreview(TestPicture, MpegTemplate, 4));
    EXPECT_EQ(preview->FiguresTable->horizontalHeaderItem(0)->text(),
              QStringLiteral("Document (q 4)"));
    EXPECT_EQ(preview->Overview->Image().size(), QSize(720, 576));

    QTest::keyClick(preview, Qt::Key_F3); // the editor's shortcut works in the preview too
    EXPECT_FALSE(preview->isVisible());
    EXPECT_FALSE(Form->ExtraPreviewMItem->isChecked());
    // Hiding the preview leaves the editor to be made active again before its own F3. That F3 must
    // bring back the same window, not a new one.
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    QTest::keyClick(Form.get(), Qt::Key_F3);
    EXPECT_EQ(Form->PreviewWindow, preview);
    EXPECT_TRUE(preview->isVisible());
    WaitForFigures(preview);
}

// Records the generation of every outcome the worker delivers, so the test can tell which requests
// were actually encoded and which were replaced.
TEST_F(PreviewFormTest, CellChangesEncodeInTheBackgroundAndTheNewestWins) {
    TPreviewForm* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    std::vector<quint64> arrived;
    QObject::connect(preview->Worker, &TPreviewWorker::Finished, preview,
                     [&arrived](std::shared_ptr<const TPreviewOutcome> outcome) {
                         arrived.push_back(outcome->Request.Generation);
                     });
    std::vector<quint64> asked;
    // Each value is typed into the intra cell at 7,7. From the end of "20" to the end of "90" at
    // least four more keys are typed, each a new request, so the generations rise by more than 2.
    for (const char* value : {"20", "30", "90"}) {
        Type(Intra(7, 7), QString::fromLatin1(value));
        asked.push_back(preview->Current.Generation);
        // Back from the edit while the encode still runs: the GUI thread did not wait for it.
        EXPECT_TRUE(preview->Worker->Busy());
        EXPECT_TRUE(preview->Stale());
        EXPECT_EQ(preview->StatusLabel->text(), QStringLiteral("Out of date: encoding..."));
        EXPECT_FALSE(preview->FiguresTable->isEnabled());
    }
    WaitForFigures(preview);
    // Every keystroke asked for an encode; only the one running at the first and the newest
    // were made, each waiting request having been replaced by the next.
    EXPECT_GT(asked.back() - asked.front(), 2u);
    // Example: with asked = {5, 7, 9}, the outcomes delivered are one of generation 5 or lower,
    // already running when the edits began, and then 9.
    ASSERT_EQ(arrived.size(), 2u);
    EXPECT_LE(arrived.front(), asked.front());
    EXPECT_EQ(arrived.back(), asked.back());
    // The document array holds the intra matrix from IntraOffset on, so this is the cell the test
    // typed 90 into.
    EXPECT_EQ(preview->Current.Document[IntraOffset + CellIndex(7, 7)], 90);
    // The editor's pair is read after the wait, with 90 in that cell, and must give the shown
    // figures.
    ExpectColumn(preview, TPreviewForm::DocumentColumn,
                 EncodePreview(TestPicture, Form->Matrices(), 4));
    EXPECT_TRUE(preview->FiguresTable->isEnabled());
}

TEST_F(PreviewFormTest, ScaleAndEqualBitsComparison) {
    TPreviewForm* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    // The equal-bits column stays hidden until its box is ticked.
    EXPECT_TRUE(preview->FiguresTable->isColumnHidden(TPreviewForm::EqualBitsColumn));
    // setValue emits the slider's signal, and the label follows at once, before any encode ends.
    preview->ScaleSlider->setValue(9);
    EXPECT_EQ(preview->ScaleLabel->text(), QStringLiteral("9"));
    preview->EqualBitsCheckBox->click();
    EXPECT_FALSE(preview->FiguresTable->isColumnHidden(TPreviewForm::EqualBitsColumn));
    WaitForFigures(preview);
    // EncodeAtEqualBits takes the predicted picture itself rather than deriving it, so it is made
    // here just as EncodePreview makes it.
    const TPicture moved = PredictedSource(TestPicture);
    const TPreviewEncoding document = EncodePreview(TestPicture, FlatTemplate, 9);
    ExpectColumn(preview, TPreviewForm::DocumentColumn, document);
    // The comparison pair is searched for the scale whose total bits come closest to the
    // document's at q 9. The column's header names that scale.
    const TPreviewEncoding equal = media::MediaLayer().EncodeAtEqualBits(
        TestPicture, moved, MpegTemplate, document.TotalBits(), nullptr, {});
    ExpectColumn(preview, TPreviewForm::EqualBitsColumn, equal);
    EXPECT_EQ(preview->FiguresTable->horizontalHeaderItem(TPreviewForm::EqualBitsColumn)->text(),
              QStringLiteral("Compared, equal bits (q %1)").arg(equal.QuantiserScale));
}

// Checks that the curve appears only once its box is ticked, and that it is added beside the table
// rather than replacing it.
TEST_F(PreviewFormTest, ShowCurvePlotsBothPairsIntraFrameOverTheScales) {
    TPreviewForm* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->CurveCheckBox->text(), QStringLiteral("Show &curve"));
    EXPECT_FALSE(preview->CurvePlot->isVisible());
    const QString tableBefore = Cell(preview, TPreviewForm::IntraBitsRow, 0);
    preview->CurveCheckBox->setChecked(true);
    WaitForFigures(preview);
    EXPECT_TRUE(preview->CurvePlot->isVisible());
    EXPECT_EQ(Cell(preview, TPreviewForm::IntraBitsRow, 0), tableBefore) << "the table stays";
    // Null when there is no plot module; the DISABLED variant below covers that case.
    const QChart* chart = ChartOf(preview->CurvePlot);
    ASSERT_NE(chart, nullptr);
    const QList<QAbstractSeries*> series = chart->series();
    // Two series: the document's pair first, then the comparison's, in the order of pairs below.
    ASSERT_EQ(series.size(), 2);
    const std::pair<const char*, TMatrixPair> pairs[] = {{"Document pair", FlatTemplate},
                                                         {"Compared pair", MpegTemplate}};
    const std::vector<int>& scales = PictureCurveScales();
    for (int i = 0; i < 2; ++i) {
        const auto* line = qobject_cast<QLineSeries*>(series[i]);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->name(), QLatin1String(pairs[i].first));
        ASSERT_EQ(line->count(), static_cast<int>(scales.size()));
        // Each point is the intra frame's bits and SSIM at its scale, as the encoder gives them.
        for (const int at :
             {0, static_cast<int>(scales.size()) / 2, static_cast<int>(scales.size()) - 1}) {
            const TPreviewEncoding expected =
                EncodePreview(TestPicture, pairs[i].second, scales[at]);
            ASSERT_TRUE(expected.Ok);
            // x is in thousands of bits, so 41250 bits give 41.25, and y is the intra frame's luma
            // SSIM. EXPECT_DOUBLE_EQ allows a few units in the last place.
            EXPECT_DOUBLE_EQ(line->at(at).x(), expected.Intra.Bits / 1000.0);
            EXPECT_DOUBLE_EQ(line->at(at).y(), expected.Intra.SsimY);
        }
    }
    preview->CurveCheckBox->setChecked(false);
    EXPECT_FALSE(preview->CurvePlot->isVisible());
}

// Run by PlotModuleTest in a copy of this program without a whole plot module: the figures come
// as ever, and where the curves would be drawn a line says why they are not.
TEST_F(PreviewFormTest, DISABLED_WithoutThePlotModuleTheCurveIsALineSayingWhy) {
    // Runs only when asked for with --gtest_also_run_disabled_tests and with PlotErrorVariable
    // set, as PlotModuleTest does. Run directly, ExpectPlotUnavailable fails on the missing
    // variable.
    TPreviewForm* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    ExpectColumn(preview, TPreviewForm::DocumentColumn,
                 EncodePreview(TestPicture, FlatTemplate, 4));
    preview->CurveCheckBox->setChecked(true);
    WaitForFigures(preview);
    // A missing plot module touches only the drawing; the encodes, the curve's among them, still
    // finish and the status is as usual.
    EXPECT_EQ(preview->StatusLabel->text(), QStringLiteral("Up to date"));
    ExpectPlotUnavailable(preview->CurvePlot);
    preview->CurveCheckBox->setChecked(false);
    EXPECT_FALSE(preview->CurvePlot->isVisible());
}

TEST_F(PreviewFormTest, TheCurvesAccessKeyIsNoOtherControlsNorTheMenuBars) {
    TPreviewForm* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    const QChar curveKey = QLatin1Char('c');
    // Assumes f, e and h are the menu bars' keys and checks that c differs from each.
    for (const char menuKey : {'f', 'e', 'h'})
        EXPECT_NE(curveKey, QLatin1Char(menuKey));
    // Every button other than the curve box that has an access key must not use c, compared in
    // lower case so that C clashes too.
    for (const QAbstractButton* button : preview->findChildren<QAbstractButton*>()) {
        const QString text = button->text();
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        if (button == preview->CurveCheckBox || amp < 0)
            continue;
        EXPECT_NE(text.at(amp + 1).toLower(), curveKey) << text.toStdString();
    }
    // Alt+C in the preview ticks the box the way a click would.
    preview->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(preview));
    // The shortcut goes through the event loop, so the box is polled for up to 2 s. Ticking it
    // asks for the curve's encodes, which the last wait lets finish before the test ends.
    QTest::keyClick(preview, Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(WaitUntil([preview] { return preview->CurveCheckBox->isChecked(); }, 2000));
    WaitForFigures(preview);
}

// The figures name their encode, which the codec and the options the user types make.
TEST_F(PreviewFormTest, TheFiguresNameTheirEncodeAndFollowTheCodecAndOptions) {
    // Index 1 of the codec list is MPEG-4 part 2. setCurrentIndex and setText do not emit
    // activated or editingFinished, which fire only on user action, so the test emits them as a
    // click or a Tab would.
    TPreviewForm* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->EncodeLabel->text(),
              QStringLiteral("Encode: MPEG-2 (libavcodec mpeg2video), an intra frame and a "
                             "predicted frame, encoder options none, fixed quantiser scale 4"));
    preview->CodecCombo->setCurrentIndex(1);
    emit preview->CodecCombo->activated(1);
    preview->EncoderOptionsEdit->setText(QStringLiteral("-trellis 1"));
    emit preview->EncoderOptionsEdit->editingFinished();
    WaitForFigures(preview);
    EXPECT_EQ(preview->EncodeLabel->text(),
              QStringLiteral("Encode: MPEG-4 part 2 (libavcodec mpeg4, -mpeg_quant 1), an intra "
                             "frame and a predicted frame, encoder options -trellis 1, fixed "
                             "quantiser scale 4"));
    // The expected setup is built by hand from the same option text; an empty string from
    // ParseEncoderOptions means it was taken.
    TEncoderSetup setup;
    setup.Codec = TCodec::Mpeg4;
    ASSERT_EQ(ParseEncoderOptions("-trellis 1", setup.Options), "");
    ExpectColumn(preview, TPreviewForm::DocumentColumn,
                 EncodePreview(TestPicture, FlatTemplate, 4, setup));
    ExpectColumn(preview, TPreviewForm::ComparisonColumn,
                 EncodePreview(TestPicture, MpegTemplate, 4, setup));
    // A good option shows no message at all.
    EXPECT_TRUE(Prompter.Messages().empty());
}

// An option the encoder does not know is refused in its words, and the encode stays as it was.
TEST_F(PreviewFormTest, AnUnknownEncoderOptionIsRefusedAndTheEncodeKept) {
    // The error box is shown inside the editingFinished handler, so its answer is queued before
    // the emit, and the message is already recorded once the emit returns.
    TPreviewForm* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    const quint64 generation = preview->Current.Generation;
    preview->EncoderOptionsEdit->setText(QStringLiteral("-nosuch 1"));
    Prompter.AnswerMessage(TMsgButton::OK);
    emit preview->EncoderOptionsEdit->editingFinished();
    const std::vector<TPromptCall> messages = Prompter.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].MsgKind, TMsgKind::Error);
    EXPECT_EQ(messages[0].Text, QStringLiteral("The encoder refuses -nosuch 1: Option not found"));
    // The refused text is cleared and no new request is made, so the encode keeps its default
    // setup.
    EXPECT_EQ(preview->EncoderOptionsEdit->text(), QString());
    EXPECT_EQ(preview->Current.Generation, generation) << "nothing encoded again";
    EXPECT_TRUE(preview->Current.Encode == TEncoderSetup{});
}

// Gathers the access key of every label and button in the window, lower-cased. A false second from
// insert means that key was already taken.
TEST_F(PreviewFormTest, TheNewControlsAccessKeysClashWithNoOther) {
    TPreviewForm* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    std::set<QChar> keys;
    for (const QLabel* label : preview->findChildren<QLabel*>()) {
        const qsizetype amp = label->text().indexOf(QLatin1Char('&'));
        if (amp >= 0) {
            EXPECT_TRUE(keys.insert(label->text().at(amp + 1).toLower()).second)
                << label->text().toStdString();
        }
    }
    for (const QAbstractButton* button : preview->findChildren<QAbstractButton*>()) {
        const qsizetype amp = button->text().indexOf(QLatin1Char('&'));
        if (amp >= 0) {
            EXPECT_TRUE(keys.insert(button->text().at(amp + 1).toLower()).second)
                << button->text().toStdString();
        }
    }
    // A key counted once in the set is simply present: the window must offer o and p.
    EXPECT_EQ(keys.count(QLatin1Char('o')), 1u);
    EXPECT_EQ(keys.count(QLatin1Char('p')), 1u);
}

// Tests reading the image off the GUI thread: a bad file gives an error only once the worker has
// tried it and leaves the source as it was, and a good file is cropped to multiples of 16.
TEST_F(PreviewFormTest, ImageFilesAreConvertedAndBadOnesRefused) {
    TPreviewForm* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    QImage image(100, 70, QImage::Format_RGB32);
    image.fill(QColor(40, 160, 90));
    const QString good = TempFile(QStringLiteral("green.png"));
    ASSERT_TRUE(image.save(good));
    const QString bad = TempFile(QStringLiteral("broken.png"));
    WriteFile(bad, "not a picture");

    // Both answers are queued first: the file dialog's, and the OK for the error box that will
    // follow.
    Prompter.AnswerFile(bad);
    Prompter.AnswerMessage(TMsgButton::OK);
    const quint64 before = preview->Current.Generation;
    preview->ImageButton->click();
    WaitForFigures(preview); // the file is read by the worker
    // The file is read by the worker, so the error is only there after the wait.
    ASSERT_EQ(Prompter.Messages().size(), 1u);
    EXPECT_EQ(Prompter.Messages()[0].Text, QStringLiteral("Cannot read the image file ") + bad +
                                               QStringLiteral(": Unsupported image format"));
    EXPECT_EQ(Prompter.Messages()[0].MsgKind, TMsgKind::Error);
    EXPECT_EQ(preview->Current.Generation, before); // nothing encoded again
    EXPECT_EQ(preview->SourceLabel->text(), QStringLiteral("Test picture"));

    Prompter.AnswerFile(good);
    preview->ImageButton->click();
    const auto dialogs = Prompter.CallsOf(TPromptCall::TKind::OpenFile);
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1].File.Title, QStringLiteral("Open a picture for the preview"));
    // The source label shows the new name as soon as the dialog returns, before the figures
    // arrive.
    EXPECT_EQ(preview->SourceLabel->text(), QStringLiteral("green.png"));
    WaitForFigures(preview);
    // Each side is rounded down to a multiple of 16: 100 gives 96 and 70 gives 64.
    EXPECT_EQ(preview->NoteLabel->text(), QStringLiteral("Cropped to 96 x 64 (a multiple of 16)"));
    preview->ViewCombo->setCurrentIndex(TPreviewForm::OriginalView);
    const QImage shown = preview->Overview->Image();
    ASSERT_EQ(shown.size(), QSize(96, 64));
    // (48, 32) is the middle of 96 x 64. The original view goes through the picture's own colour
    // conversion, so each channel may differ from the fill by up to 3.
    const QColor centre = shown.pixelColor(48, 32);
    EXPECT_NEAR(centre.red(), 40, 3);
    EXPECT_NEAR(centre.green(), 160, 3);
    EXPECT_NEAR(centre.blue(), 90, 3);
}

TEST_F(PreviewFormTest, VideoFramesChosenWithTheTimeSlider) {
    TPreviewForm* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    const QString video = MakeClip(QStringLiteral("clip.mp4"));
    Prompter.AnswerFile(video);
    preview->VideoButton->click();
    EXPECT_EQ(preview->SourceLabel->text(), QStringLiteral("clip.mp4"));
    WaitForFigures(preview);
    EXPECT_TRUE(preview->TimeSlider->isEnabled());
    // The slider steps in tenths of a second, so 2 s gives a maximum of 20 and the value 13 gives
    // 1.3 s.
    EXPECT_EQ(preview->TimeSlider->maximum(), 20);
    preview->TimeSlider->setValue(13);
    EXPECT_EQ(preview->Current.Source.Seconds, 1.3);
    WaitForFigures(preview);
    // The frame shown at 1.3 s is the one that starts at 1.28 s, and the label says so.
    EXPECT_EQ(preview->TimeLabel->text(), QStringLiteral("1.28 s of 2.00 s"));
    preview->ViewCombo->setCurrentIndex(TPreviewForm::OriginalView);
    const TPictureResult frame = ReadVideoPicture(video.toStdString(), 1.3);
    ASSERT_TRUE(frame.Ok) << frame.Error;
    // The shown frame must equal the one read directly at 1.3 s and differ from the one at 0 s, so
    // a window stuck at the first frame fails.
    EXPECT_EQ(preview->Overview->Image(),
              ColourImage(media::MediaLayer().RgbImageOf(frame.Picture)));
    EXPECT_NE(preview->Overview->Image(), ColourImage(media::MediaLayer().RgbImageOf(
                                              ReadVideoPicture(video.toStdString(), 0).Picture)));

    // At the slider's end the last frame, labelled with its own time.
    preview->TimeSlider->setValue(20);
    WaitForFigures(preview);
    // Slider 20 asks for 2.00 s, past the last frame, which starts at 1.96 s (frame 49 at 0.04 s
    // each).
    EXPECT_EQ(preview->TimeLabel->text(), QStringLiteral("1.96 s of 2.00 s"));
    EXPECT_EQ(preview->NoteLabel->text(),
              QStringLiteral("The video ends before 2 s; its last frame, at 1.96 s, is shown"));
    // Back to 1.3 s so that the refused file below can be seen to leave the time unchanged.
    preview->TimeSlider->setValue(13);
    WaitForFigures(preview);

    // A file without pictures is refused, by the worker after the click is back, and the
    // video stays.
    const QString text = TempFile(QStringLiteral("notes.txt"));
    WriteFile(text, "no video");
    Prompter.AnswerFile(text);
    Prompter.AnswerMessage(TMsgButton::OK);
    preview->VideoButton->click();
    // Right after the click no message has been shown yet, since the worker has not yet read the
    // file.
    EXPECT_TRUE(Prompter.Messages().empty());
    WaitForFigures(preview);
    ASSERT_EQ(Prompter.Messages().size(), 1u);
    EXPECT_EQ(Prompter.Messages()[0].Text,
              QStringLiteral("Cannot open ") + text +
                  QStringLiteral(": Invalid data found when processing input"));
    EXPECT_EQ(preview->SourceLabel->text(), QStringLiteral("clip.mp4"));
    EXPECT_EQ(preview->Current.Source.Seconds, 1.3);
}

// Tests the comparison pair taken from a file: a cancelled dialog, a file too short to hold a
// pair, and a good one.
TEST_F(PreviewFormTest, ComparisonPairFromAFile) {
    TPreviewForm* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    TMatrixPair pair{};
    for (std::size_t i = 0; i < PairSize; ++i)
        pair[i] = static_cast<std::uint8_t>(10 + i);
    // The intra DC cell is set to the value the editor keeps there, so the pair matches what the
    // window takes.
    pair[IntraOffset] = IntraDcValue;
    const QString good = TempFile(QStringLiteral("coarse.bin"));
    WriteFile(good, PairBytes(pair));
    const QString bad = TempFile(QStringLiteral("short.bin"));
    // Five bytes are too few to hold a pair.
    WriteFile(bad, QByteArray(5, 'x'));

    // Cancelled: back to the pair chosen before.
    Prompter.AnswerFile(std::nullopt);
    preview->CompareCombo->setCurrentIndex(TPreviewForm::CompareFile);
    emit preview->CompareCombo->activated(TPreviewForm::CompareFile);
    // With the dialog cancelled, the combo returns to the pair chosen before, the MPEG one.
    EXPECT_EQ(preview->CompareCombo->currentIndex(), TPreviewForm::CompareMpeg);

    Prompter.AnswerFile(bad);
    Prompter.AnswerMessage(TMsgButton::OK);
    preview->CompareCombo->setCurrentIndex(TPreviewForm::CompareFile);
    emit preview->CompareCombo->activated(TPreviewForm::CompareFile);
    WaitForFileRead(preview);
    ASSERT_EQ(Prompter.Messages().size(), 1u);
    // The window must show the reader's own error text, the same one ReadPairFromAnyFileOrVideo
    // gives when called here.
    EXPECT_EQ(Prompter.Messages()[0].Text,
              QString::fromStdString(media::ReadPairFromAnyFileOrVideo(bad.toStdString()).Error));
    EXPECT_EQ(preview->CompareCombo->currentIndex(), TPreviewForm::CompareMpeg);
    EXPECT_EQ(preview->Current.Comparison, MpegTemplate);

    Prompter.AnswerFile(good);
    preview->CompareCombo->setCurrentIndex(TPreviewForm::CompareFile);
    emit preview->CompareCombo->activated(TPreviewForm::CompareFile);
    WaitForFileRead(preview);
    // The file's entry in the combo is named after the file.
    EXPECT_EQ(preview->CompareCombo->currentText(), QStringLiteral("File: coarse.bin"));
    EXPECT_EQ(preview->Current.Comparison, pair);
    WaitForFigures(preview);
    ExpectColumn(preview, TPreviewForm::ComparisonColumn, EncodePreview(TestPicture, pair, 4));
}

TEST_F(PreviewFormTest, ViewsAndTheLensFollowingTheMouse) {
    TPreviewForm* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    // A reference to the window's member, so it follows whatever outcome the window shows later.
    const auto& shown = preview->Shown;
    preview->ViewCombo->setCurrentIndex(TPreviewForm::DifferenceView);
    preview->FrameCombo->setCurrentIndex(TPreviewForm::PredictedFrame);
    // The document pair's predicted frame in the difference view is a single-channel greyscale
    // image.
    EXPECT_EQ(preview->Overview->Image(), shown->DocumentImages.Difference[1]);
    EXPECT_EQ(preview->Overview->Image().format(), QImage::Format_Grayscale8);
    preview->PairCombo->setCurrentIndex(TPreviewForm::ComparisonPair);
    preview->ViewCombo->setCurrentIndex(TPreviewForm::DecodedView);
    // The lens can paint itself at its own size.
    EXPECT_EQ(preview->Lens->grab().size(), preview->Lens->size());
    EXPECT_EQ(preview->Overview->Image(), shown->ComparisonImages.Decoded[1]);

    preview->ZoomSpin->setValue(8);
    const QPoint at(preview->Overview->width() / 3, preview->Overview->height() / 2);
    QTest::mouseMove(preview->Overview, at);
    // The lens follows the mouse through events, so its centre is polled until it equals the
    // picture point under the cursor.
    QTRY_COMPARE(preview->Lens->Centre(), preview->Overview->PicturePoint(at));
    // The lens region is the zoom arithmetic that ZoomRegionTest checks, on the 720 x 576 picture
    // at 8x.
    EXPECT_EQ(preview->Lens->Region(),
              ZoomRegion(QSize(720, 576), preview->Lens->size(), preview->Lens->Centre(), 8));
}

// A document may hold 0s (a 128-byte file, say): the preview encodes what an encoder file gives
// an encoder, and says so, where libavcodec would have divided by zero.
TEST_F(PreviewFormTest, ADocumentHoldingZerosIsPreviewedAsTheEncoderFilesGiveIt) {
    TMatrixPair pair{};
    // A fixed seed gives the same pair every run. The random values may hold 0s of their own, so
    // the zeros are counted only after the DC is set.
    std::mt19937 random(7);
    for (std::uint8_t& value : pair)
        value = static_cast<std::uint8_t>(random() % 256);
    pair[IntraOffset] = 0;
    pair[IntraOffset + 20] = 0;
    pair[InterOffset + 5] = 0;
    const QString file = TempFile(QStringLiteral("zeros.xcm"));
    WriteFile(file, PairBytes(pair));
    // The editor is destroyed and started again with the file, so its document is that pair.
    Form.reset();
    Start({file});
    pair[IntraOffset] = IntraDcValue; // the editor holds the intra DC entry at 8
    ASSERT_EQ(Form->Matrices(), pair);
    // The intra DC is already 8 here, so it is not counted. With no random 0s, for example, the
    // count is 2: intra cell 20 and inter cell 5.
    const auto zeros = std::count(pair.begin(), pair.end(), 0);
    TPreviewForm* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    // The pair the encoder is expected to be given: each 0 becomes 1, and the intra DC is 8.
    TMatrixPair given = pair;
    for (std::uint8_t& value : given)
        value = value == 0 ? 1 : value;
    given[IntraOffset] = 8;
    ExpectColumn(preview, TPreviewForm::DocumentColumn, EncodePreview(TestPicture, given, 4));
    EXPECT_EQ(preview->NoteLabel->text(),
              QStringLiteral("Document: the pair holds 0 in %1 cells, which the encoder is given "
                             "as 1, as the encoder files give it")
                  .arg(zeros));
}

// Total bits, each comparison's difference in percent, and a note where equal bits lie beyond
// the scale range: a document of 255s spends fewer bits at q 31 than MPEG's defaults can.
TEST_F(PreviewFormTest, BitsDifferencesAndEqualBitsOutOfRange) {
    // Every cell at 255, the coarsest matrix, except the DC the editor keeps.
    TMatrixPair coarsest{};
    coarsest.fill(255);
    coarsest[IntraOffset] = IntraDcValue;
    const QString file = TempFile(QStringLiteral("coarsest.xcm"));
    WriteFile(file, PairBytes(coarsest));
    Form.reset();
    Start({file});
    ASSERT_EQ(Form->Matrices(), coarsest);
    TPreviewForm* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    // Scale 31 is the top of the slider, so the equal-bits search has no coarser scale to try.
    preview->ScaleSlider->setValue(31);
    preview->EqualBitsCheckBox->click();
    WaitForFigures(preview);
    // Total bits of a column: its intra and predicted rows, added as read from the table.
    const auto total = [preview](int column) {
        return Cell(preview, TPreviewForm::IntraBitsRow, column).toLongLong() +
               Cell(preview, TPreviewForm::PredictedBitsRow, column).toLongLong();
    };
    // Percent against the document column: 10000 and 12500 bits give "+25.0 %". The "+" holds
    // because every comparison here spends more than the document.
    const auto percent = [&total](int column) {
        return 100.0 * static_cast<double>(total(column) - total(0)) /
               static_cast<double>(total(0));
    };
    EXPECT_EQ(Cell(preview, TPreviewForm::BitsDifferenceRow, 0), QStringLiteral("-"));
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(Cell(preview, TPreviewForm::TotalBitsRow, column),
                  QString::number(total(column)));
        if (column > 0) {
            EXPECT_EQ(Cell(preview, TPreviewForm::BitsDifferenceRow, column),
                      QStringLiteral("+") + QString::number(percent(column), 'f', 1) +
                          QStringLiteral(" %"));
        }
    }
    const QString header =
        preview->FiguresTable->horizontalHeaderItem(TPreviewForm::EqualBitsColumn)->text();
    // Takes the scale from a header such as "Compared, equal bits (q 31)": the text after "(q " is
    // "31)", and chopping its last character leaves "31".
    const QString equalScale = header.section(QStringLiteral("(q "), 1).chopped(1);
    EXPECT_EQ(preview->NoteLabel->text().toStdString(),
              QStringLiteral("Equal bits are out of the scale range: no scale up to q 31 spends as "
                             "few bits as the document's pair; the closest, q %1, spends %2 % more")
                  .arg(equalScale)
                  .arg(percent(TPreviewForm::EqualBitsColumn), 0, 'f', 1)
                  .toStdString());
}

// The comparison pair's encodings depend on the picture, the pair and the scale (at equal bits
// the document's bits instead of the scale), not on the document: an edit of the document
// encodes the document alone, and what is shown is what a run that keeps nothing gives.
TEST_F(PreviewFormTest, ADocumentEditEncodesTheDocumentAloneAndTheFiguresStayAsBefore) {
    // Checks that the worker encodes the comparison again only when something it depends on
    // changes, and that its kept results equal those of a fresh worker.
    TPreviewForm* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    preview->EqualBitsCheckBox->click();
    WaitForFigures(preview);
    // The worker counts its comparison encodes and its equal-bits searches. These counts show
    // which work a change brought about.
    const TPreviewWorker& worker = *preview->Worker;
    const int encodes = worker.ComparisonEncodes();
    const int searches = worker.EqualBitsSearches();
    EXPECT_GE(encodes, 1);
    EXPECT_GE(searches, 1);

    TMatrixPair edited = FlatTemplate;
    edited[InterOffset + 20] = 90;
    // Goes through the document, as an edit does; the window must follow it without a prompt.
    Form->Document->ReplacePair(edited, QStringLiteral("edit"));
    WaitForFigures(preview);
    ASSERT_EQ(preview->Current.Document, edited);
    // The comparison pair at a fixed scale does not depend on the document, so it is not encoded
    // again. The equal-bits search does depend on it, through the document's bits.
    EXPECT_EQ(worker.ComparisonEncodes(), encodes);
    EXPECT_EQ(worker.EqualBitsSearches(), searches + 1) << "the document's bits changed";
    ExpectSameAsANewWorkerGives(preview);
    ExpectColumn(preview, TPreviewForm::ComparisonColumn,
                 EncodePreview(TestPicture, MpegTemplate, 4));

    // The curves asked for: nothing the comparison's encodings depend on changed.
    preview->CurveCheckBox->setChecked(true);
    WaitForFigures(preview);
    EXPECT_EQ(worker.ComparisonEncodes(), encodes);
    EXPECT_EQ(worker.EqualBitsSearches(), searches + 1);
    ExpectSameAsANewWorkerGives(preview);

    // Another scale, another pair, another picture: each encodes the comparison again.
    preview->ScaleSlider->setValue(7);
    WaitForFigures(preview);
    EXPECT_EQ(worker.ComparisonEncodes(), encodes + 1);
    ExpectSameAsANewWorkerGives(preview);
    preview->CompareCombo->setCurrentIndex(TPreviewForm::CompareFlat);
    emit preview->CompareCombo->activated(TPreviewForm::CompareFlat);
    WaitForFigures(preview);
    EXPECT_EQ(worker.ComparisonEncodes(), encodes + 2);
    ExpectSameAsANewWorkerGives(preview);
    // A picture of its own, 64 x 48 and already a multiple of 16, so nothing is cropped.
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 90));
    const QString file = TempFile(QStringLiteral("red.png"));
    ASSERT_TRUE(image.save(file));
    Prompter.AnswerFile(file);
    preview->ImageButton->click();
    WaitForFigures(preview);
    EXPECT_EQ(worker.ComparisonEncodes(), encodes + 3);
    EXPECT_EQ(preview->StatusLabel->text(), QStringLiteral("Up to date"));
    ExpectSameAsANewWorkerGives(preview);
}

// The worker opens a video: the click is back before the file is read, and the file stays open
// for its other times, which are read from it without opening it again.
TEST_F(PreviewFormTest, AVideoIsOpenedOnceAndNeverReadOnTheGuiThread) {
    // Checks that the window takes a new video only once the worker has read it, and reads its
    // later frames from the same open file.
    TPreviewForm* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    const QString video = MakeClip(QStringLiteral("clip.mp4"));
    // Read before the file is removed below, since it cannot be read from the folder afterwards.
    const TPictureResult frame = ReadVideoPicture(video.toStdString(), 1.3);
    ASSERT_TRUE(frame.Ok) << frame.Error;
    Prompter.AnswerFile(video);
    preview->VideoButton->click();
    // Still the test picture right after the click: the window takes the video only once the
    // worker has read it.
    EXPECT_EQ(preview->Current.Source.Kind, media::TPictureSourceKind::TestPicture)
        << "taken only once the worker has read it";
    EXPECT_TRUE(preview->Stale());
    EXPECT_EQ(preview->StatusLabel->text(), QStringLiteral("Opening clip.mp4..."));
    // A busy cursor is shown while the file opens and is gone once the figures arrive.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    WaitForFigures(preview);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(preview->Current.Source.Path, video.toStdString());
    EXPECT_EQ(preview->StatusLabel->text(), QStringLiteral("Up to date"));

    // Gone from its folder, the file is still read where it is open.
    ASSERT_TRUE(QFile::remove(video));
    preview->TimeSlider->setValue(13);
    WaitForFigures(preview);
    EXPECT_EQ(preview->StatusLabel->text(), QStringLiteral("Up to date"));
    EXPECT_EQ(preview->TimeLabel->text(), QStringLiteral("1.28 s of 2.00 s"));
    preview->ViewCombo->setCurrentIndex(TPreviewForm::OriginalView);
    EXPECT_EQ(preview->Overview->Image(),
              ColourImage(media::MediaLayer().RgbImageOf(frame.Picture)));
}

// A video's pair to compare with is read off the GUI thread while the window says so.
TEST_F(PreviewFormTest, AComparisonPairFromAVideoIsReadOffTheGuiThread) {
    // Checks reading a comparison pair from a video off the GUI thread, and that a read overtaken
    // by another choice is dropped.
    TPreviewForm* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    const QString video = QStringLiteral(PELLAVO_TEST_DATA "/streams/mpeg2-a.mpg");
    // Read here directly, so the window's result can be checked against it.
    const TImportedPair expected = media::ReadPairFromAnyFileOrVideo(video.toStdString());
    ASSERT_TRUE(expected.Ok) << expected.Error;
    Prompter.AnswerFile(video);
    preview->CompareCombo->setCurrentIndex(TPreviewForm::CompareFile);
    emit preview->CompareCombo->activated(TPreviewForm::CompareFile);
    // Right after the click the old pair is still in use, with the status text and busy cursor
    // telling that a read is on.
    EXPECT_EQ(preview->Current.Comparison, MpegTemplate);
    EXPECT_EQ(preview->StatusLabel->text(),
              QStringLiteral("Reading the matrices of mpeg2-a.mpg..."));
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    EXPECT_TRUE(
        WaitUntil([&] { return preview->Current.Comparison == expected.Pair; }, EncodeTimeout));
    WaitForFigures(preview);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(preview->CompareCombo->currentText(), QStringLiteral("File: mpeg2-a.mpg"));
    ExpectColumn(preview, TPreviewForm::ComparisonColumn,
                 EncodePreview(TestPicture, expected.Pair, 4));

    // Another choice made while a file is read: the file's pair is not taken.
    Prompter.AnswerFile(video);
    preview->CompareCombo->setCurrentIndex(TPreviewForm::CompareFile);
    emit preview->CompareCombo->activated(TPreviewForm::CompareFile);
    preview->CompareCombo->setCurrentIndex(TPreviewForm::CompareMpeg);
    emit preview->CompareCombo->activated(TPreviewForm::CompareMpeg);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Reads follow one another: once a later one is answered, the dropped one has ended.
    const QString bad = TempFile(QStringLiteral("short.bin"));
    WriteFile(bad, QByteArray(5, 'x'));
    Prompter.AnswerFile(bad);
    Prompter.AnswerMessage(TMsgButton::OK);
    preview->CompareCombo->setCurrentIndex(TPreviewForm::CompareFile);
    emit preview->CompareCombo->activated(TPreviewForm::CompareFile);
    // The bad file's read is answered after the dropped read has ended, so exactly one message,
    // the bad file's, shows that the dropped read gave neither a pair nor a message.
    EXPECT_TRUE(WaitUntil([this] { return Prompter.Messages().size() == 1; }, EncodeTimeout));
    WaitForFigures(preview);
    // Neither the dropped video nor the bad file changes the pair, and the combo stays at MPEG.
    EXPECT_EQ(preview->Current.Comparison, MpegTemplate);
    EXPECT_EQ(preview->CompareCombo->currentIndex(), TPreviewForm::CompareMpeg);
}

// Checks that the lens region is centred on its point, clamped inside the 720 x 576 picture, and
// the whole picture when the view is larger.
TEST(ZoomRegionTest, CentredAndKeptInsideThePicture) {
    struct Case {
        QSize View;
        QPoint Centre;
        int Zoom;
        QRect Region;
    };
    // The region is the view divided by the zoom: 160 x 80 at 4x is 40 x 20, centred at 360, 288
    // as 340, 278. At 0, 0 it is pushed inside to 0, 0. 161 / 8 = 20.125 gives a width of 21, and
    // 80 / 8 gives 10; centred at 719, 575 it would spill, so it ends at the edge, at 699, 566. At
    // 1x a 1000 x 800 view covers the whole picture.
    for (const Case& c : {Case{{160, 80}, {360, 288}, 4, {340, 278, 40, 20}},
                          Case{{160, 80}, {0, 0}, 4, {0, 0, 40, 20}},
                          Case{{161, 80}, {719, 575}, 8, {699, 566, 21, 10}},
                          Case{{1000, 800}, {10, 10}, 1, {0, 0, 720, 576}}})
        EXPECT_EQ(ZoomRegion(QSize(720, 576), c.View, c.Centre, c.Zoom), c.Region)
            << c.Zoom << "x at " << c.Centre.x() << ", " << c.Centre.y();
}

} // namespace
} // namespace pellavo::testing
