/*
 * Runs the preview window. It encodes a picture with the document's matrix pair and with a
 * compared pair, then shows the figures, the curve and the pictures. Every change of source, time,
 * scale, codec, options, comparison or pair goes through Encode, which stamps Current with a new
 * Generation and hands it to the TPreviewWorker. The worker's outcome arrives in OutcomeArrived,
 * and Stale compares its generation with Current's to tell whether the screen is out of date.
 * Opening a file source and reading a comparison file also run off the GUI thread. Opening and the
 * TPairFileReader track what is under way, and SourceOpened and ComparisonFileRead take the
 * results.
 */
#include "preview/PreviewForm.h"

#include "document/PairDocument.h"
#include "media/MediaLayer.h"
#include "paint/PictureImages.h"
#include "platform/FileNames.h"
#include "platform/UserSettings.h"
#include "preview/PreviewViews.h"
#include "widgets/PairFileReader.h"
#include "widgets/RdPlot.h"
#include "widgets/WindowPlace.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <cmath>

namespace pellavo {

namespace {

// The same value starts Current, the scale slider and its label, so all three agree before the
// first outcome.
constexpr int DefaultScale = 4;

// Where the window's place and size are kept between runs.
const QString PlaceKey = QStringLiteral("Preview/Geometry");

// Flat 16 for both matrices; the intra DC entry, which MPEG-2 does not use, held as always.
TMatrixPair FlatSixteen() {
    TMatrixPair pair{};
    pair.fill(16);
    // The fill sets every entry to 16 first, so only the intra DC entry differs afterwards.
    pair[IntraOffset] = IntraDcValue;
    return pair;
}

QString BitsText(std::int64_t bits) {
    return QString::number(bits);
}

// One decimal matches the time slider's tenths, so 12.3 gives "12.3 s"; outcomes pass 2 for the
// frame's real time.
QString SecondsText(double seconds, int decimals = 1) {
    return QString::number(seconds, 'f', decimals) + QStringLiteral(" s");
}

// A figure's text, as the core writes it.
QString Figure(const std::string& text) {
    return QString::fromStdString(text);
}

QString ColumnTitle(int column) {
    const QString titles[] = {QStringLiteral("Document"), QStringLiteral("Compared"),
                              QStringLiteral("Compared, equal bits")};
    // column indexes this array directly, so it must be 0, 1 or 2: document, compared, compared at
    // equal bits.
    return titles[column];
}

template <typename T> T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    // Returning the widget lets a widget be made and named in one expression.
    return widget;
}

QComboBox* Combo(QWidget* parent, const char* name, const QStringList& items) {
    auto* combo = Named(new QComboBox(parent), name);
    combo->addItems(items);
    return combo;
}

} // namespace

TPreviewForm::TPreviewForm(QWidget* owner, QAction* previewMItem, TPrompter& prompter,
                           const TPairDocument& document)
    // No parent: a window of the owner would be kept above it, and would pass its access keys to
    // the owner's menu bar.
    : QWidget(nullptr, Qt::Window), Owner(owner), PreviewMItem(previewMItem), Prompter(prompter),
      Document(document) {
    setObjectName(QStringLiteral("PreviewForm"));
    setWindowTitle(QStringLiteral("Preview"));
    BuildControls();
    BuildDialogs();
    // Worker and PairReader are children of the form, so they are deleted with it.
    Worker = new TPreviewWorker(this);
    connect(Worker, &TPreviewWorker::Finished, this, &TPreviewForm::OutcomeArrived);
    connect(Worker, &TPreviewWorker::SourceOpened, this, &TPreviewForm::SourceOpened);
    PairReader = new TPairFileReader(this);
    connect(PairReader, &TPairFileReader::Finished, this, &TPreviewForm::ComparisonFileRead);
    // Current starts with the MPEG template as the compared pair and DefaultScale, matching the
    // controls' first state.
    Current.Comparison = MpegTemplate;
    Current.QuantiserScale = DefaultScale;
    resize(600, 860);
    // A closed window keeps its picture and settings but encodes nothing.
    // Only a new pair encodes again: a new name or a save changes no picture.
    connect(&document, &TPairDocument::Changed, this, [this](TDocumentParts parts) {
        // Both tests must pass: a hidden window, or a change that leaves the pair alone, sends no
        // request.
        if (isVisible() && parts.testFlag(TDocumentPart::Pair))
            MatricesChanged();
    });
}

