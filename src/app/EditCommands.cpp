// The main window's Edit menu: undo and redo of the document's steps, and the pair through the
// clipboard as text. The reading and writing of the text are the core's, as for files.
#include "app/PellavoUnit.h"
#include "core/formats/AnyMatrixFile.h"
#include "widgets/WhlSpin.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QUndoStack>

#include <algorithm>
#include <optional>

namespace pellavo {

namespace {

// Which matrix a pasted text gives alone: "values-inter" and an -inter_matrix without an
// -intra_matrix give the inter matrix, 64 plain values and the other one-matrix forms the
// intra matrix; nothing when it gives both.
std::optional<std::size_t> OnlyMatrixOffset(const TImportedPair& read) {
    if (read.Format == "values-inter" || !read.GivesIntra)
        return InterOffset;
    if (read.OneMatrix || read.Format == "values-intra" || !read.GivesInter)
        return IntraOffset;
    return std::nullopt;
}

// What a pasted text gave: which matrices it holds, for the note.
QString PastedMatrices(const TImportedPair& read) {
    const std::optional<std::size_t> only = OnlyMatrixOffset(read);
    if (!only)
        return QStringLiteral("intra and inter");
    return *only == InterOffset ? QStringLiteral("inter only: intra kept")
                                : QStringLiteral("intra only: inter kept");
}

// The pair a pasted text makes of `current`: one matrix replaces only its own half.
TMatrixPair PastedPair(const TImportedPair& read, const TMatrixPair& current) {
    const std::optional<std::size_t> only = OnlyMatrixOffset(read);
    if (!only)
        return read.Pair;
    TMatrixPair pair = current;
    std::copy_n(read.Pair.begin() + *only, MatrixSize, pair.begin() + *only);
    return pair;
}

// The reader's notes that still hold for the pasted pair: a matrix kept is no MPEG default.
QStringList PastedNotes(const TImportedPair& read) {
    QStringList notes;
    for (const std::string& note : read.Notes)
        if (note != MissingFfmpegOptionNote(0) && note != MissingFfmpegOptionNote(1))
            notes << QString::fromStdString(note);
    return notes;
}

bool InGrid(const TSpinGrid& grid, const TWheelSpinEdit& edit) {
    return std::find(grid.Edits.begin(), grid.Edits.end(), &edit) != grid.Edits.end();
}

} // namespace

void TMainForm::BuildEditMenu() {
    // Between File and Extra.
    EditMenu = new QMenu(QStringLiteral("E&dit"), this);
    EditMenu->setObjectName(QStringLiteral("EditMenu"));
    menuBar()->insertMenu(ExtraMenu ? ExtraMenu->menuAction() : nullptr, EditMenu);
    const QUndoStack& history = Document->History();
    EditUndoMItem = history.createUndoAction(this, QStringLiteral("&Undo"));
    EditUndoMItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    EditRedoMItem = history.createRedoAction(this, QStringLiteral("&Redo"));
    EditRedoMItem->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    EditMenu->addActions({EditUndoMItem, EditRedoMItem});
    EditMenu->addSeparator();
    EditCopyPairMItem = AddItem(EditMenu, QStringLiteral("&Copy pair as text"), QKeySequence(),
                                &TMainForm::EditCopyPairMItemClick);
    EditPastePairMItem = AddItem(EditMenu, QStringLiteral("&Paste pair"),
                                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V),
                                 &TMainForm::EditPastePairMItemClick);
    const std::pair<QAction*, const char*> names[] = {{EditUndoMItem, "EditUndoMItem"},
                                                      {EditRedoMItem, "EditRedoMItem"},
                                                      {EditCopyPairMItem, "EditCopyPairMItem"},
                                                      {EditPastePairMItem, "EditPastePairMItem"}};
    for (const auto& [item, name] : names)
        item->setObjectName(QString::fromLatin1(name));
}

QString TMainForm::CellStepText(const TWheelSpinEdit& edit) const {
    return QStringLiteral("change of %1 (%2, %3)")
        .arg(InGrid(*IntraGrid, edit) ? QStringLiteral("intra") : QStringLiteral("inter"))
        .arg(edit.Tag / 16)
        .arg(edit.Tag % 16);
}

int TMainForm::CellStepKey(const TWheelSpinEdit& edit) const {
    return edit.Tag + (InGrid(*IntraGrid, edit) ? 0 : 256);
}

void TMainForm::EditCopyPairMItemClick() {
    QGuiApplication::clipboard()->setText(QString::fromStdString(FormatLabelledPair(Matrices())));
    ShowNote(QStringLiteral("Copied to the clipboard: the pair as text"));
}

void TMainForm::EditPastePairMItemClick() {
    const QString text = QGuiApplication::clipboard()->text();
    // Bounded as a matrix file is, before anything else looks at the text. Its length in
    // UTF-16 units is no more than its length in UTF-8 bytes, so a long text is not converted.
    if (static_cast<std::size_t>(text.size()) > MaxMatrixTextSize ||
        static_cast<std::size_t>(text.toUtf8().size()) > MaxMatrixTextSize) {
        Prompter.Error(QStringLiteral("The clipboard's text is too large for a matrix file: more "
                                      "than %1 bytes.")
                           .arg(MaxMatrixTextSize));
        return;
    }
    if (text.trimmed().isEmpty()) {
        Prompter.Error(QStringLiteral("The clipboard holds no text to paste as a pair."));
        return;
    }
    const TImportedPair read = RecognisePastedText(text.toStdString());
    if (!read.Ok) {
        Prompter.Error(QStringLiteral("The clipboard's text is no pair the editor reads: ") +
                       QString::fromStdString(read.Error) + ".");
        return;
    }
    Document->ReplacePair(PastedPair(read, Matrices()), QStringLiteral("paste"));
    // Only a refusal is a box; what was taken is a note that goes by itself.
    QStringList note{QStringLiteral("Pasted from the clipboard (%1): %2.")
                         .arg(QString::fromStdString(read.Format), PastedMatrices(read))};
    note << PastedNotes(read);
    ShowNote(note.join('\n'));
}

} // namespace pellavo
