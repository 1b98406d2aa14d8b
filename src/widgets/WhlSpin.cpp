#include "widgets/WhlSpin.h"

#include "platform/Prompter.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionComplex>
#include <QWheelEvent>
#include <algorithm>
#include <cstdint>
#include <optional>

namespace pellavo {

namespace {
// The wheel message goes to the edit that has the keyboard focus, wherever the mouse is, as
// the Windows wheel message does. One filter on the application routes it there; Qt first
// offers the event to the widget under the pointer, so the edits must not take the focus by
// the wheel.
class TWheelRouter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel || !watched->isWidgetType())
            return false;
        auto* focused = qobject_cast<TWheelSpinEdit*>(QApplication::focusWidget());
        if (!focused || !focused->isEnabled())
            return false;
        const auto* receiver = static_cast<QWidget*>(watched);
        if (receiver->window() != focused->window())
            return false;
        focused->WheelBy(static_cast<QWheelEvent*>(event)->angleDelta().y());
        event->accept();
        return true;
    }
};

void EnsureWheelRouter() {
    static QPointer<TWheelRouter> router;
    if (!router && qApp) {
        router = new TWheelRouter(qApp);
        qApp->installEventFilter(router);
    }
}

// What a spin box's picture depends on: its size, state, buttons and colours. The base style
// keys its own cache by the palette's identity, which every cell coloured through its palette
// has alone, so 128 cells would each be drawn whole; this key is the same for cells that look
// the same.
QString SpinPictureKey(const QStyleOptionSpinBox& spin, qreal pixelRatio) {
    QString key = QStringLiteral("pellavo-spin-%1x%2-%3-%4-%5-%6-%7-%8-%9")
                      .arg(spin.rect.width())
                      .arg(spin.rect.height())
                      .arg(pixelRatio)
                      .arg(static_cast<unsigned>(spin.state))
                      .arg(static_cast<int>(spin.direction))
                      .arg(static_cast<unsigned>(spin.subControls))
                      .arg(static_cast<unsigned>(spin.activeSubControls))
                      .arg(static_cast<int>(spin.buttonSymbols))
                      .arg(static_cast<unsigned>(spin.stepEnabled));
    key += spin.frame ? QLatin1Char('f') : QLatin1Char('n');
    for (int role = 0; role < QPalette::NColorRoles; ++role)
        key +=
            QLatin1Char('-') +
            QString::number(spin.palette.color(static_cast<QPalette::ColorRole>(role)).rgba(), 16);
    return key;
}

// Narrow up/down buttons, so that a 40-pixel cell shows three digits beside them; cells that
// look the same share one picture.
class TNarrowSpinStyle : public QProxyStyle {
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option);
        if (control != CC_SpinBox || !spin || spin->rect.isEmpty())
            return QProxyStyle::drawComplexControl(control, option, painter, widget);
        const qreal pixelRatio = painter->device()->devicePixelRatio();
        const QString key = SpinPictureKey(*spin, pixelRatio);
        QPixmap picture;
        if (!QPixmapCache::find(key, &picture)) {
            picture = QPixmap(spin->rect.size() * pixelRatio);
            picture.setDevicePixelRatio(pixelRatio);
            picture.fill(Qt::transparent);
            QStyleOptionSpinBox atOrigin = *spin;
            atOrigin.rect.moveTo(0, 0);
            QPainter picturePainter(&picture);
            QProxyStyle::drawComplexControl(control, &atOrigin, &picturePainter, widget);
            picturePainter.end();
            QPixmapCache::insert(key, picture);
        }
        painter->drawPixmap(spin->rect.topLeft(), picture);
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override {
        if (control != CC_SpinBox)
            return QProxyStyle::subControlRect(control, option, sub, widget);
        const QRect frame = option->rect.adjusted(1, 1, -1, -1);
        constexpr int buttonWidth = 11;
        const int buttonLeft = frame.right() - buttonWidth + 1;
        const int half = frame.height() / 2;
        switch (sub) {
        case SC_SpinBoxUp:
            return QRect(buttonLeft, frame.top(), buttonWidth, half);
        case SC_SpinBoxDown:
            return QRect(buttonLeft, frame.top() + half, buttonWidth, frame.height() - half);
        case SC_SpinBoxEditField:
            return QRect(frame.left(), frame.top(), buttonLeft - frame.left(), frame.height());
        default:
            return QProxyStyle::subControlRect(control, option, sub, widget);
        }
    }
};

QStyle* NarrowSpinStyle() {
    static QPointer<TNarrowSpinStyle> style;
    if (!style) {
        style = new TNarrowSpinStyle;
        style->setParent(qApp);
    }
    return style;
}