TPreviewForm::~TPreviewForm() {
    // If the window is destroyed while a source is still opening, this restores the override
    // cursor, which would otherwise stay busy for the whole application.
    ShowBusy(false);
}

void TPreviewForm::BuildControls() {
    auto* layout = new QVBoxLayout(this);

    auto* sourceRow = new QHBoxLayout;
    TestPictureButton =
        Named(new QPushButton(QStringLiteral("&Test picture"), this), "TestPictureButton");
    ImageButton = Named(new QPushButton(QStringLiteral("&Image..."), this), "ImageButton");
    VideoButton = Named(new QPushButton(QStringLiteral("&Video..."), this), "VideoButton");
    SourceLabel = Named(new QLabel(QStringLiteral("Test picture"), this), "SourceLabel");
    for (QWidget* widget : {static_cast<QWidget*>(TestPictureButton),
                            static_cast<QWidget*>(ImageButton), static_cast<QWidget*>(VideoButton)})
        sourceRow->addWidget(widget);
    sourceRow->addWidget(SourceLabel, 1);
    layout->addLayout(sourceRow);

    auto* sliders = new QGridLayout;
    TimeSlider = Named(new QSlider(Qt::Horizontal, this), "TimeSlider");
    // The time slider stays off until an outcome for a video brings the video's length.
    TimeSlider->setEnabled(false);
    TimeLabel = Named(new QLabel(SecondsText(0), this), "TimeLabel");
    ScaleSlider = Named(new QSlider(Qt::Horizontal, this), "ScaleSlider");
    ScaleSlider->setRange(MinQuantiserScale, MaxQuantiserScale);
    ScaleSlider->setValue(DefaultScale);
    // The slider covers MinQuantiserScale to MaxQuantiserScale; Page Up and Page Down move it by
    // 4.
    ScaleSlider->setPageStep(4);
    ScaleLabel = Named(new QLabel(this), "ScaleLabel");
    sliders->addWidget(new QLabel(QStringLiteral("Time:"), this), 0, 0);
    sliders->addWidget(TimeSlider, 0, 1);
    sliders->addWidget(TimeLabel, 0, 2);
    sliders->addWidget(new QLabel(QStringLiteral("Quantiser scale:"), this), 1, 0);
    sliders->addWidget(ScaleSlider, 1, 1);
    sliders->addWidget(ScaleLabel, 1, 2);
    layout->addLayout(sliders);

    auto* viewRow = new QHBoxLayout;
    ViewCombo = Combo(
        this, "ViewCombo",
        {QStringLiteral("Original"), QStringLiteral("Decoded"), QStringLiteral("Difference x4")});
    // DecodedView is the index of "Decoded", so the decoded picture shows first.
    ViewCombo->setCurrentIndex(DecodedView);
    FrameCombo = Combo(this, "FrameCombo",
                       {QStringLiteral("Intra frame"), QStringLiteral("Predicted frame")});
    PairCombo = Combo(this, "PairCombo",
                      {QStringLiteral("Document pair"), QStringLiteral("Compared pair")});
    ZoomSpin = Named(new QSpinBox(this), "ZoomSpin");
    ZoomSpin->setRange(1, 8);
    ZoomSpin->setValue(4);
    ZoomSpin->setSuffix(QStringLiteral("x"));
    for (QWidget* widget : {static_cast<QWidget*>(ViewCombo), static_cast<QWidget*>(FrameCombo),
                            static_cast<QWidget*>(PairCombo)})
        viewRow->addWidget(widget);
    viewRow->addWidget(new QLabel(QStringLiteral("Zoom:"), this));
    viewRow->addWidget(ZoomSpin);
    viewRow->addStretch(1);
    layout->addLayout(viewRow);

    auto* compareRow = new QHBoxLayout;
    CompareCombo = Combo(
        this, "CompareCombo",
        {QStringLiteral("MPEG-2 defaults"), QStringLiteral("Flat 16"), QStringLiteral("File...")});
    EqualBitsCheckBox =
        Named(new QCheckBox(QStringLiteral("Also at &equal bits"), this), "EqualBitsCheckBox");
    compareRow->addWidget(new QLabel(QStringLiteral("Compare with:"), this));
    compareRow->addWidget(CompareCombo, 1);
    compareRow->addWidget(EqualBitsCheckBox);
    CurveCheckBox = Named(new QCheckBox(QStringLiteral("Show &curve"), this), "CurveCheckBox");
    compareRow->addWidget(CurveCheckBox);
    layout->addLayout(compareRow);

    auto* encodeRow = new QHBoxLayout;
    CodecCombo = Combo(this, "CodecCombo",
                       {QStringLiteral("MPEG-2 (libavcodec mpeg2video)"),
                        QStringLiteral("MPEG-4 part 2 (libavcodec mpeg4)"),
                        QStringLiteral("MPEG-4 part 2 (libxvid)")});
    EncoderOptionsEdit = Named(new QLineEdit(this), "EncoderOptionsEdit");
    EncoderOptionsEdit->setPlaceholderText(QStringLiteral("as ffmpeg takes them, e.g. -trellis 1"));
    auto* codecLabel = new QLabel(QStringLiteral("C&odec:"), this);
    codecLabel->setBuddy(CodecCombo);
    auto* optionsLabel = new QLabel(QStringLiteral("Encoder o&ptions:"), this);
    optionsLabel->setBuddy(EncoderOptionsEdit);
    encodeRow->addWidget(codecLabel);
    encodeRow->addWidget(CodecCombo);
    encodeRow->addWidget(optionsLabel);
    encodeRow->addWidget(EncoderOptionsEdit, 1);
    layout->addLayout(encodeRow);

    auto* pictures = new QHBoxLayout;
    Overview = Named(new TPictureOverview(this), "Overview");
    Lens = Named(new TZoomLens(this), "Lens");
    pictures->addWidget(Overview, 1);
    pictures->addWidget(Lens, 1);
    layout->addLayout(pictures, 1);

    // Eight rows and three columns; the row order must match the texts ShowFigures fills in.
    FiguresTable = Named(new QTableWidget(8, 3, this), "FiguresTable");
    FiguresTable->setVerticalHeaderLabels(
        {QStringLiteral("Intra frame bits"), QStringLiteral("Predicted frame bits"),
         QStringLiteral("Intra PSNR Y (dB)"), QStringLiteral("Intra SSIM Y"),
         QStringLiteral("Predicted PSNR Y (dB)"), QStringLiteral("Predicted SSIM Y"),
         QStringLiteral("Total bits"), QStringLiteral("Bits vs document")});
    FiguresTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FiguresTable->setSelectionMode(QAbstractItemView::NoSelection);
    FiguresTable->setFocusPolicy(Qt::NoFocus);
    FiguresTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Rows have a fixed height of the font height plus 6, so the table's height below can be
    // computed exactly.
    const int rowHeight = fontMetrics().height() + 6;
    FiguresTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FiguresTable->verticalHeader()->setDefaultSectionSize(rowHeight);
    for (int row = 0; row < FiguresTable->rowCount(); ++row)
        for (int column = 0; column < FiguresTable->columnCount(); ++column) {
            auto* item = new QTableWidgetItem(QStringLiteral("-"));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            FiguresTable->setItem(row, column, item);
        }
    // The equal-bits column stays hidden until its check box is ticked.
    FiguresTable->setColumnHidden(EqualBitsColumn, true);
    FiguresTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the scroll bar off, the height is the header, plus eight rows, plus both frame edges.
    // For example, a 24-pixel header, 20-pixel rows and a 1-pixel frame give 24 + 160 + 2 = 186.
    FiguresTable->setFixedHeight(FiguresTable->horizontalHeader()->sizeHint().height() +
                                 FiguresTable->rowCount() * rowHeight +
                                 2 * FiguresTable->frameWidth());
    layout->addWidget(FiguresTable);
    CurvePlot = Named(new TRdPlot(this), "CurvePlot");
    // The curve shows only while its check box is ticked.
    CurvePlot->hide();
    layout->addWidget(CurvePlot);

    EncodeLabel = Named(new QLabel(this), "EncodeLabel");
    EncodeLabel->setWordWrap(true);
    layout->addWidget(EncodeLabel);
    StatusLabel = Named(new QLabel(this), "StatusLabel");
    NoteLabel = Named(new QLabel(this), "NoteLabel");
    NoteLabel->setWordWrap(true);
    layout->addWidget(StatusLabel);
    layout->addWidget(NoteLabel);

    connect(TestPictureButton, &QPushButton::clicked, this, &TPreviewForm::TestPictureButtonClick);
    connect(ImageButton, &QPushButton::clicked, this, &TPreviewForm::ImageButtonClick);
    connect(VideoButton, &QPushButton::clicked, this, &TPreviewForm::VideoButtonClick);
    connect(TimeSlider, &QSlider::valueChanged, this, &TPreviewForm::TimeSliderChange);
    connect(ScaleSlider, &QSlider::valueChanged, this, &TPreviewForm::ScaleSliderChange);
    // activated fires only on the user's choice, so the setCurrentIndex calls in
    // CompareComboChange and ComparisonFileRead do not come back into it.
    connect(CompareCombo, qOverload<int>(&QComboBox::activated), this,
            &TPreviewForm::CompareComboChange);
    connect(EqualBitsCheckBox, &QCheckBox::toggled, this, [this](bool checked) {
        Current.EqualBits = checked;
        FiguresTable->setColumnHidden(EqualBitsColumn, !checked);
        Encode();
    });
    connect(CurveCheckBox, &QCheckBox::toggled, this, [this](bool checked) {
        Current.Curve = checked;
        CurvePlot->setVisible(checked);
        Encode();
    });
    // For the same reason, EncodeChanged putting the codec back does not call itself again; option
    // edits count once the edit is finished, on Enter or focus loss.
    connect(CodecCombo, qOverload<int>(&QComboBox::activated), this, &TPreviewForm::EncodeChanged);
    connect(EncoderOptionsEdit, &QLineEdit::editingFinished, this, &TPreviewForm::EncodeChanged);
    // These three only pick another picture from the current outcome; they encode nothing.
    for (QComboBox* combo : {ViewCombo, FrameCombo, PairCombo})
        connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
                &TPreviewForm::ShowImages);
    connect(ZoomSpin, qOverload<int>(&QSpinBox::valueChanged), this, [this](int zoom) {
        Lens->SetZoom(zoom);
        // The lens's region depends on the zoom, so the overview's frame is drawn again after each
        // change.
        Overview->SetRegion(Lens->Region());
    });
    connect(Overview, &TPictureOverview::Hovered, this, [this](QPoint point) {
        Lens->SetCentre(point);
        Overview->SetRegion(Lens->Region());
    });
    // setValue ran before the slider was connected, so the label gets its first text here.
    ScaleLabel->setText(QString::number(DefaultScale));
}

