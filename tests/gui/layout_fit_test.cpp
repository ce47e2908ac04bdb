// Every window of the program under a wide interface font (DejaVu Sans 10 point, wider than the
// 8-point font the forms were designed for), and at whatever scale the environment sets
// (ctest runs this program a second time with QT_SCALE_FACTOR=1.5): no label, check box or
// button is smaller than its text needs or reaches outside its window, and each title bar has
// room for its caption. In the status bar the status text comes first; the sources label shows
// what room is left and its tooltip the whole text.

#include "app/DataSourcesLabel.h"
#include "app/Forms.h"
#include "app/StatusLine.h"
#include "app/Unit1.h"
#include "chart/OpportunityMapWindow.h"
#include "dataservice/ServiceSettingsClient.h"
#include "dialogs/AnalUnit.h"
#include "dialogs/DataSourcesDialog.h"
#include "dialogs/FilterUnit.h"
#include "dialogs/InfoUnit.h"
#include "support/DialogControls.h"
#include "support/FakeServices.h"
#include "support/ModalDialogs.h"
#include "support/ProgramWindows.h"
#include "support/ServiceOnSocket.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include <memory>

namespace {

const char* const kWideFamily = "DejaVu Sans";
constexpr int kWidePoints = 10;

// What a title bar needs: the caption in the bold interface font, a text height at either end
// (the window's icon, the frame), and for each caption button one and a half text heights and
// a few pixels between them, as common window managers draw them.
int TitleNeeds(const QWidget* window) {
    QFont font = QApplication::font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    const Qt::WindowFlags flags = window->windowFlags();
    int buttons = 1; // the close box
    if (flags.testFlag(Qt::WindowMinimizeButtonHint))
        ++buttons;
    if (flags.testFlag(Qt::WindowMaximizeButtonHint))
        ++buttons;
    const int height = metrics.height();
    return metrics.horizontalAdvance(window->windowTitle()) + 2 * height +
           buttons * (height * 3 / 2 + 6);
}

QString NameOf(const QWidget* control) {
    if (!control->objectName().isEmpty())
        return control->objectName();
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(control))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        text = button->text();
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(control->metaObject()->className()), text.left(40));
}

// What is wrong with Control's size or place; empty when its text fits and it lies wholly
// inside every box that holds it, up to its window.
QString FitFault(const QWidget* control) {
    const QSize size = control->size();
    const QSize hint = control->sizeHint();
    bool small = false;
    if (control->hasHeightForWidth()) // a label that wraps: no word cut, no line lost
        small = size.width() < control->minimumSizeHint().width() ||
                size.height() < control->heightForWidth(size.width());
    else
        small = size.width() < hint.width() || size.height() < hint.height();
    if (small)
        return QStringLiteral("%1 is %2x%3, its text needs %4x%5")
            .arg(NameOf(control))
            .arg(size.width())
            .arg(size.height())
            .arg(hint.width())
            .arg(hint.height());
    QRect place = control->rect();
    for (const QWidget* widget = control; !widget->isWindow(); widget = widget->parentWidget()) {
        place.translate(widget->pos());
        if (!widget->parentWidget()->rect().contains(place))
            return QStringLiteral("%1 reaches outside %2")
                .arg(NameOf(control), NameOf(widget->parentWidget()));
    }
    return {};
}

// Every fault of Window's visible labels, check boxes and buttons, and of its title bar; the
// controls named in Expected must be among them.
QStringList FitFaults(const QWidget* window, const QStringList& expected) {
    QStringList faults;
    QStringList seen;
    for (const QWidget* control : window->findChildren<QWidget*>()) {
        const bool checked =
            qobject_cast<const QLabel*>(control) || qobject_cast<const QAbstractButton*>(control);
        if (!checked || !control->isVisibleTo(window) || control->window() != window)
            continue;
        seen << control->objectName();
        // The sources label elides by design; the status bar test looks at it.
        if (qobject_cast<const DataSourcesLabel*>(control))
            continue;
        // Qt's own file dialog lays out its picture-only tool buttons a pixel under what they
        // ask for: no text to cut there, so only their place is checked.
        const auto* button = qobject_cast<const QAbstractButton*>(control);
        const bool pictureOnly =
            button && button->text().isEmpty() && qobject_cast<const QFileDialog*>(window);
        if (pictureOnly) {
            if (!window->rect().contains(QRect(control->mapTo(window, QPoint()), control->size())))
                faults << QStringLiteral("%1 reaches outside its window").arg(NameOf(control));
            continue;
        }
        if (const QString fault = FitFault(control); !fault.isEmpty())
            faults << fault;
    }
    for (const QString& name : expected)
        if (!seen.contains(name))
            faults << QStringLiteral("no control %1 is shown").arg(name);
    if (window->width() < TitleNeeds(window))
        faults << QStringLiteral("the title \"%1\" needs %2 pixels, the window is %3 wide")
                      .arg(window->windowTitle())
                      .arg(TitleNeeds(window))
                      .arg(window->width());
    return faults;
}

// Shows Window, checks it, hides it again.
QStringList ShownFitFaults(QWidget* window, const QStringList& expected) {
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return {QStringLiteral("%1 was not shown").arg(NameOf(window))};
    QCoreApplication::processEvents();
    QStringList faults = FitFaults(window, expected);
    window->hide();
    return faults;
}

} // namespace

class LayoutFitTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        const QFont wide(QString::fromLatin1(kWideFamily), kWidePoints);
        QVERIFY2(QFontInfo(wide).family() == QLatin1String(kWideFamily),
                 "DejaVu Sans is not installed (scripts/common.sh installs fonts-dejavu-core)");
        QApplication::setFont(wide);
        // The settings are asked of the user's own service even with the hosts named: this
        // test's, which nothing answers.
        QVERIFY(home_.isValid());
        UseScratchServiceHome(home_.path());
        services_ = std::make_unique<FakeServices>();
        QVERIFY(ShowProgramWindows());
    }

    void cleanupTestCase() {
        DestroyForms();
        services_.reset();
    }

    void cleanup() { modal::closeAllDialogs(); }

    void mainWindowHoldsItsTexts() {
        const QStringList faults =
            FitFaults(Form1, {"eBookBtn", "ArticleBtn", "eZineBtn", "VideoBtn", "SoftwareBtn",
                              "StopBtn", "Label1"});
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void dialogsHoldTheirTexts_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("controls");
        QTest::newRow("Analyze") << "Analyze" << QStringList{"Label1", "BitBtn1", "BitBtn2"};
        QTest::newRow("Filter") << "Filter"
                                << QStringList{"Label2", "Label1", "BitBtn1", "BitBtn2"};
        QTest::newRow("About") << "About"
                               << QStringList{"Image1",  "Label4",      "LegalNotice", "Addresses",
                                              "BitBtn3", "OvalButton2", "OvalButton1"};
        QTest::newRow("Save results") << "Save results" << QStringList{};
        QTest::newRow("Open results") << "Open results" << QStringList{};
        QTest::newRow("Export") << "Export" << QStringList{};
    }

    void dialogsHoldTheirTexts() {
        QFETCH(QString, window);
        QFETCH(QStringList, controls);
        QWidget* const dialogs[] = {AnalyzeForm,        FilterForm,
                                    InfoForm,           Form1->ResultsSaveDialog,
                                    Form1->OpenDialog1, Form1->ExportDialog};
        const QStringList names = {"Analyze",      "Filter",       "About",
                                   "Save results", "Open results", "Export"};
        const QStringList faults = ShownFitFaults(dialogs[names.indexOf(window)], controls);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void dataSourcesDialogHoldsItsTexts() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        ServiceSettingsClient service;
        DataSourcesDialog dialog(&service, home.filePath(QStringLiteral("corvendi-market.conf")));
        QStringList faults;
        modal::execWith(&dialog, [&] {
            WhenReady(&dialog, [&] {
                faults = FitFaults(&dialog, {});
                dialog.reject();
            });
        });
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void opportunityMapAndItsSaveChoiceHoldTheirTexts() {
        Form1->Chart1->trigger();
        QVERIFY(Form1->ChartForm);
        QVERIFY(QTest::qWaitForWindowExposed(Form1->ChartForm));
        QStringList faults = FitFaults(Form1->ChartForm, {"SaveImageBtn"});
        faults << ShownFitFaults(Form1->ChartForm->ImageSaveDialog, {});
        Form1->ChartForm->close();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // A long sources label leaves the status text whole and shows what room is left; its
    // tooltip is the whole text. A short one is shown whole.
    void statusTextKeepsItsRoomAndTheSourcesLabelElides() {
        DataSourcesLabel* label = Form1->SourcesLabel;
        StatusLine* status = Form1->StatusBar1;
        const QString longSources =
            QStringLiteral("Data: your keyword files \u00b7 DataForSEO \u00b7 SerpApi \u00b7 "
                           "Wikipedia articles \u00b7 Google Ads (from the next run)");
        const QString statusText = QStringLiteral("Research on progress...");
        status->setText(statusText);
        label->setText(longSources);
        label->show();
        const int statusNeeds = status->fontMetrics().horizontalAdvance(statusText) + 2;
        QTRY_VERIFY(status->contentsRect().width() >= statusNeeds &&
                    label->width() < label->sizeHint().width());
        QCOMPARE(label->text(), longSources);
        QVERIFY(label->width() > 0);
        QVERIFY(label->geometry().right() < Form1->statusBar()->width());
        QVERIFY(label->height() >= label->sizeHint().height());
        QVERIFY(status->height() >= status->sizeHint().height());

        // The greeting, longer than the room the label leaves at first, takes its room too.
        const QString greeting =
            QStringLiteral("Hi. Please select the future project you wish to accomplish...");
        status->setText(greeting);
        const int greetingNeeds = status->fontMetrics().horizontalAdvance(greeting) + 2;
        QTRY_VERIFY(status->contentsRect().width() >= greetingNeeds);

        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(label, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), longSources);
        QToolTip::hideText();

        const QString shortSources = QStringLiteral("Demo data (synthetic)");
        label->setText(shortSources);
        label->updateGeometry();
        status->setText(statusText);
        QTRY_VERIFY(label->width() >= label->sizeHint().width());
        QVERIFY(status->contentsRect().width() >= statusNeeds);
        label->hide();
    }

private:
    QTemporaryDir home_;
    std::unique_ptr<FakeServices> services_;
};

QTEST_MAIN(LayoutFitTest)
#include "layout_fit_test.moc"