bool IsEditChar(QChar c) {
    return c.isDigit() || c == '+' || c == '-' || c == QLocale().decimalPoint().front();
}

// StrToInt's reading of the text: an optional sign and decimal digits within 32 bits.
std::optional<int> ParseWhole(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || text.isEmpty() || text.contains(' '))
        return std::nullopt;
    return value;
}
} // namespace

TWheelSpinEdit::TWheelSpinEdit(TPrompter& prompter, QWidget* parent)
    : QAbstractSpinBox(parent), Prompter(prompter) {
    EnsureWheelRouter();
    setStyle(NarrowSpinStyle());
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setAccelerated(false);
    // The wheel never moves the focus: it goes to the edit that has it (see TWheelRouter).
    setFocusPolicy(Qt::StrongFocus);
    setKeyboardTracking(true);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    connect(lineEdit(), &QLineEdit::textChanged, this, &TWheelSpinEdit::Changed);
}

int TWheelSpinEdit::Value() const {
    return ParseWhole(lineEdit()->text()).value_or(Min);
}

int TWheelSpinEdit::BoundedValue() const {
    return std::clamp(Value(), Min, Max);
}

void TWheelSpinEdit::SetValue(int value) {
    const QString text = QString::number(std::clamp(value, Min, Max));
    if (lineEdit()->text() != text)
        lineEdit()->setText(text);
}

void TWheelSpinEdit::UpClick() {
    stepBy(1);
}
void TWheelSpinEdit::DownClick() {
    stepBy(-1);
}

void TWheelSpinEdit::stepBy(int steps) {
    if (isReadOnly()) {
        Beep();
        return;
    }
    SetValue(Value() + steps * Step);
}

void TWheelSpinEdit::WheelBy(int delta) {
    // Only the low eight bits of the distance count, read as a signed byte: +240 is -16.
    const auto lowByte = static_cast<std::int8_t>(static_cast<std::uint8_t>(delta & 0xFF));
    if (lowByte == 120)
        UpClick();
    else if (lowByte == -120)
        DownClick();
}

QValidator::State TWheelSpinEdit::validate(QString& input, int&) const {
    for (QChar c : input)
        if (!IsEditChar(c))
            return QValidator::Invalid;
    // Anything made of edit characters stays as typed; the focus-out brings it into range.
    return QValidator::Acceptable;
}

void TWheelSpinEdit::fixup(QString&) const {}

QAbstractSpinBox::StepEnabled TWheelSpinEdit::stepEnabled() const {
    // A read-only edit keeps its buttons: pressing them beeps.
    return isEnabled() ? (StepUpEnabled | StepDownEnabled) : StepNone;
}

void TWheelSpinEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
        UpClick();
        event->accept();
        return;
    case Qt::Key_Down:
        DownClick();
        event->accept();
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // In a dialog, Enter belongs to the default button; elsewhere the edit refuses it.
        if (qobject_cast<QDialog*>(window())) {
            event->ignore();
            return;
        }
        Beep();
        event->accept();
        return;
    default:
        break;
    }
    const QString text = event->text();
    const bool printable = !text.isEmpty() && text.front() >= QChar(' ') &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (printable && !IsEditChar(text.front())) {
        Beep();
        event->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void TWheelSpinEdit::wheelEvent(QWheelEvent* event) {
    // The application's router already gave the wheel to the focused edit; never step here.
    event->accept();
}

void TWheelSpinEdit::focusOutEvent(QFocusEvent* event) {
    QAbstractSpinBox::focusOutEvent(event);
    // A number outside the range is replaced by the nearer bound; a non-number stays.
    if (BoundedValue() != Value())
        SetValue(BoundedValue());
}

bool TWheelSpinEdit::MenuShortcutWants(const QKeyEvent& key) const {
    const QKeySequence pressed(key.keyCombination());
    for (const QAction* action : window()->findChildren<QAction*>()) {
        if (!action->isEnabled())
            continue;
        for (const QKeySequence& shortcut : action->shortcuts())
            if (shortcut.matches(pressed) == QKeySequence::ExactMatch)
                return true;
    }
    return false;
}

bool TWheelSpinEdit::event(QEvent* event) {
    // Menu shortcuts win over the edit's own keys: Ctrl+A is Save as, not "select all".
    if (event->type() == QEvent::ShortcutOverride &&
        MenuShortcutWants(*static_cast<QKeyEvent*>(event))) {
        event->ignore();
        return true;
    }
    return QAbstractSpinBox::event(event);
}

void TWheelSpinEdit::Beep() {
    Prompter.Beep(TBeepKind::Refused);
}

} // namespace pellavo
