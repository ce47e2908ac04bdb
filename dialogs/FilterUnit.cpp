#include "dialogs/FilterUnit.h"

#include "dialogs/DesignLayout.h"
#include "results/CompetitionFilter.h"
#include "text/DisplayText.h"
#include "text/NumberReading.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>

#include <algorithm>
#include <optional>

namespace {

constexpr int kMinimum = 1;
constexpr int kMaximum = 999999999;
constexpr int kMaxLength = 9;
constexpr int kStartValue = 100000;

constexpr QSize kClientSize(259, 125);
constexpr QRect kQuestionPlace(20, 17, 194, 13);
constexpr QRect kFieldPlace(20, 39, 131, 22);
constexpr QRect kUnitPlace(165, 44, 54, 13);
constexpr QRect kRulePlace(6, 73, 246, 6);
constexpr QRect kCancelPlace(85, 91, 75, 25);
constexpr QRect kGoPlace(175, 91, 75, 25);

// The number field. Typing lets through only what can make a number (digits, the signs, the
// regional decimal separator) and control keys; Enter is refused too. Pasted text is taken as
// it is, so the field may hold any text of up to 9 characters: such a text means the minimum,
// and a number out of range gives way to the nearer bound once the field loses the focus.
class ThresholdField : public QSpinBox {
public:
    explicit ThresholdField(QWidget* parent) : QSpinBox(parent) {
        setRange(kMinimum, kMaximum);
        setSingleStep(1);
        setWrapping(false);
        setAccelerated(false);
        lineEdit()->setMaxLength(kMaxLength);
        setValue(kStartValue);
    }

    // The text read the way the field's value is defined; nothing for an unreadable text.
    static std::optional<std::int32_t> read(const QString& text) {
        return ReadSmallWholeNumber(FromDisplayText(text));
    }

protected:
    QValidator::State validate(QString&, int&) const override {
        // Any text is kept as typed or pasted; it is read when the value is asked for.
        return QValidator::Acceptable;
    }

    int valueFromText(const QString& text) const override {
        // The spin box keeps the result within its range.
        return read(text).value_or(kMinimum);
    }

    QString textFromValue(int value) const override { return QString::number(value); }

    void fixup(QString&) const override {}

    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            refuse(event);
            return;
        }
        const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
        const QString text = event->text();
        if (!shortcut && !text.isEmpty()) {
            const QChar separator = QLatin1Char(RegionalDecimalSeparator());
            for (const QChar c : text) {
                const bool control = c.unicode() < 0x20 || c.unicode() == 0x7f;
                const bool accepted =
                    control || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == separator;
                if (!accepted) {
                    refuse(event);
                    return;
                }
            }
        }
        QSpinBox::keyPressEvent(event);
    }

private:
    static void refuse(QKeyEvent* event) {
        QApplication::beep();
        event->accept();
    }
};

QLabel* makeLabel(QWidget* parent, const QString& caption) {
    auto* label = new QLabel(caption, parent);
    label->setAccessibleName(caption);
    return label;
}

} // namespace

TFilterForm::TFilterForm(ResultsTable& table, QWidget* parent)
    : ButtonlessKeysDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                       Qt::WindowCloseButtonHint),
      table_(table) {
    setWindowTitle(QStringLiteral("Filter"));
    setAccessibleName(QStringLiteral("Filter"));
    setModal(true);
    setSizeGripEnabled(false);

    Label2 = makeLabel(this, QStringLiteral("Delete all niche markets with more than..."));
    Label2->setObjectName(QStringLiteral("Label2"));
    SpinEdit1 = new ThresholdField(this);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit1->setAccessibleName(QStringLiteral("Threshold"));
    Label1 = makeLabel(this, QStringLiteral("competition"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2->setBuddy(SpinEdit1);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);

    BitBtn2 = addPlainButton(QStringLiteral("Cancel"), kCancelPlace);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn1 = addPlainButton(QStringLiteral("Go"), kGoPlace);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    layOut();

    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, SpinEdit1);
    // The field has the focus at the first opening; later openings give it back to the
    // control that had it last.
    SpinEdit1->setFocus();

    connect(BitBtn1, &QPushButton::clicked, this, &TFilterForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFilterForm::BitBtn2Click);
}

// The design's places, grown to the texts in the desktop's interface font: the dialog grows
// with its question, the rule spans it and the buttons stay at its right edge.
void TFilterForm::layOut() {
    auto* layout = new DesignLayout(this, kClientSize);
    layout->setCaptionButtons(1);
    layout->addControl(Label2, kQuestionPlace);
    layout->addControl(SpinEdit1, kFieldPlace);
    layout->addControl(Label1, kUnitPlace);
    layout->addControl(Bevel1, kRulePlace,
                       DesignLayout::KeepWidth | DesignLayout::FillToRightMargin);
    layout->addControl(BitBtn2, kCancelPlace, DesignLayout::KeepRightMargin);
    layout->addControl(BitBtn1, kGoPlace, DesignLayout::KeepRightMargin);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->activate();
}

std::int32_t TFilterForm::threshold() const {
    const std::int32_t read = ThresholdField::read(SpinEdit1->text()).value_or(kMinimum);
    return std::clamp(read, kMinimum, kMaximum);
}

void TFilterForm::BitBtn1Click() {
    const std::int32_t limit = threshold();
    ApplyCompetitionFilter(table_, limit);
    done(kClosedResult);
}

void TFilterForm::BitBtn2Click() {
    done(kClosedResult);
}

void TFilterForm::showEvent(QShowEvent* event) {
    if (!placed_) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
        placed_ = true;
    }
    QDialog::showEvent(event);
}