void TPreviewForm::BuildDialogs() {
    ImageDialog.Title = QStringLiteral("Open a picture for the preview");
    // ParseFilter reads label and pattern pairs separated by "|".
    ImageDialog.Filters = ParseFilter(
        QStringLiteral("Pictures (*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.tiff;*.ppm;*.pgm)|"
                       "*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.tiff;*.ppm;*.pgm|"
                       "All files (*.*)|*.*"));
    VideoDialog.Title = QStringLiteral("Open a video for the preview");
    VideoDialog.Filters = ParseFilter(
        QStringLiteral("Videos (*.mpg;*.m2v;*.ts;*.mp4;*.mkv;*.avi;*.mov;*.webm)|"
                       "*.mpg;*.mpeg;*.m2v;*.vob;*.ts;*.m2ts;*.mp4;*.mkv;*.avi;*.mov;*.webm|"
                       "All files (*.*)|*.*"));
    CompareDialog.Title = QStringLiteral("Compare with the matrices of a file");
    CompareDialog.Filters =
        ParseFilter(QStringLiteral("Matrix and encoder files (*.*)|*.*|"
                                   "Videos (*.mpg;*.m2v;*.ts;*.mp4;*.mkv)|"
                                   "*.mpg;*.mpeg;*.m2v;*.vob;*.ts;*.m2ts;*.mp4;*.mkv;*.264"));
    // All three dialogs accept only existing files in existing folders.
    for (TFileDialogSettings* dialog : {&ImageDialog, &VideoDialog, &CompareDialog}) {
        dialog->FileMustExist = true;
        dialog->PathMustExist = true;
    }
}

