// The document's history against a plain model of it: many random sequences of its verbs (cell
// edits that merge, replacements with and without a new name, undo, redo, save, a new history,
// changes that change nothing), with the pair, the name, the modified state, what undo and redo
// offer and what the change signal said checked after every step.
#include "document/PairDocument.h"

#include <QUndoStack>
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace pellavo::testing {
namespace {

struct TModelState {
    TMatrixPair Pair = FlatTemplate;
    QString Name;

    bool operator==(const TModelState& other) const {
        return Pair == other.Pair && Name == other.Name;
    }
};

// The history as a list of states and the steps between them, with QUndoStack's rules: a push
// drops the steps ahead; a cell edit merges into the step before it when that is an edit of the
// same cell and the document is not at its saved state, and the step goes when the edits end
// where it began; the saved state is lost when the steps ahead that led to it are dropped.
class THistoryModel {
public:
    void Push(const TModelState& next, const QString& text, int mergeKey, bool unmodified) {
        if (!(next == States[Index])) {
            const bool merge = Index > 0 && mergeKey >= 0 && Keys[Index - 1] == mergeKey &&
                               static_cast<int>(Index) != Clean;
            States.resize(Index + 1);
            Texts.resize(Index);
            Keys.resize(Index);
            if (Clean > static_cast<int>(Index))
                Clean = -1;
            if (merge && next == States[Index - 1]) {
                // Merged edits that end where they began are no step.
                States.pop_back();
                Texts.pop_back();
                Keys.pop_back();
                --Index;
            } else if (merge) {
                States[Index] = next;
            } else {
                States.push_back(next);
                Texts.push_back(text);
                Keys.push_back(mergeKey);
                ++Index;
            }
        }
        if (unmodified)
            Clean = static_cast<int>(Index);
    }
    void Undo() { Index -= Index > 0 ? 1 : 0; }
    void Redo() { Index += Index < Texts.size() ? 1 : 0; }
    void Save() { Clean = static_cast<int>(Index); }
    void StartHistory() {
        States = {States[Index]};
        Texts.clear();
        Keys.clear();
        Index = 0;
        Clean = 0;
    }

    [[nodiscard]] const TModelState& Now() const { return States[Index]; }
    [[nodiscard]] bool Modified() const { return Clean != static_cast<int>(Index); }
    [[nodiscard]] bool CanUndo() const { return Index > 0; }
    [[nodiscard]] bool CanRedo() const { return Index < Texts.size(); }
    [[nodiscard]] QString UndoText() const { return CanUndo() ? Texts[Index - 1] : QString(); }
    [[nodiscard]] QString RedoText() const { return CanRedo() ? Texts[Index] : QString(); }

private:
    std::vector<TModelState> States{TModelState{}};
    std::vector<QString> Texts;
    std::vector<int> Keys;
    std::size_t Index = 0;
    int Clean = 0;
};

// A few pairs and cells, so that sequences meet the same values and cells again.
TMatrixPair SomePair(int which) {
    TMatrixPair pair = which == 0 ? FlatTemplate : MpegTemplate;
    if (which == 2)
        pair[InterOffset + 9] = 40;
    return pair;
}

// The document and the model side by side, driven by one random sequence.
class THistoryRun {
public:
    explicit THistoryRun(unsigned seed) : Random(seed) {
        QObject::connect(&Document, &TPairDocument::Changed,
                         [this](TDocumentParts parts) { Told.push_back(parts); });
    }

    // One random verb; its description goes to the trace.
    void Step() {
        const TModelState before = Model.Now();
        const bool wasModified = Model.Modified();
        switch (Pick(9)) {
        case 0:
        case 1:
        case 2:
            EditCell();
            break;
        case 3:
            ReplacePair();
            break;
        case 4:
            ReplaceNamed();
            break;
        case 5:
            Trace << "undo; ";
            Document.Undo();
            Model.Undo();
            break;
        case 6:
            Trace << "redo; ";
            Document.Redo();
            Model.Redo();
            break;
        case 7:
            Trace << "save; ";
            Document.MarkSaved();
            Model.Save();
            break;
        default:
            if (Pick(2) == 0) {
                Trace << "new history; ";
                Document.StartHistory();
                Model.StartHistory();
            } else {
                Trace << "paste of the same; ";
                Document.ReplacePair(Document.Pair(), QStringLiteral("paste"));
            }
        }
        TDocumentParts expected;
        if (Model.Now().Pair != before.Pair)
            expected |= TDocumentPart::Pair;
        if (Model.Now().Name != before.Name)
            expected |= TDocumentPart::Identity;
        if (Model.Modified() != wasModified)
            expected |= TDocumentPart::Modified;
        Expected = expected;
    }

    // Where the document and the model part; empty while they agree.
    [[nodiscard]] std::string Difference() const {
        std::ostringstream out;
        const QUndoStack& history = Document.History();
        if (Document.Pair() != Model.Now().Pair)
            out << "pair; ";
        if (Document.Identity().Name != Model.Now().Name)
            out << "name " << Document.Identity().Name.toStdString() << " instead of "
                << Model.Now().Name.toStdString() << "; ";
        if (Document.Modified() != Model.Modified())
            out << "modified " << Document.Modified() << "; ";
        if (history.canUndo() != Model.CanUndo() || history.undoText() != Model.UndoText())
            out << "undo offers '" << history.undoText().toStdString() << "' instead of '"
                << Model.UndoText().toStdString() << "'; ";
        if (history.canRedo() != Model.CanRedo() || history.redoText() != Model.RedoText())
            out << "redo offers '" << history.redoText().toStdString() << "' instead of '"
                << Model.RedoText().toStdString() << "'; ";
        const std::vector<TDocumentParts> told =
            Expected ? std::vector<TDocumentParts>{Expected} : std::vector<TDocumentParts>{};
        if (Told != told)
            out << "the signal told " << Told.size() << " time(s), parts "
                << (Told.empty() ? 0 : static_cast<int>(Told.back())) << " instead of "
                << static_cast<int>(Expected) << "; ";
        return out.str();
    }

    void ForgetTold() { Told.clear(); }
    std::ostringstream Trace;

private:
    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(Random); }

    void EditCell() {
        const int row = Pick(2);
        const int column = Pick(2);
        const bool intraGrid = Pick(2) == 0;
        const auto value = static_cast<std::uint8_t>(8 + 8 * Pick(3));
        TModelState next = Model.Now();
        std::uint8_t& changed =
            next.Pair[(intraGrid ? IntraOffset : InterOffset) + CellIndex(row, column)];
        changed = value;
        next.Pair[IntraOffset] = IntraDcValue;
        const std::uint8_t intra = next.Pair[IntraOffset + CellIndex(row, column)];
        const std::uint8_t inter = next.Pair[InterOffset + CellIndex(row, column)];
        const QString text = QStringLiteral("change of %1 (%2, %3)")
                                 .arg(intraGrid ? "intra" : "inter")
                                 .arg(row)
                                 .arg(column);
        const int key = CellIndex(row, column) + (intraGrid ? 0 : 256);
        Trace << text.toStdString() << " to " << int(value) << "; ";
        Document.SetCell(row, column, intra, inter, text, key);
        Model.Push(next, text, key, false);
    }

    void ReplacePair() {
        const TMatrixPair pair = SomePair(Pick(3));
        Trace << "paste; ";
        Document.ReplacePair(pair, QStringLiteral("paste"));
        Model.Push({pair, Model.Now().Name}, QStringLiteral("paste"), -1, false);
    }

    // New (unmodified after) or an import (modified as before), each with a name.
    void ReplaceNamed() {
        const bool asNew = Pick(2) == 0;
        TDocumentState state{SomePair(Pick(3)), Document.Identity()};
        state.Identity.Name = Pick(2) == 0 ? QStringLiteral("a") : QStringLiteral("b");
        const QString text = asNew ? QStringLiteral("New") : "import of " + state.Identity.Name;
        Trace << text.toStdString() << "; ";
        const bool unmodified = asNew || !Model.Modified();
        Document.Replace(state, text, asNew ? TAfterReplace::Unmodified : TAfterReplace::AsBefore);
        Model.Push({state.Pair, state.Identity.Name}, text, -1, unmodified);
    }

    std::mt19937 Random;
    TPairDocument Document;
    THistoryModel Model;
    std::vector<TDocumentParts> Told;
    TDocumentParts Expected;
};

TEST(HistoryModelTest, RandomSequencesOfTheVerbsAgreeWithThePlainModelAfterEveryStep) {
    constexpr unsigned Sequences = 4000;
    constexpr int StepsEach = 40;
    for (unsigned seed = 1; seed <= Sequences; ++seed) {
        THistoryRun run(seed);
        for (int step = 0; step < StepsEach; ++step) {
            run.ForgetTold();
            run.Step();
            const std::string difference = run.Difference();
            ASSERT_EQ(difference, "")
                << "seed " << seed << ", step " << step << ": " << run.Trace.str();
        }
    }
}

// The sequence that once ended the editor: an edit, undo, save, redo.
TEST(HistoryModelTest, RedoAfterSavingAnUndoneStateRedoesTheEdit) {
    TPairDocument document;
    document.SetCell(2, 3, 20, 16, QStringLiteral("change of intra (2, 3)"), CellIndex(2, 3));
    document.Undo();
    document.MarkSaved();
    EXPECT_FALSE(document.Modified());
    document.Redo();
    EXPECT_EQ(document.Pair()[IntraOffset + CellIndex(2, 3)], 20);
    EXPECT_TRUE(document.Modified());
    document.Undo();
    EXPECT_FALSE(document.Modified());
}

} // namespace
} // namespace pellavo::testing
