#pragma once
// The document the editor's windows share: the matrix pair, where it came from, whether it has
// changes not yet saved, and the history of its steps for undo and redo. Its state is its own:
// every change is one of its verbs, each an undo step that carries all it restores, and its
// Changed signal says what a change changed. The windows observe it and call its verbs.

#include "core/model/Matrix.h"

#include <QFlags>
#include <QObject>
#include <QString>
#include <string>

class QUndoStack;

namespace pellavo {

// How the document came to be, as its caption names it.
enum class TDocumentOrigin {
    Start,    // the pair the editor starts with
    File,     // read from or written to a file
    New,      // made by New
    Imported, // an entry or an encoder file's pair taken in
};

// What names the document: the parts a step such as New or an import changes besides the pair,
// and undo gives back.
struct TDocumentIdentity {
    TDocumentOrigin Origin = TDocumentOrigin::Start;
    // What the caption names: the file read or written, or the entry imported.
    QString Shown;
    // The name offered on export: the file's name without folder and extension, or the entry's.
    QString Name;
    // The file Save writes to; empty for a new or imported document.
    QString File;
    // File's bytes as the system names the file; the shown name may have lost some.
    std::string Path;
    // Whether File > Save is offered.
    bool SaveOffered = false;

    bool operator==(const TDocumentIdentity& other) const;
    bool operator!=(const TDocumentIdentity& other) const { return !(*this == other); }
};

// The document as one step leaves it.
struct TDocumentState {
    TMatrixPair Pair = FlatTemplate;
    TDocumentIdentity Identity;

    bool operator==(const TDocumentState& other) const {
        return Pair == other.Pair && Identity == other.Identity;
    }
    bool operator!=(const TDocumentState& other) const { return !(*this == other); }
};

// What a change changed.
enum class TDocumentPart { Pair = 1, Identity = 2, Modified = 4 };
Q_DECLARE_FLAGS(TDocumentParts, TDocumentPart)

// Whether the document has unsaved changes after a replacement.
enum class TAfterReplace {
    Modified,   // a paste, a designed pair
    Unmodified, // New, a file opened
    AsBefore,   // an import
};

class TPairDocument : public QObject {
    Q_OBJECT
public:
    explicit TPairDocument(QObject* parent = nullptr);
    ~TPairDocument() override;

    [[nodiscard]] const TMatrixPair& Pair() const { return Current.Pair; }
    [[nodiscard]] const TDocumentIdentity& Identity() const { return Current.Identity; }
    [[nodiscard]] const TDocumentState& State() const { return Current; }
    // Whether the document has changes that are not saved: it is not at its saved step.
    [[nodiscard]] bool Modified() const;
    // The window caption's part after the application title: " [file]", " {new matrix}",
    // " (entry)", or nothing at the start.
    [[nodiscard]] QString CaptionSuffix() const;
    [[nodiscard]] bool SaveOffered() const { return Current.Identity.SaveOffered; }

    // The steps, for the undo and redo actions, which name them ("Undo New").
    [[nodiscard]] const QUndoStack& History() const { return *Steps; }
    void Undo();
    void Redo();

    // A cell edited: the intra and the inter value at `row`, `column` become these, as one step
    // named `text`. Consecutive edits with the same `mergeKey` (0 or more) become one step,
    // unless the first left the saved state. Save is offered where there is a file. Values
    // already there are no change.
    void SetCell(int row, int column, std::uint8_t intra, std::uint8_t inter, const QString& text,
                 int mergeKey);

    // Takes `pair` (New, an import, a paste, a designed pair) and, when given, `identity`, as
    // one step named `text`. The intra DC entry is held at 8. A paste or a design offers Save
    // where there is a file.
    void ReplacePair(const TMatrixPair& pair, const QString& text,
                     TAfterReplace after = TAfterReplace::Modified);
    void Replace(const TDocumentState& state, const QString& text, TAfterReplace after);

    // The call by which a window that designs a pair puts it into the document, as one step
    // ("designed pair") that undo takes back.
    void PutDesignedPair(const TMatrixPair& pair);

    // The document now belongs to `identity` (a file written, or about to be): no step; the
    // steps around that named the document as it was named now name it so.
    void Rename(const TDocumentIdentity& identity);

    // The document now is what its file holds: undo and redo coming back here leave it
    // unmodified, every other step modified.
    void MarkSaved();

    // Forgets every step: the document as it is now starts a new history, unmodified (a file
    // opened).
    void StartHistory();

signals:
    // The pair, what names the document or whether it is modified changed (also by undo and
    // redo); `parts` says which. Never emitted for a change that changed nothing.
    void Changed(pellavo::TDocumentParts parts);

private:
    class TStep;
    friend class TStep;
    // A step's undo or redo arrived at `state`.
    void Restore(const TDocumentState& state);
    // Tells the observers what changed since they were last told.
    void Settle();
    void Push(const TDocumentState& next, const QString& text, int mergeKey, bool unmodified);

    TDocumentState Current;
    QUndoStack* Steps;
    // What the observers were last told.
    TDocumentState Told;
    bool ToldModified = false;
    // Above 0 while a verb moves the history in more than one call.
    int Holding = 0;
};

} // namespace pellavo

Q_DECLARE_OPERATORS_FOR_FLAGS(pellavo::TDocumentParts)