bool TPreviewForm::Stale() const {
    // Stale while a source is opening, before any outcome, or when the shown outcome answers an
    // older request than Current.
    return Opening || !Shown || Shown->Request.Generation != Current.Generation;
}

void TPreviewForm::MatricesChanged() {
    // The pair asked for already: showing the window again encodes nothing.
    if (Current.Generation != 0 && Current.Document == Document.Pair())
        return;
    Current.Document = Document.Pair();
    Encode();
}

void TPreviewForm::Encode() {
    // Every request gets a new generation, so a late outcome of an older request is still shown
    // but marked out of date by Stale.
    Current.Generation = NextGeneration++;
    Worker->Request(Current);
    MarkStale();
}

void TPreviewForm::MarkStale() {
    // The busy cursor is tied to opening a source only, not to encoding.
    ShowBusy(Opening.has_value());
    const QString busy = BusyText();
    StatusLabel->setText(busy.isEmpty() ? QStringLiteral("Out of date: encoding...") : busy);
    // The figures are greyed out until an outcome of this request arrives.
    FiguresTable->setEnabled(false);
}

// What is read for the window off the GUI thread now; empty when nothing is.
QString TPreviewForm::BusyText() const {
    // Opening comes first: while both run, the status names the source being opened.
    if (Opening)
        return QStringLiteral("Opening ") + SourceLabel->text() + QStringLiteral("...");
    if (PairReader->Busy())
        return QStringLiteral("Reading the matrices of ") + ComparisonFileName +
               QStringLiteral("...");
    return {};
}

