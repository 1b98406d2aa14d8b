#pragma once
// TWheelSpinEdit: a numeric spin edit that behaves as the Windows spin edit does. The text is
// the state: a typed number stays as typed until the edit loses the focus, Value reads the text
// without bringing it into range, and one wheel notch is exactly one step.

#include <QAbstractSpinBox>

namespace pellavo {

class TPrompter;

class TWheelSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    TWheelSpinEdit(TPrompter& prompter, QWidget* parent);

    // The text as a whole number, not brought into range; a non-number reads as MinValue.
    [[nodiscard]] int Value() const;
    // Shows the number brought into MinValue..MaxValue; a text left as it was runs no Changed.
    void SetValue(int value);

    [[nodiscard]] int MinValue() const { return Min; }
    [[nodiscard]] int MaxValue() const { return Max; }
    void SetMinValue(int value) { Min = value; }
    void SetMaxValue(int value) { Max = value; }
    [[nodiscard]] int Increment() const { return Step; }

    // The cell's tag: column + 16 x row in the grids.
    int Tag = 0;

    // One step up or down; a read-only edit beeps instead.
    void UpClick();
    void DownClick();

    // Applies one wheel message's distance: only +120 or -120 in its low eight bits acts.
    void WheelBy(int delta);

    // Value brought into range, as the edit itself will show it when it loses the focus.
    [[nodiscard]] int BoundedValue() const;

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

signals:
    // After every change of the text: typing, buttons, keys, the wheel or SetValue.
    void Changed();

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    void Beep();
    [[nodiscard]] bool MenuShortcutWants(const QKeyEvent& key) const;

    TPrompter& Prompter;
    int Min = 0;
    int Max = 100;
    int Step = 1;
};

} // namespace pellavo