void TPreviewForm::ShowStatus() {
    const bool stale = Stale();
    FiguresTable->setEnabled(!stale);
    ShowBusy(Opening.has_value());
    const QString busy = BusyText();
    // Precedence: the busy text first, then the outcome's error, then out of date, else up to
    // date.
    StatusLabel->setText(!busy.isEmpty()                    ? busy
                         : Shown && !Shown->Error.isEmpty() ? Shown->Error
                         : stale ? QStringLiteral("Out of date: encoding...")
                                 : QStringLiteral("Up to date"));
}

void TPreviewForm::OutcomeArrived(std::shared_ptr<const TPreviewOutcome> outcome) {
    Shown = std::move(outcome);
    // The range is set only while the slider is off, which is once per video, after SourceOpened
    // turned it off.
    if (Shown->Request.Source.Kind == media::TPictureSourceKind::VideoFile &&
        !TimeSlider->isEnabled()) {
        // Blocked, so a value clamped by the new range sends no TimeSliderChange and starts no
        // extra encode; 12.34 s gives the range 0 to 123 tenths.
        const QSignalBlocker blocker(TimeSlider);
        TimeSlider->setRange(0, static_cast<int>(std::floor(Shown->VideoSeconds * 10)));
        TimeSlider->setEnabled(true);
    }
    // The time of the frame really taken, which may lie before the one asked for.
    if (Shown->Request.Source.Kind == media::TPictureSourceKind::VideoFile)
        TimeLabel->setText((Shown->FrameSeconds >= 0 ? SecondsText(Shown->FrameSeconds, 2)
                                                     : SecondsText(Shown->Request.Source.Seconds)) +
                           QStringLiteral(" of ") + SecondsText(Shown->VideoSeconds, 2));
    ShowStatus();
    EncodeLabel->setText(QStringLiteral("Encode: ") +
                         QString::fromStdString(PreviewEncodeDescription(
                             Shown->Request.Encode, Shown->Request.QuantiserScale)));
    NoteLabel->setText(NotesText());
    ShowFigures();
    ShowCurves();
    ShowImages();
}

void TPreviewForm::EncodeChanged() {
    TEncoderSetup setup;
    // The combo's item order must follow TCodec, since the index is cast to it.
    setup.Codec = static_cast<TCodec>(CodecCombo->currentIndex());
    std::string error =
        ParseEncoderOptions(EncoderOptionsEdit->text().toStdString(), setup.Options);
    if (!error.empty())
        error = "Encoder options: " + error;
    // A valid setup equal to the one in force sends no request.
    if (error.empty() && setup == Current.Encode)
        return;
    if (error.empty()) {
        // The preview codes an intra and a predicted frame, so B-frames are no concern of it.
        TClipSettings settings;
        settings.Codec = setup.Codec;
        settings.BFrames = 0;
        settings.EncoderOptions = setup.Options;
        // The setup is checked by the media layer before it is taken, so a rejected one never
        // reaches the worker.
        error = media::MediaLayer().CheckEncode(settings).Error;
    }
    if (!error.empty()) {
        // On error Current is kept, the controls return to the setup in force, and the edit's
        // signals stay blocked while its text is put back.
        const QSignalBlocker blocker(EncoderOptionsEdit);
        CodecCombo->setCurrentIndex(static_cast<int>(Current.Encode.Codec));
        EncoderOptionsEdit->setText(AppliedOptionsText);
        Prompter.Error(QString::fromStdString(error));
        return;
    }
    Current.Encode = setup;
    // The accepted text is kept so that a later rejected edit can restore exactly this text.
    AppliedOptionsText = EncoderOptionsEdit->text();
    Encode();
}

void TPreviewForm::ShowCurves() {
    // The request's Curve flag is tested, not the check box, so the plot matches the outcome
    // shown.
    if (!Shown->Request.Curve)
        return;
    CurvePlot->ShowCurves({{QStringLiteral("Document pair"), Shown->DocumentCurve},
                           {QStringLiteral("Compared pair"), Shown->ComparisonCurve}},
                          TQualityMetric::Ssim);
}

void TPreviewForm::ShowFigures() {
    const TPairComparison& figures = Shown->Figures;
    // The array order must match the column indices: document, compared, equal bits.
    const TPreviewEncoding* columns[] = {&figures.Document, &figures.Comparison,
                                         &figures.EqualBits};
    for (int column = 0; column < 3; ++column) {
        const TPreviewEncoding& encoding = *columns[column];
        const QString scale =
            encoding.Ok ? QStringLiteral(" (q %1)").arg(encoding.QuantiserScale) : QString();
        FiguresTable->setHorizontalHeaderItem(column,
                                              new QTableWidgetItem(ColumnTitle(column) + scale));
        const QString texts[] = {
            BitsText(encoding.Intra.Bits),
            BitsText(encoding.Predicted.Bits),
            Figure(PsnrText(encoding.Intra.PsnrY)),
            Figure(SsimText(encoding.Intra.SsimY)),
            Figure(PsnrText(encoding.Predicted.PsnrY)),
            Figure(SsimText(encoding.Predicted.SsimY)),
            BitsText(encoding.TotalBits()),
            column == DocumentColumn
                ? QStringLiteral("-")
                : Figure(BitsDifferenceText(BitsDifferencePercent(encoding, figures.Document)))};
        for (int row = 0; row < FiguresTable->rowCount(); ++row)
            FiguresTable->item(row, column)
                ->setText(encoding.Ok ? texts[row] : QStringLiteral("-"));
    }
}

// The picture's note, then what each pair's encoder was given or did, then where equal bits lie.
QString TPreviewForm::NotesText() const {
    QStringList lines;
    if (!Shown->Note.isEmpty())
        lines << Shown->Note;
    const TPairComparison& figures = Shown->Figures;
    for (const TColumnNote& note : ColumnNotes(figures))
        lines << ColumnTitle(note.Column) + QStringLiteral(": ") +
                     QString::fromStdString(note.Text);
    if (const std::string reach = EqualBitsReachNote(figures); !reach.empty())
        lines << QString::fromStdString(reach);
    return lines.join(QLatin1Char('\n'));
}

void TPreviewForm::ShowImages() {
    // With no outcome, or a failed one, the pictures already shown stay.
    if (!Shown || !Shown->Ok)
        return;
    const int frame = FrameCombo->currentIndex();
    const TPairImages& pair =
        PairCombo->currentIndex() == DocumentPair ? Shown->DocumentImages : Shown->ComparisonImages;
    // The original picture is the same for both pairs, so PairCombo matters only for the decoded
    // and difference views; frame 0 is intra, 1 predicted.
    const QImage& image = ViewCombo->currentIndex() == OriginalView  ? Shown->Original[frame]
                          : ViewCombo->currentIndex() == DecodedView ? pair.Decoded[frame]
                                                                     : pair.Difference[frame];
    Overview->SetImage(image);
    Lens->SetImage(image);
    // The region is set after the new image, since the lens works it out from that image.
    Overview->SetRegion(Lens->Region());
}

void TPreviewForm::TestPictureButtonClick() {
    // A source still opening is dropped, so SourceOpened will ignore its result.
    Opening.reset();
    // A default TPictureSource is what the form encodes as the test picture.
    Current.Source = media::TPictureSource{};
    SourceName = QStringLiteral("Test picture");
    SourceLabel->setText(SourceName);
    TimeSlider->setEnabled(false);
    Encode();
}

void TPreviewForm::ImageButtonClick() {
    UseFileSource(media::TPictureSourceKind::ImageFile, ImageDialog);
}

void TPreviewForm::VideoButtonClick() {
    UseFileSource(media::TPictureSourceKind::VideoFile, VideoDialog);
}

// The worker reads the file first, so a file that cannot serve is refused before anything
// changes, and the GUI thread never waits for a picture to be decoded.
void TPreviewForm::UseFileSource(media::TPictureSourceKind kind, TFileDialogSettings& dialog) {
    // A cancelled dialog changes nothing.
    const std::optional<QString> path = Prompter.OpenFile(dialog);
    if (!path)
        return;
    // Current.Source is left unchanged until the worker confirms the file, at time 0.
    Opening = media::TPictureSource{kind, FileNameBytes(*path), 0};
    // The label shows the new file while it opens; SourceName keeps the last accepted name to put
    // back on failure.
    SourceLabel->setText(QFileInfo(*path).fileName());
    Worker->Open(*Opening);
    MarkStale();
}

void TPreviewForm::SourceOpened(const media::TPictureSource& source, const QString& error) {
    if (!Opening || !(*Opening == source))
        return; // another source was chosen meanwhile
    Opening.reset();
    if (!error.isEmpty()) {
        // The failed file's name gives way to the source still in use.
        SourceLabel->setText(SourceName);
        ShowStatus();
        Prompter.Error(error);
        return;
    }
    Current.Source = source;
    // The label's text becomes the accepted name.
    SourceName = SourceLabel->text();
    TimeSlider->setEnabled(false); // enabled with the video's length when it arrives
    {
        // Blocked, so resetting to 0 does not start an encode before the one below.
        const QSignalBlocker blocker(TimeSlider);
        TimeSlider->setValue(0);
    }
    TimeLabel->setText(SecondsText(0));
    Encode();
}

void TPreviewForm::TimeSliderChange(int tenths) {
    // Tenths become seconds: a slider value of 57 asks for the frame at 5.7 s.
    Current.Source.Seconds = tenths / 10.0;
    TimeLabel->setText(SecondsText(Current.Source.Seconds));
    Encode();
}

void TPreviewForm::ScaleSliderChange(int scale) {
    Current.QuantiserScale = scale;
    ScaleLabel->setText(QString::number(scale));
    Encode();
}

void TPreviewForm::CompareComboChange(int index) {
    PairReader->Drop(); // a file still being read is not wanted any more
    if (index == CompareMpeg)
        Current.Comparison = MpegTemplate;
    else if (index == CompareFlat)
        Current.Comparison = FlatSixteen();
    else if (const std::optional<QString> path = Prompter.OpenFile(CompareDialog)) {
        // Read off the GUI thread: a video may be searched for its header for a while.
        ComparisonFileName = QFileInfo(*path).fileName();
        PairReader->Start(FileNameBytes(*path));
        ShowStatus();
        // LastCompareIndex is kept, so a failed read can return the combo to it.
        return;
    } else {
        // A cancelled dialog puts the previous choice back, and nothing is encoded.
        CompareCombo->setCurrentIndex(LastCompareIndex);
        return;
    }
    LastCompareIndex = index;
    Encode();
}

void TPreviewForm::ComparisonFileRead(const std::string&, const TImportedPair& read) {
    if (!read.Ok) {
        // A file that cannot be read leaves the previous comparison in force.
        CompareCombo->setCurrentIndex(LastCompareIndex);
        ShowStatus();
        Prompter.Error(QString::fromStdString(read.Error));
        return;
    }
    // The item shows which file's matrices are compared.
    CompareCombo->setItemText(CompareFile, QStringLiteral("File: ") + ComparisonFileName);
    CompareCombo->setCurrentIndex(CompareFile);
    Current.Comparison = read.Pair;
    LastCompareIndex = CompareFile;
    Encode();
}

// The application shows it is busy while the worker opens a source.
void TPreviewForm::ShowBusy(bool busy) {
    // Qt stacks override cursors, so the guard keeps each set matched by exactly one restore.
    if (busy == ShowingBusy)
        return;
    ShowingBusy = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    else
        QGuiApplication::restoreOverrideCursor();
}

void TPreviewForm::closeEvent(QCloseEvent* event) {
    if (PreviewMItem)
        PreviewMItem->setChecked(false);
    KeepPlace();
    event->accept();
}

void TPreviewForm::showEvent(QShowEvent* event) {
    // The window is placed only on its first show; later shows keep wherever it was left.
    if (!Placed) {
        if (!RestorePlace())
            PlaceBesideOwner();
        Placed = true;
    }
    QWidget::showEvent(event);
}

bool TPreviewForm::RestorePlace() {
    // restoreGeometry fails on missing or unusable data, and then the window goes beside the
    // owner.
    return restoreGeometry(UserSettings().value(PlaceKey).toByteArray());
}

void TPreviewForm::KeepPlace() const {
    UserSettings().setValue(PlaceKey, saveGeometry());
}

void TPreviewForm::PlaceBesideOwner() {
    if (!Owner)
        return;
    const QScreen* screen = Owner->screen();
    const QRect frame = Owner->frameGeometry();
    if (!screen) {
        // Without a screen to fit, the window goes just to the right of the owner's frame.
        move(frame.right() + 1, frame.top());
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize outer = frameGeometry().size();
    // OwnerAreasToKeep is optional; unset, no area of the owner is kept clear.
    const std::vector<QRect> keep = OwnerAreasToKeep ? OwnerAreasToKeep() : std::vector<QRect>{};
    // The spot beside the owner is passed as the preferred place, along with the areas to keep
    // uncovered.
    move(LeastCoveringTopLeft(area, outer, keep, BesideTopLeft(area, frame, outer)));
}

} // namespace pellavo
